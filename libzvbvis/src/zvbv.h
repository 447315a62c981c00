// Internal state and helpers of the storage libraries. One code base, built twice: without
// ZVBV_FC it is the iSCSI library (libzvbvis), with ZVBV_FC=1 the FC library (libzvbvfc).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "zvbv_wire.h"

#if ZVBV_FC
#include "zvbvfc.h"
// Gives the library's sources one set of names and constants whose values depend on which of the
// two builds is being compiled. The ZVBV_FC switch picks the function prefixes, status base, file
// paths, environment variable and semaphore keys, and the declarations after it are written once
// in those terms. Logging goes through Msg, which tests g_dbgMask when it is constructed. Ports
// are PrivDb records that point to a HwInfo and possibly to a parent PrivDb, and the results of
// back-end calls become library statuses through mapStatus.
#define ZVBV_FN(x) zvbvfc_##x
#define ZVBV_API(x) ZVBVFC_##x
#else
#include "zvbvis.h"
// The name is pasted together, so ZVBV_FN(sem_get) is zvbvis_sem_get here and zvbvfc_sem_get in
// the FC build. A text search for either full name does not find the definition.
#define ZVBV_FN(x) zvbvis_##x
#define ZVBV_API(x) ZVBVIS_##x
#endif

namespace zvbv {

#if ZVBV_FC
constexpr bool kFc = true;
constexpr uint32_t kStatusBase = 0x60000000u;
constexpr const char *kLibName = "libzvbvfc";
constexpr const char *kLibFile = "libzvbvfc-x86_64.so";
constexpr const char *kSharedPath = "/tmp/zvbvfc_shared.dat";
constexpr const char *kLogPath = "/var/tmp/libzvbvfc.log";
constexpr const char *kDebugEnv = "ZVBVFC_API_DEBUG";
constexpr int kDbSemKey = 0x32C;
// All four keys of the two builds differ, so the libraries never wait on each other's semaphores,
// and logging does not contend with the lock under kDbSemKey.
constexpr int kLogSemKey = 0x373;
using LunInfo = ZVBVFC_LUN_INFO;
using ScsiCmnd = ZVBVFC_SCSI_CMND;
#else
constexpr bool kFc = false;
constexpr uint32_t kStatusBase = 0x80000000u;
constexpr const char *kLibName = "libzvbvis";
constexpr const char *kLibFile = "libzvbvis-x86_64.so";
constexpr const char *kSharedPath = "/tmp/zvbvis_shared.dat";
constexpr const char *kLogPath = "/var/tmp/libzvbvis.log";
constexpr const char *kDebugEnv = "ZVBVIS_API_DEBUG";
constexpr int kDbSemKey = 0x33F;
constexpr int kLogSemKey = 0x386;
using LunInfo = ZVBVIS_LUN_INFO;
using ScsiCmnd = ZVBVIS_SCSI_CMND;
#endif

constexpr const char *kVersionText = "v5.00 build2";
// The bytes 05, 00 and 02 mirror the 5, 00 and 2 in kVersionText, so the two constants have to
// change together.
constexpr uint32_t kVersionCode = 0x05000200u;

constexpr uint32_t kOk = 0;
// These offsets share their numbering with the driver's status words, which mapStatus adds to the
// same base. Driver status 4 therefore comes out as kInvalid: 0x80000004 for iSCSI and 0x60000004
// for FC.
constexpr uint32_t kFailed = kStatusBase + 0x1;
constexpr uint32_t kInvalid = kStatusBase + 0x4;
constexpr uint32_t kNoInstance = kStatusBase + 0x7;
constexpr uint32_t kMoreData = kStatusBase + 0x9;
constexpr uint32_t kNoMemory = kStatusBase + 0xA;
constexpr uint32_t kDriverFailed = kStatusBase + 0xB;

// The library status for a back-end call's result and the driver's status word.
inline uint32_t mapStatus(int rc, uint32_t drvStatus) {
  if (rc == 0 && drvStatus == 0) return kOk;
  // A driver status in this range wins whatever rc says: 9 gives kMoreData even when rc is 0.
  if (drvStatus >= 1 && drvStatus <= 13) return kStatusBase + drvStatus;
  // Reached when the call failed without a driver status, or when the status is above 13; a status
  // of 20 ends here, for example.
  return kDriverFailed;
}

// ---- debug log ----
enum : uint32_t { kDbgFile = 0x1, kDbgTrace = 0x2, kDbgErr = 0x4 };
// A message that must never go unsaid: written at any mask, 0 included (standard error,
// and the log file when its bit is set).
constexpr uint32_t kDbgAlways = 0x80000000u;
extern uint32_t g_dbgMask;
// Stays -1 until readDebugMask obtains the semaphore; the writers take that value to mean that
// there is no lock to use.
extern int g_logSem;
void readDebugMask();
// Returns the set's id or -1. *created becomes true just for the caller that made the set and gave
// it the value 1, and is false in the other cases, failures included.
int ZVBV_FN(sem_get)(int key, bool *created = nullptr);
int ZVBV_FN(sem_wait)(int id);
int ZVBV_FN(sem_signal)(int id);
// A radix of 0 leaves the number out, and fn or text may be null. Only a newline value of exactly
// 1 ends the line and adds the time stamp in the file.
void ZVBV_FN(dbg_print)(const char *fn, const char *text, uint64_t number, int radix, int newline);
void ZVBV_FN(dbg_putc)(char c);
void ZVBV_FN(dbg_output_number)(uint64_t number, int radix);
// count is in units, not bytes: 64 bytes shown as 32-bit words need a count of 16. A unitBits
// other than 8, 16, 32 or 64 prints just the title.
void ZVBV_FN(dbg_dump)(const char *title, const void *buf, unsigned unitBits, unsigned count);

// One log line written in pieces: Msg(kDbgErr, "ZVBVIS_OpenAdapter")("(", h, 10)("): entered.");
// The line ends (newline) when the Msg goes away. Nothing happens unless `bit` is in the mask
// (or is kDbgAlways).
class Msg {
 public:
  Msg(uint32_t bit, const char *fn)
      : on_((g_dbgMask & bit) != 0 || bit == kDbgAlways), always_(bit == kDbgAlways), fn_(fn) {}
  ~Msg();
  // The destructor writes the end of the line, so a copy would write it a second time.
  Msg(const Msg &) = delete;
  Msg &operator=(const Msg &) = delete;
  Msg &operator()(const char *text) { return piece(text, 0, 0); }
  Msg &operator()(const char *text, uint64_t n, int radix) { return piece(text, n, radix); }

