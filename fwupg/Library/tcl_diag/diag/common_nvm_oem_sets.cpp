// OEM option sets of 867xx boards.
#include "common_nvm_oem_sets.h"

#include <string.h>

#include <vector>

#include "FwUpgErrCodes.h"
#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "common_nvm_cfg_access_b4.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_tcl.h"
#include "common_nvm_vpd_b4.h"
#include "zv_ids.h"

// Chooses fixed NVM option sets by the board's PCI ids and writes each set in one call. A set
// function builds a List of requests by chained add calls and ends with List::write, which hands
// the rows to set_nvm_cfg_b4; a board that does not match gives 0 with nothing written. Since 0
// also means a successful write, the entry points at the end can run sets in turn and stop at the
// first other status. This global is raised by List::write around an RDMA set and put back
// afterwards.
u32 force_rdma_b4_wren = 0;

namespace {

struct Opt {
  u32 option;
  u64 value;
};

const Opt cfg_data_merrow[] = {{11, 0},  {17, 2},   {83, 3},  {104, 2}, {113, 1},  {131, 2},     {134, 1},
                               {135, 110}, {136, 5}, {139, 1}, {141, 0}, {142, 0},  {143, 120},   {144, 5},
                               {10, 0},  {59, 1},   {102, 127}, {145, 2}, {84, 0x1664}, {95, 0}, {132, 0}};
// Differs from the merrow set in the values of 83, 10 and 145 and adds 27, 28 and 140, hence 24
// rows against 21.
const Opt cfg_data_tolvin[] = {{11, 0},  {17, 2},   {83, 7},   {104, 2}, {113, 1},  {131, 2},  {134, 1},    {135, 110},
                               {136, 5}, {139, 1},  {141, 0},  {142, 0}, {143, 120}, {144, 5}, {10, 16},    {27, 8},
                               {28, 8},  {59, 1},   {102, 127}, {140, 0}, {145, 1},  {84, 0x1664}, {95, 0}, {132, 0}};
const Opt cfg_data_ostrel_morrin[] = {
    {11, 1},   {17, 2},  {104, 3},  {123, 0x0A000064}, {131, 2}, {134, 1},  {135, 110}, {136, 5}, {137, 110},
    {139, 1},  {143, 120}, {144, 5}, {188, 9},        {27, 10}, {28, 10},  {29, 4},    {30, 6},  {31, 4},
    {32, 6},   {57, 49}, {102, 127}, {126, 1},        {127, 27}, {84, 0x1664}, {95, 0}, {132, 0}, {187, 1}};
const Opt cfg_data_ostrel_zavren[] = {{27, 10}, {28, 10}};
// These counts have to be changed together with the tables, so a row lost or added by accident
// stops the build.
static_assert(sizeof cfg_data_merrow / sizeof(Opt) == 21, "merrow rows");
static_assert(sizeof cfg_data_tolvin / sizeof(Opt) == 24, "tolvin rows");
static_assert(sizeof cfg_data_ostrel_morrin / sizeof(Opt) == 27, "ostrel morrin rows");

// Holds the adapter's four PCI ids, read on construction. They start at zero, which equals none of
// the literal subsystem ids compared below.
struct Ids {
  u32 vid = 0, did = 0, svid = 0, ssid = 0;
  explicit Ids(Tcl_Interp *interp) { get_4part_pci_ids(interp, &vid, &did, &svid, &ssid); }
  bool is(u16 wanted_did, u16 wanted_ssid) const {
    return is_this_adapter((u16)vid, (u16)did, (u16)svid, (u16)ssid, wanted_did, wanted_ssid);
  }
};

// A list of by-number requests under construction.
struct List {
  std::vector<FWUPG_CFG_DATA> rows;
  bool unread = false;  // a value it needs could not be read: nothing is written
  List &add(u32 option, u64 value) {
    FWUPG_CFG_DATA r;
    // The fields not named here get a defined zero.
    memset(&r, 0, sizeof r);
    r.option_flag = 0x4000;
    r.param_index = option;
    r.param_value = value;
    rows.push_back(r);
    return *this;
  }
  List &add(const Opt *table, size_t n) {
    for (size_t i = 0; i < n; ++i) add(table[i].option, table[i].value);
    return *this;
  }
  // Option 117 with Ethernet, RoCE and iWARP added, when the capabilities can be read.
  List &capabilities(Tcl_Interp *interp) {
    u64 caps = 0;
    // Status 0 adds the row, B4_READ_FAILED blocks the whole list through unread, and another
    // status leaves option 117 out while the other rows are still written.
    const u32 rc = access_cfg_value_b4(interp, nullptr, 117, caps, 0, false);
    // The three bits are joined to the value read, so that bits already set survive: 0x2 becomes
    // 0x1B.
    if (rc == 0) add(117, caps | 0x1 | 0x8 | 0x10);
    unread |= rc == (u32)B4_READ_FAILED;
    return *this;
  }
  int write(Tcl_Interp *interp, bool all, bool rdma = false) {
    if (unread) {
      FWUPG_LOG(PLRY_DBG_ERROR, "Device capabilities not read: %u NVM options not set", (u32)rows.size());
      return FWUPG_ERR_NVRAM_READ;
    }
    // The old value is put back rather than 0, so a caller that had the flag raised keeps it.
    const u32 saved = force_rdma_b4_wren;
    if (rdma) force_rdma_b4_wren = 1;
    const int rc = set_nvm_cfg_b4(nvm_interface(interp), rows.data(), (u32)rows.size(), all);
    force_rdma_b4_wren = saved;
    FWUPG_LOG(PLRY_DBG_INFO, "Setting %u NVM options: status (%d)", (u32)rows.size(), rc);
    return rc;
  }
};

// The big-endian id words check_vid_did compares.
bool ids_are(Tcl_Interp *interp, u32 vid, u32 did, u32 svid, u32 ssid) {
  // The vendor id is the high half of the first word, the subsystem id the high half of the
  // second: vid 0x1234 with did 0x5678 gives 0x12345678, swapped to 0x78563412.
  return check_vid_did(interp, __builtin_bswap32(vid << 16 | did), __builtin_bswap32(ssid << 16 | svid)) == 0;
}

}  // namespace

