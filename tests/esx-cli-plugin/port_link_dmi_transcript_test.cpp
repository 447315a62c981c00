// Transcripts of the port dcbx, linkSettings and dmi groups and of the adapter's portmode
// group on the built-in and scenario hosts: XML and text twins, the gates of each group, the
// options a set writes (as the board journals them) and the module reports.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;

std::vector<std::string> Words(const std::string& group, const std::string& line, const std::string& tree = "port") {
  std::vector<std::string> w = {"-t", tree, "-s", group};
  for (const std::string& x : Split(line)) w.push_back(x);
  return w;
}

// ---- dcbx ----

Fields Pgs(const std::string& label, const std::vector<std::string>& values) {
  Fields f;
  for (size_t g = 0; g < values.size(); ++g) f.push_back({label + "_" + std::to_string(g), values[g]});
  return f;
}

Fields Bandwidths(const std::string& prefix, const std::string& suffix, const std::vector<std::string>& values) {
  Fields f;
  for (size_t g = 0; g < values.size(); ++g) f.push_back(Number(prefix + std::to_string(g) + suffix, values[g]));
  return f;
}

Fields Join(Fields a, const Fields& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PortDcbxTranscript, TheStateOfA864xxPort) {
  zvsim::Session s;
  // BX2 port 0: ETS 50/50 over groups 0 and 1, PFC on priority 3, the peer's FCoE and iSCSI
  // applications; priority tagging is not operational.
  const std::vector<std::string> bw = {"50", "50", "0", "0", "0", "0", "0", "0"};
  const Fields local = Join({{"ETS", "Enabled"},
                             {"PFC", "Enabled"},
                             {"Configuration Mismatch", "Disabled"},
                             {"Networking PRI", "3"},
                             {"Fcoe PRI", "NA"},
                             {"Iscsi PRI", "NA"},
                             {"Pfc Enabled On Priorities", "3 "},
                             {"Pfc Disabled On Priorities", "0 1 2 4 5 6 7 "},
                             {"Networking PGID", "1"},
                             {"Fcoe PGID", "NA"},
                             {"Iscsi PGID", "NA"}},
                            Bandwidths("PGID_", "_BW", bw));
  const Fields remote = Join({{"Remote Application Priority Willing", "Enabled"},
                              {"Remote Pfc Willing", "Enabled"},
                              {"Remote Ets Willing", "Enabled"},
                              {"Remote Ets Recomendation Valid", "Disabled"},
                              {"Remote Fcoe PRI", "1"},
                              {"Remote Iscsi PRI", "2"},
                              {"Remote Pfc Enabled On Priorities", "3 "},
                              {"Remote Pfc Disabled On Priorities", "0 1 2 4 5 6 7 "},
                              {"Remote Networking PGID", "1"},
                              {"Remote Fcoe PGID", "0"},
                              {"Remote Iscsi PGID", "0"}},
                             Bandwidths("Remote PGID_", "_BW", bw));
  const Fields info = {
      {"DCB", "Enabled"},
      {"Dcb Protocol", "IEEE"},
      {"Priority Tagging", "Not Operational"},
      StructListField("Priority Tagging Values", "PriorityTaggingList", {}),
      {"Priority Flow Control", "Operational"},
      StructListField("Priority Flow Control Values", "PriorityFlowControlList",
                      {{{"Pfc Enabled On Priorities", "3 "}, {"Pfc Disabled On Priorities", "0 1 2 4 5 6 7 "}}}),
      {"Enhanced Transmission Selection", "Operational"},
      StructListField("Priority To Priority Group Mapping", "PriorityToPriorityGroupMappingList",
                      {Pgs("Priorities In Priority Group", {"0 1 2 5 6 7 ", "3 4 ", "", "", "", "", "", ""})}),
      StructListField("Priority Group Bandwidth", "PriorityGroupBandwidthList",
                      {Bandwidths("Priority Group_", "_Bandwidth", bw)}),
      StructListField("Dcbx Advanced", "DCBXAdvancedList",
                      {{StructListField("Local MIB", "LocalMIBList", {local}),
                        StructListField("Remote MIB", "RemoteMIBList", {remote})}}),
  };
  ExpectTwins({"-t", "port", "-s", "dcbx"}, "get", {"Port_0_4_0_0"},
              XmlInfo("DCBXInformation", "Success", "Dcbx Info", "DCBXInfoList", &info),
              TextInfo("DCBXInformation", "Success", "Dcbx Info", "DCBXInfoList", &info));
}

