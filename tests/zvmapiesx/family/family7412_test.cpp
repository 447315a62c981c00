// The 7412 family layer against the built-in 7419 board and its recipe NVRAM: the inventory
// per record version, the option-ROM walk, the boot-agent encoding with its check word, the
// NVRAM head checks, the iSCSI boot blocks, the flags and MAC addresses of a function.
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "adapter_helpers.h"
#include "test_root.h"
#include "fixgen_verify.h"
#include "zv_boards.h"
#include "zv_family.h"
#include "zv_inventory.h"
#include "zv_lifecycle.h"
#include "zv_nvram_fronts.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using zvmtest::byService;

// Reads the field up to its first zero byte, so the field must be terminated.
std::string text(const U8 *field) { return reinterpret_cast<const char *>(field); }

// Joins four bytes with the highest first: 00 01 00 64 becomes 0x00010064. The caller must see to
// it that off + 3 lies inside the vector, as nothing is checked here.
U32 beAt(const std::vector<uint8_t> &b, size_t off) {
  return (U32)b[off] << 24 | (U32)b[off + 1] << 16 | (U32)b[off + 2] << 8 | b[off + 3];
}

// The host description is a constructor argument so that a derived fixture can alter the board
// before SetUp starts the library on it.
class Family7412 : public ::testing::Test {
 protected:
  explicit Family7412(zvsim::HostSpec spec = zvsim::HostSpec::builtin()) : s(spec) {}
  void SetUp() override {
    // Set before the library starts, because several tests search its log for messages; TearDown
    // removes the variable again so that it does not reach later tests in the same process.
    setenv("DebugLevel", "0x5", 1);
    ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  }
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
    unsetenv("DebugLevel");
  }
  // The returned reference points into the host, so the shared pointer is kept in a member to hold
  // the host alive while the caller uses the board.
  zvsim::BoardModel &board() {
    host = zvsim::currentHost();
    return host->board(*host->adapter("L19"));
  }
  // Reads the simulated flash directly, past the library, so a test can judge what the library
  // really wrote. A failed read is reported with EXPECT because ASSERT can't be used in a function
  // that returns a value.
  std::vector<uint8_t> nvm(U32 off, U32 len) {
    std::vector<uint8_t> b(len);
    EXPECT_EQ(board().nvmRead(off, b.data(), len), 0);
    return b;
  }
  // A raw write that renews no check word, which is what the damage tests need. A failing ASSERT
  // leaves only this helper; the test that called it goes on.
  void poke(U32 off, std::vector<uint8_t> bytes) { ASSERT_EQ(board().nvmWrite(off, bytes.data(), (U32)bytes.size()), 0); }
  std::string log() { return zvtest::readFile(s.root("/var/tmp/zvmapiesx.log")); }
  zvsim::Session s;
  zvsim::HostPtr host;
};

