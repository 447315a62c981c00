/*
 * Starts the fendrocli binary as a child process, feeds its standard input through a pipe, and
 * gathers its output, error text and the way it ended into a RunResult. The run functions share
 * one path: start forks and sets up the descriptors, writeAll and readOut talk to the program, and
 * finish drains and reaps it. They differ in when they close the input, which texts they wait for
 * and when they send signals. Waiting for text keeps test and program in step, so a changed prompt
 * shows up as a wait of up to 30 seconds, not as an error here.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "test_root.h"

namespace zvtest {
namespace {

struct Child {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;  // a memory file: standard error, read at the end
};

Child start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            int closedFd = -1, unsigned alarmSeconds = 0) {
  int inPipe[2], outPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0) abort();
  // A program that ends without reading its input makes the next write fail; with SIGPIPE ignored
  // the test process survives that and writeAll just sees an error.
  signal(SIGPIPE, SIG_IGN);
  Child c;
  c.err = memfd_create("stderr", MFD_CLOEXEC);
  if (c.err < 0) abort();
  c.pid = fork();
  if (c.pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(c.err, 2);
    close(inPipe[0]);
    close(inPipe[1]);
    close(outPipe[0]);
    close(outPipe[1]);
    if (closedFd >= 0) {
      // Descriptors a shell or runner leaves open: the streams are made safe whatever is.
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 10);
      dup2(null, 251);
      close(null);
      // Closed only after the open above: were this number free earlier, open could take it as the
      // lowest one, and /dev/null would sit on the very stream meant to be closed.
      close(closedFd);
    }
    for (const std::string& e : extraEnv) putenv(strdup(e.c_str()));
    if (alarmSeconds) alarm(alarmSeconds);  // kept across exec
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(FENDROCLI_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(FENDROCLI_PATH, argv.data());
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  c.in = inPipe[1];
  c.out = outPipe[0];
  return c;
}

void writeAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = write(fd, s.data() + off, s.size() - off);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

// Reads until the end of output, or until what this call read makes it end with `until` (when
// not empty): a prompt seen before does not count for the next one.
void readOut(int fd, std::string& out, const std::string& until) {
  char buf[4096];
  // Say out already ends with "$>" from the last step: start marks that point, so at least one new
  // byte must arrive before the ending counts.
  const size_t start = out.size();
  for (;;) {
    if (!until.empty() && out.size() > start && out.size() >= until.size() &&
        out.compare(out.size() - until.size(), until.size(), until) == 0)
      return;
    struct pollfd p = {fd, POLLIN, 0};
    // The 30 seconds limit one silence, not the whole read, and the caller is not told of a
    // timeout; it just gets the text so far.
    if (poll(&p, 1, 30000) <= 0) return;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    out.append(buf, static_cast<size_t>(n));
  }
}

void finish(Child& c, RunResult& r) {
  // Output is read to its end before waitpid, since a program blocked on a full pipe would never
  // exit.
  readOut(c.out, r.out, "");
  close(c.out);
  int status = 0;
  waitpid(c.pid, &status, 0);
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.termSignal = WTERMSIG(status);
  char buf[4096];
  ssize_t n;
  // pread counts its own offset from 0, because this descriptor shares its file position with the
  // child's, which stands after the text written last.
  for (off_t at = 0; (n = pread(c.err, buf, sizeof buf, at)) > 0; at += n) r.err.append(buf, static_cast<size_t>(n));
  close(c.err);
}

}  // namespace

int runZvsimCtl(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(ZVSIM_CTL_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ZVSIM_CTL_PATH, argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

RunResult runFendrocli(const std::vector<std::string>& args, const std::string& input,
                       const std::vector<std::string>& extraEnv) {
  Child c = start(args, extraEnv);
  writeAll(c.in, input);
  close(c.in);
  RunResult r;
  finish(c, r);
  return r;
}

RunResult runFendrocliWithin(unsigned seconds, const std::vector<std::string>& args, const std::string& input,
                             const std::vector<std::string>& extraEnv) {
  Child c = start(args, extraEnv, -1, seconds);
  writeAll(c.in, input);
  close(c.in);
  RunResult r;
  finish(c, r);
  return r;
}

RunResult runWithSignal(const std::vector<std::string>& args, const std::string& waitFor, int sig,
                        const std::string& waitAfter, const std::string& thenInput,
                        const std::vector<std::string>& extraEnv) {
  Child c = start(args, extraEnv);
  RunResult r;
  readOut(c.out, r.out, waitFor);
  // Give the program time to block in its read before the signal arrives.
  struct timespec ts = {0, 200 * 1000 * 1000};
  nanosleep(&ts, nullptr);
  kill(c.pid, sig);
  if (!waitAfter.empty()) readOut(c.out, r.out, waitAfter);
  writeAll(c.in, thenInput);
  close(c.in);
  finish(c, r);
  return r;
}

RunResult runWithSignalAtEndOfInput(const std::vector<std::string>& args, const std::string& waitFor,
                                    int sig, const std::vector<std::string>& extraEnv) {
  Child c = start(args, extraEnv);
  close(c.in);
  RunResult r;
  readOut(c.out, r.out, waitFor);
  struct timespec ts = {0, 300 * 1000 * 1000};
  nanosleep(&ts, nullptr);
  kill(c.pid, sig);
  finish(c, r);
  return r;
}

RunResult runWithClosedStream(const std::vector<std::string>& args, int closedFd,
                              const std::vector<std::pair<std::string, int> >& steps,
                              const std::vector<std::string>& extraEnv) {
  Child c = start(args, extraEnv, closedFd);
  // With closedFd 1 the output pipe has no writer left, so each readOut below returns at once and
  // the pause alone spaces the signals.
  close(c.in);
  RunResult r;
  for (const auto& step : steps) {
    readOut(c.out, r.out, step.first);
    struct timespec ts = {0, 200 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    kill(c.pid, step.second);
  }
  finish(c, r);
  return r;
}

RunResult runAtPrompt(const std::vector<PromptStep>& steps, const std::vector<std::string>& extraEnv) {
  Child c = start({}, extraEnv);
  RunResult r;
  for (const PromptStep& step : steps) {
    readOut(c.out, r.out, "$>");
    // The action runs while the program sits at its prompt, so its effect is in place before the
    // line is sent.
    if (step.before) step.before();
    writeAll(c.in, step.line + "\n");
  }
  readOut(c.out, r.out, "$>");
  writeAll(c.in, "q\n");
  close(c.in);
  finish(c, r);
  return r;
}

std::string debugLog() { return readFile(rootPath("/var/tmp/fendrocli.log")); }

void clearDebugLog() { unlink(rootPath("/var/tmp/fendrocli.log").c_str()); }

}  // namespace zvtest
