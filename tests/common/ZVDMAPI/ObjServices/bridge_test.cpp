// The firmware bridge: interpreters with the command table, command words as one list,
// requests on simulated functions (in this process and through zv-fwreq), the ::toe
// context, the end-of-request step, and Vrn2Helper's checks and translations.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <tcl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../ZVDMUtils/log_capture.h"
#include "../../../tools/zv-fwreq/fwreq.h"
#include "../../../support/fwreq_process.h"
#include "../../../zvmapiesx/adapter_helpers.h"
#include "FilterDevices.h"
#include "UpgLx2Wrapper.h"
#include "Vrn2Helper.h"
#include "common_nvm_manager.h"
#include "FwUpgLx2.h"
#include "test_root.h"
#include "zv_lifecycle.h"
#include "zvsim/session.h"

namespace {

// zv-fwreq as its own process: its standard output.
std::string FwReq(const std::vector<std::string> &args) { return zvtest::runFwReq(args).out; }

// Functions registered as Tcl commands, such as CacheTest, are not members of the fixture and
// reach the session through this pointer.
zvsim::Session *g_session = nullptr;

// The library started on a session's host, ended with the test.
class Bridge : public testing::Test {
 protected:
  // One session serves the whole suite, while the library is started and ended around each test.
  // The journal therefore still holds the operations of earlier tests, so checks work from a mark
  // or from an earlier count.
  static void SetUpTestSuite() { g_session = session_ = new zvsim::Session(zvsim::Session::fromFile(HostFile())); }
  static void TearDownTestSuite() {
    delete session_;
    g_session = session_ = nullptr;
  }
  static std::string HostFile() { return std::string(ZV_HOSTS_DIR) + "/fw-7416.conf"; }
  void SetUp() override { ASSERT_EQ(ZVmapiInitialize(), 0u); }
  void TearDown() override { ZVmapiUninitialize(); }
  // Finds the function by its service name and copies its records into the globals that the bridge
  // reads, such as g_AdapterInfoEx. A test that alters those globals must do so after this call,
  // because the next Select copies the records afresh. An unknown name fails the expectation, but
  // the call still goes on with handle 0.
  static U32 Select(const char *service) {
    U32 h = 0;
    EXPECT_TRUE(zvfwreq::FindFunction(service, &h)) << service;
    zvfwreq::CopyRecords(h);
    return h;
  }
  static zvsim::Session *session_;
};
zvsim::Session *Bridge::session_ = nullptr;

std::set<std::string> InterpCommands(Tcl_Interp *interp) {
  EXPECT_EQ(Tcl_Eval(interp, "info commands"), TCL_OK);
  int n = 0;
  const char **names = nullptr;
  Tcl_SplitList(nullptr, Tcl_GetStringResult(interp), &n, &names);
  // The set copies the names, so the single block that Tcl_SplitList allocated can be freed
  // straight after.
  std::set<std::string> out(names, names + n);
  Tcl_Free(reinterpret_cast<char *>(names));
  return out;
}

TEST(TclHost, EveryInterpreterGetsTheTableAndTheLibraryIsInitialisedOnce) {
  Tcl_Interp *first = CreateInterp();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(g_TclInitialized, 1);
  // Another executable name set now stays: the next interpreter does not initialise again.
  Tcl_FindExecutable("/bin/sh");
  Tcl_Interp *second = CreateInterp();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Tcl_Eval(second, "info nameofexecutable"), TCL_OK);
  EXPECT_STREQ(Tcl_GetStringResult(second), "/bin/sh");
  const char *const table[] = {"cfg", "upgrade", "_upgrade",   "_prg",        "_dump", "_crc",     "dir",      "q",
                               "_reset", "phy", "crc", "update_cfg", "_update_cfg", "xml",   "dumpnvram"};
  for (Tcl_Interp *interp : {first, second}) {
    std::set<std::string> names = InterpCommands(interp);
    for (const char *c : table) EXPECT_TRUE(names.count(c)) << c;
    EXPECT_STREQ(Tcl_GetVar(interp, "tcl_interactive", TCL_GLOBAL_ONLY), "0");
  }
  int rows = 0;
  // The walk ends at the row whose name is null. It checks the order of the rows as well, which
  // the lookups in the interpreters cannot show.
  for (const CMD_INFO *r = Cmd_List; r->name; ++r) EXPECT_STREQ(r->name, table[rows++]);
  EXPECT_EQ(rows, 15);
  Tcl_DeleteInterp(first);
  Tcl_DeleteInterp(second);
}

TEST(TclHost, CommandWordsAreOneCanonicalListOfAtMost511Characters) {
  const char *words[] = {"probe", "[exec echo hi]", "$x", "a b", "{"};
  ASSERT_EQ(SetUpgCommand(5, words), 0u);
  // Words with brackets, a dollar sign or a space are put in braces. A lone "{" cannot be, since
  // the braces would not balance, so it gets a backslash. Splitting the list gives the five words
  // back unchanged.
  EXPECT_STREQ(g_szUpgCommand, "probe {[exec echo hi]} {$x} {a b} \\{");
  // "probe" and the space after it take 6 characters, so 505 more make exactly 511, which is
  // accepted, and 506 make 512, which is refused with 2.
  std::string w511(511 - 6, 'w'), w512(512 - 6, 'w');
  const char *fits[] = {"probe", w511.c_str()}, *over[] = {"probe", w512.c_str()};
  EXPECT_EQ(SetUpgCommand(2, fits), 0u);
  EXPECT_EQ(strlen(g_szUpgCommand), 511u);
  EXPECT_EQ(SetUpgCommand(2, over), 2u);
  EXPECT_EQ(strlen(g_szUpgCommand), 511u) << "a refused list leaves the command as it was";
}

