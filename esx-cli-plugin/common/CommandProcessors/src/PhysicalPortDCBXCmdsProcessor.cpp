#include "PhysicalPortDCBXCmdsProcessor.h"

#include "OrbnTimer.h"

PhysicalPortDCBXCmdsProcessor::PhysicalPortDCBXCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortDCBXCmdsProcessor::PhysicalPortDCBXCmdsProcessor()");
}

PhysicalPortDCBXCmdsProcessor::~PhysicalPortDCBXCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortDCBXCmdsProcessor::~PhysicalPortDCBXCmdsProcessor()"); }

U32 PhysicalPortDCBXCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortDCBXCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortDCBXCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortDCBXCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
