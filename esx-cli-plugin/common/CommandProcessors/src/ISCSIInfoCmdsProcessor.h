// The iSCSI information group: one iSCSI offload function, chosen by its iSCSI identifier,
// with its port record, portals, sessions and the first session's negotiated parameters.
#ifndef ZESXCLI_ISCSIINFOCMDSPROCESSOR_H
#define ZESXCLI_ISCSIINFOCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"
#include "zvbvis.h"

// Keeps no data members of its own; its work is done in static methods that write to the node
// passed as parent. StorageVerbs takes this class as its template argument, which lets it use the
// static members below without virtual calls.
class ISCSIInfoCmdsProcessor : public StorageCmdsNode, public StorageVerbs<ISCSIInfoCmdsProcessor> {
 public:
  static constexpr const char* kClass = "ISCSIInfoCmdsProcessor";
  static constexpr const char* kMode = "iSCSI info";
  static constexpr const char* kUsage = "Usage: get [port identifier]\r\n";

  ISCSIInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                         OrbnStringT<char> description, U32 id, U32 flags);
  ~ISCSIInfoCmdsProcessor() override;

  // Answers CMD_SUCCESS, CMD_HELP for an unusable argument, or CMD_INVALID_PARAM,
  // CMD_HOST_NOT_FOUND or CMD_ADAPTER_NOT_FOUND, each of these three after DisplayError.
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  // Works on copies of the records, so it needs no live device.
  static void DisplayISCSIInfo(MultipleCmdsProcessor* parent, ZVBVIS_PHY_PORT_INFO port,
                               std::vector<ZVBVIS_ISCSI_PORTAL> portals, std::vector<ZVBVIS_SESS_INFO> sessions,
                               Serializer::eOutputFormat format);
  using StorageVerbs<ISCSIInfoCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
