// Matching and running nodes of a small fixture tree (not the product's groups).
#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "CmdProcessor.h"

namespace {

// A group that owns its children through `owned`, while the sub-command list it shares with the
// base class holds only raw pointers to them. A child must therefore not outlive its group.
class Group : public MultipleCmdsProcessor {
 public:
  Group(MultipleCmdsProcessor* parent, const char* name, const char* option)
      : MultipleCmdsProcessor(parent, name, option, "a group", false, 0, 0) {}
  // Returns the node with its own type, so a nested group can be filled further. The order of
  // calls is the order of the children, which the help test relies on.
  template <class T>
  T* Add(T* node) {
    owned.emplace_back(node);
    GetSubCmdProcessors().push_back(node);
    return node;
  }
  std::vector<std::unique_ptr<CmdProcessor>> owned;
};

// Trace of the handlers' calls. The handlers are plain functions without state of their own, so
// they report here and take their results from the globals below.
std::vector<std::string> g_calls;
U32 g_doStatus = 0;
U32 g_initStatus = 0;
// The two switches read in opposite ways: 0 means applicable, while a nonzero value means visible.
U32 g_applicable = 0;
U32 g_visible = 1;

U32 Init(MultipleCmdsProcessor*, OrbnStringArray&) {
  g_calls.push_back("init");
  return g_initStatus;
}
U32 Uninit(MultipleCmdsProcessor*, OrbnStringArray&) {
  g_calls.push_back("uninit");
  return 0;
}
U32 Applicable(MultipleCmdsProcessor*, OrbnStringArray&) { return g_applicable; }
// Records how many words are left once the command is addressed, so {"a", "?"} gives "do:2".
U32 Do(MultipleCmdsProcessor*, OrbnStringArray& args) {
  g_calls.push_back("do:" + std::to_string(args.size()));
  return g_doStatus;
}
U32 Usage(MultipleCmdsProcessor*, OrbnStringArray&, U32 id) {
  g_calls.push_back("usage:" + std::to_string(id));
  return 0;
}
U32 Visible(MultipleCmdsProcessor*, OrbnStringArray&) { return g_visible; }

// The usage id is fixed at 9, the number that the trace shows as "usage:9".
CmdProcessor* Leaf(Group* g, const char* name, const char* option = "", U32 flags = 0,
                   bool hidden = false) {
  return g->Add(new CmdProcessor(g, name, option, std::string(name) + " desc", hidden, 9, flags, Do, Usage));
}

// Children keep the address of `root` as their parent, so a Tree must stay where it was built.
// "after" follows "grp" on purpose: matching has to go on past a group that yielded nothing.
struct Tree {
  Group root{nullptr, "root", ""};
  Group* grp;
  Group* sub;
  Tree() {
    Leaf(&root, "list");
    grp = root.Add(new Group(&root, "grp", "-t"));
    Leaf(grp, "show");
    sub = grp->Add(new Group(grp, "sub", "-s"));
    Leaf(sub, "deep");
    Leaf(&root, "after");
    Leaf(&root, "opt", "-o");
    Leaf(&root, "eng", "", 1);
    Leaf(&root, "never", "", 2);
    Leaf(&root, "secret", "", 0, true);
    // Takes the longer constructor, which has no hidden argument here: a callback decides at run
    // time whether the node is shown.
    root.Add(new CmdProcessor(&root, "shy", "", "shy desc", 9, 0, nullptr, nullptr, nullptr, Do,
                              Usage, nullptr, Visible));
  }
};

class CmdTree : public testing::Test {
 protected:
  void SetUp() override {
    g_uFlags = 0;
    g_calls.clear();
    g_doStatus = g_initStatus = g_applicable = 0;
    g_visible = 1;
  }
  // The flags belong to the program, not to the fixture, so they are cleared afterwards too, for
  // tests that do not run SetUp.
  void TearDown() override { g_uFlags = 0; }
  Tree tree;
};

TEST_F(CmdTree, MatchingConsumesTheAddressingWords) {
  struct Case {
    std::vector<std::string> words;
    bool cmdline;
    const char* leaf;  // null: nothing addressed
    std::vector<std::string> left;
  };
  // On the command line a node with an option needs the adjacent pair, in either case and at any
  // position: "show -T GRP" loses the pair and then matches "show". At the prompt the name alone
  // will do, so "opt" matches there but not on the command line. A leaf must be the first word
  // left, hence "x list" finds nothing.
  const std::vector<Case> cases = {
      {{"list"}, false, "list", {}},
      {{"LIST", "x"}, false, "list", {"x"}},
      {{"x", "list"}, false, nullptr, {}},
      {{"-t", "grp", "show"}, true, "show", {}},
      {{"show", "-T", "GRP"}, true, "show", {}},
      {{"show", "-t", "grp"}, false, "show", {}},
      {{"-t", "grp", "-s", "sub", "deep", "a"}, true, "deep", {"a"}},
      {{"-t", "x", "grp", "show"}, true, nullptr, {}},
      {{"show", "-t"}, true, nullptr, {}},
      {{"grp"}, false, nullptr, {}},
      {{"-t", "grp"}, true, nullptr, {}},
      // The pair stays consumed when nothing below the group matched.
      {{"-t", "grp", "after", "z"}, true, "after", {"z"}},
      {{"-o", "opt"}, true, "opt", {}},
      {{"opt"}, false, "opt", {}},
      {{"opt"}, true, nullptr, {}},
      {{"secret"}, false, "secret", {}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& w : c.words) label += w + " ";
    SCOPED_TRACE(label + (c.cmdline ? "(command line)" : "(prompt)"));
    g_uFlags = c.cmdline ? U32(PROG_FLAG_CMDLINE) : 0u;
    // Matching removes words from its argument, so each case works on its own copy.
    OrbnStringArray args(c.words.begin(), c.words.end());
    CmdProcessor* hit = tree.root.GetCmdProcessor(&tree.root, args);
    // The remaining words are not compared after a miss, because a group may already have taken
    // its pair.
    if (c.leaf == nullptr) {
      EXPECT_EQ(hit, nullptr);
      continue;
    }
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetCmdName(), c.leaf);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.end()), c.left);
  }
}

