// The QinQ staging file "/tmp/QinQ_<adapter>": the table's flags, each port's VLAN mode and
// each function's id, priority and pool, seeded from the adapter, edited and checked.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "AdapterQinQCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "NParCfgCommon.h"
#include "OrbnDebug.h"
#include "QinQCommon.h"
#include "VlanIdPool.h"
#include "XmUtility.h"

// These three maps hold one shared snapshot of the staged function values, keyed by the file's own
// key names. ReadOldVlanIdPoolFromQinQFile fills them and UpdateOldVlanIdPoolInQinQFile writes
// them back, so a read must come before the edit it is meant to undo. Being static, they serve one
// adapter at a time: the next read replaces whatever was held.
std::map<std::string, std::string> AdapterQinQCmdsProcessor::mVlanIdMap;
std::map<std::string, std::string> AdapterQinQCmdsProcessor::mVlanIdPoolMap;
std::map<std::string, std::string> AdapterQinQCmdsProcessor::mVlanPriorityMap;

namespace {

const char kCls[] = "AdapterQinQCmdsProcessor";
const size_t kPoolBuffer = 32768;
// The reader takes 1022 characters of a line: a longer one would come back cut.
const size_t kLineLimit = 1022;
// The limit is applied to one function's id and pool in UpdateFuncQinQFile, and to the whole
// adapter in the two Validate methods. Exactly 256 passes and 257 is refused.
const U32 kMaxIds = 256;
const U32 kIdRequired = 8;     // a QinQ port's function without a VLAN id
const U32 kNoIdOrPool = 12;    // a Filtering port's function with neither id nor pool

// Sorted by key, so a set of edits reaches the file in key order and not in the order the code
// added them.
typedef std::map<std::string, std::string> KeyMap;

std::string Dec(long v) {
  // A 64-bit long needs at most 20 characters with its sign, plus the terminator, so 24 bytes hold
  // any value.
  char t[24];
  snprintf(t, sizeof t, "%ld", v);
  return t;
}

U32 Number(const std::string& text) { return NParNumber(text.c_str()); }

// Writes one key at a time and stops at the first failure, returning that status. Keys written
// before the failure stay changed in the file, which is why callers finish their checks before
// they call this.
U32 WriteKeys(const OrbnStringT<char>& path, const KeyMap& keys, const char* op) {
  for (const auto& kv : keys) {
    OrbnDebug::Print(1, "%s::%s: Key=%s, Value=%s", kCls, op, kv.first.c_str(), kv.second.c_str());
    const U32 rc = FileOps::UpdateKeyValueInFile(path, kv.first.c_str(), kv.second.c_str());
    if (rc != 0) {
      OrbnDebug::Print(4, "%s::%s: file ops failed", kCls, op);
      return rc;
    }
  }
  return 0;
}

// A pool value the reader returns whole: on one line, without the blanks and "#" where it
// stops a value.
bool PoolStoresWhole(const std::string& key, const std::string& pool) {
  // The 1 counts the separator between key and value. For "QinQ_Func_0_VLAN_Pool", 21 characters
  // long, this leaves 1022 - 22 = 1000 characters for the pool text.
  if (key.size() + 1 + pool.size() > kLineLimit) return false;
  return pool.find_first_of(" \t\r\n#") == std::string::npos;
}

bool StagingPath(OrbnStringArray& args, OrbnStringT<char>& path) {
  // args[0] names the adapter; the empty test has to come first because the second operand indexes
  // the array.
  return !args.empty() && FileOps::GetStagingFilePath(FileOps::STAGING_QINQ, args[0], path) == CMD_SUCCESS;
}

// Takes the pool by value because the counter wants a writable buffer. Taking the address of
// element 0 is valid for an empty string too, where it points at the terminator. Callers treat a
// negative result as a pool that cannot be read.
int PoolCount(std::string pool, U16 id) {
  return GetAsciiBitsCount(reinterpret_cast<unsigned char*>(&pool[0]), id);
}

// Functions from the port count to 7 of a single-function adapter hold nothing.
void ClearUnusedFunctions(KeyMap& edits, U32 portCount, U32 partFlags) {
  // With 2 ports, functions 2 to 7 are reset. The resets join the caller's edits, so they are
  // written together with the values the command changes.
  if (partFlags != 0 || portCount > 7) return;
  for (U32 f = portCount; f < 8; ++f) {
    edits[QinQFuncKey(f, "ID")] = "0";
    edits[QinQFuncKey(f, "Priority")] = "0";
    edits[QinQFuncKey(f, "Pool")] = "";
  }
}

// The keys an edit seeds from the table; false (logged under op when it is given) when a
// pool does not fit a line.
bool TableKeys(U32 portCount, ZV_NIC_VLAN_TABLE_CFG table, KeyMap& keys, const char* op) {
  // Written as a signed 32-bit number: flags of 0xFFFFFFFF are stored as -1.
  keys["QinQ_Flags"] = Dec(static_cast<S32>(table.flags));
  for (U32 p = 0; p < portCount && p < 4; ++p) keys[QinQPortModeKey(p)] = Dec(table.port_cfg[p].vlan_mode);
  std::vector<unsigned char> text(kPoolBuffer, 0);
  for (U32 f = 0; f < 8; ++f) {
    keys[QinQFuncKey(f, "ID")] = Dec(table.func_cfg[f].pvid);
    keys[QinQFuncKey(f, "Priority")] = Dec(table.func_cfg[f].pcp);
    VlanBmapToAscii(table.func_cfg[f].trunk_vlan_bitmap, text.data());
    std::string pool = reinterpret_cast<const char*>(text.data());
    // A list such as "1,5-7," is stored as "1,5-7", without the comma that ends it.
    if (!pool.empty() && pool.back() == ',') pool.pop_back();
    const std::string key = QinQFuncKey(f, "Pool");
    if (!PoolStoresWhole(key, pool)) {
      if (op != nullptr)
        OrbnDebug::Print(4, "%s::%s: pool of function %d does not fit a line", kCls, op, static_cast<int>(f));
      // By now keys holds the values of the earlier functions only, so a caller must not use the
      // map after false.
      return false;
    }
    keys[key] = pool;
  }
  return true;
}

}  // namespace

