// Firmware operations of a PCI function over a double of the bridge's ProcessCommand: the
// family gate, one operation at a time, the engine's words and the result convention; then
// a function in diagnostic mode on a simulated host.
#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "bridge_double.h"
#include "XmFunction.h"
#include "XmFunctionImp.h"
#include "XmHost.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "zvsim/session.h"

namespace {

using zvtest::BridgeDouble;
// Uses inside EXPECT_EQ are wrapped in parentheses, because the preprocessor would otherwise split
// the braced list at its commas into extra macro arguments.
typedef std::vector<std::string> Words;

// The one function of a port built from a record the bridge accepts for an upgrade.
struct OneFunction {
  // The default driver and version suit family 6; tests of other families name their own driver.
  // The records are zeroed first, so these short names stay terminated after strncpy.
  explicit OneFunction(U32 family, const char* driver = "kpnentv", const char* version = "1.0.0") {
    ZV_ADAPTER_INFO_EX rec;
    memset(&rec, 0, sizeof rec);
    rec.version = 16;
    rec.adap_info.nic_type = family;
    rec.adap_info.driver_loaded = 1;
    strncpy(reinterpret_cast<char*>(rec.driver_name), driver, sizeof rec.driver_name);
    strncpy(reinterpret_cast<char*>(rec.adap_info.driver_version), version, sizeof rec.adap_info.driver_version);
    // Not zero, so that a test can tell this record reached the engine rather than a blank one.
    rec.function_no = 3;
    ZV_ORBN_ADAPTER_INFO_EX orbn;
    memset(&orbn, 0, sizeof orbn);
    orbn.version = 13;
    port.SetIdAndHandles("0#7#0", {100}, 0, {rec}, {orbn});
    port.refresh(0xFFFFFFFF);
    EXPECT_EQ(port.GetFunction(U16(0), fn), 0u);
  }
  XmPhysicalPort port;
  // Declared after the port, so the reference is released before the port is destroyed.
  VrnAutoRefCountObjPtr<XmFunction> fn;
};

// The return value folds the engine's answer into three: 0 stays 0, 95 becomes 16 (done, taken at
// reboot) and the other answers tried here become 1. The raw answer comes back through the last
// argument.
TEST(FunctionFwUpg, EngineResultsAndTheirCodes) {
  OneFunction f(6);
  BridgeDouble bridge;
  struct Case {
    U32 engine, result;
  };
  const std::vector<Case> cases = {{0, 0},   {95, 16}, {1, 1},   {2, 1},   {60, 1},
                                   {126, 1}, {164, 1}, {166, 1}, {167, 1}, {0xFFFFFFFF, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    bridge.answer = c.engine;
    // A value no case uses, so the check below proves the code is written even when the engine
    // answers 0.
    U32 code = 12345;
    EXPECT_EQ(f.fn->FwUpg(true, true, "-wbi", "/tmp/k25.wbi", "/var/tmp/dump.bin", code), c.result);
    EXPECT_EQ(code, c.engine);
    EXPECT_FALSE(f.fn->IsInDiag());
    // The count must return to zero after failures too, or the next round would be refused as a
    // second operation.
    EXPECT_EQ(gFwUpgCounter.GetCount(), 0u);
  }
  // An ASSERT, since back() on an empty vector is undefined.
  ASSERT_EQ(bridge.calls.size(), cases.size());
  const zvtest::BridgeCall& last = bridge.calls.back();
  // The first flag gives "-noreset" and the second "-F". The dump path is not among the words.
  EXPECT_EQ(last.words, (Words{"upgrade", "-noreset", "-F", "-wbi", "/tmp/k25.wbi"}));
  EXPECT_EQ(last.function_no, 3u) << "the function's records are the engine's adapter";
  EXPECT_EQ(last.nic_type, 6u);
  // The count was 1 while the engine ran and is 0 again once the call returns.
  EXPECT_EQ(last.counter, 1u);
}

// Each argument must reach the engine as one word. The odd path holds a space, brackets, a
// semicolon, a dollar sign and quotes, and none of them may split or alter it.
TEST(FunctionFwUpg, CommandWords) {
  OneFunction f(5, "vbre3");
  BridgeDouble bridge;
  U32 code = 0;
  const std::string odd = "/tmp/a b[1];$x \"q\".wbi";
  EXPECT_EQ(f.fn->FwUpg(false, false, "-wbi", odd.c_str(), "", code), 0u);
  EXPECT_EQ(f.fn->FwUpg(false, true, "-mfw", "/tmp/m.bin", "", code), 0u);
  EXPECT_EQ(f.fn->FwDump(odd.c_str(), code), 0u);
  EXPECT_EQ(f.fn->FwRestore("/tmp/d.bin", code), 0u);
  ASSERT_EQ(bridge.calls.size(), 4u);
  EXPECT_EQ(bridge.calls[0].words, (Words{"upgrade", "-wbi", odd}));
  EXPECT_EQ(bridge.calls[1].words, (Words{"upgrade", "-F", "-mfw", "/tmp/m.bin"}));
  EXPECT_EQ(bridge.calls[2].words, (Words{"_dump", odd}));
  EXPECT_EQ(bridge.calls[3].words, (Words{"_prg", "0", "/tmp/d.bin"}));

  // A command longer than 511 characters is refused whole, and nothing runs.
  const std::string longPath = "/tmp/" + std::string(520, 'a');
  // The path alone has 5 + 520 = 525 characters, so the dump command with its shorter words is
  // over the limit as well.
  EXPECT_EQ(f.fn->FwUpg(true, true, "-wbi", longPath.c_str(), "", code), 1u);
  EXPECT_EQ(code, 2u);
  EXPECT_EQ(f.fn->FwDump(longPath.c_str(), code), 1u);
  EXPECT_EQ(code, 2u);
  EXPECT_EQ(bridge.calls.size(), 4u);
  EXPECT_EQ(gFwUpgCounter.GetCount(), 0u);
}

TEST(FunctionFwUpg, VpdValueFiles) {
  zvsim::Session s;  // the value files are read through the host's root
  OneFunction f(6);
  BridgeDouble bridge;
  // Writes the file under the simulated root but returns the path as the host sees it.
  auto place = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(s.root("/tmp/" + name), std::ios::binary) << bytes;
    return "'/tmp/" + name + "'";  // one enclosing character on each side
  };
  const std::string v0 = place("v0.txt", "FFV 1.2 [x]$y;\nsecond line\n");
  const std::string yb = place("yb.txt", "YB \"v\"\n");
  U32 code = 0;
  EXPECT_EQ(f.fn->FwUpg(false, false, "-vpdv0", v0.c_str(), "", code), 0u);
  EXPECT_EQ(f.fn->FwUpg(false, false, "-vpdyb", yb.c_str(), "", code), 0u);
  ASSERT_EQ(bridge.calls.size(), 2u);
  // This option takes the first line without its newline, and "-noreset" is there although the
  // caller passed false.
  EXPECT_EQ(bridge.calls[0].words, (Words{"cfg", "-noreset", "-vpdv0", "FFV 1.2 [x]$y;"}));
  // This option takes the whole file, the final newline included, and adds no "-noreset".
  EXPECT_EQ(bridge.calls[1].words, (Words{"cfg", "-vpdyb", "YB \"v\"\n"}));

  // Refused with 13 before anything runs: a missing or empty file, a line holding a NUL,
  // a name outside 2 to 256 characters.
  const std::vector<std::string> refused = {
      "'/tmp/none.txt'", place("empty.txt", ""), place("nul.txt", std::string("a\0b\n", 4)), "x",
      "", "'" + std::string(255, 'a') + "'"};
  // The NUL file is built with an explicit length of 4, as a plain literal would end at the NUL.
  // The last name has 1 + 255 + 1 = 257 characters, one over the limit, and "x" is one short of
  // the minimum.
  for (const std::string& name : refused) {
    SCOPED_TRACE(name.substr(0, 20));
    for (const char* opt : {"-vpdv0", "-vpdyb"}) {
      // Reset each time, so a 13 from the round before cannot pass for this one.
      code = 0;
      EXPECT_EQ(f.fn->FwUpg(false, false, opt, name.c_str(), "", code), 1u);
      EXPECT_EQ(code, 13u);
    }
  }
  EXPECT_EQ(bridge.calls.size(), 2u);
  EXPECT_EQ(gFwUpgCounter.GetCount(), 0u);
}

TEST(FunctionFwUpg, RefusedBeforeTheEngine) {
  BridgeDouble bridge;
  U32 code = 0;
  // Families outside 7412, 864xx and 867xx.
  for (U32 family : {2u, 103u, 105u, 0u}) {
    OneFunction f(family);
    EXPECT_EQ(f.fn->FwUpg(true, true, "-wbi", "/tmp/x", "", code), 1u);
    // This 16 is the error code, returned along with result 1; it is not the result 16 that
    // follows an engine answer of 95.
    EXPECT_EQ(code, 16u);
    EXPECT_EQ(f.fn->FwDump("/tmp/x", code), 1u);
    EXPECT_EQ(code, 16u);
  }
  // A driver too old for the upgrade engine.
  OneFunction old(4, "vrn2", "1.4.40");
  // Family 4 passes the family gate, so it is the driver that gets this one refused.
  EXPECT_EQ(old.fn->FwRestore("/tmp/x", code), 1u);
  EXPECT_EQ(code, 16u);
  EXPECT_TRUE(bridge.calls.empty());
  EXPECT_EQ(gFwUpgCounter.GetCount(), 0u);
  EXPECT_FALSE(old.fn->IsInDiag());
}

TEST(FunctionFwUpg, OneOperationAtATime) {
  OneFunction a(6), b(5, "vbre3");
  BridgeDouble bridge;
  U32 nestedA = 0, nestedB = 0, resultA = 0, resultB = 0;
  bool aInDiag = false;
  // The hook runs inside the engine call, so both nested calls arrive while the first operation is
  // still open, without a second thread. They store into their own variables, which are checked
  // after the outer call returns.
  bridge.during = [&] {
    aInDiag = a.fn->IsInDiag();
    resultA = a.fn->FwDump("/tmp/x", nestedA);
    // A different function on a different port is refused as well: the limit covers the whole
    // process, not one function.
    resultB = b.fn->FwUpg(true, true, "-wbi", "/tmp/x", "", nestedB);
  };
  U32 code = 0;
  EXPECT_EQ(a.fn->FwUpg(true, true, "-wbi", "/tmp/x", "", code), 0u);
  EXPECT_TRUE(aInDiag) << "a firmware operation counts as diagnostic mode";
  EXPECT_EQ(resultA, 1u);
  EXPECT_EQ(nestedA, 8u);
  EXPECT_EQ(resultB, 1u);
  EXPECT_EQ(nestedB, 8u);
  EXPECT_EQ(bridge.calls.size(), 1u);
  // The two refused calls must leave the count balanced; a stray change would block later
  // operations or let two run together.
  EXPECT_EQ(gFwUpgCounter.GetCount(), 0u);
  EXPECT_FALSE(a.fn->IsInDiag());
  EXPECT_FALSE(b.fn->IsInDiag());
}

TEST(FunctionFwUpg, AFunctionInDiagnosticModeIsRefused) {
  zvsim::Session s;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  ASSERT_EQ(host->GetPhyAdapter("0#3#0", adapter), 0u);
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  ASSERT_EQ(adapter->GetPhyPort(U16(0), port), 0u);
  VrnAutoRefCountObjPtr<XmFunction> fn;
  ASSERT_EQ(port->GetFunction(U16(0), fn), 0u);
  {
    // The block ends the double before the references and the host are let go.
    BridgeDouble bridge;
    ASSERT_EQ(fn->InitDiag(), 0u);
    U32 code = 0;
    EXPECT_EQ(fn->FwUpg(true, true, "-wbi", "/tmp/x", "/var/tmp/dump.bin", code), 1u);
    // The same code as for an operation already running.
    EXPECT_EQ(code, 8u);
    EXPECT_TRUE(fn->IsInDiag()) << "still in diagnostic mode";
    EXPECT_EQ(gFwUpgCounter.GetCount(), 0u);
    EXPECT_TRUE(bridge.calls.empty());
    // With diagnostic mode left, the identical call goes through, which shows that the mode alone
    // caused the refusal.
    ASSERT_EQ(fn->UnInitDiag(), 0u);
    bridge.answer = 95;
    EXPECT_EQ(fn->FwUpg(true, true, "-wbi", "/tmp/x", "/var/tmp/dump.bin", code), 16u);
    EXPECT_EQ(code, 95u);
    EXPECT_EQ(bridge.calls.size(), 1u);
  }
  // There is no guard in this test, so the references are dropped by hand, from the function up to
  // the host, before the tree is destroyed.
  fn = static_cast<XmFunction*>(nullptr);
  port = static_cast<XmPhysicalPort*>(nullptr);
  adapter = static_cast<XmPhysicalAdapter*>(nullptr);
  host = static_cast<XmHost*>(nullptr);
  DestroyXmHost();
}

}  // namespace
