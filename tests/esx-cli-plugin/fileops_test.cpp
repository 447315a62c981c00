// Staging files in /tmp (the simulated root's), and the argument helpers.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "CmdGroupHelpers.h"
#include "FileOps.h"
#include "test_root.h"

namespace {

// A host path, as the code under test expects it. The tests reach the same file through Real(),
// which maps it into the simulated root; mixing the two would touch the wrong /tmp.
const char kFile[] = "/tmp/NParCfg_Adapter_0_4_0";

std::string Real(const std::string& hostPath = kFile) { return zvtest::rootPath(hostPath); }

// Writes a file directly, past the code under test. Opening with "w" follows links and keeps the
// mode of an existing file, so the mode is set afterwards. The default 0600 is the private mode
// that FileOps accepts.
void Put(const std::string& real, const std::string& content, mode_t mode = 0600) {
  FILE* f = fopen(real.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
  chmod(real.c_str(), mode);
}

// Gives each test an empty simulated /tmp, so the number of files found there shows whether a
// temporary or lock file was left over.
class StagingFile : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(Real("/tmp"));
    std::filesystem::create_directories(Real("/tmp"));
  }
  // Returns the code of FileOps unchanged: 0 when the file was written, 19 when the file, key or
  // value was refused.
  U32 Update(const char* key, const std::string& value) {
    return FileOps::UpdateKeyValueInFile(kFile, key, value);
  }
  // Nothing but the staging file (and the victims a test planted) may remain.
  size_t FilesInTmp() {
    // The cast to void just keeps the compiler from warning about the unused loop variable.
    // Folders and links count as well as files.
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(Real("/tmp"))) (void)e, ++n;
    return n;
  }
};

TEST_F(StagingFile, CreatesReplacesAndAppends) {
  EXPECT_EQ(Update("Port0FlowCtrl", "1"), 0u);
  EXPECT_EQ(zvtest::readFile(Real()), "Port0FlowCtrl=1\n");
  struct stat st;
  ASSERT_EQ(stat(Real().c_str(), &st), 0);
  // A file that did not exist is created for its owner alone, which later calls demand of it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(Update("Func1Bw", "50"), 0u);
  EXPECT_EQ(Update("Port0FlowCtrl", "3"), 0u);
  // The new value stands where the old one stood: the order of lines is kept and an unknown key
  // goes to the end.
  EXPECT_EQ(zvtest::readFile(Real()), "Port0FlowCtrl=3\nFunc1Bw=50\n");
  EXPECT_EQ(FilesInTmp(), 1u);
}

TEST_F(StagingFile, MatchesTheWholeKeyOnly) {
  // Near misses for Func1: a longer key, the word as a value, and the word behind another key. The
  // second Func1 line is a true match and must vanish, so one line is left per key. The last line
  // gains the line end it lacked.
  Put(Real(), "Func1=a\nFunc10=b\nX=Func1\nnoequals Func1\nFunc1=dup\nlast=no-newline");
  EXPECT_EQ(Update("Func1", "z"), 0u);
  EXPECT_EQ(zvtest::readFile(Real()), "Func1=z\nFunc10=b\nX=Func1\nnoequals Func1\nlast=no-newline\n");
}

