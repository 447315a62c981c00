#include "AdapterCmdsProcessor.h"

AdapterCmdsProcessor::AdapterCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {}

AdapterCmdsProcessor::~AdapterCmdsProcessor() {}

U32 AdapterCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& AdapterCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
