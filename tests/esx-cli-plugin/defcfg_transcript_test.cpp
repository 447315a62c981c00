// Transcripts of the adapter defCfg group: the real program on the simulated host, each test
// on a host of its own, so that its /tmp staging files stay apart.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fixgen_verify.h"
#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;
using V = std::vector<std::string>;

// These words select the command group. Words() puts them in front of a verb and its arguments,
// while ExpectTwins gets them as an argument of its own.
const V kDefCfg = {"-t", "adapter", "-s", "defCfg"};

// Copies kDefCfg and appends, so the shared constant stays unchanged. Words({"getcli",
// "Adapter_0_7_0"}) gives six words: the four of the group, the verb and the identifier.
V Words(const V& rest) {
  V w = kDefCfg;
  w.insert(w.end(), rest.begin(), rest.end());
  return w;
}

// One port's protocol words: Ethernet, Fcoe, Iscsi, Roce, Iwarp.
struct Port {
  int number;
  // Must hold five words, because PortFields reads indexes 0 to 4 without checking the size.
  V values;
};

// Pairs the names with the values by position, after the port number. Reordering kNames would
// silently relabel the values of the port constants below.
Fields PortFields(const Port& p) {
  static const char* const kNames[] = {"Ethernet", "Fcoe", "Iscsi", "Roce", "Iwarp"};
  Fields f = {Number("Port Number", std::to_string(p.number))};
  for (int i = 0; i < 5; ++i) f.push_back({kNames[i], p.values[i]});
  return f;
}

// The configuration list: one DefaultConfigList per port (864xx), or all ports in one.
Field ConfigList(const std::vector<Port>& ports, bool onePerPort) {
  // Each entry of rows becomes one DefaultConfigList. For two ports, onePerPort gives two entries
  // with a PortConfigList of one port each; otherwise there is a single entry whose PortConfigList
  // holds both ports.
  std::vector<Fields> rows;
  if (onePerPort) {
    for (const Port& p : ports) rows.push_back({StructListField("Port Config", "PortConfigList", {PortFields(p)})});
  } else {
    std::vector<Fields> all;
    for (const Port& p : ports) all.push_back(PortFields(p));
    rows.push_back({StructListField("Port Config", "PortConfigList", all)});
  }
  return StructListField("DefaultConfig", "DefaultConfigList", rows);
}

// Builds the opening fields. errorOrder puts Reboot Required before the message, as error
// documents print it; the other documents print it after the message. An empty reboot leaves the
// field out, which is how get and setFile answer, and a text other than "true" prints false.
Fields Head(const std::string& mode, const std::string& message, const std::string& reboot, bool errorOrder) {
  Fields f = {{"Mode", mode}};
  if (errorOrder && !reboot.empty()) f.push_back(Bool("Reboot Required", reboot == "true"));
  f.push_back({"Message", message});
  if (!errorOrder && !reboot.empty()) f.push_back(Bool("Reboot Required", reboot == "true"));
  return f;
}

// Wraps the fields for one of the two output forms: an XML structure between the common head and
// tail, or a text block between two lines of stars. One field list thus serves both twins of a
// verb.
std::string Doc(const Fields& f, bool xml) {
  if (xml) return kXmlHead + "<structure typeName=\"DefaultConfiguration\">\n" + XmlFields(f) + "</structure>\n" + kXmlTail;
  return kStars + "DefaultConfiguration:\n" + TextFields(f) + kStars;
}

// The document of a command that worked. Get and setFile leave reboot empty; a set that wrote the
// device passes "true".
std::string Shown(const std::vector<Port>& ports, bool onePerPort, bool xml, const std::string& reboot = "") {
  Fields f = Head("Single-Function", "Supported Mode", reboot, false);
  f.push_back(ConfigList(ports, onePerPort));
  return Doc(f, xml);
}

// The document of a refused command. The configuration list is still present but has no entries.
// Usage lines are not part of it, so tests append them where the program prints one.
std::string Error(const std::string& message, bool xml = false, const std::string& reboot = "") {
  Fields f = Head("Unknown", message, reboot, true);
  f.push_back(StructListField("DefaultConfig", "DefaultConfigList", {}));
  return Doc(f, xml);
}

