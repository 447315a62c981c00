// Transcripts of the adapter, port and nic trees' list, help and port information
// commands: the real program on simulated hosts, compared byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;

// The port information frame: a message and a list that holds at most one structure.
std::string XmlPortInfo(const std::string& message, const Fields* port) {
  return XmlInfo("PortInformation", message, "PortInfo", "PortInfoList", port);
}

std::string TextPortInfo(const std::string& message, const Fields* port) {
  return TextInfo("PortInformation", message, "PortInfo", "PortInfoList", port);
}

// The port information lines for each argument text: the XML verb, then its text twin.
std::vector<std::string> PortInfoTwinLines(const std::vector<std::string>& words) {
  std::vector<std::string> lines;
  for (const std::string& w : words) {
    lines.push_back("-t port -s info get " + w);
    lines.push_back("-t port -s info getcli " + w);
  }
  return lines;
}

const std::string kAdapterHelp =
    HelpBanner("Adapter") + HelpLine("list", "Discover list of Zavren adapters") +
    HelpLine("update", "Update firmware on the Zavren Adapter") + HelpLine("help", "List of available commands") +
    HelpLine("listcli", "Discover list of Zavren adapters") +
    HelpLine("updatecli", "Update firmware on the Zavren Adapter") +
    HelpLine("info", "use this command to get Zavren Adapter info") +
    HelpLine("nparCfg", "use this command to get/set Zavren Adapter NPAR info") +
    HelpLine("mode", "use this command to get/set Zavren Adapter mode") +
    HelpLine("defCfg", "use this command to get/set Zavren Adapter default config info") +
    HelpLine("sriov", "use this command to get/set Zavren Adapter SRIOV info") +
    HelpLine("vpd", "use this command to get Zavren Adapter VPD info") +
    HelpLine("portmode", "use this command to get/set Zavren Adapter port mode") +
    HelpLine("qinq", "use this command to get/set Zavren Adapter VLAN QinQ info");

const std::string kPortHelp =
    HelpBanner("Port") + HelpLine("list", "Discover list of Zavren physical ports") +
    HelpLine("help", "list of available commands") + HelpLine("listcli", "Discover list of Zavren physical ports") +
    HelpLine("info", "use this command to get Zavren ports info") +
    HelpLine("wbabootcfg", "Use this command to get/set Zavren ports WBA Boot cfg info") +
    HelpLine("fcoebootcfg", "Use this command to get/set Zavren ports FCoE Boot cfg info for 864xx adapters") +
    HelpLine("fcoebootcfg867xx", "Use this command to get/set Zavren ports FCoE Boot cfg info for 867xx adapters") +
    HelpLine("iscsibootcfg", "Use this command to get/set Zavren ports iSCSI Boot cfg info for 864xx adapters") +
    HelpLine("iscsibootcfg867xx",
             "Use this command to get/set Zavren ports iSCSI Boot cfg info for 867xx adapters") +
    HelpLine("diag", "Use this command to test diagnostic commands on Zavren ports") +
    HelpLine("dcbx", "Use this command to get DCBX information on Zavren ports") +
    HelpLine("linkSettings", "Use this command to get Advanced Link Settings information on Zavren ports") +
    HelpLine("dmi", "Use this command to get SFP DMI information on Zavren ports");

const std::string kPortInfoHelp = HelpBanner("port info") +
                                  HelpLine("get", "get Zavren Physical Port information") +
                                  HelpLine("help", "list of available commands") +
                                  HelpLine("getcli", "get Zavren Physical Port information");

const std::string kNicHelp =
    HelpBanner("NIC") + HelpLine("list", "Discover list of Zavren NIC functions") +
    HelpLine("help", "list of available commands") + HelpLine("listcli", "Discover list of Zavren NIC functions") +
    HelpLine("info", "use this command to get Zavren NIC info") +
    HelpLine("stats", "use this command to get Zavren NIC stats") +
    HelpLine("advParams", "use this command to get Zavren NIC Adavanced Parameters");

const std::string kListUsage = "Usage: list\r\n";
const std::string kGetUsage = "Usage: get [port identifier]\r\n";

