// Fault sweeps of the 86531/864xx write paths: a clean run's NVM reads (or writes) counted,
// then each one failed in turn. For every N the request either answers as the clean run did
// and leaves its images and fields, or answers with a failure and leaves the NVM byte for
// byte as it was, the staging file kept. One table runs the BX2 and BN4 packages, WCM and
// FCoE boot upgrades, one the configuration setters; the long WBI read sweeps are cut into
// shards that ctest runs side by side. The packages are also run with two and three writes in
// a row failing, the put-back failing under them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../support/crash_86531.h"
#include "../support/crash_run.h"
#include "../support/fw_fixtures.h"
#include "../support/fwreq_process.h"
#include "../support/library_op.h"
#include "../support/nvm86531_image.h"
#include "../support/vpd_area.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "test_root.h"
#include "zv_lifecycle.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

const bool g_inMemory = zvtest::hostsInMemory();

// One write path: the requests that bring the board to its start, then the request swept.
struct Road {
  const char *name;
  const char *adapter;
  const char *program;  // "zv-fwreq" or "fendrocli"
  Strings words;
  std::vector<std::pair<std::string, std::string>> files;  // host path, fixture name
  std::vector<Strings> setup;
  const char *staging;  // the staging file the request consumes, or null
  const char *read_op, *write_op, *effect;
  int shards = 1;  // of the read sweep
  std::vector<std::pair<std::string, std::string>> made = {};  // host path, bytes
  std::vector<std::pair<uint32_t, std::string>> areas = {};    // NVM offset, bytes placed first
};

// A VPD whose 56-character name the decoder does not take: a store keeps the area, an edit
// keeps every keyword it does not change.
const std::string kLongNameVpd = zvtest::vpdArea("Zavren Brava 86480 Dual Port 10GbE Adapter (rev B) OEM01",
                                                 {{"PN", "ZV-86578-SIM"}, {"SN", "SIM0000001"}});

// Text as the 864xx images keep it: every 4-byte group reversed, in 16-byte units.
std::string groupReversed(std::string t) {
  t.resize((t.size() + 15) / 16 * 16, '\0');
  for (size_t i = 0; i < t.size(); i += 4) std::swap(t[i], t[i + 3]), std::swap(t[i + 1], t[i + 2]);
  return t;
}

// The management firmware of bx2.wbi one version on (7.16.0 to 7.17.0): MFW1, MFW2, SWIM1 and
// SWIM2 of the ordinary sizes.
std::string mfw717() {
  std::string b = zvtest::fwFixture("mfw-b3.bin");
  for (const char *name : {"MFW1 ", "MFW2 ", "SWIM1 ", "SWIM2 ", "v"}) {
    const std::string from = groupReversed(std::string(name) + "7.16.0"), to = groupReversed(std::string(name) + "7.17.0");
    for (size_t at = b.find(from); at != std::string::npos; at = b.find(from, at + to.size())) b.replace(at, to.size(), to);
  }
  return b;
}

// What a run answered: zv-fwreq's "result=N", fendrocli's whole text. Each run is a process
// of its own, as a user's request is.
struct Answer {
  std::string text;
  bool failed = false;
};

Answer run(const Road &r, const Strings &words) {
  const zvtest::FwReqRun out = zvtest::runProgram(r.program, words);
  Answer a;
  if (strcmp(r.program, "zv-fwreq") == 0) {
    const size_t at = out.out.rfind("result=");
    a.text = at == std::string::npos ? "(no result) " + out.out + out.err : out.out.substr(at);
    a.failed = a.text != "result=0\n" && a.text != "result=95\n";  // 95: written, the adapter to reset
  } else {
    a.text = out.out;
    a.failed = out.out.find("Message: Failed") != std::string::npos;
  }
  if (out.killed) a.text = "(killed) " + a.text, a.failed = true;
  return a;
}

std::string readOr(const std::string &path, const char *absent) {
  return std::filesystem::exists(path) ? zvtest::readFile(path) : std::string(absent);
}

// The answer of a failed request whose put-back failed too, with the reboot it needs.
bool saysPartlyWritten(const Answer &a) {
  return a.text == "result=242\n" ||
         (a.text.find("Message: Failed, Flash Update Error, NVRAM Partly Written\n") != std::string::npos &&
          a.text.find("Reboot Required: true\n") != std::string::npos);
}

// A failure that blames a full NVM: the clean run found room, so the cause was another.
bool saysNoRoom(const Answer &a) {
  return a.text == "result=27\n" || a.text.find("nvram full error") != std::string::npos;
}

