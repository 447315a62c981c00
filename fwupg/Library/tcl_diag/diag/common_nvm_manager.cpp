/*
 * Reads and writes an adapter's NVM through the driver callbacks of the current interface record,
 * and keeps the bootstrap and the directory in step with their CRC words. NVM transfers go through
 * common_nvm_read_nvram and common_nvm_write_nvram, and the write first has the innermost open
 * NvmUpdate save the bytes it replaces. A transfer the driver fails marks that update, whose
 * finish then fails and puts the saved bytes back. Open updates form a stack, so they have to
 * close in the reverse order of opening. Primary directory lookups read entries from the NVM one
 * word at a time, while extended directory lookups search a parsed copy in host memory.
 */
#include "common_nvm_manager.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <vector>

#include "FwUpgLx2.h"
#include "OrbnUtils.h"
#include "PlryDebug.h"
#include "ToeContext.h"
#include "dg_nvm.h"

// Rows stand in the order of the enum, so a row number is also an image index. The order matters
// to the name search as well, which takes the first row containing the text: SWIM1 has to come
// before SWIM10 and SWIM1B, and NIV before NIVPROFILES.
const image_map_t img_table[IMAGE_MAP_IDX_COUNT] = {
    {IMAGE_MAP_IDX_BC1, "BC1", "-bc1", 0x02000000u, 0xF0000000u, 0x31636200u},
    {IMAGE_MAP_IDX_BC2, "BC2", "-bc2", 0x02000000u, 0x00000000u, 0x32636200u},
    {IMAGE_MAP_IDX_WBA, "WBA", "-wba", 0x01000000u, 0x10000000u, 0x61627700u},
    {IMAGE_MAP_IDX_NCSI_CMN, "NCSI_CMN", "-ncsi", 0x02000000u, 0x20000000u, 0x6D63636Eu},
    {IMAGE_MAP_IDX_NCSI_ELIB, "NCSI_ELIB", "", 0x02000000u, 0x60000000u, 0x656C636Eu},
    {IMAGE_MAP_IDX_L2T, "L2T", "-l2t", 0x03000000u, 0x70000000u, 0x74326C00u},
    {IMAGE_MAP_IDX_L2C, "L2C", "-l2c", 0x04000000u, 0x80000000u, 0x63326C00u},
    {IMAGE_MAP_IDX_L2X, "L2X", "-l2x", 0x05000000u, 0x90000000u, 0x78326C00u},
    {IMAGE_MAP_IDX_L2U, "L2U", "-l2u", 0x06000000u, 0xA0000000u, 0x75326C00u},
    {IMAGE_MAP_IDX_IPMI, "IPMI", "-ipmi", 0x02000000u, 0x40000000u, 0x696D7069u},
    {IMAGE_MAP_IDX_MODULES_PN, "MODULES_PN", "-m_pn", 0x01000000u, 0x30000000u, 0x706D7900u},
    {IMAGE_MAP_IDX_ISCSI_BOOT, "ISCSI_B", "-ib", 0x01000000u, 0xD0000000u, 0x62690000u},
    {IMAGE_MAP_IDX_ISCSI_BOOT_CFG, "I_B_CFG", "", 0x01000000u, 0xC0000000u, 0x63626900u},
    {IMAGE_MAP_IDX_ISCSI_BOOT_CFG2, "I_B_CFG2", "", 0x01000000u, 0x50000000u, 0x63626900u},
    {IMAGE_MAP_IDX_ISCSI_BOOT_CPRG, "I_B_CPRG", "-ibpe", 0x01000000u, 0xB0000000u, 0x65706269u},
    {IMAGE_MAP_IDX_FCOE_BOOT, "FCOE_B", "-feb", 0x01000000u, 0x20000001u, 0x62656600u},
    {IMAGE_MAP_IDX_FCOE_BOOT_CFG, "FEB_CFG", "", 0x01000000u, 0x10000001u, 0x63626566u},
    {IMAGE_MAP_IDX_FCOE_BOOT_CFG2, "FEB_CFG2", "", 0x01000000u, 0x30000001u, 0x63626566u},
    {IMAGE_MAP_IDX_FCOE_BOOT_CFG3, "FEB_CFG3", "", 0x01000000u, 0x60000001u, 0x63626566u},
    {IMAGE_MAP_IDX_FCOE_BOOT_CFG4, "FEB_CFG4", "", 0x01000000u, 0x70000001u, 0x63626566u},
    {IMAGE_MAP_IDX_FCOE_BOOT_CPRG, "FEB_CPRG", "", 0x01000000u, 0x40000001u, 0x65706266u},
    {IMAGE_MAP_IDX_NICP_CFG, "NIC_PRTION", "-nicp", 0x01000000u, 0x50000001u, 0x7063696Eu},
    {IMAGE_MAP_IDX_VPD, "VPD", "-vpd", 0x01000000u, 0xA0000001u, 0x44505600u},
    {IMAGE_MAP_IDX_B3_WC, "B3_WC", "", 0x07000000u, 0xB0000001u, 0x63773362u},
    {IMAGE_MAP_IDX_B3_PCIE, "B3_PCIE", "", 0x08000000u, 0xC0000001u, 0x65703362u},
    {IMAGE_MAP_IDX_NIV_CFG, "NIV", "-niv", 0x01000000u, 0xD0000001u, 0x6E69760Au},
    {IMAGE_MAP_IDX_NIV_PROFILES_CFG, "NIVPROFILES", "-nivprofiles", 0x01000000u, 0xD0000003u, 0x6E6976BBu},
    {IMAGE_MAP_IDX_BOOT_CFG_SHADOW, "BOOT_CFG_SHADOW", "-bootsh", 0x01000000u, 0x10800001u, 0x6363CACAu},
    {IMAGE_MAP_IDX_CFG_EXTEBDED_SHARED, "CFG_SHARED", "-cfg_extended_shared", 0x02000000u, 0xE0000003u, 0x73686172u},
    {IMAGE_MAP_IDX_ISCSI_BOOT_CFG3, "I_B_CFG3", "", 0x01000000u, 0x80000001u, 0x63626900u},
    {IMAGE_MAP_IDX_ISCSI_BOOT_CFG4, "I_B_CFG4", "", 0x01000000u, 0x90000001u, 0x63626900u},
    {IMAGE_MAP_IDX_MFW1, "MFW1", "", 0x02000000u, 0x20000003u, 0x3177666Du},
    {IMAGE_MAP_IDX_MFW2, "MFW2", "", 0x02000000u, 0x30000003u, 0x3277666Du},
    {IMAGE_MAP_IDX_SWIM1, "SWIM1", "", 0x02000000u, 0xE0000001u, 0x73776949u},
    {IMAGE_MAP_IDX_SWIM2, "SWIM2", "", 0x02000000u, 0xF0000001u, 0x73776950u},
    {IMAGE_MAP_IDX_SWIM3, "SWIM3", "", 0x02000000u, 0x10000003u, 0x73776951u},
    {IMAGE_MAP_IDX_SWIM4, "SWIM4", "", 0x02000000u, 0x40000003u, 0x73776952u},
    {IMAGE_MAP_IDX_SWIM5, "SWIM5", "", 0x02000000u, 0x50000003u, 0x73776953u},
    {IMAGE_MAP_IDX_SWIM6, "SWIM6", "", 0x02000000u, 0x60000003u, 0x73776954u},
    {IMAGE_MAP_IDX_SWIM7, "SWIM7", "", 0x02000000u, 0x70000003u, 0x73776955u},
    {IMAGE_MAP_IDX_SWIM8, "SWIM8", "", 0x02000000u, 0x80000003u, 0x73776956u},
    {IMAGE_MAP_IDX_SWIM9, "SWIM9", "", 0x02000000u, 0x20800001u, 0x73776965u},
    {IMAGE_MAP_IDX_SWIM10, "SWIM10", "", 0x02000000u, 0x30800001u, 0x73776967u},
    {IMAGE_MAP_IDX_SWIM11, "SWIM11", "", 0x02000000u, 0x40800001u, 0x73776969u},
    {IMAGE_MAP_IDX_SWIM12, "SWIM12", "", 0x02000000u, 0x50800001u, 0x7377696Bu},
    {IMAGE_MAP_IDX_SWIM1_B, "SWIM1B", "", 0x02000000u, 0x10800003u, 0x73776957u},
    {IMAGE_MAP_IDX_SWIM2_B, "SWIM2B", "", 0x02000000u, 0x20800003u, 0x73776958u},
    {IMAGE_MAP_IDX_SWIM3_B, "SWIM3B", "", 0x02000000u, 0x30800003u, 0x73776959u},
    {IMAGE_MAP_IDX_SWIM4_B, "SWIM4B", "", 0x02000000u, 0x40800003u, 0x73776960u},
    {IMAGE_MAP_IDX_SWIM5_B, "SWIM5B", "", 0x02000000u, 0x50800003u, 0x73776961u},
    {IMAGE_MAP_IDX_SWIM6_B, "SWIM6B", "", 0x02000000u, 0x60800003u, 0x73776962u},
    {IMAGE_MAP_IDX_SWIM7_B, "SWIM7B", "", 0x02000000u, 0x70800003u, 0x73776963u},
    {IMAGE_MAP_IDX_SWIM8_B, "SWIM8B", "", 0x02000000u, 0x80800003u, 0x73776964u},
    {IMAGE_MAP_IDX_SWIM9_B, "SWIM9B", "", 0x02000000u, 0xB0800003u, 0x73776966u},
    {IMAGE_MAP_IDX_SWIM10_B, "SWIM10B", "", 0x02000000u, 0xE0800003u, 0x73776968u},
    {IMAGE_MAP_IDX_SWIM11_B, "SWIM11B", "", 0x02000000u, 0x60800001u, 0x7377696Au},
    {IMAGE_MAP_IDX_SWIM12_B, "SWIM12B", "", 0x02000000u, 0x70800001u, 0x7377696Cu},
    {IMAGE_MAP_IDX_MFW2_A, "MFW2_A", "", 0x02000000u, 0x90000003u, 0x3377666Du},
    {IMAGE_MAP_IDX_OCNVM, "OCNVM", "", 0x00000000u, 0xA0000003u, 0x766E636Fu},
    {IMAGE_MAP_IDX_B3_WCV2, "B3_WC_V2", "", 0x07000000u, 0xF0000003u, 0x32766377u},
    {IMAGE_MAP_IDX_B3_PCIEV2, "B3_PCIE_V2", "", 0x08000000u, 0x00800003u, 0x32766570u},
    {IMAGE_MAP_IDX_WCM, "WCM", "-wcm", 0x01000000u, 0x90800003u, 0x6D637700u},
    {IMAGE_MAP_IDX_HW_SET, "HW_SET", "-hw_set", 0x01000000u, 0xA0800003u, 0x706D7901u},
    {IMAGE_MAP_IDX_USR_BLK, "USR_BLK", "-usrblk", 0x01000000u, 0xB0000003u, 0x60627275u},
    {IMAGE_MAP_IDX_ISCSI_PERS, "ISCSI_PERS", "-ipers", 0x01000000u, 0xC0000003u, 0x70657273u},
    {IMAGE_MAP_IDX_BDN, "BDN", "-bdn", 0x01000000u, 0xC0800003u, 0x6E646200u},
    {IMAGE_MAP_IDX_MDUMP, "MDUMP", "-mdump", 0x01000000u, 0xD0800003u, 0x706D646Du},
    {IMAGE_MAP_IDX_VLAN_TABLE, "VLAN_TABLE", "-vlant", 0x00000000u, 0x80800001u, 0x766C616Eu},
};

