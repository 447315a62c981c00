// The fixture of the front tests: the library started on the built-in simulated host.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "adapter_helpers.h"
#include "zv_lifecycle.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_keys.h"
#include "zvsim/session.h"

namespace zvmtest {

class FrontTest : public ::testing::Test {
 protected:
  zvsim::Session s;
  void SetUp() override {
    ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  }
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
  // The handle of the function with that service name.
  U32 h(const char *name) {
    ADAPTER_INFO *a = byService(name);
    EXPECT_NE(a, nullptr) << name;
    return a ? a->index : 0;
  }
  // A storage child of `parent` on the iSCSI or FCoE list, as discovery adds one.
  ADAPTER_INFO *child(const char *parent, U32 type, U32 handle) {
    ADAPTER_INFO *c = AllocateAdapter();
    std::string name = std::string(type == ZV_NIC_ISCSI ? "iscsi_" : "fcoe_") + parent;
    strcpy(reinterpret_cast<char *>(c->service_name), name.c_str());
    strcpy(reinterpret_cast<char *>(c->driver_name), "vrn2x");
    c->adapter.nic_type = type;
    c->index = c->adapter.handle = handle;
    c->vqd = byService(parent);
    if (type == ZV_NIC_ISCSI)
      AppendAdapterList(c, &xmapi.iscsi_list_head, &xmapi.iscsi_list_tail);
    else
      AppendAdapterList(c, &xmapi.fcoe_list_head, &xmapi.fcoe_list_tail);
    return c;
  }
  // How often the diagnostic lock was tried since `m`.
  size_t locksTaken(uint64_t m) { return s.journal().since(m).where("op=sem:wait").size(); }
};

// The NVRAM access key in lower case: the key is compared without regard to case.
inline std::string lowerKey() {
  std::string k = ZVMAPI_NVRAM_ACCESS_KEY;
  for (char &c : k) c = (char)tolower((unsigned char)c);
  return k;
}

}  // namespace zvmtest
