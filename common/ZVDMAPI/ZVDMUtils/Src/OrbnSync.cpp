/*
 * Builds owned, nestable locks, events, scoped holders and wait functions out of pthread mutexes
 * and condition variables. The scoped holder and the wait functions reach a mutex or an event
 * through the Lock and Unlock of their common base. In a mutex, m_mutex is what threads wait for,
 * while m_accessMutex guards the owner, count and queue for short moments. An event keeps its
 * state under one mutex and lets its waiters sleep on a condition variable. Unlock checks the
 * recorded owner, so it must come from the thread that took the object.
 */
#include "OrbnSync.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <new>

#include "OrbnDebug.h"

namespace {
const pthread_t kNoThread = pthread_t();

// An unset owner matches no thread, so a free lock is owned by nobody.
bool same_thread(pthread_t a, pthread_t b) { return a != kNoThread && pthread_equal(a, b); }

class Guard {
 public:
  explicit Guard(pthread_mutex_t &m) : m_(m) { pthread_mutex_lock(&m_); }
  ~Guard() { pthread_mutex_unlock(&m_); }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;

 private:
  pthread_mutex_t &m_;
};
}  // namespace

// ---- CSyncObject ----

void CSyncObject::PrintMemory(const char *owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "CSyncObject");
  OrbnDump::Object(prefix, this, sizeof *this);
}

// Probes by really taking the object for a moment. CMutex and CEvent override this and read their
// owner field instead.
bool CSyncObject::IsLocked() {
  if (!Lock(0)) return true;
  Unlock();
  return false;
}

// ---- CMutex ----

CMutex::CMutex() { init(false); }

CMutex::CMutex(char *) { init(true); }

