// Transcripts of the adapter nparCfg and mode groups: the real program on simulated hosts,
// each test on a host of its own, so that its /tmp staging files stay apart.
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

const char kReboot[] = "Reboot Required";

// The nparCfg frame: "Mode", the optional reboot flag, "Message", and the list "NPAR"
// holding at most one "NPARList".
std::string NparXml(const std::string& mode, const std::string& reboot, const std::string& message,
                    const Fields* npar) {
  // An empty reboot leaves the flag out altogether, and a null npar gives an empty list, as
  // refusals and single-function boards show it.
  std::string s = kXmlHead + "<structure typeName=\"NparConfiguration\">\n" + XmlFields({{"Mode", mode}});
  if (!reboot.empty()) s += "<field name=\"Reboot Required\">\n<bool>" + reboot + "</bool></field>\n";
  s += XmlFields({{"Message", message}}) + "<field name=\"NPAR\">\n<list type=\"structure\">\n";
  if (npar) s += "<structure typeName=\"NPARList\">\n" + XmlFields(*npar) + "</structure>\n";
  return s + "</list>\n</field>\n</structure>\n" + kXmlTail;
}

// The same answer as text. The first structure of the list stands on the line of its field, and
// without one the closing stars follow "NPAR: " directly.
std::string NparText(const std::string& mode, const std::string& reboot, const std::string& message,
                     const Fields* npar) {
  std::string s = kStars + "NparConfiguration:\nMode: " + mode + "\n";
  if (!reboot.empty()) s += std::string(kReboot) + ": " + reboot + "\n";
  s += "Message: " + message + "\nNPAR: ";
  if (npar) s += "NPARList:\n" + TextFields(*npar);
  return s + kStars;
}

// One expected row of the function list. The protocols are the words shown, not booleans, because
// "NA" is possible beside "Enabled" and "Disabled".
struct Fn {
  int number;
  std::string eth, fcoe, iscsi, roce;
  int minBw, maxBw;
};

// Builds the fields of one NPARList. Ports are numbered by their place in flowControl, functions
// by their own number, so a list with gaps can be described too. iWARP is "NA" in every row, minBw
// is shown as the relative weight and maxBw as the maximum.
Fields Npar(const std::string& ep, const V& flowControl, const std::vector<Fn>& fns) {
  std::vector<Fields> ports, functions;
  for (size_t p = 0; p < flowControl.size(); ++p)
    ports.push_back({Number("Port Number", std::to_string(p)), {"Flow Control", flowControl[p]}});
  for (const Fn& f : fns)
    functions.push_back({Number("Function Number", std::to_string(f.number)), {"Ethernet", f.eth}, {"Fcoe", f.fcoe},
                         {"Iscsi", f.iscsi}, {"Roce", f.roce}, {"Iwarp", "NA"},
                         Number("Relative Bandwidth Weight", std::to_string(f.minBw)),
                         Number("Maximum Bandwidth", std::to_string(f.maxBw))});
  return {{"EPMode", ep}, StructListField("Ports", "PortList", ports),
          StructListField("Functions", "FunctionList", functions)};
}

// BX2 as built: eight Ethernet functions of 25 percent, iSCSI on 2, FCoE on 3.
std::vector<Fn> Bx2Functions() {
  std::vector<Fn> v;
  // Functions belong to ports by their number modulo 2, so the weights on each port add up to 4 *
  // 25 = 100, which an apply requires.
  for (int f = 0; f < 8; ++f)
    v.push_back({f, "Enabled", f == 3 ? "Enabled" : "Disabled", f == 2 ? "Enabled" : "Disabled", "NA", 25, 100});
  return v;
}

// The words that select a command group; Words() puts the verb and its arguments after them.
const V kNpar = {"-t", "adapter", "-s", "nparCfg"};
const V kMode = {"-t", "adapter", "-s", "mode"};

V Words(const V& group, const V& rest) {
  V w = group;
  w.insert(w.end(), rest.begin(), rest.end());
  return w;
}

// The id goes into the file name exactly as typed, letter case included.
std::string StagedPath(const zvsim::Session& s, const std::string& id) { return s.root("/tmp/NParCfg_" + id); }
std::string Staged(const zvsim::Session& s, const std::string& id) { return readFile(StagedPath(s, id)); }

