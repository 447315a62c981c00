// The 7412 family's NVM write sequences on L19, `zv-fwreq` killed at every NVM write: an upgrade
// that compacts the image space, a whole-NVM programming over a moved layout and a configuration
// save that stores the VPD. After each kill the NVM verifies as bootable, every listed image holds
// its old or its new bytes, and the same request run again completes. Then the image files that
// once drove the engine out of its buffers, each in a process of its own.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../support/crash_run.h"
#include "../support/fixgen_verify.h"
#include "../support/fw_fixtures.h"
#include "../support/l19_nvm.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;
using Images = zvtest::NamedImages;
const char kL19[] = "L19";

using zvtest::nvmWord;

// The images an L19 NVM lists, by name: the boot code and the first entry of each type.
Images Listed(const std::string &nv) {
  Images m;
  if (nvmWord(nv, 8)) m["boot code"] = nv.substr(nvmWord(nv, 12), 4 * nvmWord(nv, 8));
  for (u32 i = 0; i < 16; ++i) {
    const u32 attr = nvmWord(nv, 0x18 + 12 * i);
    char name[24];
    snprintf(name, sizeof name, "type %08x", attr & 0xF0000001u);
    if ((attr & 0xFFFFFC) && !m.count(name)) m[name] = nv.substr(nvmWord(nv, 0x1C + 12 * i), attr & 0xFFFFFC);
  }
  return m;
}

// A request of zv-fwreq on vmnic0, what it needs placed first, and what must hold of the NVM
// after every kill and run.
struct Road {
  std::string what;
  Strings words;
  int code;  // of a run to its end
  std::function<void(const zvsim::Session &)> prepare;
  std::function<void(const std::string &nv)> check;
};

void WriteNvm(const zvsim::Session &s, u32 off, const std::string &bytes) {
  zvsim::HostPtr h = s.host();
  ASSERT_EQ(h->board(*h->adapter(kL19)).nvmWrite(off, bytes.data(), (uint32_t)bytes.size()), 0);
}

void Sweep(const Road &road) {
  SCOPED_TRACE(road.what);
  Strings args = road.words;
  args.insert(args.begin(), "vmnic0");
  Images old, fresh;
  size_t writes = 0;
  int code = 0;
  {
    zvsim::Session s(zvtest::oneAdapterHost(kL19));
    road.prepare(s);
    old = Listed(zvtest::readFile(zvtest::nvmPath(s, kL19)));
    const uint64_t m = s.journal().mark();
    code = zvtest::fwreqCode(args);
    writes = s.journal().since(m).where("op=ethtool:SEEPROM").size();
    const std::string nv = zvtest::readFile(zvtest::nvmPath(s, kL19));
    fresh = Listed(nv);
    road.check(nv);
    EXPECT_EQ(zvtest::fixgenVerify("7412", zvtest::nvmPath(s, kL19)), "");
  }
  EXPECT_EQ(code, road.code);
  ASSERT_GT(writes, 0u);
  zvtest::KillScratch kept;
  std::vector<std::string> killed;
  for (size_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed at NVM write " + std::to_string(n) + " of " + std::to_string(writes));
    zvsim::Session s(zvtest::oneAdapterHost(kL19));
    road.prepare(s);
    s.fault("vmnic0 ethtool:SEEPROM kill nth=" + std::to_string(n));
    ASSERT_EQ(zvtest::fwreqCode(args), -1) << "killed";
    s.clearFaults();
    killed.push_back(kept.keep(zvtest::nvmPath(s, kL19), road.what + "-" + std::to_string(n)));
    const std::string nv = zvtest::readFile(killed.back());
    EXPECT_EQ(zvtest::mixedImages(old, fresh, Listed(nv)), "");
    road.check(nv);
    EXPECT_EQ(zvtest::fwreqCode(args), code) << "run again";
    const std::string again = zvtest::readFile(zvtest::nvmPath(s, kL19));
    EXPECT_EQ(zvtest::mixedImages(fresh, fresh, Listed(again)), "") << "the run again ends with the new images";
    road.check(again);
  }
  EXPECT_EQ(zvtest::fixgenVerify("7412", killed), "") << "every NVM a kill left is bootable";
}

void Place(const zvsim::Session &s, const char *fixture, const char *as) {
  zvtest::placeFwFixture(s.root(), fixture, as);
}

// An iSCSI boot bundle: its image goes in by compaction (images moved down onto their own bytes),
// the stored configuration block is converted, the configuration program goes after the switch.
TEST(LegacyKills, IscsiBootUpgradeCompactingTheImageSpace) {
  Sweep({"upgrade", {"_upgrade", "-F", "-ib", "/tmp/ib.bin"}, 95,
         [](const zvsim::Session &s) { Place(s, "l7412-ib-bundle.bin", "/tmp/ib.bin"); },
         [](const std::string &) {}});
}

