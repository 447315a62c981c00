/*
 * Builds the command list for an iSCSI boot configuration group and supplies its help, usage,
 * error output and field formatting. A caller fills an ISCSIBootVerbs and AddISCSIBootLeaves turns
 * it into numbered leaves. ISCSIBootUsage later looks texts up by those same numbers, so the order
 * of registration and the two usage tables must change together. The text helpers at the end keep
 * no state and turn raw configuration bytes into printable strings.
 */
#include "ISCSIBootCfgShared.h"

#include <string.h>

#include "OrbnDebug.h"

namespace {
const char kGet[] = "get Zavren Physical Port iSCSI Boot Configuration";
const char kGen[] = "set Zavren Physical Port iSCSI Boot Configuration General Parameters in a file";
const char kInit[] = "set Zavren Physical Port iSCSI Boot Configuration Initiator Parameters in a file";
const char kTgt[] = "set Zavren Physical Port iSCSI Boot Configuration Target Parameters in a file";
const char kMpio[] = "set Zavren Physical Port iSCSI Boot Configuration MPIO Parameters in a file";
const char kSet[] = "set Zavren Physical Port iSCSI Boot Configuration";
}  // namespace

// Verbs with a null callback are skipped without leaving a gap, so a group lacking the MPIO pair
// gets lower ids from "set" onwards.
void AddISCSIBootLeaves(MultipleCmdsProcessor* group, const ISCSIBootVerbs& v,
                        std::vector<std::unique_ptr<CmdProcessor> >& owned, std::vector<CmdProcessor*>& subs) {
  std::vector<CmdLeaf> leaves;
  auto add = [&](const char* word, CmdCallback cb, CmdUsageCallback usage, const char* desc,
                 const CmdWords* words, CmdRefusalCallback refuse) {
    // The id is the list size before the push: with every callback present "help" gets 6 and
    // "setcli" 12; without the MPIO pair they get 5 and 10. Null words mean the verb takes
    // kOneArgument.
    if (cb != nullptr)
      leaves.push_back({word, static_cast<U32>(leaves.size()), cb, usage, desc,
                        words != nullptr ? words : &kOneArgument, refuse});
  };
  add("get", v.get, nullptr, kGet, nullptr, v.refuse);
  add("setgenparams", v.setGenParams, nullptr, kGen, v.genWords, v.refuse);
  add("setinitparams", v.setInitParams, nullptr, kInit, v.initWords, v.refuse);
  add("settgtparams", v.setTgtParams, nullptr, kTgt, v.tgtWords, v.refuse);
  add("setmpioparams", v.setMpioParams, nullptr, kMpio, nullptr, v.refuse);
  // Only "set" and "setcli" take refuseSet; the parameter editors, described as working in a file,
  // share the refusal used by "get".
  add("set", v.set, nullptr, kSet, nullptr, v.refuseSet);
  add("help", v.help, v.usage, "list of available commands", &kNoWords, nullptr);
  add("getcli", v.getCli, v.usage, kGet, nullptr, v.refuse);
  add("setgenparamscli", v.setGenParamsCli, v.usage, kGen, v.genWords, v.refuse);
  add("setinitparamscli", v.setInitParamsCli, v.usage, kInit, v.initWords, v.refuse);
  add("settgtparamscli", v.setTgtParamsCli, v.usage, kTgt, v.tgtWords, v.refuse);
  add("setmpioparamscli", v.setMpioParamsCli, v.usage, kMpio, nullptr, v.refuse);
  add("setcli", v.setCli, v.usage, kSet, nullptr, v.refuseSet);
  AddCmdLeaves(group, leaves.data(), leaves.size(), owned, subs);
}

U32 ISCSIBootHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "port iSCSI boot cfg");
}

// mpio must match whether the MPIO callbacks were registered, otherwise an id selects another
// verb's text: 10 is "settgtparamscli" in the first table but "setcli" in the second.
U32 ISCSIBootUsage(MultipleCmdsProcessor* parent, U32 id, CmdCallback help, bool mpio) {
  // The row with null text holds the id of "help"; the ids below it belong to verbs registered
  // without a usage callback.
  static const CmdUsage k864xx[] = {
      {6, nullptr},
      {7, "Usage: get [port identifier]\r\n"},
      {8, "Usage: setgenparamscli [port identifier]\r\n"},
      {9, "Usage: setinitparamscli [port identifier]\r\n"},
      {10, "Usage: settgtparamscli [port identifier]\r\n"},
      {11, "Usage: setmpioparamscli [port identifier]\r\n"},
      {12, "Usage: set [port identifier]\r\n"},
  };
  static const CmdUsage k867xx[] = {
      {5, nullptr},
      {6, "Usage: get [port identifier]\r\n"},
      {7, "Usage: setgenparamscli [port identifier]\r\n"},
      {8, "Usage: setinitparamscli [port identifier]\r\n"},
      {9, "Usage: settgtparamscli [port identifier]\r\n"},
      {10, "Usage: set [port identifier]\r\n"},
  };
  return mpio ? CmdGroupUsage(parent, id, help, k864xx, sizeof k864xx / sizeof k864xx[0])
              : CmdGroupUsage(parent, id, help, k867xx, sizeof k867xx / sizeof k867xx[0]);
}

void DisplayISCSIBootError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format, const char* cls,
                           bool showReboot, bool reboot, const CmdMessage* table, size_t count) {
  OrbnDebug::Print(1, "%s::%s: Entered", cls, "DisplayError");
  OutputErrorFrame(parent, format, "ISCSIBootConfiguration", "Message",
                   CmdMessageFor(code, table, count, "Failed, Unknown"), "ISCSIBootInfo", cls, nullptr,
                   [&] {
                     // The value of reboot matters only when showReboot is true; otherwise the
                     // field is omitted.
                     if (showReboot) parent->output_field("Reboot Required", reboot);
                   });
  OrbnDebug::Print(1, "%s::%s: Exiting", cls, "DisplayError");
}

OrbnStringT<char> ISCSIFieldText(const U8* field, size_t width) {
  char buf[257] = {};
  // At most 256 bytes go into the zeroed 257-byte buffer, so a field that fills its whole width
  // still ends in a zero. The field must have min(width, 256) readable bytes.
  memcpy(buf, field, width < 256 ? width : 256);
  return OrbnStringT<char>(buf);
}

OrbnStringT<char> ISCSIAddressText(const U8* v4, const U8* v6, bool ipv6) {
  OrbnStringT<char> t;
  if (ipv6)
    t.Format("%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:"
             "%02hhX:%02hhX",
             v6[0], v6[1], v6[2], v6[3], v6[4], v6[5], v6[6], v6[7], v6[8], v6[9], v6[10], v6[11], v6[12], v6[13],
             v6[14], v6[15]);
  else
    t.Format("%hhu.%hhu.%hhu.%hhu", v4[0], v4[1], v4[2], v4[3]);
  return t;
}

// One shared bit is enough: word 6 with mask 4 gives "Enabled", while a zero mask always gives
// "Disabled".
const char* ISCSIEnabledText(U32 word, U32 mask) { return (word & mask) != 0 ? "Enabled" : "Disabled"; }
