/*
 * Implements the formatting, comparing, searching and editing helpers of the string class on top
 * of the standard string. Searches report a missing text as -1 instead of npos, and case changes
 * touch ASCII letters only, whatever the locale.
 */
#include "OrbnStringT.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
}  // namespace

template <typename T>
void OrbnStringT<T>::Format(const char *format, ...) {
  // A fixed stack buffer: no allocation for the formatting itself.
  char buf[1025];
  buf[0] = '\0';
  if (format) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
  }
  // Assigned only after formatting, so an argument may point into this string's own text.
  Base::assign(buf);
}

template <typename T>
bool OrbnStringT<T>::operator<(const OrbnStringT &o) const {
  return strcmp(this->c_str(), o.c_str()) < 0;
}

template <typename T>
int OrbnStringT<T>::CompareNoCase(const char *s) const {
  std::string a(this->c_str());
  std::string b(s ? s : "");
  for (char &c : a) c = ascii_lower(c);
  for (char &c : b) c = ascii_lower(c);
  return strcmp(a.c_str(), b.c_str());
}

template <typename T>
int OrbnStringT<T>::Find(const char *s, int start) const {
  if (start < 0) return -1;
  size_t at = Base::find(s ? s : "", size_t(start));
  return at == Base::npos ? -1 : int(at);
}

template <typename T>
OrbnStringT<T> OrbnStringT<T>::Substr(int start, int count) const {
  // A negative start becomes a huge index, so substr raises out_of_range as for one past the end.
  return OrbnStringT(Base::substr(size_t(start), count < 0 ? Base::npos : size_t(count)));
}

template <typename T>
OrbnStringT<T> OrbnStringT<T>::Tokenize(const char *delims, int &pos) const {
  if (pos >= int(Base::size())) return OrbnStringT();
  std::string rest = Base::substr(size_t(pos));  // throws for a negative pos
  const char *d = delims ? delims : "";
  const char *p = rest.c_str();
  p += strspn(p, d);
  size_t len = strcspn(p, d);
  // Only delimiters were left; pos stays as it was.
  if (len == 0) return OrbnStringT();
  OrbnStringT token(p, len);
  // The skipped characters are delimiters and the token holds none, so the first match from pos is
  // the token itself. With "a,,b" and ",", pos goes from 0 to 2 for "a", then to 5 for "b", and
  // the next call returns an empty string.
  int at = Find(token.c_str(), pos);
  pos = at + int(len) + 1;
  return token;
}

template <typename T>
OrbnStringT<T> &OrbnStringT<T>::Trim() {
  if (Base::empty()) return *this;
  size_t first = Base::find_first_not_of(' ');
  // Nothing but blanks.
  if (first == Base::npos) {
    Base::clear();
    return *this;
  }
  size_t last = Base::find_last_not_of(' ');
  // For "  ab " first is 2 and last is 3, so two characters are kept.
  Base::assign(Base::substr(first, last - first + 1));
  return *this;
}

template <typename T>
void OrbnStringT<T>::MakeLower() {
  for (T &c : *this) c = ascii_lower(c);
}

template <typename T>
int OrbnStringT<T>::Replace(char from, char to) {
  int n = 0;
  for (T &c : *this) {
    if (c == from) {
      c = to;
      ++n;
    }
  }
  return n;
}

// The header declares this instantiation extern, so the member bodies above are emitted here for
// other sources to link against.
template class OrbnStringT<char>;
