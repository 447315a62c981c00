// Host descriptions: sections, the text parser, the canonical printer, the C++ builder and
// the checks of values and references.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/internal.h"
#include "core/schema.h"
#include "zvsim/fault.h"
#include "zvsim/host.h"
#include "zvsim/host_spec.h"

namespace zvsim {

// ---------------------------------------------------------------- errors, sections

// Line 0: the file as a whole (it cannot be read or written).
LoadError::LoadError(const std::string &file, int line, const std::string &msg)
    : std::runtime_error(line > 0 ? file + ":" + std::to_string(line) + ": " + msg : file + ": " + msg),
      file_(file),
      line_(line) {}
// Takes the message as it stands, for builder errors, which have no file or line to put in front.
LoadError::LoadError(const std::string &whole) : std::runtime_error(whole) {}

// Whether a key is `key`: its length and first byte before a compare of the rest (most keys of
// a section differ there).
static inline bool sameKey(const std::string &k, std::string_view key) {
  // The empty test comes before key[0], which must not be read on an empty view.
  return k.size() == key.size() && (key.empty() || (k[0] == key[0] && memcmp(k.data(), key.data(), key.size()) == 0));
}

// The first match wins. The pointer leads into keys, so adding or erasing a key may invalidate it.
const std::string *Section::value(std::string_view key) const {
  for (const auto &kv : keys)
    if (sameKey(kv.first, key)) return &kv.second;
  return nullptr;
}

bool Section::has(std::string_view key) const { return value(key) != nullptr; }

// The default stands in for an absent key only; a key present with an empty value yields that
// empty value.
std::string Section::get(std::string_view key, std::string_view def) const {
  const std::string *v = value(key);
  return v ? *v : std::string(def);
}

std::vector<std::string> Section::all(const std::string &key) const {
  std::vector<std::string> v;
  for (const auto &kv : keys)
    if (sameKey(kv.first, key)) v.push_back(kv.second);
  return v;
}

// An unknown kind or key counts as no list, so Section::set replaces its value instead of adding
// another.
static bool isListKey(const std::string &kind, const std::string &key) {
  const KindDef *k = findKind(kind);
  const KeyDef *d = k ? findKey(*k, key) : nullptr;
  return d && d->list;
}

// A list key gains one more entry per call, even for an equal value. Another key is overwritten
// where it stands, so repeated calls leave one entry and keep its position.
void Section::set(const std::string &key, const std::string &value) {
  if (!isListKey(kind, key)) {
    for (auto &kv : keys)
      if (kv.first == key) {
        kv.second = value;
        return;
      }
  }
  keys.emplace_back(key, value);
}

// Takes out every entry of the key, which for a list key means the whole list.
void Section::erase(const std::string &key) {
  keys.erase(std::remove_if(keys.begin(), keys.end(), [&](const auto &kv) { return kv.first == key; }), keys.end());
}

// Besides being printed, this text is the identity by which parseSections detects duplicate
// sections.
std::string Section::header() const { return name.empty() ? "[" + kind + "]" : "[" + kind + " " + name + "]"; }

// ---------------------------------------------------------------- quoting

std::string quoteValue(const std::string &v) {
  // Empty is tested first because front() and back() need a character. Blanks at the ends need
  // quotes since the parser trims them, and a leading quote since unquote would take it as an
  // opening one.
  bool need = v.empty() || isspace((unsigned char)v.front()) || isspace((unsigned char)v.back()) || v.front() == '"';
  for (char c : v)
    if (c == '\n' || c == '\t' || c == '\\' || c == '"' || c == '\r') need = true;
  if (!need) return v;
  // The escapes here are the ones unquote reverses: a"b is written as "a\"b".
  std::string o = "\"";
  for (char c : v) {
    if (c == '"') o += "\\\"";
    else if (c == '\\') o += "\\\\";
    else if (c == '\t') o += "\\t";
    else if (c == '\n') o += "\\n";
    else o += c;
  }
  return o + "\"";
}

// ---------------------------------------------------------------- parser

namespace {

// The casts matter: isspace is undefined for negative values, which UTF-8 bytes become where char
// is signed.
std::string trim(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && isspace((unsigned char)s[a])) ++a;
  while (b > a && isspace((unsigned char)s[b - 1])) --b;
  return s.substr(a, b - a);
}

// A logical line after continuations are joined; the number is that of its first physical line,
// for error messages.
struct RawLine {
  std::string text;
  int line;
};

// Same bounds as trim but without a copy; the result points into the caller's text, which must
// outlive it.
std::string_view trimView(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && isspace((unsigned char)s[a])) ++a;
  while (b > a && isspace((unsigned char)s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::vector<RawLine> joinLines(const std::string &text) {
  std::vector<RawLine> out;
  int n = 0;
  std::string acc;
  int start = 0;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string_view l(text.data() + at, end - at);
    at = nl == std::string::npos ? text.size() : nl + 1;
    ++n;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    // An empty acc means that no continued text is pending, so a new logical line starts here.
    if (acc.empty()) start = n;
    // A trailing backslash continues the line (comments never continue).
    std::string_view tt = trimView(l);
    // Within a continuation, a line that begins with # or ; is part of the value, hence the test
    // of acc.
    bool comment = !tt.empty() && (tt[0] == '#' || tt[0] == ';') && acc.empty();
    if (!comment && !tt.empty() && tt.back() == '\\') {
      // Cuts at the backslash itself, dropping blanks after it but keeping those before it.
      acc.append(l.substr(0, l.find_last_of('\\')));
      continue;
    }
    acc.append(l);
    out.push_back({std::move(acc), start});
    // A moved-from string has unspecified content; the tests of acc.empty() above need it truly
    // empty.
    acc.clear();
  }
  // Text that ends in a continuation still yields what was collected.
  if (!acc.empty()) out.push_back({acc, start});
  return out;
}

// Undoes quoteValue. A value without a leading quote is returned untouched, backslashes included.
// The caller trims first, so a quote can be expected at index 0.
std::string unquote(const std::string &v, const std::string &file, int line) {
  if (v.empty() || v[0] != '"') return v;
  std::string o;
  size_t i = 1;
  for (; i < v.size(); ++i) {
    char c = v[i];
    if (c == '"') break;
    if (c == '\\') {
      // Steps onto the escaped character, so that \" does not end the value.
      if (++i >= v.size()) throw LoadError(file, line, "unterminated quoted value");
      char e = v[i];
      if (e == '"' || e == '\\') o += e;
      else if (e == 't') o += '\t';
      else if (e == 'n') o += '\n';
      else throw LoadError(file, line, std::string("bad escape \\") + e + " in quoted value");
    } else {
      o += c;
    }
  }
  // The loop leaves i on the closing quote, or at the size if there was none: for "abc without its
  // end, i reaches 4.
  if (i >= v.size()) throw LoadError(file, line, "unterminated quoted value");
  // Blanks may follow the closing quote, but "a" b is refused.
  if (!trim(v.substr(i + 1)).empty()) throw LoadError(file, line, "text after the closing quote");
  return o;
}

// A description is text: every line UTF-8, without control bytes other than tab, and of a
// length a reader of its messages can take.
constexpr size_t kMaxLine = 4096;
// Runs on the raw text before lines are joined, so its line numbers are physical ones and the
// length limit applies to each physical line, not to a joined one.
void checkText(const std::string &text, const std::string &file) {
  int line = 1;
  size_t len = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c == '\n') {
      ++line;
      len = 0;
      continue;
    }
    // Counts characters, not bytes: the continuation bytes of a sequence are skipped below and
    // never reach this line.
    if (++len > kMaxLine) throw LoadError(file, line, "line longer than " + std::to_string(kMaxLine) + " characters");
    // A carriage return passes just before a newline or at the end of the text; elsewhere it falls
    // to the control byte check.
    if (c == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) continue;
    if (c < 0x20 && c != '\t') throw LoadError(file, line, "control or binary bytes in the text");
    if (c == 0x7F) throw LoadError(file, line, "control or binary bytes in the text");
    if (c < 0x80) continue;
    // A UTF-8 sequence: a lead byte and its continuation bytes, the shortest form only.
    size_t n = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    // A stray continuation byte, 0xC0 or 0xC1 has n = 0 and fails. The size test keeps the reads
    // below inside the text.
    bool ok = n > 0 && i + n < text.size();
    for (size_t k = 1; ok && k <= n; ++k) ok = ((unsigned char)text[i + k] & 0xC0) == 0x80;
    // The second byte has a narrower range after some leads. E0 and F0 set a minimum against
    // overlong forms, F4 a maximum to stay within U+10FFFF, and ED a maximum to keep out
    // surrogates. So E0 80 80, a long form of U+0000, fails here.
    if (ok && c == 0xE0) ok = (unsigned char)text[i + 1] >= 0xA0;
    if (ok && c == 0xF0) ok = (unsigned char)text[i + 1] >= 0x90;
    if (ok && c == 0xF4) ok = (unsigned char)text[i + 1] < 0x90;
    if (ok && c == 0xED) ok = (unsigned char)text[i + 1] < 0xA0;
    if (!ok) throw LoadError(file, line, "not UTF-8 text");
    // Skips the continuation bytes; the loop's own step then passes the lead byte.
    i += n;
  }
}

