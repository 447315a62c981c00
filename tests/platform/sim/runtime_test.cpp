// A process and its host across processes: what another process arms or writes is seen at
// the next request, the journal loses no line (batches, rotation, processes that end without
// writing theirs), and a writer killed at any counted step leaves a host the next one loads.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "test_root.h"
#include "zvsim/board.h"
#include "zvsim/driver_request.h"
#include "zvsim/fault.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

using zvtest::inChild;

const std::vector<std::string> kVmnic30 = {"vmnic30", "0000:3b:00.0", "K25", "kpnentv"};

std::vector<std::string> hostFiles(const std::string &dir) {
  std::vector<std::string> v;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') v.push_back(e->d_name);
    closedir(d);
  }
  return v;
}

TEST(HostRuntime, AFaultArmedByAnotherProcessBetweenTwoRequestsAppliesToTheSecond) {
  zvsim::Session s;
  EXPECT_FALSE(zvsim::checkFault(kVmnic30, "cb19", {}).fired);  // the plan is in memory now
  ASSERT_EQ(inChild([&] {
              zvsim::addFault("vmnic30 cb19 rv=5 nth=2", s.dir());
              return 0;
            }),
            0);
  // Counted across processes: the first match is another process's, the second is ours.
  EXPECT_EQ(inChild([] { return zvsim::checkFault(kVmnic30, "cb19", {}).fired ? 1 : 0; }), 0);
  zvsim::FaultEffect e = zvsim::checkFault(kVmnic30, "cb19", {});
  EXPECT_TRUE(e.fired && e.hasRv && e.rv == 5);
  ASSERT_EQ(inChild([&] {
              zvsim::clearFaults(s.dir());
              zvsim::addFault("vmnic30 cb19 rv=6 always", s.dir());
              return 0;
            }),
            0);
  e = zvsim::checkFault(kVmnic30, "cb19", {});
  EXPECT_TRUE(e.fired && e.rv == 6);
}

TEST(HostRuntime, AWriteOfAnotherProcessIsSeenAtTheNextRequest) {
  zvsim::Session s;
  zvsim::HostPtr h = zvsim::currentHost();
  const zvsim::Function *f = h->functionByNic("vmnic30");
  zvsim::BoardModel &b = h->board(*f);
  uint8_t got[4];
  ASSERT_EQ(b.nvmRead(0x1000, got, 4), 0);
  const std::string mtu = h->setting(*f, "mtu");
  uint32_t reg = 0;
  b.regRead(0xA470, &reg);
  ASSERT_EQ(inChild([] {
              zvsim::HostPtr c = zvsim::currentHost();
              const zvsim::Function *cf = c->functionByNic("vmnic30");
              c->setSetting(*cf, "mtu", "9000");
              const uint8_t data[4] = {9, 8, 7, 6};
              c->board(*cf).regWrite(0xA470, 0x55);
              return c->board(*cf).nvmWrite(0x1000, data, 4);
            }),
            0);
  EXPECT_NE(mtu, "9000");
  // A model is held for one request: the next one asks for the host again.
  h = zvsim::currentHost();
  f = h->functionByNic("vmnic30");
  EXPECT_EQ(h->setting(*f, "mtu"), "9000");
  ASSERT_EQ(h->board(*f).nvmRead(0x1000, got, 4), 0);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 4), (std::vector<uint8_t>{9, 8, 7, 6}));
  h->board(*f).regRead(0xA470, &reg);
  EXPECT_EQ(reg, 0x55u);
}

