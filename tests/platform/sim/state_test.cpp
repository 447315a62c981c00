// Live state of a simulated host: settings, port state, registers and NVM shared by processes;
// the configuration space; reload after a live change.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <functional>

#include "test_root.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

using zvtest::inChild;

// The built-in host with the HR3's NVM blank.
zvsim::HostSpec blankHr3() {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  spec.adapter("HR3").set("nvm", "blank:64K");
  return spec;
}

TEST(HostState, AnotherProcessSeesSettingsPortStateRegistersAndNvm) {
  zvsim::Session s(blankHr3());
  int rc = inChild([] {
    zvsim::HostPtr h = zvsim::currentHost();
    const zvsim::Function *f = h->functionByNic("vmnic2");
    h->setSetting(*f, "mtu", "9000");
    h->setSettingList(*f, "stat", {"rx_bytes=5", "tx_bytes=6"});
    h->setPortState(*f->port, "link", "down");
    zvsim::BoardModel &b = h->board(*f);
    if (!b.regWrite(0xA470, 0x1234)) return 1;
    const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8};
    if (b.nvmWrite(0x100, data, sizeof data) != 0) return 2;
    const uint8_t rev[] = {0x11, 0x22, 0x33, 0x44};
    return b.nvmWrite(0x200, rev, sizeof rev, zvsim::NvmWriteForm::WordReversed) ? 3 : 0;
  });
  ASSERT_EQ(rc, 0);
  zvsim::HostPtr h = zvsim::currentHost();
  const zvsim::Function *f = h->functionByNic("vmnic2");
  EXPECT_EQ(h->setting(*f, "mtu"), "9000");
  EXPECT_EQ(h->settingList(*f, "stat"), (std::vector<std::string>{"rx_bytes=5", "tx_bytes=6"}));
  EXPECT_EQ(h->setting(*f, "ring"), "rx 1019/4078 tx 4078/4078");  // untouched keys keep the description's
  EXPECT_FALSE(h->link(*f).isUp);
  EXPECT_FALSE(h->link(*h->functionByNic("vmnic3")).isUp);  // port 1 was down already
  EXPECT_FALSE(h->link(*h->functionByNic("vmnic4")).isUp);  // port 0 of BX2 is shared: down too
  EXPECT_TRUE(h->link(*h->functionByNic("vmnic10")).isUp);  // other adapters keep theirs
  uint32_t v = 0;
  h->board(*f).regRead(0xA470, &v);
  EXPECT_EQ(v, 0x1234u);
  h->board(*f).regRead(0xA408, &v);
  EXPECT_EQ(v, 0x168Eu);  // from the description
  h->board(*f).regRead(0xDEAD0, &v);
  EXPECT_EQ(v, 0u);
  uint8_t got[8] = {};
  ASSERT_EQ(h->board(*f).nvmRead(0x100, got, sizeof got), 0);
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[7], 8);
  ASSERT_EQ(h->board(*f).nvmRead(0x200, got, 4), 0);
  EXPECT_EQ(got[0], 0x44);
  EXPECT_EQ(got[3], 0x11);
  // An untouched blank NVM is erased flash; ranges past its end fail and write nothing.
  ASSERT_EQ(h->board(*h->functionByNic("vmnic18")).nvmRead(0, got, 1), 0);
  EXPECT_EQ(got[0], 0xFF);
  uint32_t size = h->board(*f).nvmSize();
  EXPECT_EQ(h->board(*f).nvmRead(size - 2, got, 4), EINVAL);
  EXPECT_EQ(h->board(*f).nvmWrite(size - 2, got, 4), EINVAL);
}

TEST(HostState, ConcurrentWritersLoseNoUpdate) {
  zvsim::Session s;
  std::vector<pid_t> kids;
  for (int c = 0; c < 4; ++c) {
    pid_t p = fork();
    if (p == 0) {
      zvsim::HostPtr h = zvsim::currentHost();
      const zvsim::Function *f = h->functionByNic("vmnic30");
      for (int i = 0; i < 20; ++i) {
        h->setSetting(*f, "k." + std::to_string(c) + "." + std::to_string(i), std::to_string(i));
        h->setPortState(*f->port, "p." + std::to_string(c) + "." + std::to_string(i), "x");
      }
      _exit(0);
    }
    kids.push_back(p);
  }
  for (pid_t p : kids) waitpid(p, nullptr, 0);
  zvsim::HostPtr h = zvsim::currentHost();
  const zvsim::Function *f = h->functionByNic("vmnic30");
  int missing = 0;
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 20; ++i) {
      missing += h->setting(*f, "k." + std::to_string(c) + "." + std::to_string(i)) != std::to_string(i);
      missing += h->portState(*f->port, "p." + std::to_string(c) + "." + std::to_string(i)) != "x";
    }
  EXPECT_EQ(missing, 0);
}

