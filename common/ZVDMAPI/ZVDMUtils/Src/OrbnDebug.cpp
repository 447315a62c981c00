#include "OrbnDebug.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wchar.h>

#include <climits>

#include <atomic>
#include <mutex>
#include <new>

#include "OrbnHostFile.h"
#include "OrbnSync.h"
#include "OrbnTimer.h"
#include "zvos.h"

namespace {

std::atomic<U32> dwDbgLevel{0};

// Message text buffer, guarded by cs.
const size_t kDbgBufferSize = 2097152;
alignas(wchar_t) char DbgBuffer[kDbgBufferSize];
char APILogFile[512];

bool g_bOperateInQuietMode = true;

// The log lock is used from static constructors and destructors of other files, so it
// is built on first use and never destroyed.
CCriticalSection &cs() {
  alignas(CCriticalSection) static unsigned char storage[sizeof(CCriticalSection)];
  static CCriticalSection *lock = new (storage) CCriticalSection();
  return *lock;
}

const char *label_for(U32 level) {
  if (level & ORBN_DBG_INFORMATION) return "INFORMATION";
  if (level & ORBN_DBG_WARNING) return "WARNING    ";
  if (level & ORBN_DBG_DEBUG) return "DEBUG      ";
  if (level & ORBN_DBG_DIAG_ERROR) return "DIAG_ERROR ";
  return "";
}

unsigned long pid() { return (unsigned long)getpid(); }

// The wide message text in the log's narrow form; characters the locale cannot
// represent become '?'.
std::string narrow(const wchar_t *w) {
  std::string out;
  mbstate_t st;
  memset(&st, 0, sizeof st);
  char buf[MB_LEN_MAX];
  for (; *w; ++w) {
    size_t n = wcrtomb(buf, *w, &st);
    if (n == (size_t)-1) {
      out += '?';
      memset(&st, 0, sizeof st);
    } else {
      out.append(buf, n);
    }
  }
  return out;
}

void write_line(bool labelled, U32 level, const char *location, const char *format,
                va_list ap) {
  CSingleLock hold(&cs());
  hold.Lock(ORBN_INFINITE);
  vsnprintf(DbgBuffer, kDbgBufferSize, format, ap);
  OrbnStringT<char> line = BuildDebugLine(labelled, level, location, DbgBuffer);
  OutputDebugStringA(line.c_str());
}

void write_wide_line(bool labelled, U32 level, const char *location, const wchar_t *format,
                     va_list ap) {
  CSingleLock hold(&cs());
  hold.Lock(ORBN_INFINITE);
  wchar_t *w = reinterpret_cast<wchar_t *>(DbgBuffer);
  const size_t cap = kDbgBufferSize / sizeof(wchar_t);
  w[0] = L'\0';
  // vswprintf fails on overflow instead of cutting; keep what it produced, terminated.
  if (vswprintf(w, cap, format, ap) < 0) w[cap - 1] = L'\0';
  std::string text = narrow(w);
  OrbnStringT<char> line = BuildDebugLine(labelled, level, location, text.c_str());
  OutputDebugStringA(line.c_str());
}

bool selected(U32 level) { return (dwDbgLevel.load(std::memory_order_relaxed) & level) != 0; }
bool any_selected() { return dwDbgLevel.load(std::memory_order_relaxed) != 0; }

// A trace file stays open for the process: before each write its path must still name the
// file held, a regular file of ours with one link, else it is opened (and checked) afresh, so
// a removed, replaced or re-owned file is met as a fresh open would meet it.
struct TraceFile {
  std::mutex lock;
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;  // as last seen, other processes' lines included
  // Lines met while a batch is open, in order, and how many; written when the batch ends.
  std::string held;
  size_t heldLines = 0;
};

// Open batches (OrbnTraceBatch) of the process.
std::atomic<int> g_traceBatches{0};
// Held text is written once it passes this, batch or not.
const size_t kHeldCap = 65536;

// Used from static destructors of other files: built on first use, never destroyed.
TraceFile &trace_file(bool hash) {
  static TraceFile *files = new TraceFile[2];
  return files[hash ? 1 : 0];
}

const char *trace_path(bool hash) { return hash ? "/tmp/HashLog.txt" : "/tmp/APILog.txt"; }
const char *trace_name(bool hash) { return hash ? "HashLog.txt" : "APILog.txt"; }

// A trace file is bounded: one that would pass this becomes "<name>.1" (the one before goes)
// and a new one is begun, so that a file every start appends to never fills its folder.
const off_t kTraceMax = 1 << 20;

bool still_held(TraceFile &t, const char *hostPath) {
  struct stat st;
  if (!(t.fd >= 0 && zvos_lstat(hostPath, &st) == 0 && st.st_dev == t.dev && st.st_ino == t.ino &&
        OrbnIsOwnedFile(st)))
    return false;
  t.size = st.st_size;
  return true;
}

void open_trace(TraceFile &t, const char *hostPath) {
  if (t.fd >= 0) zvos_close(t.fd);
  t.fd = OrbnOpenOwnedFile(hostPath, O_WRONLY | O_APPEND | O_CREAT, 0600);
  struct stat st;
  if (t.fd >= 0 && zvos_fstat(t.fd, &st) == 0) {
    t.dev = st.st_dev;
    t.ino = st.st_ino;
    t.size = st.st_size;
  }
}

// Moves the full file aside and begins a new one. Under a lock of the file itself and only
// while its name still holds it, so that of processes that find it full at once one moves
// it; when it cannot be moved (a folder or another user's file holds the name), it is
// emptied instead.
void rotate_trace(TraceFile &t, const char *hostPath) {
  if (flock(t.fd, LOCK_EX) == 0) {
    struct stat st;
    if (zvos_lstat(hostPath, &st) == 0 && st.st_dev == t.dev && st.st_ino == t.ino &&
        zvos_rename(hostPath, (std::string(hostPath) + ".1").c_str()) != 0) {
      int rc = ftruncate(t.fd, 0);
      (void)rc;
    }
    flock(t.fd, LOCK_UN);
  }
  open_trace(t, hostPath);
}

int trace_fd(TraceFile &t, const char *hostPath, size_t adding) {
  if (!still_held(t, hostPath)) open_trace(t, hostPath);
  if (t.fd >= 0 && t.size > 0 && (uint64_t)t.size + adding > (uint64_t)kTraceMax) rotate_trace(t, hostPath);
  return t.fd;
}

// Writes `lines` lines of `text` to the trace file; t.lock held. A file that cannot be opened
// is reported once for each line, as each line's own open would have been.
void write_trace(TraceFile &t, bool hash, const std::string &text, size_t lines) {
  int fd = trace_fd(t, trace_path(hash), text.size());
  if (fd < 0) {
    int e = errno;
    const char *name = trace_name(hash);
    for (size_t i = 0; i < lines; ++i) {
      // Standard output carries the command's XML; failures go to standard error.
      fprintf(stderr, "Cannot open %s from %s errno:  0x%x, %d, %s\n", name, hash ? "HashLog" : "APILog", e, e,
              strerror(e));
      char cwd[1024];
      if (getcwd(cwd, sizeof cwd))
        fprintf(stderr, "Current working dir: %s\n", cwd);
      else
        perror("getcwd() error");
    }
    // Then why, when the file was refused (once a process).
    OrbnSayRefusedFile(trace_path(hash), true);
    return;
  }
  ssize_t rc = write(fd, text.data(), text.size());
  (void)rc;
}

// Writes what a batch held; t.lock held.
void write_held(TraceFile &t, bool hash) {
  if (t.heldLines == 0) return;
  write_trace(t, hash, t.held, t.heldLines);
  t.held.clear();
  t.heldLines = 0;
}

void write_all_held() {
  for (bool hash : {false, true}) {
    TraceFile &t = trace_file(hash);
    std::lock_guard<std::mutex> hold(t.lock);
    write_held(t, hash);
  }
}

int append_trace(bool hash, const char *text) {
  TraceFile &t = trace_file(hash);
  std::lock_guard<std::mutex> hold(t.lock);
  static const char kHead[] = "Debug:\"", kTail[] = "\" \n";
  if (g_traceBatches.load(std::memory_order_acquire) > 0) {
    // Straight into the batch's text, whose room stays from one batch to the next.
    t.held.append(kHead, sizeof kHead - 1);
    if (text) t.held.append(text);
    t.held.append(kTail, sizeof kTail - 1);
    ++t.heldLines;
    if (t.held.size() >= kHeldCap) write_held(t, hash);
    return 0;
  }
  std::string out = kHead;
  out += text ? text : "";
  out += kTail;
  write_held(t, hash);
  write_trace(t, hash, out, 1);
  return 0;
}

}  // namespace

