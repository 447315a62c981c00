// The port link settings command group (`port -s linkSettings`): KeenAN, the stored link
// speed, FEC, the DCBX mode and the RoCE priority of an 867xx port, shown and set by name.
#ifndef ZESXCLI_PHYSICALPORTLINKSETTINGSCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTLINKSETTINGSCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmPhysicalAdapter.h"
#include "XmRecords.h"

// Declares the group's leaf commands, the common methods behind them and the steps these share.
// The command methods are static and take the parent for output, so nothing about a port is kept
// in the object. Records and the parameter list travel as arguments: UpdateLinkSettingParams edits
// the list in place, and DisplayLinkSettings turns such a list into rows.
class PhysicalPortLinkSettingsCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortLinkSettingsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
     OrbnStringT<char> option, OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortLinkSettingsCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // Applies the name and value of words 1 and 2 to the list: 0, 6 refused, 47 read-only.
  static U32 UpdateLinkSettingParams(OrbnStringArray& args, PHYSICAL_ADAPTER_R_INFO adapterInfo,
                                     PHYSICAL_PORT_R_INFO portInfo, std::vector<ADVANCED_PARAM_INFO>& params);
  // showReboot decides whether the reboot field appears, reboot what it says. With keenAnReadOnly
  // the KeenAN row offers its current value alone.
  static void DisplayLinkSettings(MultipleCmdsProcessor* parent, PHYSICAL_PORT_R_INFO portInfo,
                                  std::vector<ADVANCED_PARAM_INFO>& params, Serializer::eOutputFormat format,
                                  bool showReboot, bool reboot, bool keenAnReadOnly = false);
  // Takes the same two reboot arguments, since a set may fail after the write took place.
  static void DisplayError(MultipleCmdsProcessor* parent, U32 status, Serializer::eOutputFormat format,
                           bool showReboot, bool reboot);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

 private:
  // Owns the leaves; the vector from GetSubCmdProcessors holds raw pointers to them.
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