// Turns text into sections in the order written, throwing LoadError at the first bad line. A
// header opens a section and the key lines after it attach to it. The keys base and remove are
// kept as plain entries for loadText to act on.
std::vector<Section> parseSections(const std::string &text, const std::string &file) {
  checkText(text, file);
  std::vector<Section> secs;
  std::set<std::string> seen;
  // Points into secs, where push_back may move the elements, so it is taken again after each new
  // section.
  Section *cur = nullptr;
  const KindDef *curKind = nullptr;
  for (const RawLine &rl : joinLines(text)) {
    std::string t = trim(rl.text);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    if (t[0] == '[') {
      // A lone "[" is refused here too, so the size is at least 2 and the subtraction below cannot
      // wrap.
      if (t.back() != ']') throw LoadError(file, rl.line, "bad section header '" + t + "'");
      std::string in = trim(t.substr(1, t.size() - 2));
      // The kind ends at the first blank; the rest, trimmed, is the name and may itself contain
      // blanks.
      size_t sp = in.find_first_of(" \t");
      std::string kind = sp == std::string::npos ? in : in.substr(0, sp);
      std::string name = sp == std::string::npos ? "" : trim(in.substr(sp));
      const KindDef *k = findKind(kind);
      if (!k) throw LoadError(file, rl.line, "unknown section kind '" + kind + "'");
      if (k->named && name.empty()) throw LoadError(file, rl.line, "[" + kind + "] needs a name");
      if (!k->named && !name.empty()) throw LoadError(file, rl.line, "[" + kind + "] takes no name");
      Section s;
      s.kind = kind;
      s.name = name;
      if (kind == "function")  // PCI addresses compare without regard to case
        for (auto &c : s.name) c = (char)tolower((unsigned char)c);
      s.file = file;
      s.line = rl.line;
      // Comes after the lowering of function names, so two spellings of one PCI address count as
      // duplicates.
      if (!seen.insert(s.header()).second) throw LoadError(file, rl.line, "duplicate section " + s.header());
      secs.push_back(std::move(s));
      cur = &secs.back();
      curKind = k;
      continue;
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos) throw LoadError(file, rl.line, "expected 'key = value' or a section header");
    if (!cur) throw LoadError(file, rl.line, "key outside any section");
    // The split is at the first '=', so "reg = 0x10=0x1" keeps "0x10=0x1" as its value.
    std::string key = trim(t.substr(0, eq));
    std::string value = unquote(trim(t.substr(eq + 1)), file, rl.line);
    const KeyDef *d = findKey(*curKind, key);
    // These keys steer how descriptions are combined and skip the schema's value check; base has
    // this role in [host] alone.
    bool meta = key == "remove" || (key == "base" && cur->kind == "host");
    if (!d && !meta) throw LoadError(file, rl.line, cur->header() + ": unknown key '" + key + "'");
    if (meta) {
      if (cur->has(key)) throw LoadError(file, rl.line, cur->header() + ": duplicate key '" + key + "'");
      if (key == "remove" && value != "yes" && value != "no")
        throw LoadError(file, rl.line, cur->header() + ": bad value '" + value + "' for remove");
      cur->keys.emplace_back(key, value);
      continue;
    }
    // List keys may repeat, each line adding an entry.
    if (!d->list && cur->has(key)) throw LoadError(file, rl.line, cur->header() + ": duplicate key '" + key + "'");
    std::string msg = checkValue(*d, value);
    if (!msg.empty()) throw LoadError(file, rl.line, cur->header() + ": " + msg);
    if (key == "rule") {
      // The parsed rule is discarded; the call is made for its exception, which is rethrown with
      // file and line.
      try {
        FaultRule::parse(value);
      } catch (const std::exception &e) {
        throw LoadError(file, rl.line, cur->header() + ": " + e.what());
      }
    }
    cur->keys.emplace_back(key, value);
  }
  return secs;
}

