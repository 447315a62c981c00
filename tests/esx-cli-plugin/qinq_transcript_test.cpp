// Transcripts of the adapter qinq group: the real program on the simulated host, each test on
// a host of its own, so that its /tmp staging files stay apart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixgen_verify.h"
#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;
using V = std::vector<std::string>;

// Words that select the qinq group, placed ahead of each subcommand.
const V kQinQ = {"-t", "adapter", "-s", "qinq"};

// Builds a full argument list: {"getcli", "help"} becomes -t adapter -s qinq getcli help.
V Words(const V& rest) {
  V w = kQinQ;
  w.insert(w.end(), rest.begin(), rest.end());
  return w;
}

// Expected table row of one function. The function number is not stored, because it is the row's
// index in the vector.
struct Fn {
  int id, priority;
  std::string pool;
};

// Builds the expected port and function lists, numbering both by position. Modes {"Filtering",
// "Normal"} mean port 0 in Filtering and port 1 in Normal.
Fields QinQList(const V& modes, const std::vector<Fn>& fns) {
  std::vector<Fields> ports, functions;
  for (size_t p = 0; p < modes.size(); ++p)
    ports.push_back({Number("Port Number", std::to_string(p)), {"Vlan Mode", modes[p]}});
  for (size_t f = 0; f < fns.size(); ++f)
    functions.push_back({Number("Function Number", std::to_string(f)), Number("Vlan Id", std::to_string(fns[f].id)),
                         Number("Vlan Priority", std::to_string(fns[f].priority)), {"Vlan Id Pool", fns[f].pool}});
  return {StructListField("Ports", "PortList", ports), StructListField("Functions", "FunctionList", functions)};
}

// Expected XML of a successful command. An empty reboot leaves the Reboot Required field out, as
// for gets and staged edits, while an apply passes "true".
std::string QinQXml(const std::string& mode, const std::string& reboot, const Fields& list) {
  std::string s = kXmlHead + "<structure typeName=\"QinQConfiguration\">\n" +
                  XmlFields({{"Message", "Success"}, {"Mode", mode}});
  if (!reboot.empty()) s += "<field name=\"Reboot Required\">\n<bool>" + reboot + "</bool></field>\n";
  return s + "<field name=\"QINQ\">\n<list type=\"structure\">\n<structure typeName=\"QinQList\">\n" +
         XmlFields(list) + "</structure>\n</list>\n</field>\n</structure>\n" + kXmlTail;
}

// Plain text counterpart of QinQXml, with the same field order and the same rule for an empty
// reboot.
std::string QinQText(const std::string& mode, const std::string& reboot, const Fields& list) {
  std::string s = kStars + "QinQConfiguration:\nMessage: Success\nMode: " + mode + "\n";
  if (!reboot.empty()) s += "Reboot Required: " + reboot + "\n";
  return s + "QINQ: QinQList:\n" + TextFields(list) + kStars;
}

// Expected XML of a failed command. The order differs from a success: Mode comes first and is
// Unknown, Message follows the optional reboot field, and the QINQ list is empty.
std::string ErrorXml(const std::string& reboot, const std::string& message) {
  std::string s = kXmlHead + "<structure typeName=\"QinQConfiguration\">\n" + XmlFields({{"Mode", "Unknown"}});
  if (!reboot.empty()) s += "<field name=\"Reboot Required\">\n<bool>" + reboot + "</bool></field>\n";
  return s + XmlFields({{"Message", message}}) + "<field name=\"QINQ\">\n<list type=\"structure\">\n</list>\n</field>\n" +
         "</structure>\n" + kXmlTail;
}

// Plain text counterpart of ErrorXml. With no list to show, the closing stars follow "QINQ: " on
// the same line.
std::string ErrorText(const std::string& reboot, const std::string& message) {
  std::string s = kStars + "QinQConfiguration:\nMode: Unknown\n";
  if (!reboot.empty()) s += "Reboot Required: " + reboot + "\n";
  return s + "Message: " + message + "\nQINQ: " + kStars;
}

