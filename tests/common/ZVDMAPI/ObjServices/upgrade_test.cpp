// The bridge's upgrade commands on the simulated host: the words of "upgrade" and its
// refusals (the NVM left as it was), what reaches the engine, the backup dump and the restore
// from it, the CRC probes; "crc", "phy", "update_cfg", "_update_cfg", "dumpnvram", "xml" and
// the family dispatcher; the image and dump checks of FilterDevices over the fixgen files;
// the 86531 presence matchers, board words and the KiteP forwarding operations.
#include <gtest/gtest.h>
#include <string.h>
#include <tcl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../../tools/zv-fwreq/fwreq.h"
#include "FilterDevices.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "UpgLx2Wrapper.h"
#include "Vrn2Helper.h"
#include "fw_fixtures.h"
#include "ToeContext.h"
#include "test_root.h"
#include "zv_ids.h"
#include "zv_lifecycle.h"
#include "zvsim/board.h"
#include "zvsim/session.h"

namespace {

using FwupgLx2CMPI::FilterDevices;

// Every fixture a test names, placed once as /tmp/NAME.
const char *const kFixtures[] = {
    "k25.wbi",         "k25-badsum.wbi",     "k25-badsig.wbi",     "k25-tablelen.wbi",  "k25-norow.wbi",
    "k25.pldm",        "bx2.wbi",            "wba-legacy.rom",     "wba-foreign.rom",   "wba-fcode-other.rom",
    "wba-efi-other.rom", "wba-pcir-past-end.rom", "bc-fmt1.bc",    "bc-fmt2-7416.bc",   "bc-fmt2-7419.bc",
    "bc-fmt2-serdes.bc", "bc-fmt2-nomask.bc", "bc-fmt3.bc",        "bc-short.bc",       "mfw-b3.bin",
    "mfw-b3-other-chip.bin", "ib-b3.bin",    "feb-b3.bin",         "wcm-b3.bin",        "l2t-b3.bin",
    "headerless.bin",  "init-hw-b4.bin",     "b3-image-on-b4.bin", "ncsi-7419.ncsi",    "ncsi-7416.ncsi",
    "ncsi-nolib.ncsi", "ncsi-broken.ncsi",   "phy-867xx.bin",      "phy-sfph.bin",      "phy-headerless.bin",
    "bx2.dump",        "bx2-atmel.dump",     "bx2-short.dump",     "bx2-nowba.dump",    "bx2-tiny.dump",
    "atmel-528.dump",  "swapped-magic.dump", "l19.dump",           "l19-port1-empty.dump",
};

// Owned by the running test suite: made in SetUpTestSuite and deleted in TearDownTestSuite, so it
// is null outside them. The plain TEST cases below, which have no fixture, must not use it.
zvsim::Session *g_session = nullptr;

// One simulated host serves the whole suite, while the library is initialised and uninitialised
// around each test. Files placed in the host's root and bytes written to a board's NVM therefore
// outlast the test that made them, and a test that changes a board has to put it back.
// WithLibDouble inherits the static set-up too, so as a suite of its own it runs with a session of
// its own.
class Upgrade : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The session has to exist before the fixtures are placed, since each file goes below the root
    // that it provides. The links are given the real path of their target below that root, not the
    // host path the commands see, because the real file system resolves them.
    g_session = new zvsim::Session(zvsim::Session::fromFile(std::string(ZV_HOSTS_DIR) + "/fw-extphy.conf"));
    for (const char *f : kFixtures) zvtest::placeFwFixture(g_session->root(), f);
    symlink(g_session->root("/tmp/k25.wbi").c_str(), g_session->root("/tmp/link.wbi").c_str());
    symlink(g_session->root("/tmp/wba-legacy.rom").c_str(), g_session->root("/tmp/link.rom").c_str());
  }
  static void TearDownTestSuite() {
    delete g_session;
    g_session = nullptr;
  }
  void SetUp() override { ASSERT_EQ(ZVmapiInitialize(), 0u); }
  // Faults are dropped before the library is uninitialised, so one that a test armed and did not
  // use up can hit neither the shutdown nor the next test.
  void TearDown() override {
    g_session->clearFaults();
    ZVmapiUninitialize();
  }
  // Has to come before Run, which names no function itself: the request works on the function
  // whose records were copied last. The selection holds for later calls of Run until another
  // Select. ASSERT_TRUE returns from this helper only, so after an unknown service name the test
  // goes on, already marked as failed.
  static void Select(const std::string &service) {
    U32 h = 0;
    ASSERT_TRUE(zvfwreq::FindFunction(service.c_str(), &h)) << service;
    zvfwreq::CopyRecords(h);
  }
  // Runs one request and returns its code, 0 for success. The pointers in w refer to the strings
  // of words, which outlive the call. prepare is handed the request's interpreter, and there the
  // tests replace or add commands before the words are evaluated.
  static U32 Run(const std::vector<std::string> &words, void (*prepare)(Tcl_Interp *) = nullptr) {
    std::vector<const char *> w;
    for (const std::string &s : words) w.push_back(s.c_str());
    return zvfwreq::Run(w, prepare);
  }
  // Reads the adapter's NVM from the simulator's state directory, past the library, so a
  // comparison does not depend on the code under test. The key is the adapter's name, such as
  // "K25", and not the service name; AdapterOf translates between them.
  static std::string Nvm(const std::string &adapter) {
    return zvtest::readFile(g_session->dir() + "/state/adapters/" + adapter + "/nvm.bin");
  }
  static std::string Real(const std::string &hostPath) { return g_session->root(hostPath); }
  // symlink_status looks at the link itself, so a link counts as existing whatever its target is.
  // The tests on links given as dump names need this: following the link would report on the
  // target instead. The error_code overload keeps a failed lookup from throwing.
  static bool Exists(const std::string &hostPath) {
    std::error_code ec;
    return std::filesystem::symlink_status(Real(hostPath), ec).type() != std::filesystem::file_type::not_found;
  }
};

// vmnic0 and vmnic1 are two functions of one adapter and so share one NVM. A service that is not
// in the map makes at() throw, so a new row with another function needs an entry here as well.
const char *AdapterOf(const std::string &service) {
  static const std::map<std::string, const char *> m = {
      {"vmnic0", "L19"}, {"vmnic1", "L19"}, {"vmnic2", "BX2"}, {"vmnic30", "K25"}, {"vmnic36", "PM2"}};
  return m.at(service);
}

// ---------------------------------------------------------------- refusals

