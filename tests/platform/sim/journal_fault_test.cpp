// The journal and the fault plan, within one process and across processes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "test_root.h"
#include "zvsim/driver_request.h"
#include "zvsim/fault.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using zvtest::inChild;

const std::vector<std::string> kVmnic30 = {"vmnic30", "0000:3b:00.0", "K25", "kpnentv"};

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream b;
  b << in.rdbuf();
  return b.str();
}

void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

uint64_t monotonicNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

// A batch head of the current form ("\0ZJ2", the body's length, pid 0) and a preamble: seq 0,
// t0 0, one unit a ns.
std::string batchHead(uint32_t len, bool preamble = true) {
  std::string h("\0ZJ2", 4);
  h.append(reinterpret_cast<const char *>(&len), 4);
  h.append(8, '\0');
  if (preamble) {
    const uint64_t words[4] = {0, 0, 1, 1};
    h.append(reinterpret_cast<const char *>(words), sizeof words);
  }
  return h;
}

// Offsets of the batches of a journal file.
std::vector<size_t> batchesOf(const std::string &data) {
  std::vector<size_t> at;
  for (size_t pos = 0; pos + 16 <= data.size();) {
    uint32_t len;
    memcpy(&len, &data[pos + 4], 4);
    at.push_back(pos);
    pos += 16 + len;
  }
  return at;
}

TEST(Journal, MarkSinceWhereValues) {
  zvsim::Session s;
  zvsim::Journal::append("dev", "ethtool:GEEPROM", {{"if", "vmnic0"}}, {{"off", "0"}, {"len", "1024"}}, {{"ret", "0"}});
  auto m = s.journal().mark();
  for (const char *len : {"1024", "1024", "452"})
    zvsim::Journal::append("dev", "ethtool:GEEPROM", {{"if", "vmnic0"}}, {{"len", len}}, {{"ret", "0"}});
  zvsim::Journal::append("dev", "ethtool:GEEPROM", {{"if", "vmnic1"}}, {{"len", "7"}}, {{"ret", "0"}});
  zvsim::Journal::append("vmk", "cb23:0x50000", {{"if", "vmnic30"}}, {{"note", "tab\there"}}, {{"mcp", "0x10000"}},
                         "vmnic30 cb23 mcp=0x200000 once");
  // A second process's lines land in the same journal.
  ASSERT_EQ(inChild([] {
              zvsim::Journal::append("dev", "ethtool:GEEPROM", {{"if", "vmnic0"}}, {{"len", "8"}}, {});
              return 0;
            }),
            0);
  zvsim::Journal j = s.journal().since(m);
  EXPECT_EQ(j.where("if=vmnic0", "op=ethtool:GEEPROM").values("len"),
            (std::vector<std::string>{"1024", "1024", "452", "8"}));
  EXPECT_EQ(j.where("op=cb23:*").size(), 1u);
  EXPECT_EQ(j.where("op=cb23").size(), 0u);
  EXPECT_EQ(j.where("fault").values("fault"), (std::vector<std::string>{"vmnic30 cb23 mcp=0x200000 once"}));
  EXPECT_EQ(j.where("!if=vmnic0").size(), 2u);
  EXPECT_EQ(j.where("op=cb23:*")[0].get("note"), "tab\there");
  EXPECT_EQ(j.where("op=cb23:*")[0].get("mcp"), "0x10000");  // the answer side
  EXPECT_EQ(s.journal().size(), 7u);
  // Lines keep their fields in order: seq, pid, t, ch, op, target, request, "->", answer.
  std::string line = j[0].line();
  EXPECT_EQ(line.substr(0, 4), "seq=");
  EXPECT_NE(line.find("\tch=dev\top=ethtool:GEEPROM\tif=vmnic0\tlen=1024\t->\tret=0"), std::string::npos) << line;
}