// The words a test command received, and the ::toe / ::sys it saw.
std::vector<std::string> g_words;
std::map<std::string, std::string> g_toe;
std::string g_dispByte;

// Stands in for a firmware command and copies what the bridge had prepared into the globals above,
// because the interpreter's variables are out of the test's reach once the request is over.
int Probe(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  g_words.clear();
  for (int i = 0; i < objc; ++i) g_words.push_back(Tcl_GetString(objv[i]));
  // Cleared on each call, so that a key missing from this request is not mistaken for one left by
  // the request before.
  g_toe.clear();
  if (Tcl_Eval(interp, "array get ::toe") == TCL_OK) {
    int n = 0;
    const char **kv = nullptr;
    Tcl_SplitList(nullptr, Tcl_GetStringResult(interp), &n, &kv);
    // "array get" answers a flat list of key, value, key, value, hence the step of two.
    for (int i = 0; i + 1 < n; i += 2) g_toe[kv[i]] = kv[i + 1];
    Tcl_Free(reinterpret_cast<char *>(kv));
  }
  const char *d = Tcl_GetVar2(interp, "::sys", "DISP_BYTE", TCL_GLOBAL_ONLY);
  // The marker text keeps an unset variable apart from one that holds an empty string.
  g_dispByte = d ? d : "(none)";
  // Without the reset, the text left by "array get" would become this command's own result.
  Tcl_ResetResult(interp);
  return TCL_OK;
}

void AddProbe(Tcl_Interp *interp) { Tcl_CreateObjCommand(interp, "probe", Probe, nullptr, nullptr); }

TEST_F(Bridge, OutsideWordsReachTheCommandLiterally) {
  Select("vmnic30");
  EXPECT_EQ(zvfwreq::Run({"probe", "[exec touch /tmp/owned]", "$x", "two words", "a;b"}, AddProbe), 0u);
  EXPECT_EQ(g_words, (std::vector<std::string>{"probe", "[exec touch /tmp/owned]", "$x", "two words", "a;b"}));
  // The file would appear if the bracketed word had been evaluated as a script. Both the real path
  // and its place under the session's root are looked at.
  EXPECT_FALSE(std::filesystem::exists("/tmp/owned"));
  EXPECT_FALSE(std::filesystem::exists(session_->root("/tmp/owned")));
}

TEST_F(Bridge, ToeContextOfAKiteFunction) {
  Select("vmnic30");
  ASSERT_EQ(zvfwreq::Run({"probe"}, AddProbe), 0u);
  EXPECT_EQ(g_toe["NIC_TYPE"], "6");
  EXPECT_EQ(g_toe["CHIP_TYPE"], "16");
  EXPECT_EQ(g_toe["SERVICE_NAME"], "vmnic30");
  EXPECT_EQ(g_toe["IS_VPD_IMAGE"], "1");
  EXPECT_EQ(g_toe["PHY_TYPE"], "SERDES");
  EXPECT_EQ(g_toe["NVM_TYPE"], "NONBUFFERED");
  // The context holds the size rounded down to a multiple of 4096: a size of 0x80123, for example,
  // would be given as 0x80000.
  EXPECT_EQ(g_toe["NVM_SIZE"], std::to_string(g_OrbnAdapterInfoEx.nvram_size & ~0xFFFu));
  EXPECT_EQ(g_toe["DEV"], "0");
  EXPECT_EQ(g_toe["BUS"], "59");
  EXPECT_EQ(g_toe["FUNC_NUM"], "0");
  EXPECT_EQ(g_toe["PORT0"], "1");
  // Numbers are kept in the context as decimal text, so 0x8070 is found as "32880" and 0x7A11 as
  // "31249".
  EXPECT_EQ(g_toe["BOARD"], std::to_string(0x8070));
  EXPECT_EQ(g_toe["VID"], std::to_string(0x7A11));
  EXPECT_EQ(g_toe["CHIP_REV"], "B0");
  EXPECT_EQ(g_toe["CHIP_BUILD"], "ASIC");
  EXPECT_EQ(g_dispByte, "0");
  // Each byte is one part of the version: 0x08 is 8, 0x32 is 50, 0x0C is 12 and 0x00 is 0.
  EXPECT_EQ(g_toe["RUNNING_MFW_VER"], std::to_string(0x08320C00)) << "8.50.12.0";
  EXPECT_EQ(g_toe.count("ACTIVE_BUNDLE"), 1u);
  Select("vmnic36");
  ASSERT_EQ(zvfwreq::Run({"probe"}, AddProbe), 0u);
  EXPECT_EQ(g_toe["CHIP_TYPE"], "64");
  EXPECT_EQ(g_toe["PORT0"], "1");
}