// Each refused request leaves every byte of the adapter's NVM and opens no put-file.
TEST_F(Upgrade, RefusalsLeaveTheNvmAsItWas) {
  struct Row {
    const char *service;
    std::vector<std::string> words;
    U32 code;
  };
  // The codes also pin the order of the checks. "-bc f -c" gives 2 although no file f exists, so
  // the words are judged before the file is looked for; a correct command with a missing file
  // gives 63. The code depends on the option word as well as on the file: b3-image-on-b4.bin is
  // refused with 69 as "-wba" and with 3 as "-pk".
  const std::vector<Row> rows = {
      {"vmnic30", {"upgrade"}, 2},
      {"vmnic30", {"upgrade", "-F", "-noreset"}, 2},
      {"vmnic2", {"upgrade", "-ipmi", "/tmp/k25.wbi"}, 60},
      {"vmnic2", {"upgrade", "-YMP", "/tmp/k25.wbi"}, 60},
      {"vmnic30", {"upgrade", "-l2t", "/tmp/l2t-b3.bin"}, 60},
      {"vmnic30", {"upgrade", "-bc", "f", "-c"}, 2},
      {"vmnic30", {"upgrade", "-wbi", "/tmp/k25.wbi", "-cp"}, 2},
      // "-ib" takes the flag: the word checks pass and the missing file is what is refused.
      {"vmnic30", {"upgrade", "-ib", "f", "-c"}, 63},
      {"vmnic30", {"upgrade", "-F", "-wbi", "/tmp/none.wbi"}, 63},
      // A hyphen word that is no option word is the image file.
      {"vmnic30", {"upgrade", "-F", "-wbi", "-bogus"}, 63},
      {"vmnic30", {"upgrade", "-F", "-wbi", "/tmp/k25-badsum.wbi"}, 164},
      // An image file in /tmp is not reached through a link.
      {"vmnic30", {"upgrade", "-F", "-wbi", "/tmp/link.wbi"}, 126},
      {"vmnic2", {"upgrade", "-F", "-wba", "/tmp/link.rom"}, 13},
      {"vmnic30", {"upgrade", "-F", "-wbi", "/tmp/k25-badsig.wbi"}, 126},
      {"vmnic30", {"upgrade", "-F", "-wbi", "/tmp/k25-tablelen.wbi"}, 127},
      // A package without a row for the board is no WBI for it.
      {"vmnic30", {"upgrade", "-F", "-wbi", "/tmp/k25-norow.wbi"}, 126},
      {"vmnic30", {"upgrade", "-F", "-wbi", "/tmp/bx2.wbi"}, 126},
      {"vmnic0", {"upgrade", "-F", "-wbi", "/tmp/k25.wbi"}, 126},
      {"vmnic30", {"upgrade", "-fixmac", "/tmp/k25.wbi"}, 78},
      {"vmnic30", {"upgrade", "-F", "-wba", "/tmp/b3-image-on-b4.bin"}, 69},
      {"vmnic30", {"upgrade", "-F", "-pk", "/tmp/b3-image-on-b4.bin"}, 3},
      {"vmnic2", {"upgrade", "-F", "-wba", "/tmp/wba-foreign.rom"}, 69},
      {"vmnic2", {"upgrade", "-F", "-wba", "/tmp/wba-fcode-other.rom"}, 69},
      {"vmnic0", {"upgrade", "-bc", "/tmp/bc-fmt2-7416.bc"}, 3},
      {"vmnic0", {"upgrade", "-bc", "/tmp/bc-short.bc"}, 75},
      {"vmnic0", {"upgrade", "-ncsi", "/tmp/ncsi-broken.ncsi"}, 96},
      {"vmnic0", {"upgrade", "-ncsi", "/tmp/ncsi-7416.ncsi"}, 96},
      {"vmnic2", {"upgrade", "-mfw", "/tmp/mfw-b3-other-chip.bin"}, 3},
      {"vmnic2", {"upgrade", "-feb", "/tmp/ib-b3.bin"}, 115},
      {"vmnic2", {"upgrade", "-ib", "/tmp/feb-b3.bin"}, 67},
      {"vmnic2", {"upgrade", "-init_hw", "/tmp/init-hw-b4.bin"}, 137},
  };
  // The NVM is read anew for each row, so a row that did change it fails alone and does not spoil
  // the next. The two checks complement each other: comparing the bytes would miss a write of
  // identical content, and the journal shows a put-file that was opened even if nothing in it
  // differed.
  for (const Row &r : rows) {
    std::string text;
    for (const std::string &w : r.words) text += w + " ";
    SCOPED_TRACE(std::string(r.service) + ": " + text);
    Select(r.service);
    const std::string before = Nvm(AdapterOf(r.service));
    auto m = g_session->journal().mark();
    EXPECT_EQ(Run(r.words), r.code);
    EXPECT_EQ(Nvm(AdapterOf(r.service)), before);
    EXPECT_TRUE(g_session->journal().since(m).where("op=mfw:begin").empty());
  }
}

// ---------------------------------------------------------------- what reaches the engine

// The engine's commands replaced by a recorder: the words each got, and what each answers.
struct Answer {
  // What the command returns to Tcl. It is set apart from code, so a test can let a command fail
  // with a particular error code or succeed with none.
  int rc = TCL_OK;
  // Passed to internal_error_handler unless it is 0, in the way a failing engine command leaves
  // its code for the request.
  U32 code = 0;
  std::string writes;  // bytes written to the command's last word (a dump file)
};
// Keyed by the command's first word. A command without an entry gets a default Answer from
// operator[], which is success with no code and no file. The map is global because Recorder is
// registered without client data, and it keeps its content between requests, so a test sets or
// clears it before Run.
std::map<std::string, Answer> g_answers;
// One entry for each recorded command, in the order they ran, with the command's name as the first
// word. Recorder only appends, so a test has to clear this before the request whose calls it
// compares.
std::vector<std::vector<std::string>> g_calls;

// Stands in for several engine commands at once and tells them apart by objv[0]. The words are
// stored before the answer is looked up, so a command that is told to fail is recorded too.
int Recorder(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  std::vector<std::string> words;
  for (int i = 0; i < objc; ++i) words.push_back(Tcl_GetString(objv[i]));
  g_calls.push_back(words);
  // Taken by value when the command runs, not when it is registered, so a test can change an
  // answer between two commands of one request.
  const Answer a = g_answers[words[0]];
  // The last word is a host path and is placed below the session's root, where the bridge will
  // look for it. The file is written even when the answer is a failure.
  if (!a.writes.empty()) zvtest::placeFile(g_session->root(), words.back(), a.writes);
  if (a.code) internal_error_handler(a.code);
  // Leaves the interpreter's result empty, so the caller has just the return code and the recorded
  // error code to go by.
  Tcl_ResetResult(interp);
  return a.rc;
}

// Tcl_CreateObjCommand replaces a command that already has the name, so these take the place of
// the real ones. "upgrade" and "update_cfg" are left alone: they are the code under test, and
// these doubles see what they pass on. A test that wants another double for one of the names has
// to register it after this call.
void AddEngineDouble(Tcl_Interp *interp) {
  for (const char *c : {"_upgrade", "_dump", "_prg", "crc", "_update_cfg"})
    Tcl_CreateObjCommand(interp, c, Recorder, nullptr, nullptr);
}

using Calls = std::vector<std::vector<std::string>>;

TEST_F(Upgrade, TheEngineGetsTheWordsAsTheyWereGiven) {
  struct Row {
    const char *service;
    std::vector<std::string> words;
    Calls calls;
  };
  // The name holds a space, brackets, a semicolon and a dollar sign, all of which mean something
  // to Tcl. If the bridge pasted its words into a script, the name would be split or substituted;
  // it arrives whole only when the words are passed on as separate objects.
  zvtest::placeFwFixture(g_session->root(), "k25.wbi", "/tmp/a b[1];$x.wbi");
  // "-noreset" is consumed by the bridge: the first row gives five words and the engine gets four.
  // The case of an option word is kept, as "-BC" shows. The CRC probes belong to the "-wbi" rows
  // of vmnic30; "-phy_nq" and "-init_hw" on the same board run the upgrade alone.
  const std::vector<Row> rows = {
      // 867xx multi-boot: the CRC probe before, the upgrade, the CRC check after.
      {"vmnic30",
       {"upgrade", "-noreset", "-F", "-wbi", "/tmp/k25.wbi"},
       {{"crc", "-no_print"}, {"_upgrade", "-F", "-wbi", "/tmp/k25.wbi"}, {"crc", "-no_print"}}},
      {"vmnic30",
       {"upgrade", "-F", "-wbi", "/tmp/k25.pldm"},
       {{"crc", "-no_print"}, {"_upgrade", "-F", "-wbi", "/tmp/k25.pldm"}, {"crc", "-no_print"}}},
      {"vmnic30",
       {"upgrade", "-F", "-wbi", "/tmp/a b[1];$x.wbi"},
       {{"crc", "-no_print"}, {"_upgrade", "-F", "-wbi", "/tmp/a b[1];$x.wbi"}, {"crc", "-no_print"}}},
      // Both option words are passed on; the last names the type. "-F" is passed as often as given.
      {"vmnic2", {"upgrade", "-F", "-wba", "-mfw", "-F", "/tmp/mfw-b3.bin"}, {{"_upgrade", "-F", "-wba", "-mfw", "-F", "/tmp/mfw-b3.bin"}}},
      {"vmnic2", {"upgrade", "-wba", "/tmp/wba-legacy.rom"}, {{"_upgrade", "-wba", "/tmp/wba-legacy.rom"}}},
      {"vmnic2", {"upgrade", "-wcm", "/tmp/wcm-b3.bin"}, {{"_upgrade", "-wcm", "/tmp/wcm-b3.bin"}}},
      {"vmnic2", {"upgrade", "-l2t", "/tmp/l2t-b3.bin"}, {{"_upgrade", "-l2t", "/tmp/l2t-b3.bin"}}},
      {"vmnic0", {"upgrade", "-bc", "/tmp/bc-fmt1.bc"}, {{"_upgrade", "-bc", "/tmp/bc-fmt1.bc"}}},
      {"vmnic0", {"upgrade", "-BC", "/tmp/bc-fmt2-7419.bc"}, {{"_upgrade", "-BC", "/tmp/bc-fmt2-7419.bc"}}},
      {"vmnic0", {"upgrade", "-ncsi", "/tmp/ncsi-7419.ncsi"}, {{"_upgrade", "-ncsi", "/tmp/ncsi-7419.ncsi"}}},
      // The PHY region of a multi-boot image is an option word of its own.
      {"vmnic30", {"upgrade", "-F", "-phy_nq", "/tmp/phy-867xx.bin"}, {{"_upgrade", "-F", "-phy_nq", "/tmp/phy-867xx.bin"}}},
      {"vmnic30", {"upgrade", "-F", "-init_hw", "/tmp/init-hw-b4.bin"}, {{"_upgrade", "-F", "-init_hw", "/tmp/init-hw-b4.bin"}}},
  };
  // Clearing the answers makes every recorded command succeed, so a nonzero code can only come
  // from the bridge's own checks. Whole call lists are compared, which catches an extra or
  // misplaced command as well as a wrong word.
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.service) + " " + r.words.back());
    Select(r.service);
    g_answers.clear();
    g_calls.clear();
    EXPECT_EQ(Run(r.words, AddEngineDouble), 0u);
    EXPECT_EQ(g_calls, r.calls);
  }
}

