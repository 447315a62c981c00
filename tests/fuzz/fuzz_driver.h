// The fuzz targets' frame: each target is a program whose main makes what its parser needs
// (a simulated host, a bridge request) and hands its one-input function to drive(). In the
// fuzz build (ZV_FUZZ, clang) drive() is libFuzzer's driver; in every other build it replays
// the files named on the command line, and the files of the folders named, each once.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace zvsim {
class Session;
}

namespace zvfuzz {

using OneInput = int (*)(const uint8_t *data, size_t size);

// libFuzzer's status, or in a replay 0 once every input ran (1 when none was found).
int drive(int argc, char **argv, OneInput one);

// The main of a target whose parser needs a simulated root and no adapters: host(false),
// drive(), end().
int run(int argc, char **argv, OneInput one);

// The input as bytes, and as a text that ends at the input's end.
inline std::string text(const uint8_t *data, size_t size) { return std::string(reinterpret_cast<const char *>(data), size); }

// The process's simulated host, made at the first call: the built-in one, or with adapters
// false one without adapters. end() removes it and gives rc back; libFuzzer ends the process
// itself, and tools/fuzz/run removes the hosts its runs leave.
zvsim::Session &host(bool adapters = true);
int end(int rc);

// Writes bytes to the simulated root at hostPath (mode 0600, replacing what was there).
void place(const std::string &hostPath, const std::string &bytes);
void place(const std::string &hostPath, const uint8_t *data, size_t size);
// Removes the file at hostPath in the simulated root, if there is one.
void unplace(const std::string &hostPath);

// An adapter's NVM as it was when kept; restore() puts it back after a run that changed it,
// so that every input meets the board as the host was made.
class KeptNvm {
 public:
  explicit KeptNvm(const std::string &adapter);
  void restore() const;

 private:
  std::string adapter_, bytes_;
};

// Takes the first byte of the input as a selector (0 for an empty input).
inline uint8_t take(const uint8_t *&data, size_t &size) {
  if (size == 0) return 0;
  --size;
  return *data++;
}

}  // namespace zvfuzz
