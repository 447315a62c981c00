// The description of a simulated host: parsed from an INI-like text file or built in C++.
//
// A description is an ordered list of sections `[kind name]`, each an ordered list of
// `key = value` pairs; keys marked as lists may repeat. Both roads give the same HostSpec,
// and text() prints its canonical form (sections in order, keys in the fixed order of their
// kind, lists in given order, `base` already resolved), which parses back equal.
//
//   zvsim::HostSpec h = zvsim::HostSpec::builtin();   // or HostSpec{} or fromFile(path)
//   h.host().release("6.7.0").nodename("sim-esx-01");
//   h.adapter("K25").board(zv::board::kKite25G2P).pci("0000:3b:00").ports(2);
//   h.port("K25", 0).link(zvsim::Link::up(25000)).module("sfp28-25g-sr-ddm").keenan(1);
//   h.function("0000:3b:00.0").adapter("K25").nic("vmnic30").driver("kpnentv", "8.50.7.0")
//       .instance(0x1001);
//   h.hba("k25-iscsi").driver("kpni").function("0000:3b:00.2").hostNo(5);
//   h.lun("k25-iscsi", 0, 0).disk("ZSIM", "VDISK", 33554432, 512);
//   h.fault("vmnic30", "cb23:0x50000").mcp(0x200000).nth(2);
//
// Errors: a description that does not load throws LoadError whose what() reads
// "FILE:LINE: message" (file errors) or "builder: <object>: message" (builder misuse, found
// by validate(), which generate() and Session call).
#pragma once

#include <stdint.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zv_boards.h"

namespace zvsim {

class LoadError : public std::runtime_error {
 public:
  LoadError(const std::string &file, int line, const std::string &msg);
  explicit LoadError(const std::string &whole);  // already formatted
  const std::string &file() const { return file_; }
  int line() const { return line_; }

 private:
  std::string file_;
  int line_ = 0;
};

// A live change the host does not take (an object, key or value it has not, a section it
// does not plug): the asker's mistake, not a host that cannot be used.
class RefusedChange : public LoadError {
 public:
  using LoadError::LoadError;
};

// One `[kind name]` section. `name` is empty for [host] and [fault].
struct Section {
  std::string kind;
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;  // in order; list keys repeat
  std::string file;  // where it was (last) defined, for error texts
  int line = 0;

  bool has(std::string_view key) const;
  // The value of a single key, or `def`.
  std::string get(std::string_view key, std::string_view def = {}) const;
  // The first value of a key, or null: no copy made.
  const std::string *value(std::string_view key) const;
  // Every value of a (list) key, in order.
  std::vector<std::string> all(const std::string &key) const;
  // Single key: replaces. List key: appends.
  void set(const std::string &key, const std::string &value);
  void erase(const std::string &key);
  std::string header() const;  // "[adapter K25]"
  bool operator==(const Section &o) const { return kind == o.kind && name == o.name && keys == o.keys; }
};

// A link as the `link` key writes it: "up 25000 full" or "down".
struct Link {
  bool isUp = false;
  uint32_t speed = 0;  // Mb/s
  bool full = true;
  static Link up(uint32_t speedMbps, bool fullDuplex = true) { return Link{true, speedMbps, fullDuplex}; }
  static Link down() { return Link{}; }
  std::string text() const;
};

class HostSpec;

// Builders hold a reference into their HostSpec; each setter returns the builder.
// set(key, value) reaches any key of the section kind without a typed setter.
class SectionBuilder {
 public:
  SectionBuilder(HostSpec *spec, size_t index) : spec_(spec), index_(index) {}
  Section &section() const;
  size_t index() const { return index_; }
  SectionBuilder &set(const std::string &key, const std::string &value);

