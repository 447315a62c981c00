// The NVM option request of the function whose records the firmware bridge has selected
// (g_AdapterInfoEx), answered by that function's simulated board: what a double of the
// bridge's option functions reaches.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "UpgLx2Wrapper.h"
#include "zvsim/board.h"
#include "zvsim/host.h"

namespace zvtest {

// cmd 36 reads the option into *data, 37 writes *data; false when the board refuses.
inline bool SelectedBoardOption(uint32_t cmd, int option, uint32_t *data) {
  char pci[32];
  snprintf(pci, sizeof pci, "%04x:%02x:%02x.%x", g_AdapterInfoEx.domain_no, g_AdapterInfoEx.bus_no,
           g_AdapterInfoEx.device_no, g_AdapterInfoEx.function_no);
  zvsim::HostPtr h = zvsim::currentHost();
  const zvsim::Function *f = h->functionByPci(pci);
  if (f == nullptr) return false;
  zvsim::BoardModel::Option o;
  o.id = static_cast<uint16_t>(option);
  o.data = *data;
  uint32_t rv = 0;
  if (!h->board(*f).nvmOption(cmd, o, &rv) || rv != 0) return false;
  *data = o.data;
  return true;
}

}  // namespace zvtest