TEST_F(Family7412, InventoryFillsWhatEachRecordVersionHolds) {
  ADAPTER_INFO *a = byService("vmnic0");
  struct Probe {
    const char *field;
    // The first record version that holds the field; from there up to 9 it must be filled. 0 marks
    // a field that must stay blank at every version.
    unsigned from;
    std::string (*get)(const ZV_FW_INFO_7412 &);
    const char *want;
  } probes[] = {
      {"bc1_ver", 1, [](const ZV_FW_INFO_7412 &i) { return text(i.bc1_ver); }, "bc1 v5.2.3"},
      {"bc2_ver", 1, [](const ZV_FW_INFO_7412 &i) { return text(i.bc2_ver); }, "bc2 v5.2.3"},
      {"pxe_ver", 1, [](const ZV_FW_INFO_7412 &i) { return text(i.pxe_ver); }, "2.3.5"},
      {"l2rxp_ver", 1, [](const ZV_FW_INFO_7412 &i) { return text(i.l2rxp_ver); }, "l2rx v2.8.1"},
      {"ymp_ver", 2, [](const ZV_FW_INFO_7412 &i) { return text(i.ymp_ver); }, "ymp v1.4.0"},
      {"ipmi_cfg", 2, [](const ZV_FW_INFO_7412 &i) { return text(i.ipmi_cfg); }, ""},
      {"ipmi_init", 2, [](const ZV_FW_INFO_7412 &i) { return text(i.ipmi_init); }, "ipmi-i v1.2"},
      {"ipmi_serv", 2, [](const ZV_FW_INFO_7412 &i) { return text(i.ipmi_serv); }, "ipmi-s v3.1"},
      {"iscsi_cprg", 2, [](const ZV_FW_INFO_7412 &i) { return text(i.iscsi_cprg); }, "iscsicp v2.1"},
      {"iscsi", 2, [](const ZV_FW_INFO_7412 &i) { return text(i.iscsi); }, "v2.14.0"},
      {"ncsi_common", 3, [](const ZV_FW_INFO_7412 &i) { return text(i.ncsi_common); }, "ncsi v1.2.5"},
      {"ncsi_lib7412", 3, [](const ZV_FW_INFO_7412 &i) { return text(i.ncsi_lib7412); }, "ncsilib v1.2.5"},
      {"vpd", 4, [](const ZV_FW_INFO_7412 &i) { return std::string(reinterpret_cast<const char *>(i.vpd.vpd_r) + 3, 21); },
       "Zavren Lorexa II 7419"},
      {"iscsib_cfg", 4, [](const ZV_FW_INFO_7412 &i) { return text(i.iscsib_cfg); }, "v1.0"},
      {"iscsib_cfg2", 4, [](const ZV_FW_INFO_7412 &i) { return text(i.iscsib_cfg2); }, "v1.0"},
      {"has_extended_vpd", 5, [](const ZV_FW_INFO_7412 &i) { return std::to_string(i.has_extended_vpd); }, "0"},
      {"iscsi_boot_flags", 7, [](const ZV_FW_INFO_7412 &i) { return std::to_string(i.iscsi_boot_flags); }, "3"},
      {"WbaVendorFlags", 8, [](const ZV_FW_INFO_7412 &i) { return std::to_string(i.WbaVendorFlags); }, "5"},
      {"wba_ver", 8, [](const ZV_FW_INFO_7412 &i) { return text(i.wba_ver); }, "PCI30 WBA v2.3.5"},
      {"efi_x64", 8, [](const ZV_FW_INFO_7412 &i) { return text(i.efi_x64); }, "v2.1.4"},
      {"efi_x86", 0, [](const ZV_FW_INFO_7412 &i) { return text(i.efi_x86); }, ""},
      {"wcm", 8, [](const ZV_FW_INFO_7412 &i) { return text(i.wcm); }, "v7.1.2"},
      {"backup_mac_address", 9,
       [](const ZV_FW_INFO_7412 &i) {
         // The address lies in the last six of the eight bytes, so printing starts at m[2]. Twelve
         // digits and the terminator take 13 of the 16 characters.
         char t[16];
         const U8 *m = i.backup_mac_address;
         snprintf(t, sizeof t, "%02X%02X%02X%02X%02X%02X", m[2], m[3], m[4], m[5], m[6], m[7]);
         return std::string(t);
       },
       "027A11032000"},
  };
  for (unsigned v = 1; v <= 9; ++v) {
    ZV_FW_INFO_7412 info;
    memset(&info, 0, sizeof info);
    // The expected value is 0, which a cleared record would show even if the inventory never wrote
    // the field; the 7 makes the write visible.
    if (v >= 5) info.has_extended_vpd = 7;  // set by the inventory, not left from the caller
    info.version = v;
    ASSERT_EQ(Get7412FwInfo(a, &info), 0u) << v;
    for (const Probe &p : probes) {
      const bool filled = p.from && v >= p.from;
      if (filled) {
        EXPECT_EQ(p.get(info), p.want) << p.field << " at version " << v;
      } else if (std::string(p.field) != "has_extended_vpd") {
        // Below its version a field must equal that of an empty record, so writing past what the
        // caller's version holds is caught.
        EXPECT_EQ(p.get(info), p.get(ZV_FW_INFO_7412{})) << p.field << " untouched at version " << v;
      }
    }
  }
  EXPECT_NE(log().find("fw_ver_string() invalid EFI type 0x000001C2"), std::string::npos)
      << "the third ROM's machine type is nobody's";
  // The library's front gives the same record.
  ZV_FW_INFO_7412 direct{}, front{};
  // Both records start zeroed, because memcmp also compares the bytes that neither call writes.
  direct.version = front.version = 9;
  ASSERT_EQ(Get7412FwInfo(a, &direct), 0u);
  ASSERT_EQ(ZVmapiGet7412FwInfo(a->index, &front), 0u);
  EXPECT_EQ(memcmp(&direct, &front, sizeof front), 0);
  // The two values just outside the accepted range of 1 to 9.
  for (U32 v : {0u, 10u}) {
    ZV_FW_INFO_7412 info{};
    info.version = v;
    EXPECT_EQ(Get7412FwInfo(a, &info), 54u) << v;
  }
}

