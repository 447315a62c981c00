/* The native driver channel: the management APIs of the 867xx driver (kpnentv, "B4") and
 * of the 864xx driver (vbre3, "B3"), reached through the VMkernel management library.
 * Every request operation takes the interface name first and returns a channel status
 * (0 success; the channel's own numbering for its failures). */
#ifndef ZV_NATIVE_H
#define ZV_NATIVE_H

#include "zv_memo_scope.h"
#include "zv_native_wire.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// These bounds shape the callers' memory too: the name length is the row size of the array passed
// to zv_native_get_adapter_ports, so changing it changes the interface and calls for a rebuild of
// every user.
#define ZV_NATIVE_MAX_PORTS 1024
#define ZV_NATIVE_MAX_INSTANCES 32
#define ZV_NATIVE_NAME_LEN 64

/* Device types, the same codes as native_interface of the adapter record. */
#define ZV_DEV_TYPE_B3 3u
#define ZV_DEV_TYPE_B4 4u

/* Channel statuses of the front. */
#define ZV_NATIVE_ST_NOT_FOUND 1u   /* interface in neither table, or a null record */
// The number 3 has other uses that depend on the operation: a port list that does not fit, SFP
// text that does not fit, or a DCBX buffer below 1128 bytes. Read it together with the call that
// gave it.
#define ZV_NATIVE_ST_NOT_OFFERED 3u /* operation not offered by that driver */
#define ZV_NATIVE_ST_BAD_TYPE 4u
// The vbre3 requests return this when the interface name does not resolve to an instance.
#define ZV_NATIVE_ST_NOT_AVAIL 5u   /* not available on that driver / instance not found */
// The same 12 is what the vbre3 NVRAM and DCBX calls return when their intermediate buffer cannot
// be allocated.
#define ZV_NATIVE_ST_NO_MEMORY 12u
#define ZV_NATIVE_ST_INIT_FAILED 14u
#define ZV_NATIVE_ST_LIST_FAILED 15u

/* kpnentv generic commands */
enum {
  // These numbers are sent to the driver, so an entry must keep its value and a new one needs a
  // number the driver knows. They agree with the vbre3 commands up to 25 and part at 26, where
  // this driver has RDMA_GET and the other IDLECHK.
  KPNENTV_CMD_NONE = 0, KPNENTV_CMD_PCI_CFG_READ = 1, KPNENTV_CMD_PCI_CFG_WRITE = 2,
  KPNENTV_CMD_REG_READ = 3, KPNENTV_CMD_REG_WRITE = 4, KPNENTV_CMD_TRCBUF_INFO = 5,
  KPNENTV_CMD_TRCBUF_READ = 6, KPNENTV_CMD_MINIDUMP_SIZE = 7, KPNENTV_CMD_MINIDUMP_READ = 8,
  KPNENTV_CMD_DIAG_TEST = 9, KPNENTV_CMD_DCBX_VALUES_SIZE = 10, KPNENTV_CMD_DCBX_VALUES_READ = 11,
  KPNENTV_CMD_MOD_PARAMS_INFO = 12, KPNENTV_CMD_MOD_PARAMS_READ = 13, KPNENTV_CMD_WOL_GET = 14,
  KPNENTV_CMD_WOL_SET = 15, KPNENTV_PAUSE_GET = 16, KPNENTV_PAUSE_SET = 17,
  KPNENTV_COALESCE_GET = 18, KPNENTV_COALESCE_SET = 19, KPNENTV_PHYSICAL_ID = 20,
  KPNENTV_OFFLOAD_GET = 21, KPNENTV_OFFLOAD_SET = 22, KPNENTV_RESTART_NEG = 23,
  KPNENTV_RING_GET = 24, KPNENTV_RING_SET = 25, KPNENTV_RDMA_GET = 26, KPNENTV_KEEN_AN_GET = 27,
  KPNENTV_MASK_PARITIES = 28, KPNENTV_MCP_HALT = 29, KPNENTV_MCP_RESUME = 30,
  KPNENTV_GET_LINK_SPEED = 31, KPNENTV_FEC_MODE_GET = 32, KPNENTV_FEC_MODE_SET = 33,
  KPNENTV_GET_RDMA_STATS = 34, KPNENTV_NVM_CFG_GET_LEN = 35, KPNENTV_NVM_CFG_GET = 36,
  KPNENTV_NVM_CFG_SET = 37
};
enum {
  // A driver's answer codes are a separate set from the channel statuses: 1 means an invalid
  // parameter here but an interface not found there. Only 0 means the same in both.
  KPNENTV_CMD_RT_SUCCESS = 0, KPNENTV_CMD_RT_INVALID_PARAM = 1, KPNENTV_CMD_RT_ERROR = 2,
  KPNENTV_CMD_RT_FEATURE_NOTIMPL = 3
};
enum {
  // A small command set of its own that starts again at 0, so a value such as 4 has a meaning only
  // together with the request it is sent in. The vbre3 set further down uses the same numbers.
  KPNENTV_NPAR_GET = 0, KPNENTV_NPAR_SET = 1, KPNENTV_SRIOV_GET = 2, KPNENTV_SRIOV_SET = 3,
  KPNENTV_PF_BW_GET = 4, KPNENTV_PF_BW_SET = 5
};
enum {
  // Another separate numbering. Going by the names, SFP_SET_TXDISABLE is the only entry that sets
  // something.
  SFP_READ = 0, SFP_GET_INSERTED = 1, SFP_GET_TXDISABLE = 2, SFP_SET_TXDISABLE = 3,
  SFP_GET_TXRESET = 4, SFP_GET_RXLOS = 5, SFP_GET_EEPROM = 6, SFP_DECODE = 7
};
#define KPNENTV_SFP_MAILBOX_CMD 0x160000u