u32 common_nvm_image_table_size() { return IMAGE_MAP_IDX_COUNT; }

namespace {

NVM_INTERFACE current() { return nvm_interface(nullptr); }

// The last argument is the 0 fallback that callers rely on: an NVM size of 0 turns the range check
// off, and a port count of 0 makes common_nvm_get_port_num fail on B4.
u32 toe_u32(const char *key) { return (u32)toe_get_long_or(current().m_tcl_interp, key, 0); }

// The chip number (the chip's PCI device ID) of the selected function.
u32 chip_number() { return (current().m_chip_rev_id >> 12) & 0xFFFFu; }

bool chip_in(std::initializer_list<u32> chips) {
  // The number sits in bits 12 to 27 of the revision word: 0x0168E010 gives 0x168E.
  u32 c = chip_number();
  for (u32 x : chips)
    if (x == c) return true;
  return false;
}

u32 nic_type() { return toe_u32("NIC_TYPE"); }
u32 chip_type() { return toe_u32("CHIP_TYPE"); }

u32 bswap(u32 v) { return __builtin_bswap32(v); }

// Reads with swap, so the big-endian NVM word arrives as a host value and the attribute masks can
// be applied to it directly.
int read_word(u32 address, u32 *value) { return common_nvm_read_nvram(address, value, 4, true); }

// The mask keeps bits 2 to 22, so lengths are multiples of 4. An attribute of 0x21000100 splits
// into type 0x20000000, agent 0x01000000 and length 0x100.
u32 attr_length(u32 attr) { return attr & NVM_ATTR_LENGTH_MASK; }

// The value a CRC-protected block stores in its last word, in the form that word reads
// back with swap: the CRC-32 of the covered bytes, least significant byte first in NVM.
u32 stored_crc_of(u32 *words, u32 byte_count) {
  // The preset to all ones and the final inversion are done here because common_nvm_compute_crc
  // does neither. The byte reversal turns a CRC of 0x12345678 into 0x78563412, the value to
  // compare with, or write as, a swapped word.
  u32 reg = 0xFFFFFFFFu;
  common_nvm_compute_crc(words, byte_count, 0, &reg);
  return bswap(~reg);
}

}  // namespace