TEST(HostRuntime, LinesOfAProcessThatEndsWithoutWritingThemAreKept) {
  zvsim::Session s;
  uint64_t m = s.journal().mark();
  int rc = inChild([] {
    for (int i = 0; i < 3; ++i) {
      zvsim::Request r("dev", "ethtool:GLINK", {{"if", "vmnic2"}});
      r.field("n", (uint64_t)i).answer("ret", "0");
    }
    // A write request flushes what came before it; the lines after it stay pending.
    zvsim::HostPtr c = zvsim::currentHost();
    c->setSetting(*c->functionByNic("vmnic2"), "mtu", "1600");
    zvsim::Request r("dev", "ethtool:GSET", {{"if", "vmnic2"}});
    r.answer("ret", "0");
    return 0;  // _exit: no exit handlers run
  });
  ASSERT_EQ(rc, 0);
  zvsim::Journal j = s.journal().since(m);
  EXPECT_EQ(j.where("op=ethtool:GLINK").values("n"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(j.where("op=ethtool:GSET").size(), 1u);
  for (const auto &n : hostFiles(s.dir())) EXPECT_EQ(n.find("journal.pending."), std::string::npos) << n;
  // A kill fault writes the lines before it ends the process.
  s.fault("vmnic30 cb23 kill");
  m = s.journal().mark();
  EXPECT_EQ(inChild([] {
              { zvsim::Request r("vmk", "cb19", {{"if", "vmnic30"}}); }
              zvsim::checkFault(kVmnic30, "cb23:0x50000", {});
              return 0;
            }),
            128 + SIGKILL);
  EXPECT_EQ(s.journal().since(m).where("op=cb19").size(), 1u);
  EXPECT_EQ(s.journal().since(m).where("op=kill").size(), 1u);
}

// A process that ends with its lines written leaves its pending file for the next one: that
// one's lines read once each, the old bytes behind them never; a spare that is not a file of
// its own is not taken.
TEST(HostRuntime, TheNextProcessTakesTheSpareFileAndRecordsOnlyItsOwnLines) {
  zvsim::Session s;
  auto run = [](const char *who, int n, bool exitHandlers) {
    pid_t p = fork();
    if (p == 0) {
      for (int i = 0; i < n; ++i) {
        zvsim::Request r("dev", "spare", {{"if", who}});
        r.field("n", (uint64_t)i);
      }
      if (exitHandlers) exit(0);
      _exit(0);
    }
    int st = 0;
    waitpid(p, &st, 0);
    return st;
  };
  auto names = [&] {
    std::vector<std::string> v;
    for (const auto &n : hostFiles(s.dir()))
      if (n.rfind("journal.", 0) == 0 && n != "journal.1") v.push_back(n);
    std::sort(v.begin(), v.end());
    return v;
  };
  uint64_t m = s.journal().mark();
  ASSERT_EQ(run("a", 3000, true), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"journal.spare"}));
  ASSERT_EQ(run("b", 2, false), 0);  // ends without writing: the file it took holds a's bytes after its own
  zvsim::Journal j = s.journal().since(m);
  EXPECT_EQ(j.where("if=a").size(), 3000u);
  EXPECT_EQ(j.where("if=b").values("n"), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(names(), std::vector<std::string>{});

  const std::string other = s.dir() + "/elsewhere";
  std::ofstream(other) << "not a journal";
  ASSERT_EQ(symlink(other.c_str(), (s.dir() + "/journal.spare").c_str()), 0);
  m = s.journal().mark();
  ASSERT_EQ(run("c", 5, true), 0);
  EXPECT_EQ(zvtest::readFile(other), "not a journal");
  EXPECT_EQ(s.journal().since(m).where("if=c").size(), 5u);
  EXPECT_EQ(names(), (std::vector<std::string>{"journal.spare"}));
}

TEST(HostRuntime, TwoWritersRotatingTheJournalLoseNoLine) {
  zvsim::Session s;
  const int kLines = 6000;  // two writers of ~1 KiB lines: one rotation at 8 MiB
  const std::string pad(1000, 'x');
  std::vector<pid_t> kids;
  for (const char *who : {"w1", "w2"}) {
    pid_t p = fork();
    if (p == 0) {
      for (int i = 0; i < kLines; ++i) {
        zvsim::Request r("dev", "bench", {{"if", who}});
        r.field("n", (uint64_t)i).field("pad", pad);
      }
      exit(0);  // the exit handler writes the last batch
    }
    kids.push_back(p);
  }
  for (pid_t p : kids) {
    int st = 0;
    waitpid(p, &st, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  EXPECT_EQ(access((s.dir() + "/journal.1").c_str(), F_OK), 0) << "rotated";
  zvsim::Journal j = s.journal().since(0);
  for (const char *who : {"w1", "w2"}) {
    std::vector<std::string> n = j.where(std::string("if=") + who).values("n");
    ASSERT_EQ(n.size(), (size_t)kLines) << who;
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(n[i], std::to_string(i)) << who;
  }
}

TEST(HostRuntime, TheRotatedJournalIsCompressedAtExitAndReadsTheSame) {
  zvsim::Session s;
  const std::string pad(1000, 'y'), seen = s.dir() + "/seen.txt";
  pid_t p = fork();
  if (p == 0) {
    for (int i = 0; i < 9000; ++i) {
      zvsim::Request r("dev", "bench", {{"if", "w1"}});
      r.field("n", (uint64_t)i).field("pad", pad);
    }
    // The lines as this process reads them, before its exit compresses `journal.1`.
    std::string text = zvsim::Journal(s.dir()).since(0).text();
    FILE *f = fopen(seen.c_str(), "w");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f) fclose(f);
    exit(ok ? 0 : 1);
  }
  int st = 0;
  waitpid(p, &st, 0);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  FILE *f = fopen((s.dir() + "/journal.1").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char magic[2] = {0, 0};
  EXPECT_EQ(fread(magic, 1, 2, f), 2u);
  fclose(f);
  EXPECT_TRUE(magic[0] == 0x1f && magic[1] == 0x8b) << "journal.1 compressed";
  std::string before;
  f = fopen(seen.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) before.append(buf, n);
  fclose(f);
  zvsim::Journal all = s.journal().since(0);
  EXPECT_EQ(all.where("if=w1").size(), 9000u);
  EXPECT_TRUE(all.text() == before) << "same lines before and after compression";
  // A mark taken now still counts in the whole sequence.
  uint64_t m = s.journal().mark();
  { zvsim::Request r("dev", "bench", {{"if", "w2"}}); }
  EXPECT_EQ(s.journal().since(m).values("if"), std::vector<std::string>{"w2"});
}

TEST(HostRuntime, AWriterKilledAtEveryCountedStepLeavesALoadableHost) {
  // One writer's steps, each a counted request: settings, a register, NVM chunks.
  const int kSteps = 6;
  static const std::vector<std::string> kVmnic0 = {"vmnic0", "0000:03:00.0", "L19", "vrn2"};
  auto writer = [] {
    zvsim::HostPtr h = zvsim::currentHost();
    const zvsim::Function *f = h->functionByNic("vmnic0");
    zvsim::BoardModel &b = h->board(*f);
    std::string chunk(4096, '\x5a');
    for (int i = 0; i < kSteps; ++i) {
      zvsim::checkFault(kVmnic0, "wr", {{"step", std::to_string(i)}});
      switch (i % 3) {
        case 0: h->setSetting(*f, "mtu", std::to_string(1500 + i)); break;
        case 1: b.regWrite(0x2008, (uint32_t)i); break;
        case 2: b.nvmWrite((uint32_t)(i * 4096), chunk.data(), (uint32_t)chunk.size()); break;
      }
    }
    return 0;
  };
  uint8_t before = 0;
  {
    zvsim::Session s;
    zvsim::HostPtr h = zvsim::currentHost();
    ASSERT_EQ(h->board(*h->functionByNic("vmnic0")).nvmRead(2 * 4096, &before, 1), 0);
  }
  for (int n = 1; n <= kSteps; ++n) {
    zvsim::Session s;
    s.fault("vmnic0 wr kill nth=" + std::to_string(n));
    EXPECT_EQ(inChild(writer), 128 + SIGKILL) << n;
    // The next process loads the host and reads every store; what the writer did before its
    // kill is there, nothing after it.
    zvsim::HostPtr h = zvsim::openHost(s.dir());
    const zvsim::Function *f = h->functionByNic("vmnic0");
    EXPECT_EQ(h->setting(*f, "mtu"), n >= 5 ? "1503" : "1500") << n;  // steps 0 and 3
    uint32_t reg = 0;
    h->board(*f).regRead(0x2008, &reg);
    EXPECT_EQ(reg, n >= 6 ? 4u : n >= 3 ? 1u : 0u) << n;  // steps 1 and 4
    uint8_t got[1];
    ASSERT_EQ(h->board(*f).nvmRead(2 * 4096, got, 1), 0) << n;
    EXPECT_EQ(got[0], n > 3 ? 0x5a : before) << n;
    EXPECT_EQ(zvsim::listFaults(s.dir())[0].count, (uint64_t)n);
    EXPECT_EQ(s.journal().where("op=kill").size(), 1u) << n;
    for (const auto &name : hostFiles(s.dir() + "/state/functions/0000:03:00.0"))
      EXPECT_EQ(name.find(".tmp."), std::string::npos) << n << ": " << name;
  }
}

}  // namespace