// The same "crc" command runs before and after the upgrade, and its failure means different things
// in the two places. The three parts change the answers in turn: a mismatch before the upgrade
// only, a mismatch at both probes, and a failure of the upgrade itself.
TEST_F(Upgrade, TheCrcProbeBeforeAnUpdateLeavesNoCodeAndTheCheckAfterItStands) {
  Select("vmnic30");
  const std::vector<std::string> words = {"upgrade", "-noreset", "-F", "-wbi", "/tmp/k25.wbi"};
  // An old mismatch found before: the upgrade goes on and ends as the engine says.
  g_answers = {{"crc", {TCL_ERROR, 21, ""}}};
  g_calls.clear();
  // Passed to Run as a plain function pointer, so neither lambda may capture; they reach the
  // answers through the global map. The "_upgrade" double is registered after AddEngineDouble to
  // replace the one set there, and it clears the "crc" answer between the two probes before it
  // records itself as usual.
  auto add = [](Tcl_Interp *interp) {
    AddEngineDouble(interp);
    // The second probe finds the NVRAM sound.
    Tcl_CreateObjCommand(
        interp, "_upgrade",
        [](ClientData cd, Tcl_Interp *i, int objc, Tcl_Obj *const objv[]) {
          g_answers["crc"] = Answer{};
          return Recorder(cd, i, objc, objv);
        },
        nullptr, nullptr);
  };
  // The first probe fails with 21, "_upgrade" resets the answer and the second probe succeeds. The
  // result 0 shows that the 21 of the first probe was dropped and did not linger as the request's
  // code.
  EXPECT_EQ(Run(words, add), 0u);
  EXPECT_EQ(g_calls.size(), 3u);
  // A mismatch after the upgrade of an 867xx board is the request's result.
  g_answers = {{"crc", {TCL_ERROR, 103, ""}}};
  g_calls.clear();
  // Both probes answer 103 here. The first is ignored and the second decides, but the request ends
  // with 21 and not with the probe's own 103: the bridge reports a mismatch after the upgrade with
  // one code.
  EXPECT_EQ(Run(words, AddEngineDouble), 21u);
  // The engine's own failure is kept; nothing runs after it.
  g_answers = {{"_upgrade", {TCL_ERROR, 78, ""}}};
  g_calls.clear();
  EXPECT_EQ(Run(words, AddEngineDouble), 78u);
  // The two calls are the probe and the failed upgrade. A third would mean that the closing CRC
  // check ran and could have covered the engine's 78.
  EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(Upgrade, ABackupDumpIsTakenAndRestoredWhenTheUpgradeFails) {
  const std::string dump = zvtest::fwFixture("bx2.dump");
  const std::vector<std::string> words = {"upgrade", "-F", "-wba", "/tmp/wba-legacy.rom", "/tmp/backup.dump"};
  Select("vmnic2");
  // An existing file of the dump's name goes before the dump is taken.
  zvtest::placeFile(g_session->root(), "/tmp/backup.dump", "old");
  // The single byte "x" is no usable dump, yet the request succeeds: the content of the backup is
  // looked at only when it is needed for a restore.
  g_answers = {{"_dump", {TCL_OK, 0, "x"}}};
  g_calls.clear();
  EXPECT_EQ(Run(words, AddEngineDouble), 0u);
  // The fifth word of the request names the backup. It goes to "_dump" and is removed from the
  // words of the upgrade, so the engine does not take it for an image.
  EXPECT_EQ(g_calls, (Calls{{"_dump", "/tmp/backup.dump"}, {"_upgrade", "-F", "-wba", "/tmp/wba-legacy.rom"}}));
  EXPECT_FALSE(Exists("/tmp/backup.dump")) << "the backup goes once the upgrade is done";
  // A failed upgrade is restored from the backup, which is checked against the board first.
  g_answers = {{"_dump", {TCL_OK, 0, dump}}, {"_upgrade", {TCL_ERROR, 18, ""}}};
  g_calls.clear();
  // The engine's 18 does not come out. After a restore that worked the request ends with 138,
  // which tells the caller that the upgrade failed and the old content was programmed back.
  EXPECT_EQ(Run(words, AddEngineDouble), 138u);
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[2], (std::vector<std::string>{"_prg", "0", "/tmp/backup.dump"}));
  EXPECT_FALSE(Exists("/tmp/backup.dump"));
  // A backup that does not fit the board is not programmed back.
  g_answers = {{"_dump", {TCL_OK, 0, zvtest::fwFixture("bx2-nowba.dump")}}, {"_upgrade", {TCL_ERROR, 18, ""}}};
  g_calls.clear();
  // The code 140 sets this apart from the 138 of a successful restore. With two recorded calls,
  // "_dump" and "_upgrade", "_prg" was not reached, so the board keeps whatever the failed upgrade
  // left.
  EXPECT_EQ(Run(words, AddEngineDouble), 140u);
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_FALSE(Exists("/tmp/backup.dump"));
  // A same-version refusal only removes the backup.
  g_answers = {{"_dump", {TCL_OK, 0, dump}}, {"_upgrade", {TCL_ERROR, 35, ""}}};
  g_calls.clear();
  // Unlike the 18 above, 35 is passed through unchanged and no restore is tried.
  EXPECT_EQ(Run(words, AddEngineDouble), 35u);
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_FALSE(Exists("/tmp/backup.dump"));
  // The 867xx family takes no backup.
  Select("vmnic30");
  g_answers.clear();
  g_calls.clear();
  // The dump name is accepted and still removed from the engine's words, although no "_dump" runs
  // for this board.
  EXPECT_EQ(Run({"upgrade", "-F", "-init_hw", "/tmp/init-hw-b4.bin", "/tmp/backup.dump"}, AddEngineDouble), 0u);
  EXPECT_EQ(g_calls, (Calls{{"_upgrade", "-F", "-init_hw", "/tmp/init-hw-b4.bin"}}));
}

TEST_F(Upgrade, ADumpNameThatIsNoRegularFileIsRefused) {
  Select("vmnic2");
  std::filesystem::create_directories(Real("/tmp/dump-dir"));
  symlink(Real("/tmp/bx2.dump").c_str(), Real("/tmp/dump-link").c_str());
  // Both names are refused before anything reaches the engine, and both have to survive. An
  // existing regular file of the dump's name is deleted first, so without the check on the file's
  // kind that step would remove the link or go at the directory.
  for (const char *name : {"/tmp/dump-dir", "/tmp/dump-link"}) {
    g_calls.clear();
    EXPECT_EQ(Run({"upgrade", "-F", "-wba", "/tmp/wba-legacy.rom", name}, AddEngineDouble), 50u) << name;
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(Exists(name));
  }
  EXPECT_EQ(zvtest::readFile(Real("/tmp/bx2.dump")), zvtest::fwFixture("bx2.dump")) << "the link's target stays";
  g_calls.clear();
  EXPECT_EQ(Run({"dumpnvram", "/tmp/dump-link"}, AddEngineDouble), 50u);
  EXPECT_TRUE(Exists("/tmp/dump-link"));
}

// The OEM's boards of the repair list get their storage boot blocks rewritten when the CRC
// probe before a multi-boot upgrade finds an old mismatch, for the versions that need it only.
U32 g_probeCode = 0;
// The "crc" double is registered after AddEngineDouble, which has already put Recorder under that
// name. It does not append to g_calls, which is why the test expects a single recorded call, the
// upgrade.
void AddKessaProbe(Tcl_Interp *interp) {
  AddEngineDouble(interp);
  Tcl_CreateObjCommand(
      interp, "crc",
      [](ClientData, Tcl_Interp *, int, Tcl_Obj *const[]) {
        // The probe runs after the image checks: the function now shows as one of the OEM's.
        if (g_probeCode == 0) return TCL_OK;
        g_AdapterInfoEx.subsystem_vendor_id = ZV_VID_KESSA;
        g_AdapterInfoEx.subsystem_id = 0x0252;
        internal_error_handler(g_probeCode);
        // Makes the failure happen once. The CRC check after the upgrade then takes the early
        // return above and succeeds, so the request can end with 0.
        g_probeCode = 0;
        return TCL_ERROR;
      },
      nullptr, nullptr);
}

