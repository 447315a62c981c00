/* Traffic counters of a function: the caller records of the four generations, the readers
 * that fill them from the driver's ethtool statistics or its native channel, and the
 * statistics fronts (with the two iSCSI session-statistics fronts).
 *
 * Every counter is unsigned 64-bit; one whose every bit is set is not provided. */
#ifndef ZV_STATS_H
#define ZV_STATS_H

#include <stddef.h>

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the records in which a function's traffic counters reach a caller, and the functions
   that fill them. The fronts take a handle and a record the caller owns; the readers work on an
   ADAPTER_INFO and draw on the ethtool statistics or the native channel. Records with a
   SupportedStatistics mask have one bit per counter, while the others have no mask and can tell a
   missing counter only by this all-ones value. Test for it before any arithmetic: adding 1 to it
   wraps to 0. The size asserts pin the layouts. */
#define ZV_STAT_NOT_PROVIDED 0xFFFFFFFFFFFFFFFFull

/* Base record; version 1 or 2 (2 asks for the extended rows of the ethtool tables). */
typedef struct _ZV_ORBN_STATISTICS {
  /* An input to the call, not a counter: set it beforehand, and start any walk over the counters
     at offset 8. */
  U64 version;
  U64 ifOutOctets, ifInOctets, TotalPacketsTransmitted, TotalPacketsReceived;
  U64 dot3StatsAlignmentErrors, dot3StatsFCSErrors, dot3StatsSingleCollisionFrames,
      dot3StatsMultipleCollisionFrames, dot3StatsDeferredTransmissions, dot3StatsLateCollisions,
      dot3StatsExcessiveCollisions, dot3StatsInternalMacTransmitErrors, dot3StatsInternalMacReceiveErrors,
      dot3StatsCarrierSenseErrors, dot3StatsFrameTooLongs;
  U64 etherStatsFragments;
  U64 ifHCInUcastPkts, ifHCInMulticastPkts, ifHCInBroadcastPkts;
  U64 xonPauseFramesReceived, xoffPauseFramesReceived, macControlFramesReceived, xoffStateEntered;
  U64 etherStatsJabbers, etherStatsUndersizePkts, inRangeLengthError, outRangeLengthError;
  /* The bounds are inclusive, so a 1522-octet frame belongs to the 1024 to 1522 range and a
     1523-octet one to the next. */
  U64 etherStatsPkts64Octets, etherStatsPkts65Octetsto127Octets, etherStatsPkts128Octetsto255Octets,
      etherStatsPkts256Octetsto511Octets, etherStatsPkts512Octetsto1023Octets,
      etherStatsPkts1024Octetsto1522Octets, etherStatsPkts1523Octetsto2047Octets,
      etherStatsPkts2048Octetsto4095Octets, etherStatsPkts4096Octetsto8191Octets,
      etherStatsPkts8192Octetsto9022Octets;
  U64 etherStatsCollisions, outXonSent, outXoffSent, flowControlDone;
  /* Starts at 2 because dot3StatsSingleCollisionFrames holds the one-collision case. It ends at 15
     because Ethernet gives up on a frame after 16 attempts. */
  U64 dot3Collided2Times, dot3Collided3Times, dot3Collided4Times, dot3Collided5Times, dot3Collided6Times,
      dot3Collided7Times, dot3Collided8Times, dot3Collided9Times, dot3Collided10Times, dot3Collided11Times,
      dot3Collided12Times, dot3Collided13Times, dot3Collided14Times, dot3Collided15Times;
  U64 ifHCOutUcastPkts, ifHCOutMulticastPkts, ifHCOutBroadcastPkts, ifOutDiscards, ifOutErrors;
  /* One slot per class of service. Together with COSIfHCOutPkts this takes 32 of the record's 108
     words, so another array length changes the asserted 864 bytes. */
  U64 COSIfHCInPkts[16];
  U64 COSFramesDroppedDueToFilters;
  U64 nicDmaWriteQueueFull, nicDmaWriteHighPriQueueFull, nicNoMoreRxBDs, ifInDiscards, ifInErrors,
      nicRecvThresholdHit;
  U64 COSIfHCOutPkts[16];
  U64 nicDmaReadQueueFull, nicDmaReadHighPriQueueFull, nicSendDataCompQueueFull, nicRingSetSendProdIndex,
      nicRingStatusUpdate, nicInterrupts, nicAvoidedInterrupts, nicSendThresholdHit;
} ZV_ORBN_STATISTICS;

/* Extended record; version 1 to 7: 1 and 2 the base block, 3 the family counters, 4 also
 * FEC, 5 also the link dump, 6 also RDMA, 7 also TxPre2Fir. */
