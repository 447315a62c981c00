// Transcripts of the port self-tests: the result frame by scenario, and the order in which a
// test holds the adapter (diagnostic lock, runs, release) as the simulated host journals it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diag_hold.h"
#include "run_program.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;

const std::string kUsage = "Usage: test [port identifier]\r\n";

std::string TextDiag(const std::string& test, const std::string& message) {
  return kStars + "DiagnosticTestResult:\nTest Name: " + test + "\nMessage: " + message + "\n" + kStars;
}

std::string XmlDiag(const std::string& test, const std::string& message) {
  return kXmlHead + "<structure typeName=\"DiagnosticTestResult\">\n" +
         XmlFields({{"Test Name", test}, {"Message", message}}) + "</structure>\n" + kXmlTail;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> w = {"-t", "port", "-d", "diag"};
  for (const std::string& x : Split(line)) w.push_back(x);
  return w;
}

// The runs of the self-tests (LED blinks and the library's tests) on vmnic30 in the journal
// of one command, and whether one diagnostic lock was taken before the first run and given
// back after the last with none of its releases in between.
struct Sequence {
  size_t runs = 0;
  bool held = false;
};

Sequence Journalled(const zvsim::Session& s, uint64_t mark) {
  Sequence q;
  const zvsim::Journal j = s.journal().since(mark);
  std::vector<std::pair<std::string, std::string> > steps;  // (what, semaphore set)
  for (const zvsim::JournalEntry& e : j.entries()) {
    const std::string op = e.get("op");
    if (op == "sem:wait" || op == "sem:rm")
      steps.push_back({op, e.get("id")});
    else if ((op == "cb16:20" || op == "cb16:9") && e.get("if") == "vmnic30")
      steps.push_back({"run", ""});
  }
  size_t first = steps.size(), last = 0;
  for (size_t i = 0; i < steps.size(); ++i)
    if (steps[i].first == "run") {
      ++q.runs;
      first = std::min(first, i);
      last = i;
    }
  if (q.runs == 0) return q;
  std::string lock;
  for (size_t i = 0; i < first; ++i)
    if (steps[i].first == "sem:wait") lock = steps[i].second;
  bool released = false;
  for (size_t i = first; i < steps.size(); ++i)
    if (steps[i].first == "sem:rm" && steps[i].second == lock) {
      if (i < last) return q;
      released = true;
      break;
    }
  q.held = !lock.empty() && released;
  return q;
}

TEST(PortDiagTranscript, ResultsByScenario) {
  zvsim::Session s;
  struct Case {
    std::string line, test, message;
    bool usage;
  };
  const std::vector<Case> cases = {
      {"testcli Port_0_59_0_0 LED 3 -l 10", "LED", "Success", false},
      {"testcli Port_0_59_0_0 led 1", "LED", "Success", false},
      {"testcli Port_0_59_0_0 LoopbackMac 2 --led-interval 100", "LoopbackMAC", "Success", false},
      // A count is read whole.
      {"testcli Port_0_59_0_0 EEPROM 3x", "EEPROM", "Failed, Invalid Parameter", true},
      // A typo names no test: refused before the adapter is touched.
      {"testcli Port_0_59_0_0 Foo 1", "Unknown", "Failed, Invalid Parameter", true},
      {"testcli Port_0_59_0_0 -l 10 LED", "Unknown", "Failed, Invalid Parameter", true},
      {"testcli Port_0_59_0_0 EEPROM 1 -l 4", "EEPROM", "Failed, Invalid Parameter", true},
      {"testcli Port_0_59_0_0 EEPROM 1 -l 101", "EEPROM", "Failed, Invalid Parameter", true},
      {"testcli Port_0_59_0_0 EEPROM 0", "EEPROM", "Failed, Invalid Parameter", true},
      {"testcli Port_0_59_0_0 EEPROM 256", "EEPROM", "Failed, Invalid Parameter", true},
      {"testcli Port_0_59_0_0 EEPROM x", "EEPROM", "Failed, Invalid Parameter", true},
      {"testcli Port_0_59_0_0", "Unknown", "Failed, Parameter Error", true},
      {"testcli Port_0_3_0_0 EEPROM 1", "Unknown", "Failed, Feature not supported on this adapter", false},
      {"testcli Port_0_99_0_0 EEPROM 1", "Unknown", "Failed, Adapter Not Found", false},
      {"testcli help EEPROM 1", "Unknown", "Failed, Unknown", true},
      // The partitioned 864xx adapter refuses the tests that would disturb its partitions.
      {"testcli Port_0_4_0_0 ControlRegisters 1", "ControlRegisters",
       "Failed, Diagnostic Test not supported in this mode", false},
      {"testcli Port_0_4_0_0 InternalMemory 1", "InternalMemory",
       "Failed, Diagnostic Test not supported in this mode", false},
      {"testcli Port_0_4_0_0 LoopbackPHY 1", "LoopbackPHY", "Failed, Diagnostic Test not supported in this mode",
       false},
      // The library runs no MAC loopback on a partitioned port either.
      {"testcli Port_0_4_0_0 LoopbackMAC 1", "LoopbackMAC", "Failed, Diagnostic Test not supported in this mode",
       false},
      // Words that are no option, and an option without its value.
      {"testcli Port_0_59_0_0 LED 1 --interval 10", "LED", "Failed, Invalid Parameter", true},
      {"testcli Port_0_59_0_0 LED 1 -l", "LED", "Failed, Invalid Parameter", true},
      {"testcli Port_0_4_0_0 EEPROM 1", "EEPROM", "Success", false},
      {"testcli Port_0_4_0_0 Interrupt 1", "Interrupt", "Success", false},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back("-t port -d diag " + c.line);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(outs[i], TextDiag(cases[i].test, cases[i].message) + (cases[i].usage ? kUsage : ""));
  }
  // The XML verb has no usage text of its own.
  EXPECT_EQ(OutAndStatus(Words("test Port_0_59_0_0 EEPROM 1")), std::make_pair(XmlDiag("EEPROM", "Success"), 0));
  EXPECT_TRUE(WellFormed(XmlDiag("EEPROM", "Success")));
  EXPECT_EQ(OutAndStatus(Words("test Port_0_59_0_0 Foo 1")),
            std::make_pair(XmlDiag("Unknown", "Failed, Invalid Parameter"), 6));
  EXPECT_EQ(OutAndStatus(Words("test Port_0_4_0_0 LoopbackPHY 1")).second, 35);
}

