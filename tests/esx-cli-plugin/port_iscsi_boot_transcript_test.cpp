// Transcripts of the port iSCSI boot groups on the built-in host: the 864xx group's answer,
// the 867xx gates, the display, the staging file and its editors, and what set stores in
// the ISCSI_CFG image and the boot protocols of K25.
#include <gtest/gtest.h>
#include <string.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board867xx.h"
#include "diag_hold.h"
#include "fixgen_verify.h"
#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;

// The group words that precede a command name on the command line. Both groups offer the same
// editors except for the MPIO one, which belongs to the 864xx group.
const std::vector<std::string> k864 = {"-t", "port", "-b", "iscsibootcfg"};
const std::vector<std::string> k867 = {"-t", "port", "-b", "iscsibootcfg867xx"};

// Builds the argument list from the group words and the split command line. The line is cut into
// words here, so an argument that itself contains a blank has to go through AtPrompt with quotes.
std::vector<std::string> Cmd(const std::vector<std::string>& group, const std::string& line) {
  std::vector<std::string> w = group;
  for (const std::string& x : Split(line)) w.push_back(x);
  return w;
}

// The full text frame of a failure. With `set` true it carries the extra line "Reboot Required:
// false", which set prints before the message and the other commands leave out.
std::string TextError(const std::string& message, bool set = false) {
  std::string s = kStars + "ISCSIBootConfiguration:\n";
  if (set) s += "Reboot Required: false\n";
  return s + "Message: " + message + "\nISCSIBootInfo: " + kStars;
}
// The same failure in XML: the reboot flag, if wanted, comes before the message, and the
// information list is present but empty.
std::string XmlError(const std::string& message, bool set = false) {
  std::string s = kXmlHead + "<structure typeName=\"ISCSIBootConfiguration\">\n";
  if (set) s += XmlFields({Bool("Reboot Required", false)});
  return s + XmlFields({{"Message", message}}) + "<field name=\"ISCSIBootInfo\">\n<list type=\"structure\">\n" +
         "</list>\n</field>\n</structure>\n" + kXmlTail;
}

// A display: the general and initiator fields and the two targets.
struct Cfg {
  // The fields are kept in output order, since the expected text and XML are produced by walking
  // these vectors.
  Fields general, initiator;
  std::vector<Fields> targets;
  // Changes the value of a general or initiator field found by its label. Targets are not
  // searched, so tests replace a whole target instead. A label that matches nothing changes
  // nothing, so a misspelt name surfaces as a mismatch in the later comparison.
  void set(const std::string& name, const std::string& value) {
    for (Fields* f : {&general, &initiator})
      for (Field& x : *f)
        if (x.name == name) x.value = value;
  }
};

// Nests the three blocks the way the command prints them: the general and the initiator parameters
// as lists of one structure, the boot targets as a list of two.
Fields IscsiFields(const Cfg& c) {
  return {StructListField("General Parameters", "GeneralParametersList", {c.general}),
          StructListField("Initiator Parameters", "InitiatorParametersList", {c.initiator}),
          StructListField("Boot Targets", "BootTargetList", c.targets)};
}
// `reboot` adds "Reboot Required: true", as a successful set prints it. The get and edit commands
// have no such line at all, so false means absent here and not "false".
std::string Xml(const Cfg& c, bool reboot = false) {
  const Fields f = IscsiFields(c);
  return XmlInfo("ISCSIBootConfiguration", "Success", "ISCSIBootInfo", "ISCSIBootInfoList", &f,
                 reboot ? Fields{Bool("Reboot Required", true)} : Fields());
}
std::string Text(const Cfg& c, bool reboot = false) {
  const Fields f = IscsiFields(c);
  return TextInfo("ISCSIBootConfiguration", "Success", "ISCSIBootInfo", "ISCSIBootInfoList", &f,
                  reboot ? Fields{Bool("Reboot Required", true)} : Fields());
}

// One target entry. The boot LUN is fixed at 0 and the CHAP fields are empty, because no expected
// display built here uses other values.
Fields Target(int n, const std::string& connect, const std::string& ip, const std::string& port,
              const std::string& name) {
  return {Number("Target Number", std::to_string(n)), {"Connect", connect}, {"Target IP Address", ip},
          Number("Target Tcp Port", port), Number("Target Boot LUN", "0"), {"Target Iscsi Name", name},
          {"Target Chap Id", ""}, {"Target Chap Secret", ""}};
}

// K25's port 0 as the recipe stores it: an Offload block booting its iSCSI partition 2.
Cfg K25Port0() {
  Cfg c;
  c.general = {{"Boot Protocol", "iSCSI"},          {"Boot Mode", "Offload"},
               {"Tcp Ip Parameters Via DHCP", "Disabled"}, {"Iscsi Parameters Via DHCP", "Disabled"},
               {"Chap Authentication", "Disabled"}, {"Mutual Chap", "Disabled"},
               {"Dhcp Vendor Id", ""},              Number("Dhcp Request Timeout", "30"),
               Number("Target Login Timeout", "60"), {"Ip Version", "IPv4"},
               {"IPv4 Fallback", "Disabled"},       {"Vlan", "Disabled"},
               Number("Vlan Id", "0"),              {"Address Redirect", "Disabled"}};
  c.initiator = {{"Initiator IP Address", "192.0.2.30"},
                 {"Subnet Mask", "255.255.255.0"},
                 {"Default Gateway", "192.0.2.1"},
                 {"Primary DNS", "0.0.0.0"},
                 {"Secondary DNS", "0.0.0.0"},
                 {"Initiator Iscsi Name", "iqn.1998-01.com.zavren:sim:3b"},
                 {"Initiator Chap Id", ""},
                 {"Initiator Chap Secret", ""}};
  // The disabled second target still appears, with a zero address, port 0 and an empty name.
  c.targets = {Target(0, "Enabled", "192.0.2.100", "3260", "iqn.2001-05.com.example:tgt0"),
               Target(1, "Disabled", "0.0.0.0", "0", "")};
  return c;
}

// The seeded file of K25's port 0: 33 keys in byte order of their texts, no CHAP secret.
const char kSeeded[] =
    "AddressRedirect=Disabled\nBootMode=Offload\nBootProtocol=iSCSI\n"
    "BootTarget_0_BootLUN=0\nBootTarget_0_CHAPID=\nBootTarget_0_Connect=Enabled\n"
    "BootTarget_0_IPAddress=192.0.2.100\nBootTarget_0_TCPPort=3260\n"
    "BootTarget_0_iSCSIName=iqn.2001-05.com.example:tgt0\n"
    "BootTarget_1_BootLUN=0\nBootTarget_1_CHAPID=\nBootTarget_1_Connect=Disabled\n"
    "BootTarget_1_IPAddress=0.0.0.0\nBootTarget_1_TCPPort=0\nBootTarget_1_iSCSIName=\n"
    "CHAPAuthentication=Disabled\nDHCPRequestTimeout=30\nDHCPVendorID=\nDefaultGateway=192.0.2.1\n"
    "IPVersion=IPv4\nIPv4Fallback=Disabled\nInitiatorCHAPID=\nInitiatorIPAddress=%s\n"
    "InitiatoriSCSIName=iqn.1998-01.com.zavren:sim:3b\nMutualCHAP=Disabled\nPrimaryDNS=0.0.0.0\n"
    "SecondaryDNS=0.0.0.0\nSubnetMask=%s\nTCPIPParametersViaDHCP=Disabled\nTargetLoginTimeout=60\n"
    "VLANID=0\nVlan=Disabled\niSCSIParametersViaDHCP=Disabled\n";

