// Traffic counters: the ethtool readers, the native channel readers and the statistics fronts.
#include "zv_stats.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "zv_fronts.h"
#include "zv_native.h"
#include "zv_started.h"
#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_ethtool.h"
#include "zv_family.h"
#include "zvmapi_list.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvos.h"

namespace {

// Collects network adapter and iSCSI session counters and stores them in the caller's statistics
// records. The exported fronts check arguments, find the adapter record by handle, then take one
// of two routes: the driver's ethtool counters, matched by name through the tables below, or the
// native channel readers, whose records are copied field by field. The ethtool route needs a
// complete read before any lookup, and its tables are indexed by driver name or by adapter type.
// Counters that a route cannot deliver are in many places set to a "not provided" marker, so that
// they differ from a real zero. iSCSI figures come from running iscsiadm, one command per counter.
constexpr U32 kGStrings = 27;
constexpr U32 kGStats = 29;
// Selects the statistics names among the string sets a driver can return, so that the names line
// up with the ETHTOOL_GSTATS values.
constexpr U32 kStatsStringSet = 1;
// Width of one name slot in the strings answer; a name may fill it completely and then has no
// terminating zero.
constexpr U32 kNameLen = 32;
// Written into a counter that could not be read, because 0 would look like a genuine count.
constexpr U64 kAllOnes = ZV_STAT_NOT_PROVIDED;

const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

// The driver's counters by name, read once per routine call.
class EthtoolCounters {
 public:
  // The object owns both buffers, so it is handed on by reference; a copy would free them twice.
  // Either pointer is still null here when read() stopped before the allocation.
  ~EthtoolCounters() {
    FreeBuffer(values_);
    FreeBuffer(names_);
  }

  // The three requests on the function's own device; false (traced) on any failure.
  bool read(ADAPTER_INFO *p, const char *routine) {
    // The path built here is only for the trace; the open below works from the service name
    // itself.
    char dev[256];
    zv_device_path(dev, svc(p));
    LogMsg(ZVMAPI_LOG_INFO, "EthtoolGetEeprom: pAdapter->service_name = %s, intf = %s\n", svc(p), dev);
    int fd = zv_device_open(svc(p));
    if (fd < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() open() %s failed! %s (%d) ", routine, svc(p), strerror(errno), errno);
      return false;
    }
    // The requests sit in their own method so that its many early returns all come back here and
    // the device is released on success and on failure alike.
    bool ok = requests(fd, p, routine);
    zv_device_done(fd);
    return ok;
  }

  // The value of the first counter whose name matches one of `names` (tried in order, each
  // without regard to case).
  bool find(const char *const *names, U64 *value) const {
    // The outer loop runs over the wanted names, so an earlier alternative wins even if a later
    // one stands first in the driver's list. The list must end with a null pointer. When nothing
    // matches, *value is left untouched, so callers must test the result before using it.
    for (; *names; ++names)
      for (U32 i = 0; i < count_; ++i) {
        // One byte longer than a slot, since a name that uses all 32 bytes would otherwise run on
        // into the next one when compared.
        char name[kNameLen + 1];
        memcpy(name, names_ + 12 + i * kNameLen, kNameLen);
        name[kNameLen] = '\0';
        if (strcasecmp(name, *names) == 0) {
          // Values start after the 8-byte header, 8 bytes each: counter 3 is read at offset 8 + 3
          // * 8 = 32, and its name at 12 + 3 * 32 = 108. The copy avoids reading a U64 through a
          // char buffer.
          memcpy(value, values_ + 8 + i * 8, 8);
          return true;
        }
      }
    return false;
  }
  bool find(const char *name, U64 *value) const {
    // Wraps the single name in the null-terminated list that the other overload expects.
    const char *names[] = {name, nullptr};
    return find(names, value);
  }
  // Adds up those of the three counters that the driver has; a missing one counts as 0, so a
  // result of 0 does not tell "no traffic" from "no such counters".
  U64 sum(const char *a, const char *b, const char *c) const {
    U64 total = 0, v;
    for (const char *n : {a, b, c})
      if (find(n, &v)) total += v;
    return total;
  }

 private:
  // Sends one ethtool request. The data block starts with the command word and also receives the
  // answer, so it must already be sized for the full reply. The text in what is used only in the
  // trace.
  bool request(int fd, ADAPTER_INFO *p, void *data, const char *routine, const char *what) {
    zv_ifreq ifr;
    zv_ifreq_init(&ifr, svc(p));
    ifr.u.ifr_data = data;
    if (zvos_ioctl(fd, ZV_SIOCETHTOOL, &ifr) >= 0) return true;
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() ioctl() %s %s failed! %s (%d) ", routine, svc(p), what, strerror(errno), errno);
    return false;
  }

  // Asks for the counter count first, because both buffers are sized from it, then for the values
  // and the names. count_ is set only at the very end, so after a failure anywhere find() sees no
  // counters. Buffers allocated before a failure are left to the destructor.
  bool requests(int fd, ADAPTER_INFO *p, const char *routine) {
    zv_ethtool_drvinfo info;
    memset(&info, 0, sizeof info);
    info.cmd = ZV_ETHTOOL_GDRVINFO;
    if (!request(fd, p, &info, routine, "ETHTOOL_GDRVINFO")) return false;
    // A driver that reports 0 statistics is not an error: the buffers then hold just their
    // headers, both requests are still made and later lookups find nothing.
    U32 n = info.n_stats;
    // Both buffers are sized from the driver's count: refuse one that would not fit 32 bits.
    if (n > (0xFFFFFFFFu - 12) / kNameLen) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() %s reports %u statistics", routine, svc(p), n);
      return false;
    }
    // The value block has an 8-byte header (command, count) and the name block a 12-byte one
    // (command, string set, count). For 100 counters that makes 808 and 3212 bytes. The name block
    // is the larger, so the limit checked above covers both sums.
    values_ = AllocBuffer(8 + 8 * n);
    names_ = AllocBuffer(12 + kNameLen * n);
    if (!values_ || !names_) {
      LogMsg(ZVMAPI_LOG_INFO, "%s() out of memory for %u statistics", routine, n);
      return false;
    }
    // The headers are filled with memcpy because the buffers are plain bytes; the count tells the
    // driver how many entries there is room for.
    U32 cmd = kGStats;
    memcpy(values_, &cmd, 4);
    memcpy(values_ + 4, &n, 4);
    if (!request(fd, p, values_, routine, "ETHTOOL_GSTATS")) return false;
    U32 set = kStatsStringSet;
    cmd = kGStrings;
    memcpy(names_, &cmd, 4);
    memcpy(names_ + 4, &set, 4);
    memcpy(names_ + 8, &n, 4);
    if (!request(fd, p, names_, routine, "ETHTOOL_GSTRINGS")) return false;
    // Value i belongs to name i: only what both answers hold counts.
    U32 values = 0, names = 0;
    // The driver may rewrite the counts in its answers, so they are read back instead of assumed.
    memcpy(&values, values_ + 4, 4);
    memcpy(&names, names_ + 8, 4);
    // The smallest of the three counts wins: with 10 announced, 10 values and 8 names, only
    // indexes 0 to 7 are searched. Starting from n also keeps a larger returned count from leading
    // past the end of the buffers.
    count_ = n;
    if (values < count_) count_ = values;
    if (names < count_) count_ = names;
    return true;
  }

