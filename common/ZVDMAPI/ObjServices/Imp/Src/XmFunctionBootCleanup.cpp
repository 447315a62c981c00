// After a partition or resource write: functions and ports no longer boot over an iSCSI or
// FCoE offload that the new configuration switched off. Failures here are not reported;
// the write itself has succeeded.
#include <string.h>

#include "OrbnDebug.h"
#include "XmFunction.h"
#include "XmFunctionImp.h"
#include "XmNdisDevice.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"

namespace {

const U32 kBootNone = 0, kBootIscsi = 4, kBootFcoe = 5;
const U8 kIscsi = 0x04, kFcoe = 0x08;

// Reads the boot settings of `function` on the port (the number selects the function on the
// 867xx family; elsewhere the port's own are read) and takes the protocol off when `off`
// says so for it.
template <typename Off>
void ClearBootProtocol(XmPhysicalPort* port, const ZV_ADAPTER_INFO_EX& at, U32 function, Off off) {
  WBA_BOOT_CFG_INFO b;
  b.BusNo = at.bus_no;
  b.DeviceNo = at.device_no;
  b.FunctionNo = function;
  b.DomainNo = at.domain_no;
  if (port->GetBootCfgInfo(b) != 0 || b.BootProtocol == kBootNone || !off(b.BootProtocol)) return;
  OrbnDebug::Print(1, "XmFunctionImp: boot protocol %u of function %u switched off\r\n", b.BootProtocol, function);
  b.BootProtocol = kBootNone;
  port->SetBootCfgInfo(b);
}

}  // namespace

void XmFunctionImp::ForEachAdapterPort(const std::function<void(U32, XmPhysicalPort*)>& visit) {
  XmPhysicalAdapter* adapter = static_cast<XmPhysicalAdapter*>(GetParent(eXmPhysicalAdapter));
  if (adapter == nullptr) return;
  for (U32 p = 0; p < adapter->GetPhyPortsCount(); ++p) {
    VrnAutoRefCountObjPtr<XmPhysicalPort> port;
    if (adapter->GetPhyPort(static_cast<U16>(p), port) != 0 || port.IsEmpty()) return;
    visit(p, port.get());
  }
}

void XmFunctionImp::CleanUpBoot867xx(const ZV_867XX_NIC_PART_CFG& cfg) {
  // Function i belongs to port i mod P; without a port count no function has a port.
  const U32 P = m_OrbnAdapterInfoEx.uMaxPhyPorts;
  ForEachAdapterPort([&](U32 p, XmPhysicalPort* port) {
    if (cfg.flags & 0x1) {
      for (U32 i = 0; P != 0 && i < 16; ++i) {
        const ZV_867XX_PART_FUNC_CFG& f = cfg.func_cfg[i];
        const bool iscsiOff = (f.func_cap & kIscsi) && !(f.flags & kIscsi);
        const bool fcoeOff = (f.func_cap & kFcoe) && !(f.flags & kFcoe);
        if (i % P != p || !(iscsiOff || fcoeOff)) continue;
        ClearBootProtocol(port, m_AdaptEx, i, [&](U32 prot) {
          return (iscsiOff && prot == kBootIscsi) || (fcoeOff && prot == kBootFcoe);
        });
      }
    } else if (cfg.flags == 0 && p < 4) {
      const U32 q = cfg.port_cfg[p].default_mode_protocol, c = cfg.default_mode_dev_caps;
      auto any = [](U32) { return true; };
      if ((c & 0x04) && !(q & 0x04))
        ClearBootProtocol(port, m_AdaptEx, P <= 2 ? p + 4 : p + P, any);
      else if ((c & 0x02) && !(q & 0x02))
        ClearBootProtocol(port, m_AdaptEx, P <= 2 ? p + 2 : p + P, any);
    }
  });
}

void XmFunctionImp::CleanUpBoot864xx(const ZV_NIC_PART_CFG& cfg) {
  const U32 P = m_OrbnAdapterInfoEx.uMaxPhyPorts;
  bool walkEnds = false;
  ForEachAdapterPort([&](U32 p, XmPhysicalPort* port) {
    if (walkEnds) return;
    if (cfg.flags & 0x1) {
      bool iscsi = false, fcoe = false;
      for (U32 i = 0; P != 0 && i < 8; ++i) {
        if (i % P != p) continue;
        iscsi = iscsi || (cfg.func_cfg[i].flags & kIscsi);
        fcoe = fcoe || (cfg.func_cfg[i].flags & kFcoe);
      }
      ClearBootProtocol(port, m_AdaptEx, 0, [&](U32 prot) {
        return (prot == kBootIscsi && !iscsi) || (prot == kBootFcoe && !fcoe);
      });
    } else if (cfg.flags == 0) {
      // The port's first function with a NIC device, else its last one, says which offloads
      // are enumerated.
      VrnAutoRefCountObjPtr<XmFunction> chosen;
      for (U32 k = 0; k < port->GetFunctionCount(); ++k) {
        VrnAutoRefCountObjPtr<XmFunction> fn;
        if (port->GetFunction(static_cast<U16>(k), fn) != 0 || fn.IsEmpty()) continue;
        chosen = fn;
        VrnAutoRefCountObjPtr<XmNdisDevice> nic;
        if (fn->GetNdisDevice(nic) == 0 && !nic.IsEmpty()) break;
      }
      if (chosen.IsEmpty()) {
        walkEnds = true;
        return;
      }
      ZV_RES_CFG res;
      if (chosen->GetResCfg(res) != 0 || (res.storage_enum & 0x3) == 0x3) return;
      ClearBootProtocol(port, m_AdaptEx, 0, [&](U32 prot) {
        return (prot == kBootFcoe && !(res.storage_enum & 0x1)) || (prot == kBootIscsi && !(res.storage_enum & 0x2));
      });
    }
  });
}

void XmFunctionImp::CleanUpBootResources(const ZV_RES_CFG& cfg) {
  XmPhysicalPort* port = static_cast<XmPhysicalPort*>(GetParent(eXmPhysicalPort));
  if (port == nullptr || (cfg.storage_enum & 0x3) == 0x3) return;
  ClearBootProtocol(port, m_AdaptEx, 0, [&](U32 prot) {
    return (prot == kBootFcoe && !(cfg.storage_enum & 0x1)) || (prot == kBootIscsi && !(cfg.storage_enum & 0x2));
  });
}