TEST(PortDcbxTranscript, Refusals) {
  zvsim::Session s;
  auto frame = [](const std::string& m) { return TextInfo("DCBXInformation", m, "Dcbx Info", "", nullptr); };
  const std::string usage = "Usage: get [port identifier]\r\n";
  EXPECT_EQ(AtPrompt({"-t port -s dcbx getcli Port_0_3_0_0", "-t port -s dcbx getcli Port_0_66_0_2",
                      "-t port -s dcbx getcli", "-t port -s dcbx getcli help", "-t port -s dcbx getcli Port_0_99_0_0",
                      "-t port -s dcbx get", "-t port -s dcbx getcli ?", "-t port -s dcbx get ?"}),
            (std::vector<std::string>{frame("Failed, DCBX Read Error"),
                                      frame("Failed, Feature Not Supported on this port"),
                                      frame("Failed, Invalid parameter") + usage, frame("Failed, Unknown") + usage,
                                      frame("Failed, Adapter not found"),
                                      XmlInfo("DCBXInformation", "Failed, Invalid parameter", "Dcbx Info", "", nullptr),
                                      usage, ""}));
  EXPECT_EQ(OutAndStatus(Words("dcbx", "getcli Port_0_3_0_0")).second, 13);
  EXPECT_EQ(OutAndStatus(Words("dcbx", "getcli Port_0_66_0_2")).second, 35);
}

// ---- linkSettings ----

Fields Row(const std::string& name, const std::string& desc, const std::string& values, const std::string& current) {
  return {{"Name", name}, {"Description", desc}, {"Supported Values", values}, {"Current Value", current}};
}

const Fields kRoCE = Row("RoCE", "RoCE Priority", "Min:0 to Max:7 with Step:1", "0");
const Fields kDcbxMode = Row("DCBXMode", "DCBXMode", "Disabled,IEEE,CEE,Dynamic", "IEEE");

std::string TextLinks(const std::vector<Fields>& rows, const Fields& before = {}) {
  std::string s = kStars + "LinkSettings:\nMessage: Success\n" + TextFields(before) + "LinkSettingsInfo: ";
  for (const Fields& r : rows) s += "LinkSettingsList:\n" + TextFields(r);
  return s + kStars;
}

std::string XmlLinks(const std::vector<Fields>& rows) {
  std::string s = kXmlHead + "<structure typeName=\"LinkSettings\">\n" + XmlFields({{"Message", "Success"}}) +
                  "<field name=\"LinkSettingsInfo\">\n<list type=\"structure\">\n";
  for (const Fields& r : rows) s += "<structure typeName=\"LinkSettingsList\">\n" + XmlFields(r) + "</structure>\n";
  return s + "</list>\n</field>\n</structure>\n" + kXmlTail;
}

// A failed set: the reboot flag comes before the message.
std::string TextLinkFailure(const std::string& m, bool set) {
  return kStars + "LinkSettings:\n" + (set ? "Reboot Required: false\n" : "") + "Message: " + m +
         "\nLinkSettingsInfo: " + kStars;
}

// The options a command wrote, "id=value" in order.
std::vector<std::string> Written(const zvsim::Session& s, uint64_t mark) {
  std::vector<std::string> v;
  const zvsim::Journal j = s.journal().since(mark).where("op=mfw:opt");
  for (const zvsim::JournalEntry& e : j.entries())
    v.push_back(e.get("id") + "=" + e.get("value"));
  return v;
}