std::string QinQPortModeKey(U32 port) { return "QinQ_Port_" + Dec(port) + "_VLAN_Mode"; }

std::string QinQFuncKey(U32 function, const char* field) {
  return "QinQ_Func_" + Dec(function) + "_VLAN_" + field;
}

// On false, value keeps what it held before. Callers that reuse one string for several keys
// therefore have to test the result before reading it.
bool LookupQinQKey(const OrbnStringT<char>& path, const std::string& key, std::string& value) {
  std::vector<char> buf(kPoolBuffer, 0);
  if (FileOps::ReadStagedValue(path, key.c_str(), buf.data(), buf.size()) != 1) return false;
  value = buf.data();
  return true;
}

// Lists the functions that sit on port p. Partitioned functions are dealt out to the ports in
// turn: with 2 ports, port 1 has functions 1, 3, 5 and 7; with 4 ports it has 1 and 5. Without
// partitions, function p is the only one on port p.
std::vector<U32> QinQPortFunctions(U32 p, U32 portCount, U32 partFlags) {
  std::vector<U32> fs;
  if (partFlags == 0) {
    if (p < 8) fs.push_back(p);
    return fs;
  }
  // The step is portCount, so a count of zero would never advance; the test ends the loop at once
  // and gives an empty list.
  for (U32 f = p; portCount != 0 && f < 8; f += portCount) fs.push_back(f);
  return fs;
}

