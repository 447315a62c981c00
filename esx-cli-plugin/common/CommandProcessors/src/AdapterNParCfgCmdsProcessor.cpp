#include "AdapterNParCfgCmdsProcessor.h"

#include "OrbnTimer.h"

AdapterNParCfgCmdsProcessor::AdapterNParCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterNParCfgCmdsProcessor::AdapterNParCfgCmdsProcessor()");
}

AdapterNParCfgCmdsProcessor::~AdapterNParCfgCmdsProcessor() { OrbnSmartTimer trace("AdapterNParCfgCmdsProcessor::~AdapterNParCfgCmdsProcessor()"); }

U32 AdapterNParCfgCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterNParCfgCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterNParCfgCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& AdapterNParCfgCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
