// Facts of a simulated Harrow3 board that tests need to build the family-2 record the
// discovery of this host never makes (it lists the family as unsupported).
#pragma once

#include <stdint.h>

#include "zvsim/host.h"

namespace zvsim {

// The chip identification word: the ASIC revision the adapter's `chip` names (hexadecimal)
// in bits 12-31, the step and metal revision from its `rev` (high and low nibble).
uint32_t hr3ChipRevId(const Adapter &a);

}  // namespace zvsim
