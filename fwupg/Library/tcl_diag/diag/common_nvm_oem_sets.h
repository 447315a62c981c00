// OEM option sets of 867xx boards.
#ifndef COMMON_NVM_OEM_SETS_H
#define COMMON_NVM_OEM_SETS_H

#include "NvmInterface.h"

// Non-zero while a set writes the RDMA option as if FORCE_RDMA were set.
extern u32 force_rdma_b4_wren;

#endif
