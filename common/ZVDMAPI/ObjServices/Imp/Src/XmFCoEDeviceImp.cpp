/*
 * Takes a snapshot of a storage port's VN ports, counters, targets and LUNs from the FC/FCoE
 * library and answers queries from that copy. A SetIdAndHandle() call must come first, because a
 * refresh needs the handle and the port record it stores. The refresh fills four vectors in step,
 * so one index selects the same VN port in each. The VN-port getters read only these copies and
 * return 22 for an index past the end.
 */
#include "XmFCoEDeviceImp.h"

#include <string.h>

#include <algorithm>

#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmFCoEDevice.h"

// mHandle starts as all ones, which refresh() takes to mean that there is no storage port yet, so
// it leaves the caches empty.
XmFCoEDeviceImp::XmFCoEDeviceImp(XmFCoEDevice* api)
    : XmOrbnObjImp(api, eXmFCoEDevice), mHandle(0xFFFFFFFFu), mSecondHandle(0xFFFFFFFFu) {
  OrbnSmartTimer trace("XmFCoEDeviceImp::XmFCoEDeviceImp()", 300);
  memset(&mPort, 0, sizeof mPort);
}

XmFCoEDeviceImp::~XmFCoEDeviceImp() { OrbnSmartTimer trace("XmFCoEDeviceImp::~XmFCoEDeviceImp()", 300); }

// Asks the library twice: first without a buffer to learn the count, then with that many records.
// The result is 0 even when a call fails, so a caller sees a failure only as nothing appended to
// out.
U32 XmFCoEDeviceImp::GetTargets(U32 index, std::vector<ZVBVFC_TGT_INFO>& out) {
  OrbnDebug::Print(1, "XmFCoEDeviceImp::GetTargets(): VNPortIdx = %u \r\n", index);
  uint32_t count = 0;
  uint32_t rc = ZVBVFC_GetTgtInfo(mHandle, index, &count, nullptr);
  // The more-data status is accepted here because this call passes no room for records; another
  // non-zero status ends the read.
  if (rc != 0 && rc != ZVBVFC_STATUS_MORE_DATA) {
    OrbnDebug::Print(1, "XmFCoEDeviceImp::GetTargets(): returns failure. uRet = %u \r\n", rc);
    return 0;
  }
  OrbnDebug::Print(1, "XmFCoEDeviceImp::GetTargets(): TgtCount = %u \r\n", count);
  // The second call may change count, so the allocated size is kept apart and bounds the copy:
  // with 4 allocated and 6 reported, 4 are copied.
  const uint32_t allocated = count;
  std::vector<ZVBVFC_TGT_INFO> records(allocated);
  std::vector<ZVBVFC_TGT_INFO*> pointers(allocated);
  for (uint32_t i = 0; i < allocated; ++i) {
    memset(&records[i], 0, sizeof records[i]);
    records[i].Version = 1;
    pointers[i] = &records[i];
  }
  rc = ZVBVFC_GetTgtInfo(mHandle, index, &count, allocated ? pointers.data() : nullptr);
  if (rc == 0)
    for (uint32_t i = 0; i < count && i < allocated; ++i) out.push_back(records[i]);
  return 0;
}

// Takes the LUN count from the caller, which has it from the target record, so a single library
// call is enough. A failure also returns 0, with out unchanged.
U32 XmFCoEDeviceImp::GetLuns(U32 index, U32 targetNumber, U32 lunCount, std::vector<ZVBVFC_LUN_INFO>& out) {
  OrbnDebug::Print(1, "XmFCoEDeviceImp::GetLuns(): Entered VNPortIdx = %u, ScsiTgtNum= %u \r\n", index, targetNumber);
  OrbnDebug::Print(1, "XmFCoEDeviceImp::GetLuns(): LunCount = %u \r\n", lunCount);
  std::vector<ZVBVFC_LUN_INFO> records(lunCount);
  std::vector<ZVBVFC_LUN_INFO*> pointers(lunCount);
  for (U32 i = 0; i < lunCount; ++i) {
    memset(&records[i], 0, sizeof records[i]);
    records[i].Version = 2;
    pointers[i] = &records[i];
  }
  uint32_t count = lunCount;
  const uint32_t rc =
      ZVBVFC_GetLunInfo(mHandle, index, targetNumber, &count, lunCount ? pointers.data() : nullptr);
  if (rc != 0) {
    OrbnDebug::Print(1, "XmFCoEDeviceImp::GetLuns(): returns failure2. uRet = %u \r\n", rc);
    return 0;
  }
  for (U32 i = 0; i < count && i < lunCount; ++i) out.push_back(records[i]);
  return 0;
}

