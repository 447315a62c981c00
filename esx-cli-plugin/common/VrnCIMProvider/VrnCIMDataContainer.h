// A process-wide container around the host object: refresh on demand, named locks on
// data objects and named worker threads.
#ifndef VRN_CIM_DATA_CONTAINER_H
#define VRN_CIM_DATA_CONTAINER_H

#include <map>

#include "OrbnStringT.h"
#include "OrbnSync.h"
#include "OrbnTypes.h"
#include "VrnAutoRefCountObjPtr.h"

class XmHost;
class OrbnThread;
class VrnCIMDataContainer;

class VrnCIMDataContainerImp {
 public:
  explicit VrnCIMDataContainerImp(VrnCIMDataContainer* api);
  virtual ~VrnCIMDataContainerImp();

  void setRefreshPending(bool pending);
  bool refresh();
  void refreshIfNeeded();
  VrnAutoRefCountObjPtr<XmHost> GetHost();
  // The lock's time stamp in microseconds, 0 when not granted. An empty name asks for all.
  U64 LockDataObj(const char* name, U32 retries);
  void ReleaseDataObj(const char* name, U64 stamp);
  bool CreateJobThread(const char* name, void* (*start)(void*), void* param);
  bool DeleteJobThread(const char* name, bool detach);
  void DeleteAllJobThreads();
  void UnSubscribePnpEvents();
  U32 GetDataLockCount();
  U32 GetJobThreadCount();
  void PrintMemory(const char* owner);

 private:
  // The kept host, or null once it was destroyed elsewhere.
  XmHost* LiveHost();

  bool mbRefreshNeeded;
  CCriticalSection mRefreshCS;
  XmHost* mpHost;
  std::map<OrbnStringT<char>, U64> mAccessMap;
  CCriticalSection mAccessMapCS;
  std::map<OrbnStringT<char>, OrbnThread*> mJobThreads;
  CCriticalSection mJobThreadsCS;
  VrnCIMDataContainer* mpApiObj;
};

class VrnCIMDataContainer {
 public:
  // The container, created on first use and refreshed when asked; null when it has no host.
  static VrnCIMDataContainer* GetContainer(bool refresh);
  static void DestroyContainer();

  void setRefreshPending(bool pending);
  VrnAutoRefCountObjPtr<XmHost> GetHost();
  U64 LockDataObj(const char* name, U32 retries);
  void ReleaseDataObj(const char* name, U64 stamp);
  bool CreateJobThread(const char* name, void* (*start)(void*), void* param);
  bool DeleteJobThread(const char* name, bool detach);
  void DeleteAllJobThreads();
  void UnSubscribePnpEvents();
  void PrintMemory(const char* owner);

  virtual ~VrnCIMDataContainer();
  VrnCIMDataContainerImp* GetImp() { return mpObjImp; }

 private:
  VrnCIMDataContainer();
  VrnCIMDataContainerImp* mpObjImp;
};

// Holds one data-object lock for its scope.
class VrnAutoDataObjLock {
 public:
  VrnAutoDataObjLock(const char* name, U32 retries);
  ~VrnAutoDataObjLock();
  bool IsSuccessful() const { return mStamp != 0; }

 private:
  OrbnStringT<char> mName;
  U64 mStamp;
};

#endif
