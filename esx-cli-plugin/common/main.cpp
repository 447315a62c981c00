// fendrocli: takes the leading switches, then runs one command line or the prompt.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "CmdProcessor.h"
#include "MainCmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnHostFile.h"

#include <fcntl.h>

namespace {

// What the termination handler needs, prepared before any signal can arrive: a handler
// may only make async-signal-safe calls.
int g_signalLogFd = -1;
long g_utcOffset = 0;

char* PutNum(char* p, unsigned long v, int width) {
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n < width) tmp[n++] = '0';
  while (n > 0) *p++ = tmp[--n];
  return p;
}

// Writes one debug-log line ("<time stamp> CIM Provider <pid>: <text>\r\n") with plain writes.
void SignalLogLine(const char* text) {
  if (g_signalLogFd < 0) return;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  long long secs = static_cast<long long>(ts.tv_sec) + g_utcOffset;
  long long days = secs / 86400;
  long rem = static_cast<long>(secs % 86400);
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // Civil date from a day count (days since 1970-01-01).
  long long z = days + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  unsigned long day = static_cast<unsigned long>(doy - (153 * mp + 2) / 5 + 1);
  unsigned long month = static_cast<unsigned long>(mp < 10 ? mp + 3 : mp - 9);
  unsigned long year = static_cast<unsigned long>(yoe + era * 400 + (month <= 2 ? 1 : 0));

  char line[256];
  char* p = line;
  p = PutNum(p, month, 1);
  *p++ = '/';
  p = PutNum(p, day, 1);
  *p++ = '/';
  p = PutNum(p, year, 4);
  *p++ = ' ';
  p = PutNum(p, static_cast<unsigned long>(rem / 3600), 2);
  *p++ = ':';
  p = PutNum(p, static_cast<unsigned long>(rem / 60 % 60), 2);
  *p++ = ':';
  p = PutNum(p, static_cast<unsigned long>(rem % 60), 2);
  *p++ = '.';
  p = PutNum(p, static_cast<unsigned long>(ts.tv_nsec / 1000000), 3);
  static const char kTag[] = " CIM Provider ";
  memcpy(p, kTag, sizeof kTag - 1);
  p += sizeof kTag - 1;
  p = PutNum(p, static_cast<unsigned long>(getpid()), 1);
  *p++ = ':';
  *p++ = ' ';
  size_t len = strlen(text);
  if (len > sizeof line - (p - line) - 3) len = sizeof line - (p - line) - 3;
  memcpy(p, text, len);
  p += len;
  *p++ = '\r';
  *p++ = '\n';
  ssize_t ignored = write(g_signalLogFd, line, static_cast<size_t>(p - line));
  (void)ignored;
}

void HandlerRoutine(int sig) {
  if (sig == SIGQUIT) {
    // The prompt loop notices the flag (its read is interrupted) and logs the break.
    g_bBreakRequested = 1;
    return;
  }
  SignalLogLine("\r\nClosing...\r\n");
  signal(SIGINT, SIG_DFL);
  kill(getpid(), SIGINT);
}

void InstallHandlers() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = HandlerRoutine;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: SIGQUIT must interrupt the prompt's read
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGABRT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGQUIT, &sa, nullptr);
}

void PrepareSignalLog() {
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) != nullptr) g_utcOffset = local.tm_gmtoff;
  if (OrbnDebug::GetLevelMask() != 0)
    g_signalLogFd = OrbnOpenOwnedLog(OrbnDebug::LogFilePath(), O_WRONLY | O_APPEND | O_CREAT, 0600);
}

// A standard stream that is not open would be taken by the next file opened (the host's
// lock, a log), and prompt input read from it or XML written into it: each gets /dev/null.
// Each open takes the lowest free number, so this fills 0 to 2 whatever else is open. It runs
// before the host is chosen, so the seam is not asked for the device.
void OpenMissingStandardStreams(int, char**, char**) {
  for (;;) {
    const int fd = open("/dev/null", O_RDWR);
    if (fd < 0) return;
    if (fd > 2) {
      close(fd);
      return;
    }
  }
}

// Run by the loader before any constructor of the program or of a library it loaded, so
// that nothing opens a file before the standard streams are there.
__attribute__((section(".preinit_array"), used)) void (*const g_openStandardStreams)(int, char**, char**) =
    OpenMissingStandardStreams;

}  // namespace

// Consumes the leading "-debug" and "-eng" switches (any letter case).
U32 ChkProgMode(int argc, char** argv, U32* first) {
  U32 flags = 0;
  int i = 1;
  if (argc >= 2) {
    for (; i < argc; ++i) {
      if (strcasecmp(argv[i], "-debug") == 0)
        flags |= PROG_FLAG_DEBUG;
      else if (strcasecmp(argv[i], "-eng") == 0)
        flags |= PROG_FLAG_ENG;
      else
        break;
    }
  }
  *first = static_cast<U32>(i);
  g_uFlags |= flags;
  return flags;
}

int main(int argc, char** argv) {
  OrbnDebug::Initialize();
  srand(static_cast<unsigned>(time(nullptr)));
  U32 first = 1;
  ChkProgMode(argc, argv, &first);
  PrepareSignalLog();
  InstallHandlers();

  MainCmdsProcessor* root = MainCmdsProcessor::getMainCmdsProcessor();
  if (root == nullptr) {
    OrbnDebug::Print("main: Program Exit Code: (%u)\n", 0u);
    return 0;
  }
  OrbnStringArray words;
  for (int i = static_cast<int>(first); i < argc; ++i) words.push_back(argv[i]);
  if (!words.empty()) g_uFlags |= PROG_FLAG_CMDLINE;

  U32 status = root->Initialize(words);
  if (status != 0)
    status = CMD_INIT_FAILED;
  else
    status = root->DoCmd(words);
  // A break that arrived outside the prompt loop still reaches the debug log.
  if (g_bBreakRequested) {
    OrbnDebug::Print("\r\nBreaking...\r\n");
    g_bBreakRequested = 0;
  }
  if (root->Uninitialize(words) != 0) CmdFatal("root teardown failed");
  MainCmdsProcessor::destroyMainCmdsProcessor();

  // esxcli reads the XML, not the exit status: the command's status goes to the log.
  OrbnDebug::Print("main: Program Exit Code: (%u)\n", status);
  fflush(stdout);
  return 0;
}
