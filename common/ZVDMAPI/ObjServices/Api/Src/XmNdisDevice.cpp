/*
 * Passes the NIC device's operations to the XmNdisDeviceImp created in the constructor and deleted
 * by the base class. Each method is guarded first, then casts the base pointer to that type, which
 * holds because no other type is ever supplied here.
 */
#include "XmNdisDevice.h"

#include "OrbnDebug.h"
#include "XmNdisDeviceImp.h"

XmNdisDevice::XmNdisDevice() : XmOrbnObj(new XmNdisDeviceImp(this)) {}

XmNdisDevice::~XmNdisDevice() {}

// The info pointer goes on unchecked; this layer does not test it for null.
U32 XmNdisDevice::SetIdAndHandle(const char* id, U32 handle, ZV_ADAPTER_INFO_EX* info) {
  XM_FACADE_GUARD(XmNdisDeviceImp, XmNdisDevice, SetIdAndHandle, ZVDM_OBJECT_NOT_THERE);
  return static_cast<XmNdisDeviceImp*>(mpObjImp)->SetIdAndHandle(id, handle, info);
}

U32 XmNdisDevice::GetNdisInfo(NDIS_R_INFO& info) {
  XM_FACADE_GUARD(XmNdisDeviceImp, XmNdisDevice, GetNdisInfo, ZVDM_OBJECT_NOT_THERE);
  return static_cast<XmNdisDeviceImp*>(mpObjImp)->GetNdisInfo(info);
}

U32 XmNdisDevice::GetNdisStatsInfo(NDIS_STATS_INFO& stats) {
  XM_FACADE_GUARD(XmNdisDeviceImp, XmNdisDevice, GetNdisStatsInfo, ZVDM_OBJECT_NOT_THERE);
  return static_cast<XmNdisDeviceImp*>(mpObjImp)->GetNdisStatsInfo(stats);
}

U32 XmNdisDevice::GetNdisOrbnStatsInfo(NDIS_ORBN_STATS_INFO& stats) {
  XM_FACADE_GUARD(XmNdisDeviceImp, XmNdisDevice, GetNdisOrbnStatsInfo, ZVDM_OBJECT_NOT_THERE);
  return static_cast<XmNdisDeviceImp*>(mpObjImp)->GetNdisOrbnStatsInfo(stats);
}

U32 XmNdisDevice::GetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& params) {
  XM_FACADE_GUARD(XmNdisDeviceImp, XmNdisDevice, GetOrbnNicParams, ZVDM_OBJECT_NOT_THERE);
  return static_cast<XmNdisDeviceImp*>(mpObjImp)->GetOrbnNicParams(params);
}

// The request is a non-const reference, so the caller's list is open to change by the
// implementation.
U32 XmNdisDevice::SetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& request, bool noRestart, bool allowMissing) {
  XM_FACADE_GUARD(XmNdisDeviceImp, XmNdisDevice, SetOrbnNicParams, ZVDM_OBJECT_NOT_THERE);
  return static_cast<XmNdisDeviceImp*>(mpObjImp)->SetOrbnNicParams(request, noRestart, allowMissing);
}

// A truth value, not a status code: the false given without implementation would read as
// ZVDM_SUCCESS if compared with 0 like the other answers.
bool XmNdisDevice::GetGatewayIpAddresses(std::vector<OrbnStringT<char> >& gateways) {
  XM_FACADE_GUARD(XmNdisDeviceImp, XmNdisDevice, GetGatewayIpAddresses, false);
  return static_cast<XmNdisDeviceImp*>(mpObjImp)->GetGatewayIpAddresses(gateways);
}
