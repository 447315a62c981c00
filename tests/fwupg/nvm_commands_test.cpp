// The NVM commands of the 86531/864xx family on the simulated BX2 board, and their 867xx
// forms on K25: the dump (plain and with fillers) and its restore by the programming
// command, the CRC table and one entry with its repair, the directory listing and one
// entry's display and deletion, and the SWIM group operations.
#include <gtest/gtest.h>
#include <string.h>
#include <tcl.h>

#include <string>
#include <vector>

#include "../common/ZVDMAPI/ZVDMUtils/log_capture.h"
#include "../support/board_test.h"
#include "../support/gz_file.h"
#include "../support/library_op.h"
#include "../support/vpd_area.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "ToeContext.h"
#include "common_nvm_86531.h"
#include "common_nvm_manager.h"
#include "test_root.h"
#include "toe_vpd.h"
#include "zv_lifecycle.h"
#include "zvsim/session.h"

namespace {

constexpr u32 kBcRev = 0x070F0200;  // the running boot code of BX2's recipe

typedef int (*Command)(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

struct Answer {
  int status = -1;
  std::string result;
};

// A library command with its words, inside the operation of the current request.
Answer Call(Tcl_Interp *interp, Command cmd, std::vector<std::string> words) {
  std::vector<Tcl_Obj *> objs;
  for (const std::string &w : words) {
    objs.push_back(Tcl_NewStringObj(w.c_str(), -1));
    Tcl_IncrRefCount(objs.back());
  }
  Tcl_ResetResult(interp);
  Answer a;
  a.status = cmd(nullptr, interp, (int)objs.size(), objs.data());
  a.result = Tcl_GetStringResult(interp);
  for (Tcl_Obj *o : objs) Tcl_DecrRefCount(o);
  return a;
}

u32 Be(const std::string &nv, u32 at) {
  const u8 *p = reinterpret_cast<const u8 *>(nv.data()) + at;
  return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
}

std::vector<u8> TextImage(u32 length, const std::string &text, u32 word8) {
  std::vector<u8> b(length, 0);
  for (size_t i = 0; i < text.size(); ++i) b[16 + (i & ~3u) + 3 - (i & 3)] = (u8)text[i];
  memcpy(&b[32], &word8, 4);
  return b;
}

class NvmCommands : public zvtest::BoardTest {
 protected:
  std::string Path(const char *name) const { return s_.dir() + "/" + name; }
  // The BX2 dump fixture written into the host folder; its path, or "" when it cannot be read.
  std::string Bx2Dump() const {
    const std::string raw = zvtest::readGz(std::string(ZV_FWUPG_FIXTURES) + "/bx2.dump.gz");
    if (raw.empty()) return "";
    const std::string dump = Path("bx2-dump.bin");
    zvtest::putBytes(dump, raw);
    return dump;
  }
  // One request of the firmware engine on vmnic2, as zv-fwreq makes it.
  static U32 Bx2Request(std::vector<const char *> words) {
    U32 h = 0;
    EXPECT_TRUE(zvfwreq::FindFunction("vmnic2", &h));
    zvfwreq::CopyRecords(h);
    return zvfwreq::Run(words);
  }
  std::string NewLog() {
    const std::string all = zvtest::readFile(s_.root(OrbnDebug::LogFilePath()));
    std::string out = all.size() > seen_ ? all.substr(seen_) : "";
    seen_ = all.size();
    return out;
  }
  // The version texts of the directory's images.
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    Op([&](Tcl_Interp *) {
      for (u32 r = 0; r < IMAGE_MAP_IDX_COUNT; ++r) {
        u32 index = 0, start = 0;
        char text[512] = {};
        if (common_nvm_nvm_find_dir_entry(img_table[r].type, &index, &start) == 0)
          common_nvm_fw_ver_string(start, img_table[r].name, text, 0);
        out.push_back(text);
      }
    });
    return out;
  }
  // Port 0 gets the MAC 02:7A:99:88:77:66 (its manufacturing block sealed again).
  void NewPortMac() {
    Op([](Tcl_Interp *) {
      u32 mac[2] = {0x0000027Au, 0x99887766u};
      ASSERT_EQ(common_nvm_write_nvram(316, mac, 8, true), 0);
      u32 crc = 0;
      ASSERT_EQ(common_nvm_compute_image_crc(256, 848, &crc, nullptr), 0);
      ASSERT_EQ(common_nvm_write_nvram(1100, &crc, 4, true), 0);
    });
  }
  U32 Op(std::function<void(Tcl_Interp *)> body, const char *service = "vmnic2") {
    return zvtest::InLibraryOp(service, std::move(body));
  }
};

TEST_F(NvmCommands, DumpsAndTheirRestoreKeepTheBoardsMacs) {
  const std::string plain = Path("bx2.bin"), filled = Path("bx2-a.bin"), part = Path("part-a.bin");
  const std::string before = Nvm();
  Op([&](Tcl_Interp *i) {
    EXPECT_EQ(Call(i, tcl_al_nvm_dump_cmd, {"_dump", plain}).status, 0);
    EXPECT_EQ(Call(i, tcl_al_nvm_dump_cmd, {"_dump", "-a", filled}).status, 0);
    EXPECT_EQ(Call(i, tcl_al_nvm_dump_cmd, {"_dump", "-a", "0", "600", part}).status, 0);
    const Answer again = Call(i, tcl_al_nvm_dump_cmd, {"_dump", plain});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.result, "Can't write to file, already exists?");
  });
  EXPECT_EQ(zvtest::readFile(plain), before) << "the NVM's own byte order";
  EXPECT_EQ(zvtest::readFile(part).size(), 616u) << "256 + 8 + 256 + 8 + 88";
  EXPECT_EQ(zvtest::readFile(filled).size(), before.size() + before.size() / 256 * 8);