// The adapter id goes into the path as it stands, so an id with a slash in it points below a
// directory named after the part before the slash.
std::string StagedPath(const zvsim::Session& s, const std::string& id) { return s.root("/tmp/QinQ_" + id); }
// The tests take an empty result to mean that nothing is staged for the adapter.
std::string Staged(const zvsim::Session& s, const std::string& id) { return readFile(StagedPath(s, id)); }

// A pool of n ids that no range shortens: 1000, 1002, ... (over 1000 characters for 250).
std::string ScatteredPool(int n) {
  // Steps of two leave no neighbouring ids to join into a range. For 250 ids the last is 1498, and
  // 250 four-digit numbers with 249 commas make 1249 characters.
  std::string t;
  for (int i = 0; i < n; ++i) t += (i ? "," : "") + std::to_string(1000 + 2 * i);
  return t;
}

// Function rows of BN4 after NormalBn4: two functions with no id, priority or pool.
const std::vector<Fn> kBlank2 = {{0, 0, ""}, {0, 0, ""}};

// One command that must be refused, with its expected exit status and message.
struct Refusal {
  V words;
  int status;
  std::string message;
};

// Each refused edit shows its message and leaves BN4's staging file byte for byte.
void ExpectRefusalsKeepTheFile(const zvsim::Session& s, const std::vector<Refusal>& refusals) {
  // Read once, ahead of the loop, so a change made by one refused command also fails the
  // comparisons after it.
  const std::string file = Staged(s, "Adapter_0_7_0");
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.words[0] + " " + r.message);
    const auto got = OutAndStatus(Words(r.words));
    // The empty reboot argument expects no Reboot Required line: a refused edit does not mention a
    // reboot, unlike a refused apply.
    EXPECT_EQ(got.first, ErrorText("", r.message));
    EXPECT_EQ(got.second, r.status);
    EXPECT_EQ(Staged(s, "Adapter_0_7_0"), file);
  }
}

// BN4 as built holds both ports in Normal with ids and pools stored for its functions; the
// program's own Normal edits and apply clear them.
void NormalBn4() {
  Out(Words({"setportcfgcli", "Adapter_0_7_0", "0", "-m", "Normal"}));
  Out(Words({"setportcfgcli", "Adapter_0_7_0", "1", "-m", "Normal"}));
  // The apply makes the cleared table the stored one, so later edits are staged from blank rows. A
  // failed ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_EQ(OutAndStatus(Words({"setcli", "Adapter_0_7_0"})).second, 0);
}