TEST_F(Bridge, ToeContextOfA7419FunctionAndOfOneNeitherDrivenNorInD0) {
  Select("vmnic1");
  ASSERT_EQ(zvfwreq::Run({"probe"}, AddProbe), 0u);
  EXPECT_EQ(g_toe["NVM_TYPE"], "NONBUFFERED");
  EXPECT_EQ(g_toe["PORT0"], "0") << "port 1 of the 7419";
  // CHIP_NUM is the value 0x7419 in decimal, "29721", while BOARD carries the digits "7419"
  // themselves.
  EXPECT_EQ(g_toe["CHIP_NUM"], std::to_string(0x7419));
  EXPECT_EQ(g_toe["BOARD"], "7419");
  EXPECT_EQ(g_toe.count("NIC_TYPE"), 0u);
  // The library reports every 7412-family function as driven; one that is not, and sits in
  // D3, gets no register-derived keys.
  Select("vmnic61");
  // Changed after Select, which would otherwise overwrite it with the library's own record.
  g_AdapterInfoEx.adap_info.driver_loaded = 0;
  ASSERT_EQ(zvfwreq::Run({"probe"}, AddProbe), 0u);
  EXPECT_EQ(g_toe.count("PHY_TYPE"), 0u);
  EXPECT_EQ(g_toe.count("VAUX_PRESET"), 0u);
  // The board and the revision are present even though no register of this function is read.
  EXPECT_EQ(g_toe["BOARD"], "7416");
  EXPECT_EQ(g_toe["CHIP_REV"], "A0");
}

// Writes a register through the callbacks of the running request, so the access takes the same way
// as a firmware command's. Tcl parses the words, so they may be hexadecimal. A wrong count, a word
// that is no number or a failed write ends as TCL_ERROR.
int SetReg(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
  long reg = 0, value = 0;
  if (objc != 3 || Tcl_GetLongFromObj(interp, objv[1], &reg) != TCL_OK ||
      Tcl_GetLongFromObj(interp, objv[2], &value) != TCL_OK)
    return TCL_ERROR;
  return rec.m_td_write_reg32(0, (u32)reg, (u32)value) == 0 ? TCL_OK : TCL_ERROR;
}

// Carries the value read out of the command, since a request hands back only its result code.
u32 g_reg = 0;
int GetReg(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
  long reg = 0;
  if (objc != 2 || Tcl_GetLongFromObj(interp, objv[1], &reg) != TCL_OK) return TCL_ERROR;
  return rec.m_td_read_reg32(0, (u32)reg, &g_reg) == 0 ? TCL_OK : TCL_ERROR;
}

void AddSetRegAndProbe(Tcl_Interp *interp) {
  Tcl_CreateObjCommand(interp, "setreg", SetReg, nullptr, nullptr);
  Tcl_CreateObjCommand(interp, "getreg", GetReg, nullptr, nullptr);
  AddProbe(interp);
}

// The 7419's media from its configuration register, on port 0 and port 1.
TEST_F(Bridge, PhyTypeOfA7419FromItsConfigurationRegister) {
  // Each row is written to the register and then probed on both functions. The ports differ only
  // for 0x100 and 0x600, which are mirror images: copper and SERDES in one, SERDES and copper in
  // the other.
  struct Row {
    const char *cfg;
    const char *port0, *port1;  // null: an unknown media type stops the context there
  };
  const Row rows[] = {{"0x0", "COPPER", "COPPER"},         {"0x3", "COPPER", "COPPER"},
                      {"0x8", "COPPER", "COPPER"},         {"0x9", "SERDES", "SERDES"},
                      {"0xC", "SERDES", "SERDES"},         {"0x5", nullptr, nullptr},
                      {"0x400", "SERDES", "SERDES"},       {"0x100", "COPPER", "SERDES"},
                      {"0x300", "COPPER", "COPPER"},       {"0x600", "SERDES", "COPPER"},
                      {"0x700", nullptr, nullptr},         {"0x2800000", "SERDES", "SERDES"},
                      {"0x2E00700", nullptr, nullptr}};
  Select("vmnic0");
  ASSERT_EQ(zvfwreq::Run({"getreg", "0x40C"}, AddSetRegAndProbe), 0u);
  // The expected VAUX_PRESET is bit 30 of register 0x40C: 0x40000000 would give "1". It is read
  // once, through vmnic0, and holds for both functions.
  const std::string vaux = std::to_string((g_reg >> 30) & 1u);
  for (const Row &r : rows) {
    for (const char *svc : {"vmnic0", "vmnic1"}) {
      SCOPED_TRACE(std::string(svc) + " 0x8EC=" + r.cfg);
      Select(svc);
      ASSERT_EQ(zvfwreq::Run({"setreg", "0x8EC", r.cfg}, AddSetRegAndProbe), 0u);
      // Output is captured around the probe alone, because the complaint about an unknown media
      // type goes to standard output while the request itself still answers 0.
      testing::internal::CaptureStdout();
      ASSERT_EQ(zvfwreq::Run({"probe"}, AddSetRegAndProbe), 0u);
      std::string out = testing::internal::GetCapturedStdout();
      const char *want = strcmp(svc, "vmnic0") == 0 ? r.port0 : r.port1;
      if (want) {
        EXPECT_EQ(g_toe["PHY_TYPE"], want);
        EXPECT_EQ(g_toe["VAUX_PRESET"], vaux);
        EXPECT_EQ(g_toe["CHIP_REV"], "A0");
        EXPECT_EQ(out, "");
      } else {
        EXPECT_EQ(g_toe.count("PHY_TYPE"), 0u);
        // CHIP_REV is missing along with PHY_TYPE, which shows that the context stopped there and
        // did not just skip one key.
        EXPECT_EQ(g_toe.count("CHIP_REV"), 0u);
        // rfind with position 0 tests for a prefix, so the number that follows the text is left
        // open.
        EXPECT_EQ(out.rfind("Unknown media_type = ", 0), 0u) << out;
      }
    }
  }
  // The register belongs to the session shared by the suite, so it is not left at the last row's
  // 0x2E00700 for the tests that follow.
  Select("vmnic0");
  ASSERT_EQ(zvfwreq::Run({"setreg", "0x8EC", "0"}, AddSetRegAndProbe), 0u);
}

