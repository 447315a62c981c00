// Implementation of the NIC device of a PCI function.
#ifndef XM_NDIS_DEVICE_IMP_H
#define XM_NDIS_DEVICE_IMP_H

#include <vector>

#include "XmOrbnObjImp.h"
#include "XmRecords.h"
#include "zv_inventory.h"

class XmNdisDevice;

class XmNdisDeviceImp : public XmOrbnObjImp {
 public:
  explicit XmNdisDeviceImp(XmNdisDevice* api);
  ~XmNdisDeviceImp() override;
  U32 refresh(U32 mask) override;
  void PrintMemory(const char* owner) override;
  // Keeps the handle and the record (fetched from the library when none is given).
  U32 SetIdAndHandle(const char* id, U32 handle, ZV_ADAPTER_INFO_EX* info);
  // The device record; always 0.
  U32 GetNdisInfo(NDIS_R_INFO& info);
  // The generic counters; 1 when the library fails.
  U32 GetNdisStatsInfo(NDIS_STATS_INFO& stats);
  // The vendor counters; 1 for a family the library does not manage or when it fails.
  U32 GetNdisOrbnStatsInfo(NDIS_ORBN_STATS_INFO& stats);
  // The driver's advanced parameters appended to params; 1 for an unmanaged family.
  U32 GetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& params);
  // Writes the request's values that differ from the driver's, then restarts the device
  // unless noRestart: 0; 23 stored, in force after a reboot; 24 stored, restart failed;
  // 22 refused or a write failed; 1 unmanaged family; a catalogue read's code.
  U32 SetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& request, bool noRestart, bool allowMissing);
  bool GetGatewayIpAddresses(std::vector<OrbnStringT<char> >& gateways);

 private:
  U32 m_uHdl;
  ZV_ADAPTER_INFO_EX m_AdaptEx;
};

#endif