// Gathers three things for CheckStagedFile: the range or format of each key, the values the
// adapter's table would seed, and for each key a test of whether a new value is one the edit
// commands could have staged. The tests read other keys of the same file, since what a function
// may hold depends on its port's mode.
U32 CheckQinQFile(const OrbnStringT<char>& path, U32 portCount, U32 partFlags, const ZV_NIC_VLAN_TABLE_CFG& table) {
  std::vector<StagedRule> rules;
  // The modes are 0 for Normal, 1 for Filtering and 2 for QinQ.
  for (U32 p = 0; p < portCount && p < 4; ++p) rules.push_back(StagedNumber(QinQPortModeKey(p), 2));
  for (U32 f = 0; f < 8; ++f) {
    rules.push_back(StagedNumber(QinQFuncKey(f, "ID"), 4094));
    rules.push_back(StagedNumber(QinQFuncKey(f, "Priority"), 7));
    rules.push_back(StagedText(QinQFuncKey(f, "Pool"), "a list of VLAN ids and ranges up to 4094",
                               [](const std::string& pool) {
                                 // 512 bytes are 4096 bits, one for each VLAN id. The bitmap is
                                 // thrown away; only the status of the conversion counts here.
                                 std::vector<unsigned char> bitmap(512, 0);
                                 std::string text = pool;
                                 return AsciiToVlanBmap(bitmap.data(), reinterpret_cast<unsigned char*>(&text[0])) == 0;
                               }));
  }
  KeyMap seeded;
  // A failed call leaves a partial map, so it is emptied rather than passed on half filled. The
  // null op keeps the failure out of the log.
  if (!TableKeys(portCount, table, seeded, nullptr)) seeded.clear();
  // A new value is one the editors stage: a port's mode any; a function's values only while
  // its port is not Normal (the mode edit clears them), a pool not in QinQ mode (the mode
  // edit clears it), and in QinQ mode with partitions an id no other function of the port has.
  std::vector<StagedEdit> edits;
  for (U32 p = 0; p < portCount && p < 4; ++p) edits.push_back(AnyStagedValue(QinQPortModeKey(p)));
  for (U32 f = 0; f < 8; ++f) {
    for (const char* field : {"ID", "Priority", "Pool"}) {
      StagedEdit e;
      e.key = QinQFuncKey(f, field);
      // The path is captured by reference, so these tests may run only while the caller's path
      // exists, as they do inside CheckStagedFile below. Capturing field by value copies a pointer
      // to a string literal, which stays valid.
      e.take = [&path, portCount, partFlags, f, field](const std::string& v, std::string& why) {
        const bool pool = strcmp(field, "Pool") == 0;
        // These are the exact texts the editors write when they clear a value: "0" for an id or
        // priority, nothing for a pool.
        const bool cleared = pool ? v.empty() : v == "0";
        // Functions from the port count on of a single-function adapter are only cleared.
        if (partFlags == 0 && f >= portCount) {
          why = "the function is not in use";
          return cleared;
        }
        // The reverse of QinQPortFunctions: with 2 ports, function 5 belongs to port 1. The zero
        // test avoids a division by zero.
        const U32 port = portCount == 0 ? 0 : f % portCount;
        std::string mode;
        // A port without a stored mode counts as Normal, the strictest case, so only cleared
        // values are accepted for its functions.
        if (!LookupQinQKey(path, QinQPortModeKey(port), mode)) mode = "0";
        if (Number(mode) == 0) {
          why = "VLAN parameters are read-only in Normal mode";
          return cleared;
        }
        if (pool && Number(mode) == 2) {
          why = "the VLAN ID Pool is read-only in QinQ mode";
          return cleared;
        }
        // Id 0 means no id, so several functions of a port may hold it at once. The comparison
        // applies only to partitioned adapters, where a port has more than one function.
        if (!pool && strcmp(field, "ID") == 0 && Number(mode) == 2 && (partFlags & 7) && Number(v) != 0)
          for (U32 g : QinQPortFunctions(port, portCount, partFlags)) {
            std::string other;
            if (g == f || !LookupQinQKey(path, QinQFuncKey(g, "ID"), other)) continue;
            if (static_cast<U16>(Number(other)) == static_cast<U16>(Number(v))) {
              why = "the VLAN id is that of function " + std::to_string(g) + " on the same port";
              return false;
            }
          }
        return true;
      };
      edits.push_back(e);
    }
  }
  return CheckStagedFile(path, rules, seeded, edits);
}

// Seeds the file from the adapter's table. All keys are built before the first write, so a pool
// too long for a line leaves the file untouched. For 2 ports this makes 27 keys: the flags, 2
// modes, and 3 values for each of 8 functions.
U32 AdapterQinQCmdsProcessor::CreateQinQFile(OrbnStringT<char> path, U8 portCount, ZV_NIC_VLAN_TABLE_CFG table) {
  const char* op = "CreateQinQFile";
  KeyMap keys;
  if (!TableKeys(portCount, table, keys, op)) return CMD_INVALID_PARAM;
  return WriteKeys(path, keys, op);
}