TEST_F(Bridge, UnknownWordsAndBareFailuresNeverEndAsSuccess) {
  Select("vmnic30");
  EXPECT_EQ(zvfwreq::Run({"no_such_cmd", "arg"}), 18u);
  EXPECT_EQ(zvfwreq::Run({"q", "x"}), 2u);
  // A failing option read records the NVM-configuration read code.
  auto failingCfg = [](Tcl_Interp *interp) {
    Tcl_CreateObjCommand(
        interp, "cfg", [](ClientData, Tcl_Interp *, int, Tcl_Obj *const[]) { return TCL_ERROR; }, nullptr, nullptr);
  };
  EXPECT_EQ(zvfwreq::Run({"cfg", "-show", "#145"}, failingCfg), 148u);
  EXPECT_EQ(zvfwreq::Run({"cfg", "145=2"}, failingCfg), 18u);
  // A recorded code is kept.
  EXPECT_EQ(zvfwreq::Run({"upgrade", "-F", "x"}), 63u) << "no such image file";
  // A command text without its end within 511 characters is refused before anything runs.
  auto m = session_->journal().mark();
  // Fills the buffer with no terminator in reach. It is written directly and ProcessCommand is
  // called by hand, because SetUpgCommand refuses a text of this length before it gets to the
  // buffer.
  memset(g_szUpgCommand, 'x', UPG_COMMAND_MAX + 1);
  // Starts from 0, so that the 2 checked below can only come from this call.
  g_uUpgRetCode = 0;
  Tcl_Interp *interp = CreateInterp();
  ProcessCommand(interp);
  Tcl_DeleteInterp(interp);
  EXPECT_EQ(g_uUpgRetCode, 2u);
  EXPECT_TRUE(session_->journal().since(m).empty());
}

TEST_F(Bridge, RequestsThroughTheRequestTool) {
  EXPECT_EQ(FwReq({"vmnic30", "q", "x"}), "result=2\n");
  EXPECT_EQ(FwReq({"vmnic30", "no_such_cmd"}), "result=18\n");
  // 600 characters exceed the limit of 511, so the words are refused with the same 2 that
  // SetUpgCommand gives.
  EXPECT_EQ(FwReq({"vmnic30", std::string(600, 'w')}), "result=2\n");
  // A service name that is not found yields no result line at all, not a result with an error
  // code.
  EXPECT_EQ(FwReq({"vmnic99", "q"}), "");
  // While another process holds the function's diagnostic lock nothing reaches the NVRAM.
  zvmtest::HoldProgram other("vmnic30");
  // The other process reports its status once it has tried for the lock, so this line must be read
  // before any request is made.
  ASSERT_EQ(other.line(), "status=0");
  EXPECT_EQ(FwReq({"vmnic30", "_reset"}), "result=14\n");
  Select("vmnic30");
  // The mark is set after Select, so whatever Select itself does to the function is not counted
  // against the refused request.
  auto m = session_->journal().mark();
  EXPECT_EQ(zvfwreq::Run({"_reset"}), 14u);
  EXPECT_TRUE(session_->journal().since(m).where("if=vmnic30").empty()) << session_->journal().since(m).text();
  EXPECT_EQ(other.release(), 0);
}

// ---- the end-of-request step and the NVRAM callbacks ----

// What the test command does inside the request, through the request's own callbacks.
enum class Write { None, Ok, Failed, OkThenFail };
// Filled by the test before a request and read by NvTest inside it. The defaults describe a
// request that does nothing.
struct Plan {
  Write write = Write::None;
  bool reload = false, noreset = false;
};
Plan g_plan;

int NvTest(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
  NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
  if (g_plan.write != Write::None) {
    int rc = rec.m_td_write_nv_mem32(rec.m_current_dev_index, 0x200, 0x11223344u, true);
    // A write is expected to succeed in every plan but Failed, for which the test has set a fault
    // beforehand.
    EXPECT_EQ(rc == 0, g_plan.write != Write::Failed);
  }
  // The reload is asked for through the request's own callback, as a nested "_reset" command. The
  // parameter is not const, hence the cast of the literal.
  if (g_plan.reload) rec.m_tm_exec_cmd(interp, reinterpret_cast<u8 *>(const_cast<char *>("_reset")), 0);
  if (g_plan.noreset) g_bNoReset = true;
  // OkThenFail fails after a good write and records no code of its own, so the request ends with
  // the general 18 and the function is not restarted.
  return g_plan.write == Write::OkThenFail ? TCL_ERROR : TCL_OK;
}

void AddNvTest(Tcl_Interp *interp) { Tcl_CreateObjCommand(interp, "nvtest", NvTest, nullptr, nullptr); }