TEST(HostState, NvmFromAnImageFilePlainOrCompressed) {
  std::string img = zvtest::hostDir() + "/image.bin";
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += (char)(i * 7);
  std::ofstream(img, std::ios::binary) << bytes;
  ASSERT_EQ(system(("gzip -n -c " + img + " > " + img + ".gz").c_str()), 0);
  for (const std::string &path : {img, img + ".gz"}) {
    zvsim::HostSpec spec;
    spec.adapter("L19").board(zv::board::k7419_1G2P).pci("0000:03:00").ports(2).nvm("file:" + path);
    zvsim::Session s(spec);
    zvsim::HostPtr h = zvsim::currentHost();
    zvsim::BoardModel &b = h->board(*h->adapter("L19"));
    ASSERT_EQ(b.nvmSize(), bytes.size()) << path;
    std::string got(bytes.size(), '\0');
    ASSERT_EQ(b.nvmRead(0, &got[0], (uint32_t)got.size()), 0);
    EXPECT_EQ(got, bytes) << path;
  }
  zvsim::HostSpec missing;
  missing.adapter("L19").board(zv::board::k7419_1G2P).pci("0000:03:00").nvm("file:" + img + ".none");
  EXPECT_THROW(missing.validate(), zvsim::LoadError);
}

TEST(HostState, ConfigurationSpaceFollowsIdentityPowerAndOverrides) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  spec.function("0000:04:00.1").power("D3").config(0x3C, "0b");
  spec.function("0000:3b:00.1").caps("loop");
  zvsim::Session s(spec);
  zvsim::HostPtr h = zvsim::currentHost();
  auto word = [](const std::array<uint8_t, 256> &c, unsigned o) { return c[o] | c[o + 1] << 8; };
  auto dword = [&](const std::array<uint8_t, 256> &c, unsigned o) { return (uint32_t)(word(c, o) | word(c, o + 2) << 16); };
  struct Case {
    const char *nic;
    unsigned vid, did, svid, sdid, linkDword, speed, width;
  } cases[] = {
      {"vmnic30", ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x1010, 0x80, 3, 8},
      {"vmnic36", ZV_VID_MAKER, 0x8170, ZV_VID_MORRIN, 0x1011, 0x80, 3, 8},
      {"vmnic32", ZV_VID_MAKER, 0x1666, ZV_VID_MAKER, 0xE4F8, 0xBC, 3, 8},
      {"vmnic2", ZV_VID_CHIP_VENDOR, 0x168E, ZV_VID_CHIP_VENDOR, 0x1002, 0xBC, 2, 8},
      {"vmnic0", ZV_VID_CHIP_VENDOR, 0x164A, ZV_VID_CHIP_VENDOR, 0x1001, 0xBC, 2, 4},
  };
  for (const auto &c : cases) {
    const zvsim::Function *f = h->functionByNic(c.nic);
    ASSERT_TRUE(f) << c.nic;
    auto cfg = h->configSpace(*f);
    EXPECT_EQ(word(cfg, 0), (int)c.vid) << c.nic;
    EXPECT_EQ(word(cfg, 2), (int)c.did) << c.nic;
    EXPECT_EQ(word(cfg, 0x2C), (int)c.svid) << c.nic;
    EXPECT_EQ(word(cfg, 0x2E), (int)c.sdid) << c.nic;
    EXPECT_TRUE(word(cfg, 4) & 0x2) << c.nic;  // memory space on
    uint32_t ls = dword(cfg, c.linkDword);
    EXPECT_EQ((ls >> 16) & 0xF, c.speed) << c.nic;
    EXPECT_EQ((ls >> 20) & 0x3F, c.width) << c.nic;
    // The PCI Express capability is on the list, with link control/status at that dword.
    unsigned p = cfg[0x34], hops = 0, pcie = 0;
    while (p && hops++ < 48) {
      if (cfg[p] == 0x10) pcie = p;
      p = cfg[p + 1];
    }
    EXPECT_EQ(pcie + 0x10, c.linkDword) << c.nic;
    EXPECT_EQ(cfg[0x44] & 3, 0) << c.nic;  // D0
  }
  auto d3 = h->configSpace(*h->functionByPci("0000:04:00.1"));
  EXPECT_EQ(d3[0x44] & 3, 3);
  EXPECT_EQ(d3[0x3C], 0x0b);
  // A looping capability list: the PM capability points at itself.
  auto loop = h->configSpace(*h->functionByNic("vmnic31"));
  EXPECT_EQ(loop[loop[0x41] + 1], 0x40);
}

