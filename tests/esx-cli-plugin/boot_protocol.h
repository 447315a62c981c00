// The boot protocol (0 none, 1 PXE, 4 iSCSI, 5 FCoE) of a port's function, through the object
// model of this process, set first when `set` is given.
#pragma once

#include "XmHost.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"

namespace zvtest {

// The port `portIndex` of the adapter on PCI bus `bus`; `fn` the function of the boot record
// (-1: the record's own default). 0xFFFFFFFF when the port or its record cannot be had.
inline U32 BootProtocolOf(U32 bus, U16 portIndex, int fn = -1, int set = -1) {
  U32 result = 0xFFFFFFFFu;
  {
    VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
    for (U16 i = 0; !host.IsEmpty() && i < host->GetPhyAdaptersCount() && result == 0xFFFFFFFFu; ++i) {
      VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
      VrnAutoRefCountObjPtr<XmPhysicalPort> p;
      PHYSICAL_PORT_R_INFO pi;
      if (host->GetPhyAdapter(i, a) != 0 || a->GetPhyPort(portIndex, p) != 0 || p->GetPhyPortInfo(pi) != 0 ||
          pi.bus_no != bus)
        continue;
      WBA_BOOT_CFG_INFO c;
      c.BusNo = bus;
      if (fn >= 0) c.FunctionNo = fn;
      if (p->GetBootCfgInfo(c) != 0) break;
      if (set >= 0) {
        c.BootProtocol = static_cast<U32>(set);
        if (p->SetBootCfgInfo(c) != 0) break;
      }
      result = c.BootProtocol;
    }
  }
  DestroyXmHost();
  return result;
}

}  // namespace zvtest
