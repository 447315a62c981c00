// The HW_SET register set: its text file read into an HW_SET image and a dumped image written
// back as text.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "toe_text.h"
#include "toe_text_files.h"

namespace {

// Converts register settings between comma-separated text and an image with a count and a list of
// hw_set_info_t entries. Reading goes line by line through hw_set_line, which checks and fills one
// entry; the entries gather in a vector and become an image only when the whole file parsed.
// Writing swaps each word of the image to host order, checks the count, register type and
// operation, and puts the text out in one go. Both directions share kOps, and the header it writes
// is made of comment lines the reader skips.
const u32 kEntryBytes = sizeof(hw_set_info_t);
// Inclusive limit: PF 0 to 8 pass, 9 is refused.
const u32 kMaxPf = 8;
// All four reset bits of the header's note 4 together: 0x1 + 0x2 + 0x4 + 0x8.
const u32 kMaxReset = 0xF;

// Each line must keep its leading '#', or the reader would try to parse a written file's header as
// entries. The array size must match the number of lines, since a missing one would be a null
// pointer to the writer.
const char *const kHeader[20] = {
    "###########################################################################",
    "#",
    "#  Example HW_SET text file",
    "#",
    "#",
    "#  Notes:",
    "#",
    "#  1. Each Comment line starts with either # or ;",
    "#",
    "#  2. Each line includes:",
    "#     Register type, Bank no., PF no., Address, Data, Reset type, Operation",
    "#",
    "#  3. Register types allowed: GRC, PHY, PCI",
    "#",
    "#  4. Reset types: 0x1-POR, 0x2-HARD, 0x4-CORE, 0x8-MCP RESET",
    "#     Image supports combined types, e.g. 0xC for CORE and MCP RESET",
    "#",
    "#  5. Operations allowed: R-read, W-write, RMW_SET-read, modify write set,",
    "#                         RMW_CLR-read, modify write clear",
    "###########################################################################",
};

const char *const kRegTypes[3] = {"GRC", "PHY", "PCI"};
// Runs parallel to kRegTypes: the same index gives name and code. The writer spells out the same
// pairs itself, so a new type has to be added there too.
const u32 kRegCodes[3] = {1, 2, 4};
// An operation's code is its index here plus 1 (R is 1, RMW_CLR is 4), which leaves 0 to mean that
// no name matched.
const char *const kOps[4] = {"R", "W", "RMW_SET", "RMW_CLR"};

// A "0x" hexadecimal field; false when it is not one.
bool hex_field(const std::string &f, u32 *out) {
  // A bare "0x" has two characters and is refused here; strtoul would have read it as 0.
  if (f.size() < 3 || f[0] != '0' || (f[1] != 'X' && f[1] != 'x')) return false;
  char *end = nullptr;
  const unsigned long v = strtoul(f.c_str() + 2, &end, 16);
  if (*end || v > 0xFFFFFFFFul) return false;
  *out = (u32)v;
  return true;
}

bool decimal_field(const std::string &f, u32 *out) {
  char *end = nullptr;
  const unsigned long v = strtoul(f.c_str(), &end, 10);
  // strtoul alone would accept a sign or leading blanks, so the first character must be a digit:
  // "-1" fails here instead of wrapping to a huge number.
  if (f.empty() || !isdigit((unsigned char)f[0]) || *end || v > 0xFFFFFFFFul) return false;
  *out = (u32)v;
  return true;
}

// Takes its own copy of the line because it changes it to upper case, which lets names match in
// either case. "grc, 0, 1, 0x1400, 0xff, 0x4, w" gives reg_type 1, bank 0, PF 1, address 0x1400,
// data 0xFF, reset type 4 and operation 2. On false, *e may be partly filled and must not be used.
bool hw_set_line(std::string line, hw_set_info_t *e) {
  strtoupr(&line[0]);
  std::string shown = line;
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  // Holds the fixed message text plus the longest line the reader passes, 511 characters.
  char msg[700];
  // Prints the specific reason, if there is one, and then the line itself. It returns false so
  // that each check can end with a single return.
  auto bad = [&](const std::string &why) {
    if (!why.empty()) print_msg(why.c_str(), 0);
    snprintf(msg, sizeof msg, "HW_SET file incorrect format: in line [%s]\n", shown.c_str());
    print_msg(msg, 0);
    return false;
  };
  std::vector<std::string> f;
  size_t p = 0;
  for (int i = 0; i < 6; ++i) {
    const size_t c = line.find(',', p);
    if (c == std::string::npos) return bad("");
    f.push_back(trim_blanks(line.substr(p, c - p)));
    p = c + 1;
  }
  // The operation is the last field and has no comma after it: it ends at the first blank or line
  // end, and text behind it is ignored.
  const size_t op_at = line.find_first_not_of(" \t", p);
  if (op_at == std::string::npos) return bad("");
  const size_t op_end = line.find_first_of(" \t\r\n", op_at);
  f.push_back(line.substr(op_at, op_end == std::string::npos ? std::string::npos : op_end - op_at));
  // With nothing but the line end after the sixth comma, op_at stops on the newline and the field
  // comes out empty.
  if (f[6].empty()) return bad("");
  // The zeroes matter: reg_type and operation are still 0 after their lookups when no name
  // matched, and that is how the checks below notice it.
  memset(e, 0, sizeof *e);
  for (int i = 0; i < 3; ++i)
    if (f[0] == kRegTypes[i]) e->reg_type = kRegCodes[i];
  if (!e->reg_type) {
    snprintf(msg, sizeof msg, "Parsing HW_SET.TXT file failed! reg_type %s is not allowed\n", f[0].c_str());
    return bad(msg);
  }
  if (!decimal_field(f[1], &e->bank_num)) return bad("Parsing HW_SET.TXT file failed! bank_no is not a number\n");
  if (!decimal_field(f[2], &e->pf_num)) return bad("Parsing HW_SET.TXT file failed! PF is not a number\n");
  if (e->pf_num > kMaxPf) {
    snprintf(msg, sizeof msg, "Parsing HW_SET.TXT file failed! PF number %d is not allowed\n", (int)e->pf_num);
    return bad(msg);
  }
  if (!hex_field(f[3], &e->reg_addr) || !hex_field(f[4], &e->reg_data) || !hex_field(f[5], &e->reset_type))
    return bad("");
  if (e->reset_type > kMaxReset) {
    snprintf(msg, sizeof msg, "Parsing HW_SET.TXT file failed! Reset type 0x%x is not allowed\n", e->reset_type);
    return bad(msg);
  }
  for (u32 i = 0; i < 4; ++i)
    if (f[6] == kOps[i]) e->operation = i + 1;
  if (!e->operation) {
    snprintf(msg, sizeof msg, "Parsing HW_SET.TXT file failed! operation %s is not allowed\n", f[6].c_str());
    return bad(msg);
  }
  return true;
}

}  // namespace

