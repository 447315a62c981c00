// The partition commands on a host whose BX2 answers its partition record only through the
// second function of a port and refuses every write there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;
using V = std::vector<std::string>;

std::string Message(const std::string& out) {
  const size_t at = out.find("\nMessage: ");
  return at == std::string::npos ? "<none>" : out.substr(at + 10, out.find('\n', at + 10) - at - 10);
}

TEST(NParEdgesTranscript, AFailedReadTriesTheNextFunctionAndAFailedWriteKeepsTheFile) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("npar-edges.conf"));
  const V npar = {"-t", "adapter", "-s", "nparCfg"};
  auto run = [&](V words) {
    V w = npar;
    w.insert(w.end(), words.begin(), words.end());
    return OutAndStatus(w);
  };
  EXPECT_EQ(Message(run({"getcli", "Adapter_0_4_0"}).first), "Supported Mode");
  // This edit must come before the apply below, since it leaves the staged file that setcli reads.
  EXPECT_EQ(Message(run({"setportcfgcli", "Adapter_0_4_0", "1", "-f", "Tx"}).first), "Supported Mode");
  const auto set = run({"setcli", "Adapter_0_4_0"});
  // With nothing to show, the NPAR list is empty and the closing stars follow "NPAR: " on the same
  // line.
  EXPECT_EQ(set.first, kStars + "NparConfiguration:\nMode: Unknown\nReboot Required: false\n"
                                "Message: Failed, Cfg Update Error\nNPAR: " + kStars);
  EXPECT_EQ(set.second, 20);
  EXPECT_NE(readFile(s.root("/tmp/NParCfg_Adapter_0_4_0")), "") << "kept for another try";
  const auto mode = OutAndStatus({"-t", "adapter", "-s", "mode", "setcli", "Adapter_0_4_0", "Single-Function"});
  EXPECT_EQ(mode.first, kStars + "ConfigurationMode:\nReboot Required: false\nMessage: Failed, Cfg Update Error\n"
                                 "Mode: Unknown\n" + kStars);
  EXPECT_EQ(mode.second, 20);
  // The refused write left the mode alone, so a get still answers Multi-Function.
  EXPECT_EQ(OutAndStatus({"-t", "adapter", "-s", "mode", "getcli", "Adapter_0_4_0"}).first,
            kStars + "ConfigurationMode:\nMessage: Success\nMode: Multi-Function\n" + kStars);
}

TEST(NParEdgesTranscript, AKessaBoardOutOfPxModeRefusesMultiFunction) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("npar-kessa-fw.conf"));
  const auto got = OutAndStatus({"-t", "adapter", "-s", "mode", "setcli", "Adapter_0_8_0", "Multi-Function"});
  EXPECT_EQ(got.first, kStars + "ConfigurationMode:\nReboot Required: false\n"
                                "Message: Failed, Feature not supported by current Firmware\nMode: Unknown\n" + kStars);
  EXPECT_EQ(got.second, 45);
}

// Counts matches, moving on by one character each time, so overlapping ones count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// PM2 with Ethernet on function 9 (EP mode), and a one-port Kite board whose file and display
// hold only the even functions.
TEST(NParEdgesTranscript, MorrinEpModeAndAOnePortBoard) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("npar-867xx-edges.conf"));
  const V npar = {"-t", "adapter", "-s", "nparCfg"};
  auto run = [&](V words) {
    V w = npar;
    w.insert(w.end(), words.begin(), words.end());
    return OutAndStatus(w);
  };
  auto got = run({"getcli", "Adapter_0_61_0"});
  EXPECT_NE(got.first.find("\nEPMode: Enabled\n"), std::string::npos) << got.first;
  EXPECT_EQ(Count(got.first, "\nFunction Number: "), 16u);
  // Function 9 is accepted only because EP mode is on; with it off, the same board refuses it with
  // status 8.
  got = run({"setfunccfgcli", "Adapter_0_61_0", "9", "--ethernet", "Enabled"});
  EXPECT_EQ(Message(got.first), "Supported Mode");
  EXPECT_EQ(got.second, 0);

  got = run({"getcli", "Adapter_0_97_0"});
  EXPECT_EQ(Count(got.first, "\nFunction Number: "), 8u);
  // Expects 0, 2 .. 14 and no odd number. The newline after the number keeps 1 from matching the
  // line of 10.
  for (int f = 0; f < 16; ++f)
    EXPECT_EQ(got.first.find("\nFunction Number: " + std::to_string(f) + "\n") != std::string::npos, f % 2 == 0) << f;
  // Function 3 is not in this board's display, so the edit is refused as a bad parameter.
  got = run({"setfunccfgcli", "Adapter_0_97_0", "3", "--min-bw", "10"});
  EXPECT_EQ(Message(got.first), "Failed, Invalid Parameter");
  EXPECT_EQ(got.second, 6);
  run({"setfunccfgcli", "Adapter_0_97_0", "2", "--min-bw", "25"});
  const std::string file = readFile(s.root("/tmp/NParCfg_Adapter_0_97_0"));
  // One mode line, four keys for each of the 8 even functions and one port line: 1 + 32 + 1 = 34.
  EXPECT_EQ(Count(file, "\n"), 34u);
  // The underscore after the 1 keeps the keys of function 10 from matching.
  EXPECT_EQ(file.find("Part_Func_1_"), std::string::npos);
}

}  // namespace
