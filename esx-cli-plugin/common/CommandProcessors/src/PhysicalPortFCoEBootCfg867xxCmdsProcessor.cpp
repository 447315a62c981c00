#include "PhysicalPortFCoEBootCfg867xxCmdsProcessor.h"

#include "OrbnTimer.h"

PhysicalPortFCoEBootCfg867xxCmdsProcessor::PhysicalPortFCoEBootCfg867xxCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortFCoEBootCfg867xxCmdsProcessor::PhysicalPortFCoEBootCfg867xxCmdsProcessor()");
}

PhysicalPortFCoEBootCfg867xxCmdsProcessor::~PhysicalPortFCoEBootCfg867xxCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortFCoEBootCfg867xxCmdsProcessor::~PhysicalPortFCoEBootCfg867xxCmdsProcessor()"); }

U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortFCoEBootCfg867xxCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
