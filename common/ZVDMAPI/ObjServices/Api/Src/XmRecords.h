// Records through which the command files see ports, functions, NIC devices and portals.
#ifndef XM_RECORDS_H
#define XM_RECORDS_H

#include <vector>

#include "OrbnStringT.h"
#include "OrbnTypes.h"

// The pages of a port's module (SFP: A0h and A2h; QSFP: the lower page and upper page 00h in
// dataA0) and its cage state: byte 0 inserted, 1 transmitter disabled, 2 transmitter reset,
// 3 receive signal lost.
struct PHYSICAL_PORT_DMI_DATA {
  U32 version = 0;  // 0 when no data
  U8 dataA0[256] = {};
  U8 dataA2[256] = {};
  U32 sfp = 0;
  U32 reserved[6] = {};
};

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
  PHYSICAL_PORT_DMI_DATA dmi_data;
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
  U8 keen_an_unknown = 0;  // the adapter's KeenAN support could not be read: capability unknown
};

// One application-priority entry of the DCBX records.
struct PHYSICAL_PORT_APP_PRIORITY {
  U32 valid = 0;
  U32 priority = 0;      // bitmap of the priorities given to the application
  U32 traffic_type = 0;  // 0 Ethertype, 1 TCP port
  U32 app_id = 0;
};

// The DCBX state exchanged with the link partner.
struct PHYSICAL_PORT_DCBX_INFO {
  U32 local_tc_supported = 0;
  U32 local_pfc_caps = 0;
  U32 remote_tc_supported = 0;
  U32 remote_pfc_cap = 0;
  U8 remote_ets_willing = 0;
  U8 remote_ets_reco_valid = 0;
  U8 remote_pfc_willing = 0;
  U8 remote_app_priority_willing = 0;
  U8 remote_configuration_bw_percentage[8] = {};
  U8 remote_configuration_ets_pg[8] = {};
  U8 remote_recommendation_bw_percentage[8] = {};
  U8 remote_recommendation_ets_pg[8] = {};
  U32 remote_pfc_bitmap = 0;
  PHYSICAL_PORT_APP_PRIORITY remote_priority_app[16];
  U8 local_ets_enable = 0;
  U8 local_pfc_enable = 0;
  U8 local_configuration_bw_percentage[8] = {};
  U8 local_configuration_ets_pg[8] = {};
  U32 local_pfc_bitmap = 0;
  PHYSICAL_PORT_APP_PRIORITY local_priority_app[16];
  U8 pfc_mismatch = 0;
  U8 priority_app_mismatch = 0;
  U32 valid = 0;
};

// The DCBX settings: read as the operational values, written as the administered ones.
struct PHYSICAL_PORT_DCBX_CFG_PARAMS {
  U8 overwrite_settings = 0;
  U8 dcb_enable = 0;
  U8 admin_dcbx_enable = 0;
  U32 admin_dcbx_version = 0;  // 1 IEEE, 2 automatic, else CEE
  U8 admin_ets_enable = 0;
  U8 admin_ets_configuration_tx_enable = 0;
  U8 admin_ets_recommendation_tx_enable = 0;
  U8 admin_ets_willing = 0;
  U8 admin_ets_reco_valid = 0;
  U8 admin_pfc_enable = 0;
  U8 admin_pfc_tx_enable = 0;
  U8 admin_pfc_willing = 0;
  U32 admin_pfc_bitmap = 0;
  U8 admin_tc_supported_tx_enable = 0;
  U8 admin_application_priority_tx_enable = 0;
  U8 admin_app_priority_willing = 0;
  U8 admin_configuration_bw_percentage[8] = {};
  U8 admin_configuration_ets_pg[8] = {};
  U8 admin_recommendation_bw_percentage[8] = {};
  U8 admin_recommendation_ets_pg[8] = {};
  U32 admin_default_priority = 0;
  PHYSICAL_PORT_APP_PRIORITY admin_priority_app[4];
  U32 dcb_current_oper_state_bitmap = 0;  // 2 PFC, 4 ETS, 8 priority tagging
  U32 valid = 0;
};

// DCBX frame counters.
struct PHYSICAL_PORT_STATS_R_INFO {
  U64 dcbx_frames_sent = 0;
  U64 dcbx_frames_received = 0;
  U64 pfc_frames_sent = 0;
  U64 pfc_frames_received = 0;
  U32 valid = 0;
};

// The LLDP agent settings.
struct PHYSICAL_PORT_LLDP_CFG_PARAMS {
  U8 overwrite_settings = 0;
  U32 msg_tx_interval = 0;
  U32 msg_tx_hold = 0;
  U32 msg_fast_tx = 0;
  U32 tx_credit_max = 0;
  U32 tx_fast = 0;
  U32 valid = 0;
};

// The LLDP neighbour.
struct PHYSICAL_PORT_LLDP_INFO {
  U32 admin_status = 0;
  OrbnStringT<char> remote_chassis_id;
  OrbnStringT<char> remote_port_id;
  U32 valid = 0;
};