// The images and fields of `now` that are not as in `was`.
std::string changed(const zvtest::Images86531 &was, const zvtest::Images86531 &now) {
  std::string out;
  for (const auto &kv : was)
    if (!now.count(kv.first) || now.at(kv.first) != kv.second) out += kv.first + "; ";
  for (const auto &kv : now)
    if (!was.count(kv.first)) out += kv.first + " (new); ";
  return out.empty() ? "bytes outside the images" : out;
}

// Places the road's files and NVM areas and runs its set-up: "" or what went wrong.
std::string placeRoad(zvsim::Session &s, const Road &r) {
  for (const auto &f : r.files) zvtest::placeFwFixture(s.root(), f.second, f.first);
  for (const auto &f : r.made) zvtest::placeFile(s.root(), f.first, f.second);
  for (const auto &a : r.areas)
    if (!zvtest::writeNvm(s.dir(), r.adapter, a.first, a.second).empty()) return "area not placed";
  for (const Strings &w : r.setup)
    if (run(r, w).failed) return "set-up refused";
  return "";
}

// Runs the road's request with the N-th request of `op` failing, for the N of one shard, and
// names every N whose outcome is neither the clean one nor a failure with the NVM as it was.
std::string sweep(const Road &r, const char *op, int shard, int shards) {
  zvsim::Session s(zvtest::oneAdapterHost(r.adapter));
  const std::string placed = placeRoad(s, r);
  if (!placed.empty()) return placed;
  const std::string staged = r.staging ? s.root(r.staging) : "";
  const std::string stagedBefore = r.staging ? readOr(staged, "(absent)") : "";
  const zvtest::StateCopy start(s);
  const std::string old = zvtest::nvmOf(s, r.adapter);
  const auto m = s.journal().mark();
  const Answer clean = run(r, r.words);
  const size_t count = s.journal().since(m).where(std::string("op=") + op).size();
  // The reads a clean run makes before its first write: one of them failing ends the request
  // before anything is written (no write to put back).
  size_t unwritten = 0;
  const zvsim::Journal cleanRun = s.journal().since(m);
  for (const zvsim::JournalEntry &e : cleanRun.entries()) {
    if (e.get("op") == r.write_op) break;
    if (e.get("op") == r.read_op) ++unwritten;
  }
  if (op != r.read_op) unwritten = 0;
  const zvtest::Images86531 cleanContent = zvtest::contentOf86531(zvtest::nvmOf(s, r.adapter));
  const std::string cleanStaged = r.staging ? readOr(staged, "(absent)") : "";
  if (clean.failed) return "the clean run failed: " + clean.text;
  if (count == 0) return std::string("no ") + op + " in the clean run";
  if (cleanContent == zvtest::contentOf86531(old)) return "the clean run changed nothing";
  std::string problems;
  for (size_t n = 1 + shard; n <= count; n += shards) {
    start.restore();
    if (r.staging && stagedBefore != "(absent)") zvtest::placeFile(s.root(), r.staging, stagedBefore);
    s.fault(std::string(r.adapter) + " " + op + " " + r.effect + " nth=" + std::to_string(n));
    const auto before = s.journal().mark();
    const Answer a = run(r, r.words);
    const size_t writes = s.journal().since(before).where(std::string("op=") + r.write_op).size();
    s.clearFaults();
    const std::string now = zvtest::nvmOf(s, r.adapter);
    const std::string nowStaged = r.staging ? readOr(staged, "(absent)") : "";
    std::string why;
    if (!a.failed) {
      if (a.text != clean.text) why = "answered otherwise than the clean run: " + a.text;
      else if (zvtest::contentOf86531(now) != cleanContent) why = "answered as the clean run, other images or fields";
      else if (nowStaged != cleanStaged) why = "answered as the clean run, the staging file otherwise";
    } else if (now != old) {
      why = "failed with the NVM changed: " + changed(zvtest::contentOf86531(old), zvtest::contentOf86531(now));
    } else if (nowStaged != stagedBefore) {
      why = "failed without its staging file";
    } else if (saysNoRoom(a)) {
      why = "failed as if the NVM had no room: " + a.text;
    } else if (n <= unwritten && writes != 0) {
      why = "a read before the first write failed, and " + std::to_string(writes) + " writes followed";
    }
    if (!why.empty()) problems += std::string(op) + " " + std::to_string(n) + " of " + std::to_string(count) + ": " + why + "\n";
  }
  return problems;
}

const char *const kGet = "ethtool:GEEPROM", *const kSet = "ethtool:SEEPROM";
const char *const kNativeGet = "cb23:0x50000", *const kNativeSet = "cb23:0x60000";

const Road kMfwOver{"mfw_over", "BX2", "zv-fwreq", {"vmnic2", "upgrade", "-noreset", "-F", "-mfw", "/tmp/mfw717.bin"},
                    {{"/tmp/bx2.wbi", "bx2.wbi"}}, {{"vmnic2", "upgrade", "-noreset", "-F", "-wbi", "/tmp/bx2.wbi"}},
                    nullptr, kGet, kSet, "errno=EIO", 2, {{"/tmp/mfw717.bin", mfw717()}}};