// Lays the staged values over the table passed in, so a key missing from the file leaves that
// field as the caller supplied it. The flags key is not read back. When a pool is refused, the
// table already carries the values read before it.
U32 AdapterQinQCmdsProcessor::ReadQinQFile(OrbnStringT<char> path, U8 portCount, ZV_NIC_VLAN_TABLE_CFG& table) {
  const char* op = "ReadQinQFile";
  std::string v;
  for (U32 p = 0; p < portCount && p < 4; ++p)
    if (LookupQinQKey(path, QinQPortModeKey(p), v)) table.port_cfg[p].vlan_mode = static_cast<U8>(Number(v));
  for (U32 f = 0; f < 8; ++f) {
    // 4094 is the highest id taken over; a larger one leaves the table's own id in place, and the
    // priority test below does the same above 7.
    if (LookupQinQKey(path, QinQFuncKey(f, "ID"), v) && static_cast<U16>(Number(v)) < 4095)
      table.func_cfg[f].pvid = static_cast<U16>(Number(v));
    if (LookupQinQKey(path, QinQFuncKey(f, "Priority"), v) && static_cast<U8>(Number(v)) < 8)
      table.func_cfg[f].pcp = static_cast<U8>(Number(v));
    if (LookupQinQKey(path, QinQFuncKey(f, "Pool"), v)) {
      if (AsciiToVlanBmap(table.func_cfg[f].trunk_vlan_bitmap, reinterpret_cast<unsigned char*>(&v[0])) != 0) {
        OrbnDebug::Print(4, "%s::%s: out of range", kCls, op);
        return CMD_INVALID_PARAM;
      }
    }
  }
  return 0;
}

// Fetches the mode currently staged for the port in args[1], so that a caller can hand both
// outputs to UpdateOldVlanModeInQinQFile to undo a later edit. The port is set before the mode is
// looked up, so after CMD_FILE_FAILED only the port is valid.
U32 AdapterQinQCmdsProcessor::ReadVlanModeFromQinQFile(OrbnStringArray& args, U8 portCount, U8& port, U8& mode) {
  const char* op = "ReadVlanModeFromQinQFile";
  OrbnStringT<char> path;
  unsigned long long n = 0;
  if (args.size() < 2 || !StagingPath(args, path)) return CMD_INVALID_PARAM;
  if (!ArgNumberBelow(args[1], portCount, n)) {
    OrbnDebug::Print(4, "%s::%s: Invalid Port Number", kCls, op);
    return CMD_INVALID_PARAM;
  }
  port = static_cast<U8>(n);
  std::string v;
  if (!LookupQinQKey(path, QinQPortModeKey(port), v)) return CMD_FILE_FAILED;
  mode = static_cast<U8>(Number(v));
  return 0;
}

