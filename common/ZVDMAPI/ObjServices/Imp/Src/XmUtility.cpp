/*
 * Static helpers that read and edit key=value settings files and query an ESXi host through /dev,
 * sysfs and the ZVmapi calls. Settings files go through one checked open; lookups then walk the
 * content in bounded pieces, while writers load the text, build a new one in memory and replace
 * the file. Many host queries rest on readLine, which fetches one line by directory and file name,
 * or on directory scans. GetDeviceName joins these by turning a SCSI address into a major:minor
 * pair and matching it against the device nodes. The class holds no data, so results travel
 * through return codes and reference parameters.
 */
#include "XmUtility.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "OrbnDebug.h"
#include "OrbnHostFile.h"
#include "zv_control.h"
#include "zv_format.h"
#include "zv_inventory.h"
#include "zvos.h"

namespace {

// "bus:device:function" in decimal, as "%lu:%lu:%lu" writes it: every list builds one a function.
OrbnStringT<char> BusDeviceFunctionText(const ZV_ADAPTER_INFO_EX& info) {
  OrbnStringT<char> text;
  zvfmt::appendULong(text, info.bus_no);
  text += ':';
  zvfmt::appendULong(text, info.device_no);
  text += ':';
  zvfmt::appendULong(text, info.function_no);
  return text;
}

// General failure code of the U32 methods, whose success is 0.
const U32 kFailed = 1;
// Kept apart from kFailed so that a caller of write_key_value can tell a missing key from a file
// that could not be read or replaced.
const U32 kKeyNotFound = 6;

// Reads a key=value file of the effective user: a link, a FIFO, a file of someone else,
// with a second name or writable by others is refused, since staged values are applied
// with root rights; so is one larger than any such file is (EFBIG).
int OpenOwnedForRead(const char* path) {
  int fd = OrbnOpenOwnedFile(path, O_RDONLY, 0);
  if (fd < 0) return -1;
  struct stat st;
  // The checks use the open descriptor, not the path, so they describe the same file that is read
  // afterwards even if the name is pointed elsewhere meanwhile.
  if (zvos_fstat(fd, &st) != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
      (uint64_t)st.st_size > ORBN_INPUT_TEXT_MAX) {
    const int e = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? EPERM : EFBIG;
    zvos_close(fd);
    // Set after the close, which may itself change errno.
    errno = e;
    return -1;
  }
  return fd;
}

// The rest of an owned file, within the bound of such files (EFBIG past it).
bool ReadOwned(int fd, std::string& content) {
  if (!OrbnReadAll(fd, content)) return false;
  // The size is checked again after reading because the file can grow between the fstat in
  // OpenOwnedForRead and the end of the read.
  if (content.size() <= ORBN_INPUT_TEXT_MAX) return true;
  content.clear();
  errno = EFBIG;
  return false;
}

// Replaces the file whole, keeping the mode it had.
bool ReplaceFile(const char* path, const std::string& content, mode_t mode) {
  return OrbnReplaceFile(path, content.data(), content.size(), mode) == ORBN_REPLACE_OK;
}

// The whole content of an owned file; false when it cannot be opened, checked or read.
bool LoadOwned(const char* path, std::string& content, mode_t& mode, const char* who) {
  // Gives the writers both the text and the mode that ReplaceFile needs later. The mode is
  // assigned only on success, so on failure the caller's initial value stays.
  int fd = OpenOwnedForRead(path);
  if (fd < 0) {
    OrbnDebug::Print(4, "%s: Error Opening File.\n", who);
    return false;
  }
  struct stat st;
  bool ok = zvos_fstat(fd, &st) == 0 && ReadOwned(fd, content);
  if (ok) mode = st.st_mode;
  zvos_close(fd);
  return ok;
}

// The lines of a text, each with its newline; a last line without one counts as a line.
std::vector<std::string> SplitLines(const std::string& text) {
  // Joining the pieces gives back the exact text, which the writers rely on to copy untouched
  // lines. "a\nb" gives "a\n" and "b"; an empty text gives no lines.
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos + 1));
    pos = end + 1;
  }
  return lines;
}

// The casts to unsigned char matter: isspace is undefined for negative values, which a plain char
// above 127 can become. A text of blanks alone comes back empty.
std::string TrimSpace(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// An empty text also gets a newline, so the result can be followed by another line in any case.
std::string WithNewline(const std::string& line) {
  return (!line.empty() && line.back() == '\n') ? line : line + "\n";
}

// The result is cut at 4095 characters without notice; callers then simply work on the shortened
// path.
std::string JoinPath(const char* dir, const char* file) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, file);
  return path;
}

// Entries of dir through filter_name_list, in directory order.
bool ScanDir(const char* dir, std::vector<std::pair<std::string, unsigned char> >& out) {
  // scandir allocates the array and each entry separately, so both are freed once the names and
  // types are copied. Results are appended to out, which stays as it was when the scan fails.
  struct dirent** list = nullptr;
  int n = zvos_scandir(dir, &list, XmUtility::filter_name_list, nullptr);
  if (n < 0) return false;
  for (int i = 0; i < n; ++i) {
    out.emplace_back(list[i]->d_name, list[i]->d_type);
    free(list[i]);
  }
  free(list);
  return true;
}

// Links count as directories here because sysfs presents many of its device entries as symbolic
// links. The target of the link is not examined.
bool IsDirOrLink(unsigned char type) { return type == DT_DIR || type == DT_LNK; }

bool EndsInDigit(const std::string& s) {
  return !s.empty() && isdigit(static_cast<unsigned char>(s.back()));
}

}  // namespace

// ---- key=value text files ----

