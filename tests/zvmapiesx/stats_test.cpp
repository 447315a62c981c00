// Statistics: the ethtool name tables per driver and record version, the extended front's
// roads per family and version, the V3 and 64-bit fronts, and the iSCSI session fronts.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "adapter_helpers.h"
#include "zv_lifecycle.h"
#include "zv_stats.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

using zvmtest::byService;

// The mark the library stores in a counter it could not supply. It must differ from kUntouched, or
// a marked counter would look like one never written.
constexpr U64 kOnes = ZV_STAT_NOT_PROVIDED;
// Eight bytes of the fill() pattern read as one counter. A field that still holds this value was
// not written, which a zeroed record could not show.
constexpr U64 kUntouched = 0x5A5A5A5A5A5A5A5Aull;

// The handle is the record's index. A missing adapter fails the test and yields 0, which the
// extended front refuses with status 4.
U32 handleOf(const std::string &name) {
  ADAPTER_INFO *a = byService(name);
  EXPECT_NE(a, nullptr) << name;
  return a ? a->index : 0;
}

// Overwrites the whole record, version included, so the version has to be set after this call.
template <typename R>
void fill(R *r) {
  memset(static_cast<void *>(r), 0x5A, sizeof *r);
}

// The simulated host is a member, so it exists before SetUp initializes the library and goes away
// only after TearDown has released it.
class Stats : public ::testing::Test {
 protected:
  zvsim::Session s;  // the built-in host
  void SetUp() override {
    ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  }
  // Loops on the count because some cases uninitialize the library themselves; then nothing is
  // left to release and the loop does not run.
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
};

// A record of a function whose device file is the one of `device`, as another family sees it.
ADAPTER_INFO *recordOn(const char *device, const char *driver, U32 nic) {
  // The driver name and family are free of what the device really is, which lets one simulated
  // device stand in for several drivers. The caller must give the record back with FreeAdapter.
  ADAPTER_INFO *a = AllocateAdapter();
  zv_copy_text(a->service_name, sizeof a->service_name, device);
  zv_copy_text(a->driver_name, sizeof a->driver_name, driver);
  a->adapter.nic_type = nic;
  return a;
}

// Each driver's names, the version-2 rows only for version 2, and other drivers' totals only.
TEST(EthtoolStats, NameTablesByDriverAndRecordVersion) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.function("0000:03:00.0")  // vmnic0, driver vrn2
      .stat("Rx_Long_Length_Errors", 7)
      .stat("RX_FRAGMENTS", 3)  // names match without regard to case
      .stat("rx_xon_frames", 4)
      .stat("rx_fragments", 99);  // the first match wins
  zvsim::Session s(h);
  struct Case {
    const char *device, *driver;
    U64 version;
    U64 inOctets, frameTooLong, fragments, inUcast;
  } cases[] = {
      {"vmnic0", "vrn2", 1, 1000, 7, kUntouched, kUntouched},
      {"vmnic0", "vrn2", 2, 1000, 7, 3, 10},
      {"vmnic2", "vrn2x", 2, 1000, kUntouched, kUntouched, 10},  // vrn2x has no long-length name
      {"vmnic18", "hrx3", 2, 1000, kUntouched, kUntouched, 10},
      {"vmnic2", "other", 2, kUntouched, kUntouched, kUntouched, kUntouched},
  };
  for (const Case &c : cases) {
    // The family is the same in every row, so the differences in the results come from the driver
    // name and the record version alone.
    ADAPTER_INFO *a = recordOn(c.device, c.driver, ZV_NIC_86531);
    ZV_ORBN_STATISTICS st;
    fill(&st);
    st.version = c.version;
    EXPECT_EQ(EthtoolGetStats(a, &st), 1u) << c.driver;
    // The totals arrive even for the driver "other", whose named counters below all stay
    // untouched.
    EXPECT_EQ(st.TotalPacketsReceived, 13u) << c.driver;
    EXPECT_EQ(st.TotalPacketsTransmitted, 24u) << c.driver;
    EXPECT_EQ(st.ifInOctets, c.inOctets) << c.driver << " v" << c.version;
    EXPECT_EQ(st.dot3StatsFrameTooLongs, c.frameTooLong) << c.driver;
    EXPECT_EQ(st.etherStatsFragments, c.fragments) << c.driver << " v" << c.version;
    EXPECT_EQ(st.ifHCInUcastPkts, c.inUcast) << c.driver << " v" << c.version;
    EXPECT_EQ(st.COSIfHCInPkts[0], kUntouched) << "never filled";
    FreeAdapter(a);
  }
  // vrn2 has the XON name, vrn2x does not
  ADAPTER_INFO *a = recordOn("vmnic0", "vrn2", ZV_NIC_7412);
  ZV_ORBN_STATISTICS st;
  fill(&st);
  st.version = 2;
  EthtoolGetStats(a, &st);
  EXPECT_EQ(st.xonPauseFramesReceived, 4u);
  FreeAdapter(a);
}

