// Transcripts of the adapter information and VPD groups: the real program on the built-in
// host and on variants of it, XML and text twins compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;
using zvtest::Line;

// Runs the adapter info and VPD commands against a simulated host and compares what they print and
// the status they exit with. The helpers at the top build the expected XML and text frames from
// one set of fields, so both forms are held to the same data. Each test opens a zvsim::Session
// first, optionally with a changed host or a fault, and then runs commands through Out,
// OutAndStatus, AtPrompt or ExpectTwins while that session is alive. AtPrompt takes several
// command lines and hands back one output for each, which is why its size is checked before
// indexing.
const std::string kInfoUsage = "Usage: get [adapter identifier]\r\n";
const std::string kVpdUsage = "Usage: get\r\n";

// Null fields give the frame of a failed command, which has the message but no parameters.
std::string XmlAdapterInfo(const std::string& message, const Fields* fields) {
  return XmlInfo("AdapterInformation", message, "General Parameters", "GeneralParametersList", fields);
}
std::string TextAdapterInfo(const std::string& message, const Fields* fields) {
  return TextInfo("AdapterInformation", message, "General Parameters", "GeneralParametersList", fields);
}

// The VPD frame holds one "TagList" structure per keyword.
std::string XmlVpd(const std::string& message, const std::vector<std::pair<std::string, std::string>>& tags) {
  // One row per pair, in the order given. The frames are compared byte for byte, so callers must
  // list the keywords in the order the program prints them; an empty list gives the failure frame.
  std::vector<Fields> rows;
  for (const auto& t : tags) rows.push_back({{"Tag", t.first}, {"Value", t.second}});
  return kXmlHead + "<structure typeName=\"VPDConfiguration\">\n" +
         XmlFields({{"Message", message}, StructListField("VPD Data", "TagList", rows)}) + "</structure>\n" +
         kXmlTail;
}
std::string TextVpd(const std::string& message, const std::vector<std::pair<std::string, std::string>>& tags) {
  std::vector<Fields> rows;
  for (const auto& t : tags) rows.push_back({{"Tag", t.first}, {"Value", t.second}});
  // The text frame opens and closes with the line of stars, where the XML one has its head and
  // tail.
  return kStars + "VPDConfiguration:\n" +
         TextFields({{"Message", message}, StructListField("VPD Data", "TagList", rows)}) + kStars;
}

// The complete field list expected for BX2, with only the temperature left to the caller. The
// order of the fields and of the firmware versions is part of the expectation.
Fields Bx2Info(const std::string& temperature) {
  return {{"Title", "Zavren Brava 86578 Dual Port 10GbE SFP+ Adapter"},
          {"Description", "Zavren Brava 86578 Dual Port 10GbE SFP+ Adapter"},
          {"Bus Width", "PCI-E (8X)"},
          {"Manufacturer", "Zavren Corporation"},
          {"Device Id", "0x168e"},
          {"Vendor Id", "0x7a10"},
          {"Subsystem Device Id", "0x1002"},
          {"Subsystem Vendor Id", "0x7a10"},
          {"Asic Version", "86578S A1"},
          {"Serial Number", "SIM0000001"},
          ListField("Fw Versions",
                    {"Bootcode Version:v7.15.2", "Bootcode2 Version:v7.15.2", "PXE Boot Version:v7.15.2",
                     "iSCSI Boot Version:v7.15.1", "IPMI Version:v2.0.1", "NCSI Version:v1.2.3",
                     "L2 Firmware Version:L2T 2.1.5 opt", "FCoE Boot Version:v7.15.4", "EFI_x64 Version:v2.1.4",
                     "WCM Version:v1.2.3", "WBI Version:7.16.3", "FFV:07.15.02"}),
          Number("Temperature In Celsius", temperature),
          {"Port Mode", "NA"}};
}

TEST(AdapterInfoTranscript, An864xxBoardWithItsVersionsSerialAndHalvedTemperature) {
  zvsim::Session s;  // BX2 reports 124 half degrees
  // 124 half degrees are 62 whole ones.
  const Fields bx2 = Bx2Info("62");
  ExpectTwins({"-t", "adapter", "-s", "info"}, "get", {"Adapter_0_4_0"}, XmlAdapterInfo("Success", &bx2),
              TextAdapterInfo("Success", &bx2));
}

