// After a partition or resource write: functions and ports no longer boot over an iSCSI or
// FCoE offload that the new configuration switched off. The partition cleanups report no
// failure (the write itself has succeeded); the resource cleanup answers its status, so
// that a caller can put back what it wrote.
#include <string.h>

#include <set>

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
// says so for it. 0, or the status of the read or write that failed.
template <typename Off>
U32 ClearBootProtocol(XmPhysicalPort* port, const ZV_ADAPTER_INFO_EX& at, U32 function, Off off) {
  WBA_BOOT_CFG_INFO b;
  b.BusNo = at.bus_no;
  b.DeviceNo = at.device_no;
  b.FunctionNo = function;
  b.DomainNo = at.domain_no;
  const U32 read = port->GetBootCfgInfo(b);
  if (read != 0) return read;
  if (b.BootProtocol == kBootNone || !off(b.BootProtocol)) return 0;
  OrbnDebug::Print(1, "XmFunctionImp: boot protocol %u of function %u switched off\r\n", b.BootProtocol, function);
  b.BootProtocol = kBootNone;
  return port->SetBootCfgInfo(b);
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

// The PCI function numbers of the adapter's functions, every port's.
std::set<U32> XmFunctionImp::AdapterFunctionNumbers() {
  std::set<U32> numbers;
  ForEachAdapterPort([&](U32, XmPhysicalPort* port) {
    for (U32 k = 0; k < port->GetFunctionCount(); ++k) {
      VrnAutoRefCountObjPtr<XmFunction> fn;
      FUNCTION_R_INFO info;
      if (port->GetFunction(static_cast<U16>(k), fn) == 0 && !fn.IsEmpty() && fn->GetFunctionInfo(info) == 0)
        numbers.insert(info.uFunctionNum);
    }
  });
  return numbers;
}

void XmFunctionImp::CleanUpBoot867xx(const ZV_867XX_NIC_PART_CFG& cfg, const ZV_867XX_NIC_PART_CFG* before) {
  // Function i belongs to port i mod P; without a port count no function has a port.
  const U32 P = m_OrbnAdapterInfoEx.uMaxPhyPorts;
  std::set<U32> present;
  if (cfg.flags == 0 && before != nullptr) present = AdapterFunctionNumbers();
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
    } else if (cfg.flags == 0 && p < 4 && before != nullptr) {
      // A storage function stops booting only over the default protocol this write switched
      // off on its port, and only when the adapter has that function.
      const U32 was = before->port_cfg[p].default_mode_protocol, q = cfg.port_cfg[p].default_mode_protocol;
      const U32 c = cfg.default_mode_dev_caps;
      auto switchedOff = [&](U32 bit) { return (c & bit) && (was & bit) && !(q & bit); };
      const U32 iscsiFunction = P <= 2 ? p + 4 : p + P, fcoeFunction = P <= 2 ? p + 2 : p + P;
      if (switchedOff(0x04) && present.count(iscsiFunction))
        ClearBootProtocol(port, m_AdaptEx, iscsiFunction, [](U32 prot) { return prot == kBootIscsi; });
      if (switchedOff(0x02) && present.count(fcoeFunction))
        ClearBootProtocol(port, m_AdaptEx, fcoeFunction, [](U32 prot) { return prot == kBootFcoe; });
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

U32 XmFunctionImp::CleanUpBootResources(const ZV_RES_CFG& cfg) {
  XmPhysicalPort* port = static_cast<XmPhysicalPort*>(GetParent(eXmPhysicalPort));
  if (port == nullptr || (cfg.storage_enum & 0x3) == 0x3) return 0;
  return ClearBootProtocol(port, m_AdaptEx, 0, [&](U32 prot) {
    return (prot == kBootFcoe && !(cfg.storage_enum & 0x1)) || (prot == kBootIscsi && !(cfg.storage_enum & 0x2));
  });
}
