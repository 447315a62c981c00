#include "AdapterVPDCmdsProcessor.h"

#include "OrbnTimer.h"

AdapterVPDCmdsProcessor::AdapterVPDCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterVPDCmdsProcessor::AdapterVPDCmdsProcessor()");
}

AdapterVPDCmdsProcessor::~AdapterVPDCmdsProcessor() { OrbnSmartTimer trace("AdapterVPDCmdsProcessor::~AdapterVPDCmdsProcessor()"); }

U32 AdapterVPDCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterVPDCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterVPDCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& AdapterVPDCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