// The built-in host's adapters of the managed families, in the host's order.
const std::vector<std::string> kBuiltinAdapters = {
    "Adapter_0_3_0",  "Adapter_0_4_0",  "Adapter_0_5_0",  "Adapter_0_59_0", "Adapter_0_6_0",  "Adapter_0_60_0",
    "Adapter_0_61_0", "Adapter_0_62_0", "Adapter_0_63_0", "Adapter_0_64_0", "Adapter_0_65_0", "Adapter_0_66_0",
    "Adapter_0_67_0", "Adapter_0_7_0",  "Adapter_0_8_0",  "Adapter_0_96_0"};

TEST(CmdTreesTranscript, AdapterListOfTheBuiltinHost) {
  zvsim::Session s;
  ExpectTwins({"-t", "adapter"}, "list", {}, XmlList("AdapterList", OneFieldRows("Adapters", kBuiltinAdapters)),
              TextList("AdapterList", OneFieldRows("Adapters", kBuiltinAdapters)));
  // A word after the verb is refused, the word named; nothing is listed.
  const RunResult extra = runFendrocli({"-t", "adapter", "LISTCLI", "extra", "words"}, "");
  EXPECT_EQ(extra.out, "Usage: list\r\n");
  EXPECT_NE(extra.err.find("fendrocli: extra: "), std::string::npos) << extra.err;
}

// Simulated requests of one start: each stands for a driver call of a real host. Help needs
// no host; a list or an adapter's information reads a few words of each function.
TEST(CmdTreesTranscript, AStartMakesFewRequests) {
  zvsim::Session s;
  const struct {
    std::vector<std::string> words;
    size_t ceiling;
  } cases[] = {
      {{"help"}, 100},
      {{"version"}, 100},
      {{"-t", "adapter", "list"}, 20000},
      {{"-t", "port", "list"}, 40000},
      {{"-t", "nic", "list"}, 40000},
      {{"-t", "adapter", "-s", "info", "get", "Adapter_0_59_0"}, 20000},
  };
  for (const auto& c : cases) {
    const uint64_t m = s.journal().mark();
    Out(c.words);
    EXPECT_LE(s.journal().since(m).size(), c.ceiling) << c.words.back();
  }
}

// The adapter list prints where each adapter is: it asks no port's link state, so neither
// addresses nor temperatures (which take the diagnostic lock) are read.
TEST(CmdTreesTranscript, TheAdapterListAsksNoPortsLinkState) {
  zvsim::Session s;
  uint64_t m = s.journal().mark();
  Out({"-t", "adapter", "list"});
  EXPECT_EQ(s.journal().since(m).where("op=sock:SIOCGIFADDR").size(), 0u);
  EXPECT_EQ(s.journal().since(m).where("op=sem:wait").size(), 0u);
  // The information of a port does ask it.
  m = s.journal().mark();
  Out({"-t", "port", "-s", "info", "get", "Port_0_4_0_0"});
  EXPECT_GT(s.journal().since(m).where("op=sock:SIOCGIFADDR").size(), 0u);
}

// The stored NVM_CFG1 of an 867xx adapter (a read of 4096 bytes) is read through one of its
// functions: the built-in host's 24 867xx functions sit on 9 adapters.
TEST(CmdTreesTranscript, AnAdaptersStoredConfigurationIsReadOnceAStart) {
  zvsim::Session s;
  const uint64_t m = s.journal().mark();
  Out({"-t", "adapter", "list"});
  EXPECT_EQ(s.journal().since(m).where("op=cb23:0x50000", "param_size=4096").size(), 9u);
}

// The IDs, class and subsystem dwords of an 867xx function's configuration space are read
// once a start, not by every record call; a request that may change an adapter drops them.
TEST(CmdTreesTranscript, AFunctionsFixedConfigurationDwordsAreReadOnce) {
  zvsim::Session s;
  uint64_t m = s.journal().mark();
  Out({"-t", "adapter", "list"});
  for (const char* off : {"off=0x0", "off=0x8", "off=0x2c"})
    EXPECT_EQ(s.journal().since(m).where("op=cb16:1", "drv=kpnentv", off).size(), 24u) << off;
}

