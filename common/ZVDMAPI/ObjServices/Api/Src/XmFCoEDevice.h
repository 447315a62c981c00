// API object of the FCoE device of a PCI function: the records of the FC/FCoE library.
#ifndef XM_FCOE_DEVICE_H
#define XM_FCOE_DEVICE_H

#include <vector>

#include "XmOrbnObj.h"
#include "zvbvfc.h"

class XmFCoEDevice : public XmOrbnObj {
 public:
  XmFCoEDevice();
  ~XmFCoEDevice() override;
  // A child of the management library: `addresses` holds the storage addresses it goes by.
  U32 SetIdAndHandle(const char* id, U32 handle, U32 secondHandle, const char* name,
                     const ZVBVFC_FCOE_INFO& addresses);
  U32 SetIdAndHandle(const char* id, U32 handle, ZVBVFC_FCOE_INFO port, const char* name);
  U32 GetFCoEInfo(ZVBVFC_FCOE_INFO& port);
  // The count answers 6 without implementation.
  U32 GetVNPortCount();
  U32 GetVNPortInfo(U32 index, ZVBVFC_VNPORT_INFO& vnPort);
  U32 GetVNPortStats(U32 index, ZVBVFC_PORT_STATS& stats);
  U32 GetVNPortTargets(U32 index, std::vector<ZVBVFC_TGT_INFO>& targets);
  U32 GetVNPortTargetLuns(U32 index, U32 targetNumber, std::vector<ZVBVFC_LUN_INFO>& luns);
};

#endif