const std::vector<Road> &packageRoads() {
  static const std::vector<Road> roads = {
      {"wbi", "BX2", "zv-fwreq", {"vmnic2", "upgrade", "-noreset", "-F", "-wbi", "/tmp/bx2.wbi"},
       {{"/tmp/bx2.wbi", "bx2.wbi"}}, {}, nullptr, kGet, kSet, "errno=EIO", 8},
      {"wcm", "BX2", "zv-fwreq", {"vmnic2", "upgrade", "-noreset", "-F", "-wcm", "/tmp/wcm.bin"},
       {{"/tmp/wcm.bin", "wcm-b3.bin"}}, {}, nullptr, kGet, kSet, "errno=EIO"},
      {"feb", "BX2", "zv-fwreq", {"vmnic2", "upgrade", "-noreset", "-F", "-feb", "/tmp/feb.bin"},
       {{"/tmp/feb.bin", "feb-b3.bin"}}, {}, nullptr, kGet, kSet, "errno=EIO"},
      {"wba", "BX2", "zv-fwreq", {"vmnic2", "upgrade", "-noreset", "-F", "-wba", "/tmp/wba.rom"},
       {{"/tmp/wba.rom", "wba-legacy.rom"}}, {}, nullptr, kGet, kSet, "errno=EIO"},
      // Over the package's management firmware: the new set goes beside the one in force, and
      // the writes after the switch (partition block, board configuration) are put back too.
      kMfwOver,
      // The native channel's package: the partition rewrite after its management firmware is
      // part of it, compared by content with the partition record and the manufacturing words.
      {"bn4_wbi", "BN4", "fendrocli", {"-t", "adapter", "updatecli", "Adapter_0_7_0", "/tmp/bn4.wbi"},
       {{"/tmp/bn4.wbi", "bn4.wbi"}}, {}, nullptr, kNativeGet, kNativeSet, "rv=1", 8},
  };
  return roads;
}

// The roads whose updates nest (each region's inside the package's), through both fronts.
const std::vector<Road> &nestedRoads() {
  static const std::vector<Road> roads = {
      {"bx2_update", "BX2", "fendrocli", {"-t", "adapter", "updatecli", "Adapter_0_4_0", "/tmp/bx2.wbi"},
       {{"/tmp/bx2.wbi", "bx2.wbi"}}, {}, nullptr, kGet, kSet, "errno=EIO"},
      {"bx2_wbi", "BX2", "zv-fwreq", {"vmnic2", "upgrade", "-noreset", "-F", "-wbi", "/tmp/bx2.wbi"},
       {{"/tmp/bx2.wbi", "bx2.wbi"}}, {}, nullptr, kGet, kSet, "errno=EIO"},
      {"bn4_update", "BN4", "fendrocli", {"-t", "adapter", "updatecli", "Adapter_0_7_0", "/tmp/bn4.wbi"},
       {{"/tmp/bn4.wbi", "bn4.wbi"}}, {}, nullptr, kNativeGet, kNativeSet, "rv=1"},
  };
  return roads;
}

Strings npar(Strings w) {
  w.insert(w.begin(), {"-t", "adapter", "-s", "nparCfg"});
  return w;
}
Strings adapter(const char *node, Strings w) {
  w.insert(w.begin(), {"-t", "adapter", "-s", node});
  return w;
}

