#include "AdapterInfoCmdsProcessor.h"

#include "OrbnTimer.h"

AdapterInfoCmdsProcessor::AdapterInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterInfoCmdsProcessor::AdapterInfoCmdsProcessor()");
}

AdapterInfoCmdsProcessor::~AdapterInfoCmdsProcessor() { OrbnSmartTimer trace("AdapterInfoCmdsProcessor::~AdapterInfoCmdsProcessor()"); }

U32 AdapterInfoCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterInfoCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterInfoCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& AdapterInfoCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
