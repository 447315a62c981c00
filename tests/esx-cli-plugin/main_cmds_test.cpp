// Splitting prompt lines into words, and the host reference the root takes.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "MainCmdsProcessor.h"
#include "XmHost.h"
#include "XmHostImp.h"

namespace {

// Covers what the prompt stands on: a splitter that turns one line into an argv block, a
// reference-counted host shared through GetXmHost, and the root command processor that builds and
// tears down the command groups. Host and root are process-wide, so the tests that make them also
// destroy them and leave nothing behind for the next one. The lifecycle test takes the root
// through its order: get, Initialize, use, Uninitialize, destroy.
TEST(ParseCommandLineToArgv, SplitsLikeTheShell) {
  const struct {
    const char* line;
    bool ok;
    std::vector<std::string> words;
  } cases[] = {
      {"", true, {}},
      {" \t\r\n ", true, {}},
      {"-t adapter  list", true, {"-t", "adapter", "list"}},
      {"a\tb\rc\nd", true, {"a", "b", "c", "d"}},
      {"x\"a b\"y z", true, {"xa by", "z"}},
      {"\"\" a \"\"", true, {"", "a", ""}},
      {"a\\\" b\"", true, {"a\\ b"}},
      {"\"open", false, {}},
      {"a \"b", false, {}},
      {"a\"\"b", true, {"ab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    int argc = -1;
    char** argv = ParseCommandLineToArgv(c.line, argc);
    if (!c.ok) {
      // An unclosed quote fails the whole line: the words before it are not returned and there is
      // nothing to free.
      EXPECT_EQ(argv, nullptr);
      continue;
    }
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> got(argv, argv + argc);
    EXPECT_EQ(got, c.words);
    // The array ends with a null pointer as main's argv does, so even an empty line gives a block
    // with one entry.
    EXPECT_EQ(argv[argc], nullptr);
    free(argv);
  }
}

TEST(ParseCommandLineToArgv, WorstCaseWordCountFitsItsBlock) {
  // One-letter words with single blanks pack the most unquoted words into a line: 9 characters
  // give 5 words, and the array needs a sixth entry for the closing null.
  for (const std::string& line : {std::string("a a a a a"), std::string("\"\" \"\" \"\""), std::string(999, 'x')}) {
    int argc = 0;
    char** argv = ParseCommandLineToArgv(line.c_str(), argc);
    ASSERT_NE(argv, nullptr);
    free(argv);  // ASan reports any write past the block
  }
}

TEST(XmHostSingleton, CountsReferencesAndRefreshesOnce) {
  {
    VrnAutoRefCountObjPtr<XmHost> a = GetXmHost();
    ASSERT_FALSE(a.IsEmpty());
    EXPECT_EQ(a->GetRefCount(), 1u);
    VrnAutoRefCountObjPtr<XmHost> b = GetXmHost();
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->GetRefCount(), 2u);
    b = a;  // the same object: no change
    EXPECT_EQ(a->GetRefCount(), 2u);
    VrnAutoRefCountObjPtr<XmHost> empty;
    EXPECT_TRUE(empty.IsEmpty());
    b = empty;
    EXPECT_EQ(a->GetRefCount(), 1u);
  }
  VrnAutoRefCountObjPtr<XmHost> c = GetXmHost();
  EXPECT_EQ(c->GetRefCount(), 1u);  // holders that let go released their count
  EXPECT_EQ(c->GetObjType(), eXmHost);
  // The last holder lets go before the destroy, so no smart pointer is left on a destroyed host.
  c = static_cast<XmHost*>(nullptr);
  DestroyXmHost();
  DestroyXmHost();  // nothing left: does nothing
  VrnAutoRefCountObjPtr<XmHost> d = GetXmHost();
  EXPECT_EQ(d->GetRefCount(), 1u);
  d = static_cast<XmHost*>(nullptr);
  DestroyXmHost();
}

// The root builds its groups before any command, but not the host: the first command that
// needs it does. It tears both down again; deleting the root closes the log copy.
TEST(MainCmdsLifecycle, InitializeUninitializeAndDestroy) {
  MainCmdsProcessor* root = MainCmdsProcessor::getMainCmdsProcessor();
  EXPECT_EQ(MainCmdsProcessor::getMainCmdsProcessor(), root);
  OrbnStringArray none;
  ASSERT_EQ(root->Initialize(none), 0u);
  EXPECT_EQ(GetXmHostIfExists(), nullptr);
  // GetXmHost makes the host where GetXmHostIfExists just looks; the temporary drops its reference
  // at the end of the statement, before Uninitialize.
  EXPECT_FALSE(GetXmHost().IsEmpty());
  ASSERT_NE(MainCmdsProcessor::mpAdapterCmdsProcessor, nullptr);
  std::vector<std::string> words;
  for (CmdProcessor* c : root->GetSubCmdProcessors()) {
    ASSERT_NE(c, nullptr);
    words.push_back(c->GetCmdOpt().empty() ? c->GetCmdName().c_str()
                                           : std::string(c->GetCmdOpt().c_str()) + " " + c->GetCmdName().c_str());
  }
  EXPECT_EQ(words, (std::vector<std::string>{"q", "log", "version", "help", "?", "/h", "/help", "/?",
                                             "-t adapter", "-t port", "-t nic", "-t fcoe", "-t iscsi"}));
  EXPECT_EQ(root->Uninitialize(none), 0u);
  EXPECT_EQ(GetXmHostIfExists(), nullptr);
  EXPECT_EQ(MainCmdsProcessor::mpAdapterCmdsProcessor, nullptr);
  EXPECT_EQ(MainCmdsProcessor::mpISCSICmdsProcessor, nullptr);
  // A duplicate of standard output gives the destroy a real descriptor to close, while descriptor
  // 1 stays open.
  g_hLogFile = dup(1);
  ASSERT_GE(g_hLogFile, 0);
  MainCmdsProcessor::destroyMainCmdsProcessor();
  EXPECT_EQ(g_hLogFile, -1);
}

// Usage texts by command id; the root's own usage is never reached by dispatch.
TEST(MainCmdsUsage, TextsByIdAndTheRootsOwn) {
  const struct {
    U32 id;
    U32 status;
    const char* text;
  } cases[] = {
      {1, 0, "Usage: q\r\n    return to the parent prompt.\r\n"},
      {3, 0, "Usage: version\r\n    display version of this program.\r\n"},
      {4, 2, ""},
      {0xFFFFFFFFu, 2, ""},
  };
  OrbnStringArray none;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Empties stdio's buffer first; text left from earlier output would otherwise be flushed into
    // the capture.
    fflush(stdout);
    testing::internal::CaptureStdout();
    EXPECT_EQ(MainCmdsProcessor::Usage(nullptr, none, c.id), c.status);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
  }
  MainCmdsProcessor* root = MainCmdsProcessor::getMainCmdsProcessor();
  fflush(stdout);
  testing::internal::CaptureStdout();
  EXPECT_EQ(root->PrintUsage(none, 0), 0u);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Usage: legacy\r\n    legacy commands are supported in this mode.\r\n");
  MainCmdsProcessor::destroyMainCmdsProcessor();
}

}  // namespace
