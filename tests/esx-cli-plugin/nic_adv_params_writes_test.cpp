// What advanced-parameter sets leave in the function's parameter files: the value, the mark of
// a value that waits for the restart and the answer's reboot flag, set after set; and what
// commands that change nothing leave there (nothing), at the prompt too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;
namespace fs = std::filesystem;

const std::string kFolder = "/var/tmp/Zavren_Corporation/zvmapiesx";

// The value of key in a key=value text; "<none>" without its line.
std::string ValueIn(const std::string& text, const std::string& key) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "<none>";
}

std::string FieldOf(const std::string& out, const std::string& name) {
  const size_t at = out.find("\n" + name + ": ");
  if (at == std::string::npos) return "<none>";
  const size_t from = at + name.size() + 3;
  return out.substr(from, out.find('\n', from) - from);
}

std::map<std::string, ino_t> Inodes(const std::string& dir) {
  std::map<std::string, ino_t> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st;
    if (e.is_regular_file() && stat(e.path().c_str(), &st) == 0) out[e.path().string()] = st.st_ino;
  }
  return out;
}

// Set after set on vmnic2 (running MTU 1500, flow control 0): the file holds the last value
// asked for, the mark the one that waits for the restart, and "Reboot Required" says whether
// anything does. A driver that refuses the flow-control set leaves its value for the restart.
TEST(NicAdvParamWrites, TheMarkAndTheRebootFlagFollowTheLastValueAskedFor) {
  zvsim::Session s;
  Out({"-t", "nic", "-s", "advParams", "getcli", "vmnic2"});  // makes the function's folder
  const std::string dir = s.root(kFolder + "/027A11040000");
  const std::string pause = "vmnic2 ethtool:SPAUSEPARAM errno=EIO always";
  struct Step {
    const char *key, *word;
    bool refused;  // the driver refuses the flow-control set
    const char* reboot;
    const char *jumbo, *flow;  // recorded values
    const char* mark;          // the pending file
  } steps[] = {
      {"JumboPacket", "9000", false, "true", "9000", "0", "JumboPacket=9000\n"},
      {"JumboPacket", "9000", false, "true", "9000", "0", "JumboPacket=9000\n"},  // set twice
      // Another parameter's set leaves the value waiting.
      {"FlowControl", "Autoneg_Tx/Rx_Disable", false, "false", "9000", "3", "JumboPacket=9000\n"},
      {"JumboPacket", "1500", false, "false", "1500", "3", ""},  // set back: nothing waits
      {"JumboPacket", "1500", false, "false", "1500", "3", ""},
      {"FlowControl", "Forced_Tx_Enable", true, "true", "1500", "5", "FlowControl=5\n"},
      {"FlowControl", "Forced_Tx_Enable", true, "true", "1500", "5", "FlowControl=5\n"},
      {"FlowControl", "Autoneg_Tx/Rx_Disable", true, "false", "1500", "3", ""},  // the running value
      {"JumboPacket", "4000", false, "true", "4000", "3", "JumboPacket=4000\n"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(std::string(st.key) + " " + st.word);
    s.clearFaults();
    if (st.refused) s.fault(pause);
    const std::pair<std::string, int> r = OutAndStatus({"-t", "nic", "-s", "advParams", "setcli", "vmnic2", st.key, st.word});
    EXPECT_EQ(r.second, 0);
    EXPECT_EQ(FieldOf(r.first, "Message"), "Success");
    EXPECT_EQ(FieldOf(r.first, "Reboot Required"), st.reboot);
    const std::string file = readFile(dir + "/advParam");
    EXPECT_EQ(ValueIn(file, "JumboPacket"), st.jumbo);
    EXPECT_EQ(ValueIn(file, "FlowControl"), st.flow);
    EXPECT_EQ(fs::exists(dir + "/advParamPending") ? readFile(dir + "/advParamPending") : "", st.mark);
  }
}

// With every function's folder made, commands that change nothing write no parameter file:
// a list as a process, and ten at one prompt, whose starts put the saved values back once.
TEST(NicAdvParamWrites, CommandsThatChangeNothingWriteNoParameterFile) {
  zvsim::Session s;
  std::vector<std::string> lines;
  for (const std::string& n : Column(ParseText(Out({"-t", "nic", "listcli"}), "NicList"), "Name"))
    lines.push_back("-t nic -s advParams getcli " + n);
  ASSERT_GE(lines.size(), 10u);
  AtPrompt(lines);
  const std::map<std::string, ino_t> files = Inodes(s.root(kFolder));
  ASSERT_GE(files.size(), 10u);
  // Only the restore asks for segmentation offload: one request a restored function.
  auto restored = [&](uint64_t m) { return s.journal().since(m).where("op=ethtool:GTSO").size(); };
  uint64_t m = s.journal().mark();
  const RunResult one = runFendrocli({"-t", "port", "listcli"}, "");
  EXPECT_EQ(one.err, "");
  const size_t oneRun = restored(m);
  EXPECT_GE(oneRun, 10u);
  m = s.journal().mark();
  std::string input;
  for (int i = 0; i < 10; ++i) input += "-t port listcli\n";
  const RunResult ten = runFendrocli({}, input + "q\n");
  EXPECT_EQ(ten.err, "");
  const std::vector<std::string> outs = PromptOutputs(ten.out);
  ASSERT_GE(outs.size(), 10u);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(outs[i], outs[0]) << i;
  EXPECT_EQ(restored(m), oneRun) << "the ten lines put the saved values back once";
  EXPECT_EQ(Inodes(s.root(kFolder)), files) << "a parameter file was written again";
}

}  // namespace
