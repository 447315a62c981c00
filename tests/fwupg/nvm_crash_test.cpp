// Crash consistency of the upgrade roads: `zv-fwreq` killed at every put-file data request of
// an 867xx upgrade (K25) and at every NVM write of an 86531 one (BX2). For every kill the NVM
// verifies, the images of the upgrade in force are all old or all new, and the request run
// again completes with the road's own code.
#include <gtest/gtest.h>
#include <string.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FwUpgLx2.h"
#include "board867xx.h"
#include "../support/fw_fixtures.h"
#include "../support/fwreq_process.h"
#include "../support/library_op.h"
#include "common_nvm_manager.h"
#include "fixgen_verify.h"
#include "test_root.h"
#include "zv_lifecycle.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

// One zv-fwreq run as its own process: its "result=N" code, or -1 when it was killed.
int fwreq(const Strings &args) {
  const zvtest::FwReqRun r = zvtest::runFwReq(args);
  if (r.killed) return -1;
  size_t p = r.out.rfind("result=");
  return p == std::string::npos ? -2 : atoi(r.out.c_str() + p + 7);
}

void put(const std::string &path, const std::string &data) { std::ofstream(path, std::ios::binary) << data; }

// A folder for the NVMs the kills left, verified in one fixgen run at the end.
struct Scratch {
  Scratch() {
    const char *tmp = getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/zv-crash-XXXXXX";
    dir = mkdtemp(&t[0]) ? t : "";
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  // A copy of `file` named `name`; its path.
  std::string keep(const std::string &file, const std::string &name) {
    const std::string to = dir + "/" + name;
    put(to, zvtest::readFile(file));
    return to;
  }
  std::string dir;
};

// Text as the 867xx firmware keeps it: 16 bytes, every 4-byte group reversed.
std::string groupReversed(std::string t) {
  t.resize((t.size() + 15) / 16 * 16, '\0');
  for (size_t i = 0; i < t.size(); i += 4) std::swap(t[i], t[i + 3]), std::swap(t[i + 1], t[i + 2]);
  return t;
}

std::string imageHeader(uint32_t type, size_t len) {
  uint32_t h[8] = {0x669955AA, 3, type, 0x400000, 0, 0, (uint32_t)len, 0};
  return std::string(reinterpret_cast<char *>(h), sizeof h);
}

// The built-in host's `adapter` alone, with its ports and functions: one host per case stays
// cheap. The hosts live in memory when the machine offers it: a sweep writes the board's
// state thousands of times.
const bool g_inMemory = [] {
  if (access("/dev/shm", W_OK) == 0 && !getenv("TMPDIR")) setenv("TMPDIR", "/dev/shm", 1);
  return true;
}();
zvsim::HostSpec upgradeHost(const std::string &adapter) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  auto ours = [&](const std::string &a) { return a == adapter; };
  std::vector<zvsim::Section> kept;
  for (const zvsim::Section &s : h.sections())
    if (s.kind == "host" || (s.kind == "adapter" && ours(s.name)) ||
        (s.kind == "port" && ours(s.name.substr(0, s.name.find('.')))) || (s.kind == "function" && ours(s.get("adapter"))))
      kept.push_back(s);
  h.sections() = kept;
  return h;
}

std::string nvmPath(const zvsim::Session &s, const char *adapter) {
  return s.dir() + "/state/adapters/" + adapter + "/nvm.bin";
}

// ---------------------------------------------------------------- 867xx

// An upgrade of K25 through the B4 road, and the images it puts in force (type, bytes).
struct Road867 {
  const char *what;
  Strings words;  // after "vmnic30"; the file is /tmp/upg.bin
  std::string file;
  std::vector<std::pair<const char *, std::string>> images;
};

std::vector<Road867> roads867() {
  // A bundle for the idle bank (the board names no running bank: the product counts it 1 and
  // turns the primary types to the secondary ones).
  const std::string tim = groupReversed("TIM 8.51.2.0"), mim = groupReversed("MIM 8.51.3.0");
  std::string body = imageHeader(1, tim.size()) + tim + imageHeader(3, mim.size()) + mim;
  const uint32_t head[4] = {0xBDBDBDBD, 1, 2, (uint32_t)body.size()};
  const std::string bundle = std::string(reinterpret_cast<const char *>(head), 16) + body;
  // A META image of its own (the product builds its header).
  const std::string meta = "meta 2.0 crash-test\n" + std::string(44, ' ');
  return {
      {"bundle", {"upgrade", "-F", "-mfw", "/tmp/upg.bin"}, bundle, {{"TIM2", tim}, {"MIM2", mim}}},
      {"image", {"upgrade", "-F", "-meta", "/tmp/upg.bin"}, meta, {{"META", meta}}},
  };
}

// The bytes of image `name` in force (without its CRC word), "" when absent.
std::string inForce(zvmtest::Board867 &kb, const char *name, size_t len) {
  uint32_t at = kb.image(name);
  if (!at) return "";
  std::string b(len, '\0');
  kb.board().nvmRead(at, &b[0], (uint32_t)len);
  return b;
}