 private:
  Msg &piece(const char *text, uint64_t n, int radix);
  void print(const char *text, uint64_t n, int radix, int newline);
  bool on_, always_;
  const char *fn_;
  bool pending_ = false;
  // Only the pointer is kept, and it is read when the next piece arrives or in the destructor, so
  // the text has to outlive the Msg.
  const char *text_ = nullptr;
  uint64_t n_ = 0;
  int radix_ = 0;
};

// ---- doubly linked list ----
struct DlNode {
  DlNode *prev = nullptr, *next = nullptr;
  // The element type is not recorded anywhere in the list, so each user has to cast to the type
  // the list was filled with, such as PrivDb for g_pdb and HwInfo for g_hw.
  void *data = nullptr;
};
struct Dlist {
  DlNode *marker = nullptr;
  uint32_t count = 0;
  size_t data_size = 0;
  void (*del_func)(void *) = nullptr;
  DlNode headnode;
  DlNode *head = nullptr;
};
Dlist *ZVBV_FN(dlist_new)(size_t dataSize);
Dlist *ZVBV_FN(dlist_new_with_delete)(size_t dataSize, void (*del)(void *));
void ZVBV_FN(dlist_start)(Dlist *l);
void ZVBV_FN(dlist_end)(Dlist *l);
void *ZVBV_FN(dlist_mark)(Dlist *l);
void *_zvbv_dlist_mark_move(Dlist *l, int direction);
void *ZVBV_FN(dlist_insert)(Dlist *l, void *data, int direction);
void ZVBV_FN(dlist_delete)(Dlist *l, int direction);
void *ZVBV_FN(dlist_push)(Dlist *l, void *data);
void *ZVBV_FN(dlist_unshift)(Dlist *l, void *data);
void *ZVBV_FN(dlist_pop)(Dlist *l);
void *ZVBV_FN(dlist_shift)(Dlist *l);
void ZVBV_FN(dlist_destroy)(Dlist *l);
void *ZVBV_FN(dlist_find_custom)(Dlist *l, const void *target, int (*cmp)(const void *, const void *));
void ZVBV_FN(dlist_transform)(Dlist *l, void (*fn)(void *));
void *ZVBV_FN(dlist_insert_sorted)(Dlist *l, void *data, int (*sorter)(const void *, const void *));
void *ZVBV_FN(dlist_unshift_sorted)(Dlist *l, void *data, int (*sorter)(const void *, const void *));
void ZVBV_FN(dlist_sort_custom)(Dlist *l, int (*cmp)(const void *, const void *));
void ZVBV_FN(dlist_filter_sort)(Dlist *l, int (*filter)(const void *),
                                int (*cmp)(const void *, const void *));
void ZVBV_FN(dlist_move)(Dlist *src, Dlist *dst, DlNode *node, int direction);
void _zvbv_dlist_swap(DlNode *a, DlNode *b);

// ---- port database ----
struct HwInfo {
  char phys_path[256] = {};
  int32_t oshandle = -1;
  uint32_t apihandle = 0;
  uint32_t open_cnt = 0;
  // These arrays have the same sizes as their counterparts in wire::PortHead. If one side grows,
  // the other has to follow or a copy sized by the larger one overruns.
  uint8_t manufacturer[64] = {}, model_name[32] = {}, model_desc[128] = {}, serial_num[32] = {},
          driver_version[32] = {}, driver_date[32] = {}, driver_name[16] = {};
  uint8_t driver_loaded = 0;
  uint8_t fw_version[32] = {};
  uint16_t vendor_id = 0, device_id = 0, ssvendor_id = 0, ssdevice_id = 0, pci_domain = 0,
           pci_bus = 0, pci_dev = 0, pci_func = 0, pci_rev = 0;
  uint32_t npiv_count = 0;  // FC only
  uint8_t phy_port_number = 0;
  uint32_t pcie_speed = 0, pcie_width = 0, chip_rev_id = 0, mfw_version = 0;
  uint8_t native_driver = 0;
};

struct PrivDb {
  uint32_t drvr_inst = 0;
  uint32_t host_no = 0;
  // iSCSI
  uint8_t iqn[256] = {};
  uint8_t mac[6] = {};
  uint16_t ipv4_port = 0;
  uint8_t is_dhcp = 0;
  uint8_t ipv4addr[4] = {}, subnet[4] = {}, gateway[4] = {};
  uint16_t ipv6_port = 0;
  uint8_t ipv6addr[16] = {}, ipv6_linklocal[16] = {}, ipv6_router[16] = {};
  uint8_t vlan_enabled = 0, vlan_priority = 0;
  uint16_t vlan_id = 0;
  // Wider than the 16-bit port_state of the iSCSI wire record, as the speeds below are too, so
  // these values are assigned one by one and cannot be block-copied.
  uint32_t state = 0;
  uint32_t session_cnt = 0;
  // FC
  uint64_t wwnn = 0, wwpn = 0;
  uint32_t port_id = 0;
  uint16_t port_type = 0;
  uint32_t port_state = 0;
  uint32_t tgt_cnt = 0, fcf_cnt = 0, vlan = 0;
  // both
  uint32_t port_sup_speed = 0, port_speed = 0;
  uint32_t mtu = 0;
  uint32_t npiv_index = 0;
  // PrivDb has no destructor of its own, so deleting a record leaves the HwInfo and the parent it
  // points to untouched.
  HwInfo *hw_info = nullptr;
  PrivDb *parent = nullptr;
  uint8_t hba_name[32] = {};
};

constexpr uint16_t kNpivPortType = 7;

extern Dlist *g_pdb;  // PrivDb records
extern Dlist *g_hw;   // HwInfo records

bool isNewerFamily(uint16_t deviceId);
bool deviceAccepted(uint16_t deviceId);
int ZVBV_FN(is_quad_port_b4)(uint16_t vid, uint16_t did, uint16_t svid, uint16_t sdid);
PrivDb *ZVBV_FN(get_pdb_from_user_instance)(uint32_t instance);
// Instances and handles are both plain uint32_t, so the compiler does not notice when one is
// passed to a lookup that expects the other.
PrivDb *ZVBV_FN(get_pdb_from_user_handle)(uint32_t handle);
PrivDb *ZVBV_FN(get_vn_pdb_from_user_handle)(uint32_t handle, uint32_t npivIndex);
uint32_t ZVBV_FN(get_instance_from_pdb)(const PrivDb *p);
void freePortDatabase();
void ZVBV_FN(print_priv_data)(const PrivDb *p);

// Back-end queries: 0 or 1, with the driver's status in *drv.
enum class Op { Pci, Port, Sess, Stats, Tgt, Fcf };
// payload is untyped, so the caller has to pair op with the matching record and its size. The
// result and *drv are judged together, as mapStatus does.
int query(PrivDb *p, Op op, void *payload, size_t len, uint32_t *drv);
// The driver's port record into the database (the getters' refresh).
int refreshPort(PrivDb *p, uint32_t *drv);
// ScsiCmdInline has room for kScsiDataMax bytes of data, so a larger dataLen cannot travel inline.
int sendScsi(PrivDb *p, const ScsiCmnd *cmd, uint32_t dataLen, uint8_t *data, uint8_t *sense,
             uint16_t *senseLen, uint32_t *drv);
int openPort(PrivDb *p, uint32_t instance, uint32_t *handle);
int closePort(PrivDb *p);
void ZVBV_FN(cleanup_hbas)();
int discoverAll(bool *fail);
void closeChannels();
void ZVBV_FN(get_vrn2fc_link_state)(PrivDb *p);

// ---- load and shared data file ----
bool libraryLoaded();
int ZVBV_FN(load_lib)();
int ZVBV_FN(unload_lib)();
extern bool g_sharedSetupFailed;

}  // namespace zvbv
