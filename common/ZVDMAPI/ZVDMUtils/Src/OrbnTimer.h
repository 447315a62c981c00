// Stopwatch with its time texts, and the scoped trace timer of the debug log.
#ifndef ORBN_TIMER_H
#define ORBN_TIMER_H

#include <sys/time.h>

#include "OrbnStringT.h"
#include "OrbnTypes.h"

// Local time of t as "month/day/year hh:mm:ss.mmm" (month and day without leading zeros).
void FormatTime(const timeval &t, OrbnStringT<char> &out);
// FormatTime of the current time; the debug log stamps its lines with it.
void GetTimeStamp(OrbnStringT<char> &out);
// A time is set when its seconds are non-zero.
bool IsTimeValid(const timeval &t);
// Elapsed milliseconds as "hh:mm:ss.mmm", or "N days hh:mm:ss.mmm" from one day on.
OrbnStringT<char> FormatElapsedMillisec(U64 ms);

class OrbnTimer {
 public:
  OrbnTimer();
  ~OrbnTimer();

  void Start();
  void Stop();
  const char *StartTime() const;
  const char *StopTime() const;
  U64 ElapsedTimeInMillisec() const;
  // Text of ElapsedTimeInMillisec(); valid until the next call or the timer's end.
  const char *ElapsedTime();
  // Microseconds since the epoch.
  static U64 GetTimeStamp();
  void PrintMemory(const char *owner);

 private:
  timeval mStartTime;
  timeval mStopTime;
  OrbnStringT<char> mstrTimeStart;
  OrbnStringT<char> mstrTimeStop;
  OrbnStringT<char> mstrTimeElapsed;
};

// Writes "STARTING <name>" now and "RETURNING <name>" when the scope ends, with the
// elapsed time when the scope took at least thresholdMs. It keeps the start as a number: the
// texts of a stopwatch would be made for nothing at every traced scope.
class OrbnSmartTimer {
 public:
  OrbnSmartTimer(const char *name, U64 thresholdMs = 300);
  ~OrbnSmartTimer();
  OrbnSmartTimer(const OrbnSmartTimer &) = delete;
  OrbnSmartTimer &operator=(const OrbnSmartTimer &) = delete;

 private:
  U64 mStartMs;
  const char *mName;
  U64 mThreshold;
};

#endif
