// The identifier resolvers of the command trees, in process, over simulated hosts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdapterCmdsProcessor.h"
#include "NdisCmdsProcessor.h"
#include "PhysicalPortCmdsProcessor.h"
#include "XmHost.h"
#include "zvsim/session.h"

namespace {

// What one adapter lookup gave back, without the object references. The status starts at 0xFFFF, a
// value no test expects, so a status that was never set cannot pass for an answer.
struct Resolved {
  U32 status = 0xFFFF;
  U8 portCount = 0;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  PHYSICAL_PORT_R_INFO portInfo;
};

// Runs the adapter resolver on a copy of the words. The object references are checked only for
// status 0 and end with this function. The checks are EXPECT because a gtest ASSERT cannot be used
// in a function that returns a value.
Resolved ResolveAdapter(const std::vector<std::string>& words) {
  OrbnStringArray args(words.begin(), words.end());
  Resolved r;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  r.status = AdapterCmdsProcessor::GetPhyPortFromAdapterString(args, r.portCount, adapter, r.adapterInfo, port,
                                                               r.portInfo);
  if (r.status == 0) {
    EXPECT_FALSE(adapter.IsEmpty());
    EXPECT_FALSE(port.IsEmpty());
  }
  return r;
}

// Every identifier the adapter list can print, read back from the object tree.
std::vector<std::string> ListedAdapters() {
  std::vector<std::string> ids;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  for (U16 i = 0; i < host->GetPhyAdaptersCount(); ++i) {
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
    PHYSICAL_ADAPTER_R_INFO info;
    if (host->GetPhyAdapter(i, a) != 0 || a->GetPhyAdapterInfo(info) != 0) continue;
    // Other types are skipped, so an adapter outside 4 to 6 gives no identifier. The test over the
    // listed adapters checks the same range on what the resolver returns.
    if (info.nic_type < 4 || info.nic_type > 6) continue;
    for (U16 j = 0; j < a->GetPhyPortsCount(); ++j) {
      VrnAutoRefCountObjPtr<XmPhysicalPort> p;
      PHYSICAL_PORT_R_INFO pi;
      if (a->GetPhyPort(j, p) != 0 || p->GetPhyPortInfo(pi) != 0) continue;
      // The address comes from the first port whose information can be read, and the break keeps
      // it to one identifier per adapter. An adapter with no readable port adds none.
      ids.push_back("Adapter_" + std::to_string(pi.domain_no) + "_" + std::to_string(pi.bus_no) + "_" +
                    std::to_string(pi.device_no));
      break;
    }
  }
  return ids;
}

// The host is destroyed after the test body, when the session local to that body has already
// ended. Each test therefore builds its host anew from its own session.
class ResolverTest : public ::testing::Test {
 protected:
  ~ResolverTest() override { DestroyXmHost(); }
};

TEST_F(ResolverTest, AdapterIdentifierAnswers) {
  zvsim::Session s;
  struct Case {
    std::vector<std::string> words;
    U32 status;
  };
  // Status 0 is a match, 21 a readable identifier that names no managed adapter, 6 a malformed one
  // and 5 a request for help, which wins even when a good identifier follows it. The large numbers
  // are chosen for where they would wrap: 4294967296 is 2^32 and would become 0 in 32 bits,
  // 4294967300 would become 4, and 18446744073709551616 is 2^64 and would become 0 even in 64
  // bits. 4294967295 still fits, so it gets 21 and not 6.
  const std::vector<Case> cases = {
      {{"Adapter_0_4_0"}, 0},
      {{"adapter_0_4_0"}, 0},           // the prefix ignores case
      {{"Adapter_0_4_0", "x"}, 0},      // later words are ignored
      {{"Adapter_0_04_0"}, 0},          // so are leading zeros
      {{"Adapter_0_4"}, 21},            // a missing number matches nothing
      {{"Adapter"}, 21},
      {{"Adapter_0_9_0"}, 21},          // the Harrow3 adapter is not managed
      {{"Adapter_0_99_0"}, 21},         // no such adapter
      // A number beyond 32 bits is refused as every number past 32 bits is, rather than
      // wrapping onto 0_4_0.
      {{"Adapter_4294967296_4_0"}, 6},
      {{"Adapter_0_4294967300_0"}, 6},
      {{"Adapter_0_4_18446744073709551616"}, 6},
      {{"Adapter_0_4_4294967295"}, 21},  // the largest number: no such adapter
      // Text after the numbers, a number that is not plain digits: no identifier at all.
      {{"Adapter_0_4_0_1"}, 6},
      {{"Adapter_0_4_0x"}, 6},
      {{"Adapter_0_4_0_"}, 6},
      {{"Adapter_0_4_0'"}, 6},
      {{"Adapter_0_4_0_4294967296"}, 6},
      {{"Adapter_0_4x"}, 6},
      {{"Adapter_x_4_0"}, 6},
      {{"Adapter_0_ 4_0"}, 6},
      {{"Adapter_0_+4_0"}, 6},
      {{"Adapter_-0_4_0"}, 6},
      {{"Adapter_0_4_4294967296x"}, 6},
      {{"Adapters_0_4_0"}, 6},
      {{"Port_0_4_0_0"}, 6},
      {{"_0_4_0"}, 6},
      {{"AdapterAdapterAdapter_0_4_0"}, 6},  // a prefix of more than 15 characters
      {{}, 6},
      {{"help"}, 5},
      {{"-h", "Adapter_0_4_0"}, 5},
      {{"/?"}, 5},
  };
  for (const Case& c : cases) {
    // The table has a row without words, where words[0] would be undefined behaviour.
    SCOPED_TRACE(c.words.empty() ? "<none>" : c.words[0]);
    EXPECT_EQ(ResolveAdapter(c.words).status, c.status);
  }
}

TEST_F(ResolverTest, EveryListedAdapterResolvesToItsLowestReadablePort) {
  zvsim::Session s;
  const std::vector<std::string> ids = ListedAdapters();
  // With an empty list the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(ids.empty());
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    Resolved r = ResolveAdapter({id});
    ASSERT_EQ(r.status, 0u);
    // The identifier is built again from the port that was returned, so a lookup that lands on
    // another adapter's port shows up here.
    EXPECT_EQ("Adapter_" + std::to_string(r.portInfo.domain_no) + "_" + std::to_string(r.portInfo.bus_no) + "_" +
                  std::to_string(r.portInfo.device_no),
              id);
    EXPECT_GE(r.adapterInfo.nic_type, 4u);
    EXPECT_LE(r.adapterInfo.nic_type, 6u);
    EXPECT_GT(r.portCount, 0);
  }
  // The four-port Morrin adapter at bus 6.
  EXPECT_EQ(ResolveAdapter({"Adapter_0_6_0"}).portCount, 4);
  EXPECT_EQ(ResolveAdapter({"Adapter_0_6_0"}).adapterInfo.subsystem_vendor_id, 0x7A24u);
}