TEST_F(Family7412, DamagedHeadGives58WithTheFirstFaultFound) {
  ADAPTER_INFO *a = byService("vmnic0");
  struct Case {
    U32 off;
    const char *line;
  } cases[] = {{0, "invalid EEPROM magic value"},
               {16, "Bootstrap checksum failed"},
               {252, "directory checksum failed"},
               {508, "manuf checksum failed"},
               {764, "feature checksum failed"}};
  for (const Case &c : cases) {
    std::vector<uint8_t> b = nvm(c.off, 1);
    // Flipping one bit is enough to break either the magic value or a check word, and it leaves
    // the other regions as they were.
    poke(c.off, {(uint8_t)(b[0] ^ 0x01)});
    std::vector<uint8_t> img(1536);
    EXPECT_EQ(Obc7412RdTestNVRAM(a, img.data()), 58u) << c.off;
    EXPECT_NE(log().find(std::string("Obc7412RdTestNVRAM() ") + c.line), std::string::npos) << c.line;
    ZV_FW_INFO_7412 info{};
    info.version = 9;
    // Offsets 0, 16 and 252 make the inventory fail with 58, while damage at 508 and 764 goes
    // unnoticed there and gives 0.
    EXPECT_EQ(Get7412FwInfo(a, &info), c.off < 256 ? 58u : 0u) << "the inventory checks the first 256 bytes";
    // Puts the byte back so that the next case again has a single fault; the good read after the
    // loop confirms that nothing stayed damaged.
    poke(c.off, b);
  }
  std::vector<uint8_t> img(1536);
  EXPECT_EQ(Obc7412RdTestNVRAM(a, img.data()), 0u);
}

