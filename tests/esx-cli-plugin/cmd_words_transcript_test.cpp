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

}  // namespace
