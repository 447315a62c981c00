// The iSCSI portal information group: one portal, chosen by its portal identifier in any
// letter case, with every session of its device.
#ifndef ZESXCLI_ISCSIPORTALINFOCMDSPROCESSOR_H
#define ZESXCLI_ISCSIPORTALINFOCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"
#include "zvbvis.h"

// Keeps no data members of its own: the static methods pass the device, portal and sessions along
// as locals and arguments.
class ISCSIPortalInfoCmdsProcessor : public StorageCmdsNode, public StorageVerbs<ISCSIPortalInfoCmdsProcessor> {
 public:
  static constexpr const char* kClass = "ISCSIPortalInfoCmdsProcessor";
  static constexpr const char* kMode = "iSCSI portal info";
  static constexpr const char* kUsage = "Usage: get [port identifier]\r\n";

  ISCSIPortalInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                               OrbnStringT<char> description, U32 id, U32 flags);
  ~ISCSIPortalInfoCmdsProcessor() override;

  // Returns the code that it has displayed, or CMD_HELP when the start of the command fails, which
  // it does not display.
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // Takes the portal and the sessions by value and only writes output, so the search must be
  // complete before the call.
  static void DisplayISCSIPortalInfo(MultipleCmdsProcessor* parent, ZVBVIS_ISCSI_PORTAL portal,
                                     std::vector<ZVBVIS_SESS_INFO> sessions, Serializer::eOutputFormat format);
  // Has to be static, since the command table names it as a template argument of RefuseBy.
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  using StorageVerbs<ISCSIPortalInfoCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
