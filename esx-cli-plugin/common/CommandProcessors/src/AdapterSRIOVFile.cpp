// The SR-IOV staging file "/tmp/SriovCfg_<adapter>": "Mode", "SRIOV" and one PF_<n>_VFs
// line per physical function, seeded from the adapter, edited, and laid back over it.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <map>
#include <string>
#include <vector>

#include "AdapterCmdsProcessor.h"
#include "AdapterSRIOVCmdsProcessor.h"
#include "AdapterSRIOVCommon.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "NParCfgCommon.h"
#include "OrbnDebug.h"
#include "XmUtility.h"
#include "zv_sriov_limits.h"

namespace {

const char kCls[] = "AdapterSRIOVCmdsProcessor";

typedef StagedKeys KeyMap;

// Builds the key under which a count is staged, such as "PF_3_VFs" for function 3. Seeding,
// checking, reading and editing all go through it, so the spelling can't differ between them.
std::string PfKey(U32 pf) {
  char key[32];
  snprintf(key, sizeof key, "%s_%d_%s", "PF", static_cast<int>(pf), "VFs");
  return key;
}

std::string Dec(U32 value) {
  char text[16];
  snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return text;
}

// The adapter identifier a staging path was made from.
const char* IdentifierOf(const OrbnStringT<char>& file) {
  // Cuts after the first underscore, so "/tmp/SriovCfg_Adapter1" gives "Adapter1" for the refusal
  // text. A path without an underscore is returned whole.
  const char* p = strchr(file.c_str(), '_');
  return p != nullptr ? p + 1 : file.c_str();
}

// The cast follows nic_type, and anything other than 5 is taken as the 867xx layout. Callers must
// have turned away types other than 5 and 6 before they come here, or cfg would be read as the
// wrong struct.
bool SingleFunction(const PHYSICAL_ADAPTER_R_INFO& adapter, const void* cfg) {
  return adapter.nic_type == 5 ? static_cast<const ZV_NIC_PART_CFG*>(cfg)->flags == 0
                               : static_cast<const ZV_867XX_NIC_PART_CFG*>(cfg)->flags == 0;
}

// Whether the family takes that many VFs for one PF.
bool WithinFamilyLimit(const PHYSICAL_ADAPTER_R_INFO& adapter, U64 vfs) {
  // An 867xx adapter of none of the three sub-families fails for any count, even 0. The reader
  // then leaves its value alone and the editor stages an empty one.
  if (adapter.nic_type == 5) return vfs <= 64;
  return (AdapterCmdsProcessor::IsWrenAdapter(adapter) && vfs <= 128) ||
         (AdapterCmdsProcessor::IsKiteAdapter(adapter) && vfs <= 192) ||
         (AdapterCmdsProcessor::IsKitePAdapter(adapter) && vfs <= 240);
}

// The keys an edit seeds: from the functions' settings in single-function mode (enabled and
// counts), else from the record.
KeyMap SeedKeys(const PHYSICAL_ADAPTER_R_INFO& adapter, const void* cfg, U32 sfEnabled,
                const std::map<U32, U32>& counts) {
  // In single-function mode only functions present in counts get a key, while the partitioned
  // modes write all 8 or 16. CheckSriovCfgFile uses the same keys as the picture of what the
  // adapter holds, so seeding and checking must stay in step.
  KeyMap keys;
  if (SingleFunction(adapter, cfg)) {
    keys["Mode"] = "Single-Function";
    keys["SRIOV"] = sfEnabled ? "Enabled" : "Disabled";
    for (const auto& e : counts) keys[PfKey(e.first)] = Dec(e.second);
  } else if (adapter.nic_type == 5) {
    const ZV_NIC_PART_CFG& c = *static_cast<const ZV_NIC_PART_CFG*>(cfg);
    keys["Mode"] = "Multi-Function";
    keys["SRIOV"] = c.sriov_supported == 0 ? "NA" : c.sriov ? "Enabled" : "Disabled";
    for (U32 i = 0; i < 8; ++i) keys[PfKey(i)] = Dec(c.func_cfg[i].pf_allocation);
  } else {
    const ZV_867XX_NIC_PART_CFG& c = *static_cast<const ZV_867XX_NIC_PART_CFG*>(cfg);
    keys["Mode"] = "Multi-Function";
    keys["SRIOV"] = c.sriov ? "Enabled" : "Disabled";
    for (U32 i = 0; i < 16; ++i) keys[PfKey(i)] = Dec(c.func_cfg[i].pf_allocation);
  }
  return keys;
}

// Boards and modes whose VF counts no edit changes.
bool VfCountsReadOnly(const PHYSICAL_ADAPTER_R_INFO& adapter, bool single) {
  // A 867xx adapter in single-function mode is always read-only here. A caller that tests this
  // first therefore reaches VfCountRule in single-function mode only with nic_type 5.
  return (adapter.nic_type == 6 && single) || AdapterCmdsProcessor::Is867xxMorrinAdapter(adapter) ||
         AdapterCmdsProcessor::IsKiteAdapter(adapter) || AdapterCmdsProcessor::IsKitePAdapter(adapter) ||
         (AdapterCmdsProcessor::Is867xxTelvioAdapter(adapter) && adapter.oem_mode == 4);
}

// The rules of a new count of VFs for a PF below the mode's count, after the read-only one:
// 0 with the count, or the refusal with what it says.
U32 VfCountRule(const OrbnStringT<char>& file, const PHYSICAL_ADAPTER_R_INFO& adapter, const void* cfg, bool single,
                U32 pf, const OrbnStringT<char>& vfText, U32& vfs, std::string& why) {
  // A port count of 0 is replaced by 1 to keep the modulo defined; the remainder is then 0 and the
  // port test passes.
  const U32 P = adapter.max_phy_ports == 0 ? 1 : adapter.max_phy_ports;
  if (AdapterCmdsProcessor::Is1GOnlyPortAdapter(adapter) && (pf % P == 2 || pf % P == 3)) {
    why = "the 1G ports take no VFs";
    return CMD_NOT_SUPPORTED;
  }
  // The remainders keep the index inside the 8 or 16 entries of func_cfg. Either of the bits in
  // 0x0C marks a storage function; for nic_type 5 in single-function mode the flags are not
  // consulted.
  const U8 personality = adapter.nic_type == 5 ? static_cast<const ZV_NIC_PART_CFG*>(cfg)->func_cfg[pf % 8].flags
                                               : static_cast<const ZV_867XX_NIC_PART_CFG*>(cfg)->func_cfg[pf % 16].flags;
  if ((adapter.nic_type == 6 || !single) && (personality & 0x0C) != 0) {
    why = "a storage function takes no VFs";
    return CMD_TOO_MANY_STORAGE_FUNCS;
  }
  unsigned long long typed = 0;
  // The count must fit 32 bits and divide by 8: 16 passes, 12 is refused, and 0 passes, which is
  // how a PF's VFs are taken away.
  if (!ArgNumberAtMost(vfText, 0xFFFFFFFFull, typed) || typed % 8 != 0) {
    why = "not a count of VFs that is a multiple of 8";
    return CMD_INVALID_PARAM;
  }
  vfs = static_cast<U32>(typed);
  // Set ahead of the call, so it has meaning only when the result is not 0. vfs is already filled
  // at this point, even if the limit then refuses it.
  why = "more VFs than the path takes";
  return AdapterSRIOVCmdsProcessor::ValidateVFCount(file, adapter, static_cast<U8>(pf), vfs, single);
}

}  // namespace

