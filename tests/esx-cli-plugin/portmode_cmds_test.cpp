// The adapter portmode commands in process, through the bridge's "cfg" command and a double
// of the library's option operations that reaches the selected function's board option store.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "AdapterPortModeCmdsProcessor.h"
#include "FwUpgLx2.h"
#include "UpgLx2NvmCfg.h"
#include "UpgLx2Wrapper.h"
#include "XmHost.h"
#include "capture.h"
#include "board_option.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

// Behaviour switches and call log of the option double. The switches are independent, and writes
// holds (option, value) pairs in call order. Assigning a fresh OptionDouble clears the switches
// and the log together.
struct OptionDouble {
  bool refuseRead = false;
  // Takes effect once writes holds an entry, so reads made before the first write still succeed.
  bool refuseReadAfterWrite = false;
  bool refuseWrite = false;
  std::vector<std::pair<int, int> > writes;
} g_options;

bool BoardOption(uint32_t cmd, int option, uint32_t* data) { return zvtest::SelectedBoardOption(cmd, option, data); }

// The library's 867xx option operations, reaching the option store of the board the
// bridge selected; the bridge's own "cfg" command builds the records.
class OptionLibrary : public FwUpgLx2 {
 public:
  // Answers a read with command 36 and the record's param_index. On refusal it returns all ones
  // and leaves param_value untouched.
  u32 show_nvm_cfg_b4(NVM_INTERFACE, FWUPG_CFG_DATA* r, u32) override {
    uint32_t data = 0;
    // The switches are tested first, so a refused read never reaches the board's store.
    if (g_options.refuseRead || (g_options.refuseReadAfterWrite && !g_options.writes.empty()) ||
        !BoardOption(36, (int)r->param_index, &data))
      return (u32)-1;
    r->param_value = data;
    return 0;
  }
  u32 set_nvm_cfg_b4(NVM_INTERFACE, FWUPG_CFG_DATA* r, u32) override {
    // Logged before the refusal is decided, so a refused write also counts. An empty log therefore
    // means that no write call arrived, not merely that none succeeded.
    g_options.writes.push_back({(int)r->param_index, (int)r->param_value});
    uint32_t data = (uint32_t)r->param_value;
    // The && binds tighter than the ?:, so refuseWrite skips the store and yields the failure
    // code.
    return !g_options.refuseWrite && BoardOption(37, (int)r->param_index, &data) ? 0 : (u32)-1;
  }
};

using zvtest::Capture;

class PortModeCmds : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_options is a global and outlives each test, so switches and logged writes would otherwise
    // leak into the next one.
    g_options = OptionDouble();
    saved_ = gpIFwUpgLx2;
    gpIFwUpgLx2 = &library_;
  }
  void TearDown() override {
    // library_ dies with the fixture, so the global pointer must be put back or it would dangle.
    gpIFwUpgLx2 = saved_;
    DestroyXmHost();
  }
  OptionLibrary library_;
  IFwUpgLx2* saved_ = nullptr;
  // Runs one command handler in process on the fixture's group and returns the captured output.
  // The handler's return value goes to status when the caller passes a pointer.
  std::string Run(U32 (*cmd)(MultipleCmdsProcessor*, OrbnStringArray&), const std::vector<std::string>& words,
                  U32* status = nullptr) {
    OrbnStringArray args;
    for (const std::string& w : words) args.push_back(w.c_str());
    U32 r = 0;
    const std::string out = Capture([&] { r = cmd(&group, args); });
    if (status) *status = r;
    return out;
  }
  static std::string Stars() { return std::string(52, '*') + "\n"; }
  // The text before goes between the heading and the Message line, where failed sets show Reboot
  // Required. A successful set shows that line after Message, so its test builds the text by hand.
  static std::string Frame(const std::string& before, const std::string& message, const std::string& data) {
    return Stars() + "AdapterConfiguration:\n" + before + "Message: " + message + "\n" + data;
  }
  static std::string Data(const std::string& current) {
    return "Port Mode Data: PortModeList:\nName: PortMode\nDescription: Port Mode\n"
           "Supported Values: 1x100,4x25\nCurrent Value: " +
           current + "\n" + Stars();
  }
  // Declared ahead of group, so the simulated session exists before the command group is built and
  // is destroyed after it.
  zvsim::Session s;
  AdapterPortModeCmdsProcessor group{nullptr, "portmode", "-s", "port mode", 0, 0};
};

