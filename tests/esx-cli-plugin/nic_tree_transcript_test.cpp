// Transcripts of the nic tree's information, statistics and advanced-parameter groups on the
// built-in and scenario hosts, XML and text twins byte for byte.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;

// Runs nic commands against simulated hosts and compares the printed frames with frames built here
// from expected fields. A test opens its session first, then gathers output at one prompt
// (AtPrompt, one output a line) or from separate runs (OutAndStatus, which adds the exit status).
// XmlNic, TextNic and TextAdv build expected frames, while InnerFields and Value go the other way
// and read fields out of printed text. The parameter tests also read files under the session's
// root, and there the order of commands matters, since a set changes what later reads find.
const std::string kGetUsage = "Usage: get\r\n";

// A null f is passed for the failures, whose frame has a message but no row of fields.
std::string XmlNic(const std::string& m, const Fields* f) { return XmlInfo("NicInformation", m, "NICInfo", "NICInfoList", f); }
std::string TextNic(const std::string& m, const Fields* f) { return TextInfo("NicInformation", m, "NICInfo", "NICInfoList", f); }

// The text structure of an information frame, read back from its text rendering.
Fields InnerFields(const std::string& text, const std::string& dataField, const std::string& listStruct) {
  // Works on a copy, because the heading has to be cut before ParseText can read the rows.
  std::string t = text;
  const size_t at = t.find(dataField + ": " + listStruct + ":\n");
  if (at == std::string::npos) return {};
  // Cuts the field name and its ": " so that the structure's heading starts its line. For NICInfo
  // that is 7 + 2 = 9 characters, and "NICInfo: NICInfoList:" becomes "NICInfoList:".
  t.replace(at, dataField.size() + 2, "");
  const std::vector<Fields> rows = ParseText(t, listStruct);
  return rows.empty() ? Fields() : rows[0];
}

std::string Value(const Fields& f, const std::string& name) {
  for (const Field& x : f)
    if (x.name == name) return x.value;
  return "<none>";
}

TEST(NicTreeTranscript, InformationOfANicFunction) {
  zvsim::Session s;
  // The third member marks a number, which the XML twin writes as an integer; the text twin is
  // built from the same list.
  const Fields vmnic2 = {{"MAC Address", "02:7A:11:04:00:00"},
                         {"Permanent MAC Address", "02:7A:11:04:00:00"},
                         {"MTU", "1500", true},
                         {"Flow Control", "Rx/Tx"},
                         {"Driver Name", "vrn2x"},
                         {"Driver Version", "7.15.2"},
                         {"Driver Date", "NA"},
                         {"Interface", "Up"},
                         {"Link Speed In Mbps", "10000", true}};
  // The checks below go by position, so a line added here has to keep its place in step with the
  // outs indexes.
  const std::vector<std::string> outs =
      AtPrompt({"-t nic -s info get vmnic2", "-t nic -s info getcli vmnic2", "-t nic -s info getcli VMNIC2 more",
                "-t nic -s info getcli vmnic3", "-t nic -s info getcli vmnic99", "-t nic -s info get"});
  ASSERT_EQ(outs.size(), 6u);
  EXPECT_EQ(outs[0], XmlNic("Success", &vmnic2));
  EXPECT_TRUE(WellFormed(outs[0]));
  EXPECT_EQ(outs[1], TextNic("Success", &vmnic2));
  // The line with an extra word gets the failure frame and then the usage line in the same output.
  EXPECT_EQ(outs[2], TextNic("Failed, Invalid parameter", nullptr) + "Usage: get\r\n");
  // A port whose link is down.
  EXPECT_EQ(Value(InnerFields(outs[3], "NICInfo", "NICInfoList"), "Interface"), "Down");
  // Without a link the speed is the number 0, not a word such as "Unknown".
  EXPECT_EQ(Value(InnerFields(outs[3], "NICInfo", "NICInfoList"), "Link Speed In Mbps"), "0");
  EXPECT_EQ(outs[4], TextNic("Failed, vmnic not found", nullptr));
  // A get without an identifier ends like one with an unknown name.
  EXPECT_EQ(outs[5], XmlNic("Failed, vmnic not found", nullptr));
  // The prompt's outputs carry no exit status, so the refusal runs again as a process of its own;
  // 21 goes with "vmnic not found".
  EXPECT_EQ(OutAndStatus({"-t", "nic", "-s", "info", "getcli", "vmnic99"}).second, 21);
  // A help word: the frame with no message of its own, then the text twin's usage.
  EXPECT_EQ(OutAndStatus({"-t", "nic", "-s", "info", "getcli", "-h"}),
            std::make_pair(TextNic("Failed, Unknown", nullptr) + kGetUsage, 5));
}