// Both mutexes get the same attributes. Unless shared, they have the default type, which need not
// let its holder lock again, so Lock checks the owner before it touches m_mutex.
void CMutex::init(bool shared) {
  m_uLockCount = 0;
  m_owner = kNoThread;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  if (shared) {
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  }
  pthread_mutex_init(&m_accessMutex, &attr);
  pthread_mutex_init(&m_mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

// No thread may hold the lock or wait for it here: destroying a locked pthread mutex is undefined.
CMutex::~CMutex() {
  pthread_mutex_destroy(&m_mutex);
  pthread_mutex_destroy(&m_accessMutex);
}

void CMutex::_enter_queue() {
  Guard g(m_accessMutex);
  m_trylockQueue.push_back(pthread_self());
}

void CMutex::_exit_queue() {
  Guard g(m_accessMutex);
  pthread_t self = pthread_self();
  m_trylockQueue.remove_if([self](pthread_t t) { return pthread_equal(t, self) != 0; });
}

bool CMutex::_is_fist_in_queue() {
  Guard g(m_accessMutex);
  return !m_trylockQueue.empty() && pthread_equal(m_trylockQueue.front(), pthread_self());
}

bool CMutex::_is_owner() {
  Guard g(m_accessMutex);
  return same_thread(m_owner, pthread_self());
}

// Does the bookkeeping only: for a first level the caller must already hold m_mutex. Refuses while
// another thread is recorded as owner.
bool CMutex::_lock() {
  Guard g(m_accessMutex);
  pthread_t self = pthread_self();
  if (m_owner != kNoThread && !pthread_equal(m_owner, self)) return false;
  m_owner = self;
  ++m_uLockCount;
  return true;
}

// After two Locks the count is 2: the first Unlock makes it 1 and returns false, the second makes
// it 0, frees m_mutex and returns true. A thread that is not the owner also gets false, but
// changes nothing.
bool CMutex::_unlock() {
  Guard g(m_accessMutex);
  if (!same_thread(m_owner, pthread_self())) return false;
  if (--m_uLockCount != 0) return false;
  // Cleared before the access lock is let go, so a thread woken on m_mutex finds it free.
  int rc = pthread_mutex_unlock(&m_mutex);
  m_owner = kNoThread;
  return rc == 0;
}

// The owner just adds a level and never waits. The queue orders timed waits among themselves; a
// wait without limit goes straight to m_mutex and may overtake them.
bool CMutex::Lock(U32 ms) {
  if (_is_owner()) return _lock();
  if (ms == ORBN_INFINITE) {
    if (pthread_mutex_lock(&m_mutex) != 0) return false;
    return _lock();
  }
  // Timed waits: a budget of 1-ms sleeps; only the head of the queue tries the lock.
  _enter_queue();
  // Lock(0) tries without sleeping, and Lock(2) gives up after two sleeps. Time spent behind
  // others in the queue uses up the budget too.
  U32 budget = ms;
  int rc = EBUSY;
  if (_is_fist_in_queue()) {
    rc = pthread_mutex_trylock(&m_mutex);
    if (rc != 0 && rc != EBUSY) {
      // Every way out after _enter_queue must leave the queue, or the stale head would keep all
      // timed waiters behind it from trying.
      _exit_queue();
      return false;
    }
  }
  while (rc != 0) {
    if (_is_fist_in_queue()) {
      rc = pthread_mutex_trylock(&m_mutex);
      if (rc == 0) break;
    } else {
      rc = EBUSY;
    }
    if (budget == 0) {
      _exit_queue();
      return false;
    }
    --budget;
    usleep(1000);
    // A code other than EBUSY is a real failure that more waiting would not cure.
    if (rc != EBUSY) {
      _exit_queue();
      return false;
    }
  }
  _lock();
  _exit_queue();
  return true;
}

bool CMutex::Unlock() { return _unlock(); }

bool CMutex::IsLocked() {
  Guard g(m_accessMutex);
  return m_owner != kNoThread;
}

bool CMutex::IsOwnedByCaller() { return _is_owner(); }

U32 CMutex::LockCount() {
  Guard g(m_accessMutex);
  return m_uLockCount;
}

void CMutex::PrintMemory(const char *owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "CMutex");
  OrbnDump::Object(prefix, this, sizeof *this);
  // The qualified name matters: a plain PrintMemory call is virtual and would come back here
  // without end.
  CSyncObject::PrintMemory(prefix);
  OrbnDump::MemberU(prefix, "m_uLockCount", m_uLockCount, &m_uLockCount, sizeof m_uLockCount);
  OrbnDump::Member(prefix, "m_trylockQueue", &m_trylockQueue, sizeof m_trylockQueue);
  OrbnDump::Member(prefix, "m_accessMutex", &m_accessMutex, sizeof m_accessMutex);
  OrbnDump::Member(prefix, "m_mutex", &m_mutex, sizeof m_mutex);
}

bool ReleaseMutex(CMutex &m) { return m.Unlock(); }

// ---- C interface ----

extern "C" {
cmutex *new_cmutex(void) { return new (std::nothrow) CMutex(); }
cmutex *new_named_cmutex(char *name) { return new (std::nothrow) CMutex(name); }
void delete_cmutex(cmutex *m) { delete static_cast<CMutex *>(m); }
// 0 stands for a null handle as well as for a lock not obtained.
int cmutex_lock(cmutex *m, U32 ms) { return m ? static_cast<CMutex *>(m)->Lock(ms) : 0; }
// 0 also comes back when only an inner level was released.
int cmutex_unlock(cmutex *m) { return m ? static_cast<CMutex *>(m)->Unlock() : 0; }
}

// ---- CCriticalSection ----

bool CCriticalSection::Lock(U32) { return CMutex::Lock(ORBN_INFINITE); }

bool CCriticalSection::Unlock() { return CMutex::Unlock(); }

void CCriticalSection::PrintMemory(const char *owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "CCriticalSection");
  OrbnDump::Object(prefix, this, sizeof *this);
  CMutex::PrintMemory(prefix);
}

// ---- CEvent ----

CEvent::CEvent(bool initiallySignalled, bool manualReset)
    : m_ownerThread(kNoThread),
      m_bSignalled(initiallySignalled),
      m_bManualReset(manualReset),
      m_uGeneration(0),
      m_uWaiters(0),
      m_uPulses(0) {
  pthread_mutex_init(&m_mutex, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Deadlines on the monotonic clock: a change of the wall clock does not stretch a wait.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&m_cond, &attr);
  pthread_condattr_destroy(&attr);
}

CEvent::~CEvent() {
  pthread_cond_destroy(&m_cond);
  pthread_mutex_destroy(&m_mutex);
}

