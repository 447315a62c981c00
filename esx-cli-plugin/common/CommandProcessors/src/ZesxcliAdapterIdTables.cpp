/*
 * Finds a board's row in an adapter table by linear search, so the order of rows decides between
 * several matches.
 */
#include "ZesxcliAdapterIdTables.h"

const ADAPTER_ID_ENTRY* ZesxcliFindAdapterIdEntry(const ADAPTER_ID_ENTRY* table, U32 vendorId,
                                                  U32 deviceId, U32 subVendorId, U32 subDeviceId,
                                                  u64 allBits, u64 anyBits) {
  if (table == nullptr) return nullptr;
  for (const ADAPTER_ID_ENTRY* row = table; row->deviceId != 0xFFFFFFFFu; ++row) {
    if (row->vendorId != vendorId || row->deviceId != deviceId || row->subVendorId != subVendorId ||
        row->subDeviceId != subDeviceId)
      continue;
    if ((row->flags & allBits) != allBits) continue;
    // An anyBits of 0x86 accepts a row with 0x02, 0x04 or 0x80; as allBits it would demand all
    // three.
    if (anyBits != 0 && (row->flags & anyBits) == 0) continue;
    return row;
  }
  return nullptr;
}
