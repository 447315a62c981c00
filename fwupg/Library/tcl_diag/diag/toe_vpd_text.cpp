// The VPD text file: read into a VPD image, written from a dumped image, and the default VPD
// handed over as text.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>

#include "fwupg_files.h"
#include "toe_text.h"
#include "toe_text_files.h"
#include "zvos.h"

namespace {

// Parses VPD text line by line into one Parse record, then checks the bytes its fields need
// against the size given in the region title before a builder makes the binary image. The first
// refused line ends the read with a null image. Default text goes through the same parser by way
// of a temporary file, because the parser takes a FILE. The dump direction swaps the image's words
// in the caller's buffer, walks the tagged stream and gathers the text in memory, so the output is
// written only after the whole walk has succeeded.
const u32 kMaxVpdR = 512;
const u32 kMaxName = 13;
const u32 kMaxData = 250;
const u32 kMaxTags = 20;
const u32 kMaxProductName = 80;

// The rows begin with # or ;, so read_vpd_text skips them when a dumped file is read back.
const char *const kHeader[13] = {
    "#############################################################################",
    ";",
    ";  Example VPD text file",
    ";",
    ";",
    ";  Notes:",
    ";  1. Each Comment line starts with either \"#\" or ;",
    ";  2. Text file include VPD-R, VPD-W regions",
    ";  3. Each region starts with the title [REGION=VPD-R] or [REGION=VPD-W]",
    ";  4. Each line includes: Field name=Field_type (Text/Binary), \"Field data\"",
    ";  5. Supports both upper and lower case.",
    "#############################################################################",
    "# Revision for future enhancements. Currently, only revision 1 is supported",
};

std::string upper(std::string s) {
  strtoupr(&s[0]);
  return s;
}

// The hexadecimal number after the first blank behind the "=" of a revision line.
bool revision_of(const std::string &line, u32 *rev) {
  // The blank is required: "REVISION = 1" gives 1, while "REVISION=1" has no blank to start from
  // and is refused.
  const size_t eq = line.find('=');
  const size_t blank = eq == std::string::npos ? eq : line.find(' ', eq);
  if (blank == std::string::npos) return false;
  char *end = nullptr;
  *rev = (u32)strtoul(line.c_str() + blank + 1, &end, 16);
  // strtoul leaves end at its start when it finds no digits, so this tells a missing number from a
  // real 0.
  return end != line.c_str() + blank + 1;
}

// Appends one field, with no search for an earlier one of the same name. The length limit also
// keeps the cast to the one-byte tag_len from losing bits. On refusal the table is unchanged.
bool add_tag(vpd_table_t *t, const char *name, const u8 *data, u32 len) {
  if (t->no_tags >= kMaxTags || len > kMaxData) return false;
  vpd_tag_info_t &f = t->vpd_tags[t->no_tags++];
  memset(&f, 0, sizeof f);
  f.tag_name[0] = name[0];
  f.tag_name[1] = name[1];
  f.tag_len = (u8)len;
  memcpy(f.tag_data, data, len);
  return true;
}

// What one read carries from line to line. The initialisers matter: the tag count and both totals
// must start from zero.
struct Parse {
  vpd_table_t table{};
  u32 revision = 0;
  // Size from the VPD-R title, enlarged later if a serial number has to be appended.
  u32 size = 0;
  // Bytes the parsed content needs, compared with size once all lines are read.
  u32 counted = 0;
  // have_name is checked at the end because the product name is mandatory; have_sn tells whether
  // the caller's serial number still has to be added.
  bool have_name = false, have_sn = false;
  // Stays kNone until a region title is met, and field lines seen before that are ignored.
  enum { kNone, kRead, kWrite } region = kNone;
};

// One field line of the VPD-R region; false when it is refused.
bool field_line(Parse *p, const std::string &line, const char *serial_num, const char *mac, const char *mac_option) {
  // Each search starts from the previous hit and passes npos on, so one test at the end covers any
  // missing mark. The closing quote is the last one in the line, so quotes inside the data
  // survive: PN=Text,"A"B" gives A"B. When both positions are equal, the line has a single quote.
  const size_t eq = line.find('=');
  const size_t comma = eq == std::string::npos ? eq : line.find(',', eq);
  const size_t q1 = comma == std::string::npos ? comma : line.find('"', comma);
  const size_t q2 = q1 == std::string::npos ? q1 : line.rfind('"');
  if (q2 == std::string::npos || q2 == q1) {
    char word[1024];
    // The caller only passes lines holding an equals sign or a comma, so there is a word to read
    // here, and the width leaves room for the terminator.
    sscanf(line.c_str(), "%1023s", word);
    char msg[1100];
    snprintf(msg, sizeof msg, "VPD file incorrect format: in line [%s]\n", word);
    print_msg(msg, 0);
    print_msg("Should include field_name=field_type(Text/Binary), \"field_data\" - as well as newline at end of file\n",
              0);
    return false;
  }
  char msg[400];
  std::string name = trim_blanks(line.substr(0, eq));
  const std::string type = upper(trim_blanks(line.substr(eq + 1, comma - eq - 1)));
  const std::string raw = line.substr(q1 + 1, q2 - q1 - 1);
  if (name.size() > kMaxName) {
    snprintf(msg, sizeof msg, "VPD file parsing error: field name (%s) string length is longer than %d\n", name.c_str(),
             (int)kMaxName);
    print_msg(msg, 0);
    return false;
  }
  // This call also turns name into upper case in place. The comparisons with "PRODUCT NAME", "SN"
  // and the MAC option below depend on that.
  if (verify_vpd_field_name(&name[0]) != 0) {
    snprintf(msg, sizeof msg, "VPD file parsing error: field name %s is incorrect\n", name.c_str());
    print_msg(msg, 0);
    print_msg("VPD file parsing error: field name should be PRODUCT NAME/PN/EC/MN/SN/FN/CC/FC/YB/Vx\n", 0);
    return false;
  }
  const bool product = name == "PRODUCT NAME";
  // The name check lets through any name that starts with V, so this is what holds such names to
  // two characters.
  if (!product && name.size() > 2) {
    snprintf(msg, sizeof msg, "VPD file parsing error: field name (%s) string length is longer than %d\n", name.c_str(),
             2);
    print_msg(msg, 0);
    return false;
  }
  if (type != "TEXT" && type != "BINARY") {
    snprintf(msg, sizeof msg, "VPD file parsing error: field type %s is incorrect\n", type.c_str());
    print_msg(msg, 0);
    print_msg("VPD file parsing error: field type should be Text or Binary\n", 0);
    return false;
  }
  std::string data;
  if (type == "TEXT") {
    data = trim_blanks(raw);
  } else {
    const char *c = raw.c_str();
    while (*c) {
      while (*c == ' ' || *c == '\t') ++c;
      if (!*c) break;
      unsigned v = 0;
      int used = 0;
      // Takes one byte per blank-separated group: "1F 2B 03" gives three bytes. %n is not counted
      // in sscanf's result, so success is 1. A group that is not hexadecimal ends the data,
      // keeping the bytes before it.
      if (sscanf(c, "%2x%n", &v, &used) != 1) break;
      data += (char)v;
      c += used;
      while (*c && *c != ' ' && *c != '\t') ++c;
    }
  }
  // Measured after trimming or decoding, so for Binary the limit is on bytes, not on the digits
  // typed.
  if (data.size() > kMaxData) {
    snprintf(msg, sizeof msg, "VPD file parsing error: field data string length is longer than %d\n", (int)kMaxData);
    print_msg(msg, 0);
    return false;
  }
  if (data.empty()) {
    print_msg("VPD file parsing error: field data is empty\n", 0);
    return false;
  }
  if (product) {
    if (data.size() > kMaxProductName) return false;
    memset(p->table.product_name, 0, sizeof p->table.product_name);
    memcpy(p->table.product_name, data.data(), data.size());
    p->table.product_name_len = (u16)data.size();
    p->have_name = true;
    return true;
  }
  // The caller's serial number replaces the file's value only now, so the line must still be well
  // formed and hold data of its own. The MAC text likewise replaces the field that mac_option
  // names; without such a line it is not used.
  if (name == "SN") {
    p->have_sn = true;
    if (serial_num) data = serial_num;
  } else if (mac && mac_option && name == upper(mac_option)) {
    data = mac;
  }
  return add_tag(&p->table, name.c_str(), reinterpret_cast<const u8 *>(data.data()), (u32)data.size());
}

// Returns the built image, or null on any refusal. byte_read is set only on success, and the file
// stays open for the caller to close.
vpd_image_t *read_vpd_text(FILE *f, u32 *byte_read, const char *serial_num, const char *mac, const char *mac_option,
                           u32 is_b3) {
  // Text that no field can hold is refused before anything is read.
  if ((serial_num && strlen(serial_num) > kMaxData) || (mac && strlen(mac) > kMaxData)) return nullptr;
  Parse p;
  char buf[1024];
  char msg[200];
  bool ok = true;
  while (ok && fgets(buf, sizeof buf, f)) {
    const std::string line = buf;
    // Must come before the keyword searches: a note in the dumped header mentions [REGION=VPD-R]
    // and would otherwise be taken for a title.
    if (line[0] == '#' || line[0] == ';') continue;
    if (line.find('=') == std::string::npos && line.find(',') == std::string::npos) continue;
    const std::string u = upper(line);
    if (u.find("REVISION") != std::string::npos) {
      if (!revision_of(u, &p.revision) || p.revision != 1) {
        snprintf(msg, sizeof msg, "VPD file parsing error: VPD-R version is not as expected version %d\n", 1);
        print_msg(msg, 0);
        ok = false;
      }
      p.counted += 4;
      continue;
    }
    if (u.find("REGION") != std::string::npos) {
      if (u.find("VPD-R") != std::string::npos) {
        // The size parser cuts its argument at the closing bracket, so it gets a copy of its own.
        std::string title = u;
        if (tcl_al_get_vpd_r_size(&title[0], &p.size) != 0) {
          print_msg("VPD file parsing error: VPD-R size invalid\n", 0);
          ok = false;
        } else if (p.size % 4) {
          print_msg("VPD file parsing error: VPD-R size should be a multiple of 4\n", 0);
          ok = false;
        } else if (p.size > kMaxVpdR) {
          snprintf(msg, sizeof msg, "VPD file parsing error: VPD-R size exceed maximum allowed size %d\n",
                   (int)kMaxVpdR);
          print_msg(msg, 0);
          ok = false;
        }
        p.region = Parse::kRead;
      } else if (u.find("VPD-W") != std::string::npos) {
        p.region = Parse::kWrite;
      } else {
        print_msg("VPD file parsing error: Unknown region title, should be either VPD-R or VPD-W\n", 0);
        ok = false;
      }
      continue;
    }
    // A VPD-W title alone is accepted; the first field line under it fails the read.
    if (p.region == Parse::kWrite) {
      print_msg("VPD-W fields are not supported\n", 0);
      ok = false;
    } else if (p.region == Parse::kRead) {
      ok = field_line(&p, line, serial_num, mac, mac_option);
    }
  }
  if (!ok) return nullptr;
  // The file made no allowance for this field, so the region grows by the text and its three
  // header bytes: an 8-character serial number adds 11.
  if (!p.have_sn && serial_num) {
    if (!add_tag(&p.table, "SN", reinterpret_cast<const u8 *>(serial_num), (u32)strlen(serial_num))) return nullptr;
    p.size += (u32)strlen(serial_num) + 3;
  }
  if (p.table.no_tags == 0) {
    print_msg("VPD file parsing error: either empty or doesn't include [REGION=VPD-R] title\n", 0);
    return nullptr;
  }
  if (!p.have_name) {
    print_msg("VPD file parsing error: Missing Product Name\n", 0);
    return nullptr;
  }
  p.counted += p.table.product_name_len;
  for (u32 i = 0; i < p.table.no_tags; ++i) p.counted += p.table.vpd_tags[i].tag_len + 3u;
  // For example, a revision line (4), a 10-byte name and one 5-byte field (5 + 3) count 22, so the
  // title must give at least 28.
  if (p.size < p.counted + 6) return nullptr;
  // The two forms differ in the reported length too: for a region of 128 bytes, byte_read becomes
  // 132 with is_b3 set and 128 without.
  vpd_image_t *img = is_b3 ? create_vpd_image(&p.table, p.size, p.revision)
                           : create_vpd_image_b4(&p.table, p.size, p.revision);
  if (!img) {
    print_msg("Failed to create VPD image!\n", 0);
    return nullptr;
  }
  *byte_read = is_b3 ? p.size + 4 : p.size;
  return img;
}

}  // namespace

