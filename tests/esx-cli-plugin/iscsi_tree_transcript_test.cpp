// Transcripts of the iscsi tree: the iSCSI function, portal, target and LUN lists and
// information, their refusals, help and usage, on the built-in host and a scenario host
// with storage at its edges, XML and text twins byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;

// Shared by the function, portal and target nodes; the LUN node prints a shorter usage of its own.
// The refusal table keeps a pointer to its characters, which holds because the string lives as
// long as the program.
const std::string kGetUsage = "Usage: get [port identifier]\r\n";
const std::string kK25Portal = "Portal_192.0.2.30";
// Put together from the portal's identifier, so kK25Portal has to stay defined above it: strings
// at namespace scope are initialised in the order they are written. The session and information
// tables further down lean on the same order for the IPv6 addresses.
const std::string kK25Sid0 = kK25Portal + "_Target_SID_21474836481";
const std::string kK25Sid1 = kK25Portal + "_Target_SID_21474836482";
// The local and, on the next line, the remote end of the IPv6 session, as sixteen upper-case hex
// pairs. The program prints them in this form, and replies are compared as whole strings.
const std::string kK25V6 = "20:01:0D:B8:00:30:00:00:00:00:00:00:00:00:00:20";
const std::string kK25V6Target = "20:01:0D:B8:00:30:00:00:00:00:00:00:00:00:01:00";
const std::string kZero6 = "00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00";

// The three names that frame one information reply. In the text form of a LUN they appear as
// "LunInformation:", then the message line, then "LunInfo: LunInfoList:", and the fields of the
// record follow.
struct Doc {
  const char* structName;
  const char* dataField;
  const char* listStruct;
};
const Doc kInfo = {"ISCSIInformation", "ISCSIInfo", "ISCSIInfoList"};
const Doc kPortal = {"PortalInformation", "PortalInfo", "PortalInfoList"};
const Doc kTarget = {"TargetInformation", "TargetInfo", "TargetInfoList"};
const Doc kLun = {"LunInformation", "LunInfo", "LunInfoList"};

// Builds the expected XML reply. The tests pass a null f together with a failure message, for a
// reply that carries no record, and a field list together with "Success".
std::string Xml(const Doc& d, const std::string& m, const Fields* f) {
  return XmlInfo(d.structName, m, d.dataField, d.listStruct, f);
}
// The text twin of Xml, taking the same arguments, so that one expected record serves both forms
// and the two cannot drift apart in a test.
std::string Text(const Doc& d, const std::string& m, const Fields* f) {
  return TextInfo(d.structName, m, d.dataField, d.listStruct, f);
}

// The values that differ between the sessions spelled out in full here; SessionFields supplies the
// rest. All six members are strings filled by position, so two swapped values still compile and
// show up only as a failed comparison. This is a different type from zvsim::Session, which sets up
// the host.
struct Session {
  std::string target, state, initiator, targetPortal, sid, connection;
};

// Expands one session into its full record, in the order the program prints it. The number is the
// session's place among those of its port and is passed in apart from the session, while the
// unique id is the one that ends the target identifier.
Fields SessionFields(const std::string& number, const Session& s) {
  return {Number("Session Number", number),
          {"Target", s.target},
          {"Session State", s.state},
          {"Initiator Portal", s.initiator},
          {"Target Portal", s.targetPortal},
          {"Initial R2T", "Enabled"},
          {"Immediate Data", "Enabled"},
          {"Data Sequence In Order", "Enabled"},
          {"Data Pdu In Order", "Enabled"},
          Number("Max Outstanding R2T", "1"),
          Number("Error Recovery Level", "0"),
          Number("Connection Id", s.connection),
          Number("Session Unique Id", s.sid)};
}

// The two sessions of the same port reach the same target name, one over IPv4 and one over IPv6.
// They differ in state and connection id as well, so a reply that mixed them up would not match.
const Session kK25Session0 = {"iqn.2001-05.com.example:tgt0", "Recovery", "192.0.2.30", "192.0.2.100", "21474836481",
                              "0"};
const Session kK25Session1 = {"iqn.2001-05.com.example:tgt0", "Connected", kK25V6, kK25V6Target, "21474836482", "1"};

