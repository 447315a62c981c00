/* The chip-family operations the library fronts and the inventory call: one header per
 * family. A front chooses the family from adapter.nic_type; a family layer never asks which
 * family it is in. */
#ifndef ZV_FAMILY_H
#define ZV_FAMILY_H

#include "../7412/zv_7412.h"
#include "../86531/zv_86531.h"
#include "../867xx/zv_867xx.h"
#include "../hr3/zv_hr3.h"
#include "zv_children.h"
#include "zv_dcbx.h"
#include "zv_link_status.h"
#include "zv_nvram_access.h"

#endif
