/*
 * Presents one network device to its API object by turning answers of the ZVmapi library into the
 * program's own info structures. SetIdAndHandle comes first: it stores the handle passed to the
 * later library calls and fills m_AdaptEx, the adapter record whose type and flags decide what the
 * other methods may read or copy. Link state, statistics and parameters are fetched from the
 * library on each call, while names, description, MAC address and MTU come from the stored record.
 * Structures with a uValid field have it cleared at the start and set only at the end.
 */
#include "XmNdisDeviceImp.h"

#include <string.h>

#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmAdvancedParams.h"
#include "XmNdisDevice.h"
#include "XmUtility.h"
#include "zv_control.h"
#include "zv_paramlist.h"
#include "zv_stats.h"
#include "zv_link.h"
#include "zvmapi_status.h"

// Until SetIdAndHandle runs, the handle is all ones and the adapter record is zero. Type 0 is not
// a managed family, so the ORBN statistics and parameter methods refuse such an object.
XmNdisDeviceImp::XmNdisDeviceImp(XmNdisDevice* api) : XmOrbnObjImp(api, eXmNdisDevice), m_uHdl(0xFFFFFFFFu) {
  OrbnSmartTimer trace("XmNdisDeviceImp::XmNdisDeviceImp()");
  memset(&m_AdaptEx, 0, sizeof m_AdaptEx);
}

XmNdisDeviceImp::~XmNdisDeviceImp() { OrbnSmartTimer trace("XmNdisDeviceImp::~XmNdisDeviceImp()"); }

U32 XmNdisDeviceImp::refresh(U32) {
  OrbnSmartTimer trace("XmNdisDeviceImp::refresh()");
  return 0;
}

void XmNdisDeviceImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmNdisDeviceImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
}

namespace {

// Guards the ORBN statistics and the parameter methods; GetNdisInfo, GetNdisStatsInfo and
// GetGatewayIpAddresses work without this check.
bool IsManagedFamily(U32 nicType) { return nicType == 4 || nicType == 5 || nicType == 6; }

}  // namespace

// Binds the object to a device. A record supplied by the caller is copied and saves the library
// query; otherwise the library is asked by handle. When that query fails the result is 1, but the
// id and handle have already been replaced.
U32 XmNdisDeviceImp::SetIdAndHandle(const char* id, U32 handle, ZV_ADAPTER_INFO_EX* info) {
  SetId(id);
  OrbnDebug::Print(8, "XmNdisDeviceImp::SetIdAndHandle:  sId = %s\r\n", id ? id : "");
  GetSequenceNumberFromSM();
  m_uHdl = handle;
  if (info) {
    m_AdaptEx = *info;
  } else {
    memset(&m_AdaptEx, 0, sizeof m_AdaptEx);
    // The version has to be set after the memset, which would wipe it, and before the call that
    // receives the record.
    m_AdaptEx.version = 16;
    const ZV_STATUS rc = ZVmapiGetPhyNic(handle, &m_AdaptEx);
    if (rc != 0) {
      OrbnDebug::Print(4, "ZVmapiGetPhyNic() call in XmNdisDeviceImp::SetIdAndHandle() failed return code = %lu\r\n",
                       static_cast<unsigned long>(rc));
      return 1;
    }
  }
  return refresh(0xFFFFFFFFu);
}

