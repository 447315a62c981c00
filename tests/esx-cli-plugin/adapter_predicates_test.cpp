// The board predicates of the adapter commands, over every board of the catalogue.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "AdapterCmdsProcessor.h"
#include "XmHost.h"
#include "XmPhysicalAdapter.h"
#include "zv_boards.h"
#include "zvsim/session.h"

namespace {

// Puts catalogue boards through the static predicates of AdapterCmdsProcessor and checks both who
// answers yes and who answers no. Record turns a catalogue entry into the adapter record they
// take, filling in just the four IDs. The first tests need nothing but these records, while the
// NPAR tests also pass an adapter object, first a null one and then one taken from a simulated
// host. There the session must be open before the host object is made and outlive it.
PHYSICAL_ADAPTER_R_INFO Record(const zv::BoardId& b) {
  PHYSICAL_ADAPTER_R_INFO r;
  r.vendor_id = b.vid;
  r.device_id = b.did;
  r.subsystem_vendor_id = b.svid;
  r.subsystem_id = b.sdid;
  return r;
}

struct Predicate {
  const char* name;
  // Takes the record by value, as the static functions stored here do, so one board's record
  // cannot carry over to the next call.
  std::function<bool(PHYSICAL_ADAPTER_R_INFO)> test;
  std::set<std::string> yes;  // catalogue names of the boards that answer yes
};

using A = AdapterCmdsProcessor;

TEST(AdapterPredicates, EachBoardAnswersByItsTableRowsAndFixedIds) {
  // A board missing from a yes set must answer no, so a new catalogue board has to be added to
  // each set it belongs to. Some sets hang together: the Kessa boards are the 864xx and 867xx ones
  // joined, and the KiteP board is not among the Kite ones.
  const std::vector<Predicate> predicates = {
      {"IsKessaAdapter", A::IsKessaAdapter, {"ZV_BOARD_B3N_KESSA_2P", "ZV_BOARD_WREN_KESSA_2P"}},
      {"Is864xxKessaAdapter", A::Is864xxKessaAdapter, {"ZV_BOARD_B3N_KESSA_2P"}},
      {"Is867xxKessaAdapter", A::Is867xxKessaAdapter, {"ZV_BOARD_WREN_KESSA_2P"}},
      {"IsKessaPloverAdapter", A::IsKessaPloverAdapter, {"ZV_BOARD_WREN_KESSA_2P"}},
      {"IsKessaneOpenAdapter", A::IsKessaneOpenAdapter, {"ZV_BOARD_KITE_KOPEN_2P"}},
      {"Is864xxMorrinAdapter", A::Is864xxMorrinAdapter, {"ZV_BOARD_B3_MORRIN_1G_4P"}},
      {"Is867xxMorrinAdapter", A::Is867xxMorrinAdapter,
       {"ZV_BOARD_KITEP_MORRIN_2P", "ZV_BOARD_KITE_MORRIN_1G_4P", "ZV_BOARD_KITE_MORRIN_N1G_2P"}},
      {"Is867xxKitePMorrinAdapter", A::Is867xxKitePMorrinAdapter, {"ZV_BOARD_KITEP_MORRIN_2P"}},
      {"IsKitePAdapter", A::IsKitePAdapter, {"ZV_BOARD_KITEP_MORRIN_2P"}},
      {"IsWrenAdapter", A::IsWrenAdapter, {"ZV_BOARD_WREN_25G_4P", "ZV_BOARD_WREN_KESSA_2P"}},
      {"IsKiteAdapter", A::IsKiteAdapter,
       {"ZV_BOARD_KITE_25G_2P", "ZV_BOARD_KITE_TELVIO_4P", "ZV_BOARD_KITE_BRENNIC_2P", "ZV_BOARD_KITE_KOPEN_2P",
        "ZV_BOARD_KITE_MORRIN_1G_4P", "ZV_BOARD_KITE_MORRIN_N1G_2P"}},
      {"Is867xxBrennicAdapter", A::Is867xxBrennicAdapter, {"ZV_BOARD_KITE_BRENNIC_2P"}},
      {"IsTavorn864xxKFPAdapter", A::IsTavorn864xxKFPAdapter, {"ZV_BOARD_B3_TAVORN_2P"}},
      {"Is1GOnlyPortAdapter", A::Is1GOnlyPortAdapter, {"ZV_BOARD_B3_MORRIN_1G_4P", "ZV_BOARD_KITE_MORRIN_1G_4P"}},
      {"Is867xxTelvioAdapter", A::Is867xxTelvioAdapter, {"ZV_BOARD_KITE_TELVIO_4P"}},
      {"IsPortSplitSupported", A::IsPortSplitSupported, {"ZV_BOARD_WREN_25G_4P"}},
      {"IsNo1GSpeedSupported", A::IsNo1GSpeedSupported, {"ZV_BOARD_KITE_MORRIN_N1G_2P"}},
      {"IsNPAR15ToSFSupportedForKessaAdapter", A::IsNPAR15ToSFSupportedForKessaAdapter, {"ZV_BOARD_B3N_KESSA_2P"}},
  };
  for (const Predicate& p : predicates) {
    for (const zv::BoardId* b : zv::board::kAll) {
      SCOPED_TRACE(std::string(p.name) + " " + b->name);
      // Checks both directions at once: a board wrongly accepted fails just as one wrongly
      // refused.
      EXPECT_EQ(p.test(Record(*b)), p.yes.count(b->name) == 1);
    }
  }
}

TEST(AdapterPredicates, SplitLayoutOnlyForPortSplittingBoards) {
  for (const zv::BoardId* b : zv::board::kAll) {
    SCOPED_TRACE(b->name);
    // Boards that do not split their ports give an empty string, not a default layout.
    EXPECT_EQ(A::GetSplitPortSpeed(Record(*b)),
              std::string(b->name) == "ZV_BOARD_WREN_25G_4P" ? "4x25" : "");
  }
}

TEST(AdapterPredicates, EdgeRecords) {
  // The IDs of the end row match no row.
  PHYSICAL_ADAPTER_R_INFO end;
  // All ones is what the tables use to mark their end, so a search that compared before checking
  // for the end would match here.
  end.vendor_id = end.device_id = end.subsystem_vendor_id = end.subsystem_id = 0xFFFFFFFF;
  EXPECT_FALSE(A::IsKessaAdapter(end));
  EXPECT_FALSE(A::Is1GOnlyPortAdapter(end));
  EXPECT_EQ(A::GetSplitPortSpeed(end), "");

  // A Kessa board that shows its NPAR 1.5 device ID still may go back to single function.
  PHYSICAL_ADAPTER_R_INFO shown = Record(zv::board::kB3nKessa2P);
  // Only the device ID changes; the other three IDs stay those of the Kessa board, so 0x16AB and
  // its neighbour 0x16AC are told apart by the device alone.
  shown.device_id = 0x16AB;
  EXPECT_TRUE(A::IsNPAR15ToSFSupportedForKessaAdapter(shown));
  shown.device_id = 0x16AC;
  EXPECT_FALSE(A::IsNPAR15ToSFSupportedForKessaAdapter(shown));

  // The Plover IDs: the four Wren devices, Kessa's subsystem vendor and 0x0245 only.
  PHYSICAL_ADAPTER_R_INFO plover = Record(zv::board::kWrenKessa2P);
  for (U32 did : {0x1656u, 0x165Cu, 0x165Eu, 0x1664u}) {
    plover.device_id = did;
    EXPECT_TRUE(A::IsKessaPloverAdapter(plover)) << did;
  }
  // The subsystem IDs are still the accepted ones here, so the device ID alone causes the refusal.
  plover.device_id = 0x1666;
  EXPECT_FALSE(A::IsKessaPloverAdapter(plover));
  // Back to an accepted device, so that the refusal comes from the subsystem ID.
  plover.device_id = 0x1656;
  plover.subsystem_id = 0x0246;
  EXPECT_FALSE(A::IsKessaPloverAdapter(plover));

  // A Morrin 864xx board is known by its subsystem vendor too.
  PHYSICAL_ADAPTER_R_INFO morrin = Record(zv::board::kB3_10G2P);
  EXPECT_FALSE(A::Is864xxMorrinAdapter(morrin));
}

TEST(AdapterPredicates, KessaNparNeedsFirmwareOnlyOnFourBoards) {
  // A pointer that holds no adapter.
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> none;
  for (const zv::BoardId* b : zv::board::kAll) {
    SCOPED_TRACE(b->name);
    // Without an adapter object the firmware cannot be read: the four boards answer no.
    EXPECT_EQ(A::Is864xxKessaNPARSupported(Record(*b), none), std::string(b->name) != "ZV_BOARD_B3N_KESSA_2P");
    // This one takes no record, so without an adapter it has nothing to go by and answers no.
    EXPECT_FALSE(A::Is867xxKessaNPARSupported(none));
  }
  PHYSICAL_ADAPTER_R_INFO r = Record(zv::board::kB3nKessa2P);
  // Two device IDs times two subsystem IDs make the four boards that depend on firmware.
  for (U32 did : {0x16A1u, 0x16A4u})
    for (U32 sdid : {0x22EDu, 0x00ECu}) {
      r.device_id = did;
      r.subsystem_id = sdid;
      EXPECT_FALSE(A::Is864xxKessaNPARSupported(r, none)) << did << " " << sdid;
    }
  // The device ID is still 0x16A4 from the loop. With another subsystem ID the board is none of
  // the four and is accepted without any firmware being read.
  r.subsystem_id = 0x22EE;
  EXPECT_TRUE(A::Is864xxKessaNPARSupported(r, none));
}

TEST(AdapterPredicates, KessaNparReadsTheManagementFirmwareOfTheBoard) {
  // BK2 runs MFW2 7.15.0; with BX2's image it has no management firmware text.
  zvsim::HostSpec without = zvsim::HostSpec::builtin();
  // Swaps only BK2's NVM image, so the two rounds below differ in nothing but the firmware it
  // holds.
  without.adapter("BK2").set("nvm", "b3-2p-npar10");
  for (bool mfw : {true, false}) {
    SCOPED_TRACE(mfw);
    zvsim::Session s(mfw ? zvsim::HostSpec::builtin() : without);
    {
      // The inner block lets go of both object pointers before the host is destroyed below.
      VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
      VrnAutoRefCountObjPtr<XmPhysicalAdapter> bk2;
      ASSERT_EQ(host->GetPhyAdapter("0#8#0", bk2), 0u);
      PHYSICAL_ADAPTER_R_INFO info;
      ASSERT_EQ(bk2->GetPhyAdapterInfo(info), 0u);
      // The board's IDs are the same in both rounds, so the answer can only follow the firmware.
      EXPECT_EQ(A::Is864xxKessaNPARSupported(info, bk2), mfw);
    }
    // Done in each round while its session is still open, before the next round starts another
    // one.
    DestroyXmHost();
  }
}

}  // namespace
