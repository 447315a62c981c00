// The library trace, the parameter file and small text routines.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

#include "OrbnHostFile.h"
#include "zvmapi_instance.h"
#include "zvmapi_log.h"
#include "zvos.h"

// Holds the single library instance record and the services that work on it: a levelled trace, a
// loader for the parameter file and small text helpers. InitializeLogFile puts the level from the
// environment into xmapi.dwDbgLevel, and LogMsg tests that level before it formats anything. A
// message goes to syslog or stderr and, when the clock can be read, to the trace file as well.
// InitializeParams publishes the parsed parameters in xmapi.rc_argc and rc_argv, which
// UnInitializeParams releases.
ZVMAPI_INSTANCE xmapi = {0, 0, nullptr, -1, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};

namespace {

// The first matching bit wins, so a level with several bits set gets the earliest name here. The
// names are padded to 11 characters to keep the trace columns aligned.
const char *label(U32 level) {
  if (level & ZVMAPI_LOG_INFO) return "INFORMATION";
  if (level & ZVMAPI_LOG_WARNING) return "WARNING    ";
  if (level & ZVMAPI_LOG_DEBUG) return "DEBUG      ";
  if (level & ZVMAPI_LOG_DIAG_ERROR) return "DIAG_ERROR ";
  return "";
}

// Appends one line to the trace file. It lives in a world-writable folder: no link, FIFO
// or file of another user there is ever written; it is bounded, with one older copy.
void appendFile(const char *line, size_t len) {
  int fd = OrbnOpenBoundedLog(ZVMAPI_LOG_FILE, ORBN_LOG_MAX, len);
  // A trace file that cannot be opened drops the line silently; tracing must not fail its caller.
  if (fd < 0) return;
  ssize_t n = write(fd, line, len);
  (void)n;
  zvos_close(fd);
}

// Cached answer of nmcliVersion; 0 means not determined yet.
int g_nmcli_version = 0;

}  // namespace

extern "C" {

void LogMsg(U32 dbg_level, const char *fmt, ...) {
  // Levels are bit masks: the message passes when it shares at least one bit with the configured
  // level, so a level of 0 drops everything.
  if ((dbg_level & xmapi.dwDbgLevel) == 0 || !fmt || !*fmt) return;
  const char *lbl = label(dbg_level);
  char text[8192];
  va_list ap;
  va_start(ap, fmt);
  // Cuts a message to 8191 characters and still terminates it.
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  int pid = (int)getpid();
  bool toSyslog = (xmapi.dwDbgLevel & ZVMAPI_LOG_TO_SYSLOG) != 0;
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) == 0) {
    unsigned long sec = (unsigned long)tv.tv_sec, usec = (unsigned long)tv.tv_usec;
    if (toSyslog)
      zvos_syslog(LOG_INFO, "%s %08lX:%08lX %s\n", lbl, sec, usec, text);
    else
      fprintf(stderr, "XMAPI[%d]: %s %08lX:%08lX %s\n", pid, lbl, sec, usec, text);
    // The extra 64 bytes are for the prefix: with a ten-digit pid and eight-digit times it takes
    // 50 characters, plus the newline and terminator.
    char line[8192 + 64];
    int n = snprintf(line, sizeof line, "ZVMAPI[%d]: %s %08lX:%08lX %s\n", pid, lbl, sec, usec, text);
    // snprintf returns the length it wanted, not the length it wrote, so a cut line is limited to
    // what the buffer holds.
    if (n > 0) appendFile(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
  } else {
    if (toSyslog)
      zvos_syslog(LOG_INFO, "XMAPI[%d]: %s %s\n", pid, lbl, text);
    else
      fprintf(stderr, "XMAPI[%d]: %s %s\n", pid, lbl, text);
  }
}

// Looks in the environment, not in the table that InitializeParams loads. The text belongs to the
// environment and must not be freed.
char *GetZVmapiParameter(const char *param_name) {
  if (!param_name) return nullptr;
  return getenv(param_name);
}

void InitializeLogFile(void) {
  const char *v = GetZVmapiParameter("DebugLevel");
  if (!v) return;
  // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal: 16, 0x10 and 020 all give the
  // same level.
  xmapi.dwDbgLevel = (U32)strtoul(v, nullptr, 0);
  if (xmapi.dwDbgLevel != 0 && (xmapi.dwDbgLevel & ZVMAPI_LOG_TO_SYSLOG) != 0)
    zvos_openlog("XMAPI", LOG_PID | LOG_CONS, LOG_USER);
}

void UnInitializeLogFile(void) {
  // The syslog bit has to be tested before the level is cleared below.
  if (xmapi.dwDbgLevel & ZVMAPI_LOG_TO_SYSLOG) zvos_closelog();
  xmapi.dwDbgLevel = 0;
}

}  // extern "C"

