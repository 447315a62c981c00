// A fixture of one simulated host per test, for library code on its boards: the library
// started, the debug log on, the board's nvm.bin and fixgen's verdict on it, and what the
// debug log gained since the last look.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "../common/ZVDMAPI/ZVDMUtils/log_capture.h"
#include "fixgen_verify.h"
#include "test_root.h"
#include "zv_lifecycle.h"
#include "zvsim/session.h"

namespace zvtest {

class BoardTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ZVmapiInitialize(), 0u);
    zvtest_utils::DebugLog::SetMask("1");
  }
  void TearDown() override {
    zvtest_utils::DebugLog::SetMask("0");
    ZVmapiUninitialize();
  }
  std::string NvmPath(const char *adapter = "BX2") const {
    return s_.dir() + "/state/adapters/" + adapter + "/nvm.bin";
  }
  std::string Nvm(const char *adapter = "BX2") const { return readFile(NvmPath(adapter)); }
  std::string Verify(const char *kind = "86531", const char *adapter = "BX2") const {
    return fixgenVerify(kind, NvmPath(adapter));
  }
  std::string NewLog() {
    const std::string all = readFile(s_.root(OrbnDebug::LogFilePath()));
    std::string out = all.size() > seen_ ? all.substr(seen_) : "";
    seen_ = all.size();
    return out;
  }
  zvsim::Session s_;
  size_t seen_ = 0;
};

}  // namespace zvtest