  // The board gets new MAC addresses; both dumps restore everything else and keep them.
  NewPortMac();
  const std::vector<std::string> images = Texts();
  for (const std::string &file : {filled, plain}) {
    Op([&](Tcl_Interp *i) {
      const Answer a = Call(i, tcl_al_nvm_prg_cmd, {"_prg", "0", file});
      EXPECT_EQ(a.status, 0) << a.result;
      EXPECT_EQ(a.result, "Programming NVM ...\ninfo burned into nvm successfully. \n");
      EXPECT_STREQ(toe_get_text(i, "IS_VPD_IMAGE"), "1");
    });
    const std::string after = Nvm();
    EXPECT_EQ(Be(after, 320), 0x99887766u) << file << ": the board's MAC";
    EXPECT_EQ(after.substr(1344, 256), before.substr(1344, 256)) << file;
    EXPECT_EQ(Texts(), images) << file;
    EXPECT_EQ(zvtest::fixgenVerify("86531", NvmPath()), "") << file;
  }
}

TEST_F(NvmCommands, ProgrammingGrammarBlankBoardsAndOtherFamilies) {
  const std::string plain = Path("bx2.bin");
  Op([&](Tcl_Interp *i) {
    ASSERT_EQ(Call(i, tcl_al_nvm_dump_cmd, {"_dump", plain}).status, 0);
    struct Case {
      std::vector<std::string> words;
      const char *says;
    } cases[] = {
        {{"_prg"}, "wrong # args"},
        {{"_prg", "-skip_options", "0", plain}, "Unknown option"},
        {{"_prg", "-bogus", "0", plain}, "bad option \"-bogus\""},
        {{"_prg", "x", plain}, "Offset: expect an integer, but got x"},
        {{"_prg", "0", plain, "y"}, "Size: expect an integer, but got y"},
        {{"_prg", "0"}, "Neither memory location nor file name specified."},
        {{"_prg", "-mem", "0", "123"},
         "nvm prg -mem option is not supported in fwupg toolNeither memory location nor file name specified."},
        {{"_prg", "0", "/no/such"}, "File does not exist."},
    };
    for (const Case &c : cases) {
      const Answer a = Call(i, tcl_al_nvm_prg_cmd, c.words);
      EXPECT_EQ(a.status, 1) << c.says;
      EXPECT_NE(a.result.find(c.says), std::string::npos) << c.says << " | " << a.result;
    }
    // A blank board takes the image with its NIV data.
    u32 zero = 0;
    ASSERT_EQ(common_nvm_write_nvram(0, &zero, 4, true), 0);
    NewLog();
    EXPECT_EQ(Call(i, tcl_al_nvm_prg_cmd, {"_prg", "0", plain}).status, 0);
    EXPECT_NE(NewLog().find("Detected a blank board.\n"), std::string::npos);
  });
  U32 code = Op(
      [&](Tcl_Interp *i) {
        const Answer a = Call(i, tcl_al_nvm_prg_cmd, {"_prg", "0", plain});
        EXPECT_EQ(a.status, 1);
      },
      "vmnic30");
  EXPECT_EQ(code, 60u) << "not an 86531/864xx board";
}