// "a.conf" gives ".", "/a.conf" gives "/" and "/x/a.conf" gives "/x".
std::string dirOf(const std::string &path) {
  size_t s = path.rfind('/');
  if (s == std::string::npos) return ".";
  if (s == 0) return "/";
  return path.substr(0, s);
}

// Reports failure through ok and why instead of throwing, so that each caller can word its own
// LoadError.
std::string readWhole(const std::string &path, bool *ok, std::string *why) {
  std::string t;
  *ok = readRegular(path, kMaxDescriptionBytes, &t, why);
  return t;
}

// Each key's place is looked up once; a section already in order (most are) is left as it is.
void sortKeys(Section &s) {
  const KindDef *k = findKind(s.kind);
  if (!k || s.keys.size() < 2) return;
  std::vector<std::pair<size_t, size_t>> order(s.keys.size());  // (place, index)
  bool sorted = true;
  for (size_t i = 0; i < s.keys.size(); ++i) {
    order[i] = {keyOrder(*k, s.keys[i].first), i};
    sorted = sorted && (i == 0 || order[i - 1].first <= order[i].first);
  }
  if (sorted) return;
  // Stability keeps the entries of a list key in their given order, since they share a place.
  // Places 2, 0, 2 become the pairs (0,1), (2,0), (2,2).
  std::stable_sort(order.begin(), order.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  decltype(s.keys) keys;
  keys.reserve(s.keys.size());
  // Each index occurs once in order, so no entry is moved from twice.
  for (const auto &o : order) keys.push_back(std::move(s.keys[o.second]));
  s.keys.swap(keys);
}

// Leaves a host section at index 0, moving an existing one there or inserting an empty one.
void ensureHostFirst(std::vector<Section> &secs) {
  for (size_t i = 0; i < secs.size(); ++i)
    if (secs[i].kind == "host") {
      if (i != 0) {
        // Copied out first, because erase destroys the element.
        Section h = secs[i];
        secs.erase(secs.begin() + i);
        secs.insert(secs.begin(), h);
      }
      return;
    }
  Section h;
  h.kind = "host";
  secs.insert(secs.begin(), h);
}

// Declared ahead because loadText and loadBase call each other, once per level of base.
HostSpec loadText(const std::string &text, const std::string &file, const std::string &baseDir, int depth);

HostSpec loadBase(const std::string &base, const std::string &file, int line, const std::string &baseDir, int depth) {
  // The top description has depth 0 and each base adds 1, which also stops a description that
  // names itself as its base.
  if (depth > 8) throw LoadError(file, line, "base descriptions nest too deep");
  if (base == "builtin") {
    noteSpecSource("", HostSpec::builtinText());
    return loadText(HostSpec::builtinText(), "builtin.conf", ".", depth + 1);
  }
  // The caller passes a non-empty base, so base[0] exists. A relative path starts from the folder
  // of the description that names it.
  std::string path = base[0] == '/' ? base : baseDir + "/" + base;
  bool ok;
  std::string why;
  std::string t = readWhole(path, &ok, &why);
  if (!ok) throw LoadError(file, line, "cannot read base description '" + base + "'" + (why.empty() ? "" : ": " + why));
  noteSpecSource(path, t);
  return loadText(t, path, dirOf(path), depth + 1);
}

// Parses one description, resolves its base completely, then lays its own sections over the result
// in order. The spec returned has no base or remove keys, a host section in front and keys in
// canonical order.
HostSpec loadText(const std::string &text, const std::string &file, const std::string &baseDir, int depth) {
  std::vector<Section> own = parseSections(text, file);
  // Paths inside a description are relative to it; keep them absolute from here on.
  auto absolute = [&](const std::string &p) { return p.empty() || p[0] == '/' ? p : baseDir + "/" + p; };
  for (Section &s : own)
    for (auto &kv : s.keys) {
      // Other nvm forms are left alone. From /x/h.conf, "file:a.bin" becomes "file:/x/a.bin", so
      // it still holds when merged into a description in another folder.
      if (s.kind == "adapter" && kv.first == "nvm" && kv.second.compare(0, 5, "file:") == 0)
        kv.second = "file:" + absolute(kv.second.substr(5));
      if (s.kind == "file" && kv.first == "from") kv.second = absolute(kv.second);
    }
  HostSpec spec;
  // A new HostSpec already holds an empty host section, which would otherwise stand beside the one
  // parsed.
  spec.sections().clear();
  std::string base;
  int baseLine = 0;
  for (const auto &s : own)
    if (s.kind == "host" && s.has("base")) {
      base = s.get("base");
      baseLine = s.line;
    }
  if (!base.empty()) {
    spec = loadBase(base, file, baseLine, baseDir, depth);
    for (Section &s : own) {
      s.erase("base");
      // Read before the key is erased on the next line, as neither directive may stay in the
      // model.
      bool removeIt = s.get("remove") == "yes";
      s.erase("remove");
      Section *have = spec.find(s.kind, s.name);
      if (removeIt) {
        // Removing a section the base lacks is no error.
        if (have) spec.remove(s.kind, s.name);
        continue;
      }
      if (!have) {
        spec.sections().push_back(std::move(s));
        continue;
      }
      // Key by key: a key given here replaces the inherited one (a list key its whole list).
      std::set<std::string> replaced;
      for (const auto &kv : s.keys) {
        // The first entry of a key clears the inherited ones and later entries add to it. With
        // inherited list values 1 and 2 and given values 3 and 4, 3 clears both and 4 joins it.
        if (replaced.insert(kv.first).second) have->erase(kv.first);
        have->keys.push_back(kv);
      }
      // The merged section now carries the position of the overriding text rather than that of the
      // base.
      have->file = s.file;
      have->line = s.line;
    }
  } else {
    for (Section &s : own) {
      s.erase("base");
      // With nothing to inherit, remove = yes drops the section that carries it.
      if (s.get("remove") == "yes") continue;
      s.erase("remove");
      spec.sections().push_back(std::move(s));
    }
  }
  ensureHostFirst(spec.sections());
  // Merged keys were appended at the end, so they need sorting back into place.
  for (auto &s : spec.sections()) sortKeys(s);
  return spec;
}

}  // namespace

