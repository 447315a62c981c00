// Transcripts of the defCfg board rules on a scenario host: a Kessa 864xx board outside the
// PX modes, an 864xx board with FCoE prevented, a Kessa 867xx board, W4 with RoCE, and
// writes and reads that fail.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "XmHost.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "board867xx.h"
#include "boot_protocol.h"
#include "fixgen_verify.h"
#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;
using V = std::vector<std::string>;

V Words(const V& rest) {
  V w = {"-t", "adapter", "-s", "defCfg"};
  w.insert(w.end(), rest.begin(), rest.end());
  return w;
}

std::string StagedPath(const zvsim::Session& s, const std::string& id) { return s.root("/tmp/DefaultCfg_" + id); }
std::string Staged(const zvsim::Session& s, const std::string& id) { return readFile(StagedPath(s, id)); }

void Put(const std::string& path, const std::string& content) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(content.c_str(), f);
  fclose(f);
  chmod(path.c_str(), 0600);
}

// The Fcoe, Iscsi and Roce words of one port of a text display, joined by blanks.
std::string Protocols(const std::string& text, int port) {
  const size_t at = text.find("Port Number: " + std::to_string(port) + "\n");
  if (at == std::string::npos) return "";
  std::string out;
  for (const std::string name : {"\nFcoe: ", "\nIscsi: ", "\nRoce: "}) {
    const size_t from = text.find(name, at) + name.size();
    out += (out.empty() ? "" : " ") + text.substr(from, text.find('\n', from) - from);
  }
  return out;
}

zvsim::Session Host() { return zvsim::Session::fromFile(HostFile("defcfg-boards.conf")); }

TEST(DefCfgRules, KessaAndPreventedBoardsRefuseInTheirOrder) {
  zvsim::Session s = Host();
  // BK2 outside PX mode: its storage functions are read-only, before any file is made.
  for (const char* verb : {"setFilecli", "setcli"}) {
    SCOPED_TRACE(verb);
    const auto got = OutAndStatus(std::string(verb) == "setcli"
                                      ? Words({verb, "Adapter_0_8_0"})
                                      : Words({verb, "Adapter_0_8_0", "0", "--fcoe", "Enabled"}));
    EXPECT_EQ(got.second, 47);
    EXPECT_NE(got.first.find("Message: Failed, Read-only support in current mode\n"), std::string::npos);
  }
  EXPECT_EQ(Staged(s, "Adapter_0_8_0"), "");
  // BN4 with FCoE prevented: the resource writer then takes no offload at all, so neither is
  // offered. Both options are refused naming why, nothing is seeded, and hand-written keys are
  // never read.
  for (const char* option : {"--fcoe", "--iscsi"}) {
    const RunResult r = runFendrocli(Words({"setFilecli", "Adapter_0_7_0", "0", option, "Enabled"}), "");
    EXPECT_NE(r.out.find("Message: Failed, Feature Not Supported\n"), std::string::npos) << option << r.out;
    EXPECT_EQ(r.err, "fendrocli: Adapter_0_7_0: port 0: the storage offloads cannot be set while FCoE is prevented\n")
        << option;
  }
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), "");
  EXPECT_EQ(Protocols(Out(Words({"getcli", "Adapter_0_7_0"})), 0), "NA NA NA");
  Put(StagedPath(s, "Adapter_0_7_0"), "Port_0_Fcoe=Enabled\nPort_0_Iscsi=Enabled\n");
  const std::string shown = Out(Words({"setFilecli", "Adapter_0_7_0", "1"}));
  EXPECT_EQ(Protocols(shown, 0), "NA NA NA");

  // WKP, a Kessa 867xx board: one storage default per port, judged on the file as it stood.
  const struct {
    V options;
    int status;
  } steps[] = {
      {{"--fcoe", "Enabled", "--iscsi", "Enabled"}, 37},
      {{"--iscsi", "Enabled"}, 0},
      {{"--fcoe", "Enabled", "--iscsi", "Disabled"}, 37},  // a switch in one command
      {{"--iscsi", "Disabled"}, 0},
      {{"--fcoe", "Enabled"}, 0},
      {{"--iscsi", "Enabled"}, 37},
      {{"--iscsi", "Disabled"}, 0},
  };
  Out(Words({"setFilecli", "Adapter_0_62_0", "0"}));
  std::string before = Staged(s, "Adapter_0_62_0");
  for (const auto& st : steps) {
    SCOPED_TRACE(st.options.back());
    V w = {"setFilecli", "Adapter_0_62_0", "0"};
    w.insert(w.end(), st.options.begin(), st.options.end());
    const auto got = OutAndStatus(Words(w));
    EXPECT_EQ(got.second, st.status);
    if (st.status != 0) {
      EXPECT_NE(got.first.find("Message: Failed, Only One Storage function per port\n"), std::string::npos);
      EXPECT_EQ(Staged(s, "Adapter_0_62_0"), before) << "a refusal writes nothing";
    }
    before = Staged(s, "Adapter_0_62_0");
  }
  EXPECT_EQ(Protocols(Out(Words({"setFilecli", "Adapter_0_62_0", "0"})), 0), "Enabled Disabled NA");
}

