// Transcripts of the port boot groups on the built-in host: the boot agent (wbabootcfg) of
// both families with its set rules, and the FCoE boot configuration of the 867xx and 864xx
// families through their staging file; XML and text twins, and what set stored.
#include <gtest/gtest.h>
#include <string.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "XmHost.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "board867xx.h"
#include "boot_protocol.h"
#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;

// The usage ends in CR LF while the result text around it ends its lines in LF. Outputs are
// compared as whole strings, so the difference has to stay.
const std::string kGetUsage = "Usage: get [port identifier]\r\n";

// One flag wrapped as a list. The same value can then be handed to XmlInfo and TextInfo as extra
// rows after the message, or printed ahead of the message by the failure helpers.
Fields Reboot(bool value) { return {Bool("Reboot Required", value)}; }

// ---- wbabootcfg

struct Wba {
  // The values are held as the text get prints, numbers included. The tests fill this struct by
  // position, so a member moved or inserted here shifts the values of each initializer without a
  // compile error.
  std::string rom, protocol, strap, prompt, key, timeout, speed, wol, vlanMode, vlanId, retry;
};

// The rows stand in the order the program prints them, and the results are compared as whole
// strings, so order counts. The third member is set on the three rows that hold plain numbers:
// banner timeout, VLAN id and retry count.
Fields WbaFields(const Wba& w) {
  return {{"Option ROM", w.rom},
          {"Boot Protocol", w.protocol},
          {"Boot Strap Type", w.strap},
          {"Hide Setup Prompt", w.prompt},
          {"Setup Key Stroke", w.key},
          {"Banner Message Timeout", w.timeout, true},
          {"Link Speed", w.speed},
          {"Pre-boot Wake on LAN", w.wol},
          {"VLAN Mode", w.vlanMode},
          {"VLANID", w.vlanId, true},
          {"Boot Retry Count", w.retry, true}};
}

// A result; `reboot` adds the flag after the message, as set shows it.
std::string XmlWba(const Wba& w, bool reboot = false) {
  const Fields f = WbaFields(w);
  return XmlInfo("WBABootConfiguration", "Success", "WBABootInfo", "WBABootInfoList", &f,
                 reboot ? Reboot(true) : Fields());
}
std::string TextWba(const Wba& w, bool reboot = false) {
  const Fields f = WbaFields(w);
  return TextInfo("WBABootConfiguration", "Success", "WBABootInfo", "WBABootInfoList", &f,
                  reboot ? Reboot(true) : Fields());
}

// A failure: set shows the flag before the message.
std::string TextWbaError(const std::string& message, bool set, bool reboot = false) {
  // The flag row appears when `set` is true; `reboot` then gives its value and is ignored
  // otherwise. A failure has no list heading after "WBABootInfo: ", so the closing stars follow on
  // the same line. The set-rules test relies on that difference when it looks for the heading.
  std::string s = kStars + "WBABootConfiguration:\n";
  if (set) s += TextFields(Reboot(reboot));
  return s + "Message: " + message + "\nWBABootInfo: " + kStars;
}
// XML twin of the failure: the flag again precedes the message, but the missing boot information
// is shown as an empty list and not as a bare label.
std::string XmlWbaError(const std::string& message, bool set, bool reboot = false) {
  std::string s = kXmlHead + "<structure typeName=\"WBABootConfiguration\">\n";
  if (set) s += XmlFields(Reboot(reboot));
  return s + XmlFields({{"Message", message}}) + "<field name=\"WBABootInfo\">\n<list type=\"structure\">\n" +
         "</list>\n</field>\n</structure>\n" + kXmlTail;
}

// Gives the first row of that name. A missing row yields a text that names it, so a failed
// comparison tells "the row is not there" from "the row is empty".
std::string Row(const Fields& f, const std::string& name) {
  for (const Field& x : f)
    if (x.name == name) return x.value;
  return "(no " + name + ")";
}

TEST(PortBootTranscript, BootAgentOfBothFamilies) {
  zvsim::Session s;
  const std::vector<std::string> wba = {"-t", "port", "-b", "wbabootcfg"};
  const Wba bx2 = {"Enabled", "PXE", "BBS", "Enabled", "Ctrl-B", "5", "10_Gbps", "Disabled", "Disabled", "0", "2"};
  ExpectTwins(wba, "get", {"Port_0_4_0_0"}, XmlWba(bx2), TextWba(bx2));
  // The 867xx family has no boot strap, prompt, key, banner or retry settings; KeenAN on.
  const Wba k25 = {"Enabled", "PXE", "NA", "NA", "NA", "0", "KeenAN", "NA", "Disabled", "0", "0"};
  // The settings this family lacks still have rows: words show NA, while the numeric rows (banner
  // timeout and retry count) show 0.
  ExpectTwins(wba, "get", {"Port_0_59_0_0"}, XmlWba(k25), TextWba(k25));
  // A help word where the port belongs; the usage of getcli only.
  EXPECT_EQ(OutAndStatus({"-t", "port", "-b", "wbabootcfg", "getcli", "help"}),
            std::make_pair(TextWbaError("Failed, Unknown", false) + kGetUsage, 5));
  const std::string help = HelpBanner("port WBA boot cfg") +
                           HelpLine("get", "get Zavren Physical Port WBA Boot Configuration") +
                           HelpLine("set", "Set Zavren Physical Port WBA Boot Configuration") +
                           HelpLine("help", "list of available commands") +
                           HelpLine("getcli", "get Zavren Physical Port WBA Boot Configuration") +
                           HelpLine("setcli", "Set Zavren Physical Port WBA Boot Configuration");
  // At the prompt `getcli ?` answers with the usage alone, whereas the single run above, with the
  // word help, answers the failure, the usage and status 5. `get help` gives the XML failure
  // without any usage, and so does a port that is not found, in text.
  EXPECT_EQ(AtPrompt({"-t port -b wbabootcfg get help", "-t port -b wbabootcfg getcli ?",
                      "-t port -b wbabootcfg setcli ?", "-t port -b wbabootcfg help",
                      "-t port -b wbabootcfg getcli Port_0_99_0_0"}),
            (std::vector<std::string>{XmlWbaError("Failed, Unknown", false), kGetUsage,
                                      "  setcli <port-id> [--option-rom|-o <value>] [--boot-protocol|-p <value>] "
                                      "[--boot-strap-type|-y <value>] [--hide-setup-prompt|-e <value>] "
                                      "[--setup-key-stroke|-k <value>] [--banner-msg-timeout|-n <value>] "
                                      "[--link-speed|-s <value>] [--pre-boot-wol|-w <value>] [--vlan-mode|-m <value>] "
                                      "[--vlan-id|-d <value>] [--boot-retry-count|-c <value>]\r\n",
                                      help,
                                      TextWbaError("Failed, Adapter Not Found", false)}));
}