// Covers the read side on several adapters: the full table in both output forms, then the refusals
// with their exit statuses, then the help listing.
TEST(QinQTranscript, GetShowsTheVlanTableAndRefusals) {
  zvsim::Session s;
  const Fields bn4 = QinQList({"Normal", "Normal"}, {{100, 0, "100,200,4094"}, {101, 1, "101,200,4094"}});
  ExpectTwins(kQinQ, "get", {"Adapter_0_7_0"}, QinQXml("Single Function", "", bn4),
              QinQText("Single Function", "", bn4));
  ExpectTwins(kQinQ, "get", {"Adapter_0_59_0"}, ErrorXml("", "Failed, Feature Not Supported"),
              ErrorText("", "Failed, Feature Not Supported"));
  // A help word or a missing adapter id adds the usage line after the error block. The last row
  // applies with nothing staged, which is a file error and shows Reboot Required: false.
  const struct {
    V words;
    std::string out;
    int status;
  } cases[] = {
      {{"getcli", "Adapter_0_4_0"}, ErrorText("", "Failed, Feature not supported when SRIOV is enabled"), 36},
      {{"getcli", "Adapter_0_99_0"}, ErrorText("", "Failed, Adapter Not Found"), 21},
      {{"getcli", "help"}, ErrorText("", "Failed, Unknown") + "Usage: get\r\n", 5},
      {{"getcli"}, ErrorText("", "Failed, Invalid Parameter") + "Usage: get\r\n", 6},
      {{"setportcfgcli", "Adapter_0_7_0/x", "0"}, ErrorText("", "Failed, Invalid Parameter"), 6},
      {{"setcli", "Adapter_0_7_0"}, ErrorText("false", "Failed, File Error"), 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
    const auto got = OutAndStatus(Words(c.words));
    EXPECT_EQ(got.first, c.out);
    EXPECT_EQ(got.second, c.status);
  }
  // The refused id with a slash must not have left a staging file at the path it spells.
  EXPECT_EQ(Staged(s, "Adapter_0_7_0/x"), "");
  EXPECT_EQ(Out(Words({"help"})),
            HelpBanner("QinQ") + HelpLine("get", "get Zavren QinQ information") +
                HelpLine("setportcfg", "set Zavren QinQ port config in a file") +
                HelpLine("setfunccfg", "set Zavren QinQ function config in a file") +
                HelpLine("set", "set Zavren QinQ information") + HelpLine("help", "list of available commands") +
                HelpLine("getcli", "get Zavren QinQ information") +
                HelpLine("setportcfgcli", "set Zavren QinQ port config in a file") +
                HelpLine("setfunccfgcli", "set Zavren QinQ function config in a file") +
                HelpLine("setcli", "set Zavren QinQ information"));
}

// Follows one staging file through its life: the first edit creates it, good edits change it,
// refused ones do not, and the apply writes it to the adapter and removes it.
TEST(QinQTranscript, EditsStageAndApplyWritesTheVlanTable) {
  zvsim::Session s;
  NormalBn4();
  const Fields filtering = QinQList({"Filtering", "Normal"}, kBlank2);
  ExpectTwins(kQinQ, "setportcfg", {"Adapter_0_7_0", "0", "-m", "Filtering"},
              QinQXml("Single Function", "", filtering), QinQText("Single Function", "", filtering));
  // The file holds eight functions although the board shows two here. Its keys are in alphabetical
  // order, and port modes are numbers: 1 for Filtering, 0 for Normal.
  std::string want = "QinQ_Flags=0\n";
  for (int f = 0; f < 8; ++f) {
    const std::string k = "QinQ_Func_" + std::to_string(f) + "_VLAN_";
    want += k + "ID=0\n" + k + "Pool=\n" + k + "Priority=0\n";
  }
  want += "QinQ_Port_0_VLAN_Mode=1\nQinQ_Port_1_VLAN_Mode=0\n";
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), want);
  // One flags line, eight functions of three lines and two port lines: 1 + 24 + 2 = 27.
  EXPECT_EQ(std::count(want.begin(), want.end(), '\n'), 27);
  struct stat st;
  ASSERT_EQ(stat(StagedPath(s, "Adapter_0_7_0").c_str(), &st), 0);
  // Only the owner may read or write the staging file. The mask drops the file type bits that
  // st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Function 0 belongs to port 0, which is now Filtering and so takes an id and a pool. Function 1
  // belongs to port 1, still Normal, which is why its edits below are read-only.
  const Fields staged = QinQList({"Filtering", "Normal"}, {{100, 0, "10-20"}, {0, 0, ""}});
  EXPECT_EQ(Out(Words({"setfunccfgcli", "Adapter_0_7_0", "0", "-d", "100", "-l", "10-20"})),
            QinQText("Single Function", "", staged));
  // Refusals leave the file byte for byte.
  ExpectRefusalsKeepTheFile(s, {
      {{"setfunccfgcli", "Adapter_0_7_0", "1", "-d", "5"}, 47, "Failed, Parameter Read Only in current VLAN Mode"},
      {{"setfunccfgcli", "Adapter_0_7_0", "1"}, 47, "Failed, Parameter Read Only in current VLAN Mode"},
      {{"setfunccfgcli", "Adapter_0_7_0", "2", "-d", "5"}, 6, "Failed, Invalid Parameter"},
      {{"setfunccfgcli", "Adapter_0_7_0", "0", "-l", "0,5"}, 6, "Failed, Invalid Parameter"},
      {{"setfunccfgcli", "Adapter_0_7_0", "0", "-l", "4095"}, 6, "Failed, Invalid Parameter"},
      {{"setfunccfgcli", "Adapter_0_7_0", "0", "-d", "300", "-l", "1-256"}, 17, "Failed, Too many active VLAN IDs"},
      {{"setfunccfgcli", "Adapter_0_7_0", "0", "-l", "10-20\nQinQ_Port_1_VLAN_Mode=2"}, 6, "Failed, Invalid Parameter"},
      {{"setfunccfgcli", "Adapter_0_7_0", "0", "-l", ScatteredPool(250)}, 6, "Failed, Invalid Parameter"},
      {{"setportcfgcli", "Adapter_0_7_0", "2", "-m", "QinQ"}, 6, "Failed, Invalid Parameter"},
      {{"setportcfgcli", "Adapter_0_7_0", "1", "-m", "sideways"}, 6, "Failed, Invalid Parameter"},
      {{"setportcfgcli", "Adapter_0_7_0"}, 6, "Failed, Invalid Parameter"},
  });
  // -d 100 -l 1-256 counts 256 (100 is in the pool); an id, priority or number outside its range
  // is refused, and nothing of its command is staged.
  EXPECT_EQ(OutAndStatus(Words({"setfunccfgcli", "Adapter_0_7_0", "0", "-d", "100", "-l", "1-256"})).second, 0);
  // The command gives no -d, so id 100 stays from the edit before. The new pool replaces 1-256 and
  // is not merged with it.
  const Fields edited = QinQList({"Filtering", "Normal"}, {{100, 3, "30-31"}, {0, 0, ""}});
  EXPECT_EQ(Out(Words({"setfunccfgcli", "Adapter_0_7_0", "0", "-p", "3", "-l", "30-31"})),
            QinQText("Single Function", "", edited));
  // The first two commands pair a bad value with a good one, so a partial edit would show in the
  // file. The third id ends in a letter O, and 256 would turn into the valid number 0 if it were
  // cut to eight bits.
  ExpectRefusalsKeepTheFile(s, {
      {{"setfunccfgcli", "Adapter_0_7_0", "0", "-d", "5000", "-p", "2"}, 6, "Failed, Invalid Parameter"},
      {{"setfunccfgcli", "Adapter_0_7_0", "0", "-p", "9", "-l", "40"}, 6, "Failed, Invalid Parameter"},
      {{"setfunccfgcli", "Adapter_0_7_0", "0", "-d", "1O"}, 6, "Failed, Invalid Parameter"},
      {{"setfunccfgcli", "Adapter_0_7_0", "256", "-p", "1"}, 6, "Failed, Invalid Parameter"},
      {{"setportcfgcli", "Adapter_0_7_0", "256", "-m", "Normal"}, 6, "Failed, Invalid Parameter"},
  });

  // Apply: the table read back with the reboot flag, then the file is gone.
  const std::string nvm = s.dir() + "/state/adapters/BN4/nvm.bin";
  // Kept so that the apply can be shown to have changed the stored image and not just the printed
  // table.
  const std::string before = readFile(nvm);
  const auto applied = OutAndStatus(Words({"setcli", "Adapter_0_7_0"}));
  EXPECT_EQ(applied.first, QinQText("Single Function", "true", edited));
  EXPECT_EQ(applied.second, 0);
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), "");
  EXPECT_NE(readFile(nvm), before);
  EXPECT_EQ(fixgenVerify("86531", nvm), "");
  // A fresh get shows the same table without the reboot line, which belongs to the apply's answer
  // alone.
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_7_0"})), QinQText("Single Function", "", edited));
  // The first apply consumed the file, so a second one has nothing to work from and fails with 19.
  const auto again = OutAndStatus(Words({"setcli", "Adapter_0_7_0"}));
  EXPECT_EQ(again.first, ErrorText("false", "Failed, File Error"));
  EXPECT_EQ(again.second, 19);
}