U32 CheckSriovCfgFile(const OrbnStringT<char>& file, const PHYSICAL_ADAPTER_R_INFO& adapter, const void* cfg,
                      U32 sfEnabled, const std::map<U32, U32>& counts) {
  // Other adapter types pass unchecked here because ReadSriovCfgFile, which set calls next,
  // refuses them itself.
  if (adapter.nic_type != 5 && adapter.nic_type != 6) return 0;
  static const char* const kWords[] = {"Enabled", "Disabled", "NA", nullptr};
  std::vector<StagedRule> rules = {StagedWords("SRIOV", kWords)};
  // The family's largest count; an 867xx adapter of no listed sub-family takes none from the
  // file, whatever it holds.
  const unsigned long long limit =
      adapter.nic_type == 5                         ? 64
      : AdapterCmdsProcessor::IsKitePAdapter(adapter) ? 240
      : AdapterCmdsProcessor::IsKiteAdapter(adapter)  ? 192
      : AdapterCmdsProcessor::IsWrenAdapter(adapter)  ? 128
                                                      : 0xFFFFFFFFull;
  const bool single = SingleFunction(adapter, cfg);
  // The same bound as in the reader and the editor: one PF per port in single-function mode,
  // otherwise the size of func_cfg. The three have to agree, or a staged key would be read without
  // having been checked.
  const U32 count = single ? adapter.max_phy_ports : adapter.nic_type == 5 ? 8 : 16;
  const std::string what = "a count of VFs from 0 to " + std::to_string(limit);
  for (U32 i = 0; i < count; ++i)
    rules.push_back(StagedText(PfKey(i), what, [limit](const std::string& v) {
      if (v.empty()) return true;
      // Only the range is tested at this stage. A count of 12 passes here and is refused by the
      // multiple-of-8 test in VfCountRule if it is a new value.
      unsigned long long n = 0;
      return ArgNumberAtMost(v.c_str(), limit, n);
    }));
  // A new value is one the editor takes in the adapter's current mode.
  std::vector<StagedEdit> edits;
  StagedEdit e;
  e.key = "SRIOV";
  // "NA" is among the permitted words, since seeding can write it, but it can't be chosen as a new
  // state.
  e.take = [](const std::string& v, std::string& why) {
    why = "not Enabled or Disabled";
    return ArgEnableWord(v.c_str()) != nullptr;
  };
  edits.push_back(e);
  StagedEdit mode;
  mode.key = "Mode";
  // ReadSriovCfgFile never looks at "Mode", so a changed mode would be dropped without notice if
  // it were not refused here.
  mode.take = [single](const std::string& v, std::string& why) {
    const char* now = single ? "Single-Function" : "Multi-Function";
    why = std::string("the adapter is in ") + now + " mode";
    return strcasecmp(v.c_str(), now) == 0;
  };
  edits.push_back(mode);
  const bool readOnly = VfCountsReadOnly(adapter, single);
  for (U32 i = 0; i < count; ++i) {
    StagedEdit pf;
    pf.key = PfKey(i);
    // The file and adapter are captured by reference, so these rules must not outlive this call.
    // The index i is captured by value, as each rule needs its own PF number.
    pf.take = [&file, &adapter, cfg, single, readOnly, i](const std::string& v, std::string& why) {
      if (readOnly) {
        why = single ? "VF setting is read-only in Single-Function mode" : "VF setting is read-only";
        return false;
      }
      // The editor stages a count beyond the family's limit as an empty value.
      if (v.empty()) return true;
      U32 vfs = 0;
      return VfCountRule(file, adapter, cfg, single, i, v.c_str(), vfs, why) == 0;
    };
    edits.push_back(pf);
  }
  return CheckStagedFile(file, rules, SeedKeys(adapter, cfg, sfEnabled, counts), edits);
}

