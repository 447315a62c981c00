#include "AdapterQinQCmdsProcessor.h"

#include "OrbnTimer.h"

AdapterQinQCmdsProcessor::AdapterQinQCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterQinQCmdsProcessor::AdapterQinQCmdsProcessor()");
}

AdapterQinQCmdsProcessor::~AdapterQinQCmdsProcessor() { OrbnSmartTimer trace("AdapterQinQCmdsProcessor::~AdapterQinQCmdsProcessor()"); }

U32 AdapterQinQCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterQinQCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterQinQCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& AdapterQinQCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
