// Transcripts of the adapter firmware update: the real program on the built-in host with
// the fixgen packages in its /tmp; a refused upgrade leaves the NVM as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <string>
#include <vector>

#include "fixgen_verify.h"
#include "capture.h"
#include "fw_fixtures.h"
#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;

const std::string kUpdateUsage = "Usage: [identifier] [flashfile]\r\n";

std::string TextUpdate(bool reboot, const std::string& message) {
  return kStars + "FlashUpdate:\nReboot Required: " + (reboot ? "true" : "false") + "\nMessage: " + message + "\n" +
         kStars;
}

std::string XmlUpdate(bool reboot, const std::string& message) {
  return kXmlHead + "<structure typeName=\"FlashUpdate\">\n<field name=\"Reboot Required\">\n<bool>" +
         (reboot ? "true" : "false") + "</bool></field>\n" + XmlFields({{"Message", message}}) + "</structure>\n" +
         kXmlTail;
}

// The adapter's whole NVM as zvsim-ctl reads it.
std::string NvmOf(const zvsim::Session& s, const std::string& adapter) {
  struct stat st;
  if (stat((s.dir() + "/state/adapters/" + adapter + "/nvm.bin").c_str(), &st) != 0) return "<no nvm>";
  const std::string out = s.dir() + "/nvm-" + adapter + ".bin";
  if (runZvsimCtl({"nvm", "read", adapter, "0", std::to_string(st.st_size), out}) != 0) return "<read failed>";
  return readFile(out);
}

