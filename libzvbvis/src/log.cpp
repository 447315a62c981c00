// Debug log of the storage library and its SysV semaphores.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "OrbnHostFile.h"
#include "zvbv.h"
#include "zvos.h"

namespace zvbv {

// Builds debug text one character at a time in a single process-wide buffer and sends it to stderr
// and, when the mask has kDbgFile, to the log file. Msg hands its pieces to dbg_print, which
// writes through dbg_putc and dbg_output_number; dbg_dump calls those two directly. Both writers
// hold the SysV log semaphore while they write, if there is one, and go on without it if the wait
// fails. readDebugMask has to run first, because at a mask of 0 just the kDbgAlways messages come
// out.
uint32_t g_dbgMask = 0;
int g_logSem = -1;

namespace {

char g_line[256];
unsigned g_pos = 0;
int g_logFd = -1;
bool g_inWriter = false;
// A kDbgAlways message is being written: the writer works at a mask of 0 too.
bool g_always = false;

// The log file lives in a world-writable folder: no link, FIFO or file of another user
// there is ever written. It is bounded as the program's logs are.
int openLogFile() { return OrbnOpenBoundedLog(kLogPath, ORBN_LOG_MAX, sizeof g_line, 0644); }

void closeLogFile() {
  if (g_logFd >= 0) zvos_close(g_logFd);
  g_logFd = -1;
}

void writeAll(int fd, const char *s, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      return;
    }
    s += w;
    n -= (size_t)w;
  }
}

void semWarn(const char *what, int err) {
  // A message sent from inside the writer would re-enter it and wait on the same failing
  // semaphore, so g_inWriter silences it.
  if (g_inWriter || !(g_dbgMask & kDbgErr)) return;
  Msg(kDbgErr, nullptr)(":")(kLibName)(what, (uint64_t)err, 16);
}

}  // namespace

void readDebugMask() {
  const char *v = getenv(kDebugEnv);
  if (!v) return;
  g_dbgMask = (uint32_t)strtoul(v, nullptr, 16);
  // The mask is set before this call so that sem_get can already report its own error. On failure
  // g_logSem stays -1 and lines are written without a lock.
  if (g_dbgMask != 0 && g_logSem == -1) g_logSem = ZVBV_FN(sem_get)(kLogSemKey);
}

// The set must be the one-element set root made with the library's mode; any other set
// under the key is not trusted.
static bool trustedSet(int id) {
  struct semid_ds ds;
  memset(&ds, 0, sizeof ds);
  if (zvos_semctl(id, 0, IPC_STAT, &ds) != 0) return false;
  // The creator is checked as well as the owner because IPC_SET can change uid but not cuid.
  return ds.sem_perm.cuid == 0 && ds.sem_perm.uid == 0 && (ds.sem_perm.mode & 0777) == 0644 &&
         ds.sem_nsems == 1;
}

int ZVBV_FN(sem_get)(int key, bool *created) {
  if (created) *created = false;
  int id = zvos_semget((key_t)key, 1, 0644);
  if (id < 0 && errno == ENOENT) {
    id = zvos_semget((key_t)key, 1, IPC_CREAT | IPC_EXCL | 0644);
    if (id >= 0) {
      if (zvos_semctl(id, 0, SETVAL, 1) != 0) {
        // A set whose value was not raised to 1 would block each waiter, so it is removed rather
        // than left under the key.
        zvos_semctl(id, 0, IPC_RMID);
        return -1;
      }
      if (created) *created = true;
      return id;
    }
    // Another process made it in between: use it as it is, never reset it.
    if (errno == EEXIST) id = zvos_semget((key_t)key, 1, 0644);
  }
  if (id < 0) return -1;
  if (!trustedSet(id)) {
    if (!g_inWriter && (g_dbgMask & kDbgErr))
      Msg(kDbgErr, nullptr)(":")(kLibName)(": ERROR - semaphore set not owned by root, key=", (uint64_t)key, 16);
    return -1;
  }
  return id;
}

