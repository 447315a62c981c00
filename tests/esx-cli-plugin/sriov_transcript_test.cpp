// Transcripts of the adapter sriov group: the real program on the simulated host, each test
// on a host of its own, so that its /tmp staging files stay apart.
#include <gtest/gtest.h>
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

// The words that come before the verb. Words copies them in front of a whole command, while
// ExpectTwins takes them apart from the verb, so no verb belongs in this list.
const V kSriov = {"-t", "adapter", "-s", "sriov"};

// Works on a copy, so the shared prefix stays as it is for the next command. Words({"getcli",
// "Adapter_0_4_0"}) gives -t adapter -s sriov getcli Adapter_0_4_0.
V Words(const V& rest) {
  V w = kSriov;
  w.insert(w.end(), rest.begin(), rest.end());
  return w;
}

// PF number and VF count, in the order the display lists them. A list of pairs can hold gaps, as
// {0, 8}, {1, 8}, {4, 8}, {5, 8} does for a board that leaves out PFs 2 and 3.
typedef std::vector<std::pair<int, int> > Pfs;

// Both ends count: Range(0, 7, 16) gives eight PFs of 16 VFs. A range that starts at 0 makes the
// index equal to the PF number, which the tests rely on when they change one entry, as with
// staged[0].
Pfs Range(int from, int to, int vfs) {
  Pfs p;
  for (int n = from; n <= to; ++n) p.push_back({n, vfs});
  return p;
}

// A configuration display; reboot "" leaves the field out.
std::string SriovXml(const std::string& mode, const std::string& reboot, const std::string& sriov, const Pfs& pfs) {
  // The text is compared exactly, so the field order matters: Message and Mode, then the reboot
  // flag, then SRIOV and the list. The flag falls in the middle, which is why XmlFields is called
  // once on either side of it.
  std::string s = kXmlHead + "<structure typeName=\"SRIOVConfiguration\">\n" +
                  XmlFields({{"Message", "Success"}, {"Mode", mode}});
  if (!reboot.empty()) s += "<field name=\"Reboot Required\">\n<bool>" + reboot + "</bool></field>\n";
  std::vector<Fields> rows;
  for (const auto& p : pfs)
    rows.push_back({Number("Pf Number", std::to_string(p.first)), Number("VFs Per PF", std::to_string(p.second))});
  return s + XmlFields({{"SRIOV", sriov}, StructListField("Sriov Config", "PFList", rows)}) + "</structure>\n" +
         kXmlTail;
}

// Takes the same four values as SriovXml, so one set of data describes both forms of an answer.
// "Sriov Config: " ends without a line break: the first "PFList:" follows on the same line, and so
// does the closing kStars when pfs is empty.
std::string SriovText(const std::string& mode, const std::string& reboot, const std::string& sriov, const Pfs& pfs) {
  std::string s = kStars + "SRIOVConfiguration:\nMessage: Success\nMode: " + mode + "\n";
  if (!reboot.empty()) s += "Reboot Required: " + reboot + "\n";
  s += "SRIOV: " + sriov + "\nSriov Config: ";
  for (const auto& p : pfs)
    s += "PFList:\nPf Number: " + std::to_string(p.first) + "\nVFs Per PF: " + std::to_string(p.second) + "\n";
  return s + kStars;
}

// A refusal orders its fields differently from a success: Mode and SRIOV come first with the fixed
// words Unknown and NA, Message follows the optional flag, and the PF list is present but empty.
std::string ErrorXml(const std::string& reboot, const std::string& message) {
  std::string s = kXmlHead + "<structure typeName=\"SRIOVConfiguration\">\n" +
                  XmlFields({{"Mode", "Unknown"}, {"SRIOV", "NA"}});
  if (!reboot.empty()) s += "<field name=\"Reboot Required\">\n<bool>" + reboot + "</bool></field>\n";
  return s + XmlFields({{"Message", message}, StructListField("Sriov Config", "PFList", {})}) + "</structure>\n" +
         kXmlTail;
}

// The usage line that some refusals print comes after the closing kStars, so callers append it
// themselves. A set that finds no file passes "false" as the flag; refused gets and edits carry no
// flag.
std::string ErrorText(const std::string& reboot, const std::string& message) {
  std::string s = kStars + "SRIOVConfiguration:\nMode: Unknown\nSRIOV: NA\n";
  if (!reboot.empty()) s += "Reboot Required: " + reboot + "\n";
  return s + "Message: " + message + "\nSriov Config: " + kStars;
}

