// The host model: adapters, ports, functions and HBAs derived from a description, with the
// checks of references that a description must pass.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>

#include "core/internal.h"
#include "core/runtime.h"
#include "core/schema.h"
#include "zvsim/board.h"
#include "zvsim/driver_request.h"
#include "zvsim/fault.h"

namespace zvsim {

// A section without a file came from a builder and has no place in a text, so the place starts
// with "builder: " instead of file and line.
std::string sectionWhere(const Section &s) {
  if (s.file.empty()) return "builder: " + s.header();
  return s.file + ":" + std::to_string(s.line) + ": " + s.header();
}

// Does not return: callers go on to use the value they have just tested without a second check.
// For a section from a file the path and line go to LoadError as separate arguments, and
// writeOverrides() in live.cpp relies on them to cut the place off the front of the message.
void failAt(const Section &s, const std::string &msg) {
  if (s.file.empty()) throw LoadError("builder: " + s.header() + ": " + msg);
  throw LoadError(s.file, s.line, s.header() + ": " + msg);
}

// Used for an adapter that names no NVM, and handed to readImage() for a "file:" image. A value
// outside the enum gives 0.
uint32_t defaultNvmSize(Family f) {
  switch (f) {
    case Family::Hr3: return 64 * 1024;
    case Family::F7412: return 256 * 1024;
    case Family::F86531: return 512 * 1024;
    case Family::F867xx: return 1024 * 1024;
  }
  return 0;
}

namespace {

// A key that is absent gives `def`, while a text that does not parse ends the load. The range is
// left to the caller: `ports` and `port` are compared as 64-bit values before they are narrowed.
uint64_t num(const Section &s, std::string_view key, uint64_t def) {
  const std::string *text = s.value(key);
  if (!text) return def;
  uint64_t v;
  if (!parseNumber(*text, &v)) failAt(s, "bad number '" + *text + "' for " + std::string(key));
  return v;
}

// Writes all four outputs whatever the text holds, so a short list does not keep earlier ids.
// "1:2" moves pos through 0, 2, 3 and 3: the last two rounds see an empty part.
void parseIds(const std::string &v, uint32_t *a, uint32_t *b, uint32_t *c, uint32_t *d) {
  uint32_t *out[4] = {a, b, c, d};
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    size_t e = v.find(':', pos);
    uint64_t x = 0;
    parseNumber(v.substr(pos, e == std::string::npos ? std::string::npos : e - pos), &x);
    *out[i] = (uint32_t)x;
    // After the last part pos stays at v.size(), where substr() still yields an empty string; one
    // further and it would throw.
    pos = e == std::string::npos ? v.size() : e + 1;
  }
}

// Whatever is not one of the three named kinds counts as F867xx.
Family familyOfKind(const std::string &k) {
  if (k == "hr3") return Family::Hr3;
  if (k == "7412") return Family::F7412;
  if (k == "86531") return Family::F86531;
  return Family::F867xx;
}

// The first test that matches decides, so the order matters for a board with several flags.
// Without a known flag the upper byte of the device id is used: 0x8070 >> 8 is 0x80 and gives
// 867xx/kite, 0x1234 gives 0x12 and falls through to hr3. The result is a default that the
// adapter's own `kind` and `chip` keys replace.
void kindOfBoard(const zv::BoardId &b, std::string *kind, std::string *chip) {
  if (b.flags & ZV_FLAG_7412) *kind = "7412", *chip = "7419";
  else if (b.flags & ZV_FLAG_864XX) *kind = "86531", *chip = "b3";
  else if (b.flags & ZV_FLAG_KITEP) *kind = "867xx", *chip = "kitep";
  else if (b.flags & ZV_FLAG_WREN) *kind = "867xx", *chip = "wren";
  else if (b.flags & ZV_FLAG_KITE) *kind = "867xx", *chip = "kite";
  else if ((b.did >> 8) == 0x80 || (b.did >> 8) == 0x81) *kind = "867xx", *chip = "kite";
  else *kind = "hr3", *chip = "5780";
}

// "A.p", "H.t.l": the leading name and `nidx` numeric indexes (each at most 0xFFFF).
bool splitIndexed(const std::string &name, size_t nidx, std::string_view *head, unsigned *idx) {
  // `*head` becomes a view into `name`, so the caller's string must outlive it.
  std::string_view rest = name;
  size_t dot = rest.find('.');
  // Refuses an empty head, and wants a dot exactly when indexes are expected.
  if (dot == 0 || (dot == std::string_view::npos) != (nidx == 0)) return false;
  *head = rest.substr(0, dot);
  for (size_t i = 0; i < nidx; ++i) {
    rest.remove_prefix(dot + 1);
    dot = rest.find('.');
    // The last index must end the name and the earlier ones must not. "H.1.2" passes for nidx 2 as
    // 1 and 2, but fails for nidx 1 because a dot follows the first index.
    if ((dot == std::string_view::npos) != (i + 1 == nidx)) return false;
    std::string_view part = rest.substr(0, dot);
    uint64_t v;
    // Digits are checked before the parser sees the part, so "0x1", "-1" and an empty part are
    // refused whatever forms the parser takes.
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos || !parseNumberView(part, &v) ||
        v > 0xFFFF)
      return false;
    idx[i] = (unsigned)v;
  }
  return true;
}

