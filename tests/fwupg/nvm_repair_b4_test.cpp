// The 867xx configuration repair on the boards of the nvm-867xx host: the CRC mask of each
// damaged-image variant, NVM_CFG1 rebuilt from DEFAULT_CFG, the MAC and serial fixes, and the
// repair files taken only from the repair folder, only when root's and not writable by others.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FwUpgLx2.h"
#include "board867xx.h"
#include "common_nvm_cfg_access_b4.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_repair_b4.h"
#include "common_nvm_upgrade_b4.h"
#include "fixgen_verify.h"
#include "fwupg_request.h"
#include "zv_lifecycle.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

// The high word is widened before the shift, since shifting it by 32 in 32 bits would be
// undefined. {0x027A, 0x113B0000} becomes 0x027A113B0000.
u64 macOf(const nvm_cfg_mac_address &m) { return (u64)m.mac_addr_hi << 32 | m.mac_addr_lo; }

// The session is a member, so the simulated host exists before SetUp initialises the library and
// is removed only after TearDown has shut it down. Every test therefore damages and repairs a host
// of its own.
class RepairB4 : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZVmapiInitialize(), 0u); }
  void TearDown() override { ZVmapiUninitialize(); }
  void On(const char *service, std::function<void(Tcl_Interp *)> body) {
    // Returns from this helper only, so the calling test carries on after a request that could not
    // run.
    ASSERT_NE(zvtest::InRequest(service, std::move(body)), 0xFFFFFFFFu) << service;
  }
  // Both configuration images of the function's board, as stored.
  void Images(const char *service, std::vector<u8> *cfg, std::vector<u8> *def) {
    On(service, [&](Tcl_Interp *i) {
      // Type 10 is NVM_CFG1 and 26 is DEFAULT_CFG, here and in the tests below.
      for (auto im : {std::make_pair(10u, cfg), std::make_pair(26u, def)}) {
        u8 *b = nullptr;
        // The loader hands over a buffer that the caller must release with os_if_free, so the
        // bytes are copied out first.
        ASSERT_EQ(nvm_load_image(i, im.first, &b, nullptr, nullptr), 0);
        im.second->assign(b, b + sizeof(nvm_cfg1));
        os_if_free(b);
      }
    });
  }
  // A view into the vector, valid only while the vector lives and isn't resized.
  static const nvm_cfg1 &Cfg(const std::vector<u8> &b) { return *reinterpret_cast<const nvm_cfg1 *>(b.data()); }
  u32 Mask(const char *service) {
    u32 mask = 99;
    // The check returns 0 even when images are damaged; the damage is reported in the mask alone.
    // The starting 99 would show a mask that was never written.
    On(service, [&](Tcl_Interp *i) { EXPECT_EQ(perform_crc_check(i, &mask), 0); });
    return mask;
  }
  // The folder's place inside the session's root. The library itself uses the path without that
  // prefix, as the last test shows.
  std::string Folder() { return session_.root("/opt/Zavren_Corporation/fendrocli"); }
  zvsim::Session session_ = zvsim::Session::fromFile(std::string(ZV_HOSTS_DIR) + "/nvm-867xx.conf");
};

TEST_F(RepairB4, EachDamagedImageHasItsBit) {
  // The bits can be combined: 1 stands for NVM_CFG1, 2 for DEFAULT_CFG and 8 for the META, and the
  // repair calls below take the same mask.
  const struct {
    const char *service;
    u32 mask;
  } rows[] = {{"vmnic30", 0}, {"vmnic71", 1}, {"vmnic72", 2}, {"vmnic73", 4}, {"vmnic74", 8}, {"vmnic75", 0}};
  for (const auto &r : rows) EXPECT_EQ(Mask(r.service), r.mask) << r.service;
}

