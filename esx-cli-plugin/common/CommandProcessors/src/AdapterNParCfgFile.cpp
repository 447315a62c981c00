// The partition staging file "/tmp/NParCfg_<adapter>": one key=value line per port flow
// control and per function field, seeded from the device record and laid back over it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "AdapterCmdsProcessor.h"
#include "AdapterNParCfgCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "NParCfgCommon.h"
#include "OrbnDebug.h"
#include "XmUtility.h"

namespace {

// Keys in the byte order of strcmp, which is the order std::string compares in.
typedef std::map<std::string, std::string> KeyMap;

// Formats a signed decimal. The longest 64-bit value, -9223372036854775808, takes 20 characters
// and a terminator, so 24 bytes hold any result without truncation.
std::string Dec(long value) {
  char text[24];
  snprintf(text, sizeof text, "%ld", value);
  return text;
}

// Writes the pairs one at a time in key order and stops at the first failure, passing that code
// on. Keys written before the failure stay in the file, so an error can leave it partly updated.
U32 WriteKeys(const OrbnStringT<char>& path, const KeyMap& keys, const char* op) {
  for (const auto& kv : keys) {
    U32 rc = FileOps::UpdateKeyValueInFile(path, kv.first.c_str(), kv.second.c_str());
    if (rc != 0) {
      OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: key update failed for %s", op, kv.first.c_str());
      return rc;
    }
  }
  return 0;
}

// A template because the function entries of the two record families are different types that
// share these four field names. ReadFunctionKeys is the reverse step and has to use the same keys.
template <typename Func>
void AddFunctionKeys(KeyMap& keys, U32 f, const Func& fc) {
  keys[NParKey(NPAR_FUNC_FLAGS, f)] = Dec(fc.flags);
  keys[NParKey(NPAR_FUNC_MIN_BW, f)] = Dec(fc.min_bw);
  keys[NParKey(NPAR_FUNC_MAX_BW, f)] = Dec(fc.max_bw);
  // The cast prints an allocation above 0x7FFFFFFF as a negative number: 0xFFFFFFFF becomes "-1".
  // NParNumber turns that text back into 0xFFFFFFFF, so the value survives the round trip.
  keys[NParKey(NPAR_FUNC_PF_ALLOCATION, f)] = Dec(static_cast<S32>(fc.pf_allocation));
}

// The file's function fields over one function entry.
template <typename Func>
int ReadFunctionKeys(const OrbnStringT<char>& path, U32 f, Func& fc) {
  // Each lookup gives a negative code when the file is refused, 1 when the key was found, and
  // something else when there is nothing to apply, in which case the field keeps the value it had
  // in the record. A refusal ends the read at once, with the earlier fields already changed.
  U32 v = 0;
  int rc;
  if ((rc = LookupNParKey(path, NParKey(NPAR_FUNC_FLAGS, f), v)) < 0) return rc;
  if (rc == 1) fc.flags = static_cast<U8>(v);
  if ((rc = LookupNParKey(path, NParKey(NPAR_FUNC_MIN_BW, f), v)) < 0) return rc;
  // A percentage above 100 is passed over rather than clamped: a staged 120 leaves the record's
  // own value in place. The same holds for the maximum below.
  if (rc == 1 && v <= 100) fc.min_bw = static_cast<U8>(v);
  if ((rc = LookupNParKey(path, NParKey(NPAR_FUNC_MAX_BW, f), v)) < 0) return rc;
  if (rc == 1 && v <= 100) fc.max_bw = static_cast<U16>(v);
  if ((rc = LookupNParKey(path, NParKey(NPAR_FUNC_PF_ALLOCATION, f), v)) < 0) return rc;
  if (rc == 1) fc.pf_allocation = v;
  return 0;
}

// A file that is there but cannot be read is one the owner and mode checks refused: it is
// never taken for an empty file, which would apply the device's own values.
U32 Refused(const OrbnStringT<char>& path, const char* op) {
  // Callers return this 19 directly, so a refused file reaches them as an error and not as a
  // record without edits.
  OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: %s refused", op, path.c_str());
  return 19;
}

}  // namespace