// Returns 0 for an accepted name and 1 for a refused one, null and empty included. The caller's
// buffer is left in upper case either way.
int verify_vpd_field_name(char *name) {
  if (!name) return 1;
  strtoupr(name);
  static const char *const kNames[] = {"PRODUCT NAME", "PRODUCT_NAME", "PN", "EC", "MN", "SN",
                                       "YA",           "FN",           "CC", "FC", "YB"};
  for (const char *n : kNames)
    if (strcmp(name, n) == 0) return 0;
  return name[0] == 'V' ? 0 : 1;
}

// Reads the number between the comma and the closing bracket: "[REGION=VPD-R, 128]" gives 128. The
// bracket is overwritten with a terminator in the caller's line, and size is set only on success.
int tcl_al_get_vpd_r_size(char *line, u32 *size) {
  char *eq = line ? strchr(line, '=') : nullptr;
  char *comma = eq ? strchr(eq, ',') : nullptr;
  char *close = comma ? strchr(comma, ']') : nullptr;
  if (!close) return 1;
  *close = 0;
  char text[64];
  remove_white_spaces(comma + 1, (u32)strnlen(comma + 1, sizeof text - 1), text);
  if (!text[0]) return 1;
  // strtoul would accept a sign and wrap a negative number to a huge one, so anything but digits
  // is refused first.
  for (const char *c = text; *c; ++c)
    if (*c < '0' || *c > '9') return 1;
  *size = (u32)strtoul(text, nullptr, 10);
  return 0;
}