TEST_F(StagingFile, ReplacesTheLineTheLookupFinds) {
  // The lookup takes a line's key from its first non-blank character up to the first blank
  // or "=", in any letter case: that line is the one replaced.
  const struct {
    // A matching line is rewritten whole, so odd spacing, a trailing remark and other letter case
    // give way to plain key=value. In the "extra" row the key ends at the first blank and
    // therefore matches; a leading "#" makes "#" the key, so that line stays and a new one is
    // added.
    const char* old;
    const char* now;
  } cases[] = {
      {"Part_Func_0_Cfg_Min_BW =25\nB=1\n", "Part_Func_0_Cfg_Min_BW=40\nB=1\n"},
      {"  Part_Func_0_Cfg_Min_BW=25\n", "Part_Func_0_Cfg_Min_BW=40\n"},
      {"\tPart_Func_0_Cfg_Min_BW\t= 25 # old\n", "Part_Func_0_Cfg_Min_BW=40\n"},
      {"part_func_0_cfg_min_bw=25\nPart_Func_0_Cfg_Min_BW=30\n", "Part_Func_0_Cfg_Min_BW=40\n"},
      {"Part_Func_0_Cfg_Min_BW extra=25\n", "Part_Func_0_Cfg_Min_BW=40\n"},
      {"# Part_Func_0_Cfg_Min_BW=25\n", "# Part_Func_0_Cfg_Min_BW=25\nPart_Func_0_Cfg_Min_BW=40\n"},
      {"Part_Func_0_Cfg_Min_BWx=25\n", "Part_Func_0_Cfg_Min_BWx=25\nPart_Func_0_Cfg_Min_BW=40\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old);
    Put(Real(), c.old);
    EXPECT_EQ(Update("Part_Func_0_Cfg_Min_BW", "40"), 0u);
    EXPECT_EQ(zvtest::readFile(Real()), c.now);
    char value[512];
    // Reading back shows that writer and lookup agree on the line: 1 means found. A writer that
    // missed an oddly spaced line would append a second one, and the lookup would still return the
    // old 25.
    EXPECT_EQ(FileOps::ReadStagedValue(kFile, "Part_Func_0_Cfg_Min_BW", value, sizeof value), 1);
    EXPECT_STREQ(value, "40");
  }
}

TEST_F(StagingFile, ACommandThatFailsLeavesTheFileAsTheLockFoundIt) {
  {
    // The lock covers one command. Unless Keep() is called before the scope ends, its destructor
    // puts the staging file back as it was, which is why these steps sit in blocks and the checks
    // follow them.
    StagingFileLock lock(kFile);
    ASSERT_EQ(lock.Status(), 0u);
    // While held, the lock is visible as a file beside the staging file, under the same name with
    // ".lock" added.
    EXPECT_TRUE(FileExists((std::string(kFile) + ".lock").c_str()));
    EXPECT_EQ(Update("K", "seeded"), 0u);
  }
  EXPECT_FALSE(FileExists(kFile)) << "a file seeded by a failed command goes";
  EXPECT_EQ(FilesInTmp(), 0u) << "and so does the lock";
  Put(Real(), "K=kept\n");
  {
    StagingFileLock lock(kFile);
    // Two changes in one command are undone together: neither the new value of K nor the added L
    // survives.
    EXPECT_EQ(Update("K", "changed"), 0u);
    EXPECT_EQ(Update("L", "added"), 0u);
  }
  EXPECT_EQ(zvtest::readFile(Real()), "K=kept\n");
  {
    StagingFileLock lock(kFile);
    EXPECT_EQ(FileOps::DeleteFile(kFile), 0u);
  }
  EXPECT_EQ(zvtest::readFile(Real()), "K=kept\n") << "a failed command's removal is undone";
  {
    StagingFileLock lock(kFile);
    EXPECT_EQ(Update("K", "new"), 0u);
    // Marks the command as successful. The change stays, and the lock file still goes at the end
    // of the block, leaving one file.
    lock.Keep();
  }
  EXPECT_EQ(zvtest::readFile(Real()), "K=new\n");
  EXPECT_EQ(FilesInTmp(), 1u);
}

TEST_F(StagingFile, SaysWhyAFileIsRefused) {
  const std::string victim = Real("/tmp/victim");
  Put(victim, "precious\n");
  // The victim itself is a private regular file, so it is the link alone that has to cause the
  // refusal.
  ASSERT_EQ(symlink(victim.c_str(), Real().c_str()), 0);
  testing::internal::CaptureStderr();
  {
    StagingFileLock lock(kFile);
    // Taking the lock succeeds although the staging file is a link; the refusal comes from the
    // calls that use the file.
    EXPECT_EQ(lock.Status(), 0u);
    EXPECT_FALSE(FileOps::IsFilePresent(kFile));
    EXPECT_EQ(Update("K", "V"), 19u);
    char value[512];
    // The lookup reports a refused file as -2, distinct from the 1 of a found key.
    EXPECT_EQ(FileOps::ReadStagedValue(kFile, "K", value, sizeof value), -2);
  }
  // Three calls met the refused file within one lock, and the message must still appear a single
  // time.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "fendrocli: /tmp/NParCfg_Adapter_0_4_0: not a private regular file of this user\n")
      << "once for the command";
  EXPECT_EQ(zvtest::readFile(victim), "precious\n");
  std::filesystem::remove(Real());
  // Now the link is at the lock's own name, so taking the lock fails with 19 and the message names
  // the .lock file.
  ASSERT_EQ(symlink(victim.c_str(), (Real() + ".lock").c_str()), 0);
  testing::internal::CaptureStderr();
  StagingFileLock lock(kFile);
  EXPECT_EQ(lock.Status(), 19u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "fendrocli: /tmp/NParCfg_Adapter_0_4_0.lock: not a private regular file of this user\n");
  EXPECT_EQ(zvtest::readFile(victim), "precious\n");
}

TEST_F(StagingFile, KeepsLongLinesWhole) {
  // Values of 5000 and 5001 characters, one copied along and one written, would be cut or split by
  // code working with a small fixed line buffer.
  const std::string big(5000, 'v');
  Put(Real(), "A=" + big + "\nB=1\n");
  EXPECT_EQ(Update("B", big + "w"), 0u);
  EXPECT_EQ(zvtest::readFile(Real()), "A=" + big + "\nB=" + big + "w\n");
}

// The file holds one key=value per line, so a value such as "1\nB=2" would smuggle in a second
// setting B, and a "=" in the key would move the point where the value starts. A refused call
// leaves the file untouched.
TEST_F(StagingFile, RefusesKeysAndValuesThatBreakTheFormat) {
  Put(Real(), "A=1\n");
  const struct {
    const char* key;
    const char* value;
  } bad[] = {{"A=B", "1"}, {"A\n", "1"}, {"A\r", "1"}, {"A", "1\nB=2"}, {"A", "1\r"}, {"", "1"}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.key);
    EXPECT_EQ(Update(b.key, b.value), 19u);
  }
  EXPECT_EQ(zvtest::readFile(Real()), "A=1\n");
}