TEST(PortLinkSettingsTranscript, GetSetAndTheOptionsWritten) {
  zvsim::Session s;
  using V = std::vector<std::string>;
  const Fields keenAn = Row("KeenAN", "KeenAN(TM) Mode", "KeenAN,Advanced_Link_Settings", "KeenAN");
  const Fields fecOverride = Row("FECOverride", "FEC Override", "Enabled,Disabled", "Disabled");
  // K25 port 0 in KeenAN mode.
  ExpectTwins({"-t", "port", "-s", "linkSettings"}, "get", {"Port_0_59_0_0"},
              XmlLinks({kRoCE, kDcbxMode, keenAn, fecOverride}), TextLinks({kRoCE, kDcbxMode, keenAn, fecOverride}));
  const Fields reboot = {{"Reboot Required", "true"}};
  const Fields advanced = Row("KeenAN", "KeenAN(TM) Mode", "KeenAN,Advanced_Link_Settings", "Advanced_Link_Settings");
  const std::string speeds = "AutoNeg,10G,25G";  // "Unknown" is no speed to set
  const Fields roce5 = Row("RoCE", "RoCE Priority", "Min:0 to Max:7 with Step:1", "5");
  // A command journals much: a few commands at a time, so that the journal keeps them all.
  auto run = [&](const std::vector<std::string>& sets, std::vector<std::string>* written) {
    const uint64_t m = s.journal().mark();
    std::vector<std::string> lines;
    for (const std::string& x : sets) lines.push_back("-t port -s linkSettings setcli Port_0_59_0_0 " + x);
    const std::vector<std::string> outs = AtPrompt(lines);
    *written = Written(s, m);
    return outs;
  };
  std::vector<std::string> w1, w2, w3;
  std::vector<std::string> outs = run({"KeenAn Advanced_Link_Settings", "FECForceMode RS", "NVM 25G"}, &w1);
  const std::vector<std::string> more = run({"NVM 10G", "KeenAN KeenAN", "RoCE 5"}, &w2);
  const std::vector<std::string> last = run({"DCBXMode IEEE", "FECAnMode ALL"}, &w3);
  outs.insert(outs.end(), more.begin(), more.end());
  outs.insert(outs.end(), last.begin(), last.end());
  const std::vector<std::string> want = {
      // KeenAN off: the speed row instead of the FEC override.
      TextLinks({kRoCE, kDcbxMode, advanced, Row("NVM", "NVM Speed", speeds, "AutoNeg")}, reboot),
      // The forced FEC is stored, but not shown at AutoNeg.
      TextLinks({kRoCE, kDcbxMode, advanced, Row("NVM", "NVM Speed", speeds, "AutoNeg")}, reboot),
      TextLinks({kRoCE, kDcbxMode, advanced, Row("NVM", "NVM Speed", speeds, "25G"),
                 Row("FECForceMode", "FEC Force Mode", "None,Auto,Firecode,RS", "RS")},
                reboot),
      // 10G sets the forced FEC to None and hides it.
      TextLinks({kRoCE, kDcbxMode, advanced, Row("NVM", "NVM Speed", speeds, "10G")}, reboot),
      // KeenAN on also sets the speed to AutoNeg.
      TextLinks({kRoCE, kDcbxMode, keenAn, fecOverride}, reboot),
      TextLinks({roce5, kDcbxMode, keenAn, fecOverride}, reboot),
      TextLinks({roce5, kDcbxMode, keenAn, fecOverride}, reboot),
      // FECAnMode is never shown, but can be set.
      TextLinks({roce5, kDcbxMode, keenAn, fecOverride}, reboot),
  };
  ASSERT_EQ(outs.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(outs[i], want[i]) << i;
  // Only the names that changed are written, each command's options in their fixed order;
  // a value already stored writes nothing.
  EXPECT_EQ(w1, (V{"239=0x0", "145=0x2", "29=0x4", "31=0x4"}));
  EXPECT_EQ(w2, (V{"145=0x0", "29=0x2", "31=0x2", "29=0x0", "31=0x0", "239=0x1", "20=0x5"}));
  EXPECT_EQ(w3, (V{"212=0x6"}));
}

// In one process: an option written, then read back by the next command.
TEST(PortLinkSettingsTranscript, AnOptionWrittenAtThePromptIsReadByTheNextGet) {
  zvsim::Session s;
  const std::vector<std::string> outs = AtPrompt(
      {"-t port -s linkSettings setcli Port_0_59_0_0 RoCE 5", "-t port -s linkSettings getcli Port_0_59_0_0"});
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_EQ(outs[1], TextLinks({Row("RoCE", "RoCE Priority", "Min:0 to Max:7 with Step:1", "5"), kDcbxMode,
                                Row("KeenAN", "KeenAN(TM) Mode", "KeenAN,Advanced_Link_Settings", "KeenAN"),
                                Row("FECOverride", "FEC Override", "Enabled,Disabled", "Disabled")}));
}

TEST(PortLinkSettingsTranscript, RefusedSets) {
  zvsim::Session s;
  const std::string usage = "Usage: set\r\n";
  const std::string refused = TextLinkFailure("Failed, Invalid parameter", true) + usage;
  const uint64_t m = s.journal().mark();
  const std::vector<std::string> outs = AtPrompt({
      "-t port -s linkSettings setcli Port_0_59_0_0 keenan KeenAN",
      "-t port -s linkSettings setcli Port_0_59_0_0 RoCE 8",
      "-t port -s linkSettings setcli Port_0_59_0_0 RoCE -1",
      "-t port -s linkSettings setcli Port_0_59_0_0 NVM Unknown",
      "-t port -s linkSettings setcli Port_0_59_0_0 NVM 40G",
      "-t port -s linkSettings setcli Port_0_59_0_0 KeenAn On",
      "-t port -s linkSettings setcli Port_0_59_0_0 FECOverride On",
      "-t port -s linkSettings setcli Port_0_59_0_0",
      // A set on another family is refused before its words are looked at.
      "-t port -s linkSettings setcli Port_0_4_0_0",
      "-t port -s linkSettings getcli Port_0_4_0_0",
      "-t port -s linkSettings getcli Port_0_62_0_0",
      "-t port -s linkSettings getcli Port_0_66_0_2",
      "-t port -s linkSettings set Port_0_59_0_0 RoCE 9",
  });
  const std::vector<std::string> want = {
      refused, refused, refused, refused, refused, refused, refused, refused,
      TextLinkFailure("Failed, Not supported for adapter", true),
      TextLinkFailure("Failed, Not supported for adapter", false),
      TextLinkFailure("Failed, Feature not supported when adapter in PX mode", false),
      TextLinkFailure("Failed, Feature not supported on this port", false),
      kXmlHead + "<structure typeName=\"LinkSettings\">\n<field name=\"Reboot Required\">\n<bool>false</bool></field>\n" +
          XmlFields({{"Message", "Failed, Invalid parameter"}}) +
          "<field name=\"LinkSettingsInfo\">\n<list type=\"structure\">\n</list>\n</field>\n</structure>\n" +
          kXmlTail,
  };
  ASSERT_EQ(outs.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(outs[i], want[i]) << i;
  EXPECT_TRUE(Written(s, m).empty());
  EXPECT_EQ(OutAndStatus(Words("linkSettings", "setcli Port_0_59_0_0 RoCE 8")).second, 6);
  EXPECT_EQ(OutAndStatus(Words("linkSettings", "getcli Port_0_62_0_0")).second, 40);
}

TEST(PortLinkSettingsTranscript, AWriteThatCannotBeReadBackStillNeedsAReboot) {
  zvsim::Session s;
  // A set reads the options twice (the command, then the check of the write), writes, and
  // reads them again; each read asks for nine values. The third read fails.
  s.fault("vmnic30 cb16:36 invoke=fail after=19");
  const uint64_t m = s.journal().mark();
  EXPECT_EQ(OutAndStatus(Words("linkSettings", "setcli Port_0_59_0_0 RoCE 3")),
            std::make_pair(kStars + "LinkSettings:\nReboot Required: true\nMessage: Failed, Link Settings Adv Params "
                                    "Error\nLinkSettingsInfo: " + kStars,
                           39));
  EXPECT_EQ(Written(s, m), (std::vector<std::string>{"20=0x3"}));
  s.clearFaults();
}

// Options stored behind the product's back, as another tool would leave them.
void SetOption(const char* pci, uint16_t id, uint8_t entity, uint32_t value) {
  zvsim::HostPtr h = zvsim::currentHost();
  const zvsim::Function* f = h->functionByPci(pci);
  ASSERT_NE(f, nullptr);
  zvsim::BoardModel::Option o;
  o.id = id;
  o.entity = entity;
  o.data = value;
  uint32_t rv = 1;
  ASSERT_TRUE(h->board(*f).nvmOption(37, o, &rv));
  ASSERT_EQ(rv, 0u);
}

TEST(PortLinkSettingsTranscript, StoredSettingsAtTheirEdges) {
  zvsim::Session s;
  const Fields reboot = {{"Reboot Required", "true"}};
  const Fields advanced = Row("KeenAN", "KeenAN(TM) Mode", "KeenAN,Advanced_Link_Settings", "Advanced_Link_Settings");
  const std::string speeds = "AutoNeg,10G,25G";  // "Unknown" is no speed to set
  // The two stored speeds differ: the speed is Unknown, and KeenAN mode needs AutoNeg.
  SetOption("0000:3b:00.0", 29, 0, 4);
  EXPECT_EQ(Out(Words("linkSettings", "getcli Port_0_59_0_0")),
            TextLinks({kRoCE, kDcbxMode, advanced, Row("NVM", "NVM Speed", speeds, "Unknown"),
                       Row("FECForceMode", "FEC Force Mode", "None,Auto,Firecode,RS", "None")}));
  // A set of the speed writes both.
  const uint64_t m = s.journal().mark();
  EXPECT_EQ(Out(Words("linkSettings", "setcli Port_0_59_0_0 NVM 25G")),
            TextLinks({kRoCE, kDcbxMode, advanced, Row("NVM", "NVM Speed", speeds, "25G"),
                       Row("FECForceMode", "FEC Force Mode", "None,Auto,Firecode,RS", "None")},
                      reboot));
  EXPECT_EQ(Written(s, m), (std::vector<std::string>{"29=0x4", "31=0x4"}));
}

// The Kessane Plover board out of PX mode: its own list, KeenAN read-only (offering only the
// mode it holds), and only the speed it holds, since the library's option table cannot store
// another one.
TEST(PortLinkSettingsTranscript, KessanePloverListAndItsReadOnlyRows) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("plover-sf.conf"));
  const Fields dcbx = Row("DCBXMode", "DCBXMode", "Disabled,IEEE,CEE,Dynamic", "Disabled");
  const Fields keen = Row("KeenAN", "KeenAN(TM) Mode", "Advanced_Link_Settings", "Advanced_Link_Settings");
  const Fields nvm = Row("NVM", "NVM Speed", "All_AN", "All_AN");
  EXPECT_EQ(Out(Words("linkSettings", "getcli Port_0_62_0_0")), TextLinks({kRoCE, dcbx, keen, nvm}));
  const std::string stored = readFile(s.dir() + "/state/adapters/WKP/nvm.bin");
  const auto same = OutAndStatus(Words("linkSettings", "setcli Port_0_62_0_0 KeenAN Advanced_Link_Settings"));
  EXPECT_EQ(same.second, 0) << same.first;
  EXPECT_NE(same.first.find("Message: Success\n"), std::string::npos) << same.first;
  EXPECT_NE(same.first.find("Supported Values: Advanced_Link_Settings\n"), std::string::npos) << same.first;
  for (const char* value : {"KeenAN", "x"}) {
    SCOPED_TRACE(value);
    const auto got = OutAndStatus(Words("linkSettings", std::string("setcli Port_0_62_0_0 KeenAn ") + value));
    EXPECT_EQ(got.first, TextLinkFailure("Failed, Read-only parameter for this adapter", true));
    EXPECT_EQ(got.second, 47);
  }
  const auto got = OutAndStatus(Words("linkSettings", "setcli Port_0_62_0_0 NVM 25G_AN"));
  EXPECT_EQ(got.first, TextLinkFailure("Failed, Invalid parameter", true) + "Usage: set\r\n");
  EXPECT_EQ(got.second, 6);
  EXPECT_EQ(readFile(s.dir() + "/state/adapters/WKP/nvm.bin"), stored);
}