vpd_image_t *tcl_al_read_vpd_text_file(const char *file_name, u32 *byte_read, const char *serial_num, const char *mac,
                                       const char *mac_option, u32 is_b3) {
  if (!byte_read) return nullptr;
  *byte_read = 0;
  // The count is already zero here, so a failed open or parse leaves it at 0 beside the null
  // result.
  FILE *f = toe_open_text_input(file_name);
  if (!f) return nullptr;
  vpd_image_t *img = read_vpd_text(f, byte_read, serial_num, mac, mac_option, is_b3);
  fclose(f);
  return img;
}

int tcl_al_write_vpd_text_file(const char *file_name, u8 *image, u32 size) {
  char msg[200];
  if (!image || size % 4) {
    print_msg("VPD file dumping error: VPD-R size should be a multiple of 4\n", 0);
    return 1;
  }
  if (size > kMaxVpdR + 8 || size < 12) {
    snprintf(msg, sizeof msg, "VPD file dumping error: VPD-R size exceed maximum allowed size %d\n", (int)kMaxVpdR);
    print_msg(msg, 0);
    return 1;
  }
  // Reverses the bytes of each word, 12 34 56 78 becoming 78 56 34 12. This happens in the
  // caller's buffer and is not undone, so a second call on the same buffer would swap it back. The
  // earlier multiple-of-4 check keeps the last word inside the image.
  for (u32 i = 0; i < size; i += 4) {
    u32 w;
    memcpy(&w, image + i, 4);
    w = __builtin_bswap32(w);
    memcpy(image + i, &w, 4);
  }
  const int fd = toe_open_new_text(file_name, "Dumping VPD image failed ! output file allready exists\n");
  if (fd < 0) return 1;
  // The stream starts after the revision word and leaves out the image's last word: 136 bytes give
  // a stream of 128. The minimum size of 12 keeps this from going below 4.
  const u8 *s = image + 4;
  const u32 stream = size - 8;
  auto fail = [&](const char *text) {
    print_msg(text, 0);
    zvos_close(fd);
    return 1;
  };
  if (s[0] != 0x82) {
    snprintf(msg, sizeof msg, "VPD file dumping error: Expected ID TAG 0x%x is missing (read 0x%x)\n", 0x82, s[0]);
    return fail(msg);
  }
  std::string out;
  char line[400];
  for (int i = 0; i < 13; ++i) {
    // Pads with trailing blanks to 77 columns, or to 75 for the two rows that contain quotes.
    snprintf(line, sizeof line, "%-*s\n", (i == 6 || i == 9) ? 75 : 77, kHeader[i]);
    out += line;
    if (i == 11) out += "\n";
  }
  u32 rev;
  memcpy(&rev, image, 4);
  // Keep the blank after the equals sign, since revision_of needs it to read the file back.
  snprintf(line, sizeof line, "Revision = %d\n\n", (int)rev);
  out += line;
  snprintf(line, sizeof line, "[REGION=VPD-R, %d]\n", (int)stream);
  out += line;
  const u32 name_len = (u32)s[1] | (u32)s[2] << 8;
  // Covers the name's header, the name and the three bytes of the next header, so the tag and
  // length reads below stay inside the stream.
  if (3 + name_len + 3 > stream) return fail("VPD file dumping error: VPD-R length exceeds the image\n");
  // Only the printed name is capped; the tag position below uses the full length.
  const std::string name(reinterpret_cast<const char *>(s + 3), name_len < kMaxData ? name_len : kMaxData);
  out += "Product Name=Text,\"" + std::string(name.c_str()) + "\"\n";
  const u32 tag = 3 + name_len;
  if (s[tag] != 0x90) {
    snprintf(msg, sizeof msg, "VPD file dumping error: Expected VPD-R TAG 0x%x is missing (read 0x%x)\n", 0x90, s[tag]);
    return fail(msg);
  }
  const u32 r_len = (u32)s[tag + 1] | (u32)s[tag + 2] << 8;
  if (r_len > stream || tag + 3 + r_len > stream) {
    snprintf(msg, sizeof msg, "VPD file dumping error: VPD-R length (0x%x) > image size (0x%x)\n", r_len, stream);
    return fail(msg);
  }
  for (u32 pos = tag + 3, end = tag + 3 + r_len; pos + 3 <= end;) {
    // RV closes the fields and is not written out; verify_vpd_field_name would refuse it on
    // reading back.
    if (s[pos] == 'R' && s[pos + 1] == 'V') break;
    const u32 len = s[pos + 2];
    if (pos + 3 + len > end) break;
    const std::string data(reinterpret_cast<const char *>(s + pos + 3), len);
    // A field holds at most 255 bytes, so the row fits in line. Printing stops at a zero byte in
    // the data.
    snprintf(line, sizeof line, "%c%c=Text,\"%s\"\n", s[pos], s[pos + 1], data.c_str());
    out += line;
    pos += 3 + len;
  }
  if (toe_finish_text(fd, out) != 0) return 1;
  printfWrapper("VPD image was parsed succesfully into %s\n", file_name);
  return 0;
}

