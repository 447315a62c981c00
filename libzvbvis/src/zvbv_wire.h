// Driver records as the storage libraries send them: management-channel callback records and
// the character-device ioctl header and payloads. Packed, host byte order. Kept apart from the
// simulator's own copies on purpose.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zvbv {
namespace wire {

#pragma pack(push, 1)

// Fixes the exact byte layout of the records exchanged with the drivers. Packing removes all
// padding, and the assertions stop the build when an edit moves a checked field or changes a
// record's size. On the management channel Rec puts a payload directly behind a Header, while on
// the character devices IoctlHeader carries an address and ioctlCode gives the request number.
// Reserved tails fill many records up to their full size, so a new field has to take its bytes
// from there.
struct HbaCount {
  int32_t hba_cnt;
  int32_t status;
};
static_assert(sizeof(HbaCount) == 8, "HBA count record");

// Carries its own status after the instance and host number, so it is used as it is and not
// wrapped in Rec.
struct HostNo {
  uint64_t inst;
  uint32_t host_no;
  uint32_t status;
};
static_assert(sizeof(HostNo) == 16, "host number record");

struct Header {
  uint32_t host_no;
  uint32_t status;
};

struct PciInfo {
  uint16_t vendor_id, device_id, subvendor_id, subsystem_id, domain_num, bus_num, device_num,
      function_num, revision, port_num;
  uint32_t pcie_speed;
  uint32_t pcie_width;
  uint32_t chip_rev_id;  // reserved on the older FCoE character device
  uint8_t reserved[32];
};
// Ten 16-bit fields put pcie_speed at 20, three 32-bit fields follow up to 32, and the reserved
// bytes bring the record to 64.
static_assert(sizeof(PciInfo) == 64 && offsetof(PciInfo, pcie_speed) == 20 &&
                  offsetof(PciInfo, chip_rev_id) == 28,
              "PCI record");

// Identity head shared by the iSCSI and FC port records.
struct PortHead {
  // The layout does not guarantee a terminating zero in these byte arrays, so reads should be
  // bounded by the array size.
  uint8_t manufacturer[64];
  uint8_t model_name[32];
  uint8_t model_desc[128];
  uint8_t serial_num[32];
  uint8_t driver_version[32];
  uint8_t driver_date[32];
  uint8_t driver_name[16];
  uint8_t driver_loaded;
  uint8_t fw_version[32];
};
// The arrays before driver_loaded add up to 336 bytes, so fw_version starts at 337 and the head
// ends at 369. That odd size leaves many later fields unaligned in the records that embed it: read
// them through the struct or with memcpy, not through a plain pointer to the field.
static_assert(sizeof(PortHead) == 369 && offsetof(PortHead, fw_version) == 337, "port head");

struct IscsiPortInfo {
  PortHead h;
  uint8_t iqn[256];
  uint8_t mac[6];
  uint16_t ipv4_port;
  uint8_t is_dhcp;
  uint8_t ipv4addr[4], subnet[4], gateway[4];
  uint16_t ipv6_port;
  uint8_t ipv6addr[16], ipv6_linklocal[16], ipv6_router[16];
  uint8_t vlan_enabled, vlan_priority;
  // These are 16 bits wide here, while the counters that follow are 32. Widening one would move
  // session_cnt away from 704 and fail the assertion.
  uint16_t port_state, port_sup_speed, port_speed;
  uint32_t session_cnt, mtu, vlan, mfw_version;
  uint8_t hba_name[32];
  uint8_t reserved[16];
};
static_assert(sizeof(IscsiPortInfo) == 768 && offsetof(IscsiPortInfo, iqn) == 369 &&
                  offsetof(IscsiPortInfo, mac) == 625 && offsetof(IscsiPortInfo, ipv4addr) == 634 &&
                  offsetof(IscsiPortInfo, ipv6_port) == 646 &&
                  offsetof(IscsiPortInfo, vlan_enabled) == 696 &&
                  offsetof(IscsiPortInfo, port_state) == 698 &&
                  offsetof(IscsiPortInfo, session_cnt) == 704 &&
                  offsetof(IscsiPortInfo, mfw_version) == 716 &&
                  offsetof(IscsiPortInfo, hba_name) == 720,
              "iSCSI port record");

struct IscsiSessInfo {
  uint32_t sess_num;
  uint64_t sess_unique;
  uint8_t init_iqn[256];
  uint16_t init_ipv4_port;
  uint8_t init_ipv4addr[4];
  uint16_t init_ipv6_port;
  uint8_t init_ipv6addr[16];
  uint8_t init_mac[6];
  uint8_t tgt_iqn[256];
  uint16_t tgt_ipv4_port;
  uint8_t tgt_ipv4addr[4];
  uint16_t tgt_ipv6_port;
  uint8_t tgt_ipv6addr[16];
  uint8_t tgt_mac[6];
  // The 13 bytes leave state at the odd offset 597, and the 32-bit and 64-bit fields after it stay
  // at odd offsets as well.
  uint8_t isid[13];
  uint32_t state;
  uint64_t recovery_state, old_recovery_state;
  // The assertions pin just a few points in this long run of 32-bit fields. Swapping two
  // neighbours such as tmf_pending and logout_pending still compiles but exchanges their values,
  // so the order has to be checked by hand against the driver.
  uint32_t tmf_active, do_recovery_inprogess, device_offline, max_iscsi_tasks, num_free_cmds,
      allocated_cmds, total_cmds_allocated, total_cmds_freed, sq_size, login_noop_pending,
      tmf_pending, logout_pending, nop_resp_pending, pend_cmd_count, active_cmd_count,
      cmd_cleanup_req, cmd_cleanup_cmpl, total_cmds_sent, total_cmds_queued,
      total_cmds_completed, total_cmds_failed, total_cmds_completed_by_chip, cmdsn, exp_cmdsn,
      max_cmdsn, initial_r2t, max_r2t, imm_data, first_burst_len, max_burst_len, time2wait,
      time2retain, pdu_inorder, dataseq_inorder, erl, tgt_prtl_grp, num_active_conn, max_conns;
  uint64_t last_nooput_requested, last_nooput_posted, last_noopin_indicated,
      last_noopin_processed;
  uint32_t last_nooput_sn, noopout_resp_count, unsol_noopout_count, noopout_requested_count,
      noopout_posted_count, noopin_indicated_count, noopin_processed_count, tgt_noopin_count,
      alloc_scsi_task_failed, cid, iscsi_cid;
  uint8_t reserved[179];
};
static_assert(sizeof(IscsiSessInfo) == 1024 && offsetof(IscsiSessInfo, init_iqn) == 12 &&
                  offsetof(IscsiSessInfo, tgt_iqn) == 298 &&
                  offsetof(IscsiSessInfo, tgt_mac) == 578 && offsetof(IscsiSessInfo, state) == 597 &&
                  offsetof(IscsiSessInfo, tmf_active) == 617 &&
                  offsetof(IscsiSessInfo, initial_r2t) == 717 &&
                  offsetof(IscsiSessInfo, erl) == 753 &&
                  offsetof(IscsiSessInfo, last_nooput_requested) == 769 &&
                  offsetof(IscsiSessInfo, cid) == 837 && offsetof(IscsiSessInfo, reserved) == 845,
              "iSCSI session record");

struct IscsiTgtInfo {
  uint32_t scsi_bus_num;
  uint32_t scsi_tgt_num;
  uint8_t iqn[256];
  uint8_t mac[6];
  // Thirteen bytes from offset 270 put ipv4_port at 283. The session record holds the same field
  // at a different place, so the two layouts cannot be overlaid.
  uint8_t isid[13];
  uint16_t ipv4_port;
  uint8_t ipv4addr[4];
  uint16_t ipv6_port;
  uint8_t ipv6addr[16];
  uint16_t port_type;
  uint32_t lun_count;
  uint8_t reserved[71];
};
static_assert(sizeof(IscsiTgtInfo) == 384 && offsetof(IscsiTgtInfo, isid) == 270 &&
                  offsetof(IscsiTgtInfo, ipv4_port) == 283 &&
                  offsetof(IscsiTgtInfo, ipv6addr) == 291 &&
                  offsetof(IscsiTgtInfo, lun_count) == 309,
              "iSCSI target record");

// FC port record of the newer driver; the older one has no mfw_version (hba_name at 429).
struct FcPortInfo {
  PortHead h;
  uint64_t wwnn, wwpn;
  uint32_t portid;
  uint16_t port_type;
  uint32_t link_state;
  uint16_t port_sup_speed, port_speed;
  uint8_t mac[6];
  uint32_t tgt_cnt, fcf_cnt, mtu, vlan, npiv_count, npiv_index;
  // The reader has to know which driver answered: hba_name starts at tail + 4 for the newer one
  // and at tail + 0 for the older. With the wrong choice, the first four characters of a name are
  // taken for mfw_version, or the reverse.
  uint8_t tail[83];  // newer: mfw_version u32, hba_name[32], reserved; older: hba_name[32] ...
};
static_assert(sizeof(FcPortInfo) == 512 && offsetof(FcPortInfo, wwnn) == 369 &&
                  offsetof(FcPortInfo, portid) == 385 && offsetof(FcPortInfo, link_state) == 391 &&
                  offsetof(FcPortInfo, mac) == 399 && offsetof(FcPortInfo, tgt_cnt) == 405 &&
                  offsetof(FcPortInfo, npiv_index) == 425 && offsetof(FcPortInfo, tail) == 429,
              "FC port record");

struct FcStats {
  // 30 counters and 34 reserved words make 64 words of 8 bytes, which is 512. A further counter
  // has to shrink reserved by one.
  uint64_t counter[30];
  uint64_t reserved[34];
};
static_assert(sizeof(FcStats) == 512, "FC statistics record");

struct FcTgtInfo {
  uint32_t scsi_bus_num;
  uint32_t scsi_tgt_num;
  uint64_t wwnn, wwpn;
  uint32_t portid;
  uint16_t port_state;
  // The fields before this end at 30, and 34 more bytes complete the 64-byte record.
  uint8_t reserved[34];
};
static_assert(sizeof(FcTgtInfo) == 64 && offsetof(FcTgtInfo, portid) == 24 &&
                  offsetof(FcTgtInfo, port_state) == 28,
              "FC target record");

struct FcfInfo {
  uint32_t fcf_num;
  uint64_t switch_name;
  uint64_t fabric_name;
  // Follows two 64-bit names that start at the unaligned offset 12, so it sits at 20 + 8 = 28 only
  // if padding crept in; packed, it is at 20 + 4 less, that is 24 minus its own 4 bytes.
  uint32_t fc_map;
  uint16_t vfid;
  uint8_t fcf_mac[6];
  uint8_t fcoe_mac[6];
  uint8_t flogi_sent;
  uint8_t priority;
  uint16_t flags;
  uint32_t ka_timeout;
  uint8_t fcf_selected;
  uint8_t reserved[17];
};
static_assert(sizeof(FcfInfo) == 64 && offsetof(FcfInfo, fabric_name) == 12 &&
                  offsetof(FcfInfo, fcf_mac) == 26 && offsetof(FcfInfo, priority) == 39 &&
                  offsetof(FcfInfo, ka_timeout) == 42,
              "FCF record");

constexpr uint32_t kScsiDataMax = 262144;

// SCSI command of the management channel: data inline.
struct ScsiCmdInline {
  uint32_t lun_ext, tgt, lun;
  uint8_t direction;
  uint8_t cdb_len;
  uint8_t cdb[16];
  uint16_t sense_len;
  uint8_t sense[256];
  uint32_t data_len;
  // The full 262144 bytes are part of the record whatever data_len says, so one command takes 292
  // + 262144 = 262436 bytes; that is a lot to place on a stack.
  uint8_t data_buffer[kScsiDataMax];
};
static_assert(sizeof(ScsiCmdInline) == 262436 && offsetof(ScsiCmdInline, sense_len) == 30 &&
                  offsetof(ScsiCmdInline, data_len) == 288 &&
                  offsetof(ScsiCmdInline, data_buffer) == 292,
              "inline SCSI command");

// SCSI command of the character devices: the caller's buffer by address.
struct ScsiCmdAddr {
  uint32_t lun_ext, tgt, lun;
  uint8_t direction;
  uint8_t cdb_len;
  uint8_t cdb[16];
  uint16_t sense_len;
  uint8_t sense[256];
  uint32_t data_len;
  // Up to data_len the layout equals ScsiCmdInline, and at 292 the address takes the place of the
  // data. The buffer it names has to stay valid until the request has finished.
  uint64_t data_addr;
  uint8_t reserved[20];
};
static_assert(sizeof(ScsiCmdAddr) == 320 && offsetof(ScsiCmdAddr, data_addr) == 292,
              "addressed SCSI command");

// Character-device request header.
struct IoctlHeader {
  uint8_t signature[8];
  uint16_t addrmode;
  uint16_t version;
  uint16_t subcode;
  uint32_t status;
  uint16_t hbaselect;
  // Held as a 64-bit integer, so the header keeps its size whatever the pointer width of the
  // caller. It sits at offset 20, which is not a multiple of 8.
  uint64_t ioctlstructaddr;
  uint8_t reserved3[36];
};
// The 64 bytes are also the size encoded by ioctlCode, so a change here means changing the request
// codes too.
static_assert(sizeof(IoctlHeader) == 64 && offsetof(IoctlHeader, status) == 14 &&
                  offsetof(IoctlHeader, hbaselect) == 18 &&
                  offsetof(IoctlHeader, ioctlstructaddr) == 20,
              "ioctl header");

#pragma pack(pop)

// A callback record: header then payload.
template <typename P>
struct Rec {
  Header hdr;
  P p;
} __attribute__((packed));

// Read-write request codes: direction 3, size 64, type, number.
constexpr unsigned long ioctlCode(unsigned type, unsigned nr) {
  // Neither argument is masked, so both must stay below 256: an nr of 256 would spill into the
  // type bits. For type 0x62 and nr 4 the parts 0xC0000000, 0x400000, 0x6200 and 4 combine to
  // 0xC0406204.
  return 0xC0000000ul | (64ul << 16) | ((unsigned long)type << 8) | nr;
}
static_assert(ioctlCode(0x62, 4) == 0xC0406204ul && ioctlCode(0x71, 8) == 0xC0407108ul,
              "request codes");

}  // namespace wire
}  // namespace zvbv
