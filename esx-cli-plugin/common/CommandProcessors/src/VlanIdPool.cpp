/*
 * Converts a function's VLAN-id pool between its bitmap and its range text, and counts the ids a
 * text names. Both text readers share ReadValue and ReadEnd, which consume one token and leave the
 * position on the character that ended it. Numbers saturate while they are read, so a long run of
 * digits is refused as out of range and cannot wrap into a valid id.
 */
#include "VlanIdPool.h"

#include <string.h>

namespace {

const unsigned kTooLarge = 4095;  // every value above 4094 reads as this, whatever its length

bool Ends(char c) { return c == 0 || c == ' ' || c == ','; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
unsigned Push(unsigned value, char digit) {
  // With the cap, the largest intermediate is 4095 * 10 + 9 = 40959, so the multiplication cannot
  // overflow however many digits follow.
  const unsigned v = value * 10 + static_cast<unsigned>(digit - '0');
  return v > kTooLarge ? kTooLarge : v;
}

// Id 10 is bit 2 of byte 1. The caller must keep id below 4096, the end of the 512 bytes.
void Set(unsigned char* bitmap, unsigned id) { bitmap[id >> 3] |= static_cast<unsigned char>(1u << (id & 7)); }

// A value token from p: up to NUL, space, comma or minus sign; its digits count, other
// characters are passed over.
const char* ReadValue(const char* p, unsigned& value, bool& hasDigit) {
  value = 0;
  hasDigit = false;
  for (; !Ends(*p) && *p != '-'; ++p)
    if (IsDigit(*p)) value = Push(value, *p), hasDigit = true;
  return p;
}

// A range end from p, just after its minus sign: digits up to NUL, space or comma. False
// (p at the offending character) when it holds a non-digit.
bool ReadEnd(const char*& p, unsigned& end) {
  end = 0;
  for (; !Ends(*p); ++p) {
    if (!IsDigit(*p)) return false;
    end = Push(end, *p);
  }
  return true;
}

}  // namespace

int intlen(int n) { return n > 999 ? 4 : n > 99 ? 3 : n > 9 ? 2 : 1; }

void reverse(char* s) {
  size_t n = strlen(s);
  for (size_t i = 0; n > 1 && i < n / 2; ++i) {
    const char c = s[i];
    s[i] = s[n - 1 - i];
    s[n - 1 - i] = c;
  }
}

void myitoa(int n, char* buf) {
  long v = n;
  const bool negative = v < 0;
  if (negative) v = -v;
  size_t i = 0;
  do {
    buf[i++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) buf[i++] = '-';
  buf[i] = 0;
  // The digits were produced lowest first: 120 is stored as "021" and turned round here. The
  // terminator is needed only for this call, and the comma then overwrites it.
  reverse(buf);
  buf[i] = ',';
}

void VlanBmapToAscii(unsigned char* bitmap, unsigned char* text) {
  char* out = reinterpret_cast<char*>(text);
  // 5000 lies beyond every id, so the first one found cannot look like the continuation of a run.
  // A runEnd of 0 means no open run, as a run ends at 1 or higher.
  int last = 5000, runEnd = 0;
  auto closeRun = [&]() {
    if (runEnd == 0) return;
    // Turns the comma after the run's first id into a minus sign. For ids 2, 3, 4 and 9 the text
    // grows from "2," to "2-4," and then "2-4,9,".
    out[-1] = '-';
    myitoa(runEnd, out);
    out += intlen(runEnd) + 1;
    runEnd = 0;
  };
  for (int k = 0; k < 512; ++k) {
    if (bitmap[k] == 0) continue;
    for (int b = 0; b < 8; ++b) {
      if ((bitmap[k] & (1 << b)) == 0) continue;
      const int id = 8 * k + b;
      if (id == last + 1) {
        runEnd = last = id;
        continue;
      }
      closeRun();
      myitoa(id, out);
      out += intlen(id) + 1;
      last = id;
    }
  }
  closeRun();
  *out = 0;
}

int AsciiToVlanBmap(unsigned char* bitmap, unsigned char* text) {
  memset(bitmap, 0, 512);
  const char* p = reinterpret_cast<const char*>(text);
  while (*p) {
    if (*p == ',' || *p == ' ') {
      ++p;
      continue;
    }
    unsigned value = 0;
    bool hasDigit;
    if (*p != '-') p = ReadValue(p, value, hasDigit);
    if (value > 4094) return 6;
    // Id 0 is accepted but sets no bit.
    if (value != 0) Set(bitmap, value);
    if (*p != '-') continue;
    ++p;
    unsigned end;
    if (Ends(*p)) continue;
    if (!ReadEnd(p, end) || end > 4094) return 6;
    // The start was set above, so "2-4" adds 3 and 4 here. An end at or below the start adds
    // nothing.
    for (unsigned id = value + 1; id <= end; ++id) Set(bitmap, id);
  }
  return 0;
}

int GetAsciiBitsCount(unsigned char* text, unsigned short vlanId) {
  int count = 0;
  bool met = false;
  const char* p = reinterpret_cast<const char*>(text);
  while (*p) {
    if (*p == ',' || *p == ' ' || *p == '-') {
      ++p;
      continue;
    }
    unsigned value;
    bool hasDigit;
    p = ReadValue(p, value, hasDigit);
    if (hasDigit && (value == 0 || value > 4094)) return -1;
    ++count;
    if (value == vlanId) met = true;
    if (*p != '-') continue;
    ++p;
    unsigned end;
    if (Ends(*p)) continue;
    if (!ReadEnd(p, end)) return count;
    if (end > 4094) return -1;
    for (unsigned id = value + 1; id <= end; ++id, ++count)
      if (id == vlanId) met = true;
  }
  // For "2-4,9," the count is 4; a vlanId of 3 keeps it at 4, and a vlanId of 7 makes it 5.
  return vlanId == 0 || met ? count : count + 1;
}