// Family x write x reload x noreset x enable result: the request's code and whether the
// function was disabled and enabled again.
TEST_F(Bridge, EndOfRequestDecision) {
  struct Row {
    const char *service;
    Write write;
    bool reload, noreset, enableFails;
    U32 result;
    bool restarted;
  };
  const Row rows[] = {
      // 7416: every successful write restarts the function.
      {"vmnic60", Write::Ok, false, false, false, 0, true},
      {"vmnic60", Write::Ok, false, false, true, 95, true},
      {"vmnic60", Write::Ok, false, true, false, 0, false},
      {"vmnic60", Write::Failed, false, false, false, 99, false},
      {"vmnic60", Write::OkThenFail, false, false, false, 18, false},
      {"vmnic60", Write::None, false, false, false, 0, false},
      {"vmnic60", Write::None, true, false, false, 0, true},
      // 7419, 86531: a restart only on request, else a reboot is needed.
      {"vmnic0", Write::Ok, false, false, false, 95, false},
      {"vmnic0", Write::Ok, true, false, false, 0, true},
      {"vmnic0", Write::Ok, true, true, false, 0, false},
      {"vmnic2", Write::Ok, false, false, false, 95, false},
      {"vmnic2", Write::Ok, true, false, true, 95, true},
      {"vmnic2", Write::None, false, false, false, 0, false},
      // 867xx: the native driver has no device file to restart through.
      {"vmnic30", Write::None, true, false, false, 95, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.service) + " write " + std::to_string((int)r.write) + " reload " +
                 std::to_string(r.reload) + " noreset " + std::to_string(r.noreset));
    Select(r.service);
    // The fault of the Failed row is set to last, so without this it would also hit the writes of
    // the rows after it.
    session_->clearFaults();
    if (r.write == Write::Failed) session_->fault(std::string(r.service) + " ethtool:SEEPROM errno=EIO always");
    // Only the first priv:1, the call that enables the function again, fails. The write and the
    // disabling before it succeed, and the request then answers 95.
    if (r.enableFails) session_->fault(std::string(r.service) + " priv:1 errno=EIO once");
    g_plan = Plan{r.write, r.reload, r.noreset};
    auto m = session_->journal().mark();
    EXPECT_EQ(zvfwreq::Run({"nvtest"}, AddNvTest), r.result);
    zvsim::Journal j = session_->journal().since(m).where("if=" + std::string(r.service));
    std::vector<std::string> privs;
    // Other private calls are part of a request too; only 2 (disable) and 1 (enable) tell whether
    // the function was restarted.
    for (const std::string &op : j.where("op=priv:*").values("op"))
      if (op == "priv:1" || op == "priv:2") privs.push_back(op);
    const std::vector<std::string> restart = {"priv:2", "priv:1"};
    // Order and number both count. A failed enable is in the journal as well, so the rows with
    // that fault expect the same pair, which also shows that it is not tried again.
    EXPECT_EQ(privs, r.restarted ? restart : std::vector<std::string>());
    EXPECT_FALSE(g_bIsInDiag) << "diagnostic mode left";
  }
  session_->clearFaults();
}

// Counts from the start of the session, so only the difference between two calls means anything.
size_t EepromReads() { return g_session->journal().where("if=vmnic60", "op=ethtool:GEEPROM").size(); }

int CacheTest(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
  NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
  size_t before = EepromReads();
  u32 a = 0, b = 0, block[2] = {0, 0};
  EXPECT_EQ(rec.m_td_read_nv_mem32(0, 0x10, &a, false), 0);
  // The first read fills the cache, possibly with several operations. This count is the base line
  // for the reads that must add none.
  size_t filled = EepromReads();
  EXPECT_GT(filled, before) << "the first kilobyte is read";
  EXPECT_EQ(rec.m_td_read_nv_mem32(0, 0x20, &b, true), 0);
  EXPECT_EQ(rec.m_td_read_nv_mem_blk(0, 0x30, 6, block, false), 0);
  EXPECT_EQ(EepromReads(), filled) << "small reads come from the cache";
  EXPECT_EQ(rec.m_td_read_nv_mem32(0, 0, &a, false), 0);
  // Exactly one more read: offset 0 goes to the device, and the cache is not filled anew for it.
  EXPECT_EQ(EepromReads(), filled + 1) << "offset 0 is never served from the cache";
  // A write of 6 bytes writes two words, reversed in a copy; the cache is dropped.
  u32 words[2] = {0xAABBCCDDu, 0x01020304u};
  auto m = g_session->journal().mark();
  EXPECT_EQ(rec.m_td_write_nv_mem_blk(0, 0x40, 6, words, true), 0);
  EXPECT_EQ(words[0], 0xAABBCCDDu) << "the caller's buffer is not reversed";
  // 6 bytes are rounded up to two words of 4, and the single entry shows that all 8 bytes went out
  // in one operation.
  EXPECT_EQ(g_session->journal().since(m).where("op=ethtool:SEEPROM").values("len"), std::vector<std::string>{"8"});
  size_t afterWrite = EepromReads();
  EXPECT_EQ(rec.m_td_read_nv_mem32(0, 0x40, &a, true), 0);
  EXPECT_GT(EepromReads(), afterWrite) << "a write drops the cache";
  EXPECT_EQ(a, 0xAABBCCDDu) << "read back as written";
  return TCL_OK;
}

TEST_F(Bridge, NvramCallbacksReadThroughTheFirstKilobyteCacheAndWriteFromACopy) {
  Select("vmnic60");
  EXPECT_EQ(zvfwreq::Run({"cachetest"},
                         [](Tcl_Interp *i) { Tcl_CreateObjCommand(i, "cachetest", CacheTest, nullptr, nullptr); }),
            0u);
}