U32 AdapterSRIOVCmdsProcessor::CreateSriovCfgFile(OrbnStringT<char> file, PHYSICAL_ADAPTER_R_INFO adapter, void* cfg,
                                                  U32 sfEnabled) {
  const char* op = "CreateSriovCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  if (adapter.nic_type != 5 && adapter.nic_type != 6) return CMD_ADAPTER_NOT_FOUND;
  // In single-function mode the counts come from mSriovMap, so PrepareSriovTarget must have filled
  // it before the file is created.
  const KeyMap keys = SeedKeys(adapter, cfg, sfEnabled, mSriovMap);
  for (const auto& kv : keys) OrbnDebug::Print(1, "%s::%s: Key=%s, Value=%s", kCls, op, kv.first.c_str(), kv.second.c_str());
  const U32 rc = WriteStagedKeys(file, keys, kCls, op);
  if (rc == 0) OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return rc;
}

U32 AdapterSRIOVCmdsProcessor::ReadSriovCfgFile(OrbnStringT<char> file, PHYSICAL_ADAPTER_R_INFO adapter, void* cfg,
                                                U32& sfEnabled) {
  const char* op = "ReadSriovCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  if (adapter.nic_type != 5 && adapter.nic_type != 6) return CMD_ADAPTER_NOT_FOUND;
  const bool single = SingleFunction(adapter, cfg);
  ZV_NIC_PART_CFG* c864 = adapter.nic_type == 5 ? static_cast<ZV_NIC_PART_CFG*>(cfg) : nullptr;
  ZV_867XX_NIC_PART_CFG* c867 = adapter.nic_type == 6 ? static_cast<ZV_867XX_NIC_PART_CFG*>(cfg) : nullptr;
  char buf[512];
  // A result of -2 fails the command, 1 means buf holds the value, and anything else leaves the
  // current setting in place. A file that lacks a key therefore changes nothing for it.
  int rc = LookupStagedText(file, "SRIOV", buf);
  if (rc == -2) return CMD_FILE_FAILED;
  if (rc == 1) {
    OrbnDebug::Print(1, "%s::%s: Key=%s, Value=%s", kCls, op, "SRIOV", buf);
    const OrbnStringT<char> word(buf);
    // The reference picks the one place the state lives in for this mode and family. Since
    // nic_type is 5 or 6 here, c867 is set whenever c864 is null.
    U32& target = single ? sfEnabled : c864 ? c864->sriov : c867->sriov;
    // Other words, such as "NA", match neither test and leave the state as it was.
    if (word.CompareNoCase("Enabled") == 0) target = 1;
    if (word.CompareNoCase("Disabled") == 0) target = 0;
  }
  const U32 count = single ? adapter.max_phy_ports : c864 ? 8 : 16;
  for (U32 i = 0; i < count; ++i) {
    const std::string key = PfKey(i);
    // A failure at a later PF leaves the earlier counts already overwritten, so callers must drop
    // the target when this returns non-zero.
    if ((rc = LookupStagedText(file, key, buf)) == -2) return CMD_FILE_FAILED;
    if (rc != 1) continue;
    OrbnDebug::Print(1, "%s::%s: PF %d Key=%s, Value=%s", kCls, op, static_cast<int>(i), key.c_str(), buf);
    const U32 vfs = NParNumber(buf);
    // A count past the limit is passed over and the adapter's own count stays: 72 on nic_type 5,
    // whose limit is 64, has no effect. CheckSriovCfgFile refuses such a value beforehand on the
    // way to a write.
    if (!WithinFamilyLimit(adapter, vfs)) continue;
    if (single)
      mSriovMap[i] = vfs;
    else if (c864)
      c864->func_cfg[i].pf_allocation = vfs;
    else
      c867->func_cfg[i].pf_allocation = vfs;
  }
  OrbnDebug::Print(1, single ? "%s::%s: SF Mode Exiting" : "%s::%s: MF Mode Exiting", kCls, op);
  return 0;
}

