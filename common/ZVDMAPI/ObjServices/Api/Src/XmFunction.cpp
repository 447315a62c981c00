/*
 * Passes requests on a PCI function to the XmFunctionImp made in the constructor and keeps no
 * state of its own. The guard ahead of a call decides what the caller gets without an
 * implementation, and that answer is chosen per method: ZVDM_OBJECT_NOT_THERE for many status
 * results, ZVDM_FAILED for the self-tests, and a plain value such as false or 0 for simple
 * queries. FwUpgPending stands apart: it is static and asks a free function instead of the
 * implementation.
 */
#include "XmFunction.h"

#include "OrbnDebug.h"
#include "XmFCoEDevice.h"
#include "XmFunctionImp.h"
#include "XmISCSIDevice.h"
#include "XmNdisDevice.h"

#define IMP static_cast<XmFunctionImp*>(mpObjImp)
// The value in missing is returned when there is no implementation, so it must convert to the
// method's own return type: false for a bool, a number for a U32.
#define GUARD(Op, missing) XM_FACADE_GUARD(XmFunctionImp, XmFunction, Op, missing)

// XmFunctionImp receives this before the XmOrbnObj part exists, so its constructor may keep the
// pointer but not use the object behind it.
XmFunction::XmFunction() : XmOrbnObj(new XmFunctionImp(this)) {}

XmFunction::~XmFunction() {}

bool XmFunction::IsChildDevice(const char* id) {
  GUARD(IsChildDevice, false);
  return IMP->IsChildDevice(id);
}