TEST(HostState, LiveChangesReloadTheModelAndRenderAgain) {
  zvsim::Session s;
  zvsim::HostPtr before = zvsim::currentHost();
  EXPECT_EQ(zvsim::currentHost(), before);  // cached while nothing changes
  s.set("vmnic30", "mtu", "9000");
  s.set("host", "nodename", "renamed");
  zvsim::HostPtr after = zvsim::currentHost();
  EXPECT_NE(after, before);
  EXPECT_EQ(after->info().nodename, "renamed");
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/net/vmnic30/mtu")), "9000\n");
  EXPECT_THROW(s.set("vmnic99", "mtu", "1"), zvsim::LoadError);
  EXPECT_THROW(s.set("vmnic30", "mtu", "big"), zvsim::LoadError);
  // A change that does not load is refused and leaves the host as it was.
  EXPECT_THROW(s.set("K25", "ports", "1"), zvsim::LoadError);
  EXPECT_EQ(zvsim::currentHost()->adapter("K25")->ports, 2u);
}

// A load keeps the parsed description in the folder; the next load takes it only while every
// text it was made of is as it was: a change of the description, of its base (host.conf
// under the live overrides) or of the compiled form itself is parsed afresh.
TEST(HostState, TheCompiledDescriptionIsTakenOnlyWhileItsTextsAreAsTheyWere) {
  zvsim::Session s;
  const std::string compiled = s.dir() + "/state/host.bin", conf = s.dir() + "/host.conf";
  EXPECT_EQ(s.host()->info().release, "6.7.0");
  struct stat st;
  ASSERT_EQ(stat(compiled.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto edit = [](const std::string &path, const std::string &from, const std::string &to) {
    std::string text = zvtest::readFile(path);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    std::ofstream(path, std::ios::trunc) << text.replace(at, from.size(), to);
  };
  edit(conf, "release = 6.7.0", "release = 6.7.1");
  EXPECT_EQ(s.host()->info().release, "6.7.1");
  s.set("host", "nodename", "renamed");
  EXPECT_EQ(s.host()->info().nodename, "renamed");
  edit(conf, "release = 6.7.1", "release = 6.7.2");
  EXPECT_EQ(s.host()->info().release, "6.7.2") << "the base of the overrides changed";
  EXPECT_EQ(s.host()->info().nodename, "renamed");
  std::string spoilt = zvtest::readFile(compiled);
  const size_t at = spoilt.find("6.7.2");
  ASSERT_NE(at, std::string::npos);
  spoilt.replace(at, 5, "9.9.9");
  std::ofstream(compiled, std::ios::trunc) << spoilt;
  EXPECT_EQ(s.host()->info().release, "6.7.2") << "a spoilt form is parsed afresh";
}

TEST(HostState, AFolderMadeAgainUnderTheSameNameIsLoadedAgain) {
  std::string dir = zvtest::hostDir() + "/again";
  const char *prev = getenv("ZV_SIMHOST");
  std::string keep = prev ? prev : "";
  setenv("ZV_SIMHOST", dir.c_str(), 1);
  zvsim::generate(zvsim::HostSpec::builtin(), dir);
  EXPECT_EQ(zvsim::currentHost()->info().nodename, "sim-esx-01");
  zvsim::destroyHost(dir);
  zvsim::HostSpec other;
  other.host().nodename("other");
  zvsim::generate(other, dir);
  EXPECT_EQ(zvsim::currentHost()->info().nodename, "other");
  EXPECT_TRUE(zvsim::currentHost()->adapters().empty());
  setenv("ZV_SIMHOST", keep.c_str(), 1);
}

// With no ZV_SIMHOST, the built-in host lives in the user's state folder.
class BuiltinLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *p = getenv("ZV_SIMHOST");
    prev_ = p ? p : "";
    state_ = zvtest::hostDir() + "/xdg";
    unsetenv("ZV_SIMHOST");
    setenv("XDG_STATE_HOME", state_.c_str(), 1);
  }
  void TearDown() override {
    setenv("ZV_SIMHOST", prev_.c_str(), 1);
    unsetenv("XDG_STATE_HOME");
  }
  std::string prev_, state_;
};