TEST_F(RepairB4, ABrokenNvmCfg1IsRebuiltFromDefaultCfg) {
  std::vector<u8> cfg, def;
  // Read before the repair, because the expected result is worked out from this DEFAULT_CFG.
  Images("vmnic71", &cfg, &def);
  // The damaged copy still holds the board's multi-boot version and date.
  u32 start = 0, len = 0;
  On("vmnic71", [&](Tcl_Interp *) { ASSERT_EQ(nvm_find_image(10, &start, &len, nullptr), 0); });
  const u32 words[2] = {0x11050607, 0x20261227};
  // Writes to the board's NVM directly, past the library. One write of 8 bytes covers both fields
  // because the date follows the version.
  ASSERT_EQ(zvmtest::Board867("KC1").board().nvmWrite(start + offsetof(nvm_cfg1_glob, wbi_version), words, 8), 0);
  auto m = session_.journal().mark();
  On("vmnic71", [&](Tcl_Interp *i) { EXPECT_EQ(fix_for_crc_nvm_corruption(i, 1), 0); });
  // The mark limits the journal to this repair: one image placed, NVM_CFG1, and DEFAULT_CFG left
  // alone.
  EXPECT_EQ(session_.journal().since(m).where("op=mfw:place").values("type"), (Strings{"10"}));
  EXPECT_EQ(Mask("vmnic71"), 0u);
  std::vector<u8> after, def2;
  Images("vmnic71", &after, &def2);
  const nvm_cfg1 &a = Cfg(after), &d = Cfg(def);
  // The top byte comes from DEFAULT_CFG and the lower three from the damaged copy, so 0x11050607
  // contributes 0x050607 and its 0x11 is dropped.
  EXPECT_EQ(a.glob.wbi_version, (d.glob.wbi_version & 0xFF000000u) | 0x050607u);
  EXPECT_EQ(a.glob.wbi_date, 0x20261227u);
  const u64 base = macOf(d.func[0].mac_address);
  // The 16 functions take base to base + 15, so the ports' LLDP addresses follow at base + 16 and
  // base + 17.
  EXPECT_EQ(macOf(a.port[0].lldp_mac_address), base + 16);
  EXPECT_EQ(macOf(a.port[1].lldp_mac_address), base + 17);
  EXPECT_EQ(memcmp(&a.func, &d.func, sizeof a.func), 0);
  EXPECT_EQ(zvtest::fixgenVerify("867xx", session_.dir() + "/state/adapters/KC1/nvm.bin"), "");
}

TEST_F(RepairB4, AllThreeDamagedKeepsTheChosenSerial) {
  // NVM_CFG1 carries the VPD's serial, DEFAULT_CFG another; MACs scrambled in one image.
  On("vmnic30", [&](Tcl_Interp *i) {
    u8 *c = nullptr, *d = nullptr;
    ASSERT_EQ(nvm_load_image(i, 10, &c, nullptr, nullptr), 0);
    ASSERT_EQ(nvm_load_image(i, 26, &d, nullptr, nullptr), 0);
    nvm_cfg1 *cfg = reinterpret_cast<nvm_cfg1 *>(c), *def = reinterpret_cast<nvm_cfg1 *>(d);
    // The field is cleared first so that no tail of the old serial remains behind the 11 new
    // characters.
    memset(cfg->glob.serial_number, 0, 16);
    memcpy(cfg->glob.serial_number, "ZVSIM3B0001", 11);
    memset(def->glob.serial_number, 0, 16);
    memcpy(def->glob.serial_number, "SOMETHINGELSE", 13);
    for (u32 k = 0; k < 16; ++k) {
      // NVM_CFG1 gets consecutive addresses in function order. DEFAULT_CFG gets addresses three
      // apart, with no consecutive pair, so a base can be derived only from the first.
      cfg->func[SHMEM_FUNC(k)].mac_address = {0x027A, 0x113B0000 + k};
      def->func[k].mac_address = {0x0BAD, 0x00000000 + 3 * k};
    }
    ASSERT_EQ(nvm_store_cfg_b4(i, 10, c, 4240, 0), 0);
    ASSERT_EQ(nvm_store_cfg_b4(i, 26, d, 4240, 0), 0);
    os_if_free(c);
    os_if_free(d);
    // 7 is 1 + 2 + 4, so all three images are repaired in one call, after both prepared images are
    // stored.
    EXPECT_EQ(fix_for_crc_nvm_corruption(i, 7), 0);
  });
  std::vector<u8> cfg, def;
  Images("vmnic30", &cfg, &def);
  for (const auto *img : {&cfg, &def}) {
    const nvm_cfg1 &c = Cfg(*img);
    EXPECT_STREQ(reinterpret_cast<const char *>(c.glob.serial_number), "ZVSIM3B0001");
    On("vmnic30", [&](Tcl_Interp *) {
      for (u32 k = 0; k < 16; ++k) {
        EXPECT_EQ(macOf(c.func[SHMEM_FUNC(k)].mac_address), 0x027A113B0000ull + k) << k;
        // The FCoE port address is rewritten along with the function's own, in both images.
        EXPECT_EQ(macOf(c.func[SHMEM_FUNC(k)].fcoe_port_wwn_mac_addr), 0x027A113B0000ull + k) << k;
      }
    });
    EXPECT_EQ(macOf(c.port[1].lldp_mac_address), 0x027A113B0000ull + 17);
  }
  EXPECT_EQ(zvtest::fixgenVerify("867xx", session_.dir() + "/state/adapters/K25/nvm.bin"), "");
}