// ---- context ----

u32 COMMON_NVM_IS_B1x() { return chip_in({0x164E, 0x164F, 0x1650}); }
u32 COMMON_NVM_IS_B1() { return chip_in({0x164E}); }
u32 COMMON_NVM_IS_B1H() { return chip_in({0x164F, 0x1650}); }
u32 COMMON_NVM_IS_B2() { return chip_in({0x1651, 0x1652, 0x1662, 0x1663}); }
// The sets overlap: 0x164F is also a B1x number and 0x1663 a B2 number, while the three 86443
// numbers all lie in this list. Code that branches on several of these tests depends on their
// order.
u32 COMMON_NVM_IS_B3() { return chip_in({0x163D, 0x164F, 0x1663, 0x168A, 0x168D, 0x168E, 0x16A1, 0x16A2}); }
u32 COMMON_NVM_IS_B3_86443() { return chip_in({0x168D, 0x16A1, 0x16A2}); }
// The B4 family is told by NIC_TYPE and CHIP_TYPE of the context, not by the chip number the tests
// above use.
u32 COMMON_NVM_IS_B4() { return nic_type() == 6; }
u32 COMMON_NVM_IS_B4_Wren() { return nic_type() == 6 && chip_type() == 32; }
u32 COMMON_NVM_IS_B4_J7() { return nic_type() == 6 && chip_type() == 16; }
u32 COMMON_NVM_IS_B4_KiteP() { return nic_type() == 6 && chip_type() == 64; }

u32 GET_ZVMAPI_HANDLE() { return toe_u32("ZVMAPI_HANDLE"); }
u32 COMMON_NVM_PCI_DOMAIN_NUM() { return toe_u32("DOMAIN_NUM"); }
u32 COMMON_NVM_PCI_BUS_NUM() { return toe_u32("BUS"); }
u32 COMMON_NVM_PCI_DEV_NUM() { return toe_u32("PCI_DEV_NUM"); }
u32 COMMON_NVM_FUNC_NUM() { return toe_u32("FUNC_NUM"); }
// Outside B4 the answer is 1 whatever PORT_CNT says.
u32 COMMON_NVM_NUM_PORTS() { return COMMON_NVM_IS_B4() ? toe_u32("PORT_CNT") : 1; }
u32 DG_PATH_NUM() { return COMMON_NVM_IS_B1x() ? 0 : COMMON_NVM_FUNC_NUM() & 1; }

int common_nvm_get_func_num(u32 *out) {
  if (out) *out = COMMON_NVM_FUNC_NUM();
  return 0;
}

int common_nvm_get_path_num(u32 *out) {
  if (out) *out = DG_PATH_NUM();
  return 0;
}