const std::vector<Road> &setterRoads() {
  static const std::vector<Road> roads = {
      {"bx2_npar", "BX2", "fendrocli", npar({"setcli", "Adapter_0_4_0"}), {},
       {npar({"setportcfgcli", "Adapter_0_4_0", "1", "-f", "Rx"})}, "/tmp/NParCfg_Adapter_0_4_0", kGet, kSet,
       "errno=EIO"},
      {"bx2_sriov", "BX2", "fendrocli", adapter("sriov", {"setcli", "Adapter_0_4_0"}), {},
       {adapter("sriov", {"setFilecli", "Adapter_0_4_0", "-o", "Disabled"})}, "/tmp/SriovCfg_Adapter_0_4_0", kGet, kSet,
       "errno=EIO"},
      {"bx2_wba", "BX2", "fendrocli", {"-t", "port", "-b", "wbabootcfg", "setcli", "Port_0_4_0_0", "-n", "7"}, {}, {},
       nullptr, kGet, kSet, "errno=EIO"},
      // A configuration store and a VPD edit over a VPD the decoder does not take whole.
      {"bx2_option_long_vpd", "BX2", "zv-fwreq", {"vmnic2", "cfg", "-noreset", "16=3"}, {}, {}, nullptr, kGet, kSet,
       "errno=EIO", 1, {}, {{0x540, kLongNameVpd}}},
      {"bx2_vpd_edit_long_vpd", "BX2", "zv-fwreq", {"vmnic2", "cfg", "-noreset", "-vpdv0", "7.17.3"}, {}, {}, nullptr, kGet,
       kSet, "errno=EIO", 1, {}, {{0x540, kLongNameVpd}}},
      // Single-function: one write per function, the first put back when the second fails.
      {"bn4_sriov", "BN4", "fendrocli", adapter("sriov", {"setcli", "Adapter_0_7_0"}), {},
       {adapter("sriov", {"setFilecli", "Adapter_0_7_0", "-o", "Enabled", "-n", "1", "-v", "8"})},
       "/tmp/SriovCfg_Adapter_0_7_0", kNativeGet,
       kNativeSet, "rv=1"},
      // The table goes in several requests of the native channel.
      {"bn4_qinq", "BN4", "fendrocli", adapter("qinq", {"setcli", "Adapter_0_7_0"}), {},
       {adapter("qinq", {"setportcfgcli", "Adapter_0_7_0", "0", "-m", "Filtering"}),
        adapter("qinq", {"setfunccfgcli", "Adapter_0_7_0", "0", "-d", "100", "-l", "10-20"})},
       "/tmp/QinQ_Adapter_0_7_0", kNativeGet, kNativeSet, "rv=1"},
      // Reads after the writes (the boot clean-up) change nothing a clean run writes.
      {"bn4_npar", "BN4", "fendrocli", npar({"setcli", "Adapter_0_7_0"}), {},
       {adapter("mode", {"setcli", "Adapter_0_7_0", "Multi-Function"}), npar({"setportcfgcli", "Adapter_0_7_0", "1", "-f", "Rx"})},
       "/tmp/NParCfg_Adapter_0_7_0", kNativeGet, kNativeSet, "rv=1"},
  };
  return roads;
}

// road, reads (true) or writes, shard.
struct Case {
  const Road *road;
  bool reads;
  int shard;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.road->name << (c.reads ? " reads" : " writes") << " shard " << c.shard; }

std::vector<Case> cases(const std::vector<Road> &roads) {
  std::vector<Case> out;
  for (const Road &r : roads) {
    for (int k = 0; k < r.shards; ++k) out.push_back({&r, true, k});
    out.push_back({&r, false, 0});
  }
  return out;
}

std::string caseName(const testing::TestParamInfo<Case> &info) {
  const Case &c = info.param;
  std::string n = std::string(c.road->name) + (c.reads ? "_reads" : "_writes");
  if (c.road->shards > 1 && c.reads) n += "_" + std::to_string(c.shard + 1) + "of" + std::to_string(c.road->shards);
  return n;
}

class FaultSweep : public testing::TestWithParam<Case> {};

TEST_P(FaultSweep, EveryFailedRequestAnswersCleanOrLeavesTheNvmAsItWas) {
  const Case &c = GetParam();
  const Road &r = *c.road;
  EXPECT_EQ(sweep(r, c.reads ? r.read_op : r.write_op, c.shard, c.reads ? r.shards : 1), "");
}

INSTANTIATE_TEST_SUITE_P(Packages, FaultSweep, testing::ValuesIn(cases(packageRoads())), caseName);
INSTANTIATE_TEST_SUITE_P(Setters, FaultSweep, testing::ValuesIn(cases(setterRoads())), caseName);

// Writes N to N + depth - 1 failed together, for every N of a clean run: the first failure
// starts the put-back, the next ones fail it where it stands. The request answers a failure,
// and the NVM it leaves boots and is one a clean run passes through (recorded by killing a
// clean run before each of its writes): no enclosing update puts back bytes under records an
// inner one could not switch back. Where a put-back write was refused, the answer says the
// NVRAM is partly written, and only there. Each N in turn belongs to one of the road's shards.
struct Nested {
  const Road *road;
  int depth, shard;
};

void PrintTo(const Nested &c, std::ostream *os) { *os << c.road->name << " depth " << c.depth << " shard " << c.shard; }

class FaultSweepNested : public testing::TestWithParam<Nested> {};

