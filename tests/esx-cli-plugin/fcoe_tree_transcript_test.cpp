// Transcripts of the fcoe tree: the FCoE and VN-port lists, FCoE and VN-port information,
// help and usage, on the built-in and scenario hosts, XML and text twins byte for byte.
#include <ctype.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;

// vmnic5's own FCoE child (the management library's), named by the node name BX2's NVRAM
// holds for it, follows BX2's FCoE port.
const std::vector<std::string> kFCoEIds = {"FCoE_20-00-02-7A-11-04-00-03", "FCoE_20-00-02-7A-11-3B-00-03",
                                           "FCoE_20-00-02-7A-11-3E-00-03", "FCoE_20-00-02-7A-11-60-00-00"};
// In the order the VN-port list must print them. The 3B function contributes two names, which
// differ only in their second byte (00 and 01), so four functions give five VN ports.
const std::vector<std::string> kVNPortIds = {"VNPort_10-00-02-7A-11-04-00-03", "VNPort_10-00-02-7A-11-3B-00-03",
                                             "VNPort_10-01-02-7A-11-3B-00-03", "VNPort_10-00-02-7A-11-3E-00-03",
                                             "VNPort_10-00-02-7A-11-60-00-00"};
// The function most tests query. Its hex part is the node name that K25Info expects as WWNN, while
// its VN ports are named after port names beginning with 10.
const char kK25[] = "FCoE_20-00-02-7A-11-3B-00-03";
const char kK25VN0[] = "VNPort_10-00-02-7A-11-3B-00-03";
const char kK25VN1[] = "VNPort_10-01-02-7A-11-3B-00-03";
// A std::string rather than a char array, so that it can be appended to a document, chosen against
// "" in a conditional and compared inside a pair. The line ends in CR LF, and the comparisons are
// byte for byte.
const std::string kGetUsage = "Usage: get [port identifier]\r\n";