TEST_F(Family7412, BootAgentEncodingsAndTheFeatureCheckWord) {
  ADAPTER_INFO *a = byService("vmnic0");
  ZV_WBA_PARAMS w{};
  w.version = 3;
  ASSERT_EQ(Get7412WbaCfg(a, &w), 0u);
  EXPECT_EQ(w.wba_enable, 1u);
  EXPECT_EQ(w.boot_prot, 1u) << "PXE";
  EXPECT_EQ(w.banner_timeout, 2u);

  // The record read above is changed in place, so the fields not named here go back as they were
  // read.
  w.vlan_enable = 1;
  w.vlan_id = 100;
  w.boot_prot = 0;
  w.retry = 5;
  w.bootstrap = 2;
  ASSERT_EQ(ZVmapiSetWBAParams(a->index, &w), 0u) << "through the library's front";
  // Port 0's block is 116 bytes at 532, so port 1's begins at 532 + 116 = 648, which is read
  // further down to show that the write stayed within its port.
  std::vector<uint8_t> port0 = nvm(532, 116);
  // The enable flag is bit 16 and the VLAN number fills the low bits: 0x10000 plus 100, or 0x64.
  EXPECT_EQ(beAt(port0, 16), 0x00010064u) << "wba_vlan_cfg";
  EXPECT_EQ(beAt(port0, 8) & 0x00400003u, 0x00400003u) << "no protocol: bits 0, 1 and 22";
  // The retry count takes bits 23 to 25 and the bootstrap type bits 20 and 21, on either side of
  // bit 22, which belongs to the protocol.
  EXPECT_EQ((beAt(port0, 8) >> 23) & 7, 5u);
  EXPECT_EQ((beAt(port0, 8) >> 20) & 3, 2u);
  // Checks the stored flash image apart from the library's own reading, so changed settings with a
  // stale check word would show up here.
  EXPECT_EQ(zvtest::fixgenVerify("7412", s.dir() + "/state/adapters/L19/nvm.bin"), "");
  ZV_WBA_PARAMS back{};
  back.version = 1;
  ASSERT_EQ(Get7412WbaCfg(a, &back), 0u);
  EXPECT_EQ(back.boot_prot, 0u);
  EXPECT_EQ(back.vlan_enable, 1u);
  EXPECT_EQ(back.vlan_id, 100u);
  EXPECT_EQ(back.retry, 5u);
  EXPECT_EQ(beAt(nvm(648, 116), 16), 0u) << "port 1 untouched";

  // Protocols and link speeds round trip; a fibre port keeps only its one speed.
  struct Case {
    // Inputs first, then what must be read back. Protocol 5 comes back as 1 and speed 7 as 0. On
    // fibre, speed 3 falls back to 0 while 6 is kept.
    U32 prot, speed, media, wantProt, wantSpeed;
  } cases[] = {{1, 3, ZV_MEDIA_TP, 1, 3}, {2, 6, ZV_MEDIA_TP, 2, 6}, {3, 0, ZV_MEDIA_TP, 3, 0},
               {4, 2, ZV_MEDIA_TP, 4, 2}, {5, 7, ZV_MEDIA_TP, 1, 0}, {1, 3, ZV_MEDIA_FIBRE, 1, 0},
               {1, 6, ZV_MEDIA_FIBRE, 1, 6}};
  for (const Case &c : cases) {
    // Works on a copy so that the changed media type does not stay in the library's own adapter
    // record.
    ADAPTER_INFO r = *byService("vmnic1");
    r.media_type = c.media;
    ZV_WBA_PARAMS x{};
    x.version = 2;
    x.boot_prot = c.prot;
    x.link_speed = c.speed;
    ASSERT_EQ(Set7412WbaCfg(&r, &x), 0u);
    ZV_WBA_PARAMS y{};
    y.version = 2;
    ASSERT_EQ(Get7412WbaCfg(&r, &y), 0u);
    EXPECT_EQ(y.boot_prot, c.wantProt) << c.prot;
    EXPECT_EQ(y.link_speed, c.wantSpeed) << c.prot << " speed " << c.speed;
  }
  EXPECT_EQ(zvtest::fixgenVerify("7412", s.dir() + "/state/adapters/L19/nvm.bin"), "");
  ZV_WBA_PARAMS bad{};
  bad.version = 4;
  EXPECT_EQ(Get7412WbaCfg(a, &bad), 54u);
  EXPECT_EQ(Set7412WbaCfg(a, &bad), 54u);
}