TEST_F(StagingFile, RefusesAPlantedLinkAndOthersFiles) {
  const std::string victim = Real("/tmp/victim");
  Put(victim, "precious\n");
  ASSERT_EQ(symlink(victim.c_str(), Real().c_str()), 0);
  // Writing through the link would overwrite the victim, so both the code and the victim's content
  // are checked.
  EXPECT_EQ(Update("K", "V"), 19u);
  EXPECT_EQ(zvtest::readFile(victim), "precious\n");
  unlink(Real().c_str());

  // The old predictable temporary name is never opened, so a link there is harmless.
  ASSERT_EQ(symlink(victim.c_str(), (Real() + "_tmp").c_str()), 0);
  EXPECT_EQ(Update("K", "V"), 0u);
  EXPECT_EQ(zvtest::readFile(victim), "precious\n");
  EXPECT_EQ(zvtest::readFile(Real()), "K=V\n");

  // 0620 lets the group write and 0602 lets others write. Either bit is enough for a refusal, and
  // the planted line stays as it is.
  Put(Real(), "K=planted\n", 0620);
  EXPECT_EQ(Update("K", "V"), 19u);
  Put(Real(), "K=planted\n", 0602);
  EXPECT_EQ(Update("K", "V"), 19u);
  EXPECT_EQ(zvtest::readFile(Real()), "K=planted\n");

  // A second name for someone else's file.
  std::filesystem::remove(Real());
  // A hard link shows the victim's own owner and its 0600 mode, so those two checks cannot tell it
  // apart; its link count of 2 can. The old name had to be removed first, as link() does not
  // replace an existing file.
  ASSERT_EQ(link(victim.c_str(), Real().c_str()), 0);
  EXPECT_EQ(Update("K", "V"), 19u);
  EXPECT_EQ(zvtest::readFile(victim), "precious\n");

  std::filesystem::remove(Real());
  std::filesystem::create_directory(Real());
  // A folder under the staging name is refused with the same code as the links.
  EXPECT_EQ(Update("K", "V"), 19u);
}