// The engine's commands are doubles here, so a put-file in the journal comes from the bridge's own
// rewriting and not from the upgrade. The boards' versions are set by writing to the simulated NVM
// directly, before each request.
TEST_F(Upgrade, KessaStorageBlocksAreRewrittenForTheAffectedVersionsOnly) {
  // The multi-boot version and date words of NVM_CFG1 and DEFAULT_CFG, found by their recipe
  // values.
  const std::string nvm = Nvm("K25");
  // The length has to be given, because the bytes contain a zero at which the string would
  // otherwise end. The first four are the version word with its low byte first: 0C 32 08 00 is
  // 0x08320C, the same layout as word in the loop below.
  const std::string now("\x0C\x32\x08\x00\x07\xEA\x01\x01", 8);
  std::vector<size_t> places;
  for (size_t at = nvm.find(now); at != std::string::npos; at = nvm.find(now, at + 1)) places.push_back(at);
  // The places are searched for once, while the original bytes are still there; after the first
  // write the pattern no longer matches. Any count other than two would mean that the pattern also
  // hit unrelated data or missed a copy, and writing there would damage the board's image.
  ASSERT_EQ(places.size(), 2u);
  // Writes four bytes at both places, so the version changes and the date word after it stays.
  // When the saved bytes are passed at the end, the first four of them restore the original
  // version.
  auto setWbi = [&](const void *word) {
    zvsim::HostPtr h = zvsim::currentHost();
    for (size_t at : places) ASSERT_EQ(h->board(*h->functionByNic("vmnic30")).nvmWrite((uint32_t)at, word, 4), 0);
  };
  struct Row {
    U32 wbi, probe;
    bool rewritten;
  };
  // The first three versions are rewritten for either probe code, 21 or 103. 0x08230A lies below
  // them and 0x082600 above, and both are left alone. The last row repeats the affected 0x082400
  // with a probe that finds nothing: version and mismatch are both needed.
  const Row rows[] = {{0x082400, 21, true},  {0x08232B, 103, true}, {0x082563, 21, true},
                      {0x08230A, 21, false}, {0x082600, 21, false}, {0x082400, 0, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.wbi) + " probe " + std::to_string(r.probe));
    // Low byte first, as in the NVM: 0x08232B becomes 2B 23 08 00.
    const U8 word[4] = {(U8)r.wbi, (U8)(r.wbi >> 8), (U8)(r.wbi >> 16), 0};
    setWbi(word);
    Select("vmnic30");
    g_probeCode = r.probe;
    g_answers.clear();
    g_calls.clear();
    auto m = g_session->journal().mark();
    EXPECT_EQ(Run({"upgrade", "-noreset", "-F", "-wbi", "/tmp/k25.wbi"}, AddKessaProbe), 0u);
    EXPECT_EQ(g_calls.size(), 1u) << "the upgrade goes on in every case";
    // A rewrite shows as two opened put-files. The commands "mfw:*" are printed on failure to show
    // what was written instead.
    EXPECT_EQ(g_session->journal().since(m).where("op=mfw:begin").size(), r.rewritten ? 2u : 0u)
        << g_session->journal().since(m).where("op=mfw:*").text();
  }
  // The board belongs to the session and outlives this test, so the original version goes back for
  // the tests that follow.
  setWbi(now.data());
}

// ---------------------------------------------------------------- the other commands

// The library double: which operation each command reached, and its answer.
class LibDouble : public FwUpgLx2 {
 public:
  std::vector<std::string> calls;
  // Returned by every operation of the double. 0 is success; another value comes out as the
  // request's code, as the CRC case with 21 shows.
  u32 answer = 0;
  u32 tcl_al_nvm_upgrade_cmd(NVM_INTERFACE, int, Tcl_Obj *const[]) override { return note("single"); }
  u32 tcl_al_nvm_wbi_upgrade_cmd(NVM_INTERFACE, int, Tcl_Obj *const[]) override { return note("wbi"); }
  u32 tcl_al_nvm_prg_cmd(NVM_INTERFACE, int, Tcl_Obj *const[]) override { return note("prg"); }
  u32 tcl_al_nvm_dump_cmd(NVM_INTERFACE, int, Tcl_Obj *const[]) override { return note("dump"); }
  u32 tcl_al_nvm_crc_cmd(NVM_INTERFACE, int, Tcl_Obj *const[]) override { return note("crc"); }
  u32 tcl_al_nvm_dir_cmd(NVM_INTERFACE, int, Tcl_Obj *const[]) override { return note("dir"); }
  u32 toe_nvm_upgrade_cmd(NVM_INTERFACE, int, Tcl_Obj *const[]) override { return note("toe upgrade"); }
  u32 toe_nvm_crc_cmd(NVM_INTERFACE, int, Tcl_Obj *const[]) override { return note("toe crc"); }
  u32 toe_nvm_dump_cmd(NVM_INTERFACE, int, Tcl_Obj *const[]) override { return note("toe dump"); }

 private:
  u32 note(const char *what) {
    calls.push_back(what);
    return answer;
  }
};

// Swaps the library behind the bridge's commands one level lower than Recorder does: the real Tcl
// commands run, with their word and file checks, and the double notes which library operation they
// end in.
class WithLibDouble : public Upgrade {
 protected:
  void SetUp() override {
    Upgrade::SetUp();
    saved_ = gpIFwUpgLx2;
    gpIFwUpgLx2 = &lib_;
  }
  // The pointer is put back before the library is uninitialised, because lib_ is a member of this
  // fixture and dies with it. After the test the global must not point to it.
  void TearDown() override {
    gpIFwUpgLx2 = saved_;
    Upgrade::TearDown();
  }
  LibDouble lib_;
  // The library object found at set-up. It is borrowed, so the fixture restores the pointer and
  // does not delete it.
  IFwUpgLx2 *saved_ = nullptr;
};

std::string g_marker;
// Adds a "mark" command that hands the rest of its words to the dispatcher and copies
// Vrn2Helper::msCmdStr straight after, while the request is still running.
void KeepMarker(Tcl_Interp *interp) {
  Tcl_CreateObjCommand(
      interp, "mark",
      [](ClientData, Tcl_Interp *i, int objc, Tcl_Obj *const objv[]) {
        // Skips the word "mark", so the dispatcher finds its own command word at index 0 as in a
        // direct call. For "mark _upgrade -mfw f" it gets three words.
        const int rc = _toe_eval_cmd(nullptr, i, objc - 1, objv + 1);
        g_marker = Vrn2Helper::msCmdStr;
        return rc;
      },
      nullptr, nullptr);
}

TEST_F(WithLibDouble, TheDispatcherChoosesTheFamilysOperation) {
  struct Row {
    const char *service;
    std::vector<std::string> words;
    std::vector<std::string> calls;
    std::string marker;
  };
  // The rows pin three choices. The family decides between the plain operations and the "toe"
  // ones: "_upgrade -wbi f" ends in "toe upgrade" on vmnic0. The word "-wbi" selects the package
  // operation even after another option, but only in lower case: "-WBI" goes to the single-image
  // one. The marker also depends on the board, since "-wbi" sets it on vmnic36 and leaves it empty
  // on vmnic30.
  const std::vector<Row> rows = {
      {"vmnic36", {"mark", "_upgrade", "-F", "-wbi", "f"}, {"wbi"}, "-wbi"},
      {"vmnic30", {"mark", "_upgrade", "-F", "-wbi", "f"}, {"wbi"}, ""},
      {"vmnic30", {"mark", "_upgrade", "-F", "-WBI", "f"}, {"single"}, ""},
      {"vmnic30", {"mark", "_upgrade", "-mfw", "f"}, {"single"}, "-mfw"},
      {"vmnic2", {"mark", "_upgrade", "-mfw", "-wbi", "f"}, {"wbi"}, ""},
      {"vmnic2", {"mark", "_upgrade"}, {"single"}, ""},
      {"vmnic2", {"mark", "_prg", "0", "f"}, {"prg"}, ""},
      {"vmnic30", {"mark", "_dump", "f"}, {"dump"}, ""},
      {"vmnic30", {"mark", "_crc"}, {"crc"}, ""},
      {"vmnic2", {"mark", "dir"}, {"dir"}, ""},
      {"vmnic0", {"mark", "_upgrade", "-wbi", "f"}, {"toe upgrade"}, ""},
      {"vmnic0", {"mark", "_crc"}, {"toe crc"}, ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.service) + " " + r.words[1]);
    Select(r.service);
    lib_.calls.clear();
    // A value that no row expects, so a row with an empty marker passes only if KeepMarker's
    // command really ran and copied it.
    g_marker = "unset";
    EXPECT_EQ(Run(r.words, KeepMarker), 0u);
    EXPECT_EQ(lib_.calls, r.calls);
    EXPECT_EQ(g_marker, r.marker);
  }
  // A word that is not the dispatcher's fails with a code of its own.
  Select("vmnic30");
  lib_.calls.clear();
  EXPECT_EQ(Run({"mark", "_other"}, KeepMarker), 17u);
  EXPECT_TRUE(lib_.calls.empty());
}

