// A cursor that reads hexadecimal fields and words the way sscanf's "%x", "%Nx" and "%s"
// read them, without the cost of a format interpreter on every line of a host table.
// It accepts and rejects exactly what sscanf would: leading white space skipped, an
// optional sign, an optional 0x, at most N characters when a width is given, values that
// overflow saturate, and a negative value wraps.
#pragma once

#include <climits>
#include <cstddef>

namespace zvscan {

class HexCursor {
 public:
  explicit HexCursor(const char *text) : p_(text) {}

  // One "%x"-style field (width 0: no limit). False once a field has failed; the later
  // fields then fail too, as sscanf stops at its first failure.
  bool hex(unsigned long *out, int width = 0) {
    if (!skipToField()) return false;
    const char *p = p_;
    int left = width > 0 ? width : -1;
    bool negative = false;
    bool any = false;
    if (*p == '-' || *p == '+') {
      negative = *p == '-';
      ++p;
      if (left > 0) --left;
    }
    if (left != 0 && *p == '0') {
      any = true;
      ++p;
      if (left > 0) --left;
      if (left != 0 && (*p == 'x' || *p == 'X')) {
        ++p;
        if (left > 0) --left;
      }
    }
    unsigned long v = 0;
    bool overflow = false;
    while (left != 0) {
      int d = digit(*p);
      if (d < 0) break;
      if (v > (ULONG_MAX >> 4)) overflow = true;
      v = (v << 4) | static_cast<unsigned long>(d);
      any = true;
      ++p;
      if (left > 0) --left;
    }
    if (!any) return fail();
    p_ = p;
    if (overflow)
      v = ULONG_MAX;
    else if (negative)
      v = 0UL - v;
    *out = v;
    ++done_;
    return true;
  }

  // One "%s"-style word: its start and length, not copied.
  bool word(const char **start, size_t *len) {
    if (!skipToField()) return false;
    const char *p = p_;
    while (*p != '\0' && !space(*p)) ++p;
    *start = p_;
    *len = static_cast<size_t>(p - p_);
    p_ = p;
    ++done_;
    return true;
  }

  // What sscanf would return: the fields read, or -1 when the text ended before the first.
  int count() const { return done_ == 0 && ended_ ? -1 : done_; }

 private:
  static bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool fail() {
    failed_ = true;
    return false;
  }
  bool skipToField() {
    if (failed_) return false;
    while (space(*p_)) ++p_;
    if (*p_ == '\0') {
      ended_ = true;
      return fail();
    }
    return true;
  }

  const char *p_;
  int done_ = 0;
  bool failed_ = false;
  bool ended_ = false;
};

}  // namespace zvscan
