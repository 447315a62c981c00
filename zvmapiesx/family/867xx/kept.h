// What the library keeps of each 867xx function between requests: the register words its
// identification and the callers of the identification read, and the port features of its
// stored NVM_CFG1. A word is read from the chip once and kept until the library sends a
// request that may change an 867xx adapter, or opens or closes the driver channel; so a
// value the board changes by itself is seen as it was first read.
#pragma once

#include <unordered_map>

#include "zv_867xx.h"

namespace zv867xx {

struct KeptWord {
  U32 status, value;
};

struct Kept {
  std::unordered_map<U32, KeptWord> regs;
  // The stored copy: the status of finding it and of reading it, then its ports' features.
  bool stored = false;
  U32 storedFound = 0, storedRead = 0;
  U32 features[4] = {0, 0, 0, 0};
};

// The kept reads of the function `p` names (by its service name).
Kept &kept(const ADAPTER_INFO *p);

// The port features of an adapter's stored NVM_CFG1, kept once one of its functions has read
// them whole: the functions of an adapter read one flash. Null until then.
const U32 *keptStoredFeatures(const ADAPTER_INFO *p);
void keepStoredFeatures(const ADAPTER_INFO *p, const U32 (&features)[4]);

// reg_read, once per function: the status of the first read, and its value when it succeeded
// (*value is left as it was after a failed read, as reg_read leaves it).
U32 keptReg(ADAPTER_INFO *p, U32 reg, U32 *value);

}  // namespace zv867xx