  char *values_ = nullptr;
  char *names_ = nullptr;
  U32 count_ = 0;
};

// ---- EthtoolGetStats ----

enum Driver { kHrx3, kVrn2, kVrn2x, kDrivers };

// One target field with its source names. The pointer to member lets a single loop store into any
// field of the record. The second index is the Driver value, so the name columns must stay in the
// order of that enum.
struct BaseRow {
  U64 ZV_ORBN_STATISTICS::*field;
  bool version2;
  // Per driver: the names tried in order, or none.
  const char *names[kDrivers][3];
};

// The helpers build null-terminated name lists. The braces with their commas appear only after the
// arguments have been split, which is why a list can be passed through ROW as one argument. A
// third alternative would need a longer array, since the null terminator takes the last place.
#define N1(a) {a, nullptr}
#define N2(a, b) {a, b, nullptr}
#define NONE {nullptr}
// The arguments h, a and x go to the kHrx3, kVrn2 and kVrn2x columns in that order; ALL3 is for
// counters that go by the same name in all three.
#define ROW(f, v2, h, a, x) {&ZV_ORBN_STATISTICS::f, v2, {h, a, x}}
#define ALL3(f, v2, n) ROW(f, v2, N1(n), N1(n), N1(n))

// Rows marked false are filled for any record version, rows marked true only when the record says
// version 2. Upper and lower case in the names does not matter, as find() ignores it.
const BaseRow kBaseRows[] = {
    ROW(ifInOctets, false, N1("rx_octets"), N1("rx_bytes"), N1("rx_bytes")),
    ROW(ifOutOctets, false, N1("tx_octets"), N1("tx_bytes"), N1("tx_bytes")),
    ROW(dot3StatsCarrierSenseErrors, false, N1("tx_carrier_sense_errors"), N1("tx_carrier_errors"),
        N1("tx_carrier_errors")),
    ROW(dot3StatsExcessiveCollisions, false, N1("tx_excessive_collisions"), N1("tx_excess_collisions"),
        N1("tx_excess_collisions")),
    ALL3(dot3StatsLateCollisions, false, "tx_late_collisions"),
    ALL3(dot3StatsDeferredTransmissions, false, "tx_deferred"),
    ALL3(dot3StatsSingleCollisionFrames, false, "tx_single_collisions"),
    ROW(dot3StatsMultipleCollisionFrames, false, N1("tx_mult_collisions"), N1("tx_multi_collisions"),
        N1("tx_multi_collisions")),
    ROW(dot3StatsFCSErrors, false, N1("rx_fcs_errors"), N1("rx_crc_errors"), N1("rx_crc_errors")),
    ROW(dot3StatsFrameTooLongs, false, N1("rx_frame_too_long_errors"),
        N2("rx_oversize_packets", "Rx_Long_Length_Errors"), N1("rx_oversize_packets")),
    ALL3(dot3StatsAlignmentErrors, false, "rx_align_errors"),
    ALL3(dot3StatsInternalMacTransmitErrors, false, "tx_mac_errors"),
    ROW(dot3StatsInternalMacReceiveErrors, false, N1("Rx_MAC_Errors"), N1("Rx_MAC_Errors"), NONE),
    // version 2 only
    ALL3(etherStatsFragments, true, "rx_fragments"),
    ALL3(ifHCInUcastPkts, true, "rx_ucast_packets"),
    ALL3(ifHCInMulticastPkts, true, "rx_mcast_packets"),
    ALL3(ifHCInBroadcastPkts, true, "rx_bcast_packets"),
    ROW(xonPauseFramesReceived, true, N1("rx_xon_pause_rcvd"), N1("rx_xon_frames"), NONE),
    ROW(xoffPauseFramesReceived, true, N1("rx_xoff_pause_rcvd"), N1("rx_xoff_frames"), N1("rx_pause_frames")),
    ROW(macControlFramesReceived, true, N1("rx_mac_ctrl_rcvd"), N1("rx_mac_ctrl_frames"), N1("rx_mac_ctrl_frames")),
    ROW(xoffStateEntered, true, N1("rx_xoff_entered"), NONE, NONE),
    ALL3(etherStatsJabbers, true, "rx_jabbers"),
    ALL3(etherStatsUndersizePkts, true, "rx_undersize_packets"),
    ROW(inRangeLengthError, true, N1("rx_in_length_errors"), NONE, NONE),
    ROW(outRangeLengthError, true, N1("rx_out_length_errors"), NONE, NONE),
    ROW(etherStatsPkts64Octets, true, N1("rx_64_or_less_octet_packets"), N1("rx_64_byte_packets"), NONE),
    ROW(etherStatsPkts65Octetsto127Octets, true, N1("rx_65_to_127_octet_packets"), N1("rx_65_to_127_byte_packets"),
        NONE),
    ROW(etherStatsPkts128Octetsto255Octets, true, N1("rx_128_to_255_octet_packets"),
        N1("rx_128_to_255_byte_packets"), NONE),
    ROW(etherStatsPkts256Octetsto511Octets, true, N1("rx_256_to_511_octet_packets"),
        N1("rx_256_to_511_byte_packets"), NONE),
    ROW(etherStatsPkts512Octetsto1023Octets, true, N1("rx_512_to_1023_octet_packets"),
        N1("rx_512_to_1023_byte_packets"), NONE),
    ROW(etherStatsPkts1024Octetsto1522Octets, true, N1("rx_1024_to_1522_octet_packets"),
        N1("rx_1024_to_1522_byte_packets"), NONE),
    ROW(etherStatsPkts1523Octetsto2047Octets, true, N1("rx_1523_to_2047_octet_packets"), NONE, NONE),
    ROW(etherStatsPkts2048Octetsto4095Octets, true, N1("rx_2048_to_4095_octet_packets"), NONE, NONE),
    ROW(etherStatsPkts4096Octetsto8191Octets, true, N1("rx_4096_to_8191_octet_packets"), NONE, NONE),
    ROW(etherStatsPkts8192Octetsto9022Octets, true, N1("rx_8192_to_9022_octet_packets"), NONE, NONE),
    ROW(etherStatsCollisions, true, N1("tx_collisions"), NONE, NONE),
    ROW(outXonSent, true, N1("tx_xon_sent"), N1("tx_xon_frames"), NONE),
    ROW(outXoffSent, true, N1("tx_xoff_sent"), N1("tx_xoff_frames"), N1("tx_pause_frames")),
    ROW(flowControlDone, true, N1("tx_flow_control"), NONE, NONE),
    ROW(dot3Collided2Times, true, N1("tx_collide_2times"), NONE, NONE),
    ROW(dot3Collided3Times, true, N1("tx_collide_3times"), NONE, NONE),
    ROW(dot3Collided4Times, true, N1("tx_collide_4times"), NONE, NONE),
    ROW(dot3Collided5Times, true, N1("tx_collide_5times"), NONE, NONE),
    ROW(dot3Collided6Times, true, N1("tx_collide_6times"), NONE, NONE),
    ROW(dot3Collided7Times, true, N1("tx_collide_7times"), NONE, NONE),
    ROW(dot3Collided8Times, true, N1("tx_collide_8times"), NONE, NONE),
    ROW(dot3Collided9Times, true, N1("tx_collide_9times"), NONE, NONE),
    ROW(dot3Collided10Times, true, N1("tx_collide_10times"), NONE, NONE),
    ROW(dot3Collided11Times, true, N1("tx_collide_11times"), NONE, NONE),
    ROW(dot3Collided12Times, true, N1("tx_collide_12times"), NONE, NONE),
    ROW(dot3Collided13Times, true, N1("tx_collide_13times"), NONE, NONE),
    ROW(dot3Collided14Times, true, N1("tx_collide_14times"), NONE, NONE),
    ROW(dot3Collided15Times, true, N1("tx_collide_15times"), NONE, NONE),
    ALL3(ifHCOutUcastPkts, true, "tx_ucast_packets"),
    ALL3(ifHCOutMulticastPkts, true, "tx_mcast_packets"),
    ALL3(ifHCOutBroadcastPkts, true, "tx_bcast_packets"),
    ROW(ifOutDiscards, true, N1("tx_discards"), NONE, NONE),
    ROW(ifOutErrors, true, N1("tx_errors"), NONE, NONE),
    ALL3(ifInDiscards, true, "rx_discards"),
    ROW(ifInErrors, true, N1("rx_errors"), NONE, NONE),
    ROW(nicDmaWriteQueueFull, true, N1("dma_writeq_full"), NONE, NONE),
    ROW(nicDmaWriteHighPriQueueFull, true, N1("dma_write_prioq_full"), NONE, NONE),
    ROW(nicNoMoreRxBDs, true, N1("rxbds_empty"), NONE, NONE),
    ROW(nicRecvThresholdHit, true, N1("rx_threshold_hit"), NONE, NONE),
    ROW(nicDmaReadQueueFull, true, N1("dma_readq_full"), NONE, NONE),
    ROW(nicDmaReadHighPriQueueFull, true, N1("dma_read_prioq_full"), NONE, NONE),
    ROW(nicSendDataCompQueueFull, true, N1("tx_comp_queue_full"), NONE, NONE),
    ROW(nicRingSetSendProdIndex, true, N1("ring_set_send_prod_index"), NONE, NONE),
    ROW(nicRingStatusUpdate, true, N1("ring_status_update"), NONE, NONE),
    ROW(nicInterrupts, true, N1("nic_irqs"), NONE, NONE),
    ROW(nicAvoidedInterrupts, true, N1("nic_avoided_irqs"), NONE, NONE),
    ROW(nicSendThresholdHit, true, N1("nic_tx_threshold_hit"), NONE, NONE),
};

