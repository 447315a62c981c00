// The command reference beside the program names every group and verb of the command tree,
// and nothing the tree does not have.
#include <gtest/gtest.h>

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

}  // namespace
