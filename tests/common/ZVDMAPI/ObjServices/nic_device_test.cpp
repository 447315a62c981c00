// The NIC device and the advanced-parameter machinery: catalogue parsing, the request check,
// the writers of the NIC device and of the PCI function, and the statistics records by
// family, on the simulated host.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "XmAdvancedParams.h"
#include "XmFunction.h"
#include "XmHost.h"
#include "XmNdisDevice.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "zvsim/session.h"

namespace {

// Declared after the session and before the object pointers in the tests. Destruction runs in
// reverse, so the pointers let go first, then the host is destroyed, and the simulated session
// ends last.
struct HostGuard {
  ~HostGuard() { DestroyXmHost(); }
};

// Serves for catalogue entries and for requests. A request passes zeros for the limits and the
// step, since the check takes those from the catalogue entry of the same name.
ADVANCED_PARAM_INFO Int(const char* name, U32 lo, U32 hi, U32 step, U64 base, U32 value) {
  ADVANCED_PARAM_INFO p;
  p.ParamName = name;
  p.ParamType = PARAM_TYPE_INT;
  p.IntMinValue = lo;
  p.IntMaxValue = hi;
  p.IntStepValue = step;
  p.IntBase = base;
  p.IntCurrentValue = value;
  return p;
}

ADVANCED_PARAM_INFO Enum(const char* name, std::vector<U32> values, U32 value) {
  ADVANCED_PARAM_INFO p;
  p.ParamName = name;
  p.ParamType = PARAM_TYPE_ENUM;
  p.EnumValues = values;
  p.EnumCurrentValue = value;
  return p;
}

ADVANCED_PARAM_INFO Text(const char* name, int32_t max, const char* value) {
  ADVANCED_PARAM_INFO p;
  p.ParamName = name;
  p.ParamType = PARAM_TYPE_STRING;
  p.StringMaxLength = max;
  p.StringCurrentValue = value;
  return p;
}

TEST(AdvancedParams, CheckParamsTable) {
  // With step 500 the value 2000 passes and 1750 does not. 1000 and 9500 are multiples of the step
  // too, so their refusal tests the range alone. "Nothing" has an empty list of choices, so even
  // its own current value 0 is refused.
  const std::vector<ADVANCED_PARAM_INFO> catalogue = {
      Int("JumboPacket", 1500, 9000, 500, 10, 1500), Int("Mask", 0, 0xFF, 1, 16, 0),
      Enum("FlowControl", {0, 1, 2}, 0), Enum("Nothing", {}, 0), Text("Label", 4, "")};
  struct Case {
    const char* name;
    std::vector<ADVANCED_PARAM_INFO> request;
    bool allowMissing;
    bool valid;
  };
  // Allowing missing names skips unknown entries but then wants at least one known entry. An empty
  // request is therefore valid without that flag and invalid with it.
  const std::vector<Case> cases = {
      {"lower bound", {Int("JumboPacket", 0, 0, 0, 10, 1500)}, false, true},
      {"upper bound", {Int("JumboPacket", 0, 0, 0, 10, 9000)}, false, true},
      {"on the grid", {Int("JumboPacket", 0, 0, 0, 10, 2000)}, false, true},
      {"off the grid", {Int("JumboPacket", 0, 0, 0, 10, 1750)}, false, false},
      {"above", {Int("JumboPacket", 0, 0, 0, 10, 9500)}, false, false},
      {"below", {Int("JumboPacket", 0, 0, 0, 10, 1000)}, false, false},
      {"a choice", {Enum("FlowControl", {}, 2)}, false, true},
      {"no such choice", {Enum("FlowControl", {}, 3)}, false, false},
      {"no choices at all", {Enum("Nothing", {}, 0)}, false, false},
      {"text at its length", {Text("Label", 0, "abcd")}, false, true},
      {"text one longer", {Text("Label", 0, "abcde")}, false, false},
      {"type differs", {Enum("JumboPacket", {}, 1500)}, false, false},
      {"names are exact", {Int("jumbopacket", 0, 0, 0, 10, 1500)}, false, false},
      {"unknown name skipped", {Int("Other", 0, 0, 0, 10, 1), Enum("FlowControl", {}, 1)}, true, true},
      {"only unknown names", {Int("Other", 0, 0, 0, 10, 1)}, true, false},
      {"empty request", {}, false, true},
      {"empty request, missing allowed", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The check writes into the request, so it works on a copy of the constant case.
    std::vector<ADVANCED_PARAM_INFO> request = c.request;
    EXPECT_EQ(CheckParams(catalogue, request, c.allowMissing), c.valid);
  }
  // A valid integer takes the catalogue's base, which decides how it is written.
  std::vector<ADVANCED_PARAM_INFO> request = {Int("Mask", 0, 0, 0, 10, 0x1F)};
  // The request comes in with base 10 and leaves with the catalogue's 16, so 31 is written as
  // "0x1f"; left at base 10 it would be "31".
  ASSERT_TRUE(CheckParams(catalogue, request, false));
  EXPECT_EQ(request[0].IntBase, 16u);
  EXPECT_EQ(AdvancedParamValueText(request[0]), "0x1f");
  EXPECT_EQ(AdvancedParamValueText(Int("n", 0, 0, 0, 10, 31)), "31");
}

TEST(AdvancedParams, CatalogueParsers) {
  // Names and values alternate, each ended by a zero byte, and an empty string ends the list. An
  // octal escape takes up to three digits, so a zero byte before a digit is spelled \000: "\00016"
  // is a zero byte and then "16". Lower-case "type" is still recognised, an unknown name is
  // ignored, and the limits stay text, leading blank included.
  const char descriptor[] = "ParamDesc\0Jumbo & Co\0type\0int\0Min\0 0x10\0Max\0ff\0Step\0000\0Base\00016\0Unknown\0x\0\0";
  _PARAM_INFO info;
  ASSERT_TRUE(parseParamInfo(reinterpret_cast<const U8*>(descriptor), info));
  EXPECT_EQ(info.ParamDesc, "Jumbo & Co");
  EXPECT_EQ(info.Type, "int");
  EXPECT_EQ(info.Base, 16);
  EXPECT_EQ(info.Min, " 0x10");
  EXPECT_EQ(info.Step, "0");
  // A descriptor without a type is refused, and the base then reads 10, the decimal default.
  _PARAM_INFO noType;
  EXPECT_FALSE(parseParamInfo(reinterpret_cast<const U8*>("ParamDesc\0x\0\0"), noType));
  EXPECT_EQ(noType.Base, 10);

  // Here a number alternates with its label, and the number is converted: the second pair becomes
  // 1 and "Auto Negotiation". A list without pairs is refused just as a null pointer is.
  const char choices[] = "0\0Disabled\0001\0Auto Negotiation\0\0";
  ASSERT_TRUE(parseEnumParamInfo(reinterpret_cast<const U8*>(choices), info));
  ASSERT_EQ(info.EnumCount, 2u);
  EXPECT_EQ(info.EnumList[1].first, 1u);
  EXPECT_EQ(info.EnumList[1].second, "Auto Negotiation");
  _PARAM_INFO none;
  EXPECT_FALSE(parseEnumParamInfo(reinterpret_cast<const U8*>("\0\0"), none));
  EXPECT_FALSE(parseEnumParamInfo(nullptr, none));
}

// The NIC device and the function of a vmnic of the host tree.
struct Nic {
  // Walks adapters, ports and functions until a title contains the name in parentheses. The
  // parentheses matter: a bare "vmnic3" would also match "vmnic30". When nothing matches, both
  // pointers stay empty, so a test should check IsEmpty before using them.
  Nic(XmHost* host, const char* vmnic) {
    for (U16 i = 0; i < host->GetPhyAdaptersCount(); ++i) {
      VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
      host->GetPhyAdapter(i, a);
      for (U16 j = 0; j < a->GetPhyPortsCount(); ++j) {
        VrnAutoRefCountObjPtr<XmPhysicalPort> p;
        a->GetPhyPort(j, p);
        for (U16 k = 0; k < p->GetFunctionCount(); ++k) {
          VrnAutoRefCountObjPtr<XmFunction> f;
          FUNCTION_R_INFO fi;
          p->GetFunction(k, f);
          if (f->GetFunctionInfo(fi) != 0) continue;
          if (fi.strTitle.find(std::string("(") + vmnic + ")") == std::string::npos) continue;
          fn = f;
          f->GetNdisDevice(ndis);
          return;
        }
      }
    }
  }
  VrnAutoRefCountObjPtr<XmFunction> fn;
  VrnAutoRefCountObjPtr<XmNdisDevice> ndis;
};

// The result points into the given list, so it holds only until that vector is resized or
// reassigned. Null means the name is absent.
ADVANCED_PARAM_INFO* Find(std::vector<ADVANCED_PARAM_INFO>& list, const char* name) {
  for (ADVANCED_PARAM_INFO& p : list)
    if (p.ParamName == name) return &p;
  return nullptr;
}

TEST(NicDevice, ParametersAreReadAndWrittenThroughTheLibrary) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  Nic nic(host, "vmnic2");
  ASSERT_FALSE(nic.ndis.IsEmpty());
  std::vector<ADVANCED_PARAM_INFO> params;
  ASSERT_EQ(nic.ndis->GetOrbnNicParams(params), 0u);
  ADVANCED_PARAM_INFO* jumbo = Find(params, "JumboPacket");
  ASSERT_NE(jumbo, nullptr);
  EXPECT_EQ(jumbo->ParamType, static_cast<U32>(PARAM_TYPE_INT));
  EXPECT_EQ(jumbo->IntMinValue, 1500u);
  EXPECT_EQ(jumbo->IntMaxValue, 9000u);
  EXPECT_EQ(jumbo->IntStepValue, 500u);
  EXPECT_EQ(jumbo->IntCurrentValue, 1500u);
  ADVANCED_PARAM_INFO* flow = Find(params, "FlowControl");
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->ParamType, static_cast<U32>(PARAM_TYPE_ENUM));
  EXPECT_EQ(flow->EnumNames.size(), flow->EnumValues.size());
  EXPECT_FALSE(flow->EnumNames.empty());