#undef N1
#undef N2
#undef NONE
#undef ROW
#undef ALL3

// Compares whole names, so "vrn2" does not also catch "vrn2x". The result indexes the name columns
// of kBaseRows; -1 must be caught before that.
int driverOf(const ADAPTER_INFO *p) {
  const char *d = reinterpret_cast<const char *>(p->driver_name);
  if (strcmp(d, "hrx3") == 0) return kHrx3;
  if (strcmp(d, "vrn2") == 0) return kVrn2;
  if (strcmp(d, "vrn2x") == 0) return kVrn2x;
  return -1;
}

// ---- V3 and 64-bit tables: column 0 for nic_type 2, column 1 for nic_types 4 and 5 ----

template <typename Rec>
struct CounterRow {
  // Like BaseRow, but with the record type as a parameter, so that the V3 and 64-bit records can
  // share the row lists below. A null name means that the column has no such counter.
  U64 Rec::*field;
  int bit;  // bit of SupportedStatistics (V3 records)
  const char *names[2];
};

using GenV3 = CounterRow<ZV_GENERAL_STATISTICS_EX>;
using EthV3 = CounterRow<ZV_ETHERNET_STATISTICS_EX>;
using Gen64 = CounterRow<ZV_GENERAL_STATISTICS64>;
using Eth64 = CounterRow<ZV_ETHERNET_STATISTICS64>;

// Takes the record type as its argument and needs the same field names in both general records.
// The bit numbers matter only to fillV3(); fill64() ignores them.
#define FRAME_ROWS(R)                                                                                  \
  {&R::directed_frames_xmit, 6, {"tx_ucast_packets", "tx_ucast_packets"}},                            \
      {&R::multicast_frames_xmit, 8, {"tx_mcast_packets", "tx_mcast_packets"}},                       \
      {&R::broadcast_frames_xmit, 10, {"tx_bcast_packets", "tx_bcast_packets"}},                      \
      {&R::directed_frames_rcv, 12, {"rx_ucast_packets", "rx_ucast_packets"}},                        \
      {&R::multicast_frames_rcv, 14, {"rx_mcast_packets", "rx_mcast_packets"}},                       \
      {&R::broadcast_frames_rcv, 16, {"rx_bcast_packets", "rx_bcast_packets"}},                       \
      {&R::rcv_crc_error, 17, {"rx_crc_errors", "rx_crc_errors"}}
// The ethernet counterpart. Its bits start again at 0 because each record has a
// SupportedStatistics word of its own.
#define ETH_ROWS(R)                                                                                    \
  {&R::rcv_error_alignment, 0, {"rx_align_errors", "rx_align_errors"}},                               \
      {&R::xmit_one_collision, 1, {"tx_single_collisions", "tx_single_collisions"}},                  \
      {&R::xmit_more_collisions, 2, {"tx_mult_collisions", "tx_multi_collisions"}},                   \
      {&R::xmit_deferred, 3, {"tx_deferred", "tx_deferred"}},                                         \
      {&R::xmit_max_collisions, 4, {"tx_excessive_collisions", "tx_excess_collisions"}},              \
      {&R::xmit_times_crs_lost, 8, {"tx_carrier_sense_errors", "tx_carrier_errors"}},                 \
      {&R::xmit_late_collisions, 9, {"tx_late_collisions", "tx_late_collisions"}}

