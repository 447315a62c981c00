// The storage displays rendered in process: the LUN document of both protocols, the session
// text and state names of the iSCSI displays, and the failure frames of every storage
// information node.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "capture.h"
#include "FCoELunInfoCmdsProcessor.h"
#include "FCoETargetInfoCmdsProcessor.h"
#include "FCoEVNPortStatsCmdsProcessor.h"
#include "ISCSICmdsProcessor.h"
#include "ISCSIInfoCmdsProcessor.h"
#include "ISCSILunInfoCmdsProcessor.h"
#include "ISCSIPortalInfoCmdsProcessor.h"
#include "ISCSITargetInfoCmdsProcessor.h"

namespace {

using zvtest::Capture;
using zvtest::Line;

// One template fills the LUN record of either protocol, which works because both structs use the
// same member names. It lets a test hand identical values to two displays.
template <typename Lun>
Lun MakeLun(uint64_t capacity, uint8_t type, const char* vendor, const char* product) {
  Lun l;
  // Members left unset read as zero, and so do the bytes behind a vendor or product shorter than
  // its field.
  memset(&l, 0, sizeof l);
  l.Version = 2;
  l.ScsiLunNum = 0;
  // With ScsiLunNum at 0 this 1 lands in the upper 32 bits of the displayed number: 1 * 2^32 =
  // 4294967296, the value the LUN test expects. A display that dropped the upper half would print
  // 0.
  l.ScsiLunNumExt = 1;
  l.Capacity = capacity;
  l.DeviceType = type;
  // The strnlen bound cuts a longer string at the field's size, so a full field holds no
  // terminating null and the display must stop at the field's end by itself.
  memcpy(l.VendorName, vendor, strnlen(vendor, sizeof l.VendorName));
  memcpy(l.ProductName, product, strnlen(product, sizeof l.ProductName));
  memcpy(l.ProductRevision, "1.0 ", 4);
  return l;
}

// Renders the same LUN through both protocols' displays and requires identical output in text and
// XML. The individual values are then looked up in the text form only, so the XML is checked here
// solely by comparing the two protocols.
TEST(StorageDisplay, LunDocumentOfBothProtocols) {
  ISCSILunInfoCmdsProcessor iscsi(nullptr, "info", "-v", "lun info", 0, 0);
  FCoELunInfoCmdsProcessor fcoe(nullptr, "info", "-v", "lun info", 0, 0);
  struct Case {
    uint64_t capacity;
    uint8_t type;
    const char* mb;
    const char* typeName;
  };
  // Capacity is expected as capacity / 1024000, rounded down: 1023999 gives 0, 1024000 gives 1,
  // and 10737418240 gives 10485 (10485.76 before truncation). Types 17 and 18 stand on either side
  // of the point where names stop. For 0x20, keeping only the low five bits would give 0 and so
  // "Disk", which is why "Unknown" proves that no mask is applied.
  const std::vector<Case> cases = {{1023999, 0, "0", "Disk"},
                                   {1024000, 9, "1", "Comminucation Device"},
                                   {10737418240ull, 17, "10485", "Object Based Storage"},
                                   {0, 18, "0", "Unknown"},
                                   {0, 0x7F, "0", "Unknown"},
                                   // A peripheral qualifier is not masked off.
                                   {0, 0x20, "0", "Unknown"}};
  // All 32 bytes of the product, and nothing beyond the field.
  const char product[] = "0123456789abcdef0123456789ABCDEFoverflow";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const ZVBVIS_LUN_INFO i = MakeLun<ZVBVIS_LUN_INFO>(c.capacity, c.type, "ABCD    ", product);
    const ZVBVFC_LUN_INFO f = MakeLun<ZVBVFC_LUN_INFO>(c.capacity, c.type, "ABCD    ", product);
    for (Serializer::eOutputFormat format : {Serializer::OUTPUT_TEXT, Serializer::OUTPUT_XML}) {
      const std::string a = Capture([&] { ISCSILunInfoCmdsProcessor::DisplayLunInfo(&iscsi, i, format); });
      const std::string b = Capture([&] { FCoELunInfoCmdsProcessor::DisplayLunInfo(&fcoe, f, format); });
      EXPECT_EQ(a, b);
      if (format != Serializer::OUTPUT_TEXT) continue;
      EXPECT_EQ(Line(a, "Scsi Unit Number"), "4294967296");
      EXPECT_EQ(Line(a, "Capacity In MB"), c.mb);
      // The padding blanks belong to the expected value, so a display that trimmed the field would
      // fail here.
      EXPECT_EQ(Line(a, "Vendor ID"), "ABCD    ");
      EXPECT_EQ(Line(a, "Product ID"), "0123456789abcdef0123456789ABCDEF");
      EXPECT_EQ(Line(a, "Product Rev Level"), "1.0 ");
      EXPECT_EQ(Line(a, "Device Type"), c.typeName);
    }
  }
}

