// The "fcoe" command group: the list of FCoE functions, the FCoE, VN-port and target
// identifiers, the walks over FCoE devices and their VN ports, and the info, vnport,
// target and lun groups.
#ifndef ZESXCLI_FCOECMDSPROCESSOR_H
#define ZESXCLI_FCOECMDSPROCESSOR_H

#include <stdint.h>

#include <functional>
#include <vector>

#include "StorageCmdsNode.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmFCoEDevice.h"
#include "XmHost.h"

class FCoEInfoCmdsProcessor;
class FCoEVNPortCmdsProcessor;
class FCoETargetCmdsProcessor;
class FCoELunCmdsProcessor;

class FCoECmdsProcessor : public StorageCmdsNode, public StorageVerbs<FCoECmdsProcessor> {
 public:
  static constexpr const char* kClass = "FCoECmdsProcessor";
  static constexpr const char* kMode = "FCoE";
  static constexpr const char* kUsage = "Usage: list\r\n";

  FCoECmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                    OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoECmdsProcessor() override;

  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  using StorageVerbs<FCoECmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

  // A world-wide name as eight upper-case two-digit bytes joined by `sep`, byte 0 first.
  static OrbnStringT<char> WwnText(const uint8_t* wwn, char sep = '-');
  // "FCoE_" and the function's WWNN; "VNPort_" and the VN port's WWPN; that and
  // "_Target_" with the target's WWPN.
  static OrbnStringT<char> FCoEIdentifier(const ZVBVFC_FCOE_INFO& port);
  static OrbnStringT<char> VNPortIdentifier(const ZVBVFC_VNPORT_INFO& vnPort);
  static OrbnStringT<char> TargetIdentifier(const ZVBVFC_VNPORT_INFO& vnPort, const ZVBVFC_TGT_INFO& target);
  // The target identifier, "_LUN_" and the 64-bit LUN number.
  static OrbnStringT<char> LunIdentifier(const ZVBVFC_VNPORT_INFO& vnPort, const ZVBVFC_TGT_INFO& target,
                                         uint64_t lun);
  // The words of a VN-port, target or LUN identifier: the runs of at most 15 characters
  // before "_" or "'" ahead of the VN port's name, the target's name and the LUN number;
  // a word not read is empty.
  struct IdentifierWords {
    char vnPort[16], target[16], lun[16];
  };
  static IdentifierWords ScanIdentifierWords(const OrbnStringT<char>& id);

  // Calls `visit` for the FCoE device and record of every function of the 86531/864xx and
  // 867xx adapters, in host order, until it answers true; a failing step skips that
  // candidate and is logged as "<cls>::<fn>: ...", unless cls is null. CMD_HOST_NOT_FOUND
  // without a host.
  typedef std::function<bool(VrnAutoRefCountObjPtr<XmFCoEDevice>& device, const ZVBVFC_FCOE_INFO& port,
                             int instance)>
      FCoEVisitor;
  static U32 WalkFCoEDevices(const char* cls, const char* fn, const FCoEVisitor& visit);
  // Calls `visit` for VN-port positions 0 up to the record's NpivCount, counted in 64 bits,
  // until it answers true or the device holds no more (22); a position that fails
  // otherwise comes with its status and a cleared record.
  typedef std::function<bool(U32 position, U32 status, const ZVBVFC_VNPORT_INFO& vnPort)> VNPortVisitor;
  static void WalkVNPorts(XmFCoEDevice* device, const ZVBVFC_FCOE_INFO& port, const VNPortVisitor& visit);

  // Calls `visit` with the targets of every VN port of the walk, read into one list emptied
  // first, until it answers true. A VN port whose record (logged as vnFail) or targets
  // cannot be read is passed over, as is one without targets; with a class each VN port
  // is logged as "<cls>::<fn>: ...". CMD_HOST_NOT_FOUND without a host.
  typedef std::function<bool(XmFCoEDevice* device, U32 position, const ZVBVFC_VNPORT_INFO& vnPort,
                             std::vector<ZVBVFC_TGT_INFO>& targets)>
      TargetsVisitor;
  static U32 WalkVNPortTargets(const char* cls, const char* fn, const char* vnFail, const TargetsVisitor& visit);
  // The end of an information search: "Host is NULL" and 14 when the walk had no host;
  // else, when nothing was shown, the noMatch line (if any) and `notFound`; "Exiting"
  // after a walk. The refusal is shown through displayError.
  static U32 EndInfoSearch(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format, const char* cls,
                           U32 walkStatus, bool found, U32 notFound, const char* noMatch,
                           void (*displayError)(MultipleCmdsProcessor*, U32, Serializer::eOutputFormat));

  static FCoEInfoCmdsProcessor* mpFCoEInfoCmdsProcessor;
  static FCoEVNPortCmdsProcessor* mpFCoEVNPortCmdsProcessor;
  static FCoETargetCmdsProcessor* mpFCoETargetCmdsProcessor;
  static FCoELunCmdsProcessor* mpFCoELunCmdsProcessor;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
  std::vector<CmdProcessor*> Children() const override;
};

#endif