namespace {
// Each key=value line of a file as a 1023-character line reader gives them, in file order:
// visit(key, keyLen, value, valueLen, rest, restLen) until it returns false; rest is what
// follows the value up to a comment, without the blanks around it. -2 when the file cannot be
// opened or is not a regular file of the effective user, else 0.
template <typename Visit>
int WalkKeyValues(const char* path, char separator, Visit visit) {
  // Shared reader behind read_key_value and read_key_values, so both split lines by the same
  // rules. The file is read and closed before the first visit, and the pointers given to visit
  // refer to the local content: a visitor must copy what it wants to keep.
  int fd = OpenOwnedForRead(path);
  if (fd < 0) return -2;
  std::string content;
  bool ok = ReadOwned(fd, content);
  // Saved before the close, which could overwrite the reason the read failed.
  const int err = errno;
  zvos_close(fd);
  if (!ok) {
    errno = err;
    return -2;
  }

  // Pieces of at most 1022 characters, or up to and including a newline. One pass: a
  // piece's end is looked for within the piece only.
  const char* const text = content.data();
  const size_t total = content.size();
  size_t pos = 0;
  while (pos < total) {
    // A longer line is split and each piece is parsed as a line of its own: 1500 characters,
    // newline included, give pieces of 1022 and 478. The second piece yields a pair only if it
    // holds a separator itself.
    const size_t room = std::min<size_t>(total - pos, 1022);
    const void* nl = memchr(text + pos, '\n', room);
    const size_t len = nl ? static_cast<size_t>(static_cast<const char*>(nl) - (text + pos)) + 1 : room;
    const char* line = text + pos;
    pos += len;

    size_t b = 0;
    while (b < len && isspace(static_cast<unsigned char>(line[b]))) ++b;
    // Blank pieces and those whose first visible character is '#' carry no pair.
    if (b == len || line[b] == '#') continue;
    // The first separator splits the line, so later ones stay in the value: "a=b=c" gives the key
    // "a" and the value "b=c".
    const void* at = memchr(line + b, separator, len - b);
    if (at == nullptr) continue;
    const size_t sep = static_cast<size_t>(static_cast<const char*>(at) - line);
    // The key ends at the first blank or at the separator, whichever comes first. For "a = b c #
    // d" the key is "a"; the value starts at "b" and ends at the next blank; the rest runs to '#'
    // and is trimmed back to "c".
    size_t ws = b;
    while (ws < sep && !isspace(static_cast<unsigned char>(line[ws]))) ++ws;
    size_t v = sep + 1;
    while (v < len && isspace(static_cast<unsigned char>(line[v]))) ++v;
    // The value stops at a blank or '#', so it is a single word. With nothing after the separator
    // v reaches len, the newline being a blank too, and the value is empty with length 0.
    size_t e = v;
    while (e < len && !isspace(static_cast<unsigned char>(line[e])) && line[e] != '#') ++e;
    // What follows the value on its line, up to a comment.
    size_t r = e;
    while (r < len && line[r] != '#' && isspace(static_cast<unsigned char>(line[r]))) ++r;
    size_t re = r;
    while (re < len && line[re] != '#') ++re;
    while (re > r && isspace(static_cast<unsigned char>(line[re - 1]))) --re;
    // The key as a text: a NUL ends it.
    if (!visit(line + b, strnlen(line + b, ws - b), line + v, e - v, line + r, re - r)) break;
  }
  return 0;
}
}  // namespace

// Takes the first matching line and stops the walk there, so later duplicates of the key have no
// effect. When the key is absent or the file cannot be read, value is left untouched.
int XmUtility::read_key_value(const char* path, const char* key, char* value, size_t size,
                              char separator) {
  if (key == nullptr || value == nullptr || path == nullptr) return -1;
  const size_t keyLen = strlen(key);
  bool found = false;
  const int rc = WalkKeyValues(path, separator, [&](const char* k, size_t kl, const char* v, size_t vl, const char*,
                                                   size_t) {
    // k points into the file text, so its length has to be compared as well: without that, looking
    // for "nod" would match a line with the key "node". Letter case is ignored.
    if (kl != keyLen || strncasecmp(k, key, keyLen) != 0) return true;
    memset(value, 0, size);
    // At most size - 1 bytes are copied, and the zero fill before it supplies the terminating NUL.
    // With size 4, "abcdef" becomes "abc".
    if (size > 0) memcpy(value, v, vl > size - 1 ? size - 1 : vl);
    found = true;
    return false;
  });
  if (rc != 0) return rc;
  return found ? 1 : 0;
}

// Duplicate keys are kept as separate pairs. rests grows in step with pairs, so the same index in
// both belongs to the same line. A null path returns before either is cleared.
int XmUtility::read_key_values(const char* path, char separator,
                               std::vector<std::pair<std::string, std::string> >& pairs,
                               std::vector<std::string>* rests) {
  if (path == nullptr) return -1;
  pairs.clear();
  if (rests != nullptr) rests->clear();
  return WalkKeyValues(path, separator,
                       [&](const char* k, size_t kl, const char* v, size_t vl, const char* r, size_t rl) {
                         pairs.emplace_back(std::string(k, kl), std::string(v, vl));
                         if (rests != nullptr) rests->emplace_back(r, rl);
                         return true;
                       });
}

