// Runs a shell command line of the test (its words are ours, not outside input).
#pragma once
#include <string>

struct Ran {
  int status;  // exit status, -1 when a signal ended it
  std::string out, err;
  double seconds;
};
// Both streams kept; stderr goes through a file of the test's host folder.
Ran run(const std::string &cmd);
