#include "NdisInfoCmdsProcessor.h"

#include "OrbnTimer.h"

NdisInfoCmdsProcessor::NdisInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("NdisInfoCmdsProcessor::NdisInfoCmdsProcessor()");
}

NdisInfoCmdsProcessor::~NdisInfoCmdsProcessor() { OrbnSmartTimer trace("NdisInfoCmdsProcessor::~NdisInfoCmdsProcessor()"); }

U32 NdisInfoCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 NdisInfoCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 NdisInfoCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& NdisInfoCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
