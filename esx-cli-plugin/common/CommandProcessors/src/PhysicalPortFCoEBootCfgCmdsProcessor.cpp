#include "PhysicalPortFCoEBootCfgCmdsProcessor.h"

#include "OrbnTimer.h"

PhysicalPortFCoEBootCfgCmdsProcessor::PhysicalPortFCoEBootCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortFCoEBootCfgCmdsProcessor::PhysicalPortFCoEBootCfgCmdsProcessor()");
}

PhysicalPortFCoEBootCfgCmdsProcessor::~PhysicalPortFCoEBootCfgCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortFCoEBootCfgCmdsProcessor::~PhysicalPortFCoEBootCfgCmdsProcessor()"); }

U32 PhysicalPortFCoEBootCfgCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortFCoEBootCfgCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortFCoEBootCfgCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortFCoEBootCfgCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