typedef struct _ZV_ORBN_STATISTICS_EX {
  /* Version order is not layout order: the link dump (from version 5) lies behind the main RDMA
     block (from version 6). A version therefore cannot be turned into a length of valid leading
     bytes. */
  U64 version;
  /* The embedded record keeps its own version word, so ifOutOctets lies at offset 16 here, not 8. */
  ZV_ORBN_STATISTICS orbn_statistics;
  U64 TxLargeSendFrames, ifInNoBrbBuffer, ifInMBUFDiscards, RxUcastBytes, RxMcastBytes, RxBcastBytes,
      Rx1518BytePackets, Rx9216BytePackets, Rx16383BytePackets, RxPfcFrames, RxCarrierErrors;
  /* These size ranges split at 1518/1519, the base record's at 1522/1523. By those bounds a
     1520-byte frame falls in Tx1519To2047 here but in the 1024 to 1522 range there, so the two
     sets cannot be compared range by range. */
  U64 TxUcastBytes, TxMcastBytes, TxBcastBytes, Tx64BytePackets, Tx65To127BytePackets, Tx128To255BytePackets,
      Tx256To511BytePackets, Tx512To1023BytePackets, Tx1024To1518BytePackets, Tx1519To2047BytePackets,
      Tx2048To4095BytePackets, Tx4096To9216BytePackets, Tx9217To16383BytePackets, TxMacCtrlFrames,
      TxPfcFrames, TxLpiEntryCount, TxTotalCollisions;
  U64 BrbTruncates, BrbDiscards, NoBuffDiscards, MftagFilterDiscards, MacFilterDiscards, CoalescedPkts,
      CoalescedEvents, CoalescedAbortsNum, NonCoalescedPkts, CoalescedBytes, RxHwErrors, RxAllocErrors;
  U64 FecMode, FecCoreErrCnt, FecUnCoreErrCnt, FecRsvd;
  /* 24 counters from offset 1224; 1224 + 24 * 8 = 1416, the asserted start of the link block. A
     counter added here would move ChipMode. */
  U64 rdma_sent_bytes, rdma_sent_pkts, rdma_rcv_bytes, rdma_rcv_pkts, rdma_icrc_errors,
      rdma_retransmit_events, rdma_silent_drops, rdma_rnr_nacks_sent, rdma_ecn_pkt_rcv, rdma_cnp_pkt_rcv,
      rdma_cnp_pkt_sent, rdma_cnp_pkt_reject, rdma_implied_nak_seq_err, rdma_duplicate_request,
      rdma_local_ack_timeout_err, rdma_out_of_sequence, rdma_packet_seq_err, rdma_rnr_nak_retry_err,
      rdma_req_cqe_error, rdma_req_remote_access_errors, rdma_req_remote_invalid_request,
      rdma_resp_cqe_error, rdma_resp_local_length_error, rdma_resp_remote_access_errors;
  U64 ChipMode, MfwLinkState, PcsLink, MacFault, RxSignalDetect, LinkSpeed, Module, FlowControl, Autoneg,
      AnLpAdvSpeeds, AnLpAdvFlowControl, TxPreFir, TxMainFir, TxPostFir, RxDfe, LinkChangeCount, LfaCount,
      LfaState, MfwRawLinkState;
  /* These stand apart from the other RDMA counters; placed with them, they would push ChipMode
     from 1416 to 1440. */
  U64 rdma_iwarp_tx_fast_rxmit_cnt, rdma_iwarp_tx_slow_start_cnt, rdma_unalign_rx_comp;
  U64 TxPre2Fir;
} ZV_ORBN_STATISTICS_EX;

/* Bit i of SupportedStatistics marks the i-th counter, in declaration order. */
typedef struct _ZV_GENERAL_STATISTICS_EX {
  U32 version; /* must be 1 */
  /* bytes_xmit, for example, is valid when (SupportedStatistics >> 21) & 1 is 1. Inserting a
     counter in the middle would renumber the bits of all those after it. */
  U64 SupportedStatistics;
  U64 xmit_ok, rcv_ok, xmit_error, rcv_error, rcv_no_buffer;
  U64 directed_bytes_xmit, directed_frames_xmit, multicast_bytes_xmit, multicast_frames_xmit,
      broadcast_bytes_xmit, broadcast_frames_xmit;
  U64 directed_bytes_rcv, directed_frames_rcv, multicast_bytes_rcv, multicast_frames_rcv, broadcast_bytes_rcv,
      broadcast_frames_rcv;
  /* Bits 17 to 22 of the mask. */
  U64 rcv_crc_error, transimit_queue_length, rcv_discards, bytes_rcv, bytes_xmit, xmit_discards;
} ZV_GENERAL_STATISTICS_EX;

