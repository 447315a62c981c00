// The family layer's extended VPD programming on BX2 killed at every NVM write: after each
// kill the NVM boots, every image holds its old or its new bytes and the write run again
// completes.
#include <gtest/gtest.h>

#include <string>

#include "crash_86531.h"

namespace {

// An extended VPD image of `length` bytes: its version word, then one byte over and over.
std::string ExtVpd(uint32_t version, size_t length, char fill) {
  const char word[4] = {(char)(version >> 24), (char)(version >> 16), (char)(version >> 8), (char)version};
  return std::string(word, 4) + std::string(length - 4, fill);
}

// The first image leaves 284 bytes below BC2 (812 bytes); the second needs more, so BC2
// moves down into that gap through a place apart from both its copies, and the second image
// goes beside the first.
TEST(NvramCrash86531, ExtendedVpdKilledAtEveryNvmWrite) {
  zvtest::killedAtEveryNvmWrite({"bx2-ext-vpd", "BX2", "vmnic2", "ethtool:SEEPROM", {"--ext-vpd", "/tmp/second.bin"},
                                 {{"/tmp/first.bin", ExtVpd(3, 3900, '\1')}, {"/tmp/second.bin", ExtVpd(4, 2000, '\2')}},
                                 {{{"--ext-vpd", "/tmp/first.bin"}, 0}}, 0, "Adapter_0_4_0"});
}

}  // namespace
