#include "ISCSICmdsProcessor.h"

ISCSICmdsProcessor::ISCSICmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {}

ISCSICmdsProcessor::~ISCSICmdsProcessor() {}

U32 ISCSICmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 ISCSICmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 ISCSICmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& ISCSICmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