// Error and byte totals have a name in only one of the two columns. For the other column the row
// is skipped and its bit stays clear, which tells the caller that the field holds no reading.
const GenV3 kGenV3[] = {
    {&ZV_GENERAL_STATISTICS_EX::xmit_error, 2, {"tx_errors", nullptr}},
    {&ZV_GENERAL_STATISTICS_EX::rcv_error, 3, {"rx_errors", nullptr}},
    FRAME_ROWS(ZV_GENERAL_STATISTICS_EX),
    {&ZV_GENERAL_STATISTICS_EX::rcv_discards, 19, {"rx_discards", "rx_discards"}},
    {&ZV_GENERAL_STATISTICS_EX::bytes_rcv, 20, {nullptr, "rx_bytes"}},
    {&ZV_GENERAL_STATISTICS_EX::bytes_xmit, 21, {nullptr, "tx_bytes"}},
};
// The V3 and 64-bit tables below come from the same row lists, so a name changed in a list changes
// for both record versions.
const EthV3 kEthV3[] = {ETH_ROWS(ZV_ETHERNET_STATISTICS_EX)};
const Gen64 kGen64[] = {FRAME_ROWS(ZV_GENERAL_STATISTICS64)};
const Eth64 kEth64[] = {ETH_ROWS(ZV_ETHERNET_STATISTICS64)};

#undef FRAME_ROWS
#undef ETH_ROWS

// The name column of a family: 0 Hr3, 1 the 7412 and 86531 families, -1 no table.
int columnOf(const ADAPTER_INFO *p) {
  // Goes by adapter type, whereas driverOf() goes by driver name; the two results index different
  // tables and cannot be exchanged.
  switch (p->adapter.nic_type) {
    case ZV_NIC_HR3: return 0;
    case ZV_NIC_7412:
    case ZV_NIC_86531: return 1;
    default: return -1;
  }
}

// Fills the V3 rows of one record, setting each matched counter's bit.
template <typename Rec, size_t N>
void fillV3(const EthtoolCounters &c, int col, Rec *rec, const CounterRow<Rec> (&rows)[N]) {
  // Without this test an adapter type that has no column would index the names with -1.
  if (col < 0) return;
  for (const auto &r : rows) {
    U64 v;
    // A row without a match leaves both the field and its bit alone, so the field keeps what the
    // caller had in it and only the bit shows whether it was read. A match on bit 6, for example,
    // adds 0x40.
    if (r.names[col] && c.find(r.names[col], &v)) {
      rec->*r.field = v;
      rec->SupportedStatistics |= 1ull << r.bit;
    }
  }
}

// The 64-bit rows: a matched value goes only into a counter that is still 0.
template <typename Rec, size_t N>
void fill64(const EthtoolCounters &c, int col, Rec *rec, const CounterRow<Rec> (&rows)[N]) {
  if (col < 0) return;
  for (const auto &r : rows) {
    U64 v;
    // Checks the name first, then the target, and searches the driver's list last. A record handed
    // in with values already in it keeps them, so a caller who wants fresh figures must pass
    // zeroed counters.
    if (r.names[col] && rec->*r.field == 0 && c.find(r.names[col], &v)) rec->*r.field = v;
  }
}

// Cannot tell an unread counter from one that was read as 0, so it belongs only on counters that
// the current route did not deliver.
void setIfZero(U64 &counter) {
  if (counter == 0) counter = kAllOnes;
}

// Plain front lookup on the physical list, then the virtual list.
ADAPTER_INFO *lookupPhyVir(const char *front, U32 handle, ZV_STATUS *st) {
  return zv_front_lookup(front, handle, ZV_LIST_PHY | ZV_LIST_VIR, nullptr, st);
}

// Clears the record before the native read, so that anything the reader does not fill is 0 and not
// stack content.
ZV_STATUS nativeStats(ADAPTER_INFO *p, zvmapi_statistics_t *stats) {
  memset(stats, 0, sizeof *stats);
  return zv_native_get_stats(svc(p), stats);
}

// The extended read of a 867xx function, versions 3 to 7.
ZV_STATUS extended867xx(ADAPTER_INFO *rec, ZV_ORBN_STATISTICS_EX *p, U64 version) {
  // The status of this basic read is the result of the whole function. The later blocks run even
  // if it failed, and their own failures are only traced.
  ZV_STATUS st = Get867XXAdditionalStats(rec, p);
  if (st == 0)
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetORBNNicStatisticsEx() Get867XXAdditionalStats() return ZVMAPI_OK\r\n");
  else
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicStatisticsEx() Get867XXAdditionalStats() return %lu\r\n",
           (unsigned long)st);
  // Each version adds a block to the one before: 3 stops after the basic counters, 4 adds the
  // error correction figures, 5 the link data, and 6 and 7 the RDMA counters.
  if (version == 3) return st;
  U32 mode = 0, corrected = 0, uncorrected = 0;
  // On failure the three fields are left as the caller passed them; unlike the link counters below
  // they get no "not provided" marker.
  if (get_fec_data(rec, &mode, &corrected, &uncorrected) == 0) {
    p->FecMode = mode;
    p->FecCoreErrCnt = corrected;
    p->FecUnCoreErrCnt = uncorrected;
  } else {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicStatisticsEx() get_fec_data() failed\r\n");
  }
  if (version == 4) return st;
  // TxPre2Fir is written only for version 7 together with this adapter flag; in all other cases
  // the field is not touched.
  const bool pre2 = version == 7 && (rec->flags & ZVMAPI_ZVM867XX_KITEPDEVICE);
  // The 19 link counters are "not provided" unless the dump says otherwise.
  U64 *linkFirst[] = {&p->ChipMode, &p->MfwLinkState, &p->PcsLink, &p->MacFault, &p->RxSignalDetect,
                      &p->LinkSpeed, &p->Module, &p->FlowControl, &p->Autoneg, &p->AnLpAdvSpeeds,
                      &p->AnLpAdvFlowControl, &p->TxPreFir, &p->TxMainFir, &p->TxPostFir, &p->RxDfe,
                      &p->LinkChangeCount, &p->LfaCount, &p->LfaState, &p->MfwRawLinkState};
  // The marking has to come before the dump is read. If get_link_data() fails, all of them keep
  // the marker. If it succeeds, PcsLink, TxPreFir, TxMainFir, TxPostFir and RxDfe still keep it,
  // as they are not copied from the dump.
  for (U64 *c : linkFirst) *c = kAllOnes;
  if (pre2) p->TxPre2Fir = kAllOnes;
  link_dump_data dump;
  memset(&dump, 0, sizeof dump);
  if (get_link_data(rec, &dump) == 0) {
    p->ChipMode = dump.chip_mode;
    p->MfwLinkState = dump.mfw_link_state;
    p->MacFault = dump.mac_fault;
    p->RxSignalDetect = dump.rx_signal_detect;
    p->LinkSpeed = dump.link_speed;
    p->Module = dump.module;
    p->FlowControl = dump.flow_control;
    p->Autoneg = dump.autoneg;
    p->AnLpAdvSpeeds = dump.an_lp_adv_speeds;
    p->AnLpAdvFlowControl = dump.an_lp_adv_flow_control;
    p->LinkChangeCount = dump.link_change_count;
    p->LfaCount = dump.lfa_count;
    p->LfaState = dump.lfa_state;
    p->MfwRawLinkState = dump.mfw_raw_link_status;
    if (pre2) p->TxPre2Fir = dump.tx_pre2_fir;
  } else {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicStatisticsEx() get_link_data() failed\r\n");
  }
  if (version == 5) return st;
  // Get867XXRDMAStats() writes nothing when it fails, so the RDMA fields then keep the caller's
  // values while the basic status is still returned.
  if (Get867XXRDMAStats(rec, p) != 0)
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicStatisticsEx() Get867XXRDMAStats() failed\r\n");
  return st;
}