  // The same list writes nothing and, with a restart asked for, restarts the device.
  uint64_t m = s.journal().mark();
  ASSERT_EQ(nic.ndis->SetOrbnNicParams(params, false, true), 0u);
  EXPECT_EQ(s.journal().since(m).where("op=priv:2").size(), 1u);
  EXPECT_EQ(Find(params, "JumboPacket")->IntCurrentValue, 1500u);
  // A refused value writes nothing.
  std::vector<ADVANCED_PARAM_INFO> bad = params;
  Find(bad, "JumboPacket")->IntCurrentValue = 1750;
  // A fresh mark leaves out the restart recorded above, which would otherwise be counted against
  // the refused request.
  m = s.journal().mark();
  EXPECT_EQ(nic.ndis->SetOrbnNicParams(bad, true, true), 22u);
  EXPECT_TRUE(s.journal().since(m).where("op=priv:2").empty());
  // The jumbo size is stored for the next start: 23 on the NIC device, 22 on the function.
  std::vector<ADVANCED_PARAM_INFO> request = {*Find(params, "JumboPacket")};
  request[0].IntCurrentValue = 9000;
  EXPECT_EQ(nic.ndis->SetOrbnNicParams(request, true, true), 23u);
  // 8500 is on the grid and differs from the 9000 just stored, so there is again something to
  // write. Note that 22 means "stored for the next start" from the function, while the NIC device
  // gave 22 above for a refused value.
  request[0].IntCurrentValue = 8500;
  EXPECT_EQ(nic.fn->SetOrbnNicParams(request, true, true), 22u);
  std::vector<ADVANCED_PARAM_INFO> fnParams;
  EXPECT_EQ(nic.fn->GetOrbnNicParams(fnParams), 0u);
  EXPECT_EQ(fnParams.size(), params.size());
  // A family the library does not manage.
  Nic harrow(host, "vmnic18");
  // Both objects exist for this family too, so the codes below come from the calls themselves.
  // Reading parameters gives 25 on the function but 1 on the NIC device; a caller can't test for
  // one common code.
  ASSERT_FALSE(harrow.fn.IsEmpty());
  ASSERT_FALSE(harrow.ndis.IsEmpty());
  std::vector<ADVANCED_PARAM_INFO> none;
  EXPECT_EQ(harrow.fn->GetOrbnNicParams(none), 25u);
  EXPECT_EQ(harrow.fn->SetOrbnNicParams(none, true, false), 1u);
  EXPECT_EQ(harrow.ndis->GetOrbnNicParams(none), 1u);
  EXPECT_EQ(harrow.ndis->SetOrbnNicParams(none, true, false), 1u);
  NDIS_ORBN_STATS_INFO vendor;
  EXPECT_EQ(harrow.ndis->GetNdisOrbnStatsInfo(vendor), 1u);
}