U32 XmFunction::GetFunctionInfo(FUNCTION_R_INFO& info) {
  GUARD(GetFunctionInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetFunctionInfo(info);
}

U32 XmFunction::GetNdisDevice(VrnAutoRefCountObjPtr<XmNdisDevice>& device) {
  GUARD(GetNdisDevice, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetNdisDevice(device);
}

U32 XmFunction::GetISCSIDevice(VrnAutoRefCountObjPtr<XmISCSIDevice>& device) {
  GUARD(GetISCSIDevice, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetISCSIDevice(device);
}

U32 XmFunction::GetFCoEDevice(VrnAutoRefCountObjPtr<XmFCoEDevice>& device) {
  GUARD(GetFCoEDevice, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetFCoEDevice(device);
}

// The overloads are told apart by the type of the third argument. Here the record comes by
// reference and orbnInfo is handed on without a null test; the FCoE and iSCSI forms take their
// record by value, so the caller's own copy stays as it was.
U32 XmFunction::SetIdAndHandle(const char* id, U32 handle, const ZV_ADAPTER_INFO_EX& info,
                               ZV_ORBN_ADAPTER_INFO_EX* orbnInfo) {
  GUARD(SetIdAndHandle, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetIdAndHandle(id, handle, info, orbnInfo);
}

U32 XmFunction::SetIdAndHandle(const char* id, U32 handle, ZVBVFC_FCOE_INFO port) {
  GUARD(SetIdAndHandle, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetIdAndHandle(id, handle, port);
}

U32 XmFunction::SetIdAndHandle(const char* id, U32 handle, ZVBVIS_PHY_PORT_INFO port) {
  GUARD(SetIdAndHandle, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetIdAndHandle(id, handle, port);
}

U32 XmFunction::ChipRevId() { return IMP->ChipRevId(); }

U32 XmFunction::NicType() {
  GUARD(NicType, 3);
  return IMP->NicType();
}

bool XmFunction::Is3925() {
  GUARD(Is3925, false);
  return IMP->Is3925();
}

bool XmFunction::IsInDiag() {
  GUARD(IsInDiag, false);
  return IMP->IsInDiag();
}

U16 XmFunction::GetTestFlags() {
  GUARD(GetTestFlags, 0);
  return IMP->GetTestFlags();
}

U16 XmFunction::GetTestCount() {
  GUARD(GetTestCount, 0);
  return IMP->GetTestCount();
}

U32 XmFunction::InitDiag() {
  GUARD(InitDiag, ZVDM_OBJECT_NOT_THERE);
  return IMP->InitDiag();
}

U32 XmFunction::UnInitDiag() {
  GUARD(UnInitDiag, ZVDM_OBJECT_NOT_THERE);
  return IMP->UnInitDiag();
}

// Writes the whole body of a self-test, the guard and then the forward. Op serves both as the name
// for the guard and as the method to call, so SELF_TEST(TestLEDs, count) ends in a return of
// IMP->TestLEDs(count). The semicolons are inside the macro, so its uses carry none. A missing
// implementation counts as a failed test here, not as an absent object.
#define SELF_TEST(Op, ...)     \
  GUARD(Op, ZVDM_FAILED);      \
  return IMP->Op(__VA_ARGS__);

U32 XmFunction::SuspendDriver(bool flag) { SELF_TEST(SuspendDriver, flag) }
U32 XmFunction::ResumeDriver(bool flag) { SELF_TEST(ResumeDriver, flag) }
U32 XmFunction::TestControlRegisters() { SELF_TEST(TestControlRegisters) }
U32 XmFunction::TestMIIRegisters() { SELF_TEST(TestMIIRegisters) }
U32 XmFunction::TestEEPROM() { SELF_TEST(TestEEPROM) }
U32 XmFunction::TestInternalMemory() { SELF_TEST(TestInternalMemory) }
U32 XmFunction::TestInterrupt() { SELF_TEST(TestInterrupt) }
U32 XmFunction::TestLoopBackMAC() { SELF_TEST(TestLoopBackMAC) }
U32 XmFunction::TestLoopBackPhysical() { SELF_TEST(TestLoopBackPhysical) }
U32 XmFunction::TestCPU() { SELF_TEST(TestCPU) }
U32 XmFunction::TestLEDs(U32 count) { SELF_TEST(TestLEDs, count) }

// The guard leaves before the outputs are written, so on its 0 answer enabled and vfCount still
// hold the caller's values; set them before the call.
U32 XmFunction::GetSRIOVforSF(U32& enabled, U32& vfCount) {
  GUARD(GetSRIOVforSF, 0);
  return IMP->GetSRIOVforSF(enabled, vfCount);
}

U32 XmFunction::SetSRIOVforSF(U32 enabled, U32 vfCount) {
  GUARD(SetSRIOVforSF, 0);
  return IMP->SetSRIOVforSF(enabled, vfCount);
}

U32 XmFunction::GetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& params) {
  GUARD(GetOrbnNicParams, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetOrbnNicParams(params);
}

// The list is a non-const reference, so the implementation can write into it; keep a copy if the
// request is needed unchanged afterwards.
U32 XmFunction::SetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& request, bool noRestart, bool allowMissing) {
  GUARD(SetOrbnNicParams, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetOrbnNicParams(request, noRestart, allowMissing);
}

U32 XmFunction::GetNicPartCfg(ZV_NIC_PART_CFG& cfg) {
  GUARD(GetNicPartCfg, 0);
  return IMP->GetNicPartCfg(cfg);
}

U32 XmFunction::Get867XXNicPartCfg(ZV_867XX_NIC_PART_CFG& cfg) {
  GUARD(Get867XXNicPartCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->Get867XXNicPartCfg(cfg);
}

U32 XmFunction::SetNicPartCfg(ZV_NIC_PART_CFG& cfg) {
  GUARD(SetNicPartCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetNicPartCfg(cfg);
}

U32 XmFunction::Set867XXNicPartCfg(ZV_867XX_NIC_PART_CFG& cfg) {
  GUARD(Set867XXNicPartCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->Set867XXNicPartCfg(cfg);
}

U32 XmFunction::GetNivCfg(ZV_NIV_CFG& cfg) {
  GUARD(GetNivCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetNivCfg(cfg);
}

U32 XmFunction::SetNivCfg(ZV_NIV_CFG& cfg) {
  GUARD(SetNivCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetNivCfg(cfg);
}

U32 XmFunction::GetNivPortProfile(ZV_NIV_PORT_PROFILES_CFG& cfg) {
  GUARD(GetNivPortProfile, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetNivPortProfile(cfg);
}

U32 XmFunction::GetSRIOVSwitchInfo(ZV_SRIOV_SWITCH_INFO& info) {
  GUARD(GetSRIOVSwitchInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetSRIOVSwitchInfo(info);
}

U32 XmFunction::GetSRIOVSwitchStats(ZV_SRIOV_SWITCH_STATS& stats) {
  GUARD(GetSRIOVSwitchStats, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetSRIOVSwitchStats(stats);
}

U32 XmFunction::GetSRIOVVFInfo(std::vector<ZV_SRIOV_VF_INFO>& list) {
  GUARD(GetSRIOVVFInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetSRIOVVFInfo(list);
}

U32 XmFunction::GetSRIOVVFStats(std::vector<ZV_SRIOV_VF_STATS>& list) {
  GUARD(GetSRIOVVFStats, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetSRIOVVFStats(list);
}

U32 XmFunction::GetResCfg(ZV_RES_CFG& cfg) {
  GUARD(GetResCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetResCfg(cfg);
}

// The record comes by value, unlike in the other setters of configuration records, so changes made
// further down do not reach the caller's copy.
U32 XmFunction::SetResCfg(ZV_RES_CFG cfg) {
  GUARD(SetResCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetResCfg(cfg);
}

U32 XmFunction::GetVLANTableCfg(ZV_NIC_VLAN_TABLE_CFG& cfg) {
  GUARD(GetVLANTableCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetVLANTableCfg(cfg);
}

U32 XmFunction::SetVLANTableCfg(ZV_NIC_VLAN_TABLE_CFG& cfg) {
  GUARD(SetVLANTableCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetVLANTableCfg(cfg);
}

// Two results travel back: the return value tells how the run ended, and code carries the reason
// for a failure. The guard returns before code is set, so with ZVDM_OBJECT_NOT_THERE it holds
// whatever the caller put there.
U32 XmFunction::FwUpg(bool bNoReset, bool bForce, const char* option, const char* file, const char* dumpPath,
                      U32& code) {
  GUARD(FwUpg, ZVDM_OBJECT_NOT_THERE);
  return IMP->FwUpg(bNoReset, bForce, option, file, dumpPath, code);
}

// Declared here by hand, so a change of its parameters at the definition shows up only at link
// time. No object takes part in the answer, so it is not tied to one XmFunction.
const char* FwUpgPendingImages();
const char* XmFunction::FwUpgPending() { return FwUpgPendingImages(); }

U32 XmFunction::FwDump(const char* file, U32& code) {
  GUARD(FwDump, ZVDM_OBJECT_NOT_THERE);
  return IMP->FwDump(file, code);
}

U32 XmFunction::FwRestore(const char* file, U32& code) {
  GUARD(FwRestore, ZVDM_OBJECT_NOT_THERE);
  return IMP->FwRestore(file, code);
}
