// The multi-boot image and PLDM package readers over the fixgen packages: acceptance codes of
// every variant, region files and command texts, single payloads, version texts and the
// firmware-information fill, package validity, device match, version, date and extraction.
#include <gtest/gtest.h>
#include <string.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MonolithicImage.h"
#include "PldmHeader.h"
#include "fw_fixtures.h"
#include "fwupg_files.h"
#include "test_root.h"

namespace {

using FWUpgLib_Internal::ILTEntry;
using FWUpgLib_Internal::MonolithicImage;

// The ids in the order in which Open hands them to the MonolithicImage constructor. Table rows
// fill them by position, so {0x7A11, 0x8070, 0x7A11, 0} is the kK25 board with sdid 0.
struct Ids {
  u32 vid, did, svid, sdid;
};
const Ids kK25{0x7A11, 0x8070, 0x7A11, 0x1010}, kBX2{0x7A10, 0x168E, 0x7A10, 0x1002},
    kKBR{0x7A11, 0x8070, 0x7A25, 0x1013}, kPM2{0x7A11, 0x8170, 0x7A24, 0x1011};

// Returns the path the readers open. Callers take c_str() of this temporary, so the pointer is
// valid until the end of the full expression that constructs the reader.
std::string Place(const std::string &name) { return zvtest::placeFwFixture(zvtest::rootPath(), name); }

// The caller owns the reader; the tests wrap it in a unique_ptr at once.
MonolithicImage *Open(const std::string &name, Ids ids = kK25) {
  return new MonolithicImage(Place(name).c_str(), ids.vid, ids.did, ids.svid, ids.sdid);
}

// The region file of a host path, read from the simulated root.
std::string Real(const std::string &hostPath) { return zvtest::readFile(zvtest::rootPath(hostPath)); }

class Readers : public testing::Test {
 protected:
  // Ending the request removes its folder of region files, so one test's files do not reach the
  // next. The region file test ends the request in its body as well, so there this is a second
  // call.
  void TearDown() override { fwupg_request_end(); }
};

// Gives every image to a fresh reader and compares the code of isValidImage. The same file can
// give different codes: pm2.wbi gives 0 with its own ids and 16 with those of kK25, because it has
// no row for them.
TEST_F(Readers, EveryVariantIsAcceptedOrRefusedWithItsCode) {
  struct Row {
    const char *file;
    Ids ids;
    u32 code;
  };
  // By these rows 16 means no row for the ids, 164 a wrong sum, 126 content not taken for an image
  // at all (a PLDM package, 32 bytes) and 127 an image whose table, matrix or payload cannot be
  // used. The last row shows that kK25 with sdid 0 ends in 127, not in 16.
  const Row rows[] = {
      {"k25.wbi", kK25, 0},          {"pm2.wbi", kPM2, 0},
      {"bx2.wbi", kBX2, 0},          {"pm2.wbi", kK25, 16},
      {"k25-badsum.wbi", kK25, 164}, {"k25-badsig.wbi", kK25, 126},
      {"k25-tablever0.wbi", kK25, 126}, {"k25-32bytes.wbi", kK25, 126},
      {"k25-odd.wbi", kK25, 0},      {"k25-tablelen.wbi", kK25, 127},
      {"k25-norow.wbi", kK25, 16},   {"k25-norow.wbi", kKBR, 0},
      {"k25-tworows.wbi", kK25, 0},  {"k25-nocardlist.wbi", kK25, 127},
      {"k25-unknowntags.wbi", kK25, 0}, {"k25-trunc-table.wbi", kK25, 127},
      {"k25-trunc-matrix.wbi", kK25, 127}, {"k25-trunc-payload.wbi", kK25, 127},
      {"k25-mask0.wbi", kK25, 0},    {"worked-example.wbi", kK25, 16},
      {"k25.pldm", kK25, 126},       {"k25.wbi", {0x7A11, 0x8070, 0x7A11, 0}, 127},
  };
  for (const Row &r : rows) {
    std::unique_ptr<MonolithicImage> m(Open(r.file, r.ids));
    EXPECT_EQ(m->isValidImage(), r.code) << r.file;
  }
  // A path that cannot be opened gives the same 126 as a file of another kind, so callers cannot
  // tell the two apart by the code.
  MonolithicImage none("/tmp/no-such.wbi", 1, 2, 3, 4);
  EXPECT_EQ(none.isValidImage(), 126u);
  // The reader of a file alone takes the row of four zero ids.
  EXPECT_EQ(MonolithicImage(Place("k25-nullids.wbi").c_str()).isValidImage(), 0u);
  // k25.wbi has no row of zero ids, so the one-argument constructor ends in the no-row code.
  EXPECT_EQ(MonolithicImage(Place("k25.wbi").c_str()).isValidImage(), 16u);
}

// Follows one request from the files it writes to their removal. The folder name differs per
// request, so it is cut out of the first command and every other path is built from it.
TEST_F(Readers, RegionFilesHoldThePayloadsAndTheCommandsNameThem) {
  std::unique_ptr<MonolithicImage> m(Open("k25-phy.wbi"));
  ASSERT_EQ(m->getNumImagesToUpgrade(), 2u);
  const std::string mfw = m->getImageAtIndex(0), phy = m->getImageAtIndex(1);
  // rfind with position 0 tests for a prefix: it returns 0 when the command starts with the text
  // and npos otherwise.
  ASSERT_EQ(mfw.rfind("upgrade -F -mfw /var/tmp/fwupg.", 0), 0u) << mfw;
  // "upgrade -F -mfw " is 16 characters long. From "upgrade -F -mfw /var/tmp/fwupg.X/MFW.bin" this
  // leaves "/var/tmp/fwupg.X", without the closing slash.
  const std::string folder = mfw.substr(16, mfw.rfind('/') - 16);
  EXPECT_EQ(mfw, "upgrade -F -mfw " + folder + "/MFW.bin");
  EXPECT_EQ(phy, "phy -upg " + folder + "/PHY.bin");
  // The configuration translation is a command of its own and is not counted among the two images,
  // although NVM_CFG.bin is a region file like the others.
  EXPECT_EQ(m->nvmTranslation(), "update_cfg -F " + folder + "/NVM_CFG.bin " + folder + "/MFW.bin");
  // Valid indices here are 0 and 1. One below and one above give an empty command, not an error.
  EXPECT_EQ(m->getImageAtIndex(-1), "");
  EXPECT_EQ(m->getImageAtIndex(2), "");
  // Each file holds exactly its payload, as GetFwBuffer hands it out.
  for (const char *name : {"MFW", "PHY", "NVM_CFG"}) {
    u8 *buf = nullptr;
    u32 size = 0;
    ASSERT_EQ(m->GetFwBuffer(name, &buf, &size), 0u) << name;
    // The payload is binary and has no terminator, so the string is built from pointer and size.
    EXPECT_EQ(Real(folder + "/" + name + ".bin"), std::string(reinterpret_cast<char *>(buf), size)) << name;
    // GetFwBuffer hands over an array that the caller must release with delete[].
    delete[] buf;
  }
  // Folder and files are open to their owner alone: 0700 and 0600.
  struct stat st;
  ASSERT_EQ(stat(zvtest::rootPath(folder).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(zvtest::rootPath(folder + "/PHY.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The region files go here, while the folder is checked after the request has ended. The two
  // steps clean up different things.
  m->DeleteAllFiles();
  EXPECT_FALSE(std::filesystem::exists(zvtest::rootPath(folder + "/MFW.bin")));
  EXPECT_FALSE(std::filesystem::exists(zvtest::rootPath(folder + "/NVM_CFG.bin")));
  fwupg_request_end();
  EXPECT_FALSE(std::filesystem::exists(zvtest::rootPath(folder)));
  u8 *buf = nullptr;
  // Starts at 1 so that the 0 below proves that a failed GetFwBuffer sets the size itself.
  u32 size = 1;
  EXPECT_EQ(m->GetFwBuffer("INIT_HW", &buf, &size), 30u);
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(size, 0u);
}

// Reduces each command to its words and the base name: "phy -upg /var/tmp/fwupg.X/PHY.bin" becomes
// "phy -upg PHY.bin". The results can then be compared with fixed text.
std::vector<std::string> Commands(MonolithicImage &m) {
  std::vector<std::string> out;
  const u32 n = m.getNumImagesToUpgrade();
  for (u32 i = 0; i < n; ++i) {
    std::string c = m.getImageAtIndex((int)i);
    // The folder differs from request to request: keep the command words and base name.
    out.push_back(c.substr(0, c.find("/var/tmp/")) + c.substr(c.rfind('/') + 1));
  }
  return out;
}

TEST_F(Readers, CommandsFollowTheMatrixRowAndTheTableOrder) {
  std::unique_ptr<MonolithicImage> k25(Open("k25.wbi"));
  EXPECT_EQ(Commands(*k25), (std::vector<std::string>{"upgrade -F -mfw MFW.bin", "upgrade -F -wba WBA.bin",
                                                      "upgrade -F -wcm WCM.bin", "upgrade -F -init_hw INIT_HW.bin",
                                                      "upgrade -F -pldm PLDM.bin"}));
  // The blank after NVM_CFG.bin pins it as the first of the two files. The second is META.bin for
  // this image, where k25-phy.wbi names MFW.bin.
  EXPECT_NE(k25->nvmTranslation().find("/NVM_CFG.bin "), std::string::npos);
  EXPECT_NE(k25->nvmTranslation().find("/META.bin"), std::string::npos);
  EXPECT_FALSE(k25->isPkPresentInWBI());
  std::unique_ptr<MonolithicImage> two(Open("k25-tworows.wbi"));
  EXPECT_EQ(Commands(*two), std::vector<std::string>{"upgrade -F -mfw MFW.bin"}) << "the later row wins";
  std::unique_ptr<MonolithicImage> unknown(Open("k25-unknowntags.wbi"));
  EXPECT_EQ(Commands(*unknown), (std::vector<std::string>{"upgrade -F -wba WBA.bin", "phy -upg PHY.bin"}));
  std::unique_ptr<MonolithicImage> v3(Open("k25-v3mask.wbi")), v2(Open("k25-v2mask.wbi"));
  EXPECT_EQ(Commands(*v3), std::vector<std::string>{"phy -upg PHY.bin"}) << "entry 32 through BitMask_Ex";
  EXPECT_TRUE(Commands(*v2).empty());
  // An empty mask is a valid image, accepted with 0 in the table above, that simply offers
  // nothing: no commands, and 30 for a region asked for by name.
  std::unique_ptr<MonolithicImage> none(Open("k25-mask0.wbi"));
  EXPECT_EQ(none->getNumImagesToUpgrade(), 0u);
  u8 *buf = nullptr;
  u32 size = 0;
  EXPECT_EQ(none->GetFwBuffer("MFW", &buf, &size), 30u);
  // isValidImage reports 164 for this file, but GetFwBuffer answers 126 and the image count stays
  // 0.
  std::unique_ptr<MonolithicImage> bad(Open("k25-badsum.wbi"));
  EXPECT_EQ(bad->GetFwBuffer("MFW", &buf, &size), 126u);
  EXPECT_EQ(bad->getNumImagesToUpgrade(), 0u);
  // Duplicates take the process's next suffix; the PHYNQ command holds "PHY" already.
  const u32 before = FWUpgLib_Internal::FwInfo::num;
  // The counter belongs to the process, so it is read before this image is opened and the
  // expectation holds whichever tests ran earlier. With before = 4 the files are PHY5.bin and
  // PHY6.bin; PHYNQ.bin takes no suffix.
  std::unique_ptr<MonolithicImage> nq(Open("k25-phynq.wbi"));
  EXPECT_EQ(Commands(*nq), (std::vector<std::string>{"upgrade -F -phy_nq PHYNQ.bin",
                                                     "phy -upg PHY" + std::to_string(before + 1) + ".bin",
                                                     "phy -upg PHY" + std::to_string(before + 2) + ".bin"}));
  // The name is matched as a part of the region's name, so table order decides between PHYNQ and
  // PHY. Bytes 8 to 11 of the payload tell which region was handed out.
  ASSERT_EQ(nq->GetFwBuffer("PHY", &buf, &size), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf) + 8, 4), "nq01") << "PHY matches the PHYNQ region first";
  delete[] buf;
}

// Positions 2 and 5 are exchanged by each call with true: PK, MFW, PK again. A caller that wants
// MFW ahead of PK must therefore call it an odd number of times.
TEST_F(Readers, PkAndMfwTradePlacesEachTimeTheyAreReshuffled) {
  std::unique_ptr<MonolithicImage> m(Open("k25-pk.wbi"));
  ASSERT_EQ(m->getNumImagesToUpgrade(), 6u);
  EXPECT_TRUE(m->isPkPresentInWBI());
  // Builds the list anew on each call, so it shows the order as it is at that moment.
  auto at = [&](int i) { return Commands(*m)[(size_t)i]; };
  EXPECT_EQ(at(2), "upgrade -F -pk PK.bin");
  EXPECT_EQ(m->reshuffle_order(true), 0);
  EXPECT_EQ(at(2), "upgrade -F -mfw MFW.bin");
  EXPECT_EQ(at(5), "upgrade -F -pk PK.bin");
  m->reshuffle_order(true);
  EXPECT_EQ(at(2), "upgrade -F -pk PK.bin") << "the indices are not updated";
  m->reshuffle_order(false);
  EXPECT_EQ(at(2), "upgrade -F -pk PK.bin");
}

TEST_F(Readers, VersionDateAndFirmwareInformation) {
  std::unique_ptr<MonolithicImage> k25(Open("k25.wbi"));
  u32 version = 0, date = 0;
  k25->getVersionAndDate(version, date);
  // Bytes 8, 0x33 and 3 read as 8.51.3. In the date 0x0C and 0x1F are 12 and 31, and E507 with its
  // bytes exchanged is 0x07E5, 2021.
  EXPECT_EQ(version, 0x083303u);
  EXPECT_EQ(date, 0x0C1FE507u) << "month, day, the year's bytes exchanged";
  char text[16];
  EXPECT_STREQ(k25->getFormatedVersion(text, sizeof text), "8.51.3");
  EXPECT_STREQ(k25->getFormatedDate(text, sizeof text), "12/31/2021");
  // "12/31/2021" needs 11 bytes with its terminator. A buffer that is too small is left as it was
  // instead of receiving a shortened date.
  char small[5] = "keep";
  EXPECT_STREQ(k25->getFormatedDate(small, sizeof small), "keep");
  ZV_FW_INFO_867XX_EX b4;
  memset(&b4, 0, sizeof b4);
  EXPECT_EQ(k25->get867XXFwInfo(&b4, 6), 0u);
  EXPECT_STREQ(reinterpret_cast<char *>(b4.wbi_ver), "8.51.3");
  EXPECT_STREQ(reinterpret_cast<char *>(b4.wba_ver), "legacy WBA 7.2.17;EFI x64 2.0.0.2");
  EXPECT_STREQ(reinterpret_cast<char *>(b4.init_hw), "2.5.0.2");
  EXPECT_STREQ(reinterpret_cast<char *>(b4.mfw_ver), "MIM 8.51.3.0");
  EXPECT_EQ(k25->get867XXFwInfo(nullptr, 6), 2u);

  std::unique_ptr<MonolithicImage> bx2(Open("bx2.wbi", kBX2));
  ZV_FW_INFO_86531 b3;
  memset(&b3, 0, sizeof b3);
  EXPECT_EQ(bx2->get86531FwInfo(&b3, 5), 0u);
  // Here the version fills the word from the top, 7, 0x10 and 3 for 7.16.3, whereas
  // getVersionAndDate leaves the top byte 0.
  EXPECT_EQ(b3.wbi_version, 0x07100300u);
  // Outside the 867xx family an EFI ROM shows its code revision.
  EXPECT_STREQ(reinterpret_cast<char *>(b3.wba_ver), "legacy WBA 7.15.3");
  EXPECT_STREQ(reinterpret_cast<char *>(b3.efi_x64), "2.1.5");
  EXPECT_STREQ(reinterpret_cast<char *>(b3.iscsib), "v7.16.1");
  EXPECT_STREQ(reinterpret_cast<char *>(b3.fcoe_boot), "v7.16.2");
  EXPECT_STREQ(reinterpret_cast<char *>(b3.wcm), "1.2.4");
  EXPECT_STREQ(reinterpret_cast<char *>(b3.l2t_ver), "L2T 5.1.3");
  EXPECT_STREQ(reinterpret_cast<char *>(b3.l2u_ver), "L2T 5.1.3");
  EXPECT_STREQ(reinterpret_cast<char *>(b3.bc2_ver), "v7.16.0");
}

// Returns the version text, followed by "|" and whatever was printed, if anything. "|invalid EFI
// type\n" thus means an empty text and that message. The buffer starts uninitialised, so the
// function must terminate it on failure too.
std::string RomText(const std::string &name, u32 nicType = 6) {
  const std::string rom = zvtest::fwFixture(name);
  char text[70];
  // gtest allows one capture of standard output at a time, so it has to be collected before
  // RomText is called again.
  testing::internal::CaptureStdout();
  ILTEntry::read_fw_version_b4(nicType, FWUpgLib_Internal::ILT_REGION_WBA, 0, reinterpret_cast<const u8 *>(rom.data()),
                               (u32)rom.size(), text, sizeof text);
  std::string out = testing::internal::GetCapturedStdout();
  return out.empty() ? text : std::string(text) + "|" + out;
}

TEST_F(Readers, OptionRomVersionTexts) {
  EXPECT_EQ(RomText("wba-legacy.rom"), "legacy WBA 7.15.3");
  EXPECT_EQ(RomText("wba-pci30-clp.rom"), "PCI30_CLP WBA 7.15.3");
  EXPECT_EQ(RomText("wba-pci30.rom"), "PCI30 WBA 7.15.3");
  EXPECT_EQ(RomText("wba-fcode-other.rom"), "FCODE 7.15.3");
  EXPECT_EQ(RomText("wba-chain.rom"), "legacy WBA 7.15.3;EFI x64 2.0.0.5");
  // The same chain read with type 5: the legacy part is unchanged, while the EFI part shows 0.1.0
  // instead of 2.0.0.5.
  EXPECT_EQ(RomText("wba-chain.rom", 5), "legacy WBA 7.15.3;EFI x64 0.1.0");
  EXPECT_EQ(RomText("wba-efi-other.rom"), "|invalid EFI type\n");
  EXPECT_EQ(RomText("wba-pcir-past-end.rom"), "") << "no byte past the payload is read";
  // An EFI ROM cut after its headers leaves that version out.
  std::string efi = zvtest::fwFixture("wba-efi-x64.rom").substr(0, 0x60);
  char text[70];
  // RomText loads whole fixtures by name, so the cut ROM of 0x60 bytes has to be passed directly.
  testing::internal::CaptureStdout();
  ILTEntry::read_fw_version_b4(6, FWUpgLib_Internal::ILT_REGION_WBA, 0, reinterpret_cast<const u8 *>(efi.data()),
                               (u32)efi.size(), text, sizeof text);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "invalid EFI image\n");
  EXPECT_STREQ(text, "");
}

TEST(Sum16, WordsSumToZeroAndAnOddByteIsNotCounted) {
  // As little-endian words these are 0x0001 and 0xFFFF, whose sum 0x10000 is 0 in 16 bits. The
  // second argument counts words, so the fifth byte is not reached.
  const u8 words[] = {0x01, 0x00, 0xFF, 0xFF, 0x7F};
  EXPECT_TRUE(FWUpgLib_Internal::HLPR_Validate_Sum16(words, 2));
  EXPECT_FALSE(FWUpgLib_Internal::HLPR_Validate_Sum16(words, 1));
  // No words at all sum to zero and pass.
  EXPECT_TRUE(FWUpgLib_Internal::HLPR_Validate_Sum16(words, 0));
  EXPECT_EQ(FWUpgLib_Internal::HLPR_Sum16(words, 1), 1u);
}

// ---- PLDM ----

TEST_F(Readers, PldmPackagesAreRecognisedMatchedAndExtracted) {
  PldmHeader k25(Place("k25.pldm").c_str());
  ASSERT_TRUE(k25.IsValidPldmFile());
  EXPECT_TRUE(k25.IsValidPldmFileForDevice(0x7A11, 0x8070, 0x7A11, 0x1010));
  EXPECT_TRUE(k25.IsValidPldmFileForDevice(0x7A11, 0x8070, 0x7A25, 0x1013));
  EXPECT_FALSE(k25.IsValidPldmFileForDevice(0x7A11, 0x8170, 0x7A24, 0x1011));
  EXPECT_STREQ(k25.GetPldmVersion(), "8.51.3");
  u32 offset = 0;
  // The offset is 201, where the embedded image begins in the package.
  EXPECT_TRUE(k25.GetWbiOffset(offset));
  EXPECT_EQ(offset, 97u + 2 * 52);
  std::string written;
  // Only the base name of the argument is kept. The file goes into the request's folder, and its
  // actual path comes back through the second argument.
  ASSERT_EQ(k25.ExtractWbiImage("/tmp/k25.pldm_pldmwbi", &written), 0u);
  EXPECT_EQ(written.substr(written.rfind('/')), "/k25.pldm_pldmwbi");
  EXPECT_EQ(written.rfind("/var/tmp/fwupg.", 0), 0u) << written;
  EXPECT_EQ(Real(written), zvtest::fwFixture("k25.wbi")) << "byte-identical to the embedded image";
  EXPECT_EQ(MonolithicImage(written.c_str(), 0x7A11, 0x8070, 0x7A11, 0x1010).isValidImage(), 0u);
  // A second extraction replaces the first.
  ASSERT_EQ(k25.ExtractWbiImage("k25.pldm_pldmwbi", &written), 0u);
  // An equal size shows that the file was replaced and not appended to.
  EXPECT_EQ(Real(written).size(), zvtest::fwFixture("k25.wbi").size());
  EXPECT_EQ(k25.ExtractWbiImage(nullptr), 2u);

  PldmHeader versioned(Place("pldm-8.50.12.pldm").c_str());
  u32 version = 7, date = 0;
  EXPECT_EQ(versioned.GetVersionAndDate(version, date), 0u);
  // 8, 0x32 and 0x0C read as 8.50.12. The date differs from the image reader's form: 07E5 stands
  // here where that one gives E507.
  EXPECT_EQ(version, 0x0008320Cu);
  EXPECT_EQ(date, 0x0C1F07E5u) << "the year in plain order";

  PldmHeader swapped(Place("pldm-swapped-desc.pldm").c_str());
  EXPECT_FALSE(swapped.IsValidPldmFileForDevice(0x7A11, 0x8070, 0x7A11, 0x1010));
  EXPECT_TRUE(swapped.IsValidPldmFileForDevice(0x7A11, 0x8070, 0x7A11, 0)) << "a descriptor of another type counts 0";

  PldmHeader shortRecords(Place("pldm-short-records.pldm").c_str());
  EXPECT_TRUE(shortRecords.IsValidPldmFileForDevice(0x7A11, 0x8070, 0x7A25, 0x1013));
  EXPECT_FALSE(shortRecords.IsValidPldmFileForDevice(0, 0, 0, 0)) << "records outside the area match nothing";

  // Each of these opens without being a package. A caller sees a null version text, not an empty
  // one, and extraction stops with 168.
  for (const char *notPackage : {"pldm-no-payload.pldm", "pldm-hdr52.pldm", "k25.wbi"}) {
    PldmHeader p(Place(notPackage).c_str());
    EXPECT_FALSE(p.IsValidPldmFile()) << notPackage;
    EXPECT_EQ(p.GetPldmVersion(), nullptr);
    EXPECT_EQ(p.ExtractWbiImage("/tmp/x_pldmwbi"), 168u) << notPackage;
  }
  PldmHeader missing("/tmp/no-such.pldm");
  EXPECT_FALSE(missing.IsValidPldmFile());
  EXPECT_EQ(missing.ExtractWbiImage("/tmp/x_pldmwbi"), 168u);
}

}  // namespace
