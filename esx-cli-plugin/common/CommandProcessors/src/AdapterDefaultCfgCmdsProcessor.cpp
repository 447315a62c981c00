#include "AdapterDefaultCfgCmdsProcessor.h"

#include "OrbnTimer.h"

AdapterDefaultCfgCmdsProcessor::AdapterDefaultCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterDefaultCfgCmdsProcessor::AdapterDefaultCfgCmdsProcessor()");
}

AdapterDefaultCfgCmdsProcessor::~AdapterDefaultCfgCmdsProcessor() { OrbnSmartTimer trace("AdapterDefaultCfgCmdsProcessor::~AdapterDefaultCfgCmdsProcessor()"); }

U32 AdapterDefaultCfgCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterDefaultCfgCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterDefaultCfgCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& AdapterDefaultCfgCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