// A function of a family the commands do not serve (the bridge reaches none on this host).
TEST_F(WithLibDouble, OtherFamiliesAreRefusedWithTheirCodes) {
  struct Row {
    std::vector<std::string> words;
    U32 code;
  };
  // The refusal has no common code: "crc" answers 1 and "phy" 3, the other rows 60. The empty call
  // list checked below shows that none of them got as far as the library.
  const std::vector<Row> rows = {{{"_upgrade", "-wbi", "f"}, 60}, {{"dir"}, 60},
                                 {{"crc"}, 1},                    {{"phy", "-upg", "/tmp/phy-867xx.bin"}, 3},
                                 {{"dumpnvram", "/tmp/d.bin"}, 60}, {{"update_cfg", "-F", "/tmp/k25.wbi"}, 60}};
  // Static so that the lambdas can use it without a capture, which they need to convert to plain
  // function pointers.
  static std::vector<std::string> words;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.words[0]);
    words = r.words;
    lib_.calls.clear();
    Select("vmnic30");
    EXPECT_EQ(Run({"other"},
                  [](Tcl_Interp *interp) {
                    Tcl_CreateObjCommand(
                        interp, "other",
                        [](ClientData, Tcl_Interp *i, int, Tcl_Obj *const[]) {
                          // The family is changed inside the request, after the function was
                          // selected normally, because no board of the host has type 7. It is set
                          // back to 6 before the command returns, so the rest of the request and
                          // the later rows work with the board's own family.
                          g_AdapterInfoEx.adap_info.nic_type = 7;
                          const int rc = EvalWords(i, words);
                          g_AdapterInfoEx.adap_info.nic_type = 6;
                          return rc;
                        },
                        nullptr, nullptr);
                  }),
              r.code);
    EXPECT_TRUE(lib_.calls.empty());
  }
}

TEST_F(WithLibDouble, CrcPhyUpdateCfgAndDumpnvramWords) {
  struct Row {
    const char *service;
    std::vector<std::string> words;
    U32 code;
    std::vector<std::string> calls;
  };
  // The words differ in how they treat case: "-NO_PRINT" is accepted, but "-UPG" and "-VPD" are
  // refused with 2. "dumpnvram" takes a file alone, with "-vpd" after it, or with two numbers
  // before it; one number is not enough. The help words end with 0 and no library call. Bad words
  // give 2, a missing file 63, and neither reaches the library.
  const std::vector<Row> rows = {
      {"vmnic30", {"crc"}, 0, {"crc"}},
      {"vmnic30", {"crc", "-NO_PRINT"}, 0, {"crc"}},
      {"vmnic0", {"crc", "-no_print"}, 0, {"toe crc"}},
      {"vmnic30", {"crc", "-fix"}, 2, {}},
      {"vmnic30", {"crc", "-no_print", "-fix"}, 2, {}},
      {"vmnic30", {"crc", "-print"}, 2, {}},
      {"vmnic30", {"phy"}, 2, {}},
      {"vmnic0", {"phy", "-upg", "/tmp/phy-867xx.bin"}, 3, {}},
      {"vmnic30", {"phy", "-UPG", "/tmp/phy-867xx.bin"}, 2, {}},
      {"vmnic30", {"phy", "-upg", "/tmp/phy-867xx.bin", "x"}, 2, {}},
      {"vmnic30", {"phy", "-upg", "/tmp/none.bin"}, 63, {}},
      {"vmnic30", {"phy", "-upg", "/tmp/phy-headerless.bin"}, 98, {}},
      {"vmnic30", {"phy", "-upg", "/tmp/phy-sfph.bin"}, 98, {}},
      {"vmnic30", {"update_cfg", "-F"}, 2, {}},
      {"vmnic2", {"update_cfg", "-F", "/tmp/k25.wbi"}, 60, {}},
      {"vmnic30", {"update_cfg", "-F", "/tmp/none.bin"}, 63, {}},
      {"vmnic2", {"_update_cfg", "-F", "/tmp/k25.wbi"}, 60, {}},
      {"vmnic30", {"_update_cfg", "-F"}, 2, {}},
      {"vmnic30", {"dumpnvram"}, 2, {}},
      {"vmnic30", {"dumpnvram", "?"}, 0, {}},
      {"vmnic30", {"dumpnvram", "help"}, 0, {}},
      {"vmnic30", {"dumpnvram", "-A", "/tmp/d.bin"}, 2, {}},
      {"vmnic30", {"dumpnvram", "/tmp/d.bin", "-VPD"}, 2, {}},
      {"vmnic30", {"dumpnvram", "/tmp/d.bin", "-vpd"}, 0, {"dump"}},
      {"vmnic30", {"dumpnvram", "0", "4096", "/tmp/d.bin"}, 0, {"dump"}},
      {"vmnic30", {"dumpnvram", "zero", "4096", "/tmp/d.bin"}, 2, {}},
      {"vmnic30", {"dumpnvram", "0", "/tmp/d.bin"}, 2, {}},
      {"vmnic0", {"dumpnvram", "/tmp/d.bin"}, 0, {"toe dump"}},
      {"vmnic30", {"xml"}, 2, {}},
      {"vmnic30", {"xml", "?"}, 0, {}},
      {"vmnic30", {"xml", "/tmp/inv.xml", "/tmp/none.wbi"}, 63, {}},
  };
  for (const Row &r : rows) {
    std::string text;
    for (const std::string &w : r.words) text += w + " ";
    SCOPED_TRACE(std::string(r.service) + ": " + text);
    Select(r.service);
    lib_.calls.clear();
    EXPECT_EQ(Run(r.words), r.code);
    EXPECT_EQ(lib_.calls, r.calls);
  }
  // A CRC outcome is the request's result.
  Select("vmnic30");
  lib_.answer = 21;
  EXPECT_EQ(Run({"crc", "-no_print"}), 21u);
  lib_.answer = 0;
  // update_cfg hands "_update_cfg" its files as words, the force word first wherever it stands.
  zvtest::placeFile(g_session->root(), "/tmp/cfg 1.bin", "cfg");
  using Words = std::vector<std::string>;
  // The three orders must produce one and the same call. The first row also shows the lower-case
  // "-f" being passed on as "-F", and the file name with a space checks that names stay single
  // words.
  for (const Words &words : {Words{"update_cfg", "-f", "/tmp/cfg 1.bin", "/tmp/k25.wbi"},
                             Words{"update_cfg", "/tmp/cfg 1.bin", "-F", "/tmp/k25.wbi"},
                             Words{"update_cfg", "/tmp/cfg 1.bin", "/tmp/k25.wbi", "-F"}}) {
    g_calls.clear();
    EXPECT_EQ(Run(words, AddEngineDouble), 0u) << words[2];
    EXPECT_EQ(g_calls, (Calls{{"_update_cfg", "-F", "/tmp/cfg 1.bin", "/tmp/k25.wbi"}})) << words[2];
  }
  // An existing output file goes before the dump is taken.
  zvtest::placeFile(g_session->root(), "/tmp/d.bin", "old");
  // The double writes no file, so the name can be missing afterwards only because the command
  // itself removed the old one.
  EXPECT_EQ(Run({"dumpnvram", "/tmp/d.bin"}), 0u);
  EXPECT_FALSE(Exists("/tmp/d.bin"));
}

TEST_F(Upgrade, DumpnvramHelpTouchesNoAdapter) {
  Select("vmnic30");
  // The first request also pays for reads that happen once, which would make the baseline too
  // high. The second is the one measured, and "dumpnvram ?" then has to match its journal length
  // exactly.
  EXPECT_EQ(Run({"q"}), 0u);  // reads what the library keeps of the function from then on
  auto m = g_session->journal().mark();
  EXPECT_EQ(Run({"q"}), 0u);
  const size_t baseline = g_session->journal().since(m).size();
  m = g_session->journal().mark();
  EXPECT_EQ(Run({"dumpnvram", "?"}), 0u);
  EXPECT_EQ(g_session->journal().since(m).size(), baseline) << "only the request's own steps";
  EXPECT_TRUE(g_session->journal().since(m).where("op=mfw:nvm*").empty());
}

