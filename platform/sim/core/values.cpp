// Small value parsers shared by the description, the drivers and the tools.
#include <ctype.h>
#include <stdio.h>
#include <stdint.h>

#include <algorithm>

#include "zvsim/host.h"

#include "core/internal.h"

namespace zvsim {

// Forwards to the view form below, so a string and a view accept the same texts and fail the same
// way.
bool parseNumber(const std::string &s, uint64_t *out) { return parseNumberView(s, out); }

// Fixed width: "dddd:bb:dd.f" when `fn` is given, "dddd:bb:dd" when it is null. The size test
// stands first in the condition because the indexes after it rely on it.
bool parsePlainPci(std::string_view s, unsigned *domain, unsigned *bus, unsigned *dev, unsigned *fn) {
  if (s.size() != (fn ? 12u : 10u) || s[4] != ':' || s[7] != ':' || (fn && s[10] != '.')) return false;
  auto hexAt = [&](size_t at, size_t n, unsigned *out) {
    unsigned v = 0;
    for (size_t i = at; i < at + n; ++i) {
      const char c = s[i];
      unsigned d;
      if (c >= '0' && c <= '9') d = (unsigned)(c - '0');
      else if (c >= 'a' && c <= 'f') d = (unsigned)(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') d = (unsigned)(c - 'A' + 10);
      else return false;
      v = v * 16 + d;
    }
    *out = v;
    return true;
  };
  unsigned d, b, v, f = 0;
  // Digits go to locals first, so the outputs change only when the whole text is good.
  // "0000:3b:00.1" gives 0, 0x3b, 0 and 1.
  if (!hexAt(0, 4, &d) || !hexAt(5, 2, &b) || !hexAt(8, 2, &v) || (fn && !hexAt(11, 1, &f))) return false;
  *domain = d, *bus = b, *dev = v;
  if (fn) *fn = f;
  return true;
}

// Decimal or 0x digits, then at most one K or M: "0x10" gives 16, "4k" gives 4096. Signs, blanks
// and empty text fail, leaving `out` alone.
bool parseNumberView(std::string_view s, uint64_t *out) {
  if (s.empty()) return false;
  size_t i = 0;
  uint64_t v = 0;
  bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (hex) {
    i = 2;
    size_t start = i;
    for (; i < s.size() && isxdigit((unsigned char)s[i]); ++i) {
      // A bit set in the top four would be lost by the multiplication; leading zeros cost nothing.
      if (v >> 60) return false;
      v = v * 16 + (isdigit((unsigned char)s[i]) ? s[i] - '0' : (tolower(s[i]) - 'a' + 10));
    }
    if (i == start) return false;
  } else {
    size_t start = i;
    for (; i < s.size() && isdigit((unsigned char)s[i]); ++i) {
      uint64_t n = v * 10 + (s[i] - '0');
      // A wrapped n is too small for its tenth to be v: 18446744073709551616 wraps to 0 at its
      // last digit and fails.
      if (n / 10 != v) return false;
      v = n;
    }
    if (i == start) return false;
  }
  if (i < s.size()) {
    uint64_t mul;
    if (s[i] == 'K' || s[i] == 'k') mul = 1024;
    else if (s[i] == 'M' || s[i] == 'm') mul = 1024 * 1024;
    else return false;
    if (i + 1 != s.size()) return false;
    // Dividing the limit keeps the test itself from wrapping.
    if (v > (UINT64_MAX / mul)) return false;
    v *= mul;
  }
  *out = v;
  return true;
}

// Takes 17 characters with colons or 12 bare digits. A null `out` just checks the text.
bool parseMac(const std::string &s, std::array<uint8_t, 6> *out) {
  std::string hex;
  if (s.size() == 17) {
    for (size_t i = 0; i < 17; ++i) {
      if (i % 3 == 2) {
        if (s[i] != ':') return false;
      } else {
        hex += s[i];
      }
    }
  } else if (s.size() == 12) {
    hex = s;
  } else {
    return false;
  }
  std::array<uint8_t, 6> m{};
  for (size_t i = 0; i < 12; ++i) {
    char c = hex[i];
    if (!isxdigit((unsigned char)c)) return false;
    int d = isdigit((unsigned char)c) ? c - '0' : tolower(c) - 'a' + 10;
    m[i / 2] = (uint8_t)((m[i / 2] << 4) | d);
  }
  if (out) *out = m;
  return true;
}

// Writes no terminating null and returns the place after the last digit. `min` pads with zeros, up
// to 16 digits: 5 with min 2 gives "05".
char *putHexDigits(char *w, uint64_t v, unsigned min) {
  unsigned n = 1;
  while (n < 16 && v >> (4 * n)) ++n;
  n = std::max(n, std::min(min, 16u));
  for (unsigned i = n; i-- > 0; v >>= 4) w[i] = "0123456789abcdef"[v & 15];
  return w + n;
}

// A byte needs at most two digits, so the six fill `b` exactly.
std::string macText(const std::array<uint8_t, 6> &m) {
  char b[12];
  char *w = b;
  for (uint8_t x : m) w = putHexDigits(w, x, 2);
  return std::string(b, sizeof b);
}

static std::vector<std::string> splitBlanks(const std::string &s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isspace((unsigned char)s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !isspace((unsigned char)s[j])) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Two words mean full duplex: "up 1000" reads as "up 1000 full".
bool parseLink(const std::string &s, Link *out) {
  // At most three words; read often (every link query), so without making them.
  std::string_view w[3];
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    while (i < s.size() && isspace((unsigned char)s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !isspace((unsigned char)s[j])) ++j;
    if (j > i) {
      // A fourth word must fail here, before it is written past the end of `w`.
      if (n == 3) return false;
      w[n++] = std::string_view(s).substr(i, j - i);
    }
    i = j;
  }
  Link l;
  if (n == 1 && w[0] == "down") {
    l = Link::down();
  } else if ((n == 2 || n == 3) && w[0] == "up") {
    uint64_t sp;
    // The upper bound also keeps the cast to 32 bits lossless.
    if (!parseNumberView(w[1], &sp) || sp == 0 || sp > 1000000) return false;
    l = Link::up((uint32_t)sp, true);
    if (n == 3) {
      if (w[2] == "half") l.full = false;
      else if (w[2] != "full") return false;
    }
  } else {
    return false;
  }
  if (out) *out = l;
  return true;
}

std::string Link::text() const {
  if (!isUp) return "down";
  return "up " + std::to_string(speed) + (full ? " full" : " half");
}

// Splits at the first '=': "a=b=c" gives "a" and "b=c". A bare word gets an empty value.
Fields parseWords(const std::string &s) {
  Fields f;
  for (const auto &w : splitBlanks(s)) {
    size_t eq = w.find('=');
    if (eq == std::string::npos) f.emplace_back(w, "");
    else f.emplace_back(w.substr(0, eq), w.substr(eq + 1));
  }
  return f;
}

// An empty value loses its '=', and blanks within a value are not quoted, so parseWords() would
// split there.
std::string wordsText(const Fields &f) {
  std::string out;
  for (const auto &kv : f) {
    if (!out.empty()) out += ' ';
    out += kv.first;
    if (!kv.second.empty()) out += "=" + kv.second;
  }
  return out;
}

// Splits at the last '=', so the name may hold one: "a=b=5" gives "a=b" and 5.
bool parseNamedValue(const std::string &s, std::string *name, uint64_t *value) {
  size_t eq = s.rfind('=');
  if (eq == std::string::npos || eq == 0) return false;
  uint64_t v;
  if (!parseNumber(s.substr(eq + 1), &v)) return false;
  if (name) *name = s.substr(0, eq);
  if (value) *value = v;
  return true;
}

std::string hexText(uint64_t v) {
  char b[24];
  snprintf(b, sizeof b, "0x%llx", (unsigned long long)v);
  return b;
}

}  // namespace zvsim
