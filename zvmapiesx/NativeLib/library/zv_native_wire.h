/* Records that travel over the native drivers' management channel, as the library sends
 * them. Packed, native byte order; every record starts zeroed. */
#ifndef ZV_NATIVE_WIRE_H
#define ZV_NATIVE_WIRE_H

#include <stddef.h>
#include <stdint.h>

#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Callback ids of both management APIs. */
#define ZV_CB_GENERIC 16
#define ZV_CB_NPAR 17
#define ZV_CB_RSVD18 18
#define ZV_CB_MODULE 19
#define ZV_CB_INSTANCE 20
#define ZV_CB_STATS 21
#define ZV_CB_RSVD22 22
#define ZV_CB_NVM 23
#define ZV_CB_24 24 /* kpnentv: instance information 6.1; vbre3: PHY registers */
#define ZV_CB_SFP 25

/* NVM mailbox commands and firmware answers. */
#define ZV_NVM_READ 0x50000u
#define ZV_NVM_WRITE 0x60000u
#define ZV_NVM_PUT_FILE_BEGIN 0x10000u
#define ZV_NVM_PUT_FILE_DATA 0x20000u
#define ZV_NVM_EXT_PHY_DATA 0x2A0000u
#define ZV_MCP_RESP_OK 0x10000u
#define ZV_MCP_RESP_ACCEPTED 0x400000u
#define ZV_MCP_RESP_REFUSED 0x200000u

#pragma pack(push, 1)

typedef struct {
  uint32_t cmd;
  uint32_t hwfn;
  uint64_t off;
  uint32_t size;
  uint32_t rv;
  uint8_t u[64];
  uint64_t ptr;
} zv_mgmt_data_t;
typedef zv_mgmt_data_t kpnentv_mgmt_data_t;
typedef zv_mgmt_data_t vbre3_mgmt_data_t;

typedef struct {
  uint32_t cmd;
  uint32_t param_offset;
  uint32_t param_size;
  uint32_t param;
  uint32_t mcp_resp;
  uint32_t mcp_param;
  uint32_t txn_size;
  uint32_t rv;
  uint32_t unused;
  uint64_t buf;
} zv_nvm_data_t;
typedef zv_nvm_data_t kpnentv_nvm_data_t;
typedef zv_nvm_data_t vbre3_nvm_data_t;

typedef struct {
  char drv_name[32];
  char drv_version[32];
  char fw_version[32];
  char pci_bus_info[32];
  uint32_t nvm_size;
} kpnentv_module_data_t;

typedef struct {
  char drv_name[32];
  char drv_version[32];
  char fw_version[32];
  char pci_bus_info[32];
  uint32_t nvm_size;
  uint32_t vmkapi;
} vbre3_module_data_t;

typedef struct {
  uint8_t MAC[8];
  uint32_t MTU;
  uint16_t link_speed;
  uint8_t link_status;
  uint8_t duplexity;
  uint8_t port_type;
  uint32_t supportedCableTypes;
  uint8_t phy_addr;
  uint8_t transceiver_type;
  uint8_t autonegotiationSupported;
  uint8_t autonegotiation;
  uint32_t supportedModesArray[16];
  uint8_t supportedModesArraySize;
  uint8_t npar_mode;
} kpnentv_instance_info_t;

typedef struct {
  uint8_t MAC[8];
  uint32_t MTU;
  uint16_t link_speed;
  uint8_t link_status;
  uint8_t duplexity;
  uint8_t port_type;
  uint32_t supportedCableTypes;
  uint8_t phy_addr;
  uint8_t transceiver_type;
  uint8_t autonegotiationSupported;
  uint8_t autonegotiation;
  uint32_t supportedModesArray[64];
  uint8_t supportedModesArraySize;
  uint8_t npar_mode;
} kpnentv_instance_info_6_1_t;

