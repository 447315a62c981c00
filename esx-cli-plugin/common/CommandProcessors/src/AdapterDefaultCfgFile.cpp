// The default-configuration staging file "/tmp/DefaultCfg_<adapter>": "Port_<n>_<protocol>"
// lines per 864xx function, "NPar_867xx_Port_<p>_def_mode_proto_<protocol>" lines per 867xx
// port, seeded from the device, edited by the option rules, and laid back over the records.
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "AdapterCmdsProcessor.h"
#include "AdapterDefaultCfgCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "NParCfgCommon.h"
#include "OrbnDebug.h"
#include "XmUtility.h"

namespace {

const char kCls[] = "AdapterDefaultCfgCmdsProcessor";

// Protocol keys mapped to the values to be written. The seeds, the editor's rules and the writer
// all pass this same type, so a key missing from the map is simply one that the step has nothing
// to say about.
typedef StagedKeys KeyMap;

// A 867xx default-mode protocol: its bit, its word and its options.
struct Protocol {
  // Tested against both default_mode_dev_caps and a port's default_mode_protocol on 867xx. The
  // 864xx code uses only the word and the options of a Protocol, and takes its bits from
  // Offload864 instead.
  U32 bit;
  // Ends the staging key, as in "Port_0_Fcoe", so changing it would orphan the lines of files
  // already written.
  const char* word;
  const char* shortName;
  const char* longName;
};
const Protocol kFcoe = {0x02, "Fcoe", "-f", "--fcoe"};
const Protocol kIscsi = {0x04, "Iscsi", "-c", "--iscsi"};
const Protocol kRoce = {0x08, "Roce", "-r", "--roce"};
const Protocol kIwarp = {0x10, "Iwarp", "-w", "--iwarp"};
// CheckWords is given this table with a literal count of 4, so a protocol added here needs that
// count raised too, or its option value would reach stage unchecked.
const Protocol* const k867xxProtocols[] = {&kFcoe, &kIscsi, &kRoce, &kIwarp};

// 864xx: each offload's switch is a bit of a function's cfg and a bit of its storage_enum.
struct Offload864 {
  const Protocol& protocol;
  // The two words number the offloads differently: FCoE is 0x20 in cfg but 0x01 in storage_enum,
  // iSCSI 0x08 and 0x02. Neither column may be mixed with Protocol::bit, where 0x08 is RoCE.
  U32 cfgBit, storageBit;
  const char* label;  // in the log
};
const Offload864 kOffloads864[] = {{kFcoe, 0x20, 0x01, "FCoE"}, {kIscsi, 0x08, 0x02, "iSCSI"}};

// Seeding, editing, checking and reading all build their 864xx keys here, which is what keeps them
// agreeing on the spelling. Function 1 with "Iscsi" gives "Port_1_Iscsi".
std::string Key864(U32 n, const char* word) {
  char key[64];
  snprintf(key, sizeof key, "Port_%d_%s", static_cast<int>(n), word);
  return key;
}

std::string Key867(U32 p, const char* word) {
  // The longest key fits: 16 characters before the number, up to 11 for the number, 16 after it
  // and 5 for the protocol word make 48, plus the terminator.
  char key[64];
  snprintf(key, sizeof key, "NPar_867xx_Port_%d_def_mode_proto_%s", static_cast<int>(p), word);
  return key;
}

const char* Switch(bool on) { return on ? "Enabled" : "Disabled"; }

// Bounds each walk over port_cfg to indexes 0 to 3, whatever count the adapter reports: 2 ports
// give 2, 8 ports give 4. Seeding, checking and reading share it, so they cover the same ports.
U32 Ports867(const PHYSICAL_ADAPTER_R_INFO& adapter) { return adapter.max_phy_ports > 4 ? 4 : adapter.max_phy_ports; }

// SWITCH_REFUSED repeats the -2 that LookupStagedText returns for a refused file. It is kept apart
// from SWITCH_NONE because the readers stop on the first and carry on with the device's value on
// the second.
enum StagedSwitch { SWITCH_REFUSED = -2, SWITCH_NONE = 0, SWITCH_ON = 1, SWITCH_OFF = 2 };

// The staged switch of key: on, off, or none for an absent key or any other value.
StagedSwitch ReadSwitch(const OrbnStringT<char>& path, const std::string& key, U32 p, const char* op) {
  char buf[512];
  const int rc = LookupStagedText(path, key, buf);
  if (rc != 1) return rc == -2 ? SWITCH_REFUSED : SWITCH_NONE;
  OrbnDebug::Print(1, "%s::%s: Port %d Key=%s, Value=%s", kCls, op, static_cast<int>(p), key.c_str(), buf);
  const OrbnStringT<char> value(buf);
  if (value.CompareNoCase("Enabled") == 0) return SWITCH_ON;
  if (value.CompareNoCase("Disabled") == 0) return SWITCH_OFF;
  // "NA" ends here as well, so a seeded "NA" line leaves the record's bit as the device reported
  // it.
  return SWITCH_NONE;
}

// Sets or clears only the given bits; SWITCH_NONE and SWITCH_REFUSED leave the word alone. With
// word 0x03 and bits 0x01, SWITCH_OFF gives 0x02 and SWITCH_ON keeps 0x03.
void Apply(StagedSwitch s, U32& word, U32 bits) {
  if (s == SWITCH_ON) word |= bits;
  if (s == SWITCH_OFF) word &= ~bits;
}

bool Option(OrbnStringArray& args, const Protocol& p, OrbnStringT<char>& value) {
  return CmdLineParser::GetCommandValueFromArgs(args, p.shortName, p.longName, value);
}

// Each option given must name "Enabled" or "Disabled": anything else is refused, so that a
// value is never taken for another.
U32 CheckWords(OrbnStringArray& args, const Protocol* const* protocols, size_t count, const char* op) {
  for (size_t i = 0; i < count; ++i) {
    OrbnStringT<char> value;
    if (Option(args, *protocols[i], value) && ArgEnableWord(value) == nullptr) {
      OrbnDebug::Print(4, "%s::%s: %s value not valid", kCls, op, protocols[i]->longName);
      return CMD_INVALID_PARAM;
    }
  }
  return CMD_SUCCESS;
}

// The port word (args[1]): a number below the port count.
U32 PortWord(OrbnStringArray& args, const PHYSICAL_ADAPTER_R_INFO& adapter, const char* op, U32& port) {
  if (args.size() < 2) {
    OrbnDebug::Print(1, "%s::%s: Invalid number of arguments", kCls, op);
    return CMD_INVALID_PARAM;
  }
  unsigned long long n = 0;
  if (!ArgNumberBelow(args[1], adapter.max_phy_ports, n)) {
    OrbnDebug::Print(4, "%s::%s: Invalid Port Number", kCls, op);
    return CMD_INVALID_PARAM;
  }
  port = static_cast<U32>(n);
  OrbnDebug::Print(1, "%s::%s: Got port number=%d", kCls, op, static_cast<int>(port));
  return CMD_SUCCESS;
}

// Ports are counted from zero, so these are the third and fourth ports of such an adapter; ports 0
// and 1 of the same board pass.
bool OneGigPort(const PHYSICAL_ADAPTER_R_INFO& adapter, U32 port) {
  return AdapterCmdsProcessor::Is1GOnlyPortAdapter(adapter) && (port == 2 || port == 3);
}

// Logs the refusal, reports it to the user under the option's long name and hands back the status,
// so that a rule can refuse in a single return statement.
U32 NotSupported(const Protocol& p, const char* op) {
  OrbnDebug::Print(4, "%s::%s: %s not supported", kCls, op, p.word);
  ReportRefusal(p.longName, "this adapter takes no %s default protocol", p.word);
  return CMD_NOT_SUPPORTED;
}

// The editor's rules for the options of args on port `port`, over the file at path as it
// stands: CMD_SUCCESS with the keys to stage, or the refusal.
U32 DefCfg867xxRules(OrbnStringArray& args, const PHYSICAL_ADAPTER_R_INFO& adapter, const ZV_867XX_NIC_PART_CFG& cfg,
                     const OrbnStringT<char>& path, U32 port, KeyMap& staged, const char* op) {
  U32 rc;
  if ((rc = CheckWords(args, k867xxProtocols, 4, op)) != CMD_SUCCESS) return rc;
  OrbnStringT<char> fcoe, iscsi, roce, iwarp;
  const bool hasFcoe = Option(args, kFcoe, fcoe), hasIscsi = Option(args, kIscsi, iscsi);
  const bool hasRoce = Option(args, kRoce, roce), hasIwarp = Option(args, kIwarp, iwarp);
  auto stage = [&](const Protocol& p, const OrbnStringT<char>& value) {
    const std::string key = Key867(port, p.word);
    // CheckWords has already ruled out a null result for each option given. The word stored is the
    // one ArgEnableWord returns, not the user's own text.
    staged[key] = ArgEnableWord(value);
    OrbnDebug::Print(1, "%s::%s: Port %d Key=%s, Value=%s", kCls, op, static_cast<int>(port), key.c_str(),
                     staged[key].c_str());
  };
  // These adapters refuse both storage options outright and skip the 1G-port test; for the others
  // that test comes first and refuses the RoCE and iWARP options as well.
  if (AdapterCmdsProcessor::Is867xxMorrinAdapter(adapter)) {
    if (hasFcoe) return NotSupported(kFcoe, op);
    if (hasIscsi) return NotSupported(kIscsi, op);
  } else {
    if (OneGigPort(adapter, port)) {
      OrbnDebug::Print(4, "%s::%s: Feature not supported for this port", kCls, op);
      return CMD_NOT_SUPPORTED;
    }
    if (AdapterCmdsProcessor::Is867xxKessaAdapter(adapter)) {
      // One storage protocol per port, judged on the file as it stood before this command.
      const bool fcoeOn = hasFcoe && fcoe.CompareNoCase("Enabled") == 0;
      const bool iscsiOn = hasIscsi && iscsi.CompareNoCase("Enabled") == 0;
      char buf[512];
      // The other protocol is looked up only when this one is being switched on, so switching off
      // never conflicts. With "Iscsi" staged as Enabled, giving --fcoe Enabled and --iscsi
      // Disabled together is still refused; iSCSI has to be disabled by an earlier command. An
      // absent key or a failed lookup counts as no conflict.
      const bool fileIscsi = fcoeOn && LookupStagedText(path, Key867(port, kIscsi.word), buf) == 1 &&
                             OrbnStringT<char>(buf).CompareNoCase("Enabled") == 0;
      const bool fileFcoe = iscsiOn && LookupStagedText(path, Key867(port, kFcoe.word), buf) == 1 &&
                            OrbnStringT<char>(buf).CompareNoCase("Enabled") == 0;
      if ((fcoeOn && iscsiOn) || fileIscsi || fileFcoe) {
        // Puts iSCSI first in the log only when it is being enabled against an FCoE already on in
        // the file. When both are given, or the file holds iSCSI, FCoE comes first.
        const bool iscsiFirst = !(fcoeOn && iscsiOn) && !fileIscsi;
        OrbnDebug::Print(4, "%s::%s: %s and %s can't be enabled simultaneously", kCls, op,
                         iscsiFirst ? kIscsi.word : kFcoe.word, iscsiFirst ? kFcoe.word : kIscsi.word);
        return CMD_EXCLUSIVE_SETTINGS;
      }
    }
    if (hasFcoe) {
      // The capability word covers the whole adapter and not one port, so a missing bit refuses
      // the protocol on each of its ports.
      if ((cfg.default_mode_dev_caps & kFcoe.bit) == 0) return NotSupported(kFcoe, op);
      stage(kFcoe, fcoe);
    }
    if (hasIscsi) {
      if ((cfg.default_mode_dev_caps & kIscsi.bit) == 0) return NotSupported(kIscsi, op);
      stage(kIscsi, iscsi);
    }
  }
  if (AdapterCmdsProcessor::IsKessaneOpenAdapter(adapter)) {
    if (hasRoce) return NotSupported(kRoce, op);
    if (hasIwarp) return NotSupported(kIwarp, op);
  }
  // Comes before the capability test, so the answer here is CMD_READ_ONLY whether or not the
  // adapter reports the protocol. When both options are given, the log names RoCE.
  if (AdapterCmdsProcessor::IsKitePAdapter(adapter) && (hasRoce || hasIwarp)) {
    OrbnDebug::Print(4, "%s::%s: %s is read-only feature", kCls, op, hasRoce ? kRoce.word : kIwarp.word);
    return CMD_READ_ONLY;
  }
  if (hasRoce) {
    if ((cfg.default_mode_dev_caps & kRoce.bit) == 0) return NotSupported(kRoce, op);
    stage(kRoce, roce);
  }
  // iWARP is never taken as a default protocol.
  if (hasIwarp) return NotSupported(kIwarp, op);
  return CMD_SUCCESS;
}

// The keys an edit seeds from the device's records.
KeyMap Seed864(const DefCfgResMap& resources) {
  KeyMap keys;
  for (const auto& e : resources) {
    if (!DefCfgOffloadsOffered(e.second)) continue;
    for (const Offload864& o : kOffloads864)
      keys[Key864(e.first, o.protocol.word)] = Switch((e.second.storage_enum & o.storageBit) != 0);
  }
  return keys;
}

// Fills a key for each port and protocol, unlike Seed864, which leaves some out. With capabilities
// 0x0A and a port protocol word of 0x08, a port gets Fcoe Disabled, Iscsi NA, Roce Enabled and
// Iwarp NA. On the adapters where morrin is true, Fcoe becomes NA too, even though its capability
// bit is set.
KeyMap Seed867(const PHYSICAL_ADAPTER_R_INFO& adapter, const ZV_867XX_NIC_PART_CFG& cfg) {
  const bool morrin = AdapterCmdsProcessor::Is867xxMorrinAdapter(adapter);
  KeyMap keys;
  for (U32 p = 0; p < Ports867(adapter); ++p) {
    for (const Protocol* proto : k867xxProtocols) {
      const bool storage = proto->bit == kFcoe.bit || proto->bit == kIscsi.bit;
      const std::string key = Key867(p, proto->word);
      if ((storage && morrin) || (cfg.default_mode_dev_caps & proto->bit) == 0)
        keys[key] = "NA";
      else
        keys[key] = Switch((cfg.port_cfg[p].default_mode_protocol & proto->bit) != 0);
    }
  }
  return keys;
}

// What a refusal of the editor says of the value of a key.
std::string RefusalText(U32 rc) {
  switch (rc) {
    case CMD_READ_ONLY: return "the setting is read-only for this adapter";
    case CMD_NOT_SUPPORTED: return "the protocol is not supported on this port";
    case CMD_EXCLUSIVE_SETTINGS: return "FCoE and iSCSI cannot both be enabled on a port";
    default: return "not Enabled or Disabled";
  }
}

}  // namespace

