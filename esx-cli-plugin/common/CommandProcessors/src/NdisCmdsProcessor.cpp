#include "NdisCmdsProcessor.h"

NdisCmdsProcessor::NdisCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {}

NdisCmdsProcessor::~NdisCmdsProcessor() {}

U32 NdisCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 NdisCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 NdisCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& NdisCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
