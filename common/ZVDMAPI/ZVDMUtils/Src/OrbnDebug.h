/* The process-wide debug log, the core log and the trace files under /tmp.
 *
 * The debug log is off unless the environment variable DEBUG_LEVEL selects levels;
 * each message appends one line to /var/tmp/<program>.log. */
#ifndef ORBN_DEBUG_H
#define ORBN_DEBUG_H

#include <stdarg.h>
#include <stddef.h>

#include "OrbnTypes.h"

/* Levels of a message (bits; a message may carry several). */
#define ORBN_DBG_INFORMATION 1u
#define ORBN_DBG_WARNING 2u
#define ORBN_DBG_DEBUG 4u
#define ORBN_DBG_DETAIL 8u
#define ORBN_DBG_DIAG_ERROR 16u

/* Core-log message types. */
#define ORBN_CORE_INFO 1u
#define ORBN_CORE_WARNING 2u
#define ORBN_CORE_ERROR 3u
#define ORBN_CORE_DEBUG 100u

#ifdef __cplusplus
extern "C" {
#endif

/* C-callable form of OrbnDebug::Print(level, ...). */
void ZV_Print(U32 level, const char *format, ...) __attribute__((format(printf, 2, 3)));
const char *TranslateMessageTypeToString(int type);
/* Prints "<type>: <text>\r\n" to standard output unless in quiet mode (the default). */
int CoreLogMessage(U32 type, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* Non-zero: quiet. */
void ZV_setDebugMode(int mode);
/* Append "Debug:\"<text>\" \n" to /tmp/APILog.txt or /tmp/HashLog.txt. */
int APILog(const char *text);
int HashLog(const char *text);

#ifdef __cplusplus
}

#include <string>
#include <type_traits>

#include "OrbnStringT.h"

// While one lives, APILog and HashLog lines are held, in order, and written together when
// the last one ends (or the held text grows large): for a burst of lines such as the object
// model's teardown, which would otherwise check and write the file once per line. Keep it to a
// scope that returns: a process that exits inside one loses what it held.
class OrbnTraceBatch {
 public:
  OrbnTraceBatch();
  ~OrbnTraceBatch();
  OrbnTraceBatch(const OrbnTraceBatch &) = delete;
  OrbnTraceBatch &operator=(const OrbnTraceBatch &) = delete;
};

class OrbnDebug {
 public:
  // Reads DEBUG_LEVEL (decimal); an unset variable keeps the current mask.
  static void Initialize();
  static void UnInitialize();
  static void LogXmlZVmapiRequest(U32, const char *);
  static U32 GetLevelMask();

  // Written when the mask and level share a bit.
  static void Print(U32 level, const char *format, ...) __attribute__((format(printf, 2, 3)));
  // Written whenever the mask is non-zero, without a label.
  static void Print(const char *format, ...) __attribute__((format(printf, 1, 2)));
  static void PrintForFwUpg(const char *format, ...) __attribute__((format(printf, 1, 2)));
  static void Print(const wchar_t *format, ...);
  static void Print(U32 level, const wchar_t *format, ...);

  // Format taken from a string: never pass outside text as the format, use "%s".
  template <typename S, typename... A>
  static std::enable_if_t<std::is_same<S, OrbnStringT<char> >::value> Print(U32 level,
                                                                          const S &format,
                                                                          A... args) {
    VaPrintf(level, "", format.c_str(), args...);
  }
  template <typename S, typename... A>
  static std::enable_if_t<std::is_same<S, OrbnStringT<char> >::value> Print(const S &format,
                                                                          A... args) {
    VaPrintf("", format.c_str(), args...);
  }

  static void VaPrint(U32 level, const char *location, const char *format, va_list ap);
  static void VaPrint(const char *location, const char *format, va_list ap);
  static void VaPrint(U32 level, const char *location, const wchar_t *format, va_list ap);
  static void VaPrint(const char *location, const wchar_t *format, va_list ap);

  // The log file's host path; computed by the first written line.
  static const char *LogFilePath();

 private:
  // Behind the string-format overloads, whose format is never a literal: no format check.
  static void VaPrintf(U32 level, const char *location, const char *format, ...);
  static void VaPrintf(const char *location, const char *format, ...);
};

// Binds log calls to a source position; the location goes between pid and colon.
class LinenoLog {
 public:
  LinenoLog(const char *file, int line);
  void Print(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void Print(U32 level, const char *format, ...) __attribute__((format(printf, 3, 4)));
  void Print(const wchar_t *format, ...);
  void Print(U32 level, const wchar_t *format, ...);

 private:
  const char *m_file;
  int m_line;
};

// " <file> (<line>)", right-padded with blanks to 25 characters.
std::string GetFilenameLinenoStr(const char *file, int line);
// Appends one finished line, time-stamped, to the log file.
void OutputDebugStringA(const char *line);
// Computes the log file path from the module that holds this code.
void GetInstallationPath();
// "/var/tmp<last part of modulePath>.log", or /var/tmp/wsplugin.log without a '/'.
std::string LogPathForModule(const char *modulePath);
// The finished log line of a message (before the time stamp), as the log writes it.
OrbnStringT<char> BuildDebugLine(bool labelled, U32 level, const char *location, const char *text);

int ZVDM_DebugPrint(OrbnStringT<char> a, OrbnStringT<char> b);

#define ORBN_LOG(level, ...) LinenoLog(__FILE__, __LINE__).Print((U32)(level), __VA_ARGS__)
#define ORBN_TRACE(...) LinenoLog(__FILE__, __LINE__).Print(__VA_ARGS__)

// Object dumps through the label-less log: "<owner>::<class> at address[...]" and members.
namespace OrbnDump {
void Prefix(char (&out)[512], const char *owner, const char *className);
void Object(const char *prefix, const void *addr, size_t size);
void Member(const char *prefix, const char *name, const void *addr, size_t size);
void MemberU(const char *prefix, const char *name, unsigned value, const void *addr, size_t size);
void MemberD(const char *prefix, const char *name, int value, const void *addr, size_t size);
void MemberP(const char *prefix, const char *name, const void *value, const void *addr,
             size_t size);
void MemberS(const char *prefix, const char *name, const char *value, const void *addr,
             size_t size);
}  // namespace OrbnDump

#endif /* __cplusplus */

#endif
