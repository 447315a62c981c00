// The prompt reads the host afresh for every line: one interactive run sees a link that
// zvsim-ctl brought up between two of its commands, and every other change a new run sees.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fw_fixtures.h"
#include "run_program.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

// The value of the first line "name: value" after `from` in a text rendering.
std::string FieldAfter(const std::string& out, size_t from, const std::string& name) {
  const size_t at = out.find("\n" + name + ": ", from);
  if (at == std::string::npos) return "<none>";
  const size_t start = at + name.size() + 3;
  return out.substr(start, out.find('\n', start) - start);
}

TEST(LiveLinkTranscript, PortInformationFollowsTheLinkWithinOneRun) {
  zvsim::Session s;  // the built-in host: BX2 port 1 (vmnic3) is down
  const std::string cmd = "-t port -s info getcli Port_0_4_0_1";
  int toolStatus = -1;
  const zvtest::RunResult r =
      zvtest::runAtPrompt({{cmd, nullptr}, {cmd, [&] { toolStatus = zvtest::runZvsimCtl({"set", "BX2.1", "link=up 10000 full"}); }}});
  ASSERT_EQ(toolStatus, 0);
  const size_t first = r.out.find("Port Number: 1");
  ASSERT_NE(first, std::string::npos) << r.out;
  const size_t second = r.out.find("Port Number: 1", first + 1);
  ASSERT_NE(second, std::string::npos) << r.out;
  EXPECT_EQ(FieldAfter(r.out, first, "Link State"), "Link Down");
  EXPECT_EQ(FieldAfter(r.out, first, "Link Speed in Mbps"), "Unknown");
  EXPECT_EQ(FieldAfter(r.out, second, "Link State"), "Link Up");
  EXPECT_EQ(FieldAfter(r.out, second, "Link Speed in Mbps"), "10000");
}

}  // namespace

namespace {

using zvtest::PromptStep;

// At the prompt each line reads the host as it is then: live values, a configuration another
// process wrote and the firmware a reboot made run show in the second round of the same
// commands as a new run of the program shows them.
TEST(LiveLinkTranscript, EachLineAtThePromptReadsTheHostAfresh) {
  zvsim::Session s;
  zvtest::placeFwFixture(s.root(), "k25.wbi");
  const std::vector<std::string> lines = {
      "-t adapter -s info getcli Adapter_0_59_0",      "-t port -s info getcli Port_0_4_0_0",
      "-t nic -s info getcli vmnic30",                 "-t port -b wbabootcfg getcli Port_0_4_0_0",
      "-t adapter -s nparCfg getcli Adapter_0_4_0",    "-t port -s linkSettings getcli Port_0_59_0_0",
  };
  std::vector<std::string> changes;  // what the tools printed, kept for the failure text
  auto change = [&] {
    for (const char* set : {"K25 temperature=44", "BX2.0 link=down", "vmnic30 mtu=9000"}) {
      const std::vector<std::string> words = zvtest::Split(std::string("set ") + set);
      EXPECT_EQ(zvtest::runZvsimCtl(words), 0) << set;
    }
    for (const char* line : {"-t port -b wbabootcfg setcli Port_0_4_0_0 -n 11",
                             "-t adapter -s nparCfg setfunccfgcli Adapter_0_4_0 0 --max-bw 50",
                             "-t adapter -s nparCfg setcli Adapter_0_4_0",
                             "-t port -s linkSettings setcli Port_0_59_0_0 RoCE 6",
                             "-t adapter updatecli Adapter_0_59_0 /tmp/k25.wbi"})
      changes.push_back(zvtest::Out(zvtest::Split(line)));
    EXPECT_EQ(zvtest::runZvsimCtl({"reboot", "K25"}), 0);
  };
  std::vector<PromptStep> steps;
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < lines.size(); ++i)
      steps.push_back({lines[i], round == 1 && i == 0 ? std::function<void()>(change) : nullptr});
  const std::vector<std::string> outs = zvtest::PromptOutputs(zvtest::runAtPrompt(steps).out);
  ASSERT_EQ(outs.size(), 2 * lines.size());
  std::string told;
  for (const std::string& c : changes) told += c;
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(outs[lines.size() + i], zvtest::Out(zvtest::Split(lines[i]))) << lines[i] << "\n" << told;
  struct Shown {
    size_t line;
    std::string field, before, after;
  } shown[] = {
      {0, "Temperature In Celsius", "0", "44"},
      {1, "Link State", "Link Up", "Link Down"},
      {1, "Link Speed in Mbps", "10000", "Unknown"},
      {1, "Duplex", "Full", "Unknown"},
      {2, "MTU", "1500", "9000"},
      {3, "Banner Message Timeout", "5", "11"},
      {4, "Maximum Bandwidth", "100", "50"},
      {5, "Current Value", "0", "6"},
  };
  for (const Shown& w : shown) {
    SCOPED_TRACE(w.field);
    EXPECT_EQ(FieldAfter(outs[w.line], 0, w.field), w.before);
    EXPECT_EQ(FieldAfter(outs[lines.size() + w.line], 0, w.field), w.after);
  }
  EXPECT_NE(outs[0].find("Bootcode Version:8.50.12.0,"), std::string::npos) << outs[0];
  EXPECT_NE(outs[lines.size()].find("Bootcode Version:8.51.3.0,"), std::string::npos) << outs[lines.size()];
}

// No memo of a line outlives it: the same line twice at the prompt asks the simulated
// drivers twice as much as once, and a command line runs as before.
TEST(LiveLinkTranscript, ALineAtThePromptAsksAsMuchAsTheFirst) {
  zvsim::Session s;
  const std::string line = "-t adapter -s info getcli Adapter_0_59_0";
  auto requests = [&](size_t times) {
    const uint64_t m = s.journal().mark();
    std::vector<PromptStep> steps(times, PromptStep{line, nullptr});
    zvtest::runAtPrompt(steps);
    return s.journal().since(m).size();
  };
  const size_t once = requests(1), twice = requests(2);
  EXPECT_GT(once, 0u);
  EXPECT_EQ(twice, 2 * once);
}

}  // namespace