int common_nvm_is_4port(int *flag) {
  int four = 0;
  if (!COMMON_NVM_IS_B1x()) {
    NVM_INTERFACE nvm = current();
    if (!nvm.m_td_read_reg32) return -1;
    u32 v = 0;
    if (nvm.m_td_read_reg32(nvm.m_current_dev_index, 0xA720, &v) != 0) return -1;
    // Bit 0 of the first register decides whether its bit 1 holds the answer: 3 gives four-port, 1
    // gives not. With bit 0 clear, as in 2, bit 1 is ignored and bit 0 of the second register
    // decides. A failed read leaves *flag untouched.
    if (v & 1u) {
      four = (v >> 1) & 1u;
    } else {
      if (nvm.m_td_read_reg32(nvm.m_current_dev_index, 0xA750, &v) != 0) return -1;
      four = v & 1u;
    }
  }
  if (flag) *flag = four;
  return 0;
}

int common_nvm_get_port_num(u32 *port) {
  u32 f = COMMON_NVM_FUNC_NUM();
  u32 p = 0;
  if (COMMON_NVM_IS_B1x()) {
    p = f & 1u;
  } else if (COMMON_NVM_IS_B4()) {
    u32 n = COMMON_NVM_NUM_PORTS();
    // Keeps a missing port count from becoming a division by zero in the next step. With two
    // ports, function 3 lands on port 1.
    if (n == 0) return -1;
    p = f % n;
  } else {
    int four = 0;
    int st = common_nvm_is_4port(&four);
    if (st != 0) return st;
    // On a four-port adapter functions 0 and 1 belong to port 0, and 2 and 3 to port 1;
    // DG_PATH_NUM takes the remaining low bit. Otherwise the port is 0 and the path alone tells
    // the functions apart.
    p = four ? (f >> 1) & 1u : 0;
  }
  if (port) *port = p;
  return 0;
}

u32 dg_number_of_brava_functions() {
  int four = 0;
  // A register read that fails is not reported here: the count then comes from PORT_CNT, as it
  // does for an adapter that is not four-port.
  if (common_nvm_is_4port(&four) == 0 && four) return 4;
  return toe_u32("PORT_CNT");
}

u32 common_nvm_number_of_brava_functions() { return dg_number_of_brava_functions(); }

int common_nvm_select_other_func() {
  int four = 0;
  int st = common_nvm_is_4port(&four);
  if (st != 0) return st;
  u32 port = 0;
  st = common_nvm_get_port_num(&port);
  if (st != 0) return st;
  u32 f = COMMON_NVM_FUNC_NUM();
  // Four-port steps around within a group of four, 0, 1, 2, 3 and back to 0, or 7 to 4. Otherwise
  // the two functions of a pair swap, 0 with 1 and 6 with 7.
  u32 other = four ? ((f & 3u) == 3u ? f - 3 : f + 1) : ((f & 1u) ? f - 1 : f + 1);
  char text[4];
  snprintf(text, sizeof text, "%u", other);
  toe_set_text(current().m_tcl_interp, "FUNC_NUM", text);
  // The port is worked out again for the function just selected. If that fails the answer is -1,
  // but FUNC_NUM already names the other function.
  return common_nvm_get_port_num(&port) == 0 ? 0 : -1;
}

u32 common_nvm_nvm_size() { return toe_u32("NVM_SIZE"); }

// ---- NVM access ----

// Whether byte_count bytes at address lie in the NVM. Addresses and lengths come from the
// NVM's own records, which may say anything: checked before they size a buffer or a read.
// A context that does not know the size (0) checks nothing.
bool common_nvm_in_nvm(u64 address, u64 byte_count) {
  const u64 size = common_nvm_nvm_size();
  // Comparing with size - address avoids a sum that could overflow, and testing address <= size
  // first keeps that subtraction from wrapping. With size 0x1000, address 0xFF0 and count 0x20,
  // only 0x10 bytes remain, so the range is refused.
  return size == 0 || (address <= size && byte_count <= size - address);
}

namespace {
// The innermost open update, or null when none is open; each update links to the one around it
// through outer_.
NvmUpdate *g_update = nullptr;
}  // namespace

NvmUpdate::NvmUpdate() : outer_(g_update) { g_update = this; }

// An update that goes out of scope without finish, for example on an early return, counts as
// failed and is put back.
NvmUpdate::~NvmUpdate() {
  if (!done_) finish(-1);
}

// Marks only the innermost update; finish passes the mark outwards when that update closes.
void NvmUpdate::note_read_failed() {
  if (g_update) g_update->read_failed_ = true;
}

void NvmUpdate::note_write_failed() {
  if (g_update) g_update->write_failed_ = true;
}

bool NvmUpdate::halted() { return g_update && g_update->put_back_failed_; }

bool NvmUpdate::adopt(u32 address, const u8 *before, u32 byte_count) {
  if (!g_update || byte_count == 0) return true;
  // The bytes are kept as whole words, so an address or length that is not word-aligned cannot be
  // represented and is refused.
  if (g_update->put_back_failed_ || address % 4 || byte_count % 4) return false;
  // Kept as a read with swap gives them: host values of the big-endian words.
  Write w{address, byte_count, true, std::vector<u32>(byte_count / 4)};
  // Bytes 12 34 56 78 in NVM order become 0x12345678. Being stored with swap true, the put-back
  // writes them out in the same order again.
  for (u32 i = 0; i < byte_count / 4; ++i)
    w.before[i] = (u32)before[4 * i] << 24 | (u32)before[4 * i + 1] << 16 | (u32)before[4 * i + 2] << 8 | before[4 * i + 3];
  g_update->writes_.push_back(std::move(w));
  return true;
}

