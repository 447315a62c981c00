/* The private driver request on a function's character device, and the register,
 * configuration-space, socket-ioctl and partition-bandwidth access built on it. */
#ifndef ZVMAPI_ACCESS_H
#define ZVMAPI_ACCESS_H

#include <stddef.h>
#include <stdint.h>

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZV_SIOCDEVPRIVATE 0x89F0u
#define ZV_SIOCNICE 0x89F7u

enum {
  ORBN_VMWARE_CIM_CMD_ENABLE_NIC = 1,
  ORBN_VMWARE_CIM_CMD_DISABLE_NIC = 2,
  ORBN_VMWARE_CIM_CMD_REG_READ = 3,
  ORBN_VMWARE_CIM_CMD_REG_WRITE = 4,
  ORBN_VMWARE_CIM_CMD_GET_NIC_PARAM = 5,
  ORBN_VMWARE_CIM_CMD_GET_NIC_STATUS = 6,
  ORBN_VMWARE_CIM_CMD_PCI_CFG_READ = 7,
  ORBN_VMWARE_CIM_CMD_GET_LLDP_PARAM = 9,
  ORBN_VMWARE_CIM_CMD_GET_DCBX_PARAM = 10,
  ORBN_VMWARE_CIM_CMD_SET_DCBX_PARAM = 11,
  ORBN_VMWARE_CIM_CMD_SELF_TEST = 12
};

#pragma pack(push, 1)

typedef struct {
  uint32_t reg_offset;
  uint32_t reg_value;
  uint32_t reg_access_type; /* 0 chip register, 1 PCI configuration space */
} orbn_vmware_ioctl_reg_read_req, orbn_vmware_ioctl_reg_write_req;

typedef struct {
  uint32_t version;
  uint32_t mtu;
  uint8_t current_mac_addr[8];
} orbn_vmware_ioctl_get_nic_param_req;

typedef struct {
  uint32_t nic_status;
} orbn_vmware_ioctl_get_nic_status_req;

typedef struct {
  uint32_t overwrite_settings, msg_tx_hold, msg_fast_tx, tx_credit_max, msg_tx_interval, tx_fast;
} vrn2x_config_lldp_params;

typedef struct {
  uint32_t ver_num;
  vrn2x_config_lldp_params config_lldp_params;
  uint32_t _reserved[20];
  uint32_t admin_status;
  uint32_t remote_chassis_id[4];
  uint32_t remote_port_id[4];
  uint32_t local_chassis_id[2];
  uint32_t local_port_id[2];
} vrn2x_lldp_params_get;

typedef struct {
  uint32_t valid, priority, traffic_type, app_id;
} vrn2x_admin_priority_app_table;

typedef struct {
  uint32_t overwrite_settings;
  uint32_t admin_dcbx_version;
  uint32_t admin_ets_enable;
  uint32_t admin_pfc_enable;
  uint32_t admin_tc_supported_tx_enable;
  uint32_t admin_ets_configuration_tx_enable;
  uint32_t admin_ets_recommendation_tx_enable;
  uint32_t admin_pfc_tx_enable;
  uint32_t admin_application_priority_tx_enable;
  uint32_t admin_ets_willing;
  uint32_t admin_ets_reco_valid;
  uint32_t admin_pfc_willing;
  uint32_t admin_app_priority_willing;
  uint32_t admin_configuration_bw_percentage[8];
  uint32_t admin_configuration_ets_pg[8];
  uint32_t admin_recommendation_bw_percentage[8];
  uint32_t admin_recommendation_ets_pg[8];
  uint32_t admin_pfc_bitmap;
  vrn2x_admin_priority_app_table admin_priority_app_table[4];
  uint32_t admin_default_priority;
} vrn2x_config_dcbx_params;