TEST(EthtoolStats, AFailedReadLeavesTheRecordOrMarksTheSixtyFourBitOne) {
  zvsim::Session s;
  s.fault("vmnic0 dev:open errno=EACCES always");
  ADAPTER_INFO *a = recordOn("vmnic0", "vrn2", ZV_NIC_7412);
  ZV_ORBN_STATISTICS st;
  fill(&st);
  // On this road a failed read returns 0 and writes nothing, so the caller's old values survive.
  EXPECT_EQ(EthtoolGetStats(a, &st), 0u);
  EXPECT_EQ(st.TotalPacketsReceived, kUntouched);
  // These records start at zero because the marking replaces only counters that are 0. The one
  // preset to 5 shows that others are kept.
  ZV_GENERAL_STATISTICS64 g{};
  ZV_ETHERNET_STATISTICS64 e{};
  g.xmit_ok = 5;
  EXPECT_EQ(EthtoolGetNicStatistics64(a, &g, &e), 0u);
  EXPECT_EQ(g.xmit_ok, 5u) << "a counter that is not 0 stays";
  for (U64 v : {g.rcv_ok, g.directed_frames_xmit, g.rcv_crc_error, g.xmit_error, g.directed_bytes_rcv,
                e.rcv_error_alignment, e.xmit_late_collisions, e.rcv_overrun})
    EXPECT_EQ(v, kOnes);
  FreeAdapter(a);
}

TEST(EthtoolStats, V3RecordsBitsAndSums) {
  zvsim::Session s;
  ADAPTER_INFO *a = recordOn("vmnic2", "vrn2x", ZV_NIC_86531);
  ZV_GENERAL_STATISTICS_EX g;
  ZV_ETHERNET_STATISTICS_EX e;
  fill(&g);
  fill(&e);
  ASSERT_EQ(EthtoolGetNicStatisticsV3(a, &g, &e), 1u);
  EXPECT_EQ(g.xmit_ok, 24u);
  EXPECT_EQ(g.rcv_ok, 13u);
  EXPECT_EQ(g.bytes_xmit, 2000u);
  EXPECT_EQ(g.rcv_error, kUntouched) << "no rx_errors name for this family";
  // xmit_ok, rcv_ok, the six frame counters, crc, discards and the two byte counters
  EXPECT_EQ(g.SupportedStatistics, 0x3ull | 0x15540ull | 0x20000ull | 0x80000ull | 0x300000ull);
  EXPECT_EQ(e.SupportedStatistics, 0u) << "the driver has no collision names";
  FreeAdapter(a);

  // A 867xx record has no name table: only the sums of the counters as they were.
  a = recordOn("vmnic2", "vrn2x", ZV_NIC_867XX);
  // The sums are made from what the caller left in the record: 1 + 2 + 3 = 6 sent and 10 + 0 + 0 =
  // 10 received. Only the two sum bits are then reported.
  ZV_GENERAL_STATISTICS_EX g2{};
  g2.directed_frames_xmit = 1, g2.multicast_frames_xmit = 2, g2.broadcast_frames_xmit = 3;
  g2.directed_frames_rcv = 10;
  ZV_ETHERNET_STATISTICS_EX e2{};
  // A preset value proves that the mask is reset to 0 and not merely left alone.
  e2.SupportedStatistics = 77;
  ASSERT_EQ(EthtoolGetNicStatisticsV3(a, &g2, &e2), 1u);
  EXPECT_EQ(g2.SupportedStatistics, 3u);
  EXPECT_EQ(g2.xmit_ok, 6u);
  EXPECT_EQ(g2.rcv_ok, 10u);
  EXPECT_EQ(e2.SupportedStatistics, 0u);
  FreeAdapter(a);
}

