#include "PhysicalPortWBABootCfgCmdsProcessor.h"

#include "OrbnTimer.h"

PhysicalPortWBABootCfgCmdsProcessor::PhysicalPortWBABootCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortWBABootCfgCmdsProcessor::PhysicalPortWBABootCfgCmdsProcessor()");
}

PhysicalPortWBABootCfgCmdsProcessor::~PhysicalPortWBABootCfgCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortWBABootCfgCmdsProcessor::~PhysicalPortWBABootCfgCmdsProcessor()"); }

U32 PhysicalPortWBABootCfgCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortWBABootCfgCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortWBABootCfgCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortWBABootCfgCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}
