// Pieces every command group repeats: its leaf commands, its help banner and the
// one-field list it prints.
#ifndef ZESXCLI_CMDGROUPHELPERS_H
#define ZESXCLI_CMDGROUPHELPERS_H

#include <stddef.h>

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmHost.h"
#include "OrbnStringT.h"

// One leaf command of a group, as shown by help.
struct CmdLeaf {
  const char* word;
  U32 id;
  CmdCallback handler;
  CmdUsageCallback usage;
  const char* description;
};

// Makes the leaves of group, keeps them in owned and lists them, in table order, in subs.
void AddCmdLeaves(MultipleCmdsProcessor* group, const CmdLeaf* table, size_t count,
                  std::vector<std::unique_ptr<CmdProcessor> >& owned, std::vector<CmdProcessor*>& subs);

// The help banner of "<mode> command mode" followed by the group's own command list.
U32 CmdGroupHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args, const char* mode);

// A list of structures named structName, each holding the one field name=value.
void OutputIdList(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format,
                  const OrbnStringT<char>& structName, const OrbnStringT<char>& name,
                  const std::vector<OrbnStringT<char> >& values);

// The start every list walker shares: logs "<group>::CmdListCommon: Entered", answers a
// help word first with CMD_HELP, then takes the host (CMD_HOST_NOT_FOUND when there is
// none). CMD_SUCCESS when the walk may go on.
U32 BeginListWalk(const char* group, OrbnStringArray& args, VrnAutoRefCountObjPtr<XmHost>& host);

// Reads an object identifier "<word>_<n>_<n>..." as sscanf with "%15[^'_']_%u_%u..." reads
// it: prefix (16 bytes) gets the word, numbers[0..count-1] the numbers read (count at most
// 4; a number not read keeps its value). False when a number read does not fit in 32 bits:
// sscanf would cut it onto another object, so such an identifier names nothing.
bool ScanIdentifier(const char* text, char* prefix, U32* numbers, int count);

#endif
