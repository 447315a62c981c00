/* The board catalogue: every board the built-in simulated host carries, once.
 * Rows: name, vendor, device, subsystem vendor, subsystem device, model, table flags.
 * The identification tables, the OEM lists, the simulator and the tests all name boards
 * through this list, so an ID is written in exactly one place. */
#ifndef ZV_BOARDS_H
#define ZV_BOARDS_H

#include "zv_ids.h"

/* Table flag bits of the identification tables. */
#define ZV_FLAG_864XX   0x01ull
// One bit per property, so a row can combine family and OEM bits: the quad port Morrin 86571 row
// has 0x01 | 0x08 = 0x09. A new 867xx family bit must also join ZV_FLAG_ANY_867XX.
#define ZV_FLAG_WREN    0x02ull
#define ZV_FLAG_KITE    0x04ull
#define ZV_FLAG_MORRIN  0x08ull
#define ZV_FLAG_KESSA   0x10ull
// Not the same as a subsystem vendor of ZV_VID_MAKER: the Brennic Kite row has this bit with its
// own subsystem vendor, and the FCoE row has the maker's subsystem vendor without it.
#define ZV_FLAG_OWN     0x20ull
#define ZV_FLAG_7412    0x40ull
#define ZV_FLAG_KITEP   0x80ull
// Wren, Kite and KiteP together: 0x02 | 0x04 | 0x80 = 0x86. It is a mask for an any-of test; no
// row carries all three bits, so requiring the whole value would match nothing in the list.
#define ZV_FLAG_ANY_867XX 0x86ull