// Fills the two open places of the template, the initiator address and the subnet mask. Byte order
// puts capitals before small letters, which is why DHCPVendorID precedes DefaultGateway, VLANID
// precedes Vlan, and iSCSIParametersViaDHCP comes last.
std::string Seeded(const std::string& ip, const std::string& mask) {
  char buf[2048];
  snprintf(buf, sizeof buf, kSeeded, ip.c_str(), mask.c_str());
  return buf;
}

// Reads a range of the simulated NVM through the control tool into a file under the test root and
// returns its bytes. This bypasses the program under test, so stored data is not judged by that
// program's own reader. The next call overwrites the file.
std::string Bytes(const std::string& adapter, uint32_t at, uint32_t len) {
  const std::string out = rootPath("/nvm.out");
  EXPECT_EQ(runZvsimCtl({"nvm", "read", adapter, std::to_string(at), std::to_string(len), out}), 0);
  return readFile(out);
}

// The stored ISCSI_CFG record of K25 and its check word (a write moves the image).
std::string K25IscsiCfg() { return Bytes("K25", zvmtest::Board867("K25").image("ISCSI_CFG"), 24584); }

// The preboot boot protocol code of K25's function f in its stored NVM_CFG1: 0 PXE, 3 iSCSI,
// 4 FCoE, 7 none.
uint32_t K25BootCode(unsigned f) {
  zvmtest::Board867 b("K25");
  // The image address is looked up on each call, because a write may move an image. The function
  // blocks are 80 bytes apart: for function 2 the word lies at 2960 + 160 + 20 = 3140 from the
  // image start, and its low three bits are the code.
  return b.nvmWord(b.image("NVM_CFG1") + 2960 + 80 * f + 20) & 7;
}

// The sequence of the NVM directory copy in force, as zvsim-ctl lists it.
std::string DirectoryInForce(const std::string& adapter) {
  const std::string out = rootPath("/dir.out");
  // Error output goes to the same file as the listing, so a failed listing shows up in the
  // returned text.
  const std::string cmd = std::string(ZVSIM_CTL_PATH) + " nvm dir " + adapter + " > '" + out + "' 2>&1";
  EXPECT_EQ(system(cmd.c_str()), 0);
  const std::string t = readFile(out);
  const size_t f = t.find(", in force");
  // Searches backwards from the "in force" mark to the nearest "DIR", which picks the entry that
  // carries the mark and not an earlier one. Without a mark the whole listing is returned.
  const size_t start = t.rfind("DIR", f);
  return f == std::string::npos || start == std::string::npos ? t : t.substr(start, f - start);
}

// Overwrites four bytes in place in the host's byte order. The string must already reach at + 4,
// since nothing is appended.
void PutWord(std::string& b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }

// A hand edit of a staging file: its first `from` becomes `to`; the new content.
std::string EditByHand(const std::string& path, const std::string& from, const std::string& to) {
  // Edits the file behind the program's back, to stage values that the editors would refuse or
  // convert.
  std::string f = readFile(path);
  const size_t at = f.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // When the text is missing the file is left alone and its content returned, so the caller's
  // later comparisons still have something to work on.
  if (at == std::string::npos) return f;
  f.replace(at, from.size(), to);
  FILE* w = fopen(path.c_str(), "w");
  fputs(f.c_str(), w);
  fclose(w);
  return f;
}

// The older group exists with its full help, but the commands run here on an 864xx port answer
// that the feature is not supported. The 867xx group does not find such a port at all, status 21
// instead of 35.
TEST(PortIscsiBootTranscript, The864xxGroupAnswersNotSupported) {
  zvsim::Session s;
  // Checks a command in both forms: the plain name prints XML and the name with "cli" prints text.
  ExpectTwins(k864, "get", {"Port_0_7_0_0"}, XmlError("Failed, Feature not supported"),
              TextError("Failed, Feature not supported"));
  ExpectTwins(k864, "set", {"Port_0_7_0_0"}, XmlError("Failed, Feature not supported", true),
              TextError("Failed, Feature not supported", true));
  EXPECT_EQ(OutAndStatus(Cmd(k864, "setmpioparamscli Port_0_7_0_0")),
            std::make_pair(TextError("Failed, Feature not supported"), 35));
  EXPECT_EQ(OutAndStatus(Cmd(k867, "getcli Port_0_7_0_0")),
            std::make_pair(TextError("Failed, Adapter Not Found"), 21));
  const char* get = "get Zavren Physical Port iSCSI Boot Configuration";
  const char* gen = "set Zavren Physical Port iSCSI Boot Configuration General Parameters in a file";
  const char* init = "set Zavren Physical Port iSCSI Boot Configuration Initiator Parameters in a file";
  const char* tgt = "set Zavren Physical Port iSCSI Boot Configuration Target Parameters in a file";
  const char* mpio = "set Zavren Physical Port iSCSI Boot Configuration MPIO Parameters in a file";
  const char* set = "set Zavren Physical Port iSCSI Boot Configuration";
  const std::string banner = HelpBanner("port iSCSI boot cfg");
  // The help lists the XML commands first, then "help", then the text commands, with the same
  // descriptions for both forms.
  const std::string help864 = banner + HelpLine("get", get) + HelpLine("setgenparams", gen) +
                              HelpLine("setinitparams", init) + HelpLine("settgtparams", tgt) +
                              HelpLine("setmpioparams", mpio) + HelpLine("set", set) +
                              HelpLine("help", "list of available commands") + HelpLine("getcli", get) +
                              HelpLine("setgenparamscli", gen) + HelpLine("setinitparamscli", init) +
                              HelpLine("settgtparamscli", tgt) + HelpLine("setmpioparamscli", mpio) +
                              HelpLine("setcli", set);
  // The 867xx help is the same list without the two MPIO lines.
  const std::string help867 = banner + HelpLine("get", get) + HelpLine("setgenparams", gen) +
                              HelpLine("setinitparams", init) + HelpLine("settgtparams", tgt) +
                              HelpLine("set", set) + HelpLine("help", "list of available commands") +
                              HelpLine("getcli", get) + HelpLine("setgenparamscli", gen) +
                              HelpLine("setinitparamscli", init) + HelpLine("settgtparamscli", tgt) +
                              HelpLine("setcli", set);
  // One output is expected for each line typed. "?" prints the usage of the text commands but
  // nothing for the XML form. The usage drops "cli" for get and set and keeps it for
  // setmpioparamscli. An identifier that does not begin with the port prefix is an invalid
  // parameter, and the usage follows the error frame.
  EXPECT_EQ(AtPrompt({"-t port -b iscsibootcfg help", "-t port -b iscsibootcfg867xx help",
                      "-t port -b iscsibootcfg getcli ?", "-t port -b iscsibootcfg get ?",
                      "-t port -b iscsibootcfg setmpioparamscli ?", "-t port -b iscsibootcfg867xx setcli ?",
                      "-t port -b iscsibootcfg getcli Adapter_0_7_0_0",
                      "-t port -b iscsibootcfg867xx getcli help"}),
            (std::vector<std::string>{help864, help867, "Usage: get [port identifier]\r\n", "",
                                      "Usage: setmpioparamscli [port identifier]\r\n",
                                      "Usage: set [port identifier]\r\n",
                                      TextError("Failed, Invalid Parameter") + "Usage: get [port identifier]\r\n",
                                      TextError("Failed, Unknown") + "Usage: get [port identifier]\r\n"}));
}