// ---- dmi ----

std::string TextDmiFailure(const std::string& m) { return TextInfo("DMIInformation", m, "Dmi Info", "", nullptr); }

TEST(PortDmiTranscript, ReportRawAndRefusals) {
  zvsim::Session s;
  const std::vector<std::string> outs = AtPrompt({
      "-t port -s dmi getcli Port_0_59_0_0", "-t port -s dmi get Port_0_59_0_0",
      "-t port -s dmi getrawcli Port_0_59_0_0", "-t port -s dmi getraw Port_0_59_0_0",
      "-t port -s dmi getcli Port_0_61_0_0", "-t port -s dmi getcli Port_0_59_0_1",
      "-t port -s dmi getrawcli Port_0_59_0_1", "-t port -s dmi getcli Port_0_4_0_0", "-t port -s dmi getcli",
      "-t port -s dmi getrawcli"});
  ASSERT_EQ(outs.size(), 10u);
  const std::string& t = outs[0];
  const std::string head = kStars + "DMIInformation:\nMessage: Success\nDmi Info: DMIInfoList:\nDmi Data: \n" +
                           std::string(80, '-') + "\nMedia Information\n";
  EXPECT_EQ(t.compare(0, head.size(), head), 0) << t;
  for (const char* part : {"\n                 Temperature   Voltage", "\n        Value      40.00         3.30",
                           "\nAddress A2\n", "           Identifier: SFP/SFP+/SFP28\n",
                           // A healthy 25GBASE-SR module: its type, its speed, every reading normal.
                           "\n                Type: 100GBASE-SR4 or 25GBASE-SR \n",
                           "\n               Speed: 100 Gbit/Sec or 25 Gbit/Sec \n",
                           "\n       Status     Normal       Normal      Normal      Normal      Normal\n",
                           "\n   High Alarm      75.00         3.60       20.00      1.0000      1.0000\n"})
    EXPECT_NE(t.find(part), std::string::npos) << part;
  const std::string tail = "Sfp Inserted: true\nSfp Txdisable: false\nSfp Txreset: false\nSfp Rxlos: false\n" + kStars;
  EXPECT_EQ(t.compare(t.size() - tail.size(), tail.size(), tail), 0);
  EXPECT_TRUE(WellFormed(outs[1]));
  EXPECT_NE(outs[1].find("<field name=\"Sfp Inserted\">\n<bool>true</bool></field>"), std::string::npos) << outs[1];

  for (const char* label : {"\nDmi A0Data In Hex: ", "\nDmi A2Data In Hex: "}) {
    const size_t at = outs[2].find(label);
    ASSERT_NE(at, std::string::npos) << label;
    const size_t b = at + strlen(label);
    const std::string hex = outs[2].substr(b, outs[2].find('\n', b) - b);
    EXPECT_EQ(hex.size(), 768u);
    EXPECT_EQ(hex.compare(0, 12, label[6] == '0' ? "03 04 07 00 " : "4B 00 FB 00 "), 0) << hex;
  }
  EXPECT_TRUE(WellFormed(outs[3]));

  // A QSFP28 module: no type, no table.
  EXPECT_NE(outs[4].find("\n                Type: \n\n"), std::string::npos);
  EXPECT_EQ(outs[4].find("Temperature   Voltage"), std::string::npos);
  EXPECT_NE(outs[4].find("           Identifier: QSFP28\n"), std::string::npos);
  // An empty cage reads as zero pages: no data, though the command succeeds.
  EXPECT_EQ(outs[5], TextDmiFailure("Failed, Data not available"));
  EXPECT_EQ(outs[6], TextDmiFailure("Failed, Data not available"));
  EXPECT_EQ(outs[7], TextDmiFailure("Failed, Feature not supported for adapter"));
  EXPECT_EQ(outs[8], TextDmiFailure("Failed, Invalid parameter") + "Usage: get [port identifier]\r\n");
  EXPECT_EQ(outs[9], TextDmiFailure("Failed, Invalid parameter") + "Usage: getraw [port identifier]\r\n");
  EXPECT_EQ(OutAndStatus(Words("dmi", "getcli Port_0_59_0_1")).second, 0);
  // A module the driver cannot read.
  s.fault("vmnic30 cb25:0 rv=1 always");
  EXPECT_EQ(OutAndStatus(Words("dmi", "getcli Port_0_59_0_0")),
            std::make_pair(TextDmiFailure("Failed, SFP DMI data read failed"), 13));
  s.clearFaults();
}

