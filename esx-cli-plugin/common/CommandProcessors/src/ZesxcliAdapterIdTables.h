// Adapter identification tables: which family and OEM line a board (four PCI IDs) is of,
// and which boards have special limits. One set of tables for every command file.
#ifndef ZESXCLI_ADAPTER_ID_TABLES_H
#define ZESXCLI_ADAPTER_ID_TABLES_H

#include "OrbnStringT.h"
#include "ZesxcliTypes.h"

struct ADAPTER_ID_ENTRY {
  U32 vendorId;
  U32 deviceId;
  U32 subVendorId;
  U32 subDeviceId;
  // The model name; the split layout in the port-split speed list. A plain text, so the tables
  // are laid out by the compiler: nothing to build at start or to free at exit.
  const char* text;
  u64 flags;
};

// Flag bits of a row.
enum : u64 {
  ZESXCLI_FLAG_864XX = 0x01,
  ZESXCLI_FLAG_WREN = 0x02,
  ZESXCLI_FLAG_KITE = 0x04,
  ZESXCLI_FLAG_MORRIN = 0x08,
  ZESXCLI_FLAG_KESSA = 0x10,
  ZESXCLI_FLAG_OWN_BRAND = 0x20,
  ZESXCLI_FLAG_7412 = 0x40,
  ZESXCLI_FLAG_KITEP = 0x80,
  ZESXCLI_FLAG_ANY_867XX = 0x86,
};

// Each table ends with one row whose four IDs are 0xFFFFFFFF (text "N/A", flags 0);
// the array sizes count that end row.
extern const ADAPTER_ID_ENTRY ZesxcliDeviceIdToAsicVersionList[916];
extern const ADAPTER_ID_ENTRY Zesxcli10GKiteList[163];
extern const ADAPTER_ID_ENTRY Zesxcli10GBaseTKiteList[112];
extern const ADAPTER_ID_ENTRY ZesxcliTavorn864xxKFPList[9];
extern const ADAPTER_ID_ENTRY Zesxcli1GOnlyPortAdapterList[17];
extern const ADAPTER_ID_ENTRY ZesxcliTelvio867xxList[23];
extern const ADAPTER_ID_ENTRY ZesxcliPortSplitAdapterList[8];
extern const ADAPTER_ID_ENTRY ZesxcliPortSplitAdapterSpeedList[8];
extern const ADAPTER_ID_ENTRY ZesxcliNoNPARSupportAdapterList[33];
extern const ADAPTER_ID_ENTRY ZesxcliNO1GSpeedSupportList[42];
extern const ADAPTER_ID_ENTRY ZesxcliKessaneOpenDevices[19];

// The lookup every reader uses: the first row, before the end row, whose four IDs equal
// the board's and whose flags hold every bit of allBits and, when anyBits is not 0, at
// least one bit of anyBits. A row with the right IDs but the wrong flags does not end the
// walk. Null when no row qualifies.
const ADAPTER_ID_ENTRY* ZesxcliFindAdapterIdEntry(const ADAPTER_ID_ENTRY* table, U32 vendorId,
                                                  U32 deviceId, U32 subVendorId, U32 subDeviceId,
                                                  u64 allBits = 0, u64 anyBits = 0);

#endif