// The only place where key names are spelled, so writer, reader and checker agree on them.
// NPAR_FUNC_MIN_BW with 3 gives "Part_Func_3_Cfg_Min_BW". The longest name, an allocation key with
// a ten-digit number, is 38 characters and fits the buffer.
std::string NParKey(NParKeyKind kind, U32 n) {
  char key[48];
  switch (kind) {
    case NPAR_PORT_FLOW_CONTROL: snprintf(key, sizeof key, "Part_Port_%u_Cfg_Flow_Control", n); break;
    case NPAR_FUNC_FLAGS: snprintf(key, sizeof key, "Part_Func_%u_Cfg_Flags", n); break;
    case NPAR_FUNC_MIN_BW: snprintf(key, sizeof key, "Part_Func_%u_Cfg_Min_BW", n); break;
    case NPAR_FUNC_MAX_BW: snprintf(key, sizeof key, "Part_Func_%u_Cfg_Max_BW", n); break;
    case NPAR_FUNC_PF_ALLOCATION: snprintf(key, sizeof key, "Part_Func_%u_Cfg_Pf_Allocation", n); break;
    // The mode flags belong to the whole adapter, so n is ignored here.
    default: snprintf(key, sizeof key, "NIC_Part_Cfg_Flags"); break;
  }
  return key;
}

// strtoul accepts a leading minus sign and wraps, which is what reads back the negative
// allocations Dec writes. Text without leading digits gives 0, and reading stops at the first
// character that is not a digit.
U32 NParNumber(const char* text) { return static_cast<U32>(strtoul(text, nullptr, 10)); }

// Reads the leading digits only: "12x" gives 12, and an empty word gives 0.
unsigned long long NParArgNumber(const OrbnStringT<char>& word) {
  unsigned long long v = 0;
  for (const char* c = word.c_str(); *c >= '0' && *c <= '9'; ++c) {
    v = v * 10 + static_cast<unsigned>(*c - '0');
    // Anything past 32 bits returns 0x100000000, one more than the largest U32, so a caller can
    // tell overflow from a real value. Leaving at once also keeps v from wrapping on a very long
    // run of digits.
    if (v > 0xFFFFFFFFull) return 0x100000000ull;
  }
  return v;
}

// The value is written only when the result is 1. On any other result the caller's variable is
// unchanged, so the result has to be tested before the value is used.
int LookupNParKey(const OrbnStringT<char>& path, const std::string& key, U32& value) {
  char buf[512];
  const int rc = FileOps::ReadStagedValue(path, key.c_str(), buf, sizeof buf);
  if (rc == 1) value = NParNumber(buf);
  return rc;
}

// Does the same as WriteKeys for the shared StagedKeys list, with the class name passed in for the
// log. It too stops at the first failure and leaves the earlier keys written.
U32 WriteStagedKeys(const OrbnStringT<char>& path, const StagedKeys& keys, const char* cls, const char* op) {
  for (const auto& kv : keys) {
    const U32 rc = FileOps::UpdateKeyValueInFile(path, kv.first.c_str(), kv.second.c_str());
    if (rc != 0) {
      OrbnDebug::Print(4, "%s::%s: file ops failed", cls, op);
      return rc;
    }
  }
  return 0;
}

// Taking the array by reference fixes its size at 512, so sizeof gives the whole buffer and not
// the size of a pointer.
int LookupStagedText(const OrbnStringT<char>& path, const std::string& key, char (&buf)[512]) {
  return FileOps::ReadStagedValue(path, key.c_str(), buf, sizeof buf);
}