TEST(AdapterUpdateTranscript, ArgumentRefusals) {
  zvsim::Session s;
  struct Case {
    std::string line, out;
  };
  const std::vector<Case> cases = {
      {"-t adapter updatecli Adapter_0_3_0", TextUpdate(false, "Failed, Invalid Number of parameters") + kUpdateUsage},
      {"-t adapter update Adapter_0_3_0", XmlUpdate(false, "Failed, Invalid Number of parameters")},
      {"-t adapter updatecli", TextUpdate(false, "Failed, Invalid Number of parameters") + kUpdateUsage},
      {"-t adapter updatecli Adapter_0_3_0 /tmp/none.bin", TextUpdate(false, "Failed, Flash File not found")},
      {"-t adapter update Adapter_0_3_0 /tmp/none.bin", XmlUpdate(false, "Failed, Flash File not found")},
      {"-t adapter updatecli help /tmp/none.bin", TextUpdate(false, "Failed, Unknown") + kUpdateUsage},
      {"-t adapter updatecli Port_0_3_0 /tmp/none.bin", TextUpdate(false, "Failed, Invalid parameter") + kUpdateUsage},
      {"-t adapter updatecli Adapter_0_9_0 /tmp/none.bin", TextUpdate(false, "Failed, Adapter not found")},
      // "?" shows the usage line, then the verb's arguments.
      {"-t adapter updatecli ?", kUpdateUsage + "  updatecli <adapter-id> <file>\r\n"},
      {"-t adapter update ?", "  update <adapter-id> <file>\r\n"},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  const std::vector<std::string> outs = AtPrompt(lines);
  ASSERT_EQ(outs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(outs[i], cases[i].out) << cases[i].line;
  EXPECT_TRUE(WellFormed(XmlUpdate(false, "Failed, Flash File not found")));
  EXPECT_EQ(OutAndStatus({"-t", "adapter", "updatecli", "Adapter_0_3_0", "/tmp/none.bin"}).second, 19);
  EXPECT_EQ(OutAndStatus({"-t", "adapter", "update", "Adapter_0_3_0"}).second, 4);
}

// A package put in this machine's /tmp instead of the simulated root's: the answer stays the
// product's, and one line of the platform says where the path was looked for.
TEST(AdapterUpdateTranscript, APathOnlyOnThisMachineIsNamedWhereItWasLookedFor) {
  zvsim::Session s;
  char made[] = "/tmp/zvtest-machine-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string real = std::string(made) + "/k25.wbi";
  placeFwFixture(made, "k25.wbi", "/k25.wbi");
  const RunResult r = runFendrocli({"-t", "adapter", "updatecli", "Adapter_0_59_0", real}, "");
  const RunResult nowhere = runFendrocli({"-t", "adapter", "updatecli", "Adapter_0_59_0", real + ".none"}, "");
  std::filesystem::remove_all(made);
  EXPECT_EQ(r.out, TextUpdate(false, "Failed, Flash File not found"));
  EXPECT_EQ(r.err, "zvsim: " + real + " is " + s.root(real) +
                       " on the simulated host, which has no such file (this machine's " + real + " is not read)\n");
  EXPECT_EQ(nowhere.out, r.out);
  EXPECT_EQ(nowhere.err, "");
}

TEST(AdapterUpdateTranscript, PackagesCheckedByTheEngineLeaveTheNvmUnchanged) {
  zvsim::Session s;
  placeFwFixture(s.root(), "k25.wbi");
  placeFwFixture(s.root(), "k25-badsum.wbi");
  placeFwFixture(s.root(), "k25-other-did.wbi");
  placeFwFixture(s.root(), "k25-size-past-end.wbi");
  placeFwFixture(s.root(), "k25.wbi", "/tmp/a b[1];$x.wbi");
  const std::string l19 = NvmOf(s, "L19"), k25 = NvmOf(s, "K25");
  ASSERT_GT(k25.size(), 4096u);
  struct Case {
    std::vector<std::string> words;
    std::string xml, text;
    int status;
  };
  const std::vector<Case> cases = {
      // A package of another board.
      {{"Adapter_0_3_0", "/tmp/k25.wbi"},
       XmlUpdate(false, "Failed, invalid wbi image error"),
       TextUpdate(false, "Failed, invalid wbi image error"),
       11},
      {{"Adapter_0_59_0", "/tmp/k25-badsum.wbi"},
       XmlUpdate(false, "Failed, WBI Image file checksum error"),
       TextUpdate(false, "Failed, WBI Image file checksum error"),
       11},
      // A package for another board of K25's family (device 0x8071).
      {{"Adapter_0_59_0", "/tmp/k25-other-did.wbi"},
       XmlUpdate(false, "Failed, invalid wbi image error"),
       TextUpdate(false, "Failed, invalid wbi image error"),
       11},
      // A region that reaches one byte past the file.
      {{"Adapter_0_59_0", "/tmp/k25-size-past-end.wbi"},
       XmlUpdate(false, "Failed, invalid wbi length error"),
       TextUpdate(false, "Failed, invalid wbi length error"),
       11},
      // The driver check refuses SFC's kpnfc: its text goes to standard error in the XML
      // form, so that the document stays alone on standard output.
      {{"Adapter_0_96_0", "/tmp/k25-badsum.wbi"},
       XmlUpdate(false, "Failed, Flash Update Error"),
       "Driver version 1.4.41 or greater is required to use this utility!\r\n" +
           TextUpdate(false, "Failed, Flash Update Error"),
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    ExpectTwins({"-t", "adapter"}, "update", c.words, c.xml, c.text);
    std::vector<std::string> xml = {"-t", "adapter", "update"};
    xml.insert(xml.end(), c.words.begin(), c.words.end());
    EXPECT_TRUE(WellFormed(Out(xml)));
    std::vector<std::string> args = {"-t", "adapter", "updatecli"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(OutAndStatus(args).second, c.status);
  }
  EXPECT_EQ(NvmOf(s, "L19"), l19);
  EXPECT_EQ(NvmOf(s, "K25"), k25);
  // Blanks, brackets, "$" and ";" stay inside one word of the engine command.
  const std::pair<std::string, int> odd =
      OutAndStatus({"-t", "adapter", "updatecli", "Adapter_0_59_0", "/tmp/a b[1];$x.wbi"});
  EXPECT_EQ(odd.first, TextUpdate(true, "Success"));
  EXPECT_NE(readFile(s.root("/var/tmp/fendrocli.log")).find("calling ProcessCommand(upgrade -noreset -F -wbi {/tmp/a b[1];$x.wbi})"),
            std::string::npos);
}

// K25's own package, as the administrator runs it: the management-firmware bundle, then the
// boot agent and the other regions as single images, the configuration upgrade, the package
// version and the board identity check; the NVM stays sound.
TEST(AdapterUpdateTranscript, K25TakesItsPackage) {
  zvsim::Session s;
  placeFwFixture(s.root(), "k25.wbi");
  placeFwFixture(s.root(), "k25.pldm");
  const uint64_t mark = s.journal().mark();
  const std::pair<std::string, int> run = OutAndStatus({"-t", "adapter", "updatecli", "Adapter_0_59_0", "/tmp/k25.wbi"});
  EXPECT_EQ(run.first, TextUpdate(true, "Success"));
  const std::string log = readFile(s.root("/var/tmp/fendrocli.log"));
  for (const char *line : {"Upgrading WBI from version 8.50.12 to version 8.51.3\n",
                           "Upgrading MIM2 image from version MIM 8.50.12.0 to version MIM 8.51.3.0.\n",
                           "MAC and Serial Number validation passed\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  const zvsim::Journal j = s.journal().since(mark);
  const std::vector<std::string> kinds = j.where("op=mfw:begin").values("kind");
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.front(), "1");
  const std::vector<std::string> types = j.where("op=mfw:header").values("type");
  for (const char *t : {"5", "10", "26", "28"})
    EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << "type " << t;
  EXPECT_EQ(fixgenVerify("867xx", s.dir() + "/state/adapters/K25/nvm.bin"), "");
  // Forced, the same package goes again; the XML twin says the same.
  ExpectTwins({"-t", "adapter"}, "update", {"Adapter_0_59_0", "/tmp/k25.wbi"}, XmlUpdate(true, "Success"),
              TextUpdate(true, "Success"));
  EXPECT_TRUE(WellFormed(XmlUpdate(true, "Success")));
  // A PLDM package around it: its version is told, its payload removed.
  EXPECT_EQ(OutAndStatus({"-t", "adapter", "updatecli", "Adapter_0_59_0", "/tmp/k25.pldm"}).first,
            TextUpdate(true, "Success"));
  EXPECT_NE(readFile(s.root("/var/tmp/fendrocli.log")).find("Upgrading PLDM file having version 8.51.3\n"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(s.root("/tmp/k25.pldm_pldmwbi")));
  EXPECT_EQ(fixgenVerify("867xx", s.dir() + "/state/adapters/K25/nvm.bin"), "");
}

// The image types of an 86531-family NVM's extended directory (big-endian words).
std::vector<uint32_t> ExtendedTypes(const std::string& nv) {
  auto be = [&](size_t at) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(nv.data()) + at;
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
  };
  std::vector<uint32_t> out;
  if (nv.size() < 256 || (be(20 + 12 * 15 + 4) & 0xF0800003u) != 0xE0000000u) return out;
  const uint32_t ext = be(20 + 12 * 15 + 8);
  for (uint32_t k = 0; ext + 8 + 12 * 64 <= nv.size() && k < be(ext) && k < 64; ++k)
    if (be(ext + 8 + 12 * k + 4) & 0x7FFFFCu) out.push_back(be(ext + 8 + 12 * k + 4) & 0xF0800003u);
  return out;
}

TEST(AdapterUpdateTranscript, BX2TakesItsPackage) {
  zvsim::Session s;
  placeFwFixture(s.root(), "bx2.wbi");
  const std::string nvm = s.dir() + "/state/adapters/BX2/nvm.bin";
  const std::vector<uint32_t> before = ExtendedTypes(readFile(nvm));
  ASSERT_NE(std::find(before.begin(), before.end(), 0x10800003u), before.end()) << "the board's unused SWIM group";
  EXPECT_EQ(OutAndStatus({"-t", "adapter", "updatecli", "Adapter_0_4_0", "/tmp/bx2.wbi"}),
            std::make_pair(TextUpdate(true, "Success"), 0));
  EXPECT_NE(readFile(s.root("/var/tmp/fendrocli.log")).find("Upgrading WBI from version 7.16.3 to version 7.16.3"),
            std::string::npos);
  const std::vector<uint32_t> after = ExtendedTypes(readFile(nvm));
  for (uint32_t t : {0x20000003u, 0x30000003u, 0xE0000001u, 0xF0000001u})
    EXPECT_NE(std::find(after.begin(), after.end(), t), after.end()) << std::hex << t;
  for (uint32_t t : {0x10800003u, 0x20800003u, 0x30800003u})
    EXPECT_EQ(std::find(after.begin(), after.end(), t), after.end()) << "unused SWIM " << std::hex << t;
  EXPECT_EQ(fixgenVerify("86531", nvm), "");
  // The package's boot images and WCM carry their versions where the board's reader looks.
  const std::string info = OutAndStatus({"-t", "adapter", "-s", "info", "getcli", "Adapter_0_4_0"}).first;
  for (const char *v : {"iSCSI Boot Version:v7.16.1,", "FCoE Boot Version:v7.16.2,", "WCM Version:v1.2.4,"})
    EXPECT_NE(info.find(v), std::string::npos) << v << "\n" << info;
  // The update passes "-F": the same package goes again; the XML twin says the same.
  ExpectTwins({"-t", "adapter"}, "update", {"Adapter_0_4_0", "/tmp/bx2.wbi"}, XmlUpdate(true, "Success"),
              TextUpdate(true, "Success"));
  EXPECT_EQ(fixgenVerify("86531", nvm), "");
}

// A package (or a PLDM package around K25's own) for a sibling board, one that differs from the
// adapter in one of the four PCI ids alone, is refused on the road of every family and writes
// nothing; the board's own package is taken (PM2's here, K25's and BX2's above).
TEST(AdapterUpdateTranscript, APackageForASiblingBoardIsRefusedOnEveryRoad) {
  zvsim::Session s;
  const struct {
    const char *adapter, *board, *prefix, *suffix;
  } roads[] = {{"Adapter_0_59_0", "K25", "k25-row-", ".wbi"},
               {"Adapter_0_59_0", "K25", "k25-record-", ".pldm"},
               {"Adapter_0_61_0", "PM2", "pm2-row-", ".wbi"},
               {"Adapter_0_4_0", "BX2", "bx2-row-", ".wbi"}};
  std::map<std::string, std::string> before;
  for (const auto& r : roads) before[r.board] = NvmOf(s, r.board);
  for (const auto& r : roads)
    for (const char* field : {"vid", "did", "svid", "sdid"}) {
      const std::string file = std::string(r.prefix) + field + r.suffix;
      placeFwFixture(s.root(), file);
      EXPECT_EQ(OutAndStatus({"-t", "adapter", "updatecli", r.adapter, "/tmp/" + file}),
                std::make_pair(TextUpdate(false, "Failed, invalid wbi image error"), 11))
          << file;
    }
  for (const auto& r : roads) EXPECT_EQ(NvmOf(s, r.board), before[r.board]) << r.board;
  placeFwFixture(s.root(), "pm2.wbi");
  EXPECT_EQ(OutAndStatus({"-t", "adapter", "updatecli", "Adapter_0_61_0", "/tmp/pm2.wbi"}),
            std::make_pair(TextUpdate(true, "Success"), 0));
  EXPECT_EQ(fixgenVerify("867xx", s.dir() + "/state/adapters/PM2/nvm.bin"), "");
}

}  // namespace

namespace {

// An 867xx package whose step after the management-firmware bundle fails: when the bundle's
// bank had no images the bundle stays whole, and the answer says a reboot runs it and names
// its images; when the bank had images the bundle is withdrawn and a reboot runs the bank that
// ran before.
TEST(AdapterUpdateTranscript, AFailedK25PackageIsPutBackOrSaysWhatARebootRuns) {
  const std::vector<std::string> words = {"Adapter_0_59_0", "/tmp/k25.wbi"};
  const std::string failed = "Failed, nvram read error", pending = "TIM2 MIM2 LIM";
  {
    zvsim::Session s;
    placeFwFixture(s.root(), "k25.wbi");
    s.fault("K25 cb23:0x50000 rv=1 nth=137");
    const std::string xml = kXmlHead + "<structure typeName=\"FlashUpdate\">\n<field name=\"Reboot Required\">\n<bool>" +
                            "true</bool></field>\n" + XmlFields({{"Message", failed}, {"Pending Images", pending}}) +
                            "</structure>\n" + kXmlTail;
    std::vector<std::string> line = {"-t", "adapter", "update"};
    line.insert(line.end(), words.begin(), words.end());
    EXPECT_EQ(OutAndStatus(line).first, xml);
    EXPECT_TRUE(WellFormed(xml));
  }
  zvsim::Session s;
  placeFwFixture(s.root(), "k25.wbi");
  std::vector<std::string> update = {"-t", "adapter", "updatecli"};
  update.insert(update.end(), words.begin(), words.end());
  const std::string boot = s.dir() + "/state/adapters/K25/boot/mfw";
  s.fault("K25 cb23:0x50000 rv=1 nth=137");
  EXPECT_EQ(OutAndStatus(update).first, kStars + "FlashUpdate:\nReboot Required: true\nMessage: " + failed +
                                            "\nPending Images: " + pending + "\n" + kStars);
  s.clearFaults();
  ASSERT_EQ(runZvsimCtl({"reboot", "K25"}), 0);
  const std::string fw = Line(OutAndStatus({"-t", "adapter", "-s", "info", "getcli", "Adapter_0_59_0"}).first, "Fw Versions");
  EXPECT_EQ(fw.substr(0, fw.find(',')), "Bootcode Version:8.51.3.0") << "the bundle the answer named runs";
  EXPECT_EQ(readFile(boot), "bank 1\nmfw 8.51.3.0\n");
  EXPECT_EQ(fixgenVerify("867xx", s.dir() + "/state/adapters/K25/nvm.bin"), "");

  // Bank 1 runs: the next bundle goes to bank 0, which holds the old firmware, and comes out
  // again.
  s.fault("K25 cb23:0x50000 rv=1 nth=137");
  EXPECT_EQ(OutAndStatus(update).first, TextUpdate(false, failed));
  s.clearFaults();
  ASSERT_EQ(runZvsimCtl({"reboot", "K25"}), 0);
  EXPECT_EQ(readFile(boot), "bank 1\nmfw 8.51.3.0\n") << "the bank that ran before runs";
  EXPECT_EQ(fixgenVerify("867xx", s.dir() + "/state/adapters/K25/nvm.bin"), "");
}

}  // namespace