TEST(Journal, RequestLinesReadAsTheyWereMade) {
  zvsim::Session s;
  s.fault("vmnic30 cb23:0x50000 rv=2 once");
  const std::string rule = zvsim::listFaults(s.dir())[0].rule.text();
  uint64_t m = s.journal().mark();
  // One shape twice (the second time by its number), another between; every kind of value.
  for (uint64_t v : {0ull, 18446744073709551615ull}) {
    {
      zvsim::Request r("vmk", "cb23:0x50000", zvsim::Target{{"if", "vmnic30"}, {"inst", zvsim::Hex{0x1f}}, {"note", "a\tb"}});
      r.field("n", v).field("off", zvsim::Hex{v}).field("s", "x\ny\\z");
      r.check(kVmnic30);
      r.answer("ret", "0").answer("v", zvsim::Hex{v}).answer("d", v);
    }
    zvsim::Request r("dev", "op\tx", zvsim::Target{});
    r.answer("ret", (uint64_t)1);
  }
  const std::string first = "\tch=vmk\top=cb23:0x50000\tif=vmnic30\tinst=0x1f\tnote=a\\tb\t";
  const std::vector<std::string> want = {
      first + "n=0\toff=0x0\ts=x\\ny\\\\z\t->\tret=0\tv=0x0\td=0\tfault=" + rule,
      "\tch=dev\top=op\\tx\t->\tret=1",
      first + "n=18446744073709551615\toff=0xffffffffffffffff\ts=x\\ny\\\\z\t->\tret=0\tv=0xffffffffffffffff"
              "\td=18446744073709551615",
      "\tch=dev\top=op\\tx\t->\tret=1",
  };
  zvsim::Journal j = s.journal().since(m);
  ASSERT_EQ(j.size(), want.size());
  uint64_t seq = 0, t = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    std::string line = j[i].line();
    size_t at = line.find("\tch=");
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_EQ(line.substr(at), want[i]);
    EXPECT_EQ(line.substr(0, at), "seq=" + j[i].get("seq") + "\tpid=" + std::to_string(getpid()) + "\tt=" + j[i].get("t"));
    uint64_t n = std::stoull(j[i].get("seq")), tn = std::stoull(j[i].get("t"));
    if (i) { EXPECT_EQ(n, seq + 1) << line; }
    EXPECT_GE(tn, t) << line;
    seq = n;
    t = tn;
  }
  EXPECT_EQ(j.where("note=a\tb", "s=x\ny\\z").size(), 2u);
}

TEST(Journal, ASpoiltJournalReadsUpToWhereItIsSpoilt) {
  zvsim::Session s;
  for (uint64_t i = 0; i < 3; ++i) {
    zvsim::Request r("dev", "ethtool:GLINK", zvsim::Target{{"if", "vmnic2"}});
    r.field("n", i).answer("ret", "0");
  }
  s.journal().mark();  // written
  const std::string path = s.dir() + "/journal";
  const std::string good = readFile(path);
  const size_t lines = s.journal().size();
  ASSERT_GE(lines, 3u);
  auto head = [](uint32_t len) {  // of the older form
    std::string h("\0ZJ1", 4);
    h.append(reinterpret_cast<const char *>(&len), 4);
    h.append(8, '\0');
    return h;
  };
  // The current form: a shape "dev"/"x" with one number, n; a request of it (n=5), then one
  // cut before its number.
  const std::string goodThenCut =
      batchHead(32 + 18) + std::string("\x01\x0a\x03" "dev\x01x\x00\x02\x01n" "\x02\x00\x00\x05" "\x03\x00", 18);
  struct Case {
    const char *what;
    std::string tail;
    size_t more;  // lines read past the good ones
  } cases[] = {
      {"a batch cut short", head(100) + std::string("\x02\x00", 2), 0},
      {"a second copy", good, lines},
      {"a shape never given", head(5) + std::string("\x07\x00\x00\x00\x00", 5), 0},
      {"a shape running past its batch", head(2) + std::string("\x01\x7f", 2), 0},
      {"a number running past its batch", head(3) + std::string("\x02\xff\xff", 3), 0},
      {"a head cut short", std::string("\0ZJ", 3), 0},
      {"not a head", std::string(20, '\0'), 0},
      {"a preamble cut short", batchHead(10, false) + std::string(10, '\0'), 0},
      {"the last shape with none before", batchHead(32 + 3) + std::string("\x03\x00\x00", 3), 0},
      {"a shape number never given", batchHead(32 + 3) + std::string("\x02\x05\x00", 3), 0},
      {"an unknown record", batchHead(32 + 1) + std::string("\x08", 1), 0},
      {"a number running past its batch",
       batchHead(32 + 15) + std::string("\x01\x0a\x03" "dev\x01x\x00\x02\x01n" "\x02\x00\x00", 15), 0},
      {"a good request, then one cut", goodThenCut, 1},
      {"a line of an older version", "seq=1\tpid=2\tt=3\tch=dev\top=old\t->\tret=0\n", 1},
  };
  for (const auto &c : cases) {
    writeFile(path, good + c.tail);
    zvsim::Journal j = s.journal();
    ASSERT_EQ(j.size(), lines + c.more) << c.what;
    EXPECT_EQ(j.where("op=ethtool:GLINK").values("n").size(), c.more == lines ? 6u : 3u) << c.what;
  }
  EXPECT_EQ(s.journal().where("op=old").values("ret"), (std::vector<std::string>{"0"}));  // the last case
  writeFile(path, good + goodThenCut);
  EXPECT_EQ(s.journal().where("op=x").values("n"), (std::vector<std::string>{"5"}));
  // The last batch cut anywhere (its length saying so): the lines read are the first ones.
  writeFile(path, good);
  const std::string all = s.journal().text();
  const size_t last = batchesOf(good).back();
  uint32_t len;
  memcpy(&len, &good[last + 4], 4);
  for (uint32_t cut = 0; cut < len; ++cut) {
    std::string b = good.substr(0, last + 16 + cut);
    memcpy(&b[last + 4], &cut, 4);
    writeFile(path, b);
    std::string text = s.journal().text();
    EXPECT_EQ(all.compare(0, text.size(), text), 0) << "cut at " << cut;
  }
}

