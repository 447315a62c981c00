/*
 * Checks the locks, events and wait functions by making threads compete for them, then the text
 * that an object dump writes to the log. A mutex lets its owner lock again, so a refusal can only
 * be seen from a second thread: Holder keeps a lock on one, and onOtherThread runs a single call
 * on one. Promises fix the order of steps between threads. Time limits are loose upward, so that a
 * busy machine does not fail a test, and tight where a wait must not end early.
 */
#include "OrbnSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "OrbnDebug.h"
#include "log_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Runs fn on another thread and waits for its result.
template <typename F>
auto onOtherThread(F fn) -> decltype(fn()) {
  // The async policy matters: a deferred call would run inside get() on the calling thread, where
  // the owner's nested lock succeeds and the test would prove nothing.
  return std::async(std::launch::async, fn).get();
}

// Holds a lock on another thread until released.
class Holder {
 public:
  // The constructor returns only after the new thread has the lock, so a test can count on
  // contention from its next line. The same thread also unlocks, since a non-owner's Unlock is
  // refused.
  explicit Holder(CSyncObject &obj) : thread_([this, &obj] {
      obj.Lock(ORBN_INFINITE);
      locked_.set_value();
      release_.get_future().wait();
      obj.Unlock();
    }) {
    locked_.get_future().wait();
  }
  // May be called early and again by the destructor: after the join the thread is no longer
  // joinable, so the promise is not set a second time, which would throw.
  void Release() {
    if (thread_.joinable()) {
      release_.set_value();
      thread_.join();
    }
  }
  ~Holder() { Release(); }

 private:
  // Members are built in this order. The promises must come before thread_, whose function uses
  // them as soon as it starts.
  std::promise<void> locked_, release_;
  std::thread thread_;
};

TEST(CMutex, OwnerNestsAndOnlyTheLastUnlockFrees) {
  CMutex m;
  EXPECT_TRUE(m.Lock(ORBN_INFINITE));
  EXPECT_TRUE(m.Lock(ORBN_INFINITE));
  EXPECT_TRUE(m.Lock(ORBN_INFINITE));
  EXPECT_EQ(m.LockCount(), 3u);
  auto t = Clock::now();
  EXPECT_TRUE(m.Lock(500)) << "the owner gets a timed lock at once";
  EXPECT_LT(msSince(t), 100);
  EXPECT_EQ(m.LockCount(), 4u);
  // Four levels are held by now, so three calls give false and the fourth, which frees the mutex,
  // gives true.
  EXPECT_FALSE(m.Unlock());
  EXPECT_FALSE(m.Unlock());
  EXPECT_FALSE(m.Unlock());
  EXPECT_TRUE(m.IsLocked());
  EXPECT_TRUE(m.Unlock());
  EXPECT_FALSE(m.IsLocked());
  EXPECT_FALSE(m.Unlock()) << "a free lock has no owner to release";
}

TEST(CMutex, TimedWaitsAgainstAnotherHolder) {
  CMutex m;
  EXPECT_TRUE(m.Lock(0));
  EXPECT_TRUE(m.Unlock());

  Holder h(m);
  EXPECT_TRUE(m.IsLocked());
  EXPECT_FALSE(m.Unlock()) << "a non-owner cannot release";
  EXPECT_TRUE(m.IsLocked());

  auto t = Clock::now();
  EXPECT_FALSE(m.Lock(0));
  EXPECT_LT(msSince(t), 50) << "Lock(0) does not sleep";

  t = Clock::now();
  // Both bounds count: the wait may not give up before its 10 ms, nor go on until the holder lets
  // go, which happens only further down.
  EXPECT_FALSE(m.Lock(10));
  long took = msSince(t);
  EXPECT_GE(took, 10);
  EXPECT_LT(took, 2000);

  h.Release();
  // The refused waiter left the queue, so a later timed waiter is served.
  EXPECT_TRUE(onOtherThread([&] {
    bool ok = m.Lock(50);
    if (ok) m.Unlock();
    return ok;
  }));
  EXPECT_TRUE(m.Lock(5));
  EXPECT_TRUE(m.Unlock());
}

