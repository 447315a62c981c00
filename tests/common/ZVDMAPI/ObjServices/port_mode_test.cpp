// The 867xx port-mode parameter of the adapter object on the simulated boards: the choices
// of the port-split boards (the modes each one's firmware takes for option 38), the option
// read and written through the bridge's "cfg"
// command and a double of the library's option operations that reaches the selected
// function's board option store.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "FwUpgLx2.h"
#include "UpgLx2NvmCfg.h"
#include "UpgLx2Wrapper.h"
#include "XmHost.h"
#include "XmFunction.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "board_option.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

// What the double does and saw.
struct OptionDouble {
  bool refuseRead = false;
  bool refuseWrite = false;
  int writes = 0;
  bool lastNoReset = false;
} g_options;

// The board and NVM option request of the function the bridge has selected.
bool BoardOption(uint32_t cmd, int option, uint32_t* data) { return zvtest::SelectedBoardOption(cmd, option, data); }

// The library's 867xx option operations, reaching the option store of the board the
// bridge selected; the bridge's own "cfg" command builds the records.
class OptionLibrary : public FwUpgLx2 {
 public:
  u32 show_nvm_cfg_b4(NVM_INTERFACE, FWUPG_CFG_DATA *r, u32 count) override {
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(r->option_flag, 0x80u);
    EXPECT_EQ(r->param_value, 0x10u);
    uint32_t data = 0;
    if (g_options.refuseRead || !BoardOption(36, (int)r->param_index, &data)) return (u32)-1;
    r->param_value = data;
    return 0;
  }
  u32 set_nvm_cfg_b4(NVM_INTERFACE, FWUPG_CFG_DATA *r, u32 count) override {
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(r->option_flag, 0x4000u);
    ++g_options.writes;
    g_options.lastNoReset = g_bNoReset;
    uint32_t data = (uint32_t)r->param_value;
    return !g_options.refuseWrite && BoardOption(37, (int)r->param_index, &data) ? 0 : (u32)-1;
  }
};

struct HostGuard {
  HostGuard() : saved(gpIFwUpgLx2) {
    g_options = OptionDouble();
    gpIFwUpgLx2 = &library;
  }
  ~HostGuard() {
    gpIFwUpgLx2 = saved;
    DestroyXmHost();
  }
  OptionLibrary library;
  IFwUpgLx2 *saved;
};

// Whether a function of the adapter is that vmnic.
bool HasNic(XmPhysicalAdapter* a, const char* vmnic) {
  for (U16 j = 0; j < a->GetPhyPortsCount(); ++j) {
    VrnAutoRefCountObjPtr<XmPhysicalPort> p;
    if (a->GetPhyPort(j, p) != 0) continue;
    for (U16 k = 0; k < p->GetFunctionCount(); ++k) {
      VrnAutoRefCountObjPtr<XmFunction> f;
      FUNCTION_R_INFO fi;
      if (p->GetFunction(k, f) == 0 && f->GetFunctionInfo(fi) == 0 &&
          fi.strTitle.find(std::string("(") + vmnic + ")") != std::string::npos)
        return true;
    }
  }
  return false;
}

VrnAutoRefCountObjPtr<XmPhysicalAdapter> AdapterOf(XmHost* host, const char* vmnic) {
  for (U16 i = 0; i < host->GetPhyAdaptersCount(); ++i) {
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
    if (host->GetPhyAdapter(i, a) == 0 && HasNic(a, vmnic)) return a;
  }
  return VrnAutoRefCountObjPtr<XmPhysicalAdapter>();
}

ADVANCED_PARAM_INFO PortMode(U32 value, const char* name = "PortMode") {
  ADVANCED_PARAM_INFO p;
  p.ParamName = name;
  p.ParamType = PARAM_TYPE_ENUM;
  p.EnumCurrentValue = value;
  return p;
}

U32 Current(XmPhysicalAdapter* a) {
  std::vector<ADVANCED_PARAM_INFO> params;
  std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> enums;
  EXPECT_EQ(a->GetPortModeAdvancedParams(params, enums, true), 0u);
  return params.empty() ? 0xFFFFFFFFu : params[0].EnumCurrentValue;
}

const char kW4Nic[] = "vmnic32";
const U32 kW4Bus = 0x3c;