// Changes a port's mode together with the function values the new mode does not allow. Everything
// is collected in edits and written at the end, so a refused mode or a duplicate id leaves the
// file as it was.
U32 AdapterQinQCmdsProcessor::UpdatePortQinQFile(OrbnStringArray& args, U8 portCount, U32 partFlags) {
  const char* op = "UpdatePortQinQFile";
  OrbnStringT<char> path;
  unsigned long long n = 0;
  if (args.size() < 2 || !StagingPath(args, path)) return CMD_INVALID_PARAM;
  if (!ArgNumberBelow(args[1], portCount, n)) {
    OrbnDebug::Print(4, "%s::%s: Invalid Port Number", kCls, op);
    return CMD_INVALID_PARAM;
  }
  const U8 port = static_cast<U8>(n);
  OrbnStringT<char> word;
  // Without a mode option there is nothing to change, and the command succeeds without touching
  // the file.
  if (!CmdLineParser::GetCommandValueFromArgs(args, "--vlan-mode", "-m", word)) return 0;
  int mode = word.CompareNoCase("Normal") == 0 ? 0 : word.CompareNoCase("Filtering") == 0 ? 1
           : word.CompareNoCase("QinQ") == 0 ? 2 : -1;
  if (mode < 0) {
    OrbnDebug::Print(4, "%s::%s: Invalid VLAN Mode", kCls, op);
    return CMD_INVALID_PARAM;
  }
  KeyMap edits;
  edits[QinQPortModeKey(port)] = Dec(mode);
  const std::vector<U32> fs = QinQPortFunctions(port, portCount, partFlags);
  // Normal mode carries no VLAN values, so ids, priorities and pools of all the port's functions
  // are cleared. CheckQinQFile relies on this when it accepts only cleared values under Normal.
  if (mode == 0) {
    for (U32 f : fs) {
      edits[QinQFuncKey(f, "ID")] = "0";
      edits[QinQFuncKey(f, "Priority")] = "0";
      edits[QinQFuncKey(f, "Pool")] = "";
    }
  } else if (mode == 2) {
    if (partFlags & 7) {
      // Compares each pair of functions on the port once. With 2 ports, port 0 has functions 0, 2,
      // 4 and 6; if 2 and 6 both hold id 100, the switch to QinQ is refused and the log names
      // both. Functions with id 0 are passed over.
      for (size_t i = 0; i < fs.size(); ++i) {
        std::string a;
        if (!LookupQinQKey(path, QinQFuncKey(fs[i], "ID"), a)) return CMD_FILE_FAILED;
        const U16 id = static_cast<U16>(Number(a));
        if (id == 0) continue;
        for (size_t j = i + 1; j < fs.size(); ++j) {
          std::string b;
          if (!LookupQinQKey(path, QinQFuncKey(fs[j], "ID"), b)) return CMD_FILE_FAILED;
          if (static_cast<U16>(Number(b)) == id) {
            OrbnDebug::Print(4, "%s::%s: Same VLAN ID %d in use by functions %d and %d", kCls, op,
                             static_cast<int>(id), static_cast<int>(fs[i]), static_cast<int>(fs[j]));
            return CMD_EXCLUSIVE_SETTINGS;
          }
        }
      }
    }
    // QinQ mode uses the id alone, so the pools go while ids and priorities stay. A switch to
    // Filtering reaches neither branch and keeps all three.
    for (U32 f : fs) edits[QinQFuncKey(f, "Pool")] = "";
  }
  ClearUnusedFunctions(edits, portCount, partFlags);
  return WriteKeys(path, edits, op);
}

// Writes the mode key and nothing else; the function values stay as they stand in the file.
U32 AdapterQinQCmdsProcessor::UpdateOldVlanModeInQinQFile(OrbnStringT<char> path, U8 port, U8 mode) {
  return FileOps::UpdateKeyValueInFile(path, QinQPortModeKey(port).c_str(), Dec(mode).c_str());
}

// Takes the snapshot of all 24 function values, not just those of the function being edited,
// because an edit may also clear unused functions. On failure the maps are only partly filled, so
// they should be written back only after this has returned 0.
U32 AdapterQinQCmdsProcessor::ReadOldVlanIdPoolFromQinQFile(OrbnStringArray& args) {
  OrbnStringT<char> path;
  if (!StagingPath(args, path)) return CMD_INVALID_PARAM;
  mVlanIdMap.clear();
  mVlanIdPoolMap.clear();
  mVlanPriorityMap.clear();
  for (U32 f = 0; f < 8; ++f) {
    std::string v;
    if (!LookupQinQKey(path, QinQFuncKey(f, "ID"), v)) return CMD_FILE_FAILED;
    mVlanIdMap[QinQFuncKey(f, "ID")] = v;
    if (!LookupQinQKey(path, QinQFuncKey(f, "Pool"), v)) return CMD_FILE_FAILED;
    mVlanIdPoolMap[QinQFuncKey(f, "Pool")] = v;
    if (!LookupQinQKey(path, QinQFuncKey(f, "Priority"), v)) return CMD_FILE_FAILED;
    mVlanPriorityMap[QinQFuncKey(f, "Priority")] = v;
  }
  return 0;
}

// Writes the snapshot back in the order ids, pools, priorities, and stops at the first failure.
// With empty maps it writes nothing and returns 0.
U32 AdapterQinQCmdsProcessor::UpdateOldVlanIdPoolInQinQFile(OrbnStringArray& args) {
  const char* op = "UpdateOldVlanIdPoolInQinQFile";
  OrbnStringT<char> path;
  if (!StagingPath(args, path)) return CMD_INVALID_PARAM;
  U32 rc = WriteKeys(path, mVlanIdMap, op);
  if (rc == 0) rc = WriteKeys(path, mVlanIdPoolMap, op);
  if (rc == 0) rc = WriteKeys(path, mVlanPriorityMap, op);
  return rc;
}