U32 CheckDefCfgFile(const OrbnStringT<char>& path, const PHYSICAL_ADAPTER_R_INFO& adapter,
                    const DefCfgResMap& resources) {
  static const char* const kWords[] = {"Enabled", "Disabled", nullptr};
  std::vector<StagedRule> rules;
  std::vector<StagedEdit> edits;
  // Rules and edits are made for just the functions that ReadDefCfgFile would change, so keys of a
  // function with a prevented offload are not judged here.
  for (const auto& e : resources)
    if (DefCfgOffloadsOffered(e.second))
      for (const Offload864& o : kOffloads864) {
        rules.push_back(StagedWords(Key864(e.first, o.protocol.word), kWords));
        StagedEdit edit;
        edit.key = rules.back().key;
        const U32 port = e.first;
        // The adapter is captured by reference, so the edits must not outlive this call; the port
        // is copied because the loop entry moves on. A value that differs from the device's is
        // refused on a 1G port and taken elsewhere, its wording being covered by the rule above.
        edit.take = [&adapter, port](const std::string&, std::string& why) {
          why = RefusalText(CMD_NOT_SUPPORTED);
          return !OneGigPort(adapter, port);
        };
        edits.push_back(edit);
      }
  return CheckStagedFile(path, rules, Seed864(resources), edits);
}