// ---- scenario host ----

std::string Pad(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string ValueLine(const std::string& title, const char* t, const char* v, const char* b, const char* tx,
                      const char* rx) {
  return "\n" + Pad(title, 14) + Pad(t, 10) + Pad(v, 13) + Pad(b, 12) + Pad(tx, 12) + Pad(rx, 12) + "\n";
}

TEST(PortScenarioTranscript, DcbxStatesAndModulesAtTheirEdges) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("port-diag-link.conf"));
  const std::vector<std::string> outs = AtPrompt({
      "-t port -s dcbx getcli Port_0_4_0_1", "-t port -s dcbx get Port_0_4_0_1", "-t port -s dcbx getcli Port_0_5_0_0",
      "-t port -s dmi getcli Port_0_60_0_0", "-t port -s dmi getcli Port_0_60_0_1", "-t port -s dmi getcli Port_0_60_0_2",
      "-t port -s dmi getcli Port_0_60_0_3", "-t port -s dmi get Port_0_60_0_3", "-t port -s dmi getcli Port_0_63_0_1"});
  ASSERT_EQ(outs.size(), 9u);
  // Tagging, PFC and ETS operational; PFC on every priority leaves both lists empty; the
  // FCoE entry without a priority hides the later one.
  EXPECT_NE(outs[0].find("Priority Tagging: Operational\nPriority Tagging Values: PriorityTaggingList:\n"
                         "Networking PRI: 3\nFcoe PRI: NA\nIscsi PRI: 2\n"
                         "Priority Flow Control: Operational\nPriority Flow Control Values: PriorityFlowControlList:\n"
                         "Pfc Enabled On Priorities: \nPfc Disabled On Priorities: \n"),
            std::string::npos)
      << outs[0];
  EXPECT_NE(outs[0].find("Priorities In Priority Group_0: 0 5 6 7 \nPriorities In Priority Group_1: 1 \n"
                         "Priorities In Priority Group_2: 2 3 4 \n"),
            std::string::npos);
  EXPECT_NE(outs[0].find("Networking PGID: 2\nFcoe PGID: NA\nIscsi PGID: 2\n"), std::string::npos);
  EXPECT_TRUE(WellFormed(outs[1]));
  EXPECT_NE(outs[2].find("DCB: Disabled\nDcb Protocol: NA\nPriority Tagging: Not Operational\n"
                         "Priority Tagging Values: Priority Flow Control: Not Operational\n"
                         "Priority Flow Control Values: Enhanced Transmission Selection: Not Operational\n"
                         "Priority To Priority Group Mapping: Priority Group Bandwidth: Dcbx Advanced: "),
            std::string::npos)
      << outs[2];
  // External calibration: temperature slope 1.5, bias offset -0.4 mA, RX power through its
  // linear coefficient.
  EXPECT_NE(outs[3].find(ValueLine("Value ", "60.00", "3.30", "5.60", "0.5000", "0.4000")), std::string::npos)
      << outs[3];
  EXPECT_NE(outs[3].find(ValueLine("High Alarm ", "112.50", "3.60", "19.60", "1.0000", "1.0000")), std::string::npos);
  EXPECT_NE(outs[3].find("-Externally Calibrated: 0x1"), std::string::npos);
  // Thresholds of 0: every reading is a fault.
  EXPECT_NE(outs[4].find(ValueLine("Status ", "Fault", "Fault", "Fault", "Fault", "Fault")), std::string::npos)
      << outs[4];
  // The brand word, and a vendor with "%" printed as it is.
  EXPECT_NE(outs[5].find("              Vendor: ZAVREN 100%s%n  \n"), std::string::npos) << outs[5];
  EXPECT_NE(outs[5].find("Zavren SFP Installed: Yes\n"), std::string::npos);
  EXPECT_NE(outs[5].find("          Vendor name: ZAVREN 100%s%n   \n"), std::string::npos);
  // Markup and bytes above 0x7E: the text shows dots, the XML stays well-formed.
  EXPECT_NE(outs[6].find("              Vendor: <&Zav...\"'>     \n"), std::string::npos) << outs[6];
  EXPECT_TRUE(WellFormed(outs[7])) << outs[7];
  EXPECT_EQ(outs[7].find("\xC3"), std::string::npos);
  // Blanks only.
  EXPECT_NE(outs[8].find("              Vendor: 0\n"), std::string::npos) << outs[8];
  EXPECT_EQ(outs[8].find("Temperature   Voltage"), std::string::npos) << "no diagnostics";
}

