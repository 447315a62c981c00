// Semaphore primitives, the key fold and the diagnostic lock across processes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "adapter_helpers.h"
#include "zvmapi_adapter.h"
#include "test_root.h"
#include "zv_boards.h"
#include "zv_family.h"
#include "zv_refresh_pass.h"
#include "zvmapi_instance.h"
#include "zvmapi_lock.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvos.h"
#include "zvsim/session.h"

namespace {

using zvmtest::HoldProgram;
using zvmtest::inChild;

// A native 867xx function: managed while running, no device file.
ADAPTER_INFO *nativeFunction(const char *mac) {
  // The caller owns the record. The address matters most: InitDiag derives the lock's key from it,
  // so two records with the same address compete for one lock even in different processes.
  ADAPTER_INFO *a = AllocateAdapter();
  a->adapter.nic_type = 6;
  a->native_interface = 4;
  strcpy(reinterpret_cast<char *>(a->service_name), "vmnic30");
  strcpy(a->adapter.permanent_mac_addr, mac);
  strcpy(a->adapter.title, "test function");
  return a;
}

// A child that takes the lock and holds it until told (through a pipe) or killed.
struct Holder {
  pid_t pid = -1;
  // Orders go to the child through go; its result bytes come back through ready.
  int go[2], ready[2];
  explicit Holder(const char *mac) {
    EXPECT_EQ(pipe(go), 0);
    EXPECT_EQ(pipe(ready), 0);
    pid = fork();
    if (pid == 0) {
      // The child must drop its copy of the write end. Otherwise the parent's close in finish()
      // would not give end-of-file, and the child would wait on itself for ever.
      close(go[1]);
      close(ready[0]);
      ADAPTER_INFO *a = nativeFunction(mac);
      // The status travels as one byte: 0 means the lock was taken, and a refusal such as 63 still
      // fits.
      char r = (char)InitDiag(a);
      (void)!write(ready[1], &r, 1);
      char c;
      (void)!read(go[0], &c, 1);
      // Reached on a byte from release() or on end-of-file from finish(), because the read's
      // result is ignored.
      UnInitDiag(a);
      (void)!write(ready[1], &r, 1);
      // Stays alive after giving the lock back, so a test that then gets the lock knows it was
      // released by UnInitDiag and not by the process ending.
      char c2;
      (void)!read(go[0], &c2, 1);
      // Leaves without running the exit handlers and test-framework state copied by fork.
      _exit(0);
    }
    close(go[0]);
    close(ready[1]);
    // Starts as a failure, so a child that dies before reporting is not taken for a holder.
    char r = 1;
    EXPECT_EQ(read(ready[0], &r, 1), 1);
    EXPECT_EQ(r, 0) << "the holder got the lock";
  }
  // Waits for the child's second byte, so the lock has been given back by the time this returns.
  void release() {
    char c = 'u', r;
    EXPECT_EQ(write(go[1], &c, 1), 1);
    EXPECT_EQ(read(ready[0], &r, 1), 1);
  }
  // Lets the holder run to its end (releasing first when release() was not called).
  void finish() {
    // End-of-file wakes the child from whichever read it is in. The ready pipe stays open until
    // the child is reaped, since its last write would otherwise raise SIGPIPE.
    close(go[1]);
    waitpid(pid, nullptr, 0);
    close(ready[0]);
  }
  void kill() {
    ::kill(pid, SIGKILL);
    // Reaping first makes sure the process is really gone before the test asks for its lock.
    waitpid(pid, nullptr, 0);
    close(go[1]);
    close(ready[0]);
  }
};

class ZvmapiLocks : public ::testing::Test {
 protected:
  // An empty host: the tests of this fixture build their function records by hand.
  zvsim::Session s{zvsim::HostSpec()};
};

TEST_F(ZvmapiLocks, PrimitivesRefuseInvalidKeysAndZeroOperations) {
  EXPECT_EQ(SemCreate(0, 1), -1);
  EXPECT_EQ(SemCreate((key_t)-1, 1), -1);
  EXPECT_EQ(SemOpen(0), -1);
  int id = SemCreate(0x5A5A01, 1);
  ASSERT_NE(id, -1);
  EXPECT_EQ(SemOperation(id, 0, 0), 0);
  EXPECT_EQ(zvos_semctl(id, 0, GETVAL), 1) << "a zero operation changes nothing";
  // Semaphore 1 counts users downwards from 32000, so one open user leaves 31999.
  EXPECT_EQ(zvos_semctl(id, 1, GETVAL), 32000 - 1);
  struct semid_ds set;
  ASSERT_EQ(zvos_semctl(id, 0, IPC_STAT, &set), 0);
  // Only the permission bits are compared: read and alter for the owner, nothing for group or
  // others.
  EXPECT_EQ(set.sem_perm.mode & 0777, 0600u);
  EXPECT_EQ(SemClose(id), 1);
  EXPECT_EQ(zvos_semctl(id, 0, GETVAL), -1) << "the last user removed the set";
  int lock = LockCreate(0, 0x400);
  ASSERT_NE(lock, -1);
  // Entering takes semaphore 0 from 1 to 0, and leaving puts it back to 1.
  EXPECT_EQ(LockEnter(lock), 1);
  EXPECT_EQ(zvos_semctl(lock, 0, GETVAL), 0);
  EXPECT_EQ(LockLeave(lock), 1);
  EXPECT_EQ(zvos_semctl(lock, 0, GETVAL), 1);
  struct semid_ds ds;
  ASSERT_EQ(zvos_semctl(lock, 0, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
  EXPECT_EQ(LockRemove(lock), 1);
}

// The fold XORs the first three of the digest's four words and leaves out the last. For "abc" that
// gives 0x98500190 ^ 0xb04fd23c ^ 0x7d3f96d6 = 0x5520457a.
TEST(ZvmapiKeyFold, Md5DigestAndFold) {
  MD5_CTX c;
  MD5Init(&c);
  MD5Update(&c, reinterpret_cast<const unsigned char *>("abc"), 3);
  unsigned char d[16];
  MD5Final(d, &c);
  char hex[33];
  // Each step writes two digits and a terminator that the next step overwrites; the last one
  // starts at 30 and ends at 32, which fills the 33 characters exactly.
  for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", d[i]);
  EXPECT_STREQ(hex, "900150983cd24fb0d6963f7d28e17f72");
  // Words of that digest (little-endian): 0x98500190 0xb04fd23c 0x7d3f96d6 0x727fe128.
  EXPECT_EQ(md_32(reinterpret_cast<const unsigned char *>("abc"), 3), 0x98500190u ^ 0xb04fd23cu ^ 0x7d3f96d6u);
  // The initialisers zero the rest of each array. That matters because all 20 bytes are folded,
  // not just the 12 characters; stray bytes behind the text would change the key.
  char a[20] = "027A113B0000", b[20] = "027A113B0001";
  EXPECT_EQ(md_32(reinterpret_cast<unsigned char *>(a), 20), md_32(reinterpret_cast<unsigned char *>(a), 20));
  EXPECT_NE(md_32(reinterpret_cast<unsigned char *>(a), 20), md_32(reinterpret_cast<unsigned char *>(b), 20));
}

TEST_F(ZvmapiLocks, ASecondProcessIsRefusedAtOnceAndGetsTheLockAfterRelease) {
  Holder h("027A113B0000");
  EXPECT_EQ(inChild([] { return (int)InitDiag(nativeFunction("027A113B0000")); }), 63);
  EXPECT_EQ(inChild([] { return (int)InitDiag(nativeFunction("027A113B0001")); }), 0)
      << "another function's lock is apart";
  h.release();
  // The holder is still running here, so the lock is free because it was released.
  EXPECT_EQ(inChild([] { return (int)InitDiag(nativeFunction("027A113B0000")); }), 0);
  h.finish();
}

// In a refresh pass a function's diagnostic lock is looked for once; a set this process makes
// or removes is seen at the next look.
TEST_F(ZvmapiLocks, ARefreshPassLooksForADiagnosticLockOnce) {
  ADAPTER_INFO *a = nativeFunction("027A113B0000");
  // Counts the attempts to get a three-semaphore set since the mark. The three are the lock itself
  // (0), the user count (1) and the creation guard (2).
  auto looks = [&](uint64_t m) { return s.journal().since(m).where("op=sem:get", "nsems=3").size(); };
  uint64_t m = s.journal().mark();
  {
    // The answer is remembered only while this object lives, hence the inner block.
    ZvRefreshPass pass;
    EXPECT_TRUE(DiagLockUnmade(a, nullptr));
    EXPECT_TRUE(DiagLockUnmade(a, nullptr));
    EXPECT_EQ(looks(m), 1u);
    ASSERT_EQ(InitDiag(a), 0u);
    // Marks again because InitDiag opens the set itself, and its own requests must not be counted
    // as looks.
    m = s.journal().mark();
    EXPECT_FALSE(DiagLockUnmade(a, nullptr)) << "the set made here is seen";
    EXPECT_FALSE(DiagLockUnmade(a, nullptr));
    EXPECT_EQ(looks(m), 1u);
    UnInitDiag(a);
  }
  m = s.journal().mark();
  DiagLockUnmade(a, nullptr);
  DiagLockUnmade(a, nullptr);
  EXPECT_EQ(looks(m), 2u) << "outside a pass every look asks";
  FreeAdapter(a);
}

TEST_F(ZvmapiLocks, AReleasedLockIsFreeWhileAnotherProcessKeepsTheSetOpen) {
  Holder h("027A113B0000");
  // This process joins the set without taking the lock, so the set outlives the release.
  ADAPTER_INFO *probe = nativeFunction("027A113B0000");
  // The same key InitDiag uses: the fold over the 20 bytes of the permanent address. SemCreate
  // only adds a user and leaves semaphore 0 alone, so it succeeds although the holder has the
  // lock.
  int joined = SemCreate((key_t)md_32(reinterpret_cast<unsigned char *>(probe->adapter.permanent_mac_addr), 20), 1);
  ASSERT_NE(joined, -1);
  h.release();
  EXPECT_EQ(inChild([] { return (int)InitDiag(nativeFunction("027A113B0000")); }), 0);
  h.finish();
  // With the holder gone this is the last user, so the close removes the set.
  EXPECT_EQ(SemClose(joined), 1);
  FreeAdapter(probe);
}

TEST_F(ZvmapiLocks, AHolderThatDiesLeavesTheLockFree) {
  Holder h("027A113B0000");
  // The child is killed inside its wait and never reaches UnInitDiag, so nothing in its own code
  // gives the lock back.
  h.kill();
  EXPECT_EQ(inChild([] { return (int)InitDiag(nativeFunction("027A113B0000")); }), 0);
}

// The last user's removal refused: the close says so and gives the creation guard back, so
// the next lock of the key neither waits for ever (the alarm would end the child) nor fails.
TEST_F(ZvmapiLocks, AFailedRemovalIsReportedAndTheNextLockDoesNotWait) {
  s.fault("* sem:rm errno=EIO once");
  EXPECT_EQ(inChild([] {
              alarm(20);
              ADAPTER_INFO *a = nativeFunction("027A113B0000");
              if (InitDiag(a) != ZVMAPI_OK) return 1;
              const int id = a->hMutex;
              UnInitDiag(a);
              // The creation guard reads 0 when nobody holds it; left raised, it would block the
              // next SemCreate of this key.
              if (zvos_semctl(id, 2, GETVAL) != 0) return 2;
              // The same id shows that the set whose removal failed is still there and is joined
              // again, not replaced.
              if (InitDiag(a) != ZVMAPI_OK || a->hMutex != id) return 3;
              UnInitDiag(a);
              if (zvos_semctl(id, 0, GETVAL) != -1) return 4;  // removed this time
              return 0;
            }),
            0);
  s.fault("* sem:rm errno=EIO once");
  const int id = SemCreate(0x5A5A02, 1);
  ASSERT_NE(id, -1);
  // SemClose returns 0 when the removal fails and 1 when it succeeds. The set is left behind, so
  // the test removes it directly below.
  EXPECT_EQ(SemClose(id), 0);
  EXPECT_EQ(zvos_semctl(id, 2, GETVAL), 0);
  EXPECT_EQ(SemRemove(id), 1);
}

TEST_F(ZvmapiLocks, NativeFunctionWithoutDeviceFileKeepsAMarkerNotADescriptor) {
  ADAPTER_INFO *a = nativeFunction("027A113B0000");
  ASSERT_EQ(InitDiag(a), ZVMAPI_OK);
  EXPECT_NE(a->hMutex, -1);
  EXPECT_EQ(a->hDrv, -1);
  // For such a function the held state shows in the marker while hDrv stays -1. The value depends
  // on the family: 0x7A11 here, 0x7A10 for nic_type 5 with interface 3 further down, and 0 once
  // released.
  EXPECT_EQ(DiagMarker(a), 0x7A11u);
  EXPECT_EQ(InitDiag(a), ZVMAPI_LOCK_NIC_FAILED) << "held already, in this process too";
  // Opens a descriptor while the lock is held; if the release closed a number that was never its
  // own, this one could be the victim.
  int keep = dup(2);
  EXPECT_EQ(UnInitDiag(a), ZVMAPI_OK);
  EXPECT_EQ(a->hMutex, -1);
  EXPECT_EQ(DiagMarker(a), 0u);
  EXPECT_NE(fcntl(keep, F_GETFD), -1) << "no unrelated descriptor was closed";
  close(keep);
  a->adapter.nic_type = 5;
  a->native_interface = 3;
  ASSERT_EQ(InitDiag(a), ZVMAPI_OK);
  EXPECT_EQ(DiagMarker(a), 0x7A10u);
  UnInitDiag(a);
  FreeAdapter(a);
}

TEST_F(ZvmapiLocks, EntryAndReleaseAreTracedInTheLibraryLog) {
  // The directory and the debug level are both in place before the log is opened.
  std::filesystem::create_directories(s.root("/var/tmp"));
  setenv("DebugLevel", "0x1", 1);
  InitializeLogFile();
  ADAPTER_INFO *a = nativeFunction("027A113B0000");
  testing::internal::CaptureStderr();
  ASSERT_EQ(InitDiag(a), ZVMAPI_OK);
  UnInitDiag(a);
  testing::internal::GetCapturedStderr();
  // Closes the log before it is read back, so both entries are in the file.
  UnInitializeLogFile();
  unsetenv("DebugLevel");
  std::string f = zvtest::readFile(s.root("/var/tmp/zvmapiesx.log"));
  EXPECT_NE(f.find(" InitDiag() return ZVMAPI_OK (test function)\r\n\n"), std::string::npos) << f;
  EXPECT_NE(f.find(" UnInitDiag() return ZVMAPI_OK (test function)\r\n\n"), std::string::npos) << f;
  FreeAdapter(a);
}

// A host with one K25 port behind vmnic30, for the tests in which separate programs find the
// function by name.
zvsim::HostSpec kiteHost() {
  zvsim::HostSpec h;
  h.host().release("6.7.0");
  h.adapter("K25").board(zv::board::kKite25G2P).pci("0000:3b:00").ports(1).nvm("blank:1M");
  h.port("K25", 0).link(zvsim::Link::up(25000));
  h.function("0000:3b:00.0").adapter("K25").nic("vmnic30").driver("kpnentv", "8.50.7.0").instance(0x1001)
      .mac("027A113B0000");
  return h;
}

TEST(ZvmapiLockProcesses, AnotherProgramHoldsTheLockUntilItReleasesIt) {
  zvsim::Session s(kiteHost());
  HoldProgram first("vmnic30");
  // Reading the first program's line waits until it really holds the lock; only then is the second
  // one started.
  ASSERT_EQ(first.line(), "status=0");
  HoldProgram second("vmnic30");
  EXPECT_EQ(second.line(), "status=63") << "refused at once, without waiting";
  // The program's exit status tells the cases apart: 0 for a lock held and released, 1 for a
  // refused one, 2 for a function it cannot find.
  EXPECT_EQ(second.release(), 1);
  EXPECT_EQ(first.release(), 0);
  HoldProgram third("vmnic30");
  EXPECT_EQ(third.line(), "status=0");
  EXPECT_EQ(third.release(), 0);
  HoldProgram none("vmnic77");
  EXPECT_EQ(none.release(), 2);
}

TEST_F(ZvmapiLocks, OemPartsSharingOneMacFallBackToTheServiceName) {
  Holder h("027A11080000");  // holds the lock keyed by the shared address
  // Builds a record with the shared address, so that only the service name and the subsystem
  // vendor vary between the parts.
  auto make = [](const char *svc, unsigned svid) {
    ADAPTER_INFO *a = nativeFunction("027A11080000");
    a->adapter.nic_type = 5;
    a->native_interface = 3;
    a->subsystem_vendor_id = svid;
    a->bus_no = 8;
    a->domain_no = 0;
    strcpy(reinterpret_cast<char *>(a->service_name), svc);
    return a;
  };
  ADAPTER_INFO *b = make("vmnic23", 0x7A20);
  AppendAdapterList(b, &xmapi.phy_list_head, &xmapi.phy_list_tail);
  EXPECT_EQ(InitDiag(b), ZVMAPI_LOCK_NIC_FAILED) << "alone on its bus: the address is its own";
  ADAPTER_INFO *a = make("vmnic22", 0x7A20);
  AppendAdapterList(a, &xmapi.phy_list_head, &xmapi.phy_list_tail);
  // With a second part of the same vendor and address on bus 8, b is keyed by "vmnic23" instead.
  // The holder's lock on the address no longer stands in its way.
  EXPECT_EQ(InitDiag(b), ZVMAPI_OK);
  UnInitDiag(b);
  b->subsystem_vendor_id = 0x7A22;  // another OEM: no fallback
  EXPECT_EQ(InitDiag(b), ZVMAPI_LOCK_NIC_FAILED);
  // The global list must let go of the records before they are freed, or it would keep pointing at
  // released memory.
  xmapi.phy_list_head = xmapi.phy_list_tail = nullptr;
  FreeAdapter(a);
  FreeAdapter(b);
  h.finish();
}

TEST_F(ZvmapiLocks, FamiliesAndDriversOutsideTheLockAreRefused) {
  ADAPTER_INFO *a = AllocateAdapter();
  strcpy(reinterpret_cast<char *>(a->service_name), "vmnic9");
  // The family is checked first: type 0 is refused whatever the driver, while type 2 gets as far
  // as the driver name.
  a->adapter.nic_type = 0;
  EXPECT_EQ(InitDiag(a), ZVMAPI_NOT_SUPPORTED_NIC);
  a->adapter.nic_type = 2;
  strcpy(reinterpret_cast<char *>(a->driver_name), "hrx3");
  EXPECT_EQ(InitDiag(a), ZVMAPI_NOT_SUPPORTED_DRV);
  strcpy(reinterpret_cast<char *>(a->driver_name), "OBC6830");
  EXPECT_EQ(InitDiag(a), ZVMAPI_LOCK_NIC_FAILED) << "no driver-information file to key on";
  // A legacy function whose device file is missing gives the lock back.
  a->adapter.nic_type = 4;
  strcpy(reinterpret_cast<char *>(a->driver_name), "vrn2");
  strcpy(a->adapter.permanent_mac_addr, "027A11990000");
  EXPECT_EQ(InitDiag(a), ZVMAPI_ST_IOCTL_FAILED);
  EXPECT_EQ(a->hMutex, -1);
  // A child using the same address, and so the same key, gets the lock; the failed attempt above
  // left nothing held.
  EXPECT_EQ(inChild([] { return (int)InitDiag(nativeFunction("027A11990000")); }), 0);
  FreeAdapter(a);
}

// The legacy driver's path: the key comes from its information file, which is read only
// for the driver "obc6830" itself; an unreadable file gives the lock back with 28.
TEST(ZvmapiLegacyLock, DriverInformationDecidesAfterTheLockIsTaken) {
  zvsim::HostSpec h;
  h.adapter("H").board(zv::board::kHr3_1G1P).pci("0000:09:00").ports(1).nvm("blank:64K");
  h.function("0000:09:00.0").adapter("H").nic("vmnic40").driver("obc6830", "3.10.0").mac("027A11090040");
  zvsim::Session s(h);
  // No permanent address is set in this record, as the key on this path comes from the driver's
  // information file.
  ADAPTER_INFO *a = AllocateAdapter();
  strcpy(reinterpret_cast<char *>(a->service_name), "vmnic40");
  a->adapter.nic_type = 2;
  strcpy(reinterpret_cast<char *>(a->driver_name), "obc6830");
  ASSERT_EQ(InitDiag(a), 0u);
  EXPECT_NE(a->hMutex, -1);
  EXPECT_NE(a->hDrv, -1) << "the device file is kept open";
  // The child builds its own record with the same names, reaches the same key through that file
  // and is refused.
  EXPECT_EQ(inChild([] {
              ADAPTER_INFO *b = AllocateAdapter();
              strcpy(reinterpret_cast<char *>(b->service_name), "vmnic40");
              b->adapter.nic_type = 2;
              strcpy(reinterpret_cast<char *>(b->driver_name), "obc6830");
              return (int)InitDiag(b);
            }),
            63);
  EXPECT_EQ(UnInitDiag(a), 0u);
  EXPECT_EQ(a->hDrv, -1);

  // The lock accepts the name in any case; the information file is only for the exact name.
  strcpy(reinterpret_cast<char *>(a->driver_name), "OBC6830");
  // Unlike the earlier "OBC6830" case, the file to key on exists here, so the lock is taken first
  // and given back when the later step fails.
  EXPECT_EQ(InitDiag(a), ZVMAPI_ST_IOCTL_FAILED);
  EXPECT_EQ(a->hMutex, -1);
  strcpy(reinterpret_cast<char *>(a->driver_name), "obc6830");
  s.fault("vmnic40 ethtool:GSET errno=EIO once");
  EXPECT_EQ(InitDiag(a), ZVMAPI_ST_IOCTL_FAILED) << "the information read failed";
  EXPECT_EQ(a->hMutex, -1);
  // A lock still held would be refused even to this process, so success proves that the failed
  // attempt released it.
  ASSERT_EQ(InitDiag(a), 0u) << "and the lock was given back";
  UnInitDiag(a);
  FreeAdapter(a);
}

}  // namespace
