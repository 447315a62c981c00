// A small simulated host with one board of each NIC driver kind, for the driver and
// libvmkmgmt tests.
#pragma once

#include "zv_boards.h"
#include "zvsim/host_spec.h"

namespace nictest {

// Builds a host description in memory and returns it by value, starting from a new spec on each
// call. A board is declared first under a short key such as BX2, and its ports and PCI functions
// then refer back to that key, so the strings must match exactly. A function's address is its
// board's address plus a function digit: 0000:04:00 gives 0000:04:00.0 and 0000:04:00.1.
inline zvsim::HostSpec smallHost() {
  zvsim::HostSpec h;
  h.host().nodename("sim-esx-07").release("6.7.0");
  // Legacy 864xx board (vrn2x): device files, ethtool, private request, MII.
  h.adapter("BX2").board(zv::board::kB3_10G2P).pci("0000:04:00").ports(2).nvm("blank:512K").reg(0xA400, 0x168E);
  h.port("BX2", 0).link(zvsim::Link::up(10000)).media("fibre").phy(1, 0x0020, 0x60B0).dcbx("vrn2x-ets-pfc");
  // The receive and transmit byte counts differ, so a reader that swaps the directions gives a
  // visibly different result.
  h.function("0000:04:00.0").adapter("BX2").nic("vmnic2").driver("vrn2x", "7.15.2")
      .fw("bc 7.15.2 PHY:1.2.0").mac("027A11040002").ip("192.0.2.10/24")
      .ring("rx 1019/4078 tx 4078/4078").stat("rx_bytes", 1000).stat("tx_bytes", 2000)
      .selftest(2, "fail");
  h.function("0000:04:00.1").adapter("BX2").nic("vmnic3").driver("vrn2x", "7.15.2").mac("027A11040003");
  // 867xx Kite (kpnentv).
  h.adapter("K25").board(zv::board::kKite25G2P).pci("0000:3b:00").ports(2).nvm("blank:1M").reg(0x976C, 0x8070);
  h.port("K25", 0).link(zvsim::Link::up(25000)).media("fibre").module("sfp28-25g-sr-ddm").keenan(1)
      .fec("active=rs modes=none,rs");
  h.function("0000:3b:00.0").adapter("K25").nic("vmnic30").driver("kpnentv", "8.50.7.0")
      .fw("mfw 8.50.12.0").instance(0x1001).mac("027A113B0000").mtu(9000).rdma("mtu=4096 dev=vmrdma0")
      .nativeStat("rxPkts", 77).nativeStat("txBytes", 88).selftest(4, "fail");
  // Sets no MAC, MTU or firmware text, unlike function 0; its instance number must stay distinct
  // from 0x1001.
  h.function("0000:3b:00.1").adapter("K25").nic("vmnic31").driver("kpnentv", "8.50.7.0").instance(0x1002);
  // 864xx native (vbre3).
  h.adapter("BN4").board(zv::board::kB3nSundral2P).pci("0000:07:00").ports(2).nvm("blank:512K");
  h.port("BN4", 0).link(zvsim::Link::up(10000)).phy(2, 0x0020, 0x60B0);
  h.function("0000:07:00.0").adapter("BN4").nic("vmnic20").driver("vbre3", "7.15.0").instance(0x2001)
      .mac("027A11070000").pause("autoneg rx").wol("supported=0x20 enabled=0");
  return h;
}

}  // namespace nictest