// A counter name that passes unchanged as one word of the command line.
bool counterName(const char *s) {
  // The name is placed in a shell command line, so only lower-case letters, digits and underscores
  // pass: "digest_err" is accepted, while "DIGEST_ERR", "a b", an empty string and null are
  // refused. Admitting more characters would let a name change the command.
  if (!s || !*s) return false;
  for (; *s; ++s)
    if (!((*s >= 'a' && *s <= 'z') || (*s >= '0' && *s <= '9') || *s == '_')) return false;
  return true;
}

}  // namespace

extern "C" {

// Returns 0 only if the driver could not be read, and then leaves the record untouched. The caller
// sets pStats->version beforehand, as it decides how many rows are filled.
U32 EthtoolGetStats(ADAPTER_INFO *pAdapter, ZV_ORBN_STATISTICS *pStats) {
  EthtoolCounters c;
  if (!c.read(pAdapter, "EthtoolGetStats")) return 0;
  // The totals use names that do not depend on the driver table, so they are set before the driver
  // is looked up.
  pStats->TotalPacketsReceived = c.sum("rx_ucast_packets", "rx_mcast_packets", "rx_bcast_packets");
  pStats->TotalPacketsTransmitted = c.sum("tx_ucast_packets", "tx_mcast_packets", "tx_bcast_packets");
  int d = driverOf(pAdapter);
  // An unknown driver still counts as success, with just the two totals filled.
  if (d < 0) return 1;
  const bool v2 = pStats->version == 2;
  for (const BaseRow &r : kBaseRows) {
    if (r.version2 && !v2) continue;
    U64 v;
    // Fields with no name for this driver, or whose name the driver does not report, keep the
    // value the caller passed in.
    if (r.names[d][0] && c.find(r.names[d], &v)) pStats->*r.field = v;
  }
  return 1;
}

// Either record may be null and is then skipped, which lets ZVmapiGetNicStatisticsV3() ask for one
// at a time. Each call makes a full new read of the driver. Returns 0, with both records
// untouched, if that read fails.
U32 EthtoolGetNicStatisticsV3(ADAPTER_INFO *pAdapter, ZV_GENERAL_STATISTICS_EX *pGen,
                              ZV_ETHERNET_STATISTICS_EX *pEth) {
  EthtoolCounters c;
  if (!c.read(pAdapter, "EthtoolGetNicStatisticsV3")) return 0;
  const int col = columnOf(pAdapter);
  if (pGen) {
    // Cleared first because fillV3() only adds bits; a bit left from an earlier call would
    // otherwise claim a counter that was not read this time.
    pGen->SupportedStatistics = 0;
    fillV3(c, col, pGen, kGenV3);
    // The totals are sums over the three cast types, so they must follow the fill. With 5
    // directed, 2 multicast and 1 broadcast frame, xmit_ok becomes 8.
    pGen->xmit_ok = pGen->directed_frames_xmit + pGen->multicast_frames_xmit + pGen->broadcast_frames_xmit;
    pGen->rcv_ok = pGen->directed_frames_rcv + pGen->multicast_frames_rcv + pGen->broadcast_frames_rcv;
    // No row of the general table uses bits 0 and 1, so they are added here.
    pGen->SupportedStatistics |= 0x3;
  }
  if (pEth) {
    pEth->SupportedStatistics = 0;
    fillV3(c, col, pEth, kEthV3);
  }
  return 1;
}

// Needs both records, unlike the V3 reader. It returns 0 after a failed read, but the records are
// usable even then, because their zero counters have been marked as not provided.
U32 EthtoolGetNicStatistics64(ADAPTER_INFO *pAdapter, ZV_GENERAL_STATISTICS64 *pGen,
                              ZV_ETHERNET_STATISTICS64 *pEth) {
  EthtoolCounters c;
  if (!c.read(pAdapter, "EthtoolGetNicStatistics64")) {
    SetNicStatatistics64(pGen, pEth, 1);
    return 0;
  }
  const int col = columnOf(pAdapter);
  fill64(c, col, pGen, kGen64);
  fill64(c, col, pEth, kEth64);
  // Summed only if the caller's total is still 0, the same rule that fill64() applies to single
  // counters.
  if (pGen->xmit_ok == 0)
    pGen->xmit_ok = pGen->directed_frames_xmit + pGen->multicast_frames_xmit + pGen->broadcast_frames_xmit;
  if (pGen->rcv_ok == 0)
    pGen->rcv_ok = pGen->directed_frames_rcv + pGen->multicast_frames_rcv + pGen->broadcast_frames_rcv;
  // Must stay last: the marker is not 0, so setting it before the fills would block them, and
  // setting it before the sums could add it into a total.
  SetNicStatatistics64(pGen, pEth, 0);
  return 1;
}

void SetNicStatatistics64(ZV_GENERAL_STATISTICS64 *g, ZV_ETHERNET_STATISTICS64 *e, BOOL bSetAll) {
  // This first group has no rows in the 64-bit tables, so the ethtool route never delivers these
  // counters and they are marked on success too.
  for (U64 *c : {&g->xmit_error, &g->rcv_error, &g->rcv_no_buffer, &g->transimit_queue_length,
                 &g->directed_bytes_xmit, &g->multicast_bytes_xmit, &g->broadcast_bytes_xmit,
                 &g->directed_bytes_rcv, &g->multicast_bytes_rcv, &g->broadcast_bytes_rcv, &e->rcv_overrun,
                 &e->xmit_underrun, &e->xmit_heartbeat_failure})
    setIfZero(*c);
  // After a successful read the remaining counters are left alone, because a 0 there may be a true
  // count. Only a failed read marks them as well.
  if (!bSetAll) return;
  for (U64 *c : {&g->xmit_ok, &g->rcv_ok, &g->directed_frames_xmit, &g->multicast_frames_xmit,
                 &g->broadcast_frames_xmit, &g->directed_frames_rcv, &g->multicast_frames_rcv,
                 &g->broadcast_frames_rcv, &g->rcv_crc_error})
    setIfZero(*c);
  // Runs over the same table that fill64() uses, so a row added to the ethernet list is marked
  // here without further change.
  for (const Eth64 &r : kEth64) setIfZero(e->*r.field);
}

// Replaces the ethtool route for adapters read over the native channel. If the native read fails,
// its status is returned before the caller's record is touched. Only the fields assigned here
// change on success.
ZV_STATUS Get86531vbre3Stats(ADAPTER_INFO *pAdapter, ZV_ORBN_STATISTICS_EX *pStats) {
  zvmapi_statistics_t s;
  ZV_STATUS st = nativeStats(pAdapter, &s);
  if (st != 0) return st;
  const zv_native_stats_head_t &h = s.head;
  ZV_ORBN_STATISTICS &b = pStats->orbn_statistics;
  b.TotalPacketsReceived = h.rxPkts;
  b.TotalPacketsTransmitted = h.txPkts;
  b.ifInOctets = h.rxBytes;
  b.ifOutOctets = h.txBytes;
  b.dot3StatsFCSErrors = h.rxCRCErrors;
  b.dot3StatsAlignmentErrors = h.rxFrameAlignErrors;
  b.dot3StatsInternalMacReceiveErrors = h.rxErrors;
  b.dot3StatsInternalMacTransmitErrors = h.txErrors;
  b.dot3StatsCarrierSenseErrors = h.txCarrierErrors;
  b.dot3StatsExcessiveCollisions = h.txAbortedErrors;
  b.dot3StatsFrameTooLongs = h.rxLengthErrors;
  b.dot3StatsLateCollisions = h.collisions;
  // Packet counts: the native record has no byte counts per cast type.
  pStats->RxMcastBytes = h.rxMulticastPkts;
  pStats->RxBcastBytes = h.rxBroadcastPkts;
  pStats->TxMcastBytes = h.txMulticastPkts;
  pStats->TxBcastBytes = h.txBroadcastPkts;
  return 0;
}

// The 867xx adapters deliver their basic counters in the same native record, so the 86531 reader
// serves both.
ZV_STATUS Get867XXAdditionalStats(ADAPTER_INFO *pAdapter, ZV_ORBN_STATISTICS_EX *pStats) {
  return Get86531vbre3Stats(pAdapter, pStats);
}

// The 64-bit form of the native read. It assigns directly, so it overwrites values already in the
// records, where the ethtool route would keep them. Fields not assigned here stay as the caller
// passed them and get no marker.
ZV_STATUS Get86531vbre3Stats64Ex(ADAPTER_INFO *pAdapter, ZV_GENERAL_STATISTICS64 *g, ZV_ETHERNET_STATISTICS64 *e) {
  zvmapi_statistics_t s;
  ZV_STATUS st = nativeStats(pAdapter, &s);
  if (st != 0) return st;
  const zv_native_stats_head_t &h = s.head;
  g->rcv_ok = h.rxPkts;
  g->xmit_ok = h.txPkts;
  g->directed_frames_xmit = h.txPkts;
  g->rcv_crc_error = h.rxCRCErrors;
  g->multicast_frames_rcv = h.rxMulticastPkts;
  g->broadcast_frames_rcv = h.rxBroadcastPkts;
  g->multicast_frames_xmit = h.txMulticastPkts;
  g->broadcast_frames_xmit = h.txBroadcastPkts;
  g->directed_bytes_xmit = h.txBytes;
  g->directed_bytes_rcv = h.rxBytes;
  e->rcv_error_alignment = h.rxFrameAlignErrors;
  e->xmit_times_crs_lost = h.txCarrierErrors;
  e->xmit_deferred = h.txAbortedErrors;
  e->xmit_heartbeat_failure = h.txHeartbeatErrors;
  e->xmit_late_collisions = h.collisions;
  return 0;
}

ZV_STATUS Get867XXRDMAStats(ADAPTER_INFO *pAdapter, ZV_ORBN_STATISTICS_EX *p) {
  zvmapi_rdma_statistics_t r;
  // Cleared so that a counter the native reader leaves out is copied as 0.
  memset(&r, 0, sizeof r);
  ZV_STATUS st = zv_native_get_rdma_stats(svc(pAdapter), &r);
  // All or nothing: the caller's fields are written only after a successful read.
  if (st != 0) return st;
  p->rdma_sent_bytes = r.sent_bytes;
  p->rdma_sent_pkts = r.sent_pkts;
  p->rdma_rcv_bytes = r.rcv_bytes;
  p->rdma_rcv_pkts = r.rcv_pkts;
  p->rdma_icrc_errors = r.icrc_errors;
  p->rdma_retransmit_events = r.retransmit_events;
  p->rdma_silent_drops = r.silent_drops;
  p->rdma_rnr_nacks_sent = r.rnr_nacks_sent;
  p->rdma_implied_nak_seq_err = r.implied_nak_seq_err;
  p->rdma_duplicate_request = r.duplicate_request;
  p->rdma_local_ack_timeout_err = r.local_ack_timeout_err;
  p->rdma_out_of_sequence = r.out_of_sequence;
  p->rdma_packet_seq_err = r.packet_seq_err;
  p->rdma_rnr_nak_retry_err = r.rnr_nak_retry_err;
  p->rdma_req_cqe_error = r.req_cqe_error;
  p->rdma_req_remote_access_errors = r.req_remote_access_errors;
  p->rdma_req_remote_invalid_request = r.req_remote_invalid_request;
  p->rdma_resp_cqe_error = r.resp_cqe_error;
  p->rdma_resp_local_length_error = r.resp_local_length_error;
  p->rdma_resp_remote_access_errors = r.resp_remote_access_errors;
  p->rdma_ecn_pkt_rcv = r.ecn_pkt_rcv;
  p->rdma_cnp_pkt_rcv = r.cnp_pkt_rcv;
  p->rdma_cnp_pkt_sent = r.cnp_pkt_sent;
  p->rdma_cnp_pkt_reject = r.cnp_pkt_reject;
  p->rdma_iwarp_tx_fast_rxmit_cnt = r.iwarp_tx_fast_rxmit_cnt;
  p->rdma_iwarp_tx_slow_start_cnt = r.iwarp_tx_slow_start_cnt;
  p->rdma_unalign_rx_comp = r.unalign_rx_comp;
  return 0;
}

// Serves physical adapters through the ethtool route only. The record's version is not checked: 2
// brings the full set of rows, anything else the base rows.
ZV_STATUS ZVmapiGetORBNNicStatistics(U32 handle, ZV_ORBN_STATISTICS *pOrbnStatistics) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiGetORBNNicStatistics()");
  ZV_STATUS st;
  ADAPTER_INFO *rec = zv_front_lookup("ZVmapiGetORBNNicStatistics", handle, ZV_LIST_PHY, nullptr, &st);
  if (!rec) return st;
  // Checked after the lookup, so a bad handle is reported ahead of a null record.
  if (!pOrbnStatistics) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicStatistics() return ZVMAPI_INVALID_PARAMETER");
    return ZVMAPI_INVALID_PARAMETER;
  }
  if (rec->flags & ZVMAPI_MINIPORT_NOT_INSTALLED) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicStatistics(): miniport driver is not installed\r\n");
    return ZVMAPI_DRIVER_NOT_INSTALLED;
  }
  if (!IsNicSupported(rec)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicStatistics() return ZVMAPI_NOT_SUPPORTED_DRV");
    return ZVMAPI_NOT_SUPPORTED_DRV;
  }
  // Any failure to read the driver, including a device that could not be opened, is reported as an
  // unsupported adapter; the trace holds the actual reason.
  if (!EthtoolGetStats(rec, pOrbnStatistics)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicStatistics() EthtoolGetStats() failed");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetORBNNicStatistics() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

// Picks the route from adapter type, native interface and record version. The null test comes
// first because the version is read from the record itself.
ZV_STATUS ZVmapiGetORBNNicStatisticsEx(U32 handle, ZV_ORBN_STATISTICS_EX *p) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiGetORBNNicStatisticsEx()");
  if (!p) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicStatisticsEx() return ZVMAPI_INVALID_PARAMETER");
    return ZVMAPI_INVALID_PARAMETER;
  }
  ZV_STATUS st;
  ADAPTER_INFO *rec = zv_front_lookup("ZVmapiGetORBNNicStatisticsEx", handle, ZV_LIST_PHY, nullptr, &st);
  if (!rec) return st;
  if (rec->flags & ZVMAPI_MINIPORT_NOT_INSTALLED) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicStatisticsEx(): miniport driver is not installed\r\n");
    return ZVMAPI_DRIVER_NOT_INSTALLED;
  }
  const U32 nic = rec->adapter.nic_type;
  // The adapter type is tested before the version, so an unserved adapter gets
  // ZVMAPI_NOT_SUPPORTED_NIC whatever version the record carries. An Hr3 adapter is served unless
  // Is3925() holds for it.
  const bool served = nic == ZV_NIC_7412 || nic == ZV_NIC_86531 || nic == ZV_NIC_867XX ||
                      (nic == ZV_NIC_HR3 && !Is3925(rec));
  if (!served) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicStatisticsEx() not supported NIC card");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  const U64 version = p->version;
  if (version < 1 || version > 7) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicStatisticsEx() unsupported ZV_ORBN_STATISTICS_EX version %u\r\n",
           (unsigned)version);
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  // An 867xx adapter always takes the native channel, an 86531 one only when its native interface
  // is ZV_NATIVE_B3; the other served adapters use ethtool.
  const bool native = nic == ZV_NIC_867XX || (nic == ZV_NIC_86531 && rec->native_interface == ZV_NATIVE_B3);
  if (native && version <= 2) return ZVMAPI_OK;
  // Only versions 3 to 7 arrive here, which extended867xx() relies on when it compares single
  // version numbers.
  if (native && nic == ZV_NIC_867XX) return extended867xx(rec, p, version);
  if (native) return Get86531vbre3Stats(rec, p);
  // Overwrites the version of the embedded record so that EthtoolGetStats() also fills the version
  // 2 rows, whichever outer version from 1 to 7 was asked for.
  p->orbn_statistics.version = 2;
  // Goes through the public front, so the handle is looked up again and that front's own checks
  // apply as well.
  st = ZVmapiGetORBNNicStatistics(handle, &p->orbn_statistics);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetORBNNicStatisticsEx() return %lu\r\n", (unsigned long)st);
    return st;
  }
  // The ethtool tables have no source for this counter, so it is marked as not provided.
  p->TxLargeSendFrames = kAllOnes;
  return ZVMAPI_OK;
}

