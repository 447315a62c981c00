// The data container over the host object: refresh rule, data-object locks, job threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "VrnCIMDataContainer.h"
#include "XmHost.h"
#include "XmHostImp.h"

namespace {

// The container and the host are both process-wide, so Reset drops them before and after each
// test, container first. A test then starts with neither and has to create what it needs.
class CIMDataContainer : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    VrnCIMDataContainer::DestroyContainer();
    DestroyXmHost();
  }
};

TEST_F(CIMDataContainer, RefreshesOnlyWhenPendingAndUnreferenced) {
  // Later counts are compared with this starting value, so refreshes made by earlier tests in the
  // same process don't matter.
  const U32 before = XmHostImp::GetRefreshCount();
  VrnCIMDataContainer* c = VrnCIMDataContainer::GetContainer(true);
  ASSERT_NE(c, nullptr);
  // Once when the host is created, once by the container itself.
  EXPECT_EQ(XmHostImp::GetRefreshCount(), before + 2);
  EXPECT_EQ(VrnCIMDataContainer::GetContainer(true), c);
  EXPECT_EQ(XmHostImp::GetRefreshCount(), before + 2);

  c->setRefreshPending(true);
  {
    VrnAutoRefCountObjPtr<XmHost> held = c->GetHost();
    ASSERT_FALSE(held.IsEmpty());
    VrnCIMDataContainer::GetContainer(true);
    EXPECT_EQ(XmHostImp::GetRefreshCount(), before + 2);  // someone holds the host
    // Taken while the host is still referenced. Once the reference is dropped on the next line,
    // this lock alone has to hold back the refresh.
    const U64 stamp = c->LockDataObj("A", 0);
    held = static_cast<XmHost*>(nullptr);
    VrnCIMDataContainer::GetContainer(true);
    EXPECT_EQ(XmHostImp::GetRefreshCount(), before + 2);  // a data object is locked
    c->ReleaseDataObj("A", stamp);
  }
  // The two calls that were held back left the request pending, so this one, with no reference and
  // no lock, carries it out: before + 3.
  VrnCIMDataContainer::GetContainer(true);
  EXPECT_EQ(XmHostImp::GetRefreshCount(), before + 3);
}

TEST_F(CIMDataContainer, ContainerWithoutHostIsDiscarded) {
  EXPECT_EQ(VrnCIMDataContainer::GetContainer(false), nullptr);
  VrnAutoDataObjLock lock("A", 0);
  EXPECT_FALSE(lock.IsSuccessful());
}

TEST_F(CIMDataContainer, HostDestroyedElsewhereIsNotHandedOut) {
  VrnCIMDataContainer* c = VrnCIMDataContainer::GetContainer(true);
  ASSERT_NE(c, nullptr);
  DestroyXmHost();
  EXPECT_TRUE(c->GetHost().IsEmpty());
  EXPECT_EQ(VrnCIMDataContainer::GetContainer(false), nullptr);
}

TEST_F(CIMDataContainer, DataObjectLocks) {
  VrnCIMDataContainer* c = VrnCIMDataContainer::GetContainer(true);
  ASSERT_NE(c, nullptr);
  const U64 a = c->LockDataObj("A", 0);
  EXPECT_NE(a, 0u);
  auto t0 = std::chrono::steady_clock::now();
  // A stamp of 0 means refused. The refusal comes only after a wait, and the test checks just its
  // lower bound.
  EXPECT_EQ(c->LockDataObj("A", 0), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));
  const U64 b = c->LockDataObj("B", 0);
  EXPECT_NE(b, 0u);
  EXPECT_EQ(c->LockDataObj("", 0), 0u);  // all: only when nothing is held
  c->ReleaseDataObj("A", a + 1);          // a wrong stamp keeps the lock
  EXPECT_EQ(c->GetImp()->GetDataLockCount(), 2u);
  c->ReleaseDataObj("A", a);
  c->ReleaseDataObj("B", b);
  EXPECT_EQ(c->GetImp()->GetDataLockCount(), 0u);
  const U64 all = c->LockDataObj("", 0);
  EXPECT_NE(all, 0u);
  // Nobody holds C itself; the lock on all objects is what refuses it.
  EXPECT_EQ(c->LockDataObj("C", 0), 0u);
  c->ReleaseDataObj("", all);
  {
    VrnAutoDataObjLock lock("C", 0);
    EXPECT_TRUE(lock.IsSuccessful());
    EXPECT_EQ(c->GetImp()->GetDataLockCount(), 1u);
  }
  EXPECT_EQ(c->GetImp()->GetDataLockCount(), 0u);
}

std::atomic<int> g_ran{0};
// The thread reads the caller's int through the pointer, so that int must outlive every thread
// started with it.
void* Job(void* param) {
  g_ran += *static_cast<int*>(param);
  return nullptr;
}

TEST_F(CIMDataContainer, JobThreadsByName) {
  VrnCIMDataContainer* c = VrnCIMDataContainer::GetContainer(true);
  ASSERT_NE(c, nullptr);
  int one = 1;
  g_ran = 0;
  EXPECT_TRUE(c->CreateJobThread("t", Job, &one));
  EXPECT_FALSE(c->CreateJobThread("t", Job, &one));
  EXPECT_TRUE(c->CreateJobThread("u", Job, &one));
  EXPECT_TRUE(c->DeleteJobThread("t", false));
  EXPECT_FALSE(c->DeleteJobThread("t", false));
  EXPECT_EQ(c->GetImp()->GetJobThreadCount(), 1u);
  c->DeleteAllJobThreads();
  EXPECT_EQ(c->GetImp()->GetJobThreadCount(), 0u);
  // One run each from "t" and "u"; the refused second "t" added nothing. The sum is read only
  // after DeleteAllJobThreads, when both jobs must have run.
  EXPECT_EQ(g_ran, 2);
}

}  // namespace