// Gives the sections as written: bases are not merged, paths not rewritten, and base and remove
// keys are still present.
std::vector<Section> parseRawSections(const std::string &text, const std::string &file) {
  return parseSections(text, file);
}

HostSpec HostSpec::fromText(const std::string &text, const std::string &fileName, const std::string &baseDir) {
  HostSpec h = loadText(text, fileName, baseDir, 0);
  // Validation waits for the merged result, since a section may refer to one that comes from the
  // base.
  h.validate();
  return h;
}

HostSpec HostSpec::fromFile(const std::string &path) {
  bool ok;
  std::string why;
  std::string t = readWhole(path, &ok, &why);
  if (!ok) throw LoadError(path, 0, "cannot read the host description" + (why.empty() ? "" : ": " + why));
  // Noted only once the read has succeeded.
  noteSpecSource(path, t);
  return fromText(t, path, dirOf(path));
}

// Checked as a whole where a model is made of it (every load, every generation), with the same
// messages: a start does not build it twice.
HostSpec HostSpec::builtin() {
  // A start asks once: the first parse is handed over whole, with no copy kept; a process that
  // asks again keeps one to copy from.
  static std::atomic<bool> asked{false};
  noteSpecSource("", builtinText());
  // exchange returns false to exactly one caller, even among threads. Later callers copy b, which
  // the language initialises once.
  if (!asked.exchange(true)) return loadText(builtinText(), "builtin.conf", ".", 0);
  static const HostSpec b = loadText(builtinText(), "builtin.conf", ".", 0);
  return b;
}