bool isNativeDriver(const std::string &d) { return d == "kpnentv" || d == "vbre3"; }

// Checks each section by itself against the schema and throws at the first fault; references
// between sections are left to HostLoader::build().
void checkValues(const std::vector<Section> &secs) {
  for (const Section &s : secs) {
    const KindDef *k = findKind(s.kind);
    if (!k) failAt(s, "unknown section kind");
    // Names of objects become file names in the host folder: short and plain.
    if (s.kind != "file" && s.name.size() > kMaxObjectName)
      failAt(s, "name longer than " + std::to_string(kMaxObjectName) + " characters");
    // [file] sections are exempt from both name rules because their name is a host path, which
    // build() requires to start with '/'.
    if (s.kind != "file" && s.name.find_first_of("/\\") != std::string::npos) failAt(s, "name holds '/' or '\\'");
    // Keys already seen in this section. insert() reports false for a repeated one, which is a
    // fault unless the schema marks the key as a list.
    std::set<std::string> single;
    for (const auto &kv : s.keys) {
      const KeyDef *d = findKey(*k, kv.first);
      if (!d) failAt(s, "unknown key '" + kv.first + "'");
      if (!d->list && !single.insert(kv.first).second) failAt(s, "duplicate key '" + kv.first + "'");
      std::string m = checkValue(*d, kv.second);
      if (!m.empty()) failAt(s, m);
      if (kv.first == "rule") {
        try {
          // The parsed rule is dropped: the call is made for its exception, which failAt() turns
          // into an error with the section's place.
          FaultRule::parse(kv.second);
        } catch (const std::exception &e) {
          failAt(s, e.what());
        }
      }
    }
  }
}

}  // namespace

// Holds the code that fills in a Host. The usual order is make(), build(), then runtime(), since
// runtime() reads the folder and salt that build() sets. setHostRuntime(), buildModel() and
// makeHost() pass straight through to it.
class HostLoader {
 public:
  // `checked` skips checkValues(), so a caller may pass true only when these sections have already
  // been through the key and value checks.
  static void build(HostSpec spec, const std::string &dir, Host &h, bool checked = false);
  static std::shared_ptr<Host> make() {
    // Shared by all threads of the process. The increment comes first, so serials start at 1 and
    // no host carries 0 from here.
    static std::atomic<uint64_t> made{0};
    std::shared_ptr<Host> h(new Host());
    h->serial_ = ++made;
    return h;
  }
  // Must follow build(). A host built without a folder, as validate() does, gets no runtime. The
  // salt offered here counts only while ipcSalt is 0, meaning the description left it out or said
  // "auto".
  static void runtime(Host &h, uint64_t gen, uint32_t salt) {
    h.generation_ = gen;
    if (!h.dir_.empty()) h.runtime_ = hostRuntime(h.dir_);
    if (h.info_.ipcSalt == 0) h.info_.ipcSalt = salt;
  }
};

void setHostRuntime(Host &h, uint64_t gen, uint32_t salt) { HostLoader::runtime(h, gen, salt); }

void buildModel(HostSpec spec, const std::string &dir, Host &h, bool checked) {
  HostLoader::build(std::move(spec), dir, h, checked);
}