TEST_F(Bridge, AFunctionNeitherDrivenNorInD0IsNotReached) {
  Select("vmnic61");
  // Must follow Select, which copies the library's record in which this function counts as driven.
  g_AdapterInfoEx.adap_info.driver_loaded = 0;
  auto add = [](Tcl_Interp *interp) {
    Tcl_CreateObjCommand(
        interp, "d3test",
        [](ClientData, Tcl_Interp *i, int, Tcl_Obj *const[]) {
          NVM_INTERFACE rec = nvm_interface_internal(i, nullptr);
          u32 v = 0;
          EXPECT_EQ(rec.m_td_read_reg32(0, 0x808, &v), 41);
          EXPECT_EQ(g_uUpgRetCode, 0u) << "register failures are not recorded";
          // Unlike the register read above, a failing NVRAM read records its code. That is why the
          // request answers 41 although the command returns TCL_OK.
          EXPECT_EQ(rec.m_td_read_nv_mem32(0, 0x10, &v, false), 41);
          return TCL_OK;
        },
        nullptr, nullptr);
  };
  auto m = session_->journal().mark();
  EXPECT_EQ(zvfwreq::Run({"d3test"}, add), 41u);
  EXPECT_TRUE(session_->journal().since(m).where("op=ethtool:GEEPROM").empty());
  // With its driver loaded the same function is reached.
  Select("vmnic61");
  EXPECT_EQ(zvfwreq::Run({"probe"}, AddProbe), 0u);
  EXPECT_EQ(g_toe["PHY_TYPE"], "SERDES") << "bit 0 of 0x808";
}

TEST_F(Bridge, AWordWrittenOnA864xxBoardReadsBackAsWrittenInNvramOrder) {
  Select("vmnic2");
  auto add = [](Tcl_Interp *interp) {
    Tcl_CreateObjCommand(
        interp, "b3test",
        [](ClientData, Tcl_Interp *i, int, Tcl_Obj *const[]) {
          NVM_INTERFACE rec = nvm_interface_internal(i, nullptr);
          // The common_nvm calls take no callback record as an argument, so the guard is built on
          // this request's record before they are used.
          ILx2NvmMgr guard(&rec);
          u32 word = 0x11223344u, back = 0;
          EXPECT_EQ(common_nvm_write_nvram(0x7F000, &word, 4, true), 0);
          // The word is reversed for the device in a copy; the caller's variable must keep its
          // value.
          EXPECT_EQ(word, 0x11223344u);
          EXPECT_EQ(common_nvm_read_nvram(0x7F000, &back, 4, true), 0);
          EXPECT_EQ(back, 0x11223344u);
          return TCL_OK;
        },
        nullptr, nullptr);
  };
  // The write succeeded, but nothing asked for a reset, and on this family that ends with 95, as
  // in the table of EndOfRequestDecision.
  EXPECT_EQ(zvfwreq::Run({"b3test"}, add), 95u);
  std::string nvm = zvtest::readFile(session_->dir() + "/state/adapters/BX2/nvm.bin");
  // An assertion and not an expectation, since substr throws if the offset lies past the end of
  // the file.
  ASSERT_GE(nvm.size(), 0x7F004u);
  // The stored bytes run from the most significant down, 11 22 33 44, where a little-endian host
  // holds the same word in memory as 44 33 22 11.
  EXPECT_EQ(nvm.substr(0x7F000, 4), std::string("\x11\x22\x33\x44", 4));
}

// 867xx NVRAM writes are put-file data: an image header opens an image put-file, the "-mfw"
// marker one for the management firmware (its first write only), "-wbi" on a KiteP board a
// multi-boot one of the write's size. Markers live for one request.
enum class Put { Image, Mfw, Wbi, MarkOnly, Plain };
// Chooses the case that PutTest plays; set by the test before each request.
Put g_put = Put::Image;

// Plays one case of writing through the block callback. The put-files it opens are not visible
// here: the test finds them in the journal afterwards.
int PutTest(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
  NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
  // A 32-byte image header (type 5, 16 bytes) and the image.
  u32 image[12] = {0x669955AAu, 3, 5, 0, 0, 0, 16, 0, 1, 2, 3, 4};
  u32 data[4] = {7, 7, 7, 7};
  switch (g_put) {
    case Put::Image:
      EXPECT_EQ(rec.m_td_write_nv_mem_blk(0, 0, sizeof image, image, false), 0);
      break;
    case Put::Mfw: {
      // A bundle of one image in two writes: its head and the image's header, then the data.
      u32 head[12] = {0xBDBDBDBDu, 1, 1, 48, 0x669955AAu, 3, 2, 0, 0, 0, 16, 0};
      // The marker has to be set before the first write, since that write decides which kind of
      // put-file is opened.
      Vrn2Helper::SetPutFileMarker("-mfw");
      EXPECT_EQ(rec.m_td_write_nv_mem_blk(0, 0, sizeof head, head, false), 0);
      EXPECT_EQ(rec.m_td_write_nv_mem_blk(0, 0, sizeof data, data, false), 0);
      break;
    }
    case Put::Wbi:
      Vrn2Helper::SetPutFileMarker("-wbi");
      // The 16 bytes of this first write become the size of the put-file, which the table expects
      // as "3=16". The 8 bytes that follow open no other.
      EXPECT_EQ(rec.m_td_write_nv_mem_blk(0, 0, sizeof data, data, false), 0);
      EXPECT_EQ(rec.m_td_write_nv_mem_blk(0, 0, 8, data, false), 0) << "data of the same put-file";
      break;
    case Put::MarkOnly:
      Vrn2Helper::SetPutFileMarker("-wbi");
      // A marker without a write opens nothing and leaves the request at 0. The Plain case that
      // follows in the table shows that the marker did not outlive its request.
      break;
    case Put::Plain:
      rec.m_td_write_nv_mem_blk(0, 0, sizeof data, data, false);
      break;
  }
  return TCL_OK;
}

void AddPutTest(Tcl_Interp *interp) { Tcl_CreateObjCommand(interp, "puttest", PutTest, nullptr, nullptr); }