// The structures of that name in a text output; a list's first structure stands on the
// line of its field ("Ports: PortList:").
std::vector<Fields> Rows(std::string text, const std::string& name) {
  // Turns the space after the field's colon into a newline, so "Ports: PortList:" becomes two
  // lines and the first structure starts a line like the others. The text is a copy, so the
  // caller's output stays whole.
  for (size_t at = 0; (at = text.find(": " + name + ":\n", at)) != std::string::npos;) text[++at] = '\n';
  return ParseText(text, name);
}

// The value of one "name: value" line of a text output (the first such line).
std::string Line(const std::string& out, const std::string& name) {
  // The newline before the name keeps "Mode" from matching inside "EPMode: ". The 3 added below
  // covers that newline and the ": " after the name.
  const size_t at = out.find("\n" + name + ": ");
  if (at == std::string::npos) return "<none>";
  const size_t b = at + name.size() + 3;
  return out.substr(b, out.find('\n', b) - b);
}

TEST(NParTranscript, GetShowsThePartitionRecordOfBothFamilies) {
  zvsim::Session s;
  const Fields bx2 = Npar("NA", {"Rx/Tx", "Rx/Tx"}, Bx2Functions());
  ExpectTwins(kNpar, "get", {"Adapter_0_4_0"}, NparXml("Multi Function", "", "Supported Mode", &bx2),
              NparText("Multi Function", "", "Supported Mode", &bx2));
  // A single-function board is no refusal: the get names its mode and leaves the partition list
  // empty.
  ExpectTwins(kNpar, "get", {"Adapter_0_7_0"}, NparXml("Single Function", "", "Unsupported Mode", nullptr),
              NparText("Single Function", "", "Unsupported Mode", nullptr));

  // This board shows 16 functions on two ports, against 8 on the board above.
  const std::string k25 = Out(Words(kNpar, {"getcli", "Adapter_0_59_0"}));
  const std::vector<Fields> ports = Rows(k25, "PortList"), fns = Rows(k25, "FunctionList");
  EXPECT_EQ(Column(ports, "Flow Control"), (V{"Rx/Tx", "Rx/Tx"}));
  EXPECT_EQ(fns.size(), 16u);
  EXPECT_EQ(Column(fns, "Iwarp"), V(16, "NA"));
  EXPECT_EQ(Line(k25, "Mode"), "Multi Function");

  // A Morrin board shows EP mode and, without it, functions 0 to 7 only.
  const std::string pm2 = Out(Words(kNpar, {"getcli", "Adapter_0_61_0"}));
  EXPECT_EQ(Line(pm2, "EPMode"), "Disabled");
  EXPECT_EQ(Rows(pm2, "FunctionList").size(), 8u);

  // One adapter for which the get gives no partition data. Each has its own message and exit
  // status, but the frame is the same: mode "Unknown", no reboot flag and an empty list.
  struct Refusal {
    std::string id, message;
    int status;
    bool unreadable;  // BN4's partition record cannot be read
  } refusals[] = {
      {"Adapter_0_3_0", "Failed, Feature Not Supported", 35, false},            // 7412 family
      {"Adapter_0_8_0", "Failed, Feature supported using PX config", 40, false},  // Kessa board in PX mode
      {"Adapter_0_65_0", "Failed, Feature Not Supported", 35, false},           // Kessane open line
      {"Adapter_0_99_0", "Failed, Adapter Not Found", 21, false},
      {"Adapter_0_96_0", "Failed, Feature Not Supported", 35, false},  // storage only: no NIC function
      {"Adapter_0_7_0", "Failed, Cfg Read Error", 13, true},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.id);
    // Both ports' functions must fail, since a failed read is tried again through the next
    // function. This row stands last so that its faults touch no other row; the same adapter was
    // read without trouble at the start of the test.
    if (r.unreadable) {
      s.fault("vmnic20 cb23:0x50000 invoke=fail always");
      s.fault("vmnic21 cb23:0x50000 invoke=fail always");
    }
    const auto got = OutAndStatus(Words(kNpar, {"getcli", r.id}));
    EXPECT_EQ(got.first, NparText("Unknown", "", r.message, nullptr));
    EXPECT_EQ(got.second, r.status);
  }
  // The faults were set to last, so they are removed before the checks that follow.
  s.clearFaults();
  // Statuses 5 and 6 add the text twin's usage line.
  const auto bad = OutAndStatus(Words(kNpar, {"getcli", "Port_0_4_0_0"}));
  EXPECT_EQ(bad.first, NparText("Unknown", "", "Failed, Invalid Parameter", nullptr) + "Usage: get\r\n");
  EXPECT_EQ(bad.second, 6);
  // After the verb, "help" stands where an adapter id belongs and brings an error with a usage
  // line, not the list of verbs.
  const auto help = OutAndStatus(Words(kNpar, {"getcli", "help"}));
  EXPECT_EQ(help.first, NparText("Unknown", "", "Failed, Unknown", nullptr) + "Usage: get\r\n");
  EXPECT_EQ(help.second, 5);
}