// Works on its own copy, so the caller's constant stays as it is. The cast to unsigned char is
// needed because tolower is undefined for negative char values other than EOF.
std::string LowerCopyForTest(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Domain and device are 0 for the function under test, so only bus, function and port are passed.
// The order of the entries is the order of the printed lines and must not change.
Fields PciFields(const char* bus, const char* fn, const char* port) {
  return {{"Pci Domain Number", "0", true},
          {"Pci Bus Number", bus, true},
          {"Pci Device Number", "0", true},
          {"Pci Function Number", fn, true},
          {"Physical Port Number", port, true}};
}

// The expected information of the function kK25, in printing order. One set serves both twins,
// because no value here differs between XML and text.
Fields K25Info() {
  Fields f = {{"MAC Address", "02:7A:11:3B:00:03"},     {"MTU", "2500", true},
              {"FCF Selection", "First Received"},      {"WWNN", "20-00-02-7A-11-3B-00-03"},
              {"WWPN", "10-00-02-7A-11-3B-00-03"},      {"Driver Name", "kpnfc"},
              {"Driver Version", "8.50.2.0"},           {"Driver Date", "2026-01-15"},
              {"Firmware Version", "8.50.12.0"}};
  // The PCI fields must land between the firmware version and the VN-port list, so they are
  // appended here, before the list is pushed.
  for (const Field& p : PciFields("59", "3", "2")) f.push_back(p);
  f.push_back(ListField("VNPorts", {kK25VN0, kK25VN1}));
  return f;
}

// Expected fields of VN port 0 (first) or VN port 1 of the same function. The xml flag changes the
// Port FCID alone: 131329 is 0x20101 and 131330 is 0x20102, so the two forms carry the same
// number. Both ports name 10-00-02-7A-11-3B-00-03 as their parent, which for port 0 is its own
// name.
Fields K25VNPort(bool first, bool xml) {
  Fields f = {{"Port Type", first ? "NPort" : "NPIVPort"},
              {"Port State", "Up"},
              {"WW Node Name", first ? "20-00-02-7A-11-3B-00-03" : "20-01-02-7A-11-3B-00-03"},
              {"WW Port Name", first ? "10-00-02-7A-11-3B-00-03" : "10-01-02-7A-11-3B-00-03"},
              {"Parent WW Port Name", "10-00-02-7A-11-3B-00-03"},
              // Hexadecimal in text, a decimal integer in XML.
              {"Port FCID", first ? (xml ? "131329" : "20101") : (xml ? "131330" : "20102"), true},
              {"FCF MAC Address", "02:7A:11:FC:3B:03"},
              {"Switch Name", "10-00-00-00-11-22-00-06"},
              {"Fabric Name", "20-00-00-00-11-22-00-06"},
              {"Fabric Priority", "128", true},
              {"Link Keep Alive Interval", "8000", true}};
  // Both VN ports report the same PCI position as the function that carries them, so these
  // arguments must stay equal to the ones in K25Info.
  for (const Field& p : PciFields("59", "3", "2")) f.push_back(p);
  // The offline target is not one of the VN port's targets.
  f.push_back(ListField("Targets", first ? std::vector<std::string>{std::string(kK25VN0) +
                                                                    "_Target_21-00-00-11-22-33-44-66"}
                                         : std::vector<std::string>{}));
  return f;
}

// These wrappers bind the document type and the two list names, leaving the message and the fields
// to the test. A refusal passes nullptr for the fields; a success passes the address of a Fields
// object, which is why the tests keep those in named locals.
std::string XmlFCoE(const std::string& m, const Fields* f) { return XmlInfo("FCoEInformation", m, "FCOEInfo", "FCOEInfoList", f); }
std::string TextFCoE(const std::string& m, const Fields* f) { return TextInfo("FCoEInformation", m, "FCOEInfo", "FCOEInfoList", f); }
std::string XmlVN(const std::string& m, const Fields* f) { return XmlInfo("VNPortInformation", m, "VNPortInfo", "VNPortInfoList", f); }
std::string TextVN(const std::string& m, const Fields* f) { return TextInfo("VNPortInformation", m, "VNPortInfo", "VNPortInfoList", f); }

TEST(FCoETreeTranscript, ListsOfTheBuiltinHost) {
  // The session is created before any command runs and lives to the end of the test. Default
  // construction gives the built-in host; the scenario tests load theirs with fromFile instead.
  zvsim::Session s;
  ExpectTwins({"-t", "fcoe"}, "list", {}, XmlList("FCoEList", OneFieldRows("FCOE", kFCoEIds)),
              TextList("FCoEList", OneFieldRows("FCOE", kFCoEIds)));
  // The same leaf command under the vnport group: the document type changes to VNPortList and the
  // row name to VNPorts, while the FCoE list uses FCOE as its row name.
  ExpectTwins({"-t", "fcoe", "-s", "vnport"}, "list", {}, XmlList("VNPortList", OneFieldRows("VNPorts", kVNPortIds)),
              TextList("VNPortList", OneFieldRows("VNPorts", kVNPortIds)));
}

TEST(FCoETreeTranscript, InformationOfAFunctionAndOfItsVNPorts) {
  zvsim::Session s;
  const Fields info = K25Info();
  // Each VN port needs two field sets because its FCID is written differently in each form; the
  // function's single set above does for both.
  const Fields vn0Xml = K25VNPort(true, true), vn0Text = K25VNPort(true, false);
  const Fields vn1Xml = K25VNPort(false, true), vn1Text = K25VNPort(false, false);
  // Any letter case names the function.
  std::vector<std::string> lines = {"-t fcoe -s info get fcoe_20-00-02-7a-11-3b-00-03",
                                    "-t fcoe -s info getcli fcoe_20-00-02-7a-11-3b-00-03 extra",
                                    "-t fcoe -s vnport -v info get vnport_10-00-02-7a-11-3b-00-03",
                                    "-t fcoe -s vnport -v info getcli vnport_10-00-02-7a-11-3b-00-03",
                                    std::string("-t fcoe -s vnport -v info get ") + kK25VN1,
                                    std::string("-t fcoe -s vnport -v info getcli ") + kK25VN1};
  // A word after the identifier is refused.
  const std::vector<std::string> expected = {XmlFCoE("Success", &info),
                                             TextFCoE("Failed, Invalid parameter", nullptr) +
                                                 "Usage: get [port identifier]\r\n",
                                             XmlVN("Success", &vn0Xml), TextVN("Success", &vn0Text),
                                             XmlVN("Success", &vn1Xml), TextVN("Success", &vn1Text)};
  // Every listed identifier is accepted.
  for (const std::string& id : kFCoEIds) lines.push_back("-t fcoe -s info getcli " + id);
  // These lines follow the six that have a full expected document. With the four function
  // identifiers pushed before them they fill indexes 6 to 14, and the last loop checks them only
  // for success.
  for (const std::string& id : kVNPortIds) lines.push_back("-t fcoe -s vnport -v info getcli " + id);
  const std::vector<std::string> outs = AtPrompt(lines);
  // A fatal check, since the loops below index outs by the positions in lines and would read past
  // the end if an answer were missing.
  ASSERT_EQ(outs.size(), lines.size());
  // Only the first lines have a complete expected document. They alternate between get, which
  // answers in XML, and getcli, which answers in text, so an even index is an XML document.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(outs[i], expected[i]) << lines[i];
    if (i % 2 == 0) {
      EXPECT_TRUE(WellFormed(outs[i]));
    }
  }
  // For the remaining identifiers the message line is enough. The newlines on both sides make the
  // match cover that whole line and not part of another one.
  for (size_t i = expected.size(); i < lines.size(); ++i)
    EXPECT_NE(outs[i].find("\nMessage: Success\n"), std::string::npos) << lines[i];
}