// The complete record of iSCSI_02:7A:11:3B:00:02. Its single portal carries both address families,
// and each session is cut down to one "from to" string here, unlike the full session records under
// the portal and target nodes.
Fields K25Info() {
  return {{"MAC Address", "02:7A:11:3B:00:02"},
          Number("MTU", "1500"),
          {"Device Id", "0x8084"},
          {"Driver Name", "kpni"},
          {"Driver Version", "8.50.3.0"},
          {"Firmware Version", "8.50.12.0"},
          Number("Pci Domain Number", "0"),
          Number("Pci Bus Number", "59"),
          Number("Pci Device Number", "0"),
          Number("Pci Function Number", "2"),
          Number("Physical Port Number", "1"),
          StructListField("Portals", "PortalList",
                          {{Number("Portal Number", "0"),
                            {"IPv4 Address", "192.0.2.30"},
                            Number("IPv4 Port Number", "3260"),
                            {"IPv6 Address", kK25V6},
                            Number("IPv6 Port Number", "3260")}}),
          StructListField("Sessions", "SessionList",
                          {{Number("Session Number", "0"), {"Session", "192.0.2.30 to 192.0.2.100"}},
                           // The IPv6 form has no blank after "to".
                           {Number("Session Number", "1"), {"Session", kK25V6 + " to" + kK25V6Target}}}),
          {"Initial R2T", "Enabled"},
          {"Immediate Data", "Enabled"},
          {"Data Sequence In Order", "Enabled"},
          {"Data Pdu In Order", "Enabled"},
          {"Header Digest", "Disabled"},
          {"Data Digest", "Disabled"},
          Number("Max Outstanding R2T", "1"),
          Number("First Data Burst Length", "262144"),
          Number("Error Recovery Level", "0")};
}

// The portal is named by its IPv4 address, yet its record holds both sessions of the port, the
// IPv6 one included.
Fields K25Portal() {
  return {{"Portal IP Address", "192.0.2.30"},
          StructListField("Sessions", "SessionList",
                          {SessionFields("0", kK25Session0), SessionFields("1", kK25Session1)})};
}

// A target record always holds exactly one session, the one its identifier names, but that session
// keeps its number within the port: the record for kK25Sid1 shows session number 1 although it is
// the only row. The MAC and IPv6 addresses are expected as zeros, even for a target reached over
// IPv6.
Fields Target(const std::string& name, const std::string& number, const std::string& ipv4, const std::string& luns,
              const std::string& sessionNumber, const Session& s) {
  return {{"Target Iqn Name", name},
          Number("Scsi Target Number", number),
          {"MAC Address", "00:00:00:00:00:00"},
          {"IPv4 Address", ipv4},
          {"IPv6 Address", kZero6},
          Number("Lun Count", luns),
          StructListField("Sessions", "SessionList", {SessionFields(sessionNumber, s)})};
}

// Vendor, product and revision must be given with their trailing blanks, since the program prints
// them padded to 8, 16 and 4 characters: "ZSIM" is followed by four blanks and "1.0" by one.
Fields Lun(const std::string& number, const std::string& mb, const std::string& vendor, const std::string& product,
           const std::string& revision, const std::string& type) {
  return {Number("Scsi Unit Number", number), Number("Capacity In MB", mb), {"Vendor ID", vendor},
          {"Product ID", product},            {"Product Rev Level", revision},   {"Device Type", type}};
}

// Runs each command at one prompt in both forms: the XML verb, then its text twin.
std::vector<std::string> Twins(const std::vector<std::pair<std::string, std::string>>& commands) {
  // The text verb is the XML verb with "cli" joined to its last word, so "get" becomes "getcli".
  // Command i therefore answers at index 2 * i in XML and at 2 * i + 1 in text, which the loops
  // over the replies rely on. An empty second part leaves only a trailing blank on the line.
  std::vector<std::string> lines;
  for (const auto& c : commands) {
    lines.push_back(c.first + " " + c.second);
    lines.push_back(c.first + "cli " + c.second);
  }
  return AtPrompt(lines);
}