 protected:
  HostSpec *spec_;
  size_t index_;
};

#define ZVSIM_SETTER(Cls, name, key)                                    \
  Cls &name(const std::string &v) { set(key, v); return *this; }
#define ZVSIM_NSETTER(Cls, name, key)                                   \
  Cls &name(uint64_t v) { set(key, std::to_string(v)); return *this; }
#define ZVSIM_XSETTER(Cls, name, key)                                   \
  Cls &name(uint64_t v) { set(key, hexText(v)); return *this; }

std::string hexText(uint64_t v);  // "0x1f"

class HostBuilder : public SectionBuilder {
 public:
  using SectionBuilder::SectionBuilder;
  HostBuilder &set(const std::string &k, const std::string &v) { SectionBuilder::set(k, v); return *this; }
  ZVSIM_SETTER(HostBuilder, nodename, "nodename")
  ZVSIM_SETTER(HostBuilder, sysname, "sysname")
  ZVSIM_SETTER(HostBuilder, release, "release")
  ZVSIM_SETTER(HostBuilder, version, "version")
  ZVSIM_SETTER(HostBuilder, machine, "machine")
  ZVSIM_SETTER(HostBuilder, ftVmkVersion, "ft_vmk_version")
  ZVSIM_SETTER(HostBuilder, vmwareRelease, "vmware_release")
  ZVSIM_SETTER(HostBuilder, hostnqn, "hostnqn")
  ZVSIM_NSETTER(HostBuilder, euid, "euid")
  ZVSIM_SETTER(HostBuilder, rootGroup, "root_group")
  ZVSIM_NSETTER(HostBuilder, mappers, "mappers")
  ZVSIM_SETTER(HostBuilder, mem, "mem")
  ZVSIM_SETTER(HostBuilder, driversOff, "drivers_off")  // blank-separated driver names
  ZVSIM_SETTER(HostBuilder, journal, "journal")         // on | off | files
  ZVSIM_NSETTER(HostBuilder, sleepCapUs, "sleep_cap_us")
  ZVSIM_SETTER(HostBuilder, ipcSalt, "ipc_salt")        // auto | number
};

class AdapterBuilder : public SectionBuilder {
 public:
  using SectionBuilder::SectionBuilder;
  AdapterBuilder &set(const std::string &k, const std::string &v) { SectionBuilder::set(k, v); return *this; }
  AdapterBuilder &board(const zv::BoardId &b) { set("board", b.name); return *this; }
  AdapterBuilder &ids(unsigned vid, unsigned did, unsigned svid, unsigned sdid);
  ZVSIM_SETTER(AdapterBuilder, kind, "kind")  // hr3 | 7412 | 86531 | 867xx
  ZVSIM_SETTER(AdapterBuilder, chip, "chip")
  ZVSIM_XSETTER(AdapterBuilder, rev, "rev")
  ZVSIM_SETTER(AdapterBuilder, pci, "pci")    // DDDD:BB:DD
  ZVSIM_NSETTER(AdapterBuilder, ports, "ports")
  ZVSIM_SETTER(AdapterBuilder, nvm, "nvm")    // recipe | file:PATH | blank:SIZE
  ZVSIM_SETTER(AdapterBuilder, shmem, "shmem")
  ZVSIM_SETTER(AdapterBuilder, pub, "pub")
  ZVSIM_SETTER(AdapterBuilder, optmap, "optmap")
  AdapterBuilder &reg(uint32_t addr, uint32_t value);
  ZVSIM_SETTER(AdapterBuilder, mfw, "mfw")
  ZVSIM_NSETTER(AdapterBuilder, temperature, "temperature")
  ZVSIM_SETTER(AdapterBuilder, model, "model")
};

class PortBuilder : public SectionBuilder {
 public:
  using SectionBuilder::SectionBuilder;
  PortBuilder &set(const std::string &k, const std::string &v) { SectionBuilder::set(k, v); return *this; }
  PortBuilder &link(const Link &l) { set("link", l.text()); return *this; }
  ZVSIM_SETTER(PortBuilder, media, "media")  // tp | fibre | da | kr | bnc | aui
  PortBuilder &autoneg(bool on) { set("autoneg", on ? "on" : "off"); return *this; }
  PortBuilder &phy(unsigned addr, uint16_t id1, uint16_t id2);
  ZVSIM_SETTER(PortBuilder, module, "module")
  ZVSIM_SETTER(PortBuilder, cage, "cage")
  ZVSIM_SETTER(PortBuilder, dcbx, "dcbx")
  ZVSIM_SETTER(PortBuilder, lldp, "lldp")
  ZVSIM_SETTER(PortBuilder, fec, "fec")
  ZVSIM_NSETTER(PortBuilder, keenan, "keenan")
  ZVSIM_NSETTER(PortBuilder, speed, "speed")
};

class FunctionBuilder : public SectionBuilder {
 public:
  using SectionBuilder::SectionBuilder;
  FunctionBuilder &set(const std::string &k, const std::string &v) { SectionBuilder::set(k, v); return *this; }
  ZVSIM_SETTER(FunctionBuilder, adapter, "adapter")
  FunctionBuilder &ids(unsigned vid, unsigned did, unsigned svid, unsigned sdid);
  ZVSIM_NSETTER(FunctionBuilder, port, "port")
  ZVSIM_SETTER(FunctionBuilder, nic, "nic")
  FunctionBuilder &driver(const std::string &name, const std::string &version);
  ZVSIM_SETTER(FunctionBuilder, fw, "fw")
  ZVSIM_SETTER(FunctionBuilder, busInfo, "bus_info")
  ZVSIM_XSETTER(FunctionBuilder, instance, "instance")
  ZVSIM_SETTER(FunctionBuilder, mac, "mac")
  ZVSIM_SETTER(FunctionBuilder, permMac, "perm_mac")
  ZVSIM_NSETTER(FunctionBuilder, mtu, "mtu")
  FunctionBuilder &ifup(bool up) { set("ifup", up ? "yes" : "no"); return *this; }
  ZVSIM_SETTER(FunctionBuilder, open, "open")    // ok | fail
  ZVSIM_SETTER(FunctionBuilder, power, "power")  // D0 | D3
  FunctionBuilder &config(unsigned offset, const std::string &hexBytes);  // list
  ZVSIM_SETTER(FunctionBuilder, caps, "caps")    // normal | loop
  ZVSIM_SETTER(FunctionBuilder, ip, "ip")        // A.B.C.D/N [gw A.B.C.D]
  ZVSIM_SETTER(FunctionBuilder, ipv6, "ipv6")    // list
  ZVSIM_SETTER(FunctionBuilder, gw6, "gw6")
  ZVSIM_SETTER(FunctionBuilder, lease, "lease")  // list
  ZVSIM_SETTER(FunctionBuilder, pause, "pause")
  ZVSIM_SETTER(FunctionBuilder, ring, "ring")
  ZVSIM_SETTER(FunctionBuilder, coalesce, "coalesce")
  ZVSIM_SETTER(FunctionBuilder, wol, "wol")
  ZVSIM_SETTER(FunctionBuilder, offload, "offload")
  ZVSIM_SETTER(FunctionBuilder, linkModes, "link_modes")
  FunctionBuilder &stat(const std::string &name, uint64_t value);  // list, in order
  FunctionBuilder &nativeStat(const std::string &name, uint64_t value);
  FunctionBuilder &rdmaStat(const std::string &name, uint64_t value);
  ZVSIM_SETTER(FunctionBuilder, rdma, "rdma")    // mtu=N dev=NAME | off
  FunctionBuilder &selftest(unsigned id, const std::string &result);  // pass | fail | rv=N
};

class HbaBuilder : public SectionBuilder {
 public:
  using SectionBuilder::SectionBuilder;
  HbaBuilder &set(const std::string &k, const std::string &v) { SectionBuilder::set(k, v); return *this; }
  ZVSIM_SETTER(HbaBuilder, driver, "driver")
  ZVSIM_SETTER(HbaBuilder, function, "function")
  ZVSIM_NSETTER(HbaBuilder, hostNo, "host_no")
  ZVSIM_SETTER(HbaBuilder, netdev, "netdev")
  ZVSIM_SETTER(HbaBuilder, driverName, "driver_name")
  ZVSIM_SETTER(HbaBuilder, driverVersion, "driver_version")
  ZVSIM_SETTER(HbaBuilder, iqn, "iqn")
  ZVSIM_SETTER(HbaBuilder, ip, "ip")
  ZVSIM_SETTER(HbaBuilder, wwnn, "wwnn")
  ZVSIM_SETTER(HbaBuilder, wwpn, "wwpn")
  ZVSIM_SETTER(HbaBuilder, portId, "port_id")
  ZVSIM_SETTER(HbaBuilder, link, "link")
};

class LunBuilder : public SectionBuilder {
 public:
  using SectionBuilder::SectionBuilder;
  LunBuilder &set(const std::string &k, const std::string &v) { SectionBuilder::set(k, v); return *this; }
  // type 0 disk with INQUIRY texts and a capacity of blocks x blockSize.
  LunBuilder &disk(const std::string &vendor, const std::string &product, uint64_t blocks,
                   uint32_t blockSize);
  ZVSIM_NSETTER(LunBuilder, number, "number")
};

class FileBuilder : public SectionBuilder {
 public:
  using SectionBuilder::SectionBuilder;
  FileBuilder &set(const std::string &k, const std::string &v) { SectionBuilder::set(k, v); return *this; }
  FileBuilder &text(const std::string &line) { set("text", line); return *this; }  // list
  FileBuilder &absent() { set("absent", "yes"); return *this; }
  FileBuilder &openFail() { set("open", "fail"); return *this; }
};

// Builds one rule line "TARGET OP EFFECT[,EFFECT...] WHEN" and adds it to [fault] on each call.
class FaultBuilder {
 public:
  FaultBuilder(HostSpec *spec, std::string target, std::string op);
  FaultBuilder &errnoName(const std::string &name) { return effect("errno=" + name); }
  FaultBuilder &invokeFail() { return effect("invoke=fail"); }
  FaultBuilder &rv(uint32_t v) { return effect("rv=" + std::to_string(v)); }
  FaultBuilder &mcp(uint32_t v) { return effect("mcp=" + hexText(v)); }
  FaultBuilder &status(uint32_t v) { return effect("status=" + std::to_string(v)); }
  FaultBuilder &size(uint32_t v) { return effect("size=" + std::to_string(v)); }
  FaultBuilder &data(const std::string &hex) { return effect("data=" + hex); }
  FaultBuilder &shortBy(uint32_t n) { return effect("short=" + std::to_string(n)); }
  FaultBuilder &kill() { return effect("kill"); }
  FaultBuilder &effect(const std::string &e);
  // WHEN; once is the default.
  FaultBuilder &once() { return when("once"); }
  FaultBuilder &always() { return when("always"); }
  FaultBuilder &nth(unsigned n) { return when("nth=" + std::to_string(n)); }
  FaultBuilder &after(unsigned n) { return when("after=" + std::to_string(n)); }
  FaultBuilder &when(const std::string &w);
  std::string text() const;