U32 CheckDefCfgFile867xx(const OrbnStringT<char>& path, const PHYSICAL_ADAPTER_R_INFO& adapter,
                         const ZV_867XX_NIC_PART_CFG& cfg) {
  static const char* const kWords[] = {"Enabled", "Disabled", "NA", nullptr};
  std::vector<StagedRule> rules;
  std::vector<StagedEdit> edits;
  for (U32 p = 0; p < Ports867(adapter); ++p)
    for (const Protocol* proto : k867xxProtocols) {
      // The condition mirrors the one in ReadDefCfgFile867xx, which skips a protocol without its
      // capability bit. Such a key gets no word rule but still gets an edit below, so changing its
      // seeded "NA" to Enabled is refused as not supported.
      if ((cfg.default_mode_dev_caps & proto->bit) != 0) rules.push_back(StagedWords(Key867(p, proto->word), kWords));
      // A new value is one the editor stages for that port and protocol, over the file as it is.
      StagedEdit edit;
      edit.key = Key867(p, proto->word);
      // Replays the value as if it had been typed as an option. A single changed key is thus still
      // weighed against its neighbour in the file: Fcoe newly Enabled beside an unchanged Iscsi
      // Enabled is refused on the adapters that take one storage protocol per port.
      edit.take = [&path, &adapter, &cfg, p, proto](const std::string& v, std::string& why) {
        OrbnStringArray args;
        // The first two words fill the places of the adapter and port in a real command line. The
        // rules take the port from their own parameter and do not read it back from here.
        args.push_back(OrbnStringT<char>("Adapter"));
        args.push_back(OrbnStringT<char>(std::to_string(p).c_str()));
        args.push_back(OrbnStringT<char>(proto->longName));
        args.push_back(OrbnStringT<char>(v.c_str()));
        KeyMap staged;
        const U32 rc = DefCfg867xxRules(args, adapter, cfg, path, p, staged, "CheckDefCfgFile867xx");
        // The reason is filled in on both outcomes; the returned bool tells them apart.
        why = RefusalText(rc);
        return rc == CMD_SUCCESS;
      };
      edits.push_back(edit);
    }
  return CheckStagedFile(path, rules, Seed867(adapter, cfg), edits);
}