TEST_F(CmdTree, NotApplicableNodesAreInvisibleToMatching) {
  Group g(nullptr, "g", "");
  g.Add(new CmdProcessor(&g, "x", "", "d", false, 1, 0, nullptr, nullptr, Applicable, Do, Usage, nullptr));
  g_applicable = 1;
  OrbnStringArray args{"x"};
  EXPECT_EQ(g.GetCmdProcessor(&g, args), nullptr);
  g_applicable = 0;
  // The same `args` serves again, so this also needs the earlier miss to have left "x" in place.
  EXPECT_NE(g.GetCmdProcessor(&g, args), nullptr);
}

TEST(IsCommandInArgs, FindsAdjacentPairAnywhere) {
  // Starts at a value no call here should give, so an index left unwritten shows up.
  int at = 5;
  EXPECT_TRUE(IsCommandInArgs({"a", "-t", "x"}, "-t", "X", at));
  EXPECT_EQ(at, 1);
  EXPECT_FALSE(IsCommandInArgs({"x", "-t"}, "-t", "x", at));
  EXPECT_EQ(at, -1);
  // The first "-t" is followed by another "-t", so the search has to move on to the pair at 1.
  EXPECT_TRUE(IsCommandInArgs({"-t", "-t", "x"}, "-t", "x", at));
  EXPECT_EQ(at, 1);
  // With an empty option the name is looked for alone.
  EXPECT_TRUE(IsCommandInArgs({"a", "b"}, "", "B", at));
  EXPECT_EQ(at, 1);
}