TEST_F(Family7412, IscsiBootBlocksOfEachPort) {
  ADAPTER_INFO *a = byService("vmnic0"), *b = byService("vmnic1");
  U32 len = 0;
  // Without a buffer the call only reports the needed size, even though the length passed in is 0.
  ASSERT_EQ(Get7412IscsiCfg(a, nullptr, &len), 0u);
  EXPECT_EQ(len, 1024u);
  std::vector<uint8_t> blk(1024);
  U32 small = 100;
  EXPECT_EQ(Get7412IscsiCfg(a, blk.data(), &small), 3u);
  len = 1024;
  ASSERT_EQ(Get7412IscsiCfg(b, blk.data(), &len), 0u);
  EXPECT_EQ(blk[0], 1) << "the first layout";
  EXPECT_EQ(blk[1], 0);
  EXPECT_EQ(blk[168], 2) << "port 1's block: its initiator address ends in 2";
  blk[100] = 0x5A;
  // One byte short is refused with 5, whereas the read above answers a short buffer with 3.
  EXPECT_EQ(Set7412IscsiCfg(b, blk.data(), 1023), 5u);
  ASSERT_EQ(Set7412IscsiCfg(b, blk.data(), 1024), 0u);
  U32 at = 0;
  ASSERT_EQ(Get7412IscsiCfgOffsetLen(b, &at, &len), 0u);
  // The position comes from the library but the byte is read from the raw flash, so the write must
  // have landed in port 1's block.
  EXPECT_EQ(nvm(at + 100, 1)[0], 0x5A);
}

TEST_F(Family7412, FlagsAndAddressesOfAFunction) {
  // The chip-level record (what the host refresh reads) reads vmnic0's NVRAM and register
  // 0x40C, and never the shared-memory table, which vrn2 does not answer: the management
  // bits stay clear.
  auto m = s.journal().mark();
  ZV_ORBN_ADAPTER_INFO_EX o{};
  o.version = 13;
  ASSERT_EQ(ZVmapiGetORBNNicInfoEx(byService("vmnic0")->index, &o), 0u);
  EXPECT_FALSE(s.journal().since(m).where("if=vmnic0", "op=ethtool:GEEPROM").empty());
  zvsim::Journal regs = s.journal().since(m).where("if=vmnic0", "op=priv:3");
  EXPECT_FALSE(regs.where("reg=0x40c").empty());
  EXPECT_TRUE(regs.where("reg=0x160000").empty());
  ADAPTER_INFO *a = byService("vmnic0");
  EXPECT_EQ(a->supported_flag & 0x1C0u, 0u);
  // The flag works in reverse: a set 0x2000 means no wake-on-LAN. The zeroed register further down
  // turns it on.
  EXPECT_EQ(a->supported_flag & 0x2000u, 0u) << "auxiliary power: wake-on-LAN";
  EXPECT_EQ(a->function_id, 0u);

  struct Case {
    // Bit 30 follows the whole chip id: the 7419 has it at revisions 08 and 09 but not at 0A, and
    // the 7416 lacks it at 08 as well. Only the 7416 row expects a link speed and width.
    U32 chip_rev_id, speed, width, bit30;
  } cases[] = {{0x74190008, 0, 0, 1}, {0x74190009, 0, 0, 1}, {0x7419000A, 0, 0, 0}, {0x74160008, 25, 5, 0}};
  for (const Case &c : cases) {
    ADAPTER_INFO r = *a;
    r.chip_rev_id = c.chip_rev_id;
    ASSERT_EQ(Read7412VqdDrvInfo(&r), 0u);
    EXPECT_EQ(r.pcie_speed, c.speed) << std::hex << c.chip_rev_id;
    EXPECT_EQ(r.pcie_width, c.width);
    EXPECT_EQ((r.supported_flag >> 30) & 1, c.bit30);
  }
  s.fault("vmnic0 priv:3@reg=0x40c data=00000000 once");
  ADAPTER_INFO r = *a;
  ASSERT_EQ(Obc12GetORBNNicInfo(nullptr, &r, nullptr), 0u);
  EXPECT_EQ(r.supported_flag & 0x2000u, 0x2000u) << "no auxiliary power: no wake-on-LAN";
  s.fault("vmnic0 priv:3@reg=0x40c errno=EIO once");
  EXPECT_EQ(Read7412VqdDrvInfo(&r), 98u);

  // iSCSI MAC from NVRAM; the permanent MAC from NVRAM when the driver cannot say.
  ADAPTER_INFO b = *byService("vmnic1");
  // Cleared so that the address compared below must have been read from NVRAM by this call. The
  // fault on the next line makes the driver fail just once, which forces the permanent address
  // onto the same source.
  memset(b.iscsi_mac_addr, 0, sizeof b.iscsi_mac_addr);
  s.fault("vmnic1 ethtool:GPERMADDR errno=EIO once");
  ASSERT_EQ(GetVrn2PermMacAddr(&b), 0u);
  // The field is eight bytes wide and the address is right-aligned, hence the two leading zeros.
  const U8 iscsi[8] = {0x00, 0x00, 0x02, 0x7A, 0x11, 0x03, 0x10, 0x01};
  EXPECT_EQ(memcmp(b.iscsi_mac_addr, iscsi, 8), 0);
  EXPECT_STREQ(b.adapter.permanent_mac_addr, "027A11030001");
  ADAPTER_INFO other = *byService("vmnic2");
  EXPECT_EQ(GetVrn2PermMacAddr(&other), 36u);
  // Spoils the magic value. The driver's fault is used up by now, so 58 shows that bad NVRAM fails
  // the call even when the driver can give the permanent address.
  poke(0, {0x00});
  EXPECT_EQ(GetVrn2PermMacAddr(&b), 58u);
}

