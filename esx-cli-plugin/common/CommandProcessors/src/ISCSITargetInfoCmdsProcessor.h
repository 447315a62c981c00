// The iSCSI target information group: the session that a target identifier names, with
// the target record of the same name.
#ifndef ZESXCLI_ISCSITARGETINFOCMDSPROCESSOR_H
#define ZESXCLI_ISCSITARGETINFOCMDSPROCESSOR_H

#include "StorageCmdsNode.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmHost.h"
#include "zvbvis.h"

// Serves the information commands for one iSCSI target as static functions, which take their
// parent node explicitly because they have no object of their own. CmdGetCommon takes the typed
// words and the output format, while DisplayISCSITargetInfo takes the session and target records
// by value, and DisplayError takes a status code instead. Both bases carry a CmdHelp, so the two
// using declarations bring both sets into this class; without them an unqualified call would be
// ambiguous.
class ISCSITargetInfoCmdsProcessor : public StorageCmdsNode, public StorageVerbs<ISCSITargetInfoCmdsProcessor> {
 public:
  static constexpr const char* kClass = "ISCSITargetInfoCmdsProcessor";
  static constexpr const char* kMode = "iSCSI target info";
  static constexpr const char* kUsage = "Usage: get [port identifier]\r\n";

  ISCSITargetInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                               OrbnStringT<char> description, U32 id, U32 flags);
  ~ISCSITargetInfoCmdsProcessor() override;

  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static void DisplayISCSITargetInfo(MultipleCmdsProcessor* parent, U32 sessionIndex, ZVBVIS_SESS_INFO session,
                                     ZVBVIS_TGT_INFO target, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  using StorageVerbs<ISCSITargetInfoCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

 protected:
  // The returned pointer carries no length, so the number of entries comes back through count.
  const CmdLeaf* Leaves(size_t& count) const override;

 private:
  static bool Listed(VrnAutoRefCountObjPtr<XmHost>& host, const OrbnStringT<char>& portalPart, unsigned long long sid);
};

#endif