TEST_F(Stats, ExtendedFrontChecksInOrder) {
  // Each check below is reached only when the earlier ones pass: null record, version, handle,
  // driver, then the miniport flag. Reordering them would change the status a caller sees.
  EXPECT_EQ(ZVmapiGetORBNNicStatisticsEx(handleOf("vmnic0"), nullptr), 5u);
  ZV_ORBN_STATISTICS_EX st{};
  // 0 and 8 lie just outside the accepted versions 1 to 7, and both families refuse them alike.
  for (U64 v : {0ull, 8ull}) {
    st.version = v;
    EXPECT_EQ(ZVmapiGetORBNNicStatisticsEx(handleOf("vmnic0"), &st), 54u) << v;
    EXPECT_EQ(ZVmapiGetORBNNicStatisticsEx(handleOf("vmnic30"), &st), 54u) << v;
  }
  st.version = 7;
  EXPECT_EQ(ZVmapiGetORBNNicStatisticsEx(0, &st), 4u);
  EXPECT_EQ(ZVmapiGetORBNNicStatisticsEx(handleOf("vmnic18"), &st), 36u) << "the Harrow3 driver is unsupported";
  byService("vmnic2")->flags |= ZVMAPI_MINIPORT_NOT_INSTALLED;
  EXPECT_EQ(ZVmapiGetORBNNicStatisticsEx(handleOf("vmnic2"), &st), 15u);
  ZVmapiUninitialize();
  EXPECT_EQ(ZVmapiGetORBNNicStatisticsEx(1, nullptr), 5u) << "before the library state";
  EXPECT_EQ(ZVmapiGetORBNNicStatisticsEx(1, &st), 39u);
}

TEST_F(Stats, ExtendedFrontOf7412FillsTheInnerBlockOnly) {
  ZV_ORBN_STATISTICS_EX st;
  fill(&st);
  st.version = 7;
  ASSERT_EQ(ZVmapiGetORBNNicStatisticsEx(handleOf("vmnic0"), &st), 0u);
  // The caller asked for version 7, but the inner block is read as version 2, which is what brings
  // in the version-2 rows checked below.
  EXPECT_EQ(st.orbn_statistics.version, 2u);
  EXPECT_EQ(st.orbn_statistics.TotalPacketsReceived, 13u);
  EXPECT_EQ(st.orbn_statistics.TotalPacketsTransmitted, 24u);
  EXPECT_EQ(st.orbn_statistics.ifHCOutUcastPkts, 20u) << "a version-2 row";
  EXPECT_EQ(st.TxLargeSendFrames, kOnes);
  EXPECT_EQ(st.RxMcastBytes, kUntouched);
  EXPECT_EQ(st.ChipMode, kUntouched);
}