// Boot code 1 of buffered flash is addressed in 264-byte pages; a failed chip-id read leaves
// its text empty.
class Family7416Buffered : public Family7412 {
 protected:
  // Static because it is called to build the argument of the base constructor, before any part of
  // the object exists.
  static zvsim::HostSpec spec() {
    zvsim::HostSpec h = zvsim::HostSpec::builtin();
    h.adapter("L19").set("chip", "7416").reg(0x6414, 0x2000003);
    return h;
  }
  Family7416Buffered() : Family7412(spec()) {}
};

TEST_F(Family7416Buffered, BootCodeStartCountsPages) {
  // Boot code 1 lies at 1536: page 5, byte 216.
  std::vector<uint8_t> head = nvm(0, 20);
  // A page number sits above nine bits of byte offset. Offset 1536 is 5 * 264 + 216, so the stored
  // address is 2560 + 216 = 2776; read as a plain offset it would miss the boot code.
  const U32 paged = (5u << 9) | 216u;
  head[12] = (uint8_t)(paged >> 24), head[13] = (uint8_t)(paged >> 16), head[14] = (uint8_t)(paged >> 8);
  head[15] = (uint8_t)paged;
  // The new address lies in the 16 bytes the check word covers, so the CRC must be made anew or
  // the head would be refused with 58. It is stored lowest byte first, unlike the address, which
  // goes highest byte first.
  const uLong crc = crc32(0, head.data(), 16);
  for (int i = 0; i < 4; ++i) head[16 + i] = (uint8_t)(crc >> (8 * i));
  poke(0, head);
  ZV_FW_INFO_7412 info{};
  info.version = 1;
  ASSERT_EQ(Get7412FwInfo(byService("vmnic0"), &info), 0u);
  EXPECT_EQ(text(info.bc1_ver), "bc1 v5.2.3");
  // Only one register read fails, so the call still returns 0 and boot code 2 keeps its text; a
  // single unreadable version must not cost the caller the rest of the inventory.
  s.fault("vmnic0 priv:3@reg=0x808 errno=EIO once");
  ZV_FW_INFO_7412 none{};
  none.version = 1;
  ASSERT_EQ(Get7412FwInfo(byService("vmnic0"), &none), 0u);
  EXPECT_EQ(text(none.bc1_ver), "");
  EXPECT_EQ(text(none.bc2_ver), "bc2 v5.2.3");
}

}  // namespace
