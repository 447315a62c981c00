/*
 * Turns a printf-style message and its source place into one time-stamped trace line for a log
 * file or standard output. LogLineno builds the place and passes the message to
 * PlryDebug::VaPrint, which drops it while the level is 0 and otherwise formats it under one
 * process-wide lock; WriteOutput then picks the destination from the same level. Level, file name
 * and module name are static state shared by the whole library, so lines traced before Initialize
 * has read the level are lost.
 */
#include "PlryDebug.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <climits>
#include <new>

#include "OrbnDebug.h"
#include "OrbnHostFile.h"
#include "zvos.h"

namespace {

const char kDefaultLogName[] = "Plfwliblin.log";
const size_t kDebugBufferSize = 2097152;

// The line lock and the message buffer are used from static destructors of other files
// too, so they are built on first use and never destroyed.
PlryCCriticalSection &mcs() {
  // Placement new into raw static storage registers no destructor for the lock, and the static
  // pointer makes its construction run once even when two threads arrive together.
  alignas(PlryCCriticalSection) static unsigned char storage[sizeof(PlryCCriticalSection)];
  static PlryCCriticalSection *lock = new (storage) PlryCCriticalSection();
  return *lock;
}

// All callers share this one buffer, so it may be used only while mcs() is held.
char *DebugBuffer() {
  static char *buffer = new char[kDebugBufferSize];
  return buffer;
}

// The lowest known bit names the line, so level 6 gives WARN. Null marks a level without a known
// bit, and callers drop such a message.
const char *level_name(unsigned level) {
  if (level & PLRY_DBG_INFO) return "INFO  ";
  if (level & PLRY_DBG_WARNING) return "WARN  ";
  if (level & PLRY_DBG_ERROR) return "ERROR ";
  if (level & PLRY_DBG_DIAG_ERROR) return "DIAG_ERROR";
  return nullptr;
}

// Call with mcs() held and with a level that level_name knows, since its result goes straight into
// a %s. Format cuts the finished line at 1024 characters, however long the text is.
void write_line(unsigned level, const char *place, const char *text) {
  PlryStringT stamp;
  GetTimeStamp(stamp);
  PlryStringT line;
  // The place and module come from the library; the message is data.
  line.Format("%s %s %s %lu %s: %s", PlryDebug::GetModuleNameText(), stamp.c_str(), level_name(level),
              (unsigned long)getpid(), place ? place : "", text);
  PlryDebug::WriteOutput(line);
}

}  // namespace

// ---- PlryStringT ----

void PlryStringT::Format(const char *format, ...) {
  char buf[1025];
  va_list ap;
  va_start(ap, format);
  int n = 0;
  if (format)
    n = vsnprintf(buf, sizeof buf, format, ap);
  else
    buf[0] = '\0';
  va_end(ap);
  // n is the length the full text would have had, say 3000 for one cut to 1024, so strlen supplies
  // the length really stored. A failed conversion stores an empty string.
  m_str.assign(buf, n < 0 ? 0 : strlen(buf));
}

// ---- PlryCCriticalSection ----

bool PlryCCriticalSection::Lock(U32) { return CMutex::Lock(ORBN_INFINITE); }
bool PlryCCriticalSection::Unlock() { return CMutex::Unlock(); }
void PlryCCriticalSection::PrintMemory(const char *owner) { CMutex::PrintMemory(owner); }

// ---- time ----

void FormatTime(const timeval &t, PlryStringT &out) {
  OrbnStringT<char> text;
  FormatTime(t, text);
  out = PlryStringT(text.c_str());
}

void GetTimeStamp(PlryStringT &out) {
  timeval now;
  gettimeofday(&now, nullptr);
  FormatTime(now, out);
}

// ---- PlryDebug ----

int PlryDebug::mDbgLevel = 0;
PlryStringT PlryDebug::mLogFileName;
PlryStringT PlryDebug::mModuleName;

// The level must be read first: SetLogFileName does nothing at level 0 and chooses stdout above
// 255.
void PlryDebug::Initialize(const char *logFile, const char *module) {
  SetDebugLevel();
  SetLogFileName(PlryStringT(logFile));
  SetModuleName(PlryStringT(module));
}

void PlryDebug::UnInitialize() { mDbgLevel = 0; }

void PlryDebug::SetDebugLevel() { CheckEnvVariable("PLRY_FWUPG_DEBUG_LEVEL"); }

int PlryDebug::CheckEnvVariable(const char *name) {
  const char *v = getenv(name);
  if (!v) return 0;
  long n = strtol(v, nullptr, 10);
  // Clamping keeps a number too large for int above 255 instead of letting the cast turn it into
  // some other level.
  mDbgLevel = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : (int)n;
  return 1;
}

