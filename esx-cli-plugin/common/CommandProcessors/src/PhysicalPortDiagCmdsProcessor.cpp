/*
 * Runs one self-test on a NIC function of a physical port, as many times as asked, and prints the
 * test's name with a result message. Both verbs meet in CmdTestCommon, which differs between them
 * only in output format. It finds the port, checks the words, picks a function, then runs the test
 * between InitDiag and SuspendDriver on one side and ResumeDriver and UnInitDiag on the other.
 * Every refusal that depends on the words or the adapter comes before InitDiag, so a refused
 * command leaves the driver running. Each outcome is a status code that DisplayDiagInfo turns into
 * text through one table.
 */
#include "PhysicalPortDiagCmdsProcessor.h"

#include <ctype.h>
#include <string.h>

#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "PhysicalPortCmdsProcessor.h"
#include "XmNdisDevice.h"

namespace {

const char kCls[] = "PhysicalPortDiagCmdsProcessor";

const OrbnStringT<char> OUT_STRUCT_NAME = "DiagnosticTestResult";
const OrbnStringT<char> OUT_TEST_NAME = "Test Name";
const OrbnStringT<char> OUT_MESSAGE = "Message";

// Printed as the test name when a command fails before its test word is recognised. It is not in
// kTestWords, so typing it selects nothing.
const OrbnStringT<char> OUT_TEST_UNKNOWN = "Unknown";
// These words are both what the user types, compared without regard to case, and what the result
// prints. Changing one changes the command syntax and the output, and the usage text in
// kTestCmdWords repeats them.
const OrbnStringT<char> OUT_TEST_CNTL_REG = "ControlRegisters";
const OrbnStringT<char> OUT_TEST_INT_MEM = "InternalMemory";
const OrbnStringT<char> OUT_TEST_EEPROM = "EEPROM";
const OrbnStringT<char> OUT_TEST_INTERRUPT = "Interrupt";
const OrbnStringT<char> OUT_TEST_MAC_LB = "LoopbackMAC";
const OrbnStringT<char> OUT_TEST_PHY_LB = "LoopbackPHY";
const OrbnStringT<char> OUT_TEST_LED = "LED";

const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_PARAM_ERROR = "Failed, Parameter Error";
const OrbnStringT<char> OUT_INVALID_PARAMETER = "Failed, Invalid Parameter";
// Goes with CMD_NOT_VALID_FOR_ADAPTER, the refusal by nic_type. The similar
// OUT_FEATURE_NOT_SUPPORTED goes with CMD_NOT_SUPPORTED, the refusal of a single test on a
// partitioned adapter.
const OrbnStringT<char> OUT_INVALID_CMD = "Failed, Feature not supported on this adapter";
const OrbnStringT<char> OUT_HOST_NOT_FOUND = "Failed, Host Not Found";
const OrbnStringT<char> OUT_ADAPTER_NOT_FOUND = "Failed, Adapter Not Found";
const OrbnStringT<char> OUT_FUNCTION_NOT_FOUND = "Failed, Function Not Found";
const OrbnStringT<char> OUT_INIT_DIAG_FAILED = "Failed, Diagnotics Initialization Error";
const OrbnStringT<char> OUT_UNINIT_DIAG_FAILED = "Failed, Diagnotics Uninitialization Error";
const OrbnStringT<char> OUT_SUSPEND_DRIVER_FAILED = "Failed, Driver Suspend Error";
const OrbnStringT<char> OUT_RESUME_DRIVER_FAILED = "Failed, Driver Resume Error";
const OrbnStringT<char> OUT_DIAG_TEST_FAILED = "Failed, Diagnostic Test Error";
const OrbnStringT<char> OUT_FEATURE_NOT_SUPPORTED = "Failed, Diagnostic Test not supported in this mode";
const OrbnStringT<char> OUT_FAILED_UNKNOWN = "Failed, Unknown";

typedef PhysicalPortDiagCmdsProcessor Diag;

// The test words in the order they are matched, and the tests they name.
const struct {
  // Points at the constant above instead of copying it, so TestName can hand out a reference that
  // stays valid while the program runs.
  const OrbnStringT<char>* word;
  Diag::eDiagType test;
} kTestWords[] = {{&OUT_TEST_CNTL_REG, Diag::DIAG_CONTROL_REGISTERS}, {&OUT_TEST_INT_MEM, Diag::DIAG_INTERNAL_MEMORY},
                  {&OUT_TEST_EEPROM, Diag::DIAG_EEPROM},             {&OUT_TEST_INTERRUPT, Diag::DIAG_INTERRUPT},
                  {&OUT_TEST_PHY_LB, Diag::DIAG_LOOPBACK_PHY},       {&OUT_TEST_MAC_LB, Diag::DIAG_LOOPBACK_MAC},
                  {&OUT_TEST_LED, Diag::DIAG_LED}};

// The reverse of the word lookup. A value without a row, such as DIAG_UNKNOWN, falls out of the
// loop and gives "Unknown".
const OrbnStringT<char>& TestName(Diag::eDiagType test) {
  for (const auto& w : kTestWords)
    if (w.test == test) return *w.word;
  return OUT_TEST_UNKNOWN;
}

// Both ends are accepted. The usage text below states the same range as "count 1-255", so the two
// must change together.
const U32 kMinIterations = 1, kMaxIterations = 255;
// The default must itself lie within the limits, because it goes to the test without passing
// through CountWord.
const U32 kMinInterval = 5, kMaxInterval = 100, kDefaultInterval = 5;

// A count of the command read whole, as the other verbs read numbers: plain decimal digits
// from lo to hi; false for any other word, named with its limits on standard error.
bool CountWord(const OrbnStringT<char>& word, const char* what, U32 lo, U32 hi, U32& value) {
  unsigned long long v = 0;
  // The upper limit is handed to ArgNumberAtMost and the lower one is tested here. For the count,
  // "0" parses but is below 1, and is refused.
  if (!ArgNumberAtMost(word, hi, v) || v < lo) {
    ReportRefusal(word.c_str(), "%s must be a number from %u to %u", what, lo, hi);
    return false;
  }
  // The cast loses nothing, as the value is at most hi, itself a U32. The output is written only
  // on success, so a caller's default survives a refusal.
  value = static_cast<U32>(v);
  return true;
}

const CmdOption kTestOptions[] = {{"--led-interval", "-l"}};
// CmdTestCommon takes the test from args[1] and the count from args[2], so the order of words
// shown in this text has to match those positions.
const CmdWords kTestCmdWords = {
    3, kTestOptions, 1,
    "<port-id> ControlRegisters|InternalMemory|EEPROM|Interrupt|LoopbackMAC|LoopbackPHY|LED <count 1-255>"};

// The refusal names the test when the words name one.
void RefuseTest(MultipleCmdsProcessor* parent, const OrbnStringArray& args, U32 status,
                Serializer::eOutputFormat format) {
  // Stays unknown when there is no second word; the size test in the loop also keeps args[1] from
  // being read then. The refusal is printed by DisplayDiagInfo, so it has the same shape as a real
  // result.
  Diag::eDiagType test = Diag::DIAG_UNKNOWN;
  for (const auto& w : kTestWords)
    if (args.size() > 1 && args[1].CompareNoCase(w.word->c_str()) == 0) test = w.test;
  PhysicalPortDiagCmdsProcessor::DisplayDiagInfo(parent, test, status, format);
}

// One run of the test on the function; a test the command does not know fails with 6.
U32 RunTest(XmFunction* f, Diag::eDiagType test, U32 interval, int instance) {
  // Names the caller, so that these trace lines read as part of CmdTestCommon's own sequence.
  const char* fn = "CmdTestCommon";
  // Zero means the run passed; the caller treats any other value as a failed test and reports
  // CMD_SELFTEST_FAILED, leaving the original number to the trace.
  switch (test) {
    case Diag::DIAG_CONTROL_REGISTERS:
      OrbnDebug::Print(1, "%s::%s: Test Control Registers for instance=%d", kCls, fn, instance);
      return f->TestControlRegisters();
    case Diag::DIAG_INTERNAL_MEMORY:
      OrbnDebug::Print(1, "%s::%s: Test Internal Memory for instance=%d", kCls, fn, instance);
      return f->TestInternalMemory();
    case Diag::DIAG_EEPROM:
      OrbnDebug::Print(1, "%s::%s: Test EEPROM for instance=%d", kCls, fn, instance);
      return f->TestEEPROM();
    case Diag::DIAG_INTERRUPT:
      OrbnDebug::Print(1, "%s::%s: Test Interrupt for instance=%d", kCls, fn, instance);
      return f->TestInterrupt();
    case Diag::DIAG_LOOPBACK_MAC:
      OrbnDebug::Print(1, "%s::%s: Test LoopBack MAC for instance=%d", kCls, fn, instance);
      return f->TestLoopBackMAC();
    case Diag::DIAG_LOOPBACK_PHY:
      OrbnDebug::Print(1, "%s::%s: Test LoopBack Physical for instance=%d", kCls, fn, instance);
      return f->TestLoopBackPhysical();
    case Diag::DIAG_LED:
      OrbnDebug::Print(1, "%s::%s: Test LEDs for instance=%d", kCls, fn, instance);
      // The LED test is the only one that uses the interval.
      return f->TestLEDs(interval);
    default:
      // CmdTestCommon refuses an unknown test before it gets here, so this branch matters when a
      // test gains a word in kTestWords but no case above.
      OrbnDebug::Print(1, "%s::%s: Unknown Test for instance=%d", kCls, fn, instance);
      return CMD_INVALID_PARAM;
  }
}

// Tests that a partitioned 864xx adapter refuses; the library runs no MAC loopback there
// either, so it is refused here rather than reported as a failed test.
bool RefusedInNparMode(Diag::eDiagType test) {
  // The EEPROM, interrupt and LED tests are not in this list and still run on a partitioned
  // adapter.
  return test == Diag::DIAG_CONTROL_REGISTERS || test == Diag::DIAG_INTERNAL_MEMORY ||
         test == Diag::DIAG_LOOPBACK_MAC || test == Diag::DIAG_LOOPBACK_PHY;
}

}  // namespace