// ---- OrbnDebug ----

void OrbnDebug::Initialize() {
  const char *v = getenv("DEBUG_LEVEL");
  if (v) dwDbgLevel.store(U32(strtol(v, nullptr, 10)), std::memory_order_relaxed);
}

void OrbnDebug::UnInitialize() {}

void OrbnDebug::LogXmlZVmapiRequest(U32, const char *) {}

U32 OrbnDebug::GetLevelMask() { return dwDbgLevel.load(std::memory_order_relaxed); }

void OrbnDebug::VaPrint(U32 level, const char *location, const char *format, va_list ap) {
  if (!selected(level) || !format || !*format) return;
  write_line(true, level, location, format, ap);
}

void OrbnDebug::VaPrint(const char *location, const char *format, va_list ap) {
  if (!any_selected() || !format || !*format) return;
  write_line(false, 0, location, format, ap);
}

void OrbnDebug::VaPrint(U32 level, const char *location, const wchar_t *format, va_list ap) {
  if (!selected(level) || !format || !*format) return;
  write_wide_line(true, level, location, format, ap);
}

void OrbnDebug::VaPrint(const char *location, const wchar_t *format, va_list ap) {
  if (!any_selected() || !format || !*format) return;
  write_wide_line(false, 0, location, format, ap);
}

