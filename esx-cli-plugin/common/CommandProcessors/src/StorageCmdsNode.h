// The shape every storage command node shares: no instance data, nothing to prepare, its
// three leaves (the verb, help and the verb's text twin) followed by its child nodes.
#ifndef ZESXCLI_STORAGECMDSNODE_H
#define ZESXCLI_STORAGECMDSNODE_H

#include <stddef.h>

#include <memory>
#include <vector>

#include "CmdGroupHelpers.h"
#include "CmdProcessor.h"
#include "OrbnDebug.h"

class StorageCmdsNode : public MultipleCmdsProcessor {
 public:
  StorageCmdsNode(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                  OrbnStringT<char> description, U32 id, U32 flags);

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  // The leaves of Leaves(), then the nodes of Children(), built on the first call.
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

 protected:
  virtual const CmdLeaf* Leaves(size_t& count) const = 0;
  virtual std::vector<CmdProcessor*> Children() const { return {}; }

 private:
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

// The verbs, help and usage of a storage node, from its own texts: Node names kClass (its
// debug lines), kMode (the help banner) and kUsage (the line of its text twin), and has
// CmdListCommon or CmdGetCommon.
template <class Node>
struct StorageVerbs {
  static U32 CmdList(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
    OrbnDebug::Print(1, "%s::CmdList: Entered", Node::kClass);
    return Node::CmdListCommon(parent, args, Serializer::OUTPUT_XML);
  }
  static U32 CmdListCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
    OrbnDebug::Print(1, "%s::CmdListCli: Entered", Node::kClass);
    return Node::CmdListCommon(parent, args, Serializer::OUTPUT_TEXT);
  }
  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
    OrbnDebug::Print(1, "%s::CmdGet: Entered", Node::kClass);
    return Node::CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
  }
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
    OrbnDebug::Print(1, "%s::CmdGetCli: Entered", Node::kClass);
    return Node::CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
  }
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
    return CmdGroupHelp(parent, args, Node::kMode);
  }
  // Id 1 runs the help, id 2 prints the usage line; CMD_NO_USAGE for any other.
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
    OrbnDebug::Print(1, "%s::Usage: Entered", Node::kClass);
    const CmdUsage usage[] = {{1, nullptr}, {2, Node::kUsage}};
    return CmdGroupUsage(parent, id, CmdHelp, usage, 2);
  }
};

// The fields of one display, each followed by its debug line "<cls>::<fn>: <label>=<value>".
struct DisplayFields {
  MultipleCmdsProcessor* parent;
  const char* cls;
  const char* fn;
  void Text(const OrbnStringT<char>& label, const OrbnStringT<char>& value) const;
  // An unsigned 32-bit integer field.
  void Number(const OrbnStringT<char>& label, U32 value) const;
};

// The start every information handler shares: logs "<cls>::CmdGetCommon: Entered" and
// answers a help word first with CMD_HELP; else CMD_SUCCESS with `id` the first argument,
// or the empty text without one.
U32 BeginInfoGet(const char* cls, OrbnStringArray& args, OrbnStringT<char>& id);

// The message of the codes every storage information node names: 14, 21, 6, else
// "Failed, Unknown".
const char* StorageErrorText(U32 code);

// The error document of a storage information node: structName holding "Message" and an
// empty list in dataField, between the "Entered" and "Exiting" lines of
// "<cls>::DisplayError" when `entryLines`. `message` overrides the text of the code.
void DisplayStorageError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format,
                         const OrbnStringT<char>& structName, const OrbnStringT<char>& dataField, const char* cls,
                         bool entryLines = true, const char* message = nullptr);

#endif