/* vbre3 generic commands */
enum {
  // When a command is added, decide whether it only reads. If so, it also belongs in readsOnly()
  // in vbre3.cpp; otherwise each use moves the change count and discards what callers have kept.
  VBRE3_CMD_NONE = 0, VBRE3_CMD_PCI_CFG_READ = 1, VBRE3_CMD_PCI_CFG_WRITE = 2,
  VBRE3_CMD_REG_READ = 3, VBRE3_CMD_REG_WRITE = 4, VBRE3_CMD_TRCBUF_INFO = 5,
  VBRE3_CMD_TRCBUF_READ = 6, VBRE3_CMD_MINIDUMP_SIZE = 7, VBRE3_CMD_MINIDUMP_READ = 8,
  VBRE3_CMD_DIAG_TEST = 9, VBRE3_CMD_DCBX_VALUES_SIZE = 10, VBRE3_CMD_DCBX_VALUES_READ = 11,
  VBRE3_CMD_MOD_PARAMS_INFO = 12, VBRE3_CMD_MOD_PARAMS_READ = 13, VBRE3_CMD_WOL_GET = 14,
  VBRE3_CMD_WOL_SET = 15, VBRE3_PAUSE_GET = 16, VBRE3_PAUSE_SET = 17, VBRE3_COALESCE_GET = 18,
  VBRE3_COALESCE_SET = 19, VBRE3_PHYSICAL_ID = 20, VBRE3_OFFLOAD_GET = 21, VBRE3_OFFLOAD_SET = 22,
  VBRE3_RESTART_NEG = 23, VBRE3_RING_GET = 24, VBRE3_RING_SET = 25, VBRE3_CMD_IDLECHK = 26,
  // Only the size query counts as a read; running VBRE3_CMD_IDLECHK itself is treated as a
  // possible change.
  VBRE3_CMD_IDLECHK_SIZE = 27
};
// The vbre3 code compares the driver's answer with 0 only. Calls that pass the answer through let
// these values reach the caller; the register and PHY writes replace them with 80.
enum { VBRE3_CMD_RT_SUCCESS = 0, VBRE3_CMD_RT_INVALID_PARAM = 1, VBRE3_CMD_RT_ERROR = 2 };
enum {
  // zv_b3_native_diag_test forwards its test number to the driver unchanged.
  VBRE3_SELFTEST_MEMORY = 0, VBRE3_SELFTEST_INTERRUPT = 1, VBRE3_SELFTEST_REGISTER = 2,
  VBRE3_SELFTEST_CLOCK = 3, VBRE3_SELFTEST_NVRAM = 4, VBRE3_SELFTEST_LOOPBACK = 5
};
enum {
  // Sent as a command word next to a vbre3_pf_data_t, not inside the generic record. The vbre3
  // channel uses the two bandwidth entries, 4 and 5.
  VBRE3_NPAR_GET = 0, VBRE3_NPAR_SET = 1, VBRE3_SRIOV_GET = 2, VBRE3_SRIOV_SET = 3,
  VBRE3_PF_BW_GET = 4, VBRE3_PF_BW_SET = 5
};
// PHY commands travel through their own callback, so 0 is a real command here, unlike
// VBRE3_CMD_NONE. phyRequest treats everything except 0 as a change.
enum { VBRE3_CMD_PHY_REG_READ = 0, VBRE3_CMD_PHY_REG_WRITE = 1 };
// The two pause flags are single bits and may be combined, so 3 means both.
#define FLOW_CTRL_PAUSE 1u
#define FLOW_CTRL_ASYM_PAUSE 2u
// The wake modes are single bits of one mask, used for both the supported and the enabled word: 33
// stands for PHY and magic packet together. Test them with a mask, not by equality.
#define WAKE_ON_PHY 1u
#define WAKE_ON_UCAST 2u
#define WAKE_ON_MCAST 4u
#define WAKE_ON_BCAST 8u
#define WAKE_ON_ARP 16u
// The one bit that zv_b3_native_get_wol_magic and zv_b3_native_set_wol_magic look at or change.
#define WAKE_ON_MAGIC 32u
#define WAKE_ON_MAGICSECURE 64u