// Fills both V3 records, each of which must say version 1. Physical and virtual adapters are
// accepted.
ZV_STATUS ZVmapiGetNicStatisticsV3(U32 handle, ZV_GENERAL_STATISTICS_EX *pGen, ZV_ETHERNET_STATISTICS_EX *pEth) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiGetNicStatisticsV3()");
  if (!pGen || !pEth) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetNicStatisticsV3() return ZVMAPI_INVALID_PARAMETER");
    return ZVMAPI_INVALID_PARAMETER;
  }
  ZV_STATUS st;
  ADAPTER_INFO *rec = lookupPhyVir("ZVmapiGetNicStatisticsV3", handle, &st);
  if (!rec) return st;
  // The general record first, then the ethernet one, each checked and read on its own.
  const struct {
    U32 version;
    const char *name;
    ZV_GENERAL_STATISTICS_EX *gen;
    ZV_ETHERNET_STATISTICS_EX *eth;
  } parts[] = {{pGen->version, "ZV_GENERAL_STATISTICS_EX", pGen, nullptr},
               {pEth->version, "ZV_ETHERNET_STATISTICS_EX", nullptr, pEth}};
  // The parts are handled strictly in turn: with a valid general record and an ethernet record of
  // version 2, the general one is already filled when ZVMAPI_UNSUPPORTED_VERSION is returned. As
  // each part reads the driver anew, the two records show slightly different moments.
  for (const auto &part : parts) {
    if (part.version != 1) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetNicStatisticsV3() unsupported %s version %u", part.name, part.version);
      return ZVMAPI_UNSUPPORTED_VERSION;
    }
    if (!EthtoolGetNicStatisticsV3(rec, part.gen, part.eth)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetNicStatisticsV3() EthtoolGetNicStatisticsV3() failed");
      return ZVMAPI_NOT_SUPPORTED_NIC;
    }
  }
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetNicStatisticsV3() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

