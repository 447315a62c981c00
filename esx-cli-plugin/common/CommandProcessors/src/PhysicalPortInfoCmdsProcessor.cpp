#include "PhysicalPortInfoCmdsProcessor.h"

#include "OrbnTimer.h"

PhysicalPortInfoCmdsProcessor::PhysicalPortInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortInfoCmdsProcessor::PhysicalPortInfoCmdsProcessor()");
}

PhysicalPortInfoCmdsProcessor::~PhysicalPortInfoCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortInfoCmdsProcessor::~PhysicalPortInfoCmdsProcessor()"); }

U32 PhysicalPortInfoCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortInfoCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortInfoCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortInfoCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
