// The fault plan: rules with match counters shared by every process of a host.
#include "zvsim/fault.h"

#include <errno.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/internal.h"
#include "core/runtime.h"

namespace zvsim {

namespace {

// errnoFromName takes the first row whose name is equal, case included, and gives 0 for no match,
// so a row with the value 0 could not be told from an unknown name.
const struct {
  const char *name;
  int value;
} kErrnos[] = {{"EPERM", EPERM},   {"ENOENT", ENOENT},       {"EIO", EIO},         {"ENXIO", ENXIO},
               {"EBADF", EBADF},   {"EAGAIN", EAGAIN},       {"ENOMEM", ENOMEM},   {"EACCES", EACCES},
               {"EFAULT", EFAULT}, {"EBUSY", EBUSY},         {"EEXIST", EEXIST},   {"ENODEV", ENODEV},
               {"EINVAL", EINVAL}, {"ENOSPC", ENOSPC},       {"ENOTTY", ENOTTY},   {"ERANGE", ERANGE},
               {"ENOSYS", ENOSYS}, {"EOPNOTSUPP", EOPNOTSUPP}, {"ETIMEDOUT", ETIMEDOUT}, {"EINTR", EINTR},
               {"E2BIG", E2BIG},   {"ENOTSUP", ENOTSUP},     {"ENETDOWN", ENETDOWN}, {"EIDRM", EIDRM}};

// Empty pieces are kept, so the result has at least one element: "a::b" gives "a", "", "b", and an
// empty text gives one empty piece.
std::vector<std::string> splitOn(const std::string &s, char sep) {
  std::vector<std::string> v;
  size_t pos = 0;
  while (true) {
    size_t e = s.find(sep, pos);
    v.push_back(s.substr(pos, e == std::string::npos ? std::string::npos : e - pos));
    if (e == std::string::npos) break;
    pos = e + 1;
  }
  return v;
}

// Text is compared first and numbers only after that, so words that are not numbers still match,
// and two spellings of one number do too.
bool sameValue(const std::string &a, const std::string &b) {
  if (a == b || (a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0)) return true;
  uint64_t x, y;
  return parseNumber(a, &x) && parseNumber(b, &y) && x == y;
}

// Only the prefix of nth= and after= is looked at here. A wrong count is still taken as a WHEN,
// and parse() then reports it as a bad count, not as an unknown effect.
bool isWhen(const std::string &w) {
  return w == "once" || w == "always" || w.compare(0, 4, "nth=") == 0 || w.compare(0, 6, "after=") == 0;
}

// applyEffect() converts the same texts without checking them again, so a new kind of effect needs
// its rule here as well as its branch there.
void checkEffect(const std::string &e) {
  if (e == "kill") return;
  size_t eq = e.find('=');
  if (eq == std::string::npos) throw std::invalid_argument("unknown effect '" + e + "'");
  std::string k = e.substr(0, eq), v = e.substr(eq + 1);
  uint64_t n;
  if (k == "errno") {
    if (!errnoFromName(v)) throw std::invalid_argument("unknown errno name '" + v + "'");
  } else if (k == "invoke") {
    if (v != "fail") throw std::invalid_argument("invoke takes only 'fail'");
  } else if (k == "rv" || k == "mcp" || k == "status" || k == "size" || k == "short") {
    // The bound is 32 bits because applyEffect() narrows the number to uint32_t; a larger one
    // would lose its high bits there.
    if (!parseNumber(v, &n) || n > 0xFFFFFFFFull) throw std::invalid_argument("bad number in effect '" + e + "'");
  } else if (k == "data") {
    if (v.empty() || v.size() % 2 || v.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw std::invalid_argument("data takes an even number of hex digits");
  } else {
    throw std::invalid_argument("unknown effect '" + e + "'");
  }
}

std::string faultsPath(const std::string &dir) { return dir + "/state/faults"; }

// `*ok` false: the file is there but cannot be read (no plan is known, none is an absence).
std::vector<ArmedRule> readPlan(const std::string &dir, bool *ok = nullptr) {
  std::vector<ArmedRule> v;
  std::string text;
  if (ok) *ok = true;
  if (!readFileText(faultsPath(dir), &text)) {
    // A missing file is a host without rules and leaves `*ok` true. Other failures, such as the
    // EINVAL readFileText() sets for a file that is too large, make it false.
    if (ok) *ok = errno == ENOENT;
    return v;
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    // A stored line is the match count, a tab and the rule's text, as writePlan() makes it; a line
    // without a tab is passed over.
    if (tab == std::string::npos) continue;
    ArmedRule r;
    uint64_t c = 0;
    parseNumber(line.substr(0, tab), &c);
    r.count = c;
    try {
      r.rule = FaultRule::parse(line.substr(tab + 1));
    } catch (...) {
      continue;
    }
    v.push_back(r);
  }
  return v;
}

// The file is replaced by a rename, so cachedPlan(), which reads it without the state lock, meets
// either the old plan or the new one, never half of one.
void writePlan(const std::string &dir, const std::vector<ArmedRule> &plan) {
  std::string out;
  for (const auto &r : plan) out += std::to_string(r.count) + "\t" + r.rule.text() + "\n";
  mkdirs(dir + "/state");
  writeFileAtomic(faultsPath(dir), out);
}

// Effects are taken in order and a later one of the same kind replaces the earlier: "rv=1,rv=2"
// leaves rv at 2.
void applyEffect(const FaultRule &r, FaultEffect *e) {
  e->fired = true;
  e->rule = r.text();
  for (const auto &x : r.effects) {
    // This effect has no '=' to split at and no place in FaultEffect; checkFault() looks for it in
    // the rule itself.
    if (x == "kill") continue;
    size_t eq = x.find('=');
    std::string k = x.substr(0, eq), v = x.substr(eq + 1);
    uint64_t n = 0;
    parseNumber(v, &n);
    if (k == "errno") e->err = errnoFromName(v);
    else if (k == "invoke") e->invokeFail = true;
    else if (k == "rv") e->hasRv = true, e->rv = (uint32_t)n;
    else if (k == "mcp") e->hasMcp = true, e->mcp = (uint32_t)n;
    else if (k == "status") e->hasStatus = true, e->status = (uint32_t)n;
    else if (k == "size") e->hasSize = true, e->size = (uint32_t)n;
    else if (k == "short") e->hasShort = true, e->shortLen = (uint32_t)n;
    else if (k == "data") {
      e->hasData = true;
      e->data.clear();
      for (size_t i = 0; i + 1 < v.size(); i += 2) e->data.push_back((uint8_t)std::stoul(v.substr(i, 2), nullptr, 16));
    }
  }
}

std::string dirOrCurrent(const std::string &d) { return d.empty() ? currentHostDir() : d; }

// Two op or target words name the same thing: equal, equal but for case, or the same number.
bool sameWord(std::string_view a, std::string_view b) {
  // The length is passed to the compare because a string_view need not end in a zero byte.
  if (a.size() == b.size() && (a == b || strncasecmp(a.data(), b.data(), a.size()) == 0)) return true;
  uint64_t x, y;
  return parseNumberView(a, &x) && parseNumberView(b, &y) && x == y;
}

// A rule's target and op words, split once when the plan is read.
struct RuleFilter {
  std::string target;
  std::vector<std::string> op;

  // The rule's @ narrowing is not looked at, so true means only that the rule may match;
  // FaultRule::matches() decides.
  bool mayMatch(const std::vector<std::string> &targets, std::string_view reqOp) const {
    if (target != "*") {
      bool any = false;
      for (const auto &t : targets)
        if (sameWord(t, target)) any = true;
      if (!any) return false;
    }
    // Each word of the rule's op in turn against the request's (cb23 meets cb23:0x50000).
    bool more = true;
    // With the rule cb23:5 and the request cb23, the first words agree and `more` turns false, so
    // the second round refuses: a rule may be shorter than the request but not longer.
    for (const std::string &w : op) {
      if (!more) return false;
      size_t end = reqOp.find(':');
      std::string_view have = reqOp.substr(0, end);
      if (end == std::string_view::npos) more = false;
      else reqOp.remove_prefix(end + 1);
      if (!sameWord(have, w)) return false;
    }
    return true;
  }
};

}  // namespace

// The plan as last read, with its filter: kept per host runtime while the state word has
// not moved (arming, clearing and counting all move it).
struct FaultPlan {
  std::vector<ArmedRule> rules;
  std::vector<RuleFilter> filters;
};

namespace {

std::shared_ptr<const FaultPlan> cachedPlan(HostRuntime *rt, const std::string &dir) {
  auto read = [&] {
    auto p = std::make_shared<FaultPlan>();
    p->rules = readPlan(dir);
    for (const ArmedRule &r : p->rules) p->filters.push_back({r.rule.target, splitOn(r.rule.op, ':')});
    return std::shared_ptr<const FaultPlan>(p);
  };
  if (!rt) return read();
  std::lock_guard<std::mutex> g(rt->planMu);
  // The word is taken before the file is read. If a writer moves it in between, planSeen holds the
  // older value and the next call reads the plan again.
  uint64_t s = stateWord(*rt);
  if (!rt->plan || rt->planSeen != s) {
    rt->plan = read();
    rt->planSeen = s;
    // Holds the state word at which the plan was seen to be empty, or all ones when it has rules.
    rt->planEmptyAt.store(rt->plan->rules.empty() ? s : ~0ull, std::memory_order_release);
  }
  return rt->plan;
}

}  // namespace

int errnoFromName(const std::string &name) {
  for (const auto &e : kErrnos)
    if (name == e.name) return e.value;
  return 0;
}

// For example, "vmnic0 cb23@len=8 rv=5,mcp=6 nth=3" gives target vmnic0, op cb23, field len with
// value 8, two effects, and Nth with n = 3. Text that breaks the form throws invalid_argument.
FaultRule FaultRule::parse(const std::string &text) {
  std::vector<std::string> w;
  std::istringstream in(text);
  std::string t;
  while (in >> t) w.push_back(t);
  if (w.size() < 3) throw std::invalid_argument("a fault rule is TARGET OP EFFECT[,EFFECT...] [WHEN]");
  FaultRule r;
  r.target = w[0];
  std::string op = w[1];
  size_t at = op.find('@');
  if (at != std::string::npos) {
    std::string narrow = op.substr(at + 1);
    op = op.substr(0, at);
    size_t eq = narrow.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == narrow.size())
      throw std::invalid_argument("the @ narrowing is FIELD=VALUE");
    r.field = narrow.substr(0, eq);
    r.fieldValue = narrow.substr(eq + 1);
  }
  if (op.empty()) throw std::invalid_argument("empty op in fault rule");
  // The tools' own lines and the kill line are journalled, never requests a rule can meet.
  if (op == "kill" || op.compare(0, 4, "ctl:") == 0 || op == "ctl")
    throw std::invalid_argument("no request consults the fault plan for '" + op + "'");
  r.op = op;
  size_t end = w.size();
  // Only the last word can be the WHEN, and it is then taken off the effects. In "T op once" no
  // effect remains, so the rule is refused below.
  if (isWhen(w.back())) {
    std::string wh = w.back();
    --end;
    uint64_t n = 0;
    if (wh == "once") r.when = Once;
    else if (wh == "always") r.when = Always;
    else {
      bool nth = wh.compare(0, 4, "nth=") == 0;
      // Zero is refused because checkFault() counts a match before it asks firesAt(), so the first
      // count seen is 1.
      if (!parseNumber(wh.substr(nth ? 4 : 6), &n) || n == 0 || n > 0xFFFFFFFFull)
        throw std::invalid_argument("bad count in '" + wh + "'");
      r.when = nth ? Nth : After;
      r.n = (unsigned)n;
    }
  }
  // Effects may be parted by commas, by spaces or by both, and empty pieces are dropped.
  for (size_t i = 2; i < end; ++i)
    for (const auto &e : splitOn(w[i], ',')) {
      if (e.empty()) continue;
      checkEffect(e);
      r.effects.push_back(e);
    }
  if (r.effects.empty()) throw std::invalid_argument("a fault rule needs an effect");
  return r;
}

// The result has to be readable by parse(), since the plan file stores rules in this form. The
// WHEN is written out even if the rule was given without one.
std::string FaultRule::text() const {
  std::string t = target + " " + op;
  if (!field.empty()) t += "@" + field + "=" + fieldValue;
  t += " ";
  for (size_t i = 0; i < effects.size(); ++i) t += (i ? "," : "") + effects[i];
  switch (when) {
    case Once: t += " once"; break;
    case Always: t += " always"; break;
    case Nth: t += " nth=" + std::to_string(n); break;
    case After: t += " after=" + std::to_string(n); break;
  }
  return t;
}

bool FaultRule::matches(const std::vector<std::string> &targets, const std::string &reqOp, const Fields &fields) const {
  if (target != "*") {
    bool any = false;
    for (const auto &t : targets)
      if (t == target || sameValue(t, target)) any = true;
    if (!any) return false;
  }
  auto want = splitOn(op, ':');
  auto have = splitOn(reqOp, ':');
  if (want.size() > have.size()) return false;
  for (size_t i = 0; i < want.size(); ++i)
    if (!sameValue(want[i], have[i])) return false;
  // The field's name must be equal exactly while its value may differ in case or in number
  // spelling. If a request carries the name more than once, one fitting value is enough.
  if (!field.empty()) {
    bool ok = false;
    for (const auto &kv : fields)
      if (kv.first == field && sameValue(kv.second, fieldValue)) ok = true;
    if (!ok) return false;
  }
  return true;
}

// `count` includes the present request: nth=3 fires on the third match alone, after=3 on the third
// and on those that follow.
bool FaultRule::firesAt(uint64_t count) const {
  switch (when) {
    case Once: return count == 1;
    case Always: return true;
    case Nth: return count == n;
    case After: return count >= n;
  }
  return false;
}

bool faultPlanMayMatch(HostRuntime *rt, const std::vector<std::string> &targets, std::string_view op) {
  const std::shared_ptr<const FaultPlan> plan = cachedPlan(rt, rt ? rt->dir : hostDirRef());
  for (const RuleFilter &f : plan->filters)
    if (f.mayMatch(targets, op)) return true;
  return false;
}

FaultEffect checkFault(const std::vector<std::string> &targets, const std::string &op, const Fields &fields) {
  FaultEffect eff;
  const std::string &dir = hostDirRef();
  // Most requests match no rule: look at the plan in memory first, without the lock.
  bool any = false;
  const std::shared_ptr<const FaultPlan> cached = cachedPlan(hostRuntime(dir), dir);  // held through the loop
  for (const auto &r : cached->rules)
    if (r.rule.matches(targets, op, fields)) any = true;
  // Leaving here without counting is right because a count moves only on a match.
  if (!any) return eff;
  bool kill = false;
  {
    StateLock l(dir, StateLock::Exclusive);
    bool ok;
    // The plan is read again under the exclusive lock, as another process may have counted since
    // the cached copy was made. Two processes meeting a "once" rule together thus get different
    // counts, and one of them fires it.
    std::vector<ArmedRule> plan = readPlan(dir, &ok);
    if (!ok) return eff;  // a plan that cannot be read is not written over
    for (auto &r : plan) {
      if (!r.rule.matches(targets, op, fields)) continue;
      // Matching rules count even when an earlier one has fired, but only the first to fire gives
      // its effect. With "once" followed by "nth=2", the first request fires the first rule and
      // the second request fires the second.
      ++r.count;
      if (!eff.fired && r.rule.firesAt(r.count)) {
        applyEffect(r.rule, &eff);
        for (const auto &e : r.rule.effects)
          if (e == "kill") kill = true;
      }
    }
    // The counts are stored before the process is killed; otherwise a "kill once" rule would find
    // count 0 again and kill the next process too.
    writePlan(dir, plan);
  }
  if (kill) {
    Journal::append("ctl", "kill", {}, {{"req", op}}, {}, eff.rule);
    ::kill(getpid(), SIGKILL);
    // 137 is 128 + 9, the status a shell reports for a process ended by SIGKILL.
    _exit(137);
  }
  return eff;
}

namespace {

// checkFault() lets a request pass when the plan cannot be read; listing and adding throw instead,
// so addFault() does not replace a plan it could not see.
std::vector<ArmedRule> readPlanOrThrow(const std::string &dir) {
  bool ok;
  std::vector<ArmedRule> plan = readPlan(dir, &ok);
  if (!ok) throw LoadError(faultsPath(dir), 0, "host file cannot be read (not a regular file of at most " +
                                                  std::to_string(kHostFileMax) + " bytes)");
  return plan;
}

}  // namespace

std::vector<ArmedRule> listFaults(const std::string &hostDir) {
  std::string dir = dirOrCurrent(hostDir);
  StateLock l(dir, StateLock::Shared);
  return readPlanOrThrow(dir);
}

void addFault(const std::string &ruleText, const std::string &hostDir) {
  // Parsed before the lock is taken, so a bad rule throws with the plan untouched.
  FaultRule r = FaultRule::parse(ruleText);
  std::string dir = dirOrCurrent(hostDir);
  StateLock l(dir, StateLock::Exclusive);
  auto plan = readPlanOrThrow(dir);
  // A new rule goes last with count 0, so older rules win when several would fire on one request.
  plan.push_back({r, 0});
  writePlan(dir, plan);
}

void clearFaults(const std::string &hostDir) {
  std::string dir = dirOrCurrent(hostDir);
  StateLock l(dir, StateLock::Exclusive);
  // The old plan is not read first, so one too large to read does not prevent clearing. The file
  // stays, empty.
  writePlan(dir, {});
}

}  // namespace zvsim