// Takes the native route for an 86531 adapter with the ZV_NATIVE_B3 interface and the ethtool
// route for the rest. The routes differ on failure: the native status is passed on, while a failed
// ethtool read is only traced.
ZV_STATUS ZVmapiGetNicStatistics64Ex(U32 handle, ZV_GENERAL_STATISTICS64 *pGen, ZV_ETHERNET_STATISTICS64 *pEth) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiGetNicStatistics64Ex()");
  if (!pGen || !pEth) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetNicStatistics64Ex() return ZVMAPI_INVALID_PARAMETER");
    return ZVMAPI_INVALID_PARAMETER;
  }
  ZV_STATUS st;
  ADAPTER_INFO *rec = lookupPhyVir("ZVmapiGetNicStatistics64Ex", handle, &st);
  if (!rec) return st;
  if (rec->adapter.nic_type == ZV_NIC_86531 && rec->native_interface == ZV_NATIVE_B3) {
    st = Get86531vbre3Stats64Ex(rec, pGen, pEth);
    if (st != 0) LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetNicStatistics64Ex() Get86531vbre3Stats64Ex() return %lu",
                        (unsigned long)st);
    return st;
  }
  // Still answers ZVMAPI_OK after a failure, because EthtoolGetNicStatistics64() has by then
  // marked the zero counters, and the caller can see from the marker that they were not read.
  if (!EthtoolGetNicStatistics64(rec, pGen, pEth))
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetNicStatistics64Ex() EthtoolGetNicStatistics64() failed");
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetNicStatistics64Ex() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

