// A fixed 256-byte VPD area as the boards keep it, and its placing into a simulated
// adapter's NVM.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "crash_run.h"
#include "fwreq_process.h"

namespace zvtest {

// The stream's bytes as the board keeps them: every 4-byte group reversed.
inline std::string vpdStored(std::string b) {
  for (size_t i = 0; i + 4 <= b.size(); i += 4) std::swap(b[i], b[i + 3]), std::swap(b[i + 1], b[i + 2]);
  return b;
}

// A well-formed 256-byte area: identifier string, VPD-R fields, RV with its checksum and
// padding up to the end tag at 127, an empty VPD-W half.
inline std::string vpdArea(const std::string &name, const std::vector<std::pair<std::string, std::string>> &fields) {
  std::string s = "\x82";
  s += (char)name.size();
  s += '\0';
  s += name;
  const size_t tag = s.size();
  s += "\x90";
  s += (char)(127 - tag - 3);
  s += '\0';
  for (const auto &f : fields) s += f.first + (char)f.second.size() + f.second;
  s += "RV";
  s += (char)(127 - (s.size() + 1));
  uint8_t sum = 0;
  for (unsigned char c : s) sum = (uint8_t)(sum + c);
  s += (char)(uint8_t)(0x100 - sum);
  s.resize(127, '\0');
  s += "\x78";
  s.resize(256, '\0');
  return vpdStored(s);
}

// Writes bytes into the adapter's NVM at `at` as the host's own tool does; "" or its complaint.
inline std::string writeNvm(const std::string &hostDir, const char *adapter, uint32_t at, const std::string &bytes) {
  const std::string file = hostDir + "/placed.bin";
  putBytes(file, bytes);
  char where[16];
  snprintf(where, sizeof where, "0x%x", at);
  return runProgram("zvsim-ctl", {"nvm", "write", adapter, where, file}).err;
}

}  // namespace zvtest
