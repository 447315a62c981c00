#include "FCoECmdsProcessor.h"

FCoECmdsProcessor::FCoECmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {}

FCoECmdsProcessor::~FCoECmdsProcessor() {}

U32 FCoECmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 FCoECmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 FCoECmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& FCoECmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