// Older journals: a batch of the first record form (each number written), read as before.
TEST(Journal, ABatchOfTheOlderFormReadsAsBefore) {
  zvsim::Session s;
  // Shape "dev" "old1", no target, n (decimal) then ret (answer text); two requests of it:
  // seq steps 1, time steps 5 and 3 (zigzag), n 7 then 300.
  const std::string shape("\x03" "dev\x04" "old1\x00\x02\x01n\x05\x03ret", 18);
  std::string body = std::string("\x01", 1) + (char)shape.size() + shape;
  body += std::string("\x02\x0a\x07\x01" "0", 5);
  body += std::string("\x02\x06\xac\x02\x01" "1", 6);
  std::string batch("\0ZJ1", 4);
  uint32_t len = (uint32_t)body.size();
  int64_t pid = 4242;
  batch.append(reinterpret_cast<const char *>(&len), 4);
  batch.append(reinterpret_cast<const char *>(&pid), 8);
  writeFile(s.dir() + "/journal", batch + body);
  const std::string lines =
      "seq=1\tpid=4242\tt=5\tch=dev\top=old1\tn=7\t->\tret=0\n"
      "seq=2\tpid=4242\tt=8\tch=dev\top=old1\tn=300\t->\tret=1\n";
  EXPECT_EQ(s.journal().text(), lines);
  // The same records left pending by a process of an older version that is gone.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  std::string pending("ZVJPEND2", 8);
  uint64_t used = body.size();
  int64_t who = gone;
  pending.append(reinterpret_cast<const char *>(&used), 8);
  pending.append(reinterpret_cast<const char *>(&who), 8);
  pending.resize(64, '\0');
  writeFile(s.dir() + "/journal.pending." + std::to_string(gone), pending + body);
  std::string again = lines;
  for (size_t at; (at = again.find("pid=4242")) != std::string::npos;) again.replace(at, 8, "pid=" + std::to_string(gone));
  EXPECT_EQ(s.journal().text(), lines + again);
}

// Lines a process left pending when it ended keep their time: the clock's, between readings
// taken before and after.
TEST(Journal, LinesLeftPendingKeepTheirTime) {
  zvsim::Session s;
  uint64_t m = s.journal().mark(), before = monotonicNs();
  ASSERT_EQ(inChild([] {
              for (uint64_t i = 0; i < 50; ++i) {
                zvsim::Request r("dev", "read", zvsim::Target{{"if", "vmnic2"}});
                r.field("n", i);
              }
              return 0;  // _exit: the lines stay pending
            }),
            0);
  uint64_t after = monotonicNs();
  zvsim::Journal j = s.journal().since(m);
  ASSERT_EQ(j.size(), 50u);
  uint64_t t = before;
  for (const auto &e : j.entries()) {
    uint64_t tn = std::stoull(e.get("t"));
    EXPECT_GE(tn, t);
    EXPECT_LE(tn, after);
    t = tn;
  }
}

// Numbers a shape foretells (its last ones plus their last steps) cost a bit; every other
// value is written: the lines read are the ones made, whatever breaks the run.
TEST(Journal, ForetoldNumbersReadAsTheyWereMade) {
  zvsim::Session s;
  const uint64_t kMax = 18446744073709551615ull;
  struct Step {
    uint64_t off, v;
    bool size;  // the field is there
  } steps[] = {
      {0x100, 0, true},     {0x104, 0, true},    {0x108, 0, true},  {0x10c, 7, true},  // a value that breaks
      {0x110, 0, true},     {0x2000, 0, true},   {0x2004, 0, true},                    // a stride that breaks
      {0x2008, kMax, true}, {0x200c, kMax, true}, {0x2010, 0, false},                  // 2^64-1; a field vanishes
      {0x2014, 0, false},   {0x2018, 0, true},   {0x201c, 0, true}, {0, kMax, true},   // and comes back
  };
  uint64_t m = s.journal().mark(), before = monotonicNs();
  std::vector<std::string> want;
  int n = 0;
  for (const Step &st : steps) {
    {
      zvsim::Request r("vmk", "cb16:3", zvsim::Target{{"drv", "kpnentv"}, {"if", "vmnic30"}});
      r.field("hwfn", (uint64_t)0).field("off", zvsim::Hex{st.off});
      if (st.size) r.field("size", (uint64_t)4);
      r.answer("value", zvsim::Hex{st.v}).answer("rv", (uint64_t)0);
    }
    std::string line = "\tch=vmk\top=cb16:3\tdrv=kpnentv\tif=vmnic30\thwfn=0\toff=" + zvsim::hex(st.off) +
                       (st.size ? "\tsize=4" : "") + "\t->\tvalue=" + zvsim::hex(st.v) + "\trv=0";
    want.push_back(line);
    if (++n == 5) {
      // Another shape in the middle of the run.
      zvsim::Request r("dev", "ethtool:GLINK", zvsim::Target{{"if", "vmnic2"}});
      r.field("n", kMax).answer("ret", "0");
      want.push_back("\tch=dev\top=ethtool:GLINK\tif=vmnic2\tn=18446744073709551615\t->\tret=0");
    }
  }
  zvsim::Journal j = s.journal().since(m);
  uint64_t after = monotonicNs();
  ASSERT_EQ(j.size(), want.size());
  uint64_t seq = 0, t = before;
  for (size_t i = 0; i < want.size(); ++i) {
    std::string line = j[i].line();
    size_t at = line.find("\tch=");
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_EQ(line.substr(at), want[i]) << i;
    uint64_t sq = std::stoull(j[i].get("seq")), tn = std::stoull(j[i].get("t"));
    if (i) {
      EXPECT_EQ(sq, seq + 1) << line;
    }
    // Monotonic ns, within the clock's readings around the requests.
    EXPECT_GE(tn, t) << line;
    EXPECT_LE(tn, after) << line;
    seq = sq;
    t = tn;
  }
  // A run of sequential reads takes a few bytes a request.
  m = s.journal().mark();
  for (uint64_t i = 0; i < 2000; ++i) {
    zvsim::Request r("vmk", "cb16:3", zvsim::Target{{"drv", "kpnentv"}, {"if", "vmnic30"}});
    r.field("hwfn", (uint64_t)0).field("off", zvsim::Hex{0x8000 + 4 * i}).field("size", (uint64_t)4);
    r.answer("value", zvsim::Hex{0}).answer("rv", (uint64_t)0);
  }
  EXPECT_LT(s.journal().mark() - m, 5u * 2000);
  EXPECT_EQ(s.journal().since(m).size(), 2000u);
}