U32 AdapterDefaultCfgCmdsProcessor::CreateDefCfgFile(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO,
                                                     DefCfgResMap resources) {
  const char* op = "CreateDefCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  const KeyMap keys = Seed864(resources);
  for (const auto& e : resources) {
    // Has to match the filter in Seed864: keys.at throws for a key that was not seeded.
    if (!DefCfgOffloadsOffered(e.second)) continue;
    for (const Offload864& o : kOffloads864) {
      const std::string key = Key864(e.first, o.protocol.word);
      OrbnDebug::Print(1, "%s::%s: %s Key=%s, Value=%s", kCls, op, o.label, key.c_str(), keys.at(key).c_str());
    }
  }
  const U32 rc = WriteStagedKeys(path, keys, kCls, op);
  if (rc == 0) OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return rc;
}

U32 AdapterDefaultCfgCmdsProcessor::CreateDefCfgFile867xx(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter,
                                                          ZV_867XX_NIC_PART_CFG cfg) {
  const char* op = "CreateDefCfgFile867xx";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  const KeyMap keys = Seed867(adapter, cfg);
  for (U32 p = 0; p < Ports867(adapter); ++p)
    for (const Protocol* proto : k867xxProtocols) {
      const std::string key = Key867(p, proto->word);
      OrbnDebug::Print(1, "%s::%s: Port %d Key=%s, Value=%s", kCls, op, static_cast<int>(p), key.c_str(),
                       keys.at(key).c_str());
    }
  const U32 rc = WriteStagedKeys(path, keys, kCls, op);
  if (rc == 0) OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return rc;
}