// ---- portmode ----

std::string TextPortMode(const std::string& m, bool set, bool reboot) {
  return kStars + "AdapterConfiguration:\n" + (set ? std::string("Reboot Required: ") + (reboot ? "true" : "false") + "\n" : "") +
         "Message: " + m + "\nPort Mode Data: " + kStars;
}

TEST(AdapterPortModeTranscript, GatesAndTheOptionBridge) {
  zvsim::Session s;
  const std::vector<std::string> outs = AtPrompt({
      "-t adapter -s portmode getcli Adapter_0_4_0", "-t adapter -s portmode getcli Adapter_0_59_0",
      "-t adapter -s portmode setcli Adapter_0_59_0 PortMode 4x10", "-t adapter -s portmode getcli Adapter_0_60_0",
      "-t adapter -s portmode setcli Adapter_0_60_0 PortMode 4x10", "-t adapter -s portmode get Adapter_0_60_0"});
  ASSERT_EQ(outs.size(), 6u);
  EXPECT_EQ(outs[0], TextPortMode("Failed, Not supported for adapter", false, false));
  EXPECT_EQ(outs[1], TextPortMode("Failed, Feature not supported on this port", false, false));
  EXPECT_EQ(outs[2], TextPortMode("Failed, Feature not supported on this port", true, false));
  // W4 reads its port mode through the option bridge and the library; the library's rule for
  // the board admits 1x100 and 4x25 only, so only they are offered and 4x10 is refused.
  EXPECT_EQ(outs[3], kStars +
                         "AdapterConfiguration:\nMessage: Success\nPort Mode Data: PortModeList:\nName: PortMode\n"
                         "Description: Port Mode\nSupported Values: 1x100,4x25\nCurrent Value: 4x25\n" +
                         kStars);
  EXPECT_EQ(outs[4], TextPortMode("Failed, Invalid parameter", true, false) + "Usage: set\r\n");
  EXPECT_TRUE(WellFormed(outs[5]));
  EXPECT_NE(outs[5].find("<string>4x25</string>"), std::string::npos) << outs[5];
  EXPECT_EQ(OutAndStatus(Words("portmode", "getcli Adapter_0_60_0", "adapter")).second, 0);
}