void PlryDebug::SetLogFileName(PlryStringT name) {
  if (mDbgLevel == 0) return;
  if (mDbgLevel > 255) {
    mLogFileName = PlryStringT("stdout");
    return;
  }
  // A longer name would not fit the path the file is opened with.
  if (name.empty() || name.length() > 259)
    mLogFileName = PlryStringT(kDefaultLogName);
  else
    mLogFileName = name;
}

void PlryDebug::SetModuleName(PlryStringT name) { mModuleName = name.empty() ? PlryStringT("YZP") : name; }

PlryStringT PlryDebug::GetLogFileName() {
  return mLogFileName.empty() ? PlryStringT(kDefaultLogName) : mLogFileName;
}

PlryStringT PlryDebug::GetAppPath() { return PlryStringT("/var/log/"); }
PlryStringT PlryDebug::GetLogFilePath() { return PlryStringT("/var/log/"); }
int PlryDebug::GetDebugLevel() { return mDbgLevel; }
const char *PlryDebug::GetModuleNameText() { return mModuleName.c_str(); }

void PlryDebug::VaPrint(unsigned level, const char *place, const char *format, va_list ap) {
  if (mDbgLevel == 0 || !format || !*format) return;
  if (!level_name(level)) return;
  // The lock covers both the shared buffer and the write, so lines from several threads stay
  // whole.
  CSingleLock hold(&mcs());
  hold.Lock(ORBN_INFINITE);
  char *buf = DebugBuffer();
  vsnprintf(buf, kDebugBufferSize, format, ap);
  write_line(level, place, buf);
}

void PlryDebug::WriteOutput(PlryStringT line) {
  if (mDbgLevel > 255) {
    printf("%s\r\n", line.c_str());
    return;
  }
  std::string path = std::string(GetLogFilePath().c_str()) + "/" + GetLogFileName().c_str();
  std::string text = std::string(line.c_str()) + "\r\n";
  // Bounded, with one older copy, and private, as the program's own logs.
  int fd = OrbnOpenBoundedLog(path.c_str(), ORBN_LOG_MAX, text.size());
  if (fd < 0) return;
  ssize_t rc = write(fd, text.data(), text.size());
  (void)rc;
  zvos_close(fd);
}

void PlryDebug::Print(const char *, ...) {}
void PlryDebug::Print(unsigned, const char *, ...) {}
void PlryDebug::Print(const wchar_t *, ...) {}
void PlryDebug::Print(unsigned, const wchar_t *, ...) {}
void PlryDebug::VaPrint(const char *, const char *, va_list) {}
void PlryDebug::VaPrint(const char *, const wchar_t *, va_list) {}

// ---- LogLineno ----

LogLineno::LogLineno(const char *file, int line) : mFileName(""), mLineNo(line) {
  if (file) {
    // mFileName points into the caller's string, which must therefore outlive the object; the
    // __FILE__ literal of FWUPG_LOG does.
    const char *slash = strrchr(file, '/');
    mFileName = slash ? slash + 1 : file;
  }
}

std::string LogLineno::GetFilenameLinenoStr(const char *file, int line) {
  char buf[600];
  snprintf(buf, sizeof buf, "%s(%d)", file ? file : "", line);
  std::string s = buf;
  // ab.cpp(7) has 9 characters and gets 16 blanks; a place of 25 or more is left as it is.
  if (s.size() < 25) s.append(25 - s.size(), ' ');
  return s;
}

void LogLineno::Print(unsigned level, const char *format, ...) {
  std::string place = GetFilenameLinenoStr(mFileName, mLineNo);
  va_list ap;
  va_start(ap, format);
  PlryDebug::VaPrint(level, place.c_str(), format, ap);
  va_end(ap);
}

void LogLineno::Print(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  PlryDebug::VaPrint(GetFilenameLinenoStr(mFileName, mLineNo).c_str(), format, ap);
  va_end(ap);
}

void LogLineno::Print(const wchar_t *, ...) {}

// The wide message is written like any other line (there is no second trace file).
void LogLineno::Print(unsigned level, const wchar_t *format, ...) {
  if (PlryDebug::GetDebugLevel() == 0 || !format || !*format || !level_name(level)) return;
  std::wstring wide(4096, L'\0');
  va_list ap;
  va_start(ap, format);
  if (vswprintf(&wide[0], wide.size(), format, ap) < 0) wide[wide.size() - 1] = L'\0';
  va_end(ap);
  std::string text(4 * wide.size(), '\0');
  if (snprintf(&text[0], text.size(), "%ls", wide.c_str()) < 0) text[0] = '\0';
  // Both texts above are local, so the lock is needed only from here on, for the shared output.
  CSingleLock hold(&mcs());
  hold.Lock(ORBN_INFINITE);
  write_line(level, GetFilenameLinenoStr(mFileName, mLineNo).c_str(), text.c_str());
}