// Goes through the file line by line and puts the new pair in place of the first entry with the
// same key, ignoring case; other lines are copied in order. Nothing reaches the disk until the
// whole new text is built.
U32 XmUtility::write_key_value(const OrbnStringT<char>& path, KEY_PAIR_INFO& pair, char separator,
                               bool spaced, bool addIfMissing) {
  struct stat st;
  if (zvos_stat(path.c_str(), &st) != 0) return kFailed;
  std::string content;
  // Only a starting value: LoadOwned sets the file's real mode on success, and ReplaceFile is
  // given that one.
  mode_t mode = 0600;
  if (!LoadOwned(path.c_str(), content, mode, "write_key_value")) return kFailed;

  const std::string sepText = spaced ? " = " : "=";
  const std::string pairKey = pair.key.c_str();
  const std::string pairLine = pairKey + sepText + pair.value.c_str() + "\n";
  const std::vector<std::string> lines = SplitLines(content);
  std::string out;
  bool written = false;
  size_t offset = 0;
  for (const std::string& raw : lines) {
    // Counts the bytes of content up to the end of this line, so the search further down looks
    // only at the lines that follow.
    offset += raw.size();
    // Gives an unterminated last line its newline; otherwise a pair added after it would be glued
    // to its end.
    const std::string line = WithNewline(raw);
    // Leading blanks and '#' are skipped together, so a commented-out entry is recognised by its
    // key: "#a = 1" has the key "a". Lines with nothing else in them are copied as they are.
    size_t b = 0;
    while (b < raw.size() && (isspace(static_cast<unsigned char>(raw[b])) || raw[b] == '#')) ++b;
    if (b == raw.size()) {
      out += line;
      continue;
    }
    const std::string rest = raw.substr(b);
    size_t sep = rest.rfind(separator);
    if (sep == std::string::npos) {
      out += line;
      continue;
    }
    const std::string lineKey = TrimSpace(rest.substr(0, sep));
    // The written flag limits the change to one line; a later entry with the same key is copied
    // unchanged.
    if (!written && !pairKey.empty() && strcasecmp(lineKey.c_str(), pairKey.c_str()) == 0) {
      // Only a '#' in the very first column marks the entry as commented out here.
      const bool commented = raw[0] == '#';
      // A commented-out entry gives way to the live one further down.
      if (commented && content.find(pairKey, offset) != std::string::npos) {
        out += line;
        continue;
      }
      out += pairLine;
      // The commented line is kept below the new one as a record of the default: setting a to 2
      // turns "#a = 1" into "a = 2" followed by "#a = 1".
      if (commented) out += line;
      written = true;
      continue;
    }
    out += line;
  }
  // Reached with written still false when no line took the pair; it then becomes the last line of
  // the file.
  if (!written && addIfMissing && !pairKey.empty()) {
    out += pairLine;
    written = true;
  }
  // The new text is empty only when the file was empty and no pair was added; the file is then
  // left alone.
  if (out.empty()) return kKeyNotFound;
  if (!ReplaceFile(path.c_str(), out, mode)) return kFailed;
  // When the key was not found the file has still been replaced, by its own lines, and the code
  // tells the caller that no pair was written.
  return written ? 0 : kKeyNotFound;
}

// The anchor is matched as a substring of a line, and the pair is written with " = " whatever
// style the file uses. The file is not searched for the key first, so a second call with the same
// pair adds a second line.
U32 XmUtility::insert_key_value(const char* path, const char* anchor, KEY_PAIR_INFO& pair) {
  struct stat st;
  if (path == nullptr || anchor == nullptr || zvos_stat(path, &st) != 0 || pair.key.empty() ||
      pair.value.empty())
    return kFailed;
  std::string content;
  mode_t mode = 0600;
  if (!LoadOwned(path, content, mode, "insert_key_value")) return kFailed;
  // The pair goes before a line that follows the anchor's line, which needs at least one newline
  // in the file.
  if (content.find('\n') == std::string::npos) return kFailed;

  std::string out;
  bool anchorSeen = false, inserted = false;
  for (const std::string& raw : SplitLines(content)) {
    if (!inserted) {
      // The anchor's own line only sets anchorSeen, so the search for a blank line starts on the
      // next one. A line of spaces counts as blank. After the insertion the remaining lines are
      // copied without tests.
      if (anchorSeen && TrimSpace(raw).empty()) {
        out += std::string(pair.key.c_str()) + " = " + pair.value.c_str() + "\n";
        inserted = true;
      } else if (!anchorSeen && raw.find(anchor) != std::string::npos) {
        anchorSeen = true;
      }
    }
    out += raw;
  }
  // Without the anchor, or without a blank line after it, the file is not touched.
  if (!inserted) return kFailed;
  return ReplaceFile(path, out, mode) ? 0 : kFailed;
}

// ---- host system ----

bool XmUtility::ExecShellCmd(OrbnStringT<char>&, char*, U32, bool) {
  OrbnDebug::Print(4, "ExecShellCmd: popen is not supported by ESXi provider");
  return false;
}

XmShellRunner XmUtility::ShellRunner() {
  return [](OrbnStringT<char>& command, char* output, U32 size) { return ExecShellCmd(command, output, size, false); };
}

bool XmUtility::IsIscsiadmError(const char* output) {
  return output != nullptr && strncasecmp(output, "iscsiadm:", 9) == 0;
}

// As getDistroType answers DISTRO_ESXI, only the connection class directory and the system facts
// are filled in; the other paths keep what their constructors gave them.
ISCSI_PLATFORM_INFO XmUtility::HostISCSIPaths() {
  ISCSI_PLATFORM_INFO paths;
  getISCIDistroProperties(getDistroType(), paths);
  return paths;
}

// Reads the first line only and strips blanks from its end, newline included; leading blanks stay.
// An empty file gives false, while a line of blanks gives true with an empty text. A line longer
// than size - 1 is cut.
bool XmUtility::readLine(const char* dir, const char* file, char* buf, size_t size) {
  if (dir == nullptr || file == nullptr || buf == nullptr || size == 0) return false;
  const std::string path = JoinPath(dir, file);
  FILE* f = OrbnOpenInputStream(path.c_str(), ORBN_INPUT_SYSTEM, 0);
  if (f == nullptr) return false;
  // fgets takes an int, so a larger size is limited to the greatest int instead of turning
  // negative.
  const int cap = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  char* got = fgets(buf, cap, f);
  fclose(f);
  if (got == nullptr) return false;
  size_t n = strlen(buf);
  while (n > 0 && isspace(static_cast<unsigned char>(buf[n - 1]))) buf[--n] = '\0';
  return true;
}

