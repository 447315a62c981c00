// Text dumps of the 867xx storage boot images. CHAP secrets are never shown: a non-empty
// password prints as eight asterisks, on the console and in the file.
#include "common_nvm_storage_cfg_b4.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <sys/stat.h>

#include <vector>

#include "OrbnHostFile.h"
#include "fwupg_files.h"
#include "toe_text.h"
#include "zvos.h"

namespace {

const char *const kEquals = "===================================================\n";  // 51

void append(std::string &text, const char *format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf returns the length the whole line would have had, so the count is cut to the 511
// characters that fit in the buffer; a formatting error adds nothing. Names and other long fields
// go in through text.append instead, where this cut does not apply.
void append(std::string &text, const char *format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (n > 0) text.append(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

// The characters of a text field, word by word from the least significant byte.
std::string field_chars(const u32 *words, u32 count) {
  // The first character sits in the lowest byte, so 0x64636261 yields "abcd". A zero byte ends
  // only the word it is in; the next word is still read.
  std::string out;
  for (u32 i = 0; i < count; ++i) {
    for (int b = 0; b < 4; ++b) {
      char c = (char)((words[i] >> (8 * b)) & 0xFF);
      if (c == 0) break;
      out += c;
    }
  }
  return out;
}

// Only the presence of a password is tested. The mask has a fixed width, so the output does not
// give away the length either.
void print_secret(std::string &text, const char *label, const u32 *words) {
  if (!field_chars(words, 4).empty()) text.append(label).append("********");
}

// Bit i selects names[i], so a name table must follow the bit order of its flag word and hold at
// least `count` entries. Bits at or above `count` print nothing.
void flag_texts(std::string &text, u32 word, const char *const *names, int count) {
  for (int bit = 0; bit < count; ++bit)
    if (word & (1u << bit)) text += names[bit];
}

// The image with its words turned back to host order.
template <typename T>
std::vector<u32> host_words(const u8 *image) {
  // The word count comes from T, so `image` must hold at least sizeof(T) bytes: 24580 bytes make
  // 6145 words for ISCSI_CFG. Copying first leaves the caller's image unchanged and puts no
  // alignment demand on it.
  std::vector<u32> words(sizeof(T) / 4);
  memcpy(words.data(), image, sizeof(T));
  for (u32 &w : words) w = __builtin_bswap32(w);
  return words;
}

void version_line(std::string &text, const char *name, u32 id) {
  append(text, "\n\n%s version = %d.%d\n", name, (int)((id & 0xFF00) >> 4), (int)(id & 0xFF));
}

// Both callers pass only blocks with bit 4 of the id set, which is why the not-empty text needs no
// test here. An id of 0x32 prints PF=2 and Ctrl Flag=0x3, with the PF-mapped text because bit 5 is
// set.
void block_head(std::string &text, u32 id) {
  text += "\n";
  text += kEquals;
  append(text, "PF=%d\n", (int)(id & 0xF));
  text += kEquals;
  append(text, "Ctrl Flag=0x%X\n", (id >> 4) & 0xFF);
  text += "{CTRL_FLAG_IS_NOT_EMPTY} ";
  if (id & 0x20) text += "{CTRL_FLAG_PF_MAPPED}";
}

// The position in this table is the bit number in generic.ctrl_flags; a name inserted in the
// middle would shift the meaning of the ones after it.
const char *const kIscsiGeneric[] = {"{GEN_CHAP_ENABLED} ",
                                     "{GEN_DHCP_TCPIP_CONFIG_ENABLED} ",
                                     "{GEN_DHCP_ISCSI_CONFIG_ENABLED} ",
                                     "{GEN_IPV6_ENABLED} ",
                                     "{GEN_IPV4_FALLBACK_ENABLED} ",
                                     "{GEN_ISNS_WORLD_LOGIN} ",
                                     "{GEN_ISNS_SELECTIVE_LOGIN} ",
                                     "{GEN_ADDR_REDIRECT_ENABLED} ",
                                     "{GEN_CHAP_MUTUAL_ENABLED}"};
const char *const kIpVersion[] = {"IP_VERSION_4\n", "IP_VERSION_6\n", "IP_VERSION_4_AND_6\n"};
const char *const kAddrNames[ISCSI_INITIATOR_ADDRS] = {
    "Address",    "Subnet mask", "Gateway",    "Primary DNS",           "Secondary DNS",
    "Dhcp Address", "Isns Server", "Slp Server", "Primary Radius Server", "Secondary Radius Server"};
const char *const kFcoeGeneric[] = {"{GEN_WORLD_LOGIN} ", "{GEN_SELECTIVE_LOGIN} ", "{GEN_FIP_VLAN_DISCOVERY} "};

// Expects the block in host byte order, as host_words leaves it. Empty names, zero addresses and
// unset passwords drop out together with their labels, so two dumps can differ in their number of
// lines.
void iscsi_block_text(std::string &text, const nvm_iscsi_block &b) {
  block_head(text, b.id);
  append(text, "\n\nGeneric Ctrl Flags=0x%X\n", b.generic.ctrl_flags);
  flag_texts(text, b.generic.ctrl_flags, kIscsiGeneric, 9);
  // Two 16-bit values share the word: 0x001E0005 prints a DHCP timeout of 5 and a login time of
  // 30.
  append(text, "\n\nDhcp Request Timeout=%d port_login_time=%d\n", (int)(b.generic.timeout & 0xFFFF),
         (int)(b.generic.timeout >> 16));
  print_name(text, "Dhcp Vendor ID: ", b.generic.dhcp_vendor_id, 64);
  append(text, "\n\nInitiator Generic Cont0=0x%X\n", b.initiator.generic_cont0);
  flag_texts(text, b.initiator.ip_ver, kIpVersion, 3);
  append(text, "Initiator Ctrl Flags=0x%X\n", b.initiator.ctrl_flags);
  if (b.initiator.ctrl_flags & 1) text += "{INITIATOR_IP_VERSION_PRIORITY_V6} ";
  if (b.initiator.ctrl_flags & 2) {
    text += "{INITIATOR_VLAN_ENABLED}\n";
    append(text, "Initiator vlan 0x%x\n", 0u);  // the record holds no VLAN number
  }
  // Bit 1 (IPv6) or bit 2 (both) selects the IPv6 array for the whole address list; the IPv4 array
  // is printed only when neither is set. The two arrays use the same index order, so one name
  // table serves both.
  bool ipv6 = (b.initiator.ip_ver & 6) != 0;
  for (int i = 0; i < ISCSI_INITIATOR_ADDRS; ++i) {
    char label[64];
    snprintf(label, sizeof label, "\n%s %s: ", ipv6 ? "IPv6" : "IPv4", kAddrNames[i]);
    if (ipv6)
      print_ipv6_addr(text, label, b.initiator.ipv6[i]);
    else
      print_addr(text, label, b.initiator.ipv4[i]);
  }
  text += "\n";
  print_name(text, "Initiator Name: ", b.initiator.initiator_name, 64);
  print_name(text, "Initiator Chap Name: ", b.initiator.chap_name, 64);
  print_secret(text, "Initiator Chap Password: ", b.initiator.chap_password);
  for (int t = 0; t < 4; ++t) {
    const nvm_iscsi_target &tg = b.target[t];
    // A target without its enable bit is left out entirely, even if its name or password fields
    // still hold data.
    if (!(tg.ctrl_flags & 1)) continue;
    append(text, "\nTarget %d Ctrl Flags=0x%X\n", t, tg.ctrl_flags);
    text += "{CFG_TARGET_ENABLED} ";
    if (tg.ctrl_flags & 2) text += "{CFG_BOOT_TIME_LOGIN_STATUS} ";
    append(text, "\nTarget %d Generic Cont0=0x%X\n", t, tg.generic_cont0);
    append(text, "Target Tcp Port %d\n", (int)(tg.generic_cont0 & 0xFFFF));
    char label[40];
    snprintf(label, sizeof label, "Target %d Name: ", t);
    print_name(text, label, tg.target_name, 64);
    snprintf(label, sizeof label, "Target %d Chap Name: ", t);
    print_name(text, label, tg.chap_name, 64);
    snprintf(label, sizeof label, "Target %d Chap Password:", t);
    print_secret(text, label, tg.chap_password);
  }
  text += "\n";
}

void fcoe_block_text(std::string &text, const nvm_fcoe_block &b) {
  block_head(text, b.id);
  append(text, "\n\nGeneric Ctrl Flags=0x%X\n", b.generic.ctrl_flags);
  flag_texts(text, b.generic.ctrl_flags, kFcoeGeneric, 3);
  // The low byte is the fabric count and the next byte the target count: 0x0503 prints 3 and 5.
  append(text, "\n\nFabric Login Retry=%d Target Login Retry=%d\n", (int)(b.generic.retry_count & 0xFF),
         (int)((b.generic.retry_count >> 8) & 0xFF));
  append(text, "Fib VLAN=0x%x\n", b.initiator.fip_vlan & 0xFFF);
  print_name(text, "Initiator Node Name", b.initiator.node_name, 2);
  print_name(text, "Initiator Port Name", b.initiator.port_name, 2);
  for (int t = 0; t < 4; ++t) {
    const nvm_fcoe_target &tg = b.target[t];
    if (!(tg.ctrl_flags & 1)) continue;
    append(text, "\nTarget %d Ctrl Flags=0x%X\n", t, tg.ctrl_flags);
    text += "{CFG_TARGET_ENABLED} ";
    print_name(text, "Target Port Name", tg.port_name, 2);
  }
  text += "\n";
}

// A new or empty regular file of the user's, opened for appending without following a link.
int open_dump_file(const char *path, const char *exists_message) {
  if (!path) return -1;
  int fd = OrbnOpenOwnedFile(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return -1;
  // The size is taken from the open descriptor, not from the path, so the test applies to the very
  // file that will be written. A file with content is refused rather than extended, and the
  // descriptor is closed before returning. On success the caller owns it.
  struct stat st;
  if (zvos_fstat(fd, &st) != 0 || st.st_size != 0) {
    print_msg(exists_message, 0);
    zvos_close(fd);
    return -1;
  }
  return fd;
}

int write_dump(const char *path, const std::string &text, const char *exists_message) {
  // The file is opened before anything is shown, so a refused path produces no dump on the
  // console.
  int fd = open_dump_file(path, exists_message);
  if (fd < 0) return 1;
  printfWrapper("%s\n", text.c_str());
  // The console format ends with an extra newline; adding it here keeps the file identical to what
  // was shown. A short write returns 1 and leaves the partial file in place.
  std::string out = text + "\n";
  bool ok = fwupg_write_fd(fd, out.data(), out.size()) == out.size();
  zvos_close(fd);
  return ok ? 0 : 1;
}

}  // namespace

void print_name(std::string &text, const char *label, const u32 *words, u32 count) {
  std::string chars = field_chars(words, count);
  if (!chars.empty()) text.append(label).append(chars);
}

// The first octet is the lowest byte: 0x0101A8C0 prints 192.168.1.1. Zero counts as unset and
// suppresses the label too.
void print_addr(std::string &text, const char *label, u32 word) {
  if (word == 0) return;
  text += label;
  append(text, "%d.%d.%d.%d", (int)(word & 0xFF), (int)((word >> 8) & 0xFF), (int)((word >> 16) & 0xFF),
         (int)(word >> 24));
}

// Unlike the IPv4 form, each word prints its high half first: 0x20010DB8 gives 2001:db8. Zero
// groups are written out as 0, not shortened to "::".
void print_ipv6_addr(std::string &text, const char *label, const u32 *words) {
  if ((words[0] | words[1] | words[2] | words[3]) == 0) return;
  text += label;
  for (int i = 0; i < 4; ++i) append(text, "%s%x:%x", i ? ":" : "", words[i] >> 16, words[i] & 0xFFFF);
}

// The path is the same for both images: host_words makes a swapped copy, the version comes from
// the leading id, and each block marked in use goes to its block printer. `cfg` points into
// `words`, so the vector must live until the text is finished. A null image is caught by the file
// writers, not here.
std::string iscsi_cfg_text(const u8 *image) {
  std::vector<u32> words = host_words<nvm_iscsi_cfg>(image);
  const nvm_iscsi_cfg *cfg = reinterpret_cast<const nvm_iscsi_cfg *>(words.data());
  std::string text;
  version_line(text, "ISCSI_CFG", cfg->id);
  for (const nvm_iscsi_block &b : cfg->block)
    if (b.id & 0x10) iscsi_block_text(text, b);
  return text;
}

std::string fcoe_cfg_text(const u8 *image) {
  std::vector<u32> words = host_words<nvm_fcoe_cfg>(image);
  const nvm_fcoe_cfg *cfg = reinterpret_cast<const nvm_fcoe_cfg *>(words.data());
  std::string text;
  version_line(text, "FCOE_CFG", cfg->id);
  for (const nvm_fcoe_block &b : cfg->block)
    if (b.id & 0x10) fcoe_block_text(text, b);
  return text;
}

int write_iscsi_cfg_text_file(char *path, u8 *image) {
  if (!image) return 1;
  return write_dump(path, iscsi_cfg_text(image), "Parsing ISCSI_CFG image failed ! output file allready exists\n");
}

int write_fcoe_cfg_text_file(char *path, u8 *image) {
  if (!image) return 1;
  return write_dump(path, fcoe_cfg_text(image), "Parsing FCOE_CFG image failed ! output file allready exists\n");
}
