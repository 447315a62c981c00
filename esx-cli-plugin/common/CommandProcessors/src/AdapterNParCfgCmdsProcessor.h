// The adapter partition configuration group "nparCfg": the partition display, the edit
// verbs that stage changes in "/tmp/NParCfg_<adapter>", and the apply verb.
#ifndef ZESXCLI_ADAPTERNPARCFGCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERNPARCFGCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmFunction.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "zvmapi_config.h"

// Declares the static verbs and helpers of the partition group. An edit verb resolves the adapter,
// makes sure a staging file exists, lets an Update method change keys in that file, then has a
// Read method lay the file over the adapter's record for display. State passes between the helpers
// through that file and the record arguments, not through members, which is why they can all be
// static. Every helper that touches a record depends on the adapter's nic_type to pick the
// matching layout.
class AdapterNParCfgCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterNParCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterNParCfgCmdsProcessor() override;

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
  // Declaring this name hides the base class overloads of CmdHelp, so the using declaration that
  // follows is needed to keep them callable through this class.
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdSetPortCfgCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                 Serializer::eOutputFormat format);
  static U32 CmdSetFuncCfgCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                 Serializer::eOutputFormat format);
  static U32 CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);

  // The partition display of a ZV_NIC_PART_CFG (nic_type 5) or ZV_867XX_NIC_PART_CFG (6).
  static void DisplayAdapterNPar(MultipleCmdsProcessor* parent, PHYSICAL_ADAPTER_R_INFO adapter, const void* cfg,
                                 Serializer::eOutputFormat format, bool showReboot, bool rebootRequired);
  // Takes neither adapter nor record. The edit verbs call it when the record's flags are 0, and
  // then return success with nothing staged.
  static void DisplayAdapterDefCfg(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format, bool showReboot,
                                   bool rebootRequired);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 status, Serializer::eOutputFormat format,
                           bool showReboot, bool rebootRequired);

  // The edits of the staging file; they print nothing.
  static U32 UpdateNParPortCfgFile(OrbnStringArray& args, PHYSICAL_ADAPTER_R_INFO adapter,
                                   PHYSICAL_PORT_R_INFO port, FUNCTION_R_INFO function);
  // cfg must point to the record that matches adapter.nic_type: ZV_NIC_PART_CFG for 5,
  // ZV_867XX_NIC_PART_CFG for 6; other types are refused. The edit may change flags and
  // pf_allocation in that record even when it ends in a refusal.
  static U32 UpdateNParFuncCfgFile(OrbnStringArray& args, PHYSICAL_ADAPTER_R_INFO adapter, XmFunction* function,
                                   void* cfg);

  // The partition staging file: seeded from a record in key byte order (0 or the first
  // failing update's status), and laid over a record (0; 19 for a present file that the
  // owner and mode checks refuse).
  static U32 CreateNParCfgFile(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter, ZV_NIC_PART_CFG cfg);
  // The record comes by value, so seeding the file cannot alter the caller's copy.
  static U32 CreateNParCfgFile867xx(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter,
                                    ZV_867XX_NIC_PART_CFG cfg);
  static U32 ReadNParCfgFile(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter, ZV_NIC_PART_CFG& cfg);
  static U32 ReadNParCfgFile867xx(OrbnStringT<char> path, PHYSICAL_ADAPTER_R_INFO adapter,
                                  ZV_867XX_NIC_PART_CFG& cfg);

 private:
  // Owns the processors: they are destroyed with this object or when removed from the vector, so a
  // raw pointer taken from an element must not outlive it.
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