void XmUtility::copy_u64(HBA_wwn& wwn, U64 value) {
  // Shifting, unlike copying memory, gives the same order on hosts of either byte order:
  // 0x1122334455667788 is stored as 11 22 33 44 55 66 77 88.
  for (int i = 0; i < 8; ++i) wwn.wwn[i] = static_cast<U8>(value >> (56 - 8 * i));
}

void XmUtility::copy_6Bytes(U8* mac, U64 value) {
  // Takes the low 48 bits, highest byte first; the upper 16 bits of value are ignored.
  // 0x112233445566 becomes 11 22 33 44 55 66.
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<U8>(value >> (40 - 8 * i));
}

bool XmUtility::readWWN(const OrbnStringT<char>& dir, const char* file, HBA_wwn& wwn) {
  char buf[256];
  if (!readLine(dir.c_str(), file, buf, sizeof buf)) return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 lets the text choose: a "0x" prefix means hexadecimal, a leading 0 octal, otherwise
  // decimal. The line must hold nothing after the number, and wwn is written only when it parses.
  unsigned long long v = strtoull(buf, &end, 0);
  if (end == buf || *end != '\0') return false;
  copy_u64(wwn, v);
  return true;
}

// The caller's buffer keeps the text that was read, so it can still be used when it is not a
// number.
bool XmUtility::read_u32(const OrbnStringT<char>& dir, const char* file, char* buf, size_t size,
                         U32& value) {
  if (!readLine(dir.c_str(), file, buf, size)) return false;
  char* end = nullptr;
  // value is assigned before the text is checked: "12x" leaves 12 in it and returns false, so it
  // may be used only after true.
  value = static_cast<U32>(strtoul(buf, &end, 0));
  return end != buf && *end == '\0';
}

bool XmUtility::read_u32(const OrbnStringT<char>& dir, const char* file, U32& value) {
  char buf[256];
  return read_u32(dir, file, buf, sizeof buf, value);
}

// As with read_u32, value can change even when the result is false; an unreadable file leaves it
// alone.
bool XmUtility::read_u64(const OrbnStringT<char>& dir, const char* file, U64& value) {
  char buf[256];
  if (!readLine(dir.c_str(), file, buf, sizeof buf)) return false;
  char* end = nullptr;
  value = strtoull(buf, &end, 0);
  return end != buf && *end == '\0';
}

// Expects bare hexadecimal digits: "001122334455" gives 00 11 22 33 44 55, while a text with
// colons stops the conversion at the first one and is refused. mac is written only on success.
bool XmUtility::getMacAddress(const char* text, U8* mac) {
  if (text == nullptr || mac == nullptr) return false;
  char* end = nullptr;
  unsigned long long v = strtoull(text, &end, 16);
  if (end == text || *end != '\0') return false;
  copy_6Bytes(mac, v);
  return true;
}

bool XmUtility::GetDriverDate(const char*, U16&, U16&, U16&) { return false; }

// The overload it calls returns false, so date stays as the caller passed it.
bool XmUtility::GetDriverDate(const char* driver, OrbnStringT<char>& date) {
  U16 a = 0, b = 0, c = 0;
  if (!GetDriverDate(driver, a, b, c)) return false;
  date.Format("%u/%u/%u", a, b, c);
  return true;
}

// This fixed answer decides which branch getISCIDistroProperties takes for HostISCSIPaths.
DistroType XmUtility::getDistroType() { return DISTRO_ESXI; }

// Reads host, channel, target and lun from "2:0:1:5" as 2, 0, 1 and 5. Three numbers are too few,
// and text after the fourth is ignored. hctl is filled only once all four are read, so a failure
// leaves it unchanged.
bool XmUtility::parseColonStr(char* text, HCTL_INFO* hctl) {
  if (text == nullptr || hctl == nullptr) return false;
  U64 v[4] = {0, 0, 0, 0};
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      p = strchr(p, ':');
      if (p == nullptr) return false;
      ++p;
    }
    // strtoull would accept leading blanks and a sign; requiring a digit refuses both, and also
    // names that begin with a letter.
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    char* end = nullptr;
    v[i] = strtoull(p, &end, 10);
    p = end;
  }
  hctl->host = static_cast<U32>(v[0]);
  hctl->channel = static_cast<U32>(v[1]);
  hctl->target = static_cast<U32>(v[2]);
  hctl->lun = v[3];
  return true;
}