int set_options_if_b4_ostrel(Tcl_Interp *interp) {
  const Ids id(interp);
  if (id.ssid != 0xE4F6 && id.ssid != 0xE4F7 && id.ssid != 0xE4FB) return 0;
  // The one set written with all as false; the others pass true.
  return List().add(206, 0).capabilities(interp).write(interp, false);
}

int set_options_if_b4_wren_telvio(Tcl_Interp *interp) {
  const Ids id(interp);
  if (!COMMON_NVM_IS_B4_Wren() || !is_telvio_b4_adapter((u16)id.vid, (u16)id.svid, (u16)id.ssid)) return 0;
  return List().add(140, 1).capabilities(interp).write(interp, true);
}

int set_pldm_option_okavan(Tcl_Interp *interp) {
  const Ids id(interp);
  if (!force_pldm_env()) return 0;
  if (!id.is(0x1656, 0xE4F7) && !id.is(0x1644, 0xE4F8) && !id.is(0x8070, 0x11)) return 0;
  return List().add(113, 1).add(209, 1).write(interp, true);
}

int set_options_if_b4_wren_zavren(Tcl_Interp *interp) {
  const Ids id(interp);
  if (!COMMON_NVM_IS_B4_Wren() || !is_zavren_b4_adapter((u16)id.vid, (u16)id.svid, (u16)id.ssid)) return 0;
  // Boards with one of these device and subsystem id pairs get option 202 as 1 and no capability
  // row; the remaining ones get 3 and the added capability bits.
  static const u16 kRdmaOne[][2] = {{0x1644, 0xE4F8}, {0x1644, 0x25}, {0x1664, 0x25},
                                    {0x1644, 0x28},   {0x1664, 0x28}, {0x1644, 0x44}};
  for (const auto &b : kRdmaOne)
    if (id.is(b[0], b[1])) return List().add(202, 1).write(interp, true, true);
  return List().add(202, 3).capabilities(interp).write(interp, true, true);
}

