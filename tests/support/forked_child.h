// A forked child of a test that is waited on only for a few seconds at a time and is killed and
// reaped on every way out of the test, so a fault that leaves it (or the test) waiting makes the
// test fail, never hang.
#pragma once

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>

namespace zvtest {

class ForkedChild {
 public:
  // The child's ends of its two pipes: bytes to the parent and from it.
  struct Ends {
    int toParent;
    int fromParent;
    bool send(char c) const { return ::write(toParent, &c, 1) == 1; }
    // The next byte from the parent, or -1 after `seconds` or at its end.
    int receive(int seconds = kWait) const { return readByte(fromParent, seconds); }
  };

  static constexpr int kWait = 10;

  // Runs `body` in a child that ends with _exit(its value), no exit handlers run.
  explicit ForkedChild(const std::function<int(const Ends &)> &body) {
    int up[2], down[2];
    if (::pipe(up) != 0) return;
    if (::pipe(down) != 0) {
      ::close(up[0]);
      ::close(up[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      _exit(body(Ends{up[1], down[0]}));
    }
    ::close(up[1]);
    ::close(down[0]);
    if (pid_ < 0) {
      ::close(up[0]);
      ::close(down[1]);
      return;
    }
    fromChild_ = up[0];
    toChild_ = down[1];
  }
  ~ForkedChild() {
    kill();
    if (fromChild_ >= 0) ::close(fromChild_);
    if (toChild_ >= 0) ::close(toChild_);
  }
  ForkedChild(const ForkedChild &) = delete;
  ForkedChild &operator=(const ForkedChild &) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool send(char c) const { return toChild_ >= 0 && ::write(toChild_, &c, 1) == 1; }
  // The next byte from the child, or -1 after `seconds` or at its end.
  int receive(int seconds = kWait) const { return readByte(fromChild_, seconds); }

  // The child's wait status once it ends within `seconds`; else it is killed and -1 is given.
  int wait(int seconds = kWait) {
    if (pid_ <= 0) return reaped_ ? status_ : -1;
    for (int tick = 0; tick < seconds * 100; ++tick) {
      pid_t r = ::waitpid(pid_, &status_, WNOHANG);
      if (r == pid_ || (r < 0 && errno != EINTR)) {
        reaped_ = r == pid_;
        pid_ = -1;
        return reaped_ ? status_ : -1;
      }
      struct timespec ts{0, 10 * 1000 * 1000};
      ::nanosleep(&ts, nullptr);
    }
    kill();
    return -1;
  }
  // Ends the child at once (SIGKILL) and reaps it.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    pid_ = -1;
  }
  // Ends the child at once (SIGKILL) and leaves it unreaped, a zombie, until kill() or the end;
  // whether it has ended within `seconds`.
  bool killUnreaped(int seconds = kWait) const {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGKILL);
    for (int tick = 0; tick < seconds * 100; ++tick) {
      siginfo_t info{};
      if (::waitid(P_PID, (id_t)pid_, &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid == pid_) return true;
      struct timespec ts{0, 10 * 1000 * 1000};
      ::nanosleep(&ts, nullptr);
    }
    return false;
  }

  static int readByte(int fd, int seconds) {
    if (fd < 0) return -1;
    struct pollfd p{fd, POLLIN, 0};
    int n;
    while ((n = ::poll(&p, 1, seconds * 1000)) < 0 && errno == EINTR) {
    }
    if (n != 1) return -1;
    unsigned char c;
    return ::read(fd, &c, 1) == 1 ? c : -1;
  }

 private:
  pid_t pid_ = -1;
  int fromChild_ = -1;
  int toChild_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

// Whether a wait status is a plain exit with `code`.
inline bool exitedWith(int status, int code) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

}  // namespace zvtest
