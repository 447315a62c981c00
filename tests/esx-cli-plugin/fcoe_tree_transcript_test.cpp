// Transcripts of the fcoe tree: the FCoE and VN-port lists, FCoE and VN-port information,
// help and usage, on the built-in and scenario hosts, XML and text twins byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;

// vmnic5's own FCoE child (the management library's, whose record names no world-wide name)
// follows BX2's FCoE port.
const std::vector<std::string> kFCoEIds = {"FCoE_20-00-02-7A-11-04-00-03", "FCoE_00-00-00-00-00-00-00-00",
                                           "FCoE_20-00-02-7A-11-3B-00-03", "FCoE_20-00-02-7A-11-3E-00-03",
                                           "FCoE_20-00-02-7A-11-60-00-00"};
const std::vector<std::string> kVNPortIds = {"VNPort_10-00-02-7A-11-04-00-03", "VNPort_10-00-02-7A-11-3B-00-03",
                                             "VNPort_10-01-02-7A-11-3B-00-03", "VNPort_10-00-02-7A-11-3E-00-03",
                                             "VNPort_10-00-02-7A-11-60-00-00"};
const char kK25[] = "FCoE_20-00-02-7A-11-3B-00-03";
const char kK25VN0[] = "VNPort_10-00-02-7A-11-3B-00-03";
const char kK25VN1[] = "VNPort_10-01-02-7A-11-3B-00-03";
const std::string kGetUsage = "Usage: get [port identifier]\r\n";

Fields PciFields(const char* bus, const char* fn, const char* port) {
  return {{"Pci Domain Number", "0", true},
          {"Pci Bus Number", bus, true},
          {"Pci Device Number", "0", true},
          {"Pci Function Number", fn, true},
          {"Physical Port Number", port, true}};
}

Fields K25Info() {
  Fields f = {{"MAC Address", "02:7A:11:3B:00:03"},     {"MTU", "2500", true},
              {"FCF Selection", "First Received"},      {"WWNN", "20-00-02-7A-11-3B-00-03"},
              {"WWPN", "10-00-02-7A-11-3B-00-03"},      {"Driver Name", "kpnfc"},
              {"Driver Version", "8.50.2.0"},           {"Driver Date", "2026-01-15"},
              {"Firmware Version", "8.50.12.0"}};
  for (const Field& p : PciFields("59", "3", "2")) f.push_back(p);
  f.push_back(ListField("VNPorts", {kK25VN0, kK25VN1}));
  return f;
}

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
  for (const Field& p : PciFields("59", "3", "2")) f.push_back(p);
  // The offline target is not one of the VN port's targets.
  f.push_back(ListField("Targets", first ? std::vector<std::string>{std::string(kK25VN0) +
                                                                    "_Target_21-00-00-11-22-33-44-66"}
                                         : std::vector<std::string>{}));
  return f;
}

std::string XmlFCoE(const std::string& m, const Fields* f) { return XmlInfo("FCoEInformation", m, "FCOEInfo", "FCOEInfoList", f); }
std::string TextFCoE(const std::string& m, const Fields* f) { return TextInfo("FCoEInformation", m, "FCOEInfo", "FCOEInfoList", f); }
std::string XmlVN(const std::string& m, const Fields* f) { return XmlInfo("VNPortInformation", m, "VNPortInfo", "VNPortInfoList", f); }
std::string TextVN(const std::string& m, const Fields* f) { return TextInfo("VNPortInformation", m, "VNPortInfo", "VNPortInfoList", f); }

TEST(FCoETreeTranscript, ListsOfTheBuiltinHost) {
  zvsim::Session s;
  ExpectTwins({"-t", "fcoe"}, "list", {}, XmlList("FCoEList", OneFieldRows("FCOE", kFCoEIds)),
              TextList("FCoEList", OneFieldRows("FCOE", kFCoEIds)));
  ExpectTwins({"-t", "fcoe", "-s", "vnport"}, "list", {}, XmlList("VNPortList", OneFieldRows("VNPorts", kVNPortIds)),
              TextList("VNPortList", OneFieldRows("VNPorts", kVNPortIds)));
}