// Returns null with *byte_read at 0 when the file can't be opened or a line is refused; one bad
// line rejects the whole file.
hw_set_image_t *tcl_al_read_hw_set_text_file(const char *file_name, u32 *byte_read) {
  if (!byte_read) return nullptr;
  *byte_read = 0;
  FILE *f = toe_open_text_input(file_name);
  if (!f) return nullptr;
  std::vector<hw_set_info_t> entries;
  bool ok = true;
  char buf[512];
  while (ok && fgets(buf, sizeof buf, f)) {
    const std::string line = buf;
    if (line[0] == ';' || line[0] == '#') continue;
    // Skips blank lines and stray text silently. A line with '=' but no comma gets past this test
    // and is then reported as badly formatted.
    if (line.find('=') == std::string::npos && line.find(',') == std::string::npos) continue;
    // Checked before the line is parsed, so exactly MAX_HW_SETS entries are accepted and one more
    // fails the file.
    if (entries.size() >= MAX_HW_SETS) {
      print_msg("Parsing HW_SET.TXT file failed! too many operations\n", 0);
      ok = false;
      break;
    }
    hw_set_info_t e;
    ok = hw_set_line(line, &e);
    if (ok) entries.push_back(e);
  }
  fclose(f);
  if (!ok) return nullptr;
  return static_cast<hw_set_image_t *>(toe_new_list_image(1, entries.data(), (u32)entries.size(), kEntryBytes, byte_read));
}

// Returns 0 on success and 1 on failure. The 8 bytes ahead of the entries must be present before
// the count can be read.
int tcl_al_write_hw_set_text_file(const char *file_name, const hw_set_image_t *image, u32 image_bytes) {
  if (!image || image_bytes < 8) return 1;
  const u32 n = __builtin_bswap32(image->no_hw_sets);
  // The count comes from the adapter: entries past the bytes dumped are not there.
  if ((u64)8 + (u64)kEntryBytes * n > image_bytes) {
    print_msg("Reading HW_SET image failed! entry count exceeds the image\n", 0);
    return 1;
  }
  // Opened only after the count is known to fit, so an image refused for its size leaves no output
  // file behind.
  const int fd = toe_open_new_text(file_name, "Parsing HW_SET image failed ! output file allready exists\n");
  if (fd < 0) return 1;
  std::string out;
  char line[200];
  for (const char *h : kHeader) {
    snprintf(line, sizeof line, "%-75s\n", h);
    out += line;
  }
  out += "\n";
  int rc = 0;
  for (u32 i = 0; i < n && rc == 0; ++i) {
    const hw_set_info_t &e = image->hw_sets[i];
    const u32 type = __builtin_bswap32(e.reg_type), op = __builtin_bswap32(e.operation);
    const char *type_text = type == 1 ? "GRC" : type == 2 ? "PHY" : type == 4 ? "PCI" : nullptr;
    if (!type_text) {
      snprintf(line, sizeof line, "Reading HW_SET image failed! reg_type 0x%x is not allowed\n", type);
      print_msg(line, 0);
      rc = 1;
      break;
    }
    // Also guards the kOps[op - 1] lookup below, which 0 or 5 would take outside the table.
    if (op < 1 || op > 4) {
      snprintf(line, sizeof line, "Reading HW_SET image failed! operation 0x%x is not allowed\n", op);
      print_msg(line, 0);
      rc = 1;
      break;
    }
    snprintf(line, sizeof line, "%s, %d, %d, 0x%x, 0x%x, 0x%x, %s\n", type_text, (int)__builtin_bswap32(e.bank_num),
             (int)__builtin_bswap32(e.pf_num), __builtin_bswap32(e.reg_addr), __builtin_bswap32(e.reg_data),
             __builtin_bswap32(e.reset_type), kOps[op - 1]);
    out += line;
  }
  // The lines before a bad entry stay written.
  if (toe_finish_text(fd, out) != 0 || rc != 0) return 1;
  printfWrapper("HW_SET image was parsed succesfully into %s\n", file_name);
  return 0;
}