TEST_F(Bridge, PutFilesOfThe867xxWritePath) {
  struct Row {
    const char *service;
    Put put;
    U32 result;
    std::vector<std::string> begins;  // kind=size of each put-file opened
  };
  // The order of the rows matters: the last one relies on the put-file opened by the Wbi row and
  // on the marker set by the row just before it.
  const std::vector<Row> rows = {
      {"vmnic30", Put::Image, 95, {"2=0"}},
      {"vmnic30", Put::Mfw, 95, {"1=0"}},
      {"vmnic36", Put::Wbi, 95, {"3=16"}},
      {"vmnic36", Put::MarkOnly, 0, {}},
      // The multi-boot put-file still open takes the words; no marker opens another.
      {"vmnic36", Put::Plain, 95, {}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.service) + " case " + std::to_string((int)r.put));
    Select(r.service);
    g_put = r.put;
    auto m = session_->journal().mark();
    EXPECT_EQ(zvfwreq::Run({"puttest"}, AddPutTest), r.result);
    std::vector<std::string> begins;
    // Held in a variable so that the journal outlives the loop over its entries.
    const zvsim::Journal opened = session_->journal().since(m).where("op=mfw:begin");
    for (const zvsim::JournalEntry &e : opened.entries())
      begins.push_back(e.get("kind") + "=" + (e.get("kind") == "3" ? e.get("size") : "0"));
    EXPECT_EQ(begins, r.begins);
  }
  // A refused multi-boot start is returned and nothing is written.
  Select("vmnic36");
  // Makes the device refuse the start once. The callback must then report a failure, and the
  // request must carry it even though the command returns TCL_OK.
  session_->fault("PM2 mfw:begin mcp=0x200000 once");
  g_put = Put::Wbi;
  auto m = session_->journal().mark();
  auto failingWbi = [](Tcl_Interp *interp) {
    Tcl_CreateObjCommand(
        interp, "wbi",
        [](ClientData, Tcl_Interp *i, int, Tcl_Obj *const[]) {
          NVM_INTERFACE rec = nvm_interface_internal(i, nullptr);
          u32 data[4] = {7, 7, 7, 7};
          Vrn2Helper::SetPutFileMarker("-wbi");
          EXPECT_NE(rec.m_td_write_nv_mem_blk(0, 0, sizeof data, data, false), 0);
          return TCL_OK;
        },
        nullptr, nullptr);
  };
  EXPECT_NE(zvfwreq::Run({"wbi"}, failingWbi), 0u);
  EXPECT_TRUE(session_->journal().since(m).where("op=cb23:0x20000").empty());
  session_->clearFaults();
}

// The adapter survey's directory probe: no file, the function held in diagnostic mode.
TEST_F(Bridge, DirectoryProbeOfTheSelectedAdapter) {
  struct Row {
    const char *service;
    U32 type;
    bool there;
  };
  const Row rows[] = {{"vmnic0", 0x10000000u, true},  {"vmnic0", 0x60000000u, false},
                      {"vmnic2", 0x10000000u, true},  {"vmnic2", 0xA0000001u, true},
                      {"vmnic2", 0x30000000u, false}, {"vmnic30", 0x10000000u, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.service) + " " + std::to_string(r.type));
    U32 h = Select(r.service);
    // Diagnostic mode is entered before the probe is built and left with the same handle at the
    // end of each row, so the next row can select another function.
    ASSERT_EQ(ZVmapiInitDiag(h), 0u);
    Tcl_Interp *interp = CreateInterp();
    FwupgLx2CMPI::FilterDevices probe(interp, nullptr, 25, false);
    EXPECT_EQ(probe.mStatus, 78u) << "an object without a file stays invalid";
    EXPECT_EQ(probe.isDirEntryThere(r.type), r.there);
    if (!r.there) {
      // The lookup of an absent entry replaces the initial 78 with 30, so the status tells "not
      // found" from "never opened".
      EXPECT_EQ(probe.mStatus, 30u);
    }
    Tcl_DeleteInterp(interp);
    EXPECT_EQ(ZVmapiUnInitDiag(h), 0u);
  }
}

TEST(Vrn2Helper, LibraryStatusesTranslateToResultCodes) {
  const std::pair<int, U32> rows[] = {
      {1, 34},    {2, 148},   {5, 2},     {8, 161},   {15, 149},  {20, 41},   {21, 158},  {28, 99},
      {36, 16},   {55, 157},  {58, 29},   {59, 150},  {63, 8},    {79, 154},  {80, 151},  {91, 153},
      {93, 152},  {97, 49},   {98, 156},  {106, 159}, {131, 40},  {200, 60},  {229, 98},  {230, 160},
      {235, 155}, {239, 25},  {240, 26},  {241, 27},  {250, 30},  {253, 163}, {255, 162}, {257, 166}};
  for (const auto &r : rows) {
    g_uUpgRetCode = 0;
    // The second argument is the code for a status that is not in the map. No row expects 4, so a
    // missing entry would show up at once.
    EXPECT_EQ(Vrn2Helper::zvmapi_to_fwupg_error_code_map(r.first, 4), r.second) << r.first;
    EXPECT_EQ(g_uUpgRetCode, r.second) << "recorded";
  }
  g_uUpgRetCode = 0;
  // 999 is not in the map, so the given default is both returned and recorded.
  EXPECT_EQ(Vrn2Helper::zvmapi_to_fwupg_error_code_map(999, 18), 18u);
  EXPECT_EQ(g_uUpgRetCode, 18u);
  g_uUpgRetCode = 7;
  // With a default of 0 the call returns 0 and must not overwrite the code recorded earlier, here
  // 7.
  EXPECT_EQ(Vrn2Helper::zvmapi_to_fwupg_error_code_map(999, 0), 0u);
  EXPECT_EQ(g_uUpgRetCode, 7u) << "no default: nothing recorded";
}

