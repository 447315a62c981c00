// The shared reference counter and the worker-thread wrappers.
#ifndef ORBN_THREAD_H
#define ORBN_THREAD_H

#include <pthread.h>

#include "OrbnSync.h"
#include "OrbnTypes.h"

// Thread-safe counter; every counter of the process shares one lock.
class OrbnCounter {
 public:
  explicit OrbnCounter(U32 initial = 0);
  virtual ~OrbnCounter() = default;
  // The new value; Decrement has no lower bound (0 becomes 4294967295).
  U32 Increment();
  U32 Decrement();
  U32 GetCount();
  void PrintMemory(const char *owner);

 private:
  static CMutex &Access();
  U32 m_uValue;
};

// One joinable POSIX thread running start(param), or start(this) when param is null.
class OrbnThread {
 public:
  OrbnThread(void *(*start)(void *), void *param);
  // Joins the thread unless it was detached.
  virtual ~OrbnThread();
  OrbnThread(const OrbnThread &) = delete;
  OrbnThread &operator=(const OrbnThread &) = delete;
  virtual bool Detach();
  virtual void PrintMemory(const char *owner);
  bool IsRunning() const { return m_hThread != pthread_t(); }

 protected:
  // For derived classes that start the thread once their own members exist.
  OrbnThread();
  void StartThread(void *(*start)(void *), void *param);
  void Join();

 private:
  pthread_t m_hThread;
};

// Calls function(param) every intervalMillisec on its own thread until destroyed.
// The first call comes about 3 seconds after construction.
class OrbnLoopThread : public OrbnThread {
 public:
  OrbnLoopThread(void *(*function)(void *), void *param, U32 intervalMillisec);
  // Asks the loop to stop, waits until it has, and joins the thread.
  ~OrbnLoopThread() override;
  // A loop thread always stays joinable.
  bool Detach() override;
  void PrintMemory(const char *owner) override;
  static void *ThreadStart(OrbnLoopThread *self);

 private:
  static void *Entry(void *self);

  CEvent m_ThreadDone;
  CEvent m_ThreadDoneResp;
  void *(*m_pFunction)(void *);
  void *m_pParam;
  U32 m_uIntervalMillisec;
};

#endif