void OrbnDebug::VaPrintf(U32 level, const char *location, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  VaPrint(level, location, format, ap);
  va_end(ap);
}

void OrbnDebug::VaPrintf(const char *location, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  VaPrint(location, format, ap);
  va_end(ap);
}

void OrbnDebug::Print(U32 level, const char *format, ...) {
  if (!selected(level)) return;
  va_list ap;
  va_start(ap, format);
  VaPrint(level, "", format, ap);
  va_end(ap);
}

void OrbnDebug::Print(const char *format, ...) {
  if (!any_selected()) return;
  va_list ap;
  va_start(ap, format);
  VaPrint("", format, ap);
  va_end(ap);
}

void OrbnDebug::PrintForFwUpg(const char *format, ...) {
  if (!any_selected()) return;
  va_list ap;
  va_start(ap, format);
  VaPrint("", format, ap);
  va_end(ap);
}

void OrbnDebug::Print(const wchar_t *format, ...) {
  if (!any_selected()) return;
  va_list ap;
  va_start(ap, format);
  VaPrint("", format, ap);
  va_end(ap);
}

void OrbnDebug::Print(U32 level, const wchar_t *format, ...) {
  if (!selected(level)) return;
  va_list ap;
  va_start(ap, format);
  VaPrint(level, "", format, ap);
  va_end(ap);
}

const char *OrbnDebug::LogFilePath() {
  CSingleLock hold(&cs());
  hold.Lock(ORBN_INFINITE);
  if (!APILogFile[0]) GetInstallationPath();
  return APILogFile;
}

extern "C" void ZV_Print(U32 level, const char *format, ...) {
  if (!selected(level)) return;
  va_list ap;
  va_start(ap, format);
  OrbnDebug::VaPrint(level, "", format, ap);
  va_end(ap);
}

// ---- LinenoLog ----

LinenoLog::LinenoLog(const char *file, int line) : m_file(""), m_line(line) {
  if (file) {
    const char *slash = strrchr(file, '/');
    m_file = slash ? slash + 1 : file;
  }
}

void LinenoLog::Print(const char *format, ...) {
  if (!any_selected()) return;
  std::string loc = GetFilenameLinenoStr(m_file, m_line);
  va_list ap;
  va_start(ap, format);
  OrbnDebug::VaPrint(loc.c_str(), format, ap);
  va_end(ap);
}

void LinenoLog::Print(U32 level, const char *format, ...) {
  if (!selected(level)) return;
  std::string loc = GetFilenameLinenoStr(m_file, m_line);
  va_list ap;
  va_start(ap, format);
  OrbnDebug::VaPrint(level, loc.c_str(), format, ap);
  va_end(ap);
}

void LinenoLog::Print(const wchar_t *format, ...) {
  if (!any_selected()) return;
  std::string loc = GetFilenameLinenoStr(m_file, m_line);
  va_list ap;
  va_start(ap, format);
  OrbnDebug::VaPrint(loc.c_str(), format, ap);
  va_end(ap);
}

void LinenoLog::Print(U32 level, const wchar_t *format, ...) {
  if (!selected(level)) return;
  std::string loc = GetFilenameLinenoStr(m_file, m_line);
  va_list ap;
  va_start(ap, format);
  OrbnDebug::VaPrint(level, loc.c_str(), format, ap);
  va_end(ap);
}

// ---- line building and writing ----

std::string GetFilenameLinenoStr(const char *file, int line) {
  std::string s = " ";
  s += file ? file : "";
  s += " (" + std::to_string(line) + ")";
  if (s.size() < 25) s.append(25 - s.size(), ' ');
  return s;
}

OrbnStringT<char> BuildDebugLine(bool labelled, U32 level, const char *location,
                                 const char *text) {
  OrbnStringT<char> line;
  if (labelled)
    line.Format("CIM Provider %s %lu%s: %s\r\n", label_for(level), pid(), location ? location : "",
                text ? text : "");
  else
    line.Format("CIM Provider %lu%s: %s\r\n", pid(), location ? location : "", text ? text : "");
  return line;
}

std::string LogPathForModule(const char *modulePath) {
  const char *slash = modulePath ? strrchr(modulePath, '/') : nullptr;
  std::string part = slash ? std::string(slash).substr(0, 255) : std::string("/wsplugin");
  return "/var/tmp" + part + ".log";
}