// More 867xx functions than the driver channel's first room of 32 instances: all are listed.
TEST(NicTreeTranscript, AHostOfFortyNativeFunctionsListsThemAll) {
  // Twenty adapters with two functions each make 40 functions, eight more than 32.
  zvsim::HostSpec h;
  std::vector<std::string> nics;
  for (unsigned a = 0; a < 20; ++a) {
    char pci[16];
    // The bus number is printed in hex from 0x40: adapter 0 sits at 0000:40:00 and adapter 19 at
    // 0000:53:00.
    snprintf(pci, sizeof pci, "0000:%02x:00", 0x40 + a);
    const std::string name = "K" + std::to_string(a);
    h.adapter(name).board(zv::board::kKite25G2P).pci(pci).ports(2);
    for (unsigned f = 0; f < 2; ++f) {
      // The size is read before the push, so the names run from vmnic100 to vmnic139. With three
      // digits throughout, sorting by text or by number gives the same order.
      nics.push_back("vmnic" + std::to_string(100 + nics.size()));
      h.function(std::string(pci) + "." + std::to_string(f)).adapter(name).nic(nics.back())
          .driver("kpnentv", "8.50.7.0");
    }
  }
  zvsim::Session s(h);
  // Compares whole vectors, so a missing name, a duplicate or a changed order fails alike.
  EXPECT_EQ(Column(ParseText(Out({"-t", "nic", "listcli"}), "NicList"), "Name"), nics);
}

// These 17 names stand in the order of the output, where they fill positions 23 to 39; moving one
// here breaks the comparison by index.
const std::vector<std::string> kStatsGroupB = {"Fec Mode", "Chip Mode", "Mfw Link State", "Pcs Link", "Mac Fault",
                                               "Rx Signal Detect", "Link Speed", "Module", "Flow Control", "Autoneg",
                                               "Tx Pre Fir", "Tx Main Fir", "Tx Post Fir", "Link Change Count",
                                               "Lfa Count", "Lfa State", "Mfw Raw Link State"};
// The nine fields of the group above that hold words. The other eight hold numbers, which decides
// how the XML twin writes them.
const std::vector<std::string> kStatsTexts = {"Fec Mode", "Chip Mode", "Mfw Link State", "Mac Fault",
                                              "Rx Signal Detect", "Link Speed", "Module", "Flow Control", "Autoneg"};