TEST(CMutex, TimedWaiterGetsTheLockWhenReleasedInTime) {
  CMutex m;
  std::thread holder;
  std::promise<void> locked;
  holder = std::thread([&] {
    m.Lock(ORBN_INFINITE);
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    m.Unlock();
  });
  locked.get_future().wait();
  // The holder lets go after about 30 ms, far inside the 5000 ms allowed, so a false here means a
  // missed wake-up and not a short limit.
  EXPECT_TRUE(m.Lock(5000));
  EXPECT_TRUE(m.Unlock());
  holder.join();
}

TEST(CMutex, CInterface) {
  // Null handles are accepted: lock and unlock answer 0, and delete does nothing that the test
  // could trip over.
  EXPECT_EQ(cmutex_lock(nullptr, 0), 0);
  EXPECT_EQ(cmutex_unlock(nullptr), 0);
  delete_cmutex(nullptr);
  // The named and the unnamed mutex must behave alike. The result follows Unlock of the class: 0
  // while a level is still held, 1 when the last one goes.
  for (cmutex *m : {new_cmutex(), new_named_cmutex(const_cast<char *>("shared"))}) {
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(cmutex_lock(m, ORBN_INFINITE), 1);
    EXPECT_EQ(cmutex_lock(m, 0), 1);
    EXPECT_EQ(onOtherThread([&] { return cmutex_lock(m, 3); }), 0);
    EXPECT_EQ(cmutex_unlock(m), 0);
    EXPECT_EQ(cmutex_unlock(m), 1);
    delete_cmutex(m);
  }
}