/* The size of the DCBX values record (the private request's DCBX get payload). */
#define ZV_DCBX_VALUES_SIZE 1128u

/* Library-side records. */
typedef struct {
  // The name is stored inside the record, so copying the record copies the name and nothing has to
  // be freed.
  char Iface[ZV_NATIVE_NAME_LEN];
  uint64_t instanceId;
  int num_instances;
  int rsvd1, rsvd2, rsvd3;
} native_adapter_ports_data;
// An alias and not a second type: a record of either name can be passed where the other is
// expected, and a change to the layout affects both.
typedef native_adapter_ports_data b3_native_adapter_ports_data;

typedef struct {
  // A MAC address is 6 bytes; the padding rounds the record up to 8. Do not compare whole records
  // with memcmp, since the vbre3 getter leaves the padding unset.
  uint8_t addr[6];
  uint8_t pad[2];
} mac_addr;

typedef struct {
  // zv_b3_native_get_function_info does not write this member, nor mtu or dev_type; clear the
  // record or fill them yourself before reading them.
  char name[128];
  // Each text has 64 bytes, but the vbre3 composite asks for at most 32, so longer driver texts do
  // not use the full width.
  char driver_name[64];
  char driver_version[64];
  char fw_version[64];
  uint32_t vendor_id, device_id, subsystem_vendor_id, subsystem_device_id;
  // phy_addr receives what the port number getter returns, and line_speed what the link speed
  // getter returns.
  uint32_t phy_addr, chip_rev_id, line_speed, link_status, duplex_mode, mtu;
  uint32_t bus_no, device_no, function_no, pci_width, pci_speed, media, dev_type, domain_no;
} native_func_info;
// The sum is 128 for the name, 3 times 64 for the texts and 18 words of 4 bytes: 128 + 192 + 72 =
// 392. The check stops the build when a member is added or resized, because callers rely on this
// layout.
ZV_STATIC_ASSERT(sizeof(native_func_info) == 392, "native_func_info size");

typedef struct {
  // The head comes first, so code that needs only the common counters can read them without
  // knowing how the queue area is laid out.
  zv_native_stats_head_t head;
  // Sized by subtraction, so the record stays at 38992 bytes when the head grows or shrinks. A
  // head larger than that total would make the subtraction wrap.
  uint8_t queues[38992 - sizeof(zv_native_stats_head_t)];
} zvmapi_statistics_t;