// Board modes and models without this feature are turned away before anything is staged. Message
// and status both depend on the reason and, in one case, on the command.
TEST(PortIscsiBootTranscript, GatesOfThe867xxBoards) {
  zvsim::Session s;
  struct Case {
    const char* line;
    std::string message;
    int status;
  };
  // The same PX port answers 35 to a get but 40 to an edit. The last row spells the prefix in
  // lower case and gets "not found", not "invalid parameter", so the letter case of the prefix
  // does not matter.
  const std::vector<Case> cases = {
      {"getcli Port_0_63_0_0", "Failed, Feature Not Supported in KFP Mode", 46},       // KTV, KFP mode
      {"setinitparamscli Port_0_63_0_1", "Failed, Feature Not Supported in KFP Mode", 46},
      {"getcli Port_0_62_0_0", "Failed, Feature Not Supported for this port", 35},     // WKP, PX mode
      {"setgenparamscli Port_0_62_0_0", "Failed, Feature Not supported in PX config", 40},
      {"getcli Port_0_61_0_0", "Failed, Feature Not Supported for this port", 35},     // PM2, Morrin
      {"getcli Port_0_65_0_0", "Failed, Feature Not Supported for this port", 35},     // KKO, Kessane Open
      {"settgtparamscli Port_0_66_0_0 0", "Failed, Feature Not Supported for this port", 35},  // KM1
      {"getcli Port_0_99_0_0", "Failed, Adapter Not Found", 21},
      {"getcli port_0_59_0_9", "Failed, Adapter Not Found", 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const bool set = strncmp(c.line, "setcli", 6) == 0;
    const auto got = OutAndStatus(Cmd(k867, c.line));
    EXPECT_EQ(got.second, c.status);
    // Compares the leading part only, since a usage line may follow the error frame.
    EXPECT_EQ(got.first.substr(0, TextError(c.message, set).size()), TextError(c.message, set));
  }
  // The set command meets the same gate as the editors but has the reboot line in its frame, so it
  // is checked apart from the table.
  EXPECT_EQ(Out(Cmd(k867, "setcli Port_0_62_0_1")), TextError("Failed, Feature Not supported in PX config", true));
  // Nothing gated wrote a staging file.
  EXPECT_EQ(readFile(s.root("/tmp/ISCSIBootCfg_Port_0_62_0_0")), "");
}

// A get reads the stored block of the port and combines it with the boot protocol of the function
// that the block belongs to, so the two ports of one board show different protocols and modes.
TEST(PortIscsiBootTranscript, GetShowsThePortBlockAndItsBootProtocol) {
  zvsim::Session s;
  const Cfg p0 = K25Port0();
  ExpectTwins(k867, "get", {"Port_0_59_0_0"}, Xml(p0), Text(p0));
  // Port 1's block names its NIC function, which boots PXE: no iSCSI boot.
  Cfg p1 = K25Port0();
  // An unconfigured block still prints the full set of fields: words at their disabled value and
  // numbers at 0, including the timeouts, which were 30 and 60 on port 0.
  p1.general = {{"Boot Protocol", "None"},           {"Boot Mode", "Non-Offload"},
                {"Tcp Ip Parameters Via DHCP", "Disabled"}, {"Iscsi Parameters Via DHCP", "Disabled"},
                {"Chap Authentication", "Disabled"}, {"Mutual Chap", "Disabled"},
                {"Dhcp Vendor Id", ""},              Number("Dhcp Request Timeout", "0"),
                Number("Target Login Timeout", "0"), {"Ip Version", "IPv4"},
                {"IPv4 Fallback", "Disabled"},       {"Vlan", "Disabled"},
                Number("Vlan Id", "0"),              {"Address Redirect", "Disabled"}};
  // Takes port 0's labels and blanks their values: labels containing "Chap" or "Name" become empty
  // text, and the remaining ones are addresses and become 0.0.0.0.
  for (Field& f : p1.initiator) f.value = f.name.find("Chap") != std::string::npos || f.name.find("Name") !=
                                                  std::string::npos ? "" : "0.0.0.0";
  p1.targets = {Target(0, "Disabled", "0.0.0.0", "0", ""), Target(1, "Disabled", "0.0.0.0", "0", "")};
  EXPECT_EQ(Out(Cmd(k867, "getcli Port_0_59_0_1")), Text(p1));
  EXPECT_EQ(readFile(s.root("/tmp/ISCSIBootCfg_Port_0_59_0_0")), "") << "get stages nothing";
}

// Follows one configuration from the first edit to the adapter. `c` holds the expected display and
// grows with each edit, so every step also proves that the earlier edits are still staged.
TEST(PortIscsiBootTranscript, EditsStageTheFileAndSetWritesIt) {
  zvsim::Session s;
  const std::string file = s.root("/tmp/ISCSIBootCfg_Port_0_59_0_0");
  const std::string before = K25IscsiCfg();
  // 24580 bytes of record and a check word of 4.
  ASSERT_EQ(before.size(), 24584u);
  // Remembered to show later that set replaced the directory entry instead of changing bytes in
  // place.
  const std::string dirBefore = DirectoryInForce("K25");
  Cfg c = K25Port0();
  c.set("Initiator IP Address", "192.168.1.10");
  c.set("Subnet Mask", "255.255.0.0");
  {
    SCOPED_TRACE("the first edit seeds the file");
    ExpectTwins(k867, "setinitparams", {"Port_0_59_0_0", "--ip-address", "192.168.1.10", "-m", "255.255.0.0"},
                Xml(c), Text(c));
    // The file holds all the port's settings and not just the two that were typed; the rest come
    // from what the adapter stores.
    EXPECT_EQ(readFile(file), Seeded("192.168.1.10", "255.255.0.0"));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The file can hold CHAP secrets as typed, so it is readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  {
    SCOPED_TRACE("a target");
    // A target is replaced as a whole in the expectation. The command gives the state as "enabled"
    // and the display answers "Enabled".
    c.targets[1] = Target(1, "Enabled", "10.1.1.2", "4464", "iqn.2001-05.com.example:tgt1");
    EXPECT_EQ(Out(Cmd(k867, "settgtparamscli Port_0_59_0_0 1 --tcp-port 4464 -c enabled -a 10.1.1.2 "
                            "-q iqn.2001-05.com.example:tgt1")),
              Text(c));
    const std::string f = readFile(file);
    EXPECT_NE(f.find("BootTarget_1_Connect=Enabled\nBootTarget_1_IPAddress=10.1.1.2\nBootTarget_1_TCPPort=4464\n"),
              std::string::npos)
        << f;
  }
  {
    SCOPED_TRACE("general parameters");
    // The values exercise the edges: 65535 is the largest number that fits a 16-bit field, and
    // VLAN id 0 is accepted together with an enabled VLAN.
    c.set("Vlan", "Enabled");
    c.set("Dhcp Request Timeout", "4464");
    c.set("Target Login Timeout", "65535");
    c.set("Dhcp Vendor Id", "zv-vendor");
    EXPECT_EQ(Out(Cmd(k867, "setgenparamscli Port_0_59_0_0 -n ENABLED -l 0 -r 4464 -g 65535 -d zv-vendor "
                            "-o none -v ipv4")),
              [&] {
                // The protocol None goes into a copy, because the command at the end of this block
                // stages iSCSI again and `c` must go on describing the final state.
                Cfg shown = c;
                shown.set("Boot Protocol", "None");
                return Text(shown);
              }());
    const std::string f = readFile(file);
    EXPECT_NE(f.find("BootProtocol=None\n"), std::string::npos) << "words are staged in their own spelling";
    EXPECT_NE(f.find("IPVersion=IPv4\n"), std::string::npos) << f;
    EXPECT_EQ(OutAndStatus(Cmd(k867, "setgenparamscli Port_0_59_0_0 -o iSCSI")).second, 0);
  }
  // The starting codes are asserted first; without them the checks after the set could pass on
  // values that were there before.
  ASSERT_EQ(K25BootCode(0), 0u) << "port 0's NIC function boots PXE";
  ASSERT_EQ(K25BootCode(3), 4u) << "the FCoE partition boots FCoE";
  // A successful set answers with the complete configuration and the reboot flag, status 0.
  EXPECT_EQ(OutAndStatus(Cmd(k867, "setcli Port_0_59_0_0")), std::make_pair(Text(c, true), 0));
  EXPECT_EQ(readFile(file), "") << "set removes the file";
  EXPECT_NE(DirectoryInForce("K25"), dirBefore) << "ISCSI_CFG went through a put-file";
  // Port 0 is an Offload port, so the protocol goes to its iSCSI partition, function 2, and the
  // NIC function of the same port is switched to none. Function 3 belongs to the other port and
  // keeps FCoE.
  EXPECT_EQ(K25BootCode(2), 3u) << "the iSCSI partition boots iSCSI";
  EXPECT_EQ(K25BootCode(0), 7u) << "the NIC function no longer boots";
  EXPECT_EQ(K25BootCode(3), 4u) << "the FCoE partition is port 1's";
  // Only the staged fields of port 0's block changed; every other byte stayed.
  std::string want = before.substr(0, 24580);
  // The offsets count from the start of the record: the port block at 4, its initiator part at
  // 540, and target 1 at 4 + 1816 + 1024 = 2844, one target length of 1024 after target 0.
  const size_t blk = 4, ini = blk + 536, t1 = blk + 1816 + 1024;
  // Both timeouts share one word: the DHCP request timeout in the low half and the target login
  // timeout in the high half, 0xFFFF1170 for 65535 and 4464.
  PutWord(want, blk + 28, 65535u << 16 | 4464);
  memcpy(&want[blk + 32], "zv-vendor", 9);
  // IPv4 addresses are stored byte by byte in the order they are written, so they are copied from
  // arrays and not put in as words.
  const unsigned char ip[4] = {192, 168, 1, 10}, mask[4] = {255, 255, 0, 0}, tip[4] = {10, 1, 1, 2};
  memcpy(&want[ini], ip, 4);
  memcpy(&want[ini + 4], mask, 4);
  PutWord(want, ini + 812, 0x2);
  PutWord(want, t1, 1);
  PutWord(want, t1 + 4, 4464);
  memcpy(&want[t1 + 40], tip, 4);
  // The name is 28 characters long and is copied without a terminator; the bytes behind it were
  // zero before and are expected to stay so.
  memcpy(&want[t1 + 68], "iqn.2001-05.com.example:tgt1", 28);
  // The check word is left out because it changes with the content. The comparison sits inside
  // EXPECT_TRUE so that a mismatch does not print two binary records of 24 KB.
  EXPECT_TRUE(K25IscsiCfg().substr(0, 24580) == want);
  // The separate verifier reads the whole NVM file, which covers the check words that the
  // comparison above skips.
  EXPECT_EQ(fixgenVerify("867xx", s.dir() + "/state/adapters/K25/nvm.bin"), "");
  // A get now reads the new values from the adapter, without the reboot line that set printed.
  EXPECT_EQ(Out(Cmd(k867, "getcli Port_0_59_0_0")), Text(c));
  // The first set removed the staging file, so a second one has nothing to write and fails with
  // status 19.
  EXPECT_EQ(OutAndStatus(Cmd(k867, "setcli Port_0_59_0_0")), std::make_pair(TextError("Failed, File Error", true), 19));
  // iSCSI boot on port 1's NIC function takes the place of its FCoE partition's boot.
  ASSERT_EQ(OutAndStatus(Cmd(k867, "setgenparamscli Port_0_59_0_1 -o iscsi")).second, 0);
  // Port 1 is not an Offload port, so here the NIC function itself, function 1, gets iSCSI and the
  // port's FCoE partition has to give way.
  EXPECT_EQ(OutAndStatus(Cmd(k867, "setcli Port_0_59_0_1")).second, 0);
  EXPECT_EQ(K25BootCode(1), 3u);
  EXPECT_EQ(K25BootCode(3), 7u) << "the FCoE partition no longer boots";
}

// An edit is all or nothing: if one option is refused, the valid options of the same command must
// not reach the file either. The file is compared byte for byte after each refusal.
TEST(PortIscsiBootTranscript, RefusedEditsLeaveTheFile) {
  zvsim::Session s;
  const std::string file = s.root("/tmp/ISCSIBootCfg_Port_0_59_0_0");
  // An edit without options just seeds the file from the adapter, which gives the table below a
  // known starting content.
  ASSERT_EQ(OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_0")).second, 0);
  const std::string seeded = readFile(file);
  ASSERT_EQ(seeded, Seeded("192.0.2.30", "255.255.255.0"));
  // Each length is one above what is taken: 223 characters for the initiator name and 128 for the
  // target name are accepted further down.
  const std::string name224(224, 'n'), name129(129, 'n'), id257(257, 'c'), vendor257(257, 'v');
  struct Case {
    std::string line;
    int status;
    std::string message;
  };
  // Status 6 is a value with the wrong form or range, 49 one that is too long, 4 an option this
  // port does not take. The row with OFFLOAD and an overlong vendor id gives 4, so the mode is
  // judged before the length. 256 and 4294967296 would become 0 if they were cut to 8 or 32 bits,
  // which is why both must be refused as numbers.
  const std::vector<Case> cases = {
      {"setinitparamscli Port_0_59_0_0 --ip-address 300.1.1.1", 6, "Failed, Invalid Parameter"},
      {"setinitparamscli Port_0_59_0_0 -a 10.0.0", 6, "Failed, Invalid Parameter"},
      {"setinitparamscli Port_0_59_0_0 -a 10.0.0.1 -m 00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF", 6,
       "Failed, Invalid Parameter"},
      {"setinitparamscli Port_0_59_0_0 -a 10.0.0.1 --chap-secret 12345678901234567", 49,
       "Failed, Parameter size greater than max allowed"},
      {"setinitparamscli Port_0_59_0_0 -q " + name224, 49, "Failed, Parameter size greater than max allowed"},
      {"setinitparamscli Port_0_59_0_0 -c " + id257, 49, "Failed, Parameter size greater than max allowed"},
      {"setinitparamscli Port_0_59_0_0 -c a#b", 6, "Failed, Invalid Parameter"},
      {"settgtparamscli Port_0_59_0_0 2 -p 1", 6, "Failed, Invalid Parameter"},
      {"settgtparamscli Port_0_59_0_0", 6, "Failed, Invalid Parameter"},
      {"settgtparamscli Port_0_59_0_0 0 -q " + name129, 49, "Failed, Parameter size greater than max allowed"},
      {"settgtparamscli Port_0_59_0_0 1 -p 1 -a 1.2.3.4.5", 6, "Failed, Invalid Parameter"},
      {"setgenparamscli Port_0_59_0_0 -m offload", 4, "Failed, Parameter Not Supported"},
      {"setgenparamscli Port_0_59_0_0 -m OFFLOAD -d " + vendor257, 4, "Failed, Parameter Not Supported"},
      {"setgenparamscli Port_0_59_0_0 -n enabled -d " + vendor257, 49, "Failed, Parameter size greater than max allowed"},
      {"setgenparamscli Port_0_59_0_0/x -n enabled", 6, "Failed, Invalid Parameter"},
      // A value outside its words or range, with every other option of its command.
      {"setgenparamscli Port_0_59_0_0 -n enabled -c yes", 6, "Failed, Invalid Parameter"},
      {"setgenparamscli Port_0_59_0_0 -o pxe", 6, "Failed, Invalid Parameter"},
      {"setgenparamscli Port_0_59_0_0 -v 6", 6, "Failed, Invalid Parameter"},
      {"setgenparamscli Port_0_59_0_0 -m Offloaded", 6, "Failed, Invalid Parameter"},
      {"setgenparamscli Port_0_59_0_0 -l 4095", 6, "Failed, Invalid Parameter"},
      {"setgenparamscli Port_0_59_0_0 -r 70000", 6, "Failed, Invalid Parameter"},
      {"setgenparamscli Port_0_59_0_0 -g -1", 6, "Failed, Invalid Parameter"},
      {"settgtparamscli Port_0_59_0_0 256 -p 1", 6, "Failed, Invalid Parameter"},
      {"settgtparamscli Port_0_59_0_0 x -p 1", 6, "Failed, Invalid Parameter"},
      {"settgtparamscli Port_0_59_0_0 1 --tcp-port 70000", 6, "Failed, Invalid Parameter"},
      {"settgtparamscli Port_0_59_0_0 1 -l 4294967296", 6, "Failed, Invalid Parameter"},
      {"settgtparamscli Port_0_59_0_0 0 --connect yes -a 1.2.3.4", 6, "Failed, Invalid Parameter"},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters, since some lines carry words of more than 200.
    SCOPED_TRACE(c.line.substr(0, 80));
    const auto got = OutAndStatus(Cmd(k867, c.line));
    EXPECT_EQ(got.second, c.status);
    EXPECT_EQ(got.first.substr(0, TextError(c.message).size()), TextError(c.message));
    // No case may change the file, so the one seeded content serves as the reference for the whole
    // table.
    EXPECT_EQ(readFile(file), seeded);
  }
  // A blank inside one word (quoted at the prompt) would be cut by the reader.
  const std::vector<std::string> outs = AtPrompt({"-t port -b iscsibootcfg867xx setgenparamscli Port_0_59_0_0 "
                                                  "-d \"two words\""});
  // Stops here if the prompt gave no single output, since the next line reads the first element.
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_EQ(outs[0].substr(0, TextError("Failed, Invalid Parameter").size()), TextError("Failed, Invalid Parameter"));
  EXPECT_EQ(readFile(file), seeded);
  // Limits are inclusive, and an IPv6 file takes IPv6 addresses only.
  EXPECT_EQ(OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_0 -q " + std::string(223, 'n'))).second, 0);
  EXPECT_EQ(OutAndStatus(Cmd(k867, "settgtparamscli Port_0_59_0_0 0 -q " + std::string(128, 'n'))).second, 0);
  EXPECT_NE(readFile(file).find("BootTarget_0_iSCSIName=" + std::string(128, 'n') + "\n"), std::string::npos);
  EXPECT_EQ(OutAndStatus(Cmd(k867, "setgenparamscli Port_0_59_0_0 -v ipv6")).second, 0);
  // The staged IP version decides how an address is read, so the IPv4 text is refused right after
  // the switch.
  EXPECT_EQ(OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_0 -a 10.0.0.1")).second, 6);
  // Sixteen groups of one or two hex digits, one for each byte. The display pads them to two
  // digits: 0 becomes 00 and 2 becomes 02.
  const std::string v6 = "FE:80:0:0:0:0:0:0:2:0:5E:FF:FE:0:53:1";
  const std::string shown = Out(Cmd(k867, "setinitparamscli Port_0_59_0_0 -a " + v6));
  EXPECT_NE(shown.find("Initiator IP Address: FE:80:00:00:00:00:00:00:02:00:5E:FF:FE:00:53:01\n"), std::string::npos)
      << shown;
  // The new IP version staged every address in its form, from what the block holds in it.
  EXPECT_NE(shown.find("Target IP Address: 00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00\n"), std::string::npos)
      << shown;
}

// The ISCSI_CFG record of K25 without its check word, and where port 0's fields lie in it.
std::string K25Record() { return K25IscsiCfg().substr(0, 24580); }
// From the start of the record this gives the port block at 4, its flags at 28, the initiator part
// at 540, the initiator's IPv6 addresses at 596 and target 0 at 1820.
const size_t kBlk0 = 4, kFlags0 = kBlk0 + 24, kIni0 = kBlk0 + 536, kV6 = kIni0 + 56, kTgt0 = kBlk0 + 1816;

// Turns a text of two-digit groups into bytes by stepping three characters at a time, two digits
// and a colon. The 47 characters of a full address give 16 bytes. Shortened forms such as
// 2001:db8::7 do not fit this step and must be written out first.
std::string V6Bytes(const std::string& text) {
  std::string b;
  for (size_t i = 0; i < text.size(); i += 3) b += static_cast<char>(strtoul(text.substr(i, 2).c_str(), nullptr, 16));
  return b;
}

// The block keeps separate IPv4 and IPv6 fields next to each other. Changing the version reloads
// the staged addresses from the fields of the new version, so the file never mixes forms, and set
// writes the fields of the staged version alone.
TEST(PortIscsiBootTranscript, AnIpVersionChangeStoresEveryAddressWholeInOneForm) {
  zvsim::Session s;
  const std::string file = s.root("/tmp/ISCSIBootCfg_Port_0_59_0_0");
  const std::string zeros6 = "00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00";
  const std::string before = K25Record();
  // The length 4 is given because the literal contains a zero byte, which would otherwise end the
  // string after its first byte.
  ASSERT_EQ(before.substr(kIni0, 4), std::string("\xC0\x00\x02\x1E", 4)) << "K25 starts from 192.0.2.30";
  {
    SCOPED_TRACE("IPv4 to IPv6: the seven addresses in the IPv6 form the block holds");
    const std::string shown = Out(Cmd(k867, "setgenparamscli Port_0_59_0_0 -v IPv6"));
    for (const char* label : {"Initiator IP Address", "Subnet Mask", "Default Gateway", "Primary DNS", "Secondary DNS"})
      EXPECT_NE(shown.find(std::string(label) + ": " + zeros6 + "\n"), std::string::npos) << label << shown;
    const std::string target = "Target IP Address: " + zeros6 + "\n";
    // Looks for the line a second time, starting one character after the first hit, so that one
    // target alone does not satisfy the check. If the first search fails, the start wraps to 0 and
    // the second search fails as well.
    EXPECT_NE(shown.find(target, shown.find(target) + 1), std::string::npos) << "both targets" << shown;
    const std::string staged = readFile(file);
    // The leading line break ties the key to the start of a line. None of these keys is on the
    // first line of the file, which is AddressRedirect.
    for (const char* key : {"InitiatorIPAddress", "SubnetMask", "DefaultGateway", "PrimaryDNS", "SecondaryDNS",
                            "BootTarget_0_IPAddress", "BootTarget_1_IPAddress"})
      EXPECT_NE(staged.find(std::string("\n") + key + "=" + zeros6 + "\n"), std::string::npos) << key;
    // Switched back before set: the IPv4 addresses the block holds, not the typed IPv6 one
    // read as IPv4 text.
    ASSERT_EQ(OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_0 -a 20:01:0D:B8:00:00:00:00:00:00:00:00:00:00:00:01"))
                  .second,
              0);
    EXPECT_EQ(Out(Cmd(k867, "setgenparamscli Port_0_59_0_0 -v IPv4")), Text(K25Port0()));
    // The staged values equal the stored ones by now, and set still accepts the file and writes
    // it.
    EXPECT_EQ(OutAndStatus(Cmd(k867, "setcli Port_0_59_0_0")).second, 0);
    EXPECT_TRUE(K25Record() == before) << "the round trip stores what the adapter held";
  }
  {
    SCOPED_TRACE("IPv6 addresses typed are stored as typed; the IPv4 ones stay");
    const std::string ip = "20:01:0D:B8:00:00:00:00:00:00:00:00:00:00:00:01";
    const std::string gw = "FE:80:00:00:00:00:00:00:02:00:5E:FF:FE:00:53:01";
    // The version has to be staged before the addresses, because the address editor checks them
    // against the version in the file.
    ASSERT_EQ(OutAndStatus(Cmd(k867, "setgenparamscli Port_0_59_0_0 -v ipv6")).second, 0);
    ASSERT_EQ(OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_0 -a " + ip + " -g " + gw)).second, 0);
    EXPECT_EQ(OutAndStatus(Cmd(k867, "setcli Port_0_59_0_0")).second, 0);
    std::string want = before;
    // The one flag bit that the version change sets. The IPv4 bytes at kIni0 are deliberately not
    // touched in the expectation.
    want[kFlags0] = static_cast<char>(want[kFlags0] | 0x08);
    want.replace(kV6, 16, V6Bytes(ip));
    // The IPv6 fields are 16 bytes each in the order address, mask, gateway, so the gateway is 32
    // bytes in. The mask between them was not typed and stays as it was.
    want.replace(kV6 + 32, 16, V6Bytes(gw));
    EXPECT_TRUE(K25Record() == want);
    // And back: the IPv4 form the block kept, whole; the IPv6 addresses stay stored.
    const std::string shown = Out(Cmd(k867, "setgenparamscli Port_0_59_0_0 -v IPv4"));
    EXPECT_NE(shown.find("Initiator IP Address: 192.0.2.30\nSubnet Mask: 255.255.255.0\nDefault Gateway: 192.0.2.1\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(OutAndStatus(Cmd(k867, "setcli Port_0_59_0_0")).second, 0);
    // Only the flag byte returns to its old value. `want` still contains the two IPv6 addresses,
    // which must survive a set done in IPv4.
    want[kFlags0] = before[kFlags0];
    EXPECT_TRUE(K25Record() == want);
  }
  {
    SCOPED_TRACE("a staged address that does not parse whole in the staged version");
    ASSERT_EQ(OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_0")).second, 0);
    // Changes the version word alone and leaves the IPv4 addresses in place, a mixture that the
    // editor avoids by reloading them.
    const std::string f = EditByHand(file, "IPVersion=IPv4", "IPVersion=IPv6");
    // The entire NVM file is kept for comparison, so a write to any image would be noticed and not
    // just one to the iSCSI record.
    const std::string nvm = readFile(s.dir() + "/state/adapters/K25/nvm.bin");
    const RunResult r = runFendrocli(Cmd(k867, "setcli Port_0_59_0_0"), "");
    EXPECT_EQ(r.out, TextError("Failed, Invalid Parameter", true) + "Usage: set [port identifier]\r\n");
    // The message names the file by the path the program uses, /tmp/..., without the test root in
    // front, and quotes the first key that fails.
    EXPECT_EQ(r.err, "fendrocli: /tmp/ISCSIBootCfg_Port_0_59_0_0: InitiatorIPAddress=192.0.2.30 is not an IPv6 "
                     "address\n");
    EXPECT_TRUE(readFile(s.dir() + "/state/adapters/K25/nvm.bin") == nvm) << "nothing written";
    // The refused file stays as it was, so the user can correct it and try again.
    EXPECT_EQ(readFile(file), f);
  }
}

// The address words an IPv6 port takes: the staging file's sixteen groups and the standard
// texts, each stored as its sixteen bytes; any other word is refused and changes nothing.
TEST(PortIscsiBootTranscript, Ipv6AddressForms) {
  zvsim::Session s;
  const std::string file = s.root("/tmp/ISCSIBootCfg_Port_0_59_0_0");
  // The port must be switched to IPv6 first; in the seeded IPv4 state these words would be refused
  // for their version.
  ASSERT_EQ(OutAndStatus(Cmd(k867, "setgenparamscli Port_0_59_0_0 -v IPv6")).second, 0);
  const std::string doc = "20:01:0D:B8:00:00:00:00:00:00:00:00:00:00:00:07";
  struct Case {
    std::string word;
    std::string shown;  // empty: refused
  };
  const std::vector<Case> cases = {
      {doc, doc},
      {"20:1:d:b8:0:0:0:0:0:0:0:0:0:0:0:7", doc},
      {"2001:db8::7", doc},
      {"2001:0DB8:0000:0000:0000:0000:0000:0007", doc},
      {"2001:db8:0:0:0:0:0:7", doc},
      {"fe80::1", "FE:80:00:00:00:00:00:00:00:00:00:00:00:00:00:01"},
      {"::ffff:192.0.2.1", "00:00:00:00:00:00:00:00:00:00:FF:FF:C0:00:02:01"},
      {"::", "00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00"},
      {"2001:db8::7::1", ""},
      {"1:2:3:4:5:6:7:8:9", ""},
      {"2001:db8::g", ""},
      {"2001:db8::12345", ""},
      {"fe80::1%vmk0", ""},
      {"20:01:0D:B8:00:00:00:00:00:00:00:00:00:00:00", ""},
      {"192.0.2.1", ""},
      {":", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // Read again for every word, because the accepted ones before it have changed the file.
    const std::string before = readFile(file);
    const auto got = OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_0 -a " + c.word));
    if (c.shown.empty()) {
      EXPECT_EQ(got.second, 6);
      EXPECT_EQ(readFile(file), before);
      continue;
    }
    EXPECT_EQ(got.second, 0);
    EXPECT_NE(got.first.find("Initiator IP Address: " + c.shown + "\n"), std::string::npos) << got.first;
    // The file keeps the spelling of the user while the display shows the sixteen groups, so the
    // conversion to bytes has to work again when set reads the file.
    EXPECT_NE(readFile(file).find("\nInitiatorIPAddress=" + c.word + "\n"), std::string::npos) << "staged as typed";
  }
  // Applied: the sixteen bytes in the block, for the initiator and a target alike.
  ASSERT_EQ(OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_0 -a 2001:db8::7")).second, 0);
  ASSERT_EQ(OutAndStatus(Cmd(k867, "settgtparamscli Port_0_59_0_0 0 -a fe80::1")).second, 0);
  ASSERT_EQ(OutAndStatus(Cmd(k867, "setcli Port_0_59_0_0")).second, 0);
  EXPECT_EQ(K25Record().substr(kV6, 16), V6Bytes(doc));
  // A target holds its IPv4 address at offset 40 and its IPv6 address right behind it at 44.
  EXPECT_EQ(K25Record().substr(kTgt0 + 44, 16), V6Bytes("FE:80:00:00:00:00:00:00:00:00:00:00:00:00:00:01"));
  const std::string shown = Out(Cmd(k867, "getcli Port_0_59_0_0"));
  // The short forms that were typed come back as sixteen groups, since the adapter stores bytes
  // and not the text.
  EXPECT_NE(shown.find("Initiator IP Address: " + doc + "\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Target IP Address: FE:80:00:00:00:00:00:00:00:00:00:00:00:00:00:01\n"), std::string::npos)
      << shown;
}

// Changing the boot mode also changes the staged protocol to that of the function which the new
// mode boots. A protocol named by the user, earlier or in the same command, must not be
// overwritten by that.
TEST(PortIscsiBootTranscript, ANamedBootProtocolWinsOverTheBootModeFollowUp) {
  zvsim::Session s;
  // W4's port 0 boots Offload, its NIC function PXE: a change to Non-Offload alone takes the
  // NIC function's protocol, none.
  const std::string mode = "setgenparamscli Port_0_60_0_0 -m Non-Offload";
  // Just the mode is given, so the protocol follows it: the NIC function boots PXE, which counts
  // as no iSCSI boot and shows as None.
  std::string shown = Out(Cmd(k867, mode));
  EXPECT_NE(shown.find("Boot Protocol: None\nBoot Mode: Non-Offload\n"), std::string::npos) << shown;
  EXPECT_EQ(OutAndStatus(Cmd(k867, "setgenparamscli Port_0_60_0_0 -o iSCSI")).second, 0);
  // The staged mode is already Non-Offload: naming it again changes nothing.
  shown = Out(Cmd(k867, mode));
  // The follow-up belongs to a change of mode and not to the option as such. Without this
  // distinction, repeating the command would drop the protocol staged in between.
  EXPECT_NE(shown.find("Boot Protocol: iSCSI\nBoot Mode: Non-Offload\n"), std::string::npos) << shown;
  // A fresh file: the protocol named with the mode change wins.
  unlink(s.root("/tmp/ISCSIBootCfg_Port_0_60_0_0").c_str());
  shown = Out(Cmd(k867, mode + " -o iSCSI"));
  EXPECT_NE(shown.find("Boot Protocol: iSCSI\nBoot Mode: Non-Offload\n"), std::string::npos) << shown;
  EXPECT_NE(readFile(s.root("/tmp/ISCSIBootCfg_Port_0_60_0_0")).find("\nBootProtocol=iSCSI\n"), std::string::npos);
  EXPECT_EQ(OutAndStatus(Cmd(k867, "setcli Port_0_60_0_0")).second, 0);
  zvmtest::Board867 b("W4");
  // Function 0 has no block offset, so its word is at 2960 + 20. In Non-Offload mode the NIC
  // function receives the protocol.
  EXPECT_EQ(b.nvmWord(b.image("NVM_CFG1") + 2960 + 20) & 7, 3u) << "the NIC function boots iSCSI";
}

// The secret has to be in the staging file and on the adapter, and nowhere else: not in the
// display, the debug trace or the log of the prompt.
TEST(PortIscsiBootTranscript, ChapSecretsStayOutOfTracesAndTheLogCopy) {
  zvsim::Session s;
  const std::string file = s.root("/tmp/ISCSIBootCfg_Port_0_59_0_0");
  const std::string log = s.root("/var/tmp/fendrocli.log");
  // Removes an earlier log so that the searches below see the trace of this run alone.
  remove(log.c_str());
  const RunResult r = runFendrocli(Cmd(k867, "setinitparamscli Port_0_59_0_0 -w Secret16chars-ok"), "",
                                   {"DEBUG_LEVEL=255"});
  EXPECT_NE(r.out.find("Initiator Chap Secret: ********\n"), std::string::npos) << r.out;
  EXPECT_NE(readFile(file).find("InitiatorCHAPSecret=Secret16chars-ok\n"), std::string::npos);
  const std::string trace = readFile(log);
  // The key must appear in the trace. Otherwise the next check, that the secret is absent, would
  // also pass on an empty log.
  EXPECT_NE(trace.find("Key=InitiatorCHAPSecret"), std::string::npos);
  EXPECT_EQ(trace.find("Secret16chars-ok"), std::string::npos);
  EXPECT_NE(trace.find("Initiator Chap Secret=********"), std::string::npos);
  // At the prompt the log copy keeps the line with the secret masked.
  const std::string copy = s.root("/tmp/cli.log");
  // The first secret is quoted and contains a blank, so masking has to cover the whole argument
  // and not just its first word. The second uses the long option name.
  AtPrompt({"log /tmp/cli.log", "-t port -b iscsibootcfg867xx settgtparamscli Port_0_59_0_0 0 -W \"tgt secret\"",
            "-t port -b iscsibootcfg867xx settgtparamscli Port_0_59_0_0 1 --chap-secret tgt-secret-1"});
  const std::string kept = readFile(copy);
  EXPECT_NE(kept.find("settgtparamscli Port_0_59_0_0 0 -W ********\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("settgtparamscli Port_0_59_0_0 1 --chap-secret ********\n"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("tgt-secret-1"), std::string::npos);
  // Masking concerns the log copy only; the command itself receives the secret as typed.
  EXPECT_NE(readFile(file).find("BootTarget_1_CHAPSecret=tgt-secret-1\n"), std::string::npos);
  // set writes the secrets and shows them masked; a later edit seeds a file without them.
  const std::string out = Out(Cmd(k867, "setcli Port_0_59_0_0"));
  // Counts asterisks: two frame lines of 52 and two masked secrets of 8 make 120. The secrets are
  // those of the initiator and target 1. The one with the blank was not staged, or there would be
  // 128.
  EXPECT_EQ(std::count(out.begin(), out.end(), '*'), 52 * 2 + 8 * 2) << out;
  EXPECT_EQ(OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_0")).second, 0);
  // The adapter now holds secrets, yet a new file does not list them, so a secret is written to
  // disk only when someone types it.
  EXPECT_EQ(readFile(file).find("CHAPSecret"), std::string::npos);
  zvmtest::Board867 b("K25");
  char secret[17] = {};
  // The field is at 4 + 536 + 792 = 1332 in the image and holds 16 bytes without a terminator. The
  // buffer has a 17th zero byte so that it can be compared as a string.
  b.board().nvmRead(b.image("ISCSI_CFG") + 4 + 536 + 792, secret, 16);
  EXPECT_STREQ(secret, "Secret16chars-ok");
}

// A set that fails leaves the staging file and the adapter record as they were, whether the cause
// is a busy device, a bad identifier or a refused boot mode.
TEST(PortIscsiBootTranscript, SetFailuresKeepTheFileAndAnOffloadPortBoots) {
  zvsim::Session s;
  const std::string file = s.root("/tmp/ISCSIBootCfg_Port_0_59_0_0");
  ASSERT_EQ(OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_0 -a 10.9.9.9")).second, 0);
  const std::string staged = readFile(file);
  const std::string before = K25IscsiCfg();
  {
    SCOPED_TRACE("the diagnostic access is held");
    HoldProgram hold("vmnic30");
    // The holder must report that it has the access before set runs, or the two would race.
    ASSERT_EQ(hold.line(), "status=0");
    // The library's reads wait for the same access: the partition record is not read.
    EXPECT_EQ(OutAndStatus(Cmd(k867, "setcli Port_0_59_0_0")),
              std::make_pair(TextError("Failed, Cfg Read Error", true), 13));
    // Released before the later steps, which read and write the same adapter and would fail in the
    // same way.
    EXPECT_EQ(hold.release(), 0);
  }
  EXPECT_EQ(readFile(file), staged);
  EXPECT_TRUE(K25IscsiCfg() == before);
  // The identifier becomes part of the staging file's name, so one with a slash is refused as a
  // parameter and the existing file is not touched.
  EXPECT_EQ(OutAndStatus(Cmd(k867, "setcli Port_0_59_0_0/x")),
            std::make_pair(TextError("Failed, Invalid Parameter", true) + "Usage: set [port identifier]\r\n", 6));
  EXPECT_EQ(readFile(file), staged);
  // Port 0 is an Offload port (its own boot mode in any letter case): it boots its first
  // partition with the iSCSI capability.
  EditByHand(file, "BootMode=Offload", "BootMode=offload");
  const std::string set = Out(Cmd(k867, "setcli Port_0_59_0_0"));
  EXPECT_NE(set.find("Reboot Required: true\n"), std::string::npos) << set;
  // The hand-written "offload" is accepted in any letter case and shown in the program's own
  // spelling.
  EXPECT_NE(set.find("Boot Mode: Offload\n"), std::string::npos) << set;
  EXPECT_EQ(readFile(file), "");
  // Port 1 is not, and its editor takes no Offload: staged by hand, it is refused.
  const std::string port1 = s.root("/tmp/ISCSIBootCfg_Port_0_59_0_1");
  ASSERT_EQ(OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_1")).second, 0);
  // The editor refuses this value for port 1, so writing it into the file is the way to see that
  // set checks the mode once more by itself.
  const std::string hand = EditByHand(port1, "BootMode=Non-Offload", "BootMode=offload");
  const std::string was = K25IscsiCfg();
  EXPECT_EQ(OutAndStatus(Cmd(k867, "setcli Port_0_59_0_1")),
            std::make_pair(TextError("Failed, Invalid Parameter", true) + "Usage: set [port identifier]\r\n", 6));
  // Both the edited file and the adapter record are unchanged after the refusal.
  EXPECT_EQ(readFile(port1), hand);
  EXPECT_TRUE(K25IscsiCfg() == was);
}

// Three unusual states of K25, prepared by a fault, by stored configuration and by a register. The
// blocks share one session and run in this order, so the staged file of the first is still there
// for the last.
TEST(PortIscsiBootTranscript, PortsAtTheEdges) {
  zvsim::Session s;
  {
    SCOPED_TRACE("a boot-protocol write that fails after the record's");
    ASSERT_EQ(OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_0 -a 10.7.7.7")).second, 0);
    const std::string file = s.root("/tmp/ISCSIBootCfg_Port_0_59_0_0");
    const std::string staged = readFile(file);
    const std::string before = K25IscsiCfg();
    // The rule waits for the second matching operation, so the first write succeeds and the later
    // boot-protocol write is the one that fails.
    s.fault("K25 mfw:begin mcp=0x200000 nth=2");
    EXPECT_EQ(OutAndStatus(Cmd(k867, "setcli Port_0_59_0_0")),
              std::make_pair(TextError("Failed, Cfg Update Error", true), 20));
    EXPECT_EQ(readFile(file), staged) << "the file stays for another try";
    // The comparison includes the check word, so the restored record is complete and not just
    // equal in its fields.
    EXPECT_TRUE(K25IscsiCfg() == before) << "the record written first was put back";
    // The adapter must not show an address from a set that reported failure.
    const std::string shown = Out(Cmd(k867, "getcli Port_0_59_0_0"));
    EXPECT_EQ(shown.find("Initiator IP Address: 10.7.7.7\n"), std::string::npos) << shown;
  }
  {
    SCOPED_TRACE("an Offload port without an iSCSI partition");
    zvmtest::Board867 b("K25");
    // The odd functions belong to port 1. In each of their blocks the eight bits from bit 17 up
    // are set to 1, for function 1 at 2960 + 80 + 44 = 3084, which leaves the port without an
    // iSCSI partition.
    for (unsigned f = 1; f < 16; f += 2) b.setStoredCfg1(2960 + 80 * f + 44, 0xFFu << 17, 0x1u << 17);
    const std::string port1 = s.root("/tmp/ISCSIBootCfg_Port_0_59_0_1");
    ASSERT_EQ(OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_1")).second, 0);
    const std::string f = EditByHand(port1, "BootMode=Non-Offload", "BootMode=Offload");
    const std::string before = K25IscsiCfg();
    // No editor stages Offload for port 1: the set refuses it before anything is read or written.
    EXPECT_EQ(OutAndStatus(Cmd(k867, "setcli Port_0_59_0_1")),
              std::make_pair(TextError("Failed, Invalid Parameter", true) + "Usage: set [port identifier]\r\n", 6));
    EXPECT_TRUE(K25IscsiCfg() == before);
    EXPECT_EQ(readFile(port1), f);
  }
  {
    SCOPED_TRACE("a port that runs at 1G only");
    zvmtest::Board867 b("K25");
    // Changes the configuration in force and not the stored one, so the port turns into a 1G port
    // without any write to the NVM.
    b.setReg(b.runtimeCfg1(560 + 20), 0x01);
    // The editor itself refuses such a port with status 35, even though an address for it was
    // staged earlier in this test.
    EXPECT_EQ(OutAndStatus(Cmd(k867, "setinitparamscli Port_0_59_0_0 -a 10.8.8.8")),
              std::make_pair(TextError("Failed, Feature Not Supported for this port"), 35));
  }
}

}  // namespace
