// The multi-boot upgrade of 867xx boards as zv-fwreq runs it, with the real engine on a fresh
// simulated host: the regions of K25's package through the secure upgrade, the version gate,
// a region that fails, the KiteP board's one put-file, a PLDM package, and the downgrade block
// of the Kessa Ivrel board and its rerun after a killed run; a package one of whose regions
// would be refused leaves the NVM.
#include <gtest/gtest.h>
#include <libgen.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../support/crash_run.h"
#include "../tools/zv-fwreq/fwreq.h"
#include "MonolithicImage.h"
#include "UpgLx2NvmCfg.h"
#include "b4_layout.h"
#include "board867xx.h"
#include "common_nvm_wbi_b4.h"
#include "fixgen_verify.h"
#include "fw_fixtures.h"
#include "test_root.h"
#include "zv_lifecycle.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

// The folder of this test program, where zv-fwreq is built too.
std::string BinDir() {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? dirname(self) : ".";
}

class WbiB4 : public testing::Test {
 protected:
  void TearDown() override {
    unsetenv("DO_DOWNGRADE_IVREL");
    if (started_) ZVmapiUninitialize();
  }
  // The host of `conf` (the built-in one when empty) with `files` in its /tmp.
  void Start(const std::string &conf, const Strings &files) {
    session_.reset(new zvsim::Session(conf.empty() ? zvsim::Session()
                                                   : zvsim::Session::fromFile(std::string(ZV_HOSTS_DIR) + "/" + conf)));
    for (const std::string &f : files) zvtest::placeFwFixture(session_->root(), f);
    ASSERT_EQ(ZVmapiInitialize(), 0u);
    started_ = true;
  }
  // One request on a function, as zv-fwreq runs it: its result code.
  U32 Run(const char *service, const Strings &words) {
    U32 h = 0;
    EXPECT_TRUE(zvfwreq::FindFunction(service, &h)) << service;
    zvfwreq::CopyRecords(h);
    std::vector<const char *> w;
    for (const std::string &s : words) w.push_back(s.c_str());
    return zvfwreq::Run(w);
  }
  std::string Nvm(const std::string &adapter) const {
    return zvtest::readFile(session_->dir() + "/state/adapters/" + adapter + "/nvm.bin");
  }
  std::string Verify(const std::string &adapter) const {
    return zvtest::fixgenVerify("867xx", session_->dir() + "/state/adapters/" + adapter + "/nvm.bin");
  }
  zvsim::Journal Since(uint64_t mark) const { return session_->journal().since(mark); }
  // Nothing written and no put-file begun since the mark.
  void ExpectUntouched(uint64_t mark, const std::string &adapter, const std::string &before) const {
    EXPECT_TRUE(Since(mark).where("op=cb23:0x10000").empty());
    EXPECT_TRUE(Since(mark).where("op=mfw:begin").empty());
    EXPECT_TRUE(Nvm(adapter) == before) << adapter << "'s NVM changed";
  }
  // Files the request left in the host's folder, named with `part`.
  Strings FilesWith(const std::string &folder, const std::string &part) const {
    Strings out;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(session_->root(folder), ec))
      if (e.path().filename().string().find(part) != std::string::npos) out.push_back(e.path().filename().string());
    return out;
  }

  std::unique_ptr<zvsim::Session> session_;
  bool started_ = false;
};

// Every region of K25's package, in order, then the package version; the new bank waits for a
// reboot. The next run of the same package is refused without "-F".
TEST_F(WbiB4, K25TakesItsPackageRegionByRegionThenRefusesItAgain) {
  Start("", {"k25.wbi"});
  auto m = session_->journal().mark();
  EXPECT_EQ(Run("vmnic30", {"upgrade", "-noreset", "-wbi", "/tmp/k25.wbi"}), 95u) << "update_cfg clears -noreset";
  const zvsim::Journal j = Since(m);
  const Strings kinds = j.where("op=mfw:begin").values("kind");
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds[0], "1") << "the management-firmware bundle first";
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "1"), 1);
  const Strings types = j.where("op=mfw:header").values("type");
  for (const char *t : {"5", "10", "26", "28", "20", "25", "38"})
    EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << "type " << t;
  // The boot agent, then its configuration words; the translation's META after the regions.
  const auto at = [&](const char *t) { return std::find(types.begin(), types.end(), t) - types.begin(); };
  EXPECT_LT(at("5"), at("28"));
  EXPECT_EQ(Verify("K25"), "");
  EXPECT_TRUE(FilesWith("/var/tmp", "fwupg.").empty()) << "the region files go";
  // The new bank's TIM and MIM wait for a reboot, which makes them run.
  zvmtest::Board867 kb("K25");
  const auto marked = [&](const char *image, const char *mark) {
    const std::regex line(std::string(" ") + image + " at 0x[0-9a-f]+, [0-9]+ bytes, " + mark + "\n");
    return std::regex_search(kb.board().nvmDirectory(), line);
  };
  for (const char *image : {"TIM2", "MIM2"}) EXPECT_TRUE(marked(image, "pending")) << image;
  kb.board().reboot();
  for (const char *image : {"TIM2", "MIM2"}) EXPECT_TRUE(marked(image, "running")) << image;

  const std::string after = Nvm("K25");
  m = session_->journal().mark();
  EXPECT_EQ(Run("vmnic30", {"upgrade", "-noreset", "-wbi", "/tmp/k25.wbi"}), 35u);
  ExpectUntouched(m, "K25", after);
}