bool XmUtility::is_path_dir(const OrbnStringT<char>& path) {
  struct stat st;
  return zvos_stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Success changes the working directory of the whole process, so relative paths used by any thread
// resolve differently afterwards.
bool XmUtility::change_directory_if_dir(const char* dir, const char* name) {
  if (dir == nullptr || name == nullptr || !*dir || !*name) return false;
  const std::string path = JoinPath(dir, name);
  if (!is_path_dir(path.c_str())) return false;
  return zvos_chdir(path.c_str()) == 0;
}

// Builds "3:0:1" from bus 3, device 0, function 1, or "3:0:1:abc" with the service name "abc". id
// is assigned only after the name has been obtained, so a failure leaves it as it was.
U32 XmUtility::GetUniqueID(const ZV_ADAPTER_INFO_EX& info, OrbnStringT<char>& id, bool withService) {
  if (!withService) {
    id = BusDeviceFunctionText(info);
    return 0;
  }
  char service[512];
  memset(service, 0, sizeof service);
  // The buffer is zeroed and its last byte is withheld from the call, so the name is terminated
  // whatever its length.
  const ZV_STATUS rc = ZVmapiGetServiceName(info.adap_info.handle, service, sizeof service - 1);
  if (rc != 0) {
    OrbnDebug::Print(4, "ZVmapiGetServiceName() call in XmUtility::GetUniqueID failed return code = %lu\r\n",
                     static_cast<unsigned long>(rc));
    return kFailed;
  }
  id = BusDeviceFunctionText(info);
  id += ':';
  id += service;
  return 0;
}

// Looks up the bus numbers from a bare handle first. The service name is fetched even when
// withService is false, so a failure to get it fails the call in both cases.
U32 XmUtility::GetUniqueID(U32 handle, OrbnStringT<char>& id, bool withService) {
  ZV_ADAPTER_INFO_EX info;
  // The structure is cleared and its version set before the call, so no indeterminate bytes are
  // passed in.
  memset(&info, 0, sizeof info);
  info.version = 16;
  ZV_STATUS rc = ZVmapiGetPhyNic(handle, &info);
  if (rc != 0) {
    OrbnDebug::Print(4, "ZVmapiGetPhyNic() call in XmUtility::GetUniqueID() failed return code = %lu\r\n",
                     static_cast<unsigned long>(rc));
    return kFailed;
  }
  char service[512];
  memset(service, 0, sizeof service);
  rc = ZVmapiGetServiceName(handle, service, sizeof service - 1);
  if (rc != 0) {
    OrbnDebug::Print(4, "ZVmapiGetServiceName() call in XmUtility::GetUniqueID failed return code = %lu\r\n",
                     static_cast<unsigned long>(rc));
    return kFailed;
  }
  id = BusDeviceFunctionText(info);
  if (withService) {
    id += ':';
    id += service;
  }
  return 0;
}

// Takes the first mount of type sysfs. Only when /proc/mounts cannot be opened does it fall back
// to /sys, and then only if /sys/class can be opened; a table without a sysfs entry gives false.
bool XmUtility::Find_Sysfs_RootDir(OrbnStringT<char>& root) {
  FILE* f = OrbnOpenInputStream("/proc/mounts", ORBN_INPUT_SYSTEM, ORBN_INPUT_TEXT_MAX);
  if (f == nullptr) {
    DIR* d = zvos_opendir("/sys/class");
    if (d == nullptr) return false;
    closedir(d);
    root = "/sys";
    return true;
  }
  char line[510];
  bool found = false;
  while (fgets(line, sizeof line, f) != nullptr) {
    char dev[33], mnt[257], type[33];
    // Each width is one less than its array, leaving room for the NUL. "sysfs /sys sysfs rw 0 0"
    // yields the mount point "/sys" and the type "sysfs"; a line with fewer than three fields ends
    // the scan.
    if (sscanf(line, "%32s %256s %32s", dev, mnt, type) != 3) break;
    if (strcasecmp(type, "sysfs") == 0) {
      root = mnt;
      found = true;
      break;
    }
  }
  fclose(f);
  return found;
}

// "First" means directory order, which is not sorted, so the choice is predictable only where a
// single directory or link exists.
bool XmUtility::Get_First_Directory(const char* dir, DIR_INFO& entry) {
  std::vector<std::pair<std::string, unsigned char> > list;
  if (dir == nullptr || !ScanDir(dir, list)) return false;
  for (const auto& e : list) {
    if (!IsDirOrLink(e.second)) continue;
    entry.name = e.first.c_str();
    entry.type = e.second;
    return true;
  }
  return false;
}

bool XmUtility::Get_SG_Device(const char* dir, DIR_INFO& entry) {
  std::vector<std::pair<std::string, unsigned char> > list;
  if (dir == nullptr || !ScanDir(dir, list)) return false;
  for (const auto& e : list) {
    // Compares the first 12 letters only, so both "scsi_generic" and "scsi_generic:sg0" are
    // accepted.
    if (!IsDirOrLink(e.second) || strncasecmp(e.first.c_str(), "scsi_generic", 12) != 0) continue;
    entry.name = e.first.c_str();
    entry.type = e.second;
    return true;
  }
  return false;
}

bool XmUtility::Get_Non_SG_Devices(const char* dir, DIR_INFO& entry) {
  std::vector<std::pair<std::string, unsigned char> > list;
  if (dir == nullptr || !ScanDir(dir, list)) return true;
  for (const auto& e : list) {
    if (!IsDirOrLink(e.second)) continue;
    const char* n = e.first.c_str();
    // Tape entries carry the device in the name: "scsi_tape:st0" matches, while "scsi_tape:nst0"
    // differs in its eleventh character and is passed over.
    if (strncasecmp(n, "scsi_tape:st", 12) == 0) {
      if (!EndsInDigit(e.first)) return false;
      entry.name = n;
      entry.type = e.second;
      return true;
    }
    // "block" is a prefix here, so it covers both a "block" directory and a "block:sda" link, but
    // "tape" must be the whole name.
    if (strncasecmp(n, "scsi_changer", 12) == 0 || strncasecmp(n, "block", 5) == 0 ||
        strcasecmp(n, "tape") == 0 || strncasecmp(n, "onstream_tape:os", 16) == 0) {
      entry.name = n;
      entry.type = e.second;
      return true;
    }
  }
  return false;
}

// The device's "dev" file is read by its full path: the process's working directory is
// never changed, so relative paths used elsewhere keep their meaning.
bool XmUtility::Process_hctl_Entry(const OrbnStringT<char>& dir, int& major, int& minor, bool sg) {
  // Finds the directory that holds the unit's "dev" file and parses its "major:minor" text. The sg
  // flag chooses between the generic SCSI node and the disk, tape or changer node of the same
  // unit.
  DIR_INFO entry;
  entry.type = 0;
  const bool found = sg ? Get_SG_Device(dir.c_str(), entry) : Get_Non_SG_Devices(dir.c_str(), entry);
  if (!found) return false;
  std::string search = dir.c_str();
  std::string device;
  // A real directory has the device one level further down: dir/block/sda/dev. A link such as
  // dir/block:sda leads to the device itself, so its own name is the last step.
  if (entry.type == DT_DIR) {
    char sub[512];
    snprintf(sub, sizeof sub, "%s/%s", dir.c_str(), entry.name.c_str());
    search = sub;
    DIR_INFO first;
    first.type = 0;
    if (Get_First_Directory(search.c_str(), first)) device = first.name.c_str();
  } else {
    device = entry.name.c_str();
  }
  if (!device.empty()) {
    const std::string candidate = JoinPath(search.c_str(), device.c_str());
    // If the candidate is not a directory, search stays one level up and "dev" is looked for
    // there.
    if (is_path_dir(candidate.c_str())) search = candidate;
  }
  char line[512];
  if (!readLine(search.c_str(), "dev", line, sizeof line)) return false;
  // Both numbers must be present: "8:0" gives major 8 and minor 0.
  return sscanf(line, "%d:%d", &major, &minor) == 2;
}

// Lists the nodes directly in /dev, without entering subdirectories, and appends them to the
// caller's vector. The result is 0 or an errno value; nodes found before an error remain in the
// vector.
int XmUtility::Enumerate_Device_Nodes(std::vector<DEV_DIR_INFO>& nodes) {
  DIR* d = zvos_opendir("/dev");
  if (d == nullptr) return errno ? errno : -1;
  errno = 0;
  int rc = 0;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared on every round because the lstat below may have set it.
    errno = 0;
    struct dirent* e = readdir(d);
    if (e == nullptr) {
      rc = errno;
      break;
    }
    const std::string path = JoinPath("/dev", e->d_name);
    struct stat st;
    // lstat does not follow links, so an alias in /dev is skipped and the real node is listed
    // under its own name. An entry that vanished since readdir is skipped as well.
    if (zvos_lstat(path.c_str(), &st) != 0) continue;
    if (!S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) continue;
    DEV_DIR_INFO node;
    node.major = major(st.st_rdev);
    node.minor = minor(st.st_rdev);
    node.path = path.c_str();
    nodes.push_back(node);
  }
  closedir(d);
  return rc;
}

