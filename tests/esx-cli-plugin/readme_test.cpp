// The command reference beside the program names every group and verb of the command tree,
// and nothing the tree does not have, and states the rules the commands follow; the source
// tree's documents say what the system does not do and list the fixture packages.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MainCmdsProcessor.h"

namespace {

// By group heading ("fendrocli -t adapter -s info"): the words of its leaves, and those a user
// can run (listed, or engineering commands).
struct Tree {
  std::map<std::string, std::set<std::string>> leaves, runnable;
};

void Walk(MultipleCmdsProcessor* group, const std::string& heading, Tree& tree) {
  tree.leaves[heading];
  tree.runnable[heading];
  for (CmdProcessor* child : group->GetSubCmdProcessors()) {
    if (child == nullptr) continue;
    const std::string word = child->GetCmdName().c_str();
    if (child->IsMultiple()) {  // a leaf
      tree.leaves[heading].insert(word);
      const U32 flags = child->GetCmdFlags();
      if (!child->IsHidden() && (flags == 0 || (flags & 0x01) != 0)) tree.runnable[heading].insert(word);
      continue;
    }
    const std::string option = child->GetCmdOpt().c_str();
    Walk(static_cast<MultipleCmdsProcessor*>(child), heading + " " + (option.empty() ? "" : option + " ") + word,
         tree);
  }
}

// The sections of the file. A heading is a line "fendrocli ..." at the left margin; in its
// section a verb is a line of two blanks and the verb, then its arguments; any other line at the
// left margin ends the section. A heading seen twice goes to `problems`.
std::map<std::string, std::set<std::string>> Sections(const std::string& path, std::vector<std::string>& problems) {
  std::map<std::string, std::set<std::string>> sections;
  std::ifstream in(path);
  if (!in) problems.push_back("cannot read " + path);
  std::string line;
  std::set<std::string>* section = nullptr;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      section = nullptr;
      if (line != "fendrocli" && line.compare(0, 10, "fendrocli ") != 0) continue;
      if (sections.count(line)) problems.push_back("group described twice: " + line);
      section = &sections[line];
      continue;
    }
    if (section != nullptr && line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ')
      section->insert(line.substr(2, line.find(' ', 2) - 2));
  }
  return sections;
}

TEST(ZesxcliReadme, DescribesEveryGroupAndVerbOfTheCommandTree) {
  MainCmdsProcessor* root = MainCmdsProcessor::getMainCmdsProcessor();
  OrbnStringArray none;
  ASSERT_EQ(root->Initialize(none), 0u);
  Tree tree;
  Walk(root, "fendrocli", tree);
  ASSERT_EQ(root->Uninitialize(none), 0u);
  MainCmdsProcessor::destroyMainCmdsProcessor();
  ASSERT_GT(tree.leaves.size(), 1u);

  std::vector<std::string> problems;
  const std::map<std::string, std::set<std::string>> file = Sections(ZESXCLI_README_PATH, problems);
  for (const auto& group : tree.runnable) {
    const auto described = file.find(group.first);
    if (described == file.end()) {
      problems.push_back("group not described: " + group.first);
      continue;
    }
    for (const std::string& verb : group.second)
      if (!described->second.count(verb)) problems.push_back("verb not described: " + group.first + " " + verb);
  }
  for (const auto& section : file) {
    const auto group = tree.leaves.find(section.first);
    if (group == tree.leaves.end()) {
      problems.push_back("no such group: " + section.first);
      continue;
    }
    for (const std::string& verb : section.second)
      if (!group->second.count(verb)) problems.push_back("no such verb: " + section.first + " " + verb);
  }
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
}

// A text with every run of blanks and line breaks made one blank: a rule reads the same
// however the file's lines wrap it.
std::string Flat(const std::string& path) {
  std::ifstream in(path);
  std::string out, word;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

// The rules the reference states are the system's own: the storage protocols a port takes,
// what a layout change resets, what an 864xx package removes, what the prompt's log copies,
// the staging files' bound; and the source tree's documents say what the system does not do
// and list every package of the fixture folder.
TEST(ZesxcliReadme, StatesTheRulesTheCommandsFollow) {
  const std::string ref = Flat(ZESXCLI_README_PATH);
  ASSERT_FALSE(ref.empty());
  for (const char* said : {
           "so one FCoE and one iSCSI function may share a port",
           "iSCSI is refused while the port's first FCoE-capable function has FCoE in the staging file",
           "a partitioned adapter becomes single-function, every port's default protocol becomes Ethernet",
           "the DCBX mode, KeenAN, the boot agent's link speed",
           "enabling iSCSI or FCoE checks the port's weights at the edit already",
           "the Bootcode, Bootcode2 and NCSI versions are no longer listed",
           "A command's result (its text or XML) is not copied",
           "(4,194,304 bytes, that size included)",
       })
    EXPECT_NE(ref.find(said), std::string::npos) << said;
  EXPECT_EQ(ref.find("at most one storage protocol"), std::string::npos) << "a port takes one FCoE and one iSCSI function";

  const std::string readme = Flat(std::string(ZV_SOURCE_TREE) + "/README.md");
  for (const char* said : {"## What it does not do", "no registration as an esxcli plug-in", "No real adapter or driver",
                           "zvsim-ctl set vmnic2 mtu=9000", "keep the functions the host description gives",
                           "the folders on its way may be"})
    EXPECT_NE(readme.find(said), std::string::npos) << said;

  const std::string fixtures = std::string(ZV_SOURCE_TREE) + "/tests/fixtures/fwupg";
  const std::string table = Flat(fixtures + "/README.md");
  for (const auto& e : std::filesystem::directory_iterator(fixtures)) {
    const std::string name = e.path().filename().string();
    for (const char* kind : {".wbi.gz", ".pldm.gz"}) {
      const size_t n = strlen(kind);
      if (name.size() > n && name.compare(name.size() - n, n, kind) == 0)
        EXPECT_NE(table.find("`" + name.substr(0, name.size() - 3) + "`"), std::string::npos) << name;
    }
  }
}

}  // namespace