TEST_P(FaultSweepNested, FailedPutBacksLeaveAStateOfACleanRun) {
  const Road &r = *GetParam().road;
  const int depth = GetParam().depth, shards = r.shards;
  zvsim::Session s(zvtest::oneAdapterHost(r.adapter));
  for (const auto &f : r.files) zvtest::placeFwFixture(s.root(), f.second, f.first);
  const zvtest::StateCopy start(s);
  const auto m = s.journal().mark();
  const Answer clean = run(r, r.words);
  ASSERT_FALSE(clean.failed) << clean.text;
  const size_t writes = s.journal().since(m).where(std::string("op=") + r.write_op).size();
  ASSERT_GT(writes, 0u);
  std::set<size_t> passed{std::hash<std::string>()(zvtest::nvmOf(s, r.adapter))};
  for (size_t k = 1; k <= writes; ++k) {
    start.restore();
    s.fault(std::string(r.adapter) + " " + r.write_op + " kill nth=" + std::to_string(k));
    run(r, r.words);
    s.clearFaults();
    passed.insert(std::hash<std::string>()(zvtest::nvmOf(s, r.adapter)));
  }
  zvtest::KillScratch kept;
  std::vector<std::string> left;
  std::string problems;
  for (size_t n = 1 + GetParam().shard; n <= writes; n += shards) {
    start.restore();
    for (int d = 0; d < depth; ++d)
      s.fault(std::string(r.adapter) + " " + r.write_op + " " + r.effect + " nth=" + std::to_string(n + d));
    const auto at = s.journal().mark();
    const Answer a = run(r, r.words);
    // Past the first refused write every write is the put-back's: a second refusal failed it.
    const bool putBackFailed = s.journal().since(at).where(std::string("op=") + r.write_op, "fault").size() > 1;
    s.clearFaults();
    left.push_back(kept.keep(zvtest::nvmPath(s, r.adapter), std::to_string(n)));
    std::string why;
    if (!a.failed)
      why = "answered " + a.text;
    else if (!passed.count(std::hash<std::string>()(zvtest::readFile(left.back()))))
      why = "left an NVM no clean run passes through";
    else if (saysPartlyWritten(a) != putBackFailed)
      why = std::string(putBackFailed ? "a failed put-back " : "a put-back that held ") + "answered " + a.text;
    if (!why.empty()) problems += "writes " + std::to_string(n) + "+" + std::to_string(depth) + ": " + why + "\n";
  }
  EXPECT_EQ(problems, "");
  EXPECT_EQ(zvtest::fixgenVerify("86531", left), "") << "every NVM left boots";
}

std::vector<Nested> nestedCases() {
  std::vector<Nested> out;
  for (const Road &r : nestedRoads())
    for (int depth : {2, 3})
      for (int k = 0; k < r.shards; ++k) out.push_back({&r, depth, k});
  return out;
}

std::string nestedName(const testing::TestParamInfo<Nested> &info) {
  const Nested &c = info.param;
  std::string n = std::string(c.road->name) + "_" + std::to_string(c.depth) + "_in_a_row";
  if (c.road->shards > 1) n += "_" + std::to_string(c.shard + 1) + "of" + std::to_string(c.road->shards);
  return n;
}

INSTANTIATE_TEST_SUITE_P(Packages, FaultSweepNested, testing::ValuesIn(nestedCases()), nestedName);

// The partition rewrite after the management firmware reads and writes through the management
// library: the last read of the partition block in a clean run is the rewrite's, and its
// refusal fails the firmware upgrade, put back whole, where it would have been skipped.
TEST(FaultSweepRewrite, ARefusedReadOfTheRewriteFailsTheFirmwareUpgrade) {
  const Road &r = kMfwOver;
  zvsim::Session s(zvtest::oneAdapterHost(r.adapter));
  ASSERT_EQ(placeRoad(s, r), "");
  const zvtest::StateCopy start(s);
  const std::string before = zvtest::nvmOf(s, r.adapter);
  const auto m = s.journal().mark();
  ASSERT_FALSE(run(r, r.words).failed);
  const size_t reads = s.journal().since(m).where(std::string("op=") + kGet).where("off=0x17000").size();
  ASSERT_GT(reads, 0u);
  start.restore();
  s.fault(std::string(r.adapter) + " " + kGet + "@off=0x17000 errno=EIO nth=" + std::to_string(reads));
  const Answer a = run(r, r.words);
  s.clearFaults();
  EXPECT_TRUE(a.failed) << a.text;
  EXPECT_TRUE(zvtest::nvmOf(s, r.adapter) == before) << "the firmware put back";
}

// BN4's NVM holds an all-zero partition record: the rewrite after its package's management
// firmware has nothing to write back, and neither the record nor the partition words of the
// manufacturing blocks (0x11C, 0x804) are filled with the library's defaults.
TEST(FaultSweepRewrite, Bn4PackageKeepsItsUnusedPartitionRecord) {
  zvsim::Session s(zvtest::oneAdapterHost("BN4"));
  zvtest::placeFwFixture(s.root(), "bn4.wbi", "/tmp/bn4.wbi");
  const std::string before = zvtest::nvmOf(s, "BN4");
  const zvtest::FwReqRun up = zvtest::runProgram("fendrocli", {"-t", "adapter", "updatecli", "Adapter_0_7_0", "/tmp/bn4.wbi"});
  ASSERT_NE(up.out.find("Message: Success\n"), std::string::npos) << up.out;
  const std::string after = zvtest::nvmOf(s, "BN4");
  const char *const record = "extended 50000001";
  ASSERT_TRUE(zvtest::imagesOf86531(before).count(record));
  EXPECT_TRUE(zvtest::imagesOf86531(after).at(record) == zvtest::imagesOf86531(before).at(record));
  for (uint32_t at : {0x11Cu, 0x804u}) EXPECT_EQ(zvtest::be32At(after, at), zvtest::be32At(before, at)) << at;
}