TEST_F(Upgrade, PhyFirmwareReachesTheBoardsExternalPhy) {
  Select("vmnic30");
  auto m = g_session->journal().mark();
  EXPECT_EQ(Run({"phy", "-upg", "/tmp/phy-867xx.bin"}), 0u);
  // A list with one element means one write to the PHY, with the length of the whole file. The
  // stored bytes are then compared with the fixture.
  EXPECT_EQ(g_session->journal().since(m).where("op=mfw:phy").values("len"),
            std::vector<std::string>{std::to_string(zvtest::fwFixture("phy-867xx.bin").size())});
  EXPECT_EQ(zvtest::readFile(g_session->dir() + "/state/adapters/K25/phy.bin"), zvtest::fwFixture("phy-867xx.bin"));
  // The board refuses the write: the firmware is reported corrupted.
  g_session->fault("K25 mfw:phy mcp=0x200000 once");
  EXPECT_EQ(Run({"phy", "-upg", "/tmp/phy-867xx.bin"}), 106u);
}

// No double is installed, so both commands run through to the real engine against the simulated
// board.
TEST_F(Upgrade, CrcAndConfigurationUpgradeReachTheEngine) {
  Select("vmnic30");
  EXPECT_EQ(Run({"crc", "-NO_PRINT"}), 0u) << "every image of K25 checks";
  EXPECT_EQ(Run({"_update_cfg", "-F", "/tmp/k25.wbi"}), 2u) << "the META file is missing";
}

TEST_F(Upgrade, XmlInventoryOfTheFunctionAndOfAPackage) {
  Select("vmnic30");
  EXPECT_EQ(Run({"xml", "/tmp/inv.xml"}), 0u);
  const std::string own = zvtest::readFile(Real("/tmp/inv.xml"));
  EXPECT_NE(own.find("<Title>Kessa FwUpg Library Test Application</Title>"), std::string::npos) << own;
  EXPECT_NE(own.find("PciIds=\"7A11_8070_7A11_1010\""), std::string::npos) << own;
  EXPECT_NE(own.find("<DeviceType>Kite</DeviceType>"), std::string::npos) << own;
  EXPECT_NE(own.find("Name=\"Management Firmware\""), std::string::npos) << own;
  // The same output name is used again, so the inventory of the package has to replace the first
  // one. That one was read into own beforehand and is compared with the new text.
  EXPECT_EQ(Run({"xml", "/tmp/inv.xml", "/tmp/k25.wbi"}), 0u);
  const std::string image = zvtest::readFile(Real("/tmp/inv.xml"));
  EXPECT_NE(image.find("Image=\"k25.wbi\" BuildDate=\"12/31/2021\""), std::string::npos) << image;
  EXPECT_NE(image.find("Name=\"Multi-boot Image\" Version=\"8.51.3\""), std::string::npos) << image;
  EXPECT_NE(image, own);
  struct stat st;
  ASSERT_EQ(stat(Real("/tmp/inv.xml").c_str(), &st), 0);
  // Read and write for the owner and nothing for others, checked on the real file after it was
  // written a second time.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// ---------------------------------------------------------------- FilterDevices

// A body run inside a request on the selected function (its ::toe and diagnostic lock).
std::function<void(Tcl_Interp *)> g_body;
// The command reports success whatever the body found. Failures are recorded by the test
// framework's macros, not through the request's code.
void AddBody(Tcl_Interp *interp) {
  Tcl_CreateObjCommand(
      interp, "body",
      [](ClientData, Tcl_Interp *i, int, Tcl_Obj *const[]) {
        g_body(i);
        return TCL_OK;
      },
      nullptr, nullptr);
}
// The body goes through a global because the Tcl callback cannot capture. Run returns after the
// body has finished, so bodies may capture a caller's locals by reference. The request's code is
// dropped, and a failed ASSERT in the body leaves the body only, so whatever a test wants checked
// has to be checked inside it.
void InRequest(const std::string &service, std::function<void(Tcl_Interp *)> body) {
  U32 h = 0;
  ASSERT_TRUE(zvfwreq::FindFunction(service.c_str(), &h));
  zvfwreq::CopyRecords(h);
  g_body = std::move(body);
  const char *words[] = {"body"};
  zvfwreq::Run(1, words, AddBody);
}

TEST_F(Upgrade, FilesAreValidatedForTheirType) {
  struct Row {
    const char *service, *file;
    U32 type;
    bool valid;
    U32 status;
  };
  using namespace FwupgLx2CMPI;
  // The expected code follows the type that was asked for: headerless.bin gives 75 as boot code,
  // 104 as L2T and 76 as IPMI. The selected function matters too: l19-port1-empty.dump is valid
  // for vmnic0 and refused for vmnic1, the second function of the same adapter.
  const Row rows[] = {
      {"vmnic30", "/tmp/k25.wbi", kUnknown, false, 78},
      {"vmnic30", "/tmp/none.bin", kPK, false, 13},
      {"vmnic2", "/tmp/wba-legacy.rom", kWBA, true, 0},
      {"vmnic2", "/tmp/wba-efi-other.rom", kWBA, true, 0},
      {"vmnic2", "/tmp/wba-foreign.rom", kWBA, false, 69},
      {"vmnic2", "/tmp/wba-pcir-past-end.rom", kWBA, false, 69},
      {"vmnic2", "/tmp/headerless.bin", kBootCode, false, 75},
      {"vmnic0", "/tmp/bc-fmt1.bc", kBootCode, true, 0},
      {"vmnic0", "/tmp/bc-short.bc", kBootCode, false, 75},
      {"vmnic2", "/tmp/mfw-b3.bin", kMFW, true, 0},
      {"vmnic2", "/tmp/wba-legacy.rom", kMFW, false, 75},
      {"vmnic2", "/tmp/ib-b3.bin", kISCSI, true, 0},
      {"vmnic2", "/tmp/feb-b3.bin", kFCOE, true, 0},
      {"vmnic2", "/tmp/wcm-b3.bin", kWCM, true, 0},
      {"vmnic2", "/tmp/ib-b3.bin", kWCM, false, 121},
      {"vmnic2", "/tmp/l2t-b3.bin", kL2T, true, 0},
      {"vmnic2", "/tmp/headerless.bin", kL2T, false, 104},
      {"vmnic2", "/tmp/headerless.bin", kIPMI, false, 76},
      {"vmnic30", "/tmp/phy-867xx.bin", kPHY, true, 0},
      {"vmnic30", "/tmp/phy-headerless.bin", kPHY, false, 98},
      {"vmnic0", "/tmp/ncsi-7419.ncsi", kNCSI, true, 0},
      {"vmnic0", "/tmp/ncsi-nolib.ncsi", kNCSI, false, 96},
      {"vmnic0", "/tmp/ncsi-broken.ncsi", kNCSI, false, 96},
      {"vmnic30", "/tmp/k25.wbi", kWBI, true, 0},
      {"vmnic30", "/tmp/k25.pldm", kWBI, true, 0},
      {"vmnic30", "/tmp/k25-badsum.wbi", kWBI, false, 164},
      {"vmnic0", "/tmp/k25.wbi", kWBI, false, 126},
      {"vmnic2", "/tmp/bx2.dump", kDump, true, 0},
      {"vmnic2", "/tmp/swapped-magic.dump", kDump, false, 77},
      {"vmnic2", "/tmp/bx2-tiny.dump", kDump, false, 77},
      {"vmnic0", "/tmp/l19.dump", kDump, true, 0},
      {"vmnic0", "/tmp/bx2.dump", kDump, false, 77},
      {"vmnic1", "/tmp/l19-port1-empty.dump", kDump, false, 77},
      {"vmnic0", "/tmp/l19-port1-empty.dump", kDump, true, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.service) + " " + r.file + " type " + std::to_string(r.type));
    InRequest(r.service, [&](Tcl_Interp *interp) {
      // The constructor does the whole validation, so mValid and mStatus can be read at once. The
      // last argument false keeps the file out of the shared cache, so one row cannot see a buffer
      // read by another.
      FilterDevices f(interp, r.file, r.type, false);
      EXPECT_EQ(f.mValid, r.valid);
      EXPECT_EQ(f.mStatus, r.status);
      if (r.type == kWBI) { EXPECT_EQ(f.mSize, 0u) << "a package is left to its readers"; }
    });
  }
}