TEST(NicDevice, VendorStatisticsFillTheBlocksOfTheFamily) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  // Put into the fields beforehand: a field that still holds it afterwards was not filled. This
  // works as long as no simulated counter has that same value.
  const U64 kMark = 0x5A5A;
  struct Case {
    const char* vmnic;
    // The flags name the groups of fields a family fills: fec for FecMode and FecRsvd, pre2 for
    // TxPre2Fir, b4 for ChipMode and rdma_sent_pkts.
    bool fec, pre2, b4;
  };
  // 864xx; Kite (flags 0x10); KiteP (flags 0x40).
  for (const Case& c : {Case{"vmnic2", false, false, false}, Case{"vmnic30", true, false, true},
                        Case{"vmnic36", true, true, true}}) {
    SCOPED_TRACE(c.vmnic);
    Nic nic(host, c.vmnic);
    ASSERT_FALSE(nic.ndis.IsEmpty());
    NDIS_ORBN_STATS_INFO o;
    o.FecMode = o.FecRsvd = o.TxPre2Fir = o.ChipMode = o.LinkChangeCount = o.rdma_sent_pkts = kMark;
    ASSERT_EQ(nic.ndis->GetNdisOrbnStatsInfo(o), 0u);
    // The record is marked valid for the three families alike, so uValid does not tell which
    // groups were filled. Those that don't apply keep the caller's earlier content and are not
    // zeroed.
    EXPECT_EQ(o.uValid, 1u);
    EXPECT_EQ(o.FecMode != kMark, c.fec);
    EXPECT_EQ(o.FecRsvd != kMark, c.fec);
    EXPECT_EQ(o.TxPre2Fir != kMark, c.pre2);
    EXPECT_EQ(o.ChipMode != kMark, c.b4);
    EXPECT_EQ(o.rdma_sent_pkts != kMark, c.b4);
    NDIS_STATS_INFO g;
    ASSERT_EQ(nic.ndis->GetNdisStatsInfo(g), 0u);
    EXPECT_EQ(g.uValid, 1u);
  }
  // The two expected counts differ, so swapping received and transmitted would show.
  Nic vmnic0(host, "vmnic0");
  NDIS_ORBN_STATS_INFO o;
  ASSERT_EQ(vmnic0.ndis->GetNdisOrbnStatsInfo(o), 0u);
  EXPECT_EQ(o.TotalPacketsReceived, 13u);
  EXPECT_EQ(o.TotalPacketsTransmitted, 24u);
}

}  // namespace