// Threads record into one pending journal: each thread's lines keep their order and none is
// lost, through the flushes a full journal makes while the other thread records.
TEST(Journal, TwoThreadsRecordingAtOnceLoseNoLine) {
  zvsim::Session s;
  const uint64_t kEach = 12000;
  const std::string pad(100, 'p');  // ~2.5 MiB in all: flushes on the way
  uint64_t m = s.journal().mark();
  auto work = [&](const char *who) {
    for (uint64_t i = 0; i < kEach; ++i) {
      zvsim::Request r("dev", "bench", zvsim::Target{{"if", who}});
      r.field("n", i).field("pad", pad);
    }
  };
  // Lines of the process before its first thread (when it has none, the lock a plain store),
  // then two threads.
  work("t0");
  std::thread a(work, "t1"), b(work, "t2");
  a.join();
  b.join();
  zvsim::Journal j = s.journal().since(m);
  std::vector<std::string> first = j.where("if=t0").values("seq");
  ASSERT_EQ(first.size(), kEach);
  for (const auto &e : j.entries()) {
    if (e.get("if") == "t0") continue;
    ASSERT_GT(std::stoull(e.get("seq")), std::stoull(first.back()));
  }
  for (const char *who : {"t0", "t1", "t2"}) {
    std::vector<std::string> n = j.where(std::string("if=") + who).values("n");
    ASSERT_EQ(n.size(), kEach) << who;
    for (uint64_t i = 0; i < kEach; ++i) ASSERT_EQ(n[i], std::to_string(i)) << who;
  }
  std::vector<std::string> seq = j.values("seq");
  std::sort(seq.begin(), seq.end());
  EXPECT_EQ(std::unique(seq.begin(), seq.end()), seq.end()) << "a seq twice";
}

// A write of one thread writes the reads another thread recorded before it: another process
// reading the journal then sees them all.
TEST(Journal, AWriteOfAnotherThreadWritesThePendingReadsFirst) {
  zvsim::Session s;
  uint64_t m = s.journal().mark();
  for (uint64_t i = 0; i < 100; ++i) {
    zvsim::Request r("dev", "read", zvsim::Target{{"if", "vmnic2"}});
    r.field("n", i).answer("ret", "0");
  }
  std::thread w([] {
    zvsim::HostPtr c = zvsim::currentHost();
    c->setSetting(*c->functionByNic("vmnic2"), "mtu", "1600");
  });
  w.join();
  // Read by a child: its own journal reads write nothing of this process.
  const std::string dir = s.dir();
  EXPECT_EQ(inChild([&] {
              std::vector<std::string> n = zvsim::Journal(dir).since(m).where("op=read").values("n");
              if (n.size() != 100) return 1;
              for (size_t i = 0; i < n.size(); ++i)
                if (n[i] != std::to_string(i)) return 2;
              return 0;
            }),
            0);
}