// Covers two kinds of refusal for the function command: a word of the wrong kind or length is an
// invalid parameter and brings the usage line, while a word that begins with FCoE but matches no
// function is "Adapter not found" without usage. The VN-port command answers an invalid parameter
// in every row here.
TEST(FCoETreeTranscript, IdentifierRefusals) {
  zvsim::Session s;
  struct Case {
    const char* group;  // "info" or "vnport"
    // A plain pointer, so whatever it points to must outlive the table.
    const char* word;
    const char* message;
    bool usage;  // the text twin adds its usage
  };
  // 40 characters, against 28 for a real function identifier. The 31-character row with an extra
  // "-00" still gets as far as "Adapter not found", so the two rows lie on either side of the
  // length refusal. It is a named local because the table keeps its c_str() pointer.
  const std::string tooLong = "FCoEFCoEFCoEFCoE_20-00-02-7A-11-3B-00-03";
  const std::vector<Case> cases = {
      {"info", "", "Failed, Invalid parameter", true},
      {"info", "VNPort_10-00-02-7A-11-3B-00-03", "Failed, Invalid parameter", true},
      {"info", "FC_20-00-02-7A-11-3B-00-03", "Failed, Invalid parameter", true},
      {"info", "_FCoE", "Failed, Invalid parameter", true},
      {"info", tooLong.c_str(), "Failed, Invalid parameter", true},
      {"info", "FCoE", "Failed, Adapter not found", false},
      {"info", "FCoE_20-00-02-7A-11-3B-00-3", "Failed, Adapter not found", false},
      {"info", "FCoE_20-00-02-7A-11-3B-00-03-00", "Failed, Adapter not found", false},
      {"info", "FCoE'20-00-02-7A-11-3B-00-03", "Failed, Adapter not found", false},
      {"vnport", "FCoE_20-00-02-7A-11-3B-00-03", "Failed, Invalid parameter", true},
      {"vnport", "Adapter_0_59_0", "Failed, Invalid parameter", true},
      {"vnport", "VNPort_10-00-02-7A-11-3B-00-3", "Failed, Invalid parameter", true},
      {"vnport", "VNPort_10-99-02-7A-11-3B-00-03", "Failed, Invalid parameter", true},
      {"vnport", "VNPort_10-00-02-7A-11-3B-00-03x", "Failed, Invalid parameter", true},
      {"vnport", "VNPort_10-00-02-7A-11-3B-00-03_1", "Failed, Invalid parameter", true},
      {"vnport", "VNPort_10-00-02-7A-11-3B-00-003", "Failed, Invalid parameter", true},
  };
  std::vector<std::string> lines;
  // Every case adds two lines, so the answers of case i are at 2 * i for XML and 2 * i + 1 for
  // text.
  for (const Case& c : cases) {
    const std::string head =
        std::string(c.group) == "info" ? "-t fcoe -s info get" : "-t fcoe -s vnport -v info get";
    lines.push_back(head + " " + c.word);
    // The head ends in "get", so adding "cli" turns it into the getcli command with the same word.
    // For the empty word only a trailing space follows the command.
    lines.push_back(head + "cli " + c.word);
  }
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), lines.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Names the group and the word in any failure below, since the index alone would not tell
    // which row went wrong.
    SCOPED_TRACE(std::string(c.group) + " " + c.word);
    const bool info = std::string(c.group) == "info";
    const std::string xml = info ? XmlFCoE(c.message, nullptr) : XmlVN(c.message, nullptr);
    const std::string text = info ? TextFCoE(c.message, nullptr) : TextVN(c.message, nullptr);
    // The XML twin is compared without any usage line, even in rows whose usage flag is set.
    EXPECT_EQ(outs[2 * i], xml);
    EXPECT_TRUE(WellFormed(outs[2 * i]));
    // The usage follows the complete text document; it does not replace it.
    EXPECT_EQ(outs[2 * i + 1], text + (c.usage ? kGetUsage : ""));
  }
}

// Pins the exit status that goes with each outcome: 21 for an adapter not found, 6 for an invalid
// parameter, 5 when only the usage was asked for, and 0 for success.
TEST(FCoETreeTranscript, RefusalStatuses) {
  zvsim::Session s;
  EXPECT_EQ(OutAndStatus({"-t", "fcoe", "-s", "info", "getcli", "FCoE_20-00-02-7A-11-3B-00-3"}).second, 21);
  EXPECT_EQ(OutAndStatus({"-t", "fcoe", "-s", "vnport", "-v", "info", "get", "VNPort_1"}).second, 6);
  const auto help = OutAndStatus({"-t", "fcoe", "-s", "vnport", "-v", "info", "getcli", "-h"});
  // Compares output and status together. Asking for help prints the usage line alone, with no
  // document around it, and still ends with a status other than 0.
  EXPECT_EQ(help, std::make_pair(kGetUsage, 5));
  EXPECT_EQ(OutAndStatus({"-t", "fcoe", "-s", "info", "get", kK25}).second, 0);
}

TEST(FCoETreeTranscript, HelpAndUsage) {
  // The lines are listed in printing order: list, help and listcli first, then the child groups.
  // The vnport line carries the same words as the info line, and the comparison expects exactly
  // that.
  const std::string fcoeHelp =
      HelpBanner("FCoE") + HelpLine("list", "Discover list of Zavren FCoE functions") +
      HelpLine("help", "list of available commands") + HelpLine("listcli", "Discover list of Zavren FCoE functions") +
      HelpLine("info", "use this command to get Zavren FCoE info") +
      HelpLine("vnport", "use this command to get Zavren FCoE info") +
      HelpLine("target", "use this command to get Zavren FCoE Target info") +
      HelpLine("lun", "use this command to get Zavren FCoE Lun info");
  const std::string infoHelp = HelpBanner("port info") + HelpLine("get", "get Zavren FCoE function information") +
                               HelpLine("help", "list of available commands") +
                               HelpLine("getcli", "get Zavren FCoE function information");
  // Unlike the top-level help, this one offers stats next to info as a child group; the help of
  // stats itself is checked with the other statistics commands.
  const std::string vnHelp = HelpBanner("FCoE VNPort") + HelpLine("list", "Discover list of Zavren FCoE VNPorts") +
                             HelpLine("help", "list of available commands") +
                             HelpLine("listcli", "Discover list of Zavren FCoE VNPorts") +
                             HelpLine("info", "use this command to get Zavren FCoE VNPort info") +
                             HelpLine("stats", "use this command to get Zavren FCoE VNPort stats");
  const std::string vnInfoHelp = HelpBanner("FCoE VNPort info") +
                                 HelpLine("get", "get Zavren FCoE VNPort information") +
                                 HelpLine("help", "list of available commands") +
                                 HelpLine("getcli", "get Zavren FCoE VNPort information");
  // The same request for help gives different output in the two forms: listcli and getcli print
  // their usage line, while list and get print nothing, which is why some rows expect an empty
  // string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-t fcoe help", fcoeHelp},
      {"-t fcoe listcli ?", "Usage: list\r\n"},
      {"-t fcoe list ?", ""},
      {"-t fcoe listcli help", "Usage: list\r\n"},
      {"-t fcoe -s info help", infoHelp},
      {"-t fcoe -s info getcli ?", kGetUsage},
      {"-t fcoe -s info getcli /?", kGetUsage},
      {"-t fcoe -s info get help", ""},
      {"-t fcoe -s vnport help", vnHelp},
      {"-t fcoe -s vnport listcli -h", "Usage: list\r\n"},
      {"-t fcoe -s vnport -v info help", vnInfoHelp},
      {"-t fcoe -s vnport -v info getcli ?", kGetUsage},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.first);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(outs[i], cases[i].second) << cases[i].first;
}

