// The upgrade library's own trace: PLRY_FWUPG_DEBUG_LEVEL switches it on; lines go to
// /var/log/<name> (opened and closed per line) or, above level 255, to standard output.
// Library code writes its lines through LogLineno (FWUPG_LOG below).
#ifndef PLRY_DEBUG_H
#define PLRY_DEBUG_H

#include <stdarg.h>
#include <sys/time.h>
#include <wchar.h>

#include <string>

#include "OrbnSync.h"
#include "OrbnTimer.h"

// Level bits of a trace message.
#define PLRY_DBG_INFO 1u
#define PLRY_DBG_WARNING 2u
#define PLRY_DBG_ERROR 4u
#define PLRY_DBG_DIAG_ERROR 16u

class PlryStringT {
 public:
  PlryStringT() = default;
  PlryStringT(const char *s) : m_str(s ? s : "") {}
  PlryStringT(const PlryStringT &) = default;
  PlryStringT &operator=(const PlryStringT &) = default;

  // Replaces the content with the printf result, cut at 1024 characters.
  void Format(const char *format, ...) __attribute__((format(printf, 2, 3)));
  const char *c_str() const { return m_str.c_str(); }
  size_t length() const { return m_str.size(); }
  bool empty() const { return m_str.empty(); }

 private:
  std::string m_str;
};

// The library's lock: a CMutex whose Lock always waits without limit.
class PlryCCriticalSection : public CMutex {
 public:
  bool Lock(U32 ms) override;
  bool Unlock() override;
  void PrintMemory(const char *owner) override;
};

// The library's stopwatch is the foundation's.
using PlryTimer = OrbnTimer;

// Local time as "month/day/year hh:mm:ss.mmm".
void FormatTime(const timeval &t, PlryStringT &out);
void GetTimeStamp(PlryStringT &out);

class PlryDebug {
 public:
  // Level from the environment, then the two names (null counts as empty).
  static void Initialize(const char *logFile, const char *module);
  static void UnInitialize();
  static void SetDebugLevel();
  // 1 and the level read (decimal; not a number gives 0) when the variable is set; 0 and
  // the level unchanged when it is not.
  static int CheckEnvVariable(const char *name);
  static void SetLogFileName(PlryStringT name);
  static void SetModuleName(PlryStringT name);
  static PlryStringT GetLogFileName();
  static PlryStringT GetAppPath();
  static PlryStringT GetLogFilePath();
  static int GetDebugLevel();
  static const char *GetModuleNameText();

  // One trace line of a message with a level; nothing while the level is 0.
  static void VaPrint(unsigned level, const char *place, const char *format, va_list ap);
  static void WriteOutput(PlryStringT line);

  // Level-less and wide forms: the library writes nothing through them.
  static void Print(const char *format, ...);
  static void Print(unsigned level, const char *format, ...);
  static void Print(const wchar_t *format, ...);
  static void Print(unsigned level, const wchar_t *format, ...);
  static void VaPrint(const char *place, const char *format, va_list ap);
  static void VaPrint(const char *place, const wchar_t *format, va_list ap);

 private:
  static int mDbgLevel;
  static PlryStringT mLogFileName;
  static PlryStringT mModuleName;
};

// The place of a trace message: the source file (from its last '/') and line.
class LogLineno {
 public:
  LogLineno(const char *file, int line);
  void Print(unsigned level, const char *format, ...) __attribute__((format(printf, 3, 4)));
  void Print(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void Print(const wchar_t *format, ...);
  void Print(unsigned level, const wchar_t *format, ...);
  // "file(line)", padded with blanks to 25 characters.
  static std::string GetFilenameLinenoStr(const char *file, int line);

 private:
  const char *mFileName;
  int mLineNo;
};

#define FWUPG_LOG(level, ...) LogLineno(__FILE__, __LINE__).Print((unsigned)(level), __VA_ARGS__)

#endif