// Checks that an edit may leave a port incomplete, because what a mode demands of its functions is
// tested at apply time. Each refused apply must leave room for another edit to put things right.
TEST(QinQTranscript, ApplyChecksEachPortAgainstItsMode) {
  zvsim::Session s;
  NormalBn4();
  // A QinQ port whose function has no VLAN id; then a Filtering port with neither id nor pool.
  Out(Words({"setportcfgcli", "Adapter_0_7_0", "1", "-m", "qinq"}));
  const std::string file = Staged(s, "Adapter_0_7_0");
  // The mode change itself was accepted, though NormalBn4 left function 1 with id 0. The apply is
  // what refuses the zero id in QinQ mode.
  auto got = OutAndStatus(Words({"setcli", "Adapter_0_7_0"}));
  EXPECT_EQ(got.first, ErrorText("false", "Failed, VLAN IDs of each function should be non-zero in QinQ mode"));
  EXPECT_EQ(got.second, 8);
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), file);
  // A pool is read-only in QinQ mode.
  EXPECT_EQ(OutAndStatus(Words({"setfunccfgcli", "Adapter_0_7_0", "1", "-l", "10-20"})).second, 47);
  Out(Words({"setportcfgcli", "Adapter_0_7_0", "1", "-m", "Filtering"}));
  // Filtering is satisfied by an id or a pool, but function 1 still has neither.
  got = OutAndStatus(Words({"setcli", "Adapter_0_7_0"}));
  EXPECT_EQ(got.first,
            ErrorText("false", "Failed, VLAN-ID or VLAN-ID-Pool value per function should be set in Filtering mode"));
  EXPECT_EQ(got.second, 12);
  // Port 0 in Filtering with 1-200, port 1 with 150-300: 300 distinct ids.
  Out(Words({"setfunccfgcli", "Adapter_0_7_0", "1", "-l", "150-300"}));
  // Port 0 must leave Normal first, or the pool edit on function 0 would be refused as read-only
  // before any ids were counted.
  Out(Words({"setportcfgcli", "Adapter_0_7_0", "0", "-m", "Filtering"}));
  const std::string before = Staged(s, "Adapter_0_7_0");
  // The limit covers both ports together and counts a shared id once: 200 ids plus 151, less the
  // 51 in 150-200, gives 300, above the 256 allowed.
  got = OutAndStatus(Words({"setfunccfgcli", "Adapter_0_7_0", "0", "-l", "1-200"}));
  EXPECT_EQ(got.first, ErrorText("", "Failed, Too many active VLAN IDs"));
  EXPECT_EQ(got.second, 17);
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), before) << "the snapshot restores every function";
}

