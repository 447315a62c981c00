// A small simulated host for the 867xx family tests: K25 (Kite, two ports, SFP28 on port 0,
// an empty cage on port 1) of a chosen recipe, W4 (Wren, four ports), PM2 (KiteP, the option
// road) and a 7412 board; and a library record of a function as discovery makes it.
#pragma once

#include <string.h>

#include <string>

#include "zvmapi_adapter.h"
#include "zvmapi_devinfo.h"
#include "zvsim/host_spec.h"

namespace zvmtest {

inline zvsim::HostSpec host867xx(const std::string &kite = "kite-2p-npar", const std::string &wren = "wren-4p-4x25") {
  zvsim::HostSpec h;
  h.adapter("K25").board(zv::board::kKite25G2P).pci("0000:3b:00").ports(2).nvm(kite).reg(0xE0642C, 0x3).mfw("8.50.12.0");
  h.port("K25", 0).link(zvsim::Link::up(25000)).media("fibre").set("fec", "active=rs").module("sfp28-25g-sr-ddm");
  h.port("K25", 1).link(zvsim::Link::down()).module("none").cage("inserted=0 txdisable=0 txreset=0 rxlos=1");
  h.function("0000:3b:00.0").adapter("K25").nic("vmnic30").driver("kpnentv", "8.50.7.0").instance(0x1001)
      .fw("mfw 8.50.12.0 storm 8.50.9.0").mac("027A113B0000").rdma("mtu=4096 dev=vmrdma0");
  h.function("0000:3b:00.1").adapter("K25").nic("vmnic31").driver("kpnentv", "8.50.7.0").instance(0x1002)
      .mac("027A113B0001");
  h.adapter("W4").board(zv::board::kWren25G4P).pci("0000:3c:00").ports(4).nvm(wren).reg(0x9760, 1);
  for (unsigned f = 0; f < 4; ++f)
    h.function("0000:3c:00." + std::to_string(f)).adapter("W4").nic("vmnic3" + std::to_string(2 + f))
        .driver("kpnentv", "8.50.7.0").instance(0x1011 + f);
  h.adapter("PM2").board(zv::board::kKitePMorrin2P).pci("0000:3d:00").ports(2).nvm("kitep-2p-morrin");
  h.function("0000:3d:00.0").adapter("PM2").nic("vmnic36").driver("kpnentv", "8.50.7.0").instance(0x1021);
  h.function("0000:3d:00.1").adapter("PM2").nic("vmnic37").driver("kpnentv", "8.50.7.0").instance(0x1022);
  h.adapter("L").board(zv::board::k7419_1G2P).pci("0000:03:00").ports(2).nvm("blank:256K");
  h.function("0000:03:00.0").adapter("L").nic("vmnic0").driver("vrn2", "7.12.1").mac("027A11030000");
  return h;
}

// A library record of a function as discovery makes it.
struct Record {
  ADAPTER_INFO *a = AllocateAdapter();
  explicit Record(const char *svc) {
    strcpy(reinterpret_cast<char *>(a->service_name), svc);
    GetInfoFromEthtool(a);
  }
  ~Record() { FreeAdapter(a); }
  Record(const Record &) = delete;
  Record &operator=(const Record &) = delete;
  const char *dev() const { return reinterpret_cast<const char *>(a->service_name); }
};

}  // namespace zvmtest