// With the root "/sys", address 2:0:1:5 leads to /sys/bus/scsi/devices/2:0:1:5, whose device
// numbers are then looked up in the /dev list. The first node with the same numbers gives the
// name; name is unchanged when none is found.
bool XmUtility::GetDeviceName(const HCTL_INFO& hctl, OrbnStringT<char>& name, bool sg) {
  std::vector<DEV_DIR_INFO> nodes;
  if (Enumerate_Device_Nodes(nodes) != 0 || nodes.empty()) return false;
  OrbnStringT<char> root;
  if (!Find_Sysfs_RootDir(root)) {
    OrbnDebug::Print(4, "Unable to find SysFS Root Directory in XmUtility::GetDeviceName()\r\n");
    return false;
  }
  OrbnStringT<char> dir;
  dir.Format("%s%s/%d:%d:%d:%lld", root.c_str(), "/bus/scsi/devices", static_cast<int>(hctl.host),
             static_cast<int>(hctl.channel), static_cast<int>(hctl.target),
             static_cast<long long>(hctl.lun));
  int maj = -1, min = -1;
  if (!Process_hctl_Entry(dir, maj, min, sg)) return false;
  for (const DEV_DIR_INFO& n : nodes) {
    if (static_cast<int>(n.major) == maj && static_cast<int>(n.minor) == min) {
      name = n.path;
      return true;
    }
  }
  return false;
}

// Returns 0, -1 for a null argument, or an errno value, with names emptied in every case. Finding
// nothing is still 0, so callers have to test for an empty list themselves.
int XmUtility::EnumerateDirectories(const char* dir, const char* prefix, U8 type,
                                    std::vector<OrbnStringT<char> >& names) {
  names.clear();
  if (dir == nullptr || prefix == nullptr) return -1;
  DIR* d = zvos_opendir(dir);
  if (d == nullptr) return errno;
  const size_t plen = strlen(prefix);
  int rc = 0;
  for (;;) {
    errno = 0;
    struct dirent* e = readdir(d);
    if (e == nullptr) {
      rc = errno;
      break;
    }
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    // The type must be equal, so asking for DT_DIR leaves out links to directories, unlike
    // IsDirOrLink.
    if (e->d_type != type) continue;
    // The prefix is compared without regard to case; an empty one has length 0 and accepts every
    // name.
    if (strncasecmp(e->d_name, prefix, plen) != 0) continue;
    names.push_back(OrbnStringT<char>(e->d_name));
  }
  closedir(d);
  return rc;
}

int XmUtility::EnumerateDirectories(const char* dir, U8 type, std::vector<OrbnStringT<char> >& names) {
  return EnumerateDirectories(dir, "", type, names);
}

