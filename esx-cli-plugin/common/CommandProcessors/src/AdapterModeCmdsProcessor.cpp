#include "AdapterModeCmdsProcessor.h"

#include "OrbnTimer.h"

AdapterModeCmdsProcessor::AdapterModeCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterModeCmdsProcessor::AdapterModeCmdsProcessor()");
}

AdapterModeCmdsProcessor::~AdapterModeCmdsProcessor() { OrbnSmartTimer trace("AdapterModeCmdsProcessor::~AdapterModeCmdsProcessor()"); }

U32 AdapterModeCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterModeCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterModeCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& AdapterModeCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
