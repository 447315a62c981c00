// The request journal: appended with single O_APPEND writes, read back by tests and tools.
#include "zvsim/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <sstream>

#include "core/internal.h"

namespace zvsim {

namespace {

std::string escape(const std::string &v) {
  std::string o;
  for (char c : v) {
    if (c == '\t') o += "\\t";
    else if (c == '\n') o += "\\n";
    else if (c == '\\') o += "\\\\";
    else o += c;
  }
  return o;
}

std::string unescape(const std::string &v) {
  std::string o;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      char e = v[++i];
      o += e == 't' ? '\t' : e == 'n' ? '\n' : e;
    } else {
      o += v[i];
    }
  }
  return o;
}

std::atomic<uint64_t> g_seq{0};

// "op=cb23:*" style prefix patterns and plain equality.
bool valueMatches(const std::string &have, const std::string &want) {
  if (!want.empty() && want.back() == '*') return have.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0;
  return have == want;
}

}  // namespace

std::string JournalEntry::get(const std::string &key, const std::string &def) const {
  for (const auto &kv : request)
    if (kv.first == key) return kv.second;
  for (const auto &kv : answer)
    if (kv.first == key) return kv.second;
  return def;
}

bool JournalEntry::has(const std::string &key) const {
  for (const auto &kv : request)
    if (kv.first == key) return true;
  for (const auto &kv : answer)
    if (kv.first == key) return true;
  return false;
}

bool JournalEntry::matches(const std::string &filter) const {
  bool neg = !filter.empty() && filter[0] == '!';
  std::string f = neg ? filter.substr(1) : filter;
  size_t eq = f.find('=');
  bool hit = false;
  if (eq == std::string::npos) {
    hit = has(f);
  } else {
    std::string k = f.substr(0, eq), v = f.substr(eq + 1);
    for (const auto *side : {&request, &answer})
      for (const auto &kv : *side)
        if (kv.first == k && valueMatches(kv.second, v)) hit = true;
  }
  return neg ? !hit : hit;
}

std::string JournalEntry::line() const {
  std::string o;
  for (const auto &kv : request) o += (o.empty() ? "" : "\t") + kv.first + "=" + escape(kv.second);
  o += (o.empty() ? "" : "\t") + std::string("->");
  for (const auto &kv : answer) o += "\t" + kv.first + "=" + escape(kv.second);
  return o;
}

Journal::Journal() : path_(currentHostDir() + "/journal") {}
Journal::Journal(const std::string &hostDir) : path_(hostDir + "/journal") {}

uint64_t Journal::mark() const {
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) return 0;
  return (uint64_t)st.st_size;
}

void Journal::load() const {
  if (loaded_) return;
  loaded_ = true;
  entries_.clear();
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string data;
  char buf[65536];
  off_t off = (off_t)from_;
  ssize_t n;
  while ((n = pread(fd, buf, sizeof buf, off)) > 0) {
    data.append(buf, (size_t)n);
    off += n;
  }
  ::close(fd);
  std::istringstream in(data);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    JournalEntry e;
    bool ans = false;
    size_t pos = 0;
    while (pos <= line.size()) {
      size_t t = line.find('\t', pos);
      std::string w = line.substr(pos, t == std::string::npos ? std::string::npos : t - pos);
      pos = t == std::string::npos ? line.size() + 1 : t + 1;
      if (w == "->") {
        ans = true;
        continue;
      }
      size_t eq = w.find('=');
      std::string k = eq == std::string::npos ? w : w.substr(0, eq);
      std::string v = eq == std::string::npos ? "" : unescape(w.substr(eq + 1));
      (ans ? e.answer : e.request).emplace_back(k, v);
    }
    entries_.push_back(e);
  }
}

Journal Journal::since(uint64_t mark) const {
  Journal j;
  j.path_ = path_;
  j.from_ = mark;
  return j;
}

Journal Journal::whereAll(const std::vector<std::string> &filters) const {
  load();
  Journal j;
  j.path_ = path_;
  j.from_ = from_;
  j.filtered_ = true;
  j.loaded_ = true;
  for (const auto &e : entries_) {
    bool ok = true;
    for (const auto &f : filters)
      if (!e.matches(f)) ok = false;
    if (ok) j.entries_.push_back(e);
  }
  return j;
}

std::vector<std::string> Journal::values(const std::string &key) const {
  load();
  std::vector<std::string> v;
  for (const auto &e : entries_)
    if (e.has(key)) v.push_back(e.get(key));
  return v;
}

size_t Journal::size() const {
  load();
  return entries_.size();
}

const std::vector<JournalEntry> &Journal::entries() const {
  load();
  return entries_;
}

std::string Journal::text() const {
  load();
  std::string o;
  for (const auto &e : entries_) o += e.line() + "\n";
  return o;
}

static std::string journalMode() {
  try {
    return currentHost()->info().journal;
  } catch (...) {
    return "on";
  }
}

bool Journal::wantsFiles() { return journalMode() == "files"; }

void Journal::append(const std::string &ch, const std::string &op, const Fields &target, const Fields &request,
                     const Fields &answer, const std::string &fault) {
  if (journalMode() == "off") return;
  journalAppend(currentHostDir(), ch, op, target, request, answer, fault);
}

void journalAppend(const std::string &dir, const std::string &ch, const std::string &op, const Fields &target,
                   const Fields &request, const Fields &answer, const std::string &fault) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  JournalEntry e;
  e.request.emplace_back("seq", std::to_string(++g_seq));
  e.request.emplace_back("pid", std::to_string(getpid()));
  e.request.emplace_back("t", std::to_string((uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec));
  e.request.emplace_back("ch", ch);
  e.request.emplace_back("op", op);
  for (const auto &kv : target) e.request.push_back(kv);
  for (const auto &kv : request) e.request.push_back(kv);
  e.answer = answer;
  if (!fault.empty()) e.answer.emplace_back("fault", fault);
  std::string line = e.line() + "\n";
  int fd = ::open((dir + "/journal").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  ssize_t n = ::write(fd, line.data(), line.size());
  (void)n;
  ::close(fd);
}

}  // namespace zvsim