// The built-in BN4 from its Normal ports: port 0 to Filtering, port 1 stays read-only.
TEST(QinQTranscript, BuiltInBoardEditsFromNormalPorts) {
  // NormalBn4 is not called here, so the functions keep the ids and pools the board was built
  // with.
  zvsim::Session s;
  const auto seeded = OutAndStatus(Words({"setportcfgcli", "Adapter_0_7_0", "0", "-m", "Filtering"}));
  EXPECT_EQ(seeded.second, 0);
  const std::string file = Staged(s, "Adapter_0_7_0");
  // The same 27 lines as for a cleared board: the file's shape does not depend on the stored
  // values.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 27);
  const auto ro = OutAndStatus(Words({"setfunccfgcli", "Adapter_0_7_0", "1", "-d", "5"}));
  EXPECT_EQ(ro.first, ErrorText("", "Failed, Parameter Read Only in current VLAN Mode"));
  EXPECT_EQ(ro.second, 47);
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), file);
  // Function 1 keeps its built-in row even though its port is Normal. Staging an edit of port 0
  // does not clear the rows of the other port.
  const Fields staged =
      QinQList({"Filtering", "Normal"}, {{100, 0, "10-20"}, {101, 1, "101,200,4094"}});
  EXPECT_EQ(Out(Words({"setfunccfgcli", "Adapter_0_7_0", "0", "-d", "100", "-l", "10-20"})),
            QinQText("Single Function", "", staged));
  // The apply carries the untouched row of function 1 along with the edited one, and the get after
  // it reads both back.
  EXPECT_EQ(Out(Words({"setcli", "Adapter_0_7_0"})), QinQText("Single Function", "true", staged));
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_7_0"})), QinQText("Single Function", "", staged));
}