TEST_F(Upgrade, ReadBuffersAreWholeWordsAndTheSharedCacheKeepsOneCopy) {
  zvtest::placeFile(g_session->root(), "/tmp/five.bin", "12345");
  InRequest("vmnic30", [](Tcl_Interp *interp) {
    FilterDevices a(interp, "/tmp/five.bin", FwupgLx2CMPI::kPK, true);
    ASSERT_TRUE(a.mValid);
    // Five bytes are rounded up to whole 32-bit words, which gives 8, while mFileSize keeps the
    // true length. The comparison below takes 12 bytes, the five characters and seven zeros, so
    // the buffer has a further zeroed word behind mSize.
    EXPECT_EQ(a.mSize, 8u);
    EXPECT_EQ(a.mFileSize, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(a.mBuffer), 12), std::string("12345\0\0\0\0\0\0\0", 12));
    FilterDevices b(interp, "/tmp/five.bin", FwupgLx2CMPI::kPK, true);
    // The same address shows that the second object took the cached buffer and read no copy of its
    // own. The cache records the file's 5 bytes, not the rounded 8.
    EXPECT_EQ(b.mBuffer, a.mBuffer);
    EXPECT_EQ(FilterDevices::AllFwBufferSizes["/tmp/five.bin"], 5u);
  });
  // The cached buffers outlive both objects, which ended with the body, so they have to be
  // released explicitly.
  FilterDevices::FreeFwUpgBuffers();
  EXPECT_TRUE(FilterDevices::AllFwBuffers.empty());
}

TEST_F(Upgrade, ImagesAreCheckedAgainstTheDevice) {
  struct Row {
    const char *service, *file;
    // A pointer to a member function, which lets one loop call a different check for each row. The
    // parentheses in the call below are needed because a function call binds tighter than the
    // member-pointer operator.
    bool (FilterDevices::*check)(U32);
    U32 type;
    bool ok;
    U32 status;
  };
  using namespace FwupgLx2CMPI;
  const Row rows[] = {
      {"vmnic0", "/tmp/bc-fmt1.bc", &FilterDevices::isBootCodeValidForDevice, kBootCode, true, 0},
      {"vmnic0", "/tmp/bc-fmt2-7419.bc", &FilterDevices::isBootCodeValidForDevice, kBootCode, true, 0},
      {"vmnic0", "/tmp/bc-fmt2-nomask.bc", &FilterDevices::isBootCodeValidForDevice, kBootCode, true, 0},
      {"vmnic0", "/tmp/bc-fmt2-7416.bc", &FilterDevices::isBootCodeValidForDevice, kBootCode, false, 16},
      {"vmnic0", "/tmp/bc-fmt2-serdes.bc", &FilterDevices::isBootCodeValidForDevice, kBootCode, false, 48},
      {"vmnic0", "/tmp/bc-fmt3.bc", &FilterDevices::isBootCodeValidForDevice, kBootCode, false, 35},
      {"vmnic2", "/tmp/mfw-b3.bin", &FilterDevices::isMFWValidForDevice, kMFW, true, 0},
      {"vmnic2", "/tmp/mfw-b3-other-chip.bin", &FilterDevices::isMFWValidForDevice, kMFW, false, 16},
      {"vmnic2", "/tmp/wba-legacy.rom", &FilterDevices::isWBAValidForDevice, kWBA, true, 0},
      {"vmnic2", "/tmp/wcm-b3.bin", &FilterDevices::isWCMValidForDevice, kWCM, true, 0},
      {"vmnic2", "/tmp/l2t-b3.bin", &FilterDevices::isL2TValidForDevice, kL2T, true, 0},
      {"vmnic0", "/tmp/ncsi-7419.ncsi", &FilterDevices::isNCSIValidForDevice, kNCSI, true, 0},
      {"vmnic0", "/tmp/ncsi-7416.ncsi", &FilterDevices::isNCSIValidForDevice, kNCSI, false, 96},
      {"vmnic30", "/tmp/k25.wbi", &FilterDevices::isWBIValidForDevice, kWBI, true, 0},
      {"vmnic30", "/tmp/init-hw-b4.bin", &FilterDevices::isHWInitValidForDevice, kInitHw, true, 0},
      {"vmnic30", "/tmp/b3-image-on-b4.bin", &FilterDevices::isFirmwareUpgradeAllowed, kPK, false, 78},
      {"vmnic30", "/tmp/phy-867xx.bin", &FilterDevices::isPHYValidForDevice, kPHY, true, 0},
      {"vmnic30", "/tmp/phy-sfph.bin", &FilterDevices::isPHYValidForDevice, kPHY, false, 98},
      {"vmnic2", "/tmp/bx2.dump", &FilterDevices::isDumpValidForDevice, kDump, true, 0},
      {"vmnic2", "/tmp/bx2-atmel.dump", &FilterDevices::isDumpValidForDevice, kDump, true, 0},
      {"vmnic2", "/tmp/bx2-short.dump", &FilterDevices::isDumpValidForDevice, kDump, false, 19},
      {"vmnic2", "/tmp/bx2-nowba.dump", &FilterDevices::isDumpValidForDevice, kDump, false, 81},
      {"vmnic0", "/tmp/l19.dump", &FilterDevices::isDumpValidForDevice, kDump, true, 0},
      {"vmnic1", "/tmp/l19.dump", &FilterDevices::isDumpValidForDevice, kDump, true, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.service) + " " + r.file);
    InRequest(r.service, [&](Tcl_Interp *interp) {
      FilterDevices f(interp, r.file, r.type, false);
      // The file must first pass the validation for its type. Only then does a refusal below come
      // from the device check, and the status it leaves is the check's own.
      ASSERT_EQ(f.mStatus, 0u);
      EXPECT_EQ((f.*r.check)(0), r.ok);
      EXPECT_EQ(f.mStatus, r.status);
    });
  }
}

// What the device checks make of a chip, a media kind or a family the boards here do not have.
TEST_F(Upgrade, DeviceChecksOfOtherChipsMediaAndFamilies) {
  using namespace FwupgLx2CMPI;
  InRequest("vmnic0", [](Tcl_Interp *interp) {
    // Changes what the request knows of the media before the image is checked. The same
    // bc-fmt2-nomask.bc passes on the unchanged board in the table above and is refused with 48
    // here.
    toe_set_text(interp, "PHY_TYPE", "FIBER");
    FilterDevices bc(interp, "/tmp/bc-fmt2-nomask.bc", kBootCode, false);
    EXPECT_FALSE(bc.isBootCodeValidForDevice(0));
    EXPECT_EQ(bc.mStatus, 48u);
    FilterDevices fmt1(interp, "/tmp/bc-fmt1.bc", kBootCode, false);
    EXPECT_TRUE(fmt1.isBootCodeValidForDevice(0)) << "format 1 passes whatever the media";
  });
  InRequest("vmnic2", [](Tcl_Interp *interp) {
    // Built while the device id is still the board's own, so the file is validated normally. The
    // id is changed afterwards, and the device check alone sees the other chip.
    FilterDevices feb(interp, "/tmp/feb-b3.bin", kFCOE, false);
    g_AdapterInfoEx.device_id = 0x164F;
    EXPECT_FALSE(feb.isFCOEValidForDevice(0));
    EXPECT_EQ(feb.mStatus, 60u);
    // The older 864xx chips keep their NC-SI image without an entry of its own.
    FilterDevices probe(interp, nullptr, kUnknown, false);
    g_AdapterInfoEx.device_id = 0x1662;
    EXPECT_TRUE(probe.isDirEntryThere(0x20000000u));
    // An INIT_HW image is for the 867xx family alone; the refusal leaves no code.
    FilterDevices hw(interp, "/tmp/l2t-b3.bin", kInitHw, false);
    ASSERT_TRUE(hw.mValid);
    EXPECT_FALSE(hw.isHWInitValidForDevice(0));
    EXPECT_EQ(hw.mStatus, 0u);
    // The first VPD image of a board is added: no entry yet is no refusal.
    FilterDevices vpd(interp, "/tmp/headerless.bin", kVPD, false);
    EXPECT_TRUE(vpd.isVPDValidForDevice(0));
    // The PHY kind of the older family is bits 8-15 of either PHY word, 0x0A00 read as 0x0900.
    g_OrbnAdapterInfoEx.ext_phy_config = 0x12340A01;
    g_OrbnAdapterInfoEx.ext_phy_config2 = 0x0800;
    EXPECT_EQ(feb.GetExtPhyType(0, 0), 0x0900u);
    EXPECT_TRUE(feb.CheckExtPhyType(0, 0x0800));
    EXPECT_FALSE(feb.CheckExtPhyType(0, 0x0A00));
  });
}