// Empties the pools from firstFunction up to 7; a value of 8 or more changes nothing. There is no
// status to return, so a failed write shows only in the log.
void AdapterQinQCmdsProcessor::ClearVlanIdPoolInQinQFile(OrbnStringArray& args, U8 firstFunction) {
  OrbnStringT<char> path;
  if (!StagingPath(args, path)) return;
  KeyMap edits;
  for (U32 f = firstFunction; f < 8; ++f) edits[QinQFuncKey(f, "Pool")] = "";
  WriteKeys(path, edits, "ClearVlanIdPoolInQinQFile");
}

// Stages the id, pool and priority of one function. Each option is checked against the port's mode
// and the limits first, and a single write at the end stores them, so one refused option means
// none of the command's values are stored.
U32 AdapterQinQCmdsProcessor::UpdateFuncQinQFile(OrbnStringArray& args, U8 portCount, U32 partFlags) {
  const char* op = "UpdateFuncQinQFile";
  OrbnStringT<char> path;
  // A port count of zero is refused here because the code below subtracts 1 from it and divides by
  // it.
  if (args.size() < 2 || !StagingPath(args, path) || portCount == 0) return CMD_INVALID_PARAM;
  unsigned long long n = 0;
  // With partitions the function may be 0 to 7; otherwise there is one per port, so a 4-port
  // adapter takes 0 to 3.
  if (!ArgNumberAtMost(args[1], (partFlags & 7) ? 7u : portCount - 1u, n)) {
    OrbnDebug::Print(4, "%s::%s: Invalid Function Number", kCls, op);
    return CMD_INVALID_PARAM;
  }
  const U8 function = static_cast<U8>(n);
  const U32 port = function % portCount;
  std::string v;
  if (!LookupQinQKey(path, QinQPortModeKey(port), v)) return CMD_FILE_FAILED;
  const U8 mode = static_cast<U8>(Number(v));
  // Tested before the options are read, so in Normal mode the command is refused whatever it asks
  // for.
  if (mode == 0) {
    OrbnDebug::Print(4, "%s::%s: VLAN parameters are read-only in Normal Mode", kCls, op);
    return CMD_READ_ONLY;
  }
  OrbnStringT<char> idText, poolText, prioText;
  const bool hasId = CmdLineParser::GetCommandValueFromArgs(args, "--vlan-id", "-d", idText);
  const bool hasPool = CmdLineParser::GetCommandValueFromArgs(args, "--vlan-id-pool", "-l", poolText);
  const bool hasPrio = CmdLineParser::GetCommandValueFromArgs(args, "--vlan-priority", "-p", prioText);
  // An id beyond 4094 or a priority beyond 7 is refused, never left out.
  unsigned long long typedId = 0, typedPrio = 0;
  if ((hasId && !ArgNumberAtMost(idText, 4094, typedId)) || (hasPrio && !ArgNumberAtMost(prioText, 7, typedPrio))) {
    OrbnDebug::Print(4, "%s::%s: VLAN ID or priority not valid", kCls, op);
    return CMD_INVALID_PARAM;
  }
  const std::string poolKey = QinQFuncKey(function, "Pool"), idKey = QinQFuncKey(function, "ID");
  const std::string typedPool = hasPool ? poolText.c_str() : "";
  if (hasPool && (typedPool.size() > kPoolBuffer - 1 || !PoolStoresWhole(poolKey, typedPool))) {
    OrbnDebug::Print(4, "%s::%s: VLAN ID Pool does not fit a line of the file", kCls, op);
    return CMD_INVALID_PARAM;
  }
  // Turns a count into a status: negative means the pool text could not be read, above 256 means
  // too many ids, anything else passes.
  auto tooMany = [&](int count) -> U32 {
    if (count < 0) return CMD_INVALID_PARAM;
    if (static_cast<U32>(count) > kMaxIds) {
      OrbnDebug::Print(4, "%s::%s: VLAN ID Pool Count=%d, max supported=%d", kCls, op, count,
                       static_cast<int>(kMaxIds));
      return CMD_TOO_MANY_PF;
    }
    return 0;
  };
  KeyMap edits;
  // The range check above makes this narrowing lossless; without it, 65537 would turn into id 1.
  // The value stays 0 when no id was given.
  const U16 newId = static_cast<U16>(typedId);
  if (hasId) {
    if (mode == 2 && (partFlags & 7)) {
      for (U32 f : QinQPortFunctions(port, portCount, partFlags)) {
        // The function itself is left out, so typing the id it already has is not a conflict.
        if (f == function) continue;
        if (!LookupQinQKey(path, QinQFuncKey(f, "ID"), v)) return CMD_FILE_FAILED;
        if (static_cast<U16>(Number(v)) == newId) {
          OrbnDebug::Print(4, "%s::%s: Same VLAN ID in use by other functions", kCls, op);
          return CMD_EXCLUSIVE_SETTINGS;
        }
      }
    }
    if (mode == 1) {
      // The new id has to fit with the pool that will stand after this command: the typed one when
      // given, otherwise the staged one.
      std::string pool = typedPool;
      if (!hasPool && !LookupQinQKey(path, poolKey, pool)) return CMD_FILE_FAILED;
      if (U32 rc = tooMany(PoolCount(pool, newId))) return rc;
    }
    edits[idKey] = Dec(newId);
  }
  if (hasPrio) edits[QinQFuncKey(function, "Priority")] = Dec(static_cast<U8>(typedPrio));
  if (hasPool) {
    // Returning here also drops an id or priority given in the same command, since nothing has
    // been written yet.
    if (mode == 2) {
      OrbnDebug::Print(4, "%s::%s: VLAN ID Pool is read-only in QinQ Mode", kCls, op);
      return CMD_READ_ONLY;
    }
    // Counts the typed pool with the id that will apply: the one typed alongside it, or else the
    // one already staged.
    U16 id = newId;
    if (!hasId) {
      if (!LookupQinQKey(path, idKey, v)) return CMD_FILE_FAILED;
      id = static_cast<U16>(Number(v));
    }
    if (U32 rc = tooMany(PoolCount(typedPool, id))) return rc;
    edits[poolKey] = typedPool;
  }
  ClearUnusedFunctions(edits, portCount, partFlags);
  return WriteKeys(path, edits, op);
}

