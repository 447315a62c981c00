/*
 * Supplies the common behaviour of the storage command nodes and the output helpers their handlers
 * use. A derived node provides Leaves and, if it has any, Children; the base turns both into one
 * list of subcommands on first request and keeps it. An information handler starts with
 * BeginInfoGet, then prints through DisplayFields or reports a code through DisplayStorageError.
 */
#include "StorageCmdsNode.h"

#include "CmdStatus.h"
#include "FileOps.h"
#include "OrbnDebug.h"

StorageCmdsNode::StorageCmdsNode(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                                 OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {}

U32 StorageCmdsNode::Initialize(OrbnStringArray&) { return 0; }

U32 StorageCmdsNode::Uninitialize(OrbnStringArray&) { return 0; }

U32 StorageCmdsNode::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& StorageCmdsNode::GetSubCmdProcessors() {
  // Built once, since later calls must return the same list and not add the leaves again. It
  // cannot be built in the constructor, where a call to the pure virtual Leaves would not reach
  // the derived node.
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  size_t count = 0;
  const CmdLeaf* leaves = Leaves(count);
  AddCmdLeaves(this, leaves, count, mLeaves, *mpSubCmds);
  for (CmdProcessor* child : Children()) mpSubCmds->push_back(child);
  return *mpSubCmds;
}

U32 BeginInfoGet(const char* cls, OrbnStringArray& args, OrbnStringT<char>& id) {
  OrbnDebug::Print(1, "%s::%s: Entered", cls, "CmdGetCommon");
  // The help word is tested before the argument is taken as an identifier, so "help" never reaches
  // a lookup. On CMD_HELP the caller's id is left as it was.
  if (!args.empty() && IsInvokingHelp(args[0])) {
    OrbnDebug::Print(1, "%s::%s: Invoking Help", cls, "CmdGetCommon");
    return CMD_HELP;
  }
  id = args.empty() ? OrbnStringT<char>() : args[0];
  return CMD_SUCCESS;
}

const char* StorageErrorText(U32 code) {
  static const CmdMessage kMessages[] = {{CMD_HOST_NOT_FOUND, "Failed, Host not found"},
                                         {CMD_ADAPTER_NOT_FOUND, "Failed, Adapter not found"},
                                         {CMD_INVALID_PARAM, "Failed, Invalid parameter"}};
  return CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], "Failed, Unknown");
}

void DisplayStorageError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format,
                         const OrbnStringT<char>& structName, const OrbnStringT<char>& dataField, const char* cls,
                         bool entryLines, const char* message) {
  if (entryLines) OrbnDebug::Print(1, "%s::%s: Entered", cls, "DisplayError");
  // A null message selects the text of the code; an empty but non-null one is still used as given.
  OutputErrorFrame(parent, format, structName, "Message", message ? message : StorageErrorText(code), dataField, cls);
  if (entryLines) OrbnDebug::Print(1, "%s::%s: Exiting", cls, "DisplayError");
}

void DisplayFields::Text(const OrbnStringT<char>& label, const OrbnStringT<char>& value) const {
  parent->output_field(label, value);
  OrbnDebug::Print(1, "%s::%s: %s=%s", cls, fn, label.c_str(), value.c_str());
}

void DisplayFields::Number(const OrbnStringT<char>& label, U32 value) const {
  parent->output_field(label, static_cast<u64>(value), Serializer::INT_U32);
  OrbnDebug::Print(1, "%s::%s: %s=%d", cls, fn, label.c_str(), static_cast<int>(value));
}
