// The adapter port mode command group (`adapter -s portmode`): the port-split layout of an
// 867xx adapter that can split its ports, shown and set as the parameter "PortMode".
#ifndef ZESXCLI_ADAPTERPORTMODECMDSPROCESSOR_H
#define ZESXCLI_ADAPTERPORTMODECMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmRecords.h"

// Groups the port mode commands. The handlers are static because the leaf table stores them as
// plain functions; they reach the output through the parent argument and keep nothing in the
// object.
class AdapterPortModeCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterPortModeCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterPortModeCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  // Common bodies behind the XML and text twins. The returned status is the one already displayed,
  // so a caller need not print it again.
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // Words 1 and 2 (name and value) applied to the list: 0, or 6.
  static U32 UpdatePortModeParams(OrbnStringArray& args, std::vector<ADVANCED_PARAM_INFO>& params);
  static void DisplayPortMode(MultipleCmdsProcessor* parent, std::vector<ADVANCED_PARAM_INFO>& params,
                              Serializer::eOutputFormat format, bool showReboot, bool reboot);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format, bool showReboot,
                           bool reboot);
  // Declaring this name hides the base class's CmdHelp, so the using line below makes the base's
  // version visible again.
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

 private:
  // Owns the leaf commands. As a member of this class it is destroyed before the base destructor
  // runs, so pointers to the leaves must not be followed from there.
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