TEST(FCoETreeTranscript, ScenarioHosts) {
  {
    // No FCoE port: empty lists, and no function for any identifier.
    zvsim::Session s = zvsim::Session::fromFile(HostFile("storage-no-fcoe.conf"));
    // These identifiers exist on the built-in host, so the refusals below come from the scenario
    // host having no FCoE port and not from the spelling.
    const std::vector<std::string> outs = AtPrompt({"-t fcoe list", "-t fcoe -s vnport listcli",
                                                    std::string("-t fcoe -s info getcli ") + kK25,
                                                    std::string("-t fcoe -s vnport -v info getcli ") + kK25VN0});
    ASSERT_EQ(outs.size(), 4u);
    EXPECT_EQ(outs[0], XmlList("FCoEList", {}));
    EXPECT_EQ(outs[1], TextList("VNPortList", {}));
    // With nothing to match, the function command reports a missing adapter without usage, whereas
    // the VN-port command on the next line calls the same situation an invalid parameter and adds
    // its usage.
    EXPECT_EQ(outs[2], TextFCoE("Failed, Adapter not found", nullptr));
    EXPECT_EQ(outs[3], TextVN("Failed, Invalid parameter", nullptr) + kGetUsage);
  }
  {
    // A driver that claims every NPIV position: the walks end at the VN ports it answers.
    zvsim::Session s = zvsim::Session::fromFile(HostFile("storage-npiv.conf"));
    const std::vector<std::string> outs =
        AtPrompt({"-t fcoe -s vnport listcli", std::string("-t fcoe -s info getcli ") + kK25,
                  "-t fcoe -s vnport -v info getcli VNPort_10-02-02-7A-11-3B-00-03"});
    ASSERT_EQ(outs.size(), 3u);
    // The list must equal the built-in host's, so no extra VN port may appear for the positions
    // the driver merely claims. The identifier with 10-02, one past the last real port, is refused
    // for the same reason.
    EXPECT_EQ(outs[0], TextList("VNPortList", OneFieldRows("VNPorts", kVNPortIds)));
    // In text, a list is joined by commas and also ends with one before the newline, so the
    // pattern would miss an additional third entry.
    EXPECT_NE(outs[1].find("\nVNPorts: " + std::string(kK25VN0) + "," + kK25VN1 + ",\n"), std::string::npos);
    EXPECT_EQ(outs[2], TextVN("Failed, Invalid parameter", nullptr) + kGetUsage);
  }
}

// Identifiers grow by suffix: the VN port's name, then "_Target_" and the target's port name, then
// "_LUN_" and the number. These constants are built at start-up in the order they are written, so
// one that uses another must come after it.
const std::string kK25Target = std::string(kK25VN0) + "_Target_21-00-00-11-22-33-44-66";
const std::string kBX2VN = "VNPort_10-00-02-7A-11-04-00-03";
const std::string kBX2Target = kBX2VN + "_Target_21-00-00-11-22-33-44-55";

// The same wrapper pattern as for the function and VN-port information, here for statistics,
// targets and LUNs. XmlStats holds the counters of one VN port; several matches need XmlStatsOf.
std::string XmlStats(const std::string& m, const Fields* f) {
  return XmlInfo("VNPortStatistics", m, "VNPortStats", "VNPortStatsList", f);
}
std::string TextStats(const std::string& m, const Fields* f) {
  return TextInfo("VNPortStatistics", m, "VNPortStats", "VNPortStatsList", f);
}
std::string XmlTarget(const std::string& m, const Fields* f) {
  return XmlInfo("TargetInformation", m, "TargetInfo", "TargetInfoList", f);
}
std::string TextTarget(const std::string& m, const Fields* f) {
  return TextInfo("TargetInformation", m, "TargetInfo", "TargetInfoList", f);
}
std::string XmlLun(const std::string& m, const Fields* f) {
  return XmlInfo("LunInformation", m, "LunInfo", "LunInfoList", f);
}
std::string TextLun(const std::string& m, const Fields* f) {
  return TextInfo("LunInformation", m, "LunInfo", "LunInfoList", f);
}