// One row of a get: what it offers and what it holds.
std::pair<std::string, std::string> RowValues(const std::string& out, const std::string& name) {
  const size_t at = out.find("\nName: " + name + "\n");
  if (at == std::string::npos) return {"<no row>", "<no row>"};
  auto value = [&](const std::string& label) {
    const size_t b = out.find("\n" + label + ": ", at) + label.size() + 3;
    return out.substr(b, out.find('\n', b) - b);
  };
  return {value("Supported Values"), value("Current Value")};
}

// Every value that portmode and linkSettings offer on W4 and on the Plover board is set and
// read back as set; a value the adapter refuses is not offered, and its set writes nothing.
TEST(AdapterPortModeTranscript, EveryOfferedValueCanBeSetAndReadsBack) {
  struct Case {
    std::string host, group, id, row, offered, refused, adapter;
  };
  const std::vector<Case> cases = {
      {"", "adapter -s portmode", "Adapter_0_60_0", "PortMode", "1x100,4x25", "4x10", "W4"},
      {"", "port -s linkSettings", "Port_0_60_0_0", "NVM", "AutoNeg,10G,25G", "Unknown", "W4"},
      {"plover-sf.conf", "port -s linkSettings", "Port_0_62_0_0", "NVM", "All_AN", "25G_AN", "WKP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group + " " + c.id);
    zvsim::Session s = c.host.empty() ? zvsim::Session() : zvsim::Session::fromFile(HostFile(c.host));
    const std::string get = "-t " + c.group + " getcli " + c.id, set = "-t " + c.group + " setcli " + c.id + " ";
    // The speed row shows while KeenAN is off.
    if (c.row == "NVM") Out(Split(set + "KeenAN Advanced_Link_Settings"));
    EXPECT_EQ(RowValues(Out(Split(get)), c.row).first, c.offered);
    std::vector<std::string> lines, values;
    for (size_t b = 0, e = 0; b <= c.offered.size(); b = e + 1) {
      e = std::min(c.offered.find(',', b), c.offered.size());
      values.push_back(c.offered.substr(b, e - b));
    }
    for (const std::string& v : values) {
      lines.push_back(set + c.row + " " + v);
      lines.push_back(get);
    }
    const std::vector<std::string> outs = AtPrompt(lines);
    ASSERT_EQ(outs.size(), lines.size());
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_NE(outs[2 * i].find("Message: Success\n"), std::string::npos) << lines[2 * i] << "\n" << outs[2 * i];
      EXPECT_EQ(RowValues(outs[2 * i + 1], c.row).second, values[i]) << lines[2 * i];
    }
    const std::string nvm = readFile(s.dir() + "/state/adapters/" + c.adapter + "/nvm.bin");
    ASSERT_GT(nvm.size(), 0u);
    const auto refused = OutAndStatus(Split(set + c.row + " " + c.refused));
    EXPECT_NE(refused.first.find("Message: Failed, Invalid parameter\n"), std::string::npos) << refused.first;
    EXPECT_EQ(refused.second, 6);
    EXPECT_EQ(readFile(s.dir() + "/state/adapters/" + c.adapter + "/nvm.bin"), nvm);
  }
}

