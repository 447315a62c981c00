#include "PhysicalPortLinkSettingsCmdsProcessor.h"

#include "OrbnTimer.h"

PhysicalPortLinkSettingsCmdsProcessor::PhysicalPortLinkSettingsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortLinkSettingsCmdsProcessor::PhysicalPortLinkSettingsCmdsProcessor()");
}

PhysicalPortLinkSettingsCmdsProcessor::~PhysicalPortLinkSettingsCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortLinkSettingsCmdsProcessor::~PhysicalPortLinkSettingsCmdsProcessor()"); }

U32 PhysicalPortLinkSettingsCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortLinkSettingsCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortLinkSettingsCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortLinkSettingsCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
