// Live function state in the forms the simulated NIC drivers answer.
#include "nic_common.h"

#include "core/internal.h"

#include <stdio.h>
#include <ctype.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace zvsim {
namespace nic {
namespace {

// Text that doesn't parse gives `def`, so callers pass the value already in place and a missing or
// malformed setting leaves it unchanged.
uint64_t num(const std::string &s, uint64_t def) {
  uint64_t v;
  return parseNumber(s, &v) ? v : def;
}

// The first entry with the key wins. A key present with an empty value gives the empty text, not
// `def`; a num() around the call then supplies its own default.
std::string word(const Fields &f, const std::string &k, const std::string &def = "") {
  for (const auto &p : f)
    if (p.first == k) return p.second;
  return def;
}

// The value of the first "key=value" (or bare "key") word of a blank-separated text, as
// parseWords() and word() would give it, without making the list.
std::string_view wordIn(std::string_view s, std::string_view key) {
  // The result is a view into `s`, so the caller's text must outlive it.
  for (size_t i = 0; i < s.size();) {
    while (i < s.size() && isspace((unsigned char)s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !isspace((unsigned char)s[j])) ++j;
    std::string_view w = s.substr(i, j - i);
    size_t eq = w.find('=');
    // A bare word has no '=', so `eq` is npos and substr(0, npos) compares the whole word:
    // "password" alone matches the key and gives an empty view. In "addr=1 id=2:3" the key "id"
    // gives "2:3".
    if (w.substr(0, eq) == key) return eq == std::string_view::npos ? std::string_view() : w.substr(eq + 1);
    i = j;
  }
  return {};
}

// The blank-separated words of s, as a stream would read them (without making one).
std::vector<std::string> split(const std::string &s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    while (i < s.size() && isspace((unsigned char)s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !isspace((unsigned char)s[j])) ++j;
    // Trailing blanks leave i == j at the end of the text; the test keeps that from adding an
    // empty word.
    if (j > i) out.emplace_back(s, i, j - i);
    i = j;
  }
  return out;
}

// "1019/4078" -> pending, max
void pendingMax(const std::string &s, uint32_t *pending, uint32_t *max) {
  // Without a slash just the pending count changes: "200" over 1019/4078 gives 200/4078. A half
  // that doesn't parse keeps its old number.
  size_t slash = s.find('/');
  if (slash == std::string::npos) {
    *pending = (uint32_t)num(s, *pending);
    return;
  }
  *pending = (uint32_t)num(s.substr(0, slash), *pending);
  *max = (uint32_t)num(s.substr(slash + 1), *max);
}

}  // namespace

namespace {

// A port's link as parsed from the live store it was read from, per thread.
struct KeptLink {
  // Entries are found by the port's address, which a later model can reuse; the serial tells the
  // two models apart.
  uint64_t host = 0;  // the model's serial
  uint64_t word = 0;  // the storesWord() the store was last found the same at (0: look)
  // Holding the store keeps its address from being reused, so comparing pointers in keptLink() is
  // enough to tell that the store was replaced.
  std::shared_ptr<const Store> store;
  LinkView view;
  // Lets miiRead() skip building a key and looking it up when no register was ever given.
  bool mii = true;  // a key "mii.N" in the store or the description: a stored MII register
  // The key pointer itself is kept, not a copy of its text, hence the need for a literal.
  std::vector<std::pair<const char *, std::string>> values;  // portValueOf()'s, by key
};

LinkView parsedLink(const Host &h, const Port &port, const Store *store);

// A cleared key counts as well, so true means no more than that miiRead() has to look; portState()
// then decides what the register holds. With no store, the description's keys alone are checked.
bool anyMii(const Port &port, const Store *store) {
  auto mii = [](const std::string &k) { return k.compare(0, 4, "mii.") == 0; };
  for (const auto &kv : port.spec->keys)
    if (mii(kv.first)) return true;
  if (!store) return false;
  for (const auto &kv : store->entries)
    if (mii(kv.first)) return true;
  for (const auto &k : store->cleared)
    if (mii(k)) return true;
  return false;
}

// The port's link and MII facts as parsed from its live store (see linkOf()).
KeptLink &keptLink(const Host &h, const Port &port);

}  // namespace

std::string portValueOf(const Host &h, const Port &p, const char *key) {
  // keptLink() comes first because it empties `values` when the store has been replaced; what is
  // left after it belongs to the current store.
  KeptLink &k = keptLink(h, p);
  // The pointer compare is the quick way for a repeated call from one place; strcmp() catches the
  // same text at another address.
  for (const auto &v : k.values)
    if (v.first == key || strcmp(v.first, key) == 0) return v.second;
  std::string v;
  // Read through the kept store, not a fresh look-up, so the value and the link come from the same
  // state.
  h.portStates(p, k.store.get(), &key, 1, &v);
  if (k.store) k.values.emplace_back(key, v);  // without a store, nothing is kept
  return v;
}

// Read on every link query; parsed again only when the port's store is another one (looked
// up only when the host's stores may have moved since).
LinkView linkOf(const Host &h, const Function &f) {
  // A function without a port reports the defaults: link down, speed 0, twisted pair, autoneg on.
  if (!f.port) return LinkView();
  return keptLink(h, *f.port).view;
}

namespace {

// Checks in two stages: an unchanged storesWord() returns the entry at once; otherwise the store
// is looked up and the link parsed again if the store or the model differs. The map is per thread,
// so no lock is taken, and references into an unordered_map survive later insertions.
KeptLink &keptLink(const Host &h, const Port &port) {
  static thread_local std::unordered_map<const Port *, KeptLink> kept;
  KeptLink &k = kept[&port];
  // Taken before the store is looked up. If the stores move in between, the older word is what
  // gets kept, and the next call looks again instead of trusting a stale entry.
  const uint64_t w = h.storesWord();
  if (w && k.word == w && k.host == h.serial()) return k;
  std::shared_ptr<const Store> store = h.portStore(port);
  // Without a store there is nothing to compare, so the link is parsed from the description on
  // each such call.
  if (k.host != h.serial() || k.store != store || !store) {
    k.view = parsedLink(h, port, store.get());
    k.mii = anyMii(port, store.get());
    k.values.clear();
    k.host = h.serial();
    k.store = std::move(store);
  }
  // Zero fails the quick test above, so an entry without a store is looked up again next time.
  k.word = k.store ? w : 0;
  return k;
}

}  // namespace

namespace {

// What the drivers derive from a function's settings, parsed once per live store of the
// function (per thread): a query is a few compares while the host's stores stay.
struct KeptFn {
  // One bit in `have` for each value below that is parsed on demand. A new kept value needs a bit
  // of its own, or keptValue() would take it as already parsed.
  enum : uint32_t { kMac = 1, kPermMac = 2, kMtu = 4, kPause = 8, kWol = 16, kStats = 32, kTests = 64,
                    kBus = 128, kNpar = 256 };
  uint64_t host = 0;  // the model's serial
  uint64_t word = 0;  // the storesWord() the store was last found the same at (0: look)
  std::shared_ptr<const Store> store;
  uint32_t have = 0;  // the values below parsed from `store`
  std::array<uint8_t, 6> mac{}, permMac{};
  uint32_t mtu = 0, stats = 0, tests = 0;
  bool npar = false;
  Pause pause;
  Wol wol;
  std::string bus;
};

// The kept values of `f` (null when f is not one of the model's own: then nothing is kept)
// and the store they come from in *store.
KeptFn *keptFn(const Host &h, const Function &f, const Store **store) {
  // The entry is found by the function's position in the model's own vector, worked out from its
  // address. A copy of a Function held elsewhere fails the test and gets null, and callers then
  // read the setting directly.
  const std::vector<Function> &fns = h.functions();
  // Compared as integers because `f` may lie outside the vector, where ordering or subtracting the
  // pointers would be undefined.
  const uintptr_t at = (uintptr_t)&f, base = (uintptr_t)fns.data();
  const size_t i = (at - base) / sizeof(Function);
  // When `at` is below `base` the subtraction above has wrapped, so that is tested first. The
  // remainder rejects an address that falls inside an element.
  if (at < base || i >= fns.size() || (at - base) % sizeof(Function)) return nullptr;
  static thread_local std::vector<KeptFn> kept;
  // Growing can move the entries, so a returned pointer is for immediate use, not for keeping.
  // Models share the entries by index; the serial check below resets one that another model
  // filled.
  if (kept.size() < fns.size()) kept.resize(fns.size());
  KeptFn &k = kept[i];
  const uint64_t w = h.storesWord();
  // The same two-stage check as in keptLink(), with the word again read before the look-up.
  if (!(w && k.word == w && k.host == h.serial())) {
    std::shared_ptr<const Store> s = h.functionStore(f);
    if (k.host != h.serial() || k.store != s || !s) {
      // Clearing the bits is enough: the old values stay in the fields but are parsed again before
      // being returned. With no store this happens on every call, so nothing outlives it.
      k.have = 0;
      k.host = h.serial();
      k.store = std::move(s);
    }
    k.word = k.store ? w : 0;
  }
  *store = k.store.get();
  return &k;
}

// A kept value of `k`, parsed by `make` the first time it is asked while its store stays.
template <typename T, typename Make>
const T &keptValue(KeptFn *k, uint32_t bit, T KeptFn::*field, Make make) {
  if (!(k->have & bit)) {
    // The bit is set after the value is stored, so if `make` throws, the next call tries again.
    k->*field = make();
    k->have |= bit;
  }
  return k->*field;
}

// Reads one key from a store the caller already holds, which spares a second look-up.
std::string settingOf(const Host &h, const Function &f, const Store *s, const char *key) {
  std::string v;
  h.settings(f, s, &key, 1, &v);
  return v;
}

Pause pauseFrom(const std::string &s) {
  Pause p;
  // No text at all means the defaults, everything on. Any other text turns on just what it names,
  // so "rx" gives rx without tx or autoneg, and "off" matches no word and leaves all three false.
  if (s.empty()) return p;
  p.autoneg = p.rx = p.tx = false;
  forEachWord(s, [&p](std::string_view w) {
    if (w == "autoneg") p.autoneg = true;
    else if (w == "rx") p.rx = true;
    else if (w == "tx") p.tx = true;
  });
  return p;
}

uint64_t numView(std::string_view s, uint64_t def) {
  uint64_t v;
  return parseNumberView(s, &v) ? v : def;
}

Wol wolFrom(const std::string &text) {
  Wol w;
  // Missing or malformed words keep the defaults of Wol: supported 0x20, enabled 0.
  w.supported = (uint32_t)numView(wordIn(text, "supported"), w.supported);
  w.enabled = (uint32_t)numView(wordIn(text, "enabled"), w.enabled);
  std::vector<uint8_t> pw = unhexBytes(std::string(wordIn(text, "password")));
  // A short password leaves the remaining bytes zero; a long one is cut to 16.
  if (!pw.empty()) memcpy(w.password.data(), pw.data(), std::min(pw.size(), w.password.size()));
  return w;
}

// Tries "perm_mac", then "mac", then the address macFrom() derives from the PCI location.
std::array<uint8_t, 6> permMacFrom(const Host &h, const Function &f, const Store *s) {
  std::array<uint8_t, 6> m{};
  if (parseMac(settingOf(h, f, s, "perm_mac"), &m)) return m;
  return macFrom(settingOf(h, f, s, "mac"), f);
}

// Must accept exactly what namedList() accepts, since callers use the count for the size of that
// list.
size_t namedCountIn(const Host &h, const Function &f, const Store *s, const std::string &key) {
  size_t n = 0;
  h.eachSetting(
      f, s, key,
      [](void *count, const std::string &e) {
        // As parseNamedValue(): a name before the last '=' and a number after it.
        const size_t eq = e.rfind('=');
        uint64_t v;
        // The split is at the last '=', so "a=b=7" counts under the name "a=b", while "=7" has no
        // name and doesn't count.
        if (eq != std::string::npos && eq != 0 && parseNumberView(std::string_view(e).substr(eq + 1), &v))
          ++*static_cast<size_t *>(count);
      },
      &n);
  return n;
}

uint32_t selftestCountIn(const Host &h, const Function &f, const Store *s) {
  // The lowest count reported; ids 0 to 5 don't raise it.
  uint32_t n = 6;
  static const std::string kKey = "selftest";
  h.eachSetting(
      f, s, kKey,
      [](void *count, const std::string &e) {
        uint32_t &n = *static_cast<uint32_t *>(count);
        uint64_t id, v;
        // An entry whose id doesn't parse is taken as id 0, which can't raise the count.
        id = parseNumberView(std::string_view(e).substr(0, e.find('=')), &v) ? v : 0;
        // The count is the highest id plus one: ids 2 and 8 give 9. Ids from 16 up are ignored,
        // which limits the count to 16, and the largest 64-bit id wraps to 0 and fails the first
        // test.
        if (id + 1 > n && id < 16) n = (uint32_t)id + 1;
      },
      &n);
  return n;
}

std::string busInfoFrom(const Host &h, const Function &f, const Store *s) {
  // A given text is returned whole; the cut to 31 characters applies just to the one built below
  // from domain, bus, device and function.
  std::string b = settingOf(h, f, s, "bus_info");
  if (!b.empty()) return b;
  char t[64];
  char *w = putHexDigits(t, f.domain, 4);
  *w++ = ':';
  w = putHexDigits(w, f.bus, 2);
  *w++ = ':';
  w = putHexDigits(w, f.dev, 2);
  *w++ = '.';
  w = putHexDigits(w, f.fn, 1);
  return std::string(t, std::min<size_t>((size_t)(w - t), 31));  // as the 32-byte text it was
}

}  // namespace

namespace {

LinkView parsedLink(const Host &h, const Port &port, const Store *store) {
  LinkView v;
  // The port's store is looked up once for all four keys.
  static const char *const kKeys[] = {"link", "media", "autoneg", "phy"};
  std::string s[4];
  h.portStates(port, store, kKeys, 4, s);
  // Stays in force when the port has no "link" text, so such a port reads as down.
  Link l = Link::down();
  if (!s[0].empty()) parseLink(s[0], &l);
  v.up = l.isUp;
  // `speed` follows the live state while `lineSpeed` keeps the configured rate, so a port that is
  // down can still tell what it would run at.
  v.speed = l.isUp ? l.speed : 0;
  v.lineSpeed = l.speed;
  v.full = l.full;
  const std::string &media = s[1];
  if (media == "fibre") v.port = kFibre;
  else if (media == "da") v.port = kDa;
  else if (media == "aui") v.port = kAui;
  else if (media == "bnc") v.port = kBnc;
  else if (media == "kr") v.port = kOther;
  else v.port = kTp;
  const std::string &an = s[2];
  // On unless explicitly turned off; a missing key counts as on.
  v.autoneg = !(an == "off" || an == "no" || an == "0");
  // Without an "addr" word the PHY address is the port's index.
  v.phyAddr = (uint8_t)num(std::string(wordIn(s[3], "addr")), port.index);
  std::string_view id = wordIn(s[3], "id");
  size_t colon = id.find(':');
  // The id needs both halves, "id2:id3". Without the colon it is ignored and both registers keep
  // their defaults.
  if (colon != std::string_view::npos) {
    v.phyId2 = (uint16_t)num(std::string(id.substr(0, colon)), v.phyId2);
    v.phyId3 = (uint16_t)num(std::string(id.substr(colon + 1)), v.phyId3);
  }
  return v;
}

}  // namespace

Ring ringOf(const Host &h, const Function &f) {
  Ring r;
  std::vector<std::string> w = split(h.setting(f, "ring"));
  // Words are taken in pairs, name then "pending/max". An unknown name is skipped with its value,
  // and a last name without a value is dropped.
  for (size_t i = 0; i + 1 < w.size(); i += 2) {
    if (w[i] == "rx") pendingMax(w[i + 1], &r.rx, &r.rxMax);
    else if (w[i] == "tx") pendingMax(w[i + 1], &r.tx, &r.txMax);
    else if (w[i] == "mini") pendingMax(w[i + 1], &r.rxMini, &r.rxMiniMax);
    else if (w[i] == "jumbo") pendingMax(w[i + 1], &r.rxJumbo, &r.rxJumboMax);
  }
  return r;
}

void storeRing(Host &h, const Function &f, const Ring &r) {
  std::string s = "rx " + std::to_string(r.rx) + "/" + std::to_string(r.rxMax) + " tx " +
                  std::to_string(r.tx) + "/" + std::to_string(r.txMax);
  // Rings with no maximum are left out; ringOf() reads a missing one as 0/0.
  if (r.rxMiniMax) s += " mini " + std::to_string(r.rxMini) + "/" + std::to_string(r.rxMiniMax);
  if (r.rxJumboMax) s += " jumbo " + std::to_string(r.rxJumbo) + "/" + std::to_string(r.rxJumboMax);
  h.setSetting(f, "ring", s);
}

// The pattern of the getters built on keptFn(): a function of the model's own answers from the
// kept value, parsed on first use, and another one reads its setting afresh. Both branches must
// parse alike, or the answer would depend on which object the caller passed.
Pause pauseOf(const Host &h, const Function &f) {
  const Store *s;
  KeptFn *k = keptFn(h, f, &s);
  if (!k) return pauseFrom(h.setting(f, "pause"));
  return keptValue(k, KeptFn::kPause, &KeptFn::pause, [&] { return pauseFrom(settingOf(h, f, s, "pause")); });
}

void storePause(Host &h, const Function &f, const Pause &p) {
  std::string s;
  if (p.autoneg) s += "autoneg ";
  if (p.rx) s += "rx ";
  if (p.tx) s += "tx ";
  // An empty text would read back as everything on, so "off" stands for no flags.
  if (s.empty()) s = "off";
  else s.pop_back();
  h.setSetting(f, "pause", s);
}

Wol wolOf(const Host &h, const Function &f) {
  const Store *s;
  KeptFn *k = keptFn(h, f, &s);
  if (!k) return wolFrom(h.setting(f, "wol"));
  return keptValue(k, KeptFn::kWol, &KeptFn::wol, [&] { return wolFrom(settingOf(h, f, s, "wol")); });
}

void storeWol(Host &h, const Function &f, const Wol &w) {
  std::string s = "supported=" + hex(w.supported) + " enabled=" + hex(w.enabled);
  bool any = false;
  // A password of zeros is left out; wolFrom() starts from zeros, so it reads back the same.
  for (uint8_t b : w.password) any = any || b;
  if (any) s += " password=" + hexBytes(w.password.data(), w.password.size());
  h.setSetting(f, "wol", s);
}

uint32_t offloadOf(const Host &h, const Function &f, const std::string &name) {
  Fields k = parseWords(h.setting(f, "offload"));
  // A flag that isn't listed is on, as is one whose value doesn't parse; other numbers are reduced
  // to 0 or 1.
  return (uint32_t)num(word(k, name, "1"), 1) ? 1 : 0;
}

void storeOffload(Host &h, const Function &f, const std::string &name, uint32_t on) {
  // The setting holds all flags in one text, so it is read, changed and written back whole to keep
  // the others.
  Fields k = parseWords(h.setting(f, "offload"));
  bool found = false;
  for (auto &p : k)
    if (p.first == name) {
      p.second = on ? "1" : "0";
      found = true;
    }
  if (!found) k.emplace_back(name, on ? "1" : "0");
  h.setSetting(f, "offload", wordsText(k));
}

// The position here is the index into the arrays of coalesceOf() and storeCoalesce(); the order
// must stay in step with the fixed indices 0 and 4 used for the defaults.
const char *const kCoalesceNames[22] = {
    "rx_usecs", "rx_frames", "rx_usecs_irq", "rx_frames_irq", "tx_usecs", "tx_frames",
    "tx_usecs_irq", "tx_frames_irq", "stats_block_usecs", "adaptive_rx", "adaptive_tx",
    "pkt_rate_low", "rx_usecs_low", "rx_frames_low", "tx_usecs_low", "tx_frames_low",
    "pkt_rate_high", "rx_usecs_high", "rx_frames_high", "tx_usecs_high", "tx_frames_high",
    "sample_interval"};

std::array<uint32_t, 22> coalesceOf(const Host &h, const Function &f) {
  std::array<uint32_t, 22> c{};
  c[0] = 18;  // rx_usecs
  c[4] = 80;  // tx_usecs
  Fields k = parseWords(h.setting(f, "coalesce"));
  // The value already in the slot is the fallback: 18 and 80 for the two set above, 0 for the
  // others.
  for (size_t i = 0; i < c.size(); ++i) c[i] = (uint32_t)num(word(k, kCoalesceNames[i]), c[i]);
  return c;
}

void storeCoalesce(Host &h, const Function &f, const std::array<uint32_t, 22> &c) {
  Fields k;
  // Zeros are written too. Were rx_usecs=0 left out, it would read back as 18.
  for (size_t i = 0; i < c.size(); ++i) k.emplace_back(kCoalesceNames[i], std::to_string(c[i]));
  h.setSetting(f, "coalesce", wordsText(k));
}

std::array<uint8_t, 6> macOf(const Host &h, const Function &f) {
  const Store *s;
  KeptFn *k = keptFn(h, f, &s);
  if (!k) return macFrom(h.setting(f, "mac"), f);
  return keptValue(k, KeptFn::kMac, &KeptFn::mac, [&] { return macFrom(settingOf(h, f, s, "mac"), f); });
}

std::array<uint8_t, 6> macFrom(const std::string &text, const Function &f) {
  std::array<uint8_t, 6> m{};
  // On failure the whole array is replaced, so nothing of a partly parsed text remains. Bus 3,
  // device 0, function 1 gives 02:7a:11:03:00:01.
  if (!parseMac(text, &m)) {
    // No MAC given: one derived from the PCI location, locally administered.
    m = {0x02, 0x7a, 0x11, (uint8_t)f.bus, (uint8_t)f.dev, (uint8_t)f.fn};
  }
  return m;
}

std::array<uint8_t, 6> permMacOf(const Host &h, const Function &f) {
  const Store *s;
  KeptFn *k = keptFn(h, f, &s);
  if (!k) {
    // The same order of fallbacks as permMacFrom(); change the two together.
    std::array<uint8_t, 6> m{};
    if (parseMac(h.setting(f, "perm_mac"), &m)) return m;
    return macFrom(h.setting(f, "mac"), f);
  }
  return keptValue(k, KeptFn::kPermMac, &KeptFn::permMac, [&] { return permMacFrom(h, f, s); });
}

uint32_t mtuOf(const Host &h, const Function &f) {
  const Store *s;
  KeptFn *k = keptFn(h, f, &s);
  if (!k) return mtuFrom(h.setting(f, "mtu"));
  return keptValue(k, KeptFn::kMtu, &KeptFn::mtu, [&] { return mtuFrom(settingOf(h, f, s, "mtu")); });
}

bool nparOf(const Host &h, const Function &f) {
  // An exact, case-sensitive match: "On" or "true" count as off.
  auto on = [](const std::string &v) { return v == "1" || v == "yes" || v == "on"; };
  const Store *s;
  KeptFn *k = keptFn(h, f, &s);
  if (!k) return on(h.setting(f, "npar"));
  return keptValue(k, KeptFn::kNpar, &KeptFn::npar, [&] { return on(settingOf(h, f, s, "npar")); });
}

// 1500 stands in for an empty or malformed text.
uint32_t mtuFrom(const std::string &text) { return (uint32_t)num(text, 1500); }

std::vector<std::pair<std::string, uint64_t>> namedList(const Host &h, const Function &f,
                                                        const std::string &key) {
  std::vector<std::pair<std::string, uint64_t>> out;
  for (const std::string &e : h.settingList(f, key)) {
    std::string name;
    uint64_t v = 0;
    // Entries that aren't "name=number" are dropped without notice.
    if (parseNamedValue(e, &name, &v)) out.emplace_back(name, v);
  }
  return out;
}

size_t namedCount(const Host &h, const Function &f, const std::string &key) {
  const Store *s;
  // KeptFn::stats has no record of which key it was counted for, so just this one key may use it.
  KeptFn *k = key == "stat" ? keptFn(h, f, &s) : nullptr;  // the one asked often
  if (!k) {
    // The local pointer keeps the store alive while its entries are walked.
    std::shared_ptr<const Store> st = h.functionStore(f);
    return namedCountIn(h, f, st.get(), key);
  }
  return keptValue(k, KeptFn::kStats, &KeptFn::stats, [&] { return (uint32_t)namedCountIn(h, f, s, key); });
}

uint64_t selftestResult(const Host &h, const Function &f, unsigned id) {
  // The first entry for the id decides; a test with no entry passes.
  for (const std::string &e : h.settingList(f, "selftest")) {
    size_t eq = e.find('=');
    if (eq == std::string::npos) continue;
    // An id that doesn't parse becomes the largest 64-bit number, which no `unsigned` id equals.
    if (num(e.substr(0, eq), ~0ull) != id) continue;
    std::string v = e.substr(eq + 1);
    if (v == "pass") return 0;
    if (v == "fail") return 1;
    // The entry was split at its first '=', so "3=rv=7" leaves "rv=7" here and gives 7. A number
    // that doesn't parse gives 1, a failure.
    if (v.compare(0, 3, "rv=") == 0) return num(v.substr(3), 1);
    return num(v, 1);
  }
  return 0;
}

uint32_t selftestCount(const Host &h, const Function &f) {
  const Store *s;
  KeptFn *k = keptFn(h, f, &s);
  if (!k) {
    std::shared_ptr<const Store> st = h.functionStore(f);
    return selftestCountIn(h, f, st.get());
  }
  return keptValue(k, KeptFn::kTests, &KeptFn::tests, [&] { return selftestCountIn(h, f, s); });
}

uint16_t miiRead(const Host &h, const Function &f, unsigned reg) {
  // MII has 32 registers; higher numbers wrap round.
  reg &= 31;
  if (f.port && keptLink(h, *f.port).mii) {
    std::string stored = h.portState(*f.port, "mii." + std::to_string(reg));
    uint64_t v;
    // A stored register hides the live link. A missing or malformed one falls through to the
    // values derived below.
    if (!stored.empty() && parseNumber(stored, &v)) return (uint16_t)v;
  }
  LinkView l = linkOf(h, f);
  switch (reg) {
    case 0: {  // control: autoneg enable, speed and duplex bits of the live link
      // At 1000 Mb/s, full duplex with autoneg this gives 0x1140. `speed` is 0 while the link is
      // down, so no speed bit is set then.
      uint16_t v = l.autoneg ? 0x1000 : 0;
      if (l.full) v |= 0x0100;
      if (l.speed >= 1000) v |= 0x0040;
      else if (l.speed == 100) v |= 0x2000;
      return v;
    }
    case 1:  // status: capabilities, link bit 2, autoneg done bit 5
      // With the link up this reads 0x796d, otherwise 0x7949.
      return (uint16_t)(0x7949 | (l.up ? 0x0024 : 0));
    case 2:
      return l.phyId2;
    case 3:
      return l.phyId3;
    default:
      return 0;
  }
}

void miiWrite(Host &h, const Function &f, unsigned reg, uint16_t value) {
  if (!f.port) return;
  reg &= 31;
  // The reset bit of the control register clears itself.
  if (reg == 0) value &= 0x7fff;
  // The Harrow3 PHYs keep the read-only bits of their link-partner ability and next-page
  // registers.
  if (f.adapter && f.adapter->family == Family::Hr3) {
    // The mask holds the read-only bits: in register 5 just bit 12 can be written, in register 7
    // everything but bit 11.
    const uint16_t ro = reg == 5 ? 0xEFFF : reg == 7 ? 0x0800 : 0;
    // Merges with the current value, so it has to run before the store below. Writing 0x2001 to
    // register 7 while it reads 0x0800 stores 0x2801.
    if (ro) value = (uint16_t)((miiRead(h, f, reg) & ro) | (value & ~ro));
  }
  h.setPortState(*f.port, "mii." + std::to_string(reg), hex(value));
}

std::string fwText(const Host &h, const Function &f) { return f.adapter ? h.board(f).firmwareText(f) : h.setting(f, "fw"); }

std::string busInfo(const Host &h, const Function &f) {
  const Store *s;
  KeptFn *k = keptFn(h, f, &s);
  if (!k) {
    std::shared_ptr<const Store> st = h.functionStore(f);
    return busInfoFrom(h, f, st.get());
  }
  return keptValue(k, KeptFn::kBus, &KeptFn::bus, [&] { return busInfoFrom(h, f, s); });
}

std::vector<uint8_t> dcbxRecord(const Host &h, const Function &f) {
  const bool buffer = f.adapter && f.adapter->family == Family::F867xx;
  // Zero-filled at full size, so a short image leaves zeros behind it and a long one is cut.
  std::vector<uint8_t> r(buffer ? kDcbxBufferSize : kDcbxRecordSize, 0);
  if (!f.port) return r;
  std::string given = h.portState(*f.port, "dcbx.bytes");
  std::string fixture;
  // Literal bytes take precedence over a named fixture; with neither the record stays zero.
  if (!given.empty()) {
    std::vector<uint8_t> b = unhexBytes(given);
    memcpy(r.data(), b.data(), std::min(b.size(), r.size()));
  } else if (answerImage("dcbx", h.portState(*f.port, "dcbx"), &fixture)) {
    memcpy(r.data(), fixture.data(), std::min(fixture.size(), r.size()));
  }
  // The settings of the last private set, in the 864xx record.
  std::string set = buffer ? "" : h.portState(*f.port, "dcbx.set");
  if (!set.empty()) {
    std::vector<uint8_t> b = unhexBytes(set);
    // The 252 bytes from offset 12 are replaced last, so they win over both sources above. A
    // shorter text overlays just its own length.
    if (!b.empty()) memcpy(&r[12], b.data(), std::min<size_t>(b.size(), 252));
  }
  return r;
}

std::vector<uint8_t> lldpRecord(const Host &h, const Function &f) {
  std::vector<uint8_t> r(160, 0);
  if (!f.port) return r;
  std::string given = h.portState(*f.port, "lldp.bytes");
  std::string fixture;
  if (!given.empty()) {
    std::vector<uint8_t> b = unhexBytes(given);
    // Given bytes start at offset 4 and the first four stay zero, whereas a fixture is a whole
    // record and is copied from offset 0.
    memcpy(r.data() + 4, b.data(), std::min(b.size(), r.size() - 4));
  } else if (answerImage("lldp", h.portState(*f.port, "lldp"), &fixture)) {
    memcpy(r.data(), fixture.data(), std::min(fixture.size(), r.size()));
  }
  return r;
}

void storeDcbxSettings(Host &h, const Function &f, const uint8_t *cfg252) {
  // Reads exactly 252 bytes from `cfg252`. dcbxRecord() lays them over its answer for the record
  // form.
  if (f.port) h.setPortState(*f.port, "dcbx.set", hexBytes(cfg252, 252));
}

std::vector<uint8_t> modulePage(const Host &h, const Port &p, uint32_t addr) {
  std::string m = h.portState(p, "module");
  if (m.empty() || m == "none") return {};
  // Bytes given for a single page replace that page of the fixture, but just while a module is
  // present.
  std::string given = h.portState(p, "module." + hex(addr));
  if (!given.empty()) {
    std::vector<uint8_t> b = unhexBytes(given);
    // Pads a short page with zeros and cuts a long one, as callers expect 256 bytes.
    b.resize(256, 0);
    return b;
  }
  // The fixture's pages: A0h first, then A2h (a QSFP fixture has only its 256-byte view).
  std::string img;
  if (!moduleImage(m, &img)) return {};
  // Another address starts at the end of the image, so nothing is copied and the page is zeros.
  // The same happens to A2h with a 256-byte image.
  size_t at = addr == 0xA0 ? 0 : addr == 0xA2 ? 256 : img.size();
  std::vector<uint8_t> pg(256, 0);
  if (at < img.size()) memcpy(pg.data(), img.data() + at, std::min<size_t>(256, img.size() - at));
  return pg;
}

Cage cageOf(const Host &h, const Port &p) {
  Cage c;
  std::string m = h.portState(p, "module");
  c.inserted = !(m.empty() || m == "none");
  Fields k = parseWords(h.portState(p, "cage"));
  // The cage's own word overrides what the presence of a module suggests.
  c.inserted = num(word(k, "inserted"), c.inserted) != 0;
  c.txdisable = num(word(k, "txdisable"), 0) != 0;
  c.txreset = num(word(k, "txreset"), 0) != 0;
  // Depends on the final `inserted`, so it must come after it: an empty cage reports loss of
  // signal unless told otherwise.
  c.rxlos = num(word(k, "rxlos"), c.inserted ? 0 : 1) != 0;
  return c;
}

void storeCage(Host &h, const Port &p, const Cage &c) {
  char t[96];
  // Writes all four words, so from then on `inserted` and `rxlos` come from this text and no
  // longer follow the "module" key.
  snprintf(t, sizeof t, "inserted=%d txdisable=%d txreset=%d rxlos=%d", c.inserted, c.txdisable,
           c.txreset, c.rxlos);
  h.setPortState(p, "cage", t);
}

std::string hexBytes(const uint8_t *p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    // High digit first and zero-padded, so 0x0c gives "0c" and unhexBytes() restores the same
    // bytes.
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

std::vector<uint8_t> unhexBytes(const std::string &s) {
  std::vector<uint8_t> out;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int hi = -1;
  for (char c : s) {
    int v = val(c);
    // Characters that aren't hex digits are skipped, so "01:a2" and "01 a2" read alike. The 0 of a
    // "0x" prefix does count as a digit and would shift the pairs.
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back((uint8_t)(hi << 4 | v));
      hi = -1;
    }
  }
  // An unpaired last digit is dropped: "01a" gives the single byte 01.
  return out;
}

void applyData(const FaultHit &f, void *dst, size_t cap) {
  // Without data the destination stays as it was; shorter data than `cap` leaves the bytes after
  // it unchanged.
  if (!f.hasData || !dst || f.data.empty()) return;
  memcpy(dst, f.data.data(), std::min(cap, f.data.size()));
}

}  // namespace nic
}  // namespace zvsim
