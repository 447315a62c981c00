// iSCSI and FCoE child discovery from the storage sysfs classes of the simulated host: the
// children of the built-in BX2 board, the forms of the FCoE host's name and state texts, a
// driver name that only begins with vrn2x, and the FCoE name refresh.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <string>

#include "adapter_helpers.h"
#include "test_root.h"
#include "zv_family.h"
#include "zv_inventory.h"
#include "zv_lifecycle.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/host_spec.h"
#include "zvsim/session.h"

namespace {

using zvmtest::byService;
using zvmtest::svc;

ADAPTER_INFO *child(ADAPTER_INFO *head, const std::string &name) {
  for (ADAPTER_INFO *a = head; a; a = a->next)
    if (svc(a) == name) return a;
  return nullptr;
}

size_t count(ADAPTER_INFO *head) {
  size_t n = 0;
  for (ADAPTER_INFO *a = head; a; a = a->next) ++n;
  return n;
}

class Children : public ::testing::Test {
 protected:
  explicit Children(zvsim::Session session = zvsim::Session()) : s(std::move(session)) {}
  void SetUp() override {
    setenv("DebugLevel", "0x1", 1);
    ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  }
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
    unsetenv("DebugLevel");
  }
  std::string log() { return zvtest::readFile(s.root("/var/tmp/zvmapiesx.log")); }
  zvsim::Session s;
};

TEST_F(Children, TheBuiltinHostsIscsiAndFcoeChildren) {
  ASSERT_EQ(count(xmapi.iscsi_list_head), 1u) << "vmnic0's iSCSI host names no interface";
  ASSERT_EQ(count(xmapi.fcoe_list_head), 1u) << "the 867xx FC hosts are not the FCoE driver's";
  ADAPTER_INFO *p4 = byService("vmnic4"), *p5 = byService("vmnic5");
  ADAPTER_INFO *i = child(xmapi.iscsi_list_head, "iscsi_vmnic4");
  ADAPTER_INFO *f = child(xmapi.fcoe_list_head, "fcoe_vmnic5");
  ASSERT_NE(i, nullptr);
  ASSERT_NE(f, nullptr);
  struct Expect {
    ADAPTER_INFO *c, *parent;
    U32 type;
    const char *title, *driver;
  } cases[] = {{i, p4, ZV_NIC_ISCSI, "iSCSI over vmnic4", "vrn2i"}, {f, p5, ZV_NIC_FCOE, "FCoE over vmnic5", "vrn2fc"}};
  for (const Expect &e : cases) {
    EXPECT_EQ(e.c->adapter.nic_type, e.type) << e.title;
    EXPECT_STREQ(e.c->adapter.title, e.title);
    EXPECT_STREQ(e.c->adapter.description, e.title);
    EXPECT_STREQ(e.c->adapter.product_name, e.driver);
    EXPECT_STREQ(reinterpret_cast<const char *>(e.c->driver_name), e.driver);
    EXPECT_STREQ(reinterpret_cast<const char *>(e.c->adapter.driver_version), "0.0.0") << "the runner runs nothing";
    EXPECT_STREQ(reinterpret_cast<const char *>(e.c->manufacturer), "Zavren Corporation");
    EXPECT_EQ(e.c->vqd, e.parent);
    EXPECT_EQ(e.c->device_id, e.parent->device_id);
    EXPECT_EQ(e.c->function_no, e.parent->function_no);
    EXPECT_EQ(e.c->adapter.driver_loaded, 1u) << e.title;
    EXPECT_EQ(e.c->index, e.c->adapter.handle);
  }
  EXPECT_EQ(p4->iscsi, i);
  EXPECT_EQ(p5->fcoe, f);
  EXPECT_STREQ(reinterpret_cast<const char *>(f->fcoe_host_name), "host3");
  EXPECT_NE(log().find("IscsiDevBound: iSCSI device for vmnic4 is found"), std::string::npos);

  ZV_ADAPTER_INFO_EX e{};
  e.version = 16;
  ASSERT_EQ(ZVmapiGetPhyNic(p4->index, &e), 0u);
  EXPECT_EQ(e.iscsi_handle, i->adapter.handle) << "the parent's record carries its child's handle";

  // Each child goes by the storage addresses BX2's NVRAM holds for its parent, read again with
  // the parent's driver facts when the child is asked for.
  ZV_ADAPTER_INFO_EX ce{};
  ce.version = 16;
  ASSERT_EQ(ZVmapiGetPhyNic(i->adapter.handle, &ce), 0u);
  EXPECT_STREQ(ce.adap_info.permanent_mac_addr, "027A11040102");
  EXPECT_EQ(memcmp(i->iscsi_mac_addr, p4->iscsi_mac_addr, 8), 0);
  ce.version = 16;
  ASSERT_EQ(ZVmapiGetPhyNic(f->adapter.handle, &ce), 0u);
  EXPECT_STREQ(ce.adap_info.permanent_mac_addr, "027A11040203");
  const U8 node[8] = {0x10, 0x00, 0x02, 0x7A, 0x11, 0x04, 0x02, 0x03};
  EXPECT_EQ(memcmp(f->fcoe_wwn_node_name, node, 8), 0);
  EXPECT_EQ(memcmp(f->fcoe_mac_addr, p5->fcoe_mac_addr, 8), 0);

  // A second scan adds nothing; the FCoE name refresh finds the same online host.
  GetChildInfo(p4);
  GetChildInfo(p5);
  EXPECT_EQ(count(xmapi.iscsi_list_head), 1u);
  EXPECT_EQ(count(xmapi.fcoe_list_head), 1u);
  EXPECT_EQ(UpdateFcoeServiceName(f), 1);
  EXPECT_STREQ(svc(f).c_str(), "fcoe_vmnic5");
  EXPECT_EQ(FindIscsi(), 2u);
}

