// Physical ports and PCI functions built from synthetic library records: order of the
// functions, the port record and its KeenAN rules, the function record.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "OrbnDebug.h"
#include "XmFunction.h"
#include "XmNdisDevice.h"
#include "XmPhysicalPort.h"
#include "XmPhysicalPortImp.h"
#include "test_root.h"
#include "zv_ids.h"

namespace {

// Builds a plausible record with the link up, zeroed first so that unset fields and text are
// empty. The title uses the function number alone, so functions 4:0:0 and 5:0:0 share "Board
// (vmnic0)".
ZV_ADAPTER_INFO_EX Record(U32 bus, U32 device, U32 function, U32 nicType = 6) {
  ZV_ADAPTER_INFO_EX r;
  memset(&r, 0, sizeof r);
  r.version = 16;
  r.adap_info.nic_type = nicType;
  r.bus_no = bus;
  r.device_no = device;
  r.function_no = function;
  r.vendor_id = ZV_VID_MAKER;
  r.device_id = 0x8070;
  r.subsystem_vendor_id = ZV_VID_MAKER;
  r.subsystem_id = 0x1010;
  r.link_status = 4;
  r.line_speed = 7;
  r.line_speed_Kbps = 25000000;
  r.media_type = 4;
  // The speed mask that the port's rules read; PortRecordRules replaces it case by case.
  r.reserved = 0x08;
  snprintf(r.adap_info.title, sizeof r.adap_info.title, "Board (vmnic%u)", function);
  snprintf(r.adap_info.description, sizeof r.adap_info.description, "Board");
  return r;
}

// The second record kept for each function; its duplex mode of 2 reappears in the port record.
ZV_ORBN_ADAPTER_INFO_EX Family() {
  ZV_ORBN_ADAPTER_INFO_EX o;
  memset(&o, 0, sizeof o);
  o.version = 13;
  o.orbn_info.duplex_mode = 2;
  return o;
}

// A port of one adapter-less facade, built as the adapter builds it.
struct Port {
  // The three lists run in parallel: entry i of handles, records and families describes one
  // function. Handles just count up from 100, as no library is asked about them.
  explicit Port(std::vector<ZV_ADAPTER_INFO_EX> recs, U32 portNumber = 0) {
    std::vector<U32> handles;
    std::vector<ZV_ORBN_ADAPTER_INFO_EX> families;
    for (size_t i = 0; i < recs.size(); ++i) {
      handles.push_back(100 + static_cast<U32>(i));
      families.push_back(Family());
    }
    port.SetIdAndHandles("0#59#0", handles, portNumber, recs, families);
    // All bits set, which includes bit 0, the one that builds the function objects.
    port.refresh(0xFFFFFFFF);
  }
  PHYSICAL_PORT_R_INFO Info() {
    PHYSICAL_PORT_R_INFO info;
    EXPECT_EQ(port.GetPhyPortInfo(info), 0u);
    return info;
  }
  // Fetches function i by its sorted position, not by its place in the list given to the
  // constructor.
  FUNCTION_R_INFO Function(U16 i) {
    VrnAutoRefCountObjPtr<XmFunction> f;
    FUNCTION_R_INFO info;
    EXPECT_EQ(port.GetFunction(i, f), 0u);
    EXPECT_EQ(f->GetFunctionInfo(info), 0u);
    return info;
  }
  XmPhysicalPort port;
};

TEST(PhysicalPort, FunctionsFollowThePciLocationWithTheirOwnRecords) {
  // Given in reverse order on purpose: the result must run 4:0:0, 5:0:0, 5:0:1.
  Port p({Record(5, 0, 1), Record(5, 0, 0), Record(4, 0, 0)}, 1);
  ASSERT_EQ(p.port.GetFunctionCount(), 3u);
  const char* order[] = {"4:0:0", "5:0:0", "5:0:1"};
  for (U16 i = 0; i < 3; ++i) {
    const FUNCTION_R_INFO f = p.Function(i);
    EXPECT_EQ(f.strId, order[i]);
    // Title and function number come from the same record, so a sort that moved the functions but
    // not their records would break this.
    EXPECT_EQ(f.strTitle, "Board (vmnic" + std::to_string(f.uFunctionNum) + ")");
    VrnAutoRefCountObjPtr<XmFunction> fn;
    ASSERT_EQ(p.port.GetFunction(i, fn), 0u);
    VrnAutoRefCountObjPtr<XmNdisDevice> ndis;
    EXPECT_EQ(fn->GetNdisDevice(ndis), 0u);
    EXPECT_FALSE(ndis.IsEmpty());
  }
  // The port record comes from the first function after sorting.
  const PHYSICAL_PORT_R_INFO info = p.Info();
  // Bus 4 was given last, so this can only come from the sorted order.
  EXPECT_EQ(info.bus_no, 4u);
  EXPECT_EQ(info.port_num, 1u);
  EXPECT_EQ(info.valid, 1u);
  EXPECT_EQ(info.duplex_mode, 2u);
  EXPECT_EQ(info.title, "Board (vmnic0)");

  // An index at the count is refused and leaves the reference as it was.
  VrnAutoRefCountObjPtr<XmFunction> kept;
  // The typed zero selects the index form; a bare 0 could also be taken as a null pointer for the
  // identifier form.
  ASSERT_EQ(p.port.GetFunction(U16{0}, kept), 0u);
  // A raw pointer, used only to compare identity and never to hold the object.
  XmFunction* before = kept.get();
  EXPECT_EQ(p.port.GetFunction(U16{3}, kept), 1u);
  EXPECT_EQ(kept.get(), before);
  // By identifier, exact and case-sensitive.
  EXPECT_EQ(p.port.GetFunction("5:0:1", kept), 0u);
  EXPECT_EQ(p.port.GetFunction("5:0:9", kept), 1u);
}

TEST(PhysicalPort, RefreshRebuildsFunctionsOnlyForItsOwnBit) {
  Port p({Record(5, 0, 0)});
  VrnAutoRefCountObjPtr<XmFunction> f;
  ASSERT_EQ(p.port.GetFunction(U16{0}, f), 0u);
  XmFunction* first = f.get();
  // Lets go of the test's own reference, so only the port decides whether the object lives on.
  f = nullptr;
  // Bit 1 isn't the port's own: the function must be the very same object afterwards.
  EXPECT_EQ(p.port.refresh(0x2), 0u);
  ASSERT_EQ(p.port.GetFunction(U16{0}, f), 0u);
  EXPECT_EQ(f.get(), first);
  f = nullptr;
  // Bit 0 rebuilds the functions. Only the count is checked, because a new object may get the
  // address of the old one.
  EXPECT_EQ(p.port.refresh(0x1), 0u);
  EXPECT_EQ(p.port.GetFunctionCount(), 1u);
}

// The shown KeenAN value isn't a copy of the capability: twisted pair with mask 0x03 and the two
// Wren boards show 0 although it is 1, while Plover shows 1 although it is 0. Mask 0x05 counts as
// one-gig-only and 0x03 doesn't, and media type 11 is shown as 0.
TEST(PhysicalPort, PortRecordRules) {
  struct Case {
    const char* name;
    U32 mask, media, capability, did, svid, sdid;
    U8 oneGig, keenAN;
    U32 mediaShown;
  };
  const std::vector<Case> cases = {
      {"1G and 20G", 0x05, 4, 1, 0x8070, ZV_VID_MAKER, 0x1010, 1, 1, 4},
      {"1G and 10G twisted pair", 0x03, 1, 1, 0x8070, ZV_VID_MAKER, 0x1010, 0, 0, 1},
      {"25G", 0x08, 11, 1, 0x8070, ZV_VID_MAKER, 0x1010, 0, 1, 0},
      {"Wren board without KeenAN", 0x08, 4, 1, 0x1666, ZV_VID_MAKER, 0xE4F8, 0, 0, 4},
      {"Tirra Wren", 0x08, 4, 1, 0x1664, ZV_VID_MAKER, 0x0033, 0, 0, 4},
      {"Plover", 0x03, 1, 0, 0x1656, ZV_VID_KESSA, 0x0245, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZV_ADAPTER_INFO_EX r = Record(5, 0, 0);
    r.reserved = c.mask;
    r.media_type = c.media;
    r.keen_an_capability = c.capability;
    r.device_id = c.did;
    r.subsystem_vendor_id = c.svid;
    r.subsystem_id = c.sdid;
    Port p({r});
    const PHYSICAL_PORT_R_INFO info = p.Info();
    EXPECT_EQ(info.one_gig_only, c.oneGig);
    EXPECT_EQ(info.keen_an_capability, c.keenAN);
    EXPECT_EQ(info.media_type, c.mediaShown);
  }
}

// The link state is read live; with no library to answer, the port shows no link rather than
// the state of the last refresh.
TEST(PhysicalPort, FailedLiveLinkReadShowsNoLink) {
  ZV_ADAPTER_INFO_EX r = Record(5, 0, 0);
  // The record also says link up, through Record's status of 4, so the zeros expected below can't
  // come from cached data.
  r.line_speed = 15;
  Port p({r});
  const PHYSICAL_PORT_R_INFO info = p.Info();
  EXPECT_EQ(info.link_up, 0u);
  EXPECT_EQ(info.speed, 0u);
  EXPECT_EQ(info.valid, 1u) << "the cached facts stay";
}

// Codes don't rise with speed: 12.5 Gb/s is 11 while 100 Gb/s is 10, so they must not be compared
// as sizes. A speed without a code, such as 30 Gb/s, gives 0, the same as no speed.
TEST(PhysicalPort, SpeedCodeOfALineSpeed) {
  const struct {
    U32 kbps, code;
  } cases[] = {{10000, 1}, {2500000, 4}, {25000000, 7}, {100000000, 10}, {12500000, 11},
               {16000000, 14}, {30000000, 0}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(XmPhysicalPortImp::SpeedCodeOfKbps(c.kbps), c.code) << c.kbps;
}

TEST(PhysicalPort, ConstructorAndDestructorBothTrace) {
  setenv("DEBUG_LEVEL", "1", 1);
  // Called again after each change of the variable so that the new level takes effect.
  OrbnDebug::Initialize();
  const std::string logPath = zvtest::rootPath(OrbnDebug::LogFilePath());
  // The log may already hold text from earlier tests; only what is added past this size is
  // searched.
  const size_t before = zvtest::readFile(logPath).size();
  { Port p({Record(5, 0, 0), Record(5, 0, 1)}); }
  const std::string log = zvtest::readFile(logPath).substr(before);
  // Turned off before the checks, so tracing doesn't stay on for later tests even if one fails.
  setenv("DEBUG_LEVEL", "0", 1);
  OrbnDebug::Initialize();
  auto count = [&](const std::string& text) {
    size_t n = 0;
    // Moves on by one character after a hit until nothing is found; text that never occurs gives
    // 0.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("STARTING XmPhysicalPortImp::XmPhysicalPortImp()"), 1u);
  EXPECT_EQ(count("STARTING XmPhysicalPortImp::~XmPhysicalPortImp()"), 1u);
  EXPECT_EQ(count("RETURNING XmPhysicalPortImp::~XmPhysicalPortImp()"), 1u);
  // Two, because the port had two functions and both end with it.
  EXPECT_EQ(count("STARTING XmFunctionImp::~XmFunctionImp()"), 2u);
}

TEST(PciFunction, FunctionRecord) {
  ZV_ADAPTER_INFO_EX r = Record(5, 0, 2, 5);
  r.link_status = 5;
  r.line_speed_Kbps = 0;
  r.bus_type = 2;
  r.irq = 11;
  // Only the low address is set, so the range is a single number; with a high address as well,
  // both ends are shown.
  r.mem_base_low = 0xF0000000;
  snprintf(reinterpret_cast<char*>(r.adap_info.driver_version), sizeof r.adap_info.driver_version, "7.15.2");
  snprintf(reinterpret_cast<char*>(r.driver_name), sizeof r.driver_name, "vrn2x");
  snprintf(r.adap_info.permanent_mac_addr, sizeof r.adap_info.permanent_mac_addr, "027A11040002");
  Port p({r});
  FUNCTION_R_INFO f = p.Function(0);
  EXPECT_EQ(f.uValid, 1u);
  EXPECT_EQ(f.uFunctionNum, 2u);
  EXPECT_EQ(f.strId, "5:0:2");
  EXPECT_EQ(f.uLinkUp, 0u);  // the library's code 5 is link down
  EXPECT_EQ(f.strDriverVersion, "7.15.2");
  EXPECT_EQ(f.strDriverName, "vrn2x");
  EXPECT_EQ(f.strPermanentMac, "027A11040002");
  EXPECT_EQ(f.uIrq, 11u);
  EXPECT_EQ(f.strMemoryRange, "0xF0000000");

  r.mem_base_high = 0xF0FFFFFF;
  r.link_status = 4;
  // A new port is needed because the records are handed over at construction; changing r wouldn't
  // reach p.
  Port q({r});
  f = q.Function(0);
  EXPECT_EQ(f.strMemoryRange, "0xF0000000  - 0xF0FFFFFF");
  EXPECT_EQ(f.uLinkUp, 1u);

  // Without a memory window the caller's text stays.
  r.mem_base_low = 0;
  // The low address alone decides: mem_base_high is still set here, yet no range is written.
  Port w({r});
  VrnAutoRefCountObjPtr<XmFunction> fn;
  ASSERT_EQ(w.port.GetFunction(U16{0}, fn), 0u);
  FUNCTION_R_INFO mine;
  mine.strMemoryRange = "kept";
  EXPECT_EQ(fn->GetFunctionInfo(mine), 0u);
  EXPECT_EQ(mine.strMemoryRange, "kept");
}

}  // namespace
