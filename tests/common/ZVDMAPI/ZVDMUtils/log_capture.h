// Reads what the debug log wrote under the test root.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "OrbnDebug.h"
#include "test_root.h"

namespace zvtest_utils {

class DebugLog {
 public:
  DebugLog() : start_(zvtest::readFile(FilePath()).size()) {}
  ~DebugLog() {
    setenv("DEBUG_LEVEL", "0", 1);
    OrbnDebug::Initialize();
  }
  static std::string FilePath() { return zvtest::rootPath(OrbnDebug::LogFilePath()); }
  static void SetMask(const char *v) {
    setenv("DEBUG_LEVEL", v, 1);
    OrbnDebug::Initialize();
  }
  // Bytes appended since this object was made.
  std::string NewRaw() {
    std::string all = zvtest::readFile(FilePath());
    std::string out = all.size() > start_ ? all.substr(start_) : "";
    start_ = all.size();
    return out;
  }
  // The same with the time stamp in front of each line taken out.
  std::string NewTextWithoutStamps() {
    static const std::regex stamp(R"((^|\n)\d{1,2}/\d{1,2}/\d{4} \d{2}:\d{2}:\d{2}\.\d{3} )");
    return std::regex_replace(NewRaw(), stamp, "$1");
  }

 private:
  size_t start_;
};

}  // namespace zvtest_utils