// Called with m_mutex held; consumes the signal of an auto-reset event.
bool CEvent::wait_satisfied(U64 generation) {
  // A manual-reset signal is not consumed. The changed generation lets through waiters whose pulse
  // has already been cleared: one that began at generation 4 passes once it is 5.
  if (m_bManualReset) return m_bSignalled || m_uGeneration != generation;
  if (m_bSignalled) {
    m_bSignalled = false;
    return true;
  }
  if (m_uPulses > 0) {
    --m_uPulses;
    return true;
  }
  return false;
}

bool CEvent::Lock(U32 ms) {
  Guard g(m_mutex);
  if (m_bSignalled) {
    if (!m_bManualReset) m_bSignalled = false;
  } else {
    timespec deadline;
    if (ms != ORBN_INFINITE) {
      clock_gettime(CLOCK_MONOTONIC, &deadline);
      deadline.tv_sec += ms / 1000;
      // Carries into the seconds, as tv_nsec must stay below 1000000000: 2500 ms from 10 s
      // 700000000 ns gives 12 s 1200000000 ns, hence 13 s 200000000 ns.
      deadline.tv_nsec += long(ms % 1000) * 1000000L;
      if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
      }
    }
    const U64 generation = m_uGeneration;
    ++m_uWaiters;
    bool ok = false;
    for (;;) {
      int rc = ms == ORBN_INFINITE ? pthread_cond_wait(&m_cond, &m_mutex)
                                   : pthread_cond_timedwait(&m_cond, &m_mutex, &deadline);
      // A wake-up counts only when the event was really set; spurious ones wait again.
      if (wait_satisfied(generation)) {
        ok = true;
        break;
      }
      // Checked after the signal, so an event set just as the wait times out still counts as
      // success.
      if (rc != 0) break;
    }
    --m_uWaiters;
    // Pulses left over when the last waiter goes must not release a thread that starts waiting
    // later.
    if (m_uWaiters == 0) m_uPulses = 0;
    if (!ok) return false;
  }
  m_ownerThread = pthread_self();
  return true;
}

// Gives an auto-reset event back by signalling it again, which lets the next waiter in. Only the
// thread that took it last can do so.
bool CEvent::Unlock() {
  if (m_bManualReset) return false;
  Guard g(m_mutex);
  if (!same_thread(m_ownerThread, pthread_self())) return false;
  m_ownerThread = kNoThread;
  m_bSignalled = true;
  ++m_uGeneration;
  pthread_cond_signal(&m_cond);
  return true;
}

// The signal is a flag, not a count: two sets before any waiter runs release one waiter of an
// auto-reset event. Without waiters it stays set for the next Lock.
bool CEvent::SetEvent() {
  Guard g(m_mutex);
  m_bSignalled = true;
  ++m_uGeneration;
  if (m_bManualReset)
    pthread_cond_broadcast(&m_cond);
  else
    pthread_cond_signal(&m_cond);
  return true;
}

bool CEvent::ResetEvent() {
  if (!m_bManualReset) return false;
  Guard g(m_mutex);
  m_bSignalled = false;
  return true;
}

// Releases only threads already waiting. With two waiters of an auto-reset event that have not run
// yet, two pulses are kept and a third is dropped.
bool CEvent::PulseEvent() {
  Guard g(m_mutex);
  ++m_uGeneration;
  if (m_bManualReset) {
    pthread_cond_broadcast(&m_cond);
  } else if (m_uWaiters > m_uPulses) {
    // One waiter is released even though the event is clear again when it wakes.
    ++m_uPulses;
    pthread_cond_signal(&m_cond);
  }
  m_bSignalled = false;
  return true;
}

// Tells whether a taker is recorded, not whether the event is signalled.
bool CEvent::IsLocked() {
  Guard g(m_mutex);
  return m_ownerThread != kNoThread;
}

void CEvent::PrintMemory(const char *owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "CEvent");
  OrbnDump::Object(prefix, this, sizeof *this);
  CSyncObject::PrintMemory(prefix);
  OrbnDump::MemberD(prefix, "m_bManualReset", m_bManualReset, &m_bManualReset,
                    sizeof m_bManualReset);
  OrbnDump::Member(prefix, "m_mutex", &m_mutex, sizeof m_mutex);
  OrbnDump::Member(prefix, "m_cond", &m_cond, sizeof m_cond);
  OrbnDump::Member(prefix, "m_ownerThread", &m_ownerThread, sizeof m_ownerThread);
  OrbnDump::MemberD(prefix, "m_bSignalled", m_bSignalled, &m_bSignalled, sizeof m_bSignalled);
}