// Goes from the remote port to its first target directory and collects the units there that are
// running. A result of 0 with an empty list means that targets and entries exist but none of them
// qualified.
U32 XmUtility::GetHctlList(OrbnStringT<char>& rportDir, OrbnStringT<char>& prefix,
                           std::vector<HCTL_INFO>& list) {
  std::vector<OrbnStringT<char> > targets;
  int rc = EnumerateDirectories(rportDir.c_str(), prefix.c_str(), DT_DIR, targets);
  if (rc != 0) {
    OrbnDebug::Print(4, "EnumerateDirectories() call in XmUtility::GetHctl().No targets found for rport %s, error: %d\r\n",
                     rportDir.c_str(), rc);
    return kFailed;
  }
  if (targets.empty()) {
    OrbnDebug::Print(4, "targetDirList in XmUtility::GetHctl().No targets found for rport %s\r\n",
                     rportDir.c_str());
    return kFailed;
  }
  // rportDir is the caller's own string and stays extended by the target's name on return, so it
  // must be set again before another call. Only the first target found is followed.
  rportDir.Append("/");
  rportDir.Append(targets[0]);
  std::vector<OrbnStringT<char> > entries;
  rc = EnumerateDirectories(rportDir.c_str(), DT_DIR, entries);
  if (rc != 0) {
    OrbnDebug::Print(4, "EnumerateDirectories() call in XmUtility::GetHctl().No targets found for rport %s, error: %d\r\n",
                     rportDir.c_str(), rc);
    return kFailed;
  }
  if (entries.empty()) {
    OrbnDebug::Print(4, "targetDirList in XmUtility::GetHctl().No targets found for rport %s\r\n",
                     rportDir.c_str());
    return kFailed;
  }
  for (OrbnStringT<char>& e : entries) {
    HCTL_INFO hctl;
    std::string text = e.c_str();
    // The directory also holds entries that are not units; those without four colon-separated
    // numbers are skipped. The copy in text is there because parseColonStr takes a writable
    // pointer.
    if (!parseColonStr(&text[0], &hctl)) continue;
    char statePath[255];
    snprintf(statePath, sizeof statePath, "%s/%s/state", rportDir.c_str(), e.c_str());
    FILE* f = OrbnOpenInputStream(statePath, ORBN_INPUT_SYSTEM, 0);
    if (f == nullptr) {
      OrbnDebug::Print(4, "targetDirList in XmUtility::GetHctl().State cannot be determined for  %s\r\n",
                       statePath);
      continue;
    }
    char line[255];
    // Only units whose state line contains "running" are listed; an unreadable state skips that
    // unit and not the whole list.
    if (fgets(line, sizeof line, f) != nullptr && strstr(line, "running") != nullptr)
      list.push_back(hctl);
    fclose(f);
  }
  return 0;
}

// When uname fails os is left exactly as it was, so the caller should have initialised it.
void XmUtility::getOSInfo(OS_INFO& os) {
  struct utsname u;
  if (zvos_uname(&u) != 0) return;
  os.name = "Vmware ESXi";
  os.versionText = OrbnStringT<char>(u.release, strnlen(u.release, 16));
  // The release starts with the version numbers: "7.0.3" gives major 7 and, from the text after
  // the first dot, minor 0. Without a dot minor is 0.
  os.major = static_cast<U32>(strtoul(u.release, nullptr, 10));
  const char* dot = strchr(u.release, '.');
  os.minor = dot ? static_cast<U32>(strtoul(dot + 1, nullptr, 10)) : 0;
  if (strcasecmp(u.machine, "x86_64") == 0)
    os.architecture = 1;
  else if (strcasecmp(u.machine, "IA_64") == 0)
    os.architecture = 2;
  else if (strcasecmp(u.machine, "ppc64") == 0)
    os.architecture = 3;
  else
    os.architecture = 0;
}

// The two Linux families differ in the parent directory of their interface, node and target
// records and share the remaining paths. For other types those fields are not assigned, so they
// keep their earlier content.
void XmUtility::getISCIDistroProperties(DistroType type, ISCSI_PLATFORM_INFO& info) {
  if (type == DISTRO_REDHAT || type == DISTRO_SUSE) {
    const bool rh = type == DISTRO_REDHAT;
    info.ifaceDir = rh ? "/var/lib/iscsi/ifaces" : "/etc/iscsi/ifaces";
    info.nodeDir = rh ? "/var/lib/iscsi/nodes" : "/etc/iscsi/nodes";
    info.sendTargetsDir = rh ? "/var/lib/iscsi/send_targets" : "/etc/iscsi/send_targets";
    info.sessionClassDir = "/sys/class/iscsi_session";
    info.configDir = "/etc/iscsi";
    info.configFile = "iscsid.conf";
    info.initiatorNameFile = "initiatorname.iscsi";
  }
  info.connectionClassDir = "/sys/class/iscsi_connection";
  getOSInfo(info.os);
}

// Splits "host,3260" at the first comma into "host" and 3260. A text without a comma changes
// neither output; one without digits after the comma gives port 0.
bool XmUtility::GetPortalIPAndPort(OrbnStringT<char>& text, OrbnStringT<char>& address, U16& port) {
  const std::string s = text.c_str();
  size_t c1 = s.find(',');
  if (c1 == std::string::npos) return false;
  address = s.substr(0, c1).c_str();
  port = static_cast<U16>(strtoul(s.c_str() + c1 + 1, nullptr, 10));
  return true;
}

namespace {
// Cuts the text at its last '#', then keeps what follows the first or last c, trimmed. For "a=b=c
// # d" and '=', FindStr leaves "b=c" and ReverseFindStr leaves "c". text is changed only when the
// result is true.
bool KeepAfter(OrbnStringT<char>& text, char c, bool last) {
  std::string s = text.c_str();
  if (s.empty()) return false;
  size_t hash = s.rfind('#');
  if (hash != std::string::npos) s.resize(hash);
  size_t at = last ? s.rfind(c) : s.find(c);
  if (at == std::string::npos) return false;
  s = s.substr(at + 1);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  text = TrimSpace(s).c_str();
  return true;
}
}  // namespace