// Joins the pools and ids of all Filtering ports into one list and converts it to a bitmap, so an
// id used by several functions counts once. Pool "10-12" with id 11 and pool "12,20" with id 0
// give "10-12,11,12,20,", which sets 4 bits: 10, 11, 12 and 20.
U32 AdapterQinQCmdsProcessor::ValidateVlanIdPool(OrbnStringT<char> path, U8 portCount, U32 partFlags) {
  const char* op = "ValidateVlanIdPool";
  std::string text, v;
  for (U32 p = 0; p < portCount; ++p) {
    if (!LookupQinQKey(path, QinQPortModeKey(p), v)) {
      OrbnDebug::Print(4, "%s::%s: Unable to read VLAN Mode for port %d from file", kCls, op, static_cast<int>(p));
      return CMD_FILE_FAILED;
    }
    const U8 mode = static_cast<U8>(Number(v));
    if (mode == 0 || mode == 2) continue;
    for (U32 f : QinQPortFunctions(p, portCount, partFlags)) {
      std::string id, pool;
      if (!LookupQinQKey(path, QinQFuncKey(f, "ID"), id)) {
        OrbnDebug::Print(4, "%s::%s: Unable to read VLAN ID for function %d from file", kCls, op, static_cast<int>(f));
        return CMD_FILE_FAILED;
      }
      if (!LookupQinQKey(path, QinQFuncKey(f, "Pool"), pool)) {
        OrbnDebug::Print(4, "%s::%s: Unable to read VLAN ID Pool from file for function %d", kCls, op,
                         static_cast<int>(f));
        return CMD_FILE_FAILED;
      }
      // An empty pool or an id of 0 adds nothing, which keeps lone commas and the invalid id 0 out
      // of the list.
      if (!pool.empty()) text += pool + ",";
      if (static_cast<U16>(Number(id)) != 0) text += id + ",";
    }
  }
  OrbnDebug::Print(4, "%s::%s: final data string = %s", kCls, op, text.c_str());
  unsigned char bitmap[512] = {0};
  const int rc = AsciiToVlanBmap(bitmap, reinterpret_cast<unsigned char*>(&text[0]));
  if (rc != 0) {
    OrbnDebug::Print(4, "%s::%s: AsciiToVlanBmap failed", kCls, op);
    return static_cast<U32>(rc);
  }
  U32 count = 0;
  // Counts the set bits over all 4096 positions.
  for (unsigned char byte : bitmap)
    for (int b = 0; b < 8; ++b) count += (byte >> b) & 1;
  if (count > kMaxIds) {
    OrbnDebug::Print(4, "%s::%s: VLAN ID Pool Count=%d, max supported=%d", kCls, op, static_cast<int>(count),
                     static_cast<int>(kMaxIds));
    return CMD_TOO_MANY_PF;
  }
  return 0;
}