PhysicalPortDiagCmdsProcessor::PhysicalPortDiagCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                             OrbnStringT<char> option, OrbnStringT<char> description,
                                                             U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortDiagCmdsProcessor::PhysicalPortDiagCmdsProcessor()");
}

PhysicalPortDiagCmdsProcessor::~PhysicalPortDiagCmdsProcessor() {
  OrbnSmartTimer trace("PhysicalPortDiagCmdsProcessor::~PhysicalPortDiagCmdsProcessor()");
}

// Nothing to set up: the handlers are static, and the verbs are built on the first call of
// GetSubCmdProcessors.
U32 PhysicalPortDiagCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortDiagCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortDiagCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortDiagCmdsProcessor::GetSubCmdProcessors() {
  // The list is built once, and later calls return the same vector, so the verbs are not added
  // twice.
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The second column is the id that Usage receives. "test" has no usage handler, which is why
  // kUsages has rows for ids 1 and 2 only. Both test verbs share the same words and refusal
  // handler, so they accept the same syntax.
  static const CmdLeaf kLeaves[] = {
      {"test", 0, CmdTest, nullptr, "Test Zavren Physical Port Diagnostics", &kTestCmdWords, RefuseTest},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"testcli", 2, CmdTestCli, Usage, "Test Zavren Physical Port Diagnostics", &kTestCmdWords, RefuseTest},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

U32 PhysicalPortDiagCmdsProcessor::CmdTest(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortDiagCmdsProcessor::CmdTest: Entered");
  return CmdTestCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 PhysicalPortDiagCmdsProcessor::CmdTestCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortDiagCmdsProcessor::CmdTestCli: Entered");
  return CmdTestCommon(parent, args, Serializer::OUTPUT_TEXT);
}

// The order of the checks decides which error is seen: port, adapter type, number of words, test,
// count, interval, then function. A bad port together with a bad test word is therefore reported
// as a port error for test "Unknown". The status returned is the one that was printed.
U32 PhysicalPortDiagCmdsProcessor::CmdTestCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                 Serializer::eOutputFormat format) {
  const char* fn = "CmdTestCommon";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  // Prints the result and passes the status through, so that "return fail(...)" gives exactly one
  // result for a command.
  auto fail = [&](eDiagType test, U32 status) {
    DisplayDiagInfo(parent, test, status, format);
    return status;
  };
  U8 portCount = 0, portIndex = 0;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  U32 r = PhysicalPortCmdsProcessor::GetPhyPortFromPortString(args, portCount, portIndex, adapter, adapterInfo, port,
                                                              portInfo);
  if (r != CMD_SUCCESS) {
    OrbnDebug::Print(4, "%s::%s: GetPhyPortFromPortString failed with uRet=%d", kCls, fn, static_cast<int>(r));
    return fail(DIAG_UNKNOWN, r);
  }
  // Type 5 is the 864xx, which also goes through the partition check further down; type 6 skips
  // that check.
  if (adapterInfo.nic_type != 5 && adapterInfo.nic_type != 6) {
    OrbnDebug::Print(1, "%s::%s: Adapter not supported, nic_type=%d", kCls, fn, static_cast<int>(adapterInfo.nic_type));
    return fail(DIAG_UNKNOWN, CMD_NOT_VALID_FOR_ADAPTER);
  }
  // Must come before the reads of args[1] and args[2] below.
  if (args.size() < 3) {
    OrbnDebug::Print(4, "%s::%s: Missing parameter: test name and iteration count are required", kCls, fn);
    return fail(DIAG_UNKNOWN, CMD_PARAM_ERROR);
  }
  eDiagType test = DIAG_UNKNOWN;
  for (const auto& w : kTestWords)
    if (args[1].CompareNoCase(w.word->c_str()) == 0) {
      test = w.test;
      break;
    }
  OrbnDebug::Print(1, "%s::%s: DiagType=%d", kCls, fn, static_cast<int>(test));
  // A word that names no test is refused here, before any driver is suspended for it.
  if (test == DIAG_UNKNOWN) {
    OrbnDebug::Print(4, "%s::%s: Unknown test %s", kCls, fn, args[1].c_str());
    return fail(DIAG_UNKNOWN, CMD_INVALID_PARAM);
  }
  U32 iterations = 0;
  // On refusal iterations is still 0, which is what the trace shows; the rejected word itself goes
  // to standard error from CountWord.
  if (!CountWord(args[2], "the count", kMinIterations, kMaxIterations, iterations)) {
    OrbnDebug::Print(4, "%s::%s: Invalid iteration count %d", kCls, fn, static_cast<int>(iterations));
    return fail(test, CMD_INVALID_PARAM);
  }
  OrbnDebug::Print(1, "%s::%s: Iterations=%d", kCls, fn, static_cast<int>(iterations));
  U32 interval = kDefaultInterval;
  OrbnStringT<char> value;
  // Without the option the second test is not evaluated and the default of 5 stands. The value is
  // checked for every test, so "-l 4" is refused even where the test makes no use of it.
  if (CmdLineParser::GetCommandValueFromArgs(args, "-l", "--led-interval", value) &&
      !CountWord(value, "--led-interval", kMinInterval, kMaxInterval, interval)) {
    OrbnDebug::Print(4, "%s::%s: Invalid Blink Interval %d", kCls, fn, static_cast<int>(interval));
    return fail(test, CMD_INVALID_PARAM);
  }

  VrnAutoRefCountObjPtr<XmFunction> function;
  // -1 means no usable function yet. The loop ends at the first one that passes all checks: if
  // function 0 has no NDIS device and function 1 has one, the test runs on instance 1.
  int instance = -1;
  for (U32 i = 0; i < port->GetFunctionCount() && instance < 0; ++i) {
    VrnAutoRefCountObjPtr<XmFunction> f;
    r = port->GetFunction(static_cast<U16>(i), f);
    if (r != 0 || f.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get function failed for instance=%d, err=%d", kCls, fn, static_cast<int>(i),
                       static_cast<int>(r));
      // A function that cannot be opened is skipped, not reported; the command fails only if none
      // is left.
      continue;
    }
    VrnAutoRefCountObjPtr<XmNdisDevice> ndis;
    r = f->GetNdisDevice(ndis);
    if (r != 0 || ndis.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get Ndis device failed for instance=%d, err=%d", kCls, fn, static_cast<int>(i),
                       static_cast<int>(r));
      continue;
    }
    if (adapterInfo.nic_type == 5) {
      OrbnDebug::Print(1, "%s::%s: Got 864xx adapter", kCls, fn);
      ZV_NIC_PART_CFG part;
      memset(&part, 0, sizeof part);
      // Set after the memset, which would otherwise wipe the version before GetNicPartCfg sees it.
      part.version = 5;
      r = f->GetNicPartCfg(part);
      if (r != 0) {
        OrbnDebug::Print(1, "%s::%s: GetNicPartCfg failed for instance=%d, err=%d", kCls, fn, static_cast<int>(i),
                         static_cast<int>(r));
        continue;
      }
      OrbnDebug::Print(1, "%s::%s: GetNicPartCfg successful", kCls, fn);
      // Any nonzero flags value counts as partitioned. This ends the command instead of trying the
      // next function.
      if (part.flags != 0 && RefusedInNparMode(test)) {
        OrbnDebug::Print(4, "%s::%s: %s not supported in NPAR mode", kCls, fn, TestName(test).c_str());
        return fail(test, CMD_NOT_SUPPORTED);
      }
    }
    // Reached only after every check has passed. The copy keeps the function usable after f goes
    // out of scope at the end of this pass.
    function = f;
    instance = static_cast<int>(i);
  }
  // Also the outcome for a port that reports no functions at all.
  if (instance < 0) {
    OrbnDebug::Print(4, "%s::%s: valid Function not found for port %d", kCls, fn, portIndex);
    return fail(test, CMD_FUNCTION_NOT_FOUND);
  }

  // From here on each step has to be undone in reverse order: resume the driver, then leave
  // diagnostic mode. If InitDiag itself fails there is nothing to undo.
  r = function->InitDiag();
  if (r != 0) {
    OrbnDebug::Print(4, "%s::%s: InitDiag failed with error=%d", kCls, fn, static_cast<int>(r));
    return fail(test, CMD_DIAG_INIT_FAILED);
  }
  r = function->SuspendDriver(false);
  if (r != 0) {
    // The driver was not suspended, so only diagnostic mode is left. The result of this call is
    // dropped, as the suspend error is the one to report.
    function->UnInitDiag();
    OrbnDebug::Print(4, "%s::%s: SuspendDriver failed with error=%d", kCls, fn, static_cast<int>(r));
    return fail(test, CMD_SUSPEND_FAILED);
  }
  // The first failing run ends the loop: with a count of 3 and a failure in the second run, the
  // third is not started.
  for (U32 run = 0; run < iterations; ++run) {
    r = RunTest(function, test, interval, instance);
    if (r != 0) {
      OrbnDebug::Print(4, "%s::%s: Diag Test failed with error=%d", kCls, fn, static_cast<int>(r));
      DisplayDiagInfo(parent, test, CMD_SELFTEST_FAILED, format);
      // The driver is resumed after a failed test too, or the port would stay out of service.
      // Errors of these two calls are not reported, so that the test failure remains the result.
      function->ResumeDriver(false);
      function->UnInitDiag();
      return CMD_SELFTEST_FAILED;
    }
  }
  r = function->ResumeDriver(false);
  // The tests have passed at this point, yet the command fails, because the driver did not come
  // back.
  if (r != 0) {
    function->UnInitDiag();
    OrbnDebug::Print(4, "%s::%s: ResumeDriver failed with error=%d", kCls, fn, static_cast<int>(r));
    return fail(test, CMD_RESUME_FAILED);
  }
  r = function->UnInitDiag();
  if (r != 0) {
    OrbnDebug::Print(4, "%s::%s: UnInitDiag failed with error=%d", kCls, fn, static_cast<int>(r));
    return fail(test, CMD_DIAG_UNINIT_FAILED);
  }
  DisplayDiagInfo(parent, test, CMD_SUCCESS, format);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