TEST(FCoETreeTranscript, InformationOfAFunctionAndOfItsVNPorts) {
  zvsim::Session s;
  const Fields info = K25Info();
  // Any letter case names the function.
  ExpectTwins({"-t", "fcoe", "-s", "info"}, "get", {"fcoe_20-00-02-7a-11-3b-00-03", "extra"},
              XmlFCoE("Success", &info), TextFCoE("Success", &info));
  const Fields vn0Xml = K25VNPort(true, true), vn0Text = K25VNPort(true, false);
  ExpectTwins({"-t", "fcoe", "-s", "vnport", "-v", "info"}, "get", {"vnport_10-00-02-7a-11-3b-00-03"},
              XmlVN("Success", &vn0Xml), TextVN("Success", &vn0Text));
  const Fields vn1Xml = K25VNPort(false, true), vn1Text = K25VNPort(false, false);
  ExpectTwins({"-t", "fcoe", "-s", "vnport", "-v", "info"}, "get", {kK25VN1}, XmlVN("Success", &vn1Xml),
              TextVN("Success", &vn1Text));
  // Every listed identifier is accepted.
  std::vector<std::string> lines;
  for (const std::string& id : kFCoEIds) lines.push_back("-t fcoe -s info getcli " + id);
  for (const std::string& id : kVNPortIds) lines.push_back("-t fcoe -s vnport -v info getcli " + id);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(outs[i].find("\nMessage: Success\n"), std::string::npos) << lines[i];
}

TEST(FCoETreeTranscript, IdentifierRefusals) {
  zvsim::Session s;
  struct Case {
    const char* group;  // "info" or "vnport"
    const char* word;
    const char* message;
    bool usage;  // the text twin adds its usage
  };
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
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    const std::string head =
        std::string(c.group) == "info" ? "-t fcoe -s info get" : "-t fcoe -s vnport -v info get";
    lines.push_back(head + " " + c.word);
    lines.push_back(head + "cli " + c.word);
  }
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), lines.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.group) + " " + c.word);
    const bool info = std::string(c.group) == "info";
    const std::string xml = info ? XmlFCoE(c.message, nullptr) : XmlVN(c.message, nullptr);
    const std::string text = info ? TextFCoE(c.message, nullptr) : TextVN(c.message, nullptr);
    EXPECT_EQ(outs[2 * i], xml);
    EXPECT_TRUE(WellFormed(outs[2 * i]));
    EXPECT_EQ(outs[2 * i + 1], text + (c.usage ? kGetUsage : ""));
  }
  // The statuses the command ends with.
  EXPECT_EQ(OutAndStatus({"-t", "fcoe", "-s", "info", "getcli", "FCoE_20-00-02-7A-11-3B-00-3"}).second, 21);
  EXPECT_EQ(OutAndStatus({"-t", "fcoe", "-s", "info", "getcli", "VNPort_1"}).second, 6);
  EXPECT_EQ(OutAndStatus({"-t", "fcoe", "-s", "vnport", "-v", "info", "get", "VNPort_1"}).second, 6);
  const auto help = OutAndStatus({"-t", "fcoe", "-s", "vnport", "-v", "info", "getcli", "-h"});
  EXPECT_EQ(help, std::make_pair(kGetUsage, 5));
  EXPECT_EQ(OutAndStatus({"-t", "fcoe", "-s", "info", "get", kK25}).second, 0);
}

TEST(FCoETreeTranscript, HelpAndUsage) {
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
  const std::string vnHelp = HelpBanner("FCoE VNPort") + HelpLine("list", "Discover list of Zavren FCoE VNPorts") +
                             HelpLine("help", "list of available commands") +
                             HelpLine("listcli", "Discover list of Zavren FCoE VNPorts") +
                             HelpLine("info", "use this command to get Zavren FCoE VNPort info") +
                             HelpLine("stats", "use this command to get Zavren FCoE VNPort stats");
  const std::string vnInfoHelp = HelpBanner("FCoE VNPort info") +
                                 HelpLine("get", "get Zavren FCoE VNPort information") +
                                 HelpLine("help", "list of available commands") +
                                 HelpLine("getcli", "get Zavren FCoE VNPort information");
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
    const std::vector<std::string> outs = AtPrompt({"-t fcoe list", "-t fcoe -s vnport listcli",
                                                    std::string("-t fcoe -s info getcli ") + kK25,
                                                    std::string("-t fcoe -s vnport -v info getcli ") + kK25VN0});
    ASSERT_EQ(outs.size(), 4u);
    EXPECT_EQ(outs[0], XmlList("FCoEList", {}));
    EXPECT_EQ(outs[1], TextList("VNPortList", {}));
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
    EXPECT_EQ(outs[0], TextList("VNPortList", OneFieldRows("VNPorts", kVNPortIds)));
    EXPECT_NE(outs[1].find("\nVNPorts: " + std::string(kK25VN0) + "," + kK25VN1 + ",\n"), std::string::npos);
    EXPECT_EQ(outs[2], TextVN("Failed, Invalid parameter", nullptr) + kGetUsage);
  }
}

}  // namespace
