// The 867xx NVM configuration upgrade: a new NVM_CFG1 and its META translated option by option
// against the adapter's current configuration, so that what the administrator changed
// survives and board data is kept.
#ifndef COMMON_NVM_CFG_UPGRADE_B4_H
#define COMMON_NVM_CFG_UPGRADE_B4_H

#include "NvmInterface.h"

// Whether an option of this (lower-case) name or key is board data to keep.
bool preserve_option(const char *text);

// One option at one entity instance: `count` elements of `element_size` bits from bit
// `offset` of each image (none past the 4240-byte images).
void update_cfg_opt(const u32 *current, const u32 *current_default, const u32 *incoming, u32 *outgoing,
                    u32 *outgoing_default, const char *key, u32 offset, const char *config_type, u32 count,
                    u32 element_size, bool present_before, bool preserved);

// 0, or 143 when neither META parses. Each image holds at least 4240 bytes; the META texts
// are zero-terminated. Both out sizes become the incoming size.
int nvmcfg_update_cfg(const u8 *current_default, u32 default_size, const u8 *current_cfg, u32 cfg_size,
                      u8 *current_meta, u32 meta_size, const u8 *incoming_cfg, u32 incoming_size, u8 *incoming_meta,
                      u32 incoming_meta_size, u8 *out_cfg, u32 *out_cfg_size, u8 *out_default, u32 *out_default_size);

#endif
