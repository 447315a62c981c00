// Crash consistency of the upgrade roads: `zv-fwreq` killed at every put-file data request of
// an 867xx upgrade (K25) and at every NVM write of each 864xx write path (BX2, BN4). For every
// kill the NVM verifies (864xx: it boots), the images are old or new, and the request run
// again completes with the road's own code; the next update removes a killed one's folder.
#include <gtest/gtest.h>
#include <string.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FwUpgLx2.h"
#include "board867xx.h"
#include "../support/crash_86531.h"
#include "../support/crash_run.h"
#include "../support/fw_fixtures.h"
#include "../support/fwreq_process.h"
#include "../support/library_op.h"
#include "common_nvm_manager.h"
#include "fixgen_verify.h"
#include "test_root.h"
#include "zv_lifecycle.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

using zvtest::killedAtEveryNvmWrite;
using zvtest::nvmPath;
using Scratch = zvtest::KillScratch;
const auto fwreq = zvtest::fwreqCode;
const auto put = zvtest::putBytes;
const auto upgradeHost = zvtest::oneAdapterHost;

// Text as the 867xx firmware keeps it: 16 bytes, every 4-byte group reversed.
std::string groupReversed(std::string t) {
  t.resize((t.size() + 15) / 16 * 16, '\0');
  for (size_t i = 0; i < t.size(); i += 4) std::swap(t[i], t[i + 3]), std::swap(t[i + 1], t[i + 2]);
  return t;
}

std::string imageHeader(uint32_t type, size_t len) {
  uint32_t h[8] = {0x669955AA, 3, type, 0x400000, 0, 0, (uint32_t)len, 0};
  return std::string(reinterpret_cast<char *>(h), sizeof h);
}

// The hosts live in memory from the first test on.
const bool g_inMemory = zvtest::hostsInMemory();

// ---------------------------------------------------------------- 867xx

// An upgrade of K25 through the B4 road, and the images it puts in force (type, bytes).
struct Road867 {
  const char *what;
  Strings words;  // after "vmnic30"; the file is /tmp/upg.bin
  std::string file;
  std::vector<std::pair<const char *, std::string>> images;
};

std::vector<Road867> roads867() {
  // A bundle for the idle bank (the board names no running bank: the product counts it 1 and
  // turns the primary types to the secondary ones).
  const std::string tim = groupReversed("TIM 8.51.2.0"), mim = groupReversed("MIM 8.51.3.0");
  std::string body = imageHeader(1, tim.size()) + tim + imageHeader(3, mim.size()) + mim;
  const uint32_t head[4] = {0xBDBDBDBD, 1, 2, (uint32_t)body.size()};
  const std::string bundle = std::string(reinterpret_cast<const char *>(head), 16) + body;
  // A META image of its own (the product builds its header).
  const std::string meta = "meta 2.0 crash-test\n" + std::string(44, ' ');
  return {
      {"bundle", {"upgrade", "-F", "-mfw", "/tmp/upg.bin"}, bundle, {{"TIM2", tim}, {"MIM2", mim}}},
      {"image", {"upgrade", "-F", "-meta", "/tmp/upg.bin"}, meta, {{"META", meta}}},
  };
}

// The bytes of image `name` in force (without its CRC word), "" when absent.
std::string inForce(zvmtest::Board867 &kb, const char *name, size_t len) {
  uint32_t at = kb.image(name);
  if (!at) return "";
  std::string b(len, '\0');
  kb.board().nvmRead(at, &b[0], (uint32_t)len);
  return b;
}