// Checks the four lists in full, so a missing, extra or reordered row fails. The host object is
// not handed to Twins; it has to be declared before the commands run and stay in scope until they
// have.
TEST(IscsiTreeTranscript, ListsOfTheBuiltinHost) {
  zvsim::Session s;
  // BX2's iSCSI port is the iSCSI device of vmnic4's function: one device, not two.
  const std::vector<std::string> iscsi = {"iSCSI_02:7A:11:04:00:02", "iSCSI_02:7A:11:3B:00:02",
                                          "iSCSI_02:7A:11:3D:00:02", "iSCSI_02:7A:11:3E:00:02"};
  const std::vector<std::string> portals = {"Portal_192.0.2.41", kK25Portal, "Portal_192.0.2.36", "Portal_192.0.2.38"};
  // Two of the four portals have no session and so add no target here.
  const std::vector<std::string> targets = {"Portal_192.0.2.41_Target_SID_8589934593", kK25Sid0, kK25Sid1};
  // The IPv6 session kK25Sid1 is listed as a target but adds no LUN; asking for a LUN under it is
  // refused further down as a session not found.
  const std::vector<std::string> luns = {"Portal_192.0.2.41_Target_SID_8589934593_LUN_0", kK25Sid0 + "_LUN_0",
                                         kK25Sid0 + "_LUN_4611967493404098560"};
  const std::vector<std::string> outs = Twins({{"-t iscsi list", ""},
                                               {"-t iscsi -s portal list", ""},
                                               {"-t iscsi -s target list", ""},
                                               {"-t iscsi -s lun list", ""}});
  ASSERT_EQ(outs.size(), 8u);
  // The name of the list and the name of its rows for each node. This table, the commands above
  // and ids below are matched by index, so a new node needs an entry at the same place in all
  // three.
  const std::vector<std::pair<std::string, std::string>> shapes = {
      {"IscsiList", "Iscsi"}, {"PortalList", "Portals"}, {"TargetList", "Targets"}, {"LunList", "Luns"}};
  const std::vector<std::vector<std::string>> ids = {iscsi, portals, targets, luns};
  for (size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(shapes[i].first);
    EXPECT_EQ(outs[2 * i], XmlList(shapes[i].first, OneFieldRows(shapes[i].second, ids[i])));
    EXPECT_TRUE(WellFormed(outs[2 * i]));
    EXPECT_EQ(outs[2 * i + 1], TextList(shapes[i].first, OneFieldRows(shapes[i].second, ids[i])));
  }
}

// Checks whole records for the function, portal, target and LUN nodes. Only the function and
// portal identifiers are given in lower case; the target and LUN identifiers are used as the lists
// print them, because those nodes match the case exactly.
TEST(IscsiTreeTranscript, InformationOfTheBuiltinHost) {
  zvsim::Session s;
  // Identifiers in another letter case where the match ignores it.
  const std::vector<std::string> outs =
      Twins({{"-t iscsi -s info get", "iscsi_02:7a:11:3b:00:02"},
             {"-t iscsi -s portal -p info get", "portal_192.0.2.30"},
             {"-t iscsi -s target -v info get", kK25Sid0},
             {"-t iscsi -s target -v info get", kK25Sid1},
             {"-t iscsi -s lun -v info get", kK25Sid0 + "_LUN_0"},
             {"-t iscsi -s lun -v info get", kK25Sid0 + "_LUN_4611967493404098560"}});
  ASSERT_EQ(outs.size(), 12u);
  // The records are named variables because docs below holds pointers to them; a temporary would
  // be gone before the loop reads it.
  const Fields info = K25Info(), portal = K25Portal();
  const Fields target0 = Target("iqn.2001-05.com.example:tgt0", "0", "192.0.2.100", "2", "0", kK25Session0);
  const Fields target1 = Target("iqn.2001-05.com.example:tgt0", "0", "192.0.2.100", "2", "1", kK25Session1);
  const Fields lun0 = Lun("0", "16777", "ZSIM    ", "VDISK           ", "1.0 ", "Disk");
  const Fields lun64 = Lun("4611967493404098560", "4294967", "ZSIM    ", "VDISK-EXT       ", "1.0 ", "Disk");
  const std::vector<std::pair<const Doc*, const Fields*>> docs = {{&kInfo, &info},      {&kPortal, &portal},
                                                                  {&kTarget, &target0}, {&kTarget, &target1},
                                                                  {&kLun, &lun0},       {&kLun, &lun64}};
  for (size_t i = 0; i < docs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outs[2 * i], Xml(*docs[i].first, "Success", docs[i].second));
    EXPECT_TRUE(WellFormed(outs[2 * i]));
    EXPECT_EQ(outs[2 * i + 1], Text(*docs[i].first, "Success", docs[i].second));
  }
  // A port without sessions: both address families of its portal, "NA" flags and zeros.
  const std::string pm2 = Out({"-t", "iscsi", "-s", "info", "getcli", "ISCSI_02:7A:11:3D:00:02"});
  // An empty session list prints its name and nothing more, not even a line break, so "Sessions: "
  // runs straight into "Initial R2T: NA" on the same line.
  EXPECT_NE(pm2.find("IPv4 Address: 192.0.2.36\nIPv4 Port Number: 3260\nIPv6 Address: " + kZero6 +
                     "\nIPv6 Port Number: 0\nSessions: Initial R2T: NA\nImmediate Data: NA\n"
                     "Data Sequence In Order: NA\nData Pdu In Order: NA\nHeader Digest: NA\nData Digest: NA\n"
                     "Max Outstanding R2T: 0\nFirst Data Burst Length: 0\nError Recovery Level: 0\n"),
            std::string::npos)
      << pm2;
}