TEST_F(NvmCommands, CrcTableAndOneEntryWithItsRepair) {
  Op([&](Tcl_Interp *i) {
    NewLog();
    const Answer whole = Call(i, tcl_al_nvm_crc_cmd, {"_crc"});
    const std::string log = NewLog();
    EXPECT_NE(log.find("         Region       Start      Length     Content    Computed  Result"), std::string::npos)
        << log;
    EXPECT_NE(log.find("      DIRECTORY  0x00000014  0x000000EC"), std::string::npos);
    EXPECT_NE(log.find("   EXTENDED_DIR"), std::string::npos);
    EXPECT_NE(log.find("            L2T  0x00006000  0x00000404"), std::string::npos) << log;
    EXPECT_NE(log.find("         SWIM1B  "), std::string::npos) << "the extended directory's images";
    EXPECT_EQ(log.find("Mismatch"), std::string::npos) << log;
    EXPECT_EQ(whole.status, 0) << "every region and image of the recipe carries its CRC word";
    const Answer dir = Call(i, tcl_al_nvm_crc_cmd, {"_crc", "dir"});
    EXPECT_EQ(dir.status, 0);
    EXPECT_EQ(dir.result.rfind("OK ", 0), 0u) << dir.result;
    // L2T's check word damaged: the whole check finds it, one entry answers computed and
    // stored, and "-fix" mends it.
    u32 bad = 0x12345678u;
    ASSERT_EQ(common_nvm_write_nvram(0x6000 + 0x400, &bad, 4, true), 0);
    EXPECT_EQ(Call(i, tcl_al_nvm_crc_cmd, {"_crc"}).status, 21);
    EXPECT_NE(NewLog().find("Mismatch"), std::string::npos);
    const Answer l2t = Call(i, tcl_al_nvm_crc_cmd, {"_crc", "l2t"});
    ASSERT_EQ(l2t.status, 0);
    EXPECT_NE(l2t.result.rfind("OK ", 0), 0u) << "a mismatch answers computed and stored";
    EXPECT_NE(l2t.result.find("305419896"), std::string::npos) << l2t.result;
    const Answer fixed = Call(i, tcl_al_nvm_crc_cmd, {"_crc", "-fix", "l2t"});
    EXPECT_EQ(fixed.result.rfind("Fixed ", 0), 0u) << fixed.result;
    EXPECT_EQ(Call(i, tcl_al_nvm_crc_cmd, {"_crc", "l2t"}).result.rfind("OK ", 0), 0u);
    EXPECT_EQ(Call(i, tcl_al_nvm_crc_cmd, {"_crc"}).status, 0);
    EXPECT_EQ(Call(i, tcl_al_nvm_crc_cmd, {"_crc", "nosuch"}).result, "No such entry found.");
    EXPECT_EQ(Call(i, tcl_al_nvm_crc_cmd, {"_crc", "-fox", "l2t"}).status, 1);
  });
}

TEST_F(NvmCommands, DirectoryListingAndEntries) {
  Op([&](Tcl_Interp *i) {
    NewLog();
    EXPECT_EQ(Call(i, tcl_al_nvm_dir_cmd, {"dir"}).status, 0);
    const std::string log = NewLog();
    for (const char *line : {"WBI version: 7.16.3    WBI date: 1/15/2024",
                             "      Image   SRAM Addr  NVM Offset    Byte Cnt     CPU             Version",
                             "        BC1  0x00010000  0x00000C28  0x0000037C     MCP             v7.15.2",
                             "       WBA  0x00000000  0x00003000  0x00000804    HOST    PCI30 WBA 7.15.2",
                             "    ISCSI_B  0x00000000  0x00009000  0x00000204    HOST        ipv6 v7.15.1"})
      EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(Call(i, tcl_al_nvm_dir_cmd, {"dir", "l2t"}).status, 0);
    EXPECT_NE(NewLog().find("L2T 0x0 0x6000 0x404 TSTORM L2T 2.1.5\n"), std::string::npos);
    EXPECT_EQ(Call(i, tcl_al_nvm_dir_cmd, {"dir", "nosuch"}).result, "Invalid image name: nosuch");
    EXPECT_EQ(Call(i, tcl_al_nvm_dir_cmd, {"dir", "-delete", "l2t"}).status, 0);
    u32 index = 0;
    EXPECT_EQ(common_nvm_nvm_find_dir_entry(0x70000000u, &index, nullptr), -1);
    EXPECT_EQ(Call(i, tcl_al_nvm_dir_cmd, {"dir", "-delete", "l2t"}).result, "No entry to delete from NVM.");
    EXPECT_EQ(Call(i, tcl_al_nvm_dir_cmd, {"dir", "-remove", "l2t"}).status, 1);
  });
  EXPECT_EQ(zvtest::fixgenVerify("86531", NvmPath()), "");
  U32 code = Op([&](Tcl_Interp *i) { Call(i, tcl_al_nvm_dir_cmd, {"dir", "TIM1"}); }, "vmnic30");
  EXPECT_EQ(code, 60u) << "the entry forms know the 86531/864xx layout only";
}

