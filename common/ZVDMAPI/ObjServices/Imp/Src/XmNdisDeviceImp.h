// Implementation of the NIC device of a PCI function.
#ifndef XM_NDIS_DEVICE_IMP_H
#define XM_NDIS_DEVICE_IMP_H

#include "XmOrbnObjImp.h"
#include "XmRecords.h"
#include "zv_inventory.h"

class XmNdisDevice;

class XmNdisDeviceImp : public XmOrbnObjImp {
 public:
  explicit XmNdisDeviceImp(XmNdisDevice* api);
  ~XmNdisDeviceImp() override;
  U32 refresh(U32 mask) override;
  // Keeps the handle and the record (fetched from the library when none is given).
  U32 SetIdAndHandle(const char* id, U32 handle, ZV_ADAPTER_INFO_EX* info);
  // The device record; always 0.
  U32 GetNdisInfo(NDIS_R_INFO& info);

 private:
  U32 m_uHdl;
  ZV_ADAPTER_INFO_EX m_AdaptEx;
};

#endif
