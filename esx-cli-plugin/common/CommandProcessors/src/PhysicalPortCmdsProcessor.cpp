#include "PhysicalPortCmdsProcessor.h"

PhysicalPortCmdsProcessor::PhysicalPortCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {}

PhysicalPortCmdsProcessor::~PhysicalPortCmdsProcessor() {}

U32 PhysicalPortCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
