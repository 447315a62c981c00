#include "NdisStatsCmdsProcessor.h"

#include "OrbnTimer.h"

NdisStatsCmdsProcessor::NdisStatsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("NdisStatsCmdsProcessor::NdisStatsCmdsProcessor()");
}

NdisStatsCmdsProcessor::~NdisStatsCmdsProcessor() { OrbnSmartTimer trace("NdisStatsCmdsProcessor::~NdisStatsCmdsProcessor()"); }

U32 NdisStatsCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 NdisStatsCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 NdisStatsCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& NdisStatsCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