// Names to objects, for the lookups of one build: open addressing in a table sized once for
// `n` names (no node made per name); the first object added under a name stays.
template <typename T>
class NameIndex {
 public:
  // The capacity stays a power of two because the probes wrap with `& (size - 1)`. For n = 10 the
  // loop goes from 16 to 32; for n = 8 it stays at 16.
  explicit NameIndex(size_t n) {
    size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    slots_.resize(cap);
  }
  // Probes from the hash slot onward until it meets the key or an empty slot. The loop ends
  // because add() keeps at least half of the slots empty.
  const T *find(std::string_view k) const {
    for (size_t i = hash(k) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot &s = slots_[i];
      if (!s.obj) return nullptr;
      if (s.key == k) return s.obj;
    }
  }
  void add(std::string_view k, const T *obj) {
    // Keeps the table at most half full. With 16 slots the eighth name still fits (2 * 8 = 16),
    // and the ninth (18) doubles the table first.
    if (2 * (used_ + 1) > slots_.size()) grow();
    for (size_t i = hash(k) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot &s = slots_[i];
      if (!s.obj) {
        s = {k, obj};
        ++used_;
        return;
      }
      if (s.key == k) return;
    }
  }

 private:
  struct Slot {
    // A view, not a copy: the string must outlive the index and stay where it is. build()
    // therefore reserves its vectors before it adds names held by their elements.
    std::string_view key;
    // Null marks an empty slot, so a null object must not be added.
    const T *obj = nullptr;
  };
  // 64-bit FNV-1a, with the upper bits folded down at the end because the mask in find() and add()
  // keeps only the low ones.
  static size_t hash(std::string_view k) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : k) h = (h ^ (unsigned char)c) * 0x100000001b3ull;
    return (size_t)(h ^ (h >> 29));
  }
  // The mask changes with the size, so each name has to be placed anew. used_ restarts at 0
  // because add() counts them again; the doubled table is about a quarter full, so these calls do
  // not grow it further.
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    used_ = 0;
    for (const Slot &s : old)
      if (s.obj) add(s.key, s.obj);
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// A section's kind is `lit`: its length before its bytes.
template <size_t N>
static inline bool kindIs(const std::string &k, const char (&lit)[N]) {
  // N counts the literal's closing NUL: for "lun" it is 4 and three bytes are compared. The size
  // test comes first so that memcmp() does not run past a shorter kind.
  return k.size() == N - 1 && memcmp(k.data(), lit, N - 1) == 0;
}

// As tolower() of each byte, without a call for the plain ones.
static inline void lowerAscii(std::string &t) {
  for (auto &c : t)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    else if ((unsigned char)c >= 0x80) c = (char)tolower(c);
}

