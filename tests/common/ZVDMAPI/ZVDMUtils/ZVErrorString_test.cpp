#include "ZVErrorString.h"

#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "log_capture.h"

namespace {

std::string notFound(U32 code) {
  return "Error Code " + std::to_string(int(code)) + ": FAILED to find Error String for error code " +
         std::to_string(int(code)) + ".\n";
}

TEST(ZVErrorString, TextsOfATableOfCodes) {
  const struct {
    U32 code;
    std::string text;
    U32 rc;
  } cases[] = {
      {0, "Error Code 0: OK\n", 0},
      {6, "Error Code 6: ObjectNotThere\n", 0},
      {34, "Error Code 34: ServiceCannotStop\n", 0},
      {35, "Error Code 35: ServiceCannotStop\n", 0},
      {62, "Error Code 62: IscsiNeedRelogin \n", 0},
      {84, "Error Code 84: NotFound\n", 0},
      {191, "Error Code 191:  write registry failed\n", 0},
      {216, "Error Code 216: duplicate physical NIC  \n", 0},
      {237, "Error Code 237: failed to gain exclusive access to a NIC. Try later.\n", 0},
      {259, "Error Code 259: ASF ATTN loc failed\n", 0},
      {282,
       "Error Code 282: can not find IP information for an adapter: could be driver is not loaded "
       "or no IP bind to the adapter\n",
       0},
      {381, "Error Code 381: ZVDM_eInvalidSequenceNumber \n", 0},
      {101, notFound(101), 84},
      {28, notFound(28), 84},
      {362, notFound(362), 84},
      {382, notFound(382), 84},
      {0x80000000u, notFound(0x80000000u), 84},
  };
  for (const auto &c : cases) {
    char buf[129];
    memset(buf, 0x5A, sizeof buf);
    EXPECT_EQ(ZV_getErrorString(c.code, buf), c.rc) << c.code;
    EXPECT_EQ(std::string(buf), c.text) << c.code;
    for (size_t i = c.text.size(); i < 128; ++i) ASSERT_EQ(buf[i], '\0') << c.code << " at " << i;
    EXPECT_EQ(buf[128], 0x5A) << "exactly 128 bytes are written";
  }
}

TEST(ZVErrorString, TheNamedCodes) {
  const U32 unnamed[] = {28,  29,  101, 124, 125, 126, 127, 150, 151, 162, 163,
                         312, 313, 314, 315, 316, 318, 320, 331, 332, 351, 362};
  size_t named = 0;
  for (U32 c = 0; c < ZVDM_STATUS_CODE_COUNT; ++c) named += ZVDMStatusName(c) != nullptr;
  EXPECT_EQ(named, 360u);
  for (U32 c : unnamed) EXPECT_EQ(ZVDMStatusName(c), nullptr) << c;
  EXPECT_EQ(ZVDMStatusName(382), nullptr);
}

TEST(ZVErrorString, NullBufferAndDebugLines) {
  zvtest_utils::DebugLog log;
  log.SetMask("1");
  EXPECT_EQ(ZV_getErrorString(0, nullptr), 90u);
  EXPECT_EQ(log.NewRaw(), "") << "no debug line for a null buffer";

  char buf[128];
  ZV_getErrorString(5, buf);
  std::string p = "CIM Provider INFORMATION " + std::to_string(getpid()) + ": ";
  EXPECT_EQ(log.NewTextWithoutStamps(),
            p + "ZV_getErrorString: START nErrCode = 5\r\n" + p +
                "ZV_getErrorString: return strErr = Error Code 5: FailedToOpenObjectInThePath\n\r\n");
}

TEST(ZVErrorString, SizedVariantStaysInItsBuffer) {
  char small[12];
  memset(small, 0x5A, sizeof small);
  EXPECT_EQ(ZV_getErrorStringEx(17, small, 10), 0u);
  EXPECT_STREQ(small, "Error Cod");
  EXPECT_EQ(small[10], 0x5A);
  EXPECT_EQ(ZV_getErrorStringEx(17, small, 0), 90u);
}

}  // namespace