bool NvmUpdate::record(u32 address, u32 byte_count, bool swap) {
  if (!g_update || byte_count == 0) return true;
  if (g_update->put_back_failed_) return false;
  // The buffer is rounded up to whole words, so 6 bytes get two. The swap flag is kept with the
  // data, because the put-back has to write with the flag the bytes were read with.
  Write w{address, byte_count, swap, std::vector<u32>((byte_count + 3) / 4)};
  if (common_nvm_read_nvram(address, w.before.data(), byte_count, swap) != 0) return false;
  g_update->writes_.push_back(std::move(w));
  return true;
}

void NvmUpdate::put_back() {
  if (put_back_failed_) {
    // An inner update could not put its writes back: what this one wrote before it lies under
    // records that still name the inner update's bytes. The NVM keeps the state it stopped at.
    writes_.clear();
    FWUPG_LOG(PLRY_DBG_ERROR, "NVM left as an inner put-back stopped");
    return;
  }
  // By now finish has made the enclosing update current. Without clearing the pointer, the
  // restoring writes below would be recorded in that update as if they were its own changes.
  NvmUpdate *open = g_update;
  g_update = nullptr;  // the put-back itself is no part of any update
  // Newest first, and no further once one fails: the NVM then holds a state the update passed
  // through. Going on would put back bytes that the records still in force (a switch that could
  // not be undone) name.
  bool failed = false;
  for (auto w = writes_.rbegin(); w != writes_.rend() && !failed; ++w)
    failed = common_nvm_write_nvram(w->address, w->before.data(), w->byte_count, w->swap) != 0;
  g_update = open;
  writes_.clear();
  if (!failed) return;
  put_back_failed_ = true;
  FWUPG_LOG(PLRY_DBG_ERROR, "NVM not put back after a failed update");
  printfWrapper("Failed to put the NVM back as it was: it may hold part of the update.\n");
}

int NvmUpdate::finish(int status) {
  // Only the first call decides the outcome; a later one hands its argument back and changes
  // nothing. Setting done_ also keeps the destructor from closing the update a second time.
  if (done_) return status;
  done_ = true;
  g_update = outer_;
  // Catches a step that dropped a failed transfer's status: a caller's 0 does not stand once a
  // read or write under the update has failed.
  if (status == 0 && refused()) {
    FWUPG_LOG(PLRY_DBG_ERROR, "an NVM %s failed during the update", read_failed_ ? "read" : "write");
    status = -1;
  }
  // On success the writes are appended to the outer list in the order made. If the outer update
  // wrote A, the inner B and the outer then C, a later failure restores C, B, A.
  if (status != 0)
    put_back();
  else if (outer_)
    for (Write &w : writes_) outer_->writes_.push_back(std::move(w));
  // The marks go outwards even when the inner put-back worked, so the enclosing update cannot
  // finish with success either.
  if (outer_) {
    outer_->read_failed_ |= read_failed_;
    outer_->write_failed_ |= write_failed_;
    outer_->put_back_failed_ |= put_back_failed_;
  }
  return status;
}

int common_nvm_read_nvram(u32 address, u32 *buffer, u32 byte_count, bool swap) {
  NVM_INTERFACE nvm = current();
  int rc = -1;
  // This refusal returns before note_read_failed, so it does not mark an open update; the caller
  // has to pass the status on.
  if (!common_nvm_in_nvm(address, byte_count)) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Reading from NVM refused, addr (%u), byte_cnt (%u) past the NVM", address, byte_count);
    return -1;
  }
  // One word goes through the 32-bit callback and any other length through the block callback. A
  // callback that is not set leaves rc at -1 and is handled like a driver failure.
  if (byte_count == 4 && nvm.m_td_read_nv_mem32)
    rc = nvm.m_td_read_nv_mem32(nvm.m_current_dev_index, address, buffer, swap);
  else if (byte_count != 4 && nvm.m_td_read_nv_mem_blk)
    rc = nvm.m_td_read_nv_mem_blk(nvm.m_current_dev_index, address, byte_count, buffer, swap);
  if (rc != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Reading from NVM failed, addr (%u), byte_cnt (%u), swapBytes (%d)", address,
              byte_count, (int)swap);
    NvmUpdate::note_read_failed();
    return -1;
  }
  return 0;
}

int common_nvm_write_nvram(u32 address, u32 *buffer, u32 byte_count, bool swap) {
  NVM_INTERFACE nvm = current();
  // Has to come before the write, since the old bytes can be read only until they are overwritten.
  // Returning here leaves both the NVM and the caller's buffer unchanged.
  if (!NvmUpdate::record(address, byte_count, swap)) return -1;
  // B3 drivers take every word byte-reversed: hand them over reversed, and give the caller
  // its buffer back as it was.
  const bool b3 = (COMMON_NVM_IS_B3() || COMMON_NVM_IS_B3_86443()) && byte_count != 0;
  // Rounded up, so a count of 6 reverses two whole words; the caller's buffer must have room for
  // them.
  const u32 words = (byte_count + 3) / 4;
  if (b3) dg_os_swap_bytes(buffer, words * 4);
  int rc = -1;
  if (byte_count == 4 && nvm.m_td_write_nv_mem32)
    rc = nvm.m_td_write_nv_mem32(nvm.m_current_dev_index, address, buffer[0], swap);
  else if (byte_count != 4 && nvm.m_td_write_nv_mem_blk)
    rc = nvm.m_td_write_nv_mem_blk(nvm.m_current_dev_index, address, byte_count, buffer, swap);
  // Taken before the buffer is turned back, so the log shows the word as the driver got it. With a
  // count of 0 the buffer is not touched.
  const u32 first = byte_count ? buffer[0] : 0;
  if (b3) dg_os_swap_bytes(buffer, words * 4);
  if (rc != 0) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Writing to NVM failed, addr (%u), byte_cnt (%u), value (%u), swapBytes (%d)",
              address, byte_count, first, (int)swap);
    NvmUpdate::note_write_failed();
    return -1;
  }
  return 0;
}