// ---------------------------------------------------------------- printer

std::string HostSpec::text() const {
  std::string o;
  bool first = true;
  for (const auto &s0 : sections_) {
    // Sorting works on a copy because this method is const and builder calls may have added keys
    // in another order.
    Section s = s0;
    sortKeys(s);
    if (!first) o += "\n";
    first = false;
    o += s.header() + "\n";
    for (const auto &kv : s.keys) o += kv.first + " = " + quoteValue(kv.second) + "\n";
  }
  return o;
}

// ---------------------------------------------------------------- builder

HostSpec::HostSpec() {
  // A fresh spec starts with an empty host section, so host() finds it at index 0.
  Section h;
  h.kind = "host";
  sections_.push_back(h);
}

// Names compare exactly, so a function must be given in lower case. The pointer holds until
// sections are added or removed.
const Section *HostSpec::find(const std::string &kind, const std::string &name) const {
  for (const auto &s : sections_)
    if (s.kind == kind && s.name == name) return &s;
  return nullptr;
}

Section *HostSpec::find(const std::string &kind, const std::string &name) {
  for (auto &s : sections_)
    if (s.kind == kind && s.name == name) return &s;
  return nullptr;
}

void HostSpec::remove(const std::string &kind, const std::string &name) {
  for (size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i].kind == kind && sections_[i].name == name) {
      sections_.erase(sections_.begin() + i);
      // Stops after one match; kind and name together identify a section.
      return;
    }
}