// Takes exactly six values, in the order transmitted frames and bytes, received frames and bytes,
// CRC errors, dropped frames. They are indexed without a check, so a shorter vector is undefined
// behaviour.
Fields Stats(const std::vector<std::string>& v) {
  return {Number("Fcoe Transmitted Frames", v[0]), Number("Fcoe Transmitted Bytes", v[1]),
          Number("Fcoe Received Frames", v[2]),    Number("Fcoe Received Bytes", v[3]),
          Number("Wrong Fcoe Crc Packets", v[4]),  Number("Fcoe Dropped Frames", v[5])};
}

// One statistics document holding the lists of several VN ports.
std::string XmlStatsOf(const std::vector<Fields>& lists) {
  // Put together from the lower-level pieces because XmlStats takes only one set of fields. There
  // is one Message for the whole document, followed by one field that carries all the lists.
  return kXmlHead + "<structure typeName=\"VNPortStatistics\">\n" +
         XmlFields({{"Message", "Success"}, StructListField("VNPortStats", "VNPortStatsList", lists)}) +
         "</structure>\n" + kXmlTail;
}

// The node name and the port name of a target differ only in their first byte (20 and 21), so one
// tail such as "66" completes both. The LUN count is passed apart from the list, so each is
// checked against its own expected value.
Fields TargetInfo(const std::string& portId, const std::string& wwpnTail, const std::string& lunCount,
                  const std::vector<std::string>& luns) {
  return {Number("Scsi Target Number", "0"),
          {"Port State", "Up"},
          {"Target Port ID", portId},
          {"Target Node Name", "20-00-00-11-22-33-44-" + wwpnTail},
          {"Target Port Name", "21-00-00-11-22-33-44-" + wwpnTail},
          Number("Lun Count", lunCount),
          ListField("Luns", luns)};
}

// The trailing blanks belong to the expected output: vendor, product and revision are padded to 8,
// 16 and 4 characters, the fixed widths of these fields in SCSI inquiry data.
Fields FcLun(const std::string& number, const std::string& mb) {
  return {Number("Scsi Unit Number", number), Number("Capacity In MB", mb), {"Vendor ID", "ZSIM    "},
          {"Product ID", "FC DISK         "},  {"Product Rev Level", "1.0 "},  {"Device Type", "Disk"}};
}

TEST(FCoETreeTranscript, StatisticsTargetsAndLunsOfTheBuiltinHost) {
  zvsim::Session s;
  const std::vector<std::string> targets = {kBX2Target, kK25Target,
                                            "VNPort_10-00-02-7A-11-3E-00-03_Target_21-00-00-11-22-33-44-88",
                                            "VNPort_10-00-02-7A-11-60-00-00_Target_21-00-00-11-22-33-44-99"};
  // One LUN for each target except K25's, which has two, so four targets give five rows. They
  // follow the order of the target list and, within a target, the LUN number.
  const std::vector<std::string> luns = {kBX2Target + "_LUN_0", kK25Target + "_LUN_0", kK25Target + "_LUN_1",
                                         targets[2] + "_LUN_0", targets[3] + "_LUN_0"};
  // The command is kept apart from its argument so that "cli" can be inserted between them. The
  // lower-case arguments check that case is ignored on input; the expected documents still hold
  // the identifiers in their usual case.
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"-t fcoe -s vnport -v stats get", "vnport_10-00-02-7a-11-3b-00-03"},
      {"-t fcoe -s target list", ""},
      {"-t fcoe -s target -v info get", LowerCopyForTest(kK25Target)},
      {"-t fcoe -s lun list", ""},
      {"-t fcoe -s lun -v info get", kK25Target + "_LUN_1"},
  };
  std::vector<std::string> lines;
  for (const auto& c : commands) {
    lines.push_back(c.first + " " + c.second);
    lines.push_back(c.first + "cli " + c.second);
  }
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), lines.size());
  const Fields stats = Stats({"4006", "5006", "1006", "2006", "9006", "7006"});
  // The offline target is not listed.
  const Fields target = TargetInfo("00-02-02-00", "66", "2", {kK25Target + "_LUN_0", kK25Target + "_LUN_1"});
  const Fields lun = FcLun("1", "4194");
  // Runs parallel to commands: entry i is the XML and text pair for command i, so a new command
  // needs its expectation at the same position.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {XmlStats("Success", &stats), TextStats("Success", &stats)},
      {XmlList("TargetList", OneFieldRows("Targets", targets)), TextList("TargetList", OneFieldRows("Targets", targets))},
      {XmlTarget("Success", &target), TextTarget("Success", &target)},
      {XmlList("LunList", OneFieldRows("Luns", luns)), TextList("LunList", OneFieldRows("Luns", luns))},
      {XmlLun("Success", &lun), TextLun("Success", &lun)}};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(commands[i].first);
    EXPECT_EQ(outs[2 * i], expected[i].first);
    EXPECT_TRUE(WellFormed(outs[2 * i]));
    EXPECT_EQ(outs[2 * i + 1], expected[i].second);
  }
}

