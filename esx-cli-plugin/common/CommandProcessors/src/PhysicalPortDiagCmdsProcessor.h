// The port self-tests command group (`port -d diag`): one of seven self-tests run on a NIC
// function of the port, between diagnostic mode and a suspended driver.
#ifndef ZESXCLI_PHYSICALPORTDIAGCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTDIAGCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"

// The handlers are static and print through the parent they are given, so an object keeps only its
// list of verbs and nothing about a test run.
class PhysicalPortDiagCmdsProcessor : public MultipleCmdsProcessor {
 public:
  enum eDiagType {
    // Stands for "no test recognised"; CmdTestCommon refuses it before it touches the driver.
    DIAG_UNKNOWN = 0,
    DIAG_CONTROL_REGISTERS = 1,
    DIAG_INTERNAL_MEMORY = 2,
    DIAG_EEPROM = 3,
    DIAG_INTERRUPT = 4,
    DIAG_LOOPBACK_MAC = 5,
    DIAG_LOOPBACK_PHY = 6,
    DIAG_LED = 7,
  };

  PhysicalPortDiagCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortDiagCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdTest(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdTestCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdTestCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // Declaring this name would hide the base class's CmdHelp, so the using declaration below brings
  // that one back into view.
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);
  static void DisplayDiagInfo(MultipleCmdsProcessor* parent, eDiagType test, U32 status,
                              Serializer::eOutputFormat format);

 private:
  // Holds the owning pointers, while the list returned by GetSubCmdProcessors holds plain ones.
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
