// The adapter QinQ group "qinq": the VLAN table display of a 864xx adapter, the port and
// function edit verbs that stage changes in "/tmp/QinQ_<adapter>", and the apply verb.
#ifndef ZESXCLI_ADAPTERQINQCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERQINQCMDSPROCESSOR_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CmdProcessor.h"
#include "zvmapi_config.h"

class AdapterQinQCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterQinQCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterQinQCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetPortCfg(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetPortCfgCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetFuncCfg(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetFuncCfgCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdSetPortCfgCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                 Serializer::eOutputFormat format);
  static U32 CmdSetFuncCfgCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                 Serializer::eOutputFormat format);
  static U32 CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);

  static void DisplayError(MultipleCmdsProcessor* parent, U32 status, Serializer::eOutputFormat format,
                           bool showReboot, bool reboot);
  static void DisplayAdapterQinQ(MultipleCmdsProcessor* parent, U8 portCount, ZV_NIC_VLAN_TABLE_CFG table,
                                 U32 partFlags, Serializer::eOutputFormat format, bool showReboot, bool reboot);

  // The staging file and its edits; each returns 0 or a status and prints nothing.
  static U32 CreateQinQFile(OrbnStringT<char> path, U8 portCount, ZV_NIC_VLAN_TABLE_CFG table);
  static U32 ReadQinQFile(OrbnStringT<char> path, U8 portCount, ZV_NIC_VLAN_TABLE_CFG& table);
  static U32 ReadVlanModeFromQinQFile(OrbnStringArray& args, U8 portCount, U8& port, U8& mode);
  static U32 UpdatePortQinQFile(OrbnStringArray& args, U8 portCount, U32 partFlags);
  static U32 UpdateOldVlanModeInQinQFile(OrbnStringT<char> path, U8 port, U8 mode);
  static U32 ReadOldVlanIdPoolFromQinQFile(OrbnStringArray& args);
  static U32 UpdateFuncQinQFile(OrbnStringArray& args, U8 portCount, U32 partFlags);
  static U32 UpdateOldVlanIdPoolInQinQFile(OrbnStringArray& args);
  static void ClearVlanIdPoolInQinQFile(OrbnStringArray& args, U8 firstFunction);
  // At most 256 distinct ids on the Filtering ports: 0, 6, 17 or 19.
  static U32 ValidateVlanIdPool(OrbnStringT<char> path, U8 portCount, U32 partFlags);
  // Every function of a QinQ port has an id, of a Filtering port an id or a pool: 0, 6, 8,
  // 12, 17 or 19.
  static U32 ValidateVlanModeSettings(OrbnStringT<char> path, U8 portCount, U32 partFlags);

  // The staged ids, pools and priorities of functions 0 to 7 before a function edit.
  static std::map<std::string, std::string> mVlanIdMap, mVlanIdPoolMap, mVlanPriorityMap;

 private:
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
