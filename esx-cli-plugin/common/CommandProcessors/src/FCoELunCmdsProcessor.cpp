#include "FCoELunCmdsProcessor.h"

#include "OrbnTimer.h"

FCoELunCmdsProcessor::FCoELunCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("FCoELunCmdsProcessor::FCoELunCmdsProcessor()");
}

FCoELunCmdsProcessor::~FCoELunCmdsProcessor() { OrbnSmartTimer trace("FCoELunCmdsProcessor::~FCoELunCmdsProcessor()"); }

U32 FCoELunCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 FCoELunCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 FCoELunCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& FCoELunCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