// The library record is the wire record itself, so a change to the wire layout reaches callers
// directly.
typedef kpnentv_mgmt_rdma_stats zvmapi_rdma_statistics_t;

typedef struct {
  // On the vbre3 channel only max_bw takes part: it is sent with both requests and updated by a
  // successful get. The other members keep the caller's values.
  uint32_t pfid, min_bw, max_bw;
  uint8_t mac_addr[6];
  uint8_t max_num_vf, enabled, sriov_enabled, type;
} zv_native_pf_data;

typedef struct {
  uint32_t version, status, mtu;
  char dev_name[32];
  uint32_t rsvd[32];
} native_rdma_info_t;

typedef struct {
  // The four bytes fill exactly one word, so the 32-bit members behind them start at offset 4
  // without padding.
  uint8_t SfpInserted, SfpTxdisable, SfpTxreset, SfpRxlos;
  uint32_t uRetSfpInserted, uRetSfpTxdisable, uRetSfpTxreset, uRetSfpRxlos;
  uint32_t rsvd[7];
} sfp_info;

typedef struct {
  // Passed by value, so a call cannot report anything back through it. The result text takes three
  // characters per byte: a size of 16 makes 48 characters, and the capacity has to allow for that.
  int port, addr, offset, size;
} sfp_read_data;

typedef struct {
  // Words here, but single bytes in the vbre3 request, so only values from 0 to 255 survive a set.
  uint32_t csum, tso, vxlan;
  // Fills the record up to 16 words. The vbre3 calls neither send nor fill these.
  uint32_t rsvd[13];
} offload_param;

typedef struct {
  // The first four words are the limits and the last four the current settings. The vbre3 calls
  // copy all 32 bytes as one block in both directions, so do not reorder or insert members.
  uint32_t rxMaxPending, rxMiniMaxPending, rxJumboMaxPending, txMaxPending;
  uint32_t rxPending, rxMiniPending, rxJumboPending, txPending;
} ring_param;

typedef struct {
  uint32_t autoNegotiate, rxPauseEnabled, txPauseEnabled;
  // The vbre3 getter does not fill these two words and the setter ignores them, sending back the
  // advertisement the driver already holds.
  uint32_t localDeviceAdvertise, linkPartnerAdvertise;
} pause_params;

typedef struct {
  // Both are masks of the WAKE_ON bits.
  uint32_t supported, enabled;
  // Not filled by zv_b3_native_get_wol_info, so it keeps what the caller had there.
  uint8_t secureONPassword[16];
} wol_params;

/* ---- the front ---- */
ZV_STATUS zv_native_init_handle(void);
// Opening and closing move the change counts, so facts kept under an earlier count must be read
// again after a reopen.
ZV_STATUS zv_native_close_handle(void);
/* Number of native instances seen at the last opening (867xx plus 864xx). */
unsigned zv_native_num_instances(void);
/* Names of all instances, the 867xx ones first; at most `capacity` entries are written.
 * *count receives the number of instances; 3 when they do not all fit, else 0. */
ZV_STATUS zv_native_get_adapter_ports(char (*ports)[ZV_NATIVE_NAME_LEN], unsigned capacity,
                                      unsigned *count);
ZV_STATUS zv_native_get_device_type(const char *interface, unsigned *dev_type);

ZV_STATUS zv_native_read_pci_config(const char *device, U32 offset, U32 size, U32 *data);
// hw_fun is a parameter of this call and of the B4 one; the B3 register calls take only an
// address.
ZV_STATUS zv_native_read_device_regs(const char *device, U32 hw_fun, U32 offset, U32 size, U32 *data);
// On the B3 side a register write must be 4 bytes wide; another size gives 1 and sends nothing.
ZV_STATUS zv_native_write_device_regs(const char *device, U32 hw_fun, U32 offset, U32 size, U32 data);
ZV_STATUS zv_native_get_bus_device_func(const char *device, U32 *bus, U32 *device_no, U32 *func,
                                        U32 *domain);
