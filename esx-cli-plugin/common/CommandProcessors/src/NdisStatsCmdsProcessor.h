// The NIC statistics group: the frame, octet and error counters, the FEC counters, the
// 867xx link state and the RDMA counters of one NIC function, chosen by its vmnic name.
#ifndef ZESXCLI_NDISSTATSCMDSPROCESSOR_H
#define ZESXCLI_NDISSTATSCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmPhysicalAdapter.h"
#include "XmRecords.h"

// The command handlers are static, so they can be called without an object; they take the group to
// print through as a parameter instead. CmdGetCommon has the same parameters as CmdGet and
// CmdGetCli plus the output format.
class NdisStatsCmdsProcessor : public MultipleCmdsProcessor {
 public:
  NdisStatsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~NdisStatsCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // The three records are taken by value, so the caller's copies stay untouched.
  static void DisplayNdisStats(MultipleCmdsProcessor* out, PHYSICAL_ADAPTER_R_INFO adapter, NDIS_STATS_INFO stats,
                               NDIS_ORBN_STATS_INFO orbnStats, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* out, U32 code, Serializer::eOutputFormat format);
  // Needs the using line below it, or this name would hide the base class's CmdHelp overloads.
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

 private:
  // Owning pointers: what they hold is deleted with this group, so raw pointers to it must not
  // outlive the group.
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