// The notice for a partitioned adapter. It has an empty list like an error, but it keeps the field
// order of a success, and a set that prints it ends with status 0.
std::string Partitioned(bool xml, const std::string& reboot = "") {
  Fields f = Head("Multi-Function", "Unsupported Mode", reboot, false);
  f.push_back(StructListField("DefaultConfig", "DefaultConfigList", {}));
  return Doc(f, xml);
}

// "Disabled" is a protocol that the port offers and that is off; "NA" is one it does not offer.
// The two constants differ in the FCoE and iSCSI words alone.
const V kOff864 = {"Enabled", "Disabled", "Disabled", "NA", "NA"};
const V kNA864 = {"Enabled", "NA", "NA", "NA", "NA"};

// Port 0 is fixed as off, so the argument describes port 1 alone. Expectations that change port 0
// spell out both ports instead.
std::vector<Port> Bn4(const V& port1 = kOff864) { return {{0, kOff864}, {1, port1}}; }

// The identifier goes into the file name exactly as typed. That is why adapter_0_7_0 and
// Adapter_0_7_0 stage into different files although they name the same board.
std::string StagedPath(const zvsim::Session& s, const std::string& id) { return s.root("/tmp/DefaultCfg_" + id); }
std::string Staged(const zvsim::Session& s, const std::string& id) { return readFile(StagedPath(s, id)); }
// Asks for the file itself and not its content, so an empty file left behind would still count as
// present.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(DefCfgTranscript, GetShowsBothFamiliesThePartitionedNoticeAndRefusals) {
  zvsim::Session s;
  ExpectTwins(kDefCfg, "get", {"Adapter_0_7_0"}, Shown(Bn4(), true, true), Shown(Bn4(), true, false));
  // BM1 is on the 1G-only list: no storage protocol on its ports 2 and 3.
  const std::vector<Port> bm1 = {{0, kOff864}, {1, kOff864}, {2, kNA864}, {3, kNA864}};
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_6_0"})), Shown(bm1, true, false));
  ExpectTwins(kDefCfg, "get", {"Adapter_0_4_0"}, Partitioned(true), Partitioned(false));
  // W4: Ethernet, FCoE and iSCSI are capabilities, Ethernet (its NIC functions') the default;
  // all ports in one list.
  const V w4 = {"Enabled", "Disabled", "Disabled", "NA", "NA"};
  const std::vector<Port> w4Ports = {{0, w4}, {1, w4}, {2, w4}, {3, w4}};
  ExpectTwins(kDefCfg, "get", {"Adapter_0_60_0"}, Shown(w4Ports, false, true), Shown(w4Ports, false, false));
  // KMN is a Morrin board; KKO a Kessane open-line board whose RoCE capability never shows.
  const V noStorage = {"Enabled", "NA", "NA", "NA", "NA"};
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_67_0"})), Shown({{0, noStorage}, {1, noStorage}}, false, false));
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_65_0"})), Shown({{0, noStorage}, {1, noStorage}}, false, false));
  EXPECT_EQ(Out(Words({"getcli", "adapter_0_7_0"})), Shown(Bn4(), true, false)) << "any letter case";
  // A row holds the words after the group, the complete output and the exit status. On status 6
  // the text verb prints its usage line after the error document, while the XML verb prints the
  // document alone.
  const struct {
    V words;
    std::string out;
    int status;
  } cases[] = {
      {{"getcli", "Adapter_0_8_0"}, Error("Failed, Feature supported using PX config"), 40},  // BK2
      {{"get", "Adapter_0_8_0"}, Error("Failed, Feature supported using PX config", true), 40},
      {{"getcli", "Adapter_0_3"}, Error("Failed, Adapter Not Found"), 21},
      {{"getcli", "Adapter_0_3_0"}, Error("Failed, Adapter Not Found"), 21},  // the 7412 family
      {{"getcli", "Adapter_0_7_4294967296"}, Error("Failed, Invalid Parameter") + "Usage: get\r\n", 6},
      {{"getcli", "adapter_0_7_0_7x"}, Error("Failed, Invalid Parameter") + "Usage: get\r\n", 6},
      {{"getcli", "Port_0_7_0_0"}, Error("Failed, Invalid Parameter") + "Usage: get\r\n", 6},
      {{"get", "Port_0_7_0_0"}, Error("Failed, Invalid Parameter", true), 6},
      {{"getcli"}, Error("Failed, Invalid Parameter") + "Usage: get\r\n", 6},
      {{"getcli", "help"}, "Usage: get\r\n", 5},
      {{"get", "-h"}, "", 5},
      {{"getcli", "?"}, "Usage: get\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    const auto got = OutAndStatus(Words(c.words));
    EXPECT_EQ(got.first, c.out);
    EXPECT_EQ(got.second, c.status);
    // Only the XML verb's output can be checked as XML. The help request of that verb prints
    // nothing, so its empty output is let through.
    if (c.words[0] == "get") {
      EXPECT_TRUE(c.out.empty() || WellFormed(got.first));
    }
  }
  EXPECT_EQ(Out(Words({"help"})),
            HelpBanner("Default cfg") + HelpLine("get", "get Zavren adapter default configuration") +
                HelpLine("setFile", "set Zavren adapter default configuration in local cache file") +
                HelpLine("set", "set Zavren adapter default configuration") +
                HelpLine("help", "list of available commands") +
                HelpLine("getcli", "get Zavren adapter default configuration") +
                HelpLine("setFilecli", "set Zavren adapter default configuration in local cache file") +
                HelpLine("setcli", "set Zavren adapter default configuration"));
}

