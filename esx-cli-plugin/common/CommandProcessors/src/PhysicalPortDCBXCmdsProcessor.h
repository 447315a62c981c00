// The port DCBX state command group (`port -s dcbx`): DCB, PFC, ETS and application
// priorities of a port with its local and remote DCBX MIB.
#ifndef ZESXCLI_PHYSICALPORTDCBXCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTDCBXCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmRecords.h"

class PhysicalPortDCBXCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortDCBXCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortDCBXCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static void DisplayDCBXInfo(MultipleCmdsProcessor* parent, PHYSICAL_PORT_DCBX_INFO info,
                              PHYSICAL_PORT_DCBX_CFG_PARAMS cfg, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 status, Serializer::eOutputFormat format);
  // The FCoE (selector 0) or iSCSI (selector 1) priority of the local or remote
  // application table; -1 when there is none.
  static int GetAppPRI(PHYSICAL_PORT_DCBX_INFO info, bool local, int selector);
  // The number of the highest set bit; -1 for 0.
  static int GetBitmapValue(int bitmap);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

 private:
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