TEST_F(PortModeCmds, GetAndSetThroughTheOptionFunctions) {
  U32 st = 99;
  EXPECT_EQ(Run(AdapterPortModeCmdsProcessor::CmdGetCli, {"Adapter_0_60_0"}, &st),
            Frame("", "Success", Data("4x25")));
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(Run(AdapterPortModeCmdsProcessor::CmdSetCli, {"Adapter_0_60_0", "PortMode", "1x100"}, &st),
            Stars() + "AdapterConfiguration:\nMessage: Success\nReboot Required: true\n" + Data("1x100"));
  EXPECT_EQ(st, 0u);
  ASSERT_EQ(g_options.writes.size(), 1u);
  // The text 1x100 must arrive as value 2 of option 38, in a single write.
  EXPECT_EQ(g_options.writes[0], std::make_pair(38, 2));
  EXPECT_EQ(Run(AdapterPortModeCmdsProcessor::CmdGetCli, {"Adapter_0_60_0"}), Frame("", "Success", Data("1x100")));
  // The XML twin.
  const std::string x = Run(AdapterPortModeCmdsProcessor::CmdGet, {"Adapter_0_60_0"});
  EXPECT_NE(x.find("<field name=\"Supported Values\">\n<string>1x100,4x25</string></field>"), std::string::npos)
      << x;
}

TEST_F(PortModeCmds, RefusedValuesWriteNothing) {
  const std::string refused = Frame("Reboot Required: false\n", "Failed, Invalid parameter", "Port Mode Data: " + Stars());
  // In turn: a name in the wrong case, two modes that are not supported, a missing value, and a
  // missing name and value.
  for (const std::vector<std::string>& w : std::vector<std::vector<std::string> >{
           {"Adapter_0_60_0", "portmode", "4x25"},
           {"Adapter_0_60_0", "PortMode", "2x40"},
           {"Adapter_0_60_0", "PortMode", "4x10"},  // W4's firmware takes 1x100 and 4x25 only
           {"Adapter_0_60_0", "PortMode"},
           {"Adapter_0_60_0"}}) {
    U32 st = 0;
    EXPECT_EQ(Run(AdapterPortModeCmdsProcessor::CmdSetCli, w, &st), refused);
    EXPECT_EQ(st, 6u);
  }
  EXPECT_TRUE(g_options.writes.empty());
}

TEST_F(PortModeCmds, FailedReadsAndWrites) {
  const std::string noData = "Port Mode Data: " + Stars();
  U32 st = 0;
  g_options.refuseWrite = true;
  EXPECT_EQ(Run(AdapterPortModeCmdsProcessor::CmdSetCli, {"Adapter_0_60_0", "PortMode", "1x100"}, &st),
            Frame("Reboot Required: false\n", "Failed, Port Mode Adv Params Error", noData));
  EXPECT_EQ(st, 39u);
  // The write went through but the value cannot be read back: a reboot is still due.
  g_options = OptionDouble();
  // The reset above also empties the log. The refused write logged by the first case would
  // otherwise make reads fail before this case had written anything.
  g_options.refuseReadAfterWrite = true;
  EXPECT_EQ(Run(AdapterPortModeCmdsProcessor::CmdSetCli, {"Adapter_0_60_0", "PortMode", "1x100"}, &st),
            Frame("Reboot Required: true\n", "Failed, Port Mode Adv Params Error", noData));
  EXPECT_EQ(st, 39u);
  g_options = OptionDouble();
  g_options.refuseRead = true;
  EXPECT_EQ(Run(AdapterPortModeCmdsProcessor::CmdGetCli, {"Adapter_0_60_0"}, &st),
            Frame("", "Failed, Port Mode Adv Params Error", noData));
  EXPECT_EQ(st, 39u);
}

}  // namespace