// Each read of the extended directory failed in turn (the WBI version, the management
// firmware's entry, the images): the listing fails saying so; an unread directory is never
// listed as one without a management firmware.
TEST_F(NvmCommands, DirectoryListingFailsOnEveryFailedReadOfTheExtendedDirectory) {
  u32 start = 0;
  Op([&](Tcl_Interp *) {
    bool present = false;
    extended_dir_image_t dir;
    ASSERT_EQ(common_nvm_load_extended_dir(&present, &start, nullptr, &dir), 0);
    ASSERT_TRUE(present);
  });
  char at[16];
  snprintf(at, sizeof at, "0x%x", start);
  for (int n = 1; n <= 3; ++n) {
    Op([&](Tcl_Interp *i) {
      s_.fault(std::string("BX2 ethtool:GEEPROM@off=") + at + " errno=EIO nth=" + std::to_string(n));
      const Answer a = Call(i, tcl_al_nvm_dir_cmd, {"dir"});
      s_.clearFaults();
      EXPECT_EQ(a.status, 1) << "read " << n << " of the extended directory";
      EXPECT_EQ(a.result, "Failed to read from NVRAM") << "read " << n;
    });
  }
}

TEST_F(NvmCommands, SwimGroupOperations) {
  Op([&](Tcl_Interp *i) {
    NVM_INTERFACE nvm = nvm_interface(i);
    for (const char *row : {"SWIM1", "SWIM1B"}) {
      std::vector<u8> img = TextImage(256, std::string(row) + " 7.15.2", kBcRev);
      u32 r = 0;
      while (strcmp(img_table[r].name, row) != 0) ++r;
      ASSERT_EQ(common_nvm_prog_image_in_extended_dir(img.data(), (u32)img.size(), r, 0, 1, 0, 0), 0);
    }
    NewLog();
    EXPECT_EQ(show_active_swim_group(nvm), 0);
    EXPECT_NE(NewLog().find("Active SWIM              : SWIM1B"), std::string::npos);
    EXPECT_EQ(delete_same_ver_swimb_group(nvm), 0);
    u32 found = 1;
    common_nvm_nvm_find_image_in_extended_dir(&found, 0x10800003u, nullptr, nullptr, nullptr);
    EXPECT_EQ(found, 0u) << "both groups ran the boot code: B goes";
    EXPECT_EQ(show_active_swim_group(nvm), 0);
    EXPECT_NE(NewLog().find("Active SWIM              : SWIM1\n"), std::string::npos);
  });
  EXPECT_EQ(zvtest::fixgenVerify("86531", NvmPath()), "");
  Op([&](Tcl_Interp *i) {
    EXPECT_EQ(show_active_swim_group(nvm_interface(i)), -1);
    EXPECT_EQ(delete_same_ver_swimb_group(nvm_interface(i)), -1);
  }, "vmnic30");
}

// A VPD field as the VPD read command answers it (YB: its bytes as hex).
std::string VpdField(Tcl_Interp *interp, const char *name) {
  Tcl_Obj *words[2] = {Tcl_NewStringObj("read", -1), Tcl_NewStringObj(name, -1)};
  for (Tcl_Obj *w : words) Tcl_IncrRefCount(w);
  std::string out = "read failed";
  if (tcl_al_vpd_read_cmd(interp, 2, words) == 0) {
    if (strcmp(Tcl_GetStringResult(interp), "Requested tag is not found in VPD info!\n") == 0) {
      out = "absent";
    } else if (strcmp(name, "YB") == 0) {
      int n = 0;
      const unsigned char *b = Tcl_GetByteArrayFromObj(Tcl_GetObjResult(interp), &n);
      out.clear();
      for (int k = 0; k < n; ++k) out += (k ? " " : "") + std::to_string(b[k]);
    } else {
      out = Tcl_GetStringResult(interp);
    }
  }
  for (Tcl_Obj *w : words) Tcl_DecrRefCount(w);
  return out;
}

