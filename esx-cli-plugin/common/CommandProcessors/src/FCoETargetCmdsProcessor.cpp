#include "FCoETargetCmdsProcessor.h"

#include "OrbnTimer.h"

FCoETargetCmdsProcessor::FCoETargetCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("FCoETargetCmdsProcessor::FCoETargetCmdsProcessor()");
}

FCoETargetCmdsProcessor::~FCoETargetCmdsProcessor() { OrbnSmartTimer trace("FCoETargetCmdsProcessor::~FCoETargetCmdsProcessor()"); }

U32 FCoETargetCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 FCoETargetCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 FCoETargetCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& FCoETargetCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
