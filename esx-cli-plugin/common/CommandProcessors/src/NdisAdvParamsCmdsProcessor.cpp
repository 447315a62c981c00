#include "NdisAdvParamsCmdsProcessor.h"

#include "OrbnTimer.h"

NdisAdvParamsCmdsProcessor::NdisAdvParamsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("NdisAdvParamsCmdsProcessor::NdisAdvParamsCmdsProcessor()");
}

NdisAdvParamsCmdsProcessor::~NdisAdvParamsCmdsProcessor() { OrbnSmartTimer trace("NdisAdvParamsCmdsProcessor::~NdisAdvParamsCmdsProcessor()"); }

U32 NdisAdvParamsCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 NdisAdvParamsCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 NdisAdvParamsCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& NdisAdvParamsCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