// The package's management-firmware bundle alone, without "-F": its TIM, MIM and LIM texts
// are newer than the board's, so the newer-only rules let it in.
TEST_F(WbiB4, K25TakesThePackagesBundleWithoutForce) {
  Start("", {"k25.wbi"});
  U8 *mfw = nullptr;
  U32 size = 0;
  {
    FWUpgLib_Internal::MonolithicImage image(session_->root("/tmp/k25.wbi").c_str(), 0x7A11, 0x8070, 0x7A11, 0x1010);
    ASSERT_EQ(image.GetFwBuffer("MFW", &mfw, &size), 0u);
  }
  zvtest::placeFile(session_->root(), "/tmp/mfw.bin", std::string(reinterpret_cast<char *>(mfw), size));
  delete[] mfw;
  EXPECT_EQ(Run("vmnic30", {"upgrade", "-noreset", "-mfw", "/tmp/mfw.bin"}), 0u) << "accepted, not refused (35)";
  EXPECT_EQ(Verify("K25"), "");
}

// A package whose META places the options the object model and the option commands read at
// bit offset -24: the package goes in, and those options then read and write where the fixed
// index puts them, nothing read or written outside NVM_CFG1; the MAC address (option 1), which
// has no fixed index, is refused.
TEST_F(WbiB4, OptionsTheMetaPlacesOutsideTheImageGoByTheFixedIndex) {
  Start("", {"k25-badmeta.wbi"});
  const auto values = [&] {
    Strings out;
    U32 h = 0;
    EXPECT_TRUE(zvfwreq::FindFunction("vmnic30", &h));
    zvfwreq::CopyRecords(h);
    for (int option : {1, 9, 20, 29, 31, 38, 145, 212, 239}) {
      int v = -1;
      out.push_back(GetNvmCfgOptionByNumber(option, &v) == 0 ? std::to_string(v) : "refused");
    }
    return out;
  };
  Strings want = values();
  EXPECT_EQ(Run("vmnic30", {"upgrade", "-noreset", "-F", "-wbi", "/tmp/k25-badmeta.wbi"}), 95u);
  want[0] = "refused";
  EXPECT_EQ(values(), want);
  EXPECT_EQ(Run("vmnic30", {"cfg", "-show", "#9"}), 0u);
  want[1] = want[1] == "2" ? "3" : "2";
  EXPECT_EQ(Run("vmnic30", {"cfg", "9=" + want[1], "-noreset"}), 0u);
  EXPECT_EQ(values(), want);
  EXPECT_EQ(Verify("K25"), "");
}

// A region whose put-file fails halfway: the regions before it stay, nothing after it runs,
// the request fails with the region's code and never reads as success.
TEST_F(WbiB4, ARegionThatFailsEndsTheUpgradeWithItsCode) {
  Start("", {"k25.wbi"});
  // Data writes: the bundle (1), NVM_CFG1's header and data (2, 3), the boot agent's header (4).
  session_->fault("vmnic30 cb23:0x20000 mcp=0x200000 nth=4");
  auto m = session_->journal().mark();
  EXPECT_EQ(Run("vmnic30", {"upgrade", "-noreset", "-F", "-wbi", "/tmp/k25.wbi"}), 18u);
  const zvsim::Journal j = Since(m);
  EXPECT_EQ(j.where("op=mfw:begin").values("kind").front(), "1");
  const Strings types = j.where("op=mfw:header").values("type");
  EXPECT_EQ(std::find(types.begin(), types.end(), "28"), types.end()) << "no translation after a failed region";
  EXPECT_EQ(std::find(types.begin(), types.end(), "20"), types.end()) << "no later region";
  EXPECT_EQ(Verify("K25"), "");
  EXPECT_TRUE(FilesWith("/var/tmp", "fwupg.").empty());
}

