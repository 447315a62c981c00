// The fault plan of a simulated host: rules that make chosen requests fail or answer
// otherwise. Kept in `<host>/state/faults` with a match counter per rule, so that `nth=2`
// counts matches of every process of the host.
//
// Rule grammar:  TARGET OP[@FIELD=VALUE] EFFECT[,EFFECT...] [WHEN]
//   TARGET  service name, PCI address, adapter, HBA, driver name, or *
//   OP      an op name of the journal (cb23:0x50000, ethtool:GLINK, dev:open, vmk:init:VBRE3);
//           a rule op also matches request ops that extend it by ":..." (cb23 matches
//           cb23:0x50000); numbers compare by value (0x10 equals 16). @FIELD=VALUE narrows the
//           match to requests whose field has that value.
//   EFFECT  errno=NAME | invoke=fail | rv=N | mcp=0xN | status=N | size=N | data=HEX |
//           short=N | kill   (several may be given, comma-separated or blank-separated)
//   WHEN    once (default: the first match only) | always | nth=N | after=N
//
// Use by a driver (through its Request helper): call checkFault() once per request with the
// request's op and fields and every name the request's object goes by; apply what it says.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "zvsim/journal.h"

namespace zvsim {

struct FaultRule {
  std::string target;
  std::string op;
  std::string field, fieldValue;  // the @FIELD=VALUE narrowing, or empty
  std::vector<std::string> effects;  // "errno=EIO", "mcp=0x200000", "kill" ...
  enum When { Once, Always, Nth, After } when = Once;
  unsigned n = 0;
  std::string text() const;  // canonical rule text
  // Throws std::invalid_argument with a message naming the bad part.
  static FaultRule parse(const std::string &text);
  // Whether a request op/fields on one of `targets` matches (counter aside).
  bool matches(const std::vector<std::string> &targets, const std::string &reqOp,
               const Fields &fields) const;
  // Whether the rule fires on its `count`-th match (count starts at 1).
  bool firesAt(uint64_t count) const;
};

// What a fired rule asks of the request. Only fields with has* set apply.
struct FaultEffect {
  bool fired = false;
  std::string rule;   // the rule's text (for the journal's fault= field)
  int err = 0;        // errno=NAME: the ioctl/open fails with this errno
  bool invokeFail = false;
  bool hasRv = false;
  uint32_t rv = 0;
  bool hasMcp = false;
  uint32_t mcp = 0;
  bool hasStatus = false;
  uint32_t status = 0;
  bool hasSize = false;
  uint32_t size = 0;
  bool hasData = false;
  std::vector<uint8_t> data;
  bool hasShort = false;
  uint32_t shortLen = 0;
};

// Consults the plan of the host in use for a request. Every matching rule's counter moves by
// one (under the host's exclusive lock, taken only when some rule matches); the first rule
// that fires gives the effect. A `kill` effect ends the process inside this call (SIGKILL to
// itself) after the counters are stored, so the request is never applied.
FaultEffect checkFault(const std::vector<std::string> &targets, const std::string &op,
                       const Fields &fields);

// The plan of the host in use (or of folder `hostDir`).
struct ArmedRule {
  FaultRule rule;
  uint64_t count = 0;  // matches since armed
};
std::vector<ArmedRule> listFaults(const std::string &hostDir = "");
void addFault(const std::string &ruleText, const std::string &hostDir = "");  // throws on bad text
void clearFaults(const std::string &hostDir = "");

// errno names accepted by errno=NAME (EIO, EACCES, EAGAIN, ...): value, or 0 when unknown.
int errnoFromName(const std::string &name);

}  // namespace zvsim