TEST(DefCfgRules, WritesThatFailAndReadsThatFail) {
  zvsim::Session s;
  const std::string nvm = s.dir() + "/state/adapters/BN4/nvm.bin";
  // BN4's second function cannot write: the first is put back, the file stays.
  Out(Words({"setFilecli", "Adapter_0_7_0", "0", "--iscsi", "Enabled"}));
  Out(Words({"setFilecli", "Adapter_0_7_0", "1", "--iscsi", "Enabled"}));
  const std::string staged = Staged(s, "Adapter_0_7_0");
  const std::string old = readFile(nvm);
  s.fault("vmnic21 cb23:0x60000 invoke=fail once");
  const auto failed = OutAndStatus(Words({"setcli", "Adapter_0_7_0"}));
  EXPECT_EQ(failed.second, 20);
  EXPECT_NE(failed.first.find("Reboot Required: false\nMessage: Failed, Cfg Update Error\n"), std::string::npos);
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), staged);
  EXPECT_TRUE(readFile(nvm) == old) << "the first function put back";
  // The put-back fails too: the answer says so and that a reboot is due.
  s.clearFaults();
  s.fault("vmnic21 cb23:0x60000 invoke=fail once");
  s.fault("vmnic20 cb23:0x60000 invoke=fail nth=2");
  const auto partly = OutAndStatus(Words({"setcli", "Adapter_0_7_0"}));
  EXPECT_EQ(partly.second, 52);
  EXPECT_NE(partly.first.find("Reboot Required: true\nMessage: Failed, Cfg Update Error, NVRAM Partly Written\n"),
            std::string::npos)
      << partly.first;
  EXPECT_EQ(Staged(s, "Adapter_0_7_0"), staged);
  s.clearFaults();
  const std::string shown = Out(Words({"getcli", "Adapter_0_7_0"}));
  EXPECT_EQ(Protocols(shown, 0), "Disabled Enabled NA");
  EXPECT_EQ(Protocols(shown, 1), "Disabled Disabled NA");
  // A second set writes every function again.
  EXPECT_EQ(OutAndStatus(Words({"setcli", "Adapter_0_7_0"})).second, 0);
  EXPECT_EQ(Protocols(Out(Words({"getcli", "Adapter_0_7_0"})), 1), "Disabled Enabled NA");
  EXPECT_EQ(fixgenVerify("86531", nvm), "");

  // No function of the port reads its configuration: an error document, not silence.
  s.fault("vmnic20 cb23:0x50000 invoke=fail always");
  s.fault("vmnic21 cb23:0x50000 invoke=fail always");
  for (const char* verb : {"getcli", "setFilecli", "setcli"}) {
    SCOPED_TRACE(verb);
    const auto got = OutAndStatus(std::string(verb) == "setFilecli" ? Words({verb, "Adapter_0_7_0", "0"})
                                                                     : Words({verb, "Adapter_0_7_0"}));
    EXPECT_EQ(got.second, 13);
    EXPECT_NE(got.first.find("Message: Failed, Cfg Read Error\n"), std::string::npos);
  }
  s.clearFaults();

  // Port 1's record unreadable: its staged FCoE would be dropped with the file.
  Out(Words({"setFilecli", "Adapter_0_7_0", "1", "--fcoe", "Enabled"}));
  const std::string kept = Staged(s, "Adapter_0_7_0");
  ASSERT_NE(kept.find("Port_1_Fcoe=Enabled"), std::string::npos) << kept;
  s.fault("vmnic21 cb23:0x50000 invoke=fail always");
  for (const V& w : {V{"setFilecli", "Adapter_0_7_0", "1", "--fcoe", "Disabled"}, V{"setcli", "Adapter_0_7_0"}}) {
    SCOPED_TRACE(w[0]);
    const auto got = OutAndStatus(Words(w));
    EXPECT_EQ(got.second, 13);
    EXPECT_NE(got.first.find("Message: Failed, Cfg Read Error\n"), std::string::npos);
    EXPECT_EQ(Staged(s, "Adapter_0_7_0"), kept);
  }
}

