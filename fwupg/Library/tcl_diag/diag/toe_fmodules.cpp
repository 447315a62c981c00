// The approved SFP+ module list: its text file read into a MODULES_PN image and a dumped
// image written back as text.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "toe_text.h"
#include "toe_text_files.h"

namespace {

// Converts the approved module list between text and a binary image. Reading requires a supported
// revision line, turns the module lines after it into fixed-size entries through module_line and
// hands them to toe_new_list_image. Writing checks the image's count against its size, then prints
// the fixed header and a line for each entry. In the text a * stands for any value, and the first
// error ends either direction.
const u32 kNameLen = 16;
const u32 kEntryBytes = sizeof(module_info_t);

// The reader acts on revision = 1 alone and skips the rest; that line must stay ahead of the
// modules and keep the blank after its equals sign. The count of 21 must match the strings, as a
// missing one would be a null pointer that the writer turns into a std::string.
const char *const kHeader[21] = {
    "##################################################",
    "#           APPROVED SFP+ MODULES LIST           #",
    "##################################################",
    "# Revision for future enhancements. Currently, only revision 1 is supported",
    "revision = 1",
    "# Each Comment line starts with \"#\" ",
    "# Enter the following 3 required fields separated by coma \",\" ",
    "# 1) Vendor Name [module eeprom Address A0h; 0x14h-0x23h]",
    ("# 2) OUI: 3 hex single bytes (dual nibble) numbers in xx-xx-xx format; [module eeprom Address A0h; "
     "0x25h-0x27h]"),
    "# 3) Vendor Part Number [module eeprom Address A0h; 0x28h-0x37h]",
    "#",
    "# It is possible to replace a parameter with \"*\" to indicate any value is",
    "# acceptable",
    "#",
    "#examples:",
    "# Full description:",
    "#JDSU, 00-01-9c, PLRXPLSCS4321N",
    "# The same without explicitly stating the OUI:",
    "#JDSU, *, PLRXPLSCS4321N",
    "# All JDSU modules are acceptable:",
    "#JDSU, *, *",
};

// The field gets no terminator: a shorter text is filled up with blanks, one of 16 characters
// fills it whole.
void padded(char *dst, const std::string &text) {
  memset(dst, ' ', kNameLen);
  memcpy(dst, text.data(), text.size() < kNameLen ? text.size() : kNameLen);
}

// A name field without its trailing blanks; sixteen blanks give one.
std::string unpadded(const char *field) {
  std::string s(field, kNameLen);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s.empty() ? " " : s;
}

// One module line into the entry; false (after its message) when it is refused.
bool module_line(const std::string &line, module_info_t *m) {
  const size_t c1 = line.find(',');
  // npos is passed on from one search to the next, so a missing comma and a missing part number
  // end in the same test below.
  const size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
  size_t pn_at = c2 == std::string::npos ? c2 : line.find_first_not_of(" \t", c2 + 1);
  // An empty part number puts the line feed at pn_at, which makes the two equal. A last line
  // without a line feed gives npos, and the part number then runs to the end.
  const size_t pn_end = pn_at == std::string::npos ? pn_at : line.find_first_of(" \t\r\n", pn_at);
  if (pn_at == std::string::npos || pn_end == pn_at) {
    std::string shown = line;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    char msg[1200];
    snprintf(msg, sizeof msg, "Module file incorrect format: in line [%s]\n", shown.c_str());
    print_msg(msg, 0);
    print_msg("Module file incorrect format: should include vendor_name, vendor_oui(xx-xx-xx) , part_number\n", 0);
    return false;
  }
  const std::string vendor = trim_blanks(line.substr(0, c1));
  const std::string oui = trim_blanks(line.substr(c1 + 1, c2 - c1 - 1));
  const std::string pn = line.substr(pn_at, pn_end == std::string::npos ? std::string::npos : pn_end - pn_at);
  char msg[200];
  if (vendor.size() > kNameLen) {
    snprintf(msg, sizeof msg, "Module file error: vendor_name string length is longer than %d\n", (int)kNameLen);
    print_msg(msg, 0);
    return false;
  }
  if (pn.size() > kNameLen) {
    snprintf(msg, sizeof msg, "Module file error: vendor_pn string length is longer than %d\n", (int)kNameLen);
    print_msg(msg, 0);
    return false;
  }
  // Zeroed so that an OUI given as * stays 00-00-00, which the writer prints as * again.
  memset(m, 0, sizeof *m);
  if (oui.empty() || oui[0] != '*') {
    unsigned b[3] = {0, 0, 0};
    int used = 0;
    // used shows how far the scan got, so text after the third number is refused, and so is
    // 100-00-00, whose first number is 256. An empty OUI also comes here and fails.
    if (sscanf(oui.c_str(), "%x-%x-%x%n", &b[0], &b[1], &b[2], &used) != 3 || (size_t)used != oui.size() ||
        b[0] > 255 || b[1] > 255 || b[2] > 255) {
      print_msg("Module file error: vendor_oui incorrect format. Should be XX-XX-XX (in hex)\n", 0);
      return false;
    }
    for (int i = 0; i < 3; ++i) m->vendor_oui[i] = (u8)b[i];
    m->ctrl_flags |= 2;
  }
  // The flags are 1 for the vendor, 2 for the OUI and 4 for the part number, set when the field
  // doesn't begin with *. A line with just the OUI left open gives 5.
  if (vendor.empty() || vendor[0] != '*') m->ctrl_flags |= 1;
  if (pn[0] != '*') m->ctrl_flags |= 4;
  padded(m->vendor_name, vendor);
  padded(m->vendor_pn, pn);
  return true;
}

}  // namespace

