// The default-configuration staging file: seeded in key byte order, and laid back over the
// records only where the function or the device lets the protocol change.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AdapterDefaultCfgCmdsProcessor.h"
#include "test_root.h"

namespace {

using D = AdapterDefaultCfgCmdsProcessor;
// The code under test gets this path as it stands, while the helpers go through rootPath; both
// must reach the same file under the test root.
const char kFile[] = "/tmp/DefaultCfg_Adapter_9_9_9";

// A file that cannot be opened reads as an empty string, so the tests assert the writer's status
// before they compare the content.
std::string Content() {
  std::ifstream in(zvtest::rootPath(kFile));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of its statement, so the content is on file before the
// mode is set to owner read and write, whatever the umask gave.
void Put(const std::string& content) {
  std::ofstream(zvtest::rootPath(kFile)) << content;
  std::filesystem::permissions(zvtest::rootPath(kFile), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write);
}

PHYSICAL_ADAPTER_R_INFO Adapter(U32 nicType, U32 ports) {
  PHYSICAL_ADAPTER_R_INFO a;
  a.nic_type = nicType;
  a.max_phy_ports = ports;
  return a;
}

// Storage bit 0 is FCoE and bit 1 is iSCSI, mirrored in cfg as 0x20 and 0x08 beside a constant
// 0x1. Res(2) thus has cfg 0x09 and Res(3) has 0x29.
ZV_RES_CFG Res(U32 storage, U32 preventFcoe = 0, U32 preventIscsi = 0) {
  ZV_RES_CFG r;
  memset(&r, 0, sizeof r);
  r.version = 3;
  r.storage_enum = storage;
  r.cfg = (storage & 1 ? 0x20 : 0) | (storage & 2 ? 0x08 : 0) | 0x1;
  r.prevent_fcoe = preventFcoe;
  r.prevent_iscsi = preventIscsi;
  return r;
}

class DefCfgFile : public testing::Test {
 protected:
  // Starts each test without a staged file; the folder is made again because an ofstream creates
  // no directories.
  void SetUp() override {
    std::filesystem::remove_all(zvtest::rootPath("/tmp"));
    std::filesystem::create_directories(zvtest::rootPath("/tmp"));
  }
};

TEST_F(DefCfgFile, Seeds864xxKeysInByteOrderAndNoneWhereAnOffloadIsPrevented) {
  // The resource writer takes no offload of a function with either one prevented.
  DefCfgResMap m = {{0, Res(1)}, {1, Res(2, 1)}, {10, Res(3, 0, 1)}, {11, Res(2)}};
  ASSERT_EQ(D::CreateDefCfgFile(kFile, Adapter(5, 2), m), 0u);
  // Functions 1 and 10 each prevent just one offload, yet neither gets any key. The number in a
  // key is the map's function number, not limited by the two ports, so 11 is written.
  EXPECT_EQ(Content(), "Port_0_Fcoe=Enabled\nPort_0_Iscsi=Disabled\nPort_11_Fcoe=Disabled\nPort_11_Iscsi=Enabled\n");
}

TEST_F(DefCfgFile, Reads864xxSwitchesOnlyWhereNothingIsPrevented) {
  // Case, blanks and comments are the reader's; a prevented function's keys and an unknown
  // word change nothing.
  Put("# staged\nport_0_fcoe = enabled # on\nPort_0_Iscsi=maybe\nPort_1_Fcoe=Enabled\nPort_1_Iscsi=Disabled\n"
      "Port_2_Iscsi=Disabled\n");
  DefCfgResMap m = {{0, Res(2)}, {1, Res(2, 1)}, {2, Res(2, 0, 1)}};
  ASSERT_EQ(D::ReadDefCfgFile(kFile, Adapter(5, 2), m), 0u);
  // Enabling FCoE adds bit 0 to 2, giving 3, and 0x20 to 0x09, giving 0x29; both fields must move
  // together. The word "maybe" leaves iSCSI on.
  EXPECT_EQ(m[0].storage_enum, 3u);
  EXPECT_EQ(m[0].cfg, 0x29u);
  for (U32 f : {1u, 2u}) {
    EXPECT_EQ(m[f].storage_enum, 2u) << f;
    EXPECT_EQ(m[f].cfg, 0x9u) << f;
  }
}

TEST_F(DefCfgFile, Seeds867xxPortsWithoutTheDisplayRulesAndReadsOnlyCapabilities) {
  ZV_867XX_NIC_PART_CFG c;
  memset(&c, 0, sizeof c);
  c.default_mode_dev_caps = 0x17;  // no RoCE
  // The content below shows the bits: 0x02 is FCoE, 0x04 iSCSI and 0x10 iWARP. So 0x05 enables
  // only iSCSI of these, and 0x13 FCoE and iWARP. A protocol outside the capabilities is written
  // as NA.
  c.port_cfg[0].default_mode_protocol = 0x05;
  c.port_cfg[1].default_mode_protocol = 0x13;
  ASSERT_EQ(D::CreateDefCfgFile867xx(kFile, Adapter(6, 2), c), 0u);
  EXPECT_EQ(Content(),
            "NPar_867xx_Port_0_def_mode_proto_Fcoe=Disabled\nNPar_867xx_Port_0_def_mode_proto_Iscsi=Enabled\n"
            "NPar_867xx_Port_0_def_mode_proto_Iwarp=Disabled\nNPar_867xx_Port_0_def_mode_proto_Roce=NA\n"
            "NPar_867xx_Port_1_def_mode_proto_Fcoe=Enabled\nNPar_867xx_Port_1_def_mode_proto_Iscsi=Disabled\n"
            "NPar_867xx_Port_1_def_mode_proto_Iwarp=Enabled\nNPar_867xx_Port_1_def_mode_proto_Roce=NA\n");
  Put("NPar_867xx_Port_0_def_mode_proto_Fcoe=Enabled\nNPar_867xx_Port_0_def_mode_proto_Roce=Enabled\n"
      "NPar_867xx_Port_1_def_mode_proto_Iwarp=Disabled\nNPar_867xx_Port_4_def_mode_proto_Fcoe=Enabled\n");
  ZV_867XX_NIC_PART_CFG r = c;
  ASSERT_EQ(D::ReadDefCfgFile867xx(kFile, Adapter(6, 8), r), 0u);
  // FCoE adds 0x02 to 0x05. Keys left out of the file keep their bits, so iSCSI's 0x04 stays.
  EXPECT_EQ(r.port_cfg[0].default_mode_protocol, 0x07u) << "RoCE is not a capability";
  // Disabling iWARP clears 0x10 from 0x13 and leaves FCoE set.
  EXPECT_EQ(r.port_cfg[1].default_mode_protocol, 0x03u);
  EXPECT_EQ(r.port_cfg[2].default_mode_protocol, 0u) << "an eight-port record still has four entries";
}

}  // namespace