// A refresh reads the shared configuration of a legacy function once: its shared-memory base
// and port-mode straps are asked once for each function, not once for each record call.
TEST(CmdTreesTranscript, ARefreshReadsALegacyFunctionsConfigurationOnce) {
  zvsim::Session s;
  uint64_t m = s.journal().mark();
  Out({"-t", "adapter", "list"});
  for (const char* reg : {"reg=0xa2b4", "reg=0xa720", "reg=0xa750"}) {
    std::vector<std::string> read = s.journal().since(m).where("op=priv:3", reg).values("if");
    std::vector<std::string> once = read;
    std::sort(once.begin(), once.end());
    once.erase(std::unique(once.begin(), once.end()), once.end());
    EXPECT_EQ(read.size(), 16u) << reg;
    EXPECT_EQ(once.size(), read.size()) << reg;
  }
  // The native 864xx functions walk the same words through their channel.
  for (const char* off : {"off=0xa2b4", "off=0xa720", "off=0xa750"}) {
    std::vector<std::string> read = s.journal().since(m).where("op=cb16:3", "drv=vbre3", off).values("if");
    std::vector<std::string> once = read;
    std::sort(once.begin(), once.end());
    once.erase(std::unique(once.begin(), once.end()), once.end());
    EXPECT_EQ(read.size(), 6u) << off;
    EXPECT_EQ(once.size(), read.size()) << off;
  }
}

// The start's discovery and its first refresh read in one pass, and a list's walk over the
// functions (or a NIC's look-up by name) reads in it too: each native function's instance
// record is asked once.
TEST(CmdTreesTranscript, AListAsksEachNativeInstanceRecordOnce) {
  const std::vector<std::vector<std::string>> commands = {{"-t", "adapter", "list"},
                                                          {"-t", "port", "list"},
                                                          {"-t", "nic", "list"},
                                                          {"-t", "nic", "-s", "info", "getcli", "vmnic30"}};
  for (const std::vector<std::string>& command : commands) {
    const std::string tree = command[1] + " " + command.back();
    zvsim::Session s;
    uint64_t m = s.journal().mark();
    Out(command);
    const std::pair<const char*, const char*> records[] = {{"op=cb24", "drv=kpnentv"}, {"op=cb20", "drv=vbre3"}};
    for (const auto& [op, drv] : records) {
      std::vector<std::string> asked = s.journal().since(m).where(op, drv).values("inst");
      std::vector<std::string> once = asked;
      std::sort(once.begin(), once.end());
      once.erase(std::unique(once.begin(), once.end()), once.end());
      EXPECT_FALSE(asked.empty()) << tree << " " << op;
      EXPECT_EQ(asked.size(), once.size()) << tree << " " << op;
    }
  }
}

// A command line that acts on one adapter refreshes that adapter alone; at the prompt, where
// a later command may need them all, every adapter is refreshed.
TEST(CmdTreesTranscript, AnAdapterCommandRefreshesOnlyItsAdapter) {
  zvsim::Session s;
  // The functions whose auxiliary power an adapter refresh read.
  auto refreshed = [&](uint64_t m) { return s.journal().since(m).where("op=cb16:3", "off=0x9760").values("if"); };
  uint64_t m = s.journal().mark();
  Out({"-t", "adapter", "-s", "info", "get", "Adapter_0_59_0"});
  EXPECT_EQ(refreshed(m), (std::vector<std::string>{"vmnic30", "vmnic31"}));
  m = s.journal().mark();
  Out({"-t", "port", "-s", "info", "get", "Port_0_60_0_1"});
  EXPECT_EQ(refreshed(m), (std::vector<std::string>{"vmnic32", "vmnic33", "vmnic34", "vmnic35"}));
  // A prompt line ends with its host as a command line does: the same adapters, and no
  // more requests than the command as a process.
  m = s.journal().mark();
  const size_t asProcess = [&] {
    Out({"-t", "adapter", "-s", "info", "get", "Adapter_0_59_0"});
    return s.journal().since(m).size();
  }();
  m = s.journal().mark();
  AtPrompt({"-t adapter -s info get Adapter_0_59_0", "-t port -s info get Port_0_60_0_1"});
  EXPECT_EQ(refreshed(m), (std::vector<std::string>{"vmnic30", "vmnic31", "vmnic32", "vmnic33", "vmnic34", "vmnic35"}));
  m = s.journal().mark();
  AtPrompt({"-t adapter -s info get Adapter_0_59_0"});
  EXPECT_LE(s.journal().since(m).size(), asProcess);
}