// The link state is that of the last refresh: the management library offers no live link
// read yet.
U32 XmNdisDeviceImp::GetNdisInfo(NDIS_R_INFO& info) {
  // A failed link query does not end this method: the driver is then reported as not loaded and
  // the link as down, the remaining fields are still filled, and uValid still becomes 1.
  info.uValid = 0;
  ZV_LINK_STATUS_EX ls;
  memset(&ls, 0, sizeof ls);
  ls.version = 4;
  const ZV_STATUS rc = ZVmapiRetrieveLinkStatusEx(m_uHdl, &ls);
  if (rc == ZVMAPI_OK) {
    info.bDriverLoaded = ls.driver_loaded != 0;
    // Only status 1 counts as link up; any other value is reported as 0.
    info.uLinkUp = ls.link_status.link_status == 1 ? 1 : 0;
  } else {
    info.bDriverLoaded = false;
    info.uLinkUp = 0;
    OrbnDebug::Print(4, "ZVmapiRetrieveLinkStatusEx() call in XmNdisDeviceImp::GetNdisInfo()failed return code = %lu\r\n",
                     static_cast<unsigned long>(rc));
  }
  info.strId = GetId();
  info.strDescription = XmFieldText(m_AdaptEx.adap_info.description);
  info.strTitle = XmFieldText(m_AdaptEx.adap_info.title);
  info.strDriverVersion = XmFieldText(m_AdaptEx.adap_info.driver_version);
  info.strDriverName = XmFieldText(m_AdaptEx.driver_name);
  // Cleared first because the result of GetDriverDate is not checked: if it writes nothing, the
  // caller sees an empty date instead of one left from an earlier call.
  info.strDriverDate.clear();
  XmUtility::GetDriverDate(info.strDriverName.c_str(), info.strDriverDate);
  const S8* mac = m_AdaptEx.adap_info.current_mac_addr;
  // The length is capped at 12, so a field filled with 12 characters and no terminator is read
  // correctly, and a shorter text ends at its zero byte.
  info.strMacAddress = std::string(mac, strnlen(mac, 12));
  info.uMtu = m_AdaptEx.mtu;
  info.uValid = 1;
  return 0;
}

// Copies the general and Ethernet counters. On failure it returns 1 with uValid at 0 and leaves
// the counters in the caller's structure as they were, so uValid must be checked before they are
// used.
U32 XmNdisDeviceImp::GetNdisStatsInfo(NDIS_STATS_INFO& stats) {
  stats.uValid = 0;
  ZV_GENERAL_STATISTICS64 gen;
  ZV_ETHERNET_STATISTICS64 eth;
  memset(&gen, 0, sizeof gen);
  memset(&eth, 0, sizeof eth);
  const ZV_STATUS rc = ZVmapiGetNicStatistics64Ex(m_uHdl, &gen, &eth);
  if (rc != 0) {
    OrbnDebug::Print(4, "ZVmapiGetNicStatistics64Ex() call in XmNdisDeviceImp::GetNdisStatsInfo()failed return code = %lu\r\n",
                     static_cast<unsigned long>(rc));
    return 1;
  }
  // The collision and carrier counters are narrowed to 32 bits and wrap: 4294967301 would be
  // stored as 5. The frame counters below are assigned without a cast.
  stats.xmit_one_collision = static_cast<U32>(eth.xmit_one_collision);
  stats.xmit_more_collisions = static_cast<U32>(eth.xmit_more_collisions);
  stats.xmit_deferred = static_cast<U32>(eth.xmit_deferred);
  stats.xmit_late_collisions = static_cast<U32>(eth.xmit_late_collisions);
  stats.xmit_max_collisions = static_cast<U32>(eth.xmit_max_collisions);
  stats.xmit_times_crs_lost = static_cast<U32>(eth.xmit_times_crs_lost);
  stats.xmit_ok = gen.xmit_ok;
  stats.rcv_ok = gen.rcv_ok;
  stats.xmit_error = gen.xmit_error;
  stats.rcv_error = gen.rcv_error;
  stats.directed_frames_xmit = gen.directed_frames_xmit;
  stats.multicast_frames_xmit = gen.multicast_frames_xmit;
  stats.broadcast_frames_xmit = gen.broadcast_frames_xmit;
  stats.directed_frames_rcv = gen.directed_frames_rcv;
  stats.multicast_frames_rcv = gen.multicast_frames_rcv;
  stats.broadcast_frames_rcv = gen.broadcast_frames_rcv;
  stats.uValid = 1;
  return 0;
}