// Builds one long prompt session out of the table: a setcli line and a getcli line per case. It
// then checks the answers pairwise, the set against the expected message and the get against the
// one row the case names.
TEST(PortBootTranscript, BootAgentSetRules) {
  zvsim::Session s;
  struct Case {
    const char* name;
    std::string port;
    std::vector<std::string> options;
    // Zero stands for an expected success. The loop below only tells zero from nonzero, because a
    // prompt line gives back its text and no exit status; the two runs after the loop compare real
    // statuses.
    int status;
    std::string message;  // of a refusal
    // An empty `row` skips the check of the get, as for the port in PX mode, where the case names
    // no row to look at.
    std::string row, value;  // what a later get shows
  };
  // The cases share one host and run in this order, so expected values build on earlier ones.
  // Banner 0 is stored and shows as 1, and the refused 16 after it must still show 1; VLAN 1023 is
  // stored, and the refused 1024 and abc must still show 1023. Moving or removing a case can break
  // those after it.
  const std::vector<Case> cases = {
      {"older: ROM and banner", "Port_0_4_0_0", {"-o", "Disabled", "-n", "5"}, 0, "", "Option ROM", "Disabled"},
      {"option words and values ignore case", "Port_0_4_0_0", {"--OPTION-ROM", "enabled"}, 0, "", "Option ROM", "Enabled"},
      {"a repeated option is refused", "Port_0_4_0_0", {"-o", "Disabled", "--option-rom", "Disabled"}, 6,
       "Failed, Invalid Parameter", "Option ROM", "Enabled"},
      {"an unknown word is refused", "Port_0_4_0_0", {"-o", "maybe"}, 6, "Failed, Invalid Parameter", "Option ROM",
       "Enabled"},
      {"banner 0 shows as 1", "Port_0_4_0_0", {"-n", "0"}, 0, "", "Banner Message Timeout", "1"},
      {"banner 16 is refused", "Port_0_4_0_0", {"-n", "16"}, 6, "Failed, Invalid Parameter", "Banner Message Timeout", "1"},
      {"VLAN 1023", "Port_0_4_0_0", {"-d", "1023", "-m", "Enabled"}, 0, "", "VLANID", "1023"},
      {"VLAN 1024", "Port_0_4_0_0", {"-d", "1024"}, 6, "Failed, Invalid Parameter", "VLANID", "1023"},
      {"VLAN abc", "Port_0_4_0_0", {"-d", "abc"}, 6, "Failed, Invalid Parameter", "VLANID", "1023"},
      {"strap and key", "Port_0_4_0_0", {"-y", "Int_19h", "-k", "Ctrl-S"}, 0, "", "Boot Strap Type", "Int_19h"},
      {"an unknown strap", "Port_0_4_0_0", {"-y", "Int_20h"}, 6, "Failed, Invalid Parameter", "Boot Strap Type",
       "Int_19h"},
      {"FCoE on the FCoE port", "Port_0_4_0_1", {"-p", "FCoE"}, 0, "", "Boot Protocol", "FCoE"},
      {"iSCSI without an iSCSI device", "Port_0_4_0_1", {"-p", "iSCSI"}, 22, "Failed, Storage Function Not Found",
       "Boot Protocol", "FCoE"},
      {"SFP single PHY: Auto_Neg refused", "Port_0_4_0_0", {"-s", "Auto_Neg"}, 4, "Failed, Parameter Not Supported",
       "Link Speed", "10_Gbps"},
      {"7412: storage boot refused", "Port_0_3_0_0", {"-p", "FCoE"}, 6, "Failed, Invalid Parameter", "Boot Protocol", "PXE"},
      {"7412: Auto_Neg", "Port_0_3_0_0", {"-s", "Auto_Neg", "-c", "3"}, 0, "", "Boot Retry Count", "3"},
      {"7412: a retry count beyond its three bits", "Port_0_3_0_0", {"-c", "8"}, 6, "Failed, Invalid Parameter",
       "Boot Retry Count", "3"},
      {"PX mode", "Port_0_8_0_0", {"-o", "Enabled"}, 40, "Failed, Feature Not supported in PX config", "", ""},
      {"867xx: no boot strap", "Port_0_59_0_0", {"-y", "BBS"}, 4, "Failed, Parameter Not Supported", "Boot Strap Type", "NA"},
      {"867xx: no retry count", "Port_0_59_0_0", {"-c", "1"}, 4, "Failed, Parameter Not Supported", "Boot Retry Count", "0"},
      {"867xx: iSCSI is iBFT", "Port_0_59_0_0", {"-p", "iSCSI"}, 4, "Failed, Parameter Not Supported", "Boot Protocol", "PXE"},
      {"867xx: an unlisted speed", "Port_0_59_0_0", {"-s", "5_Gbps"}, 4, "Failed, Parameter Not Supported", "Link Speed",
       "KeenAN"},
      {"867xx: iBFT", "Port_0_59_0_1", {"-p", "iBFT"}, 0, "", "Boot Protocol", "iBFT"},
      {"867xx: a speed beyond the board", "Port_0_59_0_1", {"-s", "100_Gbps"}, 4, "Failed, Parameter Not Supported",
       "Link Speed", "Auto_Neg"},
  };
  // Each set and the get after it at one prompt.
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    std::string line = "-t port -b wbabootcfg setcli " + c.port;
    for (const std::string& o : c.options) line += " " + o;
    lines.push_back(line);
    lines.push_back("-t port -b wbabootcfg getcli " + c.port);
  }
  const std::vector<std::string> outs = AtPrompt(lines);
  // The loop indexes outs[2 * i] and outs[2 * i + 1]. This has to stop the test when an answer is
  // missing, or the loop would read past the end and pair sets with the wrong gets.
  ASSERT_EQ(outs.size(), lines.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string& set = outs[2 * i];
    if (c.status != 0)
      EXPECT_EQ(set, TextWbaError(c.message, true));
    else
      EXPECT_EQ(set.find(kStars + "WBABootConfiguration:\nMessage: Success\nReboot Required: true\n"), 0u) << set;
    if (c.row.empty()) continue;
    std::string get = outs[2 * i + 1];
    // The label and the list heading share a line in a successful get. Erasing the 13 characters
    // of the label leaves "WBABootInfoList:" at the start of its line for ParseText. A failed get
    // has stars after the label, is not matched here and stays as it is.
    const size_t at = get.find("WBABootInfo: WBABootInfoList:\n");
    if (at != std::string::npos) get.erase(at, strlen("WBABootInfo: "));
    const std::vector<Fields> rows = ParseText(get, "WBABootInfoList");
    // With no parsed row the comparison sees "(none)", which keeps rows[0] from being read on an
    // empty vector and makes the failure readable.
    EXPECT_EQ(rows.empty() ? "(none)" : Row(rows[0], c.row), c.value);
  }
  // The statuses of a refusal and of a write that failed.
  EXPECT_EQ(OutAndStatus({"-t", "port", "-b", "wbabootcfg", "setcli", "Port_0_59_0_0", "-k", "Ctrl-S"}).second, 4);
  EXPECT_EQ(OutAndStatus({"-t", "port", "-b", "wbabootcfg", "set", "Port_0_4_0_0", "-d", "4096"}),
            std::make_pair(XmlWbaError("Failed, Invalid Parameter", true), 6));
}