TEST(PortMode, BoardCOffersTheModesItsFirmwareTakesAndTheStoredOne) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> w4 = AdapterOf(host, kW4Nic);
  ASSERT_FALSE(w4.IsEmpty());
  std::vector<ADVANCED_PARAM_INFO> params;
  std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> enums;
  ASSERT_EQ(w4->GetPortModeAdvancedParams(params, enums, false), 0u);
  ASSERT_EQ(params.size(), 1u);
  ASSERT_EQ(enums.size(), 1u);
  const ADVANCED_PARAM_INFO& p = params[0];
  EXPECT_EQ(p.ParamName, "PortMode");
  EXPECT_EQ(p.ParamDesc, "Port Mode");
  EXPECT_EQ(p.ParamType, static_cast<U32>(PARAM_TYPE_ENUM));
  // W4's firmware takes 1x100 and 4x25, not 4x10.
  EXPECT_EQ(p.EnumValues, (std::vector<U32>{2, 14}));
  EXPECT_EQ(p.EnumNames, (std::vector<OrbnStringT<char> >{"1x100", "4x25"}));
  // The built-in W4 runs as four 25G ports.
  EXPECT_EQ(p.EnumCurrentValue, 14u);
  EXPECT_EQ(p.EnumDefaultValue, 2u);
  EXPECT_EQ(p.IntBase, 0u);
  EXPECT_EQ(p.IntStepValue, 0u);
  const ZV_ENUM_ADVANCED_PARAM_INFO& e = enums[0];
  EXPECT_STREQ(e.ParamName, "PortMode");
  EXPECT_STREQ(e.ParamDesc, "Port Mode");
  EXPECT_EQ(e.EnumCount, 2u);
  EXPECT_EQ(e.EnumCurrentValue, 14u);
  EXPECT_EQ(e.EnumDefaultValue, 2u);
  ASSERT_EQ(e.EnumNames.size(), 2u);
  EXPECT_STREQ(e.EnumNames[1].text, "4x25");
  // The option was read on the adapter's first function.
  EXPECT_EQ(g_AdapterInfoEx.bus_no, kW4Bus);
  EXPECT_EQ(g_AdapterInfoEx.function_no, 0u);
  // A second read appends.
  ASSERT_EQ(w4->GetPortModeAdvancedParams(params, enums, true), 0u);
  EXPECT_EQ(params.size(), 2u);
  EXPECT_EQ(enums.size(), 2u);

  // A choice of the board is stored without a reset; the same value writes nothing.
  std::vector<ADVANCED_PARAM_INFO> request = {PortMode(2)};
  EXPECT_EQ(w4->SetPortModeAdvancedParams(request, false, true), 0u);
  EXPECT_EQ(g_options.writes, 1);
  EXPECT_TRUE(g_options.lastNoReset);
  EXPECT_EQ(Current(w4), 2u);
  EXPECT_EQ(w4->SetPortModeAdvancedParams(request, false, true), 0u);
  EXPECT_EQ(g_options.writes, 1);

  // Refusals: nothing is written.
  struct Case {
    std::vector<ADVANCED_PARAM_INFO> request;
    bool allowMissing;
    U32 status;
  };
  ADVANCED_PARAM_INFO asInteger = PortMode(2);
  asInteger.ParamType = PARAM_TYPE_INT;
  asInteger.IntCurrentValue = 2;
  const std::vector<Case> cases = {
      {{PortMode(0)}, true, 22},                 // a choice of board A only
      {{PortMode(3)}, true, 22},                 // a mode W4's firmware refuses
      {{PortMode(2, "Other")}, true, 22},        // no known name
      {{PortMode(2, "Other")}, false, 22},
      {{PortMode(2, "portmode")}, false, 22},    // names are exact
      {{asInteger}, true, 22},
      {{}, true, 22},
      {{}, false, 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<ADVANCED_PARAM_INFO> r = cases[i].request;
    EXPECT_EQ(w4->SetPortModeAdvancedParams(r, true, cases[i].allowMissing), cases[i].status) << i;
  }
  EXPECT_EQ(g_options.writes, 1);
  EXPECT_EQ(Current(w4), 2u);

  // A write the firmware refuses, and an option that cannot be read.
  g_options.refuseWrite = true;
  request = {PortMode(14)};
  EXPECT_EQ(w4->SetPortModeAdvancedParams(request, true, true), 1u);
  g_options.refuseWrite = false;
  g_options.refuseRead = true;
  params.clear();
  enums.clear();
  EXPECT_EQ(w4->GetPortModeAdvancedParams(params, enums, true), 1u);
  EXPECT_TRUE(params.empty());
  EXPECT_TRUE(enums.empty());
  EXPECT_EQ(w4->SetPortModeAdvancedParams(request, true, true), 1u);
}