// A register read on a shape made once, as a driver makes it: the line and its text. Given the
// runtime of the host, its records take the front a driver's hot lane takes.
struct PreparedRead {
  explicit PreparedRead(const char *nic)
      : nic(nic), target(std::string("\tdrv=kpnentv\tif=") + nic),
        shape("vmk", "cb16:3", zvsim::TargetText{target},
              {{zvsim::kTagDecimal, "hwfn"},
               {zvsim::kTagHex, "off"},
               {zvsim::kTagDecimal, "size"},
               {zvsim::kTagHex | zvsim::kTagAnswer, "value"},
               {zvsim::kTagDecimal | zvsim::kTagAnswer, "rv"},
               {zvsim::kTagDecimal | zvsim::kTagAnswer, "size"}}) {}
  // A read at `off`: answered with a value, or refused (rv 1, no value); `hwfn` tells threads
  // apart. Returns the line's text from "\tch=" on; `rule` the text of a rule that fired.
  std::string read(uint64_t off, bool answered = true, uint64_t hwfn = 0, const std::string &rule = "") {
    {
      zvsim::Request r(shape, rt);
      r.value(hwfn).value(off).value(4);
      r.check({nic});
      if (answered) r.value(off * 3).value(0).value(4);
      else r.answer("rv", (uint64_t)1).answer("size", (uint64_t)4);
    }
    return text(off, answered, hwfn, rule);
  }
  std::string text(uint64_t off, bool answered = true, uint64_t hwfn = 0, const std::string &rule = "") const {
    return "\tch=vmk\top=cb16:3" + target + "\thwfn=" + std::to_string(hwfn) + "\toff=" + zvsim::hex(off) +
           "\tsize=4\t->" + (answered ? "\tvalue=" + zvsim::hex(off * 3) + "\trv=0" : std::string("\trv=1")) +
           "\tsize=4" + (rule.empty() ? "" : "\tfault=" + rule);
  }
  std::string nic, target;
  zvsim::PreparedShape shape;
  zvsim::HostRuntime *rt = nullptr;
};

zvsim::HostRuntime *runtimeNow() { return zvsim::currentHost()->runtime(); }

// The lines of a journal from "\tch=" on: the register reads and the "dev" requests.
std::vector<std::string> linesFrom(const zvsim::Journal &j) {
  std::vector<std::string> out;
  for (const auto &e : j.entries()) {
    std::string line = e.line();
    line = line.substr(std::min(line.find("\tch="), line.size()));
    if (line.rfind("\tch=dev", 0) == 0 || line.rfind("\tch=vmk\top=cb16:3", 0) == 0) out.push_back(line);
  }
  return out;
}

// A shape made once keeps its number in the pending batch: a new batch (after a flush by a
// write, by a read of the journal, or at a full buffer) must not take it, nor a request that
// leaves the shape (a refused read, a fired rule).
// With the host's runtime at hand, the records of `a` take the front, those of `b` the general
// path, interleaved in one batch.
TEST(Journal, APreparedShapeReadsAsTheRequestsMadeOfIt) {
 for (bool front : {false, true}) {
  SCOPED_TRACE(front ? "through the front" : "general path");
  zvsim::Session s;
  s.fault("vmnic30 cb16:3@off=0x40 rv=2 once");
  const std::string rule = zvsim::listFaults(s.dir())[0].rule.text();
  PreparedRead a("vmnic30"), b("vmnic31");
  if (front) a.rt = runtimeNow();
  uint64_t m = s.journal().mark();
  std::vector<std::string> want;
  auto other = [&](uint64_t n) {
    zvsim::Request r("dev", "ethtool:GLINK", zvsim::Target{{"if", "vmnic2"}});
    r.field("n", n).answer("ret", "0");
    want.push_back("\tch=dev\top=ethtool:GLINK\tif=vmnic2\tn=" + std::to_string(n) + "\t->\tret=0");
  };
  auto write = [] {
    zvsim::HostPtr c = zvsim::currentHost();
    c->setSetting(*c->functionByNic("vmnic2"), "mtu", "1600");
  };
  for (uint64_t off : {0x10, 0x14, 0x18}) {
    want.push_back(a.read(off));
    want.push_back(b.read(off));
  }
  other(1);
  want.push_back(a.read(0x1c, false));
  want.push_back(a.read(0x40, true, 0, rule));
  want.push_back(a.read(0x44));
  write();  // a new batch: the shapes come the other way round
  other(2);
  want.push_back(b.read(0x20));
  want.push_back(a.read(0x20));
  EXPECT_EQ(linesFrom(s.journal().since(m)), want);  // the reader flushes: another batch
  want.push_back(b.read(0x24));
  want.push_back(a.read(0x24));
  // Enough other shapes to fill a batch's table of shapes on the way.
  for (uint64_t i = 0; i < 4200; ++i) {
    zvsim::Request("dev", "op" + std::to_string(i), zvsim::Target{});
    want.push_back("\tch=dev\top=op" + std::to_string(i) + "\t->");
    if (i % 1000 == 0) want.push_back(a.read(0x100 + i));
  }
  want.push_back(a.read(0x28));
  want.push_back(b.read(0x28));
  EXPECT_EQ(linesFrom(s.journal().since(m)), want);
 }
}

