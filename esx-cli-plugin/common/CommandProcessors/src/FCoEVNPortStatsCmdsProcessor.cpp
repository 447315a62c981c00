#include "FCoEVNPortStatsCmdsProcessor.h"

#include "OrbnTimer.h"

FCoEVNPortStatsCmdsProcessor::FCoEVNPortStatsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("FCoEVNPortStatsCmdsProcessor::FCoEVNPortStatsCmdsProcessor()");
}

FCoEVNPortStatsCmdsProcessor::~FCoEVNPortStatsCmdsProcessor() { OrbnSmartTimer trace("FCoEVNPortStatsCmdsProcessor::~FCoEVNPortStatsCmdsProcessor()"); }

U32 FCoEVNPortStatsCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 FCoEVNPortStatsCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 FCoEVNPortStatsCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& FCoEVNPortStatsCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