U32 AdapterDefaultCfgCmdsProcessor::ReadDefCfgFile(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO,
                                                   DefCfgResMap& resources) {
  const char* op = "ReadDefCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  for (auto& e : resources) {
    ZV_RES_CFG& res = e.second;
    if (!DefCfgOffloadsOffered(res)) continue;
    for (const Offload864& o : kOffloads864) {
      const StagedSwitch s = ReadSwitch(path, Key864(e.first, o.protocol.word), e.first, op);
      if (s == SWITCH_REFUSED) return CMD_FILE_FAILED;
      // Both words have to move together, since each holds its own bit for the same switch. With
      // cfg 0x28 and storage_enum 0x03, "Port_0_Iscsi" Disabled leaves 0x20 and 0x01.
      Apply(s, res.cfg, o.cfgBit);
      Apply(s, res.storage_enum, o.storageBit);
    }
  }
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return 0;
}

U32 AdapterDefaultCfgCmdsProcessor::ReadDefCfgFile867xx(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter,
                                                        ZV_867XX_NIC_PART_CFG& cfg) {
  const char* op = "ReadDefCfgFile867xx";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  for (U32 p = 0; p < Ports867(adapter); ++p)
    for (const Protocol* proto : k867xxProtocols) {
      // Without the capability bit the file's value is ignored, whatever it says, and the port's
      // bit stays as the device gave it.
      if ((cfg.default_mode_dev_caps & proto->bit) == 0) continue;
      const StagedSwitch s = ReadSwitch(path, Key867(p, proto->word), p, op);
      if (s == SWITCH_REFUSED) return CMD_FILE_FAILED;
      Apply(s, cfg.port_cfg[p].default_mode_protocol, proto->bit);
    }
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return 0;
}