// Checks that each function on a port outside Normal mode has the values its mode needs. The
// running total covers only Filtering functions without an id and adds up their pool counts, so an
// id listed in two pools counts twice here, while ValidateVlanIdPool counts it once.
U32 AdapterQinQCmdsProcessor::ValidateVlanModeSettings(OrbnStringT<char> path, U8 portCount, U32 partFlags) {
  const char* op = "ValidateVlanModeSettings";
  U32 total = 0;
  std::string v;
  for (U32 p = 0; p < portCount; ++p) {
    if (!LookupQinQKey(path, QinQPortModeKey(p), v)) {
      OrbnDebug::Print(4, "%s::%s: Unable to read VLAN Mode for port %d from file", kCls, op, static_cast<int>(p));
      return CMD_FILE_FAILED;
    }
    const U8 mode = static_cast<U8>(Number(v));
    if (mode == 0) continue;
    for (U32 f : QinQPortFunctions(p, portCount, partFlags)) {
      if (!LookupQinQKey(path, QinQFuncKey(f, "ID"), v)) {
        // Without partitions, port and function have the same number, and the message speaks of
        // the port.
        OrbnDebug::Print(4, partFlags == 0 ? "%s::%s: Unable to read VLAN ID for port %d from file"
                                           : "%s::%s: Unable to read VLAN ID for function %d from file",
                         kCls, op, static_cast<int>(partFlags == 0 ? p : f));
        return CMD_FILE_FAILED;
      }
      // A non-zero id satisfies both QinQ and Filtering, so such a function's pool is not looked
      // at here.
      if (static_cast<U16>(Number(v)) != 0) continue;
      if (mode == 2) {
        OrbnDebug::Print(4, partFlags == 0 ? "%s::%s: VLAN ID must be non-zero for QinQ mode"
                                           : "%s::%s: VLAN ID must be non-zero for QinQ mode in NPAR",
                         kCls, op);
        return kIdRequired;
      }
      if (mode != 1) continue;
      std::string pool;
      if (!LookupQinQKey(path, QinQFuncKey(f, "Pool"), pool)) {
        OrbnDebug::Print(4, "%s::%s: Unable to read VLAN ID Pool from file", kCls, op);
        return CMD_FILE_FAILED;
      }
      const int count = PoolCount(pool, 0);
      // This has to come before the count is added to the unsigned total: a negative count would
      // wrap to a huge number or reduce the sum instead of being reported as an invalid pool.
      if (count < 0) {
        OrbnDebug::Print(4, "%s::%s: VLAN ID Pool value is 0 or greater than 4094", kCls, op);
        return CMD_INVALID_PARAM;
      }
      total += static_cast<U32>(count);
      if (total > kMaxIds) {
        OrbnDebug::Print(4, "%s::%s: VLAN ID Pool Count=%d, max supported=%d", kCls, op, static_cast<int>(total),
                         static_cast<int>(kMaxIds));
        return CMD_TOO_MANY_PF;
      }
      // The id is already known to be 0, so an empty pool leaves a Filtering function with no VLAN
      // at all.
      if (count == 0) {
        OrbnDebug::Print(4, "%s::%s: Atleast one valid VLAN ID value should be present in VLAN-ID or VLAN-ID Pool",
                         kCls, op);
        return kNoIdOrPool;
      }
    }
  }
  return 0;
}
