// The 86531-family road of the single-image upgrade command on the simulated BX2 board: its
// grammar, the files it refuses before any write, the boot agent with its edits, and a
// management-firmware package walked into the extended directory, checked on nvm.bin, with
// fixgen's verifier, on the chip's registers and in the debug log.
#include <gtest/gtest.h>
#include <string.h>
#include <tcl.h>

#include <string>
#include <vector>

#include "../common/ZVDMAPI/ZVDMUtils/log_capture.h"
#include "../support/board_test.h"
#include "../support/gz_file.h"
#include "../support/library_op.h"
#include "FwUpgLx2.h"
#include "ToeContext.h"
#include "common_nvm_86531.h"
#include "common_nvm_manager.h"
#include "common_nvm_tcl.h"
#include "test_root.h"
#include "zv_lifecycle.h"
#include "zvsim/session.h"

namespace {

struct Outcome {
  U32 code = 0;  // the request's
  u32 status = 0;
  std::string result;
};
Outcome g_out;

int Upgrade(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
  g_out.status = get_FwUpgLx2()->tcl_al_nvm_upgrade_cmd(rec, objc, objv);
  g_out.result = Tcl_GetStringResult(interp);
  return TCL_OK;
}

void Put32(std::vector<u8> &b, size_t at, u32 v) { memcpy(&b[at], &v, 4); }

// An image as a file holds it: host-order words, its text word-reversed at `at`.
std::vector<u8> TextImage(u32 length, const std::string &text, u32 at = 16) {
  std::vector<u8> b(length, 0);
  for (size_t i = 0; i < text.size(); ++i) b[at + (i & ~3u) + 3 - (i & 3)] = (u8)text[i];
  return b;
}

std::vector<u8> Appended(u32 kind, const std::vector<u8> &data, u32 version = 1) {
  std::vector<u8> h(20, 0);
  Put32(h, 0, 0x669955AAu);
  Put32(h, 4, version);
  Put32(h, 8, kind);
  Put32(h, 16, (u32)data.size());
  h.insert(h.end(), data.begin(), data.end());
  return h;
}

std::vector<u8> Cat(std::vector<std::vector<u8>> parts) {
  std::vector<u8> out;
  for (auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A boot agent: a PCI 3.0 ROM with its WBA header at 0x40 (or none), then a legacy ROM
// marked last. `drops_wcm` sets the header's flag whose word (at the offset its bytes 34-35
// give) asks for the WCM image to go.
std::vector<u8> BootAgent(u16 vid, u16 did, u16 level, bool header = true, bool drops_wcm = false) {
  std::vector<u8> out;
  for (int k = 0; k < 2; ++k) {
    std::vector<u8> r(1024, 0);
    r[0] = 0x55, r[1] = 0xAA, r[2] = 2;
    if (k == 0 && header) r[8] = 0x40;  // WBA header offset
    if (k == 0 && drops_wcm) r[0x40] = 1, r[0x40 + 35] = 0x10, r[0x50] = 1;
    r[24] = 0x80;
    u8 *p = &r[0x80];
    memcpy(p, "PCIR", 4);
    p[4] = (u8)vid, p[5] = (u8)(vid >> 8), p[6] = (u8)did, p[7] = (u8)(did >> 8);
    p[12] = k == 0 ? 3 : 0;
    p[16] = 2, p[18] = (u8)level, p[19] = (u8)(level >> 8);
    p[21] = k == 1 ? 0x80 : 0;
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

u32 Be(const std::string &nv, u32 at) {
  const u8 *p = reinterpret_cast<const u8 *>(nv.data()) + at;
  return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
}

std::string WriteFile(const std::string &path, const std::vector<u8> &data) {
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  return path;
}

// The upgrade command on BX2's first function: its code, status and Tcl result.
Outcome UpOnBx2(std::vector<const char *> words) {
  U32 h = 0;
  EXPECT_TRUE(zvfwreq::FindFunction("vmnic2", &h));
  zvfwreq::CopyRecords(h);
  g_out = Outcome{};
  words.insert(words.begin(), "up");
  g_out.code = zvfwreq::Run(words, [](Tcl_Interp *i) { Tcl_CreateObjCommand(i, "up", Upgrade, nullptr, nullptr); });
  return g_out;
}

class B3Upgrade : public zvtest::BoardTest {
 protected:
  std::string File(const char *name, const std::vector<u8> &data) { return WriteFile(s_.dir() + "/" + name, data); }
  Outcome Up(std::vector<const char *> words) { return UpOnBx2(std::move(words)); }
  // The bytes of the extended directory's FCoE configuration program.
  std::string FebProgram() {
    std::string out;
    zvtest::InLibraryOp("vmnic2", [&](Tcl_Interp *) {
      u32 s = 0, l = 0, row = 0;
      if (common_nvm_get_image_in_extended_dir_info("FEB_CPRG", &s, &l, &row) == 0) out = Nvm().substr(s, l);
    });
    return out;
  }
  u32 Reg(u32 reg) {
    u32 v = 0;
    zvtest::InLibraryOp("vmnic2", [&](Tcl_Interp *) {
      NVM_INTERFACE nvm = nvm_interface(nullptr);
      nvm.m_td_read_reg32(nvm.m_current_dev_index, reg, &v);
    });
    return v;
  }
};

TEST_F(B3Upgrade, GrammarAndRefusedFilesWriteNothing) {
  const std::string ok = File("l2t.bin", Appended(0x74326C00u, std::vector<u8>(64, 0)));
  const std::string past = File("past.bin", Cat({Appended(0x74326C00u, std::vector<u8>(64, 0)),
                                                 std::vector<u8>{0xAA, 0x55, 0x99, 0x66, 1, 0, 0, 0}}));
  const std::string unknown =
      File("unknown.bin", Cat({Appended(0x74326C00u, std::vector<u8>(64, 0)), Appended(0x12345678u, {1, 2, 3, 4})}));
  const std::string version = File("version.bin", Appended(0x74326C00u, std::vector<u8>(64, 0), 3));
  const std::string no_mfw1 = File("swims.bin", Cat({Appended(0x73776949u, TextImage(256, "SWIM1 7.15.3")),
                                                     Appended(0x73776950u, TextImage(256, "SWIM2 7.15.3"))}));
  const std::string nvm = Nvm();
  struct Case {
    std::vector<const char *> words;
    U32 code;
    const char *says;
  } cases[] = {
      {{"-F", ok.c_str()}, 2, "wrong # args"},
      {{"-l2t", "-F", ok.c_str()}, 2, "wrong # args"},
      {{"-wba", "-n", "x", ok.c_str()}, 2, "-wba[-d -p [-n <pfn_val>]|"},
      {{"-nosuch", ok.c_str()}, 2, "-feb[-c|-p|-cp]|"},
      {{"-l2t", "/no/such/file"}, 13, "File does not exist."},
      {{"-F", "-l2t", past.c_str()}, 78, "Improper file format, an image runs past the end of the file."},
      {{"-F", "-l2t", unknown.c_str()}, 78, "Improper file format, unknown file type."},
      {{"-F", "-l2t", version.c_str()}, 78, "Improper file format, incorrect format version."},
      {{"-ncsi", ok.c_str()}, 35, "Improper file format, incorrect file type.\nImproper file format, Not intended for -ncsi option."},
      {{"-wba", ok.c_str()}, 35, "Improper file format, Not intended for -wba option."},
      {{"-F", "-mfw", no_mfw1.c_str()}, 120, "MFW package must start with MFW1 image"},
  };
  for (Case &c : cases) {
    const Outcome o = Up(c.words);
    EXPECT_EQ(o.status, 1u) << c.says;
    EXPECT_EQ(o.code, c.code) << c.says;
    EXPECT_NE(o.result.find(c.says), std::string::npos) << c.says << " | " << o.result;
  }
  EXPECT_EQ(Nvm(), nvm) << "no refused file reached the NVM";
}

TEST_F(B3Upgrade, AppendedImageIsWrittenAndThePowerOnResetFlagged) {
  std::vector<u8> l2t(1024, 0);
  Put32(l2t, 0, 0x00060102u);
  const std::string file = File("l2t.bin", Appended(0x74326C00u, l2t));
  Outcome o = Up({"-l2t", file.c_str()});
  EXPECT_EQ(o.status, 0u);
  EXPECT_EQ(o.result, "info burned into nvm successfully.\n");
  EXPECT_EQ(o.code, 95u) << "written: reboot";
  EXPECT_NE(NewLog().find("Upgrading L2T image: from ver L2T 2.1.5 to ver L2T 2.1.6"), std::string::npos);
  EXPECT_EQ(Reg(0xA470), 1u);
  EXPECT_EQ(Verify(), "");
  // The same version again is refused without "-F", and nothing changes.
  const std::string nvm = Nvm();
  o = Up({"-l2t", file.c_str()});
  EXPECT_EQ(o.status, 1u);
  EXPECT_EQ(o.result, "Image programming failed !!");
  EXPECT_EQ(o.code, 70u);
  EXPECT_NE(NewLog().find("Please use \"-F\" option to force upgrade."), std::string::npos);
  EXPECT_EQ(Nvm(), nvm);
}

TEST_F(B3Upgrade, BootAgentTakesTheAdaptersIdsAndItsHeaderEdits) {
  const std::string rom = File("wba.bin", BootAgent(0x7A10, 0x16A1, 0x7F03));
  NewLog();
  Outcome o = Up({"-F", "-wba", rom.c_str()});
  EXPECT_EQ(o.status, 0u) << o.result;
  EXPECT_EQ(o.result, "info burned into nvm successfully.\n") << "a ROM needs no header";
  const std::string log = NewLog();
  EXPECT_NE(log.find("Updating PCI ROM header with Vendor ID = 0x7a10 Device ID = 0x168e"), std::string::npos) << log;
  const std::string nv = Nvm();
  for (u32 feature : {1104u, 2872u}) EXPECT_EQ((Be(nv, feature + 4 + 8) >> 12) & 0xFF, 1u) << "2 KB at " << feature;
  EXPECT_EQ(Verify(), "");

  // "-p" and "-n 3" edit its WBA header; "-d" only spares the command's own rewrite, the
  // programmer still gives the image the port's ids.
  const std::string own = File("own.bin", BootAgent(0x7A10, 0x16A1, 0x7F04));
  o = Up({"-F", "-wba", "-d", "-p", "-n", "3", own.c_str()});
  EXPECT_EQ(o.status, 0u) << o.result;
  const std::string after = Nvm();
  u32 start = 0;
  for (u32 i = 0; i < 16; ++i)
    if ((Be(after, 24 + 12 * i) & 0xF0800003u) == 0x10000000u) start = Be(after, 28 + 12 * i);
  ASSERT_NE(start, 0u);
  auto rom_byte = [&](u32 k) { return (u8)after[start + (k & ~3u) + 3 - (k & 3)]; };
  EXPECT_EQ(rom_byte(0x40) & 4, 4) << "flag byte";
  EXPECT_EQ(rom_byte(0x40 + 32), 3);
  EXPECT_EQ(rom_byte(0x80 + 6) | (rom_byte(0x80 + 7) << 8), 0x168E);
}

// The WCM image goes with a boot agent whose WBA header asks for it, once the boot agent is
// written: a refused one, or one without a WBA header (byte 0 is no flag byte), keeps it.
TEST_F(B3Upgrade, WcmGoesOnlyWithTheBootAgentThatAsksForIt) {
  const std::string legacy = File("wba-legacy.rom", [] {
    const std::string raw = zvtest::readGz(std::string(ZV_FWUPG_FIXTURES) + "/wba-legacy.rom.gz");
    return std::vector<u8>(raw.begin(), raw.end());
  }());
  const std::string older = File("older.rom", BootAgent(0x7A10, 0x168E, 0x7F01, true, true));
  const std::string headerless = File("headerless.rom", BootAgent(0x7A10, 0x168E, 0x7F04, false));
  const std::string newer = File("newer.rom", BootAgent(0x7A10, 0x168E, 0x7F04, true, true));
  auto wcm = [&] {
    bool present = false;
    zvtest::InLibraryOp("vmnic2", [&](Tcl_Interp *) {
      u32 found = 0;
      common_nvm_nvm_find_image_in_extended_dir(&found, 0x90800003u, nullptr, nullptr, nullptr);
      present = found != 0;
    });
    return present;
  };
  ASSERT_TRUE(wcm());
  struct Case {
    std::vector<const char *> words;
    U32 code;
    bool wcm, same;  // WCM present after, NVM byte-identical
  } cases[] = {
      {{"-wba", legacy.c_str()}, 70, true, true},
      {{"-wba", older.c_str()}, 70, true, true},
      {{"-F", "-wba", headerless.c_str()}, 95, true, false},
      {{"-F", "-wba", newer.c_str()}, 95, false, false},
  };
  for (const Case &c : cases) {
    const std::string before = Nvm(), file = c.words.back();
    EXPECT_EQ(Up(c.words).code, c.code) << file;
    EXPECT_EQ(wcm(), c.wcm) << file;
    EXPECT_EQ(Nvm() == before, c.same) << file;
    EXPECT_EQ(Verify(), "") << file;
  }
}

TEST_F(B3Upgrade, ManagementFirmwarePackageGoesIntoTheExtendedDirectory) {
  auto image = [](const std::string &text, u32 length = 2048) { return TextImage(length, text); };
  const std::vector<u8> pkg = Cat({
      Appended(0x3177666Du, image("MFW1 7.15.3", 8192)),
      Appended(0x3277666Du, image("MFW2 7.15.3", 4096)),
      Appended(0x73776949u, image("SWIM1 7.15.3")),
      Appended(0x73776950u, image("SWIM2 7.15.3")),
  });
  const std::string file = File("mfw.bin", pkg);
  const Outcome o = Up({"-F", "-mfw", file.c_str()});
  EXPECT_EQ(o.status, 0u) << o.result;
  EXPECT_EQ(o.result, "info burned into nvm successfully.\n");
  const std::string log = NewLog();
  EXPECT_NE(log.find("Deleting old BC image .."), std::string::npos) << log;
  EXPECT_NE(log.find("Upgrading MFW1 image: to version MFW1 7.15.3"), std::string::npos);
  EXPECT_EQ(Reg(0xA470), 1u);
  zvtest::InLibraryOp("vmnic2", [](Tcl_Interp *) {
    u32 found = 0, start = 0, length = 0;
    for (u32 type : {0x20000003u, 0x30000003u, 0xE0000001u, 0xF0000001u}) {
      EXPECT_EQ(common_nvm_nvm_find_image_in_extended_dir(&found, type, &start, &length, nullptr), 0);
      EXPECT_EQ(found, 1u) << std::hex << type;
    }
    common_nvm_nvm_find_image_in_extended_dir(&found, 0x20000003u, &start, &length, nullptr);
    u32 boot = 0;
    common_nvm_read_nvram(12, &boot, 4, true);
    EXPECT_EQ(boot, start) << "the bootstrap starts MFW1";
    char text[64] = {};
    EXPECT_EQ(common_nvm_read_mfw_version(text), 0);
    EXPECT_STREQ(text, "7.15.3");
    u32 index = 0;
    EXPECT_EQ(common_nvm_nvm_find_dir_entry(0x20000000u, &index, nullptr), -1) << "the old NC-SI image is gone";
  });
  EXPECT_EQ(Verify(), "");
}

// Room is decided before anything is written: a management-firmware package whose set does
// not fit beside the one in force, an image without room beside its old self and a WCM image
// whose extended directory would find no room after it, and a boot code without room are
// refused, each saying why, with
// the NVM byte-identical. A personality image of 485,044 bytes leaves BX2 200 bytes free.
TEST(B3UpgradeRoom, RefusedBeforeAnyWriteSayingWhy) {
  auto fixture = [](const char *name) {
    const std::string raw = zvtest::readGz(std::string(ZV_FWUPG_FIXTURES) + "/" + name + ".gz");
    return std::vector<u8>(raw.begin(), raw.end());
  };
  const std::vector<u8> mfw = Cat({Appended(0x3177666Du, TextImage(5000, "MFW1 7.17.0")),
                                   Appended(0x3277666Du, TextImage(512, "MFW2 7.17.0")),
                                   Appended(0x73776949u, TextImage(256, "SWIM1 7.17.0")),
                                   Appended(0x73776950u, TextImage(256, "SWIM2 7.17.0"))});
  struct Case {
    u32 free;
    const char *option;
    std::vector<u8> file;
    const char *says;
  } cases[] = {
      {4400, "-mfw", mfw, "ERROR: There is not enough room in NVM for MFW and SWIM images\nUpgrade aborted for image MFW"},
      {200, "-l2t", fixture("l2t-b3.bin"), "Not enough space in NVM."},
      {700, "-wcm", fixture("wcm-b3.bin"), "Not enough space in NVM."},
      {512, "-bc1", fixture("bc-fmt1.bc"), "Not enough space in NVM."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option);
    zvsim::Session s;
    ASSERT_EQ(ZVmapiInitialize(), 0u);
    const std::string fill = WriteFile(s.dir() + "/fill.bin", std::vector<u8>(485044 + 200 - c.free, 5));
    const std::string file = WriteFile(s.dir() + "/image.bin", c.file);
    ASSERT_EQ(UpOnBx2({"-F", "-ipers", fill.c_str()}).code, 95u);
    const std::string nvm = s.dir() + "/state/adapters/BX2/nvm.bin", before = zvtest::readFile(nvm);
    const Outcome o = UpOnBx2({"-F", c.option, file.c_str()});
    EXPECT_EQ(o.code, 27u) << "no room";
    EXPECT_EQ(o.status, 1u);
    EXPECT_EQ(o.result, c.says);
    EXPECT_EQ(zvtest::readFile(nvm), before) << "nothing written";
    ZVmapiUninitialize();
  }
}

// fixgen's appended packages of this family, each walked for this board.
TEST_F(B3Upgrade, AppendedPackagesOfEachKind) {
  auto fixture = [&](const char *name) {
    const std::string raw = zvtest::readGz(std::string(ZV_FWUPG_FIXTURES) + "/" + name + ".gz");
    EXPECT_FALSE(raw.empty()) << name;
    return File(name, std::vector<u8>(raw.begin(), raw.end()));
  };
  struct Case {
    const char *option, *file, *says;
  } cases[] = {
      {"-mfw", "mfw-b3.bin", "Upgrading MFW1 image: to version MFW1 7.16.0"},
      {"-ncsi", "ncsi-b3.ncsi", "brava lib,  "},
      {"-ib_ipv6", "ib-b3-pkg.bin", "Forced upgrading ISCSI_B image"},
      {"-feb", "feb-b3-pkg.bin", "skipping FCOE boot config program brava block\n"},
  };
  const std::string feb = FebProgram();
  ASSERT_FALSE(feb.empty());
  for (const Case &c : cases) {
    const std::string file = fixture(c.file);
    NewLog();
    const Outcome o = Up({"-F", c.option, file.c_str()});
    const std::string log = NewLog();
    EXPECT_EQ(o.status, 0u) << c.file << ": " << o.result << "\n" << log;
    EXPECT_EQ(o.result, "info burned into nvm successfully.\n") << c.file;
    EXPECT_NE(log.find(c.says), std::string::npos) << c.file << "\n" << log;
    EXPECT_EQ(Verify(), "") << c.file;
  }
  // The IPv6 program went in through the ISCSI_B row; the other two were skipped.
  const std::string nv = Nvm();
  u32 start = 0;
  for (u32 i = 0; i < 16; ++i)
    if ((Be(nv, 24 + 12 * i) & 0xF0800003u) == 0xD0000000u) start = Be(nv, 28 + 12 * i);
  ASSERT_NE(start, 0u);
  EXPECT_EQ((u8)nv[start + 12 + 3], 6) << "byte 12 of the IPv6 program, as stored";
  EXPECT_EQ(FebProgram(), feb) << "the board's configuration program stays without -p";
}

TEST_F(B3Upgrade, MultiBootImageUpgradesEveryRegionAndItsVersion) {
  const std::string raw = zvtest::readGz(std::string(ZV_FWUPG_FIXTURES) + "/bx2.wbi.gz");
  ASSERT_FALSE(raw.empty());
  const std::string wbi = File("bx2.wbi", std::vector<u8>(raw.begin(), raw.end()));
  U32 h = 0;
  ASSERT_TRUE(zvfwreq::FindFunction("vmnic2", &h));
  zvfwreq::CopyRecords(h);
  NewLog();
  // The adapter update's own request: "-noreset" stays set on this family, so nothing asks
  // for a reboot.
  const U32 code = zvfwreq::Run({"upgrade", "-noreset", "-F", "-wbi", wbi.c_str()});
  const std::string log = NewLog();
  EXPECT_EQ(code, 0u) << log;
  EXPECT_NE(log.find("Upgrading WBI from version 7.16.3 to version 7.16.3"), std::string::npos) << log;
  EXPECT_EQ(Reg(0xA470), 1u);
  zvtest::InLibraryOp("vmnic2", [](Tcl_Interp *) {
    struct {
      const char *row, *version;
    } want[] = {{"MFW1", "MFW1 7.16.0"}, {"MFW2", "MFW2 7.16.0"}, {"SWIM1", "SWIM1 7.16.0"}, {"SWIM2", "SWIM2 7.16.0"},
                {"SWIM3", "SWIM3 7.15.2"}};
    for (auto &w : want) {
      u32 s = 0, l = 0, row = 0;
      ASSERT_EQ(common_nvm_get_image_in_extended_dir_info(w.row, &s, &l, &row), 0) << w.row;
      char text[64] = {};
      common_nvm_fw_ver_string(s, w.row, text, 0);
      EXPECT_STREQ(text, w.version) << w.row;
    }
    u32 found = 0;
    for (u32 type : {0x10800003u, 0x20800003u, 0x30800003u}) {
      common_nvm_nvm_find_image_in_extended_dir(&found, type, nullptr, nullptr, nullptr);
      EXPECT_EQ(found, 0u) << "the unused SWIM group is gone: " << std::hex << type;
    }
    u32 mfw = 0, boot = 0;
    common_nvm_nvm_find_image_in_extended_dir(&found, 0x20000003u, &mfw, nullptr, nullptr);
    common_nvm_read_nvram(12, &boot, 4, true);
    EXPECT_EQ(boot, mfw) << "the bootstrap starts MFW1";
    u32 version = 0, date = 0;
    EXPECT_EQ(get_wbi_version(&version, &date), 0);
    EXPECT_EQ(version, 0x07100300u);
  });
  EXPECT_EQ(Verify(), "");
  // The same package again, without "-F": refused by its version, nothing written (an MDUMP
  // the primary directory holds stays until a package is let in).
  zvtest::InLibraryOp("vmnic2", [](Tcl_Interp *) {
    std::vector<u8> mdump(64, 0);
    u32 row = 0;
    ASSERT_EQ(common_nvm_find_entry_in_image_table(0xD0800003u, &row), 0);
    ASSERT_EQ(common_nvm_prog_image_by_idx(mdump.data(), (u32)mdump.size(), row, 0), 0);
  });
  const std::string nvm = Nvm();
  zvfwreq::CopyRecords(h);
  EXPECT_EQ(zvfwreq::Run({"upgrade", "-noreset", "-wbi", wbi.c_str()}), 35u);
  EXPECT_NE(NewLog().find("Given version(7.16.3) is same as NVRAM version(7.16.3). "), std::string::npos);
  EXPECT_EQ(Nvm(), nvm);
}

// The SWIM B group stays on a board that shadows the SWIM images (the CFG_SHARED word at +16
// has bit 0x100) only when the incoming management firmware is 7.0.24 or later; below that,
// or without the shadow, it goes. Both roads: the set written with its MFW1 ("-mfw"), and a
// SWIM1 image walked on its own after the walk learnt the incoming version. The board's
// SWIM B group runs the chip's boot code, so nothing but the gate removes it.
TEST(B3UpgradeSwimB, GroupStaysFrom7_0_24OnABoardWithAShadow) {
  struct Case {
    bool set_road, shadow;
    const char *version;
    bool swim_b;  // present after
  } cases[] = {
      {true, true, "7.0.23", false}, {true, true, "7.0.24", true}, {true, false, "7.0.24", false},
      {false, true, "7.0.23", false}, {false, true, "7.0.24", true}, {false, false, "7.0.24", false},
  };
  const u32 swimB[] = {0x10800003u, 0x20800003u, 0x30800003u};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.set_road ? "set road, " : "own road, ") + (c.shadow ? "shadow, " : "no shadow, ") +
                 c.version);
    zvsim::Session s;
    ASSERT_EQ(ZVmapiInitialize(), 0u);
    const std::string version = c.version;
    const std::vector<u8> mfw1 = TextImage(256, "MFW1 " + version);
    zvtest::InLibraryOp("vmnic2", [&](Tcl_Interp *) {
      // The B group as the running group's twin: the boot code's version in each text.
      const char *names[] = {"SWIM1", "SWIM2", "SWIM3"};
      for (u32 k = 0; k < 3; ++k) {
        u32 start = 0, length = 0, row = 0, rowB = 0;
        ASSERT_EQ(common_nvm_get_image_in_extended_dir_info(names[k], &start, &length, &row), 0) << names[k];
        char text[64] = {};
        ASSERT_EQ(common_nvm_read_fw_ver_string(start, names[k], text), 0);
        const std::string running = strchr(text, ' ') + 1;
        ASSERT_EQ(common_nvm_find_entry_in_image_table(swimB[k], &rowB), 0);
        std::vector<u8> twin = TextImage(1024, std::string(names[k]) + "B " + running);
        ASSERT_EQ(common_nvm_prog_image_in_extended_dir(twin.data(), (u32)twin.size(), rowB, 0, 1, 0, 0), 0);
      }
      if (c.shadow) {
        u32 start = 0, length = 0, row = 0;
        ASSERT_EQ(common_nvm_get_image_in_extended_dir_info("CFG_SHARED", &start, &length, &row), 0);
        std::vector<u8> shared(length - 4);
        ASSERT_EQ(common_nvm_read_nvram(start, reinterpret_cast<u32 *>(shared.data()), (u32)shared.size(), true), 0);
        u32 word = 0;
        memcpy(&word, &shared[16], 4);
        word |= 0x100;
        memcpy(&shared[16], &word, 4);
        ASSERT_EQ(common_nvm_prog_image_in_extended_dir(shared.data(), (u32)shared.size(), row, 0, 1, 0, 0), 0);
      }
      if (!c.set_road) {
        u32 row = 0;
        ASSERT_EQ(common_nvm_find_entry_in_image_table(0x20000003u, &row), 0);
        ASSERT_EQ(Initialize_Image_Version_Globals(mfw1.data(), (u32)mfw1.size(), row), 0);
      }
    });
    const std::vector<u8> swims = Cat({Appended(0x73776949u, TextImage(256, "SWIM1 " + version)),
                                       Appended(0x73776950u, TextImage(256, "SWIM2 " + version))});
    const std::string file = WriteFile(
        s.dir() + "/upg.bin",
        c.set_road ? Cat({Appended(0x3177666Du, mfw1), Appended(0x3277666Du, TextImage(256, "MFW2 " + version)), swims})
                   : swims);
    const Outcome o = UpOnBx2({"-F", c.set_road ? "-mfw" : "-l2t", file.c_str()});
    EXPECT_EQ(o.code, 95u) << o.result;
    zvtest::InLibraryOp("vmnic2", [&](Tcl_Interp *) {
      for (u32 type : swimB) {
        u32 found = 0;
        ASSERT_EQ(common_nvm_nvm_find_image_in_extended_dir(&found, type, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(found != 0, c.swim_b) << std::hex << type;
      }
      u32 found = 0, start = 0;
      ASSERT_EQ(common_nvm_nvm_find_image_in_extended_dir(&found, 0xE0000001u, &start, nullptr, nullptr), 0);
      char text[64] = {};
      common_nvm_fw_ver_string(start, "SWIM1", text, 0);
      EXPECT_EQ(std::string(text), "SWIM1 " + version) << "the new SWIM1 in its own row";
    });
    EXPECT_EQ(zvtest::fixgenVerify("86531", s.dir() + "/state/adapters/BX2/nvm.bin"), "");
    ZVmapiUninitialize();
  }
}

}  // namespace