// Opens the section if it exists and creates it otherwise, so repeated calls with one name build
// up the same section.
SectionBuilder HostSpec::section(const std::string &kind, const std::string &name) {
  const KindDef *k = findKind(kind);
  if (!k) throw LoadError("builder: unknown section kind '" + kind + "'");
  // Equality catches both errors: a named kind with an empty name (true == true) and an unnamed
  // kind with a name (false == false).
  if (k->named == name.empty()) throw LoadError("builder: [" + kind + "]: " + (k->named ? "needs a name" : "takes no name"));
  for (size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i].kind == kind && sections_[i].name == name) return SectionBuilder(this, i);
  Section s;
  s.kind = kind;
  s.name = name;
  if (kind == "host") {
    sections_.insert(sections_.begin(), s);
    return SectionBuilder(this, 0);
  }
  sections_.push_back(s);
  return SectionBuilder(this, sections_.size() - 1);
}

// Looked up by index on each call, since a growing vector may move its sections. Inserting or
// removing one ahead of it shifts the index.
Section &SectionBuilder::section() const { return spec_->sections()[index_]; }

// Applies the schema's checks before storing, so a refused value leaves the section unchanged.
SectionBuilder &SectionBuilder::set(const std::string &key, const std::string &value) {
  Section &s = section();
  const KindDef *k = findKind(s.kind);
  const KeyDef *d = k ? findKey(*k, key) : nullptr;
  if (!d) throw LoadError("builder: " + s.header() + ": unknown key '" + key + "'");
  std::string msg = checkValue(*d, value);
  if (!msg.empty()) throw LoadError("builder: " + s.header() + ": " + msg);
  s.set(key, value);
  return *this;
}