// BN4 partitioned: port 0 in QinQ with distinct ids on functions 0, 2, 4 and 6, port 1 in
// Filtering with a pool on functions 1, 3, 5 and 7.
std::vector<Fn> PartitionedBn4() {
  // Even functions get an id and a priority, odd ones a pool: function 2 is id 102 with priority
  // 2, function 3 has only the pool 303.
  std::vector<Fn> f;
  for (int i = 0; i < 8; ++i) f.push_back(i % 2 ? Fn{0, 0, std::to_string(300 + i)} : Fn{100 + i, i, ""});
  return f;
}

// Shows the rules that depend on a port having several functions: distinct ids in QinQ, shared ids
// in Filtering, and a reset that reaches all functions of a port.
TEST(QinQTranscript, PartitionedBoardKeepsEachPortsRules) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("sriov-qinq-edges.conf"));
  const Fields bn4 = QinQList({"QinQ", "Filtering"}, PartitionedBn4());
  ExpectTwins(kQinQ, "get", {"Adapter_0_7_0"}, QinQXml("Multi Function", "", bn4),
              QinQText("Multi Function", "", bn4));
  // A port number without -m is accepted, whereas leaving out the port number is refused. ASSERT
  // is used because the checks below build on this staged state.
  ASSERT_EQ(OutAndStatus(Words({"setportcfgcli", "Adapter_0_7_0", "0"})).second, 0);
  // Id 100 already belongs to function 0, which shares port 0 with function 2. Functions run from
  // 0 to 7, so 8 is out of range.
  ExpectRefusalsKeepTheFile(s, {
      {{"setfunccfgcli", "Adapter_0_7_0", "2", "-d", "100"}, 37,
       "Failed, VLAN IDs for this port are not mutually exclusive for QinQ mode"},
      {{"setfunccfgcli", "Adapter_0_7_0", "2", "-l", "10-20"}, 47, "Failed, Parameter Read Only in current VLAN Mode"},
      {{"setfunccfgcli", "Adapter_0_7_0", "8", "-d", "5"}, 6, "Failed, Invalid Parameter"},
  });
  // Equal ids on a Filtering port are allowed until the port turns to QinQ.
  EXPECT_EQ(OutAndStatus(Words({"setfunccfgcli", "Adapter_0_7_0", "3", "-d", "100"})).second, 0);
  EXPECT_EQ(OutAndStatus(Words({"setfunccfgcli", "Adapter_0_7_0", "5", "-d", "100"})).second, 0);
  std::string before = Staged(s, "Adapter_0_7_0");
  // Functions 3 and 5 now both hold id 100 on port 1, so the switch to QinQ is refused with 37 and
  // the port stays in Filtering.
  EXPECT_EQ(OutAndStatus(Words({"setportcfgcli", "Adapter_0_7_0", "1", "-m", "QinQ"})).second, 37);
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), before);
  // Over 256 ids on the adapter: the snapshot restores every function.
  EXPECT_EQ(OutAndStatus(Words({"setfunccfgcli", "Adapter_0_7_0", "3", "-l", "1000-1200"})).second, 0);
  // Read again because the accepted pool edit has just changed the file.
  before = Staged(s, "Adapter_0_7_0");
  // Pool 1000-1200 alone has 201 ids, and 1-100 would add 100 more, so the total passes 256 before
  // the other functions are counted.
  EXPECT_EQ(OutAndStatus(Words({"setfunccfgcli", "Adapter_0_7_0", "1", "-l", "1-100"})).second, 17);
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), before);
  // Normal clears the port's functions 1, 3, 5 and 7.
  EXPECT_EQ(OutAndStatus(Words({"setportcfgcli", "Adapter_0_7_0", "1", "-m", "Normal"})).second, 0);
  const std::string normal = Staged(s, "Adapter_0_7_0");
  // Odd functions belong to port 1. The three lines are searched as one block, so the id, pool and
  // priority of the same function must all be cleared.
  for (int f = 1; f < 8; f += 2) {
    const std::string k = "QinQ_Func_" + std::to_string(f) + "_VLAN_";
    EXPECT_NE(normal.find(k + "ID=0\n" + k + "Pool=\n" + k + "Priority=0\n"), std::string::npos) << f;
  }
}