TEST(NicTreeTranscript, StatisticsByFamily) {
  zvsim::Session s;
  const std::vector<std::string> outs = AtPrompt({"-t nic -s stats getcli vmnic30", "-t nic -s stats get vmnic30",
                                                  "-t nic -s stats getcli vmnic0", "-t nic -s stats getcli vmnic2"});
  ASSERT_EQ(outs.size(), 4u);
  // Index 1 is left out because it is the XML twin of index 0 and is compared with it at the end
  // of the loop.
  for (size_t i : {0u, 2u, 3u}) {
    SCOPED_TRACE(i);
    Fields f = InnerFields(outs[i], "NICStats", "NICStatsList");
    // The 67 fields are 23 counters, the 17 of kStatsGroupB and 27 more, the last at index 66.
    ASSERT_EQ(f.size(), 67u);
    EXPECT_EQ(f[0].name, "Packets Received");
    EXPECT_EQ(f[23].name, "Fec Mode");
    EXPECT_EQ(f[66].name, "Rdma Unaligned Rx Completion");
    for (size_t k = 0; k < kStatsGroupB.size(); ++k) EXPECT_EQ(f[23 + k].name, kStatsGroupB[k]);
    // True just for vmnic30, the one function of the three that fills the link group.
    const bool b4 = i == 0;
    for (size_t k = 23; k < 40; ++k) {
      if (Contains(kStatsTexts, f[k].name)) {
        // Comparing two truth values checks both directions: the word fields must be "NA" on
        // vmnic0 and vmnic2 and must not be on vmnic30.
        EXPECT_EQ(f[k].value == "NA", !b4) << f[k].name;
      }
    }
    // The last 27 fields are still printed for the other two functions, as 0 and not as "NA".
    for (size_t k = 40; k < 67 && !b4; ++k) EXPECT_EQ(f[k].value, "0") << f[k].name;
    // The XML twin carries the same fields, the numbers as integers.
    if (i == 0) {
      // Fields parsed from text carry no number mark, so it is set here before the XML frame is
      // built from them.
      for (Field& x : f) x.number = !Contains(kStatsTexts, x.name);
      EXPECT_EQ(outs[1], XmlInfo("NICStatistics", "Success", "NICStats", "NICStatsList", &f));
      EXPECT_TRUE(WellFormed(outs[1]));
      EXPECT_EQ(outs[0], TextInfo("NICStatistics", "Success", "NICStats", "NICStatsList", &f));
    }
  }
}

TEST(NicTreeTranscript, ScenarioEdges) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("nic-edges.conf"));
  // A counter whose every bit is set shows 0, on its own width; one below shows as it is.
  const std::string log = s.root("/var/tmp/fendrocli.log");
  // This run also writes the log that is read below, so it has to come first.
  const auto stats = OutAndStatus({"-t", "nic", "-s", "stats", "getcli", "vmnic4"});
  ASSERT_EQ(stats.second, 0);
  const Fields f = InnerFields(stats.first, "NICStats", "NICStatsList");
  // The first counter is 32 bits wide: 4294967295 is 2^32 - 1, every bit set, and shows as 0. The
  // octet counters are 64 bits wide, so 2^64 - 1 shows as 0 while 18446744073709551614, one less,
  // is printed unchanged.
  EXPECT_EQ(Value(f, "Total Transmit Errors"), "0");
  EXPECT_EQ(Value(f, "Octets Received"), "0");
  EXPECT_EQ(Value(f, "Octets Transmitted"), "18446744073709551614");
  const std::string debug = readFile(log);
  // The log keeps the raw value, which proves that the 0 above comes from the display and not from
  // a counter that really stood at 0.
  EXPECT_NE(debug.find("NdisStatsCmdsProcessor::DisplayNdisStats: Total Transmit Errors=4294967295"), std::string::npos);
  EXPECT_NE(debug.find("NdisStatsCmdsProcessor::DisplayNdisStats: Octets Received=18446744073709551615"),
            std::string::npos);
  // Counters and parameters that cannot be read.
  EXPECT_EQ(OutAndStatus({"-t", "nic", "-s", "stats", "getcli", "vmnic3"}),
            std::make_pair(TextInfo("NICStatistics", "Failed, Get Nic Stats Error", "NICStats", "", nullptr), 25));
  // Each failure has its own exit status: 25 for the statistics, 39 for the parameters.
  EXPECT_EQ(OutAndStatus({"-t", "nic", "-s", "advParams", "getcli", "vmnic5"}),
            std::make_pair(TextInfo("AdvancedParams", "Failed, Nic AdvParams Error", "AdvParams", "", nullptr), 39));
}