// Copies the base counters for every managed type, then further groups depending on the adapter's
// flags and type. Fields of a group that does not apply are not written, so they keep whatever the
// caller's structure held; uValid does not tell which groups were filled.
U32 XmNdisDeviceImp::GetNdisOrbnStatsInfo(NDIS_ORBN_STATS_INFO& s) {
  s.uValid = 0;
  if (!IsManagedFamily(m_AdaptEx.adap_info.nic_type)) {
    OrbnDebug::Print(4, "XmNdisDeviceImp::GetNdisOrbnStatsInfo()failed because m_AdaptEx is not Orbanne\r\n");
    return 1;
  }
  // Large enough to be kept off the stack.
  std::vector<ZV_ORBN_STATISTICS_EX> buffer(1);
  // x refers to the vector's single element, so sizeof x below is the size of the whole structure,
  // not of a pointer.
  ZV_ORBN_STATISTICS_EX& x = buffer[0];
  memset(&x, 0, sizeof x);
  x.version = 7;
  const ZV_STATUS rc = ZVmapiGetORBNNicStatisticsEx(m_uHdl, &x);
  if (rc != 0) {
    OrbnDebug::Print(4, "ZVmapiGetORBNNicStatisticsEx() call in XmNdisDeviceImp::GetNdisOrbnStatsInfo()failed return code = %lu\r\n",
                     static_cast<unsigned long>(rc));
    return 1;
  }
  const ZV_ORBN_STATISTICS& b = x.orbn_statistics;
  s.dot3StatsAlignmentErrors = static_cast<U32>(b.dot3StatsAlignmentErrors);
  s.dot3StatsFCSErrors = static_cast<U32>(b.dot3StatsFCSErrors);
  s.dot3StatsFrameTooLongs = static_cast<U32>(b.dot3StatsFrameTooLongs);
  s.dot3StatsInternalMacTransmitErrors = static_cast<U32>(b.dot3StatsInternalMacTransmitErrors);
  s.etherStatsFragments = b.etherStatsFragments;
  s.xonPauseFramesReceived = b.xonPauseFramesReceived;
  s.xoffPauseFramesReceived = b.xoffPauseFramesReceived;
  s.macControlFramesReceived = b.macControlFramesReceived;
  s.outXonSent = b.outXonSent;
  s.outXoffSent = b.outXoffSent;
  s.nicNoMoreRxBDs = b.nicNoMoreRxBDs;
  s.nicRecvThresholdHit = b.nicRecvThresholdHit;
  s.nicInterrupts = b.nicInterrupts;
  s.nicAvoidedInterrupts = b.nicAvoidedInterrupts;
  s.nicSendThresholdHit = b.nicSendThresholdHit;
  s.ifInOctets = b.ifInOctets;
  s.ifOutOctets = b.ifOutOctets;
  s.dot3StatsInternalMacReceiveErrors = static_cast<U32>(b.dot3StatsInternalMacReceiveErrors);
  s.dot3StatsSingleCollisionFrames = static_cast<U32>(b.dot3StatsSingleCollisionFrames);
  s.dot3StatsMultipleCollisionFrames = static_cast<U32>(b.dot3StatsMultipleCollisionFrames);
  s.dot3StatsDeferredTransmissions = static_cast<U32>(b.dot3StatsDeferredTransmissions);
  s.dot3StatsLateCollisions = static_cast<U32>(b.dot3StatsLateCollisions);
  s.dot3StatsExcessiveCollisions = static_cast<U32>(b.dot3StatsExcessiveCollisions);
  s.dot3StatsCarrierSenseErrors = static_cast<U32>(b.dot3StatsCarrierSenseErrors);
  s.TotalPacketsTransmitted = b.TotalPacketsTransmitted;
  s.TotalPacketsReceived = b.TotalPacketsReceived;
  // Either flag brings the FEC fields, but only 0x40 also brings TxPre2Fir below. Flags of 0x10
  // give FEC alone, and 0x40 gives both.
  if (m_AdaptEx.flags & (0x10u | 0x40u)) {
    s.FecMode = x.FecMode;
    s.FecCoreErrCnt = x.FecCoreErrCnt;
    s.FecUnCoreErrCnt = x.FecUnCoreErrCnt;
    s.FecRsvd = x.FecRsvd;
  }
  if (m_AdaptEx.flags & 0x40u) {
    s.TxPre2Fir = x.TxPre2Fir;
    OrbnDebug::Print(8, "XmNdisDeviceImp::GetStatsInfo_V2:  TxPre2Fir %llu.\n", static_cast<unsigned long long>(x.TxPre2Fir));
  }
  // Link detail and RDMA counters are copied for type 6 only; for types 4 and 5 these fields stay
  // untouched.
  if (m_AdaptEx.adap_info.nic_type == 6) {
    s.ChipMode = x.ChipMode;
    s.MfwLinkState = x.MfwLinkState;
    s.PcsLink = x.PcsLink;
    s.MacFault = x.MacFault;
    s.RxSignalDetect = x.RxSignalDetect;
    s.LinkSpeed = x.LinkSpeed;
    s.Module = x.Module;
    s.FlowControl = x.FlowControl;
    s.Autoneg = x.Autoneg;
    s.AnLpAdvSpeeds = x.AnLpAdvSpeeds;
    s.AnLpAdvFlowControl = x.AnLpAdvFlowControl;
    s.TxPreFir = x.TxPreFir;
    s.TxMainFir = x.TxMainFir;
    s.TxPostFir = x.TxPostFir;
    s.RxDfe = x.RxDfe;
    s.LinkChangeCount = x.LinkChangeCount;
    s.LfaCount = x.LfaCount;
    s.LfaState = x.LfaState;
    s.MfwRawLinkState = x.MfwRawLinkState;
    s.rdma_sent_bytes = x.rdma_sent_bytes;
    s.rdma_sent_pkts = x.rdma_sent_pkts;
    s.rdma_rcv_bytes = x.rdma_rcv_bytes;
    s.rdma_rcv_pkts = x.rdma_rcv_pkts;
    s.rdma_icrc_errors = x.rdma_icrc_errors;
    s.rdma_retransmit_events = x.rdma_retransmit_events;
    s.rdma_silent_drops = x.rdma_silent_drops;
    s.rdma_rnr_nacks_sent = x.rdma_rnr_nacks_sent;
    s.rdma_ecn_pkt_rcv = x.rdma_ecn_pkt_rcv;
    s.rdma_cnp_pkt_rcv = x.rdma_cnp_pkt_rcv;
    s.rdma_cnp_pkt_sent = x.rdma_cnp_pkt_sent;
    s.rdma_cnp_pkt_reject = x.rdma_cnp_pkt_reject;
    s.rdma_implied_nak_seq_err = x.rdma_implied_nak_seq_err;
    s.rdma_duplicate_request = x.rdma_duplicate_request;
    s.rdma_local_ack_timeout_err = x.rdma_local_ack_timeout_err;
    s.rdma_out_of_sequence = x.rdma_out_of_sequence;
    s.rdma_packet_seq_err = x.rdma_packet_seq_err;
    s.rdma_rnr_nak_retry_err = x.rdma_rnr_nak_retry_err;
    s.rdma_req_cqe_error = x.rdma_req_cqe_error;
    s.rdma_req_remote_access_errors = x.rdma_req_remote_access_errors;
    s.rdma_req_remote_invalid_request = x.rdma_req_remote_invalid_request;
    s.rdma_resp_cqe_error = x.rdma_resp_cqe_error;
    s.rdma_resp_local_length_error = x.rdma_resp_local_length_error;
    s.rdma_resp_remote_access_errors = x.rdma_resp_remote_access_errors;
    s.rdma_iwarp_tx_fast_rxmit_cnt = x.rdma_iwarp_tx_fast_rxmit_cnt;
    s.rdma_iwarp_tx_slow_start_cnt = x.rdma_iwarp_tx_slow_start_cnt;
    s.rdma_unalign_rx_comp = x.rdma_unalign_rx_comp;
  }
  s.uValid = 1;
  return 0;
}