ZV_STATUS zv_native_get_port_number(const char *device, U32 *value);
ZV_STATUS zv_native_get_mtu(const char *device, U32 *value);
ZV_STATUS zv_native_get_link_status(const char *device, U32 *value);
ZV_STATUS zv_native_get_duplex_mode(const char *device, U32 *value);
ZV_STATUS zv_native_get_media_type(const char *device, U32 *value);
ZV_STATUS zv_native_get_mac_address(const char *device, mac_addr *MAC);
ZV_STATUS zv_native_get_link_speed(const char *device, U32 *speed);
ZV_STATUS zv_native_get_autoneg_capability(const char *device, U32 *value);
ZV_STATUS zv_native_get_driver_name(const char *device, char *text, U32 len);
ZV_STATUS zv_native_get_driver_version(const char *device, char *text, U32 len);
ZV_STATUS zv_native_get_fw_version(const char *device, char *text, U32 len);
ZV_STATUS zv_native_get_nvram_size(const char *device, U32 *size);
ZV_STATUS zv_native_read_nvram(const char *device, U32 offset, U32 size, void *buffer);
ZV_STATUS zv_native_write_nvram(const char *device, U32 offset, U32 size, const void *buffer);
ZV_STATUS zv_native_get_stats(const char *device, zvmapi_statistics_t *stats);
ZV_STATUS zv_native_get_rdma_stats(const char *device, zvmapi_rdma_statistics_t *stats);
ZV_STATUS zv_native_rdma_info(const char *device, native_rdma_info_t *info);
/* The page bytes arrive as text, two hexadecimal digits and a blank per byte; `buffer`
 * holds `capacity` bytes, and a request whose text would not fit gives 3. */
ZV_STATUS zv_native_get_sfp_data(const char *device, sfp_read_data sfp, char *buffer, U32 capacity);
ZV_STATUS zv_native_sfp_params(const char *device, U32 port, sfp_info *params);
ZV_STATUS zv_native_get_keen_an_info(const char *device, U8 *capability);
ZV_STATUS zv_native_get_npar_bw(const char *device, zv_native_pf_data *pf);
ZV_STATUS zv_native_set_npar_bw(const char *device, zv_native_pf_data *pf);
ZV_STATUS zv_native_get_dcbx_buffer_size(const char *device, U32 *size);
/* `size` is the room in `buffer`; the 864xx driver answers a whole 1128-byte record and
 * gives 3 (with *sizeRead 1128) when the room is smaller. */
ZV_STATUS zv_native_get_dcbx_buffer_data(const char *device, U32 offset, U32 size, void *buffer,
                                         U32 *sizeRead);
ZV_STATUS zv_native_diag_test(const char *device, U32 test_id);
ZV_STATUS zv_native_led_test(const char *device, U32 duration, U32 rsvd);
// reg_num is 32 bits wide here but 16 in the B3 call, so a number above 0xFFFF cannot reach that
// driver whole.
ZV_STATUS zv_native_phy_read(const char *device, U32 phy_id, U32 reg_num, U32 *value);
// The B3 call takes reg_num and magic as 16-bit values and sends only the low 16 bits of value.
ZV_STATUS zv_native_phy_write(const char *device, U32 phy_id, U32 reg_num, U32 magic, U32 value);
ZV_STATUS zv_native_get_offload_params(const char *device, offload_param *offloads);
ZV_STATUS zv_native_get_ring_buffers(const char *device, ring_param *ring);
ZV_STATUS zv_native_set_ring_buffers(const char *device, ring_param *ring);
ZV_STATUS zv_native_get_pause_params(const char *device, pause_params *pause);
ZV_STATUS zv_native_set_pause_params(const char *device, pause_params *pause);
ZV_STATUS zv_native_get_wol_info(const char *device, wol_params *wol);
ZV_STATUS zv_native_get_wol_magic(const char *device, U32 *enabled);
ZV_STATUS zv_native_set_wol_magic(const char *device, U32 *enable);
ZV_STATUS zv_native_get_fec_mode(const char *device, U32 *mode);
ZV_STATUS zv_native_set_fec_mode(const char *device, U32 mode);
// The option id is wider here than in the B4 call, which takes 16 bits; keep it at or below
// 0xFFFF.
ZV_STATUS zv_native_get_nvm_cfg_length(const char *device, U32 option_id, U32 *length);
// In the B4 call flags has 16 bits and entity 8, so an entity above 255 does not fit.
ZV_STATUS zv_native_get_nvm_cfg_data(const char *device, U32 option_id, U32 flags, U32 entity,
                                     U32 offset, U32 *data);