// The boot protocol of K25's function 3b:00.<fn> (port 0's record).
U32 K25Protocol(U32 fn, int set = -1) { return BootProtocolOf(0x3b, 0, (int)fn, set); }

TEST(PortBootTranscript, BootAgentOfAKeenAnPortWithStoragePartitions) {
  zvsim::Session s;
  // The second argument stores a protocol, here 4, before the value is returned; without it the
  // call just reads. The partition has to boot beforehand, or the 0 expected after the set would
  // prove nothing.
  ASSERT_EQ(K25Protocol(2, 4), 4u) << "the iSCSI partition of port 0 boots";
  const Wba k25 = {"Enabled", "PXE", "NA", "NA", "NA", "0", "25_Gbps", "NA", "Enabled", "100", "0"};
  const std::vector<std::string> set = {"-t", "port", "-b", "wbabootcfg", "setcli", "Port_0_59_0_0",
                                        "-p", "PXE", "-s", "25_Gbps", "-m", "Enabled", "-d", "100"};
  // The answer to set carries the new values and the reboot flag. The later get must print the
  // same values without the flag, hence the same `k25` for both.
  EXPECT_EQ(OutAndStatus(set), std::make_pair(TextWba(k25, true), 0));
  EXPECT_EQ(K25Protocol(2), 0u) << "the storage partition no longer boots";
  const std::string links = Out({"-t", "port", "-s", "linkSettings", "getcli", "Port_0_59_0_0"});
  // A fixed speed and KeenAN exclude each other on this port: choosing 25_Gbps in the boot agent
  // must turn the mode in the link settings group to advanced, and the row checked next must show
  // the same speed as 25G.
  EXPECT_NE(links.find("Name: KeenAN\nDescription: KeenAN(TM) Mode\nSupported Values: KeenAN,Advanced_Link_Settings\n"
                       "Current Value: Advanced_Link_Settings\n"),
            std::string::npos)
      << links;
  EXPECT_NE(links.find("Name: NVM\nDescription: NVM Speed\nSupported Values: AutoNeg,10G,25G\nCurrent Value: 25G\n"),
            std::string::npos)
      << links;
  EXPECT_EQ(Out({"-t", "port", "-b", "wbabootcfg", "getcli", "Port_0_59_0_0"}), TextWba(k25));
  // KeenAN again: the link settings follow, and the XML twin says so.
  const Wba keen = {"Enabled", "PXE", "NA", "NA", "NA", "0", "KeenAN", "NA", "Enabled", "100", "0"};
  // Only the speed is given, so VLAN mode Enabled and id 100 from the first set must survive.
  EXPECT_EQ(Out({"-t", "port", "-b", "wbabootcfg", "set", "Port_0_59_0_0", "-s", "KeenAN"}), XmlWba(keen, true));
  EXPECT_EQ(Out({"-t", "port", "-b", "wbabootcfg", "getcli", "Port_0_59_0_0"}), TextWba(keen));
}

// After port 0's boot record is written (its NVM_CFG1 then at 0x1a000), the iSCSI partition's
// record is written: its put-file, or its read of NVM_CFG1, failing leaves that partition
// booting. The set fails, puts the boot record back and writes no link settings: the port
// keeps its KeenAN mode and needs no reboot.
TEST(PortBootTranscript, AStoragePartitionThatCannotBeSwitchedOffFailsTheSetWithTheOldRecords) {
  // Both rules let the first matching request through and fail the second. In the first rule,
  // request 1 is the write of the boot record and request 2 that of the partition's record. The
  // second rule counts reads at 0x1a000, the place NVM_CFG1 has after the first write, so it
  // depends on where the image moves.
  const char* const rules[] = {"vmnic30 cb23:0x10000 rv=1 nth=2", "vmnic30 cb23:0x50000@param_offset=0x1a000 rv=1 nth=2"};
  for (const char* rule : rules) {
    SCOPED_TRACE(rule);
    // A new session per rule gives the second rule an untouched host and starts its request count
    // at zero.
    zvsim::Session s;
    const U32 protocol = K25Protocol(2);
    ASSERT_NE(protocol, 0u) << "the iSCSI partition of port 0 boots";
    const std::vector<std::string> get = {"-t", "port", "-b", "wbabootcfg", "getcli", "Port_0_59_0_0"};
    const std::string before = Out(get);
    ASSERT_NE(before.find("Link Speed: KeenAN\n"), std::string::npos) << before;
    s.fault(rule);
    // Marked after the first get and right before the set, so the journal slices below hold
    // nothing but the requests of that one set.
    const uint64_t m = s.journal().mark();
    EXPECT_EQ(OutAndStatus({"-t", "port", "-b", "wbabootcfg", "setcli", "Port_0_59_0_0", "-s", "25_Gbps"}),
              std::make_pair(TextWbaError("Failed, Cfg Update Error", true, false), 20));
    EXPECT_FALSE(s.journal().since(m).where("if=vmnic30", "rv=1").empty()) << "the request failed";
    // The link settings must come last in the set: had they been written before the partition
    // failed, this slice would hold an mfw:opt request that the put-back of the boot record does
    // not undo.
    EXPECT_TRUE(s.journal().since(m).where("if=vmnic30", "op=mfw:opt").empty()) << "no link-settings write";
    s.clearFaults();
    // The partition must keep the very protocol it had, and the get must match to the byte, which
    // covers the boot record, the speed row and the KeenAN mode at once.
    EXPECT_EQ(K25Protocol(2), protocol);
    EXPECT_EQ(Out(get), before);
  }
}

