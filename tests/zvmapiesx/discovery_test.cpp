// Discovery, library start/stop and refresh against the simulated host: order, handles,
// families and texts of the functions found; handles kept across a refresh after hot-plug;
// parameters recorded by one process re-applied by the next one's start.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "adapter_helpers.h"
#include "zv_advparam.h"
#include "zv_boards.h"
#include "zv_discovery.h"
#include "zv_fronts.h"
#include "zv_inventory.h"
#include "zv_lifecycle.h"
#include "zv_native.h"
#include "zvmapi_instance.h"
#include "zvmapi_lock.h"
#include "zvsim/hotplug.h"
#include "test_root.h"
#include "zvsim/session.h"

namespace {

using zvmtest::svc;
using zvmtest::byService;
using zvmtest::inChild;

using Strings = std::vector<std::string>;

// Follows `next` from the head, so comparing the result checks the list's order as well as its
// members; a null head gives an empty vector.
Strings services(ADAPTER_INFO *head) {
  Strings v;
  for (ADAPTER_INFO *a = head; a; a = a->next) v.push_back(svc(a));
  return v;
}

// Asks for the count first and sizes the buffer from it. It uses EXPECT rather than ASSERT because
// ASSERT needs a function returning void; a failed call is reported and the caller still gets a
// vector.
std::vector<U32> handles() {
  U32 n = 0;
  EXPECT_EQ(ZVmapiGetNumPhyNicEx(&n), 0u);
  std::vector<U32> h(n);
  EXPECT_EQ(ZVmapiGetAllPhyNicHandles(h.data(), n), 0u);
  return h;
}

// The built-in host's NIC functions in discovery order: the 867xx driver's ports, the
// 864xx native driver's, then the legacy device files from the last name to the first.
const Strings kBuiltinOrder = {
    "vmnic30", "vmnic31", "vmnic32", "vmnic33", "vmnic34", "vmnic35", "vmnic36", "vmnic37", "vmnic38", "vmnic39",
    "vmnic40", "vmnic41", "vmnic42", "vmnic43", "vmnic44", "vmnic45", "vmnic46", "vmnic47", "vmnic48", "vmnic49",
    "vmnic50", "vmnic51", "vmnic52", "vmnic53", "vmnic20", "vmnic21", "vmnic22", "vmnic23", "vmnic24", "vmnic25",
    "vmnic9",  "vmnic8",  "vmnic7",  "vmnic6",  "vmnic5",  "vmnic4",  "vmnic3",  "vmnic2",  "vmnic18", "vmnic17",
    "vmnic16", "vmnic15", "vmnic14", "vmnic13", "vmnic12", "vmnic11", "vmnic10", "vmnic1",  "vmnic0"};

class Library : public ::testing::Test {
 protected:
  // Starts are counted, so one stop may not be enough. Looping until the count is 0 keeps a test
  // that ended early on an ASSERT from leaving its lists and handles in the global `xmapi` for the
  // next test.
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
};

class BuiltinHost : public Library {
 protected:
  // As a fixture member the session outlives TearDown, so the final stops still run against the
  // simulated host.
  zvsim::Session s;
};

TEST_F(BuiltinHost, FindsEveryFunctionInOrderWithHandlesFamiliesAndTexts) {
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  EXPECT_EQ(services(xmapi.phy_list_head), kBuiltinOrder);
  // Handles count from 1 in discovery order. With the 49 names above they are 1 to 49, the storage
  // children get 50 and 51, and `handle_count`, the next number to give, is 52 (49 + 3).
  std::vector<U32> want(kBuiltinOrder.size());
  for (size_t i = 0; i < want.size(); ++i) want[i] = (U32)i + 1;
  EXPECT_EQ(handles(), want);
  // The storage children of vmnic4 and vmnic5 take the next two.
  EXPECT_EQ(xmapi.handle_count, (U32)want.size() + 3);
  EXPECT_EQ(xmapi.iscsi_mode, 2u) << "the 7412/864xx iSCSI transport is present";

  for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next) {
    // Skips the five letters of "vmnic", so "vmnic18" gives 18; the number alone selects the
    // expected values below.
    int n = atoi(svc(a).c_str() + 5);
    // The ranges are tested from the top down: 30 and up is family 6, the twenties are 5, 18 alone
    // is 0, the rest from 2 up are 5, and vmnic0 and vmnic1 are 4. The test for 18 must precede `n
    // >= 2`, which would otherwise take it.
    U32 family = n >= 30 ? 6 : n >= 20 ? 5 : n == 18 ? 0 : n >= 2 ? 5 : 4;
    EXPECT_EQ(a->adapter.nic_type, family) << svc(a);
    EXPECT_EQ(a->index, a->adapter.handle) << svc(a);
    // The two native drivers have different interface numbers, 4 for the 867xx ports and 3 for the
    // 864xx ones; functions found through device files have 0.
    U32 native = n >= 30 ? 4 : n >= 20 ? 3 : 0;
    EXPECT_EQ(a->native_interface, native) << svc(a);
    // Stays 0 for functions below vmnic30, so the comparison also proves that no 867xx device kind
    // is set on other families.
    U32 kind = 0;
    if ((n >= 30 && n <= 31) || n >= 40) kind = ZVMAPI_ZVM867XX_KITEDEVICE;
    if ((n >= 32 && n <= 35) || n == 38 || n == 39) kind = ZVMAPI_ZVM867XX_WRENDEVICE;
    if (n == 36 || n == 37) kind = ZVMAPI_ZVM867XX_KITEPDEVICE;
    // The mask leaves only the device kind bits, so other flags of the record cannot make the
    // comparison fail.
    EXPECT_EQ(a->flags & 0x70u, kind) << svc(a);
  }

