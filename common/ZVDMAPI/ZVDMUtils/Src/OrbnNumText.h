// Decimal and hexadecimal numbers appended to a text, as "%u" and "%x" write them, for the keys
// and names a refresh builds for every function (a format interpreter costs more than the rest
// of the work).
#pragma once

#include <string>

namespace OrbnNumText {

inline void AppendDec(std::string &s, unsigned long v) {
  char tmp[20];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10u);
    v /= 10u;
  } while (v != 0);
  while (n > 0) s += tmp[--n];
}

// What OrbnStringT::Format keeps of a longer text.
constexpr size_t kFormatRoom = 1024;

inline void CutAsFormat(std::string &s) {
  if (s.size() > kFormatRoom) s.resize(kFormatRoom);
}

}  // namespace OrbnNumText
