// The port DCBX output rendered in process: the operational states, the protocol texts, the
// application priorities and the PFC and priority-group lists, from records built here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "PhysicalPortDCBXCmdsProcessor.h"

namespace {

using zvtest::Capture;
using zvtest::Line;
typedef PhysicalPortDCBXCmdsProcessor Dcbx;

// Builds one valid table entry. The priority is a bitmap in which bit n stands for priority n, so
// 0x08 means 3. The selector together with the id names the protocol: 0 with 0x8906 is FCoE and 1
// with 3260 is iSCSI.
PHYSICAL_PORT_APP_PRIORITY App(U32 priority, U32 selector, U32 id) {
  PHYSICAL_PORT_APP_PRIORITY a;
  a.valid = 1;
  a.priority = priority;
  a.traffic_type = selector;
  a.app_id = id;
  return a;
}

// GoogleTest builds a new fixture for each test, so info and cfg start zeroed: table entries are
// invalid and states are off until a test sets them. Fill them first and then call Show, which
// renders what they hold at that moment.
class DcbxDisplay : public ::testing::Test {
 protected:
  std::string Show(Serializer::eOutputFormat format = Serializer::OUTPUT_TEXT) {
    return Capture([&] { Dcbx::DisplayDCBXInfo(&group, info, cfg, format); });
  }
  // The text between a label's line and the next label (a list field and its contents).
  std::string After(const std::string& text, const std::string& label, const std::string& until) {
    // The result starts with the label itself and stops before the first end label that follows
    // it. If either is missing the result is "<absent>", so a dropped field fails the comparison
    // instead of passing for an empty one.
    const size_t a = text.find(label);
    const size_t b = text.find(until, a);
    return a == std::string::npos || b == std::string::npos ? "<absent>" : text.substr(a, b - a);
  }
  Dcbx group{nullptr, "dcbx", "-s", "port dcbx", 0, 0};
  PHYSICAL_PORT_DCBX_INFO info{};
  PHYSICAL_PORT_DCBX_CFG_PARAMS cfg{};
};

TEST(DcbxHelpers, BitmapValue) {
  // The result is the index of the highest set bit: 0x0C has bits 2 and 3 and gives 3, and no bit
  // at all gives -1. The argument is a signed int, so the last two values are negative and must
  // still be read as bit patterns whose top bit is 31.
  const std::vector<std::pair<int, int> > cases = {
      {0, -1}, {1, 0}, {0x08, 3}, {0x0C, 3}, {0x100, 8}, {0x7FFFFFFF, 30}, {static_cast<int>(0x80000000u), 31},
      {-1, 31}};
  for (const auto& c : cases) EXPECT_EQ(Dcbx::GetBitmapValue(c.first), c.second) << c.first;
}

TEST(DcbxHelpers, ApplicationPriority) {
  struct Case {
    const char* name;
    std::vector<PHYSICAL_PORT_APP_PRIORITY> apps;
    int fcoe, iscsi;
  };
  // This entry would give FCoE priority 3 if its valid flag were ignored; its row expects 5, from
  // the 0x20 entry behind it.
  PHYSICAL_PORT_APP_PRIORITY invalid = App(0x08, 0, 0x8906);
  invalid.valid = 0;
  // In the selector row each id carries the other protocol's selector, and the selector wins: 0x04
  // with selector 0 is FCoE at 2, 0x02 with selector 1 is iSCSI at 1. The id must still be one of
  // the two, as 0x0800 and 80 match nothing.
  const std::vector<Case> cases = {
      {"both", {App(0x08, 0, 0x8906), App(0x10, 1, 3260)}, 3, 4},
      {"highest bit", {App(0x0C, 0, 0x8906)}, 3, -1},
      {"a zero bitmap ends the walk", {App(0, 0, 0x8906), App(0x08, 0, 0x8906)}, -1, -1},
      {"either id, by selector", {App(0x02, 1, 0x8906), App(0x04, 0, 3260)}, 2, 1},
      {"invalid entries skipped", {invalid, App(0x20, 0, 0x8906)}, 5, -1},
      {"other protocols", {App(0x08, 0, 0x0800), App(0x08, 1, 80)}, -1, -1},
      {"priority above 7", {App(0x100, 0, 0x8906)}, 8, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PHYSICAL_PORT_DCBX_INFO info{};
    // The remote table gets the same entries in the same order, but ending at slot 15: two entries
    // take slots 14 and 15. The walk must pass the zeroed slots before them, which are invalid and
    // do not end it, unlike a valid entry with a zero bitmap.
    for (size_t k = 0; k < c.apps.size(); ++k) {
      info.local_priority_app[k] = c.apps[k];
      info.remote_priority_app[15 - k] = c.apps[c.apps.size() - 1 - k];
    }
    // The second argument picks the local or the remote table, the third the protocol: 0 for FCoE,
    // 1 for iSCSI.
    EXPECT_EQ(Dcbx::GetAppPRI(info, true, 0), c.fcoe);
    EXPECT_EQ(Dcbx::GetAppPRI(info, true, 1), c.iscsi);
    EXPECT_EQ(Dcbx::GetAppPRI(info, false, 0), c.fcoe);
    EXPECT_EQ(Dcbx::GetAppPRI(info, false, 1), c.iscsi);
  }
  EXPECT_EQ(Dcbx::GetAppPRI(PHYSICAL_PORT_DCBX_INFO{}, true, 0), -1);
}

TEST_F(DcbxDisplay, EverythingOperational) {
  cfg.dcb_enable = 1;
  cfg.admin_dcbx_version = 1;
  cfg.admin_default_priority = 3;
  // Three bits for the three states expected below as Operational; 0x08 is the tagging one, which
  // ProtocolTexts sets alone.
  cfg.dcb_current_oper_state_bitmap = 0x0E;
  // Indexed by priority, holding the group: priority 3 is in group 1 and priority 4 in group 2.
  // Priorities 6 and 7 map to 15, outside the listed groups 0 to 7, so they appear on no group's
  // line.
  const U8 pg[8] = {0, 0, 1, 1, 2, 2, 15, 15};
  for (int i = 0; i < 8; ++i) {
    info.local_configuration_ets_pg[i] = pg[i];
    info.remote_configuration_ets_pg[i] = static_cast<U8>(i);
    info.local_configuration_bw_percentage[i] = static_cast<U8>(10 * i);
    info.remote_configuration_bw_percentage[i] = static_cast<U8>(i);
  }
  info.local_pfc_bitmap = 0x09;
  // All ones gives two empty lists, not eight enabled priorities.
  info.remote_pfc_bitmap = 0xFFFFFFFF;
  info.local_priority_app[0] = App(0x08, 0, 0x8906);
  info.local_priority_app[1] = App(0x10, 1, 3260);
  info.remote_priority_app[4] = App(0x40, 1, 3260);
  info.local_ets_enable = 1;
  info.pfc_mismatch = 1;
  info.remote_ets_reco_valid = 1;
  const std::string t = Show();
  EXPECT_EQ(After(t, "DCB: ", "Priority Flow Control:"),
            "DCB: Enabled\nDcb Protocol: IEEE\nPriority Tagging: Operational\n"
            "Priority Tagging Values: PriorityTaggingList:\nNetworking PRI: 3\nFcoe PRI: 3\nIscsi PRI: 4\n");
  EXPECT_EQ(After(t, "Priority Flow Control:", "Enhanced"),
            "Priority Flow Control: Operational\nPriority Flow Control Values: PriorityFlowControlList:\n"
            "Pfc Enabled On Priorities: 0 3 \nPfc Disabled On Priorities: 1 2 4 5 6 7 \n");
  EXPECT_EQ(After(t, "Enhanced", "Priority Group Bandwidth:"),
            "Enhanced Transmission Selection: Operational\nPriority To Priority Group Mapping: "
            "PriorityToPriorityGroupMappingList:\nPriorities In Priority Group_0: 0 1 \n"
            "Priorities In Priority Group_1: 2 3 \nPriorities In Priority Group_2: 4 5 \n"
            "Priorities In Priority Group_3: \nPriorities In Priority Group_4: \nPriorities In Priority Group_5: \n"
            "Priorities In Priority Group_6: \nPriorities In Priority Group_7: \n");
  EXPECT_EQ(Line(t, "Priority Group_7_Bandwidth"), "70");
  // The PFC line follows neither the bitmap nor the operational state: it reads Disabled although
  // flow control is operational and priorities 0 and 3 are listed.
  EXPECT_EQ(After(t, "Local MIB:", "PGID_0_BW"),
            "Local MIB: LocalMIBList:\nETS: Enabled\nPFC: Disabled\nConfiguration Mismatch: Enabled\n"
            "Networking PRI: 3\nFcoe PRI: 3\nIscsi PRI: 4\nPfc Enabled On Priorities: 0 3 \n"
            "Pfc Disabled On Priorities: 1 2 4 5 6 7 \nNetworking PGID: 1\nFcoe PGID: 1\nIscsi PGID: 2\n");
  // Each remote priority maps to the group of the same number, so 0x40, which is bit 6, gives
  // iSCSI group 6. The networking group is looked up with the configured default priority 3, and
  // with no remote FCoE entry both FCoE fields are NA.
  EXPECT_EQ(After(t, "Remote MIB:", "Remote PGID_0_BW"),
            "Remote MIB: RemoteMIBList:\nRemote Application Priority Willing: Disabled\nRemote Pfc Willing: Disabled\n"
            "Remote Ets Willing: Disabled\nRemote Ets Recomendation Valid: Enabled\nRemote Fcoe PRI: NA\n"
            "Remote Iscsi PRI: 6\nRemote Pfc Enabled On Priorities: \nRemote Pfc Disabled On Priorities: \n"
            "Remote Networking PGID: 3\nRemote Fcoe PGID: NA\nRemote Iscsi PGID: 6\n");
  EXPECT_EQ(Line(t, "Remote PGID_7_BW"), "7");
  // The XML twin carries the bandwidths as integers.
  const std::string x = Show(Serializer::OUTPUT_XML);
  EXPECT_NE(x.find("<field name=\"PGID_3_BW\">\n<int>30</int></field>"), std::string::npos) << x;
  EXPECT_NE(x.find("<field name=\"Networking PGID\">\n<string>1</string></field>"), std::string::npos);
}

TEST_F(DcbxDisplay, NothingOperational) {
  cfg.dcb_enable = 1;
  cfg.admin_dcbx_version = 2;
  cfg.admin_default_priority = 8;
  // Bit 8 lies outside the eight listed priorities, so it enables none and all eight are shown as
  // disabled.
  info.local_pfc_bitmap = 0x100;
  info.local_priority_app[0] = App(0x08, 0, 0x8906);
  info.local_priority_app[1] = App(0x10, 1, 3260);
  const std::string t = Show();
  // A state that is not operational leaves its value empty, without a nested list or a line end,
  // so the next label follows on the same line.
  EXPECT_EQ(After(t, "DCB: ", "Dcbx Advanced"),
            "DCB: Enabled\nDcb Protocol: Auto\nPriority Tagging: Not Operational\nPriority Tagging Values: "
            "Priority Flow Control: Not Operational\nPriority Flow Control Values: Enhanced Transmission Selection: "
            "Not Operational\nPriority To Priority Group Mapping: Priority Group Bandwidth: ");
  // Without tagging the local table is not consulted; a priority above 7 names no group.
  EXPECT_EQ(Line(t, "Fcoe PRI"), "NA");
  EXPECT_EQ(Line(t, "Iscsi PGID"), "NA");
  EXPECT_EQ(Line(t, "Networking PRI"), "8");
  EXPECT_EQ(Line(t, "Networking PGID"), "NA");
  EXPECT_EQ(Line(t, "Remote Networking PGID"), "NA");
  EXPECT_EQ(Line(t, "Pfc Enabled On Priorities"), "");
  EXPECT_EQ(Line(t, "Pfc Disabled On Priorities"), "0 1 2 3 4 5 6 7 ");
  EXPECT_EQ(Line(t, "PGID_0_BW"), "0");
}

TEST_F(DcbxDisplay, ProtocolTexts) {
  struct Case {
    U8 enable;
    U32 version;
    const char* text;
  };
  // An unlisted version such as 3 falls back to CEE, and with DCB disabled the text is NA even for
  // version 1.
  const std::vector<Case> cases = {{1, 0, "CEE"}, {1, 1, "IEEE"}, {1, 2, "Auto"}, {1, 3, "CEE"}, {0, 1, "NA"}};
  for (const Case& c : cases) {
    cfg.dcb_enable = c.enable;
    cfg.admin_dcbx_version = c.version;
    const std::string t = Show();
    EXPECT_EQ(Line(t, "DCB"), c.enable ? "Enabled" : "Disabled");
    EXPECT_EQ(Line(t, "Dcb Protocol"), c.text) << c.version;
  }
  // Tagging on with an FCoE priority above 7: the priority shows, its group does not.
  cfg.dcb_current_oper_state_bitmap = 0x08;
  // The last row left dcb_enable at 0, yet the priority is shown: the lookup depends on the
  // tagging bit, not on that switch.
  info.local_priority_app[2] = App(0x100, 0, 0x8906);
  const std::string t = Show();
  EXPECT_EQ(Line(t, "Fcoe PRI"), "8");
  EXPECT_EQ(Line(t, "Fcoe PGID"), "NA");
}

}  // namespace