  // In each row the title is the description followed by the revision and the service name in
  // brackets. The manufacturer does not follow the first word of the description: vmnic36 is a
  // Morrin board by its text but reports Zavren Corporation.
  struct Row {
    const char *svc, *title, *description, *manufacturer, *driver;
  } rows[] = {
      {"vmnic30", "Zavren 86712 Dual Port 25GbE Kite Adapter rev 02 (vmnic30)",
       "Zavren 86712 Dual Port 25GbE Kite Adapter", "Zavren Corporation", "kpnentv"},
      {"vmnic36", "Morrin 86792 Dual Port 100GbE KiteP Adapter rev 02 (vmnic36)",
       "Morrin 86792 Dual Port 100GbE KiteP Adapter", "Zavren Corporation", "kpnentv"},
      {"vmnic20", "Sundral Brava 86480 Dual Port 10GbE Adapter rev 10 (vmnic20)",
       "Sundral Brava 86480 Dual Port 10GbE Adapter", "Zavren Corporation", "vbre3"},
      {"vmnic2", "Zavren Brava 86578 Dual Port 10GbE SFP+ Adapter rev 10 (vmnic2)",
       "Zavren Brava 86578 Dual Port 10GbE SFP+ Adapter", "Zavren Corporation", "vrn2x"},
      {"vmnic18", "Zavren Harrow3 5780 Gigabit Ethernet rev 10 (vmnic18)", "Zavren Harrow3 5780 Gigabit Ethernet",
       "Zavren Semiconductor", "hrx3"},
      {"vmnic0", "Zavren Lorexa II 7419 Dual Port 1GbE Adapter rev 10 (vmnic0)",
       "Zavren Lorexa II 7419 Dual Port 1GbE Adapter", "Zavren Corporation", "vrn2"},
  };
  for (const Row &r : rows) {
    ADAPTER_INFO *a = byService(r.svc);
    // ASSERT, not EXPECT, because the lines below dereference the record.
    ASSERT_NE(a, nullptr) << r.svc;
    EXPECT_STREQ(a->adapter.title, r.title);
    EXPECT_STREQ(a->adapter.description, r.description);
    EXPECT_STREQ(reinterpret_cast<const char *>(a->manufacturer), r.manufacturer);
    EXPECT_STREQ(reinterpret_cast<const char *>(a->driver_name), r.driver);
  }
  ADAPTER_INFO *k = byService("vmnic30");
  EXPECT_STREQ(k->adapter.current_mac_addr, "027A113B0000");
  EXPECT_EQ(k->bus_no, 0x3Bu);
  EXPECT_EQ(k->link_status, (U32)ZV_LINK_UP);
  EXPECT_EQ(k->line_speed, 7u) << "25 Gb/s";
}