// A package whose boot agent is no option ROM is refused before its bundle is sent.
TEST_F(WbiB4, ARegionItsUpgradeWouldRefuseStopsThePackageBeforeAnyWrite) {
  Start("", {"k25-badrom.wbi"});
  const std::string before = Nvm("K25");
  auto m = session_->journal().mark();
  EXPECT_EQ(Run("vmnic30", {"upgrade", "-noreset", "-F", "-wbi", "/tmp/k25-badrom.wbi"}), 78u);
  ExpectUntouched(m, "K25", before);
  EXPECT_TRUE(FilesWith("/var/tmp", "fwupg.").empty());
}

// The board identity check after the regions: any changed serial-number word or function MAC
// fails the upgrade with 169.
TEST(WbiB4Identity, ASerialWordOrAMacThatChangedFailsTheCheck) {
  nvm_cfg1 before;
  memset(&before, 0, sizeof before);
  for (int i = 0; i < 4; ++i) before.glob.serial_number[i] = 0x5A560000u + i;
  for (int f = 0; f < 16; ++f) before.func[f].mac_address = {0x027A, 0x113B0000u + f};
  struct Case {
    const char *what;
    void (*change)(nvm_cfg1 &);
    int status;
  };
  const Case cases[] = {
      {"nothing", [](nvm_cfg1 &) {}, 0},
      {"serial word 2", [](nvm_cfg1 &c) { c.glob.serial_number[2] ^= 1; }, 169},
      {"function 5's MAC", [](nvm_cfg1 &c) { c.func[5].mac_address.mac_addr_lo ^= 1; }, 169},
      {"function 15's upper MAC word", [](nvm_cfg1 &c) { c.func[15].mac_address.mac_addr_hi = 0; }, 169},
      {"both", [](nvm_cfg1 &c) { c.glob.serial_number[2] ^= 1, c.func[5].mac_address.mac_addr_lo ^= 1; }, 169},
  };
  for (const Case &c : cases) {
    nvm_cfg1 after = before;
    c.change(after);
    EXPECT_EQ(validate_mac_and_serial(reinterpret_cast<const u8 *>(&before), reinterpret_cast<const u8 *>(&after)),
              c.status)
        << c.what;
  }
}

// The KiteP board takes the whole package as one put-file of the multi-boot kind; "-noreset"
// stays set, as no configuration upgrade runs.
TEST_F(WbiB4, PM2TakesThePackageInOnePutFile) {
  Start("", {"pm2.wbi"});
  const std::string before = Nvm("PM2");
  const std::string package = zvtest::fwFixture("pm2.wbi");
  auto m = session_->journal().mark();
  EXPECT_EQ(Run("vmnic36", {"upgrade", "-noreset", "-F", "-wbi", "/tmp/pm2.wbi"}), 0u);
  const zvsim::Journal j = Since(m);
  EXPECT_EQ(j.where("op=cb23:0x10000").size(), 1u);
  EXPECT_EQ(j.where("op=mfw:begin").values("kind"), (Strings{"3"}));
  EXPECT_EQ(j.where("op=cb23:0x20000").values("param_size"), (Strings{std::to_string((package.size() + 3) / 4 * 4)}));
  EXPECT_TRUE(j.where("op=mfw:header").empty()) << "no region commands";
  EXPECT_TRUE(zvtest::readFile(session_->dir() + "/state/adapters/PM2/wbi.bin") == package);
  EXPECT_TRUE(Nvm("PM2") == before) << "the firmware applies the regions itself";
}

