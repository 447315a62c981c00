// The text type of the class-based layers: std::basic_string plus a few helpers.
// Only OrbnStringT<char> is instantiated.
#ifndef ORBN_STRINGT_H
#define ORBN_STRINGT_H

#include <string>
#include <vector>

template <typename T>
class OrbnStringT : public std::basic_string<T> {
 public:
  typedef std::basic_string<T> Base;
  using Base::operator=;
  using Base::operator+=;

  OrbnStringT() = default;
  OrbnStringT(const T *s) : Base(s ? s : empty_text()) {}
  OrbnStringT(const Base &s) : Base(s) {}
  OrbnStringT(Base &&s) : Base(std::move(s)) {}
  OrbnStringT(const T *s, size_t n) : Base(s, n) {}
  OrbnStringT(size_t n, T c) : Base(n, c) {}
  OrbnStringT(const OrbnStringT &) = default;
  OrbnStringT(OrbnStringT &&) = default;
  ~OrbnStringT() = default;

  OrbnStringT &operator=(const OrbnStringT &) = default;
  OrbnStringT &operator=(OrbnStringT &&) = default;
  OrbnStringT &operator=(const T *s) {
    Base::assign(s ? s : empty_text());
    return *this;
  }
  OrbnStringT &operator=(const unsigned char *s) {
    Base::assign(s ? reinterpret_cast<const T *>(s) : empty_text());
    return *this;
  }

  // Replaces the content with the printf formatting of the arguments, cut at 1024 characters.
  void Format(const char *format, ...) __attribute__((format(printf, 2, 3)));

  OrbnStringT &operator+=(const T *s) {
    if (s) Base::append(s);
    return *this;
  }
  OrbnStringT &operator+=(const OrbnStringT &s) {
    Base::append(s);
    return *this;
  }
  void Append(const T *s) {
    if (s) Base::append(s);
  }
  void Append(const OrbnStringT &s) { Base::append(s); }

  // A form for each kind of right side, so that no comparison needs a conversion to choose
  // between these and the standard string's own.
  bool operator==(const Base &o) const { return Base::size() == o.size() && Base::compare(0, Base::npos, o) == 0; }
  bool operator==(const OrbnStringT &o) const { return *this == static_cast<const Base &>(o); }
  bool operator==(const T *s) const { return Base::compare(s ? s : empty_text()) == 0; }
  bool operator!=(const Base &o) const { return !(*this == o); }
  bool operator!=(const OrbnStringT &o) const { return !(*this == o); }
  bool operator!=(const T *s) const { return !(*this == s); }
  // Byte order of the C-string forms: the key order of maps keyed by this type.
  bool operator<(const OrbnStringT &o) const;
  // strcmp of ASCII-lower-cased copies of both C-string forms.
  int CompareNoCase(const char *s) const;

  // Index of s at or after start, -1 when absent or start is negative.
  int Find(const char *s, int start = 0) const;
  // count characters from start (count < 0: to the end); start beyond the end throws out_of_range.
  OrbnStringT Substr(int start, int count = -1) const;
  // Next token after pos with strtok rules; pos moves past the delimiter that ended it.
  OrbnStringT Tokenize(const char *delims, int &pos) const;

  void Empty() { Base::clear(); }
  // Removes leading and trailing blanks (0x20 only).
  OrbnStringT &Trim();
  void MakeLower();
  // Replaces every from by to; returns the number of replacements.
  int Replace(char from, char to);

 private:
  static const T *empty_text() {
    static const T z[1] = {T()};
    return z;
  }
};

typedef std::vector<OrbnStringT<char> > OrbnStringArray;

extern template class OrbnStringT<char>;

#endif