// BX2's VPD image: V0 and YB set through the configuration request, the other fields kept;
// a restore of a dump brings the dump's VPD, and with "-skip_vpd" keeps the board's.
TEST_F(NvmCommands, VpdImageFieldsThroughOptionsAndAcrossARestore) {
  const std::string dump = Bx2Dump();
  ASSERT_FALSE(dump.empty());
  auto request = [&](std::vector<const char *> words) { return Bx2Request(words); };
  struct Fields {
    std::string name, sn, v0, yb;
  };
  auto fields = [&]() {
    Fields out;
    Op([&](Tcl_Interp *i) {
      out = {VpdField(i, "PRODUCT_NAME"), VpdField(i, "SN"), VpdField(i, "V0"), VpdField(i, "YB")};
    });
    return out;
  };
  EXPECT_EQ(request({"cfg", "-noreset", "-vpdv0", "FFV07.16.00"}), 0u);
  EXPECT_EQ(request({"cfg", "-noreset", "-vpdyb", "01 02 0a"}), 0u);
  Fields set = fields();
  EXPECT_EQ(set.v0, "FFV07.16.00");
  EXPECT_EQ(set.yb, "1 2 10") << "a YB field appended";
  EXPECT_EQ(set.sn, "SIM0000001");
  EXPECT_EQ(set.name, "Zavren Brava 10GbE");
  // A longer V0 than the image had room for.
  EXPECT_EQ(request({"cfg", "-noreset", "-vpdv0", "FFV07.16.00.123456789"}), 0u);
  EXPECT_EQ(fields().v0, "FFV07.16.00.123456789");
  EXPECT_EQ(request({"cfg", "-noreset", "-vpdyb", "ff"}), 0u);
  set = fields();
  EXPECT_EQ(set.yb, "255") << "the YB field replaced";
  EXPECT_EQ(zvtest::fixgenVerify("86531", NvmPath()), "");

  // "-skip_vpd": every field of the board's VPD stays.
  EXPECT_EQ(request({"_prg", "-skip_vpd", "0", dump.c_str()}), 95u);
  Fields kept = fields();
  EXPECT_EQ(kept.v0, set.v0);
  EXPECT_EQ(kept.yb, set.yb);
  EXPECT_EQ(kept.sn, set.sn);
  EXPECT_EQ(kept.name, set.name);
  EXPECT_EQ(zvtest::fixgenVerify("86531", NvmPath()), "");
  // Without it the dump's VPD comes back, and the board keeps its MAC pairs.
  NewPortMac();
  EXPECT_EQ(request({"_prg", "0", dump.c_str()}), 95u);
  const Fields back = fields();
  EXPECT_EQ(back.v0, "FFV07.15.02");
  EXPECT_EQ(back.yb, "absent");
  EXPECT_EQ(Be(Nvm(), 320), 0x99887766u) << "the board's MAC";
  EXPECT_EQ(zvtest::fixgenVerify("86531", NvmPath()), "");
}

// The YB field set to the value it holds changes nothing, and the other fields, which the
// request writes back as they are, leave the NVM untouched: byte-identical, not moved.
TEST_F(NvmCommands, VpdFieldsWrittenWithTheirOwnValuesLeaveTheNvmAsItIs) {
  auto request = [&](std::vector<const char *> words) { return Bx2Request(words); };
  ASSERT_EQ(request({"cfg", "-noreset", "-vpdyb", "0a 1b"}), 0u);
  const std::string once = Nvm();
  EXPECT_EQ(request({"cfg", "-noreset", "-vpdyb", "0a 1b"}), 0u);
  EXPECT_TRUE(Nvm() == once) << "the NVM changed";
  EXPECT_EQ(request({"cfg", "-noreset", "-vpdyb", "0a 1c"}), 0u);
  EXPECT_FALSE(Nvm() == once) << "a changed field is written";
  EXPECT_EQ(zvtest::fixgenVerify("86531", NvmPath()), "");
}

// Whole-NVM programming reads what it keeps of the board (its first word, the partition
// blocks, the boot configuration, the VPD fields) before its first write: each of those
// reads that fails refuses with the NVM as it was.
TEST_F(NvmCommands, WholeProgrammingFailsOnEveryFailedReadOfWhatItKeeps) {
  const std::string dump = Bx2Dump();
  ASSERT_FALSE(dump.empty());
  auto request = [&](std::vector<const char *> words) { return Bx2Request(words); };
  // The board's own partition block and VPD serial number, unlike the dump's.
  ASSERT_EQ(request({"cfg", "-noreset", "-vpdv0", "FFV07.16.00"}), 0u);
  std::string board = Nvm();
  board[0x17000 + 40] ^= 0x5A;
  ASSERT_EQ(zvtest::writeNvm(s_.dir(), "BX2", 0, board), "");
  for (const char *option : {"", "-skip_vpd"}) {
    std::vector<const char *> words = {"_prg", "0", dump.c_str()};
    if (*option) words.insert(words.begin() + 1, option);
    ASSERT_EQ(zvtest::writeNvm(s_.dir(), "BX2", 0, board), "");
    const uint64_t m = s_.journal().mark();
    ASSERT_EQ(request(words), 95u) << option;
    const std::string clean = Nvm();
    EXPECT_FALSE(clean == board);
    size_t reads = 0, before_write = 0;
    const zvsim::Journal run = s_.journal().since(m).where("if=vmnic2");
    for (const zvsim::JournalEntry &e : run.entries()) {
      if (e.matches("op=ethtool:SEEPROM")) {
        before_write = reads;
        break;
      }
      if (e.matches("op=ethtool:GEEPROM")) ++reads;
    }
    ASSERT_GT(before_write, 0u) << option;
    for (size_t n = 1; n <= before_write; ++n) {
      ASSERT_EQ(zvtest::writeNvm(s_.dir(), "BX2", 0, board), "");
      s_.fault("BX2 ethtool:GEEPROM errno=EIO nth=" + std::to_string(n));
      const uint64_t mn = s_.journal().mark();
      NewLog();
      const U32 rc = request(words);
      s_.clearFaults();
      EXPECT_NE(rc, 95u) << option << " read " << n;
      EXPECT_EQ(NewLog().find("Detected a blank board."), std::string::npos)
          << option << " read " << n << ": a failed read taken for a blank board";
      EXPECT_TRUE(Nvm() == board) << option << " read " << n << ": written after a failed read";
      // Refused before the first write, not undone after it: a kill in between would lose the board.
      EXPECT_TRUE(s_.journal().since(mn).where("if=vmnic2", "op=ethtool:SEEPROM").empty())
          << option << " read " << n << ": a write followed the failed read";
    }
  }
}

