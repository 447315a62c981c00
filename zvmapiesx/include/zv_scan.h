// A cursor that reads numbers, words and separators the way sscanf's "%x", "%u", "%d",
// "%s" and a literal character read them, without the cost of a format interpreter on
// every line of a host table. It accepts and rejects exactly what sscanf would: leading
// white space skipped, an optional sign, an optional 0x for hexadecimal, at most N
// characters when a width is given, unsigned values that overflow saturate and negative
// ones wrap, signed ones saturate at the limits of a long.
#pragma once

#include <climits>
#include <cstddef>

namespace zvscan {

class ScanCursor {
 public:
  explicit ScanCursor(const char *text) : p_(text) {}

  // One "%x"-style field (width 0: no limit). False once a field has failed; the later
  // fields then fail too, as sscanf stops at its first failure.
  bool hex(unsigned long *out, int width = 0) { return unsignedField(16, width, out); }

  // One "%u"-style field.
  bool dec(unsigned long *out, int width = 0) { return unsignedField(10, width, out); }

  // One "%d"-style field, as wide as a long; the caller narrows it as sscanf would.
  bool sdec(long *out, int width = 0) {
    bool negative = false, overflow = false;
    unsigned long mag = 0;
    if (!digits(10, width, &negative, &mag, &overflow)) return false;
    const unsigned long lim = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
    if (overflow || mag > lim)
      *out = negative ? LONG_MIN : LONG_MAX;
    else
      *out = negative ? static_cast<long>(0UL - mag) : static_cast<long>(mag);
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

  // A literal separator of the format: the very next character, no space skipped.
  bool lit(char c) {
    if (failed_) return false;
    if (*p_ == c) {
      ++p_;
      return true;
    }
    if (*p_ == '\0') ended_ = true;
    return fail();
  }

  // Where the next field would start: what "%n" would count from the text's start.
  const char *pos() const { return p_; }

  // What sscanf would return: the fields read, or -1 when the text ended before the first.
  int count() const { return done_ == 0 && ended_ ? -1 : done_; }

 private:
  static bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static int digit(char c, int base) {
    // The value of every character as a digit of base 16 (0x7f: none), one load a character.
    static constexpr struct Values {
      unsigned char v[256];
      constexpr Values() : v() {
        for (int i = 0; i < 256; ++i) v[i] = 0x7f;
        for (int i = 0; i < 10; ++i) v['0' + i] = static_cast<unsigned char>(i);
        for (int i = 0; i < 6; ++i) {
          v['a' + i] = static_cast<unsigned char>(10 + i);
          v['A' + i] = static_cast<unsigned char>(10 + i);
        }
      }
    } kValues{};
    const int d = kValues.v[static_cast<unsigned char>(c)];
    return d < base ? d : -1;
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

  bool unsignedField(int base, int width, unsigned long *out) {
    bool negative = false, overflow = false;
    unsigned long v = 0;
    if (!digits(base, width, &negative, &v, &overflow)) return false;
    if (overflow)
      v = ULONG_MAX;
    else if (negative)
      v = 0UL - v;
    *out = v;
    return true;
  }

  // The sign and the magnitude of one field; counts the field when it holds a digit.
  bool digits(int base, int width, bool *negative, unsigned long *mag, bool *overflow) {
    if (!skipToField()) return false;
    const char *p = p_;
    int left = width > 0 ? width : -1;
    bool any = false;
    if (*p == '-' || *p == '+') {
      *negative = *p == '-';
      ++p;
      if (left > 0) --left;
    }
    if (base == 16 && left != 0 && *p == '0') {
      any = true;
      ++p;
      if (left > 0) --left;
      if (left != 0 && (*p == 'x' || *p == 'X')) {
        ++p;
        if (left > 0) --left;
      }
    }
    const unsigned long ub = static_cast<unsigned long>(base);
    // v * ub + d passes ULONG_MAX exactly when v > (ULONG_MAX - d) / ub: told without a
    // division per digit.
    const unsigned long cutoff = ULONG_MAX / ub, cutlim = ULONG_MAX % ub;
    unsigned long v = 0;
    while (left != 0) {
      int d = digit(*p, base);
      if (d < 0) break;
      const unsigned long ud = static_cast<unsigned long>(d);
      if (v > cutoff || (v == cutoff && ud > cutlim)) *overflow = true;
      v = v * ub + static_cast<unsigned long>(d);
      any = true;
      ++p;
      if (left > 0) --left;
    }
    if (!any) return fail();
    p_ = p;
    *mag = v;
    ++done_;
    return true;
  }

  const char *p_;
  int done_ = 0;
  bool failed_ = false;
  bool ended_ = false;
};

}  // namespace zvscan