// Separates a write that did not happen, where the file must survive for another try, from one
// that did, where it must go even if the table could not be read back.
TEST(QinQTranscript, ApplyWritesReadsBackAndKeepsTheFileOnFailure) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("sriov-qinq-edges.conf"));
  // A QinQ function without an id is refused before the write.
  Out(Words({"setfunccfgcli", "Adapter_0_7_0", "2", "-d", "0"}));
  // Clearing an id with -d 0 is allowed as an edit, so the file now holds a state that the apply
  // will refuse.
  std::string file = Staged(s, "Adapter_0_7_0");
  auto got = OutAndStatus(Words({"setcli", "Adapter_0_7_0"}));
  EXPECT_EQ(got.first, ErrorText("false", "Failed, VLAN IDs of each function should be non-zero in QinQ mode"));
  EXPECT_EQ(got.second, 8);
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), file);

  std::vector<Fn> fns = PartitionedBn4();
  // Only the id changes. Priority 2 comes from the stored row, since no edit in this test passes
  // -p.
  fns[2] = {202, 2, ""};
  Out(Words({"setfunccfgcli", "Adapter_0_7_0", "2", "-d", "202"}));
  file = Staged(s, "Adapter_0_7_0");
  // The adapter refuses the table: nothing read back, the file stays.
  s.fault("vmnic20 cb23:0x60000 rv=1 once");
  // The fault fires once, so the next apply can succeed from this same file without staging
  // anything again.
  got = OutAndStatus(Words({"setcli", "Adapter_0_7_0"}));
  EXPECT_EQ(got.first, ErrorText("false", "Failed, Cfg Update Error"));
  EXPECT_EQ(got.second, 20);
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), file);
  // Written, but the read-back (the fourth read of the table: after the resolution's, the
  // write's own and the one that keeps the old table for a put-back) fails: the table is
  // stored, so the answer is a clean run's, with the table as written, and the file goes.
  const std::string nvm = s.dir() + "/state/adapters/BN4/nvm.bin";
  // Taken after the refused write, so a later difference can only come from the apply below.
  const std::string before = readFile(nvm);
  const Fields applied = QinQList({"QinQ", "Filtering"}, fns);
  s.fault("vmnic20 cb23:0x50000@param_offset=0x18000 rv=1 nth=4");
  got = OutAndStatus(Words({"setcli", "Adapter_0_7_0"}));
  EXPECT_EQ(got.first, QinQText("Multi Function", "true", applied));
  EXPECT_EQ(got.second, 0);
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), "");
  EXPECT_NE(readFile(nvm), before);
  s.clearFaults();
  // Staged and applied again, now equal to what the adapter holds: still a reboot, the file
  // gone.
  Out(Words({"setfunccfgcli", "Adapter_0_7_0", "2", "-d", "202"}));
  // Reboot Required does not depend on whether the table changed: applying values the adapter
  // already holds still answers true.
  got = OutAndStatus(Words({"setcli", "Adapter_0_7_0"}));
  EXPECT_EQ(got.first, QinQText("Multi Function", "true", applied));
  EXPECT_EQ(got.second, 0);
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), "");
  EXPECT_EQ(fixgenVerify("86531", nvm), "");
  // With the faults cleared, this get reads the table from the adapter, confirming what the apply
  // with the failed read-back could only report as written.
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_7_0"})), QinQText("Multi Function", "", applied));
}

}  // namespace