module_image_t *tcl_al_read_fmodules(const char *file_name, u32 *byte_read) {
  if (!byte_read) return nullptr;
  *byte_read = 0;
  FILE *f = toe_open_text_input(file_name);
  if (!f) return nullptr;
  std::vector<module_info_t> entries;
  u32 revision = 0;
  bool have_revision = false, ok = true;
  char buf[1024];
  while (ok && fgets(buf, sizeof buf, f)) {
    const std::string line = buf;
    if (line[0] == '#') continue;
    if (line.find('=') == std::string::npos && line.find(',') == std::string::npos) continue;
    if (line.find("revision") != std::string::npos) {
      const size_t eq = line.find('=');
      const size_t blank = eq == std::string::npos ? eq : line.find(' ', eq);
      // The number follows the first blank after the equals sign and is read as hexadecimal;
      // revision=1 without a blank gives 0 and is refused.
      revision = blank == std::string::npos ? 0 : (u32)strtoul(line.c_str() + blank + 1, nullptr, 16);
      if (revision != 1) {
        print_msg("Module file revision is not supported\n", 0);
        ok = false;
      }
      have_revision = true;
      continue;
    }
    // Module lines ahead of the revision are passed over without a message.
    if (!have_revision) continue;
    // Tested before the line is parsed, so a list of exactly MAX_MODULES entries is still
    // accepted.
    if (entries.size() >= MAX_MODULES) {
      print_msg("Module file exceeded number of supported modules\n", 0);
      ok = false;
      break;
    }
    module_info_t m;
    ok = module_line(line, &m);
    if (ok) entries.push_back(m);
  }
  fclose(f);
  if (!ok) return nullptr;
  return static_cast<module_image_t *>(
      toe_new_list_image(revision, entries.data(), (u32)entries.size(), kEntryBytes, byte_read));
}

int tcl_al_write_fmodules(const char *file_name, const module_image_t *image, u32 image_bytes) {
  // The two header words take eight bytes and must be present before they are read and
  // byte-swapped below.
  if (!image || image_bytes < 8) return 1;
  const u32 revision = __builtin_bswap32(image->format_version);
  const u32 n = __builtin_bswap32(image->no_modules);
  // The count comes from the adapter: entries past the bytes dumped are not there.
  if ((u64)8 + (u64)kEntryBytes * n > image_bytes) {
    print_msg("Parsing modules image failed ! module count exceeds the image\n", 0);
    return 1;
  }
  // Comes after the checks, so a refused image never gets as far as an output file.
  const int fd = toe_open_new_text(file_name, "Parsing modules image failed ! output file allready exists\n");
  if (fd < 0) return 1;
  std::string out;
  for (const char *h : kHeader) out += std::string(h) + "\n";
  printfWrapper("info: modules image revision = %d\n", (int)revision);
  printfWrapper("info: module image includes %d modules \n", (int)n);
  char line[200];
  for (u32 i = 0; i < n; ++i) {
    const module_info_t &m = image->modules[i];
    const std::string name = unpadded(m.vendor_name), pn = unpadded(m.vendor_pn);
    // The OUI bytes decide here, not ctrl_flags; an open vendor or part number was stored as * and
    // prints as such.
    if (m.vendor_oui[0] == 0 && m.vendor_oui[1] == 0 && m.vendor_oui[2] == 0)
      snprintf(line, sizeof line, "%s , * , %s\n", name.c_str(), pn.c_str());
    else
      snprintf(line, sizeof line, "%s , %02x-%02x-%02x , %s\n", name.c_str(), m.vendor_oui[0], m.vendor_oui[1],
               m.vendor_oui[2], pn.c_str());
    out += line;
  }
  if (toe_finish_text(fd, out) != 0) return 1;
  printfWrapper("Module image was parsed succesfully into %s\n", file_name);
  return 0;
}