TEST(CrashConsistency, K25UpgradeKilledAtEveryPutFileDataRequest) {
  Scratch kept;
  std::vector<std::string> killed;
  for (const Road867 &road : roads867()) {
    SCOPED_TRACE(road.what);
    // An unbroken run: how many data requests it makes, and its code.
    size_t requests = 0;
    int code = 0;
    {
      zvsim::Session s(upgradeHost("K25"));
      put(s.root("/tmp/upg.bin"), road.file);
      Strings args = road.words;
      args.insert(args.begin(), "vmnic30");
      code = fwreq(args);
      requests = s.journal().where("op=cb23:0x20000").size();
      ASSERT_GT(requests, 0u);
    }
    for (size_t n = 1; n <= requests; ++n) {
      SCOPED_TRACE("killed at data request " + std::to_string(n) + " of " + std::to_string(requests));
      zvsim::Session s(upgradeHost("K25"));
      put(s.root("/tmp/upg.bin"), road.file);
      std::vector<std::string> old;
      {
        zvmtest::Board867 kb("K25");
        for (const auto &im : road.images) old.push_back(inForce(kb, im.first, im.second.size()));
      }
      Strings args = road.words;
      args.insert(args.begin(), "vmnic30");
      s.fault("vmnic30 cb23:0x20000 kill nth=" + std::to_string(n));
      ASSERT_EQ(fwreq(args), -1) << "killed";
      s.clearFaults();
      killed.push_back(kept.keep(nvmPath(s, "K25"), std::string(road.what) + "-" + std::to_string(n)));
      {
        zvmtest::Board867 kb("K25");
        size_t same = 0, fresh = 0;
        for (size_t i = 0; i < road.images.size(); ++i) {
          std::string now = inForce(kb, road.images[i].first, road.images[i].second.size());
          same += now == old[i];
          fresh += now == road.images[i].second;
        }
        EXPECT_TRUE(same == road.images.size() || fresh == road.images.size())
            << same << " old, " << fresh << " new of " << road.images.size() << "\n"
            << kb.board().nvmDirectory();
      }
      EXPECT_EQ(fwreq(args), code) << "run again";
      zvmtest::Board867 kb("K25");
      for (const auto &im : road.images) EXPECT_EQ(inForce(kb, im.first, im.second.size()), im.second) << im.first;
    }
    EXPECT_EQ(code, 95) << "written: reboot";
  }
  EXPECT_EQ(zvtest::fixgenVerify("867xx", killed), "") << "every NVM a kill left is sound";
}

// ---------------------------------------------------------------- 86531

// An image as an 86531 package holds it: `length` bytes, its text word-reversed at 16.
std::string textImage(uint32_t length, const std::string &text) {
  std::string b(length, '\0');
  for (size_t i = 0; i < text.size(); ++i) b[16 + (i & ~3u) + 3 - (i & 3)] = text[i];
  return b;
}

std::string appended(uint32_t kind, const std::string &data) {
  uint32_t h[5] = {0x669955AA, 1, kind, 0, (uint32_t)data.size()};
  return std::string(reinterpret_cast<char *>(h), sizeof h) + data;
}

// A legacy boot agent of 8 KiB whose WBA header (at 0x40) sets the flag that drops the WCM
// image: the word its offset at +34 names is not 0. First fit alone would put it over the
// board's own boot agent.
std::string wbaDroppingWcm() {
  std::string r(8192, '\0');
  r[0] = 0x55, r[1] = (char)0xAA, r[2] = 16, r[8] = 0x40;
  r[0x40] = 1;           // flag byte
  r[0x40 + 35] = 0x10;   // offset of the word, big-endian
  r[0x50] = 1;
  r[24] = (char)0x80;
  char *p = &r[0x80];
  memcpy(p, "PCIR", 4);
  p[4] = 0x10, p[5] = 0x7A, p[6] = (char)0x8E, p[7] = 0x16;
  p[12] = 3, p[16] = 16, p[18] = 0x04, p[19] = 0x7F, p[21] = (char)0x80;
  return r;
}

// A management-firmware package: MFW1, MFW2, SWIM1 and SWIM2 of one version.
std::string managementPackage(const std::string &version = "7.15.3", uint32_t length = 256) {
  return appended(0x3177666Du, textImage(length, "MFW1 " + version)) +
         appended(0x3277666Du, textImage(length, "MFW2 " + version)) +
         appended(0x73776949u, textImage(256, "SWIM1 " + version)) +
         appended(0x73776950u, textImage(256, "SWIM2 " + version));
}