ZV_STATUS zv_native_get_vendor_id(const char *device, U32 *value);
ZV_STATUS zv_native_get_device_id(const char *device, U32 *value);
ZV_STATUS zv_native_get_subvendor_id(const char *device, U32 *value);
ZV_STATUS zv_native_get_subven_device_id(const char *device, U32 *value);
ZV_STATUS zv_native_get_chip_revision(const char *device, U32 *value);
ZV_STATUS zv_native_get_pci_width(const char *device, U32 *value);
ZV_STATUS zv_native_get_pci_speed(const char *device, U32 *value);
ZV_STATUS zv_native_get_function_info(const char *device, native_func_info *info);

/* ---- kpnentv (B4) ---- */
/* A count that moves on when the channel opens or closes and before every request that may
 * change an adapter (any but a read): what the 867xx layer keeps holds while it stays. */
unsigned zv_b4_native_changes(void);
ZV_STATUS zv_b4_native_read_pci_config(const char *device, U32 offset, U32 size, U32 *data);
ZV_STATUS zv_b4_native_read_device_regs(const char *device, U32 hw_fun, U32 offset, U32 size, U32 *data);
ZV_STATUS zv_native_get_instance_info(const char *device, kpnentv_instance_info_t *info);
// Takes a record type of its own; the two instance records are not interchangeable, so the call
// and the record have to be chosen together.
ZV_STATUS zv_native_get_instance_info_6_1(const char *device, kpnentv_instance_info_6_1_t *info);
ZV_STATUS getDriverInfo(const char *device, kpnentv_module_data_t *module);
ZV_STATUS getDriverStatistics(const char *device, kpnentv_statistics_t *stats);
ZV_STATUS zv_b4_native_get_bus_device_func(const char *device, U32 *bus, U32 *device_no, U32 *func,
                                           U32 *domain);
ZV_STATUS zv_b4_native_get_port_number(const char *device, U32 *value);
ZV_STATUS zv_b4_native_get_mtu(const char *device, U32 *value);
ZV_STATUS zv_b4_native_get_link_status(const char *device, U32 *value);
ZV_STATUS zv_b4_native_get_link_speed(const char *device, U32 *value);
ZV_STATUS zv_b4_native_get_duplex_mode(const char *device, U32 *value);
ZV_STATUS zv_b4_native_get_media_type(const char *device, U32 *value);
ZV_STATUS zv_b4_native_get_mac_address(const char *device, mac_addr *MAC);
ZV_STATUS zv_b4_native_get_driver_name(const char *device, char *text, U32 len);
ZV_STATUS zv_b4_native_get_driver_version(const char *device, char *text, U32 len);
ZV_STATUS zv_b4_native_get_fw_version(const char *device, char *text, U32 len);
ZV_STATUS zv_b4_native_read_nvram(const char *device, U32 offset, U32 size, void *buffer);
ZV_STATUS zv_native_secure_nvm_upgrade_begin(const char *device, U32 command, U32 param);
// As the call above, with a size as a further parameter.
ZV_STATUS zv_native_secure_nvm_upgrade_begin_ex(const char *device, U32 command, U32 param, U32 size);
ZV_STATUS zv_native_secure_nvm_write_data(const char *device, U32 command, U32 offset,
                                          const void *buf, U32 file_size);
ZV_STATUS zv_native_secure_nvm_write_phy_data(const char *device, U32 command, U32 offset,
                                              const void *buf, U32 file_size);
ZV_STATUS zv_b4_native_diag_test(const char *device, U32 test_id);
ZV_STATUS zv_b4_native_get_stats(const char *device, zvmapi_statistics_t *stats);
ZV_STATUS zv_b4_native_get_rdma_stats(const char *device, zvmapi_rdma_statistics_t *stats);
ZV_STATUS zv_kitep_native_get_nvm_cfg_length(const char *device, U16 option_id, U32 *length);
ZV_STATUS zv_kitep_native_get_nvm_cfg_data(const char *device, U16 option_id, U16 flags, U8 entity,
                                           U32 offset, U32 *data);