// The board's own dump programmed back over the layout a boot-agent upgrade left: nearly every
// image changes place or bytes.
TEST(LegacyKills, WholeNvmProgrammedOverAMovedLayout) {
  std::string built, moved;
  {
    zvsim::Session s(zvtest::oneAdapterHost(kL19));
    built = zvtest::readFile(zvtest::nvmPath(s, kL19));
    Place(s, "l7412-wba-1639.bin", "/tmp/wba.bin");
    ASSERT_EQ(zvtest::fwreqCode({"vmnic0", "_upgrade", "-F", "-wba", "/tmp/wba.bin"}), 95);
    moved = zvtest::readFile(zvtest::nvmPath(s, kL19));
    ASSERT_NE(Listed(moved), Listed(built));
  }
  Sweep({"prg", {"_prg", "0", "/tmp/l19.bin"}, 95,
         [&](const zvsim::Session &s) {
           WriteNvm(s, 0, moved);
           zvtest::placeFile(s.root(), "/tmp/l19.bin", built);
         },
         [](const std::string &) {}});
}

// The editor's save of a V0 value, all four blocks written, over a VPD whose product name has
// 48 characters: the name and the fields stay whatever the kill.
TEST(LegacyKills, ConfigurationSaveThatStoresTheVpd) {
  const std::string stored = zvtest::storedVpd(zvtest::l19VpdRecord(std::string(48, 'N')));
  ASSERT_EQ(stored.size(), 256u);
  // Saved, and the driver reloaded in place of a reboot.
  Sweep({"cfg save", {"toe-cfg", "58=X", "save"}, 0,
         [&](const zvsim::Session &s) { WriteNvm(s, 0x300, stored); },
         [](const std::string &nv) {
           std::map<std::string, std::string> f = zvtest::vpdFields(nv);
           EXPECT_TRUE(f["V0"].empty() || f["V0"] == "X") << f["V0"];
           f.erase("V0");
           const std::map<std::string, std::string> want = {{"name", std::string(48, 'N')},
                                                             {"PN", "ZV-7419-SIM"},
                                                             {"EC", "E1"},
                                                             {"SN", "L19SIM0001"},
                                                             {"MN", "7a11"}};
           EXPECT_EQ(f, want);
         }});
}

// Each file through the user's road (`upgrade -F -ipmi`): a clear code, no sanitizer report, no
// 4 GiB image, and an NVM that is either untouched or bootable with the image padded to a word.
TEST(LegacyInputs, ImagesThatOnceRanOutOfTheirBuffers) {
  struct {
    const char *fixture;
    int code;
    u32 stored;  // bytes of the IPMI server entry (its CRC word included); 0: nothing written
  } cases[] = {{"legacy/ipmi-unaligned.bin", 95, 644},
               {"legacy/ipmi-empty.bin", 95, 4},
               {"legacy/flat-4g-outside.bin", 26, 0},
               {"legacy/flat-4g-inside.bin", 27, 0},
               // A section ending at the image's last byte, and one byte past it.
               {"legacy/section-at-end.bin", 95, 0x110 + 4},
               {"legacy/section-past-end.bin", 26, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fixture);
    zvsim::Session s(zvtest::oneAdapterHost(kL19));
    Place(s, c.fixture, "/tmp/ipmi.bin");
    const std::string before = zvtest::readFile(zvtest::nvmPath(s, kL19));
    const zvtest::FwReqRun r = zvtest::runFwReq({"vmnic0", "upgrade", "-F", "-ipmi", "/tmp/ipmi.bin"});
    EXPECT_FALSE(r.killed) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_LT(r.maxRssKb, 512L * 1024) << "peak memory in KiB";
    EXPECT_NE(r.out.find("result=" + std::to_string(c.code) + "\n"), std::string::npos) << r.out;
    const std::string nv = zvtest::readFile(zvtest::nvmPath(s, kL19));
    if (!c.stored) {
      EXPECT_EQ(nv, before) << "refused: nothing written";
      continue;
    }
    const std::string image = Listed(nv)["type 90000000"];
    EXPECT_EQ(image.size(), c.stored);
    EXPECT_EQ(image.substr(0, c.stored - 4), std::string(c.stored - 4, '\0')) << "zeros, the padding too";
    EXPECT_EQ(zvtest::fixgenVerify("7412", zvtest::nvmPath(s, kL19)), "");
  }
}

}  // namespace