TEST(Vrn2Helper, DriverRulesOfAnUpgrade) {
  struct Row {
    U32 nicType;
    const char *driver;
    U32 native;
    const char *version;
    bool ok;
  };
  // Versions compare part by part: 1.5.0 passes a minimum of 1.4.41 although its last part is
  // smaller, and the incomplete "1.4" is refused. The driver name must match as a whole, so
  // "vrn2_new" fails even with 9.9.9. The row with native interface 3 passes under a name that is
  // not otherwise listed.
  const Row rows[] = {{4, "vrn2", 0, "1.4.40", false},   {4, "vrn2", 0, "1.4.41", true},
                      {4, "vrn2", 0, "1.5.0", true},     {5, "vrn2x", 0, "0.40.13", false},
                      {5, "vrn2x", 0, "0.40.14", true},  {6, "kpnentv", 0, "0.0.1", true},
                      {5, "other", 3, "7.0.0", true},    {4, "vrn2_new", 0, "9.9.9", false},
                      {4, "vrn2", 0, "1.4", false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.driver) + " " + r.version);
    ZV_ADAPTER_INFO_EX a{};
    a.adap_info.nic_type = r.nicType;
    a.adap_info.driver_loaded = 1;
    a.native_interface = r.native;
    snprintf(reinterpret_cast<char *>(a.driver_name), sizeof a.driver_name, "%s", r.driver);
    snprintf(reinterpret_cast<char *>(a.adap_info.driver_version), sizeof a.adap_info.driver_version, "%s",
             r.version);
    testing::internal::CaptureStdout();
    EXPECT_EQ(_CanUpgradeFW(&a), r.ok);
    std::string out = testing::internal::GetCapturedStdout();
    // A refusal prints a reason and an acceptance prints nothing, so the output must be empty
    // exactly when the upgrade is allowed.
    EXPECT_EQ(out.empty(), r.ok) << out;
    // For type 4 the text is the same whether the version or the driver name was the cause.
    if (!r.ok && r.nicType == 4) {
      EXPECT_EQ(out, "Driver version 1.4.41 or greater is required to use this utility!\r\n");
    }
  }
}

TEST(Vrn2Helper, ContextHelpers) {
  // The result is the decimal number 7419 and not 0x7419, the value that CHIP_NUM has in the
  // context.
  EXPECT_EQ(Vrn2Helper::GetChipNumber(0x164A), 7419u);
  EXPECT_EQ(Vrn2Helper::GetChipNumber(0x168E), 0x168Eu) << "other chips keep their device ID";
  EXPECT_EQ(Vrn2Helper::SwapByteU32(0x11223344u), 0x44332211u);
  EXPECT_EQ(GetVFVC(), 0u);
  EXPECT_TRUE(g_Vrn2Helper.mLibVersionOk);
  EXPECT_EQ(gpToolHlp, &g_Vrn2Helper);
  EXPECT_NE(gpIFwUpgLx2, nullptr);
  // The bridge offers no NVM-configuration callbacks of its own.
  NVM_INTERFACE rec = nvm_interface_internal(nullptr, nullptr);
  EXPECT_EQ(rec.m_td_read_nvm_cfg, nullptr);
  EXPECT_EQ(rec.m_td_write_nvm_cfg, nullptr);
  EXPECT_EQ(rec.m_current_dev_index, 0u);
  // env_get_int names a missing key and a key that is no number.
  Tcl_Interp *interp = CreateInterp();
  Tcl_SetVar2(interp, "::toe", "DEV", "0", TCL_GLOBAL_ONLY);
  Tcl_SetVar2(interp, "::toe", "TEXT", "abc", TCL_GLOBAL_ONLY);
  // Starts at 9, so that the 0 read from DEV can be told from a variable left untouched.
  u32 v = 9;
  EXPECT_EQ(env_get_int(interp, const_cast<char *>("DEV"), &v), TCL_OK);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(env_get_int(interp, const_cast<char *>("NVM_SIZE"), &v), TCL_ERROR);
  EXPECT_STREQ(Tcl_GetStringResult(interp), "$::toe(NVM_SIZE) not defined");
  // Clears the first message, so that the second is checked on its own.
  Tcl_ResetResult(interp);
  EXPECT_EQ(env_get_int(interp, const_cast<char *>("TEXT"), &v), TCL_ERROR);
  EXPECT_STREQ(Tcl_GetStringResult(interp), "$::toe(TEXT) is not a number");
  Tcl_DeleteInterp(interp);
}

TEST(TclHost, LibraryConsoleTextGoesToTheDebugLogAsData) {
  zvtest_utils::DebugLog log;
  zvtest_utils::DebugLog::SetMask("1");
  // The percent signs are in the data and not in the format. Were the finished text used as a
  // format again, "%d" and "%s" would ask for arguments that nobody passed.
  printfWrapper("%s", "100% done %d %s");
  printfWrapper("n=%d", 5);
  std::string text = log.NewTextWithoutStamps();
  // The text comes out unchanged, and the log adds the line end that the call did not supply.
  EXPECT_NE(text.find(": 100% done %d %s\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(": n=5\r\n"), std::string::npos) << text;
}

}  // namespace