// The argument order differs from the getter: here data and len come before offset, while the
// getter takes offset and then data. Both are plain integers, so the compiler does not catch a
// swap.
ZV_STATUS zv_kitep_native_set_nvm_cfg_data(const char *device, U16 option_id, U16 flags, U8 entity,
                                           U32 data, U32 len, U32 offset);
// Same parameter list and order as zv_kitep_native_set_nvm_cfg_data.
ZV_STATUS zv_kitep_native_set_nvm_cfg_default(const char *device, U16 option_id, U16 flags,
                                              U8 entity, U32 data, U32 len, U32 offset);
ZV_STATUS zv_b4_native_get_dcbx_buffer_size(const char *device, U32 *size);
ZV_STATUS zv_b4_native_get_dcbx_buffer_data(const char *device, U32 offset, U32 size, void *buffer,
                                            U32 *sizeRead);
ZV_STATUS zv_b4_native_get_npar_bw(const char *device, zv_native_pf_data *pf);
ZV_STATUS zv_b4_native_set_npar_bw(const char *device, zv_native_pf_data *pf);
ZV_STATUS zv_b4_native_led_test(const char *device, U32 duration, U32 rsvd);
ZV_STATUS zv_b4_native_rdma_info(const char *device, native_rdma_info_t *info);
ZV_STATUS zv_b4_native_get_sfp_data(const char *device, sfp_read_data sfp, char *buffer, U32 capacity);
ZV_STATUS zv_b4_native_sfp_params(const char *device, U32 port, sfp_info *params);
ZV_STATUS zv_b4_native_get_keen_an_info(const char *device, U8 *capability);
ZV_STATUS zv_b4_native_get_link_speed_v2(const char *device, U32 *speed);
ZV_STATUS zv_b4_native_get_fec_mode(const char *device, U32 *mode);
ZV_STATUS zv_b4_native_set_fec_mode(const char *device, U32 mode);
/* 0 with *status 1 on hosts of version 6.1 or later; 1 when the release does not parse. */
int is_vmware61_or_above(unsigned *status);

/* ---- vbre3 (B3) ---- */
/* As zv_b4_native_changes, for this channel. */
unsigned zv_b3_native_changes(void);
// size must be 4 and value must not be null, else 1. A shorter answer by the driver is extended
// with its sign, and *value is written only on success.
ZV_STATUS zv_b3_native_read_pci_config(const char *device, U32 addr, U32 size, U32 *value);
ZV_STATUS zv_b3_native_read_device_regs(const char *device, U32 addr, U32 size, U32 *value);
// Gives 80 when the driver refuses the write and 13 when the request could not be delivered.
ZV_STATUS zv_b3_native_write_device_regs(const char *device, U32 addr, U32 size, U32 value);
// One module record holds the driver name, both versions, the bus location and the NVRAM size. A
// caller that wants several of them saves requests by reading it once here.
ZV_STATUS getDriverInfoB3(const char *device, vbre3_module_data_t *module);
// Clear the record before the call if members the driver may leave out are to read as 0; null
// gives 1.
ZV_STATUS zv_b3_native_get_instance_info(const char *device, vbre3_instance_info_t *info);
ZV_STATUS zv_b3_native_get_bus_device_func(const char *device, U32 *bus, U32 *device_no, U32 *func,
                                           U32 *domain);