int common_nvm_dump_nvm_into_buf(u8 *buffer, u32 raw, u32 byte_count, u32 offset, u32 *out_count) {
  if (out_count) *out_count = 0;
  // The offset is rounded down to a word but the count is not extended: offset 6 with 8 bytes
  // returns the bytes from 4 to 11.
  if (!common_nvm_in_nvm(offset & ~3u, byte_count)) {
    printfWrapper("NVM read failed.");
    return -1;
  }
  std::vector<u32> words((byte_count + 3) / 4 + 1);
  int st = common_nvm_read_nvram(offset & ~3u, words.data(), byte_count, true);
  if (st != 0) {
    printfWrapper("NVM read failed.");
    printfWrapper("User abort\n");
    return st;
  }
  // Only the whole words that were read are turned back into NVM order.
  if (raw == 1) dg_os_swap_bytes(words.data(), byte_count & ~3u);
  memcpy(buffer, words.data(), byte_count);
  if (out_count) *out_count = byte_count;
  return 0;
}

int common_nvm_read_NVM_or_image(u8 source, u64 base, u32 offset, u32 *out, u32 byte_count) {
  if (source > 1) return -1;
  // Too short for one word: success with out left unwritten, so a caller should set it beforehand.
  if (byte_count < 4) return 0;
  if (source == 0) return common_nvm_read_nvram((u32)base + offset, out, byte_count, true);
  // Here base is a host pointer. The words are copied in the buffer's own byte order, whereas the
  // NVM path above delivers host values, and a rest under four bytes is dropped: 10 bytes copy 8.
  memcpy(out, reinterpret_cast<const u8 *>((uintptr_t)base) + offset, byte_count & ~3u);
  return 0;
}

// ---- directory ----

int common_nvm_nvm_get_dir_info(u32 index, u32 *nvm_start, u32 *length, u32 *sram_start, u32 *type,
                                u32 *agent) {
  if (index >= NVM_DIR_ENTRIES) return -6;
  // Each entry is three words: SRAM start, attribute, NVM start. Entry 15 begins at 20 + 12 * 15 =
  // 200. Outputs are filled as the reads go, so a failure may leave some of them set.
  const u32 e = NVM_DIR_OFFSET + 12 * index;
  if (sram_start && read_word(e, sram_start) != 0) return -1;
  if (nvm_start && read_word(e + 8, nvm_start) != 0) return -1;
  u32 attr = 0;
  if (read_word(e + 4, &attr) != 0) return -1;
  if (type) *type = attr & NVM_ATTR_TYPE_MASK;
  if (agent) *agent = attr & NVM_ATTR_AGENT_MASK;
  if (length) *length = attr_length(attr);
  return 0;
}

// A length of 0 marks a slot as free, whatever type bits remain. A full directory and a failed
// read both answer -1; only the failed read also marks the open update.
int common_nvm_find_empty_entry(u32 *out_index) {
  for (u32 i = 0; i < NVM_DIR_ENTRIES; ++i) {
    u32 attr = 0;
    if (read_word(NVM_DIR_OFFSET + 12 * i + 4, &attr) != 0) return -1;
    if (attr_length(attr) == 0) {
      if (out_index) *out_index = i;
      return 0;
    }
  }
  return -1;
}

int common_nvm_nvm_find_dir_entry(u32 type, u32 *out_index, u32 *out_nvm_start) {
  if (type == NVM_TYPE_BC1 && out_nvm_start) {
    // BC1 lives in the bootstrap, never in the directory.
    if (read_word(NVM_BOOTSTRAP_OFFSET + 12, out_nvm_start) != 0) {
      printfWrapper(
          "warning: could not read BC1 previous NVM start address from bootstrap. version validation might "
          "fail.");
      return NVM_ST_READ_FAILED;
    }
    // The answer is -1 although the start address was delivered, since there is no directory index
    // to return. A caller asking for BC1 has to look at *out_nvm_start and tell this status from
    // NVM_ST_READ_FAILED.
    return -1;
  }
  // Types from 0xF0000000 up are not looked for in the primary directory, among them SWIM2 at
  // 0xF0000001.
  if (type >= NVM_TYPE_BC1) return -1;
  // A miss leaves the index at 16, one past the last slot, which common_nvm_update_dir_entry
  // refuses.
  if (out_index) *out_index = NVM_DIR_ENTRIES;
  for (u32 i = 0; i < NVM_DIR_ENTRIES; ++i) {
    u32 attr = 0;
    if (read_word(NVM_DIR_OFFSET + 12 * i + 4, &attr) != 0) return NVM_ST_READ_FAILED;
    // The length test is needed because BC2 has type 0: a free, all-zero entry would otherwise be
    // taken for BC2.
    if (attr_length(attr) == 0 || (attr & NVM_ATTR_TYPE_MASK) != type) continue;
    if (out_index) *out_index = i;
    if (out_nvm_start && read_word(NVM_DIR_OFFSET + 12 * i + 8, out_nvm_start) != 0) {
      printfWrapper(
          "warning: could not read image previous NVM start address from bootstrap. version validation might "
          "fail.");
      return NVM_ST_READ_FAILED;
    }
    return 0;
  }
  return -1;
}