int set_options_if_b4_morrin(Tcl_Interp *interp) {
  const Ids id(interp);
  if (id.ssid != 0xE4F5) return 0;
  return List().add(206, 0).add(202, 1).write(interp, true, true);
}

int set_options_if_b4_kessa(Tcl_Interp *interp) {
  const Ids id(interp);
  switch (id.ssid) {
    case 0xCF: return List().add(202, 3).add(208, 1).add(206, 0).capabilities(interp).write(interp, true, true);
    case 0x223: return List().add(202, 3).add(206, 0).write(interp, true, true);
    case 0xF6: return List().add(206, 0).write(interp, true);
    case 0x245: return List().add(202, 3).capabilities(interp).write(interp, true, true);
    default: return 0;
  }
}

int set_options_if_B4(Tcl_Interp *interp) {
  const u32 maker = zv::kMakerVid, kessa = zv::kKessaVid;
  struct Rule {
    u32 did, svid;
    std::vector<u32> ssids;
    const Opt *table;
    size_t rows;
  };
  const Rule rules[] = {
      {0x1656, maker, {0xE4F5}, cfg_data_ostrel_morrin, sizeof cfg_data_ostrel_morrin / sizeof(Opt)},
      {0x1656, maker, {0xE4F6, 0xE4F7, 0xE4F8}, cfg_data_ostrel_zavren, sizeof cfg_data_ostrel_zavren / sizeof(Opt)},
      {0x1656, kessa, {0x00CF}, cfg_data_tolvin, sizeof cfg_data_tolvin / sizeof(Opt)},
      {0x1664, kessa, {0x00CF}, cfg_data_tolvin, sizeof cfg_data_tolvin / sizeof(Opt)},
      {0x1644, kessa, {0x00F6}, cfg_data_merrow, sizeof cfg_data_merrow / sizeof(Opt)},
  };
  // The first rule whose ids match decides, and its write status is returned even when it is a
  // failure, without trying later rules.
  for (const Rule &r : rules)
    for (u32 ssid : r.ssids)
      if (ids_are(interp, maker, r.did, r.svid, ssid)) return List().add(r.table, r.rows).write(interp, true);
  return 0;
}

int set_options_if_telvio(Tcl_Interp *interp) {
  FWUPG_LOG(PLRY_DBG_INFO, "Setting NVM options in NVM for certain adapters\n");
  return set_options_if_b4_wren_telvio(interp);
}

int set_options_if_zavren(Tcl_Interp *interp) {
  FWUPG_LOG(PLRY_DBG_INFO, "Setting NVM options in NVM for certain adapters\n");
  // The sets are not exclusive. A board with did 0x1656 and ssid 0xE4F7 can take the ostrel set
  // and, if that returns 0 and force_pldm_env() holds, go on to the PLDM options as well.
  int rc = set_options_if_b4_ostrel(interp);
  if (rc == 0) rc = set_options_if_b4_wren_zavren(interp);
  if (rc == 0) rc = set_pldm_option_okavan(interp);
  return rc;
}

int set_options_if_morrin(Tcl_Interp *interp) {
  FWUPG_LOG(PLRY_DBG_INFO, "Setting NVM options in NVM\n");
  return set_options_if_b4_morrin(interp);
}

int set_options_if_kessa(Tcl_Interp *interp, const char *text) {
  FWUPG_LOG(PLRY_DBG_INFO, "Setting VPD values and NVM options in NVM\n");
  // The options are written only after the VPD step returned 0; otherwise its status is the
  // answer.
  const int rc = set_vpd_values_if_b4_kessa(interp, text);
  return rc != 0 ? rc : set_options_if_b4_kessa(interp);
}