// Every refusal of the four information nodes, in both forms: the text twin adds its usage
// after 5 and 6 only; the checks of the identifier come before the host.
TEST(IscsiTreeTranscript, Refusals) {
  zvsim::Session s;
  // One refused command. The word is the identifier put after the head, and the message is what
  // both forms must report; only the usage differs between them.
  struct Case {
    const Doc* doc;
    const char* head;
    std::string word;
    const char* message;
    const char* usage;  // after the text twin's failure, or null
  };
  const char* info = "-t iscsi -s info get";
  const char* portal = "-t iscsi -s portal -p info get";
  const char* target = "-t iscsi -s target -v info get";
  const char* lun = "-t iscsi -s lun -v info get";
  const char* kLunUsage = "Usage: get\r\n";
  // A badly formed identifier is an invalid parameter and brings the usage; a well-formed one that
  // matches nothing gets a "not found" message without it. The target node also calls an unknown
  // session invalid, while the LUN node looks up portal, session and LUN in turn and names the
  // first that is missing. So "_Target_SID_9" is an invalid parameter, but "_Target_SID_9_LUN_0"
  // is a session not found.
  const std::vector<Case> cases = {
      {&kInfo, info, "", "Failed, Invalid parameter", kGetUsage.c_str()},
      {&kInfo, info, kK25Portal, "Failed, Invalid parameter", kGetUsage.c_str()},
      {&kInfo, info, "iSCSIiSCSIiSCSIiSCSI_02:7A:11:3B:00:02", "Failed, Invalid parameter", kGetUsage.c_str()},
      {&kInfo, info, "iSCSI_02:7A:11:3B:00:99", "Failed, Adapter not found", nullptr},
      {&kInfo, info, "iSCSI_02:7A:11:3B:00:02:00", "Failed, Adapter not found", nullptr},
      {&kPortal, portal, "Target_1.2.3.4", "Failed, Invalid parameter", kGetUsage.c_str()},
      {&kPortal, portal, "Portal", "Failed, Invalid parameter", kGetUsage.c_str()},
      {&kPortal, portal, "Portal'192.0.2.30", "Failed, Invalid parameter", kGetUsage.c_str()},
      {&kPortal, portal, "Portal_192.0.2.030", "Failed, Invalid parameter", kGetUsage.c_str()},
      // The portal part of a target is matched exactly as the list prints it.
      {&kTarget, target, "portal_192.0.2.30_target_sid_21474836481", "Failed, Invalid parameter", kGetUsage.c_str()},
      {&kTarget, target, "PortalPortalPortal_192.0.2.30_Target_SID_21474836481", "Failed, Invalid parameter",
       kGetUsage.c_str()},
      {&kTarget, target, kK25Portal + "_Target_SID_", "Failed, Invalid parameter", kGetUsage.c_str()},
      {&kTarget, target, kK25Portal + "_Target_SID_9", "Failed, Invalid parameter", kGetUsage.c_str()},
      {&kTarget, target, kK25Portal + "_Tgt_SID_21474836481", "Failed, Invalid parameter", kGetUsage.c_str()},
      {&kLun, lun, kK25Sid0 + "_LUN_", "Failed, Invalid parameter", kLunUsage},
      {&kLun, lun, kK25Sid0, "Failed, Invalid parameter", kLunUsage},
      {&kLun, lun, "", "Failed, Invalid parameter", kLunUsage},
      {&kLun, lun, "portal_192.0.2.30_target_sid_21474836481_lun_0", "Failed, iSCSI Portal not found", nullptr},
      {&kLun, lun, "Portal_192.0.2.030_Target_SID_21474836481_LUN_0", "Failed, iSCSI Portal not found", nullptr},
      {&kLun, lun, "Portal_20:01:0d:b8:00:30:00:00:00:00:00:00:00:00:00:20_Target_SID_21474836482_LUN_0",
       "Failed, iSCSI Portal not found", nullptr},
      {&kLun, lun, kK25Portal + "_Target_SID_9_LUN_0", "Failed, iSCSI Session not found", nullptr},
      // The IPv6 session starts at no IPv4 portal.
      {&kLun, lun, kK25Sid1 + "_LUN_0", "Failed, iSCSI Session not found", nullptr},
      {&kLun, lun, kK25Sid0 + "_LUN_7", "Failed, iSCSI LUN not found", nullptr},
  };
  // All commands go to one prompt, two lines for each case first and the single lines after them.
  // The checks at the end find the single ones by their offset from n, so their order here must
  // not change.
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    lines.push_back(std::string(c.head) + " " + c.word);
    lines.push_back(std::string(c.head) + "cli " + c.word);
  }
  // Help words: nothing from the plain verb, the usage from the text twin.
  lines.push_back(std::string(lun) + " ?");
  lines.push_back(std::string(lun) + "cli ?");
  lines.push_back(std::string(target) + "cli /H");
  lines.push_back(std::string(info) + " -help");
  // Text after a number is not read.
  lines.push_back(std::string(lun) + "cli " + kK25Sid0 + "_LUN_0xyz");
  lines.push_back(std::string(target) + "cli " + kK25Sid0 + "xyz");
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), lines.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.head) + " " + c.word);
    EXPECT_EQ(outs[2 * i], Xml(*c.doc, c.message, nullptr));
    // Usage is expected right after the text reply, with nothing between them; the XML reply above
    // never carries it, even for the same refusal.
    EXPECT_EQ(outs[2 * i + 1], Text(*c.doc, c.message, nullptr) + (c.usage ? c.usage : ""));
  }
  // Index of the first line after the twins: 23 cases take up 0 to 45, so n is 46 and the plain
  // help request answers there.
  const size_t n = 2 * cases.size();
  EXPECT_EQ(outs[n], "");
  EXPECT_EQ(outs[n + 1], kLunUsage);
  EXPECT_EQ(outs[n + 2], kGetUsage);
  EXPECT_EQ(outs[n + 3], "");
  // A find result of 0 means that the reply begins with this text, which is stricter than finding
  // it somewhere inside.
  EXPECT_EQ(outs[n + 4].find(kStars + "LunInformation:\nMessage: Success\nLunInfo: LunInfoList:\nScsi Unit Number: 0\n"),
            0u);
  EXPECT_NE(outs[n + 5].find("\nSession Unique Id: 21474836481\n"), std::string::npos);
}