// The version gate holds on the KiteP board as on the others: an older package, or one of the
// board's own version, is refused without "-F" and writes nothing; "-F" or a newer package
// goes in.
TEST(WbiB4Gate, TheVersionGateHoldsOnTheKiteAndTheKitePBoard) {
  const struct {
    const char *adapter, *service, *package;
    int done;
  } boards[] = {{"K25", "vmnic30", "k25", 95}, {"PM2", "vmnic36", "pm2", 0}};
  const struct {
    const char *suffix;
    bool newer;
  } versions[] = {{"-old", false}, {"-same", false}, {"", true}};
  for (const auto &b : boards) {
    for (const auto &v : versions) {
      for (const bool forced : {false, true}) {
        const std::string file = std::string(b.package) + v.suffix + ".wbi";
        SCOPED_TRACE(file + (forced ? " -F" : ""));
        zvsim::Session s;
        zvtest::placeFwFixture(s.root(), file);
        const std::string nvm = s.dir() + "/state/adapters/" + b.adapter + "/nvm.bin";
        const std::string before = zvtest::readFile(nvm);
        const auto m = s.journal().mark();
        Strings words = {b.service, "upgrade", "-noreset"};
        if (forced) words.push_back("-F");
        words.insert(words.end(), {"-wbi", "/tmp/" + file});
        const int code = zvtest::fwreqCode(words);
        if (forced || v.newer) {
          EXPECT_EQ(code, b.done);
          continue;
        }
        EXPECT_EQ(code, 35);
        const zvsim::Journal j = s.journal().since(m);
        EXPECT_TRUE(j.where("op=cb23:0x10000").empty() && j.where("op=mfw:begin").empty()) << "a put-file begun";
        EXPECT_TRUE(zvtest::readFile(nvm) == before) << "written";
      }
    }
  }
}

// A PLDM package: its payload is extracted beside it, flashed, and removed.
TEST_F(WbiB4, APldmPackageIsFlashedThroughItsPayload) {
  Start("", {"k25.pldm"});
  auto m = session_->journal().mark();
  EXPECT_EQ(Run("vmnic30", {"upgrade", "-noreset", "-F", "-wbi", "/tmp/k25.pldm"}), 95u);
  EXPECT_EQ(Since(m).where("op=mfw:begin").values("kind").front(), "1");
  EXPECT_TRUE(FilesWith("/tmp", "_pldmwbi").empty());
  EXPECT_EQ(Verify("K25"), "");
}

// The Kessa Ivrel board offers FCoE; an older package whose NVM_CFG offers neither FCoE nor
// iSCSI is refused even with "-F", and taken once DO_DOWNGRADE_IVREL is set.
TEST_F(WbiB4, TheIvrelBoardRefusesAnOlderPackageWithoutStorage) {
  Start("fw-ivrel.conf", {"ivrel-old.wbi"});
  const std::string before = Nvm("KIV");
  auto m = session_->journal().mark();
  for (const Strings &words : {Strings{"upgrade", "-noreset", "-F", "-wbi", "/tmp/ivrel-old.wbi"},
                               Strings{"upgrade", "-noreset", "-wbi", "/tmp/ivrel-old.wbi"}})
    EXPECT_EQ(Run("vmnic80", words), 142u) << words[2];
  ExpectUntouched(m, "KIV", before);
  setenv("DO_DOWNGRADE_IVREL", "", 1);
  EXPECT_EQ(Run("vmnic80", {"upgrade", "-noreset", "-wbi", "/tmp/ivrel-old.wbi"}), 35u)
      << "without -F an older package is refused as any other";
  m = session_->journal().mark();
  EXPECT_EQ(Run("vmnic80", {"upgrade", "-noreset", "-F", "-wbi", "/tmp/ivrel-old.wbi"}), 95u);
  EXPECT_FALSE(Since(m).where("op=mfw:begin").empty());
  EXPECT_EQ(Verify("KIV"), "");
}

// A run killed at its third put-file data write leaves an NVM that verifies; the rerun of the
// same package completes.
TEST_F(WbiB4, TheIvrelBoardTakesThePackageAgainAfterAKilledRun) {
  Start("fw-ivrel.conf", {"ivrel-old.wbi"});
  setenv("DO_DOWNGRADE_IVREL", "", 1);
  session_->fault("vmnic80 cb23:0x20000 kill nth=3");
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string prog = BinDir() + "/zv-fwreq";
    execl(prog.c_str(), prog.c_str(), "vmnic80", "upgrade", "-noreset", "-F", "-wbi", "/tmp/ivrel-old.wbi", (char *)nullptr);
    _exit(127);
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  EXPECT_FALSE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the request was killed";
  EXPECT_EQ(session_->journal().where("op=kill").values("req"), (Strings{"cb23:0x20000"}));
  session_->clearFaults();
  EXPECT_EQ(Verify("KIV"), "");
  EXPECT_EQ(Run("vmnic80", {"upgrade", "-noreset", "-F", "-wbi", "/tmp/ivrel-old.wbi"}), 95u);
  EXPECT_EQ(Verify("KIV"), "");
}

}  // namespace