/* X(name, cxxName, vid, did, svid, sdid, model, flags) */
#define ZV_BOARD_LIST(X) \
  X(ZV_BOARD_7419_1G_2P,      k7419_1G2P,     ZV_VID_CHIP_VENDOR, 0x164A, ZV_VID_CHIP_VENDOR, 0x1001, "Zavren Lorexa II 7419 Dual Port 1GbE Adapter", ZV_FLAG_7412) \
  X(ZV_BOARD_B3_10G_2P,       kB3_10G2P,      ZV_VID_CHIP_VENDOR, 0x168E, ZV_VID_CHIP_VENDOR, 0x1002, "Zavren Brava 86578 Dual Port 10GbE SFP+ Adapter", ZV_FLAG_864XX) \
  X(ZV_BOARD_B3_TAVORN_2P,    kB3Tavorn2P,    ZV_VID_CHIP_VENDOR, 0x168E, ZV_VID_TAVORN,      0x1003, "Tavorn Brava 86578 Dual Port 10GbE Adapter", ZV_FLAG_864XX) \
  X(ZV_BOARD_B3_MORRIN_1G_4P, kB3Morrin1G4P,  ZV_VID_CHIP_VENDOR, 0x168D, ZV_VID_MORRIN,      0x1004, "Morrin Brava 86571 Quad Port 1GbE Adapter", ZV_FLAG_864XX | ZV_FLAG_MORRIN) \
  X(ZV_BOARD_HR3_1G_1P,       kHr3_1G1P,      ZV_VID_CHIP_VENDOR, 0x1680, ZV_VID_CHIP_VENDOR, 0x1007, "Zavren Harrow3 5780 Gigabit Ethernet", 0) \
  X(ZV_BOARD_B3N_SUNDRAL_2P,  kB3nSundral2P,  ZV_VID_CHIP_VENDOR, 0x16A1, ZV_VID_SUNDRAL,     0x1005, "Sundral Brava 86480 Dual Port 10GbE Adapter", ZV_FLAG_864XX) \
  X(ZV_BOARD_B3N_KESSA_2P,    kB3nKessa2P,    ZV_VID_MAKER,       0x16A4, ZV_VID_KESSA,       0x22ED, "Kessa Brava 86485 Dual Port 10GbE Adapter", ZV_FLAG_864XX | ZV_FLAG_KESSA) \
  X(ZV_BOARD_KITE_25G_2P,     kKite25G2P,     ZV_VID_MAKER,       0x8070, ZV_VID_MAKER,       0x1010, "Zavren 86712 Dual Port 25GbE Kite Adapter", ZV_FLAG_KITE | ZV_FLAG_OWN) \
  X(ZV_BOARD_WREN_25G_4P,     kWren25G4P,     ZV_VID_MAKER,       0x1666, ZV_VID_MAKER,       0xE4F8, "Zavren 86742 Quad Port 25GbE Wren Adapter", ZV_FLAG_WREN | ZV_FLAG_OWN) \
  X(ZV_BOARD_KITEP_MORRIN_2P, kKitePMorrin2P, ZV_VID_MAKER,       0x8170, ZV_VID_MORRIN,      0x1011, "Morrin 86792 Dual Port 100GbE KiteP Adapter", ZV_FLAG_KITEP | ZV_FLAG_MORRIN) \
  X(ZV_BOARD_WREN_KESSA_2P,   kWrenKessa2P,   ZV_VID_MAKER,       0x1656, ZV_VID_KESSA,       0x0245, "Kessa Plover 86740 Dual Port 25GbE Wren Adapter", ZV_FLAG_WREN | ZV_FLAG_KESSA) \
  X(ZV_BOARD_KITE_TELVIO_4P,  kKiteTelvio4P,  ZV_VID_MAKER,       0x8070, ZV_VID_MAKER,       0x1012, "Telvio 86714 Quad Port 10GbE Kite Adapter", ZV_FLAG_KITE | ZV_FLAG_OWN) \
  X(ZV_BOARD_KITE_BRENNIC_2P, kKiteBrennic2P, ZV_VID_MAKER,       0x8070, ZV_VID_BRENNIC,     0x1013, "Brennic 86712 Dual Port 25GbE Kite Adapter", ZV_FLAG_KITE | ZV_FLAG_OWN) \
  X(ZV_BOARD_KITE_KOPEN_2P,   kKiteKessaOpen2P, ZV_VID_MAKER,     0x8070, ZV_VID_MAKER,       0x1014, "Kessane Open 86712 Dual Port 25GbE Kite Adapter", ZV_FLAG_KITE | ZV_FLAG_OWN) \
  X(ZV_BOARD_KITE_MORRIN_1G_4P, kKiteMorrin1G4P, ZV_VID_MAKER,    0x8070, ZV_VID_MORRIN,      0x1015, "Morrin 86710 Quad Port 1GbE Kite Adapter", ZV_FLAG_KITE | ZV_FLAG_MORRIN) \
  X(ZV_BOARD_KITE_MORRIN_N1G_2P, kKiteMorrinNo1G2P, ZV_VID_MAKER, 0x8070, ZV_VID_MORRIN,      0x1016, "Morrin 86712 Dual Port 25GbE Kite Adapter", ZV_FLAG_KITE | ZV_FLAG_MORRIN) \
  X(ZV_BOARD_KITE_FCOE_1P,    kKiteFcoe1P,    ZV_VID_MAKER,       0x8080, ZV_VID_MAKER,       0x1017, "Zavren 86712 FCoE Function", 0)

#ifdef __cplusplus
#include <cstdint>
namespace zv {
// One catalogue row as a compile-time constant. The rows initialise it by position, so the fields
// must keep the order of the X columns, less cxxName, which becomes the variable's name.
struct BoardId {
  const char* name;   /* catalogue name used in host files */
  unsigned vid, did, svid, sdid;
  const char* model;
  // Zero for a row without a family bit, such as the Harrow3 and FCoE ones.
  std::uint64_t flags;
};
namespace board {
// #name turns the row's first column into text, so renaming a row also changes the string in
// BoardId::name. The second column must be a unique C++ identifier.
#define ZV_BOARD_CXX(name, cxx, vid, did, svid, sdid, model, flags) \
  constexpr BoardId cxx{#name, vid, did, svid, sdid, model, flags};
// The constants have to exist before kAll takes their addresses. Being namespace-scope constexpr,
// they are separate copies in each source file that includes this header, so compare boards by
// their IDs, not by pointer.
ZV_BOARD_LIST(ZV_BOARD_CXX)
#undef ZV_BOARD_CXX
#define ZV_BOARD_REF(name, cxx, vid, did, svid, sdid, model, flags) &cxx,
constexpr const BoardId* kAll[] = {ZV_BOARD_LIST(ZV_BOARD_REF)};
#undef ZV_BOARD_REF
}  // namespace board
}  // namespace zv
#endif

#endif