TEST_F(StagingFile, RefusesAForeignOwner) {
  // Without root the chown below would fail, so the case is skipped and not reported as an error.
  if (geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  Put(Real(), "K=planted\n");
  ASSERT_EQ(chown(Real().c_str(), 4242, 4242), 0);
  EXPECT_EQ(Update("K", "V"), 19u);
  EXPECT_EQ(zvtest::readFile(Real()), "K=planted\n");
}

// What `set` takes back of a staged value: every answer its rule can give, at the edges of
// each kind of rule; a key the file lacks is no refusal, a refused file stops the check.
TEST_F(StagingFile, StagedValuesAreCheckedWholeAgainstTheirRules) {
  // The list ends with a null pointer, which marks its end because no count is passed along.
  static const char* const kOnOff[] = {"Enabled", "Disabled", nullptr};
  // Limits are inclusive. The 32-bit rule takes signed and unsigned spellings, from -2147483648 to
  // 4294967295. The last argument of the text rule marks a secret: its message leaves the value
  // out, where the other rules print key=value.
  const std::vector<StagedRule> rules = {
      StagedNumber("N", 100),
      StagedNumber("Big", 0xFFFFFFFFFFFFFFFFull),
      StagedWord32("W"),
      StagedWords("Mode", kOnOff),
      StagedText("Secret", "12 to 16 letters", [](const std::string& v) { return v.size() >= 12 && v.size() <= 16; },
                 true),
  };
  // The rows sit on the edges: 18446744073709551616 is one more than 64 bits can hold,
  // "twelve-chars" has 12 characters and "eleven-char" 11. A word may differ in letter case, but
  // "Enable" as a mere beginning of "Enabled" fails. "Other=1" passes since none of the rules
  // finds its key.
  struct Case {
    std::string line;  // the file's only line
    U32 code;
    const char* says;  // on standard error, after "fendrocli: /tmp/...: "
  } cases[] = {
      {"N=100", 0, nullptr},
      {"N=0", 0, nullptr},
      {"N=101", 6, "N=101 is not a number from 0 to 100"},
      {"N=", 6, "N= is not a number from 0 to 100"},
      {"N=-0", 6, "N=-0 is not a number from 0 to 100"},
      {"N=+5", 6, "N=+5 is not a number from 0 to 100"},
      {"N=5x", 6, "N=5x is not a number from 0 to 100"},
      {"Big=18446744073709551615", 0, nullptr},
      {"Big=18446744073709551616", 6, "Big=18446744073709551616 is not a number from 0 to 18446744073709551615"},
      {"W=-2147483648", 0, nullptr},
      {"W=4294967295", 0, nullptr},
      {"W=-2147483649", 6, "W=-2147483649 is not a number from -2147483648 to 4294967295"},
      {"W=4294967296", 6, "W=4294967296 is not a number from -2147483648 to 4294967295"},
      {"W=-", 6, "W=- is not a number from -2147483648 to 4294967295"},
      {"Mode=disabled", 0, nullptr},
      {"Mode=Enable", 6, "Mode=Enable is not one of Enabled, Disabled"},
      {"Secret=twelve-chars", 0, nullptr},
      {"Secret=eleven-char", 6, "Secret is not 12 to 16 letters"},
      {"Other=1", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Put(Real(), c.line + "\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckStagedValues(kFile, rules), c.code);
    const std::string err = testing::internal::GetCapturedStderr();
    // A null `says` stands for silence: an accepted file must print nothing at all.
    EXPECT_EQ(err, c.says ? std::string("fendrocli: ") + kFile + ": " + c.says + "\n" : "");
  }
  // A file of another mode is refused as a whole, whatever it holds.
  Put(Real(), "N=1\n", 0666);
  testing::internal::CaptureStderr();
  // N=1 would pass its rule, so 19 instead of 6 shows that the file's mode is judged before its
  // content.
  EXPECT_EQ(CheckStagedValues(kFile, rules), 19u);
  // The text is not compared, but the capture has to be ended, or the next test to start one would
  // abort.
  testing::internal::GetCapturedStderr();
}

TEST_F(StagingFile, PresenceAndDeletion) {
  EXPECT_FALSE(FileOps::IsFilePresent(kFile));
  // Deleting a file that is not there is an error, not a silent success.
  EXPECT_EQ(FileOps::DeleteFile(kFile), 19u);
  Put(Real(), "K=V\n");
  EXPECT_TRUE(FileOps::IsFilePresent(kFile));
  EXPECT_TRUE(FileExists(kFile));
  EXPECT_EQ(FileOps::DeleteFile(kFile), 0u);
  EXPECT_FALSE(FileExists(kFile));

  // The two questions differ: IsFilePresent wants an acceptable staging file and says no to a
  // folder, while FileExists asks whether the name exists at all.
  EXPECT_FALSE(FileOps::IsFilePresent("/tmp"));
  EXPECT_TRUE(FileExists("/tmp"));
  Put(Real("/tmp/real"), "x");
  ASSERT_EQ(symlink(Real("/tmp/real").c_str(), Real().c_str()), 0);
  // The target is a private regular file, so the answer is no because of the link itself.
  EXPECT_FALSE(FileOps::IsFilePresent(kFile));
}

// The identifier becomes part of a file name, so its form is checked strictly: "Adapter_" with
// three numbers or, for the two boot files, "Port_" with four. Letter case is free and is carried
// into the path as typed. Anything extra, such as "/../../etc/passwd", is refused.
TEST(StagingFilePath, AcceptsOnlyWellFormedIdentifiers) {
  const struct {
    FileOps::eStagingFile kind;
    const char* id;
    const char* path;  // null: refused
  } cases[] = {
      {FileOps::STAGING_NPAR_CFG, "Adapter_0_4_0", "/tmp/NParCfg_Adapter_0_4_0"},
      {FileOps::STAGING_DEFAULT_CFG, "aDaPtEr_12_0_1", "/tmp/DefaultCfg_aDaPtEr_12_0_1"},
      {FileOps::STAGING_SRIOV_CFG, "Adapter_0_4_0", "/tmp/SriovCfg_Adapter_0_4_0"},
      {FileOps::STAGING_QINQ, "ADAPTER_1_2_3", "/tmp/QinQ_ADAPTER_1_2_3"},
      {FileOps::STAGING_FCOE_BOOT_CFG, "Port_0_4_0_1", "/tmp/FCoEBootCfg_Port_0_4_0_1"},
      {FileOps::STAGING_ISCSI_BOOT_CFG, "port_0_4_0_0", "/tmp/ISCSIBootCfg_port_0_4_0_0"},
      {FileOps::STAGING_NPAR_CFG, "Adapter_0_4_0/../../etc/passwd", nullptr},
      {FileOps::STAGING_NPAR_CFG, "Adapter_0_4_0_1", nullptr},
      {FileOps::STAGING_NPAR_CFG, "Adapter_0_4", nullptr},
      {FileOps::STAGING_NPAR_CFG, "Adapter_0__4", nullptr},
      {FileOps::STAGING_NPAR_CFG, "Adapter_0_4_0x", nullptr},
      {FileOps::STAGING_NPAR_CFG, "Port_0_4_0_1", nullptr},
      {FileOps::STAGING_FCOE_BOOT_CFG, "Adapter_0_4_0", nullptr},
      {FileOps::STAGING_FCOE_BOOT_CFG, "Port_0_4_0", nullptr},
      {FileOps::STAGING_QINQ, "", nullptr},
      {FileOps::STAGING_QINQ, "Adapter_1_2_-3", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // A marker value: after a refusal with code 6 the caller's string must still hold it.
    OrbnStringT<char> path = "unchanged";
    U32 r = FileOps::GetStagingFilePath(c.kind, c.id, path);
    if (c.path) {
      EXPECT_EQ(r, 0u);
      EXPECT_EQ(path, c.path);
    } else {
      EXPECT_EQ(r, 6u);
      EXPECT_EQ(path, "unchanged");
    }
  }
}

TEST(CmdLineParser, OptionValues) {
  const struct {
    // The first occurrence of either spelling wins, in any letter case, and the next word is its
    // value even when it looks like a switch, as in "--speed -s". A switch in last place has no
    // value and counts as not found.
    OrbnStringArray args;
    const char* value;  // null: not found
  } cases[] = {
      {{"a", "-s", "v"}, "v"},
      {{"-S", "v", "-s", "w"}, "v"},
      {{"x", "--speed", "-s"}, "-s"},
      {{"a", "-s"}, nullptr},
      {{"a", "b"}, nullptr},
      {{}, nullptr},
  };
  for (const auto& c : cases) {
    OrbnStringT<char> value = "old";
    bool found = CmdLineParser::GetCommandValueFromArgs(c.args, "-s", "--SPEED", value);
    EXPECT_EQ(found, c.value != nullptr);
    EXPECT_EQ(value, c.value ? c.value : "old");
  }
  OrbnStringT<char> value = "old";
  // Empty option names must match nothing; otherwise the empty first argument would be taken for
  // the switch and "x" for its value.
  EXPECT_FALSE(CmdLineParser::GetCommandValueFromArgs({"", "x"}, "", "", value));
}

TEST(ArgumentHelpers, OptionValuesAreTakenOnlyWhole) {
  const struct {
    const char* text;
    bool ok;
    // The last number of the table is 2^64 + 1, which would wrap to 1 in 64 bits and slip under
    // the maximum of 4094 if overflow went unnoticed.
    unsigned long long value;
  } numbers[] = {{"0", true, 0},       {"4094", true, 4094}, {"4095", false, 0}, {"", false, 0},
                 {"-1", false, 0},     {"+1", false, 0},     {"12a", false, 0},  {" 1", false, 0},
                 {"18446744073709551617", false, 0}};
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.text);
    // A marker outside the table's accepted values, so a refused text can be seen to leave v
    // alone.
    unsigned long long v = 7;
    EXPECT_EQ(ArgNumberAtMost(n.text, 4094, v), n.ok);
    EXPECT_EQ(v, n.ok ? n.value : 7u);
  }
  // The result is the fixed spelling, whatever case was typed, and null for other words, including
  // "Enabled " with a trailing blank.
  EXPECT_STREQ(ArgEnableWord("ENABLED"), "Enabled");
  EXPECT_STREQ(ArgEnableWord("disabled"), "Disabled");
  for (const char* w : {"enable", "on", "", "Enabled "}) EXPECT_EQ(ArgEnableWord(w), nullptr) << w;
}

// Below ten the maximum bounds a single digit: a port number of at most 3, a function of 7.
TEST(ArgumentHelpers, NumbersAboveASmallMaximumAreRefused) {
  // "4" after a maximum of 3 tests the very first digit, "10" a digit too many. A leading zero
  // does no harm: "03" is 3.
  const struct {
    const char* text;
    unsigned long long max;
    bool ok;
  } numbers[] = {{"3", 3, true}, {"4", 3, false}, {"9", 3, false}, {"03", 3, true}, {"10", 3, false},
                 {"7", 7, true}, {"8", 7, false}, {"0", 0, true},  {"1", 0, false}};
  for (const auto& n : numbers) {
    unsigned long long v = 99;
    EXPECT_EQ(ArgNumberAtMost(n.text, n.max, v), n.ok) << n.text << " at most " << n.max;
  }
}

TEST(ArgumentHelpers, HelpWordsAndNumbers) {
  // The bare word, "/" and "-" forms are taken in any letter case, whereas a lone "h" and the
  // double dash are not.
  for (const char* w : {"help", "HELP", "/h", "/Help", "-h", "-HELP", "/?", "?"}) EXPECT_TRUE(IsInvokingHelp(w)) << w;
  for (const char* w : {"h", "", "helpme", "--help"}) EXPECT_FALSE(IsInvokingHelp(w)) << w;
  // An empty string passes because it holds no character that is not a digit; a caller that needs
  // a number must test for emptiness itself.
  EXPECT_TRUE(IsArgNumber(""));
  EXPECT_TRUE(IsArgNumber("0123"));
  EXPECT_FALSE(IsArgNumber("12a"));
  EXPECT_FALSE(IsArgNumber("-1"));
}

}  // namespace