// The transceiver texts; nothing fills them.
struct PHYSICAL_PORT_TRANSCEIVER_INFO {
  OrbnStringT<char> vendor_name;
  OrbnStringT<char> part_number;
  OrbnStringT<char> serial_number;
  OrbnStringT<char> revision;
  OrbnStringT<char> type;
  U32 valid = 0;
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

// The generic counters of a NIC device: the Ethernet ones cut to 32 bits, then the general.
struct NDIS_STATS_INFO {
  U32 xmit_one_collision = 0, xmit_more_collisions = 0, xmit_deferred = 0, xmit_late_collisions = 0,
      xmit_max_collisions = 0, xmit_times_crs_lost = 0;
  U64 xmit_ok = 0, rcv_ok = 0, xmit_error = 0, rcv_error = 0, directed_frames_xmit = 0, multicast_frames_xmit = 0,
      broadcast_frames_xmit = 0, directed_frames_rcv = 0, multicast_frames_rcv = 0, broadcast_frames_rcv = 0;
  U32 uValid = 0;
};

// The vendor counters of a NIC device. The FEC block is filled on Kite and KiteP devices
// only, TxPre2Fir on KiteP, the link dump and RDMA blocks on the 867xx family; what a device
// does not fill keeps the caller's values.
struct NDIS_ORBN_STATS_INFO {
  U32 dot3StatsAlignmentErrors = 0, dot3StatsFCSErrors = 0, dot3StatsFrameTooLongs = 0,
      dot3StatsInternalMacTransmitErrors = 0;
  U64 etherStatsFragments = 0, xonPauseFramesReceived = 0, xoffPauseFramesReceived = 0, macControlFramesReceived = 0,
      outXonSent = 0, outXoffSent = 0, nicNoMoreRxBDs = 0, nicRecvThresholdHit = 0, nicInterrupts = 0,
      nicAvoidedInterrupts = 0, nicSendThresholdHit = 0, ifInOctets = 0, ifOutOctets = 0;
  U32 dot3StatsInternalMacReceiveErrors = 0, dot3StatsSingleCollisionFrames = 0, dot3StatsMultipleCollisionFrames = 0,
      dot3StatsDeferredTransmissions = 0, dot3StatsLateCollisions = 0, dot3StatsExcessiveCollisions = 0,
      dot3StatsCarrierSenseErrors = 0;
  U64 TotalPacketsTransmitted = 0, TotalPacketsReceived = 0;
  U64 FecMode = 0, FecCoreErrCnt = 0, FecUnCoreErrCnt = 0, FecRsvd = 0;
  U64 TxPre2Fir = 0;
  U64 ChipMode = 0, MfwLinkState = 0, PcsLink = 0, MacFault = 0, RxSignalDetect = 0, LinkSpeed = 0, Module = 0,
      FlowControl = 0, Autoneg = 0, AnLpAdvSpeeds = 0, AnLpAdvFlowControl = 0, TxPreFir = 0, TxMainFir = 0,
      TxPostFir = 0, RxDfe = 0, LinkChangeCount = 0, LfaCount = 0, LfaState = 0, MfwRawLinkState = 0;
  U64 rdma_sent_bytes = 0, rdma_sent_pkts = 0, rdma_rcv_bytes = 0, rdma_rcv_pkts = 0, rdma_icrc_errors = 0,
      rdma_retransmit_events = 0, rdma_silent_drops = 0, rdma_rnr_nacks_sent = 0, rdma_ecn_pkt_rcv = 0,
      rdma_cnp_pkt_rcv = 0, rdma_cnp_pkt_sent = 0, rdma_cnp_pkt_reject = 0, rdma_implied_nak_seq_err = 0,
      rdma_duplicate_request = 0, rdma_local_ack_timeout_err = 0, rdma_out_of_sequence = 0, rdma_packet_seq_err = 0,
      rdma_rnr_nak_retry_err = 0, rdma_req_cqe_error = 0, rdma_req_remote_access_errors = 0,
      rdma_req_remote_invalid_request = 0, rdma_resp_cqe_error = 0, rdma_resp_local_length_error = 0,
      rdma_resp_remote_access_errors = 0;
  U64 rdma_iwarp_tx_fast_rxmit_cnt = 0, rdma_iwarp_tx_slow_start_cnt = 0, rdma_unalign_rx_comp = 0;
  U32 uValid = 0;
};

// One advanced parameter of a driver, a port's link settings or an adapter's port mode.
// Only the fields of its type carry meaning.
enum : U32 { PARAM_TYPE_INT = 0, PARAM_TYPE_ENUM = 1, PARAM_TYPE_STRING = 2 };
struct ADVANCED_PARAM_INFO {
  OrbnStringT<char> ParamName;
  OrbnStringT<char> ParamDesc;
  U32 ParamType = PARAM_TYPE_INT;
  U32 IntMinValue = 0;
  U32 IntMaxValue = 0;
  U32 IntStepValue = 1;
  U64 IntBase = 10;
  U32 IntCurrentValue = 0;
  U32 IntDefaultValue = 0;
  std::vector<U32> EnumValues;
  std::vector<OrbnStringT<char> > EnumNames;
  U32 EnumCurrentValue = 0;
  U32 EnumDefaultValue = 0;
  int32_t StringMaxLength = 0;
  OrbnStringT<char> StringCurrentValue;
  OrbnStringT<char> StringDefaultValue;
};

struct ZV_String_256 {
  char text[256];
};

// The choices of one enumerated parameter in fixed-size form.
struct ZV_ENUM_ADVANCED_PARAM_INFO {
  char ParamName[256] = {};
  char ParamDesc[256] = {};
  U32 ParamType = PARAM_TYPE_ENUM;
  std::vector<U32> EnumValues;
  std::vector<ZV_String_256> EnumNames;
  U32 EnumCurrentValue = 0;
  U32 EnumDefaultValue = 0;
  U32 EnumCount = 0;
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
