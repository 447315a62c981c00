/*
 * Checks the counter, the one-shot thread and the loop thread, mostly through what their
 * destructors do. The start functions report through the pointer they are given or through a
 * global, and each test reads the result after the thread object's scope has closed. The loop
 * tests measure time, because the delay before the first call and the gap between calls are part
 * of the behaviour.
 */
#include "OrbnThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

TEST(OrbnCounter, CountsAndWraps) {
  OrbnCounter c(0);
  EXPECT_EQ(c.Increment(), 1u);
  EXPECT_EQ(c.Decrement(), 0u);
  // The count is 32 bits unsigned: one below 0 is 4294967295.
  EXPECT_EQ(c.Decrement(), 4294967295u);
  EXPECT_EQ(c.GetCount(), 4294967295u);

  OrbnCounter shared(0);
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < 5000; ++k) shared.Increment();
    });
  for (auto &t : ts) t.join();
  EXPECT_EQ(shared.GetCount(), 20000u);
}

// Writes the address it got into the object at that address, so a slot that holds its own address
// proves the parameter arrived.
void *recordArg(void *arg) {
  static std::mutex m;
  std::lock_guard<std::mutex> g(m);
  *static_cast<std::atomic<void *> *>(arg) = arg;
  return nullptr;
}

std::atomic<void *> g_seen{nullptr};
void *recordSelf(void *arg) {
  g_seen = arg;
  return nullptr;
}

TEST(OrbnThread, RunsTheStartFunctionAndJoins) {
  std::atomic<void *> slot{nullptr};
  { OrbnThread t(&recordArg, &slot); }
  EXPECT_EQ(slot.load(), &slot) << "the destructor joined after the run";

  void *self = nullptr;
  {
    OrbnThread t(&recordSelf, nullptr);
    self = &t;
  }
  EXPECT_EQ(g_seen.load(), self) << "no parameter: the thread gets the object";
}

std::promise<void> *g_gate = nullptr;
void *waitAtGate(void *done) {
  g_gate->get_future().wait();
  static_cast<std::promise<void> *>(done)->set_value();
  return nullptr;
}

TEST(OrbnThread, DetachedThreadIsNotJoined) {
  // The gate opens only after the thread object is gone, so a destructor that joined would hang.
  // Both promises are locals used by the detached thread, hence the final wait on done.
  std::promise<void> gate, done;
  g_gate = &gate;
  auto t0 = Clock::now();
  {
    OrbnThread t(&waitAtGate, &done);
    EXPECT_TRUE(t.Detach());
    EXPECT_FALSE(t.Detach());
  }
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
  gate.set_value();
  done.get_future().wait();
}

struct Calls {
  std::mutex m;
  std::vector<Clock::time_point> at;
};

void *recordCall(void *p) {
  auto *c = static_cast<Calls *>(p);
  std::lock_guard<std::mutex> g(c->m);
  c->at.push_back(Clock::now());
  return nullptr;
}

TEST(OrbnLoopThread, StopDuringTheInitialSleep) {
  Calls calls;
  auto t0 = Clock::now();
  {
    // Destroyed right after it starts: the destructor waits about a second for the thread, which
    // then ends without making a call.
    OrbnLoopThread loop(&recordCall, &calls, 100);
    EXPECT_FALSE(loop.Detach());
  }
  auto took = Clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(900)) << "waits for the thread's first look";
  EXPECT_LT(took, std::chrono::seconds(2)) << "the first wait sees the stop at once";
  EXPECT_TRUE(calls.at.empty());
}

TEST(OrbnLoopThread, CallsPeriodicallyAfterTheStartDelay) {
  Calls calls;
  auto t0 = Clock::now();
  {
    OrbnLoopThread loop(&recordCall, &calls, 100);
    // The first call comes about 3 s after the start, which leaves some 650 ms for calls 100 ms
    // apart; asking for just three allows for delays.
    std::this_thread::sleep_for(std::chrono::milliseconds(3650));
  }
  std::lock_guard<std::mutex> g(calls.m);
  ASSERT_GE(calls.at.size(), 3u);
  EXPECT_GE(calls.at[0] - t0, std::chrono::milliseconds(2900));
  for (size_t i = 1; i < calls.at.size(); ++i) {
    auto gap = calls.at[i] - calls.at[i - 1];
    EXPECT_GE(gap, std::chrono::milliseconds(95));
    EXPECT_LT(gap, std::chrono::milliseconds(600));
  }
}

}  // namespace