void PhysicalPortDiagCmdsProcessor::DisplayDiagInfo(MultipleCmdsProcessor* parent, eDiagType test, U32 status,
                                                    Serializer::eOutputFormat format) {
  // A status without a row prints "Failed, Unknown", so a new status passed to fail needs a row
  // here. The table is filled on the first call and keeps pointers into the constants above, which
  // must therefore stay unchanged.
  static const CmdMessage kMessages[] = {
      {CMD_SUCCESS, OUT_SUCCESS.c_str()},
      {CMD_PARAM_ERROR, OUT_PARAM_ERROR.c_str()},
      {CMD_INVALID_PARAM, OUT_INVALID_PARAMETER.c_str()},
      {CMD_NOT_VALID_FOR_ADAPTER, OUT_INVALID_CMD.c_str()},
      {CMD_HOST_NOT_FOUND, OUT_HOST_NOT_FOUND.c_str()},
      {CMD_ADAPTER_NOT_FOUND, OUT_ADAPTER_NOT_FOUND.c_str()},
      {CMD_FUNCTION_NOT_FOUND, OUT_FUNCTION_NOT_FOUND.c_str()},
      {CMD_DIAG_INIT_FAILED, OUT_INIT_DIAG_FAILED.c_str()},
      {CMD_DIAG_UNINIT_FAILED, OUT_UNINIT_DIAG_FAILED.c_str()},
      {CMD_SUSPEND_FAILED, OUT_SUSPEND_DRIVER_FAILED.c_str()},
      {CMD_RESUME_FAILED, OUT_RESUME_DRIVER_FAILED.c_str()},
      {CMD_SELFTEST_FAILED, OUT_DIAG_TEST_FAILED.c_str()},
      {CMD_NOT_SUPPORTED, OUT_FEATURE_NOT_SUPPORTED.c_str()},
  };
  const char* fn = "DisplayDiagInfo";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  const OrbnStringT<char>& name = TestName(test);
  const char* message =
      CmdMessageFor(status, kMessages, sizeof kMessages / sizeof kMessages[0], OUT_FAILED_UNKNOWN.c_str());
  // The begin and end calls nest: both fields belong inside the structure, and the structure
  // inside the output.
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_TEST_NAME, name);
  OrbnDebug::Print(1, "%s::%s: %s=%s", kCls, fn, OUT_TEST_NAME.c_str(), name.c_str());
  parent->output_field(OUT_MESSAGE, message);
  OrbnDebug::Print(1, "%s::%s: %s=%s", kCls, fn, OUT_MESSAGE.c_str(), message);
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
}

U32 PhysicalPortDiagCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "port diagnostics");
}

U32 PhysicalPortDiagCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "PhysicalPortDiagCmdsProcessor::Usage: Entered");
  // The numbers are the ids from kLeaves: 1 is help and 2 is testcli.
  static const CmdUsage kUsages[] = {{1, nullptr}, {2, "Usage: test [port identifier]\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsages, sizeof kUsages / sizeof kUsages[0]);
}