// Caps the count at four, because the records are indexed by port: a reported count of 8 is
// treated as 4.
U32 NParPortCount(const PHYSICAL_ADAPTER_R_INFO& adapter) {
  return adapter.max_phy_ports > 4 ? 4 : adapter.max_phy_ports;
}

// Decides which functions have keys, and writer, reader and checker all ask it. With nic_type 5
// these are functions 0 to 7; otherwise 0 to 15, except that a single-port adapter has only the
// even ones.
bool IsNParFunctionInFile(const PHYSICAL_ADAPTER_R_INFO& adapter, U32 f) {
  if (adapter.nic_type == 5) return f < 8;
  return f < 16 && !(adapter.max_phy_ports == 1 && (f & 1) != 0);
}

// The keys of a record: the mode flags, each port's flow control (`flow` gives port p's),
// then the functions the file holds.
template <typename Cfg, typename Flow>
KeyMap RecordKeys(const PHYSICAL_ADAPTER_R_INFO& adapter, const Cfg& cfg, Flow flow) {
  KeyMap keys;
  // The mode flags are written to the file, but ReadRecordFile does not lay them back over the
  // record.
  keys[NParKey(NPAR_MODE_FLAGS, 0)] = Dec(static_cast<S32>(cfg.flags));
  for (U32 p = 0; p < NParPortCount(adapter); ++p) keys[NParKey(NPAR_PORT_FLOW_CONTROL, p)] = Dec(flow(p));
  for (U32 f = 0; f < sizeof cfg.func_cfg / sizeof cfg.func_cfg[0]; ++f)
    if (IsNParFunctionInFile(adapter, f)) AddFunctionKeys(keys, f, cfg.func_cfg[f]);
  return keys;
}

