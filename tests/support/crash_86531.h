// The kill sweep of an 86531/864xx write path: a request run by zv-fwreq killed at each of its
// NVM writes in turn, the images (nvm86531_image.h) old or new after every kill.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "crash_run.h"
#include "fixgen_verify.h"
#include "fw_fixtures.h"
#include "fwreq_process.h"
#include "nvm86531_image.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace zvtest {

// One write path of an 86531/864xx adapter: a request run by zv-fwreq on a host of its
// adapter alone, after `setup` (requests that bring the board to where the path starts).
struct Road86531 {
  const char *what;
  const char *adapter, *service, *write_op;  // write_op: the journal op of one NVM write
  std::vector<std::string> words;             // after the service
  std::vector<std::pair<std::string, std::string>> files;  // host path, bytes
  std::vector<std::vector<std::string>> setup;
  int code;                // of an unbroken run
  const char *adapter_id;  // for the information command
  ImageReading reading = nullptr;
};

inline std::string nvmOf(const zvsim::Session &s, const char *adapter) { return readFile(nvmPath(s, adapter)); }

// The state of a host folder (NVM, registers, fault plan), put back before each kill.
struct StateCopy {
  explicit StateCopy(const zvsim::Session &s) : state(s.dir() + "/state"), copy(kept.dir + "/state") {
    std::filesystem::copy(state, copy, std::filesystem::copy_options::recursive);
  }
  void restore() const {
    std::filesystem::remove_all(state);
    std::filesystem::copy(copy, state, std::filesystem::copy_options::recursive);
  }
  KillScratch kept;
  std::string state, copy;
};

// Puts the hosts the test makes in memory when the machine offers it (and the caller named
// no folder): a sweep writes a board's state thousands of times.
inline bool hostsInMemory() {
  if (access("/dev/shm", W_OK) == 0 && !getenv("TMPDIR")) setenv("TMPDIR", "/dev/shm", 1);
  return true;
}

// Kills the road at each of its NVM writes in turn; after each kill the host loads and lists
// the adapter's firmware, every image is its old or its new self, the request run again
// ends with the road's code and leaves the images of an unbroken run, and every NVM a kill
// left is bootable.
inline void killedAtEveryNvmWrite(const Road86531 &road) {
  SCOPED_TRACE(road.what);
  hostsInMemory();
  std::vector<std::string> args = road.words;
  args.insert(args.begin(), road.service);
  zvsim::Session s(oneAdapterHost(road.adapter));
  for (const auto &f : road.files) placeFile(s.root(), f.first, f.second);
  for (const std::vector<std::string> &w : road.setup) {
    std::vector<std::string> a = w;
    a.insert(a.begin(), road.service);
    ASSERT_GE(fwreqCode(a), 0) << "set-up";
  }
  const StateCopy start(s);
  const Images86531 before = imagesOf86531(nvmOf(s, road.adapter));
  const auto m = s.journal().mark();
  ASSERT_EQ(fwreqCode(args), road.code);
  const size_t writes = s.journal().since(m).where(std::string("op=") + road.write_op).size();
  const Images86531 after = imagesOf86531(nvmOf(s, road.adapter));
  ASSERT_GT(writes, 0u);
  ASSERT_NE(before, after);
  KillScratch kept;
  std::vector<std::string> killed;
  for (size_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed at NVM write " + std::to_string(n) + " of " + std::to_string(writes));
    start.restore();
    s.fault(std::string(road.service) + " " + road.write_op + " kill nth=" + std::to_string(n));
    ASSERT_EQ(fwreqCode(args), -1) << "killed";
    s.clearFaults();
    killed.push_back(kept.keep(nvmPath(s, road.adapter), std::string(road.what) + "-" + std::to_string(n)));
    EXPECT_EQ(mixedImages(before, after, imagesOf86531(readFile(killed.back())), road.reading), "") << "neither old nor new";
    const FwReqRun info = runProgram("fendrocli", {"-t", "adapter", "-s", "info", "getcli", road.adapter_id});
    EXPECT_NE(info.out.find("Fw Versions: "), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("Fw Versions: \n"), std::string::npos) << info.out;
    EXPECT_EQ(fwreqCode(args), road.code) << "run again";
    EXPECT_EQ(imagesOf86531(nvmOf(s, road.adapter)), after) << "the run again completes the update";
  }
  EXPECT_EQ(fixgenVerify("86531", killed), "") << "every NVM a kill left is bootable";
}

}  // namespace zvtest