typedef struct {
  uint32_t ver_num;
  uint32_t dcb_state;
  uint32_t dcbx_enabled;
  vrn2x_config_dcbx_params config_dcbx_params;
  uint32_t _reserved[19];
  uint32_t dcb_current_state;
  uint32_t local_tc_supported;
  uint32_t local_pfc_caps;
  uint32_t remote_tc_supported;
  uint32_t remote_pfc_cap;
  uint32_t remote_ets_willing;
  uint32_t remote_ets_reco_valid;
  uint32_t remote_pfc_willing;
  uint32_t remote_app_priority_willing;
  uint32_t remote_configuration_bw_percentage[8];
  uint32_t remote_configuration_ets_pg[8];
  uint32_t remote_recommendation_bw_percentage[8];
  uint32_t remote_recommendation_ets_pg[8];
  uint32_t remote_pfc_bitmap;
  vrn2x_admin_priority_app_table remote_priority_app_table[16];
  uint32_t local_ets_enable;
  uint32_t local_pfc_enable;
  uint32_t local_configuration_bw_percentage[8];
  uint32_t local_configuration_ets_pg[8];
  uint32_t local_pfc_bitmap;
  vrn2x_admin_priority_app_table local_priority_app_table[16];
  uint32_t pfc_mismatch;
  uint32_t priority_app_mismatch;
  uint32_t dcbx_frames_sent;
  uint32_t dcbx_frames_received;
  uint32_t pfc_frames_sent[2];
  uint32_t pfc_frames_received[2];
} vrn2x_dcbx_params_get;

typedef struct {
  uint32_t ver_num;
  uint32_t dcb_state;
  uint32_t dcbx_enabled;
  vrn2x_config_dcbx_params config_dcbx_params;
} vrn2x_dcbx_params_set;

typedef struct {
  uint32_t cmd, flags, reserved, len;
  uint64_t data[16];
} orbn_vmware_ioctl_self_test_req;

typedef struct {
  uint16_t current_speed, new_speed, line_speed;
  uint8_t req_type, reserved;
} vrn2x_ioctl_speed_config_req;

typedef struct {
  uint32_t cmd;
  union {
    orbn_vmware_ioctl_reg_read_req reg_read_req;
    orbn_vmware_ioctl_reg_write_req reg_write_req;
    orbn_vmware_ioctl_get_nic_param_req get_nic_param_req;
    orbn_vmware_ioctl_get_nic_status_req get_nic_status_req;
    vrn2x_lldp_params_get lldp_params_read_req;
    vrn2x_dcbx_params_get dcbx_params_read_req;
    vrn2x_dcbx_params_set dcbx_params_write_req;
    orbn_vmware_ioctl_self_test_req self_test_req;
    vrn2x_ioctl_speed_config_req bw_req;
    uint8_t raw[1128];
  } cmd_req;
} orbn_vmware_ioctl_req;

#pragma pack(pop)