TEST(CrashConsistency, K25UpgradeKilledAtEveryPutFileDataRequest) {
  Scratch kept;
  std::vector<std::string> killed;
  for (const Road867 &road : roads867()) {
    SCOPED_TRACE(road.what);
    // An unbroken run: how many data requests it makes, and its code.
    size_t requests = 0;
    int code = 0;
    {
      zvsim::Session s(upgradeHost("K25"));
      put(s.root("/tmp/upg.bin"), road.file);
      Strings args = road.words;
      args.insert(args.begin(), "vmnic30");
      code = fwreq(args);
      requests = s.journal().where("op=cb23:0x20000").size();
      ASSERT_GT(requests, 0u);
    }
    for (size_t n = 1; n <= requests; ++n) {
      SCOPED_TRACE("killed at data request " + std::to_string(n) + " of " + std::to_string(requests));
      zvsim::Session s(upgradeHost("K25"));
      put(s.root("/tmp/upg.bin"), road.file);
      std::vector<std::string> old;
      {
        zvmtest::Board867 kb("K25");
        for (const auto &im : road.images) old.push_back(inForce(kb, im.first, im.second.size()));
      }
      Strings args = road.words;
      args.insert(args.begin(), "vmnic30");
      s.fault("vmnic30 cb23:0x20000 kill nth=" + std::to_string(n));
      ASSERT_EQ(fwreq(args), -1) << "killed";
      s.clearFaults();
      killed.push_back(kept.keep(nvmPath(s, "K25"), std::string(road.what) + "-" + std::to_string(n)));
      {
        zvmtest::Board867 kb("K25");
        size_t same = 0, fresh = 0;
        for (size_t i = 0; i < road.images.size(); ++i) {
          std::string now = inForce(kb, road.images[i].first, road.images[i].second.size());
          same += now == old[i];
          fresh += now == road.images[i].second;
        }
        EXPECT_TRUE(same == road.images.size() || fresh == road.images.size())
            << same << " old, " << fresh << " new of " << road.images.size() << "\n"
            << kb.board().nvmDirectory();
      }
      EXPECT_EQ(fwreq(args), code) << "run again";
      zvmtest::Board867 kb("K25");
      for (const auto &im : road.images) EXPECT_EQ(inForce(kb, im.first, im.second.size()), im.second) << im.first;
    }
    EXPECT_EQ(code, 95) << "written: reboot";
  }
  EXPECT_EQ(zvtest::fixgenVerify("867xx", killed), "") << "every NVM a kill left is sound";
}

// ---------------------------------------------------------------- 86531

// An image as an 86531 package holds it: `length` bytes, its text word-reversed at 16.
std::string textImage(uint32_t length, const std::string &text) {
  std::string b(length, '\0');
  for (size_t i = 0; i < text.size(); ++i) b[16 + (i & ~3u) + 3 - (i & 3)] = text[i];
  return b;
}

std::string appended(uint32_t kind, const std::string &data) {
  uint32_t h[5] = {0x669955AA, 1, kind, 0, (uint32_t)data.size()};
  return std::string(reinterpret_cast<char *>(h), sizeof h) + data;
}

// The management firmware of the board's NVM, as the product reads it ("" when it cannot).
std::string mfwVersion() {
  std::string v;
  EXPECT_EQ(ZVmapiInitialize(), 0u);
  zvtest::InLibraryOp("vmnic2", [&](Tcl_Interp *) {
    char text[64] = {};
    if (common_nvm_read_mfw_version(text) == 0) v = text;
  });
  ZVmapiUninitialize();
  return v;
}

// The 86531 NVM has one directory, which the package walk edits entry by entry (old images
// deleted, then each new one programmed and listed): a kill leaves a sound NVM, possibly between
// the two firmware sets, and the run again installs the whole package. Between the walk's
// clearing of the bootstrap (the old boot code goes) and its rewrite for the new MFW1 the NVM
// holds no bootstrap; everything else in it still verifies.
TEST(CrashConsistency, BX2ManagementFirmwareKilledAtEveryNvmWrite) {
  const std::string pkg = appended(0x3177666Du, textImage(256, "MFW1 7.15.3")) +
                          appended(0x3277666Du, textImage(256, "MFW2 7.15.3")) +
                          appended(0x73776949u, textImage(256, "SWIM1 7.15.3")) +
                          appended(0x73776950u, textImage(256, "SWIM2 7.15.3"));
  const Strings args = {"vmnic2", "upgrade", "-F", "-mfw", "/tmp/upg.bin"};
  size_t writes = 0, cleared = 0, rewritten = 0;  // positions (from 1) of the bootstrap writes
  {
    zvsim::Session s(upgradeHost("BX2"));
    put(s.root("/tmp/upg.bin"), pkg);
    EXPECT_EQ(fwreq(args), 95) << "written: reboot";
    const zvsim::Journal w = s.journal().where("op=ethtool:SEEPROM");
    writes = w.size();
    for (size_t i = 0; i < writes; ++i) {
      if (w[i].get("off") != "0x0") continue;
      if (!cleared)
        cleared = i + 1;
      else if (!rewritten)
        rewritten = i + 1;
    }
    EXPECT_EQ(zvtest::fixgenVerify("86531", nvmPath(s, "BX2")), "");
    ASSERT_TRUE(cleared && rewritten > cleared) << w.text();
  }
  Scratch kept;
  std::vector<std::string> killed;
  std::string bare;  // fixgen's lines for the NVMs left without a bootstrap
  for (size_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed at NVM write " + std::to_string(n) + " of " + std::to_string(writes));
    zvsim::Session s(upgradeHost("BX2"));
    put(s.root("/tmp/upg.bin"), pkg);
    s.fault("vmnic2 ethtool:SEEPROM kill nth=" + std::to_string(n));
    ASSERT_EQ(fwreq(args), -1) << "killed";
    s.clearFaults();
    killed.push_back(kept.keep(nvmPath(s, "BX2"), "bx2-" + std::to_string(n)));
    if (n > cleared && n <= rewritten) bare += "fixgen: " + killed.back() + ": bootstrap cleared\n";
    EXPECT_EQ(fwreq(args), 95) << "run again";
    EXPECT_EQ(mfwVersion(), "7.15.3");
  }
  EXPECT_EQ(zvtest::fixgenVerify("86531", killed), bare);
}

}  // namespace