U32 AdapterSRIOVCmdsProcessor::ValidateVFCount(OrbnStringT<char> file, PHYSICAL_ADAPTER_R_INFO adapter, U8 pf,
                                               U32 vfs, bool singleFunction) {
  const char* op = "ValidateVFCount";
  // The writers' rules: one function's count in single-function mode (by chip, function
  // and port count); in partitioned mode the counts of every function on the same path.
  U32 limit = 0;
  if (singleFunction) {
    // Here each PF is judged alone, without the counts of the others. Other adapter types, and
    // combinations for which the lookup gives no limit, pass.
    if (adapter.nic_type != 5 || !ZvSriovSfLimit86531(adapter.chip_rev_id >> 12, pf, adapter.max_phy_ports, &limit))
      return 0;
    if (vfs <= limit) return 0;
    OrbnDebug::Print(4, "%s::%s: MAX_VF exhusted for adapter in SF mode", kCls, op);
    ReportRefusal(IdentifierOf(file), "PF %u takes at most %u VFs", pf, limit);
    return CMD_TOO_MANY_PF;
  }
  U32 pfs = 0;
  bool samePath[16] = {};
  if (adapter.nic_type == 5) {
    // PFs share a path when their port indexes are both even or both odd. With 4 ports, PF 1 is
    // summed with 3, 5 and 7; with a single port all eight remainders are 0 and share one path.
    const U32 P = adapter.max_phy_ports == 0 ? 2 : adapter.max_phy_ports;
    pfs = 8, limit = ZV_SRIOV_MF_86531_MAX;
    for (U32 i = 0; i < pfs; ++i) samePath[i] = ((i % P) & 1) == ((pf % P) & 1);
  } else {
    pfs = 16;
    limit = ZvSriovMfLimit867xx(AdapterCmdsProcessor::IsWrenAdapter(adapter), AdapterCmdsProcessor::IsKiteAdapter(adapter),
                                AdapterCmdsProcessor::IsKitePAdapter(adapter));
    if (limit == 0) return 0;
    // Sixteen functions split by their own number: PF 3 is counted with the odd ones from 1 to 15.
    for (U32 i = 0; i < pfs; ++i) samePath[i] = (i & 1) == (pf & 1u);
  }
  // Starts from the new count, and the PF's own staged count is left out below so that it isn't
  // added twice. With 32 asked for PF 1, and 16 and 8 staged for PFs 3 and 5, the total is 56. The
  // sum is 64 bits wide because adding 32-bit counts could wrap and slip under the limit.
  U64 total = vfs;
  std::string others;
  for (U32 i = 0; i < pfs; ++i) {
    if (i == pf || !samePath[i]) continue;
    char buf[512];
    // The other counts come from the staging file and not the adapter, so edits made one after
    // another are judged together. A key that can't be read adds nothing.
    if (FileOps::ReadStagedValue(file, PfKey(i).c_str(), buf, sizeof buf) != 1) continue;
    const U32 n = NParNumber(buf);
    total += n;
    if (n != 0) others += ", PF " + std::to_string(i) + " " + std::to_string(n);
  }
  if (total <= limit) return 0;
  OrbnDebug::Print(4, adapter.nic_type == 5 ? "%s::%s: MAX_VF exhusted for 864xx adapter in MF mode"
                                            : "%s::%s: MAX_VF exhusted for 867xx adapter in MF mode",
                   kCls, op);
  ReportRefusal(IdentifierOf(file),
                "PF %u: %llu VFs on its path (PF %u %u%s), at most %u per path", pf,
                static_cast<unsigned long long>(total), pf, vfs, others.c_str(), limit);
  return CMD_TOO_MANY_PF;
}