// A board without a VPD image: "-skip_vpd" keeps the fields of its VPD area that hold a
// value, and writes none that does not.
TEST_F(NvmCommands, SkipVpdKeepsTheFixedAreasFields) {
  const std::string dump = Path("bt4.bin");
  auto write_sn = [](Tcl_Interp *i, const char *sn) {
    Tcl_Obj *w[3] = {Tcl_NewStringObj("write", -1), Tcl_NewStringObj("SN", -1), Tcl_NewStringObj(sn, -1)};
    for (Tcl_Obj *o : w) Tcl_IncrRefCount(o);
    EXPECT_EQ(tcl_al_vpd_write_cmd(i, 3, w), 0);
    for (Tcl_Obj *o : w) Tcl_DecrRefCount(o);
  };
  std::string pn, v1;
  Op([&](Tcl_Interp *i) {
    ASSERT_STREQ(toe_get_text(i, "IS_VPD_IMAGE"), "0");
    ASSERT_EQ(Call(i, tcl_al_nvm_dump_cmd, {"_dump", dump}).status, 0);
    const std::string sn = VpdField(i, "SN");
    write_sn(i, "KEEPSN01");
    pn = VpdField(i, "PN");
    v1 = VpdField(i, "V1");
    EXPECT_EQ(Call(i, tcl_al_nvm_prg_cmd, {"_prg", "-skip_vpd", "0", dump}).result,
              "Programming NVM ...\ninfo burned into nvm successfully. \n");
    EXPECT_EQ(VpdField(i, "SN"), "KEEPSN01");
    EXPECT_EQ(VpdField(i, "PN"), pn);
    EXPECT_EQ(VpdField(i, "V1"), v1) << "an empty field stays empty";
    EXPECT_EQ(Call(i, tcl_al_nvm_prg_cmd, {"_prg", "0", dump}).status, 0);
    EXPECT_EQ(VpdField(i, "SN"), sn) << "the dump's own";
    // An area that cannot be read is no area without fields: nothing is programmed.
    write_sn(i, "KEEPSN01");
    const std::string before = Nvm("BT4");
    s_.fault("BT4 ethtool:GEEPROM@off=0x540 errno=EIO once");
    const auto refused = Call(i, tcl_al_nvm_prg_cmd, {"_prg", "-skip_vpd", "0", dump});
    s_.clearFaults();
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(refused.result, "Failed to read the VPD fields to keep.");
    EXPECT_TRUE(Nvm("BT4") == before) << "the NVM changed";
  }, "vmnic10");
  EXPECT_EQ(pn, "ZV-86578-SIM") << "the recipe's area decodes: its RV checksum holds";
  EXPECT_EQ(v1, "VPD field v1 does not exist");
  EXPECT_EQ(zvtest::fixgenVerify("86531", NvmPath("BT4")), "");
}

// The 867xx listing: every entry of the directory in force with its version, the running
// bundle marked; without a known running firmware the listing goes on unmarked. (The debug
// log keeps the first 1024 bytes of the text.)
TEST_F(NvmCommands, DirectoryListingOf867xxMarksTheRunningBundle) {
  std::string marked, plain;
  Op([&](Tcl_Interp *i) {
    toe_set_int(i, "RUNNING_MFW_VER", 0x08320C00);
    toe_set_int(i, "ACTIVE_BUNDLE", 0);
    NewLog();
    EXPECT_EQ(Call(i, tcl_al_nvm_dir_cmd, {"dir"}).status, 0);
    marked = NewLog();
    toe_set_int(i, "ACTIVE_BUNDLE", -1);
    EXPECT_EQ(Call(i, tcl_al_nvm_dir_cmd, {"dir"}).status, 0);
    plain = NewLog();
  }, "vmnic30");
  for (const char *line : {"       Image   SRAM Addr  SRAM Run Addr  NVM Offset  Byte Cnt   Version\n",
                           "       TIM1*  0x", "       MIM1*  0x",
                           "   NVM_CFG1   0x00000000    0x00000000   0x00008000  0x01094"})
    EXPECT_NE(marked.find(line), std::string::npos) << line << "\n" << marked;
  EXPECT_EQ(marked.find("! Pending till reboot"), std::string::npos);
  EXPECT_NE(plain.find("Failed to get_running_mfw!"), std::string::npos) << plain;
  EXPECT_NE(plain.find("       TIM1   0x"), std::string::npos) << plain;
}