// The partition's write failing and then the boot record's put-back: the answer says the
// NVRAM is partly written, with the reboot it needs.
TEST(PortBootTranscript, AFailedPutBackOfTheBootRecordSaysTheNvramIsPartlyWritten) {
  zvsim::Session s;
  // Put-files on vmnic30 count as 1 for the boot record, 2 for the partition's record and 3 for
  // the put-back. Failing 2 alone is the case of the test above, with status 20 and no reboot;
  // failing 3 as well gives status 52 and a reboot flag of true.
  s.fault("vmnic30 cb23:0x10000 rv=1 nth=2");
  s.fault("vmnic30 cb23:0x10000 rv=1 nth=3");
  EXPECT_EQ(OutAndStatus({"-t", "port", "-b", "wbabootcfg", "setcli", "Port_0_59_0_0", "-s", "25_Gbps"}),
            std::make_pair(TextWbaError("Failed, Cfg Update Error, NVRAM Partly Written", true, true), 52));
  s.clearFaults();
  const std::string shown = Out({"-t", "port", "-b", "wbabootcfg", "getcli", "Port_0_59_0_0"});
  EXPECT_NE(shown.find("Link Speed: 25_Gbps\n"), std::string::npos) << "the boot record stays new: " << shown;
}

// Declared ahead because the tests here compare NVM images, while the definition stands with the
// FCoE helpers further down.
std::string Bytes(const std::string& adapter, uint32_t at, uint32_t len);

// K1P's ports take their KeenAN capability from the management firmware version, read from
// NVM offset 0. That read failing is no "no KeenAN": the boot agent's get and every set fail
// with the read error, the set before anything is written, and the link settings group with
// its list error.
TEST(PortBootTranscript, AnUnreadableKeenAnSupportFailsGetAndSet) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("npar-867xx-edges.conf"));
  const std::string rule = "K1P cb23:0x50000@param_offset=0x0 rv=1 nth=1";
  const std::vector<std::string> get = {"-t", "port", "-b", "wbabootcfg", "getcli", "Port_0_97_0_0"};
  // Kept for the last line of the test, which reads the port again after all the failed commands
  // and expects the same text.
  const std::string before = Out(get);
  ASSERT_NE(before.find("Link Speed: KeenAN\n"), std::string::npos) << before;
  // An image of the first 1 MiB (1 << 20 bytes) to compare after each failed set. The comparisons
  // use EXPECT_TRUE on ==, since EXPECT_EQ would print both images on a mismatch.
  const std::string nvm = Bytes("K1P", 0, 1u << 20);
  s.fault(rule);
  EXPECT_EQ(OutAndStatus(get), std::make_pair(TextWbaError("Failed, Cfg Read Error", false), 13));
  // Three kinds of set: one that leaves KeenAN, one that asks for it and one that gives no speed.
  // The capability matters to all of them, so even `-p PXE` has to fail. The first element names
  // its type because the braces alone would not let the loop deduce one.
  for (const std::vector<std::string>& options : {std::vector<std::string>{"-s", "25_Gbps"}, {"-s", "KeenAN"}, {"-p", "PXE"}}) {
    SCOPED_TRACE(options[1]);
    // The rule hits the first matching read only, so it is cleared and planted again before each
    // command; otherwise the count would have moved on and the command would meet no failure.
    s.clearFaults();
    s.fault(rule);
    std::vector<std::string> set = {"-t", "port", "-b", "wbabootcfg", "setcli", "Port_0_97_0_0"};
    set.insert(set.end(), options.begin(), options.end());
    EXPECT_EQ(OutAndStatus(set), std::make_pair(TextWbaError("Failed, Cfg Read Error", true, false), 13));
    EXPECT_TRUE(Bytes("K1P", 0, 1u << 20) == nvm) << "the NVM changed";
  }
  // The link settings group likewise: no list that leaves the KeenAN row out.
  for (const std::vector<std::string>& w :
       {std::vector<std::string>{"getcli", "Port_0_97_0_0"}, {"setcli", "Port_0_97_0_0", "RoCE", "3"}}) {
    SCOPED_TRACE(w[0]);
    s.clearFaults();
    s.fault(rule);
    std::vector<std::string> words = {"-t", "port", "-s", "linkSettings"};
    words.insert(words.end(), w.begin(), w.end());
    const auto got = OutAndStatus(words);
    // Reading and writing the link settings give the same status and message here, because the
    // failure lies in building the list that both start from.
    EXPECT_EQ(got.second, 39);
    EXPECT_NE(got.first.find("Message: Failed, Link Settings Adv Params Error\n"), std::string::npos) << got.first;
    EXPECT_TRUE(Bytes("K1P", 0, 1u << 20) == nvm) << "the NVM changed";
  }
  // Port information: the link settings rows say the capability is unknown, not absent.
  const std::vector<std::string> info = {"-t", "port", "-s", "info", "getcli", "Port_0_97_0_0"};
  // First a run without the fault, as a control: this port must not show NA when its capability
  // can be read. The faulted run after it must then say Unknown.
  s.clearFaults();
  const std::string shown = Out(info);
  EXPECT_EQ(shown.find("Link Settings: NA\n"), std::string::npos) << shown;
  s.fault(rule);
  const std::string unread = Out(info);
  EXPECT_NE(unread.find("Link Settings: Unknown\n"), std::string::npos) << unread;
  // Looks for NA in whichever row stands directly before the one starting with "Link Settings
  // Speed", without spelling that row's name.
  EXPECT_EQ(unread.find(": NA\nLink Settings Speed"), std::string::npos) << unread;
  s.clearFaults();
  EXPECT_EQ(Out(get), before);
}

