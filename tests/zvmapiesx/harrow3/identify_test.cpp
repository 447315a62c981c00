// Harrow3 chip classes and access: the predicates by ASIC revision, device and bond bits, the
// memory and bond tables, the PCI Express test, both driver roads of the register, memory and
// PHY primitives, the legacy diagnostic requests, and the NVRAM kind by strap code.
#include "hr3_fixture.h"

namespace {

using hr3test::Hr3Copy;
using hr3test::Hr3Test;
using hr3test::Strings;

// A bare record of a chip: vendor, family, device, chip word.
ADAPTER_INFO chip(U32 asicRev, U32 device = 0x1680, U32 nic = ZV_NIC_HR3, U32 step = 0) {
  // Everything not set here stays zero, so the predicates see no driver, bus or bond data. The
  // chip word takes the ASIC revision from bit 12 up and the step from bit 8: revision 7 with step
  // 1 gives 0x7100.
  ADAPTER_INFO a;
  memset(&a, 0, sizeof a);
  a.vendor_id = ZV_VID_CHIP_VENDOR;
  a.device_id = device;
  a.adapter.nic_type = nic;
  a.chip_rev_id = asicRev << 12 | step << 8;
  return a;
}

using Pred = BOOL (*)(ADAPTER_INFO *);
struct Named {
  const char *name;
  Pred f;
};
BOOL is3925(ADAPTER_INFO *p) { return Is3925(p); }
// The order of this table is the order of the names in the expected texts below. A new predicate
// must be inserted at the same place in both, or the comparison fails although the answers are
// right.
const Named kPredicates[] = {
    {"IsHarrow3", IsHarrow3}, {"Is3925", is3925},       {"IsNICfe", IsNICfe},   {"Is6837", Is6837},
    {"Is6841", Is6841},       {"Is6841Only", Is6841Only}, {"Is6830", Is6830},   {"Is6833", Is6833},
    {"Is6844", Is6844},       {"Is6876", Is6876},       {"Is6881", Is6881},     {"Is6895", Is6895},
    {"IsWYST", IsWYST},       {"IsKolby", IsKolby},     {"IsSenna", IsSenna},   {"IsMirrel", IsMirrel},
    {"IsVindel", IsVindel},   {"IsTrope", IsTrope},     {"IsMonaro", IsMonaro}, {"IsDunmor", IsDunmor},
    {"IsCedra", IsCedra},     {"IsCedraC0", IsCedraC0}, {"IsPasko", IsPasko},   {"HasMPE", HasMPE},
};

// Joins the names of the predicates that hold, separated by single blanks; none gives an empty
// text. The record is taken by value, so a predicate that changed it could not disturb the
// caller's copy.
std::string truths(ADAPTER_INFO a) {
  std::string out;
  for (const Named &n : kPredicates)
    if (n.f(&a)) out += std::string(out.empty() ? "" : " ") + n.name;
  return out;
}

TEST(Hr3Classes, PredicatesByAsicRevision) {
  struct Case {
    U32 asic, device;
    const char *truths;
  } cases[] = {
      {0, 0x1680, "IsHarrow3 Is6833"},
      {2, 0x1680, "IsHarrow3 Is6837"},
      {3, 0x1680, "IsHarrow3 Is6841 Is6841Only"},
      {5, 0x1680, "IsHarrow3 Is6841 Is6844"},
      {6, 0x1680, "IsHarrow3 Is6841 Is6876"},
      {7, 0x1680, "IsHarrow3 Is6830"},
      {8, 0x1680, "IsHarrow3 Is6841 Is6844 IsWYST"},
      {10, 0x1680, "IsHarrow3 Is6841 Is6881"},
      {11, 0x1680, "IsHarrow3 Is6841 Is6895"},
      {ASIC_MIRREL, 0x1680, "IsHarrow3 Is6841 IsMirrel HasMPE"},
      {ASIC_VINDEL, 0x1680, "IsHarrow3 Is6841 IsVindel HasMPE"},
      {ASIC_TROPE, 0x1680, "IsHarrow3 Is6841 IsTrope HasMPE"},
      {ASIC_MONARO, 0x1680, "IsHarrow3 Is6841 IsMonaro HasMPE"},
      {ASIC_DUNMOR, 0x1680, "IsHarrow3 Is6841 IsDunmor HasMPE"},
      {ASIC_6889, 0x1680, "IsHarrow3 Is6841 Is6895 IsKolby"},
      {ASIC_SENNA, 0x1680, "IsHarrow3 Is6841 Is6895 IsSenna"},
      {ASIC_PASKO, 0x1680, "IsHarrow3 Is6841 Is6895 IsPasko"},
      {ASIC_CEDRA, 0x1680, "IsHarrow3 Is6841 IsCedra"},
      {ASIC_CEDRA + 1, 0x1680, "Is6841"},
      {ASIC_CEDRA_C0, 0x1680, "IsHarrow3 Is6841 IsCedraC0"},
      {0x1234, 0x1680, ""},
      // The 10/100 part is no Harrow3 chip of the library's list.
      {2, DEVICE_ID_3925, "Is3925 IsNICfe"},
      {2, 0x170C, "Is3925 IsNICfe Is6837"},
      {2, 0x166E, "IsHarrow3 IsNICfe Is6837"},
  };
  // The whole text is compared, so a predicate that holds too often fails the case just like one
  // that is missing. Revision ASIC_CEDRA + 1 shows why that matters: it is in the 6841 class
  // without being a Harrow3 chip.
  for (const Case &c : cases) EXPECT_EQ(truths(chip(c.asic, c.device)), c.truths) << std::hex << c.asic;
  // Another family with a Harrow3 chip word: only the predicates without a family test hold.
  for (U32 nic : {ZV_NIC_7412, ZV_NIC_86531, ZV_NIC_867XX}) EXPECT_EQ(truths(chip(ASIC_VINDEL, 0x1680, nic)), "HasMPE");
  // Two products share this chip word and are told apart by the bond bits. With 0 neither holds,
  // 0x4000 is the 6892M, and 0xC000, which has bit 15 as well, is the 6889M.
  ADAPTER_INFO b = chip(ASIC_6892);
  EXPECT_FALSE(Is6892M(&b) || Is6889M(&b));
  b.bond_id = 0x4000;
  EXPECT_TRUE(Is6892M(&b) && !Is6889M(&b));
  b.bond_id = 0xC000;
  EXPECT_TRUE(Is6889M(&b) && !Is6892M(&b));
  // The same revision with steps 0 and 1. The record is of the 7412 family, so these two
  // predicates do not depend on Harrow3.
  ADAPTER_INFO ax = chip(7, 0x1680, ZV_NIC_7412, 0), bx = chip(7, 0x1680, ZV_NIC_7412, 1);
  EXPECT_TRUE(IsAx(&ax) && !IsBx(&ax) && IsBx(&bx));
}

TEST(Hr3Classes, MemorySizeAndBondMaskTables) {
  struct Case {
    U32 asic, ram, mask;
  } cases[] = {
      {0, 159568, 0x0001E000},        {7, 159568, 0x0001E000},       {3, 1055252, 0x0001E000},
      {8, 1121812, 0x0001E000},       {10, 1110572, 0xC8018000},     {12, 1058848, 0x0001E000},
      {ASIC_MIRREL, 1238544, 0x0001E000}, {ASIC_TROPE, 1234448, 0x0001E000}, {ASIC_MONARO, 1110572, 0xD801E000},
      {ASIC_DUNMOR, 1359672, 0xFFFFFFFF}, {ASIC_6892, 1110560, 0x0801E000},  {ASIC_PASKO, 1176364, 0x0801E000},
      {ASIC_CEDRA_C0, 1340216, 0x0000FFFF}, {ASIC_CEDRA + 1, 0, 0x0000FFFF}, {0x1234, 0, 0x0001E000},
  };
  for (const Case &c : cases) {
    ADAPTER_INFO a = chip(c.asic);
    // The 77 shows that the size is really stored. An unknown revision gets 0 and the call still
    // returns 1, so a caller must look at the size and not at the return value.
    a.internal_ram_size = 77;
    EXPECT_EQ(GetInternalMemSize(&a), 1u);
    EXPECT_EQ(a.internal_ram_size, c.ram) << std::hex << c.asic;
    EXPECT_EQ(util_get_bond_mask(&a), c.mask) << std::hex << c.asic;
  }
  ADAPTER_INFO fe = chip(2, DEVICE_ID_3925);
  fe.internal_ram_size = 77;
  EXPECT_EQ(GetInternalMemSize(&fe), 1u);
  EXPECT_EQ(fe.internal_ram_size, 0u) << "the 10/100 part";
}

TEST(Hr3Classes, PciExpressByFamilyRule) {
  ADAPTER_INFO a = chip(0, 0x164A, ZV_NIC_7412);
  EXPECT_EQ(IsPCIE(&a), 0);
  a.device_id = 0x1639;
  EXPECT_EQ(IsPCIE(&a), 1);
  a.device_id = 0x164A;
  // Device 0x164A was not PCI Express with the chip vendor's id a few lines above. With the other
  // vendor id it is, so this family's answer rests on vendor and device together.
  a.vendor_id = ZV_VID_MAKER;
  EXPECT_EQ(IsPCIE(&a), 1);
  // These two families answer 1 even for device 0. The assignment inside the call builds a new
  // record for each family and passes its address.
  for (U32 nic : {ZV_NIC_86531, ZV_NIC_867XX}) EXPECT_EQ(IsPCIE(&(a = chip(0, 0, nic))), 1);
  a = chip(ASIC_SENNA);
  a.bus_no = 0x99;  // no PCI record there
  EXPECT_EQ(IsPCIE(&a), 0);
}

class Hr3Access : public Hr3Test {};

TEST_F(Hr3Access, PciExpressFromTheCapabilityListBoundedOnALoop) {
  Hr3Copy c("vmnic18");
  EXPECT_EQ(IsPCIE(c.get()), 0) << "the listing's 64 bytes end before the capabilities";
  // IsPCIE walks the cached bytes and not the device. Only after all 256 bytes are loaded does the
  // walk reach the capabilities.
  c.loadConfigSpace();
  EXPECT_EQ(IsPCIE(c.get()), 1);
  s.set("0000:09:00.0", "caps", "loop");
  // The change above affects the simulated device only, so the cache must be filled again before
  // the loop can be seen.
  c.loadConfigSpace();
  EXPECT_EQ(IsPCIE(c.get()), 0) << "a list that loops ends the walk";
}

TEST_F(Hr3Access, ManagementDriverTakesTheRegisterRequestForRegistersAndMemory) {
  Hr3Copy c("vmnic18");  // hrx3 3.40.0
  ASSERT_TRUE(CanDoMgmtOperations(c.get()));
  auto m = s.journal().mark();
  U32 v = 0;
  ASSERT_EQ(Hr3RegRd(c.get(), 0x7014, &v), 1u);
  // 0x02000000 is bit 25 alone, which the strap test below counts as code bit 3. That makes code
  // 8, the serial EEPROM of this port.
  EXPECT_EQ(v, 0x02000000u);
  ASSERT_EQ(Hr3MemRd(c.get(), 0x7014, &v), 1u);
  zvsim::Journal j = since(m).where("if=vmnic18");
  // The started library keeps the device file its discovery opened: the reads open nothing.
  EXPECT_EQ(j.values("op"), (Strings{"priv:3", "priv:3"}));
  EXPECT_EQ(j.where("op=priv:3").values("reg"), (Strings{"0x7014", "0x7014"})) << "memory A is register A";
  m = s.journal().mark();
  ASSERT_EQ(Hr3RegWr(c.get(), 0x6808, 0x1234), 1u);
  EXPECT_EQ(since(m).where("op=priv:4").values("value"), (Strings{"0x1234"}));
  EXPECT_EQ(util_write_LocalCtrl(c.get(), 0x10), 0u);
  // A failed register write is reported as 99 here, while a good one gives 0. The plain register
  // functions work the other way round, with 1 for success.
  s.fault("vmnic18 priv:4 errno=EIO once");
  EXPECT_EQ(util_write_LocalCtrl(c.get(), 0x10), 99u);
}

TEST_F(Hr3Access, PhyWritesSendTheLow16Bits) {
  Hr3Copy c("vmnic18");
  auto m = s.journal().mark();
  // The value is wider than a PHY register: 0x12345 loses its top digit and goes out as 0x2345.
  // The read below gets the same 16 bits back.
  ASSERT_EQ(Hr3PhyWr(c.get(), 0x10, 0x12345), 1u);
  EXPECT_EQ(since(m).where("op=mii:write").values("val"), (Strings{"0x2345"}));
  U32 v = 0;
  ASSERT_EQ(Hr3PhyRd(c.get(), 0x10, &v), 1u);
  EXPECT_EQ(v, 0x2345u);
  s.fault("vmnic18 mii:phy errno=EIO once");
  EXPECT_EQ(Hr3PhyRd(c.get(), 0x10, &v), 0u);
}

TEST_F(Hr3Access, UnlockFlashAndBlockWrites) {
  Hr3Copy c("vmnic18");
  auto m = s.journal().mark();
  EXPECT_EQ(UnlockFlash(c.get(), 0xF0), 1u);
  EXPECT_EQ(since(m).where("op=priv:4").values("reg"), (Strings{"0x7020"}));
  // Revisions 0 and 7 have nothing to unlock: the call succeeds without a register write, so a
  // return of 1 does not prove that one took place.
  for (U32 asic : {0u, 7u}) {
    c->chip_rev_id = asic << 12;
    m = s.journal().mark();
    EXPECT_EQ(UnlockFlash(c.get(), 0xF0), 1u);
    EXPECT_TRUE(since(m).where("op=priv:4").empty()) << asic;
  }
  c->chip_rev_id = ASIC_SENNA << 12;
  const U32 words[4] = {1, 2, 3, 4};
  // The third of four writes fails. The block write stops there, so 0x3000C is never tried, and
  // the words written before stay: 0x30004 still holds 2. A caller must treat the range as partly
  // written after a 0.
  s.fault("vmnic18 priv:4 errno=EIO nth=3");
  m = s.journal().mark();
  EXPECT_EQ(WriteCpuMemBlk(c.get(), words, 0x30000, 4), 0u);
  EXPECT_EQ(since(m).where("op=priv:4").values("reg"), (Strings{"0x30000", "0x30004", "0x30008"}));
  EXPECT_EQ(reg("HR3", 0x30004), 2u);
  // A block of no words counts as success.
  EXPECT_EQ(WriteCpuMemBlk(c.get(), words, 0x30000, 0), 1u);
}

TEST_F(Hr3Access, TransferSizeByNvramKind) {
  Hr3Copy c("vmnic18");
  EXPECT_EQ(GetEepromMaxAccessSize(c.get(), 4096), 16u) << "strap code 8: a serial EEPROM";
  EXPECT_EQ(c->eeprom_type, 0x10000000u);
  ADAPTER_INFO f = chip(0, 0, ZV_NIC_86531);
  // For this family the size of the transfer decides: up to 16 bytes go as 16, and 17 already
  // allows 1024. The next family gets 0 for the same request.
  EXPECT_EQ(GetEepromMaxAccessSize(&f, 16), 16u);
  EXPECT_EQ(GetEepromMaxAccessSize(&f, 17), 1024u);
  f.adapter.nic_type = ZV_NIC_867XX;
  EXPECT_EQ(GetEepromMaxAccessSize(&f, 17), 0u);
}

TEST_F(Hr3Access, StrapCodesDecideFlashOrEeprom) {
  Hr3Copy c("vmnic18");
  // Register bits of a code: code bit 0 = bit 1, 1 = bit 0, 2 = bit 24, 3 = bit 25, 4 = bit 22,
  // 5 = bit 23.
  auto strap = [](U32 code) {
    // Spreads a strap code over the register, the reverse of what the library gathers. Code 8 sets
    // bit 25 and gives 0x02000000. Code 27, with bits 0, 1, 3 and 4, sets bits 1, 0, 25 and 22 and
    // gives 0x02400003.
    return ((code & 1) << 1) | ((code >> 1) & 1) | ((code >> 2) & 1) << 24 | ((code >> 3) & 1) << 25 |
           ((code >> 4) & 1) << 22 | ((code >> 5) & 1) << 23;
  };
  struct Case {
    U32 asic, step, code, flash, cached;
  } cases[] = {
      {ASIC_SENNA, 0, 8, 0, 0x10000000},   // an EEPROM code of the Oriel table
      {ASIC_SENNA, 0, 2, 1, 0x20000000},   // a flash code
      {ASIC_SENNA, 0, 0, 0, 0},            // neither: undecided, not kept
      {6, 0, 27, 0, 0},                    // Hesper codes end below 27
      {6, 0, 2, 1, 0x20000000},
      {ASIC_DUNMOR, 1, 0, 1, 0x40000000},  // Dunmor Bx flash: its own bit, never taken as decided
      {ASIC_DUNMOR, 0, 6, 0, 0x10000000},
      {7, 0, 2, 0, 0x10000000},            // the 6830 needs no strap
      {ASIC_MONARO, 0, 8, 1, 0x20000000},  // neither does the Monaro
      {0x1234, 0, 0, 0, 0x10000000},       // another part: register bit 0
  };
  for (const Case &k : cases) {
    c->chip_rev_id = k.asic << 12 | k.step << 8;
    // The kind is kept in the record once decided, so without this reset the next case would
    // repeat the previous answer and never read its strap code.
    c->eeprom_type = 0;
    // Written straight into the board model, so the library's own write path has no part in the
    // case.
    board("HR3").regWrite(0x7014, strap(k.code));
    EXPECT_EQ(IsFlashNVRM(c.get()), k.flash) << std::hex << k.asic << " code " << std::dec << k.code;
    EXPECT_EQ(c->eeprom_type, k.cached) << std::hex << k.asic << " code " << std::dec << k.code;
  }
  c->chip_rev_id = ASIC_DUNMOR << 12 | 1 << 8;
  c->eeprom_type = 0;
  board("HR3").regWrite(0x7014, strap(0));
  auto m = s.journal().mark();
  EXPECT_EQ(IsFlashNVRM(c.get()), 1u);
  EXPECT_EQ(IsFlashNVRM(c.get()), 1u);
  // Two calls lead to two reads of the strap register. A kept decision would have answered the
  // second call without a read.
  EXPECT_EQ(since(m).where("reg=0x7014").size(), 2u) << "the Dunmor is classified on every call";
}

TEST_F(Hr3Access, LongServiceNamesAreRefusedBeforeAnyRequest) {
  Hr3Copy c("vmnic18");
  // 20 characters do not fit the name field of a Linux interface request, which holds 15 and a
  // terminator. Cutting the name short could address another interface, so the request must not be
  // sent at all.
  memset(c->service_name, 'v', 20);
  c->service_name[20] = 0;
  c->driver_name[0] = 0;  // the legacy road
  auto m = s.journal().mark();
  U32 v = 0;
  EXPECT_EQ(Hr3NiceRequest(c.get(), 8, nullptr, 0, nullptr, nullptr), 28u);
  EXPECT_EQ(Hr3RegRd(c.get(), 0x7014, &v), 0u);
  EXPECT_EQ(Hr3PhyRd(c.get(), 2, &v), 0u);
  EXPECT_TRUE(since(m).empty());
}

class Hr3LegacyDriver : public Hr3Test {
 protected:
  Hr3LegacyDriver() : Hr3Test("hr3-legacy.conf") {}
};

TEST_F(Hr3LegacyDriver, RequestsOfTheOldDriverCarryTheirDataInTheInterfaceRequest) {
  Hr3Copy c("vmnic18");  // obc6830 7.4.11
  ASSERT_FALSE(CanDoMgmtOperations(c.get()));
  auto m = s.journal().mark();
  U32 v = 0;
  ASSERT_EQ(Hr3RegRd(c.get(), 0x7014, &v), 1u);
  EXPECT_EQ(v, 0x02000000u);
  ASSERT_EQ(Hr3MemWr(c.get(), 0x1000, 0xCAFE), 1u);
  ASSERT_EQ(Hr3MemRd(c.get(), 0x1000, &v), 1u);
  EXPECT_EQ(v, 0xCAFEu);
  // The old driver has separate requests for registers and memory: nice:8 for the register read,
  // nice:11 and nice:10 for the memory write and read. The hrx3 driver used one request for both
  // reads.
  EXPECT_EQ(since(m).where("if=vmnic18", "ch=sock").values("op"), (Strings{"nice:8", "nice:11", "nice:10"}));
  EXPECT_EQ(TestDrvInt(c.get()), 0u);
  // An answer of zero and a failed request are different results: the first gives 68, the second
  // 28.
  s.fault("vmnic18 nice:16 data=00000000 once");
  EXPECT_EQ(TestDrvInt(c.get()), 68u) << "the driver says the interrupt did not come";
  s.fault("vmnic18 nice:16 errno=EIO once");
  EXPECT_EQ(TestDrvInt(c.get()), 28u);
  m = s.journal().mark();
  EXPECT_EQ(SetLoopback(c.get(), ZV_NICE_CMD_ENABLE_EXT_LOOPBACK, 1000), 0u);
  EXPECT_EQ(DoNicLpbkTest(c.get(), 4, 3), 0u);
  // The same speed is given in two ways: the external loopback takes 1000 in Mb/s, the driver's
  // own test the code 3.
  EXPECT_EQ(since(m).where("op=nice:20").values("speed"), (Strings{"1000"}));
  EXPECT_EQ(since(m).where("op=nice:37").values("speed"), (Strings{"3"}));
  c->flags |= ZVMAPI_MINIPORT_NOT_INSTALLED;
  EXPECT_EQ(SetLoopback(c.get(), ZV_NICE_CMD_DISABLE_EXT_LOOPBACK, 0), 15u);
}

TEST(Hr3Classes, TheDriverRunsItsOwnLoopbackTestFrom7412) {
  struct Case {
    const char *driver;
    U32 major, minor, build;
    // The version is compared as a whole, number by number. 7.5.0 passes although its build 0 is
    // below 12. The driver name must match in full, so obc6830x fails even with version 9.
    BOOL yes;
  } cases[] = {{"obc6830", 7, 4, 11, 0}, {"obc6830", 7, 4, 12, 1}, {"obc6830", 7, 5, 0, 1},
               {"obc6830", 8, 0, 0, 1},  {"obc6830x", 9, 0, 0, 0}, {"hrx3", 9, 0, 0, 0}};
  for (const Case &c : cases) {
    ADAPTER_INFO a = chip(7);
    strcpy(reinterpret_cast<char *>(a.driver_name), c.driver);
    a.drv_major = c.major, a.drv_minor = c.minor, a.drv_build = c.build;
    EXPECT_EQ(IsDriverSupportingLpBk(&a), c.yes) << c.driver << " " << c.major << "." << c.minor << "." << c.build;
  }
}

}  // namespace