TEST(AdapterInfoTranscript, TemperatureAsThe867xxFamilyReportsItAndThePortSplitLayout) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  // The spec is changed before the session is built from it.
  h.adapter("K25").temperature(45);  // its firmware reports whole degrees
  zvsim::Session s(h);
  const std::vector<std::string> outs =
      AtPrompt({"-t adapter -s info getcli Adapter_0_59_0", "-t adapter -s info getcli Adapter_0_60_0"});
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_EQ(Line(outs[0], "Temperature In Celsius"), "45");
  // The same serial that the VPD test expects under SN for this adapter.
  EXPECT_EQ(Line(outs[0], "Serial Number"), "ZVSIM3B0001");
  // The first adapter does not split its ports and shows NA; the second shows its layout.
  EXPECT_EQ(Line(outs[0], "Port Mode"), "NA");
  EXPECT_EQ(Line(outs[1], "Port Mode"), "4x25");
  // The VPD's "V0" of FFV8.50.12.0 follows the firmware versions.
  const std::string fw = Line(outs[0], "Fw Versions");
  // 27 is the length of the expected start: 17 characters of label and 10 of version with its
  // comma.
  EXPECT_EQ(fw.substr(0, 27), "Bootcode Version:8.50.12.0,") << fw;
  // The last 15 characters, with the comma that still follows the final entry. The leading comma
  // shows that FFV is an entry of its own.
  EXPECT_EQ(fw.substr(fw.size() - 15), ",FFV:8.50.12.0,") << fw;
  // A live change shows as set on both families.
  struct Case {
    std::string adapter, degrees, id;
  } cases[] = {{"K25", "55", "Adapter_0_59_0"}, {"BX2", "47", "Adapter_0_4_0"}};
  // The session keeps running while the values change, so a temperature kept from an earlier
  // command would show up as a mismatch.
  for (const Case& c : cases) {
    // The value is given in whole degrees for both boards: BX2 must show 47 for 47, although its
    // firmware counts in halves.
    ASSERT_EQ(runZvsimCtl({"set", c.adapter, "temperature=" + c.degrees}), 0);
    EXPECT_EQ(Line(AtPrompt({"-t adapter -s info getcli " + c.id}).at(0), "Temperature In Celsius"), c.degrees)
        << c.adapter;
  }
}

// A board that splits its ports shows the layout it holds, as portmode shows it, whichever
// one it is listed with.
TEST(AdapterInfoTranscript, ThePortModeIsTheOneTheAdapterHolds) {
  zvsim::Session s;
  const std::string info = "-t adapter -s info getcli Adapter_0_60_0";
  // The starting layout is checked first, so that the later 1x100 is known to come from the
  // change.
  EXPECT_EQ(Line(Out(Split(info)), "Port Mode"), "4x25");
  const std::string set = Out(Split("-t adapter -s portmode setcli Adapter_0_60_0 PortMode 1x100"));
  ASSERT_NE(set.find("Message: Success\n"), std::string::npos) << set;
  // The new layout is looked at after the adapter has restarted.
  ASSERT_EQ(runZvsimCtl({"reboot", "W4"}), 0);
  // Both groups are asked in one run, so info and portmode must agree on the same state.
  const std::vector<std::string> outs = AtPrompt({info, "-t adapter -s portmode getcli Adapter_0_60_0"});
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_EQ(Line(outs[0], "Port Mode"), "1x100");
  EXPECT_EQ(Line(outs[1], "Current Value"), "1x100");
}

