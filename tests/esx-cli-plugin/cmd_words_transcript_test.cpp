// Every verb of every tree checks every word before it reads or writes anything: an invented
// option, a word after its last argument and a second name/value pair are refused with 6,
// the word on standard error, and the host is left byte for byte as it was. The verbs are
// taken from the command tree itself, so a new verb is in the table without being added.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "MainCmdsProcessor.h"
#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;
using V = std::vector<std::string>;

struct Verb {
  V words;             // the words that select it, the verb last
  unsigned arguments;  // how many it takes before its options
};

void Walk(MultipleCmdsProcessor* group, const V& prefix, std::vector<Verb>& verbs) {
  for (CmdProcessor* child : group->GetSubCmdProcessors()) {
    if (child == nullptr) continue;
    V words = prefix;
    if (!child->GetCmdOpt().empty()) words.push_back(child->GetCmdOpt().c_str());
    words.push_back(child->GetCmdName().c_str());
    if (!child->IsMultiple()) {
      Walk(static_cast<MultipleCmdsProcessor*>(child), words, verbs);
      continue;
    }
    // The built-in commands of the root check their own words (q and version answer 4).
    if (prefix.empty()) continue;
    ASSERT_NE(child->GetCmdWords(), nullptr) << "a verb without its words: " << words.back();
    verbs.push_back({words, child->GetCmdWords()->arguments});
  }
}

std::vector<Verb> AllVerbs() {
  MainCmdsProcessor* root = MainCmdsProcessor::getMainCmdsProcessor();
  OrbnStringArray none;
  root->Initialize(none);
  std::vector<Verb> verbs;
  Walk(root, {}, verbs);
  root->Uninitialize(none);
  MainCmdsProcessor::destroyMainCmdsProcessor();
  return verbs;
}

// Arguments the verb would take: a listed identifier of its tree, then the words that make
// the command one that would run.
V Arguments(const Verb& v) {
  const std::string tree = v.words[1], verb = v.words.back();
  auto has = [&](const std::string& w) {
    for (const std::string& x : v.words)
      if (x == w) return true;
    return false;
  };
  std::string id = tree == "adapter" ? "Adapter_0_59_0" : tree == "port" ? "Port_0_59_0_0" : tree == "nic" ? "vmnic2" : "";
  if (tree == "fcoe")
    id = has("lun")      ? "VNPort_10-00-02-7A-11-3B-00-03_Target_21-00-00-11-22-33-44-66_LUN_0"
         : has("target") ? "VNPort_10-00-02-7A-11-3B-00-03_Target_21-00-00-11-22-33-44-66"
         : has("vnport") ? "VNPort_10-00-02-7A-11-3B-00-03"
                         : "FCoE_20-00-02-7A-11-3B-00-03";
  if (tree == "iscsi")
    id = has("lun")      ? "Portal_192.0.2.30_Target_SID_21474836481_LUN_0"
         : has("target") ? "Portal_192.0.2.30_Target_SID_21474836481"
         : has("portal") ? "Portal_192.0.2.30"
                         : "iSCSI_02:7A:11:3B:00:02";
  V args;
  if (v.arguments > 0) args.push_back(id);
  if (v.arguments == 3) {
    const V pair = has("advParams") ? V{"JumboPacket", "2000"}
                   : has("portmode") ? V{"PortMode", "2x25"}
                   : has("diag")     ? V{"EEPROM", "1"}
                                     : V{"RoCE", "2"};
    args.insert(args.end(), pair.begin(), pair.end());
  } else if (v.arguments == 2) {
    args.push_back(verb.rfind("update", 0) == 0 ? "/tmp/k25.wbi" : has("mode") ? "Multi-Function" : "0");
  }
  return args;
}

// Every regular file of the host folder but the program's debug log, by path.
void Snapshot(const std::string& dir, const std::string& skip, std::map<std::string, std::string>& files) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      Snapshot(path, skip, files);
    else if (S_ISREG(st.st_mode) && path != skip)
      files[path] = readFile(path);
  }
  closedir(d);
}

