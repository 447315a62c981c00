// The port boot-agent configuration: the boot-agent settings of the port's NIC function
// shown and changed by the rules of its family and board.
#ifndef ZESXCLI_PHYSICALPORTWBABOOTCFGCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTWBABOOTCFGCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmPhysicalAdapter.h"
#include "XmRecords.h"
#include "XmBootCfgRecords.h"

// Declares a command node whose verbs read and change a port's boot-agent settings and print the
// result or an error. The verb handlers are static and work on the parent node and the argument
// list they are given, so they keep no state in an instance. The get and set handlers come in
// pairs of one signature, and the Common forms add an output format to it. SetWBABootCfgInfoStruct
// edits a configuration in place, while DisplayWBABootCfgInfo receives one by value.
class PhysicalPortWBABootCfgCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortWBABootCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortWBABootCfgCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // The structures arrive by value, so adjusting them for display cannot alter the caller's
  // copies. Two separate flags tell whether the reboot state is shown and what it is.
  static void DisplayWBABootCfgInfo(MultipleCmdsProcessor* parent, FUNCTION_R_INFO funcInfo, U32 nicType,
                                    WBA_BOOT_CFG_INFO cfg, Serializer::eOutputFormat format, bool keenAnMode,
                                    bool showRebootRequired, bool rebootRequired);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 status, Serializer::eOutputFormat format,
                           bool showRebootRequired, bool rebootRequired);
  // Applies the options of args to cfg by the family's and board's rules.
  static U32 SetWBABootCfgInfoStruct(OrbnStringArray& args, PHYSICAL_ADAPTER_R_INFO adapterInfo,
                                     PHYSICAL_PORT_R_INFO portInfo, FUNCTION_R_INFO funcInfo, WBA_BOOT_CFG_INFO& cfg,
                                     bool& linkSpeedGiven, bool& keenAnSelected, bool npar15Board);

 private:
  // Owns its command processors through unique_ptr, so they are destroyed with this node. The list
  // handed out by GetSubCmdProcessors holds plain pointers, which must not be used after that.
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
