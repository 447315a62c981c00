// The 86531-family NVM floor on the simulated boards of the built-in host, inside one
// request as the library runs: directory and extended-directory lookups, the directory and
// bootstrap writers with their CRCs, the partner function, and the image-table lookups.
#include <gtest/gtest.h>
#include <tcl.h>
#include <zlib.h>

#include <functional>
#include <string>

#include "../tools/zv-fwreq/fwreq.h"
#include "FwUpgLx2.h"
#include "ToeContext.h"
#include "common_nvm_manager.h"
#include "common_nvm_tcl.h"
#include "zv_lifecycle.h"
#include "zvsim/session.h"

namespace {

// Carries the test's lambda to InOperation, because a Tcl command procedure is a plain function
// pointer and can hold no captures. Run sets it before the request starts. It stays set
// afterwards, so nothing may call it once the test's locals are gone.
std::function<void(Tcl_Interp *)> g_body;

// The body runs as a library operation of a request on the function.
int InOperation(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
  // The guard takes the record's address, so the record is declared first and destroyed last. Both
  // live for the whole body, which lets the body call the NVM functions directly.
  NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
  ILx2NvmMgr guard(&rec);
  g_body(interp);
  // The command reports success whatever the body found; a failed check shows only through gtest.
  return TCL_OK;
}

// Each test on a host of its own: the tests damage the directories they look at.
class NvmFloor : public testing::Test {
 protected:
  void SetUp() override {
    // The simulated host has to exist before the library initialises. If the assertion below
    // fails, gtest skips the test body but still runs TearDown.
    session_ = new zvsim::Session();
    ASSERT_EQ(ZVmapiInitialize(), 0u);
  }
  void TearDown() override {
    // Reverse order of SetUp: the library shuts down while its host still exists.
    ZVmapiUninitialize();
    delete session_;
    session_ = nullptr;
  }
  // The request's code.
  static U32 Run(const char *service, std::function<void(Tcl_Interp *)> body) {
    U32 h = 0;
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(zvfwreq::FindFunction(service, &h)) << service;
    zvfwreq::CopyRecords(h);
    g_body = std::move(body);
    // The request is the single word "op", and the callback registers that command in the
    // request's interpreter, bound to InOperation.
    return zvfwreq::Run({"op"}, [](Tcl_Interp *i) { Tcl_CreateObjCommand(i, "op", InOperation, nullptr, nullptr); });
  }
  static std::string Nvm(const char *adapter) {
    // Reads the adapter's backing file directly, so checks on it don't depend on the library's own
    // readers. A missing file gives an empty string, hence callers check the size before they
    // slice it.
    std::string path = session_->dir() + "/state/adapters/" + adapter + "/nvm.bin";
    FILE *f = fopen(path.c_str(), "rb");
    std::string data;
    char buf[65536];
    size_t n;
    while (f && (n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    if (f) fclose(f);
    return data;
  }
  // The CRC-32 of NVM bytes [start, start + n), least significant byte first as stored.
  static std::string StoredCrc(const std::string &nvm, size_t start, size_t n) {
    // The caller keeps start + n within the string; nothing here checks it. A CRC of 0x11223344
    // comes back as the bytes 44 33 22 11.
    uLong c = crc32(0, reinterpret_cast<const Bytef *>(nvm.data() + start), (uInt)n);
    return std::string{(char)(c & 0xFF), (char)((c >> 8) & 0xFF), (char)((c >> 16) & 0xFF), (char)(c >> 24)};
  }
  // Static because the static helper Nvm reads it; SetUp and TearDown replace it around each test.
  static zvsim::Session *session_;
};
zvsim::Session *NvmFloor::session_ = nullptr;

TEST_F(NvmFloor, ContextOfA864xxFunction) {
  Run("vmnic2", [](Tcl_Interp *) {
    EXPECT_EQ(COMMON_NVM_IS_B3(), 1u);
    EXPECT_EQ(COMMON_NVM_IS_B3_86443(), 0u);
    EXPECT_EQ(COMMON_NVM_IS_B1x(), 0u);
    EXPECT_EQ(COMMON_NVM_IS_B4(), 0u);
    EXPECT_EQ(COMMON_NVM_PCI_BUS_NUM(), 4u);
    EXPECT_EQ(COMMON_NVM_NUM_PORTS(), 1u) << "not B4";
    EXPECT_EQ(common_nvm_nvm_size(), 512u << 10);
    // Starts at 1 so that the 0 below proves the call wrote its answer.
    int four = 1;
    EXPECT_EQ(common_nvm_is_4port(&four), 0);
    EXPECT_EQ(four, 0);
  });
  Run("vmnic30", [](Tcl_Interp *) {
    EXPECT_EQ(COMMON_NVM_IS_B4(), 1u);
    EXPECT_EQ(COMMON_NVM_IS_B4_J7(), 1u);
    EXPECT_EQ(COMMON_NVM_IS_B3(), 0u);
  });
}

TEST_F(NvmFloor, PartnerFunctionOnTwoAndFourPortAdapters) {
  auto partner = [](Tcl_Interp *interp, const char *from) {
    // The function number travels through the interpreter's FUNC_NUM: the call reads the number
    // set here and overwrites it with the partner's.
    toe_set_text(interp, "FUNC_NUM", from);
    EXPECT_EQ(common_nvm_select_other_func(), 0);
    return std::string(toe_get_text(interp, "FUNC_NUM"));
  };
  Run("vmnic2", [&](Tcl_Interp *i) {
    EXPECT_EQ(partner(i, "5"), "4");
    EXPECT_EQ(partner(i, "4"), "5");
    EXPECT_EQ(partner(i, "0"), "1");
  });
  Run("vmnic14", [&](Tcl_Interp *i) {
    int four = 0;
    ASSERT_EQ(common_nvm_is_4port(&four), 0);
    ASSERT_EQ(four, 1) << "the quad-port board";
    // On four ports the partner is the next function within a group of four, so 7 wraps to 4. On
    // the two-port board above, functions simply swap in pairs.
    EXPECT_EQ(partner(i, "7"), "4");
    EXPECT_EQ(partner(i, "4"), "5");
    EXPECT_EQ(partner(i, "2"), "3");
    EXPECT_EQ(dg_number_of_brava_functions(), 4u);
  });
}

TEST_F(NvmFloor, DirectoryAndExtendedDirectoryLookups) {
  Run("vmnic2", [](Tcl_Interp *) {
    u32 index = 99, start = 0;
    EXPECT_EQ(common_nvm_nvm_find_dir_entry(0x10000000u, &index, &start), 0) << "WBA";
    EXPECT_EQ(index, 1u);
    EXPECT_NE(start, 0u);
    u32 length = 0, type = 0, agent = 0;
    EXPECT_EQ(common_nvm_nvm_get_dir_info(index, nullptr, &length, nullptr, &type, &agent), 0);
    EXPECT_EQ(type, 0x10000000u);
    EXPECT_NE(length, 0u);
    // Valid entries are 0 to 15. Index 16 gives -6, and the output pointers may all be null.
    EXPECT_EQ(common_nvm_nvm_get_dir_info(16, nullptr, nullptr, nullptr, nullptr, nullptr), -6);
    // A failed search still writes the index: 16, one past the last entry, so callers must test
    // the return value before using it.
    EXPECT_EQ(common_nvm_nvm_find_dir_entry(0x30000000u, &index, nullptr), -1);
    EXPECT_EQ(index, 16u);
    // The boot code is never found in the directory; its start comes from the bootstrap.
    u32 bc1 = 0;
    EXPECT_EQ(common_nvm_nvm_find_dir_entry(0xF0000000u, &index, &bc1), -1);
    u32 fromBootstrap = 0;
    // Offset 12 is the bootstrap word that common_nvm_update_bootstrap fills with its third
    // argument, as the writers' test shows.
    EXPECT_EQ(common_nvm_read_nvram(12, &fromBootstrap, 4, true), 0);
    EXPECT_EQ(bc1, fromBootstrap);
    u32 empty = 0;
    EXPECT_EQ(common_nvm_find_empty_entry(&empty), 0);
    // Entry 11 is the first free one on this board, which is why the writers' test adds its entry
    // there.
    EXPECT_EQ(empty, 11u);

    u32 found = 0, s = 0, l = 0, i = 0;
    EXPECT_EQ(common_nvm_nvm_find_image_in_extended_dir(&found, 0xA0000001u, &s, &l, &i), 0);
    EXPECT_EQ(found, 1u) << "the VPD image";
    u32 row = 0, s2 = 0, l2 = 0;
    // The lookup by name has to agree with the lookup by type code above. It reports a row of the
    // image table, not a position in the extended directory.
    EXPECT_EQ(common_nvm_get_image_in_extended_dir_info("VPD", &s2, &l2, &row), 0);
    EXPECT_EQ(row, (u32)IMAGE_MAP_IDX_VPD);
    EXPECT_EQ(s2, s);
    EXPECT_EQ(l2, l);
    EXPECT_EQ(common_nvm_get_image_in_extended_dir_info("NO_SUCH", &s2, &l2, &row), -1);
    u32 tableRow = 0;
    EXPECT_EQ(common_nvm_find_entry_in_image_table(0xE0000003u, &tableRow), 0);
    EXPECT_STREQ(img_table[tableRow].name, "CFG_SHARED");
    EXPECT_EQ(common_nvm_image_table_size(), 68u);
  });
}

TEST_F(NvmFloor, ImageNamesMatchTheirFirstRowAndBadDirectoriesAreRefused) {
  Run("vmnic2", [](Tcl_Interp *) {
    u32 dirStart = 0, dirLength = 0, type = 0;
    // On this board the last directory entry, 15, points to the extended directory.
    ASSERT_EQ(common_nvm_nvm_get_dir_info(15, &dirStart, &dirLength, nullptr, &type, nullptr), 0);
    ASSERT_EQ(type, 0xE0000000u);
    extended_dir_image_t dir;
    ASSERT_EQ(common_nvm_nvm_parse_extended_dir_image(dirStart, dirLength, &dir), 0);
    ASSERT_GT(dir.no_images, 0u);
    // Entry 0 of the extended directory becomes a SWIM10 image: "SWIM1" names row SWIM1.
    u32 attr = (dir.extended_dir_images[0].code_attribute & ~NVM_ATTR_TYPE_MASK) | 0x30800001u;
    // Offset 8 skips the extended directory's header and 4 more reaches the first entry's
    // attribute word. The start address is left alone, so entry0 below is still right.
    ASSERT_EQ(common_nvm_write_nvram(dirStart + 8 + 4, &attr, 4, true), 0);
    const u32 entry0 = dir.extended_dir_images[0].nvm_start_addr;
    u32 s = 0, l = 0, row = 0;
    // "SWIM1" is a prefix of "SWIM10", and the altered entry comes first, so a lookup by prefix
    // would return the wrong image here.
    ASSERT_EQ(common_nvm_get_image_in_extended_dir_info("SWIM1", &s, &l, &row), 0);
    EXPECT_EQ(row, (u32)IMAGE_MAP_IDX_SWIM1);
    EXPECT_NE(s, entry0) << "the board's own SWIM1, not the SWIM10";
    EXPECT_EQ(common_nvm_get_image_in_extended_dir_info("SWIM10", &s, &l, &row), 0);
    EXPECT_EQ(row, (u32)IMAGE_MAP_IDX_SWIM10);
    EXPECT_EQ(s, entry0);
    // A directory that claims 65 images is not parsed.
    u32 count = 65;
    // The image count is the first word of the extended directory.
    ASSERT_EQ(common_nvm_write_nvram(dirStart, &count, 4, true), 0);
    EXPECT_EQ(common_nvm_nvm_parse_extended_dir_image(dirStart, dirLength, &dir), -1);
    u32 found = 7, i = 0;
    EXPECT_EQ(common_nvm_nvm_find_image_in_extended_dir(&found, 0xA0000001u, &s, &l, &i), -1);
    // The failed search resets the 7 set above.
    EXPECT_EQ(found, 0u);
  });
}

TEST_F(NvmFloor, DirectoryAndBootstrapWritersKeepTheirCrcs) {
  u32 computed = 0, stored = 0;
  Run("vmnic2", [&](Tcl_Interp *) {
    ASSERT_EQ(common_nvm_compute_image_crc(NVM_DIR_OFFSET, NVM_DIR_CRC_SPAN, &computed, &stored), 0);
    EXPECT_EQ(computed, stored) << "the recipe's directory checks";
    // A length of 6 is not a whole number of 32-bit words and is refused.
    EXPECT_EQ(common_nvm_compute_image_crc(NVM_DIR_OFFSET, 6, &computed, &stored), -1);
    u32 start = 0, length = 0, sram = 0, type = 0, agent = 0;
    // Entry 2 lends a real start, length and SRAM address, so the new entry differs from it only
    // in type.
    ASSERT_EQ(common_nvm_nvm_get_dir_info(2, &start, &length, &sram, &type, &agent), 0);
    EXPECT_EQ(common_nvm_update_dir_entry(11, start, length, sram, 0x30000000u, agent), 0);
    EXPECT_EQ(common_nvm_update_dir_entry(16, start, length, sram, 0x30000000u, agent), -1);
    EXPECT_EQ(common_nvm_update_bootstrap(0x10000, 0, 0x4000), 0);
  });
  const std::string nvm = Nvm("BX2");
  ASSERT_GE(nvm.size(), 256u);
  // The directory's 232 bytes run from 20 to 251, and its CRC follows at 252.
  EXPECT_EQ(nvm.substr(252, 4), StoredCrc(nvm, 20, 232)) << "directory CRC at 252";
  EXPECT_EQ(nvm.substr(0, 4), std::string(4, '\0')) << "no boot code: magic 0";
  EXPECT_EQ(nvm.substr(8, 4), std::string(4, '\0'));
  // The explicit length 4 is needed because the literal contains zero bytes. 0x4000 is stored as
  // 00 00 40 00, whereas the CRCs are stored least significant byte first.
  EXPECT_EQ(nvm.substr(12, 4), std::string("\0\0\x40\0", 4)) << "big-endian words";
  EXPECT_EQ(nvm.substr(16, 4), StoredCrc(nvm, 0, 16));
  // A second request finds the entry again, so the writer reached the NVM and not just the first
  // request's memory.
  Run("vmnic2", [](Tcl_Interp *) {
    u32 index = 0;
    EXPECT_EQ(common_nvm_nvm_find_dir_entry(0x30000000u, &index, nullptr), 0);
    EXPECT_EQ(index, 11u);
  });
}

TEST_F(NvmFloor, NvramDumpsAndCopies) {
  Run("vmnic2", [](Tcl_Interp *) {
    u8 raw[8] = {}, host[8] = {};
    u32 count = 0;
    ASSERT_EQ(common_nvm_dump_nvm_into_buf(raw, 1, 8, 252, &count), 0);
    EXPECT_EQ(count, 8u);
    ASSERT_EQ(common_nvm_dump_nvm_into_buf(host, 0, 8, 252, &count), 0);
    // The two dumps hold the same words with their bytes reversed: byte 0 in NVM order is byte 3
    // of the host's word.
    EXPECT_EQ(raw[0], host[3]) << "raw keeps NVM order, 0 gives host words";
    u32 word = 0;
    EXPECT_EQ(common_nvm_read_NVM_or_image(0, 0, 252, &word, 4), 0);
    u32 image[2] = {0x01020304u, 0x05060708u}, out = 0;
    // The first argument picks the source: 0 reads the NVM, 1 reads memory at the address given as
    // a 64-bit number, and anything else tried here fails. Offset 4 is in bytes, so it selects the
    // second word.
    EXPECT_EQ(common_nvm_read_NVM_or_image(1, (u64)(uintptr_t)image, 4, &out, 4), 0);
    EXPECT_EQ(out, 0x05060708u);
    EXPECT_EQ(common_nvm_read_NVM_or_image(2, 0, 0, &out, 4), -1);
    // The multi-boot image version and date the board keeps in its CFG_SHARED image.
    u32 version = 0, date = 0;
    EXPECT_EQ(get_wbi_version(&version, &date), 0);
    EXPECT_EQ(version, 0x07100300u);
    // 2024 is 0x07E8, which exchanged gives E807, after month 01 and day 0F.
    EXPECT_EQ(date, 0x010FE807u) << "15 January 2024: month, day, the year's bytes exchanged";
  });
}

}  // namespace