TEST(CMutex, TimedWaitersAreServedInArrivalOrder) {
  CMutex m;
  std::vector<int> order;
  std::mutex orderLock;
  std::vector<std::thread> waiters;
  {
    Holder h(m);
    for (int i = 0; i < 3; ++i) {
      // The index is captured by value because the loop changes it while the thread runs. Each
      // waiter holds the mutex for 5 ms after noting its number, so the next ones are still queued
      // when it lets go.
      waiters.emplace_back([&, i] {
        if (m.Lock(5000)) {
          {
            std::lock_guard<std::mutex> g(orderLock);
            order.push_back(i);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          m.Unlock();
        }
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // queue up in turn
    }
  }
  // The join comes after the block, whose end releases the Holder. Joining inside it would leave
  // the waiters blocked until their 5000 ms ran out.
  for (auto &w : waiters) w.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(CCriticalSection, AlwaysWaits) {
  CCriticalSection cs;
  std::promise<void> locked;
  std::atomic<bool> released{false};
  std::thread holder([&] {
    cs.Lock();
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Set before Unlock, so the main thread must find it true once its own Lock(0) returns; a lock
    // that honoured the zero timeout would come back earlier.
    released = true;
    cs.Unlock();
  });
  locked.get_future().wait();
  EXPECT_TRUE(cs.Lock(0)) << "Lock(0) waits until the holder lets go";
  EXPECT_TRUE(released);
  EXPECT_TRUE(cs.Lock(0));
  EXPECT_FALSE(cs.Unlock());
  EXPECT_TRUE(cs.Unlock());
  holder.join();
}

// The first constructor argument sets the starting signal, the second chooses manual reset. A wait
// does not use up the signal here, so repeated waits pass on any thread until ResetEvent.
TEST(CEvent, ManualResetLetsEveryoneThroughUntilReset) {
  CEvent e(false, true);
  EXPECT_FALSE(e.Lock(0));
  EXPECT_TRUE(e.SetEvent());
  EXPECT_TRUE(e.Lock(0));
  EXPECT_TRUE(e.Lock(0));
  EXPECT_TRUE(onOtherThread([&] { return e.Lock(0); }));
  EXPECT_FALSE(e.Unlock()) << "manual-reset events have nothing to release";
  EXPECT_TRUE(e.ResetEvent());
  EXPECT_FALSE(e.Lock(0));
}

// A successful Lock takes the signal and makes the caller the owner. The owner's Unlock sets the
// signal again, which is why another thread can then lock it. ResetEvent is refused with false and
// leaves the signal as it was.
TEST(CEvent, AutoResetLetsOneThrough) {
  CEvent e(true, false);
  EXPECT_FALSE(e.ResetEvent());
  EXPECT_TRUE(e.Lock(0));
  EXPECT_TRUE(e.IsLocked());
  EXPECT_FALSE(e.Lock(0));
  EXPECT_FALSE(onOtherThread([&] { return e.Unlock(); })) << "only the owner releases";
  EXPECT_TRUE(e.Unlock());
  EXPECT_FALSE(e.IsLocked());
  EXPECT_TRUE(onOtherThread([&] { return e.Lock(0); }));
}

TEST(CEvent, TimedWaitTimesOutOrWakesOnSet) {
  CEvent e(false, false);
  auto t = Clock::now();
  EXPECT_FALSE(e.Lock(250));
  long took = msSince(t);
  // The lower bound is 5 ms under the requested 250 to allow for clock rounding.
  EXPECT_GE(took, 245);
  EXPECT_LT(took, 3000);

  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    e.SetEvent();
  });
  t = Clock::now();
  EXPECT_TRUE(e.Lock(5000));
  EXPECT_LT(msSince(t), 4000);
  setter.join();
  EXPECT_FALSE(e.Lock(0)) << "the waiter consumed the signal";
}

// A pulse frees threads already waiting and leaves no signal for later ones. The loop gives up
// after 2000 pulses, about 4 s, and the waiter's own 10 s limit then lets the join finish, so a
// failure shows as a count of 0 and not as a hang.
TEST(CEvent, PulseReleasesCurrentWaitersOnly) {
  for (bool manual : {true, false}) {
    CEvent e(false, manual);
    std::atomic<int> woken{0};
    std::thread waiter([&] {
      if (e.Lock(10000)) ++woken;
    });
    // Pulse until the waiter is released (it may not be waiting yet on the first pulses).
    for (int i = 0; i < 2000 && woken == 0; ++i) {
      e.PulseEvent();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    waiter.join();
    EXPECT_EQ(woken, 1) << "manual " << manual;
    EXPECT_FALSE(e.Lock(0)) << "the event is clear after a pulse, manual " << manual;
  }
}

TEST(CSingleLock, HoldsForItsScope) {
  CMutex m;
  {
    CSingleLock lock(&m, true);
    EXPECT_TRUE(lock.IsLocked());
    // The mutex itself would let its owner nest; the refusal comes from the CSingleLock, which
    // holds one level at most.
    EXPECT_FALSE(lock.Lock(0)) << "a holder takes its object once";
    EXPECT_TRUE(onOtherThread([&] { return m.IsLocked(); }));
  }
  EXPECT_FALSE(m.IsLocked());

  CSingleLock idle(&m);
  EXPECT_FALSE(idle.IsLocked());
  EXPECT_TRUE(idle.Unlock()) << "holding nothing counts as released";
  {
    Holder h(m);
    // The other thread keeps the mutex for this whole block, so the constructor must return
    // without the lock; waiting without end would hang the test. IsLocked is still true because it
    // asks the mutex and not this holder.
    CSingleLock tryNow(&m, true);
    EXPECT_TRUE(tryNow.IsLocked()) << "reports the object's own state";
    EXPECT_FALSE(tryNow.Lock(0));
  }
}

TEST(CSingleLock, ReleasesOnlyItsOwnLevelOfANestedMutex) {
  CMutex m;
  ASSERT_TRUE(m.Lock(ORBN_INFINITE));
  {
    CSingleLock inner(&m, true);
    EXPECT_EQ(m.LockCount(), 2u);
    EXPECT_TRUE(inner.Unlock());
    EXPECT_EQ(m.LockCount(), 1u);
  }
  // Unlock already gave back the inner level. A destructor that released once more would drop the
  // count from 1 to 0.
  EXPECT_EQ(m.LockCount(), 1u) << "the holder's end must not free the outer level";
  EXPECT_EQ(onOtherThread([&] { return m.Lock(0); }), false);
  EXPECT_TRUE(m.Unlock());
}

// Results are numbers: 0 for taken, 258 for timed out, 255 for failed. An exception from Lock is
// turned into 255 and does not reach the caller.
TEST(WaitFunctions, SingleObject) {
  CMutex m;
  EXPECT_EQ(WaitForSingleObject(m, 0), 0u);
  EXPECT_EQ(onOtherThread([&] { return WaitForSingleObject(m, 0); }), 258u);
  EXPECT_TRUE(ReleaseMutex(m));

  struct Throwing : CSyncObject {
    bool Lock(U32) override { throw 1; }
    bool Unlock() override { return true; }
  } bad;
  EXPECT_EQ(WaitForSingleObject(bad, 5), 255u);
}

// With the third argument true the call needs every object; otherwise it takes one and returns its
// index, so 1 means b while a is held elsewhere. Whatever a successful wait took stays locked and
// must be unlocked by the caller. A count of zero fails with 255.
TEST(WaitFunctions, MultipleObjects) {
  CMutex a, b;
  void *handles[] = {a, b};
  {
    Holder hb(b);
    auto t = Clock::now();
    EXPECT_EQ(WaitForMultipleObjects(2, handles, true, 20), 258u);
    EXPECT_GE(msSince(t), 15);
    EXPECT_FALSE(a.IsLocked()) << "the first object is given back after each pass";
    EXPECT_EQ(WaitForMultipleObjects(2, handles, false, 0), 0u) << "any: the free one";
    EXPECT_TRUE(a.Unlock());
  }
  {
    Holder ha(a);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, false, 5), 1u);
    EXPECT_TRUE(b.Unlock());
  }
  EXPECT_EQ(WaitForMultipleObjects(2, handles, true, 0), 0u);
  EXPECT_TRUE(a.IsLocked());
  EXPECT_TRUE(b.IsLocked());
  a.Unlock();
  b.Unlock();
  EXPECT_EQ(WaitForMultipleObjects(0, handles, false, 5), 255u);
}

}  // namespace