namespace {

// One line of the parameter file: name and value, or false when the line is skipped.
bool parseLine(char *line, char **name, char **value, size_t *size) {
  if (line[0] == '\0') return false;
  if (line[0] == '#' || line[0] == '=') return false;
  char *p = line;
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  if (*p == '\0') return false;
  size_t len = strlen(p);
  if (len < 4) return false;
  // Cutting the newline before the value test makes "name=" count as having no value.
  if (p[len - 1] == '\n') p[--len] = '\0';
  // Splits at the first '=', so a value may itself contain one.
  char *eq = strchr(p, '=');
  if (!eq || eq[1] == '\0') return false;
  *eq = '\0';
  *name = p;
  *value = eq + 1;
  *size = len + 1;
  // Name and value point into the caller's buffer and last until its next read. The size covers
  // both texts and their terminators: "abc=12" has length 6 and needs 7 bytes.
  return true;
}

// The file in the home folder replaces the system one; the two are not merged. A path that does
// not fit is skipped rather than opened cut short.
FILE *openParams() {
  const char *home = getenv("HOME");
  if (home) {
    char path[260];
    int n = snprintf(path, sizeof path, "%s/%s", home, ".xmapi.conf");
    if (n > 0 && n < 260) {
      FILE *f = OrbnOpenInputStream(path, ORBN_INPUT_NAMED, ORBN_INPUT_SMALL_MAX);
      if (f) return f;
    }
  }
  return OrbnOpenInputStream("/etc/xmapi.conf", ORBN_INPUT_SYSTEM, ORBN_INPUT_SMALL_MAX);
}

}  // namespace

extern "C" {

// Works in two passes over one stream: the first counts entries and bytes, the second copies them
// into one table and one text block. It drops the old pointers without freeing them, so
// UnInitializeParams must come before a second load.
void InitializeParams(void) {
  xmapi.rc_argc = 0;
  xmapi.rc_argv = nullptr;
  FILE *f = openParams();
  if (!f) return;
  char buf[1040];
  int count = 0;
  size_t total = 0;
  while (fgets(buf, sizeof buf, f)) {
    char *n, *v;
    size_t sz;
    if (parseLine(buf, &n, &v, &sz)) {
      ++count;
      total += sz;
    }
  }
  if (count == 0) {
    fclose(f);
    return;
  }
  ZVMAPI_PARAM *table = static_cast<ZVMAPI_PARAM *>(calloc((size_t)count, sizeof(ZVMAPI_PARAM)));
  char *block = static_cast<char *>(calloc(1, total));
  if (!table || !block) {
    free(table);
    free(block);
    fclose(f);
    return;
  }
  rewind(f);
  int stored = 0;
  char *cur = block;
  char *end = block + total;
  // The count limits the loop, so a file that grew since the first pass cannot run past the table.
  while (stored < count && fgets(buf, sizeof buf, f)) {
    char *n, *v;
    size_t sz;
    if (!parseLine(buf, &n, &v, &sz)) continue;
    size_t nl = strlen(n), vl = strlen(v);
    if ((size_t)(end - cur) < nl + vl + 2) break;  // the file changed between the passes
    table[stored].name = cur;
    memcpy(cur, n, nl + 1);
    cur += nl + 1;
    table[stored].value = cur;
    memcpy(cur, v, vl + 1);
    cur += vl + 1;
    ++stored;
  }
  fclose(f);
  if (stored == 0) {
    free(block);
    free(table);
    return;
  }
  xmapi.rc_argc = stored;
  xmapi.rc_argv = table;
}

void UnInitializeParams(void) {
  if (xmapi.rc_argv) {
    // All the texts share one block that starts at the first name, so this single free releases
    // them; it must come before the table is freed.
    if (xmapi.rc_argc > 0) free(xmapi.rc_argv[0].name);
    free(xmapi.rc_argv);
  }
  xmapi.rc_argc = 0;
  xmapi.rc_argv = nullptr;
}

// Null and empty input both count as all digits, so callers that need a real text must check for
// null themselves.
int IsAllDigitsStr(const char *in_str) {
  if (!in_str) return 1;
  for (const char *p = in_str; *p; ++p)
    if (*p < '0' || *p > '9') return 0;
  return 1;
}

int ExecCmdStr(char *cmdStr, char *resultBuf, size_t bufSize) { return 235; }

int nmcliVersion(void) {
  if (g_nmcli_version != 0) return g_nmcli_version;
  char result[1024];
  memset(result, 0, sizeof result);
  char cmd[] = "nmcli general";
  // A failed command is not cached, so the next call tries again.
  if (ExecCmdStr(cmd, result, sizeof result - 1) != 0) return g_nmcli_version;
  if (result[0] == '\0')
    g_nmcli_version = 1;
  else
    g_nmcli_version = strstr(result, "g[eneral]") ? 2 : 1;
  return g_nmcli_version;
}

}  // extern "C"