// At the room's edge: BN4 left 3,000 bytes free (a personality image of 495,564 bytes fills
// the rest) refuses its package as full, with the NVM byte for byte as it was, the partition
// rewrite after the management firmware included.
TEST(FaultSweepRoom, Bn4PackageWithoutRoomLeavesTheNvmAsItWas) {
  zvsim::Session s(zvtest::oneAdapterHost("BN4"));
  zvtest::placeFwFixture(s.root(), "bn4.wbi", "/tmp/bn4.wbi");
  zvtest::placeFile(s.root(), "/tmp/fill.bin", std::string(495564, '\x05'));
  const zvtest::FwReqRun fill = zvtest::runProgram("zv-fwreq", {"vmnic20", "_upgrade", "-F", "-ipers", "/tmp/fill.bin"});
  ASSERT_NE(fill.out.find("result=95"), std::string::npos) << fill.out;
  const std::string before = zvtest::nvmOf(s, "BN4");
  ASSERT_EQ(zvtest::packedFree86531(before), 3000u);
  const auto m = s.journal().mark();
  const zvtest::FwReqRun up = zvtest::runProgram("fendrocli", {"-t", "adapter", "updatecli", "Adapter_0_7_0", "/tmp/bn4.wbi"});
  EXPECT_NE(up.out.find("Message: Failed, nvram full error\n"), std::string::npos) << up.out;
  EXPECT_TRUE(zvtest::nvmOf(s, "BN4") == before) << "the NVM as it was";
  EXPECT_EQ(s.journal().since(m).where("op=cb23:0x60000").size(), 0u) << "refused before its first write";
}

// The room of the whole package is decided before its first write, by the placement its
// regions make (the management-firmware set, the images after it, the WBI version): a fill
// that leaves 4 bytes too few is refused with no NVM write request at all, the fill 4 bytes
// smaller takes the package as a board with room to spare does. The fills are the edges found
// by growing an ISCSI_PERS fill 4 bytes at a time; BN4's runs out of room after the set, BX2's
// at the set.
TEST(FaultSweepRoom, APackageIsRefusedBeforeItsFirstWriteOrGoesInWhole) {
  struct Edge {
    const char *adapter, *nic, *object, *package, *write_op;
    size_t fits;
  };
  const Edge edges[] = {{"BN4", "vmnic20", "Adapter_0_7_0", "bn4.wbi", "op=cb23:0x60000", 494180},
                        {"BX2", "vmnic2", "Adapter_0_4_0", "bx2.wbi", "op=ethtool:SEEPROM", 482912}};
  // The fill, an ISCSI_PERS image, in either directory.
  auto withoutFill = [](zvtest::Images86531 images) {
    images.erase("extended c0000003");
    images.erase("primary c0000003");
    return images;
  };
  for (const Edge &e : edges) {
    const Strings update{"-t", "adapter", "updatecli", e.object, "/tmp/p.wbi"};
    zvtest::Images86531 clean;
    {
      zvsim::Session s(zvtest::oneAdapterHost(e.adapter));
      zvtest::placeFwFixture(s.root(), e.package, "/tmp/p.wbi");
      const zvtest::FwReqRun up = zvtest::runProgram("fendrocli", update);
      ASSERT_NE(up.out.find("Message: Success\n"), std::string::npos) << e.adapter << up.out;
      clean = withoutFill(zvtest::contentOf86531(zvtest::nvmOf(s, e.adapter)));
    }
    for (const size_t fill : {e.fits, e.fits + 4}) {
      SCOPED_TRACE(std::string(e.adapter) + " fill " + std::to_string(fill));
      zvsim::Session s(zvtest::oneAdapterHost(e.adapter));
      zvtest::placeFwFixture(s.root(), e.package, "/tmp/p.wbi");
      zvtest::placeFile(s.root(), "/tmp/fill.bin", std::string(fill, '\x05'));
      const zvtest::FwReqRun put = zvtest::runProgram("zv-fwreq", {e.nic, "_upgrade", "-F", "-ipers", "/tmp/fill.bin"});
      ASSERT_NE(put.out.find("result=95"), std::string::npos) << put.out;
      const std::string before = zvtest::nvmOf(s, e.adapter);
      const auto m = s.journal().mark();
      const zvtest::FwReqRun up = zvtest::runProgram("fendrocli", update);
      const size_t writes = s.journal().since(m).where(e.write_op).size();
      if (fill == e.fits) {
        EXPECT_NE(up.out.find("Message: Success\n"), std::string::npos) << up.out;
        const zvtest::Images86531 now = withoutFill(zvtest::contentOf86531(zvtest::nvmOf(s, e.adapter)));
        EXPECT_TRUE(now == clean) << changed(clean, now);
      } else {
        EXPECT_NE(up.out.find("Message: Failed, nvram full error\n"), std::string::npos) << up.out;
        EXPECT_EQ(writes, 0u) << "no NVM write request";
        EXPECT_TRUE(zvtest::nvmOf(s, e.adapter) == before) << "the NVM as it was";
      }
    }
  }
}

