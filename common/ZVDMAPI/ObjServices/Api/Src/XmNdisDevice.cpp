#include "XmNdisDevice.h"

#include "OrbnDebug.h"
#include "XmNdisDeviceImp.h"

XmNdisDevice::XmNdisDevice() : XmOrbnObj(new XmNdisDeviceImp(this)) {}

XmNdisDevice::~XmNdisDevice() {}

U32 XmNdisDevice::SetIdAndHandle(const char* id, U32 handle, ZV_ADAPTER_INFO_EX* info) {
  XM_FACADE_GUARD(XmNdisDeviceImp, XmNdisDevice, SetIdAndHandle, ZVDM_OBJECT_NOT_THERE);
  return static_cast<XmNdisDeviceImp*>(mpObjImp)->SetIdAndHandle(id, handle, info);
}

U32 XmNdisDevice::GetNdisInfo(NDIS_R_INFO& info) {
  XM_FACADE_GUARD(XmNdisDeviceImp, XmNdisDevice, GetNdisInfo, ZVDM_OBJECT_NOT_THERE);
  return static_cast<XmNdisDeviceImp*>(mpObjImp)->GetNdisInfo(info);
}
