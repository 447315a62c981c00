// What a display prints to standard output, and the value of one labelled line of a text
// rendering, for the in-process display tests.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <string>

namespace zvtest {

inline std::string Capture(const std::function<void()>& body) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  body();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// "<absent>" when the text has no line "<label>: ...".
inline std::string Line(const std::string& text, const std::string& label) {
  const std::string key = "\n" + label + ": ";
  size_t at = text.find(key);
  if (at == std::string::npos) return "<absent>";
  at += key.size();
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace zvtest