Fields Reboot(bool value) { return {{"Reboot Required", value ? "true" : "false"}}; }

// The fields in before stand between the message and AdvParams. A set passes the reboot flag there
// even when it is refused; a get passes null and shows no such line.
std::string TextAdv(const std::string& m, const Fields* before) {
  return TextInfo("AdvancedParams", m, "AdvParams", "", nullptr, before ? *before : Fields());
}

TEST(NicTreeTranscript, AdvancedParameters) {
  zvsim::Session s;
  // The text and XML twins of the list agree.
  const std::vector<std::string> outs =
      AtPrompt({"-t nic -s advParams getcli vmnic2", "-t nic -s advParams get vmnic2"});
  ASSERT_EQ(outs.size(), 2u);
  std::string t = outs[0];
  const size_t at = t.find("AdvParams: AdvParamsList:\n");
  ASSERT_NE(at, std::string::npos);
  // Removes "AdvParams: ", 9 + 2 = 11 characters, so that the list's heading starts its line as
  // ParseText needs.
  t.replace(at, 11, "");
  const std::vector<Fields> rows = ParseText(t, "AdvParamsList");
  ASSERT_FALSE(rows.empty());
  std::string xml = kXmlHead + "<structure typeName=\"AdvancedParams\">\n" + XmlFields({{"Message", "Success"}}) +
                    "<field name=\"AdvParams\">\n<list type=\"structure\">\n";
  // Builds the expected XML from the rows of the text output, so the twins are compared without a
  // fixed list of parameters here.
  for (const Fields& r : rows) xml += "<structure typeName=\"AdvParamsList\">\n" + XmlFields(r) + "</structure>\n";
  EXPECT_EQ(outs[1], xml + "</list>\n</field>\n</structure>\n" + kXmlTail);
  EXPECT_TRUE(WellFormed(outs[1]));
  const Fields jumbo = {{"Name", "JumboPacket"},           {"Description", "Jumbo Packet"},
                        {"Param Type", "Integer"},         {"Supported Values", "Min:1500 to Max:9000 with Step:500"},
                        {"Default Value", "1500"},         {"Current Value", "1500"},
                        {"String Max Length", "NA"}};
  bool seen = false;
  // Compares the rendered rows, which takes in the order of the fields as well as their values.
  for (const Fields& r : rows)
    if (Value(r, "Name") == "JumboPacket") seen = TextFields(r) == TextFields(jumbo);
  EXPECT_TRUE(seen);

  // A set writes the value into the function's persistent parameters.
  const auto set = OutAndStatus({"-t", "nic", "-s", "advParams", "setcli", "vmnic2", "JumboPacket", "9000"});
  EXPECT_EQ(set.second, 0);
  // Position 0 pins the frame to the start of the output, with the reboot flag before the list.
  EXPECT_EQ(set.first.find(kStars + "AdvancedParams:\nMessage: Success\nReboot Required: true\nAdvParams: "), 0u);
  // The folder is named after the function's MAC address without its colons: 02:7A:11:04:00:00
  // gives 027A11040000.
  EXPECT_NE(readFile(s.root("/var/tmp/Zavren_Corporation/zvmapiesx/027A11040000/advParam")).find("JumboPacket=9000\n"),
            std::string::npos);
  // Values of a choice list in any letter case, "_" for a blank; names exact.
  EXPECT_EQ(OutAndStatus({"-t", "nic", "-s", "advParams", "set", "vmnic2", "TcpSegOffload", "DISABLED"}).second, 0);

  // The 867xx family reads its parameters but never sets them; get shows no reboot flag.
  EXPECT_EQ(Out({"-t", "nic", "-s", "advParams", "getcli", "vmnic30"}).find(kStars + "AdvancedParams:\nMessage: Success\nAdvParams: "),
            0u);
}