int common_nvm_update_dir_entry(u32 index, u32 nvm_start, u32 length, u32 sram_start, u32 type, u32 agent) {
  if (index >= NVM_DIR_ENTRIES) return -1;
  // The masks keep the three attribute fields from running into each other. They also cut the
  // length to a multiple of 4, so 0x102 is recorded as 0x100.
  u32 entry[3] = {sram_start,
                  (type & NVM_ATTR_TYPE_MASK) | (agent & NVM_ATTR_AGENT_MASK) | (length & NVM_ATTR_LENGTH_MASK),
                  nvm_start};
  // The entry and the directory's CRC go out in one write, from the entry to the CRC word: a
  // process stopped between two writes would leave the directory failing its check.
  u32 dir[NVM_DIR_CRC_SPAN / 4];
  if (common_nvm_read_nvram(NVM_DIR_OFFSET, dir, sizeof dir, true) != 0) return -1;
  memcpy(&dir[3 * index], entry, sizeof entry);
  dir[NVM_DIR_CRC_SPAN / 4 - 1] = stored_crc_of(dir, NVM_DIR_CRC_SPAN - 4);
  // For index 2 the write starts at NVM offset 44 and takes 236 - 24 = 212 bytes, ending at 256
  // just behind the CRC word. Entries before the index are not rewritten, though the CRC covers
  // them.
  return common_nvm_write_nvram(NVM_DIR_OFFSET + 12 * index, &dir[3 * index], NVM_DIR_CRC_SPAN - 12 * index, true) != 0
             ? -1
             : 0;
}

int common_nvm_update_bootstrap(u32 sram_start, u32 byte_count, u32 nvm_start) {
  // The length is stored in words, so 0x1000 bytes become 0x400. A byte_count of 0 writes a magic
  // of 0, which leaves the bootstrap without its valid mark.
  u32 region[5] = {byte_count ? NVM_BOOTSTRAP_MAGIC : 0u, sram_start, byte_count / 4, nvm_start, 0};
  region[4] = stored_crc_of(region, 16);
  return common_nvm_write_nvram(NVM_BOOTSTRAP_OFFSET, region, sizeof region, true);
}

void common_nvm_compute_crc(u32 *words, u32 byte_count, u32 swap, u32 *reg) {
  // A count that is no multiple of four is rounded up: 5 reads two words and feeds 8 bytes, so the
  // buffer must hold whole words. Splitting by shifts makes the result independent of the host's
  // byte order.
  const u32 n = (byte_count + 3) / 4;
  std::vector<unsigned char> bytes(4 * (size_t)n);
  for (u32 i = 0; i < n; ++i) {
    u32 w = swap ? bswap(words[i]) : words[i];
    bytes[4 * i] = (unsigned char)(w >> 24);
    bytes[4 * i + 1] = (unsigned char)(w >> 16);
    bytes[4 * i + 2] = (unsigned char)(w >> 8);
    bytes[4 * i + 3] = (unsigned char)w;
  }
  *reg = Hr3ComputeCrc32(bytes.data(), (U32)bytes.size(), *reg);
}

int common_nvm_compute_image_crc(u32 address, u32 byte_count, u32 *out_computed, u32 *out_stored) {
  // The last word is the stored CRC, so fewer than 4 bytes would make byte_count - 4 wrap. The
  // range is checked before the count sizes the allocation.
  if (byte_count < 4 || byte_count % 4 || !common_nvm_in_nvm(address, byte_count)) return -1;
  u32 *buf = static_cast<u32 *>(malloc(byte_count));
  if (!buf) return -2;
  if (common_nvm_read_nvram(address, buf, byte_count, true) != 0) {
    free(buf);
    return -1;
  }
  // Differing values still return 0; comparing the two is left to the caller.
  if (out_computed) *out_computed = stored_crc_of(buf, byte_count - 4);
  if (out_stored) *out_stored = buf[byte_count / 4 - 1];
  free(buf);
  return 0;
}

u32 common_nvm_xlate_flash_phy_addr(u32 address) { return address; }
u32 common_nvm_xlate_flash_virt_addr(u32 address) { return address; }

// ---- extended directory and image table ----

int common_nvm_nvm_parse_extended_dir_image(u32 address, u32 byte_count, extended_dir_image_t *out) {
  // Eight bytes are the least that hold the two header counts.
  if (!out || byte_count < 8 || !common_nvm_in_nvm(address, byte_count)) return -1;
  u8 *buf = static_cast<u8 *>(calloc(1, byte_count + 4));
  if (!buf) return -1;
  u32 got = 0;
  int st = common_nvm_dump_nvm_into_buf(buf, 1, byte_count, address, &got);
  u32 no_images = 0;
  if (st == 0) {
    memcpy(&no_images, buf, 4);
    no_images = bswap(no_images);
  }
  // The image count comes from the NVM and bounds the loop below, so it is checked before use. Up
  // to here *out is untouched, and a failure leaves the caller's copy as it was.
  if (st != 0 || no_images > NVM_EXTENDED_DIR_MAX_IMAGES) {
    free(buf);
    return st != 0 ? NVM_ST_READ_FAILED : -1;
  }
  memset(out, 0, sizeof *out);
  // A short directory fills only part of the structure and the memset leaves the rest zero: 32
  // bytes give the header and two entries.
  memcpy(out, buf, byte_count < sizeof *out ? byte_count : sizeof *out);
  free(buf);
  out->no_images = bswap(out->no_images);
  out->total_byte_cnt = bswap(out->total_byte_cnt);
  // Only the first no_images entries are turned into host values; whatever was copied behind them
  // stays in NVM order, so readers must stop at that count.
  for (u32 i = 0; i < out->no_images; ++i) {
    code_entry_t &e = out->extended_dir_images[i];
    e.sram_start_addr = bswap(e.sram_start_addr);
    e.code_attribute = bswap(e.code_attribute);
    e.nvm_start_addr = bswap(e.nvm_start_addr);
  }
  return 0;
}