TEST_F(RepairB4, BothImagesTakeTheIdentityOfTheVpd) {
  // 3 is 1 + 2: both configuration images are named as damaged, so neither can supply the identity
  // for the other.
  On("vmnic76", [](Tcl_Interp *i) { EXPECT_EQ(fix_for_crc_nvm_corruption(i, 3), 0); });
  std::vector<u8> cfg, def;
  Images("vmnic76", &cfg, &def);
  for (const auto *img : {&cfg, &def}) {
    const nvm_cfg1 &c = Cfg(*img);
    EXPECT_EQ(memcmp(c.glob.serial_number, "ZVSIM3B0001", 11), 0);
    On("vmnic76", [&](Tcl_Interp *) {
      for (u32 k = 0; k < 16; ++k) EXPECT_EQ(macOf(c.func[SHMEM_FUNC(k)].mac_address), 0x027A113B0000ull + k) << k;
    });
    EXPECT_EQ(macOf(c.port[0].lldp_mac_address), 0x027A113B0000ull + 16);
  }
}

TEST_F(RepairB4, TheBaseMacNeedsFiveConsecutivePairs) {
  On("vmnic30", [&](Tcl_Interp *) {
    std::vector<u8> b(sizeof(nvm_cfg1), 0);
    nvm_cfg1 *c = reinterpret_cast<nvm_cfg1 *>(b.data());
    // Steps of two leave no consecutive pair anywhere. The next loop makes the first five
    // addresses consecutive, which is four pairs and one short of what is needed.
    for (u32 k = 0; k < 16; ++k) c->func[SHMEM_FUNC(k)].mac_address = {0x027A, 0x11220000 + 2 * k};
    for (u32 k = 0; k < 5; ++k) c->func[SHMEM_FUNC(k)].mac_address.mac_addr_lo = 0x11220100 + k;
    u64 base = 0;
    EXPECT_EQ(get_base_mac_from_nvm_cfg(c, &base), 1) << "four pairs";
    // The sixth address adds the fifth pair, and the base is then the first function's address.
    c->func[SHMEM_FUNC(5)].mac_address.mac_addr_lo = 0x11220105;
    EXPECT_EQ(get_base_mac_from_nvm_cfg(c, &base), 0);
    EXPECT_EQ(base, 0x027A11220100ull);
    EXPECT_EQ(get_base_mac_from_nvm_cfg(nullptr, &base), 2);
    // Twelve hexadecimal digits and the terminator.
    char text[13];
    EXPECT_EQ(convert_mac_address(1, text, &base), 0);
    EXPECT_STREQ(text, "027A11220100");
    // A 16-character serial: no terminator, the next field kept.
    c->glob.pcie_cfg = 0x5A5A5A5A;
    EXPECT_EQ(fix_mac_in_cfg(c, nullptr, "ABCDEFGHIJKLMNOPQR", 18, nullptr, 0), 0);
    EXPECT_EQ(memcmp(c->glob.serial_number, "ABCDEFGHIJKLMNOP", 16), 0);
    EXPECT_EQ(c->glob.pcie_cfg, 0x5A5A5A5Au);
  });
}

