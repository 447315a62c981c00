// The "iscsi" command group: the list of iSCSI offload functions, the iSCSI, portal and
// address texts, the rules that tie sessions to portals and targets to sessions, the walk
// over iSCSI devices, and the info, portal, target and lun groups.
#ifndef ZESXCLI_ISCSICMDSPROCESSOR_H
#define ZESXCLI_ISCSICMDSPROCESSOR_H

#include <stdint.h>

#include <functional>

#include "StorageCmdsNode.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmISCSIDevice.h"

class ISCSIInfoCmdsProcessor;
class ISCSIPortalCmdsProcessor;
class ISCSITargetCmdsProcessor;
class ISCSILunCmdsProcessor;

class ISCSICmdsProcessor : public StorageCmdsNode, public StorageVerbs<ISCSICmdsProcessor> {
 public:
  static constexpr const char* kClass = "ISCSICmdsProcessor";
  static constexpr const char* kMode = "iSCSI";
  static constexpr const char* kUsage = "Usage: list\r\n";

  ISCSICmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                     OrbnStringT<char> description, U32 id, U32 flags);
  ~ISCSICmdsProcessor() override;

  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  using StorageVerbs<ISCSICmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

  // "iSCSI_" and the port's MAC as six upper-case pairs joined by ":".
  static OrbnStringT<char> ISCSIIdentifier(const ZVBVIS_PHY_PORT_INFO& port);
  // An address: dotted IPv4 when the flag is set, else 16 upper-case pairs joined by ":".
  static OrbnStringT<char> AddressText(bool ipv4, const uint8_t* v4, const uint8_t* v6);
  // "Portal_" and the portal's address text.
  static OrbnStringT<char> PortalIdentifier(const ZVBVIS_ISCSI_PORTAL& portal);
  // The portal identifier, "_Target_SID_" and the session's unique number; that and
  // "_LUN_" with a LUN number.
  static OrbnStringT<char> TargetIdentifier(const ZVBVIS_ISCSI_PORTAL& portal, const ZVBVIS_SESS_INFO& session);
  static OrbnStringT<char> LunIdentifier(const ZVBVIS_ISCSI_PORTAL& portal, const ZVBVIS_SESS_INFO& session,
                                         uint64_t lun);
  // The words and numbers of a target or LUN identifier as its printed form reads back:
  // the IPv6 form when the text holds ":", else the IPv4 form. Each word is at most 15
  // characters; a number not read is marked so.
  struct IdentifierWords {
    char portal[16], target[16], sid[16], lun[16];
    unsigned long long sidValue, lunValue;
    bool hasSid, hasLun;
  };
  static IdentifierWords ScanIdentifierWords(const OrbnStringT<char>& id);
  // The identifiers of a portal without an address, in any letter case.
  static bool IsZeroPortal(const OrbnStringT<char>& portalId);
  // A session belongs to a portal when its initiator address is the portal's: the IPv4
  // bytes when either side is IPv4, else the IPv6 bytes.
  static bool SessionOfPortal(const ZVBVIS_ISCSI_PORTAL& portal, const ZVBVIS_SESS_INFO& session);
  // The two names are equal within the 256-byte fields, bytes compared exactly.
  static bool SameTargetName(const ZVBVIS_TGT_INFO& target, const ZVBVIS_SESS_INFO& session);
  // A target is a session's when its name and address are the session's target's; the
  // session's initiator family chooses the address family.
  static bool TargetOfSession(const ZVBVIS_TGT_INFO& target, const ZVBVIS_SESS_INFO& session);
  // The part of a target or LUN identifier before its first "_Target".
  static OrbnStringT<char> PortalPart(const OrbnStringT<char>& id);

  // The name of a session state: 1, 2, 4, 8, 64, else "Unknown".
  static const char* SessionStateText(uint8_t state);
  // The thirteen fields of one session of the portal and target displays, "Session Number"
  // being `number`; each is logged as "<cls>::<fn>: session <number>: <label>=<value>".
  static void DisplaySessionFields(MultipleCmdsProcessor* parent, U32 number, const ZVBVIS_SESS_INFO& session,
                                   const char* cls, const char* fn);

  // Calls `visit` for the iSCSI device of every function of the 86531/864xx and 867xx
  // adapters, in host order, until it answers true; with readPort the device's port record
  // is read first and a device whose record cannot be read is skipped. Failing steps skip
  // their object and are logged as "<cls>::<fn>: ...".
  typedef std::function<bool(VrnAutoRefCountObjPtr<XmISCSIDevice>& device, const ZVBVIS_PHY_PORT_INFO& port,
                             int instance)>
      ISCSIVisitor;
  static void WalkISCSIDevices(VrnAutoRefCountObjPtr<XmHost>& host, const char* cls, const char* fn, bool readPort,
                               const ISCSIVisitor& visit);

  // Calls `visit` for the portals, or the sessions, of a device in index order until it
  // answers true (the answer then is true); a record that cannot be read is logged as
  // "<cls>::<fn>: ..." and skipped.
  typedef std::function<bool(U32 index, const ZVBVIS_ISCSI_PORTAL& portal)> PortalVisitor;
  static bool WalkPortals(XmISCSIDevice* device, const char* cls, const char* fn, const PortalVisitor& visit);
  typedef std::function<bool(U32 index, const ZVBVIS_SESS_INFO& session)> SessionVisitor;
  static bool WalkSessions(XmISCSIDevice* device, const char* cls, const char* fn, const SessionVisitor& visit);

  static ISCSIInfoCmdsProcessor* mpISCSIInfoCmdsProcessor;
  static ISCSIPortalCmdsProcessor* mpISCSIPortalCmdsProcessor;
  static ISCSITargetCmdsProcessor* mpISCSITargetCmdsProcessor;
  static ISCSILunCmdsProcessor* mpISCSILunCmdsProcessor;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
  std::vector<CmdProcessor*> Children() const override;
};

#endif
