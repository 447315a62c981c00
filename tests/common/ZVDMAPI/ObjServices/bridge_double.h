// A double of the bridge's ProcessCommand for tests linked with
// -Wl,--wrap=_Z14ProcessCommandP10Tcl_Interp: while armed it records each command's words
// and what the caller had set up, and answers the scripted engine code; unarmed it runs the
// real bridge.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "OrbnTypes.h"

namespace zvtest {

struct BridgeCall {
  std::vector<std::string> words;
  U32 function_no, nic_type;  // of g_AdapterInfoEx
  U32 counter;                // gFwUpgCounter during the command
};

struct BridgeDouble {
  BridgeDouble();
  ~BridgeDouble();
  U32 answer = 0;
  std::vector<BridgeCall> calls;
  std::function<void()> during;  // runs inside the command, before it answers
};

}  // namespace zvtest