 private:
  void store();
  HostSpec *spec_;
  std::string target_, op_, when_;
  std::vector<std::string> effects_;
  size_t ruleIndex_ = static_cast<size_t>(-1);
};

#undef ZVSIM_SETTER
#undef ZVSIM_NSETTER
#undef ZVSIM_XSETTER

class HostSpec {
 public:
  HostSpec();  // an empty host: [host] with every default, no adapters
  static HostSpec builtin();
  static const std::string &builtinText();  // the embedded description, as written
  // Parses a file; `base = FILE` is resolved relative to it, `base = builtin` to the
  // embedded description. Throws LoadError.
  static HostSpec fromFile(const std::string &path);
  static HostSpec fromText(const std::string &text, const std::string &fileName = "<text>",
                           const std::string &baseDir = ".");

  // Canonical text; fromText(text()) == *this.
  std::string text() const;
  bool operator==(const HostSpec &o) const { return sections_ == o.sections_; }
  bool operator!=(const HostSpec &o) const { return !(*this == o); }

  HostBuilder host();
  AdapterBuilder adapter(const std::string &name);
  PortBuilder port(const std::string &adapter, unsigned index);
  FunctionBuilder function(const std::string &pci);
  HbaBuilder hba(const std::string &name);
  SectionBuilder vnport(const std::string &hba, unsigned n);
  SectionBuilder session(const std::string &hba, unsigned i);
  SectionBuilder target(const std::string &hba, unsigned t);
  LunBuilder lun(const std::string &hba, unsigned t, unsigned l);
  FileBuilder file(const std::string &hostPath);
  FaultBuilder fault(const std::string &target, const std::string &op);
  void faultRule(const std::string &ruleText);  // a whole rule line
  // Any section, created when missing (kind checked).
  SectionBuilder section(const std::string &kind, const std::string &name);
  void remove(const std::string &kind, const std::string &name);

  const std::vector<Section> &sections() const { return sections_; }
  std::vector<Section> &sections() { return sections_; }
  const Section *find(const std::string &kind, const std::string &name) const;
  Section *find(const std::string &kind, const std::string &name);

  // Checks values and references (missing adapter, duplicate PCI address, service name or
  // host number, index out of range ...). Throws LoadError naming the section's file and
  // line, or "builder: <object>: message" for sections made by the builder.
  void validate() const;

 private:
  std::vector<Section> sections_;
};

// Makes host folder `dir` (created when absent; an existing folder's state, journal and root
// are replaced) from `spec`: host.conf, lock, state/, root/. The one generator of zvsim-gen,
// Session and the built-in host.
void generate(const HostSpec &spec, const std::string &dir);

// Quotes a value for the canonical text when it needs it.
std::string quoteValue(const std::string &v);

}  // namespace zvsim