// The listing is compared whole, so order and wording count as well. Each verb shares its
// description with its "cli" twin, and "help" stands between the two groups.
TEST(NParTranscript, HelpListsTheNineVerbs) {
  zvsim::Session s;
  EXPECT_EQ(Out(Words(kNpar, {"help"})),
            HelpBanner("NPAR") + HelpLine("get", "get Zavren NPAR information") +
                HelpLine("setportcfg", "set Zavren NPAR port config in a file") +
                HelpLine("setfunccfg", "set Zavren NPAR function config in a file") +
                HelpLine("set", "set Zavren NPAR information") + HelpLine("help", "list of available commands") +
                HelpLine("getcli", "get Zavren NPAR information") +
                HelpLine("setportcfgcli", "set Zavren NPAR port config in a file") +
                HelpLine("setfunccfgcli", "set Zavren NPAR function config in a file") +
                HelpLine("setcli", "set Zavren NPAR information"));
}

// Follows one staged file through its life: the first edit seeds it from the device's record,
// later edits change it, the apply writes it to the device and removes it, and a second apply
// finds nothing to write.
TEST(NParTranscript, PortEditSeedsTheFileAndApplyWritesIt) {
  zvsim::Session s;
  std::vector<Fn> fns = Bx2Functions();
  // The edit answers with the staged view: port 1 already shows Rx although the device has not
  // been written yet.
  const Fields staged = Npar("NA", {"Rx/Tx", "Rx"}, fns);
  ExpectTwins(kNpar, "setportcfg", {"Adapter_0_4_0", "1", "-f", "Rx"},
              NparXml("Multi Function", "", "Supported Mode", &staged),
              NparText("Multi Function", "", "Supported Mode", &staged));
  std::string want = "NIC_Part_Cfg_Flags=1\n";
  for (int f = 0; f < 8; ++f) {
    const std::string k = "Part_Func_" + std::to_string(f) + "_Cfg_";
    // The keys follow from the functions as built. Flags are 3 for plain Ethernet, 3 + 4 = 7 with
    // iSCSI on function 2 and 3 + 8 = 11 with FCoE on function 3. The allocation is 0 on those two
    // and 16 on the rest.
    want += k + "Flags=" + (f == 2 ? "7" : f == 3 ? "11" : "3") + "\n" + k + "Max_BW=100\n" + k + "Min_BW=25\n" + k +
            "Pf_Allocation=" + (f == 2 || f == 3 ? "0" : "16") + "\n";
  }
  // 3 stands for Rx/Tx and 2 for Rx, so only port 1 differs from the device.
  want += "Part_Port_0_Cfg_Flow_Control=3\nPart_Port_1_Cfg_Flow_Control=2\n";
  EXPECT_EQ(Staged(s, "Adapter_0_4_0"), want);
  struct stat st;
  ASSERT_EQ(stat(StagedPath(s, "Adapter_0_4_0").c_str(), &st), 0);
  // Only the owner may read or write the file. The mask drops the file type bits that st_mode also
  // holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Staged(s, "ADAPTER_0_4_0"), "") << "another letter case names another file";

  // A second port's edit keeps the first; "Auto" on this SFP board is refused whatever the port.
  EXPECT_EQ(Line(Out(Words(kNpar, {"setportcfgcli", "Adapter_0_4_0", "0", "-F", "RX/TX"})), "Message"),
            "Supported Mode");
  auto autoFc = OutAndStatus(Words(kNpar, {"setportcfgcli", "Adapter_0_4_0", "1", "-f", "auto"}));
  EXPECT_EQ(autoFc.first, NparText("Unknown", "", "Failed, Feature Not Supported", nullptr));
  EXPECT_EQ(autoFc.second, 35);
  // The same text still fits: port 0 was set to the Rx/Tx it had, port 1 kept its Rx, and the
  // refused "auto" wrote nothing.
  EXPECT_EQ(Staged(s, "Adapter_0_4_0"), want);

  // Apply: the written record with the reboot flag, then the file is gone.
  const std::string before = readFile(s.dir() + "/state/adapters/BX2/nvm.bin");
  const auto applied = OutAndStatus(Words(kNpar, {"setcli", "Adapter_0_4_0"}));
  EXPECT_EQ(applied.second, 0);
  // The reboot flag is taken from the output itself here, so that this line checks the rest of the
  // answer and the next one the flag alone.
  EXPECT_EQ(applied.first, NparText("Multi Function", Line(applied.first, kReboot), "Supported Mode", &staged));
  EXPECT_EQ(Line(applied.first, kReboot), "true") << "the family answered 201 for a flow-control change";
  EXPECT_EQ(Staged(s, "Adapter_0_4_0"), "");
  EXPECT_NE(readFile(s.dir() + "/state/adapters/BX2/nvm.bin"), before);
  EXPECT_EQ(fixgenVerify("86531", s.dir() + "/state/adapters/BX2/nvm.bin"), "");
  // A new get reads the device, which now holds what was staged.
  EXPECT_EQ(Column(Rows(Out(Words(kNpar, {"getcli", "Adapter_0_4_0"})), "PortList"), "Flow Control"),
            (V{"Rx/Tx", "Rx"}));
  // The apply needs a staged file. The first one removed it, so this ends with status 19, and the
  // reboot flag is "false" because nothing was written.
  const auto again = OutAndStatus(Words(kNpar, {"setcli", "Adapter_0_4_0"}));
  EXPECT_EQ(again.first, NparText("Unknown", "false", "Failed, File Error", nullptr));
  EXPECT_EQ(again.second, 19);
}