// The identity and link getters accept a null value pointer and then only report whether the read
// worked.
ZV_STATUS zv_b3_native_get_vendor_id(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_device_id(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_subvendor_id(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_subven_device_id(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_chip_revision(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_pci_width(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_pci_speed(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_port_number(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_mtu(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_link_status(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_link_speed(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_duplex_mode(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_media_type(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_autoneg_capability(const char *device, U32 *value);
ZV_STATUS zv_b3_native_get_mac_address(const char *device, mac_addr *MAC);
ZV_STATUS zv_b3_native_get_driver_name(const char *device, char *text, U32 len);
ZV_STATUS zv_b3_native_get_driver_version(const char *device, char *text, U32 len);
ZV_STATUS zv_b3_native_get_fw_version(const char *device, char *text, U32 len);
// Unlike the configuration getters, this one refuses a null pointer with 1.
ZV_STATUS zv_b3_native_get_nvram_size(const char *device, U32 *size);
// Use a size that is a multiple of 4. After a 59 the buffer may hold the blocks read before the
// failure, so do not use its contents.
ZV_STATUS zv_b3_native_read_nvram(const char *device, U32 offset, U32 size, void *buffer);
// An 80 can leave the first blocks written. The change count moves on every call, even when the
// interface is unknown.
ZV_STATUS zv_b3_native_write_nvram(const char *device, U32 offset, U32 size, const void *fw_buffer);
ZV_STATUS zv_b3_native_get_stats(const char *device, zvmapi_statistics_t *stats);
ZV_STATUS zv_b3_native_get_npar_bw(const char *device, zv_native_pf_data *pf);
// The status is the raw result of the management call, so do not expect 13 for a failed delivery.
ZV_STATUS zv_b3_native_set_npar_bw(const char *device, zv_native_pf_data *pf);
ZV_STATUS zv_b3_native_get_dcbx_buffer_size(const char *device, U32 *size);
ZV_STATUS zv_b3_native_get_dcbx_buffer_data(const char *device, U32 offset, U32 size, void *buffer,
                                            U32 *sizeRead);
ZV_STATUS zv_b3_native_diag_test(const char *device, U32 test_id);
ZV_STATUS zv_b3_native_phy_read(const char *device, U32 phy_id, U16 reg_num, U32 *value);
ZV_STATUS zv_b3_native_phy_write(const char *device, U32 phy_id, U16 reg_num, U16 magic, U32 value);
ZV_STATUS zv_b3_native_led_test(const char *device, U32 duration, U32 rsvd);
ZV_STATUS zv_b3_native_get_offload_params(const char *device, offload_param *offloads);
ZV_STATUS zv_b3_native_set_offload_params(const char *device, offload_param offloads);
ZV_STATUS zv_b3_native_get_ring_buffers(const char *device, ring_param *ring);
ZV_STATUS zv_b3_native_set_ring_buffers(const char *device, ring_param *ring);
ZV_STATUS zv_b3_native_get_pause_params(const char *device, pause_params *pause);
ZV_STATUS zv_b3_native_set_pause_params(const char *device, pause_params *pause);
ZV_STATUS zv_b3_native_get_wol_info(const char *device, wol_params *wol);
ZV_STATUS zv_b3_native_get_wol_magic(const char *device, U32 *enabled);
// *enable must be 0 or 1, anything else gives 1; a null pointer gives 2. The other wake modes are
// preserved.
ZV_STATUS zv_b3_native_set_wol_magic(const char *device, U32 *enable);
// Stops at the first failing read and returns its status, so treat the record as incomplete unless
// the result is 0.
ZV_STATUS zv_b3_native_get_function_info(const char *device, native_func_info *info);

#ifdef __cplusplus
}

namespace zvnative {

// While one lives on a thread, the records a function's facts are made of (the module record,
// an instance record, a configuration dword) are asked of the driver once: a request with the
// parameters of an earlier one of the scope gets that one's answer. For a composite of reads
// that would otherwise ask each record many times. Scopes nest.
struct ReadMemo;
// The gain is large for a composite: zv_b3_native_get_function_info alone asks for the module
// record four times, the instance record five times and configuration dwords seven times, at four
// different offsets. Hold it as a named local, since an unnamed temporary ends with its statement.
class ReadOnce {
 public:
  // ReadMemo is only declared in this header, so the constructor and destructor are defined out of
  // line, where its full definition can be known.
  ReadOnce();
  ~ReadOnce();

 private:
  // The member ties the memo to the object's lifetime: answers are shared only until the object is
  // destroyed. Do not keep one alive across a wait for a changed link state, or the earlier answer
  // comes back.
  ZvMemoScope<ReadMemo> scope_;
};

}  // namespace zvnative
#endif

#endif