TEST(StorageDisplay, SessionTextsAndStates) {
  // The state is matched as a whole value, not bit by bit: 3 combines the bits of "Initial" and
  // "Connected" and is still "Unknown".
  const std::vector<std::pair<uint8_t, const char*>> states = {{0, "Unknown"},     {1, "Initial"}, {2, "Connected"},
                                                               {3, "Unknown"},     {4, "Recovery"}, {8, "Shutdown"},
                                                               {16, "Unknown"},    {64, "Logout"},  {128, "Unknown"}};
  // The unary plus promotes the uint8_t to int, so a failure prints the state as a number and not
  // as a character.
  for (const auto& s : states) EXPECT_STREQ(ISCSICmdsProcessor::SessionStateText(s.first), s.second) << +s.first;

  ISCSIInfoCmdsProcessor info(nullptr, "info", "-s", "iscsi info", 0, 0);
  ZVBVIS_PHY_PORT_INFO port;
  memset(&port, 0, sizeof port);
  port.DeviceID = 0x8;
  ZVBVIS_SESS_INFO mixed;
  memset(&mixed, 0, sizeof mixed);
  // An IPv4 initiator with an IPv6 target is shown in the IPv6 form.
  mixed.InitIsIPv4 = 1;
  // Setting only the last byte of one address and the first byte of the other shows that the bytes
  // are printed in array order, one ending in 01 and the other starting with FE.
  mixed.InitIPv6Addr[15] = 1;
  mixed.TgtIPv6Addr[0] = 0xFE;
  mixed.HeaderDigest = 1;
  mixed.FirstBurstLength = 8192;
  // Copied before its own changes, so the two sessions differ only in the target's address flag,
  // the IPv4 addresses and the header digest. The differing digest reveals which session the
  // parameters were taken from.
  ZVBVIS_SESS_INFO second = mixed;
  second.TgtIsIPv4 = 1;
  const uint8_t v4[4] = {10, 0, 0, 5};
  memcpy(second.InitIPv4Addr, v4, 4);
  memcpy(second.TgtIPv4Addr, v4, 4);
  second.HeaderDigest = 0;
  const std::string out = Capture(
      [&] { ISCSIInfoCmdsProcessor::DisplayISCSIInfo(&info, port, {}, {mixed, second}, Serializer::OUTPUT_TEXT); });
  EXPECT_NE(out.find("\nSession: 00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:01 "
                     "toFE:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nSession: 10.0.0.5 to 10.0.0.5\n"), std::string::npos);
  // The parameters are the first session's.
  EXPECT_EQ(Line(out, "Device Id"), "0x08");
  EXPECT_EQ(Line(out, "Header Digest"), "Enabled");
  EXPECT_EQ(Line(out, "Initial R2T"), "Disabled");
  EXPECT_EQ(Line(out, "First Data Burst Length"), "8192");
  // No portals were passed, so the label "Portals: " has no rows and the sessions' label follows
  // on the same line.
  EXPECT_NE(out.find("\nPortals: Sessions: SessionList:\n"), std::string::npos);
}