ZV_STATIC_ASSERT(sizeof(orbn_vmware_ioctl_reg_read_req) == 12, "register request");
ZV_STATIC_ASSERT(sizeof(orbn_vmware_ioctl_get_nic_param_req) == 16, "nic param request");
ZV_STATIC_ASSERT(sizeof(vrn2x_lldp_params_get) == 160, "lldp record");
ZV_STATIC_ASSERT(offsetof(vrn2x_lldp_params_get, admin_status) == 108, "lldp admin_status");
ZV_STATIC_ASSERT(offsetof(vrn2x_lldp_params_get, local_port_id) == 152, "lldp local_port_id");
ZV_STATIC_ASSERT(sizeof(vrn2x_config_dcbx_params) == 252, "dcbx config");
ZV_STATIC_ASSERT(offsetof(vrn2x_config_dcbx_params, admin_priority_app_table) == 184, "app table");
ZV_STATIC_ASSERT(offsetof(vrn2x_config_dcbx_params, admin_default_priority) == 248, "default prio");
ZV_STATIC_ASSERT(sizeof(vrn2x_dcbx_params_set) == 264, "dcbx set record");
ZV_STATIC_ASSERT(sizeof(vrn2x_dcbx_params_get) == 1128, "dcbx get record");
ZV_STATIC_ASSERT(offsetof(vrn2x_dcbx_params_get, dcb_current_state) == 340, "dcb_current_state");
ZV_STATIC_ASSERT(offsetof(vrn2x_dcbx_params_get, remote_priority_app_table) == 508, "remote apps");
ZV_STATIC_ASSERT(offsetof(vrn2x_dcbx_params_get, local_priority_app_table) == 840, "local apps");
ZV_STATIC_ASSERT(offsetof(vrn2x_dcbx_params_get, pfc_frames_received) == 1120, "pfc frames");
ZV_STATIC_ASSERT(sizeof(orbn_vmware_ioctl_self_test_req) == 144, "self-test request");
ZV_STATIC_ASSERT(sizeof(vrn2x_ioctl_speed_config_req) == 8, "bandwidth request");
ZV_STATIC_ASSERT(sizeof(orbn_vmware_ioctl_req) == 1132, "private request");
ZV_STATIC_ASSERT(offsetof(orbn_vmware_ioctl_req, cmd_req) == 4, "private request payload");

/* The device file of a function's driver for one request: while a library inventory exists
 * (from the start of a discovery to the library's stop) one descriptor per service name,
 * opened at its first request and kept; otherwise one opened for the request. -1 with errno
 * as the open left it when it does not open. Give it back with zv_device_done. */
int zv_device_open(const char *service_name);
void zv_device_done(int fd);
/* Closes the kept descriptors; `keep` says whether requests keep them from now on. */
void zv_devices_reset(int keep);

/* Sends private command `vmware_cim_cmd` to the driver of `service_name`; the whole
 * 1132-byte record travels. The ioctl's result (0 or more success), or -1. */
int ESXi_Ioctl(char *service_name, U32 vmware_cim_cmd, orbn_vmware_ioctl_req *ioctlReq);

U32 ReadObcReg(ADAPTER_INFO *pAdapter, U32 reg_id, U32 *pData);
/* As ReadObcReg, for a word of the shared configuration that does not change by itself (a
 * strap, a base address, a configuration word of the shared memory): within a refresh pass
 * (zv_refresh_pass.h) a function's word is read once, a native one's until its channel sends
 * a change. Never for a polled word. */
U32 ReadCfgWord(ADAPTER_INFO *pAdapter, U32 reg_id, U32 *pData);
U32 WriteObcReg(ADAPTER_INFO *pAdapter, U32 reg_id, U32 uData);
U32 ReadObcCfgReg(ADAPTER_INFO *pAdapter, U32 reg_id, U32 *pData);
U32 EthtoolMemRd(ADAPTER_INFO *pAdapter, U32 uOffset, U32 *pVal);
U32 EthtoolRegRd(ADAPTER_INFO *pAdapter, U32 uOffset, U32 *pVal);
U32 EthtoolMemWr(ADAPTER_INFO *pAdapter, U32 uOffset, U32 uVal);
U32 EthtoolRegWr(ADAPTER_INFO *pAdapter, U32 uOffset, U32 uVal);
BOOL IsDeviceInD0State(ADAPTER_INFO *pAdapter);
U32 DoNicIOCTL(void *pStruct, int ioctlReq, char *pInBuf, int *ioctlErrNo);
int GetIfFlags(int fd, char *ifname, short *flag);
int SetIfFlags(int fd, char *ifname, short flag);
int ClrIfFlags(int fd, char *ifname, short flag);
ZV_STATUS GetObcDynamicBW(ADAPTER_INFO *pAdapter, U32 *bw, U32 *line_speed);
ZV_STATUS SetObcDynamicBW(ADAPTER_INFO *pAdapter, U32 *bw);
U32 SwapByteU32(U32 uVal);

#ifdef __cplusplus
}
#endif

#endif