U32 XmNdisDeviceImp::GetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& params) {
  if (!IsManagedFamily(m_AdaptEx.adap_info.nic_type)) {
    OrbnDebug::Print(4, "XmNdisDeviceImp::GetOrbnNicParams()failed because m_AdaptEx is not Orbanne. It is type %d\r\n",
                     static_cast<int>(m_AdaptEx.adap_info.nic_type));
    return 1;
  }
  return GetAdvancedParams(m_uHdl, params);
}

// Writes the requested values that differ from the running ones, then restarts the device unless
// noRestart is set. The results are 1 for an unmanaged adapter, the reader's own code when the
// catalogue cannot be read, 22 for a rejected request or failed write, 24 for a failed restart,
// and 23 where the library answered 201.
U32 XmNdisDeviceImp::SetOrbnNicParams(std::vector<ADVANCED_PARAM_INFO>& request, bool noRestart, bool allowMissing) {
  if (!IsManagedFamily(m_AdaptEx.adap_info.nic_type)) {
    OrbnDebug::Print(4, "XmNdisDeviceImp::SetOrbnNicParams()failed because m_AdaptEx is not Orbanne\r\n");
    return 1;
  }
  std::vector<ADVANCED_PARAM_INFO> catalogue;
  const U32 rc = GetAdvancedParams(m_uHdl, catalogue);
  if (rc != 0) {
    OrbnDebug::Print(4, "XmNdisDeviceImp::SetOrbnNicParams()GetAdvancedParams failed\r\n");
    return rc;
  }
  // The whole request is checked before the first write, so a rejected one changes nothing on the
  // device.
  if (!CheckChangedParams(catalogue, request, allowMissing)) {
    OrbnDebug::Print(4, "XmNdisDeviceImp::SetOrbnNicParams()CheckParams() failed.\r\n");
    return 22;
  }
  ZV_STATUS last = 0;
  for (const ADVANCED_PARAM_INFO& r : request)
    for (const ADVANCED_PARAM_INFO& c : catalogue) {
      if (c.ParamName != r.ParamName) continue;
      const OrbnStringT<char> wanted = AdvancedParamValueText(r);
      ADVANCED_PARAM_INFO now = c;
      // Both texts must be formed with the same base. Otherwise a value of 16, shown as 16 in
      // decimal and 10 in hexadecimal, would look changed.
      now.IntBase = r.IntBase;
      // The value the function runs needs no write, unless another one waits for the
      // restart: then setting it back is what clears that one.
      if (wanted == AdvancedParamValueText(now)) {
        // Starts at 1 and counts only if the query succeeds, so a failed query leads to a write
        // rather than to a skipped parameter.
        U32 pending = 1;
        if (ZVmapiIsOrbnNicParamPending(m_uHdl, r.ParamName.c_str(), &pending) == 0 && pending == 0) continue;
      }
      // An empty value is passed as a null pointer, not as an empty string.
      last = ZVmapiSetOrbnNicParam2(m_uHdl, r.ParamName.c_str(), wanted.empty() ? nullptr : wanted.c_str());
      OrbnDebug::Print(1, "XmNdisDeviceImp::SetOrbnNicParams(): ParamName = %s, ParameValue = %s\r\n",
                       r.ParamName.c_str(), wanted.c_str());
      // 201 is not treated as an error here. Any other nonzero status stops the loop at once, and
      // the parameters written before it stay written, without a restart from this method.
      if (last != 0 && last != 201) {
        OrbnDebug::Print(4, "XmNdisDeviceImp::SetOrbnNicParams(): ZVmapiSetOrbnNicParam2() failed with error = %u\r\n",
                         static_cast<unsigned>(last));
        return 22;
      }
    }
  if (noRestart) return last == 201 ? 23 : 0;
  const ZV_STATUS restart = ZVmapiEnableDevice(m_uHdl, ZV_DEVICE_RESTART);
  return restart == 0 ? 0 : restart == 201 ? 23 : 24;
}