// On failure before the temporary file is open for reading, bytes_read keeps its old value; after
// that it is 0 unless an image is returned.
vpd_image_t *get_default_vpd_data(const char *vpd_text, u32 *bytes_read, const char *serial_num, const char *mac) {
  if (!vpd_text || !bytes_read) return nullptr;
  // A private file of its own under /tmp, gone once it is read.
  std::string path;
  int fd = -1;
  std::random_device rd;
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    path = "/tmp/default_vpd_data.";
    for (int i = 0; i < 8; ++i) path += kChars[rd() % (sizeof kChars - 1)];
    // O_EXCL makes creation fail if the name is already taken, so an existing file is never
    // reused. Only that error leads to another name, up to 64 tries.
    fd = zvos_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return nullptr;
  }
  if (fd < 0) return nullptr;
  const size_t n = strlen(vpd_text);
  // Writing leaves the offset at the end, so it must go back to 0 before the same descriptor is
  // read as a stream.
  FILE *f = fwupg_write_fd(fd, vpd_text, n) == n && lseek(fd, 0, SEEK_SET) == 0 ? fdopen(fd, "r") : nullptr;
  vpd_image_t *img = nullptr;
  if (f) {
    *bytes_read = 0;
    // The MAC text goes to the V4 field, if the text has one.
    img = read_vpd_text(f, bytes_read, serial_num, mac, "V4", 0);
    // fdopen took over the descriptor, so fclose closes it; the other branch has no stream and
    // closes the descriptor itself. Both then reach the unlink.
    fclose(f);
  } else {
    zvos_close(fd);
  }
  zvos_unlink(path.c_str());
  return img;
}