// Records of numbers never foretold (ten bytes each) through the front, past the room of the
// pending journal: the one that does not fit begins the next batch.
TEST(Journal, TheFrontFillsThePendingJournalAndGoesOn) {
  zvsim::Session s;
  PreparedRead a("vmnic30");
  a.rt = runtimeNow();
  uint64_t m = s.journal().mark();
  uint64_t x = 0x9E3779B97F4A7C15ull;
  std::vector<std::pair<uint64_t, uint64_t>> reads;  // off, hwfn
  for (int i = 0; i < 40000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    reads.emplace_back(x | 1ull << 63, x >> 1 | 1ull << 62);
    a.read(reads.back().first, true, reads.back().second);
  }
  std::vector<std::string> lines = linesFrom(s.journal().since(m));
  ASSERT_EQ(lines.size(), reads.size());
  for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], a.text(reads[i].first, true, reads[i].second)) << i;
  std::string data = readFile(s.dir() + "/journal");
  ASSERT_LE(m, data.size());  // no rotation on the way
  EXPECT_GE(batchesOf(data.substr(m)).size(), 2u);
}

// A process records alone (no other thread: the lock is a plain load and store), then makes a
// thread that records with it.
TEST(Journal, AThreadMadeBetweenTwoRecordsLosesNoLine) {
  zvsim::Session s;
  PreparedRead a("vmnic30");
  a.rt = runtimeNow();
  uint64_t m = s.journal().mark();
  const uint64_t kEach = 3000;
  auto work = [&](uint64_t who, uint64_t from) {
    for (uint64_t i = from; i < kEach; ++i) a.read(4 * i, true, who);
  };
  work(1, kEach / 2);
  std::thread t(work, 2, 0);
  work(3, 0);
  t.join();
  zvsim::Journal j = s.journal().since(m);
  std::vector<uint64_t> seqs;
  for (const auto &e : j.entries()) seqs.push_back(std::stoull(e.get("seq")));
  std::sort(seqs.begin(), seqs.end());
  EXPECT_EQ(std::adjacent_find(seqs.begin(), seqs.end()), seqs.end()) << "a seq taken twice";
  for (uint64_t who : {1, 2, 3}) {
    std::vector<std::string> lines = linesFrom(j.where("hwfn=" + std::to_string(who)));
    ASSERT_EQ(lines.size(), who == 1 ? kEach - kEach / 2 : kEach) << who;
    for (uint64_t i = 0; i < lines.size(); ++i)
      ASSERT_EQ(lines[i], a.text(4 * (i + kEach - lines.size()), true, who)) << who;
  }
}