TEST(AdapterInfoTranscript, FailedReadsLeaveTheSerialAtNAAndTheVersionListEmpty) {
  zvsim::Session s;
  // The fault stays on for the whole test, so all three commands meet it.
  s.fault("vmnic0 ethtool:GEEPROM errno=EIO always");  // L19's NVRAM cannot be read
  const std::vector<std::string> outs =
      AtPrompt({"-t adapter -s info getcli Adapter_0_3_0", "-t adapter -s vpd getcli Adapter_0_3_0",
                "-t adapter -s vpd get Adapter_0_3_0"});
  ASSERT_EQ(outs.size(), 3u);
  EXPECT_NE(outs[0].find("Message: Success\n"), std::string::npos);
  // The info command still reports success when these reads fail; only the two values show it. The
  // VPD command has nothing else to show and fails as a whole.
  EXPECT_NE(outs[0].find("\nSerial Number: NA\nFw Versions: \n"), std::string::npos) << outs[0];
  EXPECT_EQ(outs[1], TextVpd("Failed, VPD failed", {}));
  // The same failure through get, which answers in XML, where getcli answers in text.
  EXPECT_EQ(outs[2], XmlVpd("Failed, VPD failed", {}));
}

TEST(AdapterInfoTranscript, RefusalsAndHelp) {
  zvsim::Session s;
  const std::string help = HelpBanner("Adapter info") + HelpLine("get", "get Zavren Adapter information") +
                           HelpLine("help", "list of available commands") +
                           HelpLine("getcli", "get Zavren Adapter information");
  struct Case {
    std::string line, out;
  };
  // getcli adds the usage line after an unknown or invalid argument, but not after a well-formed
  // identifier that finds no adapter. get answers the same refusals with the XML frame alone, and
  // prints nothing for "?".
  const std::vector<Case> cases = {
      {"-t adapter -s info help", help},
      {"-t adapter -s info getcli ?", kInfoUsage},
      {"-t adapter -s info get ?", ""},
      {"-t adapter -s info getcli help", TextAdapterInfo("Failed, Unknown", nullptr) + kInfoUsage},
      {"-t adapter -s info get help", XmlAdapterInfo("Failed, Unknown", nullptr)},
      {"-t adapter -s info getcli Prt_0_4_0", TextAdapterInfo("Failed, Invalid parameter", nullptr) + kInfoUsage},
      {"-t adapter -s info getcli", TextAdapterInfo("Failed, Invalid parameter", nullptr) + kInfoUsage},
      {"-t adapter -s info get Prt_0_4_0", XmlAdapterInfo("Failed, Invalid parameter", nullptr)},
      // The Harrow3 board is not of a managed family.
      {"-t adapter -s info getcli Adapter_0_9_0", TextAdapterInfo("Failed, Adapter not found", nullptr)},
      {"-t adapter -s info get Adapter_0_9_0", XmlAdapterInfo("Failed, Adapter not found", nullptr)},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(outs[i], cases[i].out) << cases[i].line;
  // Checks the expected frame itself, since a comparison with malformed XML would prove little.
  EXPECT_TRUE(WellFormed(XmlAdapterInfo("Failed, Unknown", nullptr)));
  // The exit status tells the refusals apart: 5 goes with "Failed, Unknown" and 21 with "Failed,
  // Adapter not found".
  EXPECT_EQ(OutAndStatus({"-t", "adapter", "-s", "info", "getcli", "help"}).second, 5);
  EXPECT_EQ(OutAndStatus({"-t", "adapter", "-s", "info", "get", "Adapter_0_9_0"}).second, 21);
}

TEST(AdapterVpdTranscript, KeywordsInByteOrderForEachAdapterOfOneRun) {
  zvsim::Session s;
  // The keywords are listed in byte order, as the output must show them.
  const std::vector<std::pair<std::string, std::string>> l19 = {
      {"MN", "7a11"}, {"PN", "ZV-7419-SIM"}, {"SN", "L19SIM0001"}};
  ExpectTwins({"-t", "adapter", "-s", "vpd"}, "get", {"Adapter_0_3_0"}, XmlVpd("Success", l19),
              TextVpd("Success", l19));
  // Each command shows only its own adapter's keywords.
  const std::vector<std::string> outs = AtPrompt(
      {"-t adapter -s vpd getcli Adapter_0_59_0", "-t adapter -s vpd getcli Adapter_0_4_0"});
  ASSERT_EQ(outs.size(), 2u);
  // Byte order puts '#' before capitals and capitals before small letters, hence P#, PN,
  // ProductName.
  EXPECT_EQ(outs[0], TextVpd("Success", {{"EC", "A0"},
                                         {"MN", "7A11"},
                                         {"P#", "Zavren 86712 Dual Port 25GbE Kite Adapter"},
                                         {"PN", "ZV-K25"},
                                         {"ProductName", "Zavren 86712 Dual Port 25GbE Kite Adapter"},
                                         {"SN", "ZVSIM3B0001"},
                                         {"V0", "FFV8.50.12.0"}}));
  // This board has no MN or EC, so either one appearing here would have come from the adapter
  // shown just before it.
  EXPECT_EQ(outs[1], TextVpd("Success", {{"PN", "ZV-86578-SIM"}, {"SN", "SIM0000001"}, {"V0", "FFV07.15.02"}}));
  EXPECT_EQ(OutAndStatus({"-t", "adapter", "-s", "vpd", "get", "Adapter_0_3_0"}).second, 0);
}

// The UEFI version word of NVM_CFG1 that cannot be read is no version still to learn: the
// boot-agent text is left out and nothing is written back into the configuration images.
TEST(AdapterInfoTranscript, AnUnreadableUefiVersionWritesNothing) {
  zvsim::Session s;
  const std::string nvm = s.dir() + "/state/adapters/K25/nvm.bin";
  // The NVM image as it was before any command, to compare with afterwards.
  const std::string before = readFile(nvm);
  // Without this, two empty reads would compare equal and the test would pass without proving
  // anything.
  ASSERT_FALSE(before.empty());
  // Fails a single read; the second command below then meets a working one.
  s.fault("K25 cb23:0x50000@param_offset=0x8094 rv=1 once");
  const std::string out = Out({"-t", "adapter", "-s", "info", "getcli", "Adapter_0_59_0"});
  EXPECT_NE(out.find("Message: Success\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("PXE Boot Version"), std::string::npos) << out;
  // Compared inside EXPECT_TRUE so that a mismatch prints the message and not two binary images.
  EXPECT_TRUE(readFile(nvm) == before) << "the NVM was written by a read";
  // With the fault used up the text is back, so its absence above came from the failed read and
  // not from the board.
  const std::string again = Out({"-t", "adapter", "-s", "info", "getcli", "Adapter_0_59_0"});
  EXPECT_NE(again.find("PXE Boot Version:legacy WBA 7.2.16;EFI x64 2.0.0.1,"), std::string::npos) << again;
}

TEST(AdapterVpdTranscript, RefusalsAndHelp) {
  zvsim::Session s;
  // Needed for the exit status at the end of the test; the cases before it are refused or answered
  // with help.
  s.fault("vmnic0 ethtool:GEEPROM errno=EIO always");
  const std::string help = HelpBanner("VPD") + HelpLine("get", "get Zavren VPD information") +
                           HelpLine("help", "list of available commands") +
                           HelpLine("getcli", "get Zavren VPD information");
  struct Case {
    std::string line, out;
  };
  // An adapter name that does not resolve gives "Adapter not found" without usage, while a port
  // name is an invalid parameter and gets the usage line in text form.
  const std::vector<Case> cases = {
      {"-t adapter -s vpd help", help},
      {"-t adapter -s vpd getcli ?", kVpdUsage},
      {"-t adapter -s vpd getcli -h", TextVpd("Failed, Unknown", {}) + kVpdUsage},
      {"-t adapter -s vpd getcli adapter_0_4", TextVpd("Failed, Adapter not found", {})},
      {"-t adapter -s vpd get Port_0_4_0_0", XmlVpd("Failed, Invalid parameter", {})},
      {"-t adapter -s vpd getcli Port_0_4_0_0", TextVpd("Failed, Invalid parameter", {}) + kVpdUsage},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(outs[i], cases[i].out) << cases[i].line;
  // 41 is the status behind "Failed, VPD failed".
  EXPECT_EQ(OutAndStatus({"-t", "adapter", "-s", "vpd", "getcli", "Adapter_0_3_0"}).second, 41);
}

}  // namespace