// The three port resolvers share this signature, which lets one helper and one table drive them
// all.
typedef U32 (*PortResolver)(OrbnStringArray&, U8&, U8&, VrnAutoRefCountObjPtr<XmPhysicalAdapter>&,
                            PHYSICAL_ADAPTER_R_INFO&, VrnAutoRefCountObjPtr<XmPhysicalPort>&, PHYSICAL_PORT_R_INFO&);

// As Resolved, with the port's index added. The index starts at 0xFF so that one left unset is not
// taken for port 0.
struct PortResolved {
  U32 status = 0xFFFF;
  U8 portCount = 0, portIndex = 0xFF;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  PHYSICAL_PORT_R_INFO portInfo;
};

PortResolved ResolvePort(PortResolver resolve, const std::vector<std::string>& words) {
  OrbnStringArray args(words.begin(), words.end());
  PortResolved r;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  r.status = resolve(args, r.portCount, r.portIndex, adapter, r.adapterInfo, port, r.portInfo);
  EXPECT_EQ(args.size(), words.size());  // the words are read, never changed
  return r;
}

TEST_F(ResolverTest, PortIdentifierAnswersOfTheThreeResolvers) {
  zvsim::Session s;
  const PortResolver any = PhysicalPortCmdsProcessor::GetPhyPortFromPortString;
  const PortResolver older = PhysicalPortCmdsProcessor::Get864xxPhyPortFromPortString;
  const PortResolver newer = PhysicalPortCmdsProcessor::Get867xxPhyPortFromPortString;
  struct Case {
    std::vector<std::string> words;
    U32 any, older, newer;
  };
  // Each row holds the answers of the three resolvers in the order any, older, newer. A port of
  // the other family is answered like a port that does not exist: Port_0_59_0_1 gives 0 from any
  // and newer but 21 from older. Malformed words and help requests get the same answer from all
  // three, whatever the family.
  const std::vector<Case> cases = {
      {{"Port_0_3_0_1"}, 0, 0, 21},    // 7412 family
      {{"Port_0_4_0_0"}, 0, 0, 21},    // 864xx family
      {{"Port_0_59_0_1"}, 0, 21, 0},   // 867xx family
      {{"port_0_3_0_0"}, 0, 0, 21},
      {{"Port_0_3_0_0", "more"}, 0, 0, 21},
      {{"Port_0_3_0_00"}, 0, 0, 21},
      {{"Port_0_3_0_0_x"}, 6, 6, 6},  // text after the fourth number
      {{"Port_0_3_0_0x"}, 6, 6, 6},
      {{"Port_0_3_0_1_1"}, 6, 6, 6},
      {{"Port_0_3_0_+1"}, 6, 6, 6},
      {{"Port_0_59_0_ 1"}, 6, 6, 6},
      {{"Port_0_59_x_1"}, 6, 6, 6},
      {{"Port_0_59_0_2"}, 21, 21, 21},  // a storage-only function names no port
      {{"Port_0_9_0_0"}, 21, 21, 21},   // Harrow3
      {{"Port_4294967296_4_0_0"}, 6, 6, 6},  // beyond 32 bits: not Port_0_4_0_0
      {{"Port_0_4_0_4294967296"}, 6, 6, 6},
      {{"Port_0_4_0_-4294967296"}, 6, 6, 6},
      {{"Port"}, 21, 21, 21},
      {{"Prt_0_4_0_0"}, 6, 6, 6},
      {{}, 6, 6, 6},
      {{"?"}, 5, 5, 5},
      {{"-help", "Port_0_3_0_0"}, 5, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.empty() ? "<none>" : c.words[0]);
    EXPECT_EQ(ResolvePort(any, c.words).status, c.any);
    EXPECT_EQ(ResolvePort(older, c.words).status, c.older);
    EXPECT_EQ(ResolvePort(newer, c.words).status, c.newer);
  }
  const PortResolved k = ResolvePort(any, {"Port_0_59_0_1"});
  EXPECT_EQ(k.portInfo.bus_no, 59u);
  EXPECT_EQ(k.portInfo.port_num, 1u);
  EXPECT_EQ(k.adapterInfo.nic_type, 6u);
  // The index is the port number modulo the adapter's port count: port 1 gives 1 with two ports
  // and 0 with one. When the count is 0 the port number itself is expected, which also avoids
  // dividing by zero.
  EXPECT_EQ(k.portIndex, k.adapterInfo.max_phy_ports != 0 ? 1u % k.adapterInfo.max_phy_ports : 1u);
}