namespace {

TEST(ObjectDumps, NestedPrefixesAndMemberLines) {
  zvtest_utils::DebugLog log;
  log.SetMask("1");
  CCriticalSection cs;
  // Locked first so that the dump shows a count of 1.
  cs.Lock();
  cs.PrintMemory("Owner");
  cs.Unlock();
  std::string text = std::regex_replace(log.NewTextWithoutStamps(),
                                        std::regex("CIM Provider [0-9]+: "), "");
  // Addresses vary; the end address is the low 32 bits of start plus size. Each dump
  // line carries its own CR LF before the one the log adds.
  text = std::regex_replace(text, std::regex(R"(\[0x[0-9a-f]+ - 0x[0-9a-f]+\])"), "[A - E]");
  EXPECT_EQ(text,
            "Owner::CCriticalSection at address[A - E]\r\n\r\n"
            "Owner::CCriticalSection::CMutex at address[A - E]\r\n\r\n"
            "Owner::CCriticalSection::CMutex::CSyncObject at address[A - E]\r\n\r\n"
            "Owner::CCriticalSection::CMutex.m_uLockCount(1) at address[A - E].\r\n\r\n"
            "Owner::CCriticalSection::CMutex.m_trylockQueue at address[A - E].\r\n\r\n"
            "Owner::CCriticalSection::CMutex.m_accessMutex at address[A - E].\r\n\r\n"
            "Owner::CCriticalSection::CMutex.m_mutex at address[A - E].\r\n\r\n");

  OrbnDump::MemberS("P", "name", "v", &cs, 16);
  EXPECT_EQ(std::regex_replace(
                std::regex_replace(log.NewTextWithoutStamps(), std::regex("CIM Provider [0-9]+: "), ""),
                std::regex(R"(\[0x[0-9a-f]+ - 0x[0-9a-f]+\])"), "[A - E]"),
            "P.name(\"v\") at address[A - E].\r\n");
  // The addresses were masked above, so this checks one real range against the object's own start
  // and size.
  char buf[64];
  snprintf(buf, sizeof buf, "[%p - 0x%x]", static_cast<void *>(&cs),
           unsigned(uintptr_t(&cs) + sizeof cs));
  cs.PrintMemory("X");
  EXPECT_NE(log.NewRaw().find(std::string("X::CCriticalSection at address") + buf + "\r\n\r\n"),
            std::string::npos);
}

}  // namespace