TEST_F(Stats, ExtendedFrontOf867xxByVersion) {
  // The handle is used again after each ZVmapiRefreshData below, so the adapter has to keep its
  // index across a refresh.
  const U32 h = handleOf("vmnic30");
  ZV_ORBN_STATISTICS_EX st, before;
  for (U64 v : {1ull, 2ull}) {
    fill(&st);
    st.version = v;
    // Taken after the version is set, so the comparison covers the whole record. Versions 1 and 2
    // succeed here without writing anything.
    before = st;
    EXPECT_EQ(ZVmapiGetORBNNicStatisticsEx(h, &st), 0u);
    EXPECT_EQ(memcmp(&st, &before, sizeof st), 0) << "version " << v << " leaves the record as it was";
  }
  // The port cannot be identified: the FEC and link dump fail, which does not count.
  s.fault("vmnic30 cb16:3@off=0x9778 rv=1 always");
  ASSERT_EQ(ZVmapiRefreshData(), 0u);  // found again: what the library kept is read anew
  fill(&st);
  st.version = 5;
  ASSERT_EQ(ZVmapiGetORBNNicStatisticsEx(h, &st), 0u) << "the link dump's failure does not count";
  EXPECT_EQ(st.orbn_statistics.TotalPacketsReceived, 1000u);
  EXPECT_EQ(st.orbn_statistics.ifOutOctets, 128000u);
  EXPECT_EQ(st.orbn_statistics.version, kUntouched);
  // The two failures look different to a caller: the FEC mode keeps its old value, while the link
  // fields below are all marked.
  EXPECT_EQ(st.FecMode, kUntouched) << "get_fec_data failed";
  // Walks 19 counters in a row from ChipMode on, so these members must stay adjacent, in this
  // order and of type U64.
  const U64 *link = &st.ChipMode;
  for (int i = 0; i < 19; ++i) EXPECT_EQ(link[i], kOnes) << "link field " << i;
  EXPECT_EQ(st.rdma_sent_pkts, kUntouched) << "version 5 reads no RDMA counters";

  // The fault has to go before the refresh, since the refresh is what makes the library read the
  // port's identity again.
  s.clearFaults();
  ASSERT_EQ(ZVmapiRefreshData(), 0u);
  fill(&st);
  st.version = 6;
  ASSERT_EQ(ZVmapiGetORBNNicStatisticsEx(h, &st), 0u);
  EXPECT_EQ(st.FecMode, 0x10000000u) << "Reed-Solomon on port 0";
  EXPECT_EQ(st.ChipMode, 10u) << "2x25G, from the dump";
  EXPECT_EQ(st.PcsLink, kOnes) << "never in the dump";
  EXPECT_EQ(st.RxDfe, kOnes);
  EXPECT_EQ(st.rdma_sent_pkts, 5u);
  EXPECT_EQ(st.rdma_rcv_pkts, 6u);
  EXPECT_EQ(st.TxPre2Fir, kUntouched) << "only version 7 of a KiteP function";

  fill(&st);
  st.version = 7;
  ASSERT_EQ(ZVmapiGetORBNNicStatisticsEx(handleOf("vmnic36"), &st), 0u);
  // 0 here is a value that was written; the version 6 read of vmnic30 above left kUntouched in the
  // same field.
  EXPECT_EQ(st.TxPre2Fir, 0u) << "KiteP, from the dump";

  s.fault("vmnic30 cb21 invoke=fail always");
  fill(&st);
  // Version 3 is enough to reach the additional counters. Unlike the link dump's failure, theirs
  // ends the call with its status and leaves the inner totals unwritten.
  st.version = 3;
  EXPECT_EQ(ZVmapiGetORBNNicStatisticsEx(h, &st), 20u) << "the additional counters' status";
  EXPECT_EQ(st.orbn_statistics.TotalPacketsReceived, kUntouched);
}

TEST_F(Stats, NativeAnd64BitFronts) {
  // The native 864xx channel: its counters for versions 3 up, its status passed on.
  ZV_ORBN_STATISTICS_EX st;
  fill(&st);
  st.version = 3;
  EXPECT_EQ(ZVmapiGetORBNNicStatisticsEx(handleOf("vmnic20"), &st), 0u);
  // The record was filled with 0x5A, so 0 shows that the native channel did write this counter.
  EXPECT_EQ(st.orbn_statistics.TotalPacketsReceived, 0u);
  EXPECT_EQ(st.TxLargeSendFrames, kUntouched);

  ZV_GENERAL_STATISTICS64 g;
  ZV_ETHERNET_STATISTICS64 e;
  EXPECT_EQ(ZVmapiGetNicStatistics64Ex(1, nullptr, &e), 5u);
  fill(&g);
  fill(&e);
  EXPECT_EQ(ZVmapiGetNicStatistics64Ex(handleOf("vmnic20"), &g, &e), 0u);
  EXPECT_EQ(g.rcv_ok, 0u);
  EXPECT_EQ(g.rcv_error, kUntouched) << "not mapped";
  // The native channel hands its failure to the caller as 20, whereas the ethtool road further
  // down returns 0 for a failed read.
  s.fault("vmnic20 cb21 invoke=fail always");
  EXPECT_EQ(ZVmapiGetNicStatistics64Ex(handleOf("vmnic20"), &g, &e), 20u);

  // Through ethtool: a failed read is only traced.
  memset(&g, 0, sizeof g);
  // Zeroed, not filled with 0x5A, because only counters that are 0 can receive the mark.
  memset(&e, 0, sizeof e);
  ASSERT_EQ(ZVmapiGetNicStatistics64Ex(handleOf("vmnic0"), &g, &e), 0u);
  EXPECT_EQ(g.xmit_ok, 24u);
  EXPECT_EQ(g.rcv_crc_error, 0u) << "read: the driver's 0";
  EXPECT_EQ(g.rcv_no_buffer, kOnes) << "never read: marked";
  s.fault("vmnic0 ethtool:GSTATS errno=EIO always");
  // Without this second clearing xmit_ok would keep 24 from the read before, and the failed read
  // would go unnoticed.
  memset(&g, 0, sizeof g);
  EXPECT_EQ(ZVmapiGetNicStatistics64Ex(handleOf("vmnic0"), &g, &e), 0u);
  EXPECT_EQ(g.xmit_ok, kOnes);
}

