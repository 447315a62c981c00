/*
 * Passes the calls on a physical adapter to the XmPhysicalAdapterImp created in the constructor
 * and deleted by the base class. Each method names its own answer for a missing implementation,
 * because the return types differ: status codes, counts, truth values, text and maps. Callers
 * therefore cannot test for one common failure value.
 */
#include "XmPhysicalAdapter.h"

#include "OrbnDebug.h"
#include "XmPhysicalAdapterImp.h"
#include "XmPhysicalPort.h"

#define IMP static_cast<XmPhysicalAdapterImp*>(mpObjImp)
// The second argument must convert to the return type of the method that uses it.
#define GUARD(Op, missing) XM_FACADE_GUARD(XmPhysicalAdapterImp, XmPhysicalAdapter, Op, missing)

XmPhysicalAdapter::XmPhysicalAdapter() : XmOrbnObj(new XmPhysicalAdapterImp(this)) {}

XmPhysicalAdapter::~XmPhysicalAdapter() {}

bool XmPhysicalAdapter::IsKeenANSupported() {
  GUARD(IsKeenANSupported, false);
  return IMP->IsKeenANSupported();
}

U32 XmPhysicalAdapter::ReadKeenANSupport(bool& supported) {
  // Set before the guard, so that the caller has a defined value even when the method leaves early
  // with 6.
  supported = false;
  GUARD(ReadKeenANSupport, 6);
  return IMP->ReadKeenANSupport(supported);
}

bool XmPhysicalAdapter::IsOrbanne() {
  GUARD(IsOrbanne, false);
  return IMP->IsOrbanne();
}

// An int, handed on as it is and not reduced to true or false.
int XmPhysicalAdapter::IsTavorn() {
  GUARD(IsTavorn, 0);
  return IMP->IsTavorn();
}

U32 XmPhysicalAdapter::NicType() {
  // The answer without implementation is 3 here, neither 0 nor the usual 6, so a check for
  // ZVDM_OBJECT_NOT_THERE does not catch it.
  GUARD(NicType, 3);
  return IMP->NicType();
}

U32 XmPhysicalAdapter::GetPhyAdapterInfo(PHYSICAL_ADAPTER_R_INFO& info) {
  GUARD(GetPhyAdapterInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyAdapterInfo(info);
}

U32 XmPhysicalAdapter::GetFwVersion(FwVersionMap& versions) {
  GUARD(GetFwVersion, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetFwVersion(versions);
}

U32 XmPhysicalAdapter::GetVPDValue(const char* keyword, OrbnStringT<char>& value) {
  GUARD(GetVPDValue, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetVPDValue(keyword, value);
}

U32 XmPhysicalAdapter::ZV_GetVPD(VpdMap& tags, U32& count) {
  // The guard is given the name GetVPDCnt, which differs from the method's own; keep this in mind
  // when searching by operation name.
  GUARD(GetVPDCnt, ZVDM_OBJECT_NOT_THERE);
  return IMP->ZV_GetVPD(tags, count);
}

U32 XmPhysicalAdapter::GetPhyPortsCount() {
  GUARD(GetPhyPortsCount, 0);
  return IMP->GetPhyPortsCount();
}

// Choose the overload by a typed argument: a literal 0 fits both the index and the identifier
// pointer and does not compile.
U32 XmPhysicalAdapter::GetPhyPort(U16 index, VrnAutoRefCountObjPtr<XmPhysicalPort>& port) {
  GUARD(GetPhyPort, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPort(index, port);
}

U32 XmPhysicalAdapter::GetPhyPort(const char* id, VrnAutoRefCountObjPtr<XmPhysicalPort>& port) {
  GUARD(GetPhyPort, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPort(id, port);
}

// The three overloads differ only in the record type of infos, which selects the implementation's
// matching overload. An empty `{}` for infos would be ambiguous, so pass a typed vector.
U32 XmPhysicalAdapter::SetIdAndHandles(const char* id, const std::vector<U32>& handles,
                                       const std::vector<ZV_ADAPTER_INFO_EX>& infos) {
  GUARD(SetIdAndHandles, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetIdAndHandles(id, handles, infos);
}

U32 XmPhysicalAdapter::SetIdAndHandles(const char* id, const std::vector<U32>& handles,
                                       const std::vector<ZVBVFC_FCOE_INFO>& infos) {
  GUARD(SetIdAndHandles, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetIdAndHandles(id, handles, infos);
}

U32 XmPhysicalAdapter::SetIdAndHandles(const char* id, const std::vector<U32>& handles,
                                       const std::vector<ZVBVIS_PHY_PORT_INFO>& infos) {
  GUARD(SetIdAndHandles, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetIdAndHandles(id, handles, infos);
}

// Returns text, not a status, so the guard's answer has to be a string as well.
OrbnStringT<char> XmPhysicalAdapter::GetBackupMACAddress() {
  GUARD(GetBackupMACAddress, OrbnStringT<char>(""));
  return IMP->GetBackupMACAddress();
}

U32 XmPhysicalAdapter::SetPortModeAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& params, bool flag,
                                                 bool allowMissing) {
  GUARD(SetPortModeAdvancedParams, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetPortModeAdvancedParams(params, flag, allowMissing);
}

// Fills two lists of different record types, both supplied by the caller. Neither is cleared here,
// so what happens to earlier entries is up to the implementation.
U32 XmPhysicalAdapter::GetPortModeAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& params,
                                                 std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& enums, bool flag) {
  GUARD(GetPortModeAdvancedParams, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPortModeAdvancedParams(params, enums, flag);
}

// Returned by value: the caller gets a map of its own, and changing it does not alter the adapter.
// An empty map is also the answer without implementation, so emptiness alone does not tell the two
// cases apart.
DirEntriesMap XmPhysicalAdapter::GetDirEntriesMap() {
  GUARD(GetDirEntriesMap, DirEntriesMap());
  return IMP->GetDirEntriesMap();
}

// Follows the same rules as GetDirEntriesMap, with a separate map type.
DirEntriesTypeMap XmPhysicalAdapter::GetDirEntriesTypeMap() {
  GUARD(GetDirEntriesTypeMap, DirEntriesTypeMap());
  return IMP->GetDirEntriesTypeMap();
}