// Runs iscsiadm for one session and filters its statistics with grep. The counter name is checked
// before the command is built, and *pVal is written only on success. A command that fails is
// reported with the same status as a bad argument.
ZV_STATUS GetLnxSessionStats(U64 *pSessionID, const char *statName, U64 *pVal) {
  if (!pSessionID || !pVal || !counterName(statName)) return ZVMAPI_INVALID_PARAMETER;
  char cmd[256];
  snprintf(cmd, sizeof cmd, "iscsiadm -m session -r %llu -s | grep -i %s 2>&1", (unsigned long long)*pSessionID,
           statName);
  char result[1024];
  // The buffer is cleared and one byte less than its size is offered to the command, so the last
  // byte stays 0 and the text remains terminated however long the output is.
  memset(result, 0, sizeof result);
  if (ExecCmdStr(cmd, result, sizeof result - 1) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetLnxSessionStats() Failed to execute the cmd: %s\r\n", cmd);
    return ZVMAPI_INVALID_PARAMETER;
  }
  if (strncmp(result, "iscsiadm:", 9) == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetLnxSessionStats() %s\r\n", result);
    return ZVMAPI_INVALID_PARAMETER;
  }
  *pVal = static_cast<U64>(strtoll(result, nullptr, 10));
  return ZVMAPI_OK;
}

// Runs one command per counter and session, so two sessions take 12 commands. The first failure
// ends the whole call: counters already read stay in place and later sessions are not reached. The
// entries must not be null; ZVmapiGetISCSISessionStatistics() checks that beforehand.
ZV_STATUS GetISCSISessionStatistics(ZV_ISCSI_SESSION_STATS **ppStats, U32 uStatsLen) {
  // Pairs the name searched for in the iscsiadm output with the field it fills. Names must stay
  // within what counterName() accepts, or the call fails with ZVMAPI_INVALID_PARAMETER.
  static const struct {
    const char *name;
    U64 ZV_ISCSI_SESSION_STATS::*field;
  } kCounters[] = {{"txdata_octets", &ZV_ISCSI_SESSION_STATS::BytesSent},
                   {"rxdata_octets", &ZV_ISCSI_SESSION_STATS::BytesReceived},
                   {"scsicmd_pdus", &ZV_ISCSI_SESSION_STATS::PDUCommandsSent},
                   {"scsirsp_pdus", &ZV_ISCSI_SESSION_STATS::PDUResponsesReceived},
                   {"digest_err", &ZV_ISCSI_SESSION_STATS::DigestErrors},
                   {"timeout_err", &ZV_ISCSI_SESSION_STATS::ConnectionTimeoutErrors}};
  for (U32 i = 0; i < uStatsLen; ++i) {
    ZV_ISCSI_SESSION_STATS *s = ppStats[i];
    for (const auto &c : kCounters) {
      ZV_STATUS st = GetLnxSessionStats(&s->SessionId, c.name, &(s->*c.field));
      if (st != ZVMAPI_OK) return st;
    }
    // There is no counter name for format errors in the table, so the field is marked once the
    // others have been read.
    s->FormatErrors = kAllOnes;
  }
  return ZVMAPI_OK;
}

// Prepares all entries first and reads afterwards, so a null entry anywhere in the array ends the
// call before any command is run.
ZV_STATUS ZVmapiGetISCSISessionStatistics(ZV_ISCSI_SESSION_STATS **ppStats, U32 uStatsLen) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiGetISCSISessionStatistics()");
  if (!zvLockIfStarted()) {
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetISCSISessionStatistics() return ZVMAPI_ZVMAPI_NOT_INITIALIZED");
    return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
  }
  // The lock is needed only for the started check and is released at once, so it is not held while
  // the external commands run.
  LockLeave(xmapi.global_lock);
  if (!ppStats) return ZVMAPI_INVALID_PARAMETER;
  // An empty array is not an error, but the array pointer itself has to be valid even then.
  if (uStatsLen == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetISCSISessionStatistics() no bufferprovided\r\n");
    return ZVMAPI_OK;
  }
  for (U32 i = 0; i < uStatsLen; ++i) {
    ZV_ISCSI_SESSION_STATS *s = ppStats[i];
    // Entries ahead of the null one have already been prepared and keep their changes.
    if (!s) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetISCSISessionStatistics() ppStats[%lu] == NULL\r\n", (unsigned long)i);
      return ZVMAPI_INVALID_PARAMETER;
    }
    if (s->version != 1) {
      s->return_code = ZVMAPI_UNSUPPORTED_VERSION;
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetISCSISessionStatistics() ppStats[%lu] unsupported version %u\r\n",
             (unsigned long)i, s->version);
      continue;
    }
    s->return_code = ZVMAPI_OK;
    // Flag 2 puts the all-ones value into the length. The test below excludes that value, so with
    // flags 2 and 4 both set the name buffer is not cleared with a bogus length.
    if (s->flags & 2) s->SessionNameLength = 0xFFFFFFFFu;
    if ((s->flags & 4) && s->pSessionName && s->SessionNameLength != 0 && s->SessionNameLength != 0xFFFFFFFFu)
      memset(s->pSessionName, 0, s->SessionNameLength);
    // Presets the counters to "not provided"; successful reads overwrite them, so after an early
    // failure the marker shows which ones were never reached.
    if (s->flags & 8)
      for (U64 *c : {&s->BytesSent, &s->BytesReceived, &s->PDUCommandsSent, &s->PDUResponsesReceived,
                     &s->DigestErrors, &s->ConnectionTimeoutErrors, &s->FormatErrors})
        *c = kAllOnes;
  }
  return GetISCSISessionStatistics(ppStats, uStatsLen);
}

// Gives the same answer for any arguments, null included, and does not ask whether the library has
// been started.
ZV_STATUS ZVmapiGetISCSIRuntimeStatistics(ZV_ISCSI_STATS **, U32) { return ZVMAPI_FEATURE_NOT_AVAILABLE; }

// A fixed answer as well; the caller's record is not written.
ZV_STATUS ZVmapiGetOffloadStackInfo(U32, U32, ZVMAPI_OFLD_STACK_INFO *) { return ZVMAPI_FEATURE_NOT_AVAILABLE; }

}  // extern "C"
