// State shared by the channel front and the two per-driver channels.
#pragma once

#include "zv_native.h"
#include "zv_vmkmgmt.h"

namespace zvnative {

struct Channel {
  native_adapter_ports_data table[ZV_NATIVE_MAX_PORTS];
  vmk_MgmtUserHandle handle = nullptr;
  unsigned count = 0;
};

Channel &b4();
Channel &b3();

// The instance id of `device` in the channel's table; false when the name is absent.
bool findInstance(const Channel &c, const char *device, uint64_t *id);

// One callback invoke with one or two parameter records; the platform's result (0 success).
int invoke(const Channel &c, uint64_t instance, uint64_t callbackId, void *p1, void *p2 = nullptr);

// Reads the first four bytes of the inline data as a u32.
uint32_t inlineU32(const zv_mgmt_data_t &rec);
void setInlineU32(zv_mgmt_data_t &rec, uint32_t v);

// Copies a text field of `cap` bytes into text (at most len-1 characters and a NUL).
void copyName(char *text, U32 len, const char *field, size_t cap);

}  // namespace zvnative