// The 867xx flash takes no direct write: "-fix" tells the refused write, never a fix, and the
// NVM stays as it was.
TEST_F(NvmCommands, CrcFixOf867xxTellsTheRefusedWrite) {
  const std::string before = Nvm("K25");
  int status = 0;
  NewLog();
  const U32 code = Op([&](Tcl_Interp *i) { status = Call(i, tcl_al_nvm_crc_cmd, {"_crc", "-fix", "TIM1"}).status; },
                      "vmnic30");
  const std::string log = NewLog();
  EXPECT_NE(status, 0);
  EXPECT_EQ(code, 166u);
  EXPECT_NE(log.find("Failed to write the CRC of TIM1.\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Fixed "), std::string::npos) << log;
  EXPECT_EQ(log.find("CRC check passed successfully"), std::string::npos) << log;
  EXPECT_TRUE(Nvm("K25") == before);
}

TEST_F(NvmCommands, WholeNvmDumpOf867xxHoldsTheRunningBank) {
  const std::string whole = Path("k25.bin"), part = Path("k25-part.bin");
  Op([&](Tcl_Interp *i) {
    toe_set_text(i, "ACTIVE_BUNDLE", "1");
    EXPECT_EQ(Call(i, tcl_al_nvm_dump_cmd, {"_dump", whole}).status, 0);
    EXPECT_EQ(Call(i, tcl_al_nvm_dump_cmd, {"_dump", "4096", "256", part}).status, 0);
    EXPECT_EQ(Call(i, tcl_al_nvm_dump_cmd, {"_dump", "4096", "256", part}).result,
              "Can't write to file. File already exist ?");
    EXPECT_EQ(Call(i, tcl_al_nvm_dump_cmd, {"_dump", "-nosuch", part}).status, 2);
  }, "vmnic30");
  const std::string nv = Nvm("K25"), dump = zvtest::readFile(whole);
  ASSERT_EQ(dump.size(), nv.size());
  EXPECT_EQ(dump[dump.size() - 4], 1) << "the running bank";
  EXPECT_EQ(dump.substr(0, dump.size() - 4), nv.substr(0, nv.size() - 4));
  EXPECT_EQ(zvtest::readFile(part), nv.substr(4096, 256));
}

// Whole-NVM programming over BX2 as a library operation of its own, the fault rule (if any)
// armed as the command starts: its answer and the board's requests it made.
struct Programmed {
  Answer answer;
  zvsim::Journal journal;
};

class WholeProgramming : public NvmCommands {
 protected:
  Programmed Program(const std::vector<std::string> &words, const std::string &rule = "") {
    EXPECT_EQ(zvtest::writeNvm(s_.dir(), "BX2", 0, board_), "");
    Answer a;
    uint64_t m = 0;
    Op([&](Tcl_Interp *i) {
      if (!rule.empty()) s_.fault(rule);
      m = s_.journal().mark();
      a = Call(i, tcl_al_nvm_prg_cmd, words);
    });
    s_.clearFaults();
    return {a, s_.journal().since(m).where("if=vmnic2")};
  }
  // The board's own VPD field V0, unlike the dump's.
  void SetUp() override {
    NvmCommands::SetUp();
    dump_ = Bx2Dump();
    ASSERT_FALSE(dump_.empty());
    ASSERT_EQ(Bx2Request({"cfg", "-noreset", "-vpdv0", "FFV07.16.00"}), 0u);
    board_ = Nvm();
  }
  std::string dump_, board_;
};

// The NVM reads before the first write, in order; none when the run wrote nothing.
std::vector<zvsim::JournalEntry> ReadsBeforeTheFirstWrite(const zvsim::Journal &j) {
  std::vector<zvsim::JournalEntry> reads;
  for (const zvsim::JournalEntry &e : j.entries()) {
    if (e.matches("op=ethtool:SEEPROM")) return reads;
    if (e.matches("op=ethtool:GEEPROM")) reads.push_back(e);
  }
  return {};
}

std::string Rule(size_t n) { return "BX2 ethtool:GEEPROM errno=EIO nth=" + std::to_string(n); }