bool XmUtility::ReverseFindStr(OrbnStringT<char>& text, char c) { return KeepAfter(text, c, true); }

bool XmUtility::FindStr(OrbnStringT<char>& text, char c) { return KeepAfter(text, c, false); }

// SCSI inquiry and capacity need a utility run through the shell, which this platform
// cannot start.
U32 XmUtility::GetDeviceType(const OrbnStringT<char>&, _SCSI_DEVICE_TYPE&) { return kFailed; }
U32 XmUtility::GetReadCapacity(const OrbnStringT<char>&, U64&) { return kFailed; }
U32 XmUtility::GetVendorID(const OrbnStringT<char>&, OrbnStringT<char>&) { return kFailed; }
U32 XmUtility::GetProductID(const OrbnStringT<char>&, OrbnStringT<char>&) { return kFailed; }
U32 XmUtility::GetProductRevision(const OrbnStringT<char>&, OrbnStringT<char>&) { return kFailed; }

// Has the signature scandir asks of a filter: nonzero keeps the entry, so only the two self and
// parent names are dropped.
int XmUtility::filter_name_list(const struct dirent* entry) {
  return (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) ? 0 : 1;
}

// Halves move away from zero: 2.5 becomes floor(3.0) = 3 and -2.5 becomes ceil(-3.0) = -3.
double XmUtility::round(double x) { return x > 0 ? floor(x + 0.5) : ceil(x - 0.5); }

bool XmUtility::readSymLink(const char* path, char* buf, size_t size) {
  if (path == nullptr || buf == nullptr || size == 0) return false;
  char mapped[4096];
  // readlink is called directly, so the path first has to be translated by zvos_path.
  if (zvos_path(path, mapped, sizeof mapped) != 0) return false;
  // readlink writes no NUL, so one byte is held back and the terminator is added below. A target
  // longer than size - 1 is cut, and the result is still true.
  ssize_t n = readlink(mapped, buf, size - 1);
  if (n < 0) return false;
  buf[n] = '\0';
  return true;
}

bool XmUtility::IsPathFileExists(const char* dir, const char* file) {
  if (dir == nullptr || file == nullptr) return false;
  struct stat st;
  return zvos_stat(JoinPath(dir, file).c_str(), &st) == 0;
}

// Apart from "root" itself, the answer comes from the member list of the group "root". Any lookup
// failure counts as not being a member.
bool XmUtility::IsUserInRootGroup(char* user) {
  if (user == nullptr) return false;
  if (strcmp(user, "root") == 0) return true;
  long suggested = sysconf(_SC_GETGR_R_SIZE_MAX);
  // sysconf gives -1 when it has no suggestion; 1024 is then the starting size, and the loop
  // enlarges it as needed.
  size_t size = suggested > 0 ? static_cast<size_t>(suggested) : 1024;
  std::string buf;
  for (;;) {
    buf.assign(size, '\0');
    struct group grp;
    struct group* result = nullptr;
    int rc = zvos_getgrnam_r("root", &grp, &buf[0], buf.size(), &result);
    // ERANGE means the entry did not fit, so the size is doubled and the lookup repeated; the
    // comparison after doubling stops the loop if size_t wraps around.
    if (rc == ERANGE) {
      size_t doubled = size * 2;
      if (doubled < size) return false;
      size = doubled;
      continue;
    }
    if (rc != 0 || result == nullptr) return false;
    // The member names lie inside buf, which therefore must not be resized before this search
    // ends.
    for (char** m = grp.gr_mem; m && *m; ++m)
      if (strcmp(*m, user) == 0) return true;
    return false;
  }
}

// Builds the interface half of the address from the MAC: ff:fe goes between its third and fourth
// byte, and bit 0x02 of the first byte is set. 00 11 22 33 44 55 gives 0211:22ff:fe33:4455. mac
// must point to six bytes.
void XmUtility::GetIPv6LinkLocalAddress(U8* mac, OrbnStringT<char>& text) {
  text.Format("fe80::%02X%02X:%02Xff:fe%02X:%02X%02X", mac[0] | 0x02, mac[1], mac[2], mac[3],
              mac[4], mac[5]);
}

// Reads port_name for each virtual port in order and stops at the first that cannot be read. Names
// appended before that remain in wwns, so on false it may hold only part of them.
bool XmUtility::ReadPortInfo(std::vector<OrbnStringT<char> > vports, OrbnStringT<char> host,
                             std::vector<HBA_wwn>& wwns) {
  for (const OrbnStringT<char>& v : vports) {
    OrbnStringT<char> dir;
    dir.Format("%s/%s/device/%s/fc_vports/%s", "/sys/class/fc_host", host.c_str(), v.c_str(),
               v.c_str());
    HBA_wwn wwn;
    if (!readWWN(dir, "port_name", wwn)) return false;
    wwns.push_back(wwn);
  }
  return true;
}

// Reads a number and a unit and gives megabits: "16 Gbit" becomes 16000, other units keep the
// number as it is, and "unknown" counts as a valid 0. A line without a blank has no unit and is
// refused.
bool XmUtility::GetSpeed(const OrbnStringT<char>& dir, const char* file, U64& speed) {
  char line[256];
  if (!readLine(dir.c_str(), file, line, sizeof line) || line[0] == '\0') return false;
  if (strncmp(line, "unknown", 7) == 0) {
    speed = 0;
    return true;
  }
  const char* blank = strrchr(line, ' ');
  if (blank == nullptr) return false;
  speed = strtoull(line, nullptr, 10);
  if (strncmp(blank + 1, "Gbit", 4) == 0) speed *= 1000;
  return true;
}
