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

// A request that brings the board to where a path starts, and the code it answers.
struct SetupStep {
  std::vector<std::string> words;  // after the service
  int code;
};

// One write path of an 86531/864xx adapter: a request run by zv-fwreq on a host of its
// adapter alone, after `setup`.
struct Road86531 {
  const char *what;
  const char *adapter, *service, *write_op;  // write_op: the journal op of one NVM write
  std::vector<std::string> words;             // after the service
  std::vector<std::pair<std::string, std::string>> files;  // host path, bytes
  std::vector<SetupStep> setup;
  int code;                // of an unbroken run
  const char *adapter_id;  // for the information command
  ImageReading reading = nullptr;
  // Images (keys of imagesOf86531) that go in force together: at every kill all of them
  // read as before or all as after.
  std::vector<std::string> set = {};
};

// The management firmware's set: what the bootstrap starts, BC2 and the NC-SI images that
// run with the old boot code, the MFW images and both SWIM groups.
inline std::vector<std::string> mfwSet() {
  std::vector<std::string> keys = {"boot", "primary 00000000", "primary 20000000", "primary 60000000",
                                   "extended 20000003", "extended 30000003", "extended 90000003"};
  for (uint32_t t : {0xE0000001u, 0xF0000001u, 0x10000003u, 0x40000003u, 0x50000003u, 0x60000003u, 0x70000003u,
                     0x80000003u, 0x20800001u, 0x30800001u, 0x40800001u, 0x50800001u, 0x10800003u, 0x20800003u,
                     0x30800003u, 0x40800003u, 0x50800003u, 0x60800003u, 0x70800003u, 0x80800003u, 0xB0800003u,
                     0xE0800003u, 0x60800001u, 0x70800001u}) {
    char key[24];
    snprintf(key, sizeof key, "extended %08x", t);
    keys.push_back(key);
  }
  return keys;
}

// "" when the images of `set` all read as before or all as after; else which read how.
inline std::string brokenSet(const NamedImages &before, const NamedImages &after, const NamedImages &now,
                             const std::vector<std::string> &set) {
  auto get = [](const NamedImages &m, const std::string &k) {
    auto it = m.find(k);
    return it == m.end() ? std::string("absent") : "+" + it->second;
  };
  std::string old, fresh;
  for (const std::string &k : set) {
    const std::string v = get(now, k), b = get(before, k), a = get(after, k);
    if (v == b && v == a) continue;
    if (v == b) old += k + "; ";
    else if (v == a) fresh += k + "; ";
    else return k + " reads neither old nor new";
  }
  return old.empty() || fresh.empty() ? "" : "old: " + old + "new: " + fresh;
}

// "" when every image the run removes is still listed while none it adds or changes reads
// new yet: what a new image makes obsolete goes only after it is recorded.
inline std::string removedEarly(const NamedImages &before, const NamedImages &after, const NamedImages &now) {
  std::string gone;
  for (const auto &kv : before)
    if (!after.count(kv.first) && !now.count(kv.first)) gone += kv.first + "; ";
  if (gone.empty()) return "";
  for (const auto &kv : after) {
    auto was = before.find(kv.first), is = now.find(kv.first);
    if ((was == before.end() || was->second != kv.second) && is != now.end() && is->second == kv.second) return "";
  }
  return "removed before anything new is recorded: " + gone;
}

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
  for (const SetupStep &step : road.setup) {
    std::vector<std::string> a = step.words;
    a.insert(a.begin(), road.service);
    ASSERT_EQ(fwreqCode(a), step.code) << "set-up: " << step.words.front();
  }
  const StateCopy start(s);
  const Images86531 before = imagesOf86531(nvmOf(s, road.adapter));
  const auto m = s.journal().mark();
  ASSERT_EQ(fwreqCode(args), road.code) << "an unbroken run";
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
    ASSERT_EQ(fwreqCode(args), -1) << "killed (-1)";
    s.clearFaults();
    killed.push_back(kept.keep(nvmPath(s, road.adapter), std::string(road.what) + "-" + std::to_string(n)));
    const Images86531 now = imagesOf86531(readFile(killed.back()));
    EXPECT_EQ(mixedImages(before, after, now, road.reading), "") << "neither old nor new";
    EXPECT_EQ(brokenSet(before, after, now, road.set), "") << "the set goes in force whole";
    EXPECT_EQ(removedEarly(before, after, now), "") << "order";
    const FwReqRun info = runProgram("fendrocli", {"-t", "adapter", "-s", "info", "getcli", road.adapter_id});
    EXPECT_NE(info.out.find("Message: Success\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Fw Versions: "), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("Fw Versions: \n"), std::string::npos) << info.out;
    EXPECT_EQ(fwreqCode(args), road.code) << "run again: the unbroken run's code";
    EXPECT_EQ(imagesOf86531(nvmOf(s, road.adapter)), after) << "the run again completes the update";
  }
  EXPECT_EQ(fixgenVerify("86531", killed), "") << "every NVM a kill left is bootable";
}

}  // namespace zvtest