// An update that fails after its switch puts the NVM back newest write first; when one of
// those writes fails too (here the one that would switch back), the put-back stops there:
// each state it leaves is one the update passed through, so the adapter holds the old set or
// the new one whole, never the new switch over the old bytes. Every request of a clean run is
// failed in turn together with the second write at the bootstrap.
TEST(FaultSweepPutBack, APutBackThatFailsLeavesAWholeSet) {
  const Road &r = kMfwOver;
  zvsim::Session s(zvtest::oneAdapterHost(r.adapter));
  ASSERT_EQ(placeRoad(s, r), "");
  const zvtest::StateCopy start(s);
  const zvtest::Images86531 before = zvtest::imagesOf86531(zvtest::nvmOf(s, r.adapter));
  const auto m = s.journal().mark();
  ASSERT_FALSE(run(r, r.words).failed);
  const size_t reads = s.journal().since(m).where(std::string("op=") + kGet).size();
  const size_t writes = s.journal().since(m).where(std::string("op=") + kSet).size();
  const zvtest::Images86531 after = zvtest::imagesOf86531(zvtest::nvmOf(s, r.adapter));
  ASSERT_NE(before, after);
  zvtest::KillScratch kept;
  std::vector<std::string> left;
  std::string problems;
  for (const char *op : {kGet, kSet})
    for (size_t n = 1; n <= (op == kGet ? reads : writes); ++n) {
      start.restore();
      s.fault(std::string(r.adapter) + " " + op + " errno=EIO nth=" + std::to_string(n));
      s.fault(std::string(r.adapter) + " " + kSet + "@off=0x0 errno=EIO nth=2");
      const Answer a = run(r, r.words);
      s.clearFaults();
      left.push_back(kept.keep(zvtest::nvmPath(s, r.adapter), std::string(op) + "-" + std::to_string(n)));
      const zvtest::Images86531 now = zvtest::imagesOf86531(zvtest::readFile(left.back()));
      std::string why = zvtest::mixedImages(before, after, now);
      if (why.empty()) why = zvtest::brokenSet(before, after, now, zvtest::mfwSet());
      if (why.empty() && !a.failed && now != after) why = "answered " + a.text + " without the new set";
      if (!why.empty()) problems += std::string(op) + " " + std::to_string(n) + ": " + why + "\n";
    }
  EXPECT_EQ(problems, "");
  EXPECT_EQ(zvtest::fixgenVerify("86531", left), "") << "every NVM a failed put-back left boots";
}

// The Wake-on-LAN setter of the library front: a view that did not load whole is not stored
// (1, nothing written), a failed store leaves the NVM as it was (1), else 0 with the clean
// run's NVM.
TEST(FaultSweepWol, AFailedLoadAnswersOneAndWritesNothing) {
  struct Outcome {
    int answer = -1;
    size_t reads = 0, writes = 0;
    std::string before, after;
  };
  auto once = [](int enable, const std::string &rule) {
    Outcome o;
    zvsim::Session s(zvtest::oneAdapterHost("BX2"));
    EXPECT_EQ(ZVmapiInitialize(), 0u);
    o.before = zvtest::nvmOf(s, "BX2");
    if (!rule.empty()) s.fault(rule);
    const auto m = s.journal().mark();
    zvtest::InLibraryOp("vmnic2", [&](Tcl_Interp *interp) { o.answer = set_wol_cfg_86531(nvm_interface(interp), enable); });
    o.reads = s.journal().since(m).where("op=ethtool:GEEPROM").size();
    o.writes = s.journal().since(m).where("op=ethtool:SEEPROM").size();
    ZVmapiUninitialize();
    o.after = zvtest::nvmOf(s, "BX2");
    return o;
  };
  // The setting the board does not have, so that the clean run changes the NVM.
  int enable = 1;
  Outcome clean = once(enable, "");
  if (clean.after == clean.before) clean = once(enable = 0, "");
  ASSERT_EQ(clean.answer, 0);
  ASSERT_NE(clean.after, clean.before);
  std::string problems;
  for (const char *op : {kGet, kSet}) {
    const size_t count = op == kGet ? clean.reads : clean.writes;
    for (size_t n = 1; n <= count; ++n) {
      const Outcome o = once(enable, std::string("BX2 ") + op + " errno=EIO nth=" + std::to_string(n));
      const std::string at = std::string(op) + " " + std::to_string(n) + ": ";
      // -1: a read of the request's own context failed, and the setter never ran.
      if (o.answer == 0 && o.after != clean.after) problems += at + "0 with another NVM\n";
      if (o.answer != 0 && (o.answer > 1 || o.after != o.before)) problems += at + std::to_string(o.answer) + ", the NVM changed\n";
    }
  }
  EXPECT_EQ(problems, "");
  // One failed read of the view's VPD: nothing is stored.
  const Outcome vpd = once(enable, "BX2 ethtool:GEEPROM@off=0x540 errno=EIO nth=1");
  EXPECT_EQ(vpd.answer, 1);
  EXPECT_EQ(vpd.writes, 0u);
  EXPECT_EQ(vpd.after, vpd.before);
}