// A value that takes effect at the next reboot stays in the persistent file while the
// function runs another: get, in a new run and at the prompt, shows the running value and
// leaves it; once the function runs it, it is recorded as any value read.
TEST(NicTreeTranscript, APendingParameterOutlivesTheReadsBeforeItRuns) {
  zvsim::Session s;
  const std::string file = s.root("/var/tmp/Zavren_Corporation/zvmapiesx/027A11040000/advParam");
  // Finds the parameter's row first and then the next "Current Value: " after it, 15 characters
  // long, since other rows have a field of that name too.
  auto jumbo = [&](const std::string& out) {
    const size_t at = out.find("Name: JumboPacket\n");
    const size_t cur = out.find("Current Value: ", at);
    return at == std::string::npos ? std::string("<no row>") : out.substr(cur + 15, out.find('\n', cur) - cur - 15);
  };
  // Reads the file anew on each call; "JumboPacket=" is 12 characters long, and the value runs to
  // the end of its line.
  auto recorded = [&] {
    const std::string text = readFile(file);
    const size_t at = text.find("JumboPacket=");
    return at == std::string::npos ? std::string("<none>") : text.substr(at + 12, text.find('\n', at) - at - 12);
  };
  ASSERT_EQ(OutAndStatus({"-t", "nic", "-s", "advParams", "setcli", "vmnic2", "JumboPacket", "9000"}).second, 0);
  EXPECT_EQ(recorded(), "9000");
  // The running value is still 1500, and this read must not write it over the 9000 on file, as the
  // next check shows.
  EXPECT_EQ(jumbo(Out({"-t", "nic", "-s", "advParams", "getcli", "vmnic2"})), "1500");
  EXPECT_EQ(recorded(), "9000");
  // The info command between the two reads checks that another command at the same prompt leaves
  // the waiting value alone too.
  const std::vector<std::string> outs = AtPrompt(
      {"-t nic -s advParams getcli vmnic2", "-t nic -s info getcli vmnic2", "-t nic -s advParams getcli vmnic2"});
  ASSERT_EQ(outs.size(), 3u);
  EXPECT_EQ(jumbo(outs[2]), "1500");
  EXPECT_EQ(recorded(), "9000");
  // Another value asked for replaces the one pending.
  ASSERT_EQ(OutAndStatus({"-t", "nic", "-s", "advParams", "setcli", "vmnic2", "JumboPacket", "4000"}).second, 0);
  EXPECT_EQ(jumbo(Out({"-t", "nic", "-s", "advParams", "getcli", "vmnic2"})), "1500");
  EXPECT_EQ(recorded(), "4000");
  const std::string pending = s.root("/var/tmp/Zavren_Corporation/zvmapiesx/027A11040000/advParamPending");
  // The exact text shows that 4000 took the place of 9000 and was not added as a second line.
  EXPECT_EQ(readFile(pending), "JumboPacket=4000\n");
  // The function runs it: no longer pending, recorded as any value read.
  ASSERT_EQ(runZvsimCtl({"set", "vmnic2", "mtu=4000"}), 0);
  // This read has to come before the two checks below: it is the command that finds 4000 both
  // running and waiting, and settles the mark.
  EXPECT_EQ(jumbo(Out({"-t", "nic", "-s", "advParams", "getcli", "vmnic2"})), "4000");
  EXPECT_EQ(recorded(), "4000");
  EXPECT_EQ(readFile(pending), "");
}

