#include "PhysicalPortISCSIBootCfgCmdsProcessor.h"

#include "OrbnTimer.h"

PhysicalPortISCSIBootCfgCmdsProcessor::PhysicalPortISCSIBootCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortISCSIBootCfgCmdsProcessor::PhysicalPortISCSIBootCfgCmdsProcessor()");
}

PhysicalPortISCSIBootCfgCmdsProcessor::~PhysicalPortISCSIBootCfgCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortISCSIBootCfgCmdsProcessor::~PhysicalPortISCSIBootCfgCmdsProcessor()"); }

U32 PhysicalPortISCSIBootCfgCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortISCSIBootCfgCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortISCSIBootCfgCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortISCSIBootCfgCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
