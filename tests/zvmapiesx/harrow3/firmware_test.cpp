// Harrow3 firmware versions of every NVRAM form, the self-boot and OTP images, the permanent
// address, and the port's boot-agent, iSCSI and extended-VPD blocks.
#include "hr3_fixture.h"

namespace {

using hr3test::Hr3Copy;
using hr3test::Hr3Test;
using hr3test::text;

// The firmware record as the front fills it for a legacy NVRAM: the header copy, then both
// version routines.
ZV_FW_INFO firmware(ADAPTER_INFO *p, U32 version = 11) {
  ZV_FW_INFO f;
  memset(&f, 0, sizeof f);
  // The version must be set after the memset and before the calls, since it decides which fields
  // the routines fill. With 2 in place of 11, flags and wba_ver stay empty.
  f.version = version;
  EXPECT_EQ(Hr3ReadEeprom(p, 0, f.eeprom_info, sizeof f.eeprom_info), 0u);
  EXPECT_EQ(GetPXEVerDesc(p, &f), 0u);
  EXPECT_EQ(GetFWVerDesc(p, &f), 0u);
  return f;
}

ZV_WBA_PARAMS wba(U32 prot, U32 speed) {
  ZV_WBA_PARAMS w;
  memset(&w, 0, sizeof w);
  // Apart from the two parameters, each field set here is non-zero, so a setting that is lost on
  // its way to NVRAM and back shows as 0. The field retry stays 0 for the tests that need it.
  w.version = 3;
  w.wba_enable = 1, w.boot_prot = prot, w.bootstrap = 2, w.banner_enable = 1, w.banner_timeout = 7;
  w.hot_key = 1, w.link_speed = speed, w.wol_enable = 1, w.vlan_enable = 1, w.vlan_id = 100;
  return w;
}

class Hr3Firmware : public Hr3Test {};

TEST_F(Hr3Firmware, TextsOfTheBuiltinImage) {
  Hr3Copy c("vmnic18");
  ZV_FW_INFO f = firmware(c.get());
  EXPECT_EQ(text(f.firmware_ver_desc, 16), "5780-v2.06");
  EXPECT_EQ(text(f.pxe_ver_desc, 16), "v4.1.2");
  EXPECT_EQ(f.WbaVendorFlags, 3u);
  EXPECT_EQ(text(f.wba_ver, 32), "PCI30 WBA v2.1.4");
  EXPECT_EQ(text(f.efi_x64, 16), "v3.1.5");
  EXPECT_EQ(text(f.fcode, 16), "") << "the chain ends at the image marked last";
  EXPECT_EQ(text(f.mgmt_ver, 16), "ASF 6.02");
  EXPECT_EQ(f.flags, 3u) << "an ASF firmware above version 5";
  EXPECT_EQ(text(f.iscsib_cfg, 16), "v1.05");
  EXPECT_EQ(text(f.iscsi, 16), "iSCSI 2.1.3");
  EXPECT_EQ(f.iscsi_boot_flags, 2u);
  EXPECT_EQ(f.has_extended_vpd, 1u);
  // An older record version gets no field beyond its own.
  ZV_FW_INFO old = firmware(c.get(), 2);
  EXPECT_EQ(text(old.pxe_ver_desc, 16), "v4.1.2");
  EXPECT_EQ(old.flags, 0u);
  EXPECT_EQ(text(old.wba_ver, 32), "");
  // The version buffer starts out as zeros and the other two do not, so only what GetAsfInfo fills
  // in them may be looked at.
  U8 h[256], image[1064], version[16] = {};
  U32 at = 0, len = 0;
  ASSERT_EQ(GetAsfInfo(c.get(), h, image, version, &at, &len), 0u);
  // The ASF part runs from 0x1200 for 436 bytes and so ends at 0x13B4, below the iSCSI block that
  // another test finds at 0x1400.
  EXPECT_EQ(at, 0x1200u);
  EXPECT_EQ(len, 436u);
  EXPECT_EQ(image[0], 4);
  EXPECT_EQ(text(version, 16), "ASF 6.02");
}

class Hr3ChipsFirmware : public Hr3Test {
 protected:
  Hr3ChipsFirmware() : Hr3Test("hr3-chips.conf") {}
};

// Checks the texts that the two-port image has no place for: the iSCSI settings of ports 2 to 4
// and the MPE version in place of the ASF one.
TEST_F(Hr3ChipsFirmware, TextsOfAFourPortImageWithMpeAndExtendedDirectory) {
  Hr3Copy c("vmnic64");
  ZV_FW_INFO f = firmware(c.get());
  EXPECT_EQ(text(f.firmware_ver_desc, 16), "6853-v3.01");
  EXPECT_EQ(text(f.efi_x86, 16), "v2.0.4");
  EXPECT_EQ(text(f.fcode, 16), "v1.1.1");
  EXPECT_EQ(text(f.mgmt_ver, 16), "MPE 1.2.3");
  EXPECT_EQ(f.flags, 32u) << "an MPE code image of kind 2";
  EXPECT_EQ(text(f.iscsib_cfg2, 16), "v1.03");
  EXPECT_EQ(text(f.iscsib_cfg3, 16), "v2.04");
  EXPECT_EQ(text(f.iscsib_cfg4, 16), "v2.05");
  EXPECT_EQ(text(f.wcm, 16), "v2.1.7");
  // This image has no extended VPD. Get6830ExtVpd says the same for vmnic66 further below, with
  // 235.
  EXPECT_EQ(f.has_extended_vpd, 0u);
}

TEST_F(Hr3ChipsFirmware, SelfBootTexts) {
  struct Case {
    const char *nic, *text;
    U32 format;
  } cases[] = {{"vmnic69", "sb 2.05A", 1}, {"vmnic70", "sb 1.00", 0}, {"vmnic71", "hwsb  3.07", 0}};
  for (const Case &k : cases) {
    Hr3Copy c(k.nic);
    ZV_FW_INFO f;
    memset(&f, 0, sizeof f);
    f.version = 11;
    // A value that is no format of the table, so a format the routine never stored would be
    // noticed, also where 0 is expected.
    f.selfboot_format = 9;
    ASSERT_EQ(GetFWVerDesc(c.get(), &f), 0u) << k.nic;
    EXPECT_EQ(text(f.firmware_ver_desc, 16), k.text);
    // The format is compared only where the software self-boot test holds, as the field belongs to
    // that form. For other ports the table's 0 has no meaning.
    if (SB_NvramIsSelfboot(c.get())) { EXPECT_EQ(f.selfboot_format, k.format) << k.nic; }
  }
  Hr3Copy sw("vmnic69"), hw("vmnic71"), otp("vmnic72"), cedra("vmnic73");
  EXPECT_TRUE(SB_NvramIsSelfboot(sw.get()) && !HW_SB_NvramIsSelfboot(sw.get()));
  EXPECT_TRUE(HW_SB_NvramIsSelfboot(hw.get()) && !IsLegacyBootCode(hw.get()));
  EXPECT_TRUE(SB2_OTPIsSelfbootII(otp.get()));
  EXPECT_TRUE(SB2_OTPIsSelfbootII(cedra.get()));
  EXPECT_FALSE(SB2_OTPIsSelfbootII(sw.get()));
  // A part of another ASIC revision is no hardware self-boot part, whatever its NVRAM holds.
  hw->chip_rev_id = 11u << 12;
  auto m = s.journal().mark();
  EXPECT_FALSE(HW_SB_NvramIsSelfboot(hw.get()));
  EXPECT_TRUE(since(m).empty());
}

TEST_F(Hr3ChipsFirmware, SelfBootSizeChecksumAndParity) {
  Hr3Copy c("vmnic69");
  U32 size = 0;
  ASSERT_EQ(SB_Nvram_Data_Size(c.get(), &size), 0u);
  // 76 + 4 + 24 makes 104 bytes. The patch offset of 80 checked below is the sum of the first two
  // parts, 76 + 4.
  EXPECT_EQ(size, 76u + 4 + 24) << "base, revision word and one patch block";
  EXPECT_EQ(SelfbootChecksum(c.get()), 0u);
  std::vector<U32> image(ZV_SB_IMAGE_WORDS);
  ASSERT_EQ(SB_LoadImage(c.get(), image.data(), 3), 0u);
  EXPECT_EQ(SB_PatchOffset(image.data()), 80u);
  // The image is an array of 32-bit words, so byte offset 484 is word 121.
  EXPECT_EQ(image[484 / 4], 0x00002010u) << "the patch block in the patch area";
  EXPECT_EQ(SB_Chksum_All_Rev(c.get(), image.data()), 0u);
  poke("HSB", 6, {0x99});
  EXPECT_EQ(SelfbootChecksum(c.get()), 58u);
  // The image must be loaded again, because the array still holds the contents from before the
  // poke. Fixing the old copy would not describe what is stored now.
  ASSERT_EQ(SB_LoadImage(c.get(), image.data(), 3), 0u);
  ASSERT_EQ(SB_FixChkSum(c.get(), image.data()), 0u);
  // SelfbootChecksum reads the port's NVRAM again, so a 0 here means that SB_FixChkSum wrote its
  // result back and did not only correct the array.
  EXPECT_EQ(SelfbootChecksum(c.get()), 0u);
  Hr3Copy zero("vmnic70");
  EXPECT_EQ(SelfbootChecksum(zero.get()), 0u) << "format 0 has no checksum";
  ASSERT_EQ(SB_Nvram_Data_Size(zero.get(), &size), 0u);
  EXPECT_EQ(size, 16u);
  Hr3Copy hw("vmnic71");
  U32 w[8];
  ASSERT_EQ(HW_SB_LoadNvram(hw.get(), w, 8), 0u);
  // The parity of the first two groups sits in the top 7 bits of words 0 and 2, which a shift by
  // 25 leaves alone. The third group keeps 14 bits, 16 to 29 of word 4.
  EXPECT_EQ(HW_SB_Parity(0, w), w[0] >> 25);
  EXPECT_EQ(HW_SB_Parity(1, w), w[2] >> 25);
  EXPECT_EQ(HW_SB_Parity(2, w), (w[4] >> 16) & 0x3FFF);
  EXPECT_EQ(SB_LoadNvram(hw.get(), w, 8), 36u) << "not a 6895-class part";
}

TEST_F(Hr3ChipsFirmware, PermanentAddressFromEveryForm) {
  struct Case {
    const char *nic, *mac;
  } cases[] = {{"vmnic69", "027A110E0000"}, {"vmnic71", "027A11100000"}, {"vmnic74", "027A11090000"}};
  for (const Case &k : cases) {
    // The driver's answer is preferred, so it has to fail once for the NVRAM to be read at all.
    // The last part of this test leaves the fault out and gets the driver's address.
    s.fault(std::string(k.nic) + " ethtool:GPERMADDR errno=EIO once");
    Hr3Copy c(k.nic);
    ASSERT_EQ(GetHrx3PermMacAddr(c.get()), 0u) << k.nic;
    EXPECT_STREQ(c->adapter.permanent_mac_addr, k.mac) << "from NVRAM";
  }
  // On a dual-port part the swap bit gives port 0 the second address.
  poke("HD7", 223, {0x01});
  poke("HD7", 206, {0x02, 0x7A, 0x11, 0x09, 0x00, 0x01});
  s.fault("vmnic74 ethtool:GPERMADDR errno=EIO once");
  Hr3Copy d("vmnic74");
  ASSERT_EQ(GetHrx3PermMacAddr(d.get()), 0u);
  EXPECT_STREQ(d->adapter.permanent_mac_addr, "027A11090001");
  Hr3Copy driver("vmnic74");
  ASSERT_EQ(GetHrx3PermMacAddr(driver.get()), 0u);
  EXPECT_STREQ(driver->adapter.permanent_mac_addr, "027A117B0000") << "the driver's answer first";
}

TEST_F(Hr3ChipsFirmware, PortsOfMultiPortParts) {
  // The four functions vmnic64 to vmnic67 must come out as ports 0 to 3 in this order. Other tests
  // depend on it when they take vmnic66 as port 2 and vmnic67 as port 3.
  for (U32 i = 0; i < 4; ++i) {
    std::string nic = "vmnic" + std::to_string(64 + i);
    Hr3Copy c(nic.c_str());
    ASSERT_EQ(Identify6830Port(c.get()), 0u);
    EXPECT_EQ(c->function_id, i) << nic;
  }
  Hr3Copy two("vmnic75"), teamed("vmnic76"), single("vmnic62");
  ASSERT_EQ(Identify6830Port(two.get()), 0u);
  EXPECT_EQ(two->function_id, 1u);
  EXPECT_EQ(two->dual_mac_reg, 4u);
  EXPECT_EQ(Identify6830Port(teamed.get()), 36u) << "both MACs teamed in hardware";
  ASSERT_EQ(Identify6830Port(single.get()), 0u);
  EXPECT_EQ(single->function_id, 0u);
  // Any other family is refused with 36. The same record was accepted as port 0 just before, so
  // only the family can be the reason.
  single->adapter.nic_type = ZV_NIC_7412;
  EXPECT_EQ(Identify6830Port(single.get()), 36u);
}

TEST_F(Hr3Firmware, LegacyBootAgentSettings) {
  Hr3Copy c("vmnic18");
  ZV_WBA_PARAMS in = wba(0, 3), out;
  ASSERT_EQ(Set6830WbaCfg(c.get(), &in), 0u);
  memset(&out, 0, sizeof out);
  out.version = 1;
  // Since "none" is read back as 0, the field starts at 9. Otherwise a getter that never wrote it
  // would pass.
  out.boot_prot = 9;
  ASSERT_EQ(Get6830WbaCfg(c.get(), &out), 0u);
  EXPECT_EQ(out.boot_prot, 0u) << "none: bits 20, 21 and 27";
  EXPECT_EQ(out.bootstrap, 2u);
  EXPECT_EQ(out.banner_timeout, 7u);
  EXPECT_EQ(out.link_speed, 3u);
  EXPECT_EQ(out.vlan_id, 100u);
  EXPECT_TRUE(out.wba_enable && out.wol_enable && out.vlan_enable && out.hot_key && out.banner_enable);
  const std::vector<U8> w = nvm("HR3", 196, 4);
  // The word is stored with its highest byte first. Byte 0 holds bits 31 to 24, so bit 27 is 0x08
  // there. Byte 1 holds bits 23 to 16, so bits 20 and 21 are 0x30.
  EXPECT_EQ(w[0] & 0x08, 0x08);
  EXPECT_EQ(w[1] & 0x30, 0x30);
  EXPECT_EQ(verify("hr3", "HR3"), "");
  // PXE clears the protocol bits; a fibre port takes only the 1 Gb/s code.
  in = wba(1, 3);
  // Only the record's medium is changed. The speed code 3 that the copper port kept above is now
  // replaced, and the read gives 0.
  c->media_type = ZV_MEDIA_FIBRE;
  ASSERT_EQ(Set6830WbaCfg(c.get(), &in), 0u);
  ASSERT_EQ(Get6830WbaCfg(c.get(), &out), 0u);
  EXPECT_EQ(out.boot_prot, 1u);
  EXPECT_EQ(out.link_speed, 0u) << "automatic";
  in.version = 4;
  EXPECT_EQ(Set6830WbaCfg(c.get(), &in), 54u);
}

TEST_F(Hr3ChipsFirmware, BootAgentOfPort3InRegionBAndOfTheSelfBootForms) {
  Hr3Copy p3("vmnic67");
  ZV_WBA_PARAMS in = wba(4, 2), out;
  // Differs from the 100 that wba() sets, so the value can be found in the raw NVRAM: 333 is
  // 0x014D, stored as 01 4D at byte 554, which is 512 + 42.
  in.vlan_id = 333;
  ASSERT_EQ(Set6830WbaCfg(p3.get(), &in), 0u);
  memset(&out, 0, sizeof out);
  out.version = 3;
  ASSERT_EQ(Get6830WbaCfg(p3.get(), &out), 0u);
  EXPECT_EQ(out.vlan_id, 333u);
  EXPECT_EQ(out.boot_prot, 4u);
  EXPECT_EQ(nvm("HVI", 512 + 42, 2), (std::vector<U8>{0x01, 0x4D})) << "wba_vlan_id_b of region B";
  EXPECT_EQ(verify("hr3-b", "HVI"), "");
  // Software self-boot: "none" cannot be stored and nothing is written.
  Hr3Copy sw("vmnic69");
  in = wba(0, 2);
  auto m = s.journal().mark();
  EXPECT_EQ(Set6830WbaCfg(sw.get(), &in), 5u);
  // The refusal must come before the first write. A partial update would leave an image whose
  // checksum no longer fits.
  EXPECT_TRUE(since(m).where("op=ethtool:SEEPROM").empty());
  in = wba(3, 2);
  ASSERT_EQ(Set6830WbaCfg(sw.get(), &in), 0u);
  ASSERT_EQ(Get6830WbaCfg(sw.get(), &out), 0u);
  EXPECT_EQ(out.boot_prot, 3u);
  EXPECT_EQ(out.vlan_id, 100u);
  EXPECT_EQ(SelfbootChecksum(sw.get()), 0u) << "the checksum follows the change";
  Hr3Copy zero("vmnic70");
  EXPECT_EQ(Get6830WbaCfg(zero.get(), &out), 36u) << "revision 0 has no boot-agent word";
  // Hardware self-boot stores "none" as PXE, keeps its parity and clears the retry count.
  Hr3Copy hw("vmnic71");
  in = wba(0, 2);
  // The retry count cannot be kept in this form. The setter reports this by clearing the field in
  // the caller's own record, so a caller must not expect its input to stay unchanged.
  in.retry = 5;
  ASSERT_EQ(Set6830WbaCfg(hw.get(), &in), 0u);
  EXPECT_EQ(in.retry, 0u);
  ASSERT_EQ(Get6830WbaCfg(hw.get(), &out), 0u);
  EXPECT_EQ(out.boot_prot, 1u);
  U32 w[8];
  ASSERT_EQ(HW_SB_LoadNvram(hw.get(), w, 8), 0u);
  // All three parity groups are computed again from the stored words, because a changed setting
  // without new parity would make the image invalid.
  EXPECT_EQ(HW_SB_Parity(0, w), w[0] >> 25);
  EXPECT_EQ(HW_SB_Parity(1, w), w[2] >> 25);
  EXPECT_EQ(HW_SB_Parity(2, w), (w[4] >> 16) & 0x3FFF);
  Hr3Copy otp("vmnic72");
  EXPECT_EQ(Get6830WbaCfg(otp.get(), &out), 36u) << "OTP only";
}

TEST_F(Hr3Firmware, IscsiBlockAndExtendedVpd) {
  Hr3Copy c("vmnic18");
  U32 len = 0;
  // A null buffer asks only for the length, so a caller can size its buffer first. One byte less
  // than that length is refused with 3.
  ASSERT_EQ(Get6830IscsiCfg(c.get(), nullptr, &len), 0u);
  EXPECT_EQ(len, 1024u);
  std::vector<U8> block(1024);
  len = 1023;
  EXPECT_EQ(Get6830IscsiCfg(c.get(), block.data(), &len), 3u);
  len = 1024;
  ASSERT_EQ(Get6830IscsiCfg(c.get(), block.data(), &len), 0u);
  EXPECT_EQ(block[3], 1);
  block[100] = 0xEE;
  // The setter wants the full 1024 bytes and refuses 1023 with 5. The changed byte at 100 is then
  // looked up at 0x1400 + 100 in the stored image.
  EXPECT_EQ(Set6830IscsiCfg(c.get(), block.data(), 1023), 5u);
  ASSERT_EQ(Set6830IscsiCfg(c.get(), block.data(), 1024), 0u);
  EXPECT_EQ(nvm("HR3", 0x1400 + 100, 1)[0], 0xEE);
  ASSERT_EQ(Get6830ExtVpd(c.get(), nullptr, &len), 0u);
  EXPECT_EQ(len, 256u);
  std::vector<U8> vpd(10, 0x42);
  ASSERT_EQ(Set6830ExtVpd(c.get(), vpd.data(), (U32)vpd.size()), 0u);
  len = 0;
  ASSERT_EQ(Get6830ExtVpd(c.get(), nullptr, &len), 0u);
  // The 10 bytes are stored in whole words of 4, so the length comes back as 12 and not as 10. A
  // caller cannot learn the exact length it wrote.
  EXPECT_EQ(len, 12u) << "replaced through the directory writer";
  EXPECT_EQ(verify("hr3", "HR3"), "");
  c->flags |= ZVMAPI_MINIPORT_NOT_INSTALLED;
  EXPECT_EQ(Get6830ExtVpd(c.get(), nullptr, &len), 15u);
}

TEST_F(Hr3ChipsFirmware, IscsiBlocksOfPorts2And3AndNoExtendedVpd) {
  Hr3Copy p2("vmnic66");
  U32 at = 0, len = 0;
  ASSERT_EQ(Get6830IscsiCfgOffsetLen(p2.get(), &at, &len), 0u);
  // The block of port 2 has its own place, from 0x1D00 to 0x2100, and the same length as the block
  // of the first port.
  EXPECT_EQ(at, 0x1D00u);
  EXPECT_EQ(len, 1024u);
  len = 77;
  EXPECT_EQ(Get6830ExtVpd(p2.get(), nullptr, &len), 235u);
  Hr3Copy sw("vmnic69");
  EXPECT_EQ(Get6830IscsiCfg(sw.get(), nullptr, &len), 36u) << "self-boot NVRAM carries no iSCSI block";
  EXPECT_EQ(len, 0u);
}

class Hr3OldBootCode : public Hr3Test {
 protected:
  Hr3OldBootCode() : Hr3Test("hr3-legacy.conf") {}
};

TEST_F(Hr3OldBootCode, LegacyWalkAndAChainWithAnEmptyRom) {
  Hr3Copy c("vmnic60");  // a 6830 with boot code 2.5 and no version header
  ZV_FW_INFO f = firmware(c.get());
  EXPECT_EQ(text(f.firmware_ver_desc, 16), "v2.5");
  EXPECT_EQ(text(f.pxe_ver_desc, 16), "3.0.7") << "the legacy walk";
  EXPECT_EQ(text(f.wba_ver, 32), "");
  // A 6841-class part walks the directory; the second ROM has length 0 and ends the chain.
  c->chip_rev_id = 3u << 12;
  f = firmware(c.get());
  EXPECT_EQ(text(f.pxe_ver_desc, 16), "v3.0.7");
  EXPECT_EQ(text(f.wba_ver, 32), "PCI30 WBA v2.0.3");
  EXPECT_EQ(text(f.efi_x64, 16), "v2.1.4");
  U8 h[512];
  EXPECT_EQ(GetNvramAsfReady(c.get(), h, 1), 0u) << "the 6841 class needs no 2.6 boot code";
  // Puts the 6830's revision back. The same boot code 2.5 that was accepted a moment ago is now
  // refused with 57.
  c->chip_rev_id = 7u << 12;
  EXPECT_EQ(GetNvramAsfReady(c.get(), h, 1), 57u) << "boot code 2.5 off the 6841 class";
}

}  // namespace