TEST(DefCfgTranscript, SetFileStages864xxKeysAndSetWritesTheResourceWords) {
  zvsim::Session s;
  const V fcoeOn = {"Enabled", "Enabled", "Disabled", "NA", "NA"};
  // Both twins make the same edit, so running the second one leaves the staged file as the first
  // one wrote it. The reply shows the staged values, not those of the device.
  ExpectTwins(kDefCfg, "setFile", {"Adapter_0_7_0", "1", "--fcoe", "enabled"}, Shown(Bn4(fcoeOn), true, true),
              Shown(Bn4(fcoeOn), true, false));
  // Only port 1 was edited, yet the file holds the FCoE and iSCSI keys of both ports: the first
  // edit seeds the file with the current values and then changes its own key.
  const std::string want = "Port_0_Fcoe=Disabled\nPort_0_Iscsi=Disabled\nPort_1_Fcoe=Enabled\nPort_1_Iscsi=Disabled\n";
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), want);
  struct stat st;
  ASSERT_EQ(stat(StagedPath(s, "Adapter_0_7_0").c_str(), &st), 0);
  // The staged file may be read and written by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_7_0"})), Shown(Bn4(), true, false)) << "get shows the device";

  // Refusals in their order leave the file as it was.
  const struct {
    V words;
    int status;
    std::string message;
  } refusals[] = {
      {{"Adapter_0_7_0"}, 6, "Failed, Invalid Parameter"},
      {{"Adapter_0_7_0", "2"}, 6, "Failed, Invalid Parameter"},
      {{"Adapter_0_7_0", "-1", "--fcoe", "Enabled"}, 6, "Failed, Invalid Parameter"},
      // An option without its value stages nothing, the options before it included.
      {{"Adapter_0_7_0", "1", "--iscsi", "Enabled", "--fcoe"}, 6, "Failed, Invalid Parameter"},
      {{"Adapter_0_6_0", "2", "--iscsi", "Enabled"}, 35, "Failed, Feature Not Supported"},
      // Values outside their words and ports outside the adapter are refused, not taken.
      {{"Adapter_0_7_0", "1", "--fcoe", "enable"}, 6, "Failed, Invalid Parameter"},
      {{"Adapter_0_7_0", "0", "-f", "Enabled", "-c", "on"}, 6, "Failed, Invalid Parameter"},
      {{"Adapter_0_7_0", "256", "-f", "Enabled"}, 6, "Failed, Invalid Parameter"},
      {{"Adapter_0_7_0", "--fcoe", "Enabled"}, 6, "Failed, Invalid Parameter"},
      {{"Adapter_0_8_0", "0"}, 40, "Failed, Feature supported using PX config"},
  };
  // The rows run against the file staged above, which has FCoE enabled on port 1. Since BN4 has
  // ports 0 and 1, port 2 is refused like -1 and 256.
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.words.size() > 1 ? r.words[1] : r.words[0]);
    V w = {"setFilecli"};
    w.insert(w.end(), r.words.begin(), r.words.end());
    const auto got = OutAndStatus(Words(w));
    EXPECT_EQ(got.second, r.status);
    if (r.status != 0) {
      // A wrong command line, status 6, is followed by the usage line. The refusals for a feature
      // or a mode, 35 and 40, print the document alone.
      EXPECT_EQ(got.first, Error(r.message) + (r.status == 6 ? "Usage: setFile\r\n" : ""));
    }
    // BN4's file is compared after each row, also after rows that name another adapter, so a
    // refusal that touched the wrong file would show up here.
    EXPECT_EQ(Staged(s, "Adapter_0_7_0"),
              r.status == 0 ? "Port_0_Fcoe=Disabled\nPort_0_Iscsi=Disabled\nPort_1_Fcoe=Enabled\nPort_1_Iscsi=Enabled\n"
                            : want);
    if (r.status == 0) Out(Words({"setFilecli", "Adapter_0_7_0", "1", "-c", "Disabled"}));
  }
  // BM1 resolves at port 0, so its file is seeded before the 1G-port rule refuses: a refused
  // first edit takes it back.
  EXPECT_FALSE(Exists(StagedPath(s, "Adapter_0_6_0")));
  // Only an identifier of its word and three numbers names a file.
  for (const std::string id : {"Adapter_0_7_0x", "Adapter_0_7_0/..", "Adapter_0_7_0_"}) {
    SCOPED_TRACE(id);
    // The malformed identifier has to be refused before it becomes part of a path.
    // "Adapter_0_7_0/.." would otherwise lead out of the file name. Both the staging and the
    // applying verb must refuse it.
    const auto got = OutAndStatus(Words({"setFilecli", id, "1"}));
    EXPECT_EQ(got.second, 6);
    EXPECT_FALSE(Exists(StagedPath(s, id)));
    EXPECT_EQ(OutAndStatus(Words({"setcli", id})).second, 6);
  }
  // A repeated option is refused: which of its values was meant is not known.
  const std::string staged = Staged(s, "Adapter_0_7_0");
  EXPECT_EQ(OutAndStatus(Words({"setFilecli", "Adapter_0_7_0", "0", "-f", "Enabled", "-f", "Disabled"})).second, 6);
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), staged);
  // Edits add up: port 1 keeps the FCoE value staged at the start of the test while port 0 gets
  // its own.
  Out(Words({"setFilecli", "Adapter_0_7_0", "0", "-f", "Enabled"}));
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"),
            "Port_0_Fcoe=Enabled\nPort_0_Iscsi=Disabled\nPort_1_Fcoe=Enabled\nPort_1_Iscsi=Disabled\n");

  const std::string nvm = s.dir() + "/state/adapters/BN4/nvm.bin";
  // The NVM image is kept from before the set, so that the comparison below shows the command
  // changed the device's storage and did not merely print the new values.
  const std::string before = readFile(nvm);
  const auto applied = OutAndStatus(Words({"setcli", "Adapter_0_7_0"}));
  // Both ports have FCoE on by now, port 1 from the first edit and port 0 from the last.
  const std::vector<Port> written = {{0, fcoeOn}, {1, fcoeOn}};
  EXPECT_EQ(applied.first, Shown(written, true, false, "true"));
  EXPECT_EQ(applied.second, 0);
  // A successful set consumes the staged file.
  EXPECT_FALSE(Exists(StagedPath(s, "Adapter_0_7_0")));
  EXPECT_NE(readFile(nvm), before);
  // An empty answer means the checker found nothing to report in the written image.
  EXPECT_EQ(fixgenVerify("86531", nvm), "");
  // On this board get shows the new values without a restart, though the set reported that a
  // reboot is required. The W4 test below reboots first.
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_7_0"})), Shown(written, true, false));
  // The first set removed the file, so a repeated one has nothing to apply: status 19, with Reboot
  // Required false ahead of the message.
  const auto again = OutAndStatus(Words({"set", "Adapter_0_7_0"}));
  EXPECT_EQ(again.first, Error("Failed, File Error", true, "false"));
  EXPECT_EQ(again.second, 19);
  // Another spelling names another file; a partitioned adapter's set drops its file with 0.
  Out(Words({"setFilecli", "Adapter_0_7_0", "0"}));
  EXPECT_EQ(OutAndStatus(Words({"setcli", "adapter_0_7_0"})).second, 19);
  const std::string bx2 = StagedPath(s, "Adapter_0_4_0");
  {
    // The file is written by hand, with the mode that setFile gives its own files, so that the set
    // below has something to drop on a partitioned adapter.
    FILE* f = fopen(bx2.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("Port_0_Fcoe=Enabled\n", f);
    fclose(f);
  }
  chmod(bx2.c_str(), 0600);
  const auto notice = OutAndStatus(Words({"setcli", "Adapter_0_4_0"}));
  EXPECT_EQ(notice.first, Partitioned(false, "false"));
  EXPECT_EQ(notice.second, 0);
  EXPECT_FALSE(Exists(bx2));
}