HostBuilder HostSpec::host() { return HostBuilder(this, section("host", "").index()); }
AdapterBuilder HostSpec::adapter(const std::string &n) { return AdapterBuilder(this, section("adapter", n).index()); }
PortBuilder HostSpec::port(const std::string &a, unsigned i) {
  // Ports are named by adapter and index: port("nic0", 1) opens [port nic0.1].
  return PortBuilder(this, section("port", a + "." + std::to_string(i)).index());
}
FunctionBuilder HostSpec::function(const std::string &pci) {
  std::string p = pci;
  // Lowered as in parseSections, so both ways of describing a function reach the same section.
  for (auto &c : p) c = (char)tolower((unsigned char)c);
  return FunctionBuilder(this, section("function", p).index());
}
HbaBuilder HostSpec::hba(const std::string &n) { return HbaBuilder(this, section("hba", n).index()); }
SectionBuilder HostSpec::vnport(const std::string &h, unsigned n) { return section("vnport", h + "." + std::to_string(n)); }
SectionBuilder HostSpec::session(const std::string &h, unsigned i) { return section("session", h + "." + std::to_string(i)); }
SectionBuilder HostSpec::target(const std::string &h, unsigned t) { return section("target", h + "." + std::to_string(t)); }
LunBuilder HostSpec::lun(const std::string &h, unsigned t, unsigned l) {
  // lun("hba0", 2, 5) opens [lun hba0.2.5].
  return LunBuilder(this, section("lun", h + "." + std::to_string(t) + "." + std::to_string(l)).index());
}
FileBuilder HostSpec::file(const std::string &p) { return FileBuilder(this, section("file", p).index()); }
// Stores nothing yet; the rule enters the spec with the first effect.
FaultBuilder HostSpec::fault(const std::string &target, const std::string &op) { return FaultBuilder(this, target, op); }
void HostSpec::faultRule(const std::string &rule) {
  try {
    // Parsed before storing, so a bad rule never reaches the fault section.
    FaultRule::parse(rule);
  } catch (const std::exception &e) {
    throw LoadError(std::string("builder: [fault]: ") + e.what());
  }
  section("fault", "").set("rule", rule);
}

static std::string hex4(unsigned v) {
  char b[8];
  // Keeps the low 16 bits, so 0x12345 gives 0x2345. Six characters and the terminator fit the
  // buffer.
  snprintf(b, sizeof b, "0x%04X", v & 0xFFFF);
  return b;
}