U32 AdapterSRIOVCmdsProcessor::UpdateSriovCfgFile(OrbnStringArray& args, PHYSICAL_ADAPTER_R_INFO adapter, void* cfg) {
  const char* op = "UpdateSriovCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  OrbnStringT<char> file;
  // The path is built again from the same argument that PrepareSriovTarget used, so it names the
  // file the caller holds the lock for.
  if (args.empty() || FileOps::GetStagingFilePath(FileOps::STAGING_SRIOV_CFG, args[0], file) != 0)
    return CMD_INVALID_PARAM;
  if (adapter.nic_type != 5 && adapter.nic_type != 6) return CMD_ADAPTER_NOT_FOUND;
  const bool single = SingleFunction(adapter, cfg);
  // Edits are gathered here and written once at the end, so a bad VF option after a good --sriov
  // leaves neither staged.
  KeyMap edits;
  OrbnStringT<char> value;
  if (CmdLineParser::GetCommandValueFromArgs(args, "--sriov", "-o", value)) {
    const char* word = ArgEnableWord(value);
    if (word == nullptr) {
      OrbnDebug::Print(4, "%s::%s: --sriov value not valid", kCls, op);
      return CMD_INVALID_PARAM;
    }
    edits["SRIOV"] = word;
  }
  OrbnStringT<char> vfText, pfText;
  if (CmdLineParser::GetCommandValueFromArgs(args, "--number-of-vfs", "-v", vfText)) {
    // A refusal stages nothing and leaves the file as it was.
    if (VfCountsReadOnly(adapter, single)) {
      OrbnDebug::Print(4, "%s::%s: Number of VFs can't be changed", kCls, op);
      return CMD_READ_ONLY;
    }
    // A VF count needs a PF to go with it. The reverse is not enforced: --pf-number without
    // --number-of-vfs is never looked at.
    if (!CmdLineParser::GetCommandValueFromArgs(args, "--pf-number", "-n", pfText)) return CMD_PARAM_ERROR;
    const U32 bound = single ? adapter.max_phy_ports : adapter.nic_type == 5 ? 8 : 16;
    unsigned long long pfNumber = 0;
    // The bound itself is excluded, so with 8 functions 0 to 7 are taken. The number must be in
    // range before it is narrowed to U8 and used to form a key.
    if (!ArgNumberBelow(pfText, bound, pfNumber)) return CMD_INVALID_PARAM;
    const U8 pf = static_cast<U8>(pfNumber);
    U32 vfs = 0;
    std::string why;
    const U32 rc = VfCountRule(file, adapter, cfg, single, pf, vfText, vfs, why);
    if (rc != 0) return rc;
    // A count that passed the path rule may still be past the family's limit, and is then staged
    // as an empty value, which CheckSriovCfgFile accepts.
    edits[PfKey(pf)] = WithinFamilyLimit(adapter, vfs) ? Dec(vfs) : "";
  }
  // Only the changed keys are handed over, one for the state and one for a single PF at most. With
  // neither option given the call still runs, with an empty set.
  const U32 rc = WriteStagedKeys(file, edits, kCls, op);
  if (rc == 0) OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return rc;
}
