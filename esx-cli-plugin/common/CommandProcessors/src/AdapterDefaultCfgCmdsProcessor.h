// The adapter default-protocol group "defCfg": the protocols each port offers in
// single-function mode, shown from the device, staged in "/tmp/DefaultCfg_<adapter>" and
// written back by the apply verb.
#ifndef ZESXCLI_ADAPTERDEFAULTCFGCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERDEFAULTCFGCMDSPROCESSOR_H

#include <map>
#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmPhysicalAdapter.h"
#include "zvmapi_config.h"

// 864xx: each function's resource record by PCI function number (the "Port Number" shown).
typedef std::map<U32, ZV_RES_CFG> DefCfgResMap;

// 864xx: whether a function's storage offloads can be switched on. The resource writer
// takes no offload at all while either one is prevented on the function's path.
inline bool DefCfgOffloadsOffered(const ZV_RES_CFG& r) { return r.prevent_fcoe == 0 && r.prevent_iscsi == 0; }
// The file as `set` takes it: each protocol key its reader lays over the records
// "Enabled" or "Disabled" ("NA" too on the 867xx family, as seeded for a protocol the port
// cannot change). 0, 6 with the key on standard error, or 19.
// Only the file's own keys are taken, and each value that differs from the device's one the
// editor takes for that port, over the file as it stands.
U32 CheckDefCfgFile(const OrbnStringT<char>& path, const PHYSICAL_ADAPTER_R_INFO& adapter,
                    const DefCfgResMap& resources);
U32 CheckDefCfgFile867xx(const OrbnStringT<char>& path, const PHYSICAL_ADAPTER_R_INFO& adapter,
                         const ZV_867XX_NIC_PART_CFG& cfg);

class AdapterDefaultCfgCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterDefaultCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterDefaultCfgCmdsProcessor() override;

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

  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format,
                           bool showReboot, bool reboot);
  static void DisplayNParCfg(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format, bool showReboot,
                             bool reboot);
  static void DisplayDefCfg(MultipleCmdsProcessor* parent, PHYSICAL_ADAPTER_R_INFO adapter, DefCfgResMap resources,
                            Serializer::eOutputFormat format, bool showReboot, bool reboot);
  static void DisplayDefCfg867xx(MultipleCmdsProcessor* parent, PHYSICAL_ADAPTER_R_INFO adapter,
                                 ZV_867XX_NIC_PART_CFG cfg, Serializer::eOutputFormat format, bool showReboot,
                                 bool reboot);

  // The staging file: seeded with the device's values (0, or 19 when a write fails) and
  // laid back over the records (0, or 19 for a file that is there but refused).
  static U32 CreateDefCfgFile(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter, DefCfgResMap resources);
  static U32 CreateDefCfgFile867xx(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter,
                                   ZV_867XX_NIC_PART_CFG cfg);
  static U32 ReadDefCfgFile(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter, DefCfgResMap& resources);
  static U32 ReadDefCfgFile867xx(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter,
                                 ZV_867XX_NIC_PART_CFG& cfg);
  // Checks the port word and the options of args against the device's records and, when
  // every rule passes, writes the staged keys; nothing is written on a refusal.
  static U32 UpdateDefCfgFile(OrbnStringArray& args, PHYSICAL_ADAPTER_R_INFO adapter, DefCfgResMap resources);
  static U32 UpdateDefCfgFile867xx(OrbnStringArray& args, PHYSICAL_ADAPTER_R_INFO adapter,
                                   ZV_867XX_NIC_PART_CFG cfg);

 private:
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