TEST(DefCfgTranscript, The867xxFamilyStagesDefaultProtocolsAndWritesThemThroughTheFirmware) {
  zvsim::Session s;
  Out(Words({"setFilecli", "Adapter_0_60_0", "1", "--iscsi", "Enabled"}));
  std::string want;
  // Builds 16 lines, four protocols for each of four ports, in the order of the file and not of
  // the display. For port 1 they read Fcoe Disabled, Iscsi Enabled, Iwarp NA, Roce NA; the other
  // ports have Iscsi Disabled.
  for (int p = 0; p < 4; ++p)
    for (const char* proto : {"Fcoe", "Iscsi", "Iwarp", "Roce"}) {
      const bool on = p == 1 && std::string(proto) == "Iscsi";
      const bool cap = std::string(proto) == "Fcoe" || std::string(proto) == "Iscsi";
      want += "NPar_867xx_Port_" + std::to_string(p) + "_def_mode_proto_" + proto + "=" +
              (on ? "Enabled" : cap ? "Disabled" : "NA") + "\n";
    }
  EXPECT_EQ(Staged(s, "Adapter_0_60_0"), want);
  // Status 35 is a protocol the board does not offer, status 6 a port it does not have: W4's ports
  // end at 3. Rows for other boards must leave W4's file alone too.
  const struct {
    V words;
    int status;
  } refusals[] = {
      {{"Adapter_0_60_0", "1", "--iwarp", "Enabled"}, 35},
      {{"Adapter_0_60_0", "1", "--roce", "Enabled"}, 35},  // not a capability of W4
      {{"Adapter_0_60_0", "4"}, 6},
      {{"Adapter_0_67_0", "0", "--fcoe", "Enabled"}, 35},  // Morrin
      {{"Adapter_0_65_0", "0", "--roce", "Enabled"}, 35},  // Kessane open line
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.words[0] + " " + r.words.back());
    V w = {"setFilecli"};
    w.insert(w.end(), r.words.begin(), r.words.end());
    EXPECT_EQ(OutAndStatus(Words(w)).second, r.status);
    EXPECT_EQ(Staged(s, "Adapter_0_60_0"), want);
  }
  // A refused command that would have created the file leaves none.
  EXPECT_FALSE(Exists(StagedPath(s, "Adapter_0_67_0")));

  // Ethernet, which the file does not stage, stays the ports' default.
  const V off = {"Enabled", "Disabled", "Disabled", "NA", "NA"};
  const V iscsi = {"Enabled", "Disabled", "Enabled", "NA", "NA"};
  const std::vector<Port> staged = {{0, off}, {1, iscsi}, {2, off}, {3, off}};
  // Marks the journal just before the set, so that the search below finds only firmware operations
  // that the set caused.
  const auto mark = s.journal().mark();
  // The twins differ on purpose. The XML verb applies the file and removes it, so the text verb
  // that follows finds no file and reports the error.
  ExpectTwins(kDefCfg, "set", {"Adapter_0_60_0"}, Shown(staged, false, true, "true"),
              Error("Failed, File Error", false, "false"));
  EXPECT_FALSE(s.journal().since(mark).where("op=mfw:dir", "adapter=W4").empty()) << "NVM_CFG1 as a put-file";
  // The board is rebooted before the values are read back, in line with the Reboot Required true
  // of the set.
  ASSERT_EQ(runZvsimCtl({"reboot", "W4"}), 0);
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_60_0"})), Shown(staged, false, false));
  EXPECT_EQ(fixgenVerify("867xx", s.dir() + "/state/adapters/W4/nvm.bin"), "");
  // KessaneOpen boards stage but never apply.
  Out(Words({"setFilecli", "Adapter_0_65_0", "0"}));
  // Staging worked, but applying is refused with 35. Unlike after a successful set, the staged
  // file stays in place.
  const auto open = OutAndStatus(Words({"setcli", "Adapter_0_65_0"}));
  EXPECT_EQ(open.first, Error("Failed, Feature Not Supported", false, "false"));
  EXPECT_EQ(open.second, 35);
  EXPECT_TRUE(Exists(StagedPath(s, "Adapter_0_65_0")));
}

}  // namespace