TEST_F(ResolverTest, VmnicNames) {
  zvsim::Session s;
  struct Case {
    std::vector<std::string> words;
    U32 status;
    const char* title;
  };
  // No words at all gives 21 here, where the adapter and port resolvers answer 6. The title is
  // compared only for status 0, so the other rows leave it empty.
  const std::vector<Case> cases = {
      {{"vmnic0"}, 0, "Zavren Lorexa II 7419 Dual Port 1GbE Adapter rev 10 (vmnic0)"},
      {{"VmNic31"}, 0, "Zavren 86712 Dual Port 25GbE Kite Adapter rev 02 (vmnic31)"},
      {{"vmnic"}, 21, ""},
      {{"vmnic18"}, 21, ""},  // Harrow3
      {{"vmnic99"}, 21, ""},
      {{}, 21, ""},
      {{"help"}, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.empty() ? "<none>" : c.words[0]);
    OrbnStringArray args(c.words.begin(), c.words.end());
    // The outputs are declared inside the loop so that no row can pass on objects left by the row
    // before.
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
    PHYSICAL_ADAPTER_R_INFO adapterInfo;
    VrnAutoRefCountObjPtr<XmPhysicalPort> port;
    PHYSICAL_PORT_R_INFO portInfo;
    VrnAutoRefCountObjPtr<XmFunction> function;
    FUNCTION_R_INFO functionInfo;
    VrnAutoRefCountObjPtr<XmNdisDevice> ndis;
    // ASSERT, because the checks below read outputs that mean something only if the status is the
    // expected one.
    ASSERT_EQ(NdisCmdsProcessor::GetNdisDeviceFromVmnicName(args, adapter, adapterInfo, port, portInfo, function,
                                                            functionInfo, ndis),
              c.status);
    if (c.status == 0) {
      EXPECT_EQ(functionInfo.strTitle, c.title);
      EXPECT_FALSE(ndis.IsEmpty());
      // Ties the port to the function it was found through. Only two rows succeed, so a function
      // other than 3:0:0 is taken to be on bus 59; a new successful row on another bus needs this
      // line changed.
      EXPECT_EQ(portInfo.bus_no, functionInfo.strId == "3:0:0" ? 3u : 59u);
    }
  }
}

// VmnicNameOf works on the text alone, so this test needs neither a session nor the fixture that
// destroys the host.
TEST(VmnicName, TextBetweenTheLastParentheses) {
  struct Case {
    const char* title;
    const char* name;
  };
  // A name needs both parentheses in the right order. With two pairs the last one counts, so "(x)"
  // is passed over; an unclosed pair, or a closing one before the opening one, gives an empty
  // name.
  const std::vector<Case> cases = {{"Board (vmnic3)", "vmnic3"},
                                   {"Board (x) (vmnic4)", "vmnic4"},
                                   {"Board without a name", ""},
                                   {"Board (vmnic5", ""},
                                   {"Board ) vmnic6 (", ""},
                                   {"()", ""}};
  for (const Case& c : cases) EXPECT_EQ(NdisCmdsProcessor::VmnicNameOf(c.title), c.name) << c.title;
  // A long name is cut, not refused: of 40 characters the first 31 are kept.
  EXPECT_EQ(NdisCmdsProcessor::VmnicNameOf("(" + std::string(40, 'a') + ")"), std::string(31, 'a'));
}

}  // namespace
