/* Ethtool and MII access to the legacy drivers' character devices: chunked NVRAM
 * transfers, PHY registers, driver self-tests and the LED test. */
#ifndef ZVMAPI_ETHTOOL_H
#define ZVMAPI_ETHTOOL_H

#include <stddef.h>
#include <stdint.h>

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The values equal Linux's own SIOC request numbers, so they are part of the driver interface and
   cannot be renumbered. */
#define ZV_SIOCETHTOOL 0x8946u
#define ZV_SIOCGMIIPHY 0x8947u
#define ZV_SIOCGMIIREG 0x8948u
#define ZV_SIOCSMIIREG 0x8949u
#define ZV_SIOCGIFFLAGS 0x8913u
#define ZV_SIOCSIFFLAGS 0x8914u

/* Ethtool subcommands: each goes into the leading cmd word of the record that ifr_data points to. */
#define ZV_ETHTOOL_GSET 1u
#define ZV_ETHTOOL_GDRVINFO 3u
#define ZV_ETHTOOL_GLINK 10u
#define ZV_ETHTOOL_GEEPROM 11u
#define ZV_ETHTOOL_SEEPROM 12u
#define ZV_ETHTOOL_GPAUSEPARAM 18u
#define ZV_ETHTOOL_TEST 26u
#define ZV_ETHTOOL_PHYS_ID 28u
#define ZV_ETHTOOL_GPERMADDR 32u
/* Goes in the flags of zv_ethtool_test; offline tests may interrupt normal traffic. */
#define ZV_ETH_TEST_FL_OFFLINE 1u

/* The NVRAM write protection state of the protected EEPROM parts. */
#define ZV_EEPROM_WP_PROTECTED 0x100000FFu

typedef struct {
  /* A register read returns its value in val_out, while a write takes it from val_in. */
  uint16_t phy_id, reg_num, val_in, val_out;
} zv_mii_ioctl_data;

/* The interface request (40 bytes): name, then a data pointer or the MII data. */
typedef struct {
  char ifr_name[16];
  union {
    void *ifr_data;
    zv_mii_ioctl_data mii;
    short ifr_flags;
    /* Fixes the union at 24 bytes, so the request stays 16 + 24 = 40 bytes whatever the pointer
       width. */
    uint8_t pad[24];
  } u;
} zv_ifreq;

typedef struct {
  uint32_t cmd, supported, advertising;
  /* Low 16 bits of the speed in Mb/s; speed_hi holds the high 16. At 100000 Mb/s, speed is 34464
     and speed_hi is 1 (65536 + 34464). */
  uint16_t speed;
  uint8_t duplex, port, phy_address, transceiver, autoneg, mdio_support;
  uint32_t maxtxpkt, maxrxpkt;
  uint16_t speed_hi;
  uint8_t eth_tp_mdix, eth_tp_mdix_ctrl;
  uint32_t lp_advertising;
  uint32_t reserved[2];
} zv_ethtool_cmd;

typedef struct {
  uint32_t cmd;
  char driver[32], version[32], fw_version[32], bus_info[32], erom_version[32];
  char reserved2[12];
  uint32_t n_priv_flags, n_stats, testinfo_len, eedump_len, regdump_len;
} zv_ethtool_drvinfo;

typedef struct {
  uint32_t cmd, magic, offset, len;
  /* Adds nothing to sizeof, so a buffer needs the 16-byte header plus len: 272 bytes for a
     256-byte chunk. */
  uint8_t data[];
} zv_ethtool_eeprom;

typedef struct {
  uint32_t cmd, flags, reserved, len;
  /* One 64-bit word per test result, so ten results need 16 + 80 = 96 bytes. */
  uint64_t data[];
} zv_ethtool_test;

typedef struct {
  uint32_t cmd, data;
} zv_ethtool_value;

typedef struct {
  uint32_t cmd, autoneg, rx_pause, tx_pause;
} zv_ethtool_pauseparam;

typedef struct {
  /* Set to the room in data before the call; Linux replaces it with the address length, 6 for
     Ethernet. */
  uint32_t cmd, size;
  uint8_t data[28];
} zv_ethtool_perm_addr;

/* The kernel reads these records by offset, so a layout change must stop the build here. */
ZV_STATIC_ASSERT(sizeof(zv_ifreq) == 40, "interface request");
ZV_STATIC_ASSERT(offsetof(zv_ifreq, u) == 16, "interface request data");
ZV_STATIC_ASSERT(sizeof(zv_ethtool_cmd) == 44, "ethtool_cmd");
ZV_STATIC_ASSERT(offsetof(zv_ethtool_cmd, speed_hi) == 28, "ethtool_cmd speed_hi");
ZV_STATIC_ASSERT(sizeof(zv_ethtool_drvinfo) == 196, "ethtool_drvinfo");
ZV_STATIC_ASSERT(offsetof(zv_ethtool_drvinfo, testinfo_len) == 184, "testinfo_len");
ZV_STATIC_ASSERT(sizeof(zv_ethtool_eeprom) == 16, "ethtool_eeprom header");
ZV_STATIC_ASSERT(sizeof(zv_ethtool_test) == 16, "ethtool_test header");
ZV_STATIC_ASSERT(sizeof(zv_mii_ioctl_data) == 8, "mii data");

ZV_STATUS EthtoolGetEeprom(ADAPTER_INFO *pAdapter, U32 uStartAddr, U8 *pBuf, U32 uLen);
ZV_STATUS EthtoolSetEeprom(ADAPTER_INFO *pAdapter, U32 uStartAddr, U8 *pBuf, U32 uLen, U32 magic);
U32 EthtoolPhyRd(ADAPTER_INFO *pAdapter, U32 uOffset, U32 *pVal);
U32 EthtoolPhyWr(ADAPTER_INFO *pAdapter, U32 uOffset, U32 uVal);
/* The adapter is passed as void *, so the compiler cannot check the pointer's type. */
U32 ZVmapiPhyRd(void *pAdapter, U32 uOffset, U32 *pVal);
U32 ZVmapiPhyWr(void *pAdapter, U32 uOffset, U32 uVal);
ZV_STATUS GetPhyId(ADAPTER_INFO *pAdapter);
U32 PerformEthtoolTest(ADAPTER_INFO *pAdapter, U32 TestType, U32 LEDTestDuration, U64 *pBuf);
U32 EthtoolTestLED(ADAPTER_INFO *pAdapter, U32 LEDTestDuration, int hDrv);

/* An interface request naming the function (at most 15 characters). */
void zv_ifreq_init(zv_ifreq *ifr, const char *name);

#ifdef __cplusplus
}
#endif

#endif