// The new set goes beside the old boot code (BC1 with BC2, the NC-SI images and both SWIM
// groups) and one write puts it in force; what the old set leaves behind goes with it.
TEST(CrashConsistency, BX2ManagementFirmwareKilledAtEveryNvmWrite) {
  killedAtEveryNvmWrite({"bx2-mfw", "BX2", "vmnic2", "ethtool:SEEPROM", {"upgrade", "-F", "-mfw", "/tmp/upg.bin"},
                         {{"/tmp/upg.bin", managementPackage()}}, {}, 95, "Adapter_0_4_0", nullptr, zvtest::mfwSet()});
}

// Over an installed management firmware: the old MFW1 runs with its MFW2 and SWIM images
// until the new ones are in force together.
TEST(CrashConsistency, BX2ManagementFirmwareOverAnInstalledOneKilledAtEveryNvmWrite) {
  killedAtEveryNvmWrite({"bx2-mfw-over", "BX2", "vmnic2", "ethtool:SEEPROM", {"upgrade", "-F", "-mfw", "/tmp/upg.bin"},
                         {{"/tmp/upg.bin", managementPackage("7.17.0", 512)}, {"/tmp/bx2.wbi", zvtest::fwFixture("bx2.wbi")}},
                         {{{"upgrade", "-F", "-wbi", "/tmp/bx2.wbi"}, 95}}, 95, "Adapter_0_4_0", nullptr, zvtest::mfwSet()});
}

// The same package on the native 864xx board, whose NVM has no SWIM groups.
TEST(CrashConsistency, BN4ManagementFirmwareKilledAtEveryNvmWrite) {
  killedAtEveryNvmWrite({"bn4-mfw", "BN4", "vmnic20", "cb23:0x60000", {"upgrade", "-F", "-mfw", "/tmp/upg.bin"},
                         {{"/tmp/upg.bin", managementPackage()}}, {}, 95, "Adapter_0_7_0", nullptr, zvtest::mfwSet()});
}

// The project's own BX2 package: management firmware, boot agent, iSCSI and FCoE boot, WCM
// and L2T, one region after the other.
TEST(CrashConsistency, BX2PackageKilledAtEveryNvmWrite) {
  killedAtEveryNvmWrite({"bx2-wbi", "BX2", "vmnic2", "ethtool:SEEPROM", {"upgrade", "-F", "-wbi", "/tmp/bx2.wbi"},
                         {{"/tmp/bx2.wbi", zvtest::fwFixture("bx2.wbi")}}, {}, 95, "Adapter_0_4_0", nullptr,
                         zvtest::mfwSet()});
}

// A first image that leaves 284 bytes free below BC2 (812 bytes), then a second one that
// needs more: BC2 moves down into the gap smaller than itself, through a place apart from
// both its copies.
TEST(CrashConsistency, BX2CompactionIntoASmallerGapKilledAtEveryNvmWrite) {
  killedAtEveryNvmWrite({"bx2-compact", "BX2", "vmnic2", "ethtool:SEEPROM", {"_upgrade", "-F", "-bootsh", "/tmp/second.bin"},
                         {{"/tmp/first.bin", std::string(3900, '\1')}, {"/tmp/second.bin", std::string(300, '\2')}},
                         {{{"_upgrade", "-F", "-ipers", "/tmp/first.bin"}, 95}}, 95, "Adapter_0_4_0"});
}

// A boot agent whose WBA header asks for the WCM image to go: the new agent goes beside the
// old one, and the WCM goes after the new one is recorded.
TEST(CrashConsistency, BX2BootAgentThatDropsTheWcmKilledAtEveryNvmWrite) {
  killedAtEveryNvmWrite({"bx2-wba", "BX2", "vmnic2", "ethtool:SEEPROM", {"upgrade", "-F", "-wba", "/tmp/wba.rom"},
                         {{"/tmp/wba.rom", wbaDroppingWcm()}}, {}, 95, "Adapter_0_4_0"});
}

// A personality image that leaves BX2's NVM 200 bytes free.
const std::pair<std::string, std::string> kFill{"/tmp/fill.bin", std::string(485044, '\5')};
const std::vector<std::string> kFillNvm{"_upgrade", "-F", "-ipers", "/tmp/fill.bin"};

