// The adapter SR-IOV configuration group "sriov": the display, the edit verb that stages
// changes in "/tmp/SriovCfg_<adapter>", and the apply verb.
#ifndef ZESXCLI_ADAPTERSRIOVCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERSRIOVCMDSPROCESSOR_H

#include <map>
#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmPhysicalAdapter.h"
#include "zvmapi_config.h"

class AdapterSRIOVCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterSRIOVCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterSRIOVCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetFile(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetFileCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdSetFileCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                              Serializer::eOutputFormat format);
  static U32 CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);

  static void DisplaySRIOVInSF(MultipleCmdsProcessor* parent, U32 sriovEnabled, PHYSICAL_ADAPTER_R_INFO adapter,
                               Serializer::eOutputFormat format, bool showReboot, bool reboot);
  static void DisplaySRIOVCfgFor864xxInMF(MultipleCmdsProcessor* parent, PHYSICAL_ADAPTER_R_INFO adapter,
                                          ZV_NIC_PART_CFG cfg, Serializer::eOutputFormat format, bool showReboot,
                                          bool reboot);
  static void DisplaySRIOVCfgFor867xxInMF(MultipleCmdsProcessor* parent, PHYSICAL_ADAPTER_R_INFO adapter,
                                          ZV_867XX_NIC_PART_CFG cfg, Serializer::eOutputFormat format,
                                          bool showReboot, bool reboot);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format,
                           bool showReboot, bool reboot);

  // The staging file: seeded from the record (multi-function) or from mSriovMap and the
  // enabled flag (single-function), and laid back over them. cfg is a ZV_NIC_PART_CFG for
  // nic_type 5, a ZV_867XX_NIC_PART_CFG for 6; any other family is refused with 21.
  static U32 CreateSriovCfgFile(OrbnStringT<char> file, PHYSICAL_ADAPTER_R_INFO adapter, void* cfg, U32 sfEnabled);
  static U32 ReadSriovCfgFile(OrbnStringT<char> file, PHYSICAL_ADAPTER_R_INFO adapter, void* cfg, U32& sfEnabled);
  // Applies the edit options of args to the staging file; nothing is written on a refusal.
  static U32 UpdateSriovCfgFile(OrbnStringArray& args, PHYSICAL_ADAPTER_R_INFO adapter, void* cfg);
  // 0, or 17 when vfs with the counts staged for the port's other PFs passes the limit.
  static U32 ValidateVFCount(OrbnStringT<char> file, PHYSICAL_ADAPTER_R_INFO adapter, U8 pf, U32 vfs,
                             bool singleFunction);

  // VF counts by PCI function number of a single-function adapter; every command starts it
  // afresh, so one adapter's functions never show under another.
  static std::map<U32, U32> mSriovMap;

 private:
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