TEST_F(BuiltinLocation, MadeOnFirstUseByRacingProcessesAndRemadeWhenOutdated) {
  const std::string dir = state_ + "/fendrocli/host";
  EXPECT_EQ(zvsim::currentHostDir(), dir);
  std::vector<pid_t> kids;
  for (int i = 0; i < 3; ++i) {
    pid_t p = fork();
    if (p == 0) {
      try {
        zvsim::HostPtr h = zvsim::currentHost();
        _exit(h->functionByNic("vmnic30") ? 0 : 1);
      } catch (...) {
        _exit(2);
      }
    }
    kids.push_back(p);
  }
  for (pid_t p : kids) {
    int st = 0;
    waitpid(p, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  EXPECT_EQ(zvtest::readFile(dir + "/host.conf"), zvsim::HostSpec::builtin().text());
  EXPECT_EQ(zvtest::readFile(dir + "/root/sys/class/net/vmnic0/mtu"), "1500\n");
  // Nothing but the one folder is left in the state folder.
  int entries = 0;
  if (DIR *d = opendir((state_ + "/fendrocli").c_str())) {
    while (dirent *e = readdir(d)) entries += e->d_name[0] != '.';
    closedir(d);
  }
  EXPECT_EQ(entries, 1);
  // A folder from an older description is replaced.
  std::ofstream(dir + "/host.conf") << "[host]\nnodename = stale\n";
  std::ofstream(dir + "/stale-marker") << "x";
  ASSERT_EQ(inChild([] { return zvsim::currentHost()->info().nodename == "sim-esx-01" ? 0 : 1; }), 0);
  EXPECT_EQ(zvtest::readFile(dir + "/stale-marker"), "");
  // So is one made from another embedded description (its stamp names that one) or in
  // another format, host.conf untouched.
  const std::string format = zvtest::readFile(dir + "/state/format");
  const size_t at = format.find("builtin ");
  ASSERT_NE(at, std::string::npos);
  // Its sums are zlib's CRC-32 of the embedded text and of host.conf, as in the folders earlier
  // builds made (the embedded text's is taken at build time).
  auto sum = [](const std::string &t) {
    char s[48];
    snprintf(s, sizeof s, "%08lx/%zu", crc32(0L, reinterpret_cast<const Bytef *>(t.data()), (uInt)t.size()), t.size());
    return std::string(s);
  };
  EXPECT_EQ(format.substr(at), "builtin " + sum(zvsim::HostSpec::builtinText()) + " conf " +
                                   sum(zvtest::readFile(dir + "/host.conf")) + "\n");
  for (const std::string &stale : {format.substr(0, at) + "builtin 00000000/1" + format.substr(format.find(" conf ")),
                                   "1" + format.substr(1)}) {
    std::ofstream(dir + "/state/format") << stale;
    std::ofstream(dir + "/stale-marker") << "x";
    ASSERT_EQ(inChild([] { return zvsim::currentHost()->functionByNic("vmnic30") ? 0 : 1; }), 0);
    EXPECT_EQ(zvtest::readFile(dir + "/stale-marker"), "") << stale;
    EXPECT_EQ(zvtest::readFile(dir + "/state/format"), format);
  }
  // A current folder is kept as it is.
  std::ofstream(dir + "/keep-marker") << "x";
  ASSERT_EQ(inChild([] { return zvsim::currentHost()->functionByNic("vmnic30") ? 0 : 1; }), 0);
  EXPECT_EQ(zvtest::readFile(dir + "/keep-marker"), "x");
}

}  // namespace