// Records of every count of numbers, prepared or not, through runs that keep their strides,
// a number that breaks its stride (first, inside, last) and a run that changes them all.
TEST(Journal, NumbersOfEveryCountReadAsTheyWereMade) {
  zvsim::Session s;
  auto value = [](size_t row, size_t j, size_t n) -> uint64_t {
    uint64_t v = 0x1000 * j + (row < 5 ? 4 * row : 8 * row);
    if (row == 3 && n) v = j == (row * 7) % n ? 0xdead : v;
    if (row == 2 && n && j == n - 1) v = ~0ull;
    return v;
  };
  auto names = [](size_t n) {
    std::vector<std::string> out;
    for (size_t j = 0; j < n; ++j) out.push_back("f" + std::to_string(j));
    return out;
  };
  const size_t kRows = 8;
  uint64_t m = s.journal().mark();
  std::vector<std::string> want;
  for (size_t n : {0, 1, 2, 5, 6, 7, 8, 9, 63, 64, 65, 70}) {
    std::vector<std::string> f = names(n);
    for (size_t row = 0; row < kRows; ++row) {
      std::string line = "\tch=dev\top=n" + std::to_string(n);
      {
        zvsim::Request r("dev", "n" + std::to_string(n), zvsim::Target{});
        for (size_t j = 0; j < n; ++j) {
          r.field(f[j], value(row, j, n));
          line += "\t" + f[j] + "=" + std::to_string(value(row, j, n));
        }
      }
      want.push_back(line + "\t->");
    }
  }
  // Prepared shapes of the few counts a register read has, one after another and in runs.
  std::vector<std::unique_ptr<zvsim::PreparedShape>> shapes;
  const std::vector<size_t> counts = {1, 3, 6, 7, 8};
  for (size_t n : counts) {
    static const char *const k[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    std::vector<zvsim::PreparedKey> keys;
    for (size_t j = 0; j < n; ++j) keys.push_back({zvsim::kTagDecimal, k[j]});
    auto make = [&](auto... key) {
      return std::make_unique<zvsim::PreparedShape>("dev", "p" + std::to_string(n), zvsim::TargetText{""},
                                                    std::initializer_list<zvsim::PreparedKey>{key...});
    };
    switch (n) {
      case 1: shapes.push_back(make(keys[0])); break;
      case 3: shapes.push_back(make(keys[0], keys[1], keys[2])); break;
      case 6: shapes.push_back(make(keys[0], keys[1], keys[2], keys[3], keys[4], keys[5])); break;
      case 7: shapes.push_back(make(keys[0], keys[1], keys[2], keys[3], keys[4], keys[5], keys[6])); break;
      default:
        shapes.push_back(make(keys[0], keys[1], keys[2], keys[3], keys[4], keys[5], keys[6], keys[7]));
        break;
    }
  }
  auto prepared = [&](size_t i, size_t row) {
    size_t n = counts[i];
    std::string line = "\tch=dev\top=p" + std::to_string(n);
    {
      zvsim::Request r(*shapes[i], nullptr);
      for (size_t j = 0; j < n; ++j) {
        r.value(value(row, j, n));
        line += std::string("\t") + (char)('a' + j) + "=" + std::to_string(value(row, j, n));
      }
    }
    want.push_back(line + "\t->");
  };
  for (size_t row = 0; row < kRows; ++row)
    for (size_t i = 0; i < counts.size(); ++i) prepared(i, row);
  for (size_t i = 0; i < counts.size(); ++i)
    for (size_t row = 0; row < kRows; ++row) prepared(i, row);
  std::vector<std::string> got;
  zvsim::Journal j = s.journal().since(m);
  for (const auto &e : j.entries()) {
    std::string line = e.line();
    line = line.substr(std::min(line.find("\tch="), line.size()));
    if (line.rfind("\tch=dev", 0) == 0) got.push_back(line);
  }
  EXPECT_EQ(got, want);
}

// Threads share one shape made once, while flushes begin new batches under them.
TEST(Journal, TwoThreadsOnOnePreparedShapeLoseNoLine) {
  zvsim::Session s;
  PreparedRead a("vmnic30");
  const uint64_t kEach = 6000;
  const std::string pad(300, 'p');  // ~3.6 MiB in all: flushes on the way
  uint64_t m = s.journal().mark();
  auto work = [&](uint64_t who) {
    for (uint64_t i = 0; i < kEach; ++i) {
      a.read(4 * i, true, who);
      zvsim::Request r("dev", "pad", zvsim::Target{{"if", std::to_string(who)}});
      r.field("pad", pad);
    }
  };
  std::thread t1(work, 1), t2(work, 2);
  t1.join();
  t2.join();
  zvsim::Journal j = s.journal().since(m);
  for (uint64_t who : {1, 2}) {
    zvsim::Journal mine = j.where("op=cb16:3", "hwfn=" + std::to_string(who));
    ASSERT_EQ(mine.size(), kEach) << who;
    std::vector<std::string> lines = linesFrom(mine);
    for (uint64_t i = 0; i < kEach; ++i) ASSERT_EQ(lines[i], a.text(4 * i, true, who)) << who;
  }
}

TEST(Journal, NumbersAsText) {
  const uint64_t cases[] = {0, 7, 9, 10, 99, 100, 101, 999, 1000, 65535, 9999999, 10000000, 99999999, 100000000,
                            100000001, 4294967295ull, 4294967296ull, 24020205947747ull, 9999999999999999ull,
                            10000000000000000ull, 18446744073709551615ull};
  for (uint64_t v : cases) {
    char b[24];
    EXPECT_EQ(std::string(b, (size_t)(zvsim::putDecimal(b, v) - b)), std::to_string(v));
  }
}

TEST(Journal, OffSilencesIt) {
  zvsim::HostSpec h;
  h.host().journal("off");
  zvsim::Session s(h);
  zvsim::Journal::append("dev", "x", {}, {}, {});
  EXPECT_TRUE(s.journal().empty());
}

TEST(FaultPlan, RuleGrammarAndMatching) {
  struct Case {
    const char *rule, *op;
    zvsim::Fields fields;
    bool match;
  } cases[] = {
      {"vmnic30 cb23:0x50000 mcp=0x200000", "cb23:0x50000", {}, true},
      {"vmnic30 cb23 mcp=0x200000", "cb23:0x50000", {}, true},            // an op prefix
      {"vmnic30 cb23:327680 rv=1", "cb23:0x50000", {}, true},             // numbers by value
      {"vmnic30 cb23:0x20000 rv=1", "cb23:0x50000", {}, false},
      {"vmnic30 cb2 rv=1", "cb23:0x50000", {}, false},                    // whole segments only
      {"K25 cb16:3@off=0x9770 rv=1", "cb16:3", {{"off", "38768"}}, true},  // adapter target, field narrowing
      {"K25 cb16:3@off=0x9770 rv=1", "cb16:3", {{"off", "0x976c"}}, false},
      {"* vmk:init:VBRE3 invoke=fail", "vmk:init:VBRE3", {}, true},
      {"vmnic31 cb23 rv=1", "cb23:0x50000", {}, false},
      {"kpnentv cb19 size=4", "cb19", {}, true},
      {"0000:3B:00.0 cb19 size=4", "cb19", {}, true},  // PCI addresses in either case
  };
  for (const auto &c : cases) {
    zvsim::FaultRule r = zvsim::FaultRule::parse(c.rule);
    EXPECT_EQ(r.matches(kVmnic30, c.op, c.fields), c.match) << c.rule;
    EXPECT_EQ(zvsim::FaultRule::parse(r.text()).text(), r.text());
  }
  for (const char *bad : {"vmnic0 op", "vmnic0 op bogus", "vmnic0 op rv=x", "vmnic0 op data=abc", "vmnic0 op rv=1 nth=0",
                          "vmnic0 op@off rv=1", "vmnic0 op errno=EWHAT"})
    EXPECT_THROW(zvsim::FaultRule::parse(bad), std::invalid_argument) << bad;
}

TEST(FaultPlan, EffectsAndWhen) {
  zvsim::Session s;
  s.fault("vmnic30 cb23:0x50000 mcp=0x200000,rv=2 data=0a0B short=3 size=4 status=13 errno=EIO");
  zvsim::FaultEffect e = zvsim::checkFault(kVmnic30, "cb23:0x50000", {});
  ASSERT_TRUE(e.fired);
  EXPECT_TRUE(e.hasMcp && e.mcp == 0x200000);
  EXPECT_TRUE(e.hasRv && e.rv == 2);
  EXPECT_EQ(e.data, (std::vector<uint8_t>{0x0a, 0x0b}));
  EXPECT_TRUE(e.hasShort && e.shortLen == 3);
  EXPECT_TRUE(e.hasSize && e.size == 4);
  EXPECT_TRUE(e.hasStatus && e.status == 13);
  EXPECT_EQ(e.err, EIO);
  EXPECT_FALSE(zvsim::checkFault(kVmnic30, "cb23:0x50000", {}).fired);  // once

  struct Case {
    const char *when;
    std::vector<bool> fires;  // on matches 1, 2, 3, 4
  } cases[] = {
      {"once", {true, false, false, false}},
      {"always", {true, true, true, true}},
      {"nth=2", {false, true, false, false}},
      {"after=3", {false, false, true, true}},
  };
  for (const auto &c : cases) {
    s.clearFaults();
    s.fault(std::string("vmnic30 cb19 rv=1 ") + c.when);
    std::vector<bool> got;
    for (int i = 0; i < 4; ++i) {
      got.push_back(zvsim::checkFault(kVmnic30, "cb19", {}).fired);
      EXPECT_FALSE(zvsim::checkFault(kVmnic30, "cb20", {}).fired);  // other ops do not count
    }
    EXPECT_EQ(got, c.fires) << c.when;
    EXPECT_EQ(zvsim::listFaults(s.dir())[0].count, 4u);
  }
}

// Every armed rule that matches a request counts it; of those whose turn it is, the first
// armed decides the answer.
TEST(FaultPlan, TheFirstArmedRuleWhoseTurnItIsDecides) {
  zvsim::Session s;
  s.fault("vmnic30 cb19 rv=1 nth=2");
  s.fault("vmnic30 cb19 rv=2 always");
  std::vector<uint32_t> rvs;
  for (int i = 0; i < 3; ++i) {
    const zvsim::FaultEffect e = zvsim::checkFault(kVmnic30, "cb19", {});
    ASSERT_TRUE(e.fired && e.hasRv);
    rvs.push_back(e.rv);
  }
  EXPECT_EQ(rvs, (std::vector<uint32_t>{2, 1, 2}));
  const std::vector<zvsim::ArmedRule> armed = zvsim::listFaults(s.dir());
  ASSERT_EQ(armed.size(), 2u);
  EXPECT_EQ(armed[0].count, 3u);
  EXPECT_EQ(armed[1].count, 3u);
}

TEST(FaultPlan, NthCountsMatchesOfEveryProcess) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.fault("vmnic30", "cb23:0x50000").mcp(0x200000).nth(2);
  zvsim::Session s(h);
  // The first match happens in another process and is not the second.
  EXPECT_EQ(inChild([] { return zvsim::checkFault(kVmnic30, "cb23:0x50000", {}).fired ? 1 : 0; }), 0);
  zvsim::FaultEffect e = zvsim::checkFault(kVmnic30, "cb23:0x50000", {});
  EXPECT_TRUE(e.fired);
  EXPECT_EQ(e.rule, "vmnic30 cb23:0x50000 mcp=0x200000 nth=2");
  EXPECT_EQ(inChild([] { return zvsim::checkFault(kVmnic30, "cb23:0x50000", {}).fired ? 1 : 0; }), 0);
}

TEST(FaultPlan, KillEndsTheProcessAfterCountingAndJournals) {
  zvsim::Session s;
  s.fault("vmnic30 cb23:0x20000 kill nth=2");
  int rc = inChild([] {
    zvsim::checkFault(kVmnic30, "cb23:0x20000", {});
    zvsim::checkFault(kVmnic30, "cb23:0x20000", {});
    return 0;  // never reached
  });
  EXPECT_EQ(rc, 128 + SIGKILL);
  EXPECT_EQ(zvsim::listFaults(s.dir())[0].count, 2u);
  EXPECT_EQ(s.journal().where("op=kill").values("req"), (std::vector<std::string>{"cb23:0x20000"}));
}

}  // namespace
