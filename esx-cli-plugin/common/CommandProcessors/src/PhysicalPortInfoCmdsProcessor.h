// The port information command group (`port -s info`).
#ifndef ZESXCLI_PHYSICALPORTINFOCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTINFOCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"

// Declares a command group that hangs under a parent MultipleCmdsProcessor and hands out its leaf
// commands through GetSubCmdProcessors. The command and display methods are static and take the
// parent as an argument, so they work without an instance. The output format is an argument of
// CmdGetCommon and of both display methods.
class PhysicalPortInfoCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortInfoCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                          Serializer::eOutputFormat format);
  static void DisplayPortInfo(MultipleCmdsProcessor* parent, VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter,
                              PHYSICAL_ADAPTER_R_INFO adapterInfo, VrnAutoRefCountObjPtr<XmPhysicalPort> port,
                              PHYSICAL_PORT_R_INFO portInfo, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 status, Serializer::eOutputFormat format);
  // This declaration hides the base class members of the same name; the using line after it makes
  // them visible again.
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

 private:
  // Owns the leaf commands, so raw pointers to them end with this object.
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
