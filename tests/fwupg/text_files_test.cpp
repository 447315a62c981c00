// The VPD text file, the approved SFP module list and the HW_SET text: fixgen's files read into
// images and written back byte for byte from the images as NVM holds them, and the refusals.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/fw_fixtures.h"
#include "../support/test_root.h"
#include "toe_text.h"
#include "toe_text_files.h"
#include "zvsim/session.h"

namespace {

// An image as NVM holds it: each word big-endian.
std::string Stored(const void *image, size_t bytes) {
  std::string s(static_cast<const char *>(image), bytes);
  // Bytes 0 and 3 and bytes 1 and 2 of each word change places. A tail shorter than four bytes
  // stays as it is, and a second pass restores the input.
  for (size_t i = 0; i + 4 <= s.size(); i += 4) std::swap(s[i], s[i + 3]), std::swap(s[i + 1], s[i + 2]);
  return s;
}

// The code under test is given plain paths such as /tmp/out.txt, while the files lie under the
// session's root, so a check has to translate the path.
std::string Read(const zvsim::Session &s, const char *path) { return zvtest::readFile(s.root(path)); }

// A list writer on a dumped image: refused when the bytes dumped are short, then the golden
// text in a new file, then refused over that file.
template <class Image>
void ExpectWrittenBack(const zvsim::Session &s, int (*write)(const char *, const Image *, u32), const std::string &dumped,
                       u32 short_bytes, const std::string &golden) {
  // The image is only a view into dumped, which has to outlive the calls.
  const Image *image = reinterpret_cast<const Image *>(dumped.data());
  // The short call comes first because it must leave no file; after a successful write the name
  // would be refused anyway.
  EXPECT_EQ(write("/tmp/out.txt", image, short_bytes), 1) << "the count runs past the bytes dumped";
  EXPECT_FALSE(std::filesystem::exists(s.root("/tmp/out.txt")));
  EXPECT_EQ(write("/tmp/out.txt", image, (u32)dumped.size()), 0);
  EXPECT_EQ(Read(s, "/tmp/out.txt"), golden);
  EXPECT_EQ(write("/tmp/out.txt", image, (u32)dumped.size()), 1) << "a file that is not empty";
  EXPECT_EQ(Read(s, "/tmp/out.txt"), golden);
}

TEST(VpdTextFile, RoundTripAndDefaultData) {
  zvsim::Session s;
  const std::string golden = zvtest::fwFixture("vpd.txt");
  zvtest::placeFile(s.root(), "/tmp/vpd.txt", golden);
  u32 n = 0;
  // The image belongs to the caller and is released with free. The three null arguments leave the
  // serial number, the MAC and its field as the file has them.
  vpd_image_t *img = tcl_al_read_vpd_text_file("/tmp/vpd.txt", &n, nullptr, nullptr, nullptr, 1);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(n, 100u) << "the revision word and the 96-byte stream";
  EXPECT_EQ(img->format_revision, 1u);
  EXPECT_EQ(img->vpd_data[0], 0x82);
  // Four zero bytes are added behind the image and counted in the n + 4 = 104 bytes passed. They
  // must not show up in the text, which still has to equal the golden file.
  std::string stored = Stored(img, n) + std::string(4, '\0');
  free(img);
  EXPECT_EQ(tcl_al_write_vpd_text_file("/tmp/out.txt", reinterpret_cast<u8 *>(&stored[0]), n + 4), 0);
  EXPECT_EQ(Read(s, "/tmp/out.txt"), golden);
  struct stat st;
  ASSERT_EQ(stat(s.root("/tmp/out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The writer takes a non-const buffer, so the second attempt gets a swapped copy of its own.
  std::string again = Stored(stored.data(), stored.size());
  EXPECT_EQ(tcl_al_write_vpd_text_file("/tmp/out.txt", reinterpret_cast<u8 *>(&again[0]), n + 4), 1)
      << "a file that is not empty";
  EXPECT_EQ(Read(s, "/tmp/out.txt"), golden);

  // The serial number replaces SN, the MAC the named field; an absent SN is added.
  img = tcl_al_read_vpd_text_file("/tmp/vpd.txt", &n, "NEWSERIAL", "027a11", "v0", 1);
  ASSERT_NE(img, nullptr);
  // The length is explicit because the stream is binary and may hold zero bytes.
  const std::string stream(reinterpret_cast<char *>(img->vpd_data), 96);
  // A field is its two-letter name, one length byte and the data: NEWSERIAL has 9 characters,
  // hence \x09.
  EXPECT_NE(stream.find("SN\x09NEWSERIAL"), std::string::npos);
  // The literal is split because the digits of 027a11 would otherwise be read as part of the \x06
  // escape.
  EXPECT_NE(stream.find("V0\x06" "027a11"), std::string::npos);
  free(img);
  EXPECT_EQ(tcl_al_read_vpd_text_file("/tmp/vpd.txt", &n, std::string(251, 's').c_str(), nullptr, nullptr, 1), nullptr)
      << "no field holds 251 bytes";

  // Type words are accepted in mixed case, and the binary field is written as hex pairs.
  const std::string text = "[REGION=VPD-R, 64]\nPRODUCT NAME=text,\"0123456789\"\nv0=Text,\"abcd\"\n"
                           "YB=binary,\"01 0a ff\"\n";
  img = get_default_vpd_data(text.c_str(), &n, "S1", nullptr);
  ASSERT_NE(img, nullptr);
  // The added SN field takes 5 bytes: two for the name, one for the length and two for S1. Here n
  // leaves out the revision word, unlike the reader above, which counted 4 + 96.
  EXPECT_EQ(n, 69u) << "the newer form counts the stream; SN added (64 + 5)";
  const std::string d(reinterpret_cast<char *>(img->vpd_data), n);
  EXPECT_NE(d.find("YB\x03\x01\x0a\xff"), std::string::npos);
  EXPECT_NE(d.find("SN\x02S1"), std::string::npos);
  free(img);
  // Other files from this test may remain in /tmp; only names starting with default_vpd_data count
  // as leftovers.
  for (const auto &e : std::filesystem::directory_iterator(s.root("/tmp")))
    EXPECT_EQ(e.path().filename().string().rfind("default_vpd_data", 0), std::string::npos) << "no file left";
}

TEST(ModuleListText, RoundTrip) {
  zvsim::Session s;
  const std::string golden = zvtest::fwFixture("modules.txt");
  zvtest::placeFile(s.root(), "/tmp/m.txt", golden);
  u32 n = 0;
  module_image_t *img = tcl_al_read_fmodules("/tmp/m.txt", &n);
  ASSERT_NE(img, nullptr);
  // Eight header bytes and three entries of 40 bytes each.
  EXPECT_EQ(n, 128u);
  ASSERT_EQ(img->no_modules, 3u);
  EXPECT_EQ(img->modules[0].ctrl_flags, 7u);
  // Compared as raw bytes, since the OUI starts with a zero byte that would end a string.
  EXPECT_EQ(memcmp(img->modules[0].vendor_oui, "\x00\x01\x9c", 3), 0);
  // The name is padded with spaces to 16 characters, so its length is given instead of relying on
  // a terminator.
  EXPECT_EQ(std::string(img->modules[0].vendor_name, 16), "JDSU            ");
  EXPECT_EQ(img->modules[1].ctrl_flags, 1u);
  EXPECT_EQ(img->modules[2].ctrl_flags, 6u);
  // As NVM holds it: the two header words big-endian, the entries as they are.
  const std::string stored = Stored(img, 8) + std::string(reinterpret_cast<const char *>(img) + 8, n - 8);
  free(img);
  // n - 1 is 127 bytes, which cuts the last of the three entries by a single byte.
  ExpectWrittenBack(s, tcl_al_write_fmodules, stored, n - 1, golden);
}

TEST(HwSetText, RoundTrip) {
  zvsim::Session s;
  const std::string golden = zvtest::fwFixture("hw_set.txt");
  zvtest::placeFile(s.root(), "/tmp/h.txt", golden);
  u32 n = 0;
  hw_set_image_t *img = tcl_al_read_hw_set_text_file("/tmp/h.txt", &n);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(n, 8u + 3 * 28);
  // The reference points into img, so it must not be used after the free below.
  const hw_set_info_t &e = img->hw_sets[0];
  EXPECT_EQ(std::vector<u32>({e.reg_type, e.bank_num, e.pf_num, e.operation, e.reg_addr, e.reg_data, e.reset_type}),
            std::vector<u32>({1, 0, 1, 2, 0x6808, 0, 4}));
  EXPECT_EQ(img->hw_sets[1].operation, 3u);
  // Here the entries are made of words too, so the whole image is swapped, unlike the module list,
  // where only the header is.
  const std::string stored = Stored(img, n);
  free(img);
  // n - 28 leaves room for two entries while the header still counts three.
  ExpectWrittenBack(s, tcl_al_write_hw_set_text_file, stored, n - 28, golden);
  // A register type the image may not hold: the lines before it stay.
  std::string bad = stored;
  // Index 39 is past the 8-byte header and the first 28-byte entry, at the last byte of the second
  // entry's first word. In big-endian order that is the low byte, so reg_type becomes 3.
  bad[8 + 28 + 3] = 3;
  EXPECT_EQ(tcl_al_write_hw_set_text_file("/tmp/bad.txt", reinterpret_cast<const hw_set_image_t *>(bad.data()),
                                          (u32)bad.size()),
            1);
  const std::string partial = Read(s, "/tmp/bad.txt");
  // Entries are checked as they are written, so the text stops just before the second entry's
  // line.
  EXPECT_EQ(partial, golden.substr(0, golden.find("PHY, 2")));
}

TEST(TextFiles, Refusals) {
  zvsim::Session s;
  auto modules = [](int count) {
    std::string t = "revision = 1\n";
    for (int i = 0; i < count; ++i) t += "V" + std::to_string(i) + " , * , P\n";
    return t;
  };
  std::string hw = "";
  for (int i = 0; i < 81; ++i) hw += "GRC, 0, 0, 0x10, 0x0, 0x1, R\n";
  // The fields VA to VU need only 4 bytes each, 84 in all, so the 512-byte region is not what gets
  // this text refused.
  const std::string vpd_fields = [] {
    std::string t = "[REGION=VPD-R, 512]\nPRODUCT NAME=Text,\"N\"\n";
    for (int i = 0; i < 21; ++i) t += "V" + std::string(1, (char)('A' + i)) + "=Text,\"x\"\n";
    return t;
  }();
  // parses tells whether an image must come back. Limits are best kept as pairs, like 32 modules
  // accepted and 33 refused, so that a limit moved either way is noticed.
  struct Case {
    const char *what, *kind;
    std::string text;
    bool parses;
  } cases[] = {
      {"size not a multiple of 4", "vpd", "[REGION=VPD-R, 66]\nProduct Name=Text,\"N\"\nPN=Text,\"P\"\n", false},
      {"size above 512", "vpd", "[REGION=VPD-R, 516]\nProduct Name=Text,\"N\"\nPN=Text,\"P\"\n", false},
      {"a VPD-W field", "vpd", "[REGION=VPD-R, 64]\nProduct Name=Text,\"N\"\nPN=Text,\"P\"\n[REGION=VPD-W]\nV1=Text,\"x\"\n",
       false},
      {"an empty VPD-W region", "vpd", "[REGION=VPD-R, 64]\nProduct Name=Text,\"N\"\nPN=Text,\"P\"\n[REGION=VPD-W]\n", true},
      {"PRODUCT_NAME", "vpd", "[REGION=VPD-R, 64]\nPRODUCT_NAME=Text,\"N\"\nPN=Text,\"P\"\n", false},
      {"revision 2 in a V0 text", "vpd", "[REGION=VPD-R, 64]\nProduct Name=Text,\"N\"\nV0=Text,\"revision 2\"\n", false},
      {"a product name over 80", "vpd", "[REGION=VPD-R, 512]\nProduct Name=Text,\"" + std::string(81, 'N') +
                                            "\"\nPN=Text,\"P\"\n", false},
      {"21 fields", "vpd", vpd_fields, false},
      {"no product name", "vpd", "[REGION=VPD-R, 64]\nPN=Text,\"P\"\n", false},
      {"32 modules", "modules", modules(32), true},
      {"33 modules", "modules", modules(33), false},
      {"a 17-character vendor", "modules", "revision = 1\n" + std::string(17, 'V') + " , * , P\n", false},
      {"an OUI byte above 255", "modules", "revision = 1\nV , 00-100-01 , P\n", false},
      {"revision 2", "modules", "revision = 2\nV , * , P\n", false},
      {"lower case", "hw_set", "grc, 0, 1, 0x1f, 0x0, 0x1, rmw_set\n", true},
      {"PF 9", "hw_set", "GRC, 0, 9, 0x1f, 0x0, 0x1, W\n", false},
      {"reset type 0x10", "hw_set", "GRC, 0, 1, 0x1f, 0x0, 0x10, W\n", false},
      {"register type MAC", "hw_set", "MAC, 0, 1, 0x1f, 0x0, 0x1, W\n", false},
      {"an address without 0x", "hw_set", "GRC, 0, 1, 1f, 0x0, 0x1, W\n", false},
      {"81 operations", "hw_set", hw, false},
  };
  for (const Case &c : cases) {
    // The same path is used for every case, so each text has to replace the one before it.
    zvtest::placeFile(s.root(), "/tmp/in.txt", c.text);
    u32 n = 0;
    void *img = nullptr;
    // kind must be one of the three names tested here. Any other leaves img null, which a case
    // expecting a refusal would accept without having called a reader.
    if (std::string(c.kind) == "vpd") img = tcl_al_read_vpd_text_file("/tmp/in.txt", &n, nullptr, nullptr, nullptr, 1);
    if (std::string(c.kind) == "modules") img = tcl_al_read_fmodules("/tmp/in.txt", &n);
    if (std::string(c.kind) == "hw_set") img = tcl_al_read_hw_set_text_file("/tmp/in.txt", &n);
    EXPECT_EQ(img != nullptr, c.parses) << c.what;
    // Refused cases arrive here with null, which free ignores.
    free(img);
  }
  u32 n = 0;
  zvtest::placeFile(s.root(), "/tmp/in.txt", "# only comments\n");
  hw_set_image_t *empty = tcl_al_read_hw_set_text_file("/tmp/in.txt", &n);
  ASSERT_NE(empty, nullptr);
  // A file without operations is valid and gives just the 8-byte header.
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(empty->no_hw_sets, 0u);
  free(empty);
  EXPECT_EQ(tcl_al_read_fmodules("/tmp/none.txt", &n), nullptr);
  // The check turns the name to upper case in place, so it needs a writable array. It accepts the
  // underscore form, although the table above expects a text file using PRODUCT_NAME to be
  // refused.
  char name[] = "product_name";
  EXPECT_EQ(verify_vpd_field_name(name), 0);
  EXPECT_STREQ(name, "PRODUCT_NAME");
  char bad[] = "XY";
  EXPECT_EQ(verify_vpd_field_name(bad), 1);
}

}  // namespace
