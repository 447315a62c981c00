/* Chip keys of the advanced-parameter catalogue: the chip numbers the library reads from a
 * function's chip_rev_id (upper 16 bits for the 7412 and 86531..864xx families, bits 12 and
 * up for Harrow3), the fixed key of the native 864xx driver and the 867xx key. One definition
 * for the library, the simulator's hosts and the tests. */
#ifndef ZV_CHIPS_H
#define ZV_CHIPS_H

#include "zv_hr3_asic.h"

/* 7412 family */
#define ZV_CHIP_7412 0x7412u
#define ZV_CHIP_7416 0x7416u
#define ZV_CHIP_7419 0x7419u

/* 86531..864xx family, by generation */
#define ZV_CHIP_B1 0x164Eu
#define ZV_CHIP_B1H_A 0x164Fu
#define ZV_CHIP_B1H_B 0x1650u
#define ZV_CHIP_B2_A 0x1651u
#define ZV_CHIP_B2_B 0x1652u
#define ZV_CHIP_B2_C 0x1662u
#define ZV_CHIP_B2_D 0x1663u
#define ZV_CHIP_B3_LIST(X) X(0x163Du) X(0x163Eu) X(0x168Au) X(0x168Du) X(0x168Eu) X(0x16A1u) X(0x16A2u) \
  X(0x16A4u) X(0x16A5u) X(0x16ABu) X(0x16AEu)

/* Harrow3 chip numbers (chip_rev_id >> 12) beside the ASIC revision codes 0x0..0xC. */
#define ZV_CHIP_HR3_LIST(X) ZV_HR3_LATER_ASICS(X)

/* Functions of the native 864xx driver: a key no chip number takes. */
#define ZV_CHIP_KEY_NATIVE_B3 0xB3F0u
/* Every 867xx function. */
#define ZV_CHIP_KEY_867XX 0x16E4u

#endif