// Walks the start count through 0, 1, 2, 1, 0 and a fresh start. The stray stop comes first on
// purpose: if it took the count to -1, two starts and one stop would end at 0 and the check for
// one remaining user would fail.
TEST_F(BuiltinHost, StartsAreCountedAndTheLastStopFreesEverything) {
  U32 maj = 0, min = 0, bld = 0;
  ZVmapiGetVersion(&maj, &min, &bld);
  EXPECT_EQ(std::vector<U32>({maj, min, bld}), std::vector<U32>({6, 40, 10})) << "before any start";
  EXPECT_EQ(ZVmapiUninitialize(), 0u) << "a stop without a start";
  // 39 is the answer of calls that need a started library, here and again after the last stop.
  EXPECT_EQ(ZVmapiIsInitialized(), 39u);
  EXPECT_EQ(ZVmapiRefreshData(), 39u);

  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  // The mark limits the journal to what the second start does; no driver channel opening after it
  // means that this start only raised the count.
  auto m = s.journal().mark();
  ASSERT_EQ(ZVmapiInitialize(), 0u);
  EXPECT_TRUE(s.journal().since(m).where("op=vmk:init:kpnentv").empty()) << "no rediscovery";
  EXPECT_EQ(ZVmapiUninitialize(), 0u);
  EXPECT_EQ(ZVmapiIsInitialized(), 0u) << "one user is left";
  EXPECT_EQ(services(xmapi.phy_list_head), kBuiltinOrder);
  // Preset to a value other than 0, so that the 0 expected below must have been written by the
  // call.
  unsigned n = 9;
  zv_native_get_adapter_ports(nullptr, 0, &n);
  EXPECT_EQ(n, 0u) << "every stop closes the driver channel";

  // The second stop matches the first start, so this one frees the lists and resets the lock and
  // the handle count.
  EXPECT_EQ(ZVmapiUninitialize(), 0u);
  EXPECT_EQ(ZVmapiIsInitialized(), 39u);
  EXPECT_EQ(xmapi.phy_list_head, nullptr);
  EXPECT_EQ(xmapi.global_lock, -1);
  EXPECT_EQ(xmapi.handle_count, 0u);
  U32 count = 7;
  EXPECT_EQ(ZVmapiGetNumPhyNicEx(&count), 39u);

  ASSERT_EQ(ZVmapiInitializeEx(0), 0u);
  EXPECT_EQ(handles().front(), 1u) << "a new start numbers from 1 again";
  EXPECT_EQ(handles().size(), kBuiltinOrder.size());
}

// A host with two native ports and four legacy device files, plus files that must not
// become functions.
zvsim::HostSpec smallHost() {
  // The native ports are named against their PCI order, vmnicB on function 0 and vmnicA on
  // function 1, so a test can tell the order of the driver channel from an order by name.
  zvsim::HostSpec h;
  h.adapter("K").board(zv::board::kKite25G2P).pci("0000:3b:00").ports(2).nvm("blank:1M").reg(0xE0642C, 0x3);
  h.function("0000:3b:00.0").adapter("K").nic("vmnicB").driver("kpnentv", "8.50.7.0").instance(0x1001)
      .mac("027A113B0000");
  h.function("0000:3b:00.1").adapter("K").nic("vmnicA").driver("kpnentv", "8.50.7.0").instance(0x1002)
      .mac("027A113B0001");
  h.adapter("X").board(zv::board::kB3_10G2P).pci("0000:04:00").ports(2).nvm("blank:512K");
  // Functions 0 to 3 of this adapter are the legacy files that must be listed; the index also
  // gives the PCI function and the last digit of the MAC.
  const char *names[] = {"vmnic0", "vmnic1", "vmnic2", "vmnic3"};
  for (int i = 0; i < 4; ++i)
    h.function("0000:04:00." + std::to_string(i)).adapter("X").nic(names[i]).driver("vrn2x", "7.15.2")
        .mac("027A1104000" + std::to_string(i));
  // The driver name begins with the accepted "vrn2x", so a comparison by prefix would wrongly list
  // this one.
  h.function("0000:04:00.4").adapter("X").nic("vmnic1x").driver("vrn2xx", "7.15.2").mac("027A11040004");
  h.function("0000:04:00.5").adapter("X").nic("vmnic1y").driver("other", "1.0.0").mac("027A11040005");
  // The driver is an accepted one here; only the interface name keeps the function out.
  h.function("0000:04:00.6").adapter("X").nic("eth0").driver("vrn2x", "7.15.2").mac("027A11040006");
  h.adapter("H").board(zv::board::kHr3_1G1P).pci("0000:09:00").ports(1).nvm("blank:64K");
  // The name sorts between vmnic0 and vmnic1, which places a function of another driver in the
  // middle of the legacy order.
  h.function("0000:09:00.0").adapter("H").nic("vmnic00").driver("hrx3", "3.40.0").mac("027A11090000");
  return h;
}

