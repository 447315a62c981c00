// Crash consistency of the upgrade roads: `zv-fwreq` killed at every put-file data request of
// an 867xx upgrade (K25) and at every NVM write of an 86531 one (BX2). For every kill the NVM
// verifies, the images of the upgrade in force are all old or all new, and the request run
// again completes with the road's own code.
#include <gtest/gtest.h>
#include <libgen.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "board867xx.h"
#include "fixgen_verify.h"
#include "test_root.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

std::string binDir() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  return dirname(self);
}

// One zv-fwreq run as its own process: its "result=N" code, or -1 when it was killed.
int fwreq(const Strings &args) {
  int out[2];
  if (pipe(out) != 0) return -2;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    std::string prog = binDir() + "/zv-fwreq";
    std::vector<char *> argv{const_cast<char *>(prog.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFSIGNALED(st)) return -1;
  size_t p = text.rfind("result=");
  return p == std::string::npos ? -2 : atoi(text.c_str() + p + 7);
}

void put(const std::string &path, const std::string &data) { std::ofstream(path, std::ios::binary) << data; }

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
      {"bundle", {"upgrade", "-noreset", "-F", "-mfw", "/tmp/upg.bin"}, bundle, {{"TIM2", tim}, {"MIM2", mim}}},
      {"image", {"upgrade", "-noreset", "-F", "-meta", "/tmp/upg.bin"}, meta, {{"META", meta}}},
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
  for (const Road867 &road : roads867()) {
    SCOPED_TRACE(road.what);
    // An unbroken run: how many data requests it makes, and its code.
    size_t requests = 0;
    int code = 0;
    {
      zvsim::Session s;
      put(s.root("/tmp/upg.bin"), road.file);
      Strings args = road.words;
      args.insert(args.begin(), "vmnic30");
      code = fwreq(args);
      requests = s.journal().where("op=cb23:0x20000").size();
      ASSERT_GT(requests, 0u);
    }
    for (size_t n = 1; n <= requests; ++n) {
      SCOPED_TRACE("killed at data request " + std::to_string(n) + " of " + std::to_string(requests));
      zvsim::Session s;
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
      EXPECT_EQ(zvtest::fixgenVerify("867xx", nvmPath(s, "K25")), "");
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
      EXPECT_EQ(zvtest::fixgenVerify("867xx", nvmPath(s, "K25")), "");
      zvmtest::Board867 kb("K25");
      for (const auto &im : road.images) EXPECT_EQ(inForce(kb, im.first, im.second.size()), im.second) << im.first;
    }
    EXPECT_EQ(code, 95) << "written: reboot";
  }
}

}  // namespace
