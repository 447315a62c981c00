/*
 * Provides a counter behind one process-wide lock, a wrapper that owns a pthread, and a thread
 * that calls a function periodically. The wrapper's handle is its whole state: it is empty before
 * a successful start and again after Join or Detach. The loop thread talks to its owner through
 * two manual-reset events, one asking it to stop and one answering that the loop has ended.
 * Destruction has to keep the order of request, answer and join, because the thread uses the
 * object's members until it returns.
 */
#include "OrbnThread.h"

#include <unistd.h>

#include <new>

#include "OrbnDebug.h"
#include "OrbnTimer.h"

// ---- OrbnCounter ----

CMutex &OrbnCounter::Access() {
  // Counters live in static objects of other files too: built on first use, never destroyed.
  alignas(CMutex) static unsigned char storage[sizeof(CMutex)];
  // The language runs this initialisation once, even when several threads make the first call
  // together.
  static CMutex *lock = new (storage) CMutex();
  return *lock;
}

OrbnCounter::OrbnCounter(U32 initial) : m_uValue(initial) {}

U32 OrbnCounter::Increment() {
  CSingleLock hold(&Access());
  hold.Lock(ORBN_INFINITE);
  // The result is fixed before hold releases the lock, so each caller gets the value its own step
  // produced.
  return ++m_uValue;
}

U32 OrbnCounter::Decrement() {
  CSingleLock hold(&Access());
  hold.Lock(ORBN_INFINITE);
  return --m_uValue;
}

U32 OrbnCounter::GetCount() {
  CSingleLock hold(&Access());
  hold.Lock(ORBN_INFINITE);
  return m_uValue;
}

void OrbnCounter::PrintMemory(const char *owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "OrbnCounter");
  OrbnDump::Object(prefix, this, sizeof *this);
  OrbnDump::MemberU(prefix, "m_uValue", m_uValue, &m_uValue, sizeof m_uValue);
  CMutex &access = Access();
  OrbnDump::Member(prefix, "m_Access", &access, sizeof access);
  access.PrintMemory(prefix);
}

// ---- OrbnThread ----

OrbnThread::OrbnThread() : m_hThread() {}

OrbnThread::OrbnThread(void *(*start)(void *), void *param) : m_hThread() {
  StartThread(start, param ? param : this);
}

void OrbnThread::StartThread(void *(*start)(void *), void *param) {
  pthread_t t;
  // The handle is stored only on success; after a failure IsRunning() is false and Join() does
  // nothing. Starting again while a thread is held would lose its handle.
  if (pthread_create(&t, nullptr, start, param) == 0) m_hThread = t;
}

void OrbnThread::Join() {
  if (m_hThread != pthread_t()) {
    pthread_join(m_hThread, nullptr);
    // A pthread may be joined only once. Clearing the handle makes the base destructor's Join
    // harmless after that of OrbnLoopThread.
    m_hThread = pthread_t();
  }
}

OrbnThread::~OrbnThread() {
  OrbnTimer timer;
  timer.Start();
  OrbnDebug::Print("ENTERING OrbnThread::~OrbnThread()");
  Join();
  OrbnDebug::Print("RETURNING OrbnThread::~OrbnThread()... elapsed %s", timer.ElapsedTime());
}

bool OrbnThread::Detach() {
  if (m_hThread == pthread_t()) return false;
  pthread_detach(m_hThread);
  m_hThread = pthread_t();
  return true;
}

void OrbnThread::PrintMemory(const char *owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "OrbnThread");
  OrbnDump::Object(prefix, this, sizeof *this);
  OrbnDump::Member(prefix, "m_hThread", &m_hThread, sizeof m_hThread);
}

// ---- OrbnLoopThread ----

OrbnLoopThread::OrbnLoopThread(void *(*function)(void *), void *param, U32 intervalMillisec)
    : m_ThreadDone(false, true),
      m_ThreadDoneResp(false, true),
      m_pFunction(function),
      m_pParam(param),
      m_uIntervalMillisec(intervalMillisec) {
  // Started only now, so the thread never sees members that are not built yet.
  StartThread(&OrbnLoopThread::Entry, this);
}

void *OrbnLoopThread::Entry(void *self) {
  return ThreadStart(static_cast<OrbnLoopThread *>(self));
}

void *OrbnLoopThread::ThreadStart(OrbnLoopThread *self) {
  OrbnSmartTimer trace("OrbnLoopThread::ThreadStart()", 300);
  void *result = nullptr;
  // This sleep cannot be interrupted, so destroying a new object may take up to a second. The 2000
  // ms wait that follows does notice a stop, and then the function is never called.
  usleep(1000000);
  if (WaitForSingleObject(self->m_ThreadDone, 2000) != ORBN_WAIT_OBJECT_0) {
    // The interval runs from the end of one call to the start of the next: with 5000 ms and a call
    // of 200 ms, calls start about 5200 ms apart.
    do {
      result = self->m_pFunction ? self->m_pFunction(self->m_pParam) : nullptr;
    } while (WaitForSingleObject(self->m_ThreadDone, self->m_uIntervalMillisec) !=
             ORBN_WAIT_OBJECT_0);
  }
  self->m_ThreadDoneResp.SetEvent();
  return result;
}

// Must not run on the loop thread itself, for instance from m_pFunction: it would wait for an
// answer that only that thread can give.
OrbnLoopThread::~OrbnLoopThread() {
  OrbnTimer timer;
  timer.Start();
  OrbnDebug::Print("ENTERING OrbnLoopThread::~OrbnLoopThread()");
  m_ThreadDone.SetEvent();
  // Without a thread nobody would ever answer the stop request.
  if (IsRunning()) WaitForSingleObject(m_ThreadDoneResp, ORBN_INFINITE);
  OrbnDebug::Print("RETURNING OrbnLoopThread::~OrbnLoopThread()... elapsed %s",
                   timer.ElapsedTime());
  // Joined before the events go away: the thread may still be leaving SetEvent.
  Join();
}

// The thread works on this object's members, so it must not outlive the object.
bool OrbnLoopThread::Detach() { return false; }

void OrbnLoopThread::PrintMemory(const char *owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "OrbnLoopThread");
  OrbnDump::Object(prefix, this, sizeof *this);
  OrbnThread::PrintMemory(prefix);
  OrbnDump::Member(prefix, "m_ThreadDone", &m_ThreadDone, sizeof m_ThreadDone);
  m_ThreadDone.PrintMemory(prefix);
  OrbnDump::Member(prefix, "m_ThreadDoneResp", &m_ThreadDoneResp, sizeof m_ThreadDoneResp);
  m_ThreadDoneResp.PrintMemory(prefix);
  OrbnDump::MemberP(prefix, "m_pFunction", reinterpret_cast<const void *>(m_pFunction),
                    &m_pFunction, sizeof m_pFunction);
  OrbnDump::MemberP(prefix, "m_pParam", m_pParam, &m_pParam, sizeof m_pParam);
  OrbnDump::MemberU(prefix, "m_uIntervalMillisec", m_uIntervalMillisec, &m_uIntervalMillisec,
                    sizeof m_uIntervalMillisec);
}
