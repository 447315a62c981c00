// The multi-boot upgrade of 867xx boards as zv-fwreq runs it, with the real engine on a fresh
// simulated host: the regions of K25's package through the secure upgrade, the version gate,
// a region that fails, the KiteP board's one put-file, a PLDM package, and the downgrade block
// of the Kessa Ivrel board; a package one of whose regions would be refused leaves the NVM.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../tools/zv-fwreq/fwreq.h"
#include "fixgen_verify.h"
#include "fw_fixtures.h"
#include "test_root.h"
#include "zv_lifecycle.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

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

// Every region of K25's package, in order, then the package version: the next run of the same
// package is refused without "-F".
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

  const std::string after = Nvm("K25");
  m = session_->journal().mark();
  EXPECT_EQ(Run("vmnic30", {"upgrade", "-noreset", "-wbi", "/tmp/k25.wbi"}), 35u);
  ExpectUntouched(m, "K25", after);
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

}  // namespace
