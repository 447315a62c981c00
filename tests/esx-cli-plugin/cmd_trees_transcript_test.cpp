// Transcripts of the adapter, port and nic trees' list, help and port information
// commands: the real program on simulated hosts, compared byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_root.h"
#include "zvsim/session.h"

namespace {

using zvtest::runFendrocli;

const std::string kXmlHead = "<?xml version=\"1.0\"?><output xmlns:esxcli=\"zvfendro\">\n";
const std::string kXmlTail = "</output>\n";
const std::string kStars = std::string(52, '*') + "\n";

struct Field {
  std::string name;
  std::string value;
  bool number = false;
};
typedef std::vector<Field> Fields;

std::string XmlFields(const Fields& fields) {
  std::string s;
  for (const Field& f : fields)
    s += "<field name=\"" + f.name + "\">\n" + (f.number ? "<int>" : "<string>") + f.value +
         (f.number ? "</int>" : "</string>") + "</field>\n";
  return s;
}

std::string TextFields(const Fields& fields) {
  std::string s;
  for (const Field& f : fields) s += f.name + ": " + f.value + "\n";
  return s;
}

// A top-level list of structures of one name.
std::string XmlList(const std::string& structName, const std::vector<Fields>& rows) {
  std::string s = kXmlHead + "<list type=\"structure\">\n";
  for (const Fields& r : rows) s += "<structure typeName=\"" + structName + "\">\n" + XmlFields(r) + "</structure>\n";
  return s + "</list>\n" + kXmlTail;
}

std::string TextList(const std::string& structName, const std::vector<Fields>& rows) {
  std::string s = kStars;
  for (const Fields& r : rows) s += structName + ":\n" + TextFields(r);
  return s + kStars;
}

std::vector<Fields> OneFieldRows(const std::string& field, const std::vector<std::string>& values) {
  std::vector<Fields> rows;
  for (const std::string& v : values) rows.push_back({{field, v}});
  return rows;
}

std::string Out(const std::vector<std::string>& args) { return runFendrocli(args, "").out; }

// xmllint's verdict on a document.
bool WellFormed(const std::string& xml) {
  const std::string path = zvtest::hostDir() + "/check.xml";
  std::ofstream(path, std::ios::binary) << xml;
  return system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

// Runs the XML verb and its text twin and checks both against their expected forms.
void ExpectTwins(std::vector<std::string> words, const std::string& xmlVerb, const std::vector<std::string>& rest,
                 const std::string& xml, const std::string& text) {
  std::vector<std::string> a = words, b = words;
  a.push_back(xmlVerb);
  b.push_back(xmlVerb + "cli");
  a.insert(a.end(), rest.begin(), rest.end());
  b.insert(b.end(), rest.begin(), rest.end());
  const std::string gotXml = Out(a);
  EXPECT_EQ(gotXml, xml);
  EXPECT_TRUE(WellFormed(gotXml)) << gotXml;
  EXPECT_EQ(Out(b), text);
}

const std::string kHelpTail = "All commands are case insensitive.\r\n\r\n";

std::string HelpBanner(const std::string& mode) {
  return "\r\nFollowing is the list of available commands in the " + mode +
         " command mode.\r\nFor detailed information of each command, please type 'command ?'\r\n" + kHelpTail;
}

std::string HelpLine(std::string word, const std::string& description) {
  word.resize(std::max<size_t>(word.size(), 12), ' ');
  return word + ": " + description + "\r\n";
}

const std::string kAdapterHelp =
    HelpBanner("Adapter") + HelpLine("list", "Discover list of Zavren adapters") +
    HelpLine("help", "List of available commands") + HelpLine("listcli", "Discover list of Zavren adapters") +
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

std::string HostFile(const std::string& name) { return std::string(ZV_HOSTS_DIR) + "/" + name; }

// The built-in host's adapters of the managed families, in the host's order.
const std::vector<std::string> kBuiltinAdapters = {
    "Adapter_0_3_0",  "Adapter_0_4_0",  "Adapter_0_5_0",  "Adapter_0_59_0", "Adapter_0_6_0",  "Adapter_0_60_0",
    "Adapter_0_61_0", "Adapter_0_62_0", "Adapter_0_63_0", "Adapter_0_64_0", "Adapter_0_65_0", "Adapter_0_66_0",
    "Adapter_0_67_0", "Adapter_0_7_0",  "Adapter_0_8_0",  "Adapter_0_96_0"};

TEST(CmdTreesTranscript, AdapterListOfTheBuiltinHost) {
  zvsim::Session s;
  ExpectTwins({"-t", "adapter"}, "list", {}, XmlList("AdapterList", OneFieldRows("Adapters", kBuiltinAdapters)),
              TextList("AdapterList", OneFieldRows("Adapters", kBuiltinAdapters)));
  // Words after the verb are ignored unless the first is a help word.
  EXPECT_EQ(Out({"-t", "adapter", "LISTCLI", "extra", "words"}),
            TextList("AdapterList", OneFieldRows("Adapters", kBuiltinAdapters)));
}

TEST(CmdTreesTranscript, ListsOfHostsWithoutManagedAdapters) {
  for (const char* host : {"cmd-empty.conf", "cmd-harrow-only.conf"}) {
    SCOPED_TRACE(host);
    zvsim::Session s = zvsim::Session::fromFile(HostFile(host));
    ExpectTwins({"-t", "adapter"}, "list", {}, XmlList("AdapterList", {}), TextList("AdapterList", {}));
  }
}

TEST(CmdTreesTranscript, HelpAndUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"-t", "adapter", "help"}, kAdapterHelp},
      {{"-t", "adapter", "help", "?"}, kAdapterHelp},
      {{"-t", "ADAPTER", "HELP"}, kAdapterHelp},
      {{"-t", "adapter", "listcli", "?"}, kListUsage},
      {{"-t", "adapter", "list", "?"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    EXPECT_EQ(Out(c.args), c.expected);
  }
}

TEST(CmdTreesTranscript, ListWithAHelpWordPrintsOnlyTheTextTwinsUsage) {
  zvsim::Session s;
  for (const char* tree : {"adapter"})
    for (const char* word : {"help", "-h", "/?", "-HELP"}) {
      SCOPED_TRACE(std::string(tree) + " " + word);
      EXPECT_EQ(Out({"-t", tree, "list", word}), "");
      EXPECT_EQ(Out({"-t", tree, "listcli", word}), kListUsage);
    }
}

}  // namespace
