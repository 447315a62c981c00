// Records through which the command files see ports, functions, NIC devices and portals.
#ifndef XM_RECORDS_H
#define XM_RECORDS_H

#include <vector>

#include "OrbnStringT.h"
#include "OrbnTypes.h"

// The port record, handed out by copy. The module data of the last module read joins it
// with the port's module reading.
struct PHYSICAL_PORT_R_INFO {
  OrbnStringT<char> description;
  OrbnStringT<char> title;
  U32 link_up = 0;
  U32 speed = 0;  // speed code 0..14
  U16 port_num = 0;
  U32 bus_no = 0;
  U32 device_no = 0;
  U32 function_per_port = 0;
  U32 duplex_mode = 0;
  U32 media_type = 0;  // 0..10
  U32 ext_phy_config = 0;
  U32 ext_phy_config2 = 0;
  U32 valid = 0;
  U32 domain_no = 0;
  U32 temperature = 0;
  U8 keen_an_capability = 0;
  U8 keen_an_state = 0;
  U8 drvr_speed = 0;
  U8 mfw_speed = 0;
  U8 fec_an_mode = 0;
  U8 fec_an_mode_type = 0;
  U8 fec_force_mode = 0;
  U8 fec_force_mode_type = 0;
  U8 fec_mode = 0;
  U8 one_gig_only = 0;
  U32 port_shut_down_mode = 0;
  U64 port_speed_caps = 0;
};

// The function record, copied by value between the command files.
struct FUNCTION_R_INFO {
  U32 uFunctionNum = 0;
  OrbnStringT<char> strId;
  OrbnStringT<char> strDescription;
  OrbnStringT<char> strTitle;
  OrbnStringT<char> strDriverVersion;
  OrbnStringT<char> strDriverDate;
  OrbnStringT<char> strDriverName;
  bool bDriverLoaded = false;
  U32 uLinkUp = 0;
  U32 uLinkSpeedKbps = 0;
  OrbnStringT<char> strPermanentMac;
  U32 uIrq = 0;
  U32 uMsiVersion = 0;
  OrbnStringT<char> strMemoryRange;
  U32 uValid = 0;
  U32 uMfMode = 0;
  U32 uPortDefaultCfg = 0;
  U32 uSupportedFlags = 0;
};

// The NIC device record.
struct NDIS_R_INFO {
  OrbnStringT<char> strId;
  OrbnStringT<char> strDescription;
  OrbnStringT<char> strTitle;
  OrbnStringT<char> strDriverVersion;
  OrbnStringT<char> strDriverDate;
  OrbnStringT<char> strDriverName;
  bool bDriverLoaded = false;
  U32 uLinkUp = 0;
  OrbnStringT<char> strMacAddress;  // twelve hexadecimal digits
  U32 uMtu = 0;
  U32 uValid = 0;
};

// An iSCSI portal: an IPv4 address in network byte order (0 for IPv6) or 16 IPv6 bytes.
struct PORTAL_R_INFO {
  U32 ipv4;
  U8 ipv6[16];
  U16 port;
};

// A SCSI address.
struct HCTL_INFO {
  U32 host;
  U32 channel;
  U32 target;
  U64 lun;
};

// A volume on a LUN; nothing fills the list on this platform.
struct VOLUME_R_INFO {
  OrbnStringT<char> strName;
  OrbnStringT<char> strMountPath;
  U64 uCapacity = 0;
};

// The session through which a LUN is reached.
struct LUN_SESSION {
  U64 uSessionNum = 0;
  U64 uSessionKey = 0;
};

// A LUN of an iSCSI or FC target as the operating system's SCSI layer shows it.
struct LUN_R_INFO {
  U32 uLunNum = 0;
  U32 uDeviceType = 10;  // 10 until the inquiry data were read
  U64 uCapacity = ~0ull;
  OrbnStringT<char> strVendor;
  OrbnStringT<char> strProduct;
  OrbnStringT<char> strRevision;
  OrbnStringT<char> strDeviceName;
  U32 uValid = 0;
  std::vector<VOLUME_R_INFO> volumes;
  std::vector<LUN_SESSION> sessions;
};

// An FC host of the operating system's FC class: its names, address and state.
struct VNPORT_R_INFO {
  OrbnStringT<char> strHostName;  // "host6"
  U8 WWPN[8] = {};
  U8 WWNN[8] = {};
  U32 uFcId = 0;
  U32 uPortState = 0;  // 1 online
  U64 uSpeed = 0;
  U32 uValid = 0;
};

// An FC remote port: its names, its VN port's names and its address.
struct _FCOE_TARGET_R_INFO {
  U8 WWNN[8] = {};
  U8 WWPN[8] = {};
  U8 ParentWWNN[8] = {};
  U8 ParentWWPN[8] = {};
  U32 uFcId = 0;
};
typedef _FCOE_TARGET_R_INFO FCOE_TARGET_R_INFO;

// iSCSI target types.
enum eTargetType : U32 { eTargetStatic = 0, eTargetSendTargets = 2, eTargetOtherDiscovery = 4 };

struct ISCSI_TARGET_R_INFO {
  U32 uTargetType = eTargetStatic;
  OrbnStringT<char> strTargetName;
  OrbnStringT<char> strAlias;
  U32 uPersistent = 0;
  U32 uAliasSet = 0;
};

struct ISCSI_PERSISTENT_LOGIN_INFO {
  U32 ipv4 = 0;  // 0 for IPv6
  U8 ipv6[16] = {};
  U16 port = 0;
  OrbnStringT<char> strIface;
};

struct ISCSI_CONNECTION_R_INFO {
  U64 uConnectionNum = 0;
  U32 uAuthMethod = 0;  // 0 none, 1 CHAP, 2 mutual CHAP
  U8 bHeaderDigest = 0;
  U8 bDataDigest = 0;
};

struct ISCSI_SESSION_R_INFO {
  U64 uSessionNum = 0;
  U64 uSessionKey = 0;
  bool bHasConnection = false;
  U32 uInitiatorIPv4 = 0;
  U8 initiatorIPv6[16] = {};
  U32 uInitiatorPort = 0;
  U32 uTargetIPv4 = 0;
  U8 targetIPv6[16] = {};
  U32 uTargetPort = 0;
  U32 uReserved = 0;
  U32 uArg1 = 0;
  U32 uArg2 = 0;
  OrbnStringT<char> strTargetName;
  bool bInitialR2T = false;
  bool bImmediateData = false;
  U32 uMaxOutstandingR2T = 0;
  U32 uFirstBurstLength = 0;
  U32 uMaxBurstLength = 0;
  bool bDataSequenceInOrder = false;
  bool bDataPDUInOrder = false;
  U8 uRecoveryTimeout = 0;
  U32 uUnset1 = 0xFFFFFFFFu;
  U32 uUnset2 = 0xFFFFFFFFu;
};

struct ISCSI_SESSION_STATS_INFO {
  OrbnStringT<char> strTarget;  // "<target address>,<target name>"
  U64 uSessionNum = 0;
  U64 uTxDataOctets = 0;
  U64 uRxDataOctets = 0;
  U64 uScsiCmdPdus = 0;
  U64 uScsiRspPdus = 0;
  U64 uDigestErrors = 0;
  U64 uTimeoutErrors = 0;
  U64 uComplete = 0;  // all ones when all six counters were read
  U32 uValid = 0;
};

#endif
