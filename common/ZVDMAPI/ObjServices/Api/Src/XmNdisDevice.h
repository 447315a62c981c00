// API object of the NIC device of a PCI function.
#ifndef XM_NDIS_DEVICE_H
#define XM_NDIS_DEVICE_H

#include <vector>

#include "XmOrbnObj.h"
#include "XmRecords.h"
#include "zv_inventory.h"

class XmNdisDevice : public XmOrbnObj {
 public:
  XmNdisDevice();
  ~XmNdisDevice() override;
  U32 SetIdAndHandle(const char* id, U32 handle, ZV_ADAPTER_INFO_EX* info);
  U32 GetNdisInfo(NDIS_R_INFO& info);  // 6 without implementation
  U32 GetNdisStatsInfo(NDIS_STATS_INFO& stats);
  U32 GetNdisOrbnStatsInfo(NDIS_ORBN_STATS_INFO& stats);
  U32 GetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& params);
  U32 SetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& request, bool noRestart, bool allowMissing);
  bool GetGatewayIpAddresses(std::vector<OrbnStringT<char> >& gateways);  // false without implementation
};

#endif
