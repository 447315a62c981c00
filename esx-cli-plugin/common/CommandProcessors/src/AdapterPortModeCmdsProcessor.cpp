#include "AdapterPortModeCmdsProcessor.h"

#include "OrbnTimer.h"

AdapterPortModeCmdsProcessor::AdapterPortModeCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterPortModeCmdsProcessor::AdapterPortModeCmdsProcessor()");
}

AdapterPortModeCmdsProcessor::~AdapterPortModeCmdsProcessor() { OrbnSmartTimer trace("AdapterPortModeCmdsProcessor::~AdapterPortModeCmdsProcessor()"); }

U32 AdapterPortModeCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterPortModeCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterPortModeCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& AdapterPortModeCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
