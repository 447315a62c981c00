#include "PhysicalPortDiagCmdsProcessor.h"

#include "OrbnTimer.h"

PhysicalPortDiagCmdsProcessor::PhysicalPortDiagCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortDiagCmdsProcessor::PhysicalPortDiagCmdsProcessor()");
}

PhysicalPortDiagCmdsProcessor::~PhysicalPortDiagCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortDiagCmdsProcessor::~PhysicalPortDiagCmdsProcessor()"); }

U32 PhysicalPortDiagCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortDiagCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortDiagCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortDiagCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