const std::vector<std::string> kPortInfoNumbers = {"Port Number", "Domain Number", "Bus Number", "Device Number"};

// The fields of port information, in the order the program prints them.
const std::vector<std::string> kPortInfoNames = {
    "Title", "Description", "Port Number", "Link State", "Link Speed in Mbps", "Duplex",
    "Domain Number", "Bus Number", "Device Number", "Media Type", "Nic Driver Version",
    "Iscsi Driver Version", "Fcoe Driver Version", "Link Settings", "Link Settings Link Speed",
    "Fec Auto Neg Mode", "Fec Force Mode", "Port Shutdown Mode"};

TEST(CmdTreesTranscript, HelpAndUsage) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-t adapter help", kAdapterHelp},
      {"-t adapter help ?", kAdapterHelp},
      {"-t ADAPTER HELP", kAdapterHelp},
      {"-t adapter listcli ?", kListUsage},
      {"-t adapter list ?", ""},
      {"-t port help", kPortHelp},
      {"-t port help ?", kPortHelp},
      {"-t port listcli ?", kListUsage},
      {"-t port list ?", ""},
      {"-t port -s info help", kPortInfoHelp},
      {"-t port -s info help ?", kPortInfoHelp},
      {"-t port -s info getcli ?", kGetUsage},
      {"-t port -s info get ?", ""},
      {"-t nic help", kNicHelp},
      {"-t nic help ?", kNicHelp},
      {"-t nic listcli ?", kListUsage},
      {"-t nic list ?", ""},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.first);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(outs[i], cases[i].second) << cases[i].first;
  // The same from the command line.
  EXPECT_EQ(Out({"-t", "port", "help"}), kPortHelp);
}

TEST(CmdTreesTranscript, ListWithAHelpWordPrintsOnlyTheTextTwinsUsage) {
  std::vector<std::string> lines;
  for (const char* tree : {"adapter", "port", "nic"})
    for (const char* word : {"help", "-h", "/?", "-HELP"}) {
      lines.push_back(std::string("-t ") + tree + " list " + word);
      lines.push_back(std::string("-t ") + tree + " listcli " + word);
    }
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(outs[i], i % 2 == 0 ? "" : kListUsage) << lines[i];
}