TEST(PortMode, BoardsAAndBAndTheAdaptersThatDoNotSplit) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  // W4's functions as board A's of device 0x1666, whose firmware takes 2x40 alone.
  for (const char* f : {"0000:3c:00.0", "0000:3c:00.1", "0000:3c:00.2", "0000:3c:00.3"})
    spec.function(f).set("ids", "0x7A11:0x1666:0x7A11:0xE4F3");
  zvsim::Session s(spec);
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> a = AdapterOf(host, kW4Nic);
  ASSERT_FALSE(a.IsEmpty());
  std::vector<ADVANCED_PARAM_INFO> params;
  std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> enums;
  ASSERT_EQ(a->GetPortModeAdvancedParams(params, enums, true), 0u);
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].EnumValues, (std::vector<U32>{0}));
  EXPECT_EQ(params[0].EnumNames, (std::vector<OrbnStringT<char> >{"2x40"}));
  EXPECT_EQ(params[0].EnumDefaultValue, 0u);
  std::vector<ADVANCED_PARAM_INFO> request = {PortMode(0)};
  EXPECT_EQ(a->SetPortModeAdvancedParams(request, true, true), 0u);
  EXPECT_EQ(Current(a), 0u);
  // Board A to 0 while it holds 0: nothing is written.
  const int writes = g_options.writes;
  EXPECT_EQ(a->SetPortModeAdvancedParams(request, true, true), 0u);
  EXPECT_EQ(g_options.writes, writes);

  // Every other adapter of the host answers 1 both ways: the 7412 family, the older
  // families, and the 867xx boards without a port split.
  for (U16 i = 0; i < host->GetPhyAdaptersCount(); ++i) {
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> other;
    ASSERT_EQ(host->GetPhyAdapter(i, other), 0u);
    if (HasNic(other, kW4Nic)) continue;
    SCOPED_TRACE(i);
    std::vector<ADVANCED_PARAM_INFO> p;
    std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> e;
    EXPECT_EQ(other->GetPortModeAdvancedParams(p, e, true), 1u);
    EXPECT_TRUE(p.empty());
    std::vector<ADVANCED_PARAM_INFO> r = {PortMode(3)};
    EXPECT_EQ(other->SetPortModeAdvancedParams(r, true, true), 1u);
  }
  EXPECT_EQ(g_options.writes, writes);
}

TEST(PortMode, BoardBRefusesTheChoicesOfBoardA) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  for (const char* f : {"0000:3c:00.0", "0000:3c:00.1", "0000:3c:00.2", "0000:3c:00.3"})
    spec.function(f).set("ids", "0x7A11:0x1666:0x7A11:0xE4F4");
  zvsim::Session s(spec);
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> b = AdapterOf(host, kW4Nic);
  ASSERT_FALSE(b.IsEmpty());
  std::vector<ADVANCED_PARAM_INFO> params;
  std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> enums;
  ASSERT_EQ(b->GetPortModeAdvancedParams(params, enums, true), 0u);
  EXPECT_EQ(params[0].EnumValues, (std::vector<U32>{11}));
  EXPECT_EQ(params[0].EnumNames, (std::vector<OrbnStringT<char> >{"1x40"}));
  std::vector<ADVANCED_PARAM_INFO> request = {PortMode(0)};
  EXPECT_EQ(b->SetPortModeAdvancedParams(request, true, true), 22u);
  request = {PortMode(3)};  // 4x10 is board B's on device 0x1634 only
  EXPECT_EQ(b->SetPortModeAdvancedParams(request, true, true), 22u);
  request = {PortMode(11)};
  EXPECT_EQ(b->SetPortModeAdvancedParams(request, true, true), 0u);
  EXPECT_EQ(Current(b), 11u);
}

}  // namespace
