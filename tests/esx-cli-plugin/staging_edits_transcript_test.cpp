// What every staging-file editor shares, run through the real program on the built-in host:
// values outside their words or ranges refused with nothing staged or written, a refused
// staging file that says why, the line an edit replaces, and edits of one file at once.
#include <gtest/gtest.h>
#include <stdio.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;
using V = std::vector<std::string>;

// Lets a case hold its command as one readable string. The words are split apart, so a value that
// contains a space cannot be given this way.
V Cmd(const std::string& line) { return Split(line); }

// The whole image of one adapter. Tests compare two of these with EXPECT_TRUE and ==, because
// EXPECT_EQ would print the binary contents when they differ.
std::string Nvm(const zvsim::Session& s, const std::string& adapter) {
  return readFile(s.dir() + "/state/adapters/" + adapter + "/nvm.bin");
}

// lstat does not follow a link, so a symbolic link counts as present whatever it points to. The
// lock test depends on this to see that the link itself was left in place.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

TEST(StagingEdits, ValuesOutsideTheirWordsOrRangesAreRefused) {
  zvsim::Session s;
  struct Case {
    std::string seed;     // an edit that stages the file first (empty: a command without one)
    std::string refused;  // the same command with a value it does not take
    std::string file;     // the staging file, in /tmp
    std::string adapter;  // whose NVM stays as it was
    // The sriov and mode groups spell "parameter" with a small p, so their rows override this
    // default.
    std::string message = "Failed, Invalid Parameter";
  };
  // The refused values are near misses: 70000 is above the 65535 that 16 bits hold, "enable" lacks
  // the last letter of Enabled, and the port name 50-06-01-60-3B-20-00 has seven bytes where a
  // world wide name has eight. The qinq row seeds with the port verb and is refused by the
  // function verb, since both edit one file.
  const std::vector<Case> cases = {
      {"-t adapter -s nparCfg setportcfgcli Adapter_0_4_0 0", "-t adapter -s nparCfg setportcfgcli Adapter_0_4_0 0 -f Bogus",
       "NParCfg_Adapter_0_4_0", "BX2"},
      {"-t adapter -s nparCfg setfunccfgcli Adapter_0_4_0 0",
       "-t adapter -s nparCfg setfunccfgcli Adapter_0_4_0 0 -w 150", "NParCfg_Adapter_0_4_0", "BX2"},
      {"-t port -b fcoebootcfg867xx setgenparamscli Port_0_59_0_1",
       "-t port -b fcoebootcfg867xx setgenparamscli Port_0_59_0_1 -v 4095", "FCoEBootCfg_Port_0_59_0_1", "K25"},
      {"-t port -b fcoebootcfg setgenparamscli Port_0_4_0_1", "-t port -b fcoebootcfg setgenparamscli Port_0_4_0_1 -u 300",
       "FCoEBootCfg_Port_0_4_0_1", "BX2"},
      {"-t port -b fcoebootcfg settgtparamscli Port_0_4_0_1 2",
       "-t port -b fcoebootcfg settgtparamscli Port_0_4_0_1 2 -l 70000", "FCoEBootCfg_Port_0_4_0_1", "BX2"},
      {"", "-t port -b wbabootcfg setcli Port_0_59_0_0 -o maybe", "", "K25"},
      {"-t adapter -s defCfg setFilecli Adapter_0_7_0 1", "-t adapter -s defCfg setFilecli Adapter_0_7_0 1 --fcoe enable",
       "DefaultCfg_Adapter_0_7_0", "BN4"},
      {"-t adapter -s sriov setFilecli Adapter_0_4_0", "-t adapter -s sriov setFilecli Adapter_0_4_0 -o on",
       "SriovCfg_Adapter_0_4_0", "BX2", "Failed, Invalid parameter"},
      {"-t port -b iscsibootcfg867xx settgtparamscli Port_0_59_0_0 0",
       "-t port -b iscsibootcfg867xx settgtparamscli Port_0_59_0_0 0 --connect yes", "ISCSIBootCfg_Port_0_59_0_0",
       "K25"},
      // The same kinds of value in the other editors.
      {"-t port -b iscsibootcfg867xx setgenparamscli Port_0_59_0_0",
       "-t port -b iscsibootcfg867xx setgenparamscli Port_0_59_0_0 -r 70000", "ISCSIBootCfg_Port_0_59_0_0", "K25"},
      {"-t port -b iscsibootcfg867xx setgenparamscli Port_0_59_0_0",
       "-t port -b iscsibootcfg867xx setgenparamscli Port_0_59_0_0 -o pxe", "ISCSIBootCfg_Port_0_59_0_0", "K25"},
      {"-t adapter -s qinq setportcfgcli Adapter_0_7_0 0 -m Filtering",
       "-t adapter -s qinq setfunccfgcli Adapter_0_7_0 0 -p 9",
       "QinQ_Adapter_0_7_0", "BN4"},
      {"-t port -b fcoebootcfg867xx settgtparamscli Port_0_59_0_1 1",
       "-t port -b fcoebootcfg867xx settgtparamscli Port_0_59_0_1 1 -p 50-06-01-60-3B-20-00", "FCoEBootCfg_Port_0_59_0_1",
       "K25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    // The seed puts a real file in place, so "unchanged" is checked against actual contents. If it
    // failed, the comparison below would be between two missing files, hence the ASSERT.
    if (!c.seed.empty()) { ASSERT_EQ(OutAndStatus(Cmd(c.seed)).second, 0); }
    const std::string file = c.file.empty() ? "" : s.root("/tmp/" + c.file);
    // Both snapshots are taken after the seed and before the refused command. Cases share one
    // session, and a file left by an earlier case may be edited again by a later seed.
    const std::string staged = file.empty() ? "" : readFile(file);
    const std::string nvm = Nvm(s, c.adapter);
    const auto got = OutAndStatus(Cmd(c.refused));
    EXPECT_EQ(got.second, 6);
    // The message is searched with its line break, so a longer message that merely begins the same
    // way does not match.
    EXPECT_NE(got.first.find("Message: " + c.message + "\n"), std::string::npos) << got.first;
    if (!file.empty()) { EXPECT_EQ(readFile(file), staged); }
    EXPECT_TRUE(Nvm(s, c.adapter) == nvm);
  }
}

TEST(StagingEdits, ARefusedStagingFileSaysWhyOnStandardError) {
  zvsim::Session s;
  // A file with known contents that the planted links lead to. Any write that went through a link
  // would show as a change to "precious".
  const std::string victim = s.root("/tmp/victim");
  {
    FILE* f = fopen(victim.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("precious\n", f);
    fclose(f);
  }
  // For each kind of staging file: its name in /tmp, an edit that would seed it, and the set that
  // would apply it. The edits are valid ones, so the planted file is the one reason to refuse
  // them.
  const struct {
    std::string file, edit, set;
  } kinds[] = {
      {"NParCfg_Adapter_0_4_0", "-t adapter -s nparCfg setfunccfgcli Adapter_0_4_0 0 -m 40",
       "-t adapter -s nparCfg setcli Adapter_0_4_0"},
      {"DefaultCfg_Adapter_0_7_0", "-t adapter -s defCfg setFilecli Adapter_0_7_0 1 --fcoe Enabled",
       "-t adapter -s defCfg setcli Adapter_0_7_0"},
      {"SriovCfg_Adapter_0_4_0", "-t adapter -s sriov setFilecli Adapter_0_4_0 -o Enabled",
       "-t adapter -s sriov setcli Adapter_0_4_0"},
      {"QinQ_Adapter_0_7_0", "-t adapter -s qinq setportcfgcli Adapter_0_7_0 0 -m Filtering",
       "-t adapter -s qinq setcli Adapter_0_7_0"},
      {"FCoEBootCfg_Port_0_59_0_1", "-t port -b fcoebootcfg867xx setgenparamscli Port_0_59_0_1 -v 100",
       "-t port -b fcoebootcfg867xx setcli Port_0_59_0_1"},
      {"ISCSIBootCfg_Port_0_59_0_0", "-t port -b iscsibootcfg867xx setinitparamscli Port_0_59_0_0 -a 10.0.0.1",
       "-t port -b iscsibootcfg867xx setcli Port_0_59_0_0"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.file);
    const std::string path = s.root("/tmp/" + k.file);
    // The link stands where the staging file would be. symlink fails if the name is taken, so the
    // ASSERT also shows that the earlier steps left nothing there.
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    // The program names the path as it knows it, /tmp/..., and not the longer path under the
    // simulated root that the test itself uses.
    const std::string why = "fendrocli: /tmp/" + k.file + ": not a private regular file of this user\n";
    // The edit runs first and the set second against the same link, so both the writing and the
    // reading side must refuse it.
    for (const std::string& line : {k.edit, k.set}) {
      SCOPED_TRACE(line);
      const RunResult r = runFendrocli(Cmd(line), "");
      EXPECT_NE(r.out.find("Message: Failed, File Error\n"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, why);
    }
    EXPECT_EQ(readFile(victim), "precious\n");
    // unlink removes the link and not the file it points to, which frees the name for the next
    // plants.
    unlink(path.c_str());
    // A FIFO and a file of two names are refused by set the same way, named.
    for (int plant = 0; plant < 2; ++plant) {
      SCOPED_TRACE(plant == 0 ? "FIFO" : "two names");
      // The FIFO has mode 0600 and belongs to this user, so its type alone is wrong. The second
      // plant is a regular file, but link gives it a second name, so writing to it would also
      // change the victim.
      ASSERT_EQ(plant == 0 ? mkfifo(path.c_str(), 0600) : link(victim.c_str(), path.c_str()), 0);
      // Opening a FIFO to read blocks while nobody has it open for writing. The ten-second limit
      // turns such a hang into a SIGALRM, which the check of termSignal reports as a failure.
      const RunResult r = runFendrocliWithin(10, Cmd(k.set), "");
      EXPECT_EQ(r.termSignal, 0);
      EXPECT_NE(r.out.find("Message: Failed, File Error\n"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, why);
      unlink(path.c_str());
    }
    EXPECT_EQ(readFile(victim), "precious\n");
  }
  // A lock file that is a link is refused the same way, and left where it is.
  const std::string lock = s.root("/tmp/NParCfg_Adapter_0_4_0.lock");
  // The lock name is the staging file's name with ".lock" added. Here the staging path itself is
  // free, so the refusal can come from the lock alone.
  ASSERT_EQ(symlink(victim.c_str(), lock.c_str()), 0);
  const RunResult r = runFendrocli(Cmd("-t adapter -s nparCfg setfunccfgcli Adapter_0_4_0 0 -m 40"), "");
  EXPECT_NE(r.out.find("Message: Failed, File Error\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "fendrocli: /tmp/NParCfg_Adapter_0_4_0.lock: not a private regular file of this user\n");
  // The lock is taken before the file is seeded, so a refused lock must leave no staging file
  // behind.
  EXPECT_FALSE(Exists(s.root("/tmp/NParCfg_Adapter_0_4_0")));
  EXPECT_TRUE(Exists(lock));
  EXPECT_EQ(readFile(victim), "precious\n");
}

TEST(StagingEdits, AnEditReplacesTheLineTheLookupFinds) {
  zvsim::Session s;
  const std::string file = s.root("/tmp/NParCfg_Adapter_0_4_0");
  // An edit without options seeds the file with the adapter's current values, which gives the test
  // a complete file to change by hand.
  ASSERT_EQ(OutAndStatus(Cmd("-t adapter -s nparCfg setfunccfgcli Adapter_0_4_0 0")).second, 0);
  std::string text = readFile(file);
  const std::string line = "Part_Func_0_Cfg_Min_BW=25\n";
  const size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos) << text;
  // Puts a space before the "=", a form that the lookup still accepts as the same key. An edit
  // that searched for "Part_Func_0_Cfg_Min_BW=" alone would miss this line and add a second one.
  text.replace(at, line.size(), "Part_Func_0_Cfg_Min_BW =25\n");
  {
    // Opening an existing file with "w" empties it but keeps its owner and permission bits, so the
    // program still accepts it as a private staging file.
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
  }
  const std::string shown = Out(Cmd("-t adapter -s nparCfg setfunccfgcli Adapter_0_4_0 0 -m 40"));
  // The display repeats the same fields for each function, so the search for the weight starts at
  // function 0's heading; the first match after it belongs to that function.
  const size_t function0 = shown.find("Function Number: 0\n");
  ASSERT_NE(function0, std::string::npos) << shown;
  const size_t weight = shown.find("Relative Bandwidth Weight: ", function0);
  EXPECT_EQ(shown.substr(weight, shown.find('\n', weight) - weight), "Relative Bandwidth Weight: 40") << shown;
  const std::string after = readFile(file);
  EXPECT_EQ(after.find("Part_Func_0_Cfg_Min_BW =25"), std::string::npos) << after;
  size_t lines = 0;
  // Counts the key without its "=", so both spellings are found. Moving on by one character after
  // a match keeps the loop from finding the same place again.
  for (size_t p = after.find("Part_Func_0_Cfg_Min_BW"); p != std::string::npos;
       p = after.find("Part_Func_0_Cfg_Min_BW", p + 1))
    ++lines;
  // Two lines for one key would leave the result to whichever the lookup meets first, and the old
  // 25 could win over the new 40.
  EXPECT_EQ(lines, 1u) << after;
  EXPECT_NE(after.find("Part_Func_0_Cfg_Min_BW=40\n"), std::string::npos);
}

TEST(StagingEdits, EditsOfOneFileAtOnceAllLand) {
  zvsim::Session s;
  const std::string g = "-t port -b iscsibootcfg867xx ";
  // Sixteen keys, each set to a value the seeded file does not hold.
  const struct {
    // options is the rest of the command after the prefix g, and line is the full line that the
    // file must hold if that command answers Success.
    std::string options, line;
  } edits[] = {
      {"setgenparamscli Port_0_59_0_0 -c Enabled", "TCPIPParametersViaDHCP=Enabled"},
      {"setgenparamscli Port_0_59_0_0 -s Enabled", "iSCSIParametersViaDHCP=Enabled"},
      {"setgenparamscli Port_0_59_0_0 -a Enabled", "CHAPAuthentication=Enabled"},
      {"setgenparamscli Port_0_59_0_0 -u Enabled", "MutualCHAP=Enabled"},
      {"setgenparamscli Port_0_59_0_0 -d vendor-16", "DHCPVendorID=vendor-16"},
      {"setgenparamscli Port_0_59_0_0 -r 11", "DHCPRequestTimeout=11"},
      {"setgenparamscli Port_0_59_0_0 -g 12", "TargetLoginTimeout=12"},
      {"setgenparamscli Port_0_59_0_0 -f Enabled", "IPv4Fallback=Enabled"},
      {"setgenparamscli Port_0_59_0_0 -n Enabled", "Vlan=Enabled"},
      {"setgenparamscli Port_0_59_0_0 -l 13", "VLANID=13"},
      {"setgenparamscli Port_0_59_0_0 -e Enabled", "AddressRedirect=Enabled"},
      {"setinitparamscli Port_0_59_0_0 -q iqn.2001-05.com.example:sixteen", "InitiatoriSCSIName=iqn.2001-05.com.example:sixteen"},
      {"setinitparamscli Port_0_59_0_0 -c chap-16", "InitiatorCHAPID=chap-16"},
      {"setinitparamscli Port_0_59_0_0 -p 10.0.0.1", "PrimaryDNS=10.0.0.1"},
      {"setinitparamscli Port_0_59_0_0 -d 10.0.0.2", "SecondaryDNS=10.0.0.2"},
      {"setinitparamscli Port_0_59_0_0 -g 10.0.0.3", "DefaultGateway=10.0.0.3"},
  };
  // std::launch::async starts a thread for each edit at once instead of waiting for get. The
  // lambdas refer to g and to the entries of edits, which outlive the threads because the results
  // are collected in this function.
  std::vector<std::future<std::string> > runs;
  for (const auto& e : edits)
    runs.push_back(std::async(std::launch::async, [&] { return runFendrocli(Cmd(g + e.options), "").out; }));
  std::vector<std::string> outs;
  // Waits for all the runs, so the file is read after the last one has ended. The futures are in
  // the order of edits, which is why outs[i] belongs to edits[i].
  for (auto& r : runs) outs.push_back(r.get());
  // The added line break lets a key on the first line be matched like the others, as a whole line
  // between two breaks.
  const std::string file = "\n" + readFile(s.root("/tmp/ISCSIBootCfg_Port_0_59_0_0"));
  int landed = 0;
  for (size_t i = 0; i < outs.size(); ++i) {
    SCOPED_TRACE(edits[i].options);
    // An edit may lose the race and say so; that is allowed. What is not allowed is to answer
    // Success and then have the line overwritten by another edit that had read the file earlier.
    if (outs[i].find("\nMessage: Success\n") == std::string::npos) continue;
    ++landed;
    EXPECT_NE(file.find("\n" + edits[i].line + "\n"), std::string::npos) << "answered Success, lost:" << file;
  }
  // Requires that at least two edits succeeded; with fewer, the loop above would have checked no
  // pair of competing writers.
  EXPECT_GE(landed, 2) << "edits that raced";
  // One of the 34 breaks is the one put in front, so the file itself has 33 lines. More would mean
  // that two edits each seeded the file or added a key twice; fewer, that lines were lost.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 34) << "seeded once, each key on one line:" << file;
  // The lock file must be gone once all the edits have ended, whether they succeeded or not.
  EXPECT_FALSE(Exists(s.root("/tmp/ISCSIBootCfg_Port_0_59_0_0.lock")));
}

// A word that is none of the verb's options, or an option without its value, is refused
// with its word on standard error; nothing is staged or written, and a set reports no reboot.
TEST(StagingEdits, WordsThatAreNoOptionAreRefused) {
  zvsim::Session s;
  struct Case {
    std::string seed;  // an edit that stages the file first (empty: none)
    std::string line, word, file, adapter;
    std::string message = "Failed, Invalid Parameter";
  };
  // Some rows mix a valid option with a wrong one, such as "-n 11 -o", where -o lacks its value:
  // the valid part must not take effect. "no option" is no word of the command but the text
  // expected on standard error when a set is given nothing to change.
  const std::vector<Case> cases = {
      {"", "-t port -b wbabootcfg setcli Port_0_4_0_0 --bootprotocol None", "--bootprotocol", "", "BX2"},
      {"", "-t port -b wbabootcfg setcli Port_0_4_0_0 -n 11 -o", "-o", "", "BX2"},
      {"", "-t port -b wbabootcfg setcli Port_0_4_0_0", "no option", "", "BX2"},
      {"", "-t adapter -s nparCfg setfunccfgcli Adapter_0_4_0 0 --min-bandwidth 30", "--min-bandwidth",
       "NParCfg_Adapter_0_4_0", "BX2"},
      {"-t adapter -s nparCfg setfunccfgcli Adapter_0_4_0 0",
       "-t adapter -s nparCfg setfunccfgcli Adapter_0_4_0 0 -m 30 --bogus 1", "--bogus", "NParCfg_Adapter_0_4_0",
       "BX2"},
      {"", "-t adapter -s nparCfg setfunccfgcli Adapter_0_4_0 0 -m 30 -w", "-w", "NParCfg_Adapter_0_4_0", "BX2"},
      {"", "-t adapter -s nparCfg setportcfgcli Adapter_0_4_0 1 --flowcontrol Tx", "--flowcontrol",
       "NParCfg_Adapter_0_4_0", "BX2"},
      {"", "-t adapter -s sriov setFilecli Adapter_0_4_0 --vfs 8 --pf 0", "--vfs", "SriovCfg_Adapter_0_4_0", "BX2",
       "Failed, Invalid parameter"},
      {"", "-t adapter -s defCfg setFilecli Adapter_0_7_0 1 --isci Enabled", "--isci", "DefaultCfg_Adapter_0_7_0",
       "BN4"},
      {"", "-t adapter -s mode setcli Adapter_0_59_0 Multi-Function --epmode Enabled", "--epmode", "", "K25",
       "Failed, Invalid parameter"},
      {"-t adapter -s qinq setportcfgcli Adapter_0_7_0 0 -m Filtering",
       "-t adapter -s qinq setfunccfgcli Adapter_0_7_0 0 --vlanid 5", "--vlanid", "QinQ_Adapter_0_7_0", "BN4"},
      {"", "-t adapter -s qinq setportcfgcli Adapter_0_7_0 0 -m", "-m", "QinQ_Adapter_0_7_0", "BN4"},
      {"", "-t port -b iscsibootcfg867xx setinitparamscli Port_0_59_0_0 --ipaddress 10.0.0.1", "--ipaddress",
       "ISCSIBootCfg_Port_0_59_0_0", "K25"},
      {"-t port -b iscsibootcfg867xx settgtparamscli Port_0_59_0_0 0",
       "-t port -b iscsibootcfg867xx settgtparamscli Port_0_59_0_0 0 -p 3260 --lun 2", "--lun",
       "ISCSIBootCfg_Port_0_59_0_0", "K25"},
      {"", "-t port -b iscsibootcfg867xx setgenparamscli Port_0_59_0_0 -l", "-l", "ISCSIBootCfg_Port_0_59_0_0", "K25"},
      {"", "-t port -b fcoebootcfg settgtparamscli Port_0_4_0_1 2 --wwn 50-06-01-60-3B-20-00-01", "--wwn",
       "FCoEBootCfg_Port_0_4_0_1", "BX2"},
      {"-t port -b fcoebootcfg setgenparamscli Port_0_4_0_1", "-t port -b fcoebootcfg setgenparamscli Port_0_4_0_1 -u",
       "-u", "FCoEBootCfg_Port_0_4_0_1", "BX2"},
      {"", "-t port -b fcoebootcfg867xx setgenparamscli Port_0_59_0_1 --fipvlan 5", "--fipvlan",
       "FCoEBootCfg_Port_0_59_0_1", "K25"},
      {"", "-t port -d diag testcli Port_0_4_0_0 LED 1 --interval 10", "--interval", "", "BX2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (!c.seed.empty()) {
      ASSERT_EQ(OutAndStatus(Cmd(c.seed)).second, 0);
    }
    const std::string file = c.file.empty() ? "" : s.root("/tmp/" + c.file);
    // Recorded and not assumed: a row without a seed may still find the file that an earlier row
    // of the same session staged, as the NParCfg rows do.
    const bool present = !file.empty() && Exists(file);
    const std::string staged = file.empty() ? "" : readFile(file);
    const std::string nvm = Nvm(s, c.adapter);
    const std::string log = s.root("/var/tmp/fendrocli.log");
    // The log is removed before each run, so the exit code found in it afterwards can come from
    // this run alone. DEBUG_LEVEL=1 in the environment asks the program for that log.
    unlink(log.c_str());
    const RunResult r = runFendrocli(Cmd(c.line), "", {"DEBUG_LEVEL=1"});
    EXPECT_NE(r.out.find("Message: " + c.message + "\n"), std::string::npos) << r.out;
    // Looks for "true" alone, because the rows cover several kinds of command and edits print no
    // reboot field at all.
    EXPECT_EQ(r.out.find("Reboot Required: true"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.word), std::string::npos) << r.err;
    EXPECT_NE(readFile(log).find("main: Program Exit Code: (6)"), std::string::npos);
    if (!file.empty()) {
      // Presence is compared as well as contents, since a file newly created but empty would read
      // the same as no file.
      EXPECT_EQ(Exists(file), present);
      EXPECT_EQ(readFile(file), staged);
    }
    EXPECT_TRUE(Nvm(s, c.adapter) == nvm);
  }
}

// `set` takes back what a hand may have written over an edit's file as the editors take it:
// a number beyond its range, or beyond the field it would be cut to, and a word none of the
// editor's are refused with the key on standard error, and nothing is written.
TEST(StagingEdits, SetRefusesValuesTheEditorsRefuse) {
  zvsim::Session s;
  struct Case {
    std::string seed, set, file, key, value, adapter;
    std::string message = "Failed, Invalid Parameter";
    // Set for a key whose value is a password: the refusal must then name the key without
    // repeating the value.
    bool secret = false;
  };
  const std::string npar = "-t adapter -s nparCfg ", fcoe = "-t port -b fcoebootcfg ",
                    fcoe867 = "-t port -b fcoebootcfg867xx ", iscsi = "-t port -b iscsibootcfg867xx ";
  // Several numbers look valid once cut to a smaller field: 4294967306 is 2^32 + 10 and becomes 10
  // in 32 bits, 4294967304 becomes 8, 4294967296 becomes 0, and 259 becomes 3 in 8 bits. They have
  // to be refused on their full value. "seventeen-letters" has 17 characters, while the secret
  // staged by the seed is shorter.
  const std::vector<Case> cases = {
      {npar + "setfunccfgcli Adapter_0_4_0 0", npar + "setcli Adapter_0_4_0", "NParCfg_Adapter_0_4_0",
       "Part_Func_4_Cfg_Min_BW", "4294967306", "BX2"},
      {npar + "setfunccfgcli Adapter_0_4_0 0", npar + "setcli Adapter_0_4_0", "NParCfg_Adapter_0_4_0",
       "Part_Func_0_Cfg_Max_BW", "150", "BX2"},
      {npar + "setfunccfgcli Adapter_0_4_0 0", npar + "setcli Adapter_0_4_0", "NParCfg_Adapter_0_4_0",
       "Part_Port_1_Cfg_Flow_Control", "259", "BX2"},
      {npar + "setfunccfgcli Adapter_0_59_0 0", npar + "setcli Adapter_0_59_0", "NParCfg_Adapter_0_59_0",
       "Part_Func_9_Cfg_Pf_Allocation", "4294967304", "K25"},
      {fcoe867 + "setgenparamscli Port_0_59_0_1", fcoe867 + "setcli Port_0_59_0_1", "FCoEBootCfg_Port_0_59_0_1",
       "FipVlan", "5000", "K25"},
      {fcoe867 + "setgenparamscli Port_0_59_0_1", fcoe867 + "setcli Port_0_59_0_1", "FCoEBootCfg_Port_0_59_0_1",
       "FabricLoginRetryCount", "300", "K25"},
      {fcoe867 + "setgenparamscli Port_0_59_0_1", fcoe867 + "setcli Port_0_59_0_1", "FCoEBootCfg_Port_0_59_0_1",
       "BootProtocol", "PXE", "K25"},
      {fcoe + "setgenparamscli Port_0_4_0_1", fcoe + "setcli Port_0_4_0_1", "FCoEBootCfg_Port_0_4_0_1",
       "LinkUpDelayTime", "300", "BX2"},
      {fcoe + "setgenparamscli Port_0_4_0_1", fcoe + "setcli Port_0_4_0_1", "FCoEBootCfg_Port_0_4_0_1",
       "LunBusyRetryCount", "200", "BX2"},
      {fcoe + "setgenparamscli Port_0_4_0_1", fcoe + "setcli Port_0_4_0_1", "FCoEBootCfg_Port_0_4_0_1",
       "BootTarget_2_BootLUN", "70000", "BX2"},
      {fcoe + "setgenparamscli Port_0_4_0_1", fcoe + "setcli Port_0_4_0_1", "FCoEBootCfg_Port_0_4_0_1",
       "BootTarget_3_PortWWN", "50-06-01-60-3B-20-00", "BX2"},
      {iscsi + "setgenparamscli Port_0_59_0_0", iscsi + "setcli Port_0_59_0_0", "ISCSIBootCfg_Port_0_59_0_0", "VLANID",
       "5000", "K25"},
      {iscsi + "setgenparamscli Port_0_59_0_0", iscsi + "setcli Port_0_59_0_0", "ISCSIBootCfg_Port_0_59_0_0",
       "BootTarget_0_TCPPort", "70000", "K25"},
      {iscsi + "setgenparamscli Port_0_59_0_0", iscsi + "setcli Port_0_59_0_0", "ISCSIBootCfg_Port_0_59_0_0",
       "BootTarget_1_BootLUN", "4294967296", "K25"},
      {iscsi + "setgenparamscli Port_0_59_0_0", iscsi + "setcli Port_0_59_0_0", "ISCSIBootCfg_Port_0_59_0_0",
       "TCPIPParametersViaDHCP", "Yes", "K25"},
      {iscsi + "setinitparamscli Port_0_59_0_0 -w short-secret", iscsi + "setcli Port_0_59_0_0",
       "ISCSIBootCfg_Port_0_59_0_0", "InitiatorCHAPSecret", "seventeen-letters", "K25", "Failed, Invalid Parameter",
       true},
      {"-t adapter -s qinq setportcfgcli Adapter_0_7_0 0 -m Filtering", "-t adapter -s qinq setcli Adapter_0_7_0",
       "QinQ_Adapter_0_7_0", "QinQ_Func_0_VLAN_ID", "5000", "BN4"},
      {"-t adapter -s qinq setportcfgcli Adapter_0_7_0 0 -m Filtering", "-t adapter -s qinq setcli Adapter_0_7_0",
       "QinQ_Adapter_0_7_0", "QinQ_Func_1_VLAN_Priority", "8", "BN4"},
      {"-t adapter -s sriov setFilecli Adapter_0_4_0", "-t adapter -s sriov setcli Adapter_0_4_0",
       "SriovCfg_Adapter_0_4_0", "PF_2_VFs", "72", "BX2", "Failed, Invalid parameter"},
      {"-t adapter -s sriov setFilecli Adapter_0_4_0", "-t adapter -s sriov setcli Adapter_0_4_0",
       "SriovCfg_Adapter_0_4_0", "SRIOV", "on", "BX2", "Failed, Invalid parameter"},
      {"-t adapter -s defCfg setFilecli Adapter_0_7_0 1", "-t adapter -s defCfg setcli Adapter_0_7_0",
       "DefaultCfg_Adapter_0_7_0", "Port_1_Fcoe", "Enable", "BN4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value);
    const std::string file = s.root("/tmp/" + c.file);
    // Removes what an earlier case may have left, so the seed builds a new file from the adapter
    // and the value written below is the one thing wrong in it.
    unlink(file.c_str());
    ASSERT_EQ(OutAndStatus(Cmd(c.seed)).second, 0);
    std::string text = readFile(file);
    // Each key tested here is one that the seeded file already has. If it were missing, the
    // replacement would have no position to work on, so the test stops.
    const size_t at = text.find(c.key + "=");
    ASSERT_NE(at, std::string::npos) << text;
    const size_t end = text.find('\n', at);
    // Replaces the text from the key up to the line break and keeps the break, so the following
    // line stays separate whatever the length of the new value.
    text.replace(at, end - at, c.key + "=" + c.value);
    {
      FILE* f = fopen(file.c_str(), "w");
      ASSERT_NE(f, nullptr);
      fputs(text.c_str(), f);
      fclose(f);
    }
    // Taken after the seed and the change by hand, so that any difference later comes from the
    // set.
    const std::string nvm = Nvm(s, c.adapter);
    const std::string log = s.root("/var/tmp/fendrocli.log");
    unlink(log.c_str());
    const RunResult r = runFendrocli(Cmd(c.set), "", {"DEBUG_LEVEL=1"});
    EXPECT_NE(readFile(log).find("main: Program Exit Code: (6)"), std::string::npos);
    EXPECT_NE(r.out.find("Message: " + c.message + "\n"), std::string::npos) << r.out;
    // A refused set still prints the reboot field, with "false", because nothing was written that
    // would need a reboot.
    EXPECT_NE(r.out.find("Reboot Required: false"), std::string::npos) << r.out;
    // The condition picks the text to search for: "FipVlan=5000 is not" for an ordinary key, but
    // "InitiatorCHAPSecret is not" for the secret one.
    EXPECT_NE(r.err.find(c.secret ? c.key + " is not" : c.key + "=" + c.value + " is not"), std::string::npos) << r.err;
    if (c.secret) {
      EXPECT_EQ(r.err.find(c.value), std::string::npos) << r.err;
    }
    // A refused set keeps the file as the user wrote it, so that it can be corrected; a set that
    // succeeds removes it.
    EXPECT_EQ(readFile(file), text);
    EXPECT_TRUE(Nvm(s, c.adapter) == nvm);
    unlink(file.c_str());
  }
}

// A staging file of one line of megabytes is read in one pass: the edit and the set end in
// seconds and answer as with a file without that line; past the bound of a staging file, the
// file is refused and named.
TEST(StagingEdits, AStagingFileOfOneLongLineIsReadOrRefusedAtOnce) {
  zvsim::Session s;
  // file is the path as the program prints it, and real is where the same file lies under the
  // simulated root.
  const std::string file = "/tmp/ISCSIBootCfg_Port_0_59_0_0", real = s.root(file);
  const std::string k867 = "-t port -b iscsibootcfg867xx ";
  // Writes the staging file directly, without an editor. The chmod is needed because a file
  // created by fopen takes its mode from the umask, and one that others may read is not the
  // private file that the program accepts.
  auto stage = [&](const std::string& text) {
    FILE* f = fopen(real.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  };
  // 3u << 20 is 3145728 characters, a size that must still be read; (4u << 20) + 1 is 4194305,
  // which must be refused.
  const std::string longLine(3u << 20, 'x'), tooLong((4u << 20) + 1, 'x');
  for (const std::string& line : {k867 + "setinitparamscli Port_0_59_0_0 -a 10.0.0.1", k867 + "settgtparamscli Port_0_59_0_0 0 -p 3261"}) {
    SCOPED_TRACE(line);
    stage("\n");
    // The run on a file with just an empty line gives the answer to compare with. The file exists
    // in both runs, so neither is seeded from the adapter and the long line is the one difference.
    const RunResult plain = runFendrocliWithin(60, Cmd(line), "");
    // The plain run may have rewritten the file, so it is staged again before the second run.
    stage(longLine + "\n");
    const RunResult read = runFendrocliWithin(30, Cmd(line), "");
    // Reading that starts over from the beginning for each piece or key would take far longer on
    // such a line; the limit of 30 seconds ends it with SIGALRM and this check fails.
    EXPECT_EQ(read.termSignal, 0) << "not in seconds";
    EXPECT_EQ(read.out, plain.out);
    EXPECT_EQ(read.err, plain.err);
  }
  stage(tooLong);
  const RunResult r = runFendrocliWithin(30, Cmd(k867 + "setinitparamscli Port_0_59_0_0 -a 10.0.0.1"), "");
  EXPECT_EQ(r.termSignal, 0);
  EXPECT_NE(r.out.find("Message: Failed, File Error\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "fendrocli: " + file + ": File too large\n");
  // The size is unchanged, so the refused file was neither cut short nor replaced by a newly
  // seeded one.
  EXPECT_EQ(readFile(real).size(), tooLong.size());
}

// `set` of every staging file refuses, as its editors would, a key that is not the file's
// own, a word or number form no editor stages, and a new value of a setting that is
// read-only for the adapter's family and current mode: 6 with the key on standard error,
// the file kept and the NVM as it was. A value the file was seeded with is always taken.
TEST(StagingEdits, SetRefusesWhatNoEditorWouldStage) {
  zvsim::Session s;
  struct Case {
    std::vector<std::string> before;  // commands run before the file is seeded
    std::string seed;                 // the edit that seeds the file
    std::vector<std::string> after;   // commands run after it
    std::string file, key, value, adapter;
    std::string message = "Failed, Invalid Parameter";
    // Used where the refusal is about something other than the changed key, as in the W4 row,
    // which names the Mode line.
    std::string named = "";  // the key named, when not `key`
  };
  const std::string npar = "-t adapter -s nparCfg ", def = "-t adapter -s defCfg ", sriov = "-t adapter -s sriov ",
                    qinq = "-t adapter -s qinq ", fcoe = "-t port -b fcoebootcfg ",
                    fcoe867 = "-t port -b fcoebootcfg867xx ", iscsi = "-t port -b iscsibootcfg867xx ";
  const std::string sriovMessage = "Failed, Invalid parameter";
  // Forms such as "+50", "25x", "8 16" and "5 x" begin with or contain a usable number, so a
  // lenient conversion would accept them; set must take plain digits alone. In the W4 row
  // PF_0_VFs=8 is already what the file holds: the file is refused because the adapter went back
  // to Single-Function after it was staged.
  const std::vector<Case> cases = {
      // nparCfg: BX2 (864xx, its function 0 carrying Ethernet: 3) and K25 (867xx).
      {{}, npar + "setfunccfgcli Adapter_0_4_0 0", {}, "NParCfg_Adapter_0_4_0", "Part_Func_0_Cfg_Max_BX", "50", "BX2"},
      {{}, npar + "setfunccfgcli Adapter_0_4_0 0", {}, "NParCfg_Adapter_0_4_0", "Part_Func_9_Cfg_Max_BW", "50", "BX2"},
      {{}, npar + "setfunccfgcli Adapter_0_4_0 0", {}, "NParCfg_Adapter_0_4_0", "Part_Port_0_Cfg_Flow_Control", "9",
       "BX2"},
      {{}, npar + "setfunccfgcli Adapter_0_4_0 0", {}, "NParCfg_Adapter_0_4_0", "Part_Func_0_Cfg_Max_BW", "+50", "BX2"},
      {{}, npar + "setfunccfgcli Adapter_0_4_0 0", {}, "NParCfg_Adapter_0_4_0", "Part_Func_1_Cfg_Min_BW", "25x", "BX2"},
      {{}, npar + "setfunccfgcli Adapter_0_4_0 0", {}, "NParCfg_Adapter_0_4_0", "Part_Func_0_Cfg_Pf_Allocation", "999",
       "BX2"},
      {{}, npar + "setfunccfgcli Adapter_0_4_0 0", {}, "NParCfg_Adapter_0_4_0", "NIC_Part_Cfg_Flags", "0", "BX2"},
      {{}, npar + "setfunccfgcli Adapter_0_4_0 0", {}, "NParCfg_Adapter_0_4_0", "Part_Func_0_Cfg_Flags", "35", "BX2"},
      {{}, npar + "setfunccfgcli Adapter_0_59_0 0", {}, "NParCfg_Adapter_0_59_0", "Part_Port_0_Cfg_Flow_Control", "1",
       "K25"},
      // PM2 (KiteP): function 0 carries Ethernet (3); RoCE is read-only.
      {{}, npar + "setfunccfgcli Adapter_0_61_0 0", {}, "NParCfg_Adapter_0_61_0", "Part_Func_0_Cfg_Flags", "19", "PM2"},
      {{}, npar + "setfunccfgcli Adapter_0_59_0 0", {}, "NParCfg_Adapter_0_59_0", "Part_Func_0_Cfg_Pf_Allocation",
       "999", "K25"},
      // defCfg: BN4 (864xx) and PM2 (KiteP, whose RoCE is read-only), single-function.
      {{}, def + "setFilecli Adapter_0_7_0 1", {}, "DefaultCfg_Adapter_0_7_0", "Port_1_Fcoee", "Enabled", "BN4"},
      {{}, def + "setFilecli Adapter_0_7_0 1", {}, "DefaultCfg_Adapter_0_7_0", "Port_1_Iscsi", "Yes", "BN4"},
      {{"-t adapter -s mode setcli Adapter_0_61_0 Single-Function"}, def + "setFilecli Adapter_0_61_0 0", {},
       "DefaultCfg_Adapter_0_61_0", "NPar_867xx_Port_0_def_mode_proto_Roce", "Enabled", "PM2"},
      {{}, def + "setFilecli Adapter_0_61_0 0", {}, "DefaultCfg_Adapter_0_61_0", "NPar_867xx_Port_1_def_mode_proto_Iwarp",
       "Enabled", "PM2"},
      // sriov: BX2, KBR (Kite: the counts are read-only) and W4 staged in another mode.
      {{}, sriov + "setFilecli Adapter_0_4_0", {}, "SriovCfg_Adapter_0_4_0", "PF_9_VFs", "8", "BX2", sriovMessage},
      {{}, sriov + "setFilecli Adapter_0_4_0", {}, "SriovCfg_Adapter_0_4_0", "PF_1_VFs", "+8", "BX2", sriovMessage},
      {{}, sriov + "setFilecli Adapter_0_4_0", {}, "SriovCfg_Adapter_0_4_0", "PF_1_VFs", "8x", "BX2", sriovMessage},
      {{}, sriov + "setFilecli Adapter_0_4_0", {}, "SriovCfg_Adapter_0_4_0", "PF_1_VFs", "8 16", "BX2", sriovMessage},
      {{}, sriov + "setFilecli Adapter_0_4_0", {}, "SriovCfg_Adapter_0_4_0", "PF_1_VFs", "12", "BX2", sriovMessage},
      {{}, sriov + "setFilecli Adapter_0_4_0", {}, "SriovCfg_Adapter_0_4_0", "PF_1_VFs", "33", "BX2", sriovMessage},
      {{}, sriov + "setFilecli Adapter_0_64_0 --sriov Enabled", {}, "SriovCfg_Adapter_0_64_0", "PF_0_VFs", "64", "KBR",
       sriovMessage},
      {{"-t adapter -s mode setcli Adapter_0_60_0 Multi-Function"}, sriov + "setFilecli Adapter_0_60_0 -v 8 -n 0",
       {"-t adapter -s mode setcli Adapter_0_60_0 Single-Function"}, "SriovCfg_Adapter_0_60_0", "PF_0_VFs", "8", "W4",
       sriovMessage, "Mode=Multi-Function: the adapter is in Single-Function mode"},
      // qinq: BN4, whose port 0 is in Normal mode.
      {{}, qinq + "setportcfgcli Adapter_0_7_0 0", {}, "QinQ_Adapter_0_7_0", "QinQ_Func_0_VLAN_IDD", "10", "BN4"},
      {{}, qinq + "setportcfgcli Adapter_0_7_0 0", {}, "QinQ_Adapter_0_7_0", "QinQ_Func_1_VLAN_Priority", "+1", "BN4"},
      {{}, qinq + "setportcfgcli Adapter_0_7_0 0", {}, "QinQ_Adapter_0_7_0", "QinQ_Func_0_VLAN_ID", "10", "BN4"},
      {{}, qinq + "setportcfgcli Adapter_0_7_0 0", {}, "QinQ_Adapter_0_7_0", "QinQ_Flags", "5", "BN4"},
      // Both FCoE boot groups.
      {{}, fcoe867 + "setgenparamscli Port_0_59_0_1", {}, "FCoEBootCfg_Port_0_59_0_1", "FipVlna", "300", "K25"},
      {{}, fcoe867 + "setgenparamscli Port_0_59_0_1", {}, "FCoEBootCfg_Port_0_59_0_1", "FipVlan", "-5", "K25"},
      {{}, fcoe + "setgenparamscli Port_0_4_0_1", {}, "FCoEBootCfg_Port_0_4_0_1", "BootTarget_9_Connect", "Enabled",
       "BX2"},
      {{}, fcoe + "setgenparamscli Port_0_4_0_1", {}, "FCoEBootCfg_Port_0_4_0_1", "LinkUpDelayTime", "1x", "BX2"},
      // iSCSI boot: port 1 of K25 is no Offload port, and its editor takes no Offload.
      {{}, iscsi + "setgenparamscli Port_0_59_0_0", {}, "ISCSIBootCfg_Port_0_59_0_0", "VLANIDD", "10", "K25"},
      {{}, iscsi + "setgenparamscli Port_0_59_0_0", {}, "ISCSIBootCfg_Port_0_59_0_0", "BootTarget_9_Connect", "Enabled",
       "K25"},
      {{}, iscsi + "setgenparamscli Port_0_59_0_1", {}, "ISCSIBootCfg_Port_0_59_0_1", "BootMode", "Offload", "K25"},
      {{}, iscsi + "setgenparamscli Port_0_59_0_0", {}, "ISCSIBootCfg_Port_0_59_0_0", "BootTarget_0_BootLUN", "-1", "K25"},
      {{}, iscsi + "setgenparamscli Port_0_59_0_0", {}, "ISCSIBootCfg_Port_0_59_0_0", "VLANID", "+5", "K25"},
      {{}, iscsi + "setgenparamscli Port_0_59_0_0", {}, "ISCSIBootCfg_Port_0_59_0_0", "VLANID", "5 x", "K25"},
  };
  // The keys of these rows that no file of theirs holds.
  const std::vector<std::string> foreign = {"Part_Func_0_Cfg_Max_BX", "Part_Func_9_Cfg_Max_BW", "Port_1_Fcoee",
                                            "PF_9_VFs", "QinQ_Func_0_VLAN_IDD", "FipVlna", "BootTarget_9_Connect",
                                            "VLANIDD"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value);
    // Decided by the key's name alone, whichever file the row uses. A new row with an unknown key
    // has to be added to foreign too, or the fuller message is not checked for it.
    const bool notOwn = std::find(foreign.begin(), foreign.end(), c.key) != foreign.end();
    // These commands set the mode that the seed then reads, so they must come first. Their effect
    // stays for later rows, because all the rows share one session.
    for (const std::string& line : c.before) ASSERT_EQ(OutAndStatus(Cmd(line)).second, 0) << line;
    const std::string file = s.root("/tmp/" + c.file);
    // An old file would be edited and not seeded again, and would keep the values of an earlier
    // mode.
    unlink(file.c_str());
    ASSERT_EQ(OutAndStatus(Cmd(c.seed)).second, 0);
    for (const std::string& line : c.after) ASSERT_EQ(OutAndStatus(Cmd(line)).second, 0) << line;
    // The key's line takes the value; a key the file lacks gets a line of its own.
    std::string text = readFile(file);
    // The break put in front makes the search match whole keys at the start of a line. It also
    // shifts the text by one, which cancels out: a key at offset 12 of text is found through the
    // break at 12 of the longer string, so at fits text directly. A key on the first line gives 0.
    const size_t at = ("\n" + text).find("\n" + c.key + "=");
    if (at == std::string::npos)
      text += c.key + "=" + c.value + "\n";
    else
      text.replace(at, text.find('\n', at) - at, c.key + "=" + c.value);
    {
      FILE* f = fopen(file.c_str(), "w");
      ASSERT_NE(f, nullptr);
      fputs(text.c_str(), f);
      fclose(f);
    }
    const std::string nvm = Nvm(s, c.adapter);
    // The set verb of the seeding group, on the seed's identifier.
    const V seed = Cmd(c.seed);
    // Words 0 to 3 of the seed choose the group, word 4 is its verb and word 5 the identifier.
    // Replacing word 4 gives the matching set, so a seed must keep this order, with its options
    // after the identifier.
    const V set = {seed[0], seed[1], seed[2], seed[3], "setcli", seed[5]};
    const std::string log = s.root("/var/tmp/fendrocli.log");
    unlink(log.c_str());
    const RunResult r = runFendrocli(set, "", {"DEBUG_LEVEL=1"});
    EXPECT_NE(readFile(log).find("main: Program Exit Code: (6)"), std::string::npos);
    EXPECT_NE(r.out.find("Message: " + c.message + "\n"), std::string::npos) << r.out;
    // Three cases: the text given by the row, the sentence for a key unknown to this file, or
    // otherwise just the key, since the reasons that follow it differ from row to row.
    const std::string named = !c.named.empty() ? c.named : notOwn ? c.key + " is not a key of this file" : c.key;
    EXPECT_NE(r.err.find("fendrocli: /tmp/" + c.file + ": " + named), std::string::npos) << r.err;
    EXPECT_EQ(readFile(file), text);
    EXPECT_TRUE(Nvm(s, c.adapter) == nvm);
    // The refused file is still there, as just checked, and has to go before the next row stages
    // one of the same name.
    unlink(file.c_str());
  }
}

// A command killed while it seeds or rewrites a staging file leaves its temporary beside it
// (it may hold a CHAP secret): the next command that takes the same file removes the
// temporaries of processes that are gone, and none of a process that lives.
TEST(StagingEdits, TheNextEditRemovesTemporariesOfKilledCommands) {
  zvsim::Session s;
  const std::string real = s.root("/tmp/ISCSIBootCfg_Port_0_59_0_0");
  const std::string dir = s.root("/tmp");
  // Lists the names in the directory that begin with the staging file's name and "_tmp", 30
  // characters in all. The staging file and its lock do not match. readdir promises no order,
  // which does not matter while one name is expected.
  auto temporaries = [&] {
    std::vector<std::string> v;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (strncmp(e->d_name, "ISCSIBootCfg_Port_0_59_0_0_tmp", 30) == 0) v.push_back(e->d_name);
      closedir(d);
    }
    return v;
  };
  const std::vector<std::string> edit =
      Cmd("-t port -b iscsibootcfg867xx setinitparamscli Port_0_59_0_0 -a 10.0.0.1 -w secret1234567");
  // What a kill between the temporary's creation and its rename leaves (a window too short
  // to hit by timing): one of a process that is gone, and one of this process, which lives.
  const pid_t gone = [] {
    const pid_t p = fork();
    // _exit ends the child at once, without running the exit handlers or flushing the buffers it
    // shares in copy with the test program.
    if (p == 0) _exit(0);
    // Waiting for the child removes its process entry. Without this it would stay as a zombie, and
    // its number would still look like that of an existing process.
    waitpid(p, nullptr, 0);
    return p;
  }();
  // The process number follows "_tmp" in the name, and this is what tells the two files apart: the
  // first belongs to the child that has ended, the second to the test itself, which is running.
  const std::string left = real + "_tmp" + std::to_string(gone) + "_1_5a3f", mine = real + "_tmp" + std::to_string(getpid()) + "_1_77";
  for (const std::string& f : {left, mine}) {
    FILE* out = fopen(f.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("CHAPSecret=secret12345678\n", out);
    fclose(out);
  }
  const RunResult r = runFendrocliWithin(60, edit, "");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Just the living process's file may remain, so the temporary of the edit itself must be gone as
  // well. The directory and the slash are cut from the path because the list holds bare names.
  EXPECT_EQ(temporaries(), std::vector<std::string>{mine.substr(dir.size() + 1)});
  // The program rightly left this one alone, so the test removes its own file.
  unlink(mine.c_str());
}

}  // namespace