TEST(CmdTreesTranscript, PortAndNicListsOfTheBuiltinHost) {
  zvsim::Session s;
  const std::vector<std::string> outs = AtPrompt({"-t port list", "-t port listcli", "-t nic list", "-t nic listcli"});
  ASSERT_EQ(outs.size(), 4u);

  // Ports: the XML twin carries exactly the text twin's identifiers.
  const std::vector<Fields> ports = ParseText(outs[1], "PortList");
  EXPECT_EQ(outs[1], TextList("PortList", ports));
  EXPECT_EQ(outs[0], XmlList("PortList", ports));
  EXPECT_TRUE(WellFormed(outs[0]));
  const std::vector<std::string> ids = Column(ports, "Ports");
  for (const char* id : {"Port_0_3_0_0", "Port_0_3_0_1", "Port_0_4_0_0", "Port_0_59_0_0", "Port_0_59_0_1",
                         "Port_0_60_0_0", "Port_0_60_0_3", "Port_0_61_0_1", "Port_0_67_0_1", "Port_0_8_0_0"})
    EXPECT_TRUE(Contains(ids, id)) << id;
  for (const std::string& id : ids) {
    // The Harrow3 adapter (bus 9) and the storage-only adapter (bus 96) name no port.
    EXPECT_NE(id.rfind("Port_0_9_0_", 0), 0u) << id;
    EXPECT_NE(id.rfind("Port_0_96_0_", 0), 0u) << id;
  }
  // The 867xx Kite adapter's storage functions share its two NIC ports.
  EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](const std::string& id) { return id.rfind("Port_0_59_0_", 0) == 0; }),
            2);

  // NIC functions: one row per NIC function of the managed adapters, host order.
  const std::vector<Fields> nics = WithNumbers(ParseText(outs[3], "NicList"), {"Speed", "MTU"});
  EXPECT_EQ(outs[3], TextList("NicList", nics));
  EXPECT_EQ(outs[2], XmlList("NicList", nics));
  EXPECT_TRUE(WellFormed(outs[2]));
  ASSERT_GE(nics.size(), 2u);
  EXPECT_EQ(TextFields(nics[0]),
            "Name: vmnic0\nPCI Device: 0000:03:00.0\nDriver: vrn2\nLink Status: Up\nSpeed: 1000\nDuplex: Full\n"
            "MAC Address: 02:7A:11:03:00:00\nMTU: 1500\n"
            "Description: Zavren Lorexa II 7419 Dual Port 1GbE Adapter rev 10 (vmnic0)\n");
  const std::vector<std::string> names = Column(nics, "Name");
  EXPECT_TRUE(Contains(names, "vmnic30"));
  EXPECT_TRUE(Contains(names, "vmnic53"));
  EXPECT_FALSE(Contains(names, "vmnic18"));  // Harrow3
  for (const Fields& r : nics) {
    SCOPED_TRACE(r[0].value);
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[1].value.size(), 12u);  // PCI Device
    EXPECT_EQ(r[6].value.size(), 17u);  // MAC Address
    EXPECT_EQ(r[8].value.find("(" + r[0].value + ")"), r[8].value.size() - r[0].value.size() - 2);
  }
  const auto vmnic31 = std::find(names.begin(), names.end(), "vmnic31") - names.begin();
  ASSERT_LT(static_cast<size_t>(vmnic31), nics.size());
  EXPECT_EQ(TextFields(nics[vmnic31]),
            "Name: vmnic31\nPCI Device: 0000:3b:00.1\nDriver: kpnentv\nLink Status: Down\nSpeed: 0\nDuplex: Half\n"
            "MAC Address: 02:7A:11:3B:00:01\nMTU: 1500\n"
            "Description: Zavren 86712 Dual Port 25GbE Kite Adapter rev 02 (vmnic31)\n");
}

TEST(CmdTreesTranscript, PortListOfThe864xxBoardsNamesTheirPhysicalPorts) {
  zvsim::Session s;
  const std::vector<std::string> outs =
      AtPrompt({"-t port list", "-t port listcli", "-t port -s info getcli Port_0_4_0_4"});
  ASSERT_EQ(outs.size(), 3u);
  const std::vector<Fields> ports = ParseText(outs[1], "PortList");
  EXPECT_EQ(outs[1], TextList("PortList", ports));
  EXPECT_EQ(outs[0], XmlList("PortList", ports));
  // Partitions share their port: eight functions of BX2 and four of BT4 and BK2 on two ports,
  // one function per port on BM1 (four) and BN4.
  std::vector<std::string> b864;
  for (const std::string& id : Column(ports, "Ports"))
    for (int bus = 4; bus <= 8; ++bus)
      if (id.rfind("Port_0_" + std::to_string(bus) + "_0_", 0) == 0) b864.push_back(id);
  EXPECT_EQ(b864, (std::vector<std::string>{"Port_0_4_0_0", "Port_0_4_0_1", "Port_0_5_0_0", "Port_0_5_0_1",
                                            "Port_0_6_0_0", "Port_0_6_0_1", "Port_0_6_0_2", "Port_0_6_0_3",
                                            "Port_0_7_0_0", "Port_0_7_0_1", "Port_0_8_0_0", "Port_0_8_0_1"}));
  // Any NIC function of a port names it: function 4 is a partition of port 0.
  EXPECT_NE(outs[2].find("Message: Success\n"), std::string::npos) << outs[2];
  EXPECT_NE(outs[2].find("Port Number: 0\n"), std::string::npos) << outs[2];
}

