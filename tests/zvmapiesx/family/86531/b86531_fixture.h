// The library started on a simulated host with 864xx boards, their functions identified as a
// host refresh leaves them; the adapters' NVM as stored, and fixgen's checker of it.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../../adapter_helpers.h"
#include "zv_86531.h"
#include "zv_inventory.h"
#include "zv_lifecycle.h"
#include "zvmapi_instance.h"
#include "zvsim/board.h"
#include "zvsim/session.h"

namespace b86531test {

class Lib {
 public:
  explicit Lib(const zvsim::HostSpec &h = zvsim::HostSpec::builtin()) : s(h) {
    EXPECT_EQ(ZVmapiInitializeEx(1), 0u);
    Refresh();
  }
  ~Lib() {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
  // What a host refresh asks of every function: its records, which identify it.
  void Refresh() {
    for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next) {
      if (a->adapter.nic_type != ZV_NIC_86531) continue;
      ZV_ADAPTER_INFO_EX e{};
      e.version = ZV_ADAPTER_INFO_EX_MAX_VERSION;
      ZVmapiGetPhyNic(a->index, &e);
      ZV_ORBN_ADAPTER_INFO_EX o{};
      o.version = ZV_ORBN_ADAPTER_INFO_EX_MAX_VERSION;
      ZVmapiGetORBNNicInfoEx(a->index, &o);
    }
  }
  ADAPTER_INFO *Fn(const char *nic) {
    ADAPTER_INFO *a = zvmtest::byService(nic);
    EXPECT_NE(a, nullptr) << nic;
    return a;
  }
  std::string NvmPath(const char *adapter) const { return s.dir() + "/state/adapters/" + adapter + "/nvm.bin"; }
  std::string Nvm(const char *adapter) const {
    std::ifstream in(NvmPath(adapter), std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
  }
  // fixgen verify of the adapter's NVM: its problems, empty when sound.
  std::string Verify(const char *adapter, const char *kind = "86531") const {
    std::string cmd = std::string(ZV_PYTHON) + " " + ZV_FIXGEN + " verify " + kind + " " + NvmPath(adapter) + " 2>&1";
    FILE *f = popen(cmd.c_str(), "r");
    if (!f) return "cannot run fixgen";
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    int rc = pclose(f);
    return rc == 0 ? "" : (out.empty() ? "fixgen verify failed" : out);
  }
  // The library trace of `f` (information, warning and debug lines, as written to stderr).
  template <typename F>
  std::string Logged(F f) {
    const U32 old = xmapi.dwDbgLevel;
    xmapi.dwDbgLevel = 0x07;
    testing::internal::CaptureStderr();
    f();
    std::string out = testing::internal::GetCapturedStderr();
    xmapi.dwDbgLevel = old;
    return out;
  }
  // Writes raw bytes into an adapter's NVM (board state a test sets).
  void Poke(const char *adapter, uint32_t off, const std::string &bytes) {
    zvsim::HostPtr h = s.host();
    ASSERT_EQ(h->board(*h->adapter(adapter)).nvmWrite(off, bytes.data(), (uint32_t)bytes.size()), 0);
  }
  zvsim::Session s;
};

inline std::string Be(uint32_t v) {
  return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

// A big-endian word of an NVM image.
inline uint32_t Word(const std::string &nvm, size_t off) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(nvm.data()) + off;
  return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

}  // namespace b86531test
