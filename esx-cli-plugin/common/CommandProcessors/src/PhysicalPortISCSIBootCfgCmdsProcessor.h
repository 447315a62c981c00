// The port iSCSI boot configuration group of the 7412 and 864xx families: every verb resolves
// its port and answers that the feature is not offered there.
#ifndef ZESXCLI_PHYSICALPORTISCSIBOOTCFGCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTISCSIBOOTCFGCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"

// Presents the full set of iSCSI boot commands on adapters that cannot carry them out. Handlers
// are static and receive the processor as parent, because the leaf table stores them as plain
// function pointers. Each verb has an XML and a Cli entry point that meet in one Common method,
// where only the format differs.
class PhysicalPortISCSIBootCfgCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortISCSIBootCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortISCSIBootCfgCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  // Creates the leaves on first use; the returned vector belongs to the processor and callers must
  // not delete its elements.
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetGenParams(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetInitParams(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetTgtParams(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetMPIOParams(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  // Declaring this name would hide the base class's CmdHelp overloads, which is why the using
  // declaration follows.
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetGenParamsCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetInitParamsCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetTgtParamsCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetMPIOParamsCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  // Common methods take the format as an argument, so the XML and text forms of a verb cannot
  // drift apart in behaviour or status.
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdSetGenParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                   Serializer::eOutputFormat format);
  static U32 CmdSetInitParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                    Serializer::eOutputFormat format);
  static U32 CmdSetTgtParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                   Serializer::eOutputFormat format);
  static U32 CmdSetMPIOParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                    Serializer::eOutputFormat format);
  static U32 CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // Public and static so that it can also serve as a template argument for the refusal handlers in
  // the leaf table.
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format, bool showReboot,
                           bool reboot);

 private:
  // Owns the leaf commands through unique_ptr, so they live exactly as long as this processor
  // unless the vector is changed.
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
