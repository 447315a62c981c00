/*
 * Runs a command through popen, drains its stdout, reaps the shell, then reads stderr back from a
 * file the next call overwrites.
 */
#include "shell.h"

#include <stdio.h>
#include <sys/wait.h>

#include <chrono>

#include "test_root.h"

Ran run(const std::string &cmd) {
  std::string errFile = zvtest::hostDir() + "/stderr.txt";
  auto t0 = std::chrono::steady_clock::now();
  // The redirection binds to the last command: in "echo q | prog" it keeps prog's stderr.
  FILE *p = popen((cmd + " 2>" + errFile).c_str(), "r");
  Ran r{-1, "", "", 0};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // Waits for the shell to end, so the time and stderr are taken after it.
  int st = pclose(p);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = zvtest::readFile(errFile);
  return r;
}