// The boot protocol of BN4's port (bus 07).
U32 Bn4Protocol(U16 portIndex, int set = -1) { return BootProtocolOf(0x07, portIndex, -1, set); }

// A set that switches port 0's iSCSI off stops its iSCSI boot; when port 1's write then fails,
// port 0's resource and boot records are both put back.
TEST(DefCfgRules, AFailedSetPutsBackTheBootItSwitchedOff) {
  zvsim::Session s;
  const std::string nvm = s.dir() + "/state/adapters/BN4/nvm.bin";
  Out(Words({"setFilecli", "Adapter_0_7_0", "0", "--iscsi", "Enabled"}));
  ASSERT_EQ(OutAndStatus(Words({"setcli", "Adapter_0_7_0"})).second, 0);
  ASSERT_EQ(Bn4Protocol(0, 4), 4u);
  Out(Words({"setFilecli", "Adapter_0_7_0", "0", "--iscsi", "Disabled"}));
  Out(Words({"setFilecli", "Adapter_0_7_0", "1", "--fcoe", "Enabled"}));
  const std::string old = readFile(nvm);
  s.fault("vmnic21 cb23:0x60000 invoke=fail once");
  const auto failed = OutAndStatus(Words({"setcli", "Adapter_0_7_0"}));
  EXPECT_EQ(failed.second, 20);
  EXPECT_NE(failed.first.find("Reboot Required: false\nMessage: Failed, Cfg Update Error\n"), std::string::npos);
  EXPECT_TRUE(readFile(nvm) == old) << "port 0's records put back";
  EXPECT_EQ(Bn4Protocol(0), 4u);
  // The boot cleanup's own write fails: a failure, everything put back.
  s.clearFaults();
  s.fault("vmnic20 cb23:0x60000 invoke=fail nth=2");
  EXPECT_EQ(OutAndStatus(Words({"setcli", "Adapter_0_7_0"})).second, 20);
  EXPECT_TRUE(readFile(nvm) == old) << "port 0's resource record put back";
  s.clearFaults();
  EXPECT_EQ(OutAndStatus(Words({"setcli", "Adapter_0_7_0"})).second, 0);
  EXPECT_EQ(Bn4Protocol(0), 0u) << "no iSCSI boot without iSCSI";
  EXPECT_EQ(Protocols(Out(Words({"getcli", "Adapter_0_7_0"})), 1), "Enabled Disabled NA");
  EXPECT_EQ(fixgenVerify("86531", nvm), "");
}

TEST(DefCfgRules, RoceDefaultsOfW4) {
  zvsim::Session s = Host();
  // W4's one write fails: 20, and the file stays; then RoCE goes through.
  Out(Words({"setFilecli", "Adapter_0_60_0", "1", "--roce", "Enabled"}));
  s.fault("W4 mfw:begin mcp=0x200000 always");
  EXPECT_EQ(OutAndStatus(Words({"setcli", "Adapter_0_60_0"})).second, 20);
  EXPECT_NE(Staged(s, "Adapter_0_60_0"), "");
  s.clearFaults();
  EXPECT_EQ(OutAndStatus(Words({"setcli", "Adapter_0_60_0"})).second, 0);
  ASSERT_EQ(runZvsimCtl({"reboot", "W4"}), 0);
  const std::string w4 = Out(Words({"getcli", "Adapter_0_60_0"}));
  EXPECT_EQ(Protocols(w4, 1), "Disabled Disabled Enabled");
  EXPECT_EQ(Protocols(w4, 0), "Disabled Disabled Disabled");
  EXPECT_NE(w4.find("Ethernet: Enabled\n"), std::string::npos);

}

