#include "PhysicalPortISCSIBootCfg867xxCmdsProcessor.h"

#include "OrbnTimer.h"

PhysicalPortISCSIBootCfg867xxCmdsProcessor::PhysicalPortISCSIBootCfg867xxCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortISCSIBootCfg867xxCmdsProcessor::PhysicalPortISCSIBootCfg867xxCmdsProcessor()");
}

PhysicalPortISCSIBootCfg867xxCmdsProcessor::~PhysicalPortISCSIBootCfg867xxCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortISCSIBootCfg867xxCmdsProcessor::~PhysicalPortISCSIBootCfg867xxCmdsProcessor()"); }

U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortISCSIBootCfg867xxCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