// The statuses the refusals end with, on the scenario host (no journal kept).
TEST(IscsiTreeTranscript, RefusalStatuses) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("storage-edges.conf"));
  // Arguments are passed as separate words here, so an identifier can carry a leading blank, which
  // makes it invalid (6). The other statuses are 21 for an adapter not found, 5 for a help word
  // and 28 for a target not found. An unknown session id gives 6 at this node, not 28.
  const std::vector<std::pair<std::vector<std::string>, int>> runs = {
      {{"-t", "iscsi", "-s", "info", "get", "iSCSI_02:7A:11:3B:00:99"}, 21},
      {{"-t", "iscsi", "-s", "info", "getcli", " iSCSI_02:7A:11:3B:00:02"}, 6},
      {{"-t", "iscsi", "-s", "target", "-v", "info", "getcli", "-h"}, 5},
      {{"-t", "iscsi", "-s", "target", "-v", "info", "get", "Portal_10.1.1.10_Target_SID_21474836484"}, 28},
      {{"-t", "iscsi", "-s", "target", "-v", "info", "get", "Portal_10.1.1.10_Target_SID_9"}, 6},
  };
  // The identifier or help word, last in each command, is printed on failure to tell the runs
  // apart.
  for (const auto& r : runs) EXPECT_EQ(OutAndStatus(r.first).second, r.second) << r.first.back();
}

