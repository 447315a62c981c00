#include "AdapterSRIOVCmdsProcessor.h"

#include "OrbnTimer.h"

AdapterSRIOVCmdsProcessor::AdapterSRIOVCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterSRIOVCmdsProcessor::AdapterSRIOVCmdsProcessor()");
}

AdapterSRIOVCmdsProcessor::~AdapterSRIOVCmdsProcessor() { OrbnSmartTimer trace("AdapterSRIOVCmdsProcessor::~AdapterSRIOVCmdsProcessor()"); }

U32 AdapterSRIOVCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterSRIOVCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterSRIOVCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& AdapterSRIOVCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