TEST_F(RepairB4, RepairFilesComeOnlyFromTheRepairFolder) {
  std::vector<u8> cfg, def;
  Images("vmnic72", &cfg, &def);
  std::vector<u8> file = def;
  // The changed byte marks the file, so finding it in the NVM afterwards proves that the image
  // came from there.
  file[400] ^= 0x77;  // a reserved byte of the global section
  std::filesystem::create_directories(Folder());
  const std::string path = Folder() + "/NVM_CFG.bin";
  // In the working directory it is never looked at.
  const std::string cwd = std::filesystem::current_path();
  std::ofstream(cwd + "/NVM_CFG.bin", std::ios::binary).write((const char *)file.data(), file.size());
  // The folder is still empty, so 63 shows that the copy in the working directory was not used.
  On("vmnic72", [&](Tcl_Interp *i) { EXPECT_EQ(fix_for_crc_nvm_corruption(i, 2), 63); });
  std::filesystem::remove(cwd + "/NVM_CFG.bin");
  // A link, or a file others may write, is refused.
  std::ofstream(Folder() + "/real.bin", std::ios::binary).write((const char *)file.data(), file.size());
  // The link's target has the right content and lies in the right folder, so the refusal is due to
  // the link itself.
  std::filesystem::create_symlink(Folder() + "/real.bin", path);
  On("vmnic72", [&](Tcl_Interp *i) { EXPECT_EQ(fix_for_crc_nvm_corruption(i, 2), 63); });
  std::filesystem::remove(path);
  std::filesystem::rename(Folder() + "/real.bin", path);
  // Now it is a regular file with the right name, and only the mode is wrong. Setting 0644 below
  // changes nothing else, and the same call succeeds.
  chmod(path.c_str(), 0666);
  On("vmnic72", [&](Tcl_Interp *i) { EXPECT_EQ(fix_for_crc_nvm_corruption(i, 2), 63); });
  chmod(path.c_str(), 0644);
  On("vmnic72", [&](Tcl_Interp *i) { EXPECT_EQ(fix_for_crc_nvm_corruption(i, 2), 0); });
  EXPECT_EQ(Mask("vmnic72"), 0u);
  std::vector<u8> cfg2, def2;
  Images("vmnic72", &cfg2, &def2);
  EXPECT_EQ(def2[400], file[400]) << "the file's image";
  // The file supplies the image, but the MAC and serial are taken from the board's own NVM_CFG1,
  // so one file doesn't give its identity to the board.
  EXPECT_EQ(macOf(Cfg(def2).func[0].mac_address), macOf(Cfg(cfg).func[0].mac_address)) << "with the board's MAC";
  EXPECT_EQ(memcmp(Cfg(def2).glob.serial_number, Cfg(cfg).glob.serial_number, 16), 0);
}

TEST_F(RepairB4, TheMetaRepairRunsOneForcedUpgrade) {
  std::filesystem::create_directories(Folder());
  const std::string path = Folder() + "/META.bin";
  std::ofstream(path) << "array set nvm_cfg {}\n";
  // Static because the command below must be a lambda without captures to convert to a function
  // pointer. It is cleared since it would keep its words if the test were repeated in one process.
  static std::vector<std::string> words;
  words.clear();
  On("vmnic74", [&](Tcl_Interp *i) {
    // Stands in for the upgrade command in the request's interpreter, so the repair's call is
    // recorded and no upgrade runs.
    Tcl_CreateObjCommand(
        i, "upgrade",
        [](ClientData, Tcl_Interp *, int objc, Tcl_Obj *const objv[]) {
          for (int k = 0; k < objc; ++k) words.push_back(Tcl_GetString(objv[k]));
          return TCL_OK;
        },
        nullptr, nullptr);
    EXPECT_EQ(fix_for_crc_nvm_corruption(i, 8), 0);
  });
  // Every call would append its words, so this exact list also proves that the command ran once.
  EXPECT_EQ(words, (Strings{"upgrade", "-F", "-meta", "/opt/Zavren_Corporation/fendrocli/META.bin"}));
}

}  // namespace
