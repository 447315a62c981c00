// Library load and unload: the privilege and platform checks, the discoveries, and the shared
// data file through which every process that loads the library claims an instance slot.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>

#include "OrbnHostFile.h"
#include "zvbv.h"
#include "zvos.h"

namespace zvbv {

namespace {

// Loading goes through load_lib, which insists on root and VMkernel, runs the discoveries and, if
// they find adapters, calls open_database. That opens or creates the shared file, maps it and
// claims one of eight slots, all while holding a semaphore so that two loading processes cannot
// pick the same slot. The semaphore id, descriptor, mapping and slot number are kept in globals
// that close_database uses to give the slot back. unload_lib cleans up the adapters before it
// closes the shared file and frees the port database.
constexpr size_t kSharedSize = 163840;
constexpr unsigned kSlots = 8;
// Only this bit decides whether a slot is taken. Claiming sets 0x5, that is this bit and 0x1, and
// a normal close clears both.
constexpr uint32_t kSlotInUse = 0x4;
constexpr uint32_t kSlotBits = 0x5;

#pragma pack(push, 1)
struct EventQueue {
  uint32_t eventbuf[1024];
  uint16_t q_head;
  uint16_t q_tail;
  uint8_t rsvd[16];
};
// Processes map this struct from the same file, so its offsets are a contract between them. The
// sizes add up as 8 * 4 = 32 bytes of flags, 8 * 4116 = 32928 of queues and 130880 reserved,
// 163840 in all.
struct SharedDb {
  uint32_t libinst_flags[kSlots];
  EventQueue hbaptevq[kSlots];
  uint8_t reserved[130880];
};
#pragma pack(pop)
static_assert(sizeof(EventQueue) == 4116, "event queue");
static_assert(offsetof(SharedDb, hbaptevq) == 32 && offsetof(SharedDb, reserved) == 32960 &&
                  sizeof(SharedDb) == kSharedSize,
              "shared data layout");

int g_dbSem = -1;
// Lets a failed open remove the semaphore set only if this process made it.
bool g_dbSemCreated = false;
int g_sharedFd = -1;
SharedDb *g_shared = nullptr;
// 255 means no slot is held; close_database tests this as g_inst < kSlots.
uint8_t g_inst = 255;
// 0 until checkEsx has run, then 1 for VMkernel and 2 for any other system.
uint8_t g_osType = 0;

const char *fnName() { return kFc ? "zvbvfc_open_database" : "zvbvis_open_database"; }

// Continues after short writes and interrupted calls. A write of 0 bytes counts as failure, since
// retrying it could loop forever.
int writeAll(int fd, const void *buf, size_t n) {
  const uint8_t *p = (const uint8_t *)buf;
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

// End of file before n bytes is a failure too, so on success the buffer is completely filled.
int readAll(int fd, void *buf, size_t n) {
  uint8_t *p = (uint8_t *)buf;
  while (n > 0) {
    ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    p += r;
    n -= (size_t)r;
  }
  return 0;
}

// A new file: zeroed whole, in one write. On failure it is removed again.
// The zeros of a new file: one small block named again and again in one writev, so no buffer
// of the file's size is made (and touched page by page) only to be written.
int writeZeros(int fd, size_t n) {
  static const uint8_t zeros[16384] = {};
  while (n > 0) {
    struct iovec iov[16];
    int k = 0;
    for (size_t want = 0; k < 16 && want < n; ++k) {
      iov[k].iov_base = const_cast<uint8_t *>(zeros);
      // The last entry is cut to what remains. For 163840 bytes the list has 10 full entries of
      // 16384, which fits the 16 available.
      iov[k].iov_len = std::min(sizeof zeros, n - want);
      want += iov[k].iov_len;
    }
    ssize_t w = writev(fd, iov, k);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    // After a short write the list is simply rebuilt for the remaining bytes; as every byte is
    // zero, it does not matter where in the block the write stopped.
    n -= (size_t)w;
  }
  return 0;
}

int initNewFile(int fd) {
  const char *fn = fnName();
  int rc = 0;
  if (writeZeros(fd, kSharedSize) != 0) {
    Msg(kDbgErr, fn)(": Unable to write completely to shared data file. errno=", (uint64_t)errno, 16);
    rc = 1;
  } else if (zvos_fsync(fd) != 0) {
    Msg(kDbgErr, fn)(": fsync failed. errno=", (uint64_t)errno, 16);
    rc = 1;
  }
  // A part-written file left behind would be taken for an existing one by the next open. The
  // result stays 1 whether or not the removal works.
  if (rc != 0 && zvos_unlink(kSharedPath) != 0)
    Msg(kDbgErr, fn)(": Unable to remove shared data file. errno=", (uint64_t)errno, 16);
  return rc;
}

// An older, shorter file is grown to the full size with its bytes kept in front.
int upgradeFile(int fd, size_t have) {
  const char *fn = fnName();
  // An empty file still asks for one byte, because malloc(0) may return null and would then look
  // like a failure.
  uint8_t *old = (uint8_t *)malloc(have ? have : 1);
  if (!old) {
    Msg(kDbgErr, fn)(": malloc failed=", (uint64_t)errno, 16);
    return 1;
  }
  if (lseek(fd, 0, SEEK_SET) != 0 || (have && readAll(fd, old, have) != 0)) {
    Msg(kDbgErr, fn)(": Unable to read shared data file. errno=", (uint64_t)errno, 16);
    free(old);
    return 1;
  }
  // calloc makes everything behind the old bytes zero, so slots the shorter file did not cover
  // start out free.
  uint8_t *buf = (uint8_t *)calloc(1, kSharedSize);
  if (!buf) {
    Msg(kDbgErr, fn)(": Unable to alloc new shared data buf. errno=", (uint64_t)errno, 16);
    free(old);
    return 1;
  }
  // Fits only because open_database calls this for files shorter than kSharedSize.
  memcpy(buf, old, have);
  free(old);
  int rc = 0;
  // Reading moved the offset to the end of the old data, so without this seek the new image would
  // be appended instead of replacing it.
  if (lseek(fd, 0, SEEK_SET) != 0) {
    Msg(kDbgErr, fn)(": Unable to seek to beginning of shared data file. errno=", (uint64_t)errno, 16);
    rc = 1;
  } else if (writeAll(fd, buf, kSharedSize) != 0) {
    Msg(kDbgErr, fn)(": Unable to upgrade shared data file. errno=", (uint64_t)errno, 16);
    rc = 1;
  } else if (zvos_fsync(fd) != 0) {
    Msg(kDbgErr, fn)(": fsync failed for existing file. errno=", (uint64_t)errno, 16);
    rc = 1;
  } else {
    Msg(kDbgErr, fn)(": done upgrading shared data file.");
  }
  free(buf);
  return rc;
}

// Must run with the semaphore held, since the flag test and the flag write are separate steps. The
// event queue of the claimed slot is zeroed so that no earlier user's entries remain.
void claimSlot() {
  for (unsigned i = 0; i < kSlots; ++i) {
    if (!(g_shared->libinst_flags[i] & kSlotInUse)) {
      g_inst = (uint8_t)i;
      g_shared->libinst_flags[i] |= kSlotBits;
      memset(&g_shared->hbaptevq[i], 0, sizeof g_shared->hbaptevq[i]);
      Msg(kDbgErr, fnName())(": assigned api_lib_instance=", i, 10);
      return;
    }
  }
  // With all eight slots marked, the marks on 1 to 7 are dropped and this process takes 0, so the
  // next process to load finds 1 free. Bit 0x1 of the other slots stays set.
  for (unsigned i = 1; i < kSlots; ++i) g_shared->libinst_flags[i] &= ~kSlotInUse;
  g_inst = 0;
  g_shared->libinst_flags[0] |= kSlotBits;
  memset(&g_shared->hbaptevq[0], 0, sizeof g_shared->hbaptevq[0]);
  Msg(kDbgErr, fnName())(": INFO - Assigning lib instance number to 0.");
}

}  // namespace

// Set when adapters were found but the shared file could not be set up; cleared by the next load
// that succeeds.
bool g_sharedSetupFailed = false;

bool libraryLoaded() { return g_dbSem != -1 && g_sharedFd >= 0 && g_shared != nullptr; }

int ZVBV_FN(get_total_libinst_count)() {
  int n = zvos_count_mappers(kLibFile);
  return n > 0 ? n : 0;
}

int ZVBV_FN(open_database)(int *fdOut) {
  const char *fn = fnName();
  // A repeated call hands out the same descriptor and claims no second slot.
  if (g_sharedFd >= 0) {
    if (fdOut) *fdOut = g_sharedFd;
    Msg(kDbgErr, fn)(kFc ? ": already opened. zvbvfc_ev_terminate FALSE." : ": already opened. zvbvis_ev_terminate FALSE.");
    return 0;
  }
  g_dbSem = ZVBV_FN(sem_get)(kDbSemKey, &g_dbSemCreated);
  if (g_dbSem == -1) {
    Msg(kDbgErr, fn)(": WARNING - semget function not supported.\n  Each adapter instance should be opened at most one time. errno=", (uint64_t)errno, 16);
    return 1;
  }
  ZVBV_FN(sem_wait)(g_dbSem);
  int fd = -1;
  void *map = MAP_FAILED;
  bool ok = false;
  // Runs once; each break leads to the shared cleanup below, and ok is set only after the mapping
  // has succeeded.
  do {
    // /tmp is world-writable: never follow a link, create only a file of our own, and use an
    // existing one only when root (the only user that gets here) owns it alone. A refused
    // file leaves the process without its storage adapters: why is always said.
    fd = OrbnOpenOwnedFile(kSharedPath, O_RDWR, 0);
    if (fd < 0 && errno == ENOENT) {
      // O_EXCL makes the call fail if the path has appeared since the check above, instead of
      // opening a file of unknown origin.
      fd = zvos_open(kSharedPath, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0) {
        Msg(kDbgErr, fn)(": Unable to create shared data file. errno=", (uint64_t)errno, 16);
        break;
      }
      if (initNewFile(fd) != 0) break;
    } else if (fd < 0) {
      // Saved at once, because the calls that follow may change errno before it is logged.
      const int e = errno;
      if (const char *why = OrbnOwnedFileRefusal())
        Msg(kDbgAlways, fn)(": ERROR - ")(kSharedPath)(" is not used: ")(why)(".");
      else
        Msg(kDbgErr, fn)(": Unable to open shared data file. errno=", (uint64_t)e, 16);
      break;
    }
    struct stat st;
    if (zvos_fstat(fd, &st) != 0) {
      Msg(kDbgErr, fn)(": Unable to open shared data file. errno=", (uint64_t)errno, 16);
      break;
    }
    // The file must reach full size before it is mapped: touching mapped pages beyond the end of a
    // file raises SIGBUS.
    if ((size_t)st.st_size < kSharedSize && upgradeFile(fd, (size_t)st.st_size) != 0) break;
    map = mmap(nullptr, kSharedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
      Msg(kDbgErr, fn)(": mmap on existing zvsdm_native.dat failed=", (uint64_t)(intptr_t)MAP_FAILED, 16);
      break;
    }
    ok = true;
  } while (false);
  if (!ok) {
    if (fd >= 0) zvos_close(fd);
    ZVBV_FN(sem_signal)(g_dbSem);
    // Only a set this process made goes away; another process may be holding an older one.
    if (g_dbSemCreated) zvos_semctl(g_dbSem, 0, IPC_RMID);
    g_dbSem = -1;
    g_dbSemCreated = false;
    return 1;
  }
  // The globals are filled in only once every step has worked, so libraryLoaded stays false after
  // a failed open.
  g_shared = (SharedDb *)map;
  g_sharedFd = fd;
  claimSlot();
  zvos_msync(g_shared, kSharedSize, MS_SYNC);
  ZVBV_FN(sem_signal)(g_dbSem);
  if (fdOut) *fdOut = fd;
  Msg(kDbgTrace, fn)(": fd=", (uint64_t)fd, 10)(", inst=", g_inst, 10)(", starting event polling thread.");
  return 0;
}

int ZVBV_FN(close_database)() {
  const char *fn = kFc ? "zvbvfc_close_database" : "zvbvis_close_database";
  bool held = g_inst < kSlots;
  bool semDeleted = false;
  int users = 0;
  if (g_dbSem != -1 && held) {
    ZVBV_FN(sem_wait)(g_dbSem);
    if (g_shared) zvos_msync(g_shared, kSharedSize, MS_SYNC);
    users = ZVBV_FN(get_total_libinst_count)();
    // A count of 0 also allows the semaphore to go, but the file is deleted further down only for
    // a count of exactly 1.
    bool mayDelete = users < 2;
    if (!mayDelete)
      Msg(kDbgErr, fn)(": inst=", g_inst, 10)(", this is not last instance. load_inst=", (uint64_t)users, 10);
    if (g_shared) {
      g_shared->libinst_flags[g_inst] &= ~kSlotBits;
      zvos_msync(g_shared, kSharedSize, MS_SYNC);
    }
    // GETNCNT gives the number of processes waiting for the semaphore. If there are any, the set
    // is kept, because removing it would make their wait fail.
    if (mayDelete && zvos_semctl(g_dbSem, 0, GETNCNT) == 0) {
      ZVBV_FN(sem_signal)(g_dbSem);
      zvos_semctl(g_dbSem, 0, IPC_RMID);
      g_dbSem = -1;
      semDeleted = true;
    } else {
      ZVBV_FN(sem_signal)(g_dbSem);
      Msg(kDbgErr, fn)(": keeping semaphore.");
    }
  }
  // Unmapping and closing happen even when no slot is held, so a partly set up state is released
  // as well.
  if (g_shared) munmap(g_shared, kSharedSize);
  g_shared = nullptr;
  if (g_sharedFd >= 0) zvos_close(g_sharedFd);
  g_sharedFd = -1;
  Msg(kDbgErr, fn)(": close db file.");
  if (held && users == 1 && semDeleted) {
    Msg(kDbgErr, fn)(": deleting shared db file.");
    if (zvos_unlink(kSharedPath) != 0)
      Msg(kDbgErr, fn)(": Unable to remove shared data file. errno=", (uint64_t)errno, 16);
  } else {
    Msg(kDbgErr, fn)(": keeping shared db file.");
  }
  g_inst = 255;
  return 0;
}

static void checkEsx() {
  struct utsname u;
  memset(&u, 0, sizeof u);
  if (zvos_uname(&u) != 0) {
    Msg(kDbgErr, kFc ? "zvbvfc_check_esx" : "zvbvis_check_esx")(": uname() failed.");
    u.sysname[0] = '\0';
  }
  // Looks for the text anywhere in the system name; load_lib goes on only when this gives 1.
  g_osType = strstr(u.sysname, "VMkernel") ? 1 : 2;
}

int ZVBV_FN(load_lib)() {
  const char *fn = kFc ? "zvbvfc_load_lib" : "zvbvis_load_lib";
  uid_t uid = zvos_geteuid();
  Msg(kDbgTrace, fn)(": entered. Got uid=", (uint64_t)uid, 10);
  Msg(kDbgTrace, fn)(": API Version: ")(kVersionText);
  if (uid != 0) {
    Msg(kDbgErr, nullptr)(kFc ? ":libzvbvfc: ERROR - libzvbvfc must be loaded with root privileges."
                              : ":libzvbvis: ERROR - libzvbvis must be loaded with root privileges.");
    return 1;
  }
  checkEsx();
  if (g_osType != 1) {
    Msg(kDbgErr, nullptr)(kFc ? ":ERROR - libzvbvfc supported for ESXi only" : ":ERROR - libzvbvis supported for ESXi only");
    return 1;
  }
  // A port database that already exists counts as loaded, so discovery and slot claiming are not
  // repeated.
  if (g_pdb) return 0;
  bool fail = false;
  int total = discoverAll(&fail);
  if (total > 0) {
    int fd = -1;
    if (ZVBV_FN(open_database)(&fd) != 0) {
      Msg(kDbgErr, fn)(": ERROR setting up database.");
      freePortDatabase();
      g_sharedSetupFailed = true;
      return 1;
    }
    g_sharedSetupFailed = false;
    return 0;
  }
  Msg(kDbgErr, fn)(": ERROR finding adapters.");
  freePortDatabase();
  // Finding no adapters is not an error in itself: the result is 1 only if discoverAll reported a
  // failure.
  return fail ? 1 : 0;
}

int ZVBV_FN(unload_lib)() {
  const char *fn = kFc ? "zvbvfc_unload_lib" : "zvbvis_unload_lib";
  ZVBV_FN(cleanup_hbas)();
  int rc = 0;
  // Sampled before close_database resets g_sharedFd to -1; testing afterwards would always report
  // the database as not opened.
  bool wasOpen = g_sharedFd >= 0;
  if (wasOpen) rc = ZVBV_FN(close_database)();
  freePortDatabase();
  closeChannels();
  if (!wasOpen) {
    Msg(kDbgErr, fn)(": inst ", g_inst, 10)(" db not opened. exiting.");
    return 0;
  }
  return rc;
}

}  // namespace zvbv