// Every target the list prints is taken by the information command: it answers its record,
// or, when its session's target record cannot be had, that the target is not found; the
// identifier is never refused as invalid.
TEST(IscsiTreeTranscript, EveryListedTargetAnswersItsInformationCommand) {
  // A configuration and those of its listed targets that have no target record to show. Targets
  // left out of notFound must answer with success.
  struct Host {
    const char* conf;
    std::vector<std::string> notFound;
  };
  const std::vector<Host> hosts = {
      {"iscsi-nodes.conf", {}},
      {"storage-edges.conf",
       {"Portal_10.1.1.10_Target_SID_21474836484", "Portal_" + kZero6 + "_Target_SID_30064771073"}}};
  for (const Host& h : hosts) {
    SCOPED_TRACE(h.conf);
    // Declared inside the loop so that each host is gone before the next one is loaded.
    zvsim::Session s = zvsim::Session::fromFile(HostFile(h.conf));
    const std::string list = AtPrompt({"-t iscsi -s target listcli"}).at(0);
    std::vector<std::string> ids, lines;
    // Takes the identifiers from the text list itself, so the test follows the configuration.
    // "Targets: " is 9 characters long; the identifier starts after it and ends at the line break.
    // The blank in the search text keeps the "TargetList" heading from matching.
    for (size_t at = list.find("Targets: "); at != std::string::npos; at = list.find("Targets: ", at + 1))
      ids.push_back(list.substr(at + 9, list.find('\n', at) - at - 9));
    // Without this an empty list would leave the loops below nothing to check, and the test would
    // pass.
    ASSERT_GE(ids.size(), 4u) << list;
    for (const std::string& id : ids) {
      lines.push_back("-t iscsi -s target -v info get " + id);
      lines.push_back("-t iscsi -s target -v info getcli " + id);
    }
    const std::vector<std::string> outs = AtPrompt(lines);
    ASSERT_EQ(outs.size(), lines.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(ids[i]);
      // These must report a missing target, not an invalid parameter: the identifier was
      // understood and its session exists, only the record behind it is absent.
      if (std::find(h.notFound.begin(), h.notFound.end(), ids[i]) != h.notFound.end()) {
        EXPECT_EQ(outs[2 * i], Xml(kTarget, "Failed, iSCSI Target not found", nullptr));
        EXPECT_EQ(outs[2 * i + 1], Text(kTarget, "Failed, iSCSI Target not found", nullptr));
        continue;
      }
      EXPECT_NE(outs[2 * i].find("<string>Success</string>"), std::string::npos) << outs[2 * i];
      EXPECT_NE(outs[2 * i + 1].find("\nMessage: Success\n"), std::string::npos) << outs[2 * i + 1];
      EXPECT_NE(outs[2 * i + 1].find("\nSession Unique Id: " + ids[i].substr(ids[i].rfind('_') + 1) + "\n"),
                std::string::npos)
          << outs[2 * i + 1];
    }
  }
}

// The LUN node has one status for each step of its lookup: 26 for the portal, 27 for the session,
// 28 for the target record and 29 for the LUN. Each command gets one step further than the one
// before.
TEST(IscsiTreeTranscript, LunRefusalStatuses) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("storage-edges.conf"));
  // Lacks the last digit of the session id, which each command adds: with "4" it becomes
  // 21474836484, the session without a target record, and with "1" it becomes 21474836481.
  const std::string k25 = "Portal_10.1.1.10_Target_SID_2147483648";
  const std::vector<std::pair<std::vector<std::string>, int>> runs = {
      {{"-t", "iscsi", "-s", "lun", "-v", "info", "getcli", "portal_10.1.1.10_target_sid_21474836481_lun_0"}, 26},
      {{"-t", "iscsi", "-s", "lun", "-v", "info", "get", "Portal_10.1.1.10_Target_SID_9_LUN_0"}, 27},
      {{"-t", "iscsi", "-s", "lun", "-v", "info", "get", k25 + "4_LUN_0"}, 28},
      {{"-t", "iscsi", "-s", "lun", "-v", "info", "get", k25 + "1_LUN_7"}, 29},
  };
  for (const auto& r : runs) EXPECT_EQ(OutAndStatus(r.first).second, r.second) << r.first.back();
}

