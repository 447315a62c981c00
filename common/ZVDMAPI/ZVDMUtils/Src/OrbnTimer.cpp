/*
 * Formats wall-clock times and durations, and measures spans with a stopwatch and a scoped tracer.
 * A timeval with zero seconds stands for "not set", and the stopwatch derives its state from that:
 * not started, running or stopped. The tracer logs on construction and destruction and keeps only
 * a start number.
 */
#include "OrbnTimer.h"

#include <time.h>

#include "OrbnDebug.h"

namespace {
// Drops the part below a millisecond at each end of a span: 1.000999 s gives 1000 and 1.001000 s
// gives 1001, a difference of 1 ms.
U64 to_ms(const timeval &t) { return U64(t.tv_sec) * 1000u + U64(t.tv_usec) / 1000u; }
}  // namespace

void FormatTime(const timeval &t, OrbnStringT<char> &out) {
  struct tm tmv;
  time_t secs = t.tv_sec;
  localtime_r(&secs, &tmv);
  out.Format("%d/%d/%d %02d:%02d:%02d.%03d", tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_year + 1900,
             tmv.tm_hour, tmv.tm_min, tmv.tm_sec, int(t.tv_usec / 1000));
}

void GetTimeStamp(OrbnStringT<char> &out) {
  timeval now;
  gettimeofday(&now, nullptr);
  FormatTime(now, out);
}

bool IsTimeValid(const timeval &t) { return t.tv_sec != 0; }

OrbnStringT<char> FormatElapsedMillisec(U64 ms) {
  time_t secs = time_t(ms / 1000u);
  int rest = int(ms % 1000u);
  struct tm tmv;
  // Reads the duration as a UTC date counted from 1970, so no time zone shifts it. 3723004 ms
  // gives 01:02:03.004, and 90061001 ms falls on 2 January and gives "1 days 01:01:01.001".
  gmtime_r(&secs, &tmv);
  OrbnStringT<char> out;
  if (tmv.tm_year == 70 && tmv.tm_yday == 0) {
    out.Format("%02d:%02d:%02d.%03d", tmv.tm_hour, tmv.tm_min, tmv.tm_sec, rest);
  } else {
    // Days as 365 per year since 1970 plus the day of the year, as the log readers expect.
    int days = 365 * (tmv.tm_year - 70) + tmv.tm_yday;
    out.Format("%d days %02d:%02d:%02d.%03d", days, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, rest);
  }
  return out;
}

OrbnTimer::OrbnTimer() : mStartTime{0, 0}, mStopTime{0, 0} {}

OrbnTimer::~OrbnTimer() = default;

void OrbnTimer::Start() {
  // The stop counts as unset; its old text stays until the next Stop() (StopTime() checks).
  mStopTime = timeval{0, 0};
  gettimeofday(&mStartTime, nullptr);
  FormatTime(mStartTime, mstrTimeStart);
}

void OrbnTimer::Stop() {
  // The first stop stands until the next Start(); without a start there is nothing to stop.
  if (!IsTimeValid(mStartTime) || IsTimeValid(mStopTime)) return;
  gettimeofday(&mStopTime, nullptr);
  FormatTime(mStopTime, mstrTimeStop);
}

const char *OrbnTimer::StartTime() const {
  return IsTimeValid(mStartTime) ? mstrTimeStart.c_str() : "";
}

const char *OrbnTimer::StopTime() const {
  return IsTimeValid(mStopTime) ? mstrTimeStop.c_str() : "";
}

U64 OrbnTimer::ElapsedTimeInMillisec() const {
  if (!IsTimeValid(mStartTime)) return 0;
  timeval end = mStopTime;
  // A running timer is measured up to now and stays running.
  if (!IsTimeValid(end)) gettimeofday(&end, nullptr);
  return to_ms(end) - to_ms(mStartTime);
}

const char *OrbnTimer::ElapsedTime() {
  // Kept in a member because the formatted string is a temporary and the returned pointer must
  // outlive this call.
  mstrTimeElapsed = FormatElapsedMillisec(ElapsedTimeInMillisec());
  return mstrTimeElapsed.c_str();
}

U64 OrbnTimer::GetTimeStamp() {
  timeval now;
  gettimeofday(&now, nullptr);
  return U64(now.tv_sec) * 1000000u + U64(now.tv_usec);
}

void OrbnTimer::PrintMemory(const char *owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "OrbnTimer");
  OrbnDump::Object(prefix, this, sizeof *this);
  OrbnDump::Member(prefix, "mStartTime", &mStartTime, sizeof mStartTime);
  OrbnDump::Member(prefix, "mStopTime", &mStopTime, sizeof mStopTime);
  OrbnDump::MemberS(prefix, "mstrTimeStart", mstrTimeStart.c_str(), &mstrTimeStart,
                    sizeof mstrTimeStart);
  OrbnDump::MemberS(prefix, "mstrTimeStop", mstrTimeStop.c_str(), &mstrTimeStop,
                    sizeof mstrTimeStop);
  OrbnDump::MemberS(prefix, "mstrTimeElapsed", mstrTimeElapsed.c_str(), &mstrTimeElapsed,
                    sizeof mstrTimeElapsed);
}

// Only the pointer to the name is kept, so the text must last until the scope ends.
OrbnSmartTimer::OrbnSmartTimer(const char *name, U64 thresholdMs)
    : mStartMs(OrbnTimer::GetTimeStamp() / 1000u), mName(name), mThreshold(thresholdMs) {
  OrbnDebug::Print("STARTING %s", mName ? mName : "");
}

OrbnSmartTimer::~OrbnSmartTimer() {
  const char *name = mName ? mName : "";
  const U64 elapsed = OrbnTimer::GetTimeStamp() / 1000u - mStartMs;
  // With a threshold of 300, a scope of 299 ms logs no time and one of 300 ms logs 00:00:00.300.
  if (elapsed >= mThreshold)
    OrbnDebug::Print("RETURNING %s ... elapsed %s", name, FormatElapsedMillisec(elapsed).c_str());
  else
    OrbnDebug::Print("RETURNING %s", name);
}
