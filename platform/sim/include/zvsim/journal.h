// The request journal of a simulated host: `<host>/journal`, one line per request a
// simulated driver or the seam answers, written by a single O_APPEND write so that lines of
// several processes never interleave.
//
// Line form (tab-separated key=value, then a lone "->" before the answer):
//   seq=N pid=P t=NS ch=CH op=OP <target fields> <request fields> -> <answer fields> [fault=RULE]
// `seq` counts per process, `t` is CLOCK_MONOTONIC in ns (orders processes). Values never
// hold tabs or line feeds (they are written as \t and \n).
//
// Reading, in tests:
//   zvsim::Journal j;                        // the journal of the host in use
//   auto m = j.mark();  ...product code...
//   j.since(m).where("if=vmnic0", "op=ethtool:GEEPROM").values("len")  // {"1024","1024","452"}
// or `zvsim-ctl journal [--mark | --since MARK] [FILTER...]`.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zvsim {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct JournalEntry {
  Fields request;  // seq, pid, t, ch, op, target and request fields, in order
  Fields answer;   // after "->", fault= included
  // The first value of `key`, request side first, or `def`.
  std::string get(const std::string &key, const std::string &def = "") const;
  bool has(const std::string &key) const;
  // Filter "key=value": some field `key` equals value ("op=cb23" also matches "cb23:0x50000"
  // only when written "op=cb23:*"); "key" alone: the field is present; "!key=value": no field
  // equals.
  bool matches(const std::string &filter) const;
  std::string line() const;  // as written in the file, without the line feed
};

class Journal {
 public:
  // The journal of the host in use (ZV_SIMHOST or the built-in host), or of folder `hostDir`.
  Journal();
  explicit Journal(const std::string &hostDir);

  // The journal's current length in bytes: a mark for since().
  uint64_t mark() const;
  // Entries written after `mark`. Reading them throws std::invalid_argument when `mark` is no
  // position a mark gives (it falls inside a record).
  Journal since(uint64_t mark) const;
  // Entries matching every filter (see JournalEntry::matches).
  template <typename... F>
  Journal where(const F &...filters) const {
    return whereAll({std::string(filters)...});
  }
  Journal whereAll(const std::vector<std::string> &filters) const;
  // The value of `key` of every entry that has it, in order.
  std::vector<std::string> values(const std::string &key) const;
  size_t size() const;
  bool empty() const { return size() == 0; }
  const std::vector<JournalEntry> &entries() const;
  const JournalEntry &operator[](size_t i) const { return entries()[i]; }
  std::string text() const;  // the lines, each ending in a line feed
  // The lines of the entries matching every filter, each ending in a line feed, as
  // whereAll(filters).text() has them, handed to `take` one at a time while the journal is
  // read: a journal of any size is read in the room of one batch of records.
  void eachLine(const std::vector<std::string> &filters, const std::function<void(std::string_view)> &take) const;

  // Writes one line to the journal of the host in use, unless its `journal = off`.
  // ch/op as in the op tables; `fault` is the fired rule's text or empty.
  static void append(const std::string &ch, const std::string &op, const Fields &target,
                     const Fields &request, const Fields &answer, const std::string &fault = "");
  // Whether `journal = files` asks for host-file opens to be journalled.
  static bool wantsFiles();

 private:
  void load() const;
  std::string path_;
  uint64_t from_ = 0;
  bool filtered_ = false;
  mutable bool loaded_ = false;
  mutable std::vector<JournalEntry> entries_;
};

}  // namespace zvsim