TEST(PortDiagTranscript, TheAdapterIsHeldOnlyForTheRuns) {
  zvsim::Session s;
  using Steps = std::vector<std::string>;
  uint64_t m = s.journal().mark();
  EXPECT_EQ(Out(Words("testcli Port_0_59_0_0 LED 3 -l 10")), TextDiag("LED", "Success"));
  Sequence q = Journalled(s, m);
  EXPECT_TRUE(q.held);
  EXPECT_EQ(q.runs, 3u);
  {
    const zvsim::Journal blinks = s.journal().since(m).where("op=cb16:20", "if=vmnic30");
    EXPECT_EQ(blinks.values("secs"), (Steps{"10", "10", "10"}));
  }
  // A typo leaves the adapter alone.
  m = s.journal().mark();
  Out(Words("testcli Port_0_59_0_0 Foo 1"));
  EXPECT_EQ(Journalled(s, m).runs, 0u);

  // The second of five runs fails: two runs, then the driver resumed and the lock released.
  s.fault("vmnic30 cb16:20 invoke=fail nth=2");
  m = s.journal().mark();
  EXPECT_EQ(OutAndStatus(Words("testcli Port_0_59_0_0 LED 5")),
            std::make_pair(TextDiag("LED", "Failed, Diagnostic Test Error"), 34));
  q = Journalled(s, m);
  EXPECT_TRUE(q.held);
  EXPECT_EQ(q.runs, 2u);
  {
    const zvsim::Journal blinks = s.journal().since(m).where("op=cb16:20", "if=vmnic30");
    EXPECT_EQ(blinks.values("secs"), (Steps{"5", "5"})) << "the interval without the option";
  }
  s.clearFaults();
  // And the next command finds the adapter free.
  EXPECT_EQ(Out(Words("testcli Port_0_59_0_0 EEPROM 2")), TextDiag("EEPROM", "Success"));
}

TEST(PortDiagTranscript, AnAdapterLockedElsewhereIsNotTested) {
  zvsim::Session s;
  HoldProgram hold("vmnic30");
  ASSERT_EQ(hold.line(), "status=0");
  const uint64_t m = s.journal().mark();
  EXPECT_EQ(OutAndStatus(Words("testcli Port_0_59_0_0 EEPROM 1")),
            std::make_pair(TextDiag("EEPROM", "Failed, Diagnotics Initialization Error"), 30));
  EXPECT_EQ(s.journal().since(m).where("op=cb16:9", "if=vmnic30").size(), 0u);
  EXPECT_EQ(hold.release(), 0);
  EXPECT_EQ(Out(Words("testcli Port_0_59_0_0 EEPROM 1")), TextDiag("EEPROM", "Success"));
}

TEST(PortDiagTranscript, HelpAndUsage) {
  zvsim::Session s;
  const std::vector<std::string> outs = AtPrompt({"-t port -d diag help", "-t port -d diag testcli ?"});
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_EQ(outs[0], HelpBanner("port diagnostics") + HelpLine("test", "Test Zavren Physical Port Diagnostics") +
                         HelpLine("help", "list of available commands") +
                         HelpLine("testcli", "Test Zavren Physical Port Diagnostics"));
  EXPECT_EQ(outs[1], kUsage +
                         "  testcli <port-id> ControlRegisters|InternalMemory|EEPROM|Interrupt|LoopbackMAC|LoopbackPHY|LED "
                         "<count 1-255> [--led-interval|-l <value>]\r\n");
}

}  // namespace
