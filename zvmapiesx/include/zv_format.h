// Number formatting for hot paths: the bytes "%0Nx" and "%d" write, without a format
// interpreter. The caller keeps room: at most 8 digits and 11 characters.
#pragma once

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

// Signed decimal of `v`; returns the end.
inline char *putInt(char *p, int v) {
  unsigned u = static_cast<unsigned>(v);
  if (v < 0) {
    *p++ = '-';
    u = 0u - u;
  }
  char tmp[10];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + u % 10u);
    u /= 10u;
  } while (u != 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
}

}  // namespace zvfmt