TEST(CmdTreesTranscript, PortInformationOfAPortOfEachFamily) {
  zvsim::Session s;
  // One row per port: its identifier, then the values in the order of kPortInfoNames. The
  // driver leaves KeenAN off on vmnic31; the adapter's management firmware 8.50.12.0 has it.
  const std::vector<std::vector<std::string>> rows = {
      {"Port_0_3_0_1", "Zavren Lorexa II 7419 Dual Port 1GbE Adapter rev 10 (vmnic1)",
       "Zavren Lorexa II 7419 Dual Port 1GbE Adapter", "1", "Link Up", "1000", "Full", "0", "3", "0", "UTP",
       "2.2.5", "NA", "NA", "NA", "NA", "NA", "NA", "Disabled"},
      // vmnic5 (function 3) is a partition of port 1: the storage library's FCoE port of that
      // function is the port's FCoE device.
      {"Port_0_4_0_1", "Zavren Brava 86578 Dual Port 10GbE SFP+ Adapter rev 10 (vmnic3)",
       "Zavren Brava 86578 Dual Port 10GbE SFP+ Adapter", "1", "Link Down", "Unknown", "Unknown", "0", "4", "0",
       "Optical", "7.15.2", "NA", "1.0.0.0", "NA", "NA", "NA", "NA", "Disabled"},
      {"Port_0_59_0_0", "Zavren 86712 Dual Port 25GbE Kite Adapter rev 02 (vmnic30)",
       "Zavren 86712 Dual Port 25GbE Kite Adapter", "0", "Link Up", "25000", "Full", "0", "59", "0", "Optical",
       "8.50.7.0", "8.50.3.0", "NA", "KeenAN", "AutoNeg", "NA", "NA", "Disabled"},
      {"Port_0_59_0_1", "Zavren 86712 Dual Port 25GbE Kite Adapter rev 02 (vmnic31)",
       "Zavren 86712 Dual Port 25GbE Kite Adapter", "1", "Link Down", "Unknown", "Unknown", "0", "59", "0",
       "Optical", "8.50.7.0", "NA", "8.50.2.0", "Advanced Link Settings", "AutoNeg", "10G_And_25G_Firecode", "NA",
       "Disabled"},
  };
  struct Case {
    const char* id;
    Fields fields;
  };
  std::vector<Case> cases;
  for (const std::vector<std::string>& r : rows) {
    ASSERT_EQ(r.size(), kPortInfoNames.size() + 1) << r[0];
    Fields f;
    for (size_t i = 0; i < kPortInfoNames.size(); ++i)
      f.push_back({kPortInfoNames[i], r[i + 1], Contains(kPortInfoNumbers, kPortInfoNames[i])});
    cases.push_back({r[0].c_str(), f});
  }
  std::vector<std::string> words;
  for (const Case& c : cases) words.push_back(c.id);
  const std::vector<std::string> lines = PortInfoTwinLines(words);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), lines.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].id);
    EXPECT_EQ(outs[2 * i], XmlPortInfo("Success", &cases[i].fields));
    EXPECT_TRUE(WellFormed(outs[2 * i]));
    EXPECT_EQ(outs[2 * i + 1], TextPortInfo("Success", &cases[i].fields));
  }
}

