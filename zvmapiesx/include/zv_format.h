// Number formatting for hot paths: the bytes "%0Nx", "%d", "%u" and "%02X" write, without a
// format interpreter. The caller keeps room: at most 8 digits and 11 characters (20 for
// putULong, 13 for putMac).
#pragma once

#include <string>

namespace zvfmt {

// Lower-case hexadecimal of `v`, at least `width` digits, zero-padded; returns the end.
inline char *putHex(char *p, unsigned v, int width) {
  static const char kDigits[] = "0123456789abcdef";
  char tmp[8];
  int n = 0;
  do {
    tmp[n++] = kDigits[v & 15u];
    v >>= 4;
  } while (v != 0);
  for (int i = n; i < width; ++i) *p++ = '0';
  while (n > 0) *p++ = tmp[--n];
  return p;
}

// Unsigned decimal of `v` ("%u", "%lu"); returns the end.
inline char *putULong(char *p, unsigned long v) {
  char tmp[20];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10u);
    v /= 10u;
  } while (v != 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
}

// Signed decimal of `v`; returns the end.
inline char *putInt(char *p, int v) {
  unsigned u = static_cast<unsigned>(v);
  if (v < 0) {
    *p++ = '-';
    u = 0u - u;
  }
  return putULong(p, u);
}

// Unsigned decimal of `v` appended to a text ("%u", "%lu").
inline void appendULong(std::string &s, unsigned long v) {
  char t[20];
  s.append(t, static_cast<size_t>(putULong(t, v) - t));
}

// Six bytes as twelve upper-case hexadecimal digits and a terminating NUL: what
// "%02X%02X%02X%02X%02X%02X" writes into room of 13 or more.
inline void putMac(char *out, const unsigned char *m) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < 6; ++i) {
    *out++ = kDigits[m[i] >> 4];
    *out++ = kDigits[m[i] & 15u];
  }
  *out = '\0';
}

}  // namespace zvfmt