// A set without a speed answers the KeenAN mode the port keeps, as get shows it.
TEST(PortBootTranscript, ASetWithoutASpeedShowsTheKeenAnModeItLeaves) {
  zvsim::Session s;
  const std::vector<std::string> get = {"-t", "port", "-b", "wbabootcfg", "getcli", "Port_0_59_0_0"};
  const std::string before = Out(get);
  ASSERT_NE(before.find("Link Speed: KeenAN\n"), std::string::npos) << before;
  // The port already boots PXE on the built-in host, so this set changes no shown value: its
  // answer must report KeenAN although no speed was given, and the get afterwards must equal the
  // one before.
  const std::string out = Out({"-t", "port", "-b", "wbabootcfg", "setcli", "Port_0_59_0_0", "-p", "PXE"});
  EXPECT_NE(out.find("Message: Success\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Link Speed: KeenAN\n"), std::string::npos) << out;
  EXPECT_EQ(Out(get), before);
}

// On a KiteP port, whose stored FEC negotiation mode is none its board offers, a speed sets
// the boot agent and the link settings both.
TEST(PortBootTranscript, ASpeedOnAKitePPortSetsTheLinkSettingsToo) {
  zvsim::Session s;
  for (const std::string port : {"Port_0_61_0_0", "Port_0_61_0_1"}) {
    SCOPED_TRACE(port);
    const std::string out = Out({"-t", "port", "-b", "wbabootcfg", "setcli", port, "-s", "25_Gbps"});
    EXPECT_NE(out.find("Message: Success\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Reboot Required: true\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Link Speed: 25_Gbps\n"), std::string::npos) << out;
    const std::string shown = Out({"-t", "port", "-b", "wbabootcfg", "getcli", port});
    EXPECT_NE(shown.find("Link Speed: 25_Gbps\n"), std::string::npos) << shown;
    // The boot agent's own get already shows the speed. The link settings group is asked
    // separately to see that the KeenAN mode was switched off there too, and not just in the boot
    // record.
    const std::string links = Out({"-t", "port", "-s", "linkSettings", "getcli", port});
    EXPECT_NE(links.find("Name: KeenAN\nDescription: KeenAN(TM) Mode\nSupported Values: KeenAN,Advanced_Link_Settings\n"
                         "Current Value: Advanced_Link_Settings\n"),
              std::string::npos)
        << links;
  }
}

std::string Bytes(const std::string& adapter, uint32_t at, uint32_t len);

// Port 1 of K25 has no auxiliary power, so its Wake on LAN is refused. Every NVM read of
// its NIC function failing in turn (the boot record's, then the partition record's) fails
// the set with the read error and writes nothing; past the last one the refusal is back.
TEST(PortBootTranscript, AFailedReadOfPort1sRecordsFailsTheWakeOnLanSet) {
  zvsim::Session s;
  const std::vector<std::string> set = {"-t", "port", "-b", "wbabootcfg", "setcli", "Port_0_59_0_1", "-w", "Enabled"};
  const std::string refused = TextWbaError("Failed, Parameter Not Supported", true);
  // The answer without any fault is the baseline. The loop expects it again once the failing read
  // lies beyond the last one the command makes.
  ASSERT_EQ(Out(set), refused);
  const std::string nvm = Bytes("K25", 0, 1u << 20);
  int failed = 0;
  // Fails read 1, then read 2 and so on, one per pass, until a pass in which no read fails. If the
  // command made 9 reads, passes 1 to 9 would end in the read error, pass 10 would show the
  // refusal and leave the loop with `failed` at 9. The bound of 40 merely ends the loop if that
  // pass does not come.
  for (int n = 1; n <= 40; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    s.fault("vmnic31 cb23:0x50000 rv=1 nth=" + std::to_string(n));
    const uint64_t m = s.journal().mark();
    const std::string out = Out(set);
    // Whether the fault struck is taken from the journal and not from the answer, so the answer
    // can be judged against it: a read that failed but still led to the refusal is caught.
    const bool fired = !s.journal().since(m).where("if=vmnic31", "rv=1").empty();
    s.clearFaults();
    EXPECT_EQ(out, fired ? TextWbaError("Failed, Cfg Read Error", true) : refused);
    EXPECT_TRUE(Bytes("K25", 0, 1u << 20) == nvm) << "the NVM changed";
    if (!fired) break;
    ++failed;
  }
  // The partition record is read after the seven reads of the boot record.
  EXPECT_GT(failed, 7);
}

// ---- fcoebootcfg867xx and fcoebootcfg

std::string Bytes(const std::string& adapter, uint32_t at, uint32_t len) {
  // The image passes through one scratch file that the next call writes again, so the result is
  // returned as a string and not as a path.
  const std::string out = rootPath("/nvm.out");
  EXPECT_EQ(runZvsimCtl({"nvm", "read", adapter, std::to_string(at), std::to_string(len), out}), 0);
  return readFile(out);
}

// Where two byte strings part: empty when equal.
std::string Difference(const std::string& got, const std::string& want) {
  // Returning a short text keeps a mismatch of several kilobytes readable. The scan stops at the
  // first unequal byte or at the end of the shorter string, where the missing byte prints as 00:
  // "ab" against "abc" gives sizes 2/3, first difference at 2, 00, want 63.
  if (got == want) return "";
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  char t[96];
  // The casts to unsigned char matter: a plain char may be signed, and 0x9a would then print as
  // ffffff9a.
  snprintf(t, sizeof t, "sizes %zu/%zu, first difference at %zu: %02x, want %02x", got.size(), want.size(), i,
           i < got.size() ? (unsigned char)got[i] : 0, i < want.size() ? (unsigned char)want[i] : 0);
  return t;
}