// Legacy names are compared as text from the last to the first: "vmnic1" comes before "vmnic00"
// because '1' is above '0', and "vmnic00" before its own prefix "vmnic0".
TEST_F(Library, ChannelPortsFirstThenDeviceFilesFromTheLastNameWholeDriverNamesOnly) {
  zvsim::Session s(smallHost());
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  EXPECT_EQ(services(xmapi.phy_list_head),
            (Strings{"vmnicB", "vmnicA", "vmnic3", "vmnic2", "vmnic1", "vmnic00", "vmnic0"}))
      << "vrn2xx, other and a name that is not vmnic* are not listed";
  // The handles have no gaps, so the three files passed over used up no number.
  EXPECT_EQ(handles(), (std::vector<U32>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(byService("vmnic00")->adapter.nic_type, 0u) << "the Harrow3 driver is not managed";
  EXPECT_EQ(byService("vmnic3")->adapter.nic_type, 5u);
  EXPECT_EQ(byService("vmnicA")->adapter.nic_type, 6u);
}

// From the last name down, vmnic3 is listed and vmnic2 fails to open. vmnic1, vmnic00 and vmnic0
// come after it and are not reached, though they would open. The native ports were found before
// the scan and stay, and the start still returns 0.
TEST_F(Library, ADeviceFileThatDoesNotOpenEndsTheLegacyScan) {
  zvsim::HostSpec h = smallHost();
  h.function("0000:04:00.2").open("fail");
  zvsim::Session s(h);
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  EXPECT_EQ(services(xmapi.phy_list_head), (Strings{"vmnicB", "vmnicA", "vmnic3"}));
}

TEST_F(Library, NoNativeChannelStillFindsTheLegacyFunctions) {
  zvsim::HostSpec h = smallHost();
  // Opening the driver channel fails on each try, so both native ports are lost, but the start
  // succeeds and the legacy scan runs as usual.
  h.fault("*", "vmk:init:kpnentv").invokeFail().always();
  zvsim::Session s(h);
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  EXPECT_EQ(services(xmapi.phy_list_head), (Strings{"vmnic3", "vmnic2", "vmnic1", "vmnic00", "vmnic0"}));
}

TEST_F(Library, AFunctionWhoseFactsCannotBeReadIsDroppedOneWithoutMtuIsKeptUnread) {
  zvsim::HostSpec h = smallHost();
  // Fails a whole range of driver calls for vmnicA alone; vmnicB uses the same driver and must
  // still be listed.
  for (int cb = 16; cb <= 25; ++cb) h.faultRule("vmnicA cb" + std::to_string(cb) + " invoke=fail always");
  h.function("0000:04:00.2").mtu(0);  // vmnic2
  zvsim::Session s(h);
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  EXPECT_EQ(services(xmapi.phy_list_head), (Strings{"vmnicB", "vmnic3", "vmnic2", "vmnic1", "vmnic00", "vmnic0"}));
  // The dropped vmnicA leaves no hole: vmnicB is 1 and vmnic3 follows with 2.
  EXPECT_EQ(handles(), (std::vector<U32>{1, 2, 3, 4, 5, 6}));
  ADAPTER_INFO *two = byService("vmnic2");
  EXPECT_EQ(two->mtu, 0u);
  EXPECT_EQ(two->driver_name[0], 0) << "no driver facts read";
}

// The two hosts live one after the other: the inner scope ends the built-in session before the
// second one with its own files starts.
TEST(HostFiles, EsxReleaseAndVlanDevices) {
  {
    zvsim::Session s;  // the built-in host says "VMware ESXi 6.7.0 GA"
    EXPECT_EQ(IsVMwareESX(), 1);
    char none[] = "vmnic2.100";
    EXPECT_EQ(isVnic(none), 0) << "no VLAN table";
  }
  zvsim::HostSpec h;
  h.file("/etc/vmware-release").text("Some Other Host 1.0");
  h.file("/proc/net/vlan/config").text("VLAN Dev name    | VLAN ID").text("Name-Type: VLAN_NAME_TYPE_RAW_PLUS_VID_NO_PAD")
      .text("vmnic2.100     | 100  | vmnic2");
  zvsim::Session s(h);
  EXPECT_EQ(IsVMwareESX(), 0);
  // The three names cover the table's columns: the first column of a device row counts, the base
  // device in the last column does not, and neither does the first word of the heading line.
  char vlan[] = "vmnic2.100", base[] = "vmnic2", header[] = "VLAN";
  EXPECT_EQ(isVnic(vlan), 1);
  EXPECT_EQ(isVnic(base), 0);
  EXPECT_EQ(isVnic(header), 0);
}

// ReAssignHandle on lists made by hand: {kind, service, old handle (0 = absent before)}.
struct Rec {
  // Selects the list: 0 physical, 1 virtual, 2 iSCSI, 3 FCoE, the order in which ReAssignHandle
  // takes the old heads.
  int kind;
  const char *svc;
};

// Builds the list of one kind from the mixed records, keeping their order. With `next` the records
// are numbered and the counter moves on, so calls sharing it continue one numbering across the
// kinds; with null no handle is given. The caller frees the list.
ADAPTER_INFO *build(const std::vector<Rec> &recs, int kind, ADAPTER_INFO **tail, U32 *next) {
  ADAPTER_INFO *head = nullptr;
  *tail = nullptr;
  for (const Rec &r : recs) {
    if (r.kind != kind) continue;
    ADAPTER_INFO *a = AllocateAdapter();
    strcpy(reinterpret_cast<char *>(a->service_name), r.svc);
    if (next) a->index = a->adapter.handle = (*next)++;
    AppendAdapterList(a, &head, tail);
  }
  return head;
}

// A record keeps its handle when the old list of its kind has the same name, ignoring case. The
// others are numbered from one above the largest kept handle: with 1 and 3 kept, the new vmnic9
// gets 4 and not the free 2, and the count becomes 5.
TEST(ReAssignHandle, KeepsHandlesByServiceNameWithinTheSameKind) {
  struct Case {
    const char *what;
    std::vector<Rec> before, after;
    std::vector<U32> handles;  // of `after`, kinds in list order
    // Expected `handle_count`: one above the largest handle in use, or 0 when the four new lists
    // are empty.
    U32 count;
  } cases[] = {
      {"same functions", {{0, "vmnic0"}, {0, "vmnic1"}, {2, "iscsi_vmnic0"}},
       {{0, "vmnic0"}, {0, "vmnic1"}, {2, "iscsi_vmnic0"}}, {1, 2, 3}, 4},
      {"the largest went, a new one takes its number", {{0, "vmnic0"}, {0, "vmnic1"}, {0, "vmnic2"}},
       {{0, "vmnic0"}, {0, "vmnic1"}, {0, "vmnic9"}}, {1, 2, 3}, 4},
      {"a middle one went, the new one goes above the largest", {{0, "vmnic0"}, {0, "vmnic1"}, {0, "vmnic2"}},
       {{0, "vmnic0"}, {0, "vmnic9"}, {0, "vmnic2"}}, {1, 4, 3}, 5},
      {"letter case does not matter", {{0, "vmnic0"}, {0, "VMNIC1"}}, {{0, "vmnic1"}, {0, "vmnic0"}}, {2, 1}, 3},
      {"only within the same kind", {{0, "vmnic0"}, {3, "fcoe_vmnic0"}}, {{0, "vmnic0"}, {2, "fcoe_vmnic0"}},
       {1, 2}, 3},
      {"none kept", {{0, "vmnic0"}}, {{0, "vmnic5"}, {1, "vf0"}}, {1, 2}, 3},
      {"nothing left", {{0, "vmnic0"}}, {}, {}, 0},
  };
  for (const Case &c : cases) {
    ADAPTER_INFO *oldHeads[4], *tail;
    U32 next = 1;
    // One counter runs through the kinds, so the old handles are unique over all four lists.
    for (int k = 0; k < 4; ++k) oldHeads[k] = build(c.before, k, &tail, &next);
    // The old lists go to ReAssignHandle as arguments, while the new ones are taken from `xmapi`;
    // that is why they are put there, without handles.
    xmapi.phy_list_head = build(c.after, 0, &xmapi.phy_list_tail, nullptr);
    xmapi.vir_list_head = build(c.after, 1, &xmapi.vir_list_tail, nullptr);
    xmapi.iscsi_list_head = build(c.after, 2, &xmapi.iscsi_list_tail, nullptr);
    xmapi.fcoe_list_head = build(c.after, 3, &xmapi.fcoe_list_tail, nullptr);
    ReAssignHandle(oldHeads[0], oldHeads[1], oldHeads[2], oldHeads[3]);
    std::vector<U32> got;
    for (ADAPTER_INFO *h : {xmapi.phy_list_head, xmapi.vir_list_head, xmapi.iscsi_list_head, xmapi.fcoe_list_head})
      for (ADAPTER_INFO *a = h; a; a = a->next) {
        got.push_back(a->index);
        EXPECT_EQ(a->index, a->adapter.handle) << c.what;
      }
    EXPECT_EQ(got, c.handles) << c.what;
    EXPECT_EQ(xmapi.handle_count, c.count) << c.what;
    // ReAssignHandle leaves the old lists to its caller.
    for (int k = 0; k < 4; ++k) FreeAdapterList(oldHeads[k]);
    for (ADAPTER_INFO **h : {&xmapi.phy_list_head, &xmapi.vir_list_head, &xmapi.iscsi_list_head, &xmapi.fcoe_list_head}) {
      FreeAdapterList(*h);
      *h = nullptr;
    }
    // The cases share the global `xmapi`; a tail or count left over would carry into the next case
    // and into later tests.
    xmapi.phy_list_tail = xmapi.vir_list_tail = xmapi.iscsi_list_tail = xmapi.fcoe_list_tail = nullptr;
    xmapi.handle_count = 0;
  }
}

TEST(AdapterLists, RemoveFindAndPop) {
  ADAPTER_INFO *head = nullptr, *tail = nullptr;
  for (U32 i = 1; i <= 3; ++i) {
    ADAPTER_INFO *a = AllocateAdapter();
    a->index = i;
    // Mixed case, so that the search for "VMNIC3" further down also shows that names match without
    // regard to case.
    snprintf(reinterpret_cast<char *>(a->service_name), sizeof a->service_name, "Vmnic%u", i);
    EXPECT_EQ(AppendAdapterList(a, &head, &tail), 1);
  }
  EXPECT_EQ(AppendAdapterList(nullptr, &head, &tail), 0);
  EXPECT_EQ(AppendAdapterList(head, nullptr, &tail), 0) << "and the list is left alone";
  EXPECT_EQ(tail->index, 3u);
  EXPECT_EQ(FreeAdapter(nullptr), 1);
  ADAPTER_INFO copy;
  memset(&copy, 0, sizeof copy);
  EXPECT_EQ(FindAdapter(0, head, &copy), nullptr) << "0 is never a handle";
  // Handle 2 is in the list, so it is the null destination alone that makes the call return null.
  EXPECT_EQ(FindAdapter(2, head, nullptr), nullptr);
  // A successful search returns the list's own record and also fills the caller's copy.
  ADAPTER_INFO *two = FindAdapter(2, head, &copy);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(memcmp(&copy, two, sizeof copy), 0) << "the whole record, links included";
  char name[] = "VMNIC3";
  EXPECT_EQ(FindAdapterByService(name, head, &copy), tail);

  // Removal only unlinks; the record now belongs to the caller, who frees it.
  ADAPTER_INFO *last = RemoveAdapterFromList(3, &head, &tail);
  EXPECT_EQ(tail, two) << "the tail moves to the predecessor";
  EXPECT_EQ(two->next, nullptr);
  FreeAdapter(last);
  EXPECT_EQ(RemoveAdapterFromList(7, &head, &tail), nullptr);
  ADAPTER_INFO *first = PopAdapterList(&head, &tail);
  EXPECT_EQ(first->index, 1u);
  EXPECT_EQ(head, two);
  EXPECT_EQ(two->prev, nullptr);
  FreeAdapter(first);
  // Taking out the only record left must clear head and tail together, or a later append would
  // link to a freed record.
  ADAPTER_INFO *only = RemoveAdapterFromList(2, &head, &tail);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(tail, nullptr);
  EXPECT_EQ(FreeAdapter(only), 1);
  EXPECT_EQ(PopAdapterList(&head, &tail), nullptr);
}

// Look-ups go through an index of the list: each change of a list shows in the next one.
TEST(AdapterLists, LookUpsFollowEveryChangeOfTheLists) {
  ADAPTER_INFO *head = nullptr, *tail = nullptr, *other = nullptr, *otherTail = nullptr;
  // Returns the list's own record, so that later look-ups can be compared by address.
  auto add = [](U32 index, ADAPTER_INFO **h, ADAPTER_INFO **t) {
    ADAPTER_INFO *a = AllocateAdapter();
    a->index = index;
    AppendAdapterList(a, h, t);
    return a;
  };
  ADAPTER_INFO copy;
  for (U32 i = 1; i <= 300; ++i) add(i, &head, &tail);
  // The handle exists only in the second list, which shows that a search is bound to the head it
  // is given.
  add(301, &other, &otherTail);
  ADAPTER_INFO *at150 = FindAdapter(150, head, &copy);
  ASSERT_NE(at150, nullptr);
  EXPECT_EQ(at150->index, 150u);
  EXPECT_EQ(FindAdapter(301, head, &copy), nullptr) << "a handle of another list";
  EXPECT_NE(FindAdapter(301, other, &copy), nullptr);

  FreeAdapter(RemoveAdapterFromList(150, &head, &tail));
  EXPECT_EQ(FindAdapter(150, head, &copy), nullptr) << "unlinked and freed";
  // Appended at the tail under the handle just freed; the search must give this record and nothing
  // remembered from the old one.
  ADAPTER_INFO *again = add(150, &head, &tail);
  EXPECT_EQ(FindAdapter(150, head, &copy), again) << "the record appended since";
  ADAPTER_INFO *first = PopAdapterList(&head, &tail);
  EXPECT_EQ(FindAdapter(1, head, &copy), nullptr);
  EXPECT_EQ(FindAdapter(2, head, &copy), head) << "from the new head";
  FreeAdapter(first);

  // A handle given anew, as a refresh gives them, once the change is told.
  ADAPTER_INFO *at7 = FindAdapter(7, head, &copy);
  ASSERT_NE(at7, nullptr);
  // Writing the field directly goes past the list functions, so the index learns of it only
  // through the call below.
  at7->index = 7000;
  zv_adapter_lists_changed();
  EXPECT_EQ(FindAdapter(7, head, &copy), nullptr);
  EXPECT_EQ(FindAdapter(7000, head, &copy), at7);
  // Not told: the record that bore the handle is not taken for it.
  at7->index = 7001;
  // The index still leads from 7000 to this record, so a hit has to be checked against the
  // record's present handle before it is returned.
  EXPECT_EQ(FindAdapter(7000, head, &copy), nullptr);

  // Two records of one handle: the first in the list is the one found.
  ADAPTER_INFO *dup = add(10, &head, &tail);
  EXPECT_NE(FindAdapter(10, head, &copy), dup);
  EXPECT_EQ(FindAdapter(10, head, &copy)->index, 10u);
  FreeAdapterList(head);
  FreeAdapterList(other);
}

TEST_F(BuiltinHost, RefreshAfterHotPlugKeepsHandlesAndNumbersNewFunctions) {
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  ASSERT_EQ(ZVmapiRefreshData(), 0u);
  std::vector<U32> same(kBuiltinOrder.size());
  for (size_t i = 0; i < same.size(); ++i) same[i] = (U32)i + 1;
  EXPECT_EQ(handles(), same) << "nothing changed";
  EXPECT_EQ(xmapi.handle_count, (U32)same.size() + 3);

  // Read before the removal, since the names can no longer be looked up after the refresh.
  U32 h31 = byService("vmnic31")->index, h3 = byService("vmnic3")->index;
  zvsim::hotplugRemove(s.dir(), "function", "0000:3b:00.1");  // vmnic31, a native port
  zvsim::hotplugRemove(s.dir(), "function", "0000:04:00.1");  // vmnic3, a device file
  zvsim::hotplugAdd(s.dir(), "function", "0000:3b:00.4",
                    {{"adapter", "K25"}, {"nic", "vmnic60"}, {"driver", "kpnentv 8.50.7.0"},
                     {"instance", "0x1060"}, {"mac", "027A113B0004"}});
  ASSERT_EQ(ZVmapiRefreshData(), 0u);
  Strings order = services(xmapi.phy_list_head);
  // Two functions went and one came: 49 - 2 + 1 = 48.
  EXPECT_EQ(order.size(), kBuiltinOrder.size() - 1);
  EXPECT_EQ(byService("vmnic31"), nullptr);
  EXPECT_EQ(byService("vmnic3"), nullptr);
  ASSERT_NE(byService("vmnic60"), nullptr) << "a native port added since the start is found";
  // The largest handle kept is 51, held by a storage child, so the new port gets 52 and not one of
  // the two freed numbers.
  EXPECT_EQ(byService("vmnic60")->index, (U32)kBuiltinOrder.size() + 3) << "one above the largest kept (a child's)";
  for (size_t i = 0; i < kBuiltinOrder.size(); ++i) {
    ADAPTER_INFO *a = byService(kBuiltinOrder[i]);
    // The two removed functions give null and are passed over. The others must keep the handle of
    // their old place, though their positions in the list have moved.
    if (a) {
      EXPECT_EQ(a->index, (U32)i + 1) << kBuiltinOrder[i] << " keeps its handle";
    }
  }
  ZV_ADAPTER_INFO_EX e;
  memset(&e, 0, sizeof e);
  // The structure is cleared and its version set before the call, which fills it for the handle
  // asked for.
  e.version = 1;
  EXPECT_EQ(ZVmapiGetPhyNic(h31, &e), 4u) << "the handle of a removed function is gone";
  EXPECT_EQ(ZVmapiGetPhyNic(h3, &e), 4u);
  EXPECT_EQ(ZVmapiGetPhyNic(byService("vmnic60")->index, &e), 0u);
  EXPECT_STREQ(e.adap_info.current_mac_addr, "027A113B0004");
}

// The refresh right after the start (the host's first) finds what the start's discovery
// found: it asks the drivers nothing and keeps every handle. After any front, or at a later
// refresh, the functions are discovered again.
TEST_F(BuiltinHost, TheRefreshRightAfterTheStartTakesItsInventory) {
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  const Strings found = services(xmapi.phy_list_head);
  const U32 count = xmapi.handle_count;
  uint64_t m = s.journal().mark();
  ASSERT_EQ(ZVmapiRefreshData(), 0u);
  // Equal sizes mean that the journal holds nothing but lock traffic since the mark.
  EXPECT_EQ(s.journal().since(m).where("ch=ipc").size(), s.journal().since(m).size())
      << "the library lock alone: " << s.journal().since(m).text();
  EXPECT_EQ(services(xmapi.phy_list_head), found);
  EXPECT_EQ(xmapi.handle_count, count);
  m = s.journal().mark();
  // The inventory of the start serves one refresh only; the second one opens the driver channel
  // again.
  ASSERT_EQ(ZVmapiRefreshData(), 0u);
  EXPECT_FALSE(s.journal().since(m).where("op=vmk:init:kpnentv").empty()) << "a later refresh";
  ZVmapiUninitialize();

  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  ZV_ADAPTER_INFO_EX e;
  memset(&e, 0, sizeof e);
  e.version = 1;
  // This call alone is enough to make the next refresh discover again, though that refresh is the
  // first after the start.
  ASSERT_EQ(ZVmapiGetPhyNic(byService("vmnic2")->index, &e), 0u);
  m = s.journal().mark();
  ASSERT_EQ(ZVmapiRefreshData(), 0u);
  EXPECT_FALSE(s.journal().since(m).where("op=vmk:init:kpnentv").empty()) << "a front ran since the start";
}

// A refresh replaces the records, so the diagnostic lock and mode must pass from the old record to
// the new one under the same handle.
TEST_F(BuiltinHost, AFunctionInDiagnosticsStaysSoAcrossARefresh) {
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  // A single-function board: partitioned functions run no offline self-test.
  U32 h = byService("vmnic14")->index;
  ASSERT_EQ(ZVmapiInitDiag(h), 0u);
  ASSERT_EQ(ZVmapiRefreshData(), 0u);
  EXPECT_NE(byService("vmnic14")->hMutex, -1) << "the new record holds the lock";
  EXPECT_EQ(ZVmapiTestControlRegistersEx(h), 0u) << "still in diagnostic mode";
  // 63 is the answer while the diagnostic lock is held.
  EXPECT_EQ(ZVmapiInitDiag(h), 63u) << "and the lock is still taken";
  EXPECT_EQ(ZVmapiUnInitDiag(h), 0u);
  // Taking the lock once more proves that the stop released the one carried over, with no second
  // hold left from the old record.
  EXPECT_EQ(ZVmapiInitDiag(h), 0u) << "released for real";
  EXPECT_EQ(ZVmapiUnInitDiag(h), 0u);
}

TEST_F(BuiltinHost, AParameterSetInOneProcessIsReappliedByTheNextStart) {
  // The value is set in a child process, so only the file it leaves can carry the setting to this
  // one. The exit codes 10, 11 and 12 tell a failed start, an absent function and a refused value
  // apart.
  int rc = inChild([] {
    if (ZVmapiInitializeEx(1) != 0) return 10;
    ADAPTER_INFO *a = byService("vmnic4");
    if (!a) return 11;
    int r = SetCurrentVal(a, "FlowControl", "3");
    ZVmapiUninitialize();
    return r == 0 ? 0 : 12;
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(zvtest::readFile(s.root("/var/tmp/Zavren_Corporation/zvmapiesx/027A11040002/advParam")),
            "FlowControl=3\n");
  // Puts the simulated driver back to its default after the child's change; the value 3 read at
  // the end must therefore come from the start below.
  s.set("vmnic4", "pause", "autoneg rx tx");  // the driver came back with its default
  auto m = s.journal().mark();
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  // Exactly one write for vmnic4: the recorded value is applied once during the start.
  EXPECT_EQ(s.journal().since(m).where("if=vmnic4", "op=ethtool:SPAUSEPARAM").size(), 1u);
  EXPECT_TRUE(s.journal().since(m).where("if=vmnic2", "op=ethtool:SPAUSEPARAM").empty())
      << "a function without recorded values is left alone";
  m = s.journal().mark();
  ASSERT_EQ(ZVmapiRefreshData(), 0u);
  EXPECT_FALSE(s.journal().since(m).where("op=vmk:init:kpnentv").empty()) << "the start set a value: found again";
  char cur[64] = {0};
  // Goes in as the size of the buffer.
  U32 len = sizeof cur;
  ASSERT_EQ(GetCurrentVal(byService("vmnic4"), "FlowControl", cur, &len), 0);
  EXPECT_STREQ(cur, "3");
}

}  // namespace
