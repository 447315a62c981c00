// Locks with an owner, events, scoped holders and wait functions on POSIX threads.
#ifndef ORBN_SYNC_H
#define ORBN_SYNC_H

#include <pthread.h>

#include <list>

#include "OrbnCMutex.h"
#include "OrbnTypes.h"

// Results of the wait functions.
#define ORBN_WAIT_OBJECT_0 0u
#define ORBN_WAIT_TIMEOUT 258u
#define ORBN_WAIT_FAILED 255u
#define ORBN_WAIT_NO_MEMORY 8u

class CSyncObject {
 public:
  virtual bool Lock(U32 ms) = 0;
  virtual bool Unlock() = 0;
  virtual void PrintMemory(const char *owner);
  virtual ~CSyncObject() = default;
  // One Lock(0): locked when it fails; otherwise released again.
  virtual bool IsLocked();
  // The handle that the wait functions take.
  operator void *() { return static_cast<void *>(this); }
};

// A lock with an owner and a nesting count. Waits with a limit queue up first come,
// first served and poll with 1-ms sleeps; waits without limit block.
class CMutex : public CSyncObject, public cmutex {
 public:
  CMutex();
  // Process-shared, recursive POSIX mutexes; the name is not used.
  explicit CMutex(char *name);
  ~CMutex() override;
  CMutex(const CMutex &) = delete;
  CMutex &operator=(const CMutex &) = delete;

  bool Lock(U32 ms) override;
  // True when the last level was released; an inner level gives false.
  bool Unlock() override;
  bool IsLocked() override;
  void PrintMemory(const char *owner) override;
  // Whether the calling thread holds the lock.
  bool IsOwnedByCaller();
  U32 LockCount();

 private:
  void init(bool shared);
  void _enter_queue();
  void _exit_queue();
  bool _is_fist_in_queue();
  bool _is_owner();
  bool _lock();
  bool _unlock();

  U32 m_uLockCount;
  pthread_t m_owner;
  std::list<pthread_t> m_trylockQueue;
  pthread_mutex_t m_accessMutex;
  pthread_mutex_t m_mutex;
};

// A CMutex whose Lock always waits without limit.
class CCriticalSection : public CMutex {
 public:
  CCriticalSection() = default;
  bool Lock(U32 ms = ORBN_INFINITE) override;
  bool Unlock() override;
  void PrintMemory(const char *owner) override;
};

class CEvent : public CSyncObject {
 public:
  CEvent(bool initiallySignalled = false, bool manualReset = false);
  ~CEvent() override;
  CEvent(const CEvent &) = delete;
  CEvent &operator=(const CEvent &) = delete;

  // Waits until the event is signalled or ms milliseconds have passed.
  bool Lock(U32 ms = ORBN_INFINITE) override;
  bool Unlock() override;
  bool SetEvent();
  bool ResetEvent();
  bool PulseEvent();
  bool IsLocked() override;
  void PrintMemory(const char *owner) override;

 private:
  bool wait_satisfied(U64 generation);

  pthread_mutex_t m_mutex;
  pthread_cond_t m_cond;
  pthread_t m_ownerThread;
  bool m_bSignalled;
  bool m_bManualReset;
  // Raised by every set, so that waiters woken by a pulse still succeed.
  U64 m_uGeneration;
  U32 m_uWaiters;
  U32 m_uPulses;
};

// Holds one level of a sync object for a scope.
class CSingleLock {
 public:
  CSingleLock(CSyncObject *obj, bool lockNow = false);
  virtual ~CSingleLock();
  CSingleLock(const CSingleLock &) = delete;
  CSingleLock &operator=(const CSingleLock &) = delete;
  virtual void PrintMemory(const char *owner);

  bool Lock(U32 ms = ORBN_INFINITE);
  // True when this holder no longer holds the object.
  bool Unlock();
  bool IsLocked();

 private:
  CSyncObject *m_pObject;
  bool m_bLockedObj;
};

bool ReleaseMutex(CMutex &m);
bool SetEvent(CEvent &e);
bool ResetEvent(CEvent &e);

// 0 when acquired, 258 when not within ms, 255 when the object failed.
U32 WaitForSingleObject(void *handle, U32 ms);
// waitAll: 0 when all were acquired in one pass; otherwise the index of the first acquired
// object; 258 on time-out, 8 when out of memory, 255 for no objects.
U32 WaitForMultipleObjects(U32 count, void *const *handles, bool waitAll, U32 ms);

#endif