typedef struct _ZV_ETHERNET_STATISTICS_EX {
  U32 version; /* must be 1 */
  U64 SupportedStatistics;
  /* Bits 0 to 9 of this record's own mask; the numbering does not continue from the general
     record. */
  U64 rcv_error_alignment, xmit_one_collision, xmit_more_collisions, xmit_deferred, xmit_max_collisions,
      rcv_overrun, xmit_underrun, xmit_heartbeat_failure, xmit_times_crs_lost, xmit_late_collisions;
} ZV_ETHERNET_STATISTICS_EX;

/* The 64-bit pair: no version, no mask, and the general one without the last four. */
typedef struct _ZV_GENERAL_STATISTICS64 {
  /* Same order as in ZV_GENERAL_STATISTICS_EX, but starting at offset 0 instead of 16. */
  U64 xmit_ok, rcv_ok, xmit_error, rcv_error, rcv_no_buffer;
  U64 directed_bytes_xmit, directed_frames_xmit, multicast_bytes_xmit, multicast_frames_xmit,
      broadcast_bytes_xmit, broadcast_frames_xmit;
  U64 directed_bytes_rcv, directed_frames_rcv, multicast_bytes_rcv, multicast_frames_rcv, broadcast_bytes_rcv,
      broadcast_frames_rcv;
  U64 rcv_crc_error, transimit_queue_length;
} ZV_GENERAL_STATISTICS64;

typedef struct _ZV_ETHERNET_STATISTICS64 {
  U64 rcv_error_alignment, xmit_one_collision, xmit_more_collisions, xmit_deferred, xmit_max_collisions,
      rcv_overrun, xmit_underrun, xmit_heartbeat_failure, xmit_times_crs_lost, xmit_late_collisions;
} ZV_ETHERNET_STATISTICS64;

/* The 867xx link diagnostic record (get_link_data). */
typedef struct _link_dump_data {
  /* Not a mirror of the link block in ZV_ORBN_STATISTICS_EX: fec_mode sits between flow_control
     and autoneg, and the error counts and tx_pre2_fir follow at the end. Copy member by member,
     since a block copy would shift everything from fec_mode on. */
  U64 chip_mode, mfw_link_state, pcs_link, mac_fault, rx_signal_detect, link_speed, module, flow_control,
      fec_mode, autoneg, an_lp_adv_speeds, an_lp_adv_flow_control, tx_pre_fir, tx_main_fir, tx_post_fir,
      rx_dfe, link_change_count, lfa_count, lfa_state, mfw_raw_link_status, core_err, uncore_err,
      tx_pre2_fir;
} link_dump_data, link_dump_data_t;

/* flags: 2 the name length is not available, 4 clear the caller's name buffer, 8 the
 * counters are not available. */
typedef struct _ZV_ISCSI_SESSION_STATS {
  U32 version; /* must be 1 */
  U64 UniqueAdapterId;
  /* The bits combine: 10 (2 + 8) means that neither the name length nor the counters are
     available. */
  U32 flags;
  U64 SessionId;
  /* A pointer to the caller's buffer, not inline text. The asserted 112 bytes count on 8-byte
     pointers. */
  char *pSessionName;
  U32 SessionNameLength;
  U64 BytesSent, BytesReceived, PDUCommandsSent, PDUResponsesReceived, DigestErrors, ConnectionTimeoutErrors,
      FormatErrors;
  U32 return_code;
} ZV_ISCSI_SESSION_STATS;

typedef struct _ZV_ISCSI_STATS {
  U32 version;
  /* Fills the record to 80 bytes: 4 + 19 * 4. */
  U32 reserved[19];
} ZV_ISCSI_STATS;

typedef struct _ZVMAPI_OFLD_STACK_INFO {
  U32 version;
  U32 tcp_list_cnt;
  U32 reserved[18];
} ZVMAPI_OFLD_STACK_INFO;

ZV_STATIC_ASSERT(sizeof(ZV_ORBN_STATISTICS) == 864, "ZV_ORBN_STATISTICS size");
ZV_STATIC_ASSERT(sizeof(ZV_ORBN_STATISTICS_EX) == 1600, "ZV_ORBN_STATISTICS_EX size");
/* Guards the blocks before it: 177 words of 8 bytes precede ChipMode. */
ZV_STATIC_ASSERT(offsetof(ZV_ORBN_STATISTICS_EX, ChipMode) == 1416, "link dump block");
ZV_STATIC_ASSERT(sizeof(ZV_GENERAL_STATISTICS_EX) == 200, "ZV_GENERAL_STATISTICS_EX size");
/* 16 bytes of version, padding and mask come first, then 8 bytes per counter, which ties the bit
   number to the offset. */
