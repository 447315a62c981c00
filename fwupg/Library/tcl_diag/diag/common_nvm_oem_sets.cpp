// OEM option sets of 867xx boards.
#include "common_nvm_oem_sets.h"

u32 force_rdma_b4_wren = 0;
