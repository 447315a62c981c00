// The port iSCSI boot configuration of the 867xx family: the port's block of the iSCSI boot
// record and the boot protocol of the function that boots, shown, staged in
// "/tmp/ISCSIBootCfg_<port>" and applied by set.
#ifndef ZESXCLI_PHYSICALPORTISCSIBOOTCFG867XXCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTISCSIBOOTCFG867XXCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmBootCfgRecords.h"
#include "XmPhysicalAdapter.h"
#include "zvmapi_config.h"

class PhysicalPortISCSIBootCfg867xxCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortISCSIBootCfg867xxCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortISCSIBootCfg867xxCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetGenParams(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetInitParams(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetTgtParams(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetGenParamsCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetInitParamsCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetTgtParamsCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdSetGenParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                   Serializer::eOutputFormat format);
  static U32 CmdSetInitParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                    Serializer::eOutputFormat format);
  static U32 CmdSetTgtParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                   Serializer::eOutputFormat format);
  static U32 CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);

  // Seeds the staging file from the port's block; the CHAP secrets stay out of it.
  static U32 CreateISCSIBootCfgFile(OrbnStringT<char> path, U8 portIndex, const nvm_iscsi_cfg& cfg, U32 bootProtocol);
  // Lays the staged keys over the port's block and the boot protocol: 0, or 19 when the file
  // is not a private one. With wholeAddresses, 6 (and the reason on standard error) when a
  // staged address does not parse whole in the staged IP version.
  static U32 ReadISCSIBootCfgFile(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapterInfo, U8 portIndex,
                                  nvm_iscsi_cfg& cfg, U32& bootProtocol, const ZV_867XX_NIC_PART_CFG& part,
                                  bool wholeAddresses = false);
  // After a change of the staged IP version: the seven address keys in the new form, from
  // what the port's block holds in that form.
  static U32 RestageAddresses(const OrbnStringT<char>& path, U8 portIndex, const nvm_iscsi_cfg& cfg, bool ipv6);
  // The file as `set` takes it: each key but the addresses by its editor's rule (a boot mode
  // or LUN also in the form seeded from the port), read whole; only its own keys, and each
  // value that differs from the one seeded from the port's block now one the editor takes.
  // 0, 6 with the key on standard error (a secret's value never), or 19.
  static U32 CheckISCSIBootCfgFile(const OrbnStringT<char>& path, U8 portIndex, const nvm_iscsi_cfg& cfg);
  static U32 UpdateGenParamsInISCSIBootCfgFile(OrbnStringArray& args);
  static U32 UpdateInitParamsInISCSIBootCfgFile(OrbnStringArray& args);
  static U32 UpdateTgtParamsInISCSIBootCfgFile(OrbnStringArray& args);
  static void DisplayISCSIBootCfg867xxInfo(MultipleCmdsProcessor* parent, U8 portIndex, const nvm_iscsi_cfg& cfg,
                                           U32 bootProtocol, Serializer::eOutputFormat format, bool showReboot,
                                           bool reboot);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format, bool showReboot,
                           bool reboot);

  // The function that boots the port: the port index when the block's id names it, else the
  // port's first partition with the iSCSI capability; 16 when there is none.
  static U32 BootFunction(const nvm_iscsi_block& block, U8 portIndex, U32 ports, const ZV_867XX_NIC_PART_CFG& part);

 private:
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

// The words of the general (0), initiator (1) and target (2) editors.
const CmdWords& ISCSIBoot867xxEditWords(int editor);

#endif