// Copies the word in the machine's own byte order and works at unaligned offsets. The caller must
// keep at + 4 within the string, as nothing is checked here.
void PutWord(std::string& b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }
uint32_t Word(const std::string& b, size_t at) {
  uint32_t v;
  memcpy(&v, &b[at], 4);
  return v;
}

struct Target {
  std::string connect, wwn, lun;
};

// A target's number is its index in the vector, so the position decides which one is meant. The
// result has the nested shape of the output: one list with a single row of general parameters and
// one list with a row per target.
Fields FCoEFields(const Fields& general, const std::vector<Target>& targets) {
  std::vector<Fields> rows;
  for (size_t n = 0; n < targets.size(); ++n)
    rows.push_back({Number("Target Number", std::to_string(n)), {"Connect", targets[n].connect},
                    {"Port WWN", targets[n].wwn}, Number("Boot LUN", targets[n].lun)});
  return {StructListField("General Parameters", "GeneralParametersList", {general}),
          StructListField("Boot Targets", "BootTargetList", rows)};
}

std::string XmlFCoE(const Fields& f, bool reboot = false) {
  return XmlInfo("FCoEBootConfiguration", "Success", "FCOEBootInfo", "FCOEBootInfoList", &f,
                 reboot ? Reboot(true) : Fields());
}
std::string TextFCoE(const Fields& f, bool reboot = false) {
  return TextInfo("FCoEBootConfiguration", "Success", "FCOEBootInfo", "FCOEBootInfoList", &f,
                  reboot ? Reboot(true) : Fields());
}
// Same shape as the boot agent's text failure: the flag row comes first and only for set, and the
// stars directly follow the empty label.
std::string TextFCoEError(const std::string& message, bool set, bool reboot = false) {
  std::string s = kStars + "FCoEBootConfiguration:\n";
  if (set) s += TextFields(Reboot(reboot));
  return s + "Message: " + message + "\nFCOEBootInfo: " + kStars;
}

const std::string kNoWwn = "00-00-00-00-00-00-00-00";

// Just the two values that the staging test tells apart are parameters; both retry counts stay at
// 3 throughout it.
Fields K25General(const std::string& protocol, const std::string& vlan) {
  return {{"Boot Protocol", protocol}, Number("Fip Vlan", vlan), Number("Target Login Retry Count", "3"),
          Number("Fabric Login Retry Count", "3")};
}

// Eight targets of which only number 0 is enabled. Tests take a copy and change one entry to
// describe a staged state.
std::vector<Target> K25Targets() {
  std::vector<Target> t(8, Target{"Disabled", kNoWwn, "0"});
  t[0] = {"Enabled", "50-06-01-60-3B-20-00-01", "0"};
  return t;
}

// The stored FCOE_CFG record of the built-in K25 (a write moves the image).
std::string K25FcoeCfg() { return Bytes("K25", zvmtest::Board867("K25").image("FCOE_CFG"), 8196); }

