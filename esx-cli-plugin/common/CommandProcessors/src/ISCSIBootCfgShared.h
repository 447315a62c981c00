// What the iSCSI boot configuration groups of both families share: their verb table, help
// and usage, and the error frame.
#ifndef ZESXCLI_ISCSIBOOTCFGSHARED_H
#define ZESXCLI_ISCSIBOOTCFGSHARED_H

#include <memory>
#include <vector>

#include "CmdGroupHelpers.h"
#include "CmdProcessor.h"

// The callbacks of the verbs in table order; the MPIO pair is left out when null.
struct ISCSIBootVerbs {
  CmdCallback get, setGenParams, setInitParams, setTgtParams, setMpioParams, set, help;
  CmdCallback getCli, setGenParamsCli, setInitParamsCli, setTgtParamsCli, setMpioParamsCli, setCli;
  CmdUsageCallback usage;
  // The words of the three editors (an identifier alone when null), and the refusal of a
  // verb that writes and of the others.
  const CmdWords *genWords, *initWords, *tgtWords;
  CmdRefusalCallback refuseSet, refuse;
};
void AddISCSIBootLeaves(MultipleCmdsProcessor* group, const ISCSIBootVerbs& verbs,
                        std::vector<std::unique_ptr<CmdProcessor> >& owned, std::vector<CmdProcessor*>& subs);
U32 ISCSIBootHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
// The usage of command `id`; `mpio` tells which of the two tables the ids follow.
U32 ISCSIBootUsage(MultipleCmdsProcessor* parent, U32 id, CmdCallback help, bool mpio);

// The error frame: the reboot flag (when shown) before the message, an empty list.
void DisplayISCSIBootError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format, const char* cls,
                           bool showReboot, bool reboot, const CmdMessage* table, size_t count);

// A fixed text field's bytes up to its first zero, at most its width (256 at most).
OrbnStringT<char> ISCSIFieldText(const U8* field, size_t width);
// An address: IPv4 as four decimal bytes, IPv6 as sixteen upper-case pairs joined by ":".
OrbnStringT<char> ISCSIAddressText(const U8* v4, const U8* v6, bool ipv6);
// "Enabled" when the word has a bit of mask, else "Disabled".
const char* ISCSIEnabledText(U32 word, U32 mask);

#endif
