// The adapter partition mode group "mode", and the partition validation rules every
// writer of a partition configuration runs first.
#ifndef ZESXCLI_ADAPTERMODECMDSPROCESSOR_H
#define ZESXCLI_ADAPTERMODECMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmFunction.h"
#include "XmPhysicalAdapter.h"
#include "zvmapi_config.h"

class AdapterModeCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterModeCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterModeCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format,
                           bool showReboot, bool reboot);

  // Check mode (bAutoCorrect false) answers the first broken rule: 16, 17, 18 or 49.
  // Correct mode repairs the record and answers 0. Neither reads the function.
  static U32 ValidateNPar(PHYSICAL_ADAPTER_R_INFO adapter, XmFunction* function, ZV_NIC_PART_CFG& cfg,
                          bool bAutoCorrect);
  static U32 ValidateNPar867xx(PHYSICAL_ADAPTER_R_INFO adapter, XmFunction* function, ZV_867XX_NIC_PART_CFG& cfg,
                               bool bEPMode, bool bModeChange, bool bAutoCorrect);
  // After a check answered 18: the port whose relative bandwidth weights did not add up, their
  // total, and its functions counted (bit f for function f: its number modulo the ports).
  struct BandwidthRefusal {
    U32 port = 0, total = 0, functions = 0;
  };
  static const BandwidthRefusal& LastBandwidthRefusal();
  // Names the port and its weights' total of the last refusal on standard error, for `subject`.
  static void ReportBandwidthRefusal(const char* subject);

 private:
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