// A discovery reads the words of each storage host once for all its functions.
TEST(ChildScan, ADiscoveryReadsEachStorageHostOnce) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.host().journal("files");
  zvsim::Session s(h);
  const uint64_t m = s.journal().mark();
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  for (const std::string file : {"/sys/class/fc_host/host3/symbolic_name", "/sys/class/iscsi_host/host1/netdev"})
    EXPECT_EQ(s.journal().since(m).where("op=file:open", "path=" + file).size(), 1u) << file;
  while (xmapi.init_count > 0) ZVmapiUninitialize();
}

class ChildrenEdges : public Children {
 protected:
  ChildrenEdges() : Children(zvsim::Session::fromFile(std::string(ZV_HOSTS_DIR) + "/family-edges.conf")) {}
};

TEST_F(ChildrenEdges, AStateWithATrailingBlankIsNotOnlineAndANearDriverNameGetsNoChild) {
  EXPECT_EQ(child(xmapi.iscsi_list_head, "iscsi_vmnic4"), nullptr) << "vrn2x_new is not vrn2x";
  // The library does not manage that driver; as a function of the family its name must still
  // match exactly.
  ASSERT_EQ(byService("vmnic4"), nullptr);
  ADAPTER_INFO near = *byService("vmnic5");
  strcpy(reinterpret_cast<char *>(near.service_name), "vmnic4");
  strcpy(reinterpret_cast<char *>(near.driver_name), "vrn2x_new");
  near.iscsi = near.fcoe = nullptr;
  GetChildInfo(&near);
  EXPECT_EQ(near.iscsi, nullptr);
  EXPECT_EQ(count(xmapi.iscsi_list_head), 0u);
  EXPECT_NE(log().find("GetChildInfo: vmnic4 can't have a VALID iSCSI device."), std::string::npos);
  ADAPTER_INFO *f = child(xmapi.fcoe_list_head, "fcoe_vmnic5");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->adapter.driver_loaded, 0u) << "\"Online \" is not \"Online\"";
  EXPECT_EQ(FcoeDeviceOnLine(f), 0);
  EXPECT_EQ(UpdateFcoeServiceName(f), 0);
}

class ChildrenVlanName : public Children {
 protected:
  static zvsim::Session session() {
    zvsim::HostSpec h = zvsim::HostSpec::builtin();
    h.file("/sys/class/fc_host/host3/symbolic_name").text("vrn2fc v1.0 over vmnic5.100");
    return zvsim::Session(h);
  }
  ChildrenVlanName() : Children(session()) {}
};

TEST_F(ChildrenVlanName, TheDeviceIsTheTokenAfterOverUpToADot) {
  ADAPTER_INFO *f = child(xmapi.fcoe_list_head, "fcoe_vmnic5");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->vqd, byService("vmnic5"));
  char buf[8] = "keep";
  ReadFileContent("/sys/class/fc_host/host3", "no-such-file", buf, sizeof buf);
  EXPECT_STREQ(buf, "keep") << "a file that does not open leaves the buffer";
  ReadFileContent("/sys/class/fc_host/host3", "symbolic_name", buf, sizeof buf);
  EXPECT_STREQ(buf, "vrn2fc") << "at most size - 2 characters";
}

// A name is found in a directory exactly when a listing of it shows the name: whatever the
// entry is, a link that leads nowhere included.
TEST(ChildFiles, ANameIsFoundAsAListingWouldFindIt) {
  zvsim::Session s;
  const std::string d = s.root("/sys/class/probe");
  std::filesystem::create_directories(d + "/sub");
  std::filesystem::create_directories(d + "/closed");
  std::ofstream(d + "/file") << "";
  std::ofstream(d + "/closed/file") << "";
  ASSERT_EQ(symlink("nowhere", (d + "/dangling").c_str()), 0);
  ASSERT_EQ(chmod((d + "/closed").c_str(), 0300), 0);
  const bool root = geteuid() == 0;  // lists any directory
  const struct {
    const char *dir, *name;
    int found;
  } cases[] = {
      {"/sys/class/probe", "file", 1},         {"/sys/class/probe", "sub", 1},
      {"/sys/class/probe", "dangling", 1},     {"/sys/class/probe", ".", 1},
      {"/sys/class/probe", "FILE", 0},         {"/sys/class/probe", "missing", 0},
      {"/sys/class/probe", "sub/..", 0},       {"/sys/class/none", "file", 0},
      {"/sys/class/probe/file", "x", 0},       {"/sys/class/probe/closed", "file", root ? 1 : 0},
  };
  for (const auto &c : cases) EXPECT_EQ(FileFoundInDir(c.dir, c.name), c.found) << c.dir << " " << c.name;
  chmod((d + "/closed").c_str(), 0700);
}

// The first line of a file, its newline dropped, cut to the buffer's size less two.
TEST(ChildFiles, ReadFileContentGivesTheFirstLine) {
  zvsim::Session s;
  const struct {
    std::string text, want;
  } cases[] = {
      {"abc\n", "abc"}, {"abc", "abc"}, {"", ""}, {"ab\ncd\n", "ab"}, {"\nab", ""},
      {"0123456789abcdefXYZ\n", "0123456789abcd"},
  };
  for (const auto &c : cases) {
    { std::ofstream(s.root("/sys/class/probe.txt"), std::ios::binary) << c.text; }
    char buf[16];
    memset(buf, 'x', sizeof buf);
    ReadFileContent("/sys/class", "probe.txt", buf, sizeof buf);
    EXPECT_EQ(std::string(buf), c.want) << c.text;
  }
}

}  // namespace