// Refusals of a set: the messages at one prompt, each status from one command-line run.
TEST(NicTreeTranscript, AdvancedParameterRefusals) {
  zvsim::Session s;
  const Fields noReboot = Reboot(false);
  struct Case {
    std::string words;
    std::string message;
  };
  // The step counts from the minimum: 1500, 2000 and so on up to 9000. So 9100 is above the range,
  // and 1750 lies within it but is 250 past a step. A missing value or name gives "Parameter
  // Error" and not "Invalid parameter".
  const std::vector<Case> cases = {
      {"vmnic2 JumboPacket 9100", "Failed, Invalid parameter"},
      {"vmnic2 JumboPacket 1750", "Failed, Invalid parameter"},
      {"vmnic2 jumbopacket 9000", "Failed, Invalid parameter"},
      {"vmnic2 JumboPacket", "Failed, Parameter Error"},
      {"vmnic2", "Failed, Parameter Error"},
      {"vmnic30 JumboPacket 9000", "Failed, Read-Only Parameter"},
      {"vmnic99 JumboPacket 9000", "Failed, vmnic not found"},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back("-t nic -s advParams setcli " + c.words);
  // Added last, so that outs[i] still belongs to cases[i] and the get is outs.back().
  lines.push_back("-t nic -s advParams getcli vmnic99");
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), cases.size() + 1);
  EXPECT_EQ(outs.back(), TextAdv("Failed, vmnic not found", nullptr));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].words);
    EXPECT_EQ(outs[i], TextAdv(cases[i].message, &noReboot));
  }
  // The last run passes the value as one argument with real blanks in it, and it is refused.
  const std::vector<std::vector<std::string> > statusRuns = {
      {"vmnic2", "JumboPacket"},
      {"vmnic30", "JumboPacket", "9000"},
      {"vmnic99", "JumboPacket", "9000"},
      {"vmnic2", "FlowControl", "Forced Tx Enable"}};
  // In the order of the runs above: 4 for a missing value, 8 for a read-only parameter, 21 for an
  // unknown function, 6 for an invalid value.
  const std::vector<int> statuses = {4, 8, 21, 6};
  for (size_t i = 0; i < statusRuns.size(); ++i) {
    std::vector<std::string> args = {"-t", "nic", "-s", "advParams", "setcli"};
    args.insert(args.end(), statusRuns[i].begin(), statusRuns[i].end());
    const auto got = OutAndStatus(args);
    EXPECT_EQ(got.second, statuses[i]) << statusRuns[i][0];
    // This refusal is not among the prompt cases, so its whole frame is checked here.
    if (i == 3) {
      EXPECT_EQ(got.first, TextAdv("Failed, Invalid parameter", &noReboot));
    }
  }
}

TEST(NicTreeTranscript, HelpAndUsage) {
  const std::string nicHelp = HelpBanner("NIC");
  const std::string infoHelp = nicHelp + HelpLine("get", "get Zavren NIC function information") +
                               HelpLine("help", "list of available commands") +
                               HelpLine("getcli", "get Zavren NIC function information");
  const std::string statsHelp = nicHelp + HelpLine("get", "get Zavren NIC function statistics") +
                                HelpLine("help", "list of available commands") +
                                HelpLine("getcli", "get Zavren NIC function statistics");
  const std::string advHelp = nicHelp + HelpLine("get", "get Zavren NIC Advanced Parameters") +
                              HelpLine("set", "set Zavren NIC Advanced Parameters") +
                              HelpLine("help", "list of available commands") +
                              HelpLine("getcli", "get Zavren NIC Advanced Parameters") +
                              HelpLine("setcli", "set Zavren NIC Advanced Parameters");
  // A verb of more than an identifier shows its arguments after its usage line.
  const std::string kSetWords = "<vmnic> <name> <value> (get lists the names and their values)\r\n";
  // "getcli ?" answers with the usage line and "get ?" on info with nothing, while both set verbs
  // print their argument line.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-t nic -s info help", infoHelp},          {"-t nic -s info getcli ?", kGetUsage},
      {"-t nic -s info get ?", ""},               {"-t nic -s stats help", statsHelp},
      {"-t nic -s stats getcli ?", kGetUsage},    {"-t nic -s advParams help", advHelp},
      {"-t nic -s advParams getcli ?", kGetUsage}, {"-t nic -s advParams setcli ?", "  setcli " + kSetWords},
      {"-t nic -s advParams set ?", "  set " + kSetWords},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.first);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(outs[i], cases[i].second) << cases[i].first;
}

}  // namespace
