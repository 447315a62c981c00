// Runs the real fendrocli binary with given words and standard input.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zvtest {

struct RunResult {
  std::string out;     // standard output, byte for byte
  std::string err;     // standard error
  int exitCode = -1;   // when it exited
  int termSignal = 0;  // when a signal ended it
};

// Runs the program to its end; extraEnv entries are "NAME=value".
RunResult runFendrocli(const std::vector<std::string>& args, const std::string& input,
                       const std::vector<std::string>& extraEnv = {});

// The same, ended by SIGALRM (termSignal) when it has not ended after `seconds`: a command
// that would block ends all the same.
RunResult runFendrocliWithin(unsigned seconds, const std::vector<std::string>& args, const std::string& input,
                             const std::vector<std::string>& extraEnv = {});

// Starts the program, waits until its output ends with `waitFor`, sends `sig`, waits
// until the output ends with `waitAfter` (when not empty), then writes `thenInput` and
// closes the input.
RunResult runWithSignal(const std::vector<std::string>& args, const std::string& waitFor, int sig,
                        const std::string& waitAfter, const std::string& thenInput,
                        const std::vector<std::string>& extraEnv = {});

// Starts the program with its input already at its end, waits until its output ends with
// `waitFor`, sends `sig`, and runs it to its end.
RunResult runWithSignalAtEndOfInput(const std::vector<std::string>& args, const std::string& waitFor,
                                    int sig, const std::vector<std::string>& extraEnv = {});

// Starts the program with the standard descriptor `closedFd` closed (and its input, when
// that is not the closed one, at its end) and two others open (10 and 251, as shells and
// runners leave them); for each step waits until the output ends with its text, then sends
// its signal; runs the program to its end.
RunResult runWithClosedStream(const std::vector<std::string>& args, int closedFd,
                              const std::vector<std::pair<std::string, int> >& steps,
                              const std::vector<std::string>& extraEnv = {});

// Runs the program at its prompt: before each line, waits until the output ends with the
// prompt and runs the step's action (when there is one); after the last line sends "q".
struct PromptStep {
  std::string line;
  std::function<void()> before;
};
RunResult runAtPrompt(const std::vector<PromptStep>& steps, const std::vector<std::string>& extraEnv = {});

// Runs zvsim-ctl with the words on the simulated host in use; its exit status (-1: no exit).
int runZvsimCtl(const std::vector<std::string>& args);

// The debug log of the program inside the simulated root.
std::string debugLog();
void clearDebugLog();

}  // namespace zvtest