// The storage libraries number physical ports from 1 on both families: BX2's iSCSI function
// (4:0:2) belongs to port 0 and its FCoE function (4:0:3) to port 1, and the adapter has no
// other port; a boot-agent change that needs a storage function the port lacks writes nothing.
TEST(CmdTreesTranscript, StorageFunctionsBelongToTheirOwnPorts) {
  zvsim::Session s;
  const std::string nvm = s.dir() + "/state/adapters/BX2/nvm.bin";
  const std::string before = readFile(nvm);
  ASSERT_GT(before.size(), 0u);
  struct Case {
    std::string line, label, value;
  };
  const std::vector<Case> cases = {
      {"-t port -s info getcli Port_0_4_0_0", "Iscsi Driver Version", "1.0.0.0"},
      {"-t port -s info getcli Port_0_4_0_0", "Fcoe Driver Version", "NA"},
      {"-t port -s info getcli Port_0_4_0_1", "Iscsi Driver Version", "NA"},
      {"-t port -s info getcli Port_0_4_0_1", "Fcoe Driver Version", "1.0.0.0"},
      {"-t iscsi -s info getcli iSCSI_02:7A:11:04:00:02", "Physical Port Number", "1"},
      {"-t iscsi -s info getcli iSCSI_02:7A:11:3B:00:02", "Physical Port Number", "1"},
      {"-t fcoe -s info getcli FCoE_20-00-02-7A-11-04-00-03", "Physical Port Number", "2"},
      {"-t fcoe -s info getcli FCoE_20-00-02-7A-11-3B-00-03", "Physical Port Number", "2"},
      {"-t port -b wbabootcfg setcli Port_0_4_0_0 -p FCoE", "Message", "Failed, Storage Function Not Found"},
      {"-t adapter -s info getcli Adapter_0_4_0", "Message", "Success"},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_NE(outs[i].find("\n" + cases[i].label + ": " + cases[i].value + "\n"), std::string::npos)
        << cases[i].line << "\n" << outs[i];
  EXPECT_EQ(readFile(nvm), before);
  // The ports the object model made for BX2, as the handle trace names them.
  const std::string trace = readFile(s.root("/tmp/APILog.txt"));
  std::vector<std::string> ports;
  const std::string key = "objectType = 3 ObjectPath = sim-esx-01/0#4#0/";
  for (size_t at = 0; (at = trace.find(key, at)) != std::string::npos; at += key.size()) {
    const size_t b = at + key.size();
    const std::string path = trace.substr(b, trace.find_first_of(" \n", b) - b);
    if (!Contains(ports, path)) ports.push_back(path);
  }
  std::sort(ports.begin(), ports.end());
  EXPECT_EQ(ports, (std::vector<std::string>{"0#4#0#0", "0#4#0#1"}));
}

TEST(CmdTreesTranscript, EveryListedPortIsAcceptedByPortInformation) {
  zvsim::Session s;
  const std::vector<std::string> ids = Column(ParseText(AtPrompt({"-t port listcli"}).at(0), "PortList"), "Ports");
  ASSERT_FALSE(ids.empty());
  std::vector<std::string> lines;
  for (const std::string& id : ids) lines.push_back("-t port -s info getcli " + id);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    std::string text = outs[i];
    const size_t nested = text.find("PortInfo: PortInfoList:\n");
    if (nested != std::string::npos) text.replace(nested, 10, "");
    const std::vector<Fields> info = ParseText(text, "PortInfoList");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_NE(outs[i].find("\nMessage: Success\n"), std::string::npos);
    const std::string& id = ids[i];
    const std::string location = "Port_" + info[0][6].value + "_" + info[0][7].value + "_" + info[0][8].value + "_";
    EXPECT_EQ(id.rfind(location, 0), 0u) << location;
  }
}

TEST(CmdTreesTranscript, PortIdentifierRefusals) {
  zvsim::Session s;
  struct Case {
    const char* words;
    const char* message;  // empty: the port was found
    bool usage;           // the text twin adds its usage
  };
  const std::vector<Case> cases = {
      {"", "Failed, Invalid parameter", true},
      {"Prt_0_4_0_0", "Failed, Invalid parameter", true},
      {"_0_3_0_0", "Failed, Invalid parameter", true},
      {"PortPortPortPort_0_3_0_0", "Failed, Invalid parameter", true},
      {"help", "Failed, Unknown", true},
      {"-H Port_0_3_0_0", "Failed, Unknown", true},
      {"Port", "Failed, Adapter not found", false},
      {"Port_0_3_0", "Failed, Adapter not found", false},
      {"Port_0_99_0_0", "Failed, Adapter not found", false},
      {"Port_0_3_0_7", "Failed, Adapter not found", false},
      {"Port_0_9_0_0", "Failed, Adapter not found", false},   // Harrow3
      {"Port_0_96_0_0", "Failed, Adapter not found", false},  // storage only
      // Numbers beyond 32 bits are refused: neither Port_0_4_0_0 nor Port_0_3_0_0.
      {"Port_4294967296_4_0_0", "Failed, Invalid parameter", true},
      {"Port_0_4294967299_0_0", "Failed, Invalid parameter", true},
      {"Port_0_3_0_18446744073709551616", "Failed, Invalid parameter", true},
      // Text after the fourth number: no port identifier.
      {"Port_0_3_0_0_x", "Failed, Invalid parameter", true},
      {"Port_0_3_0_0x", "Failed, Invalid parameter", true},
      {"port_0_3_0_0", "", false},
      {"Port_0_3_0_0 extra", "Failed, Invalid parameter", true},
  };
  std::vector<std::string> words;
  for (const Case& c : cases) words.push_back(c.words);
  const std::vector<std::string> lines = PortInfoTwinLines(words);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), lines.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.words);
    if (*c.message == '\0') {
      EXPECT_NE(outs[2 * i + 1].find("\nMessage: Success\nPortInfo: PortInfoList:\n"), std::string::npos);
      EXPECT_NE(outs[2 * i + 1].find("\nBus Number: 3\n"), std::string::npos);
      EXPECT_NE(outs[2 * i + 1].find("\nPort Number: 0\n"), std::string::npos);
      continue;
    }
    EXPECT_EQ(outs[2 * i], XmlPortInfo(c.message, nullptr));
    EXPECT_TRUE(WellFormed(outs[2 * i]));
    EXPECT_EQ(outs[2 * i + 1], TextPortInfo(c.message, nullptr) + (c.usage ? kGetUsage : ""));
  }
}