// Fills `h` step by step, each step using the ones before: ports need adapters, functions need
// both, HBAs need functions, and targets, LUNs and VN ports need HBAs. The parts point at each
// other and at their sections, so each vector is reserved to its final size before an address in
// it is taken. The first fault throws and leaves `h` partly filled, so a host whose build failed
// must be dropped.
void HostLoader::build(HostSpec spec, const std::string &dir, Host &h, bool checked) {
  h.dir_ = dir;
  // Moved in before anything else, because the `spec` pointers of adapters, ports, functions and
  // HBAs refer to sections inside h.spec_ and not to the argument.
  h.spec_ = std::move(spec);
  const std::vector<Section> &secs = h.spec_.sections();

  // Values first: builder sections were not checked key by key on the way in.
  if (!checked) checkValues(secs);

  // The sections of each kind, in order: every step below walks only its own.
  std::vector<const Section *> hostSecs, adapterSecs, portSecs, functionSecs, hbaSecs, indexedSecs, nodeSecs, fileSecs;
  // A kind that no branch knows is passed over in silence here; checkValues() is what refuses it.
  for (const Section &s : secs) {
    const std::string &k = s.kind;
    if (kindIs(k, "function")) functionSecs.push_back(&s);
    else if (kindIs(k, "adapter")) adapterSecs.push_back(&s);
    else if (kindIs(k, "port")) portSecs.push_back(&s);
    else if (kindIs(k, "host")) hostSecs.push_back(&s);
    else if (kindIs(k, "hba")) hbaSecs.push_back(&s);
    else if (kindIs(k, "vnport") || kindIs(k, "session") || kindIs(k, "target") || kindIs(k, "lun")) indexedSecs.push_back(&s);
    else if (kindIs(k, "iscsi_node")) nodeSecs.push_back(&s);
    else if (kindIs(k, "file")) fileSecs.push_back(&s);
  }

  // [host]
  HostInfo &in = h.info_;
  for (const Section *sp : hostSecs) {
    const Section &s = *sp;
    // Leaves the field as it was when the key is absent, so the value HostInfo started with
    // survives.
    auto take = [&](std::string &to, const char *key) {
      if (const std::string *v = s.value(key)) to = *v;
    };
    // Gives an empty string for an absent key, so unlike take() it clears the field, even one set
    // by an earlier [host] section.
    auto given = [&](const char *key) {
      const std::string *v = s.value(key);
      return v ? *v : std::string();
    };
    take(in.nodename, "nodename");
    take(in.sysname, "sysname");
    take(in.release, "release");
    take(in.version, "version");
    take(in.machine, "machine");
    in.ftVmkVersion = given("ft_vmk_version");
    in.vmwareRelease = given("vmware_release");
    in.hostnqn = given("hostnqn");
    in.iscsiInitiator = given("iscsi_initiator");
    in.euid = (uint32_t)num(s, "euid", 0);
    take(in.rootGroup, "root_group");
    // -1 stands for "not given", which keeps an explicit 0 apart from it.
    in.mappers = s.has("mappers") ? (int)num(s, "mappers", 0) : -1;
    in.mem = given("mem");
    in.driversOff.clear();
    for (const auto &w : parseWords(given("drivers_off"))) in.driversOff.push_back(w.first);
    in.journal = s.get("journal", "on");
    in.sleepCapUs = (uint32_t)num(s, "sleep_cap_us", 1000);
    const std::string *salt = s.value("ipc_salt");
    // "auto" and an absent key both leave ipcSalt alone, for runtime() to fill.
    if (salt && *salt != "auto") {
      in.ipcSalt = (uint32_t)num(s, "ipc_salt", 0);
      // runtime() reads 0 as "not set" and would replace it, so an explicit 0 is refused.
      if (in.ipcSalt == 0) failAt(s, "ipc_salt must not be 0");
    }
  }

  // Adapters.
  static const std::vector<std::pair<const zv::BoardId *, size_t>> boardNames = [] {
    // The lengths are taken once per process, so the search for each adapter's board can compare
    // sizes before bytes.
    std::vector<std::pair<const zv::BoardId *, size_t>> v;
    for (const zv::BoardId *b : zv::board::kAll) v.emplace_back(b, strlen(b->name));
    return v;
  }();
  NameIndex<Adapter> adapterPci(adapterSecs.size());
  // One element per section, so emplace_back() does not reallocate. adapterPci keeps views of the
  // `pci` strings, and ports and functions keep pointers to the adapters; a move would leave them
  // dangling.
  h.adapters_.reserve(adapterSecs.size());
  for (const Section *sp : adapterSecs) {
    const Section &s = *sp;
    // splitIndexed() cuts at the first dot, so an adapter named "a.b" could not be reached through
    // its port names.
    if (s.name.find_first_of(". /") != std::string::npos) failAt(s, "adapter names take no '.', '/' or blank");
    Adapter &a = h.adapters_.emplace_back();
    a.name = s.name;
    a.spec = &s;
    const std::string *ids = s.value("ids"), *kind = s.value("kind");
    if (const std::string *board = s.value("board")) {
      a.board = *board;
      for (const auto &bn : boardNames)
        if (a.board.size() == bn.second && memcmp(a.board.data(), bn.first->name, bn.second) == 0) {
          const zv::BoardId *b = bn.first;
          a.vid = b->vid, a.did = b->did, a.svid = b->svid, a.sdid = b->sdid;
          a.model = b->model;
          kindOfBoard(*b, &a.kind, &a.chip);
        }
      // These keys come after the board search because they replace what it wrote. parseIds() sets
      // all four ids, so a partial list does not keep the rest of the board's.
      if (ids) parseIds(*ids, &a.vid, &a.did, &a.svid, &a.sdid);
      if (kind) a.kind = *kind;
      if (const std::string *chip = s.value("chip")) a.chip = *chip;
    } else {
      if (!ids || !kind) failAt(s, "needs board, or ids with kind");
      parseIds(*ids, &a.vid, &a.did, &a.svid, &a.sdid);
      a.kind = *kind;
      a.chip = s.get("chip");
    }
    // Taken from the final kind, after a `kind` key has had its say: the defaults for `rev` and
    // the NVM size below depend on it.
    a.family = familyOfKind(a.kind);
    a.rev = (uint8_t)num(s, "rev", a.family == Family::F867xx ? 0x02 : 0x10);
    const std::string *pci = s.value("pci");
    if (!pci) failAt(s, "needs pci");
    a.pci = *pci;
    // Addresses are compared as text, here for duplicates and later as the prefix of function
    // addresses, so both sides are brought to lower case.
    lowerAscii(a.pci);
    if (!parsePlainPci(a.pci, &a.domain, &a.bus, &a.dev, nullptr)) sscanf(a.pci.c_str(), "%x:%x:%x", &a.domain, &a.bus, &a.dev);
    if (const Adapter *usedBy = adapterPci.find(a.pci))
      failAt(s, "PCI address " + a.pci + " already used by adapter " + usedBy->name);
    // Added after the lookup, or each adapter would find itself as the earlier user.
    adapterPci.add(a.pci, &a);
    uint64_t ports = num(s, "ports", 1);
    // The lower bound also matters further down: the default port of a function is a remainder by
    // `ports`, which must not be 0.
    if (ports < 1 || ports > 8) failAt(s, "ports must be 1 to 8");
    a.ports = (unsigned)ports;
    a.nvm = s.get("nvm");
    // Settles only the size of the NVM, from one of four forms: nothing (the family's default),
    // "blank:SIZE", "file:PATH" or the name of a recipe.
    if (a.nvm.empty()) {
      a.nvmSize = defaultNvmSize(a.family);
    } else if (a.nvm.compare(0, 6, "blank:") == 0) {
      uint64_t n = 0;
      parseNumber(a.nvm.substr(6), &n);
      a.nvmSize = (uint32_t)n;
    } else if (a.nvm.compare(0, 5, "file:") == 0) {
      struct stat st;
      std::string store = dir + "/state/adapters/" + a.name + "/nvm.bin";
      std::string data;
      // Once the host folder holds a non-empty nvm.bin its size counts and the image is not
      // opened, so the image may have gone since. With an empty `dir` there is no such folder and
      // the image is read.
      if (!dir.empty() && ::stat(store.c_str(), &st) == 0 && st.st_size > 0) {
        a.nvmSize = (uint32_t)st.st_size;  // made from the image already
      } else {
        std::string why;
        if (!readImage(a.nvm.substr(5), &data, defaultNvmSize(a.family), &why))
          failAt(s, "NVM image '" + a.nvm.substr(5) + "' " + why);
        if (data.empty()) failAt(s, "empty image '" + a.nvm.substr(5) + "'");
        a.nvmSize = (uint32_t)data.size();
      }
    } else {
      if (!recipeImageSize(a.nvm, "nvm", &a.nvmSize)) failAt(s, "missing image '" + a.nvm + "' (no such NVM recipe)");
    }
    // Boot-time shared memory (86531/864xx): the named recipe's blob, else the NVM recipe's.
    if (const std::string *shmem = s.value("shmem")) {
      a.shmem = *shmem;
      // With a null output recipeImage() only looks up the name "RECIPE.shmem" in the table and
      // copies nothing.
      if (!recipeImage(a.shmem, "shmem", nullptr)) failAt(s, "missing image '" + a.shmem + "' (no such shmem recipe)");
    } else if (recipeImage(a.nvm, "shmem", nullptr)) {
      a.shmem = a.nvm;
    }
    // 867xx: the management firmware's public area and option map, named like shmem.
    for (const char *blob : {"pub", "optmap"})
      if (const std::string *v = s.value(blob))
        if (!recipeImage(*v, blob, nullptr))
          failAt(s, std::string("missing image '") + *v + "' (no such " + blob + " recipe)");
    if (const std::string *model = s.value("model")) a.model = *model;
    a.mfw = s.get("mfw");
    a.temperature = (int)num(s, "temperature", 0);
    if (const std::string *swap = s.value("port_swap")) a.portSwap = *swap == "on";
    // The adapter is already in the vector, hence the - 1: the first one gets index 0.
    a.index = (unsigned)h.adapters_.size() - 1;
  }

  // Ports: every adapter has `ports` ports; [port] sections describe some of them.
  size_t nPorts = 0;
  // One slot per adapter, all null at first. The count must be final here, as the array does not
  // grow with adapters_.
  h.boardSlots_.reset(new std::atomic<BoardModel *>[h.adapters_.size()]());
  for (const Adapter &a : h.adapters_) nPorts += a.ports;
  // Both reserves keep addresses valid: portList holds pointers to the ports, and a port without a
  // section points into defaultPorts_. nPorts is an upper bound for the latter.
  h.ports_.reserve(nPorts);
  h.defaultPorts_.reserve(nPorts);
  // Adapters and [port] sections by name: a host of many functions looks each up often.
  NameIndex<Adapter> adapterByName(h.adapters_.size());
  for (const Adapter &a : h.adapters_) adapterByName.add(a.name, &a);
  auto adapterNamed = [&](std::string_view name) { return adapterByName.find(name); };
  NameIndex<Section> portSections(portSecs.size());
  for (const Section *sp : portSecs) {
    const Section &s = *sp;
    portSections.add(s.name, &s);
    std::string_view an;
    unsigned idx[1];
    if (!splitIndexed(s.name, 1, &an, idx)) failAt(s, "port names are ADAPTER.INDEX");
    const Adapter *a = adapterNamed(an);
    if (!a) failAt(s, "no adapter " + std::string(an));
    // Indexes count from 0: with two ports A.0 and A.1 pass and A.2 is refused.
    if (idx[0] >= a->ports)
      failAt(s, "port " + std::to_string(idx[0]) + " out of range (adapter " + std::string(an) + " has " +
                    std::to_string(a->ports) + " port" + (a->ports == 1 ? "" : "s") + ")");
    // A DCBX answer is the record of the adapter's driver form.
    std::string answer;
    const std::string *dcbx = s.value("dcbx");
    // A value that names no embedded answer skips the size check and is not refused here.
    if (dcbx && answerImage("dcbx", *dcbx, &answer)) {
      size_t form = a->family == Family::F867xx ? kDcbxBufferSize : kDcbxRecordSize;
      if (answer.size() != form)
        failAt(s, "DCBX answer '" + *dcbx + "' holds " + std::to_string(answer.size()) + " bytes; the drivers of adapter " +
                      std::string(an) + " answer " + std::to_string(form));
    }
  }
  for (Adapter &a : h.adapters_) {
    a.portList.reserve(a.ports);
    for (unsigned p = 0; p < a.ports; ++p) {
      Port &pt = h.ports_.emplace_back();
      pt.adapterName = a.name;
      pt.adapter = &a;
      pt.index = p;
      // Room for the dot and one digit, which is enough because `ports` is at most 8 and the index
      // at most 7.
      pt.id.reserve(a.name.size() + 2);
      pt.id = a.name;
      pt.id += '.';
      pt.id += std::to_string(p);
      pt.spec = portSections.find(pt.id);
      // A port that no section describes gets an empty one with just kind and name, so `spec` is
      // not null for any port and readers need no special case.
      if (!pt.spec) {
        Section &d = h.defaultPorts_.emplace_back();
        d.kind = "port";
        d.name = pt.id;
        pt.spec = &d;
      }
      a.portList.push_back(&pt);
    }
  }

  // Functions.
  h.functions_.reserve(functionSecs.size());
  NameIndex<Function> nics(functionSecs.size());
  // By driver, then by instance number. The keys of this map and the next are views of `driver`
  // strings inside functions_, which was reserved above and does not move.
  std::map<std::string_view, std::map<uint64_t, const Function *>> instances;
  std::map<std::string_view, unsigned> nativeCount;
  // The address is the section's name and not a key's value, so a key definition is made up here
  // to run it through the same checkValue().
  static const KeyDef pciKey{"function", ValueType::Pci, false, {}};
  for (const Section *sp : functionSecs) {
    const Section &s = *sp;
    Function &f = h.functions_.emplace_back();
    f.spec = &s;
    f.pci = s.name;
    lowerAscii(f.pci);
    if (!checkValue(pciKey, f.pci).empty()) failAt(s, "bad PCI address '" + s.name + "' (DDDD:BB:DD.F)");
    if (!parsePlainPci(f.pci, &f.domain, &f.bus, &f.dev, &f.fn))
      sscanf(f.pci.c_str(), "%x:%x:%x.%x", &f.domain, &f.bus, &f.dev, &f.fn);
    const std::string *adapterName = s.value("adapter");
    if (!adapterName) failAt(s, "needs adapter");
    const Adapter *a = adapterNamed(*adapterName);
    if (!a) failAt(s, "no adapter " + *adapterName);
    // A function's address is its adapter's plus the function number: "0000:3b:00.1" belongs to
    // the adapter at "0000:3b:00". Both are in lower case by now.
    if (f.pci.compare(0, a->pci.size(), a->pci) != 0)
      failAt(s, "function is not at adapter " + a->name + "'s PCI address " + a->pci);
    f.adapter = a;
    f.vid = a->vid, f.did = a->did, f.svid = a->svid, f.sdid = a->sdid;
    if (const std::string *ids = s.value("ids")) parseIds(*ids, &f.vid, &f.did, &f.svid, &f.sdid);
    f.rev = a->rev;
    // By default functions go round the ports: with two ports, functions 0 to 3 land on ports 0,
    // 1, 0 and 1.
    uint64_t port = num(s, "port", f.fn % a->ports);
    if (port >= a->ports)
      failAt(s, "port " + std::to_string(port) + " out of range (adapter " + a->name + " has " + std::to_string(a->ports) +
                    " port" + (a->ports == 1 ? "" : "s") + ")");
    f.port = a->portList[port];
    if (const std::string *nic = s.value("nic")) f.nic = *nic;
    // An empty service name is not entered, so several functions may go without one.
    if (!f.nic.empty()) {
      if (f.nic.find_first_of("/ \t") != std::string::npos) failAt(s, "bad service name '" + f.nic + "'");
      if (const Function *usedBy = nics.find(f.nic))
        failAt(s, "service name " + f.nic + " already used by function " + usedBy->pci);
      nics.add(f.nic, &f);
    }
    if (const std::string *drv = s.value("driver"); drv && !drv->empty()) {
      // Split at the first blank: "kpnentv 1.2" gives driver "kpnentv" and version "1.2".
      size_t sp2 = drv->find(' ');
      f.driver = drv->substr(0, sp2);
      f.driverVersion = drv->substr(sp2 + 1);
    }
    // Both flags need a service name, so a function without one is neither native nor legacy. One
    // with a service name but no driver counts as legacy.
    f.native = !f.nic.empty() && isNativeDriver(f.driver);
    f.legacy = !f.nic.empty() && !f.native;
    if (f.native) {
      // The position counts each native function of the driver, also those that give their own
      // number. Of three functions where the second says 7, the instances are 1, 7 and 3.
      unsigned pos = nativeCount[f.driver]++;
      f.instance = num(s, "instance", pos + 1);
      // Numbers must differ within one driver only; kpnentv and vbre3 may each have an instance 1.
      auto &m = instances[f.driver];
      auto usedBy = m.find(f.instance);
      if (usedBy != m.end())
        failAt(s, "instance " + hexText(f.instance) + " of " + f.driver + " already used by function " + usedBy->second->pci);
      m.emplace(f.instance, &f);
    } else if (s.has("instance")) {
      failAt(s, "instance is for functions of a native driver (kpnentv, vbre3)");
    }
  }
  for (Function &f : h.functions_) {
    // The pointer is const but the adapter is an ordinary element of h.adapters_, so writing
    // through the cast is allowed.
    const_cast<Adapter *>(f.adapter)->functions.push_back(&f);
    // At most four names follow: service name, PCI address, adapter and driver.
    f.faultNames.reserve(4);
    if (!f.nic.empty()) {
      h.byNic_.push_back(&f);
      f.faultNames.push_back(f.nic);
    }
    f.faultNames.push_back(f.pci);
    f.faultNames.push_back(f.adapter->name);
    if (!f.driver.empty()) f.faultNames.push_back(f.driver);
    f.nicTarget = std::string(Target{{"if", f.nic}, {"drv", f.driver}}.text());
    if (f.native) {
      h.byInstance_.push_back(&f);
      f.nativeTarget = std::string(Target{{"drv", f.driver}, {"inst", Hex{f.instance}}, {"if", f.nic}}.text());
    }
  }
  // Two drivers may share an instance number; the stable sort then keeps their functions in the
  // order of the description.
  std::stable_sort(h.byInstance_.begin(), h.byInstance_.end(),
                   [](const Function *a, const Function *b) { return a->instance < b->instance; });
  std::stable_sort(h.byNic_.begin(), h.byNic_.end(),
                   [](const Function *a, const Function *b) { return a->nic < b->nic; });

  // HBAs and what hangs on them.
  std::map<uint64_t, const Hba *> hostNos;
  // hostNos keeps pointers to the elements, so they must not move.
  h.hbas_.reserve(hbaSecs.size());
  for (const Section *sp : hbaSecs) {
    const Section &s = *sp;
    if (s.name.find_first_of(". /") != std::string::npos) failAt(s, "HBA names take no '.', '/' or blank");
    Hba &b = h.hbas_.emplace_back();
    b.name = s.name;
    b.spec = &s;
    b.driver = s.get("driver");
    if (b.driver.empty()) failAt(s, "needs driver");
    if (const std::string *fn = s.value("function")) {
      b.function = h.functionByPci(*fn);
      if (!b.function) failAt(s, "no function " + *fn);
    } else {
      failAt(s, "needs function");
    }
    // The HBA is already counted, so defaults run from 1. A first HBA with host_no 2 and a second
    // without one collide, and the load fails.
    uint64_t hn = num(s, "host_no", h.hbas_.size());
    auto usedBy = hostNos.find(hn);
    if (usedBy != hostNos.end()) failAt(s, "host number " + std::to_string(hn) + " already used by HBA " + usedBy->second->name);
    hostNos.emplace(hn, &b);
    b.hostNo = (unsigned)hn;
  }
  // [target] and [vnport] sections by name, for the references of the others.
  NameIndex<Section> targets(indexedSecs.size()), vnports(indexedSecs.size());
  // A pass of its own, so that a [lun] may stand before its [target], and a [target] before its
  // [vnport].
  for (const Section *sp : indexedSecs) {
    if (kindIs(sp->kind, "target")) targets.add(sp->name, sp);
    else if (kindIs(sp->kind, "vnport")) vnports.add(sp->name, sp);
  }
  for (const Section *sp : indexedSecs) {
    const Section &s = *sp;
    size_t n = kindIs(s.kind, "lun") ? 2 : 1;
    std::string_view hbv;
    unsigned idx[2];
    if (!splitIndexed(s.name, n, &hbv, idx)) failAt(s, n == 1 ? "names are HBA.INDEX" : "names are HBA.TARGET.LUN");
    const std::string hb(hbv);
    if (!h.hba(hb)) failAt(s, "no HBA " + hb);
    // 0 is kept free because `vnport` 0 on a target means no VN port: the reference check below
    // skips it.
    if (kindIs(s.kind, "vnport") && idx[0] < 1) failAt(s, "VN port numbers start at 1");
    // LUN "H.3.0" looks for a target section named "H.3".
    if (kindIs(s.kind, "lun") && !targets.find(hb + "." + std::to_string(idx[0])))
      failAt(s, "no target " + hb + "." + std::to_string(idx[0]));
    if (kindIs(s.kind, "target") && s.has("vnport") && num(s, "vnport", 0) > 0 &&
        !vnports.find(hb + "." + std::to_string(num(s, "vnport", 0))))
      failAt(s, "no VN port " + hb + "." + std::to_string(num(s, "vnport", 0)));
  }
  for (const Section *sp : nodeSecs) {
    const Section &s = *sp;
    if (s.name.find_first_of("/ ") != std::string::npos) failAt(s, "node names take no '/' or blank");
    const std::string *target = s.value("target");
    if (!target || target->find_first_of("/ ") != std::string::npos) failAt(s, "needs a target name without '/' or blank");
    std::string portal = s.get("portal");
    size_t c = portal.find(',');
    // Something must stand before the first comma: ",3260" has c == 0 and is refused. What follows
    // the comma is searched only for '/'.
    if (c == std::string::npos || c == 0 || portal.find('/') != std::string::npos)
      failAt(s, "portal is ADDRESS,PORT[,TPGT]");
  }
  for (const Section *sp : fileSecs) {
    const Section &s = *sp;
    if (s.name.empty() || s.name[0] != '/') failAt(s, "file paths are absolute host paths");
    // "/a/../b" is caught by the search and "/a/.." by the tail test, while "/a/..b" passes as a
    // plain name. The size test keeps size() - 3 from wrapping on a shorter path.
    if (s.name.find("/../") != std::string::npos || (s.name.size() >= 3 && s.name.compare(s.name.size() - 3, 3, "/..") == 0))
      failAt(s, "file paths take no '..'");
    // The content is read and dropped: a missing, unreadable or too large file then fails the load
    // with the section's place.
    if (const std::string *from = s.value("from")) {
      std::string data;
      std::string why;
      if (!readRegular(*from, kMaxDescriptionBytes, &data, &why)) failAt(s, "file '" + *from + "' " + why);
    }
  }
}

// Builds a whole host from a copy of the description and throws it away; what counts is the
// LoadError that a fault raises. The empty folder makes build() read "file:" NVM images instead of
// trusting a stored size.
void HostSpec::validate() const {
  std::shared_ptr<Host> h = HostLoader::make();
  HostLoader::build(*this, "", *h);
}

// The host has a serial but is otherwise empty until buildModel() fills it.
std::shared_ptr<Host> makeHost() { return HostLoader::make(); }

}  // namespace zvsim