TEST_F(Stats, V3FrontChecksVersionsInOrder) {
  ZV_GENERAL_STATISTICS_EX g{};
  ZV_ETHERNET_STATISTICS_EX e{};
  const U32 h = handleOf("vmnic2");
  EXPECT_EQ(ZVmapiGetNicStatisticsV3(h, nullptr, &e), 5u);
  EXPECT_EQ(ZVmapiGetNicStatisticsV3(h, &g, nullptr), 5u);
  g.version = 2;
  EXPECT_EQ(ZVmapiGetNicStatisticsV3(h, &g, &e), 54u);
  g.version = 1;
  e.version = 2;
  // Status 54 therefore does not mean that both records are unchanged: a wrong ethernet version is
  // found only after the general record has been filled.
  EXPECT_EQ(ZVmapiGetNicStatisticsV3(h, &g, &e), 54u);
  EXPECT_EQ(g.xmit_ok, 24u) << "the general record was read before the ethernet version was checked";
  e.version = 1;
  EXPECT_EQ(ZVmapiGetNicStatisticsV3(h, &g, &e), 0u);
  EXPECT_EQ(ZVmapiGetNicStatisticsV3(handleOf("vmnic30"), &g, &e), 36u) << "no device file to read";
  ZV_ORBN_STATISTICS base{};
  base.version = 1;
  EXPECT_EQ(ZVmapiGetORBNNicStatistics(handleOf("vmnic30"), &base), 36u);
  // The older front answers 131 for this driver, while the extended front answers 36 for the same
  // adapter.
  EXPECT_EQ(ZVmapiGetORBNNicStatistics(handleOf("vmnic18"), &base), 131u);
}

TEST_F(Stats, IscsiSessionFronts) {
  EXPECT_EQ(ZVmapiGetISCSISessionStatistics(nullptr, 1), 5u);
  EXPECT_EQ(ZVmapiGetISCSISessionStatistics(nullptr, 0), 5u);
  ZV_ISCSI_SESSION_STATS a{}, b{};
  ZV_ISCSI_SESSION_STATS *one[] = {&a};
  // A count of 0 is accepted once the array itself is not null; the null array above is refused
  // even with a count of 0.
  EXPECT_EQ(ZVmapiGetISCSISessionStatistics(one, 0), 0u);
  EXPECT_EQ(a.return_code, 0u);
  a.version = 1;
  // The preset 9 shows whether the entry was reset before the call stopped at the null one after
  // it.
  a.return_code = 9;
  ZV_ISCSI_SESSION_STATS *withNull[] = {&a, nullptr};
  EXPECT_EQ(ZVmapiGetISCSISessionStatistics(withNull, 2), 5u);
  EXPECT_EQ(a.return_code, 0u) << "entry 0 was seen before the null one";
  char name[8] = "session";
  a.flags = 2 | 8;
  // This entry has a version the call does not take. It gets its own return code 54, and its name
  // buffer must stay as it is.
  b.version = 2;
  b.flags = 4;
  b.pSessionName = name;
  b.SessionNameLength = sizeof name;
  ZV_ISCSI_SESSION_STATS *two[] = {&a, &b};
  EXPECT_EQ(ZVmapiGetISCSISessionStatistics(two, 2), 5u) << "the command runner runs nothing here";
  // The entry of version 1 is cleared to the "not provided" values before the command runs, so
  // after a failure it holds marks, not old numbers.
  EXPECT_EQ(a.SessionNameLength, 0xFFFFFFFFu);
  EXPECT_EQ(a.BytesSent, kOnes);
  EXPECT_EQ(b.return_code, 54u);
  EXPECT_STREQ(name, "session") << "an entry of another version is not cleared";
  // These two fronts answer 200 even for null arguments, so the status says nothing about the
  // arguments passed.
  EXPECT_EQ(ZVmapiGetISCSIRuntimeStatistics(nullptr, 0), 200u);
  EXPECT_EQ(ZVmapiGetOffloadStackInfo(1, 0, nullptr), 200u);
  ZVmapiUninitialize();
  EXPECT_EQ(ZVmapiGetISCSISessionStatistics(one, 1), 39u);
}

}  // namespace