U32 AdapterDefaultCfgCmdsProcessor::UpdateDefCfgFile(OrbnStringArray& args, PHYSICAL_ADAPTER_R_INFO adapter,
                                                     DefCfgResMap resources) {
  const char* op = "UpdateDefCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  U32 port = 0;
  U32 rc = PortWord(args, adapter, op, port);
  if (rc != CMD_SUCCESS) return rc;
  OrbnStringT<char> path;
  if (FileOps::GetStagingFilePath(FileOps::STAGING_DEFAULT_CFG, args[0], path) != CMD_SUCCESS) return CMD_INVALID_PARAM;
  if (OneGigPort(adapter, port)) {
    OrbnDebug::Print(4, "%s::%s: storage not supported for 1G ports", kCls, op);
    return CMD_NOT_SUPPORTED;
  }
  // On 864xx the port word is looked up as a PCI function number. A number below the port count
  // can still have no record, and find keeps that case apart where operator[] would invent an
  // empty one.
  const auto entry = resources.find(port);
  if (entry == resources.end()) {
    OrbnDebug::Print(4, "%s::%s: Res Cfg Error", kCls, op);
    return CMD_PARAM_ERROR;
  }
  const Protocol* const offered[] = {&kFcoe, &kIscsi};
  if ((rc = CheckWords(args, offered, 2, op)) != CMD_SUCCESS) return rc;
  // Passed over, they would answer a success that staged nothing.
  for (const Protocol* p : {&kRoce, &kIwarp}) {
    OrbnStringT<char> value;
    if (!Option(args, *p, value)) continue;
    return NotSupported(*p, op);
  }
  KeyMap staged;
  const ZV_RES_CFG& res = entry->second;
  const struct {
    const Protocol& protocol;
    U32 prevented;
    const char* refusal;
  } offloads[] = {{kFcoe, res.prevent_fcoe, "fcoe feature not supported"},
                  {kIscsi, res.prevent_iscsi, "iscsi feature not supported"}};
  for (const auto& o : offloads) {
    OrbnStringT<char> value;
    if (!Option(args, o.protocol, value)) continue;
    // One prevented offload blocks both. With prevent_fcoe 1 and prevent_iscsi 0, --iscsi Enabled
    // is refused: the log line names the requested iSCSI, while the message to the user names FCoE
    // as the cause. If both are prevented, the message names FCoE.
    if (o.prevented != 0 || !DefCfgOffloadsOffered(res)) {
      OrbnDebug::Print(4, "%s::%s: %s", kCls, op, o.refusal);
      ReportRefusal(args[0].c_str(), "port %u: the storage offloads cannot be set while %s is prevented", port,
                    res.prevent_fcoe != 0 ? "FCoE" : "iSCSI");
      return CMD_NOT_SUPPORTED;
    }
    const std::string key = Key864(port, o.protocol.word);
    // CheckWords ran above over these same two protocols, so the word is not null here.
    staged[key] = ArgEnableWord(value);
    OrbnDebug::Print(1, "%s::%s: Port %d Key=%s, Value=%s", kCls, op, static_cast<int>(port), key.c_str(),
                     staged[key].c_str());
  }
  // Reached only after both options have passed, so a refused iSCSI option also keeps an accepted
  // FCoE one out of the file.
  if ((rc = WriteStagedKeys(path, staged, kCls, op)) == 0) OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return rc;
}

U32 AdapterDefaultCfgCmdsProcessor::UpdateDefCfgFile867xx(OrbnStringArray& args, PHYSICAL_ADAPTER_R_INFO adapter,
                                                          ZV_867XX_NIC_PART_CFG cfg) {
  const char* op = "UpdateDefCfgFile867xx";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  U32 port = 0;
  U32 rc = PortWord(args, adapter, op, port);
  if (rc != CMD_SUCCESS) return rc;
  OrbnStringT<char> path;
  if (FileOps::GetStagingFilePath(FileOps::STAGING_DEFAULT_CFG, args[0], path) != CMD_SUCCESS) return CMD_INVALID_PARAM;
  KeyMap staged;
  // The rules read the file as it was before this command, so they have to run ahead of the write;
  // otherwise the new values would be weighed against themselves.
  if ((rc = DefCfg867xxRules(args, adapter, cfg, path, port, staged, op)) != CMD_SUCCESS) return rc;
  if ((rc = WriteStagedKeys(path, staged, kCls, op)) == 0) OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return rc;
}
