// The port information output: every field of the port record through its value table,
// and the failure frames, rendered in process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "PhysicalPortInfoCmdsProcessor.h"
#include "XmPhysicalPort.h"
#include "zv_boards.h"

namespace {

using zvtest::Capture;
using zvtest::Line;

// Fills in the four PCI ids and the NIC type and leaves the rest of the record as constructed. The
// link-settings tests below vary just these values on the adapter side.
PHYSICAL_ADAPTER_R_INFO Adapter(const zv::BoardId& b, U32 nicType) {
  PHYSICAL_ADAPTER_R_INFO a;
  a.vendor_id = b.vid;
  a.device_id = b.did;
  a.subsystem_vendor_id = b.svid;
  a.subsystem_id = b.sdid;
  a.nic_type = nicType;
  return a;
}


// Renders the port output in process. The command group, the port object and the records are built
// here by hand, so no host or device answers and the text depends on the record values a test
// sets.
class PortInfoDisplay : public ::testing::Test {
 protected:
  // Returns what DisplayPortInfo prints, caught by Capture. The format defaults to text, and a
  // test that wants XML passes OUTPUT_XML as the third argument.
  std::string Show(const PHYSICAL_ADAPTER_R_INFO& adapter, const PHYSICAL_PORT_R_INFO& port,
                   Serializer::eOutputFormat format = Serializer::OUTPUT_TEXT) {
    return Capture([&] {
      // The adapter object is passed as a null pointer while its record is passed filled in, so
      // the expected link settings can follow from the record alone.
      PhysicalPortInfoCmdsProcessor::DisplayPortInfo(&group, VrnAutoRefCountObjPtr<XmPhysicalAdapter>(), adapter,
                                                     VrnAutoRefCountObjPtr<XmPhysicalPort>(&emptyPort), port,
                                                     format);
    });
  }
  // DisplayPortInfo and DisplayError are called on the class and take the group as a pointer
  // argument, so this one object serves both the success and the failure frames.
  PhysicalPortInfoCmdsProcessor group{nullptr, "info", "-s", "port info", 0, 0};
  XmPhysicalPort emptyPort;  // a port without functions: every driver version is NA
};

// Compares the whole text output with one string, so a field that is added, dropped, renamed or
// moved fails here even when its value is right. The XML form is sampled with three fields.
TEST_F(PortInfoDisplay, EveryFieldInOrderForAPortWithoutFunctions) {
  PHYSICAL_PORT_R_INFO p;
  p.title = "Zavren 86712 Dual Port 25GbE Kite Adapter (vmnic30)";
  p.description = "Zavren 86712 Dual Port 25GbE Kite Adapter";
  p.port_num = 1;
  p.link_up = 1;
  // Speed, duplex and media type are codes that the display turns into words: 7 is shown as 25000,
  // 2 as Full and 9 as DA.
  p.speed = 7;
  p.duplex_mode = 2;
  p.domain_no = 0;
  p.bus_no = 59;
  p.device_no = 0;
  p.media_type = 9;
  // With the capability set and the KeenAN state, forced speed and FEC modes left as constructed,
  // the port shows Advanced Link Settings, AutoNeg, FEC mode None and NA for the forced FEC mode.
  p.keen_an_capability = 1;
  p.port_shut_down_mode = 1;
  const std::string fields =
      "Title: Zavren 86712 Dual Port 25GbE Kite Adapter (vmnic30)\n"
      "Description: Zavren 86712 Dual Port 25GbE Kite Adapter\n"
      "Port Number: 1\nLink State: Link Up\nLink Speed in Mbps: 25000\nDuplex: Full\n"
      "Domain Number: 0\nBus Number: 59\nDevice Number: 0\nMedia Type: DA\n"
      "Nic Driver Version: NA\nIscsi Driver Version: NA\nFcoe Driver Version: NA\n"
      "Link Settings: Advanced Link Settings\nLink Settings Link Speed: AutoNeg\nFec Auto Neg Mode: None\n"
      "Fec Force Mode: NA\nPort Shutdown Mode: Enabled\n";
  // The text frame opens and closes with a line of 52 asterisks.
  const std::string stars(52, '*');
  EXPECT_EQ(Show(Adapter(zv::board::kKite25G2P, 6), p),
            stars + "\nPortInformation:\nMessage: Success\nPortInfo: PortInfoList:\n" + fields + stars + "\n");
  const std::string xml = Show(Adapter(zv::board::kKite25G2P, 6), p, Serializer::OUTPUT_XML);
  // Port and bus number are int elements in XML, while the link speed is a string: it is a table
  // text and may also read Unknown.
  EXPECT_NE(xml.find("<field name=\"Port Number\">\n<int>1</int></field>\n"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<field name=\"Bus Number\">\n<int>59</int></field>\n"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<field name=\"Link Speed in Mbps\">\n<string>25000</string></field>\n"), std::string::npos);
}

// Checks the speed, media and duplex code tables through the rendered output, one field at a time.
// The failing code is printed with the message.
TEST_F(PortInfoDisplay, CodeTables) {
  struct Case {
    const char* label;
    U32 code;
    const char* text;
  };
  // The rows include both ends of the table: code 0 and code 15, the first one past 14, must read
  // Unknown and not index beyond the known texts.
  const std::vector<Case> speeds = {{"", 0, "Unknown"}, {"", 1, "10"},      {"", 3, "1000"},  {"", 4, "2500"},
                                    {"", 10, "100000"}, {"", 11, "12500"},  {"", 14, "16000"}, {"", 15, "Unknown"}};
  const std::vector<Case> media = {{"", 0, "Unknown"}, {"", 1, "UTP"},   {"", 4, "Optical"}, {"", 6, "Serdes SGMII"},
                                   {"", 8, "XGXS SGMII"}, {"", 10, "KR"}, {"", 11, "Unknown"}};
  const std::vector<Case> duplex = {{"", 0, "Unknown"}, {"", 1, "Half"}, {"", 2, "Full"}, {"", 3, "Unknown"}};
  const PHYSICAL_ADAPTER_R_INFO a = Adapter(zv::board::kB3_10G2P, 5);
  for (const Case& c : speeds) {
    // A new record for each row keeps one code from influencing the next row's output.
    PHYSICAL_PORT_R_INFO p;
    p.speed = c.code;
    EXPECT_EQ(Line(Show(a, p), "Link Speed in Mbps"), c.text) << c.code;
  }
  for (const Case& c : media) {
    PHYSICAL_PORT_R_INFO p;
    p.media_type = c.code;
    EXPECT_EQ(Line(Show(a, p), "Media Type"), c.text) << c.code;
  }
  for (const Case& c : duplex) {
    PHYSICAL_PORT_R_INFO p;
    p.duplex_mode = c.code;
    EXPECT_EQ(Line(Show(a, p), "Duplex"), c.text) << c.code;
  }
  // An untouched record stands for a port that is down and has its shutdown mode off, so both
  // flags must read as their negative words by default.
  PHYSICAL_PORT_R_INFO p;
  EXPECT_EQ(Line(Show(a, p), "Link State"), "Link Down");
  EXPECT_EQ(Line(Show(a, p), "Port Shutdown Mode"), "Disabled");
}

// The four link-settings fields depend on gates first, then on the KeenAN state, then on the
// forced speed. The rows walk that order, so a row further down passes the gates above it.
TEST_F(PortInfoDisplay, LinkSettingsOnlyForKeenANCapable867xxPorts) {
  struct Case {
    const char* name;
    const zv::BoardId* board;
    U32 nicType;
    // The initialisers below fill these in this order, so {.., 1, 0, 0, 4, 6, 2, ..} is capable,
    // not 1G only, KeenAN off, forced speed 4, FEC auto mode 6 and FEC force mode 2.
    U8 capability, oneGig, keenState, mfwSpeed, fecAn, fecForce;
    std::vector<std::string> shown;  // the four link-settings fields
  };
  const std::vector<std::string> na = {"NA", "NA", "NA", "NA"};
  // The rows for no KeenAN, 1G only and the Brennic board each differ from the "KeenAN on" row in
  // one gate, so NA can come from that gate alone. With KeenAN on, speed 4 is ignored and AutoNeg
  // is shown. With it off, speed 0 selects the auto-negotiation FEC mode and leaves the forced one
  // NA; a nonzero speed does the reverse. These speed codes are not those of the link speed: 4 is
  // 25G here but 2500 there.
  const std::vector<Case> cases = {
      {"864xx port", &zv::board::kB3_10G2P, 5, 1, 0, 1, 4, 6, 2, na},
      {"7412 port", &zv::board::k7419_1G2P, 4, 1, 0, 0, 0, 6, 2, na},
      {"no KeenAN", &zv::board::kKite25G2P, 6, 0, 0, 1, 4, 6, 2, na},
      {"1G only", &zv::board::kKite25G2P, 6, 1, 1, 1, 4, 6, 2, na},
      {"Brennic board", &zv::board::kKiteBrennic2P, 6, 1, 0, 1, 4, 6, 2, na},
      {"KeenAN on", &zv::board::kKite25G2P, 6, 1, 0, 1, 4, 6, 2, {"KeenAN", "AutoNeg", "NA", "NA"}},
      {"auto-negotiation", &zv::board::kKite25G2P, 6, 1, 0, 0, 0, 6, 2,
       {"Advanced Link Settings", "AutoNeg", "ALL", "NA"}},
      {"auto-negotiation, FEC 5", &zv::board::kKite25G2P, 6, 1, 0, 0, 0, 5, 0,
       {"Advanced Link Settings", "AutoNeg", "25G_Firecode_and_RS", "NA"}},
      {"auto-negotiation, FEC 7", &zv::board::kKite25G2P, 6, 1, 0, 0, 0, 7, 0,
       {"Advanced Link Settings", "AutoNeg", "Unknown", "NA"}},
      {"forced 25G RS", &zv::board::kKite25G2P, 6, 1, 0, 0, 4, 6, 2, {"Advanced Link Settings", "25G", "NA", "RS"}},
      {"forced 100G auto FEC", &zv::board::kKite25G2P, 6, 1, 0, 0, 7, 0, 7,
       {"Advanced Link Settings", "100G", "NA", "Auto"}},
      {"forced speed 3", &zv::board::kKite25G2P, 6, 1, 0, 0, 3, 0, 1,
       {"Advanced Link Settings", "Unknown", "NA", "Firecode"}},
      {"forced 1G, FEC 4", &zv::board::kKite25G2P, 6, 1, 0, 0, 1, 0, 4,
       {"Advanced Link Settings", "1G", "NA", "Unknown"}},
      {"forced speed 8", &zv::board::kKite25G2P, 6, 1, 0, 0, 8, 0, 0,
       {"Advanced Link Settings", "Unknown", "NA", "None"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PHYSICAL_PORT_R_INFO p;
    p.keen_an_capability = c.capability;
    p.one_gig_only = c.oneGig;
    p.keen_an_state = c.keenState;
    p.mfw_speed = c.mfwSpeed;
    p.fec_an_mode_type = c.fecAn;
    p.fec_force_mode_type = c.fecForce;
    const std::string out = Show(Adapter(*c.board, c.nicType), p);
    // "Link Settings" is also the start of the next label, so the lookup has to match the whole
    // label to tell the two lines apart.
    EXPECT_EQ(Line(out, "Link Settings"), c.shown[0]);
    EXPECT_EQ(Line(out, "Link Settings Link Speed"), c.shown[1]);
    EXPECT_EQ(Line(out, "Fec Auto Neg Mode"), c.shown[2]);
    EXPECT_EQ(Line(out, "Fec Force Mode"), c.shown[3]);
  }
}

// On failure the outer structure and the message are still printed, and the port list stays empty,
// so a consumer can parse a failure like a success.
TEST_F(PortInfoDisplay, FailureFramesKeepTheOutlineWithAnEmptyList) {
  struct Case {
    U32 status;
    const char* message;
  };
  // Three codes have their own message. 5 and 22 stand next to the known codes 6 and 21 and must
  // fall back to Unknown.
  const std::vector<Case> cases = {{14, "Failed, Host not found"},
                                   {21, "Failed, Adapter not found"},
                                   {6, "Failed, Invalid parameter"},
                                   {5, "Failed, Unknown"},
                                   {22, "Failed, Unknown"}};
  const std::string stars(52, '*');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // With no list to print, the closing asterisks follow "PortInfo: " on the same line, without a
    // line break between them.
    EXPECT_EQ(Capture([&] { PhysicalPortInfoCmdsProcessor::DisplayError(&group, c.status, Serializer::OUTPUT_TEXT); }),
              stars + "\nPortInformation:\nMessage: " + c.message + "\nPortInfo: " + stars + "\n");
    // The XML form keeps an empty list element inside the PortInfo field, where the text form
    // prints nothing.
    EXPECT_EQ(Capture([&] { PhysicalPortInfoCmdsProcessor::DisplayError(&group, c.status, Serializer::OUTPUT_XML); }),
              std::string("<?xml version=\"1.0\"?><output xmlns:esxcli=\"zvfendro\">\n"
                          "<structure typeName=\"PortInformation\">\n<field name=\"Message\">\n<string>") +
                  c.message +
                  "</string></field>\n<field name=\"PortInfo\">\n<list type=\"structure\">\n</list>\n</field>\n"
                  "</structure>\n</output>\n");
  }
}

}  // namespace