// The boot protocol codes (0 PXE, 3 iSCSI, 4 FCoE, 7 none) of PCI functions 0 to 7 in the
// stored NVM_CFG1 of a Wren board, which keeps function f in entry (f mod 2) * 8 + f / 2, and
// a way to set one.
uint32_t BootCodeAt(unsigned f) { return 2960 + 80 * ((f & 1) * 8 + f / 2) + 20; }
std::vector<uint32_t> BootCodes(const char* adapter) {
  zvmtest::Board867 b(adapter);
  std::vector<uint32_t> codes;
  for (unsigned f = 0; f < 8; ++f) codes.push_back(b.nvmWord(b.image("NVM_CFG1") + BootCodeAt(f)) & 7);
  return codes;
}
void SetBootCode(const char* adapter, unsigned f, uint32_t code) {
  zvmtest::Board867(adapter).setStoredCfg1(BootCodeAt(f), 7, code);
}

TEST(DefCfgRules, AnApplyWritesNvmCfg1OnceAndStopsOnlyTheBootItSwitchedOff) {
  zvsim::Session s = Host();
  auto apply = [&](const V& edit, const std::string& id, const char* adapter) {
    if (!edit.empty()) { EXPECT_EQ(OutAndStatus(Words(edit)).second, 0); }
    const auto mark = s.journal().mark();
    EXPECT_EQ(OutAndStatus(Words({"setcli", id})).second, 0);
    return s.journal().since(mark).where("op=mfw:header", std::string("adapter=") + adapter, "type=10").size();
  };
  // W4 (four ports): an apply with nothing edited writes NVM_CFG1 once and stops no boot,
  // nor touches the functions 4 to 7 it does not have.
  const std::vector<uint32_t> w4 = BootCodes("W4");
  EXPECT_EQ(apply({"setFilecli", "Adapter_0_60_0", "0"}, "Adapter_0_60_0", "W4"), 1u);
  EXPECT_EQ(BootCodes("W4"), w4);

  // WKP (two ports): functions 2 and 3 are the ports' FCoE functions; there is no function 4.
  apply({"setFilecli", "Adapter_0_62_0", "0", "--fcoe", "Enabled"}, "Adapter_0_62_0", "WKP");
  apply({"setFilecli", "Adapter_0_62_0", "1", "--fcoe", "Enabled"}, "Adapter_0_62_0", "WKP");
  SetBootCode("WKP", 2, 4);
  SetBootCode("WKP", 3, 4);
  SetBootCode("WKP", 4, 3);
  std::vector<uint32_t> want = BootCodes("WKP");
  EXPECT_EQ(apply({"setFilecli", "Adapter_0_62_0", "0"}, "Adapter_0_62_0", "WKP"), 1u);
  EXPECT_EQ(BootCodes("WKP"), want) << "nothing switched off";
  // FCoE off on port 0: its FCoE function stops booting FCoE, in a second write; port 1's boots on.
  EXPECT_EQ(apply({"setFilecli", "Adapter_0_62_0", "0", "--fcoe", "Disabled"}, "Adapter_0_62_0", "WKP"), 2u);
  want[2] = 7;
  EXPECT_EQ(BootCodes("WKP"), want);
  // iSCSI on and off on port 0: the function that would boot it is not the adapter's.
  apply({"setFilecli", "Adapter_0_62_0", "0", "--iscsi", "Enabled"}, "Adapter_0_62_0", "WKP");
  EXPECT_EQ(apply({"setFilecli", "Adapter_0_62_0", "0", "--iscsi", "Disabled"}, "Adapter_0_62_0", "WKP"), 1u);
  EXPECT_EQ(BootCodes("WKP"), want);
}

}  // namespace