typedef struct {
  uint8_t MAC[6];
  uint32_t MTU;
  uint16_t link_speed;
  uint8_t link_status;
  uint8_t duplexity;
  uint8_t port_type;
  uint32_t supportedCableTypes;
  uint8_t phy_addr;
  uint8_t transceiver_type;
  uint8_t autonegotiationSupported;
  uint8_t autonegotiation;
  uint32_t supportedModesArray[64];
  uint8_t supportedModesArraySize;
  uint8_t npar_mode;
} vbre3_instance_info_t;

/* The 26 head counters shared by both drivers' statistics records. */
typedef struct {
  uint64_t rxPkts, txPkts, rxBytes, txBytes, rxErrors, txErrors, rxDrops, txDrops;
  uint64_t rxMulticastPkts, rxBroadcastPkts, txMulticastPkts, txBroadcastPkts, collisions;
  uint64_t rxLengthErrors, rxOverflowErrors, rxCRCErrors, rxFrameAlignErrors, rxFifoErrors;
  uint64_t rxMissErrors, txAbortedErrors, txCarrierErrors, txFifoErrors, txHeartbeatErrors;
  uint64_t txWindowErrors, num_fp_queues, num_tc;
} zv_native_stats_head_t;

typedef struct {
  zv_native_stats_head_t head;
  uint8_t queues[12][3296];
} kpnentv_statistics_t;

typedef struct {
  zv_native_stats_head_t head;
  uint8_t queues[12][3232];
} vbre3_statistics_t;

typedef struct {
  uint32_t pfid;
  uint32_t min_bw;
  uint32_t max_bw;
  uint8_t mac_addr[6];
  uint8_t max_num_vf;
  uint8_t enabled;
  uint8_t sriov_enabled;
  uint8_t type;
  uint32_t rv;
} kpnentv_pf_data_t;

typedef struct {
  uint32_t pfid;
  uint32_t min_bw;
  uint32_t max_bw;
  uint8_t mac_addr[6];
  uint8_t max_num_vf;
  uint8_t enabled;
  uint8_t sriov_enabled;
  uint8_t type;
} vbre3_pf_data_t;

typedef struct {
  uint16_t option_id;
  uint8_t entity_id;
  uint16_t flags;
  uint32_t data;
  uint32_t len;
} kpnentv_nvm_cfg_param_t;

typedef struct {
  uint32_t cmd;
  uint32_t offset;
  uint32_t size;
  uint32_t addr;
  uint32_t port;
  uint32_t rv;
  uint32_t sub_cmd;
  uint64_t buf;
} kpnentv_sfp_data_t;

typedef struct {
  uint32_t mtu;
  char dev_name[16];
} kpnentv_rdma_info_t;

typedef struct {
  uint32_t fec_active;
  uint32_t fec;
  uint32_t reserved;
} kpnentv_fec_param_t;

typedef struct {
  uint64_t sent_bytes, sent_pkts, rcv_bytes, rcv_pkts, icrc_errors, retransmit_events;
  uint64_t silent_drops, rnr_nacks_sent, implied_nak_seq_err, duplicate_request;
  uint64_t local_ack_timeout_err, out_of_sequence, packet_seq_err, rnr_nak_retry_err;
  uint64_t req_cqe_error, req_remote_access_errors, req_remote_invalid_request;
  uint64_t resp_cqe_error, resp_local_length_error, resp_remote_access_errors;
  uint64_t ecn_pkt_rcv, cnp_pkt_rcv, cnp_pkt_sent, cnp_pkt_reject;
  uint64_t iwarp_tx_fast_rxmit_cnt, iwarp_tx_slow_start_cnt, unalign_rx_comp;
  uint64_t reserved[8];
} kpnentv_mgmt_rdma_stats;

typedef struct {
  uint32_t phy_id;
  uint16_t reg_num;
  uint16_t val_in;
  uint16_t val_out;
  uint16_t magic;
  uint32_t rv;
} vbre3_phy_data_t;

#pragma pack(pop)

