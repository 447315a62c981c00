// Live changes of a host between runs: settings, port state, overrides of the description.
#include <unistd.h>

#include <algorithm>

#include "core/internal.h"
#include "core/schema.h"
#include "zvsim/journal.h"

namespace zvsim {

namespace {

std::string overridesPath(const std::string &dir) { return dir + "/state/overrides.conf"; }

std::vector<Section> readOverrides(const std::string &dir) {
  std::string text;
  if (!readFileText(overridesPath(dir), &text)) {
    Section h;
    h.kind = "host";
    h.keys.emplace_back("base", "../host.conf");
    return {h};
  }
  return parseRawSections(text, overridesPath(dir));
}

// `what` names the change in a refusal ("set: host", "hotplug").
void writeOverrides(const std::string &dir, const std::vector<Section> &secs, const std::string &what) {
  std::string o;
  for (const auto &s : secs) {
    if (!o.empty()) o += "\n";
    o += s.header() + "\n";
    for (const auto &kv : s.keys) o += kv.first + " = " + quoteValue(kv.second) + "\n";
  }
  // Check before it takes effect: a bad change must not break the host.
  std::string tmp = overridesPath(dir) + ".check.tmp." + std::to_string(getpid());
  writeFileAtomic(tmp, o);
  try {
    HostSpec::fromFile(tmp);
  } catch (const LoadError &e) {
    ::unlink(tmp.c_str());
    // The check's file is a temporary one: the refusal names the change, not a place in it.
    std::string why = e.what();
    if (e.line() > 0) why = why.substr(std::min(why.size(), e.file().size() + std::to_string(e.line()).size() + 3));
    throw RefusedChange(what + ": " + why);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  if (::rename(tmp.c_str(), overridesPath(dir).c_str()) != 0) throw LoadError(overridesPath(dir), 0, "cannot write");
}

Section &overrideSection(std::vector<Section> &secs, const std::string &kind, const std::string &name) {
  for (auto &s : secs)
    if (s.kind == kind && s.name == name) return s;
  Section s;
  s.kind = kind;
  s.name = name;
  secs.push_back(s);
  return secs.back();
}

// A change that is under way: a process killed before the render leaves the marker, and
// the next load renders again.
std::string renderDuePath(const std::string &dir) { return dir + "/state/render-due"; }

void rerender(const std::string &dir) {
  bumpGeneration(dir);
  HostPtr h = openHost(dir);
  h->render();
  ::unlink(renderDuePath(dir).c_str());
  bumpGeneration(dir);
}

// Every live change holds the exclusive lock from its first read to its render, so that
// concurrent changes each see the one before.
struct LiveChange {
  StateLock lock;
  std::string dir;
  explicit LiveChange(const std::string &d) : lock(d, StateLock::Exclusive), dir(d) {
    writeFileAtomic(renderDuePath(dir), std::to_string(getpid()) + "\n");
  }
  ~LiveChange() { ::unlink(renderDuePath(dir).c_str()); }  // a refused change changed nothing
};

}  // namespace

void setLive(const std::string &dir, const std::string &object, const Fields &kv) {
  LiveChange change(dir);
  HostPtr h = openHost(dir);
  const Function *f = h->functionByNic(object);
  if (!f) f = h->functionByPci(object);
  const Port *port = nullptr;
  size_t dot = object.rfind('.');
  if (!f && dot != std::string::npos && h->adapter(object.substr(0, dot))) {
    char *end;
    unsigned long i = strtoul(object.c_str() + dot + 1, &end, 10);
    if (*end == 0) port = h->port(object.substr(0, dot), (unsigned)i);
    if (!port) throw RefusedChange("set: no port " + object);
  }
  const char *kind = f ? "function" : port ? "port" : nullptr;
  if (kind) {
    const KindDef *k = findKind(kind);
    // Collect list values so `stat` given twice replaces the list with both.
    std::vector<std::pair<std::string, std::vector<std::string>>> vals;
    for (const auto &p : kv) {
      const KeyDef *d = findKey(*k, p.first);
      if (!d && !(port && p.first.find('.') != std::string::npos))
        throw RefusedChange("set: " + object + ": unknown key '" + p.first + "'");
      if (d) {
        std::string m = checkValue(*d, p.second);
        if (!m.empty()) throw RefusedChange("set: " + object + ": " + m);
      }
      bool found = false;
      for (auto &v : vals)
        if (v.first == p.first) v.second.push_back(p.second), found = true;
      if (!found) vals.push_back({p.first, {p.second}});
    }
    for (const auto &v : vals) {
      if (f) h->setSettingList(*f, v.first, v.second);
      else h->setPortState(*port, v.first, v.second.back());
      journalAppend(dir, "ctl", "ctl:set", {{"object", object}}, {{"key", v.first}, {"value", v.second.back()}}, {});
    }
    rerender(dir);
    return;
  }
  // Host, adapter, HBA ... : a change of the description.
  std::vector<Section> secs = readOverrides(dir);
  std::string skind, sname;
  if (object == "host") skind = "host";
  else if (h->adapter(object)) skind = "adapter", sname = object;
  else if (h->hba(object)) skind = "hba", sname = object;
  else throw RefusedChange("set: no object " + object + " (service name, PCI address, A.p, adapter, HBA or host)");
  for (const auto &p : kv)
    if (skind == "host" && (p.first == "remove" || p.first == "base"))
      throw RefusedChange("set: host: " + p.first + " cannot be set (it would drop or replace the whole description)");
  Section &s = overrideSection(secs, skind, sname);
  for (const auto &p : kv) {
    s.erase(p.first);
    s.keys.push_back(p);
  }
  writeOverrides(dir, secs, "set: " + object);  // throws on a change the description refuses: nothing journalled
  for (const auto &p : kv)
    journalAppend(dir, "ctl", "ctl:set", {{"object", object}}, {{"key", p.first}, {"value", p.second}}, {});
  rerender(dir);
}

void hotplug(const std::string &dir, const std::string &kind, const std::string &name, bool add, const Fields &kv) {
  if (kind == "host") throw RefusedChange("hotplug: the [host] section is not plugged");
  LiveChange change(dir);
  std::vector<Section> secs = readOverrides(dir);
  Section &s = overrideSection(secs, kind, name);
  s.keys.clear();
  if (add) {
    for (const auto &p : kv) s.keys.push_back(p);
  } else {
    s.keys.emplace_back("remove", "yes");
  }
  writeOverrides(dir, secs, "hotplug");
  journalAppend(dir, "ctl", "ctl:hotplug", {{"object", s.header()}}, {{"action", add ? "add" : "remove"}}, {});
  rerender(dir);
}

}  // namespace zvsim
