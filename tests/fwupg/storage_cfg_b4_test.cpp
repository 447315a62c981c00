// Text dumps of the 867xx ISCSI_CFG and FCOE_CFG images: the fields shown, the CHAP secrets
// masked, and the output files they are written to.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common_nvm_storage_cfg_b4.h"
#include "test_root.h"

namespace {

// Fills iSCSI and FCoE configuration structs in host order, turns them into byte-reversed images
// with as_read, and compares the text made from them with expected strings. The structs are zeroed
// before use because put_text copies no terminating zero, and leftover bytes would be printed as
// part of a name. The printers are also called directly for empty and odd fields. The DumpFiles
// fixture then sends one image through the file writers to check when an output path is accepted
// or refused.
void put_text(u32 *words, const char *text) { memcpy(words, text, strlen(text)); }

// The image as the dump hands it over: every word byte-reversed.
template <typename T>
std::vector<u8> as_read(const T &image) {
  // T's size must be a multiple of 4, as bytes after the last whole word would stay zero. On a
  // little-endian host 0x0102 lies as 02 01 00 00 and comes out as 00 00 01 02. Text is reversed
  // within its words as well, so the dump has to swap every word back.
  std::vector<u8> out(sizeof(T));
  const u32 *w = reinterpret_cast<const u32 *>(&image);
  for (size_t i = 0; i < sizeof(T) / 4; ++i) {
    u32 r = __builtin_bswap32(w[i]);
    memcpy(&out[4 * i], &r, 4);
  }
  return out;
}

// A printf format whose single %d takes the PF number.
const std::string kHead =
    "\n===================================================\n"
    "PF=%d\n"
    "===================================================\n";

std::string head(int pf, const char *flags) {
  char line[256];
  snprintf(line, sizeof line, kHead.c_str(), pf);
  // The flags are appended after formatting, so a percent sign in them would not be interpreted.
  return line + std::string(flags);
}

TEST(StorageDumps, IscsiBlockText) {
  static nvm_iscsi_cfg cfg;
  memset(&cfg, 0, sizeof cfg);
  cfg.id = 0x0102;  // shown as 16.2: the high byte is shifted by 4
  // Block 1 describes PF 3: the PF comes from the id, not from the block's position. Block 0 stays
  // zero and prints nothing.
  nvm_iscsi_block &b = cfg.block[1];
  b.id = 0x33;  // PF 3, in use, mapped
  b.generic.ctrl_flags = 0x101;
  // The low half is the DHCP timeout, 60, and the high half the login time, 20.
  b.generic.timeout = (20u << 16) | 60;
  put_text(&b.generic.dhcp_vendor_id[1], "ZVRN");  // the first word empty
  b.initiator.generic_cont0 = 0x5;
  b.initiator.ip_ver = 1;
  b.initiator.ctrl_flags = 3;
  // The lowest byte is the first part of the address: C0 A8 00 01 reads 192.168.0.1.
  b.initiator.ipv4[0] = 0x0100A8C0;  // 192.168.0.1
  // Entry 2 is the gateway. Entry 1 stays zero, so no line appears between address and gateway.
  b.initiator.ipv4[2] = 0xFE00A8C0;
  b.initiator.ipv6[0][0] = 0xfe800000;  // not shown: IPv4 only
  put_text(b.initiator.initiator_name, "iqn.x");
  put_text(b.initiator.chap_password, "secret");
  b.target[2].ctrl_flags = 3;
  // The same word is shown twice, in hex as 0xCBC and as TCP port 3260.
  b.target[2].generic_cont0 = 3260;
  memset(b.target[2].target_name, 'T', 256);  // no zero byte: all 256 characters
  // The mask is eight stars for this two-letter secret and for the longer initiator one, so it
  // does not give away the length.
  put_text(b.target[2].chap_password, "pw");
  b.target[0].generic_cont0 = 1;  // disabled: not shown
  std::vector<u8> image = as_read(cfg);
  std::string want = "\n\nISCSI_CFG version = 16.2\n" + head(3, "Ctrl Flag=0x3\n{CTRL_FLAG_IS_NOT_EMPTY} {CTRL_FLAG_PF_MAPPED}") +
                     "\n\nGeneric Ctrl Flags=0x101\n{GEN_CHAP_ENABLED} {GEN_CHAP_MUTUAL_ENABLED}"
                     "\n\nDhcp Request Timeout=60 port_login_time=20\n"
                     "Dhcp Vendor ID: ZVRN"
                     "\n\nInitiator Generic Cont0=0x5\nIP_VERSION_4\n"
                     "Initiator Ctrl Flags=0x3\n{INITIATOR_IP_VERSION_PRIORITY_V6} {INITIATOR_VLAN_ENABLED}\n"
                     "Initiator vlan 0x0\n"
                     "\nIPv4 Address: 192.168.0.1\nIPv4 Gateway: 192.168.0.254"
                     "\nInitiator Name: iqn.xInitiator Chap Password: ********"
                     "\nTarget 2 Ctrl Flags=0x3\n{CFG_TARGET_ENABLED} {CFG_BOOT_TIME_LOGIN_STATUS} "
                     "\nTarget 2 Generic Cont0=0xCBC\nTarget Tcp Port 3260\n"
                     "Target 2 Name: " +
                     std::string(256, 'T') + "Target 2 Chap Password:********\n";
  EXPECT_EQ(iscsi_cfg_text(image.data()), want);
  EXPECT_EQ(iscsi_cfg_text(image.data()).find("secret"), std::string::npos);
}

TEST(StorageDumps, IscsiIpv6AndEmptyImages) {
  static nvm_iscsi_cfg cfg;
  memset(&cfg, 0, sizeof cfg);
  cfg.id = 0x0201;
  std::vector<u8> image = as_read(cfg);
  // The high byte 2 shifted by 4 gives 32. With no block in use, the version line is the whole
  // text.
  EXPECT_EQ(iscsi_cfg_text(image.data()), "\n\nISCSI_CFG version = 32.1\n");
  nvm_iscsi_block &b = cfg.block[0];
  b.id = 0x10;
  b.initiator.ip_ver = 4;  // both: the IPv6 set
  b.initiator.ipv4[0] = 0x0100A8C0;
  b.initiator.ipv6[1][0] = 0xfe800000;
  // Each word gives two 16-bit groups, upper half first, without leading zeros or "::" shortening:
  // 0xfe800000 becomes fe80:0 and the last word 0:1.
  b.initiator.ipv6[1][3] = 0x1;
  // as_read returns a copy, so the image has to be built again after the fields change.
  image = as_read(cfg);
  std::string text = iscsi_cfg_text(image.data());
  EXPECT_NE(text.find("IP_VERSION_4_AND_6\n"), std::string::npos);
  EXPECT_NE(text.find("\nIPv6 Subnet mask: fe80:0:0:0:0:0:0:1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("IPv4"), std::string::npos);
  EXPECT_EQ(text.find("PF_MAPPED"), std::string::npos);
}

TEST(StorageDumps, FcoeBlockText) {
  static nvm_fcoe_cfg cfg;
  memset(&cfg, 0, sizeof cfg);
  cfg.id = 0x0102;
  nvm_fcoe_block &b = cfg.block[0];
  // The low four bits are the PF, here 0, and the bits above them the flags, here 1 for in use.
  b.id = 0x10;
  b.generic.ctrl_flags = 5;
  // The low byte is the fabric login retry, 5, and the next byte the target login retry, 10. The
  // FF above them must not show.
  b.generic.retry_count = (10u << 8) | 5 | 0xFF0000u;
  // Only the low 12 bits are the VLAN, so 0xF123 prints as 0x123.
  b.initiator.fip_vlan = 0xF123;
  put_text(b.initiator.node_name, "NODE");
  b.target[1].ctrl_flags = 1;
  put_text(b.target[1].port_name, "P1");
  b.target[5].ctrl_flags = 1;  // beyond the four listed
  cfg.block[2].id = 0x0F;     // not in use
  std::vector<u8> image = as_read(cfg);
  EXPECT_EQ(fcoe_cfg_text(image.data()),
            "\n\nFCOE_CFG version = 16.2\n" + head(0, "Ctrl Flag=0x1\n{CTRL_FLAG_IS_NOT_EMPTY} ") +
                "\n\nGeneric Ctrl Flags=0x5\n{GEN_WORLD_LOGIN} {GEN_FIP_VLAN_DISCOVERY} "
                "\n\nFabric Login Retry=5 Target Login Retry=10\n"
                "Fib VLAN=0x123\nInitiator Node NameNODE"
                "\nTarget 1 Ctrl Flags=0x1\n{CFG_TARGET_ENABLED} Target Port NameP1\n");
}

TEST(StorageDumps, FieldPrinters) {
  std::string t;
  u32 words[4] = {0, 0, 0, 0};
  print_name(t, "L: ", words, 3);
  print_addr(t, "A: ", 0);
  print_ipv6_addr(t, "B: ", words);
  EXPECT_EQ(t, "") << "empty fields print no label";
  words[0] = 0x00636261;  // "abc"
  // An empty word in the middle is skipped and does not end the name: a zero byte ends only its
  // own word, which gives "abc" plus "e".
  words[1] = 0x00000000;
  words[2] = 0x64000065;  // 'e' then a zero: the rest of the word is dropped
  print_name(t, "L: ", words, 3);
  EXPECT_EQ(t, "L: abce");
}

class DumpFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(zvtest::rootPath("/var/tmp"));
    memset(&cfg_, 0, sizeof cfg_);
    cfg_.id = 0x0102;
    cfg_.block[0].id = 0x10;
    put_text(cfg_.block[0].initiator.chap_password, "topsecret");
    // The image is taken last, once all fields are set.
    image_ = as_read(cfg_);
  }
  nvm_iscsi_cfg cfg_;
  std::vector<u8> image_;
};

TEST_F(DumpFiles, NewOrEmptyFilesOnly) {
  char path[] = "/var/tmp/iscsi.txt";
  const std::string real = zvtest::rootPath(path);
  // A file left by an earlier run would make the first write fail.
  std::filesystem::remove(real);
  ASSERT_EQ(write_iscsi_cfg_text_file(path, image_.data()), 0);
  std::string text = zvtest::readFile(real);
  // The file holds the same text the string function returns, plus one newline.
  EXPECT_EQ(text, iscsi_cfg_text(image_.data()) + "\n");
  EXPECT_EQ(text.find("topsecret"), std::string::npos);
  EXPECT_NE(text.find("Initiator Chap Password: ********"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A file with content is left as it was.
  EXPECT_EQ(write_iscsi_cfg_text_file(path, image_.data()), 1);
  EXPECT_EQ(zvtest::readFile(real), text);
  // An empty file of the user's is used.
  std::ofstream(real, std::ios::trunc).close();
  EXPECT_EQ(write_fcoe_cfg_text_file(path, image_.data()), 0);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(zvtest::readFile(real).rfind("\n\nFCOE_CFG version = 16.2\n", 0), 0u);
  // A link is never followed, even to an empty file.
  const std::string target = zvtest::rootPath("/var/tmp/target.txt");
  std::ofstream(target, std::ios::trunc).close();
  const std::string link = zvtest::rootPath("/var/tmp/link.txt");
  std::filesystem::remove(link);
  std::filesystem::create_symlink(target, link);
  char linkPath[] = "/var/tmp/link.txt";
  EXPECT_EQ(write_iscsi_cfg_text_file(linkPath, image_.data()), 1);
  // The return code alone would not show that nothing was written through the link.
  EXPECT_EQ(zvtest::readFile(target), "");
  char missing[] = "/var/tmp/no/such/dir.txt";
  // A missing directory is an error; the writer does not create it.
  EXPECT_EQ(write_iscsi_cfg_text_file(missing, image_.data()), 1);
  EXPECT_EQ(write_iscsi_cfg_text_file(nullptr, image_.data()), 1);
}

}  // namespace