// Runs edits that must be refused, and compares the staged file before and after each one. The
// edits differ in where they fail: the function number, a protocol the board lacks, a value out of
// range, weight against maximum, or the storage rules of a function or port.
TEST(NParTranscript, FunctionEditRefusalsWriteNoKey) {
  zvsim::Session s;
  // Seed both files first: a refusal must leave them as they are.
  ASSERT_EQ(Line(Out(Words(kNpar, {"setportcfgcli", "Adapter_0_4_0", "0"})), "Message"), "Supported Mode");
  // A port number without an option changes no setting but still seeds the file.
  ASSERT_EQ(Line(Out(Words(kNpar, {"setportcfgcli", "Adapter_0_59_0", "0"})), "Message"), "Supported Mode");
  ASSERT_EQ(Line(Out(Words(kNpar, {"setportcfgcli", "Adapter_0_61_0", "0"})), "Message"), "Supported Mode");
  // The words follow the adapter id. In a function edit "-f" means FCoE, not flow control as in a
  // port edit, "-w" is the maximum bandwidth and "-m" the weight. The value "2O" ends in a letter,
  // and 50 with 60 fails because the weight may not exceed the maximum.
  struct Case {
    std::string id;
    V words;
    int status;
    std::string message;
  } cases[] = {
      {"Adapter_0_4_0", {"8"}, 6, "Failed, Invalid Parameter"},
      {"Adapter_0_4_0", {}, 6, "Failed, Invalid Parameter"},
      {"Adapter_0_4_0", {"2", "--roce", "Enabled"}, 35, "Failed, Feature Not Supported"},
      {"Adapter_0_4_0", {"2", "--iwarp", "Enabled", "--max-bw", "10"}, 35, "Failed, Feature Not Supported"},
      // iWARP is refused whatever its word.
      {"Adapter_0_4_0", {"2", "--iwarp", "x", "--max-bw", "10"}, 35, "Failed, Feature Not Supported"},
      // A value outside its words or range is refused, never passed over.
      {"Adapter_0_4_0", {"0", "-w", "150"}, 6, "Failed, Invalid Parameter"},
      {"Adapter_0_4_0", {"0", "--min-bw", "101"}, 6, "Failed, Invalid Parameter"},
      {"Adapter_0_4_0", {"0", "-m", "2O"}, 6, "Failed, Invalid Parameter"},
      {"Adapter_0_4_0", {"3", "--fcoe", "maybe"}, 6, "Failed, Invalid Parameter"},
      {"Adapter_0_4_0", {"3x", "-e", "Enabled"}, 6, "Failed, Invalid Parameter"},
      {"Adapter_0_4_0", {"2", "--max-bw", "50", "--min-bw", "60"}, 49,
       "Failed, Relative Bandwidth greater than max allowed"},
      {"Adapter_0_4_0", {"1", "--fcoe", "Enabled"}, 16, "Failed, Too many Storage Functions Per Function/Port"},
      {"Adapter_0_4_0", {"0", "--ethernet", "Disabled"}, 6, "Failed, Invalid Parameter"},
      {"Adapter_0_59_0", {"16"}, 6, "Failed, Invalid Parameter"},
      {"Adapter_0_59_0", {"0", "-f", "Enabled"}, 35, "Failed, Feature Not Supported"},
      {"Adapter_0_61_0", {"9", "--max-bw", "10"}, 8, "Failed, Invalid function number in non EP mode"},
      // Port 1's first FCoE-capable function, 3, carries FCoE in the file.
      {"Adapter_0_59_0", {"5", "--iscsi", "Enabled"}, 37, "Failed, Only One Storage function per port"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id + " " + std::to_string(k.words.size()) + " " + k.message);
    // Read anew for each case, so that a key written by one case is not blamed on the next.
    const std::string before = Staged(s, k.id);
    V w = {"setfunccfgcli", k.id};
    w.insert(w.end(), k.words.begin(), k.words.end());
    const auto got = OutAndStatus(Words(kNpar, w));
    // The reboot argument is empty because edits never reach the device; a refused apply shows the
    // flag as "false" instead.
    EXPECT_EQ(got.first, NparText("Unknown", "", k.message, nullptr));
    EXPECT_EQ(got.second, k.status);
    EXPECT_EQ(Staged(s, k.id), before);
  }
  // On this board flow control can be shown but not set.
  const auto ro = OutAndStatus(Words(kNpar, {"setportcfgcli", "Adapter_0_59_0", "0", "-f", "Rx"}));
  EXPECT_EQ(ro.first, NparText("Unknown", "", "Failed, Read-Only field for this port", nullptr));
  const auto kfp = OutAndStatus(Words(kNpar, {"setportcfgcli", "Adapter_0_5_0", "0", "-f", "Rx"}));
  EXPECT_EQ(kfp.first, NparText("Unknown", "", "Failed, Feature Not Supported in KFP Mode", nullptr));
  EXPECT_EQ(kfp.second, 46);
  // No file was seeded for this adapter before, and the refused edit did not create one.
  EXPECT_EQ(Staged(s, "Adapter_0_5_0"), "");
}