// A nearly full NVM: 2,200 bytes free once a personality image fills it, then a boot
// configuration shadow written twice, so that its first place is a gap of 304 bytes. The
// package's set and its extended directory (1,820 bytes) fit only once the second shadow
// moves down into that gap.
TEST(CrashConsistency, BX2ManagementFirmwareOnANearlyFullNvmKilledAtEveryNvmWrite) {
  killedAtEveryNvmWrite({"bx2-mfw-full", "BX2", "vmnic2", "ethtool:SEEPROM", {"upgrade", "-F", "-mfw", "/tmp/upg.bin"},
                         {{"/tmp/upg.bin", managementPackage()},
                          {kFill.first, std::string(483044, '\5')},
                          {"/tmp/shadow1.bin", std::string(300, '\1')},
                          {"/tmp/shadow2.bin", std::string(300, '\2')}},
                         {{kFillNvm, 95},
                          {{"_upgrade", "-F", "-bootsh", "/tmp/shadow1.bin"}, 95},
                          {{"_upgrade", "-F", "-bootsh", "/tmp/shadow2.bin"}, 95}},
                         95, "Adapter_0_4_0", nullptr, zvtest::mfwSet()});
}

// Without room beside what is in force an image, a management-firmware package or a
// multi-boot package is refused with the room's code, the NVM as it was.
TEST(CrashConsistency, WithoutRoomBesideTheImagesInForceNothingIsWritten) {
  struct Case {
    const char *what;
    size_t fill;  // personality image: 485,044 bytes leave 200 free
    std::string file;
    std::vector<std::string> words;  // zv-fwreq's, or fendrocli's after "-t adapter"
    bool update;                     // through the adapter update
    const char *says;                // the update's message
  } cases[] = {
      {"L2T image", 485044, zvtest::fwFixture("l2t-b3.bin"), {"vmnic2", "upgrade", "-noreset", "-F", "-l2t", "/tmp/upd"}, false, ""},
      {"management firmware of 5,000 bytes, 4,400 free", 480844, managementPackage("7.17.0", 5000),
       {"vmnic2", "upgrade", "-noreset", "-F", "-mfw", "/tmp/upd"}, false, ""},
      {"multi-boot package", 485044, zvtest::fwFixture("bx2.wbi"), {"updatecli", "Adapter_0_4_0", "/tmp/upd"}, true,
       "Message: Failed, nvram full error\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    zvsim::Session s(zvtest::oneAdapterHost("BX2"));
    zvtest::placeFile(s.root(), kFill.first, std::string(c.fill, '\5'));
    zvtest::placeFile(s.root(), "/tmp/upd", c.file);
    std::vector<std::string> fill = kFillNvm;
    fill.insert(fill.begin(), "vmnic2");
    ASSERT_EQ(zvtest::fwreqCode(fill), 95) << "the personality image is written: reboot";
    const std::string before = zvtest::nvmOf(s, "BX2");
    const auto m = s.journal().mark();
    if (c.update) {
      std::vector<std::string> args = {"-t", "adapter"};
      args.insert(args.end(), c.words.begin(), c.words.end());
      const zvtest::FwReqRun r = zvtest::runProgram("fendrocli", args);
      EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(zvtest::fwreqCode(c.words), 27) << "no room (27)";
    }
    EXPECT_EQ(s.journal().since(m).where("op=ethtool:SEEPROM").size(), 0u) << "no NVM write";
    EXPECT_EQ(zvtest::nvmOf(s, "BX2"), before);
  }
}

// The fields of an extended VPD image, read without the product's codec: after its revision
// word the stream (every word but the check word reversed) holds the identifier string, then
// the read-only fields up to "RV". Other images read as their bytes.
std::string vpdFields(const std::string &key, const std::string &image) {
  if (key != "extended a0000001") return image;
  std::string v;
  for (size_t i = 4; i + 8 <= image.size(); i += 4) v += {image[i + 3], image[i + 2], image[i + 1], image[i]};
  auto len16 = [&](size_t at) { return at + 3 <= v.size() ? (size_t)(uint8_t)v[at + 1] | (size_t)(uint8_t)v[at + 2] << 8 : 0; };
  if (v.empty() || v[0] != '\x82') return "(no VPD) " + image;
  const size_t r = 3 + len16(0);
  if (r >= v.size() || v[r] != '\x90') return "(no read-only fields) " + image;
  std::map<std::string, std::string> fields{{"name", v.substr(3, len16(0))}};
  for (size_t at = r + 3; at + 3 <= v.size() && v.compare(at, 2, "RV") != 0; at += 3 + (uint8_t)v[at + 2])
    fields[v.substr(at, 2)] = v.substr(at + 3, (uint8_t)v[at + 2]);
  std::string out;
  for (const auto &f : fields) out += f.first + "=" + f.second + ";";
  return out;
}

// The VPD command rewrites BX2's extended VPD image once for each field it keeps and for the
// one it sets, every new image beside the one it replaces: the fields read as before or as
// after at every kill.
TEST(CrashConsistency, BX2VpdImageFieldsWrittenKilledAtEveryNvmWrite) {
  killedAtEveryNvmWrite({"bx2-vpd", "BX2", "vmnic2", "ethtool:SEEPROM", {"cfg", "-noreset", "-vpdyb", "0a 1b"}, {}, {}, 0,
                         "Adapter_0_4_0", vpdFields});
}

// The private folder of an update killed before its end goes with the next update that
// makes one; the folders of live processes, of other names (a caller's own of a like shape
// among them) and what is not a regular file stay.
TEST(CrashConsistency, NextUpdateRemovesTheFoldersOfKilledOnes) {
  zvsim::Session s(upgradeHost("BX2"));
  zvtest::placeFwFixture(s.root(), "bx2.wbi");
  const std::string tmp = s.root("/var/tmp");
  auto folders = [&] {
    std::set<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(tmp))
      if (e.path().filename().string().rfind("fwupg.", 0) == 0) out.insert(e.path().filename().string());
    return out;
  };
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  auto plant = [&](const std::string &name, bool link) {
    std::filesystem::create_directories(tmp + "/" + name);
    chmod((tmp + "/" + name).c_str(), 0700);
    put(tmp + "/" + name + "/MFW.bin", "old region");
    if (link) std::filesystem::create_symlink("/etc/passwd", tmp + "/" + name + "/linked");
  };
  const std::string dead = "fwupg." + std::to_string(gone) + ".abcdefgh", linked = "fwupg." + std::to_string(gone) + ".linked00",
                    alive = "fwupg." + std::to_string(getpid()) + ".abcdefgh", other = "fwupg.abcdefghij";
  const std::string g = std::to_string(gone);
  const std::vector<std::string> callers = {"fwupg." + g + ".mine", "fwupg." + g + ".ABCDEFGH",
                                            "fwupg.0" + g + ".abcdefgh", "fwupg." + g + ".abcdefghi"};
  for (const std::string &f : {dead, alive, other}) plant(f, false);
  for (const std::string &f : callers) plant(f, false);
  plant(linked, true);
  const Strings args = {"vmnic2", "upgrade", "-F", "-wbi", "/tmp/bx2.wbi"};
  s.fault("vmnic2 ethtool:SEEPROM kill nth=1");
  ASSERT_EQ(fwreq(args), -1) << "killed";
  s.clearFaults();
  std::set<std::string> left = folders();
  for (const std::string &f : {dead, alive, other, linked}) left.erase(f);
  for (const std::string &f : callers) left.erase(f);
  ASSERT_EQ(left.size(), 1u) << "the killed update's folder is left";
  EXPECT_EQ(fwreq(args), 95);
  std::set<std::string> kept = {alive, other, linked};
  kept.insert(callers.begin(), callers.end());
  EXPECT_EQ(folders(), kept);
  for (const std::string &f : callers) EXPECT_TRUE(std::filesystem::exists(tmp + "/" + f + "/MFW.bin")) << f;
  EXPECT_TRUE(std::filesystem::is_symlink(tmp + "/" + linked + "/linked")) << "a link is no file of ours";
  EXPECT_FALSE(std::filesystem::exists(tmp + "/" + linked + "/MFW.bin"));
}

}  // namespace
