/*
 * Checks how times are turned into text, how a timer's start and stop change its answers, and what
 * the scoped timer writes to the log. Tests of fixed values compare whole texts; those on the
 * running clock use bounds. Log tests set the mask first, then read back what was written after
 * removing the parts that vary, such as stamps and addresses.
 */
#include "OrbnTimer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <regex>
#include <thread>

#include "log_capture.h"

namespace {

// The day part appears from 86400000 ms on and is not padded. 90061001 is one day, one hour, one
// minute, one second and 1 ms.
TEST(OrbnTimer, ElapsedText) {
  const struct {
    U64 ms;
    const char *text;
  } cases[] = {
      {0, "00:00:00.000"},
      {1234, "00:00:01.234"},
      {86399999, "23:59:59.999"},
      {86400000, "1 days 00:00:00.000"},
      {90061001, "1 days 01:01:01.001"},
      {31622400000ull, "366 days 00:00:00.000"},
  };
  for (const auto &c : cases) EXPECT_EQ(FormatElapsedMillisec(c.ms), c.text) << c.ms;
}

TEST(OrbnTimer, UnstartedTimerAndStopRules) {
  OrbnTimer t;
  // Stopping a timer that never started leaves it unstarted: zero elapsed and empty texts.
  t.Stop();
  EXPECT_EQ(t.ElapsedTimeInMillisec(), 0u);
  EXPECT_STREQ(t.ElapsedTime(), "00:00:00.000");
  EXPECT_STREQ(t.StartTime(), "");
  EXPECT_STREQ(t.StopTime(), "");

  t.Start();
  EXPECT_STRNE(t.StartTime(), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  t.Stop();
  U64 stopped = t.ElapsedTimeInMillisec();
  std::string stopText = t.StopTime();
  EXPECT_GE(stopped, 20u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  t.Stop();  // a second stop keeps the first
  EXPECT_EQ(t.ElapsedTimeInMillisec(), stopped);
  EXPECT_EQ(t.StopTime(), stopText);

  t.Start();  // restarts and unsets the stop
  EXPECT_STREQ(t.StopTime(), "");
  EXPECT_LT(t.ElapsedTimeInMillisec(), stopped + 5000);
}

TEST(OrbnTimer, LocalTimeText) {
  const char *old = getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv. An unset zone is told apart from
  // an empty one by old itself when it is put back.
  std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  OrbnStringT<char> out;
  // Microseconds are cut, not rounded: 7999 gives .007. Month and day have no leading zero, while
  // the time fields do.
  FormatTime(timeval{1772683629, 7999}, out);
  EXPECT_EQ(out, "3/5/2026 04:07:09.007");
  FormatTime(timeval{1797312188, 123456}, out);
  EXPECT_EQ(out, "12/15/2026 05:23:08.123");
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  // Taken before the second reading so that the unsigned difference cannot wrap below zero.
  U64 before = OrbnTimer::GetTimeStamp();
  timeval now;
  gettimeofday(&now, nullptr);
  U64 mine = U64(now.tv_sec) * 1000000u + U64(now.tv_usec);
  EXPECT_LE(before, mine);
  EXPECT_LT(mine - before, 1000000u);
}

TEST(OrbnTimer, DumpShowsTheMembersAndTheirTexts) {
  OrbnTimer t;
  t.Start();
  t.Stop();
  // Copied before the restart, since StopTime gives an empty text afterwards while the dump still
  // shows the old one.
  const std::string start = t.StartTime(), stop = t.StopTime();
  const std::string elapsed = t.ElapsedTime();
  t.Start();  // a restart unsets the stop; only its text is left behind

  zvtest_utils::DebugLog log;
  log.SetMask("1");
  t.PrintMemory("Owner");
  std::string text = std::regex_replace(log.NewTextWithoutStamps(),
                                        std::regex("CIM Provider [0-9]+: "), "");
  text = std::regex_replace(text, std::regex(R"(\[0x[0-9a-f]+ - 0x[0-9a-f]+\])"), "[A - E]");
  EXPECT_EQ(text,
            "Owner::OrbnTimer at address[A - E]\r\n\r\n"
            "Owner::OrbnTimer.mStartTime at address[A - E].\r\n\r\n"
            "Owner::OrbnTimer.mStopTime at address[A - E].\r\n\r\n"
            "Owner::OrbnTimer.mstrTimeStart(\"" + std::string(t.StartTime()) +
                "\") at address[A - E].\r\n"
                "Owner::OrbnTimer.mstrTimeStop(\"" + stop + "\") at address[A - E].\r\n"
                "Owner::OrbnTimer.mstrTimeElapsed(\"" + elapsed + "\") at address[A - E].\r\n");
  EXPECT_STREQ(t.StopTime(), "") << "the stop itself is unset";
  EXPECT_FALSE(start.empty());
  EXPECT_FALSE(stop.empty());
}

TEST(OrbnSmartTimer, WritesEntryAndReturnLines) {
  zvtest_utils::DebugLog log;
  log.SetMask("1");
  { OrbnSmartTimer t("Quick::run()", 300); }
  {
    OrbnSmartTimer t("Slow::run()", 300);
    std::this_thread::sleep_for(std::chrono::milliseconds(310));
  }
  std::string pid = std::to_string(getpid());
  std::string text = log.NewTextWithoutStamps();
  std::string head = "CIM Provider " + pid + ": STARTING Quick::run()\r\n" + "CIM Provider " + pid +
                     ": RETURNING Quick::run()\r\n" + "CIM Provider " + pid +
                     ": STARTING Slow::run()\r\n" + "CIM Provider " + pid +
                     ": RETURNING Slow::run() ... elapsed 00:00:00.";
  // The compared part stops before the milliseconds, which vary: a run of 312 ms adds "312" and CR
  // LF, the 5 characters counted next.
  ASSERT_EQ(text.substr(0, head.size()), head) << text;
  EXPECT_EQ(text.size(), head.size() + 5) << text;  // three millisecond digits and CR LF
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

  // With the mask at 0 neither line may be written.
  log.SetMask("0");
  { OrbnSmartTimer t("Silent::run()"); }
  EXPECT_EQ(log.NewRaw(), "");
}

}  // namespace