AdapterBuilder &AdapterBuilder::ids(unsigned v, unsigned d, unsigned sv, unsigned sd) {
  set("ids", hex4(v) + ":" + hex4(d) + ":" + hex4(sv) + ":" + hex4(sd));
  return *this;
}
AdapterBuilder &AdapterBuilder::reg(uint32_t addr, uint32_t value) {
  set("reg", hexText(addr) + "=" + hexText(value));
  return *this;
}
PortBuilder &PortBuilder::phy(unsigned addr, uint16_t id1, uint16_t id2) {
  char b[64];
  // phy(1, 0x22, 0x1a) gives "addr=1 id=0x0022:0x001a".
  snprintf(b, sizeof b, "addr=%u id=0x%04x:0x%04x", addr, id1, id2);
  set("phy", b);
  return *this;
}
FunctionBuilder &FunctionBuilder::ids(unsigned v, unsigned d, unsigned sv, unsigned sd) {
  set("ids", hex4(v) + ":" + hex4(d) + ":" + hex4(sv) + ":" + hex4(sd));
  return *this;
}
FunctionBuilder &FunctionBuilder::driver(const std::string &name, const std::string &version) {
  set("driver", name + " " + version);
  return *this;
}
FunctionBuilder &FunctionBuilder::config(unsigned offset, const std::string &hexBytes) {
  set("config", hexText(offset) + "=" + hexBytes);
  return *this;
}
FunctionBuilder &FunctionBuilder::stat(const std::string &n, uint64_t v) {
  set("stat", n + "=" + std::to_string(v));
  return *this;
}
FunctionBuilder &FunctionBuilder::nativeStat(const std::string &n, uint64_t v) {
  set("native_stat", n + "=" + std::to_string(v));
  return *this;
}
FunctionBuilder &FunctionBuilder::rdmaStat(const std::string &n, uint64_t v) {
  set("rdma_stat", n + "=" + std::to_string(v));
  return *this;
}
// The result may hold an '=' itself: selftest(3, "rv=5") stores "3=rv=5".
FunctionBuilder &FunctionBuilder::selftest(unsigned id, const std::string &r) {
  set("selftest", std::to_string(id) + "=" + r);
  return *this;
}
// Capacity joins block count and block size, so 2048 blocks of 512 are stored as "2048x512".
LunBuilder &LunBuilder::disk(const std::string &vendor, const std::string &product, uint64_t blocks, uint32_t bs) {
  set("type", "0");
  set("vendor", vendor);
  set("product", product);
  set("capacity", std::to_string(blocks) + "x" + std::to_string(bs));
  return *this;
}

FaultBuilder::FaultBuilder(HostSpec *spec, std::string target, std::string op)
    : spec_(spec), target_(std::move(target)), op_(std::move(op)) {}

FaultBuilder &FaultBuilder::effect(const std::string &e) {
  effects_.push_back(e);
  store();
  return *this;
}
// Called before an effect, this just remembers the condition, and the first effect stores both.
FaultBuilder &FaultBuilder::when(const std::string &w) {
  when_ = w;
  store();
  return *this;
}
// Effects are joined by commas and the condition comes last: "target op e1,e2 when".
std::string FaultBuilder::text() const {
  std::string t = target_ + " " + op_ + " ";
  for (size_t i = 0; i < effects_.size(); ++i) t += (i ? "," : "") + effects_[i];
  if (!when_.empty()) t += " " + when_;
  return t;
}
void FaultBuilder::store() {
  // A rule without an effect is incomplete, so nothing is parsed or stored until one is given.
  if (effects_.empty()) return;
  std::string t = text();
  try {
    // Parsed before the section is touched, so a failing step leaves the rule stored earlier as it
    // was.
    FaultRule::parse(t);
  } catch (const std::exception &e) {
    throw LoadError(std::string("builder: [fault]: ") + e.what());
  }
  Section &f = spec_->section("fault", "").section();
  // The value -1 marks a rule not stored yet. Its index becomes the number of rules already there:
  // after two others it is 2.
  if (ruleIndex_ == static_cast<size_t>(-1)) {
    ruleIndex_ = 0;
    for (const auto &kv : f.keys)
      if (kv.first == "rule") ++ruleIndex_;
    f.keys.emplace_back("rule", t);
    return;
  }
  size_t n = 0;
  // n advances on rule keys alone, as && skips the rest for others. For index 2 the third rule is
  // rewritten, so earlier rules must stay in place while this builder is in use.
  for (auto &kv : f.keys)
    if (kv.first == "rule" && n++ == ruleIndex_) kv.second = t;
}

}  // namespace zvsim