TEST(PortBootTranscript, FCoEBootOf867xxThroughItsStagingFile) {
  zvsim::Session s;
  const std::vector<std::string> g = {"-t", "port", "-b", "fcoebootcfg867xx"};
  const Fields now = FCoEFields(K25General("FCOE", "1002"), K25Targets());
  ExpectTwins(g, "get", {"Port_0_59_0_1"}, XmlFCoE(now), TextFCoE(now));
  // Three different refusals: a port without an FCoE function, one that does not support the
  // feature, and a port of the other family, which this group reports as an adapter it cannot
  // find.
  EXPECT_EQ(AtPrompt({"-t port -b fcoebootcfg867xx getcli Port_0_59_0_0",
                      "-t port -b fcoebootcfg867xx getcli Port_0_66_0_2",
                      "-t port -b fcoebootcfg867xx getcli Port_0_4_0_0"}),
            (std::vector<std::string>{TextFCoEError("Failed, Function Not Found", false),
                                      TextFCoEError("Failed, Feature Not Supported on this port", false),
                                      TextFCoEError("Failed, Adapter Not Found", false)}));
  const std::string before = K25FcoeCfg();
  // 8196 is 4 + 4 * 2048: a leading word followed by blocks of 2048 bytes. The offsets patched
  // further down rely on this size.
  ASSERT_EQ(before.size(), 8196u);

  const std::string file = s.root("/tmp/FCoEBootCfg_Port_0_59_0_1");
  // A refused value stages nothing, not even the file.
  EXPECT_EQ(OutAndStatus({"-t", "port", "-b", "fcoebootcfg867xx", "setgenparamscli", "Port_0_59_0_1", "-v", "4095"}),
            std::make_pair(TextFCoEError("Failed, Invalid Parameter", false) +
                               "Usage: setgenparamscli [port identifier]\r\n",
                           6));
  EXPECT_EQ(access(file.c_str(), F_OK), -1);
  std::string seeded;
  {
    SCOPED_TRACE("the first edit seeds the file");
    const Fields staged = FCoEFields(K25General("FCOE", "100"), K25Targets());
    // The word fcoe is taken in lower case and shown as FCOE. The answer describes the staged
    // state, with VLAN 100, while the stored record still holds 1002 until setcli runs.
    ExpectTwins(g, "setgenparams", {"Port_0_59_0_1", "-o", "fcoe", "-v", "100"}, XmlFCoE(staged),
                TextFCoE(staged));
    seeded = readFile(file);
    // One edit writes the full configuration into the file, the untouched values being filled from
    // the stored record. The keys are in alphabetical order, which is why a target's LUN precedes
    // its Connect and WWN lines, and FipVlan stands between the two retry counts.
    std::string want = "BootProtocol=FCOE\n";
    for (int n = 0; n < 8; ++n) {
      const Target t = K25Targets()[n];
      const std::string k = "BootTarget_" + std::to_string(n) + "_";
      want += k + "BootLUN=" + t.lun + "\n" + k + "Connect=" + t.connect + "\n" + k + "PortWWN=" + t.wwn + "\n";
    }
    want += "FabricLoginRetryCount=3\nFipVlan=100\nTargetLoginRetryCount=3\n";
    EXPECT_EQ(seeded, want);
  }
  {
    SCOPED_TRACE("a target");
    std::vector<Target> t = K25Targets();
    // The WWN is typed with a small "9a" and must be stored and shown as "9A". VLAN 100 from the
    // first edit is still expected, since edits add up in the file.
    t[3] = {"Enabled", "21-00-00-12-34-56-78-9A", "5"};
    const Fields staged = FCoEFields(K25General("FCOE", "100"), t);
    EXPECT_EQ(Out({"-t", "port", "-b", "fcoebootcfg867xx", "settgtparamscli", "Port_0_59_0_1", "3", "-c", "enabled",
                   "-p", "21-00-00-12-34-56-78-9a", "-l", "5"}),
              TextFCoE(staged));
    const std::string tgtUsage = "Usage: settgtparamscli [port identifier]\r\n";
    // Target numbers run from 0 to 7, so 8 is an invalid parameter, while leaving the number out
    // is a parameter error. The malformed port id fails in set, so its answer has the flag row,
    // and its usage says set although setcli was typed.
    EXPECT_EQ(AtPrompt({"-t port -b fcoebootcfg867xx settgtparamscli Port_0_59_0_1 8 -c enabled",
                        "-t port -b fcoebootcfg867xx settgtparamscli Port_0_59_0_1",
                        "-t port -b fcoebootcfg867xx setcli Port_0_59_0_1/x"}),
              (std::vector<std::string>{TextFCoEError("Failed, Invalid Parameter", false) + tgtUsage,
                                        TextFCoEError("Failed, Parameter Error", false) + tgtUsage,
                                        TextFCoEError("Failed, Invalid Parameter", true) +
                                            "Usage: set [port identifier]\r\n"}));
    // Gives the NIC function a boot protocol first, so that the 0 read after the set shows that
    // the set switched it off.
    ASSERT_EQ(K25Protocol(1, 1), 1u) << "port 1's NIC function boots PXE";

    EXPECT_EQ(OutAndStatus({"-t", "port", "-b", "fcoebootcfg867xx", "setcli", "Port_0_59_0_1"}),
              std::make_pair(TextFCoE(staged, true), 0));
  }
  EXPECT_EQ(readFile(file), "") << "set removes the file";
  // Only the staged fields of port 1's block changed; every other byte went back.
  std::string want = before;
  // The block of port 1 follows the leading word and one block of 2048 bytes, so it starts at
  // 2052.
  const size_t blk = 4 + 2048;
  // The VLAN fills the low 12 bits of its word. They are cleared first because OR alone would mix
  // 100 into the old 1002; the upper 20 bits must come back unchanged.
  PutWord(want, blk + 164, (Word(before, blk + 164) & ~0xFFFu) | 100);
  // Targets are 128 bytes apart from offset 292 of the block, so target 3 begins at 2052 + 292 +
  // 384 = 2728. Bit 0 of its first word enables it, the WWN takes bytes 4 to 11 in printed order,
  // and the LUN is the word at 12.
  const size_t t3 = blk + 292 + 128 * 3;
  PutWord(want, t3, Word(before, t3) | 1);
  const unsigned char wwn[8] = {0x21, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
  memcpy(&want[t3 + 4], wwn, 8);
  PutWord(want, t3 + 12, 5);
  EXPECT_EQ(Difference(K25FcoeCfg(), want), "");
  EXPECT_EQ(K25Protocol(3), 5u) << "the FCoE function boots FCoE";
  EXPECT_EQ(K25Protocol(1), 0u) << "port 1's NIC function no longer boots";
  // The successful set consumed the staging file, so a second one has nothing to apply and ends in
  // a file error, not in a repeated write.
  EXPECT_EQ(OutAndStatus({"-t", "port", "-b", "fcoebootcfg867xx", "setcli", "Port_0_59_0_1"}),
            std::make_pair(TextFCoEError("Failed, File Error", true), 19));
  // The boot protocol's write fails after the record's: the record goes back as it was, and
  // the file stays for another try.
  Out({"-t", "port", "-b", "fcoebootcfg867xx", "setgenparamscli", "Port_0_59_0_1", "-v", "7"});
  const std::string written = K25FcoeCfg();
  // On this set the first begin belongs to the FCOE_CFG record and the second to the boot
  // protocol. `written` is therefore the state after the earlier successful set, and VLAN 7 must
  // not remain in it.
  s.fault("K25 mfw:begin mcp=0x200000 nth=2");
  EXPECT_EQ(OutAndStatus({"-t", "port", "-b", "fcoebootcfg867xx", "setcli", "Port_0_59_0_1"}),
            std::make_pair(TextFCoEError("Failed, Cfg Update Error", true), 20));
  EXPECT_EQ(Difference(K25FcoeCfg(), written), "") << "put back";
  EXPECT_NE(readFile(file), "");
}

// BX2's FCoE boot blocks, stored with big-endian words and a CRC.
const uint32_t kBx2Blocks[4] = {0xf000, 0x10000, 0x13000, 0x14000};

// Turns each 32-bit word around: 01 02 03 04 becomes 04 03 02 01. Applying it twice gives the
// input back, so the test uses it both to read and to store a block. A tail shorter than four
// bytes is left alone.
std::string Reversed(std::string b) {
  for (size_t i = 0; i + 4 <= b.size(); i += 4) std::swap(b[i], b[i + 3]), std::swap(b[i + 1], b[i + 2]);
  return b;
}

// The common reflected CRC-32, as in zlib: it starts from all ones, takes the low bit first and
// inverts the result. The nine characters "123456789" give 0xCBF43926.
uint32_t Crc32(const std::string& d) {
  uint32_t r = 0xFFFFFFFFu;
  for (unsigned char c : d) {
    r ^= c;
    for (int k = 0; k < 8; ++k) r = r & 1 ? 0xEDB88320u ^ (r >> 1) : r >> 1;
  }
  return ~r;
}

TEST(PortBootTranscript, FCoEBootOf864xxThroughItsStagingFile) {
  zvsim::Session s;
  std::vector<std::string> before;
  // All four blocks are saved, not just the one to be changed, so that a write into a wrong block
  // shows up at the end.
  for (uint32_t at : kBx2Blocks) before.push_back(Bytes("BX2", at, 1024));
  const std::vector<std::string> g = {"-t", "port", "-b", "fcoebootcfg"};
  std::vector<Target> t(8);
  for (int n = 0; n < 8; ++n) t[n] = {n == 0 ? "Enabled" : "Disabled", "", std::to_string(n)};
  auto general = [](const std::string& boot, const std::string& delay) {
    return Fields{{"Boot To Fcoe Target", boot},        {"Target As First HDD", "Disabled"},
                  Number("Link Up Delay Time", delay),  Number("Lun Busy Retry Count", "3"),
                  Number("Fabric Discovery Timeout", "4"), {"Fcoe Hba Boot Mode", "Disabled"}};
  };
  // Which block is port 1's shows in its WWNs.
  const std::string get = Out({"-t", "port", "-b", "fcoebootcfg", "getcli", "Port_0_4_0_1"});
  const size_t w = get.find("Port WWN: 50-06-01-60-04-20-0");
  ASSERT_NE(w, std::string::npos) << get;
  // The digit after the common prefix is the index into kBx2Blocks. It is checked to lie in 0 to 3
  // before the expected WWNs, and later the block to patch, are derived from it.
  const int k = get[w + strlen("Port WWN: 50-06-01-60-04-20-0")] - '0';
  ASSERT_TRUE(k >= 0 && k < 4);
  for (int n = 0; n < 8; ++n) t[n].wwn = "50-06-01-60-04-20-0" + std::to_string(k) + "-0" + std::to_string(n);
  const Fields now = FCoEFields(general("Enabled", "5"), t);
  ExpectTwins(g, "get", {"Port_0_4_0_1"}, XmlFCoE(now), TextFCoE(now));

  const Fields staged = FCoEFields(general("One Time Disabled", "44"), t);
  EXPECT_EQ(Out({"-t", "port", "-b", "fcoebootcfg", "setgenparamscli", "Port_0_4_0_1", "-o", "onetimedisabled", "-u",
                 "44"}),
            TextFCoE(staged));
  const std::string file = readFile(s.root("/tmp/FCoEBootCfg_Port_0_4_0_1"));
  // Eight targets with three lines each and six general parameters make 24 + 6 = 30 lines.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 30);
  EXPECT_EQ(file.substr(0, file.find('\n')), "BootTarget_0_BootLUN=0");
  // The mode typed as onetimedisabled is kept in the file as OneTimeDisabled but shown as "One
  // Time Disabled". The BootTarget lines precede BootToFCoETarget because the keys are sorted and
  // "a" comes before "o".
  EXPECT_NE(file.find("BootTarget_7_PortWWN=" + t[7].wwn + "\nBootToFCoETarget=OneTimeDisabled\n"
                      "FabricDiscoveryTimeout=4\nFcoeHbaBootMode=Disabled\nLinkUpDelayTime=44\n"
                      "LunBusyRetryCount=3\nTargetAsFirstHDD=Disabled\n"),
            std::string::npos)
      << file;
  EXPECT_EQ(OutAndStatus({"-t", "port", "-b", "fcoebootcfg", "set", "Port_0_4_0_1"}),
            std::make_pair(XmlFCoE(staged, true), 0));
  // Port 1's block: bit 9 set, bit 2 clear, delay 44, the CRC of bytes 0-1019; all else kept.
  for (int b = 0; b < 4; ++b) {
    SCOPED_TRACE(b);
    std::string want = before[b];
    if (b == k) {
      // The stored words are big-endian, so the first 1020 bytes are turned into host order for
      // patching and then turned back. In host order, byte 8 is the low byte of the word there,
      // and setting it to 44 keeps the other three.
      std::string host = Reversed(want.substr(0, 1020));
      PutWord(host, 4, (Word(host, 4) | 0x200u) & ~0x4u);
      host[8] = 44;
      want = Reversed(host);
      // The CRC is taken over the bytes as stored, after the words are turned back. It is appended
      // in the machine's own order, unlike the words before it, and fills the block up to 1024
      // bytes.
      const uint32_t crc = Crc32(want);
      want.append(reinterpret_cast<const char*>(&crc), 4);
    }
    EXPECT_EQ(Difference(Bytes("BX2", kBx2Blocks[b], 1024), want), "");
  }
  EXPECT_EQ(AtPrompt({"-t port -b fcoebootcfg getcli Port_0_8_0_0", "-t port -b fcoebootcfg getcli Port_0_6_0_2",
                      "-t port -b fcoebootcfg getcli Port_0_3_0_0", "-t port -b fcoebootcfg setcli Port_0_8_0_0"}),
            (std::vector<std::string>{TextFCoEError("Failed, Feature not supported", false),
                                      TextFCoEError("Failed, Feature not supported", false),
                                      TextFCoEError("Failed, Cfg Read Error", false),
                                      TextFCoEError("Failed, Feature not supported", true)}));
  // A staging file that others may have written is neither applied nor edited.
  const std::string port0 = s.root("/tmp/FCoEBootCfg_Port_0_4_0_0");
  {
    std::ofstream(port0) << "LinkUpDelayTime=9\n";
  }
  // The mode is set with chmod because the umask may have removed the write bits for others when
  // the file was created.
  ASSERT_EQ(chmod(port0.c_str(), 0666), 0);
  const std::string block0 = Bytes("BX2", kBx2Blocks[0], 1024);
  EXPECT_EQ(AtPrompt({"-t port -b fcoebootcfg setcli Port_0_4_0_0",
                      "-t port -b fcoebootcfg setgenparamscli Port_0_4_0_0 -u 1"}),
            (std::vector<std::string>{TextFCoEError("Failed, File Error", true),
                                      TextFCoEError("Failed, File Error", false)}));
  // A set that succeeds removes its file, and an edit rewrites it. The unchanged text shows that
  // neither command went that far, and the block compared next shows that the delay of 9 was not
  // applied.
  EXPECT_EQ(readFile(port0), "LinkUpDelayTime=9\n");
  EXPECT_EQ(Difference(Bytes("BX2", kBx2Blocks[0], 1024), block0), "");
}

}  // namespace