TEST(CmdTreesTranscript, HostsWithoutManagedAdapters) {
  for (const char* host : {"cmd-empty.conf", "cmd-harrow-only.conf"}) {
    SCOPED_TRACE(host);
    zvsim::Session s = zvsim::Session::fromFile(HostFile(host));
    const std::vector<std::string> outs =
        AtPrompt({"-t adapter list", "-t adapter listcli", "-t port list", "-t port listcli", "-t nic list",
                  "-t nic listcli", "-t port -s info getcli Port_0_9_0_0"});
    ASSERT_EQ(outs.size(), 7u);
    const char* const lists[] = {"AdapterList", "PortList", "NicList"};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(outs[2 * i], XmlList(lists[i], {})) << lists[i];
      EXPECT_EQ(outs[2 * i + 1], TextList(lists[i], {})) << lists[i];
    }
    EXPECT_EQ(outs[6], TextPortInfo("Failed, Adapter not found", nullptr));
    EXPECT_TRUE(WellFormed(outs[0]) && WellFormed(outs[2]) && WellFormed(outs[4]));
  }
}

// The storage-only adapter (an FCoE function, no NIC function) is listed, and every adapter
// group that applies to NIC functions only says the feature is not supported for it,
// staging no file.
TEST(CmdTreesTranscript, AStorageOnlyAdapterHasNoNicFeatures) {
  zvsim::Session s;
  const struct {
    std::string line, message;
    int status;
  } cases[] = {
      {"-t adapter -s nparCfg getcli", "Failed, Feature Not Supported", 35},
      {"-t adapter -s nparCfg setcli", "Failed, Feature Not Supported", 35},
      {"-t adapter -s mode getcli", "Failed, Feature not supported", 35},
      {"-t adapter -s mode setcli %s Multi-Function", "Failed, Feature not supported", 35},
      {"-t adapter -s defCfg getcli", "Failed, Feature Not Supported", 35},
      {"-t adapter -s defCfg setFilecli %s 0 --fcoe Enabled", "Failed, Feature Not Supported", 35},
      {"-t adapter -s defCfg setcli", "Failed, Feature Not Supported", 35},
      {"-t adapter -s sriov getcli", "Failed, Feature Not Supported", 8},
      {"-t adapter -s sriov setFilecli %s -o Enabled", "Failed, Feature Not Supported", 8},
      {"-t adapter -s sriov setcli", "Failed, Feature Not Supported", 8},
      {"-t adapter -s qinq getcli", "Failed, Feature Not Supported", 35},
      {"-t adapter -s qinq setcli", "Failed, Feature Not Supported", 35},
  };
  const std::string id = "Adapter_0_96_0";
  for (const auto& c : cases) {
    std::string line = c.line;
    const size_t at = line.find("%s");
    if (at == std::string::npos)
      line += " " + id;
    else
      line.replace(at, 2, id);
    SCOPED_TRACE(line);
    const auto got = OutAndStatus(Split(line));
    EXPECT_NE(got.first.find("Message: " + c.message + "\n"), std::string::npos) << got.first;
    EXPECT_EQ(got.second, c.status);
  }
  for (const char* file : {"NParCfg_", "DefaultCfg_", "SriovCfg_", "QinQ_"})
    EXPECT_EQ(readFile(s.root("/tmp/" + std::string(file) + id)), "") << file;
}

}  // namespace