// Stages protocol and bandwidth edits, then shows that the weights of a port are checked at the
// apply and not at each bandwidth edit. That leaves room to move weight from one function to
// another in several commands, with a wrong total in between.
TEST(NParTranscript, FunctionEditsStageProtocolsAndBandwidths) {
  zvsim::Session s;
  // Ethernet on function 9 of the Kite board: its allocation key becomes 8.
  const std::string k25 = Out(Words(kNpar, {"setfunccfgcli", "Adapter_0_59_0", "9", "--ethernet", "Enabled"}));
  EXPECT_EQ(Line(k25, "Message"), "Supported Mode");
  const std::string file = Staged(s, "Adapter_0_59_0");
  EXPECT_NE(file.find("Part_Func_9_Cfg_Pf_Allocation=8\n"), std::string::npos) << file;
  EXPECT_NE(file.find("Part_Func_9_Cfg_Flags=3\n"), std::string::npos) << file;
  // The edit changes keys but adds none: 1 + 16 * 4 + 2 = 67 lines, as many as a newly seeded file
  // has.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 67) << file;

  // An unknown value word is refused and changes nothing; so is a flow control that is none.
  Out(Words(kNpar, {"setportcfgcli", "Adapter_0_4_0", "0"}));
  // Taken after the seeding command, so that the two refusals are compared with a file that
  // exists.
  const std::string bx2Before = Staged(s, "Adapter_0_4_0");
  EXPECT_EQ(OutAndStatus(Words(kNpar, {"setfunccfgcli", "Adapter_0_4_0", "3", "--fcoe", "maybe"})).second, 6);
  EXPECT_EQ(OutAndStatus(Words(kNpar, {"setportcfgcli", "Adapter_0_4_0", "0", "-f", "Bogus"})).second, 6);
  EXPECT_EQ(Staged(s, "Adapter_0_4_0"), bx2Before);
  // FCoE off on a function that also carries Ethernet; then bandwidths in one command.
  const std::string off = Out(Words(kNpar, {"setfunccfgcli", "Adapter_0_4_0", "3", "-f", "disabled", "-w", "30",
                                            "-m", "20"}));
  // These rows come from the answer to the edit, so they show the staged values and not the
  // device's.
  const std::vector<Fields> rows = Rows(off, "FunctionList");
  ASSERT_EQ(rows.size(), 8u);
  // Column() takes a list of rows, so the one row is wrapped in braces. Only FCoE went off;
  // Ethernet on the same function stays enabled.
  EXPECT_EQ(Column({rows[3]}, "Fcoe"), V{"Disabled"});
  EXPECT_EQ(Column({rows[3]}, "Ethernet"), V{"Enabled"});
  EXPECT_EQ(Column({rows[3]}, "Relative Bandwidth Weight"), V{"20"});
  EXPECT_EQ(Column({rows[3]}, "Maximum Bandwidth"), V{"30"});
  // A staged total of 99 on port 1 refuses the apply and keeps the file; mending it applies.
  const auto bad = OutAndStatus(Words(kNpar, {"setcli", "Adapter_0_4_0"}));
  // Function 3 went from 25 to 20, so port 1 holds 25 + 20 + 25 + 25 = 95 and the apply stops
  // before writing.
  EXPECT_EQ(bad.first, NparText("Unknown", "false", "Failed, Bandwidth Error", nullptr));
  EXPECT_EQ(bad.second, 18);
  // The file must outlive the refusal, because the edit below mends it.
  EXPECT_NE(Staged(s, "Adapter_0_4_0"), "");
  // Standard error names the port and its functions (their number modulo the ports).
  EXPECT_EQ(runFendrocli(Words(kNpar, {"setcli", "Adapter_0_4_0"}), "").err,
            "fendrocli: /tmp/NParCfg_Adapter_0_4_0: port 1: the relative bandwidth weights of functions 1, 3, 5, 7 "
            "add up to 95, not 100 (or 0)\n");
  // So does an edit that checks the port's weights (a storage protocol switched on), and it
  // writes no key.
  const std::string staged = Staged(s, "Adapter_0_4_0");
  // Function 5 is on port 1 as well, so switching iSCSI on meets the same total of 95 already at
  // the edit.
  const RunResult iscsi = runFendrocli(Words(kNpar, {"setfunccfgcli", "Adapter_0_4_0", "5", "--iscsi", "Enabled"}), "");
  EXPECT_NE(iscsi.out.find("Message: Failed, Bandwidth Error\n"), std::string::npos) << iscsi.out;
  EXPECT_EQ(iscsi.err,
            "fendrocli: /tmp/NParCfg_Adapter_0_4_0: port 1: the relative bandwidth weights of functions 1, 3, 5, 7 "
            "add up to 95, not 100 (or 0)\n");
  EXPECT_EQ(Staged(s, "Adapter_0_4_0"), staged);
  // Raising function 1 to 30 makes up for the 5 taken from function 3: 30 + 20 + 25 + 25 = 100.
  Out(Words(kNpar, {"setfunccfgcli", "Adapter_0_4_0", "1", "-m", "30"}));
  const auto good = OutAndStatus(Words(kNpar, {"setcli", "Adapter_0_4_0"}));
  EXPECT_EQ(good.second, 0);
  EXPECT_EQ(Line(good.first, "Message"), "Supported Mode");
  EXPECT_EQ(Staged(s, "Adapter_0_4_0"), "");
  EXPECT_EQ(fixgenVerify("86531", s.dir() + "/state/adapters/BX2/nvm.bin"), "");
  const std::vector<Fields> now = Rows(Out(Words(kNpar, {"getcli", "Adapter_0_4_0"})), "FunctionList");
  // Function 3 was the only one with FCoE, so none is left once the edit has been applied.
  EXPECT_EQ(Column(now, "Fcoe"), V(8, "Disabled"));
  // Port 1 now holds 30, 20, 25 and 25, and port 0 still has four times 25.
  EXPECT_EQ(Column(now, "Relative Bandwidth Weight"), (V{"25", "30", "25", "20", "25", "25", "25", "25"}));
}

