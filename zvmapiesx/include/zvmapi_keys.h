/* The built-in access keys of the raw NVRAM, firmware and NIC-memory calls.
 * They are interface tokens that callers pass back to the library, shared here by the
 * library and its callers; they are compared, never traced or stored. */
#ifndef ZVMAPI_KEYS_H
#define ZVMAPI_KEYS_H

#define ZVMAPI_NVRAM_ACCESS_KEY "{5D3E9A41-7C2B-4F08-9B6E-1A2C3D4E5F60}"
#define ZVMAPI_EEPROM_KEY "{A8B7C6D5-E4F3-4A2B-8C1D-0E9F8A7B6C5D}"

#endif
