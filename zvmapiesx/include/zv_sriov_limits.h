/* The SR-IOV virtual-function limits the configuration writers enforce. The editors that
 * stage a count for a writer take the same rules, so that what they accept is what the
 * writer stores. */
#ifndef ZV_SRIOV_LIMITS_H
#define ZV_SRIOV_LIMITS_H

#include "zvmapi_types.h"

/* 86531/864xx single-function mode: the most VFs PCI function `pf` of chip number `chip`
 * takes on an adapter of `ports` physical ports (0 on a 1G port). 0 returned for a chip
 * without single-function SR-IOV, 1 otherwise. */
static inline int ZvSriovSfLimit86531(U32 chip, U32 pf, U32 ports, U32 *max) {
  switch (chip) {
    case 0x168A: *max = (pf & 1) ? 0 : 64; return 1;
    case 0x168E: *max = 64; return 1;
    /* The getter's limit: 32 VFs per function on four-port boards. */
    case 0x168D:
    case 0x16A1:
    case 0x16A2: *max = ports > 3 ? 32 : 64; return 1;
    default: return 0;
  }
}

/* 86531/864xx partitioned: VFs of one function, and of all functions of one path (function
 * number modulo the port count, its low bit). */
#define ZV_SRIOV_MF_86531_MAX 64u

/* 867xx partitioned: VFs of one function, and of all functions of one path (function number,
 * its low bit): Wren 120, Kite 192, KiteP 240; 0 for a board of none of them, which the
 * writers do not limit this way. */
static inline U32 ZvSriovMfLimit867xx(int wren, int kite, int kiteP) {
  return kiteP ? 240u : wren ? 120u : kite ? 192u : 0u;
}

#endif