// The put-back of a request whose last write failed, refused in turn at each of its writes:
// through the last region's update and then the package's, on the "-mfw" road through the
// management library's put-back of the partition rewrite first. It stops at the refused
// write, which stays the request's last; the NVM is one the clean run passes through (a run
// killed before one of its writes leaves it); the answer says the NVRAM is partly written;
// and the program's debug log says once that the NVM was not put back (zv-fwreq keeps no
// log; the library's own put-back logs to the library's).
class FaultSweepPutBackStop : public testing::TestWithParam<const Road *> {};

void PrintTo(const Road *r, std::ostream *os) { *os << r->name; }

size_t occurrences(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST_P(FaultSweepPutBackStop, APutBackStopsAtItsRefusedWriteAndSaysSo) {
  const Road &r = *GetParam();
  const std::string rule = std::string(r.adapter) + " " + r.write_op + " ";
  zvsim::Session s(zvtest::oneAdapterHost(r.adapter));
  ASSERT_EQ(placeRoad(s, r), "");
  const zvtest::StateCopy start(s);
  const auto m = s.journal().mark();
  ASSERT_FALSE(run(r, r.words).failed);
  const size_t writes = s.journal().since(m).where(std::string("op=") + r.write_op).size();
  ASSERT_GT(writes, 1u);
  std::set<size_t> passed;
  for (size_t j = 1; j <= writes; ++j) {
    start.restore();
    s.fault(rule + "kill nth=" + std::to_string(j));
    run(r, r.words);
    s.clearFaults();
    passed.insert(std::hash<std::string>()(zvtest::nvmOf(s, r.adapter)));
  }
  const bool logged = strcmp(r.program, "fendrocli") == 0;
  const std::string log = s.root(std::string("/var/tmp/") + r.program + ".log");
  setenv("DEBUG_LEVEL", "255", 1);
  std::string problems;
  for (size_t k = 1; k <= writes; ++k) {
    start.restore();
    s.fault(rule + "errno=EIO nth=" + std::to_string(writes));
    s.fault(rule + "errno=EIO nth=" + std::to_string(writes + k));
    const size_t seen = readOr(log, "").size();
    const auto at = s.journal().mark();
    const Answer a = run(r, r.words);
    s.clearFaults();
    const long made = (long)s.journal().since(at).where(std::string("op=") + r.write_op).size();
    const std::string said = readOr(log, "").substr(seen);
    std::string why;
    if (made != (long)(writes + k))
      why = std::to_string(made - (long)(writes + k)) + " writes after the refused put-back write";
    else if (!passed.count(std::hash<std::string>()(zvtest::nvmOf(s, r.adapter))))
      why = "left an NVM no clean run passes through";
    else if (!saysPartlyWritten(a))
      why = "answered " + a.text;
    else if (logged && occurrences(said, "Failed to put the NVM back as it was: it may hold part of the update.") != 1)
      why = "the log says " + std::to_string(occurrences(said, "Failed to put the NVM back")) + " times that the NVM was not put back";
    if (!why.empty()) problems += "put-back write " + std::to_string(k) + " of " + std::to_string(writes) + ": " + why + "\n";
  }
  unsetenv("DEBUG_LEVEL");
  EXPECT_EQ(problems, "");
}

INSTANTIATE_TEST_SUITE_P(Packages, FaultSweepPutBackStop, testing::Values(&nestedRoads()[0], &nestedRoads()[1], &kMfwOver),
                         [](const testing::TestParamInfo<const Road *> &info) { return std::string(info.param->name); });

}  // namespace