static int semStep(int id, short delta) {
  struct sembuf op;
  op.sem_num = 0;
  op.sem_op = delta;
  // With SEM_UNDO the kernel reverses this step when the process exits, so a process that dies
  // holding the semaphore does not leave the others blocked.
  op.sem_flg = SEM_UNDO;
  for (;;) {
    if (zvos_semop(id, &op, 1) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

int ZVBV_FN(sem_wait)(int id) {
  if (semStep(id, -1) == 0) return 0;
  semWarn(": WARNING - semaphore wait operation failed. errno=", errno);
  return -1;
}

int ZVBV_FN(sem_signal)(int id) {
  if (semStep(id, 1) == 0) return 0;
  semWarn(": WARNING - semaphore signal operation failed. errno=", errno);
  return -1;
}

void ZVBV_FN(dbg_putc)(char c) {
  if (g_pos < sizeof g_line - 1) g_line[g_pos++] = c;
  // Flushing at 251 characters leaves room for the terminator and splits a long line into several
  // writes. Text without a newline stays in the buffer across calls, which is how the pieces of
  // one Msg join up.
  if (c == '\n' || g_pos > 250) {
    g_line[g_pos] = '\0';
    fputs(g_line, stderr);
    if (g_dbgMask & kDbgFile) {
      if (g_logFd < 0) g_logFd = openLogFile();
      if (g_logFd >= 0) writeAll(g_logFd, g_line, g_pos);
    }
    g_pos = 0;
    g_line[0] = '\0';
  }
}

void ZVBV_FN(dbg_output_number)(uint64_t number, int radix) {
  if (radix < 2 || radix > 16) return;
  char digits[72];
  int n = 0;
  uint64_t v = number;
  do {
    unsigned d = (unsigned)(v % (unsigned)radix);
    digits[n++] = (char)(d < 10 ? '0' + d : 'A' + d - 10);
    v /= (unsigned)radix;
  } while (v);
  while (n > 0) ZVBV_FN(dbg_putc)(digits[--n]);
  // The suffix marks hexadecimal: 255 gives "FFh" and 16 gives "10h", while 5 stays "5" because it
  // reads the same in decimal. dbg_dump repeats this test when it computes padding.
  if (radix == 16 && number >= 10) ZVBV_FN(dbg_putc)('h');
}

void ZVBV_FN(dbg_print)(const char *fn, const char *text, uint64_t number, int radix, int newline) {
  if (g_dbgMask == 0 && !g_always) return;
  char *stamp = (char *)malloc(256);
  if (!stamp) return;
  // Set before the wait, so that a failed wait does not log a warning through this same function.
  g_inWriter = true;
  // Remembers whether the wait succeeded. A signal without a matching wait would raise the value
  // above 1 and let two processes write at once.
  bool locked = g_logSem != -1 && ZVBV_FN(sem_wait)(g_logSem) == 0;
  // The stamp goes straight to the file while earlier pieces are still in g_line, so writing it
  // with the last piece still puts it ahead of the line, unless a long line was flushed before.
  if ((g_dbgMask & kDbgFile) && newline == 1) {
    time_t now = time(nullptr);
    struct tm tm;
    stamp[0] = '\0';
    if (localtime_r(&now, &tm)) strftime(stamp, 256, "%b %d %T", &tm);
    if (g_logFd < 0) g_logFd = openLogFile();
    if (g_logFd >= 0) {
      writeAll(g_logFd, stamp, strlen(stamp));
      writeAll(g_logFd, ": ", 2);
      zvos_fsync(g_logFd);
    }
  }
  if (fn)
    for (const char *s = fn; *s; ++s) ZVBV_FN(dbg_putc)(*s);
  if (text)
    for (const char *s = text; *s; ++s) ZVBV_FN(dbg_putc)(*s);
  if (radix != 0) ZVBV_FN(dbg_output_number)(number, radix);
  if (newline == 1) ZVBV_FN(dbg_putc)('\n');
  closeLogFile();
  if (locked) ZVBV_FN(sem_signal)(g_logSem);
  g_inWriter = false;
  free(stamp);
}

void Msg::print(const char *text, uint64_t n, int radix, int newline) {
  g_always = always_;
  ZVBV_FN(dbg_print)(fn_, text, n, radix, newline);
  g_always = false;
}

Msg &Msg::piece(const char *text, uint64_t n, int radix) {
  if (!on_) return *this;
  // Each piece is held back until the next one arrives, so that the destructor can print the last
  // one with the newline. For Msg(bit, "F")("(", 3, 10)(") ok"), the second call prints "F(3" and
  // the destructor prints ") ok" and ends the line.
  if (pending_) {
    print(text_, n_, radix_, 0);
    fn_ = nullptr;
  }
  pending_ = true;
  text_ = text;
  n_ = n;
  radix_ = radix;
  return *this;
}

Msg::~Msg() {
  if (!on_) return;
  print(pending_ ? text_ : "", n_, pending_ ? radix_ : 0, 1);
}

namespace {
void spaces(int n) {
  while (n-- > 0) ZVBV_FN(dbg_putc)(' ');
}
int hexDigits(uint64_t v) {
  int n = 1;
  while (v >>= 4) ++n;
  return n;
}
void puts_(const char *s) {
  for (; *s; ++s) ZVBV_FN(dbg_putc)(*s);
}
}  // namespace

void ZVBV_FN(dbg_dump)(const char *title, const void *buf, unsigned unitBits, unsigned count) {
  if (g_dbgMask == 0) return;
  bool locked = g_logSem != -1 && ZVBV_FN(sem_wait)(g_logSem) == 0;
  // Set after the wait, so a failed wait can still be reported. The rows below use dbg_putc
  // because dbg_print would wait again on the semaphore held here.
  g_inWriter = true;
  if (title && *title) {
    puts_(title);
    ZVBV_FN(dbg_putc)('\n');
  }
  unsigned perLine = 0, width = 0;
  const char *rule = nullptr;
  switch (unitBits) {
    case 8:
      puts_(" 0    1    2    3    4    5    6    7   ");
      puts_(" 8    9    Ah   Bh   Ch   Dh   Eh   Fh\n");
      rule = "--------------------------------------------------------------------------------\n";
      perLine = 16, width = 5;
      break;
    case 16:
      puts_("   0      2      4      6      8");
      puts_("      Ah     Ch     Eh\n");
      rule = "--------------------------------------------------------\n";
      perLine = 8, width = 7;
      break;
    case 32:
      puts_("       0          4");
      puts_("          8          Ch\n");
      rule = "--------------------------------------------\n";
      perLine = 4, width = 11;
      break;
    case 64:
      puts_("               0");
      puts_("                  4\n");
      rule = "-----------------------------------\n";
      perLine = 2, width = 19;
      break;
    default:
      break;
  }
  if (rule && buf) {
    puts_(rule);
    const uint8_t *p = (const uint8_t *)buf;
    unsigned unit = unitBits / 8;
    for (unsigned i = 0; i < count; ++i) {
      uint64_t v = 0;
      // Copying into a zeroed 64-bit value works for unaligned buffers, and on little-endian
      // x86-64 puts the unit in the low bytes.
      memcpy(&v, p + (size_t)i * unit, unit);
      // The width must match what dbg_output_number prints: FFh takes 3 characters, so a byte
      // column of 5 gets 2 spaces, while 5 gets 4.
      int len = hexDigits(v) + (v >= 10 ? 1 : 0);
      spaces((int)width - len);
      ZVBV_FN(dbg_output_number)(v, 16);
      if ((i + 1) % perLine == 0) ZVBV_FN(dbg_putc)('\n');
    }
    // Ends a partly filled last row: 20 bytes leave 4 on the second row, while 16 have already
    // ended theirs.
    if (count % perLine) ZVBV_FN(dbg_putc)('\n');
    puts_(rule);
  }
  g_inWriter = false;
  closeLogFile();
  if (locked) ZVBV_FN(sem_signal)(g_logSem);
}

}  // namespace zvbv