TEST(FCoETreeTranscript, StatisticsTargetAndLunRefusals) {
  zvsim::Session s;
  // A row with an empty text is not a refusal at all: it marks an identifier that must be found,
  // and its xml member is not looked at.
  struct Case {
    const char* head;
    std::string word;
    std::string xml, text;  // the text without the usage line
  };
  const char* stats = "-t fcoe -s vnport -v stats get";
  const char* target = "-t fcoe -s target -v info get";
  const char* lun = "-t fcoe -s lun -v info get";
  const std::string bad = "Failed, Invalid parameter";
  // An identifier must match in full and at the right depth. A VN port is refused as a target, a
  // target with a LUN suffix is refused as a target, and a target alone is refused as a LUN. K25's
  // target is refused under VN port 1, which does not have it, and "_LUN_01" is refused although
  // LUN 1 exists.
  const std::vector<Case> cases = {
      {stats, "", XmlStats(bad, nullptr), TextStats(bad, nullptr)},
      {stats, "Adapter_0_59_0", XmlStats(bad, nullptr), TextStats(bad, nullptr)},
      {stats, "VNPortVNPort_10-00-02-7A-11-3B-00-03", XmlStats(bad, nullptr), TextStats(bad, nullptr)},
      {stats, "VNPort_10-00-02-7A-11-3B-00-3", XmlStats(bad, nullptr), TextStats(bad, nullptr)},
      {stats, std::string(kK25VN0) + "-00", XmlStats(bad, nullptr), TextStats(bad, nullptr)},
      {target, kK25VN0, XmlTarget(bad, nullptr), TextTarget(bad, nullptr)},
      {target, "VNPort_10-01-02-7A-11-3B-00-03_Target_21-00-00-11-22-33-44-66", XmlTarget(bad, nullptr),
       TextTarget(bad, nullptr)},
      {target, kK25Target + "_LUN_0", XmlTarget(bad, nullptr), TextTarget(bad, nullptr)},
      {target, LowerCopyForTest(kK25Target), "", ""},
      {lun, kK25Target, XmlLun(bad, nullptr), TextLun(bad, nullptr)},
      {lun, kK25Target + "_LUN_01", XmlLun(bad, nullptr), TextLun(bad, nullptr)},
      {lun, kK25Target + "_Target_1", XmlLun(bad, nullptr), TextLun(bad, nullptr)},
      {lun, LowerCopyForTest(kK25Target) + "_lun_0", "", ""},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    lines.push_back(std::string(c.head) + " " + c.word);
    lines.push_back(std::string(c.head) + "cli " + c.word);
  }
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), lines.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.head) + " " + c.word);
    // The lower-case rows are checked only through the text twin and its message line, then
    // skipped, since they have no expected document to compare.
    if (c.text.empty()) {
      // Found: identifiers in lower case.
      EXPECT_NE(outs[2 * i + 1].find("\nMessage: Success\n"), std::string::npos) << outs[2 * i + 1];
      continue;
    }
    EXPECT_EQ(outs[2 * i], c.xml);
    // Every refusal in this table is an invalid parameter, so the usage is added without a flag,
    // unlike in the function and VN-port table.
    EXPECT_EQ(outs[2 * i + 1], c.text + kGetUsage);
  }
  const std::string helpStats = HelpBanner("FCoE VNPort info") + HelpLine("get", "get Zavren FCoE VNPort Statistics") +
                                HelpLine("help", "list of available commands") +
                                HelpLine("getcli", "get Zavren FCoE VNPort Statistics");
  // The target and lun groups have the same help layout and differ in the banner, the plural noun
  // and the text of the info line, which are the three arguments.
  auto groupHelp = [](const std::string& mode, const std::string& what, const std::string& child) {
    return HelpBanner(mode) + HelpLine("list", "Discover list of Zavren FCoE " + what) +
           HelpLine("help", "list of available commands") + HelpLine("listcli", "Discover list of Zavren FCoE " + what) +
           HelpLine("info", child);
  };
  auto infoHelp = [](const std::string& mode, const std::string& what) {
    return HelpBanner(mode) + HelpLine("get", "get Zavren FCoE " + what + " information") +
           HelpLine("help", "list of available commands") + HelpLine("getcli", "get Zavren FCoE " + what + " information");
  };
  const std::vector<std::pair<std::string, std::string>> help = {
      {"-t fcoe -s vnport -v stats help", helpStats},
      {"-t fcoe -s vnport -v stats getcli ?", kGetUsage},
      {"-t fcoe -s vnport -v stats get -h", ""},
      {"-t fcoe -s target help", groupHelp("FCoE Target", "Targets", "use this command to get Zavren FCoE Target info")},
      {"-t fcoe -s target listcli ?", "Usage: list\r\n"},
      {"-t fcoe -s target -v info help", infoHelp("FCoE Target info", "Target")},
      {"-t fcoe -s lun help", groupHelp("FCoE Lun", "Luns", "use this command to get Zavren FCoE Lun info")},
      {"-t fcoe -s lun -v info help", infoHelp("FCoE Lun info", "Lun")},
      {"-t fcoe -s lun -v info getcli /?", kGetUsage},
  };
  // The vector is reused for a second batch, so the earlier commands must go first; otherwise the
  // answers would no longer line up with the help table.
  lines.clear();
  for (const auto& h : help) lines.push_back(h.first);
  const std::vector<std::string> helpOuts = AtPrompt(lines);
  ASSERT_EQ(helpOuts.size(), help.size());
  for (size_t i = 0; i < help.size(); ++i) EXPECT_EQ(helpOuts[i], help[i].second) << help[i].first;
}

