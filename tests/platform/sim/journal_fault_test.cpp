// The journal and the fault plan, within one process and across processes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "test_root.h"
#include "zvsim/driver_request.h"
#include "zvsim/fault.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using zvtest::inChild;

const std::vector<std::string> kVmnic30 = {"vmnic30", "0000:3b:00.0", "K25", "kpnentv"};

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
    if (i) EXPECT_EQ(n, seq + 1) << line;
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
  std::string good;
  {
    std::ifstream in(path, std::ios::binary);
    std::stringstream b;
    b << in.rdbuf();
    good = b.str();
  }
  const size_t lines = s.journal().size();
  ASSERT_GE(lines, 3u);
  auto head = [](uint32_t len) {
    std::string h("\0ZJ1", 4);
    h.append(reinterpret_cast<const char *>(&len), 4);
    h.append(8, '\0');
    return h;
  };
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
      {"a line of an older version", "seq=1\tpid=2\tt=3\tch=dev\top=old\t->\tret=0\n", 1},
  };
  for (const auto &c : cases) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << good << c.tail;
    }
    zvsim::Journal j = s.journal();
    ASSERT_EQ(j.size(), lines + c.more) << c.what;
    EXPECT_EQ(j.where("op=ethtool:GLINK").values("n").size(), c.more == lines ? 6u : 3u) << c.what;
  }
  EXPECT_EQ(s.journal().where("op=old").values("ret"), (std::vector<std::string>{"0"}));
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
