// The fixture of the Harrow3 family tests. Discovery lists the Harrow3 driver hrx3 as
// unsupported (and the legacy obc6830 not at all), so a test works on a family-2 copy of a
// function's record, as a front hands one to the family layer: the library's record (for an
// obc6830 function the record the ethtool facts make), nic_type 2, the board's chip word, the
// cached configuration space the record completion reads for the family, a socket of its own.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "adapter_helpers.h"
#include "fixgen_verify.h"
#include "zv_family.h"
#include "zv_lifecycle.h"
#include "zv_pci.h"
#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvos.h"
#include "zvsim/board.h"
#include "zvsim/hr3.h"
#include "zvsim/host.h"
#include "zvsim/driver_request.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace hr3test {

using Strings = std::vector<std::string>;

struct Hr3Copy {
  ADAPTER_INFO a;
  explicit Hr3Copy(const char *service, U32 bond = 0) {
    const ADAPTER_INFO *r = zvmtest::byService(service);
    if (r) {
      a = *r;
    } else {
      ADAPTER_INFO *e = AllocateAdapter();
      strcpy(reinterpret_cast<char *>(e->service_name), service);
      EXPECT_EQ(GetInfoFromEthtool(e), 1) << service;
      a = *e;
      e->hDrv = -1;
      FreeAdapter(e);
    }
    a.adapter.nic_type = ZV_NIC_HR3;
    a.hDrv = -1;
    a.bond_id = bond;
    a.eeprom_type = 0;
    a.partner_adapter = nullptr;
    zvsim::HostPtr h = zvsim::currentHost();
    const zvsim::Function *f = h->functionByNic(service);
    if (f) a.chip_rev_id = zvsim::hr3ChipRevId(*f->adapter);
  }
  Hr3Copy(const Hr3Copy &) = delete;
  Hr3Copy &operator=(const Hr3Copy &) = delete;
  ~Hr3Copy() {
    if (a.hDrv != -1) zvos_close(a.hDrv);
  }
  ADAPTER_INFO *operator->() { return &a; }
  ADAPTER_INFO *get() { return &a; }
  // The 256 bytes of configuration space into the cached PCI record, as the record
  // completion of a family-2 function reads them.
  void loadConfigSpace() {
    PCI_DEV_INFO_T *p = GetPciCfgInfo(&a);
    ASSERT_NE(p, nullptr);
    p->cfg_data_len = 256;
    for (U32 off = 0; off < 256; off += 4) {
      U32 v = 0;
      ASSERT_EQ(ReadObcCfgReg(&a, off, &v), 1u);
      memcpy(&p->cfgData[off], &v, 4);
    }
  }
};

class Hr3Test : public ::testing::Test {
 protected:
  explicit Hr3Test(const char *hostFile = nullptr)
      : s(hostFile ? zvsim::Session::fromFile(std::string(ZV_HOSTS_DIR) + "/" + hostFile) : zvsim::Session()) {}
  void SetUp() override { ASSERT_EQ(ZVmapiInitializeEx(1), 0u); }
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
  zvsim::BoardModel &board(const char *adapter) {
    host_ = zvsim::currentHost();
    return host_->board(*host_->adapter(adapter));
  }
  std::vector<U8> nvm(const char *adapter, U32 off, U32 len) {
    std::vector<U8> b(len);
    EXPECT_EQ(board(adapter).nvmRead(off, b.data(), len), 0);
    return b;
  }
  void poke(const char *adapter, U32 off, std::vector<U8> bytes) {
    ASSERT_EQ(board(adapter).nvmWrite(off, bytes.data(), (U32)bytes.size()), 0);
  }
  U32 reg(const char *adapter, U32 addr) {
    U32 v = 0;
    board(adapter).regRead(addr, &v);
    return v;
  }
  // fixgen's checker on the adapter's NVRAM as it is stored now.
  std::string verify(const char *kind, const char *adapter) {
    return zvtest::fixgenVerify(kind, s.dir() + "/state/adapters/" + adapter + "/nvm.bin");
  }
  zvsim::Journal since(uint64_t m) { return s.journal().since(m); }
  zvsim::Session s;
  zvsim::HostPtr host_;
};

inline std::string text(const U8 *field, size_t n) {
  return std::string(reinterpret_cast<const char *>(field), strnlen(reinterpret_cast<const char *>(field), n));
}

}  // namespace hr3test