// K25's counters with every bit set, its LUN of a 64-bit number, two VN ports of one name,
// a target whose LUNs cannot be read and one that cannot be read at all.
TEST(FCoETreeTranscript, StatisticsTargetsAndLunsAtTheirEdges) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("storage-edges.conf"));
  const std::vector<std::string> lines = {
      std::string("-t fcoe -s vnport -v stats getcli ") + kK25VN0,
      "-t fcoe -s vnport -v stats get " + kBX2VN,
      "-t fcoe -s target listcli",
      "-t fcoe -s target -v info getcli " + kK25Target,
      "-t fcoe -s target -v info getcli " + kBX2Target,
      "-t fcoe -s lun listcli",
      "-t fcoe -s lun -v info getcli " + kK25Target + "_LUN_4294967296",
      "-t fcoe -s lun -v info getcli " + kK25Target + "_LUN_0",
      "-t fcoe -s target -v info getcli VNPort_10-00-02-7A-11-3E-00-03_Target_21-00-00-11-22-33-44-88"};
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), lines.size());
  // 18446744073709551614 is 2^64 - 2, which fits only an unsigned 64-bit number, so a signed or
  // narrower conversion would show up here. The two transmitted counters are the ones that differ
  // from the built-in host; the other four are unchanged.
  const Fields k25 = Stats({"0", "18446744073709551614", "1006", "2006", "9006", "7006"});
  EXPECT_EQ(outs[0], TextStats("Success", &k25));
  // Both VN ports of that name, BX2's port, then K25's VN port 1, in one document.
  const Fields bx2 = Stats({"4003", "5003", "1003", "2003", "9003", "7003"});
  // BX2's name is asked for, yet K25's counters appear too, because its VN port 1 carries the same
  // name in this scenario. The order of the two lists is part of the expectation.
  EXPECT_EQ(outs[1], XmlStatsOf({bx2, k25}));
  // The target behind 3E, present on the built-in host, is missing from this list, and asking for
  // it by name is refused further down.
  EXPECT_EQ(outs[2], TextList("TargetList", OneFieldRows("Targets", {kBX2Target, kK25Target,
                                                                      "VNPort_10-00-02-7A-11-60-00-00_Target_21-00-00-11-22-33-44-99"})));
  const Fields k25Target = TargetInfo("00-02-02-00", "66", "3",
                                      {kK25Target + "_LUN_0", kK25Target + "_LUN_1", kK25Target + "_LUN_4294967296"});
  EXPECT_EQ(outs[3], TextTarget("Success", &k25Target));
  // A target whose LUNs cannot be read still answers with success, showing a count of 0 and an
  // empty list. It therefore stays in the target list but adds nothing to the LUN list.
  const Fields bx2Target = TargetInfo("00-01-04-00", "55", "0", {});
  EXPECT_EQ(outs[4], TextTarget("Success", &bx2Target));
  EXPECT_EQ(outs[5], TextList("LunList", OneFieldRows("Luns", {kK25Target + "_LUN_0", kK25Target + "_LUN_1",
                                                               kK25Target + "_LUN_4294967296",
                                                               "VNPort_10-00-02-7A-11-60-00-00_Target_21-00-00-11-22-33-44-99_LUN_0"})));
  // 4294967296 is 2^32, whose low 32 bits are all 0, so a number cut to 32 bits would open LUN 0.
  // The different capacities, 1048 and 2097, show which of the two was really read.
  const Fields lun64 = FcLun("4294967296", "1048"), lun0 = FcLun("0", "2097");
  EXPECT_EQ(outs[6], TextLun("Success", &lun64));
  EXPECT_EQ(outs[7], TextLun("Success", &lun0));
  EXPECT_EQ(outs[8], TextTarget("Failed, Invalid parameter", nullptr) + kGetUsage);
  // Finding two VN ports under one name counts as success, not as an ambiguity.
  EXPECT_EQ(OutAndStatus({"-t", "fcoe", "-s", "vnport", "-v", "stats", "getcli", kBX2VN}).second, 0);
}

// Two FCoE devices share a VN-port name: the XML form shows every match in one document, the
// text form a document per match.
TEST(FCoETreeTranscript, StatisticsOfEveryVNPortOfANameInOneDocument) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("storage-edges.conf"));
  const Fields bx2 = Stats({"4003", "5003", "1003", "2003", "9003", "7003"});
  const Fields k25 = Stats({"0", "18446744073709551614", "1006", "2006", "9006", "7006"});
  const std::string stats = "-t fcoe -s vnport -v stats ";
  struct Case {
    std::string line, out;
  };
  // The last two rows are the counterparts of a shared name: one that only a single VN port has
  // gives a single list, and one that nobody has gives the usual refusal.
  const std::vector<Case> cases = {
      {stats + "get " + kBX2VN, XmlStatsOf({bx2, k25})},
      {stats + "getcli " + kBX2VN, TextStats("Success", &bx2) + TextStats("Success", &k25)},
      {stats + "get " + kK25VN0, XmlStats("Success", &k25)},
      {stats + "get VNPort_10-00-02-7A-11-99-00-03", XmlStats("Failed, Invalid parameter", nullptr)},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(outs[i], cases[i].out) << cases[i].line;
    // The blanks around "get" pick the XML commands only: in "getcli" the word is followed by "c",
    // so the text rows do not match.
    if (cases[i].line.find(" get ") != std::string::npos) { EXPECT_TRUE(WellFormed(outs[i])) << cases[i].line; }
  }
}