TEST_F(CmdTree, InvokeRunsInItsOrder) {
  struct Case {
    U32 initStatus, doStatus, flags;
    bool eng;
    std::vector<std::string> args;
    U32 result;
    std::vector<std::string> calls;
  };
  // Uninit follows even a failed init, whose status 3 becomes the result. Statuses 4, 5 and 6 add
  // the usage, 7 does not. "?" asks for usage only as the first word. Flag 1 runs the command only
  // in ENG mode and flag 2 not even then, yet both refusals return 0.
  const std::vector<Case> cases = {
      {0, 0, 0, false, {}, 0, {"init", "do:0", "uninit"}},
      {0, 4, 0, false, {"a"}, 4, {"init", "do:1", "usage:9", "uninit"}},
      {0, 5, 0, false, {}, 5, {"init", "do:0", "usage:9", "uninit"}},
      {0, 6, 0, false, {}, 6, {"init", "do:0", "usage:9", "uninit"}},
      {0, 7, 0, false, {}, 7, {"init", "do:0", "uninit"}},
      {0, 0, 0, false, {"?", "a"}, 0, {"init", "usage:9", "uninit"}},
      {0, 0, 0, false, {"a", "?"}, 0, {"init", "do:2", "uninit"}},
      {3, 0, 0, false, {}, 3, {"init", "uninit"}},
      {0, 0, 1, false, {}, 0, {"init", "uninit"}},
      {0, 0, 1, true, {}, 0, {"init", "do:0", "uninit"}},
      {0, 0, 2, true, {}, 0, {"init", "uninit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("do " + std::to_string(c.doStatus) + " flags " + std::to_string(c.flags));
    Group g(nullptr, "g", "");
    CmdProcessor* leaf = g.Add(new CmdProcessor(&g, "x", "", "d", false, 9, c.flags, Init, Uninit,
                                                nullptr, Do, Usage, nullptr));
    g_calls.clear();
    g_initStatus = c.initStatus;
    g_doStatus = c.doStatus;
    g_uFlags = c.eng ? U32(PROG_FLAG_ENG) : 0u;
    OrbnStringArray args(c.args.begin(), c.args.end());
    EXPECT_EQ(g.InvokeCmdProcessor(&g, leaf, args), c.result);
    EXPECT_EQ(g_calls, c.calls);
  }
  Group g(nullptr, "g", "");
  OrbnStringArray none;
  EXPECT_EQ(g.InvokeCmdProcessor(&g, nullptr, none), 7u);
  CmdProcessor* leaf = g.Add(new CmdProcessor(&g, "x", "", "d", false, 9, 0, Init, Uninit,
                                              Applicable, Do, Usage, nullptr));
  g_calls.clear();
  g_applicable = 1;
  // Applicability is checked before init, so nothing is traced, not even uninit.
  EXPECT_EQ(g.InvokeCmdProcessor(&g, leaf, none), 7u);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(CmdTree, HelpListsVisiblePermittedChildren) {
  // The flush before the capture keeps earlier buffered output out of the listing.
  auto listing = [&] {
    fflush(stdout);
    testing::internal::CaptureStdout();
    OrbnStringArray none;
    EXPECT_EQ(tree.root.CmdHelp(none), 0u);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  };
  // Only direct children appear, in the order they were added, with names padded to 12 columns.
  // "secret" is hidden here although it can still be matched.
  EXPECT_EQ(listing(),
            "list        : list desc\r\n"
            "grp         : a group\r\n"
            "after       : after desc\r\n"
            "opt         : opt desc\r\n"
            "shy         : shy desc\r\n");
  g_uFlags = PROG_FLAG_ENG;
  g_visible = 0;
  const std::string eng = listing();
  EXPECT_NE(eng.find("eng         : eng desc\r\n"), std::string::npos);
  EXPECT_EQ(eng.find("shy"), std::string::npos);
  EXPECT_EQ(eng.find("never"), std::string::npos);
  EXPECT_EQ(eng.find("secret"), std::string::npos);
}

// The second argument of EXPECT_DEATH is a pattern for the dying process's error output, so each
// message must contain that word.
TEST(CmdTreeDeath, GroupRunAsCommandStops) {
  Group g(nullptr, "g", "");
  OrbnStringArray none;
  EXPECT_DEATH(g.DoCmd(none), "group");
  CmdProcessor bare(&g, "x", "", "d", false, 0, 0);
  EXPECT_DEATH(bare.DoCmd(none), "handler");
}

}  // namespace