// BX2 as built: 16 VFs on each Ethernet-only function, none on the iSCSI and FCoE ones.
Pfs Bx2() {
  // Indexes 2 and 3 are PFs 2 and 3 because the range begins at 0. The even PFs then hold 16 + 0 +
  // 16 + 16 = 48 VFs together, the base for the per-port refusal in the edit test.
  Pfs p = Range(0, 7, 16);
  p[2].second = p[3].second = 0;
  return p;
}

// The identifier goes into the name as typed, so two spellings of one adapter stage two files.
// s.root turns the path the program uses into the one under the simulated root.
std::string StagedPath(const zvsim::Session& s, const std::string& id) { return s.root("/tmp/SriovCfg_" + id); }
std::string Staged(const zvsim::Session& s, const std::string& id) { return readFile(StagedPath(s, id)); }

TEST(SriovTranscript, GetShowsBothModesAndRefusals) {
  zvsim::Session s;
  ExpectTwins(kSriov, "get", {"Adapter_0_4_0"}, SriovXml("Multi-Function", "", "Enabled", Bx2()),
              SriovText("Multi-Function", "", "Enabled", Bx2()));
  // BM1 is on the 1G-only list: its ports 2 and 3 are not listed.
  ExpectTwins(kSriov, "get", {"Adapter_0_6_0"}, SriovXml("Single-Function", "", "Disabled", Range(0, 1, 0)),
              SriovText("Single-Function", "", "Disabled", Range(0, 1, 0)));
  ExpectTwins(kSriov, "get", {"Adapter_0_8_0"}, ErrorXml("", "Failed, Feature supported using PX config"),
              ErrorText("", "Failed, Feature supported using PX config"));
  // The lower-case identifier finds the same adapter. That holds for the lookup and not for
  // staging files, whose names keep the spelling typed.
  EXPECT_EQ(Out(Words({"getcli", "adapter_0_60_0"})), SriovText("Single-Function", "", "Disabled", Range(0, 3, 0)))
      << "any letter case";
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_61_0"})), SriovText("Multi-Function", "", "Enabled", Range(0, 7, 0)))
      << "the Morrin board without Ethernet on functions 8 to 15";
  // An identifier with a part too few counts as an adapter not found (21), one with a part too
  // many as an invalid parameter (6). Asking for help with a word or -h ends with 5, but "?" ends
  // with 0. The XML verb get prints nothing in either help case, while getcli prints its usage.
  const struct {
    V words;
    std::string out;
    int status;
  } cases[] = {
      {{"getcli", "Adapter_0_3_0"}, ErrorText("", "Failed, Adapter not found"), 21},  // the 7412 family
      {{"getcli", "Adapter_0_4"}, ErrorText("", "Failed, Adapter not found"), 21},
      {{"getcli", "adapter_0_60_0_7"}, ErrorText("", "Failed, Invalid parameter") + "Usage: get\r\n", 6},
      {{"getcli"}, ErrorText("", "Failed, Invalid parameter") + "Usage: get\r\n", 6},
      {{"getcli", "help"}, "Usage: get\r\n", 5},
      {{"get", "-h"}, "", 5},
      {{"getcli", "?"}, "Usage: get\r\n", 0},
      {{"get", "?"}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    const auto got = OutAndStatus(Words(c.words));
    EXPECT_EQ(got.first, c.out);
    EXPECT_EQ(got.second, c.status);
  }
  // The group's help shows the verbs exactly as they are spelled, setfile beside setFilecli, and
  // the XML verbs before their text twins.
  EXPECT_EQ(Out(Words({"help"})),
            HelpBanner("SRIOV") + HelpLine("get", "get Zavren SRIOV information") +
                HelpLine("setfile", "set Zavren SRIOV information in a cache file") +
                HelpLine("set", "set Zavren SRIOV information") + HelpLine("help", "list of available commands") +
                HelpLine("getcli", "get Zavren SRIOV information") +
                HelpLine("setFilecli", "set Zavren SRIOV information in a cache file") +
                HelpLine("setcli", "set Zavren SRIOV information"));
}

TEST(SriovTranscript, EditStagesAndApplyWritesThePartitionBlock) {
  zvsim::Session s;
  // The expected counts start from the board as built with PF 0 lowered from 16 to 8, the one
  // change the edit makes.
  Pfs staged = Bx2();
  staged[0].second = 8;
  ExpectTwins(kSriov, "setfile", {"Adapter_0_4_0", "-v", "8", "-n", "0"},
              SriovXml("Multi-Function", "", "Enabled", staged), SriovText("Multi-Function", "", "Enabled", staged));
  // An edit of one PF stages the whole configuration, so the other seven counts are the adapter's
  // current ones. The comparison is exact: a new key or another order changes the format that set
  // reads back.
  const std::string want =
      "Mode=Multi-Function\nPF_0_VFs=8\nPF_1_VFs=16\nPF_2_VFs=0\nPF_3_VFs=0\nPF_4_VFs=16\nPF_5_VFs=16\n"
      "PF_6_VFs=16\nPF_7_VFs=16\nSRIOV=Enabled\n";
  EXPECT_EQ(Staged(s, "Adapter_0_4_0"), want);
  struct stat st;
  // An ASSERT, because st holds nothing usable when stat fails. The mask then drops the file type
  // and leaves the permission bits, which must give the owner alone access.
  ASSERT_EQ(stat(StagedPath(s, "Adapter_0_4_0").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Refusals leave the file as it is; PF 4 shares port 0 with PFs 0, 2 and 6 (8 + 16 + 40 > 64).
  const struct {
    V options;
    int status;
    std::string message;
  } refusals[] = {
      {{"-v", "12", "-n", "0"}, 6, "Failed, Invalid parameter"},
      {{"-v", "8", "-n", "2"}, 16, "Failed, VFs not supported on storage function"},
      {{"-v", "8"}, 4, "Failed, PF-Number not provided"},
      {{"-o", "Disabled", "-v", "8", "-n", "9"}, 6, "Failed, Invalid parameter"},
      {{"-v", "48", "-n", "4"}, 17, "Failed, VFs greater than max VFs per port"},
      {{"-v", "4294967304", "-n", "4"}, 6, "Failed, Invalid parameter"},
  };
  // With 48 VFs for PF 4, port 0 would carry 8 + 0 + 48 + 16 = 72, above 64. The value 4294967304
  // is 2^32 + 8 and would pass as 8 if it were cut to 32 bits. In the row for PF 9 the -o word is
  // valid, yet the refusal covers the whole command.
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.message);
    V w = {"setFilecli", "Adapter_0_4_0"};
    w.insert(w.end(), r.options.begin(), r.options.end());
    const auto got = OutAndStatus(Words(w));
    // Statuses 4 and 6 concern the command's words and add the usage line; 16 and 17 concern the
    // adapter's limits and do not. The usage line says setFile although the verb typed is
    // setFilecli.
    EXPECT_EQ(got.first, ErrorText("", r.message) + (r.status == 4 || r.status == 6 ? "Usage: setFile\r\n" : ""));
    EXPECT_EQ(got.second, r.status);
    EXPECT_EQ(Staged(s, "Adapter_0_4_0"), want);
  }
  // The identifier becomes part of a file name, so a slash in it has to be refused as an invalid
  // parameter before any path is built from it.
  EXPECT_EQ(OutAndStatus(Words({"setFilecli", "Adapter_0_4_0/x"})).second, 6);
  EXPECT_EQ(Staged(s, "Adapter_0_4_0/x"), "");

  // Apply: the reboot flag, the file gone, the block in NVM.
  const std::string nvm = s.dir() + "/state/adapters/BX2/nvm.bin";
  // Read after the edits and before the apply, so that the difference checked below comes from
  // setcli alone.
  const std::string before = readFile(nvm);
  const auto applied = OutAndStatus(Words({"setcli", "Adapter_0_4_0"}));
  EXPECT_EQ(applied.first, SriovText("Multi-Function", "true", "Enabled", staged));
  EXPECT_EQ(applied.second, 0);
  EXPECT_EQ(Staged(s, "Adapter_0_4_0"), "");
  EXPECT_NE(readFile(nvm), before);
  EXPECT_EQ(fixgenVerify("86531", nvm), "");
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_4_0"})), SriovText("Multi-Function", "", "Enabled", staged));
  // The first set used up the staging file, so a second one has nothing to apply: status 19, and a
  // reboot flag of "false" because nothing was written.
  const auto again = OutAndStatus(Words({"setcli", "Adapter_0_4_0"}));
  EXPECT_EQ(again.first, ErrorText("false", "Failed, File Error"));
  EXPECT_EQ(again.second, 19);
  // Another spelling names another file.
  Out(Words({"setFilecli", "Adapter_0_4_0"}));
  EXPECT_EQ(OutAndStatus(Words({"setcli", "adapter_0_4_0"})).second, 19);
}

TEST(SriovTranscript, ReadOnlyCountsAndSingleFunctionApply) {
  zvsim::Session s;
  // The Kite board's count is read-only: the refusal leaves the file and earlier edits.
  Out(Words({"setFilecli", "Adapter_0_59_0", "-o", "Disabled"}));
  const std::string kite = Staged(s, "Adapter_0_59_0");
  // Stops the test if the first edit staged nothing, since comparing the file before and after the
  // refusal would then prove nothing.
  ASSERT_NE(kite, "");
  const auto ro = OutAndStatus(Words({"setFilecli", "Adapter_0_59_0", "-v", "8", "-n", "0"}));
  EXPECT_EQ(ro.first, ErrorText("", "Failed, VF setting is read-only"));
  EXPECT_EQ(ro.second, 47);
  EXPECT_EQ(Staged(s, "Adapter_0_59_0"), kite);

  // BM1, single-function on a four-port chip 0x168D: the writer takes 32 VFs a function,
  // so the editor refuses more, naming the limit, and what it takes the apply stores.
  const RunResult over = runFendrocli(Words({"setFilecli", "Adapter_0_6_0", "-n", "0", "-v", "64"}), "");
  // Standard output has the general message, and the limit of 32 is named on standard error alone.
  // That is why this run goes through runFendrocli, which keeps both streams.
  EXPECT_EQ(over.out, ErrorText("", "Failed, VFs greater than max VFs per port"));
  EXPECT_EQ(over.err, "fendrocli: Adapter_0_6_0: PF 0 takes at most 32 VFs\n");
  EXPECT_EQ(Staged(s, "Adapter_0_6_0"), "") << "a refused first edit seeds nothing";
  // 32 is exactly the limit, so the same value must pass the edit, the set and the read that
  // follows. SR-IOV stays Disabled throughout: the count is stored whether or not the feature is
  // on.
  Pfs bm1 = Range(0, 1, 0);
  bm1[0].second = 32;
  EXPECT_EQ(Out(Words({"setFilecli", "Adapter_0_6_0", "-n", "0", "-v", "32"})),
            SriovText("Single-Function", "", "Disabled", bm1));
  EXPECT_EQ(Out(Words({"setcli", "Adapter_0_6_0"})), SriovText("Single-Function", "true", "Disabled", bm1));
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_6_0"})), SriovText("Single-Function", "", "Disabled", bm1));

  // W4, single-function: SR-IOV is staged, the VF count is read-only.
  EXPECT_EQ(Out(Words({"setFilecli", "Adapter_0_60_0", "-o", "enabled"})),
            SriovText("Single-Function", "", "Enabled", Range(0, 3, 0)));
  // The option was typed as "enabled" but the file holds "Enabled": the editor stages its own
  // spelling of the word.
  EXPECT_EQ(Staged(s, "Adapter_0_60_0"),
            "Mode=Single-Function\nPF_0_VFs=0\nPF_1_VFs=0\nPF_2_VFs=0\nPF_3_VFs=0\nSRIOV=Enabled\n");
  EXPECT_EQ(OutAndStatus(Words({"setFilecli", "Adapter_0_60_0", "-v", "8", "-n", "0"})).second, 47);
  Out(Words({"setFilecli", "Adapter_0_60_0", "-o", "Enabled"}));
  // The XML twin runs first and uses up the staging file, so the text twin finds none and answers
  // File Error. The expected texts therefore differ here, unlike in the get and setfile pairs.
  ExpectTwins(kSriov, "set", {"Adapter_0_60_0"}, SriovXml("Single-Function", "true", "Enabled", Range(0, 3, 0)),
              ErrorText("false", "Failed, File Error"));
}

// Partitioned boards at the edges: SR-IOV hidden by the firmware, a 1G board, the Morrin
// board in EP mode and the Wren limit on a partitioned W4.
TEST(SriovTranscript, PartitionedBoardsAtTheEdges) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("sriov-qinq-edges.conf"));
  // SR-IOV hidden by the firmware is no error: Message is still Success, with SRIOV "NA" and an
  // empty list.
  ExpectTwins(kSriov, "get", {"Adapter_0_4_0"}, SriovXml("Multi-Function", "", "NA", {}),
              SriovText("Multi-Function", "", "NA", {}));
  // BM1's PFs 2, 3, 6 and 7 sit on its 1G ports 2 and 3: not listed, and not staged.
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_6_0"})),
            SriovText("Multi-Function", "", "Enabled", {{0, 8}, {1, 8}, {4, 8}, {5, 8}}));
  auto got = OutAndStatus(Words({"setFilecli", "Adapter_0_6_0", "-v", "8", "-n", "6"}));
  EXPECT_EQ(got.first, ErrorText("", "Failed, SRIOV not supported in MF mode"));
  EXPECT_EQ(got.second, 35);
  // Ethernet on PM2's function 9 lists all sixteen PFs.
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_61_0"})), SriovText("Multi-Function", "", "Enabled", Range(0, 15, 0)));

  // W4: the even PFs share path 0, the writer's limit of 120 VFs together.
  Pfs w4 = Range(0, 15, 0);
  // PF 0 takes the 32 VFs of the edit below, PFs 1 to 7 hold 16 and PFs 8 to 15 hold none. Path 0
  // then carries 32 + 16 + 16 + 16 = 80, within its 120.
  for (int f = 0; f < 8; ++f) w4[f].second = f == 0 ? 32 : 16;
  ExpectTwins(kSriov, "setfile", {"Adapter_0_60_0", "-v", "32", "-n", "0"},
              SriovXml("Multi-Function", "", "Enabled", w4), SriovText("Multi-Function", "", "Enabled", w4));
  const std::string staged = Staged(s, "Adapter_0_60_0");
  const std::string nvm = s.dir() + "/state/adapters/W4/nvm.bin";
  const std::string before = readFile(nvm);
  // The reason names the edited PF first and then the others of its path that hold VFs; PFs 8 to
  // 14 hold none and are left out. The sums are 104 + 32 + 16 + 16 = 168 and 64 + 32 + 16 + 16 =
  // 128.
  const struct {
    V options;
    std::string reason;
  } overPath[] = {
      {{"-v", "104", "-n", "4"}, "PF 4: 168 VFs on its path (PF 4 104, PF 0 32, PF 2 16, PF 6 16), at most 120 per path"},
      {{"-v", "64", "-n", "4"}, "PF 4: 128 VFs on its path (PF 4 64, PF 0 32, PF 2 16, PF 6 16), at most 120 per path"},
  };
  for (const auto& o : overPath) {
    SCOPED_TRACE(o.options[1]);
    V w = {"setFilecli", "Adapter_0_60_0"};
    w.insert(w.end(), o.options.begin(), o.options.end());
    const RunResult r = runFendrocli(Words(w), "");
    EXPECT_EQ(r.out, ErrorText("", "Failed, VFs greater than max VFs per port"));
    EXPECT_EQ(r.err, "fendrocli: Adapter_0_60_0: " + o.reason + "\n");
    EXPECT_EQ(Staged(s, "Adapter_0_60_0"), staged);
  }
  // Neither the accepted edit nor the refused ones may touch NVM; the set that follows is the
  // first command allowed to change it.
  EXPECT_EQ(readFile(nvm), before);
  got = OutAndStatus(Words({"setcli", "Adapter_0_60_0"}));
  EXPECT_EQ(got.first, SriovText("Multi-Function", "true", "Enabled", w4));
  EXPECT_EQ(got.second, 0);
  EXPECT_EQ(Staged(s, "Adapter_0_60_0"), "");
  EXPECT_NE(readFile(nvm), before);
  EXPECT_EQ(fixgenVerify("867xx", nvm), "");
  // The reboot comes between the set and the last read, so the counts shown are those that outlast
  // it.
  ASSERT_EQ(runZvsimCtl({"reboot", "W4"}), 0);
  EXPECT_EQ(Out(Words({"getcli", "Adapter_0_60_0"})), SriovText("Multi-Function", "", "Enabled", w4));
}

// The commands run one after another in a single process, so a PF list kept from one command would
// show in the next. The order matters: a larger board first, so that leftover PFs 2 and 3 would
// appear in the smaller board's answer.
TEST(SriovTranscript, EachCommandAtThePromptListsItsOwnAdapter) {
  zvsim::Session s;
  // The four-port W4, then the two-port BN4: the second list holds PFs 0 and 1 only.
  const V got = AtPrompt({"-t adapter -s sriov getcli Adapter_0_60_0", "-t adapter -s sriov getcli Adapter_0_7_0",
                          "-t adapter -s sriov setFilecli Adapter_0_7_0", "q"});
  // Guards the indexing below: got must hold an answer for each of the three commands.
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[1], SriovText("Single-Function", "", "Disabled", Range(0, 1, 0)));
  // An edit without options changes no value, so it shows what getcli shows, but it still seeds
  // the staging file checked next.
  EXPECT_EQ(got[2], got[1]);
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), "Mode=Single-Function\nPF_0_VFs=0\nPF_1_VFs=0\nSRIOV=Disabled\n");
}

}  // namespace