// Gathers three things for CheckStagedFile: the range of each key, the values the record itself
// would give, and the rule each changed value must pass. The record must be a ZV_NIC_PART_CFG when
// nic_type is 5 and a ZV_867XX_NIC_PART_CFG otherwise, since the pointer is cast on that test
// alone.
U32 CheckNParCfgFile(const OrbnStringT<char>& path, const PHYSICAL_ADAPTER_R_INFO& adapter, const void* record) {
  std::vector<StagedRule> rules;
  for (U32 p = 0; p < NParPortCount(adapter); ++p)
    rules.push_back(StagedNumber(NParKey(NPAR_PORT_FLOW_CONTROL, p), 0xFF));
  for (U32 f = 0; f < 16; ++f) {
    if (!IsNParFunctionInFile(adapter, f)) continue;
    rules.push_back(StagedNumber(NParKey(NPAR_FUNC_FLAGS, f), 0xFF));
    rules.push_back(StagedNumber(NParKey(NPAR_FUNC_MIN_BW, f), 100));
    rules.push_back(StagedNumber(NParKey(NPAR_FUNC_MAX_BW, f), 100));
    rules.push_back(StagedWord32(NParKey(NPAR_FUNC_PF_ALLOCATION, f)));
  }
  const bool is864 = adapter.nic_type == 5;
  // Built by RecordKeys, just as CreateRecordFile does it, so these are the texts a freshly
  // written file would hold for this record.
  KeyMap seeded;
  U32 modeFlags = 0;
  if (is864) {
    const ZV_NIC_PART_CFG& c = *static_cast<const ZV_NIC_PART_CFG*>(record);
    seeded = RecordKeys(adapter, c, [&](U32 p) {
      return p < 2 ? c.port_cfg[p].flow_control : c.port_cfg2[p - 2].flow_control;
    });
    modeFlags = c.flags;
  } else {
    const ZV_867XX_NIC_PART_CFG& c = *static_cast<const ZV_867XX_NIC_PART_CFG*>(record);
    seeded = RecordKeys(adapter, c, [&](U32 p) { return c.port_cfg[p].flow_control; });
    modeFlags = c.flags;
  }
  // A new value is one an editor stages for the adapter as it is (its mode flags are no
  // edit's, so they are the record's).
  std::vector<StagedEdit> edits;
  // Pairs a key with its rule. A rule returns whether it accepts the value; several fill in the
  // reason before deciding, so text in why does not by itself mean a refusal.
  auto edit = [&](const std::string& key, StagedEditRule take) {
    StagedEdit e;
    e.key = key;
    e.take = std::move(take);
    edits.push_back(e);
  };
  for (U32 p = 0; p < NParPortCount(adapter); ++p)
    edit(NParKey(NPAR_PORT_FLOW_CONTROL, p), [is864](const std::string& v, std::string& why) {
      if (!is864) {
        why = "Flow Control is read-only for this adapter";
        return false;
      }
      unsigned long long n = 0;
      why = "not a Flow Control setting (0 to " + std::to_string(kNParFlowControlSettings - 1) + ")";
      return ArgNumberBelow(v.c_str(), kNParFlowControlSettings, n);
    });
  const U32 P = NParPortCount(adapter);
  // Mode bit 0x04 on such a board makes both bandwidth fields read-only in the rules below.
  const bool telvioKfp = !is864 && AdapterCmdsProcessor::Is867xxTelvioAdapter(adapter) && (modeFlags & 0x04) != 0;
  for (U32 f = 0; f < 16; ++f) {
    if (!IsNParFunctionInFile(adapter, f)) continue;
    // The protocols an edit switches: RoCE only on a function that can carry it (never on a
    // KiteP board, where it is read-only, nor on the 864xx family); iWARP never on.
    U8 was = 0, cap = 0;
    // The rules run later, inside CheckStagedFile, when this pass of the loop is over, so these
    // two bytes are captured by value. The 864xx branch leaves cap at 0 and the rule tests is864
    // first.
    if (is864) {
      was = static_cast<const ZV_NIC_PART_CFG*>(record)->func_cfg[f].flags;
    } else {
      was = static_cast<const ZV_867XX_NIC_PART_CFG*>(record)->func_cfg[f].flags;
      cap = static_cast<const ZV_867XX_NIC_PART_CFG*>(record)->func_cfg[f].func_cap;
    }
    const bool kiteP = AdapterCmdsProcessor::IsKitePAdapter(adapter);
    edit(NParKey(NPAR_FUNC_FLAGS, f), [was, cap, is864, kiteP](const std::string& v, std::string& why) {
      const U32 now = NParNumber(v.c_str());
      // Holds only the bits being switched on: from 0x03 to 0x0B gives 0x08, while from 0x0B to
      // 0x03 gives 0. A protocol that was already on is therefore not refused, and can be switched
      // off.
      const U32 on = now & ~static_cast<U32>(was);
      // The exclusive or catches a change in either direction, so here switching RoCE off is
      // refused as well.
      if (kiteP && ((now ^ was) & kNParRoce) != 0) {
        why = "RoCE is read-only on this adapter";
        return false;
      }
      if ((on & kNParRoce) != 0 && (is864 || (cap & kNParRoce) == 0)) {
        why = "RoCE is not supported on this function";
        return false;
      }
      if ((on & kNParIwarp) != 0) {
        why = "iWARP is not supported";
        return false;
      }
      return true;
    });
    // Testing P for zero first keeps the modulo from dividing by zero. With four ports this
    // selects functions 2, 3, 6, 7, 10, 11, 14 and 15.
    const bool oneGigPort = AdapterCmdsProcessor::Is1GOnlyPortAdapter(adapter) && P != 0 && (f % P == 2 || f % P == 3);
    for (NParKeyKind kind : {NPAR_FUNC_MIN_BW, NPAR_FUNC_MAX_BW})
      edit(NParKey(kind, f), [oneGigPort, telvioKfp](const std::string&, std::string& why) {
        why = oneGigPort ? "the bandwidth of a 1G port is read-only" : "the bandwidth is read-only in KFP mode";
        return !oneGigPort && !telvioKfp;
      });
    // The rule compares text and not numbers, so a staged value must be spelled just as Dec spells
    // it; a leading zero is refused.
    const std::string allocation = Dec(NParEthernetAllocation(f));
    edit(NParKey(NPAR_FUNC_PF_ALLOCATION, f), [is864, allocation](const std::string& v, std::string& why) {
      why = is864 ? "the allocation is read-only for this adapter" : "not the allocation an edit gives (" + allocation + ")";
      return !is864 && v == allocation;
    });
  }
  return CheckStagedFile(path, rules, seeded, edits);
}