TEST(StorageDisplay, FailureFramesOfTheInformationNodes) {
  ISCSIInfoCmdsProcessor a(nullptr, "info", "-s", "x", 0, 0);
  ISCSIPortalInfoCmdsProcessor b(nullptr, "info", "-p", "x", 0, 0);
  ISCSITargetInfoCmdsProcessor c(nullptr, "info", "-v", "x", 0, 0);
  ISCSILunInfoCmdsProcessor d(nullptr, "info", "-v", "x", 0, 0);
  FCoEVNPortStatsCmdsProcessor e(nullptr, "stats", "-v", "x", 0, 0);
  FCoETargetInfoCmdsProcessor f(nullptr, "info", "-v", "x", 0, 0);
  FCoELunInfoCmdsProcessor g(nullptr, "info", "-v", "x", 0, 0);
  // Wraps the DisplayError of one class behind a common call, with the names its frame must show,
  // so that one loop can check unrelated classes.
  struct Node {
    std::function<void(U32)> show;
    const char* structName;
    const char* dataField;
    bool lunCodes;
    bool targetNotFound;  // the iSCSI target node's one code of these
  };
  // The lambdas hold references to the processors above, which therefore have to outlive this
  // table.
  const std::vector<Node> nodes = {
      {[&](U32 s) { ISCSIInfoCmdsProcessor::DisplayError(&a, s, Serializer::OUTPUT_TEXT); }, "ISCSIInformation",
       "ISCSIInfo", false, false},
      {[&](U32 s) { ISCSIPortalInfoCmdsProcessor::DisplayError(&b, s, Serializer::OUTPUT_TEXT); },
       "PortalInformation", "PortalInfo", false, false},
      {[&](U32 s) { ISCSITargetInfoCmdsProcessor::DisplayError(&c, s, Serializer::OUTPUT_TEXT); },
       "TargetInformation", "TargetInfo", false, true},
      {[&](U32 s) { ISCSILunInfoCmdsProcessor::DisplayError(&d, s, Serializer::OUTPUT_TEXT); }, "LunInformation",
       "LunInfo", true, true},
      {[&](U32 s) { FCoEVNPortStatsCmdsProcessor::DisplayError(&e, s, Serializer::OUTPUT_TEXT); },
       "VNPortStatistics", "VNPortStats", false, false},
      {[&](U32 s) { FCoETargetInfoCmdsProcessor::DisplayError(&f, s, Serializer::OUTPUT_TEXT); },
       "TargetInformation", "TargetInfo", false, false},
      {[&](U32 s) { FCoELunInfoCmdsProcessor::DisplayError(&g, s, Serializer::OUTPUT_TEXT); }, "LunInformation",
       "LunInfo", false, false},
  };
  // These codes read the same at all nodes; 5 stands for a code without a text of its own.
  const std::vector<std::pair<U32, const char*>> common = {{14, "Failed, Host not found"},
                                                           {21, "Failed, Adapter not found"},
                                                           {6, "Failed, Invalid parameter"},
                                                           {5, "Failed, Unknown"}};
  const std::vector<std::pair<U32, const char*>> lunOnly = {{22, "Failed, iSCSI Function not found"},
                                                            {26, "Failed, iSCSI Portal not found"},
                                                            {27, "Failed, iSCSI Session not found"},
                                                            {28, "Failed, iSCSI Target not found"},
                                                            {29, "Failed, iSCSI LUN not found"}};
  const std::string stars(52, '*');
  for (const Node& n : nodes) {
    SCOPED_TRACE(n.structName);
    // The whole frame is compared. The data field stays empty and ends without a newline, so the
    // closing stars stand on its line, as in "LunInfo: ****".
    for (const auto& code : common)
      EXPECT_EQ(Capture([&] { n.show(code.first); }), stars + "\n" + n.structName + ":\nMessage: " + code.second +
                                                          "\n" + n.dataField + ": " + stars + "\n");
    // The || binds tighter than the ?:, so the condition is the whole expression before the
    // question mark. Code 28 at the iSCSI target node expects "Failed, iSCSI Target not found",
    // while code 27 there expects "Failed, Unknown".
    for (const auto& code : lunOnly)
      EXPECT_EQ(Line(Capture([&] { n.show(code.first); }), "Message"),
                n.lunCodes || (n.targetNotFound && code.first == 28) ? code.second : "Failed, Unknown");
  }
}

}  // namespace
