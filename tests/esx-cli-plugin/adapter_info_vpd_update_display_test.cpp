// The adapter information, VPD and update outputs in process: their value tables and the
// failure frames no built-in board reaches (no host, no VPD).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdapterCmdsProcessor.h"
#include "AdapterInfoCmdsProcessor.h"
#include "AdapterVPDCmdsProcessor.h"
#include "capture.h"

namespace {

using zvtest::Capture;

// Calls the static display and lookup functions of the info, VPD and update processors directly
// and compares the text they print or return. Capture collects what a display call prints, and the
// expected frames are spelled out here between two lines of 52 stars. No simulated host is
// started, so statuses that are hard to provoke with a real command can simply be passed in. The
// value tables are probed at their edges and in their gaps as well as at named entries.
const std::string kStars(52, '*');

TEST(AdapterInfoDisplay, BusWidthsAndFirmwareLabels) {
  // 9 is the highest width with a name here; 0, 10 and the largest U32 must all fall back to
  // "Unknown".
  const std::vector<std::pair<U32, std::string>> widths = {
      {0, "Unknown"},         {1, "PCI-X (32bit)"}, {2, "PCI-X (64bit)"}, {3, "PCI-E (1X)"},
      {6, "PCI-E (8X)"},      {9, "PCI-E (32X)"},   {10, "Unknown"},      {0xFFFFFFFF, "Unknown"}};
  for (const auto& w : widths) EXPECT_EQ(AdapterInfoCmdsProcessor::BusWidthText(w.first), w.second) << w.first;
  // A key without a label gives null and not an empty string, so a caller has to test for it. 24
  // lies in a gap between the named 23 and 25, and 29 follows the named 28.
  for (U32 key : {10u, 11u, 12u, 24u, 29u, 1000u}) EXPECT_EQ(AdapterInfoCmdsProcessor::FwVersionLabel(key), nullptr) << key;
  EXPECT_STREQ(AdapterInfoCmdsProcessor::FwVersionLabel(0), "Bootcode Version");
  EXPECT_STREQ(AdapterInfoCmdsProcessor::FwVersionLabel(9), "L2 Firmware Version");
  EXPECT_STREQ(AdapterInfoCmdsProcessor::FwVersionLabel(13), "FCoE Boot Version");
  EXPECT_STREQ(AdapterInfoCmdsProcessor::FwVersionLabel(23), "WBI Version");
  EXPECT_STREQ(AdapterInfoCmdsProcessor::FwVersionLabel(25), "Init Hw Version");
  EXPECT_STREQ(AdapterInfoCmdsProcessor::FwVersionLabel(28), "PLDM Version");
}

TEST(AdapterInfoDisplay, FailureFrames) {
  // Both are built with a null first argument, which is enough for printing a failure frame.
  AdapterInfoCmdsProcessor info(nullptr, "info", "-s", "info", 0, 0);
  AdapterVPDCmdsProcessor vpd(nullptr, "vpd", "-s", "vpd", 0, 0);
  struct Case {
    U32 status;
    const char* info;
    const char* vpd;
  };
  // Only the VPD group has texts for 35 and 41; the info group reports them as unknown. 22 is
  // unknown to both, although the update frame below names it.
  const std::vector<Case> cases = {{14, "Failed, Host not found", "Failed, Host not found"},
                                   {21, "Failed, Adapter not found", "Failed, Adapter not found"},
                                   {6, "Failed, Invalid parameter", "Failed, Invalid parameter"},
                                   {5, "Failed, Unknown", "Failed, Unknown"},
                                   {35, "Failed, Unknown", "Failed, VPD not present"},
                                   {41, "Failed, Unknown", "Failed, VPD failed"},
                                   {22, "Failed, Unknown", "Failed, Unknown"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // With no data the label is followed on the same line by the closing stars.
    EXPECT_EQ(Capture([&] { AdapterInfoCmdsProcessor::DisplayError(&info, c.status, Serializer::OUTPUT_TEXT); }),
              kStars + "\nAdapterInformation:\nMessage: " + c.info + "\nGeneral Parameters: " + kStars + "\n");
    EXPECT_EQ(Capture([&] { AdapterVPDCmdsProcessor::DisplayError(&vpd, c.status, Serializer::OUTPUT_TEXT); }),
              kStars + "\nVPDConfiguration:\nMessage: " + c.vpd + "\nVPD Data: " + kStars + "\n");
  }
  // The object model answers 88 for an adapter without VPD.
  EXPECT_EQ(AdapterVPDCmdsProcessor::VpdReadStatus(0), 0u);
  // 88 is the one answer turned into "not present" (35). Other failures, such as its neighbour 89,
  // become 41.
  EXPECT_EQ(AdapterVPDCmdsProcessor::VpdReadStatus(88), 35u);
  EXPECT_EQ(AdapterVPDCmdsProcessor::VpdReadStatus(1), 41u);
  EXPECT_EQ(AdapterVPDCmdsProcessor::VpdReadStatus(89), 41u);
}

TEST(AdapterUpdateDisplay, StatusesAndUpgradeCodes) {
  AdapterCmdsProcessor group(nullptr, "adapter", "-t", "adapter", 0, 0);
  // Prints one update frame and returns it. The status picks the message, and the upgrade code
  // matters when the status is 11.
  auto show = [&](U32 status, U32 code, bool reboot) {
    return Capture([&] { AdapterCmdsProcessor::DisplayUpdateInfo(&group, status, code, Serializer::OUTPUT_TEXT, reboot); });
  };
  // The expected frame, with the reboot flag written as the word true or false.
  auto frame = [](const std::string& reboot, const std::string& message) {
    return kStars + "\nFlashUpdate:\nReboot Required: " + reboot + "\nMessage: " + message + "\n" + kStars + "\n";
  };
  // With status 0 the code is ignored: 95 gives "Success" here but the general error under status
  // 11 below.
  EXPECT_EQ(show(0, 95, true), frame("true", "Success"));
  EXPECT_EQ(show(14, 0, false), frame("false", "Failed, Host not found"));
  EXPECT_EQ(show(22, 0, false), frame("false", "Failed, Function not found"));
  EXPECT_EQ(show(5, 0, false), frame("false", "Failed, Unknown"));
  // From here status 11 hands the choice of message to the upgrade code.
  EXPECT_EQ(show(11, 126, false), frame("false", "Failed, invalid wbi image error"));
  EXPECT_EQ(show(11, 166, false), frame("false", "Failed, Firmware is read-only in Firmware Lockdown Mode"));
  // Codes without a text of their own, among them the largest U32, share the general message.
  for (U32 code : {1u, 8u, 14u, 16u, 95u, 167u, 200u, 0xFFFFFFFFu})
    EXPECT_EQ(show(11, code, false), frame("false", "Failed, Flash Update Error")) << code;
  EXPECT_EQ(show(11, 13, false), frame("false", "Failed, nvram image file read error"));
  EXPECT_EQ(show(11, 2, false), frame("false", "Failed, FW UPG param error"));
  EXPECT_STREQ(AdapterCmdsProcessor::UpgradeCodeMessage(29), "Failed, navram corrupted error");
  EXPECT_STREQ(AdapterCmdsProcessor::UpgradeCodeMessage(164), "Failed, WBI Image file checksum error");
  // A failed update whose put-back failed too: the NVRAM holds part of it.
  EXPECT_STREQ(AdapterCmdsProcessor::UpgradeCodeMessage(242), "Failed, Flash Update Error, NVRAM Partly Written");
  // The codes on either side of 242 must not claim a partly written NVRAM.
  for (U32 code : {241u, 243u})
    EXPECT_STREQ(AdapterCmdsProcessor::UpgradeCodeMessage(code), "Failed, Flash Update Error") << code;
}

}  // namespace