template <typename Cfg, typename Flow>
U32 CreateRecordFile(const OrbnStringT<char>& path, const PHYSICAL_ADAPTER_R_INFO& adapter, const Cfg& cfg,
                     Flow flow, const char* op) {
  // The flow callback hides where each family keeps a port's flow control, which lets one body
  // serve both public writers.
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Entered", op);
  return WriteKeys(path, RecordKeys(adapter, cfg, flow), op);
}

// The staged values laid over a record: the flow control of each port (into `flow(p)`) and
// the keys of the functions the file holds.
template <typename Cfg, typename Flow>
U32 ReadRecordFile(const OrbnStringT<char>& path, const PHYSICAL_ADAPTER_R_INFO& adapter, Cfg& cfg, Flow flow,
                   const char* op) {
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Entered", op);
  for (U32 p = 0; p < NParPortCount(adapter); ++p) {
    U32 v = 0;
    int rc = LookupNParKey(path, NParKey(NPAR_PORT_FLOW_CONTROL, p), v);
    // Values laid over before the refusal stay in cfg, so after a 19 the record can be a mix of
    // device and staged values.
    if (rc < 0) return Refused(path, op);
    if (rc == 1) flow(p) = static_cast<U8>(v);
  }
  for (U32 f = 0; f < sizeof cfg.func_cfg / sizeof cfg.func_cfg[0]; ++f)
    if (IsNParFunctionInFile(adapter, f) && ReadFunctionKeys(path, f, cfg.func_cfg[f]) < 0) return Refused(path, op);
  return 0;
}

U32 AdapterNParCfgCmdsProcessor::CreateNParCfgFile(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter,
                                                   ZV_NIC_PART_CFG cfg) {
  // Ports 0 and 1 are in port_cfg and ports 2 and 3 in port_cfg2, so port 3 is read from
  // port_cfg2[1].
  return CreateRecordFile(
      path, adapter, cfg,
      [&](U32 p) { return p < 2 ? cfg.port_cfg[p].flow_control : cfg.port_cfg2[p - 2].flow_control; },
      "CreateNParCfgFile");
}

U32 AdapterNParCfgCmdsProcessor::CreateNParCfgFile867xx(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter,
                                                        ZV_867XX_NIC_PART_CFG cfg) {
  return CreateRecordFile(path, adapter, cfg, [&](U32 p) { return cfg.port_cfg[p].flow_control; },
                          "CreateNParCfgFile867xx");
}

U32 AdapterNParCfgCmdsProcessor::ReadNParCfgFile(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter,
                                                 ZV_NIC_PART_CFG& cfg) {
  // The lambda has to return U8&, because ReadRecordFile assigns through flow(p). The caller's
  // record is changed in place.
  return ReadRecordFile(
      path, adapter, cfg,
      [&](U32 p) -> U8& { return p < 2 ? cfg.port_cfg[p].flow_control : cfg.port_cfg2[p - 2].flow_control; },
      "ReadNParCfgFile");
}

U32 AdapterNParCfgCmdsProcessor::ReadNParCfgFile867xx(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter,
                                                      ZV_867XX_NIC_PART_CFG& cfg) {
  return ReadRecordFile(path, adapter, cfg, [&](U32 p) -> U8& { return cfg.port_cfg[p].flow_control; },
                        "ReadNParCfgFile867xx");
}