// In one process: the 867xx partition written, then shown as written.
TEST(NParTranscript, AWriteAtThePromptIsShownByTheNextGet) {
  zvsim::Session s;
  // The three commands share one process, so a record remembered from before the write would show
  // up in the last output.
  const V outs = AtPrompt({"-t adapter -s nparCfg setfunccfgcli Adapter_0_59_0 9 --ethernet Enabled",
                           "-t adapter -s nparCfg setcli Adapter_0_59_0",
                           "-t adapter -s nparCfg getcli Adapter_0_59_0"});
  ASSERT_EQ(outs.size(), 3u);
  EXPECT_EQ(Line(outs[1], "Reboot Required"), "true");
  const std::vector<Fields> fns = Rows(outs[2], "FunctionList");
  ASSERT_EQ(fns.size(), 16u);
  // Function 9 was switched on by the first command and reached the device through the second.
  EXPECT_EQ(Column({fns[9]}, "Ethernet"), V{"Enabled"});
}

// A staged file is used only if its mode passes the checks. The test first loosens the mode and
// sees the apply and both edits refuse the file, then restores it and applies a file that was
// partly written by hand.
TEST(NParTranscript, StagedFilesOfOtherOwnersOrModesAreRefused) {
  zvsim::Session s;
  Out(Words(kNpar, {"setportcfgcli", "Adapter_0_4_0", "1", "-f", "Tx"}));
  // Others may now write the file, so its contents can no longer be taken as the owner's.
  ASSERT_EQ(chmod(StagedPath(s, "Adapter_0_4_0").c_str(), 0666), 0);
  // The edits are refused along with the apply, since they too start from the file.
  for (const V& verb : {V{"setcli", "Adapter_0_4_0"}, V{"setfunccfgcli", "Adapter_0_4_0", "1"},
                        V{"setportcfgcli", "Adapter_0_4_0", "1"}}) {
    SCOPED_TRACE(verb[0]);
    const auto got = OutAndStatus(Words(kNpar, verb));
    EXPECT_EQ(got.second, 19);
    EXPECT_EQ(Line(got.first, "Message"), "Failed, File Error");
  }
  // The get reads the device and not the file, so it works in spite of the mode and still shows
  // Rx/Tx on port 1, where the file has Tx.
  EXPECT_EQ(Column(Rows(Out(Words(kNpar, {"getcli", "Adapter_0_4_0"})), "PortList"), "Flow Control"),
            (V{"Rx/Tx", "Rx/Tx"}))
      << "nothing applied";
  // A hand-written file: the first line of a key wins the lookup, whatever its letter case.
  ASSERT_EQ(chmod(StagedPath(s, "Adapter_0_4_0").c_str(), 0600), 0);
  // Must be read before fopen below, which empties the file.
  const std::string seeded = Staged(s, "Adapter_0_4_0");
  // Opening an existing file for writing keeps its mode, so the 0600 set above still holds for the
  // apply.
  FILE* f = fopen(StagedPath(s, "Adapter_0_4_0").c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The new lines go in front of the seeded ones, so the lookup meets them first. The line that
  // starts with # is a comment and its 4 is passed over; small letters, leading spaces and spaces
  // around the equals sign do no harm, and 1 is shown as Tx.
  const std::string text = "# Part_Port_1_Cfg_Flow_Control=4\n  part_port_1_cfg_flow_control = 1 # by hand\n" + seeded;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  EXPECT_EQ(OutAndStatus(Words(kNpar, {"setcli", "Adapter_0_4_0"})).second, 0);
  EXPECT_EQ(Column(Rows(Out(Words(kNpar, {"getcli", "Adapter_0_4_0"})), "PortList"), "Flow Control"),
            (V{"Rx/Tx", "Tx"}));
}

TEST(NParTranscript, ModeGetAndSet) {
  zvsim::Session s;
  // Builds the expected XML answer. ok also decides the order of the fields: on success the reboot
  // flag stands after Message, on failure before it. An empty reboot leaves the flag out, as a get
  // does.
  auto modeXml = [](const std::string& reboot, const std::string& message, const std::string& mode, bool ok) {
    std::string r = reboot.empty() ? "" : "<field name=\"Reboot Required\">\n<bool>" + reboot + "</bool></field>\n";
    return kXmlHead + "<structure typeName=\"ConfigurationMode\">\n" + (ok ? "" : r) +
           XmlFields({{"Message", message}}) + (ok ? r : "") + XmlFields({{"Mode", mode}}) + "</structure>\n" +
           kXmlTail;
  };
  // The text twin of modeXml, with the same rule for the place of the flag.
  auto modeText = [](const std::string& reboot, const std::string& message, const std::string& mode, bool ok) {
    std::string r = reboot.empty() ? "" : "Reboot Required: " + reboot + "\n";
    return kStars + "ConfigurationMode:\n" + (ok ? "" : r) + "Message: " + message + "\n" + (ok ? r : "") +
           "Mode: " + mode + "\n" + kStars;
  };
  ExpectTwins(kMode, "get", {"Adapter_0_4_0"}, modeXml("", "Success", "Multi-Function", true),
              modeText("", "Success", "Multi-Function", true));
  // This group words its refusal differently from nparCfg, which says "Failed, Feature Not
  // Supported" for the same adapter.
  EXPECT_EQ(Out(Words(kMode, {"getcli", "Adapter_0_3_0"})), modeText("", "Failed, Feature not supported", "Unknown", false));
  EXPECT_EQ(Out(Words(kMode, {"getcli", "Adapter_0_8_0"})),
            modeText("", "Failed, Feature supported using PX config", "Unknown", false));
  // "NPAR" is not a word for any mode, so it ends like the command below that leaves the mode out.
  EXPECT_EQ(Out(Words(kMode, {"setcli", "Adapter_0_4_0", "NPAR"})),
            modeText("false", "Failed, Invalid parameter", "Unknown", false) + "Usage: set\r\n");
  EXPECT_EQ(Out(Words(kMode, {"setcli", "Adapter_0_4_0"})),
            modeText("false", "Failed, Invalid parameter", "Unknown", false) + "Usage: set\r\n");
  // Here the words are known but do not suit the board, which gives status 4 and "Parameter not
  // supported" instead of "Invalid parameter". Small letters make no difference, as the last entry
  // shows.
  for (const V& w : {V{"setcli", "Adapter_0_4_0", "KFP"}, V{"setcli", "Adapter_0_59_0", "Multi-Function", "-e", "Enabled"},
                     V{"setcli", "Adapter_0_59_0", "kfp"}}) {
    const auto got = OutAndStatus(Words(kMode, w));
    EXPECT_EQ(got.first, modeText("false", "Failed, Parameter not supported", "Unknown", false) + "Usage: set\r\n") << w[2];
    EXPECT_EQ(got.second, 4);
  }
  // The Morrin board in EP mode: functions 8 to 15 are enabled in the stored record.
  ExpectTwins(kMode, "set", {"Adapter_0_61_0", "multi-function", "-e", "Enabled"},
              modeXml("true", "Success", "Multi-Function", true), modeText("true", "Success", "Multi-Function", true));
  // The partition get reads the record that the mode command wrote, so it shows whether EP mode
  // really reached the board.
  const std::string pm2 = Out(Words(kNpar, {"getcli", "Adapter_0_61_0"}));
  EXPECT_EQ(Line(pm2, "EPMode"), "Enabled");
  const std::vector<Fields> fns = Rows(pm2, "FunctionList");
  // An ASSERT, because the ranges below start at the ninth entry and need a full list.
  ASSERT_EQ(fns.size(), 16u);
  const V eth = Column(fns, "Ethernet");
  // Functions 8 to 15 were not even listed before EP mode was on; now all eight carry Ethernet.
  EXPECT_EQ(V(eth.begin() + 8, eth.end()), V(8, "Enabled"));
  // "-e" as the last word has no value: refused, and EP mode stays as it was.
  const auto noValue = OutAndStatus(Words(kMode, {"setcli", "Adapter_0_61_0", "Multi-Function", "-e"}));
  EXPECT_EQ(noValue.first, modeText("false", "Failed, Invalid parameter", "Unknown", false) + "Usage: set\r\n");
  EXPECT_EQ(noValue.second, 6);
  // 16 functions are still listed, so the refused command did not switch EP mode off.
  EXPECT_EQ(Rows(Out(Words(kNpar, {"getcli", "Adapter_0_61_0"})), "FunctionList").size(), 16u);
  // EP mode off: functions 8 to 15 go off again.
  EXPECT_EQ(Out(Words(kMode, {"setcli", "Adapter_0_61_0", "Multi-Function", "-e", "Disabled"})),
            modeText("true", "Success", "Multi-Function", true));
  EXPECT_EQ(Rows(Out(Words(kNpar, {"getcli", "Adapter_0_61_0"})), "FunctionList").size(), 8u);
}

}  // namespace
