/* ASIC revision codes of the Harrow3 family (bits 12-31 of a function's chip_rev_id) and other
 * chip constants. The older chips report the small codes 0x0 to 0xC, used as numbers; the
 * later ones report the model numbers below. One definition for the library, the simulated
 * boards and the tests. */
#ifndef ZV_HR3_ASIC_H
#define ZV_HR3_ASIC_H

#define ASIC_MIRREL 0x6848u   /* the Mirrel (6848) part */
#define ASIC_VINDEL 0x6853u   /* the Vindel (6853) part */
#define ASIC_TROPE 0x6855u    /* the Trope (6855) part */
#define ASIC_MONARO 0x6885u   /* the Monaro (6885) part */
#define ASIC_DUNMOR 0x6887u   /* the Dunmor (6887) part */
#define ASIC_6889 0x6889u     /* a Kolby chip */
#define ASIC_6892 0x6892u     /* a Kolby chip; 6892M and 6889M by bond */
#define ASIC_SENNA 0x5780u
#define ASIC_PASKO 0x5790u
#define ASIC_CEDRA 0x57A0u    /* ASIC_CEDRA + 1 is a code of its own */
#define ASIC_CEDRA_C0 0x57B0u

/* The eleven later codes, in the order above. */
#define ZV_HR3_LATER_ASICS(X) X(ASIC_MIRREL) X(ASIC_VINDEL) X(ASIC_TROPE) X(ASIC_MONARO) X(ASIC_DUNMOR) \
  X(ASIC_6889) X(ASIC_6892) X(ASIC_SENNA) X(ASIC_PASKO) X(ASIC_CEDRA) X(ASIC_CEDRA_C0)

/* The word the running management processor firmware keeps at offset 0x4000 of BAR1. */
#define MPE_SIGNATURE 0x4D504531u

/* The 10/100 part's own PCI device ID (beside 0x170C). */
#define DEVICE_ID_3925 0x170Bu

#endif