int common_nvm_nvm_find_extended_dir_entry(u32 type, extended_dir_image_t *dir, u32 *out_index,
                                           u32 *out_nvm_start, u32 *out_sram_start, u32 *out_length,
                                           u32 *out_agent) {
  if (out_index) *out_index = 0xFFFFFFFFu;
  if (!dir || dir->no_images == 0) return -1;
  // The count is limited again because this copy may not come straight from the parser, and a
  // larger one would run past the array.
  const u32 n = dir->no_images < NVM_EXTENDED_DIR_MAX_IMAGES ? dir->no_images : NVM_EXTENDED_DIR_MAX_IMAGES;
  for (u32 i = 0; i < n; ++i) {
    const code_entry_t &e = dir->extended_dir_images[i];
    // The type alone decides here; unlike the primary directory lookup, an entry of length 0 can
    // match.
    if ((e.code_attribute & NVM_ATTR_TYPE_MASK) != type) continue;
    if (out_index) *out_index = i;
    if (out_nvm_start) *out_nvm_start = e.nvm_start_addr;
    if (out_sram_start) *out_sram_start = e.sram_start_addr;
    if (out_length) *out_length = attr_length(e.code_attribute);
    if (out_agent) *out_agent = e.code_attribute & NVM_ATTR_AGENT_MASK;
    return 0;
  }
  return -1;
}

int common_nvm_load_extended_dir(bool *present, u32 *start, u32 *length, extended_dir_image_t *dir) {
  u32 type = 0, s = 0, l = 0;
  *present = false;
  // Entry 15 is read whatever it holds, and start and length are handed out before its type is
  // judged, so with *present false they describe some other image or a free slot.
  if (common_nvm_nvm_get_dir_info(NVM_EXTENDED_DIR_ENTRY, &s, &l, nullptr, &type, nullptr) != 0)
    return NVM_ST_READ_FAILED;
  if (start) *start = s;
  if (length) *length = l;
  *present = type == NVM_TYPE_EXTENDED_DIR;
  if (!*present) return 0;
  return common_nvm_nvm_parse_extended_dir_image(s, l, dir);
}

int common_nvm_nvm_find_image_in_extended_dir(u32 *found, u32 type, u32 *nvm_start, u32 *length,
                                              u32 *out_index) {
  u32 start = 0, len = 0;
  bool present = false;
  extended_dir_image_t dir;
  if (found) *found = 0;
  int st = common_nvm_load_extended_dir(&present, &start, &len, &dir);
  if (st == NVM_ST_READ_FAILED) return st;
  if (!present) return 0;
  // Set before the parse status is judged, so a caller learns where the extended directory lies
  // even when it cannot be parsed and the answer is -1.
  if (nvm_start) *nvm_start = start;
  if (length) *length = len;
  if (st != 0) return -1;
  u32 s = 0, l = 0;
  if (common_nvm_nvm_find_extended_dir_entry(type, &dir, out_index, &s, nullptr, &l, nullptr) == 0) {
    if (found) *found = 1;
    if (nvm_start) *nvm_start = s;
    if (length) *length = l;
  }
  return 0;
}

int common_nvm_find_entry_in_image_table(u32 type, u32 *out_row) {
  for (u32 i = 0; i < IMAGE_MAP_IDX_COUNT; ++i)
    if (img_table[i].type == type) {
      if (out_row) *out_row = i;
      return 0;
    }
  return -1;
}

int common_nvm_get_image_in_extended_dir_info(const char *name, u32 *out_nvm_start, u32 *out_length,
                                              u32 *out_row) {
  if (!name) return -1;
  u32 row = IMAGE_MAP_IDX_COUNT;
  // The given name may be just part of a table name, and the first row containing it wins: CPRG
  // selects I_B_CPRG, not FEB_CPRG.
  for (u32 i = 0; i < IMAGE_MAP_IDX_COUNT && row == IMAGE_MAP_IDX_COUNT; ++i)
    if (strstr(img_table[i].name, name)) row = i;
  if (row == IMAGE_MAP_IDX_COUNT) return -1;
  bool present = false;
  extended_dir_image_t dir;
  // A failed read comes back as NVM_ST_READ_FAILED, so callers can tell it from -1, which covers
  // an unknown name, a directory that is absent or cannot be parsed, and an image not listed.
  const int st = common_nvm_load_extended_dir(&present, nullptr, nullptr, &dir);
  if (st != 0) return st;
  if (!present) return -1;
  if (common_nvm_nvm_find_extended_dir_entry(img_table[row].type, &dir, nullptr, out_nvm_start, nullptr,
                                             out_length, nullptr) != 0)
    return -1;
  if (out_row) *out_row = row;
  return 0;
}