// Compares the help and usage texts in full. No host is set up, as these commands are answered
// from fixed text. Capitals differ from node to node ("portals" but "Targets" and "Luns"), and
// evening them out would break the match.
TEST(IscsiTreeTranscript, HelpAndUsage) {
  const std::string iscsiHelp =
      HelpBanner("iSCSI") + HelpLine("list", "Discover list of Zavren iSCSI functions") +
      HelpLine("help", "list of available commands") + HelpLine("listcli", "Discover list of Zavren iSCSI functions") +
      HelpLine("info", "use this command to get Zavren iSCSI info") +
      HelpLine("portal", "use this command to get Zavren iSCSI info") +
      HelpLine("target", "use this command to get Zavren iSCSI info") +
      HelpLine("lun", "use this command to get Zavren iSCSI LUN info");
  // Help of an information node, which offers only get and its text twin. The two share one
  // description, so it is given once.
  auto getHelp = [](const std::string& mode, const std::string& description) {
    return HelpBanner(mode) + HelpLine("get", description) + HelpLine("help", "list of available commands") +
           HelpLine("getcli", description);
  };
  // Help of a portal, target or LUN node, which has a list and an info child. The banner reads
  // "iSCSI" for each of them, so only the descriptions tell them apart.
  auto listHelp = [](const std::string& description, const std::string& child) {
    return HelpBanner("iSCSI") + HelpLine("list", description) + HelpLine("help", "list of available commands") +
           HelpLine("listcli", description) + HelpLine("info", child);
  };
  // A help word after a plain verb prints nothing, while after the "cli" verb it prints the usage;
  // "?", "-H" and "/help" all count as help words. The usage names the plain verb even when the
  // text twin was asked.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-t iscsi help", iscsiHelp},
      {"-t iscsi help ?", iscsiHelp},
      {"-t iscsi list ?", ""},
      {"-t iscsi listcli ?", "Usage: list\r\n"},
      {"-t iscsi listcli -H", "Usage: list\r\n"},
      {"-t iscsi list /help", ""},
      {"-t iscsi -s info help", getHelp("iSCSI info", "get Zavren iSCSI function information")},
      {"-t iscsi -s info getcli ?", kGetUsage},
      {"-t iscsi -s portal help",
       listHelp("Discover list of Zavren iSCSI portals", "use this command to get Zavren iSCSI info")},
      {"-t iscsi -s portal -p info help", getHelp("iSCSI portal info", "get Zavren iSCSI function information")},
      {"-t iscsi -s target help",
       listHelp("Discover list of Zavren iSCSI Targets", "use this command to get Zavren iSCSI target info")},
      {"-t iscsi -s target -v info help", getHelp("iSCSI target info", "get Zavren iSCSI target information")},
      {"-t iscsi -s lun help",
       listHelp("Discover list of Zavren iSCSI Luns", "use this command to get Zavren iSCSI Lun info")},
      {"-t iscsi -s lun -v info help", getHelp("iSCSI", "Get Zavren iSCSI LUN information")},
      {"-t iscsi -s lun -v info getcli ?", "Usage: get\r\n"},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.first);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(outs[i], cases[i].second) << cases[i].first;
}

