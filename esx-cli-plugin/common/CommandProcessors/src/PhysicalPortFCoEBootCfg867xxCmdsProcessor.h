// The port FCoE boot configuration of the 867xx family: the port's block of the FCoE boot
// record and the boot protocol of its FCoE function, shown, staged in
// "/tmp/FCoEBootCfg_<port>" and applied by set.
#ifndef ZESXCLI_PHYSICALPORTFCOEBOOTCFG867XXCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTFCOEBOOTCFG867XXCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmBootCfgRecords.h"

// Every verb is a static function, so a handler has no object of its own and works from the parent
// and the arguments it is given. The instance side covers set-up, tear-down, applicability and the
// list of sub-commands.
class PhysicalPortFCoEBootCfg867xxCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortFCoEBootCfg867xxCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortFCoEBootCfg867xxCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetGenParams(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetGenParamsCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetTgtParams(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetTgtParamsCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  // Declaring CmdHelp here hides the base class overloads of that name; the using-declaration
  // below brings them back, so both forms can be called.
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  // The Common forms take the output format as a parameter, which the plain and Cli signatures do
  // not have.
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdSetGenParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                   Serializer::eOutputFormat format);
  static U32 CmdSetTgtParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                   Serializer::eOutputFormat format);
  static U32 CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);

  // The boot protocol travels beside cfg as a separate value, so a caller must keep the two
  // together through create, read and display.
  static U32 CreateFCoEBootCfgFile(OrbnStringT<char> path, U8 portIndex, const nvm_fcoe_cfg& cfg, U32 bootProtocol);
  // Neither update takes a path, unlike create and read, so the staging file has to be worked out
  // from args.
  static U32 UpdateGenParamsInFCoEBootCfgFile(OrbnStringArray& args);
  static U32 UpdateTgtParamsInFCoEBootCfgFile(OrbnStringArray& args);
  // Lays the staged values over the port's block and the boot protocol: 0, or 19 when the
  // file is not a private one.
  static U32 ReadFCoEBootCfgFile(OrbnStringT<char> path, U8 portIndex, nvm_fcoe_cfg& cfg, U32& bootProtocol);
  static void DisplayFCoEBootCfg867xxInfo(MultipleCmdsProcessor* parent, U8 portIndex, const nvm_fcoe_cfg& cfg,
                                          U32 bootProtocol, Serializer::eOutputFormat format, bool showReboot,
                                          bool reboot);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format,
                           bool showReboot, bool reboot);

 private:
  // Owns the leaf processors. They are destroyed after the destructor body and before the base
  // class, so a raw pointer to a leaf must not be used once this object is gone. The unique_ptr
  // elements also mean the class cannot be copied.
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
