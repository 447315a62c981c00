// The adapter update command in process on the built-in host, over a double of the
// bridge's ProcessCommand: the engine's answers as the user sees them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "AdapterCmdsProcessor.h"
#include "XmHost.h"
#include "bridge_double.h"
#include "capture.h"
#include "zvsim/session.h"

namespace {

using zvtest::Capture;

TEST(AdapterUpdateOverTheBridgeDouble, EngineAnswersAsTheUserSeesThem) {
  zvsim::Session s;
  std::ofstream(s.root("/tmp/img.bin"), std::ios::binary) << "image";
  AdapterCmdsProcessor group(nullptr, "adapter", "-t", "adapter", 0, 0);
  zvtest::BridgeDouble bridge;
  const std::string stars(52, '*');
  struct Case {
    U32 engine;
    U32 status;
    std::string reboot, message;
  };
  const std::vector<Case> cases = {{0, 0, "true", "Success"},
                                   {95, 0, "true", "Success"},
                                   {1, 11, "false", "Failed, Flash Update Error"},
                                   {167, 11, "false", "Failed, Flash Update Error"},
                                   {166, 11, "false", "Failed, Firmware is read-only in Firmware Lockdown Mode"},
                                   {60, 11, "false", "Failed, unsupported feature error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    bridge.answer = c.engine;
    OrbnStringArray args = {"Adapter_0_59_0", "/tmp/img.bin"};
    U32 status = 0;
    const std::string out = Capture(
        [&] { status = AdapterCmdsProcessor::CmdUpdateCommon(&group, args, Serializer::OUTPUT_TEXT); });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out, stars + "\nFlashUpdate:\nReboot Required: " + c.reboot + "\nMessage: " + c.message + "\n" +
                       stars + "\n");
  }
  // Each time the first function of the adapter, with the command the engine expects.
  ASSERT_EQ(bridge.calls.size(), cases.size());
  for (const zvtest::BridgeCall& call : bridge.calls) {
    EXPECT_EQ(call.words, (std::vector<std::string>{"upgrade", "-noreset", "-F", "-wbi", "/tmp/img.bin"}));
    EXPECT_EQ(call.nic_type, 6u);
    EXPECT_EQ(call.function_no, 0u);
  }
  DestroyXmHost();
}

}  // namespace