ZV_STATIC_ASSERT(offsetof(ZV_GENERAL_STATISTICS_EX, bytes_xmit) == 16 + 21 * 8, "bytes_xmit is bit 21");
ZV_STATIC_ASSERT(sizeof(ZV_ETHERNET_STATISTICS_EX) == 96, "ZV_ETHERNET_STATISTICS_EX size");
ZV_STATIC_ASSERT(sizeof(ZV_GENERAL_STATISTICS64) == 152, "ZV_GENERAL_STATISTICS64 size");
ZV_STATIC_ASSERT(sizeof(ZV_ETHERNET_STATISTICS64) == 80, "ZV_ETHERNET_STATISTICS64 size");
ZV_STATIC_ASSERT(sizeof(link_dump_data) == 184, "link_dump_data size");
ZV_STATIC_ASSERT(sizeof(ZV_ISCSI_SESSION_STATS) == 112, "ZV_ISCSI_SESSION_STATS size");
ZV_STATIC_ASSERT(sizeof(ZV_ISCSI_STATS) == 80, "ZV_ISCSI_STATS size");
ZV_STATIC_ASSERT(sizeof(ZVMAPI_OFLD_STACK_INFO) == 80, "ZVMAPI_OFLD_STACK_INFO size");

/* Ethtool readers: 1 when the driver's statistics were read, 0 on any failure. */
U32 EthtoolGetStats(ADAPTER_INFO *pAdapter, ZV_ORBN_STATISTICS *pOrbnStatistics);
U32 EthtoolGetNicStatisticsV3(ADAPTER_INFO *pAdapter, ZV_GENERAL_STATISTICS_EX *pGenStatistics,
                              ZV_ETHERNET_STATISTICS_EX *pEthStatistics);
/* Marks unread counters (0 on failure: every counter of the list that is still 0). */
U32 EthtoolGetNicStatistics64(ADAPTER_INFO *pAdapter, ZV_GENERAL_STATISTICS64 *pGenStatistics,
                              ZV_ETHERNET_STATISTICS64 *pEthStatistics);
/* Replaces each listed counter that is 0 by all ones (bSetAll: the read ones too). */
void SetNicStatatistics64(ZV_GENERAL_STATISTICS64 *pGenStatistics, ZV_ETHERNET_STATISTICS64 *pEthStatistics,
                          BOOL bSetAll);

/* Native channel readers: the channel's status, nothing written on failure. */
ZV_STATUS Get86531vbre3Stats(ADAPTER_INFO *pAdapter, ZV_ORBN_STATISTICS_EX *pStats);
ZV_STATUS Get867XXAdditionalStats(ADAPTER_INFO *pAdapter, ZV_ORBN_STATISTICS_EX *pStats);
/* The 64-bit pair has no version to check, so the caller must pass records of exactly these types. */
ZV_STATUS Get86531vbre3Stats64Ex(ADAPTER_INFO *pAdapter, ZV_GENERAL_STATISTICS64 *pGenStatistics,
                                 ZV_ETHERNET_STATISTICS64 *pEthStatistics);
ZV_STATUS Get867XXRDMAStats(ADAPTER_INFO *pAdapter, ZV_ORBN_STATISTICS_EX *pStats);

/* The fronts. */
ZV_STATUS ZVmapiGetORBNNicStatistics(U32 handle, ZV_ORBN_STATISTICS *pOrbnStatistics);
ZV_STATUS ZVmapiGetORBNNicStatisticsEx(U32 handle, ZV_ORBN_STATISTICS_EX *pOrbnStatisticsEx);
ZV_STATUS ZVmapiGetNicStatisticsV3(U32 handle, ZV_GENERAL_STATISTICS_EX *pGenStatistics,
                                   ZV_ETHERNET_STATISTICS_EX *pEthStatistics);
ZV_STATUS ZVmapiGetNicStatistics64Ex(U32 handle, ZV_GENERAL_STATISTICS64 *pGenStatistics,
                                     ZV_ETHERNET_STATISTICS64 *pEthStatistics);
ZV_STATUS ZVmapiGetISCSISessionStatistics(ZV_ISCSI_SESSION_STATS **ppStats, U32 uStatsLen);
ZV_STATUS ZVmapiGetISCSIRuntimeStatistics(ZV_ISCSI_STATS **ppStats, U32 uStatsLen);
ZV_STATUS ZVmapiGetOffloadStackInfo(U32 handle, U32 uStackIdx, ZVMAPI_OFLD_STACK_INFO *pStackInfo);

ZV_STATUS GetISCSISessionStatistics(ZV_ISCSI_SESSION_STATS **ppStats, U32 uStatsLen);
/* Yields one value per call, the one chosen by statName, through pVal. */
ZV_STATUS GetLnxSessionStats(U64 *pSessionID, const char *statName, U64 *pVal);

#ifdef __cplusplus
}
#endif

#endif