// Each LUN a target lists names the whole LUN number, so that the LUN commands open that LUN.
TEST(FCoETreeTranscript, EveryLunATargetListsOpensThatLun) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("storage-edges.conf"));
  // Pairs the identifier's suffix with the unit number the opened LUN must report.
  const std::vector<std::pair<std::string, std::string>> luns = {
      {"_LUN_0", "0"}, {"_LUN_1", "1"}, {"_LUN_4294967296", "4294967296"}};
  std::vector<std::string> lines = {"-t fcoe -s target -v info getcli " + kK25Target};
  std::string listed;
  for (const auto& l : luns) {
    lines.push_back("-t fcoe -s lun -v info getcli " + kK25Target + l.first);
    // Builds the expected list with a comma after every entry, the last included, as the text form
    // prints it.
    listed += kK25Target + l.first + ",";
  }
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), lines.size());
  // Enclosing the list in its label and the closing newline makes this fail on a missing,
  // additional or reordered LUN as well as on a shortened number.
  EXPECT_NE(outs[0].find("\nLuns: " + listed + "\n"), std::string::npos) << outs[0];
  for (size_t i = 0; i < luns.size(); ++i)
    EXPECT_NE(outs[i + 1].find("\nScsi Unit Number: " + luns[i].second + "\n"), std::string::npos) << lines[i + 1];
}

// A shared data file of the FC library that is not used leaves its adapters out: the command
// says why at the library's default level, and the library's log has it when the log is on.
TEST(FCoETreeTranscript, ARefusedSharedDataFileIsNamedWithTheReason) {
  zvsim::Session s;
  const std::string shared = s.root("/tmp/zvbvfc_shared.dat"), log = s.root("/var/tmp/libzvbvfc.log");
  // The temporary stream is closed at the end of its statement, so the file is complete before its
  // mode changes. The mode is set with chmod because the one given at creation depends on the
  // umask. ASSERT_EQ needs a function returning void and leaves only this lambda, so the calling
  // test goes on after a failure.
  auto plant = [&](mode_t mode) {
    std::ofstream(shared, std::ios::binary) << std::string(163840, '\0');
    ASSERT_EQ(chmod(shared.c_str(), mode), 0);
  };
  // Each row holds the step that puts the unusable object in place and the reason the library must
  // print for it. The steps capture local variables by reference, so they may run only inside this
  // test.
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* why;
  } cases[] = {
      {"a link", [&] { ASSERT_EQ(symlink((shared + ".elsewhere").c_str(), shared.c_str()), 0); }, "it is a link"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(shared.c_str(), 0600), 0); }, "it is not a regular file"},
      {"a folder", [&] { ASSERT_EQ(mkdir(shared.c_str(), 0700), 0); }, "it is a folder"},
      {"a file others may write", [&] { plant(0666); }, "it is writable by group or others"},
      {"another user's file",
       [&] {
         // Mode 0644 is not writable by group or others, so the owner is the only thing left to
         // object to. The file must be written first and given away afterwards.
         plant(0644);
         ASSERT_EQ(chown(shared.c_str(), 4242, 4242), 0);
       },
       "it belongs to another user"},
  };
  // The message names the path as the simulated host sees it, not the path under the session's
  // root where the file was planted.
  const std::string says = "zvbvfc_open_database: ERROR - /tmp/zvbvfc_shared.dat is not used: ";
  // Remembers that a row was passed over, so that the test can report it without cutting short the
  // rows that can run.
  bool needsRoot = false;
  for (const Case& c : cases) {
    if (std::string(c.what) == "another user's file" && geteuid() != 0) {
      needsRoot = true;  // giving a file away needs root: said at the end, after the other rows
      continue;
    }
    // Each row runs twice, first without the debug variable and then with it set to 1. The error
    // output must carry the reason both times, the log only the second time.
    for (const char* mask : {"", "1"}) {
      // The previous object may be a link, a FIFO, a folder or a file. It has to go first, because
      // symlink, mkfifo and mkdir fail when the name exists. remove_all removes a link itself and
      // does not follow it.
      std::filesystem::remove_all(shared);
      // A log left by the previous run would contain a reason already and make the check of the
      // log meaningless.
      unlink(log.c_str());
      c.plant();
      std::vector<std::string> env;
      if (*mask) env.push_back(std::string("ZVBVFC_API_DEBUG=") + mask);  // the log file alone
      const zvtest::RunResult r = zvtest::runFendrocli({"-t", "adapter", "list"}, "", env);
      // The refused file costs its adapters but not the command: the list still ends with status
      // 0.
      EXPECT_EQ(r.exitCode, 0) << c.what;
      EXPECT_NE(r.err.find(says + c.why + ".\n"), std::string::npos) << c.what << ": " << r.err;
      // Compares two truth values, so it fails both when the reason is missing from an enabled log
      // and when it appears although the log is off.
      EXPECT_EQ(zvtest::readFile(log).find(says + c.why) != std::string::npos, *mask != 0)
          << c.what << " " << mask;
    }
  }
  std::filesystem::remove_all(shared);
  // Comes after the loop and the clean-up because GTEST_SKIP leaves the test at once; the other
  // rows have been checked by then.
  if (needsRoot) GTEST_SKIP() << "the row of another user's file needs root to give a file away";
}

}  // namespace
