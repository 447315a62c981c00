#include "PhysicalPortDMICmdsProcessor.h"

#include "OrbnTimer.h"

PhysicalPortDMICmdsProcessor::PhysicalPortDMICmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortDMICmdsProcessor::PhysicalPortDMICmdsProcessor()");
}

PhysicalPortDMICmdsProcessor::~PhysicalPortDMICmdsProcessor() { OrbnSmartTimer trace("PhysicalPortDMICmdsProcessor::~PhysicalPortDMICmdsProcessor()"); }

U32 PhysicalPortDMICmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortDMICmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortDMICmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortDMICmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