// The port's own VN port and its NPIV ports, with their counters, targets and LUNs, read
// again from the FC/FCoE library through the storage-port handle. The NPIV count is the
// driver's word: positions beyond the library's port bound are not asked for.
U32 XmFCoEDeviceImp::refresh(U32) {
  OrbnSmartTimer trace("XmFCoEDeviceImp::refresh()", 300);
  mVNPorts.clear();
  mStats.clear();
  mTargets.clear();
  mLuns.clear();
  OrbnDebug::Print(1, "XmFCoEDeviceImp::refresh(): m_uFCoEHdl = %u \r\n", mHandle);
  if (mHandle == 0xFFFFFFFFu) return 0;
  OrbnDebug::Print(1, "XmFCoEDeviceImp::refresh(): mFCoEInfo.NpivCount = %u \r\n", mPort.NpivCount);
  // The bound is inclusive because position 0 is the port's own VN port: an NpivCount of 2 asks
  // for 0, 1 and 2, and a count of 300 is cut to 255, which gives 256 positions.
  const uint64_t last = std::min<uint64_t>(mPort.NpivCount, kMaxVNPortPositions - 1);
  for (uint64_t i = 0; i <= last; ++i) {
    const U32 index = static_cast<U32>(i);
    ZVBVFC_VNPORT_INFO vn;
    memset(&vn, 0, sizeof vn);
    vn.Version = 2;
    OrbnDebug::Print(1, "XmFCoEDeviceImp::refresh(): Before ZVBVFC_GetVNPortInfo()\r\n");
    if (ZVBVFC_GetVNPortInfo(mHandle, index, &vn) != 0) {
      OrbnDebug::Print(1, "XmFCoEDeviceImp::refresh(): After ZVBVFC_GetVNPortInfo() - bailing out prematurely\r\n");
      // A position that cannot be read leaves no gap: if 1 fails, position 2 is stored at cache
      // index 1. Cache indexes therefore need not equal library positions.
      continue;
    }
    ZVBVFC_PORT_STATS stats;
    memset(&stats, 0, sizeof stats);
    stats.Version = 1;
    OrbnDebug::Print(1, "XmFCoEDeviceImp::refresh(): Before ZVBVFC_GetPortStats()\r\n");
    if (ZVBVFC_GetPortStats(mHandle, index, &stats) != 0) {
      OrbnDebug::Print(1, "XmFCoEDeviceImp::refresh(): After ZVBVFC_GetPortStats() - bailing out prematurely\r\n");
      // Unread counters are kept as a zeroed record instead of being dropped, so mStats stays
      // aligned with mVNPorts.
      memset(&stats, 0, sizeof stats);
      stats.Version = 1;
    }
    std::vector<ZVBVFC_TGT_INFO> targets;
    std::map<U32, std::vector<ZVBVFC_LUN_INFO> > luns;
    if (vn.TgtCount != 0) {
      GetTargets(index, targets);
      OrbnDebug::Print(1, "XmFCoEDeviceImp::refresh(): returned targets.size = %u.\r\n",
                       static_cast<U32>(targets.size()));
      for (const ZVBVFC_TGT_INFO& t : targets) {
        std::vector<ZVBVFC_LUN_INFO> list;
        GetLuns(index, t.ScsiTgtNum, t.LunCount, list);
        OrbnDebug::Print(1, "XmFCoEDeviceImp::refresh(): returned luns.size = %u.\r\n",
                         static_cast<U32>(list.size()));
        luns.insert(std::make_pair(static_cast<U32>(t.ScsiTgtNum), list));
      }
    }
    mVNPorts.push_back(vn);
    mStats.push_back(stats);
    mTargets.push_back(targets);
    mLuns.push_back(luns);
  }
  return 0;
}

// The FC/FCoE library has no port record of a management-library child: the child is named by
// the storage addresses its parent's family layer read.
U32 XmFCoEDeviceImp::SetIdAndHandle(const char* id, U32 handle, U32 secondHandle, const char* name,
                                    const ZVBVFC_FCOE_INFO& addresses) {
  // Stores the data without a refresh, so the VN-port caches stay as they were.
  SetId(id);
  GetSequenceNumberFromSM();
  mHandle = handle;
  mSecondHandle = secondHandle;
  mPort = addresses;
  mName = name;
  return 0;
}

U32 XmFCoEDeviceImp::SetIdAndHandle(const char* id, U32 handle, ZVBVFC_FCOE_INFO port, const char* name) {
  SetId(id);
  GetSequenceNumberFromSM();
  mHandle = handle;
  mPort = port;
  mName = name;
  return refresh(0xFFFFFFFFu);
}

U32 XmFCoEDeviceImp::GetFCoEInfo(ZVBVFC_FCOE_INFO& port) {
  port = mPort;
  return 0;
}

U32 XmFCoEDeviceImp::GetVNPortCount() { return static_cast<U32>(mVNPorts.size()); }

U32 XmFCoEDeviceImp::GetVNPortInfo(U32 index, ZVBVFC_VNPORT_INFO& vnPort) {
  if (index >= mVNPorts.size()) return 22;
  vnPort = mVNPorts[index];
  return 0;
}

U32 XmFCoEDeviceImp::GetVNPortStats(U32 index, ZVBVFC_PORT_STATS& stats) {
  if (index >= mStats.size()) return 22;
  stats = mStats[index];
  return 0;
}

U32 XmFCoEDeviceImp::GetVNPortTargets(U32 index, std::vector<ZVBVFC_TGT_INFO>& targets) {
  if (index >= mVNPorts.size() || index >= mTargets.size()) return 22;
  targets = mTargets[index];
  return 0;
}

U32 XmFCoEDeviceImp::GetVNPortTargetLuns(U32 index, U32 targetNumber, std::vector<ZVBVFC_LUN_INFO>& luns) {
  if (index >= mVNPorts.size() || index >= mLuns.size()) return 22;
  auto it = mLuns[index].find(targetNumber);
  // A target number without an entry still returns 0 and leaves luns untouched; only a bad index
  // gives 22.
  if (it != mLuns[index].end()) luns = it->second;
  return 0;
}