// A dump's extended directory counts only as far as its image count.
TEST(DumpDirectory, TheExtendedDirectoryIsSearchedUpToItsCount) {
  std::vector<u8> image(1024, 0);
  // Stores a word in host order at a byte offset; memcpy avoids any question of alignment. The
  // directory starts at 20 with entries of 12 bytes, the type at 4 and the offset at 8 within
  // each, so entry 1 has its type at 36 and its offset at 40. The extended directory has a header
  // of 8 bytes that begins with the count, which puts its first entry at 520 and the type of that
  // entry at 524.
  auto put = [&](size_t at, u32 v) { memcpy(&image[at], &v, 4); };
  put(20 + 4, 0x10000000u);         // entry 0: WBA
  put(20 + 12 + 4, 0xE0000000u);    // entry 1: the extended directory at 512
  put(20 + 12 + 8, 512);
  put(512 + 8 + 4, 0x90800003u);    // its first entry: WCM
  EXPECT_EQ(isDirEntryThereInFile(image.data(), 0x10000000u), 1);
  EXPECT_EQ(isDirEntryThereInFile(image.data(), 0x90800003u), 0) << "no_images 0";
  // The entry itself was there all along; raising the count from 0 to 1 is what makes it visible.
  put(512, 1);
  EXPECT_EQ(isDirEntryThereInFile(image.data(), 0x90800003u), 1);
  EXPECT_EQ(isDirEntryThereInFile(image.data(), 0x20000001u), 0);
}

TEST(DumpStrip, PageTrailersGoAndEverythingElseStays) {
  const std::string raw = zvtest::fwFixture("atmel-528.dump");
  ASSERT_EQ(raw.size(), 528u);
  std::string b = raw;
  U32 n = 0;
  // Works in place. The 528 bytes are two pages of 256, each followed by a trailer of 8, so 512
  // remain. The second page moves from offset 264 to 256, which the comparison with the untouched
  // copy checks.
  ASSERT_EQ(FwupgLx2CMPI::atmel_8B_strip(reinterpret_cast<U8 *>(&b[0]), (U32)b.size(), &n), 1);
  EXPECT_EQ(n, 512u);
  EXPECT_EQ(b.substr(0, 256), raw.substr(0, 256));
  EXPECT_EQ(b.substr(256, 256), raw.substr(264, 256));
  // No trailers; exactly one page; a page followed by fewer than 8 bytes.
  for (size_t size : {512u, 256u, 260u, 0u}) {
    std::string plain(size, '\x5A');
    // Starts at a value none of the sizes has, so for an empty buffer the 0 must really have been
    // written.
    U32 m = 1;
    ASSERT_EQ(FwupgLx2CMPI::atmel_8B_strip(reinterpret_cast<U8 *>(&plain[0]), (U32)size, &m), 1);
    EXPECT_EQ(m, size);
  }
  // Two different marker words are data.
  std::string mixed = raw.substr(0, 256) + std::string("\x20\x86\x20\x86\x19\x74\x19\x74", 8);
  // The eight bytes after the page have the length of a trailer, but their two halves differ, so
  // all 264 bytes stay. n still holds 512 from the first call, so a result that was not written
  // would be noticed.
  ASSERT_EQ(FwupgLx2CMPI::atmel_8B_strip(reinterpret_cast<U8 *>(&mixed[0]), (U32)mixed.size(), &n), 1);
  EXPECT_EQ(n, 264u);
}

TEST(FileTypes, OptionWordsWithoutRegardToCase) {
  using namespace FwupgLx2CMPI;
  // The hyphen is part of the match, so "wbi" without it is unknown. Words such as "-fixmac" and
  // "-F" are options of the command but name no kind of file, and they give kUnknown as well.
  const std::pair<const char *, eFwFileType> rows[] = {
      {"-bc", kBootCode}, {"-WBA", kWBA},       {"-ib_ipv4n6", kISCSI}, {"-upg", kPHY},     {"-Mfw1", kMFW},
      {"-feb", kFCOE},    {"-wbi", kWBI},       {"-init_hw", kInitHw}, {"-meta", kMeta},   {"-pldm", kPldm},
      {"-phy_nq", kPhyNq}, {"-fixmac", kUnknown}, {"-F", kUnknown},     {"wbi", kUnknown},
  };
  for (const auto &r : rows) EXPECT_EQ(GetFwFileType(OrbnStringT<char>(r.first)), r.second) << r.first;
}

// ---------------------------------------------------------------- 86531 matchers and board words

TEST_F(Upgrade, ImageTypesOfOptionsAndHeaderKinds) {
  // An empty interface is enough, because the lookup depends on the option word and the header
  // kind alone. That is why this test selects no function and opens no request.
  NVM_INTERFACE none{};
  u32 t = 0;
  EXPECT_EQ(gpIFwUpgLx2->dg_find_image_type(none, "-bc1", 0, &t), 1);
  EXPECT_EQ(t, 0xF0000000u);
  EXPECT_EQ(gpIFwUpgLx2->dg_find_image_type(none, "", 0, &t), 1);
  EXPECT_EQ(t, 0x60000000u);
  // With a header kind of 0 the option word alone decides. A kind that is given has to agree as
  // well, so "-bc1", which matched above, fails here.
  EXPECT_EQ(gpIFwUpgLx2->dg_find_image_type(none, "-bc1", 0x31636200u, &t), 0);
  EXPECT_EQ(gpIFwUpgLx2->dg_find_image_type(none, nullptr, 0, &t), 0);
  EXPECT_EQ(gpIFwUpgLx2->dg_find_image_type(none, "-nosuch", 0, &t), 0);
}

TEST_F(Upgrade, BoardWordsFromTheNvmAndFromADump) {
  InRequest("vmnic2", [](Tcl_Interp *interp) {
    FilterDevices f(interp, "/tmp/bx2.dump", FwupgLx2CMPI::kDump, false);
    ASSERT_TRUE(f.mValid);
    NVM_INTERFACE nvm = nvm_interface_internal(interp, nullptr);
    u32 fromNvm = 0, fromDump = 0, offset = 0;
    // A null buffer means the word is read from the board, and a buffer means it is taken from the
    // dump at the same place. The NVM bytes are put together with the first one highest, so the
    // four bytes at offset 300 give the value expected below.
    ASSERT_EQ(gpIFwUpgLx2->get_86531_NVM_data(nvm, 1, nullptr, &fromNvm), 0);
    ASSERT_EQ(gpIFwUpgLx2->get_86531_NVM_data(nvm, 1, f.mBuffer, &fromDump), 0);
    const std::string nvmBytes = Upgrade::Nvm("BX2").substr(300, 4);
    EXPECT_EQ(fromNvm, (u32)(U8)nvmBytes[0] << 24 | (u32)(U8)nvmBytes[1] << 16 | (u32)(U8)nvmBytes[2] << 8 |
                           (U8)nvmBytes[3])
        << "a big-endian NVM word";
    EXPECT_EQ(fromDump, 0x7A10168Eu) << "the dump's word in host order";
    ASSERT_EQ(gpIFwUpgLx2->get_86531_NVM_offset(nvm, 1, &offset), 0);
    EXPECT_EQ(offset, 300u);
    // Starts nonzero to show that a failed call clears its output and does not leave the old
    // value. The same holds for offset, which still has 300 from the call before when selector 4
    // is refused.
    u32 w = 7;
    EXPECT_EQ(gpIFwUpgLx2->get_86531_NVM_data(nvm, 6, nullptr, &w), -1);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(gpIFwUpgLx2->get_86531_NVM_offset(nvm, 4, &offset), -1);
    EXPECT_EQ(offset, 0u);
  });
}

TEST_F(Upgrade, KitePOptionForwardingFailsWithItsCodeWithoutCallbacks) {
  InRequest("vmnic36", [](Tcl_Interp *interp) {
    NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
    ILx2NvmMgr guard(&rec);
    FWUPG_CFG_DATA data{};
    // Both calls return -1, so the cause can be told only from g_uUpgRetCode. It must be read
    // after each call: the write replaces the 148 left by the read with its own 60.
    EXPECT_EQ(common_nvm_read_nvm_cfg_kitep(&data, 1), -1);
    EXPECT_EQ(g_uUpgRetCode, 148u);
    EXPECT_EQ(common_nvm_write_nvm_cfg_kitep(&data, 1), -1);
    EXPECT_EQ(g_uUpgRetCode, 60u) << "not supported without the driver's callback";
  });
}

}  // namespace