void GetInstallationPath() {
  Dl_info info;
  memset(&info, 0, sizeof info);
  const char *module = nullptr;
  if (dladdr(reinterpret_cast<void *>(&GetInstallationPath), &info) != 0) module = info.dli_fname;
  std::string path = LogPathForModule(module);
  snprintf(APILogFile, sizeof APILogFile, "%s", path.c_str());
}

void OutputDebugStringA(const char *line) {
  OrbnStringT<char> stamp;
  GetTimeStamp(stamp);
  CSingleLock hold(&cs());
  hold.Lock(ORBN_INFINITE);
  if (!APILogFile[0]) GetInstallationPath();
  std::string out = stamp;
  out += ' ';
  out += line ? line : "";
  // Bounded, with one older copy: a log every command appends to never fills its folder.
  int fd = OrbnOpenBoundedLog(APILogFile, ORBN_LOG_MAX, out.size());
  if (fd < 0) return;
  ssize_t rc = write(fd, out.data(), out.size());
  (void)rc;
  zvos_close(fd);
}

// ---- core log and trace files ----

extern "C" const char *TranslateMessageTypeToString(int type) {
  switch (type) {
    case 1: return "Info";
    case 2: return "Warning";
    case 3: return "Error";
    case 100: return "Debug";
    default: return "Unknown";
  }
}

extern "C" int CoreLogMessage(U32 type, const char *format, ...) {
  if (g_bOperateInQuietMode) return 0;  // the line would be built only to be dropped
  char text[2048];
  text[0] = '\0';
  if (format) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
  }
  // "%s: %s\r\n" cut to 255 characters.
  std::string line = TranslateMessageTypeToString(int(type));
  line += ": ";
  line += text;
  line += "\r\n";
  if (line.size() > 255) line.resize(255);
  if (!g_bOperateInQuietMode) fputs(line.c_str(), stdout);
  return 0;
}

extern "C" void ZV_setDebugMode(int mode) { g_bOperateInQuietMode = mode != 0; }

extern "C" int APILog(const char *text) { return append_trace(false, text); }

extern "C" int HashLog(const char *text) { return append_trace(true, text); }

OrbnTraceBatch::OrbnTraceBatch() { g_traceBatches.fetch_add(1, std::memory_order_acq_rel); }

OrbnTraceBatch::~OrbnTraceBatch() {
  if (g_traceBatches.fetch_sub(1, std::memory_order_acq_rel) == 1) write_all_held();
}

int ZVDM_DebugPrint(OrbnStringT<char> a, OrbnStringT<char> b) {
  std::string sa = a.substr(0, 511), sb = b.substr(0, 511);
  CoreLogMessage(ORBN_CORE_DEBUG, "ZVDM_DebugPrint: %s : %s\n", sa.c_str(), sb.c_str());
  char text[2048];
  snprintf(text, sizeof text, "ZVDM_DebugPrint: %s : %s\n", sa.c_str(), sb.c_str());
  return APILog(text);
}

// ---- object dumps ----

namespace OrbnDump {
namespace {
unsigned end_of(const void *addr, size_t size) {
  return unsigned(uintptr_t(static_cast<const char *>(addr) + size));
}
}  // namespace

void Prefix(char (&out)[512], const char *owner, const char *className) {
  snprintf(out, sizeof out, "%s::%s", owner ? owner : "", className);
}

void Object(const char *prefix, const void *addr, size_t size) {
  OrbnDebug::Print("%s at address[%p - 0x%x]\r\n", prefix, addr, end_of(addr, size));
}

void Member(const char *prefix, const char *name, const void *addr, size_t size) {
  OrbnDebug::Print("%s.%s at address[%p - 0x%x].\r\n", prefix, name, addr, end_of(addr, size));
}

void MemberU(const char *prefix, const char *name, unsigned value, const void *addr, size_t size) {
  OrbnDebug::Print("%s.%s(%u) at address[%p - 0x%x].\r\n", prefix, name, value, addr,
                   end_of(addr, size));
}

void MemberD(const char *prefix, const char *name, int value, const void *addr, size_t size) {
  OrbnDebug::Print("%s.%s(%d) at address[%p - 0x%x].\r\n", prefix, name, value, addr,
                   end_of(addr, size));
}

void MemberP(const char *prefix, const char *name, const void *value, const void *addr,
             size_t size) {
  OrbnDebug::Print("%s.%s(%p) at address[%p - 0x%x].\r\n", prefix, name, value, addr,
                   end_of(addr, size));
}

void MemberS(const char *prefix, const char *name, const char *value, const void *addr,
             size_t size) {
  OrbnDebug::Print("%s.%s(\"%s\") at address[%p - 0x%x].", prefix, name, value ? value : "", addr,
                   end_of(addr, size));
}
}  // namespace OrbnDump