// About 300 runs of the program, some 40 s under the sanitizers: each case is its own run, as
// its status is read from the run's debug log.
TEST(CmdWords, EveryVerbRefusesAWordItDoesNotTake) {
  zvsim::Session s;
  const std::vector<Verb> verbs = AllVerbs();
  ASSERT_GT(verbs.size(), 100u);
  const std::string log = s.root("/var/tmp/fendrocli.log");
  std::map<std::string, std::string> before, after;
  Out({"-t", "adapter", "listcli"});  // the host's first run leaves its own files
  Snapshot(s.dir(), log, before);
  for (const Verb& v : verbs) {
    const V args = Arguments(v);
    // An invented option, a word after the last argument, and for a verb of a name and its
    // value a second pair.
    std::vector<std::pair<V, std::string>> cases = {{{"--zz-invented", "1"}, "--zz-invented"}, {{"stray"}, "stray"}};
    if (v.arguments == 3) cases.push_back({{"DCBXMode", "IEEE"}, "DCBXMode"});
    for (const auto& c : cases) {
      V line = v.words;
      line.insert(line.end(), args.begin(), args.end());
      line.insert(line.end(), c.first.begin(), c.first.end());
      std::string shown;
      for (const std::string& w : line) shown += w + " ";
      SCOPED_TRACE(shown);
      unlink(log.c_str());
      const RunResult r = runFendrocli(line, "", {"DEBUG_LEVEL=1"});
      EXPECT_NE(readFile(log).find("main: Program Exit Code: (6)"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find("fendrocli: " + c.second + ": "), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find("Success"), std::string::npos) << r.out;
    }
  }
  unlink(log.c_str());
  Snapshot(s.dir(), log, after);
  for (const auto& f : before) {
    const auto now = after.find(f.first);
    EXPECT_TRUE(now != after.end() && now->second == f.second) << "changed: " << f.first;
  }
  for (const auto& f : after) EXPECT_TRUE(before.count(f.first)) << "made: " << f.first;
}

// The words of a line, then one more (which may hold a blank or be empty).
V With(V words, const std::string& last) {
  words.push_back(last);
  return words;
}

// Numbers are read whole in every verb, an empty option value is a missing one, and every
// refusal says on standard error what it lacks; nothing is written by any of them.
TEST(CmdWords, NumberFormsAndMessagesThatSayWhy) {
  zvsim::Session s;
  struct Case {
    V line;
    int status;
    std::string err;  // on standard error
    std::string out;  // in the answer
  };
  const std::string nic = "-t nic -s advParams setcli vmnic2 ";
  const std::vector<Case> cases = {
      // Numbers in the form of every other verb: no sign, no blank, read whole, within 32 bits.
      {Split(nic + "ReceiveBuffer 4294967360"), 6, "4294967360: ReceiveBuffer takes a whole number from 64 to 4078",
       "Message: Failed, Invalid parameter\n"},
      {Split(nic + "JumboPacket 1500x"), 6, "1500x: JumboPacket takes a whole number", "Failed, Invalid parameter"},
      {With(Split(nic + "TransmitBuffer"), " 64"), 6, ": TransmitBuffer takes a whole number", "Failed, Invalid parameter"},
      {Split(nic + "TransmitBuffer +64"), 6, "+64: TransmitBuffer takes", "Failed, Invalid parameter"},
      {Split(nic + "JumboPacket 9001"), 6, "JumboPacket takes a whole number from 1500 to 9000 in steps of 500",
       "Failed, Invalid parameter"},
      {Split(nic + "FlowControl Sometimes"), 6, "FlowControl takes one of Autoneg_Tx/Rx_Enable,", "Failed, Invalid"},
      {Split("-t port -d diag testcli Port_0_4_0_0 LED 1x -l 5"), 6, "1x: the count must be a number from 1 to 255",
       "Message: Failed, Invalid Parameter\n"},
      {Split("-t port -d diag testcli Port_0_4_0_0 LED 1 -l 5x"), 6,
       "5x: --led-interval must be a number from 5 to 100", "Failed, Invalid Parameter"},
      {Split("-t adapter -s info getcli Adapter_0_4_4294967296"), 6, "a number of the identifier is past 32 bits",
       "Failed, Invalid parameter"},
      // An empty value is a missing value.
      {With(Split("-t adapter -s sriov setFilecli Adapter_0_4_0 -n"), ""), 6, "-n: the option has no value",
       "Failed, Invalid parameter"},
      {With(Split("-t adapter -s mode setcli Adapter_0_4_0 Multi-Function -e"), ""), 6, "-e: the option has no value",
       "Failed, Invalid parameter"},
      {Split("-t adapter -s mode setcli Adapter_0_59_0 Multi-Function -e Maybe"), 6,
       "Maybe: --ep-mode takes Enabled or Disabled", "Failed, Invalid parameter"},
      // The 864xx refuses the protocols it has no default for, as the 867xx does.
      {Split("-t adapter -s defCfg setFilecli Adapter_0_7_0 0 --iwarp Enabled"), 35,
       "--iwarp: this adapter takes no Iwarp default protocol", "Failed, Feature Not Supported"},
      {Split("-t adapter -s defCfg setFilecli Adapter_0_7_0 0 --roce Enabled"), 35, "--roce: ", "Not Supported"},
      // Limits and forms named.
      {Split("-t adapter -s nparCfg setfunccfgcli Adapter_0_4_0 1 --min-bw 130"), 6,
       "130: --min-bw takes a whole percentage from 0 to 100", "Failed, Invalid Parameter"},
      {Split("-t port -b wbabootcfg setcli Port_0_4_0_0 --vlan-id 5000"), 6, "vlan-id=5000 is not a number from 0 to 1023",
       "Failed, Invalid Parameter"},
      {Split("-t port -b iscsibootcfg867xx setinitparamscli Port_0_59_0_0 -a 2001:db8::1"), 6,
       "2001:db8::1: --ip-address takes a whole IPv4 address", "Failed, Invalid Parameter"},
      // Mistyped words named.
      {Split("-t adapter -s nparCfg gtcli Adapter_0_4_0"), 7, "gtcli: no command of that name here", "Unknown command"},
      {Split("-t port -s diag testcli Port_0_4_0_0 EEPROM 1"), 7, "-s diag: no group of that name here", "Unknown command"},
      // "?" shows the options.
      {Split("-t adapter -s sriov setFilecli ?"), 0, "",
       "  setFilecli <adapter-id> [--sriov|-o <value>] [--number-of-vfs|-v <value>] [--pf-number|-n <value>]\r\n"},
      {Split("-t port -s linkSettings setcli ?"), 0, "", "  setcli <port-id> <name> <value>"},
      // A port the adapter does not have, and an adapter without ports, named as such.
      {Split("-t port -s info getcli Port_0_3_0_7"), 21, "no such port: the adapter's ports are Port_0_3_0_0, Port_0_3_0_1",
       "Failed, Adapter not found"},
      {Split("-t port -s linkSettings getcli Port_0_96_0_0"), 21, "the adapter at 0:96:0 has storage functions only",
       "Failed, Adapter not found"},
      // What the Parts answer for an adapter without the feature.
      {Split("-t adapter -s qinq getcli Adapter_0_6_0"), 35, "the adapter's NVM holds no QinQ table",
       "Message: Failed, Feature Not Supported\n"},
      {Split("-t adapter -s vpd getcli Adapter_0_96_0"), 35, "storage functions only", "Message: Failed, VPD not present\n"},
      {Split("-t nic -s advParams getcli vmnic30"), 0, "vmnic30: every parameter of an 867xx function is read-only",
       "Name: FECMode\n"},
  };
  const std::string log = s.root("/var/tmp/fendrocli.log");
  // Some rows read the adapters (and those reads are journaled): what must stay is what a
  // write would change, the adapters' state and the staging files.
  auto written = [&](std::map<std::string, std::string>& files) {
    files.clear();
    Snapshot(s.dir() + "/state", "", files);
    std::map<std::string, std::string> staged;
    Snapshot(s.root("/tmp"), "", staged);
    for (const auto& f : staged)
      if (f.first.find("/APILog") == std::string::npos) files.insert(f);
  };
  std::map<std::string, std::string> before, after;
  Out({"-t", "adapter", "listcli"});
  written(before);
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& w : c.line) shown += "'" + w + "' ";
    SCOPED_TRACE(shown);
    unlink(log.c_str());
    const RunResult r = runFendrocli(c.line, "", {"DEBUG_LEVEL=1"});
    EXPECT_NE(readFile(log).find("main: Program Exit Code: (" + std::to_string(c.status) + ")"), std::string::npos);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    if (!c.err.empty()) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
  written(after);
  for (const auto& f : before) {
    const auto now = after.find(f.first);
    EXPECT_TRUE(now != after.end() && now->second == f.second) << "changed: " << f.first;
  }
  for (const auto& f : after) EXPECT_TRUE(before.count(f.first)) << "made: " << f.first;
}

}  // namespace