ZV_STATIC_ASSERT(sizeof(zv_mgmt_data_t) == 96, "generic command record");
ZV_STATIC_ASSERT(offsetof(zv_mgmt_data_t, rv) == 20, "generic rv");
ZV_STATIC_ASSERT(offsetof(zv_mgmt_data_t, u) == 24, "generic u");
ZV_STATIC_ASSERT(offsetof(zv_mgmt_data_t, ptr) == 88, "generic ptr");
ZV_STATIC_ASSERT(sizeof(zv_nvm_data_t) == 44, "NVM mailbox record");
ZV_STATIC_ASSERT(offsetof(zv_nvm_data_t, rv) == 28, "NVM rv");
ZV_STATIC_ASSERT(offsetof(zv_nvm_data_t, buf) == 36, "NVM buf");
ZV_STATIC_ASSERT(sizeof(kpnentv_module_data_t) == 132, "kpnentv module record");
ZV_STATIC_ASSERT(sizeof(vbre3_module_data_t) == 136, "vbre3 module record");
ZV_STATIC_ASSERT(sizeof(kpnentv_instance_info_t) == 91, "kpnentv instance record");
ZV_STATIC_ASSERT(offsetof(kpnentv_instance_info_t, supportedCableTypes) == 17, "cable types");
ZV_STATIC_ASSERT(offsetof(kpnentv_instance_info_t, supportedModesArray) == 25, "modes");
ZV_STATIC_ASSERT(sizeof(kpnentv_instance_info_6_1_t) == 283, "kpnentv instance 6.1 record");
ZV_STATIC_ASSERT(offsetof(kpnentv_instance_info_6_1_t, npar_mode) == 282, "6.1 npar_mode");
ZV_STATIC_ASSERT(sizeof(vbre3_instance_info_t) == 281, "vbre3 instance record");
ZV_STATIC_ASSERT(offsetof(vbre3_instance_info_t, MTU) == 6, "vbre3 MTU");
ZV_STATIC_ASSERT(offsetof(vbre3_instance_info_t, supportedCableTypes) == 15, "vbre3 cable types");
ZV_STATIC_ASSERT(offsetof(vbre3_instance_info_t, supportedModesArraySize) == 279, "vbre3 modes size");
ZV_STATIC_ASSERT(sizeof(zv_native_stats_head_t) == 208, "statistics head");
ZV_STATIC_ASSERT(sizeof(kpnentv_statistics_t) == 39760, "kpnentv statistics");
ZV_STATIC_ASSERT(sizeof(vbre3_statistics_t) == 38992, "vbre3 statistics");
ZV_STATIC_ASSERT(sizeof(kpnentv_pf_data_t) == 26, "kpnentv partition record");
ZV_STATIC_ASSERT(offsetof(kpnentv_pf_data_t, rv) == 22, "kpnentv partition rv");
ZV_STATIC_ASSERT(sizeof(vbre3_pf_data_t) == 22, "vbre3 partition record");
ZV_STATIC_ASSERT(sizeof(kpnentv_nvm_cfg_param_t) == 13, "option record");
ZV_STATIC_ASSERT(offsetof(kpnentv_nvm_cfg_param_t, data) == 5, "option data");
ZV_STATIC_ASSERT(sizeof(kpnentv_sfp_data_t) == 36, "transceiver record");
ZV_STATIC_ASSERT(offsetof(kpnentv_sfp_data_t, buf) == 28, "transceiver buf");
ZV_STATIC_ASSERT(sizeof(kpnentv_rdma_info_t) == 20, "RDMA info");
ZV_STATIC_ASSERT(sizeof(kpnentv_fec_param_t) == 12, "FEC record");
ZV_STATIC_ASSERT(sizeof(kpnentv_mgmt_rdma_stats) == 280, "RDMA statistics");
ZV_STATIC_ASSERT(sizeof(vbre3_phy_data_t) == 16, "PHY record");
ZV_STATIC_ASSERT(offsetof(vbre3_phy_data_t, rv) == 12, "PHY rv");

#ifdef __cplusplus
}
#endif

#endif