// Appends the gateway addresses to the caller's list without clearing it. True with nothing
// appended means that the library answered with an empty list.
bool XmNdisDeviceImp::GetGatewayIpAddresses(std::vector<OrbnStringT<char> >& gateways) {
  // The library names the room it needs; a few rounds are enough for any answer.
  std::vector<char> buffer(256, 0);
  // Starting at 3, the status that asks for another round, lets the loop run its first call.
  ZV_STATUS rc = 3;
  for (int round = 0; round < 16 && rc == 3; ++round) {
    // Set anew each round because the call gets its address and may change it; it has to match the
    // buffer's current size.
    U32 length = static_cast<U32>(buffer.size());
    rc = ZVmapiGetIpAddrInfo(m_uHdl, ZV_IPINFO_GATEWAY, buffer.data(), &length);
    // Grows by a fixed 256 bytes, so the rounds try 256, 512 and so on up to 4096; if that is
    // still too small, rc stays 3 and the method returns false. Refilling with zeros also removes
    // remains of the previous attempt.
    if (rc == 3) buffer.assign(buffer.size() + 256, 0);
  }
  if (rc != 0) return false;
  size_t at = 0;
  while (at < buffer.size()) {
    const size_t n = strnlen(buffer.data() + at, buffer.size() - at);
    if (n == 0) break;
    gateways.push_back(OrbnStringT<char>(buffer.data() + at, n));
    at += n + 1;
  }
  return true;
}