// Portals 10.1.1.1 (BX2) and 10.1.1.10 (K25), one without an address (PM2) and one with an
// IPv6 address only (WKP); sessions in every state; a session whose target has no record;
// LUNs of three device types.
TEST(IscsiTreeTranscript, ScenarioEdges) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("storage-edges.conf"));
  const std::string wkp = "Portal_FE:80:00:00:00:00:00:00:02:0E:1E:FF:FE:AB:CD:EF";
  const std::string bx2 = "Portal_10.1.1.1_Target_SID_8589934593", k25 = "Portal_10.1.1.10_Target_SID_2147483648";
  // Three portals for four ports: the one without an address is left out of this list, though its
  // session still appears among the targets under the all-zero address.
  const std::vector<std::string> portals = {"Portal_10.1.1.1", "Portal_10.1.1.10", wkp};
  // The order matters twice: it is the order the list must print, and the loop below picks out the
  // entries at index 4 and 5 as the ones without a record.
  const std::vector<std::string> targets = {bx2,
                                            k25 + "1",
                                            k25 + "2",
                                            k25 + "3",
                                            k25 + "4",
                                            "Portal_" + kZero6 + "_Target_SID_30064771073",
                                            wkp + "_Target_SID_34359738369"};
  // Fewer sessions than in the target list: session 2 of K25 has a target record but no LUN, and
  // the two sessions without a record add none either.
  const std::vector<std::string> luns = {bx2 + "_LUN_0",     bx2 + "_LUN_1",
                                         bx2 + "_LUN_2",     bx2 + "_LUN_3",
                                         k25 + "1_LUN_0",    k25 + "1_LUN_4611967493404098560",
                                         k25 + "3_LUN_0",    wkp + "_Target_SID_34359738369_LUN_0"};
  // The replies are read back in this order: 3 lists at 0 to 2, 7 targets at 3 to 9, 8 LUNs at 10
  // to 17 and 4 single commands at 18 to 21. A line added in the middle moves everything after it.
  std::vector<std::string> lines = {"-t iscsi -s portal listcli", "-t iscsi -s target listcli",
                                    "-t iscsi -s lun listcli"};
  // Every listed identifier is found again by its information command.
  for (const std::string& t : targets) lines.push_back("-t iscsi -s target -v info getcli " + t);
  for (const std::string& l : luns) lines.push_back("-t iscsi -s lun -v info getcli " + l);
  // Portal identifiers are matched without regard to case, so this one and the IPv6 one below are
  // asked for in lower case.
  lines.push_back("-t iscsi -s portal -p info getcli portal_10.1.1.10");
  lines.push_back("-t iscsi -s portal -p info getcli Portal_" + kZero6);
  lines.push_back("-t iscsi -s portal -p info getcli portal_fe:80:00:00:00:00:00:00:02:0e:1e:ff:fe:ab:cd:ef");
  lines.push_back("-t iscsi -s lun -v info getcli " + k25 + "4_LUN_0");
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), lines.size());
  EXPECT_EQ(outs[0], TextList("PortalList", OneFieldRows("Portals", portals)));
  EXPECT_EQ(outs[1], TextList("TargetList", OneFieldRows("Targets", targets)));
  EXPECT_EQ(outs[2], TextList("LunList", OneFieldRows("Luns", luns)));
  // Runs on through the remaining checks as the index of the next reply. Both loops advance it in
  // their headers, so the continue for a missing target still moves past that reply.
  size_t at = 3;
  // The session whose target has no record, and PM2's, whose target list cannot be read:
  // their targets are not found.
  for (size_t i = 0; i < targets.size(); ++i, ++at) {
    SCOPED_TRACE(targets[i]);
    const bool none = i == 4 || i == 5;
    if (none) {
      EXPECT_EQ(outs[at], Text(kTarget, "Failed, iSCSI Target not found", nullptr));
      continue;
    }
    EXPECT_NE(outs[at].find("\nSession Unique Id: " + targets[i].substr(targets[i].rfind('_') + 1) + "\n"),
              std::string::npos)
        << outs[at];
  }
  // One record for each entry of luns, in the same order. Capacity is in whole megabytes and may
  // be 0, and the LUN named OFFLINE is still found but reports its type as "Unknown".
  const std::vector<Fields> lunDocs = {
      Lun("0", "1048", "ZSIM    ", "VDISK           ", "1.0 ", "Disk"),
      Lun("1", "0", "ABCD    ", "0123456789ABCDEF", "2.01", "Comminucation Device"),
      Lun("2", "1", "ZSIM    ", "OBJSTORE        ", "1.0 ", "Object Based Storage"),
      Lun("3", "10485", "ZSIM    ", "OFFLINE         ", "1.0 ", "Unknown"),
      Lun("0", "16777", "ZSIM    ", "VDISK           ", "1.0 ", "Disk"),
      Lun("4611967493404098560", "4294967", "ZSIM    ", "VDISK-EXT       ", "1.0 ", "Disk"),
      Lun("0", "1", "ZSIM    ", "VDISK           ", "1.0 ", "Disk"),
      Lun("0", "1048", "ZSIM    ", "VDISK           ", "1.0 ", "Disk"),
  };
  for (size_t i = 0; i < luns.size(); ++i, ++at) {
    SCOPED_TRACE(luns[i]);
    EXPECT_EQ(outs[at], Text(kLun, "Success", &lunDocs[i]));
  }
  const std::string states = outs[at++];
  for (const char* st : {"Initial", "Shutdown", "Logout", "Unknown"})
    EXPECT_NE(states.find(std::string("\nSession State: ") + st + "\n"), std::string::npos) << st;
  // A portal without an address is not listed but is found, with its device's sessions.
  EXPECT_NE(outs[at].find("\nPortal IP Address: " + kZero6 + "\nSessions: SessionList:\nSession Number: 0\n"),
            std::string::npos)
      << outs[at];
  ++at;
  // Asked for in lower case, but the record prints the address in upper case, as the list does.
  EXPECT_NE(outs[at].find("\nPortal IP Address: FE:80:00:00:00:00:00:00:02:0E:1E:FF:FE:AB:CD:EF\n"), std::string::npos);
  ++at;
  // The session is found but its target record is not, and the lookup stops there: the message
  // names the target, not the LUN.
  EXPECT_EQ(outs[at], Text(kLun, "Failed, iSCSI Target not found", nullptr));
}

}  // namespace