// For each option that keeps VPD fields of the board, every read before the first write failed
// in turn: the NVM's first word, then what the option keeps (the fields "-skip_vpd" saves, the
// VPD area "-skip_sn" and "-skip_ec" take a number from), then the board data every
// programming keeps. Each refuses with the answer of the read that failed, and writes nothing.
TEST_F(WholeProgramming, EveryFailedReadOfTheVpdItKeepsRefusesBeforeTheFirstWrite) {
  const size_t plain = ReadsBeforeTheFirstWrite(Program({"_prg", "0", dump_}).journal).size();
  ASSERT_GT(plain, 1u);
  const char *const programmingFailed = "Programming NVM ...\nProgramming NVM failed.";
  const struct {
    const char *option, *keepFailed;
  } rows[] = {
      {"-skip_vpd", "Failed to read the VPD fields to keep."},
      {"-skip_sn", programmingFailed},
      {"-skip_ec", programmingFailed},
  };
  for (const auto &row : rows) {
    const std::vector<std::string> words = {"_prg", row.option, "0", dump_};
    const Programmed clean = Program(words);
    ASSERT_EQ(clean.answer.status, 0) << row.option << ": " << clean.answer.result;
    const std::vector<zvsim::JournalEntry> reads = ReadsBeforeTheFirstWrite(clean.journal);
    // What the option keeps is read right after the first word.
    ASSERT_GT(reads.size(), plain) << row.option;
    const size_t keep = reads.size() - plain;
    if (strcmp(row.option, "-skip_vpd") != 0) {
      EXPECT_EQ(reads[1].get("off") + " " + reads[1].get("len"), "0x540 256") << row.option << ": the VPD area";
    }
    for (size_t n = 1; n <= reads.size(); ++n) {
      const Programmed p = Program(words, Rule(n));
      const std::string at = std::string(row.option) + " read " + std::to_string(n) + " at " + reads[n - 1].get("off");
      EXPECT_EQ(p.answer.status, 1) << at;
      EXPECT_EQ(p.answer.result, n == 1 ? "NVM read failed." : n <= 1 + keep ? row.keepFailed : programmingFailed) << at;
      EXPECT_TRUE(p.journal.where("op=ethtool:SEEPROM").empty()) << at << ": a write followed the failed read";
      EXPECT_TRUE(Nvm() == board_) << at;
    }
  }
}

// With "-skip_vpd", after the image is in (the register write that ends the programming),
// the command reads where the VPD now lives and the VPD it writes the kept fields into. Each
// of those reads before the first field's write failed in turn: no field goes to a guessed
// place and nothing is written after the failed read; the NVM holds the image as plain
// programming leaves it, and the answer says the kept fields were not written back.
TEST_F(WholeProgramming, SkipVpdWritesNoFieldWhenTheVpdsPlaceCannotBeRead) {
  ASSERT_EQ(Program({"_prg", "0", dump_}).answer.status, 0);
  const std::string imageOnly = Nvm();
  const Programmed clean = Program({"_prg", "-skip_vpd", "0", dump_});
  ASSERT_EQ(clean.answer.status, 0) << clean.answer.result;
  EXPECT_FALSE(Nvm() == imageOnly) << "the kept field is written back";
  // The ordinals of the reads between the register write and the next NVM write.
  size_t reads = 0, first = 0, last = 0;
  bool programmed = false;
  for (const zvsim::JournalEntry &e : clean.journal.entries()) {
    if (e.matches("op=ethtool:GEEPROM")) {
      ++reads;
      if (programmed) last = reads, first = first ? first : reads;
    } else if (e.matches("op=priv:4") && e.matches("reg=0xa470")) {
      programmed = true;
    } else if (programmed && e.matches("op=ethtool:SEEPROM")) {
      break;
    }
  }
  ASSERT_GT(first, 0u) << "no read of the VPD's place after the programming";
  for (size_t n = first; n <= last; ++n) {
    const Programmed p = Program({"_prg", "-skip_vpd", "0", dump_}, Rule(n));
    const std::string at = "read " + std::to_string(n);
    EXPECT_EQ(p.answer.status, 1) << at;
    EXPECT_EQ(p.answer.result, "Programming NVM ...\nFailed to write the kept VPD fields back.") << at;
    bool failed = false, written = false;
    for (const zvsim::JournalEntry &e : p.journal.entries()) {
      failed = failed || (e.matches("op=ethtool:GEEPROM") && e.matches("fault"));
      written = written || (failed && e.matches("op=ethtool:SEEPROM"));
    }
    EXPECT_TRUE(failed) << at;
    EXPECT_FALSE(written) << at << ": a write followed the failed read";
    EXPECT_TRUE(Nvm() == imageOnly) << at;
  }
}

}  // namespace