// The values a row offers, as its "Supported Values" text lists them.
std::vector<std::string> Offered(const std::string& supported) {
  std::vector<std::string> values;
  unsigned lo = 0, hi = 0, step = 0;
  if (sscanf(supported.c_str(), "Min:%u to Max:%u with Step:%u", &lo, &hi, &step) == 3) {
    for (unsigned v = lo; v <= hi; v += step ? step : 1) values.push_back(std::to_string(v));
    return values;
  }
  for (size_t b = 0, e = 0; b <= supported.size(); b = e + 1) {
    e = std::min(supported.find(',', b), supported.size());
    values.push_back(supported.substr(b, e - b));
  }
  return values;
}

// On the KiteP ports every value every row offers, the rows a setting brings up included,
// sets with Success and reads back as set: a value the port holds that no row offers (the
// hidden FEC negotiation mode of a board without 10G) blocks none of them.
TEST(PortLinkSettingsTranscript, EveryOfferedValueOfTheKitePPortsSetsAndReadsBack) {
  zvsim::Session s;
  for (const std::string port : {"Port_0_61_0_0", "Port_0_61_0_1"}) {
    SCOPED_TRACE(port);
    const std::string get = "-t port -s linkSettings getcli " + port;
    const std::string set = "-t port -s linkSettings setcli " + port + " ";
    struct Row {
      std::string name, supported, reveal;  // reveal: the set that makes the row show
    };
    std::vector<Row> queue;
    std::vector<std::string> seen;
    auto note = [&](const std::string& out, const std::string& line) {
      for (size_t at = out.find("\nName: "); at != std::string::npos; at = out.find("\nName: ", at + 1)) {
        const std::string name = out.substr(at + 7, out.find('\n', at + 1) - at - 7);
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        queue.push_back({name, RowValues(out, name).first, line});
      }
    };
    note(Out(Split(get)), "");
    size_t tried = 0;
    for (size_t q = 0; q < queue.size(); ++q) {
      const Row row = queue[q];
      SCOPED_TRACE(row.name);
      std::vector<std::string> lines;
      if (!row.reveal.empty()) lines.push_back(row.reveal);
      const std::vector<std::string> values = Offered(row.supported);
      for (const std::string& v : values) lines.push_back(set + row.name + " " + v);
      lines.push_back(get);
      const std::vector<std::string> outs = AtPrompt(lines);
      ASSERT_EQ(outs.size(), lines.size());
      const size_t first = row.reveal.empty() ? 0 : 1;
      for (size_t i = 0; i < values.size(); ++i) {
        const std::string& out = outs[first + i];
        EXPECT_NE(out.find("Message: Success\n"), std::string::npos) << lines[first + i] << "\n" << out;
        EXPECT_EQ(RowValues(out, row.name).second, values[i]) << lines[first + i];
        ++tried;
      }
      EXPECT_EQ(RowValues(outs.back(), row.name).second, values.back());
      for (size_t i = 0; i < outs.size(); ++i) note(outs[i], lines[i]);
    }
    // RoCE, DCBX mode, KeenAN, the NVM speed, and the rows the speed and KeenAN bring up.
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_GE(tried, 20u);
  }
}

}  // namespace