bool SetEvent(CEvent &e) { return e.SetEvent(); }
bool ResetEvent(CEvent &e) { return e.ResetEvent(); }

// ---- CSingleLock ----

CSingleLock::CSingleLock(CSyncObject *obj, bool lockNow) : m_pObject(obj), m_bLockedObj(false) {
  // A single try that may fail, except that a CCriticalSection ignores the 0 and blocks.
  if (lockNow) Lock(0);
}

CSingleLock::~CSingleLock() {
  if (m_bLockedObj) Unlock();
}

// A holder takes at most one level; a second call returns false and leaves the first level held.
bool CSingleLock::Lock(U32 ms) {
  if (m_bLockedObj || !m_pObject) return false;
  m_bLockedObj = m_pObject->Lock(ms);
  return m_bLockedObj;
}

bool CSingleLock::Unlock() {
  if (m_bLockedObj) {
    // A CMutex answers false for an inner level although it was released; this holder
    // gave up its own level whenever its thread was the owner.
    CMutex *mutex = dynamic_cast<CMutex *>(m_pObject);
    if (mutex && mutex->IsOwnedByCaller()) {
      mutex->Unlock();
      m_bLockedObj = false;
    } else {
      m_bLockedObj = !m_pObject->Unlock();
    }
  }
  return !m_bLockedObj;
}

// True may also mean that another holder or thread has the object.
bool CSingleLock::IsLocked() {
  if (m_bLockedObj) return true;
  return m_pObject ? m_pObject->IsLocked() : false;
}

void CSingleLock::PrintMemory(const char *owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "CSingleLock");
  OrbnDump::Object(prefix, this, sizeof *this);
  OrbnDump::MemberP(prefix, "m_pObject", m_pObject, &m_pObject, sizeof m_pObject);
  if (m_pObject) m_pObject->PrintMemory(prefix);
  OrbnDump::MemberD(prefix, "m_bLockedObj", m_bLockedObj, &m_bLockedObj, sizeof m_bLockedObj);
}

// ---- wait functions ----

U32 WaitForSingleObject(void *handle, U32 ms) {
  if (!handle) return ORBN_WAIT_FAILED;
  try {
    // The cast undoes CSyncObject's operator void*, so the handle must be that very address. Any
    // Lock that returns false is reported as a time-out.
    return static_cast<CSyncObject *>(handle)->Lock(ms) ? ORBN_WAIT_OBJECT_0 : ORBN_WAIT_TIMEOUT;
  } catch (...) {
    return ORBN_WAIT_FAILED;
  }
}

U32 WaitForMultipleObjects(U32 count, void *const *handles, bool waitAll, U32 ms) {
  if (count == 0 || !handles) return ORBN_WAIT_FAILED;
  bool *acquired = new (std::nothrow) bool[count]();
  if (!acquired) return ORBN_WAIT_NO_MEMORY;
  U32 result = ORBN_WAIT_TIMEOUT;
  for (;;) {
    bool all = true;
    bool done = false;
    for (U32 i = 0; i < count; ++i) {
      acquired[i] = WaitForSingleObject(handles[i], 0) == ORBN_WAIT_OBJECT_0;
      // Waiting for any object stops at the lowest index obtained, so later objects stay
      // untouched.
      if (!waitAll && acquired[i]) {
        result = i;
        done = true;
        break;
      }
      all = all && acquired[i];
    }
    if (done) break;
    if (waitAll) {
      if (all) {
        result = ORBN_WAIT_OBJECT_0;
        break;
      }
      // Gives back a partial set before sleeping, so other threads can use those objects
      // meanwhile.
      for (U32 i = 0; i < count; ++i) {
        if (acquired[i]) {
          static_cast<CSyncObject *>(handles[i])->Unlock();
          acquired[i] = false;
        }
      }
    }
    if (ms != ORBN_INFINITE) {
      // Counts passes, not clock time: ms = 5 makes five passes with four sleeps between them.
      if (ms == 0 || --ms == 0) break;
    }
    usleep(1000);
  }
  delete[] acquired;
  return result;
}
