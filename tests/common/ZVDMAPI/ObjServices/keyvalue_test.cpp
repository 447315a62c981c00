// Key=value text files: reading back, replacing or adding one key, inserting after a
// section, and the refusal of files that are not plain files of our own.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "XmUtility.h"
#include "test_root.h"

namespace {

// A host path under the simulated /tmp holding the given text.
std::string Staged(const std::string& name, const std::string& text) {
  // Takes and returns the simulated path, which is what the utility is called with; rootPath turns
  // it into the real location for the test's own file calls. Binary mode keeps "\r\n" as written.
  // The unnamed stream is closed at the end of its statement, so the text is on disk before the
  // mode is set.
  const std::string host = "/tmp/" + name;
  std::ofstream(zvtest::rootPath(host), std::ios::binary) << text;
  chmod(zvtest::rootPath(host).c_str(), 0600);
  return host;
}

std::string Content(const std::string& host) { return zvtest::readFile(zvtest::rootPath(host)); }

// Folds the return code and the value into one string: the value when the call returns 1,
// otherwise the code in angle brackets. An entry that is present but empty gives "", while a
// missing one gives "<0>". The size must not exceed 512, the length of the local buffer.
std::string Read(const std::string& host, const char* key, size_t size = 512, int* rc = nullptr) {
  char value[512];
  // The fill makes an empty result count only if the call itself wrote the terminator.
  memset(value, 'x', sizeof value);
  const int r = XmUtility::read_key_value(host.c_str(), key, value, size, '=');
  if (rc) *rc = r;
  return r == 1 ? std::string(value) : std::string("<") + std::to_string(r) + ">";
}

TEST(ReadKeyValue, FindsTheFirstLiveLineIgnoringCaseBlanksAndComments) {
  // For "MODE" the commented first line is passed over and the second gives "NPAR", without its
  // blanks, trailing comment or carriage return; "mode=second" comes too late. Key and value both
  // end at their first blank, so "Two" finds "Two words=w" and "Blank" yields "a". A line without
  // the separator counts as no entry.
  const std::string f = Staged("kv_read",
                               "# Mode=commented\n"
                               "   Mode  =  NPAR  # trailing comment\r\n"
                               "mode=second\n"
                               "Empty=\n"
                               "NoSeparatorHere\n"
                               "Two words=w\n"
                               "Blank=a b\n");
  struct Case {
    const char* key;
    std::string value;
  } cases[] = {
      {"MODE", "NPAR"},     {"empty", ""},     {"NoSeparatorHere", "<0>"},
      {"Two", "w"},         {"Blank", "a"},    {"absent", "<0>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(f, c.key), c.value) << c.key;
  const std::string onlyComment = Staged("kv_comment", "#Key=1\n  # Key=2\n");
  EXPECT_EQ(Read(onlyComment, "Key"), "<0>");
}

// A staged key is taken whole: another number, a leading zero, a number past 32 bits or
// text joined to either end of it is another key.
TEST(ReadKeyValue, AStagedKeyIsTakenOnlyWhole) {
  // 4294967300 is 2^32 + 4, so a number parsed into 32 bits would wrap to 4 and wrongly match
  // Part_Func_4.
  const std::string f = Staged("kv_keys",
                               "Part_Func_04_Cfg_Flags=1\n"
                               "Part_Func_4x_Cfg_Flags=2\n"
                               "Part_Func_4_Cfg_FlagsX=3\n"
                               "Part_Func_4294967300_Cfg_Flags=4\n"
                               "xPart_Func_4_Cfg_Flags=5\n"
                               "Part_Func_14_Cfg_Flags=6\n");
  // Here 1 is the start of the staged 14, and "Flag" is the start of "Flags", so a comparison by
  // prefix would fail this loop.
  for (const char* key : {"Part_Func_4_Cfg_Flags", "Part_Func_1_Cfg_Flags", "Part_Func_4_Cfg_Flag"})
    EXPECT_EQ(Read(f, key), "<0>") << key;
  EXPECT_EQ(Read(f, "Part_Func_14_Cfg_Flags"), "6");
  EXPECT_EQ(Read(f, "part_func_04_cfg_flags"), "1");
}

TEST(ReadKeyValue, CutsLongValuesAndSplitsLongLines) {
  // The 1022 letters fill one piece of the long line, so "Split=yes" begins the next piece and is
  // looked at as if it were a line of its own.
  const std::string f = Staged("kv_long", "K=" + std::string(40, 'v') + "\n" + std::string(1022, 'p') +
                                              "Split=yes\n");
  // Eight bytes hold seven characters and the terminator, so 40 letters are cut to seven. The call
  // still returns 1: a caller gets no sign of the cut and has to size its buffer for the longest
  // value.
  char small[8];
  EXPECT_EQ(XmUtility::read_key_value(f.c_str(), "K", small, sizeof small, '='), 1);
  EXPECT_EQ(std::string(small), "vvvvvvv");
  EXPECT_EQ(Read(f, "Split"), "yes");
}

TEST(ReadKeyValue, ArgumentAndOpenFailures) {
  // -1 stands for a null argument and -2 for a file that could not be opened. "/tmp/x" is not
  // staged here, so getting -1 for it shows that the arguments are checked before the open.
  char v[8];
  EXPECT_EQ(XmUtility::read_key_value(nullptr, "k", v, sizeof v, '='), -1);
  EXPECT_EQ(XmUtility::read_key_value("/tmp/x", nullptr, v, sizeof v, '='), -1);
  EXPECT_EQ(XmUtility::read_key_value("/tmp/x", "k", nullptr, sizeof v, '='), -1);
  EXPECT_EQ(XmUtility::read_key_value("/tmp/kv_absent", "k", v, sizeof v, '='), -2);
}

TEST(ReadKeyValue, RefusesLinksFifosSecondNamesAndFilesOthersMayWrite) {
  const std::string target = Staged("kv_target", "Key=planted\n");
  // The symbolic link is tried while kv_target still has a single name, so the refusal can come
  // from nothing but the link. The hard link has to be made after this check.
  ASSERT_EQ(symlink(zvtest::rootPath(target).c_str(), zvtest::rootPath("/tmp/kv_link").c_str()), 0);
  EXPECT_EQ(Read("/tmp/kv_link", "Key"), "<-2>");
  // A plain blocking open of a FIFO for reading waits until a writer appears, and none does here.
  // The call must therefore come back with -2 by itself; a regression may show as a hang, not as a
  // failed comparison.
  ASSERT_EQ(mkfifo(zvtest::rootPath("/tmp/kv_fifo").c_str(), 0600), 0);
  EXPECT_EQ(Read("/tmp/kv_fifo", "Key"), "<-2>");
  ASSERT_EQ(link(zvtest::rootPath(target).c_str(), zvtest::rootPath("/tmp/kv_hard").c_str()), 0);
  EXPECT_EQ(Read("/tmp/kv_hard", "Key"), "<-2>");
  const std::string shared = Staged("kv_shared", "Key=planted\n");
  // Mode 0622 lets group and others write, 0644 lets them read. The same file is refused and then
  // accepted, so the write bits alone decide. An explicit chmod is used because the process umask
  // does not alter it.
  chmod(zvtest::rootPath(shared).c_str(), 0622);
  EXPECT_EQ(Read(shared, "Key"), "<-2>");
  chmod(zvtest::rootPath(shared).c_str(), 0644);
  EXPECT_EQ(Read(shared, "Key"), "planted");
}

TEST(WriteKeyValue, ReplacesTheFirstMatchOrAppends) {
  // The staged text has an indented key in another case, a second match and a last line without a
  // newline. The first match is rewritten in the pair's own spelling with its indentation gone,
  // the second stays, and the last line gains its newline, so that a later append starts on a line
  // of its own.
  const std::string f = Staged("kv_write", "a=1\n  Key = old\nKey=second\nlast=3");
  KEY_PAIR_INFO pair{"KEY", "new"};
  // The fourth argument puts blanks around the separator, giving "KEY = new" here and "Other=v"
  // below. The fifth allows a key that is not found to be appended.
  EXPECT_EQ(XmUtility::write_key_value(f.c_str(), pair, '=', true, false), 0u);
  EXPECT_EQ(Content(f), "a=1\nKEY = new\nKey=second\nlast=3\n");
  KEY_PAIR_INFO added{"Other", "v"};
  EXPECT_EQ(XmUtility::write_key_value(f.c_str(), added, '=', false, true), 0u);
  EXPECT_EQ(Content(f), "a=1\nKEY = new\nKey=second\nlast=3\nOther=v\n");
  // With appending not allowed, a missing key gives 6 and the content stays as it was. A missing
  // file gives 1 even when appending is allowed.
  KEY_PAIR_INFO missing{"Nope", "v"};
  EXPECT_EQ(XmUtility::write_key_value(f.c_str(), missing, '=', false, false), 6u);
  EXPECT_EQ(Content(f), "a=1\nKEY = new\nKey=second\nlast=3\nOther=v\n");
  EXPECT_EQ(XmUtility::write_key_value("/tmp/kv_none", added, '=', false, true), 1u);
}

TEST(WriteKeyValue, CommentedEntryGivesWayToTheLiveOne) {
  // The commented entry comes first in the file, so a search that stopped at the first line naming
  // the key would change the wrong one.
  const std::string both = Staged("kv_iqn", "#InitiatorName=iqn.old\nInitiatorName=iqn.live\n");
  KEY_PAIR_INFO pair{"InitiatorName", "iqn.new"};
  EXPECT_EQ(XmUtility::write_key_value(both.c_str(), pair, '=', false, true), 0u);
  EXPECT_EQ(Content(both), "#InitiatorName=iqn.old\nInitiatorName=iqn.new\n");
  // With no live entry to replace, the new line goes directly above the commented one, not to the
  // end of the file, and the comment is kept.
  const std::string onlyComment = Staged("kv_iqn2", "#InitiatorName=iqn.old\n");
  EXPECT_EQ(XmUtility::write_key_value(onlyComment.c_str(), pair, '=', false, true), 0u);
  EXPECT_EQ(Content(onlyComment), "InitiatorName=iqn.new\n#InitiatorName=iqn.old\n");
}

TEST(WriteKeyValue, ReplacesAPlantedLinkInsteadOfWritingThroughIt) {
  const std::string victim = Staged("kv_victim", "Key=keep\n");
  const std::string mine = Staged("kv_mine", "Key=old\n");
  // Refused outright when the name is a link.
  ASSERT_EQ(symlink(zvtest::rootPath(victim).c_str(), zvtest::rootPath("/tmp/kv_wlink").c_str()), 0);
  KEY_PAIR_INFO pair{"Key", "new"};
  EXPECT_EQ(XmUtility::write_key_value("/tmp/kv_wlink", pair, '=', false, true), 1u);
  EXPECT_EQ(Content(victim), "Key=keep\n");
  // Our own file is replaced whole, keeping its mode, and no temporary file stays.
  EXPECT_EQ(XmUtility::write_key_value(mine.c_str(), pair, '=', false, true), 0u);
  EXPECT_EQ(Content(mine), "Key=new\n");
  // A replacement file gets a mode of its own when it is created, so the old 0600 has to be
  // carried over on purpose; this check would catch its loss.
  struct stat st;
  ASSERT_EQ(stat(zvtest::rootPath(mine).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The dot in the prefix leaves kv_mine itself out of the count. The check sees a temporary file
  // only if its name is the target's name followed by a dot, so a change of that naming has to be
  // followed here.
  int leftovers = 0;
  for (const auto& e : std::filesystem::directory_iterator(zvtest::rootPath("/tmp")))
    if (e.path().filename().string().find("kv_mine.") == 0) ++leftovers;
  EXPECT_EQ(leftovers, 0);
}

TEST(InsertKeyValue, InsertsBeforeTheFirstBlankLineAfterTheAnchor) {
  // The anchor is found inside a comment line, so it may be part of a line and comments are not
  // passed over. The new entry lands after "isns.x = 1", which keeps it in its section and ahead
  // of the blank line.
  const std::string before = "# iSNS settings\nisns.port = 3205\nisns.x = 1\n\nnode.startup = manual\n";
  const std::string f = Staged("kv_insert", before);
  KEY_PAIR_INFO pair{"isns.address", "192.0.2.5"};
  EXPECT_EQ(XmUtility::insert_key_value(f.c_str(), "iSNS", pair), 0u);
  EXPECT_EQ(Content(f),
            "# iSNS settings\nisns.port = 3205\nisns.x = 1\nisns.address = 192.0.2.5\n\nnode.startup = manual\n");
  // Refusals share the result 1: the anchor is absent, no blank line follows it, the file ends
  // right at it, or the value is empty. The text must come back unchanged in each case, so a
  // failed insertion leaves no half-written section.
  struct Case {
    const char* name;
    std::string text;
    const char* anchor;
    KEY_PAIR_INFO pair;
  } refused[] = {
      {"kv_noanchor", before, "nothing", pair},
      {"kv_noblank", "iSNS\na=1\n", "iSNS", pair},
      {"kv_nonewline", "iSNS", "iSNS", pair},
      {"kv_emptyvalue", before, "iSNS", KEY_PAIR_INFO{"k", ""}},
  };
  for (Case& c : refused) {
    const std::string host = Staged(c.name, c.text);
    EXPECT_EQ(XmUtility::insert_key_value(host.c_str(), c.anchor, c.pair), 1u) << c.name;
    EXPECT_EQ(Content(host), c.text) << c.name;
  }
}

}  // namespace
