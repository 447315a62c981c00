// LLDP and DCBX parameters: the three driver records mapped onto the library's, and the
// administrative settings stored and sent.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "zv_advparam_file.h"
#include "zv_dcbx.h"
#include "zv_native.h"
#include "zvmapi_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

// The 867xx driver's DCBX buffer (bcore_dcbx_set), little-endian.
#pragma pack(push, 1)
struct bcore_app_entry {
  U8 ethtype;
  U8 pad0[3];
  U32 sf_ieee;
  U8 enabled;
  U8 prio;
  U16 proto_id;
  U32 proto_type;
};
// Mirrors the driver's bytes one for one, so fields may not be reordered, resized or removed,
// padding included. The application table takes 32 * 16 = 512 bytes from offset 8, which puts
// num_app_entries at 520.
struct bcore_dcbx_set {
  U32 override_flags;
  U8 enabled;
  U8 pad0[3];
  bcore_app_entry app_entry[32];
  U16 num_app_entries;
  U8 app_willing, app_valid, app_error, ets_willing, ets_enabled, ets_cbs, valid;
  U8 ets_pri_tc_tbl[8];
  U8 ets_tc_bw_tbl[8];
  U8 ets_tc_tsa_tbl[8];
  U8 pfc_willing, pfc_enabled, pfc_prio[8], pfc_max_tc;
  U8 max_ets_tc;
  U8 pad1[3];
  U8 config_valid;
  U8 pad2[3];
  U32 ver_num;
  U8 dscp_enabled;
  U8 dscp_pri_map[64];
  U8 pad3[3];
};
#pragma pack(pop)
static_assert(sizeof(bcore_app_entry) == 16 && offsetof(bcore_app_entry, prio) == 9 &&
                  offsetof(bcore_app_entry, proto_type) == 12,
              "application entry");
// A shifted field would still compile and quietly yield wrong settings; these checks stop the
// build instead. The last pieces add up as 577 + 64 + 3 = 644.
static_assert(sizeof(bcore_dcbx_set) == 644 && offsetof(bcore_dcbx_set, num_app_entries) == 520 &&
                  offsetof(bcore_dcbx_set, ets_pri_tc_tbl) == 529 && offsetof(bcore_dcbx_set, ets_tc_bw_tbl) == 537 &&
                  offsetof(bcore_dcbx_set, pfc_willing) == 553 && offsetof(bcore_dcbx_set, pfc_prio) == 555 &&
                  offsetof(bcore_dcbx_set, max_ets_tc) == 564 && offsetof(bcore_dcbx_set, config_valid) == 568 &&
                  offsetof(bcore_dcbx_set, ver_num) == 572 && offsetof(bcore_dcbx_set, dscp_enabled) == 576,
              "867xx DCBX buffer");

// The largest buffer the 867xx channel moves in one request.
constexpr U32 kDcbxChannelMax = 4096;

char *svc(ADAPTER_INFO *p) { return reinterpret_cast<char *>(p->service_name); }

// The record versions the DCBX functions accept. The caller must set version before the call,
// since it also decides which fields get written.
bool versionOk(U32 v) { return v >= 1 && v <= 4; }

// Copies member by member because the driver's entry and the library's are separate types.
void mapApp(ZV_DCBX_ADMIN_PRIORITY_APP_TABLE *to, const vrn2x_admin_priority_app_table &from) {
  to->valid = from.valid;
  to->priority = from.priority;
  to->traffic_type = from.traffic_type;
  to->app_id = from.app_id;
}

// The administrative settings the driver's 252-byte form and the library's record share by
// name.
#define ZV_DCBX_ADMIN_WORDS(X)                                                                        \
  X(overwrite_settings) X(admin_dcbx_version) X(admin_ets_enable) X(admin_pfc_enable)                 \
  X(admin_tc_supported_tx_enable) X(admin_ets_configuration_tx_enable) X(admin_ets_recommendation_tx_enable) \
  X(admin_pfc_tx_enable) X(admin_application_priority_tx_enable) X(admin_ets_willing) X(admin_ets_reco_valid) \
  X(admin_pfc_willing) X(admin_app_priority_willing) X(admin_pfc_bitmap) X(admin_default_priority)
// Kept apart from the single words because arrays need memcpy. Both directions expand the same two
// lists, so a setting added to a list is copied both ways and must exist under that name in both
// records.
#define ZV_DCBX_ADMIN_ARRAYS(X)                                                                      \
  X(admin_configuration_bw_percentage) X(admin_configuration_ets_pg) X(admin_recommendation_bw_percentage) \
  X(admin_recommendation_ets_pg)

// Expands the lists with an assignment and a memcpy, then drops the two helper macros so that
// configToDriver can define them again for the opposite direction. The application table is
// handled separately because its name and entry type differ between the records.
void configFromDriver(ZV_DCBX_CFG_PARAMS *c, const vrn2x_config_dcbx_params &d) {
#define WORD(f) c->f = d.f;
// The driver's array size sets the length, here and in configToDriver, so the library's arrays
// must be at least that large.
#define ARRAY(f) memcpy(c->f, d.f, sizeof d.f);
  ZV_DCBX_ADMIN_WORDS(WORD) ZV_DCBX_ADMIN_ARRAYS(ARRAY)
#undef WORD
#undef ARRAY
  for (int i = 0; i < 4; ++i) mapApp(&c->admin_priority_app[i], d.admin_priority_app_table[i]);
}

// The reverse of configFromDriver. It writes only the listed settings and the four application
// entries, so the caller clears the rest of the request beforehand.
void configToDriver(vrn2x_config_dcbx_params *d, const ZV_DCBX_CFG_PARAMS &c) {
#define WORD(f) d->f = c.f;
#define ARRAY(f) memcpy(d->f, c.f, sizeof d->f);
  ZV_DCBX_ADMIN_WORDS(WORD) ZV_DCBX_ADMIN_ARRAYS(ARRAY)
#undef WORD
#undef ARRAY
  for (int i = 0; i < 4; ++i) {
    const ZV_DCBX_ADMIN_PRIORITY_APP_TABLE &a = c.admin_priority_app[i];
    // The initialiser is positional and relies on the driver's entry declaring its members in this
    // order.
    d->admin_priority_app_table[i] = {a.valid, a.priority, a.traffic_type, a.app_id};
  }
}

// The 864xx record (private request 10, or the native channel's buffer) onto the library's.
ZV_STATUS map864xx(ZV_DCBX_PARAMS *r, const vrn2x_dcbx_params_get &d) {
  // Checked before the first write, so a refused version leaves the mapped fields as the caller
  // had them.
  if (!versionOk(r->version)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetDcbxParams() unsupported version\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  r->cfg.dcb_enable = d.dcb_state;
  r->cfg.admin_dcbx_enable = d.dcbx_enabled;
  // Fills the settings that lie in the nested driver form; the two enable words above sit outside
  // it and are copied by hand.
  configFromDriver(&r->cfg, d.config_dcbx_params);
  r->local_tc_supported = d.local_tc_supported;
  r->local_pfc_caps = d.local_pfc_caps;
  r->remote_tc_supported = d.remote_tc_supported;
  r->remote_pfc_cap = d.remote_pfc_cap;
  r->remote_ets_willing = d.remote_ets_willing;
  r->remote_ets_reco_valid = d.remote_ets_reco_valid;
  r->remote_pfc_willing = d.remote_pfc_willing;
  r->remote_app_priority_willing = d.remote_app_priority_willing;
  memcpy(r->remote_configuration_bw_percentage, d.remote_configuration_bw_percentage, sizeof d.remote_configuration_bw_percentage);
  memcpy(r->remote_configuration_ets_pg, d.remote_configuration_ets_pg, sizeof d.remote_configuration_ets_pg);
  memcpy(r->remote_recommendation_bw_percentage, d.remote_recommendation_bw_percentage,
         sizeof d.remote_recommendation_bw_percentage);
  memcpy(r->remote_recommendation_ets_pg, d.remote_recommendation_ets_pg, sizeof d.remote_recommendation_ets_pg);
  r->remote_pfc_bitmap = d.remote_pfc_bitmap;
  // The remote and local tables have 16 entries each, against four in the administrative one.
  for (int i = 0; i < 16; ++i) mapApp(&r->remote_priority_app[i], d.remote_priority_app_table[i]);
  r->local_ets_enable = d.local_ets_enable;
  r->local_pfc_enable = d.local_pfc_enable;
  memcpy(r->local_configuration_bw_percentage, d.local_configuration_bw_percentage, sizeof d.local_configuration_bw_percentage);
  memcpy(r->local_configuration_ets_pg, d.local_configuration_ets_pg, sizeof d.local_configuration_ets_pg);
  r->local_pfc_bitmap = d.local_pfc_bitmap;
  for (int i = 0; i < 16; ++i) mapApp(&r->local_priority_app[i], d.local_priority_app_table[i]);
  r->pfc_mismatch = d.pfc_mismatch;
  r->priority_app_mismatch = d.priority_app_mismatch;
  // These fields are written from version 2 on; a version 1 caller's record is not touched beyond
  // the fields above.
  if (r->version >= 2) {
    r->dcb_current_oper_state_bitmap = d.dcb_current_state;
    r->dcbx_frames_sent = d.dcbx_frames_sent;
    r->dcbx_frames_received = d.dcbx_frames_received;
    // The driver's words: the upper half first.
    r->pfc_frames_sent = (U64)d.pfc_frames_sent[0] << 32 | d.pfc_frames_sent[1];
    r->pfc_frames_received = (U64)d.pfc_frames_received[0] << 32 | d.pfc_frames_received[1];
  }
  // Set last, on success only; it replaces the DCBX_NONE that GetDcbxParams stored at the start.
  if (r->version == 4) r->dcb_retrieve_method = DCBX_IOCTL;
  return ZVMAPI_OK;
}

// Fills a smaller part of the record than map864xx. The local fields, the frame counters and the
// remote application entries from index 8 on keep the values the caller had there.
ZV_STATUS map867xx(ZV_DCBX_PARAMS *r, const bcore_dcbx_set &b) {
  if (!versionOk(r->version)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetDcbxParams() unsupported version\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  r->cfg.dcb_enable = b.enabled;
  r->cfg.overwrite_settings = b.override_flags;
  r->cfg.admin_dcbx_version = b.ver_num;
  r->remote_tc_supported = 0;
  r->remote_pfc_cap = 0;
  r->remote_ets_willing = b.ets_willing;
  r->remote_pfc_willing = b.pfc_willing;
  r->remote_app_priority_willing = b.app_willing;
  // Cleared first because the loop only ever sets bits.
  r->remote_pfc_bitmap = 0;
  // One index serves the bandwidth table, the priority table, the PFC flags and the first eight of
  // the 32 application entries.
  for (int i = 0; i < 8; ++i) {
    r->remote_configuration_bw_percentage[i] = b.ets_tc_bw_tbl[i];
    r->remote_configuration_ets_pg[i] = b.ets_pri_tc_tbl[i];
    // Turns one byte per priority into one bit per priority: flags of 1 at indexes 3 and 4 give
    // 0x18.
    if (b.pfc_prio[i] == 1) r->remote_pfc_bitmap |= 1u << i;
    ZV_DCBX_ADMIN_PRIORITY_APP_TABLE &a = r->remote_priority_app[i];
    a.valid = b.app_entry[i].enabled;
    a.priority = b.app_entry[i].prio;
    a.traffic_type = b.app_entry[i].proto_type;
    a.app_id = b.app_entry[i].proto_id;
  }
  if (r->version == 4) r->dcb_retrieve_method = DCBX_IOCTL;
  return ZVMAPI_OK;
}

// Asks the driver for its buffer size, reads that many bytes and maps the leading part. Each
// failure returns a status before the record is written.
ZV_STATUS dcbx867xx(ADAPTER_INFO *p, ZV_DCBX_PARAMS *r) {
  U32 size = 0;
  ZV_STATUS st = zv_native_get_dcbx_buffer_size(svc(p), &size);
  if (st != ZVMAPI_OK) return st;
  // A size no DCBX buffer has would map past the buffer or reserve what the channel cannot fill.
  if (size < sizeof(bcore_dcbx_set) || size > kDcbxChannelMax) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetDcbxParams() %s: DCBX buffer size %lu refused\r\n", svc(p), (unsigned long)size);
    return ZVMAPI_ST_IOCTL_FAILED;
  }
  // Zeroed, so bytes the channel does not fill read as zero. The size check above guarantees at
  // least the 644 bytes copied out below.
  U8 *buf = static_cast<U8 *>(calloc(1, size));
  if (!buf) return ZVMAPI_ST_NO_MEMORY;
  U32 got = 0;
  st = zv_native_get_dcbx_buffer_data(svc(p), 0, size, buf, &got);
  LogMsg(ZVMAPI_LOG_INFO, "zv_native_get_dcbx_buffer_data returns %d size returned is %d\n", (int)st, (int)got);
  if (st == ZVMAPI_OK) {
    bcore_dcbx_set b;
    // Copies the leading bytes into a typed local instead of casting the raw buffer; whatever a
    // larger buffer holds after them is ignored.
    memcpy(&b, buf, sizeof b);
    st = map867xx(r, b);
  }
  // Reached after success and after a failed read alike, so the buffer is released on both paths.
  free(buf);
  return st;
}

}  // namespace

extern "C" {

// Asks the driver first and checks the version afterwards, so a failed request is reported even
// for an unsupported version. Only version 2 is accepted, and nothing is written to the record
// before that check.
ZV_STATUS GetLldpParams(ADAPTER_INFO *p, ZV_LLDP_PARAMS *r) {
  orbn_vmware_ioctl_req req;
  memset(&req, 0, sizeof req);
  if (ESXi_Ioctl(svc(p), ORBN_VMWARE_CIM_CMD_GET_LLDP_PARAM, &req) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetLldpParams ioctl() %s ORBN_VMWARE_CIM_CMD_GET_LLDP_PARAM failed! %d ", svc(p), errno);
    return ZVMAPI_ST_IOCTL_FAILED;
  }
  if (r->version != 2) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetLldpParams() unsupported version\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  const vrn2x_lldp_params_get &l = req.cmd_req.lldp_params_read_req;
  // Cleared first so that settings without a counterpart below read as zero and not as old caller
  // data.
  memset(&r->cfg, 0, sizeof r->cfg);
  r->cfg.overwrite_settings = l.config_lldp_params.overwrite_settings;
  r->cfg.msg_tx_hold = l.config_lldp_params.msg_tx_hold;
  r->cfg.msg_fast_tx = l.config_lldp_params.msg_fast_tx;
  r->cfg.tx_credit_max = l.config_lldp_params.tx_credit_max;
  r->cfg.msg_tx_interval = l.config_lldp_params.msg_tx_interval;
  r->cfg.tx_fast = l.config_lldp_params.tx_fast;
  r->admin_status = l.admin_status;
  // Cleared before the copy, because the driver's length governs it and bytes past that length
  // would otherwise keep old contents.
  memset(r->remote_chassis_id, 0, sizeof r->remote_chassis_id);
  memset(r->remote_port_id, 0, sizeof r->remote_port_id);
  memcpy(r->remote_chassis_id, l.remote_chassis_id, sizeof l.remote_chassis_id);
  memcpy(r->remote_port_id, l.remote_port_id, sizeof l.remote_port_id);
  memcpy(r->local_chassis_id, l.local_chassis_id, sizeof l.local_chassis_id);
  memcpy(r->local_port_id, l.local_port_id, sizeof l.local_port_id);
  return ZVMAPI_OK;
}

// Picks one of three routes by adapter type and native interface: the 867xx buffer, the 864xx
// record over the native channel, or the same record through the private ioctl. The last two both
// end in map864xx.
ZV_STATUS GetDcbxParams(ADAPTER_INFO *p, ZV_DCBX_PARAMS *r) {
  // Stored before anything can fail, so an error leaves DCBX_NONE behind. Records below version 4
  // are not written to here.
  if (r->version >= 4) r->dcb_retrieve_method = DCBX_NONE;
  if (p->adapter.nic_type == ZV_NIC_867XX && p->native_interface == ZV_NATIVE_B4) return dcbx867xx(p, r);
  if (p->adapter.nic_type == ZV_NIC_86531 && p->native_interface == ZV_NATIVE_B3) {
    vrn2x_dcbx_params_get d;
    // Zeroed so that a shorter answer leaves zeros in the rest of the record, not stack contents.
    memset(&d, 0, sizeof d);
    U32 got = 0;
    ZV_STATUS st = zv_native_get_dcbx_buffer_data(svc(p), 0, sizeof d, &d, &got);
    if (st != ZVMAPI_OK) return st;
    return map864xx(r, d);
  }
  orbn_vmware_ioctl_req req;
  memset(&req, 0, sizeof req);
  if (ESXi_Ioctl(svc(p), ORBN_VMWARE_CIM_CMD_GET_DCBX_PARAM, &req) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetDCBXParams ioctl() %s ORBN_VMWARE_CIM_CMD_GET_DCBX_PARAM failed! %d ", svc(p), errno);
    return ZVMAPI_ST_IOCTL_FAILED;
  }
  return map864xx(r, req.cmd_req.dcbx_params_read_req);
}

// Runs a full read into a scratch record so that the caller's other fields stay as they were. What
// comes back is the status and, for version 4, the retrieve method.
ZV_STATUS GetDcbxCfgParams(ADAPTER_INFO *p, ZV_DCBX_PARAMS *r) {
  ZV_DCBX_PARAMS *scratch = static_cast<ZV_DCBX_PARAMS *>(calloc(1, sizeof(ZV_DCBX_PARAMS)));
  if (!scratch) return ZVMAPI_ST_NO_MEMORY;
  // The scratch record starts zeroed, and version 0 would be refused by the mapping functions, so
  // the caller's version has to be carried over.
  scratch->version = r->version;
  ZV_STATUS st = GetDcbxParams(p, scratch);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetDcbxCfgParams(): GetDcbxParams() error: %d\r\n", (int)st);
  } else if (r->version == 4) {
    r->dcb_retrieve_method = scratch->dcb_retrieve_method;
  } else if (!versionOk(r->version)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetDcbxCfgParams() unsupported version\r\n");
    st = ZVMAPI_UNSUPPORTED_VERSION;
  }
  free(scratch);
  return st;
}

// Stores the settings in the persistent file and sends nothing to the driver; CommitDcbxCfgParams
// does the sending and stores nothing.
ZV_STATUS SetDcbxCfgParams(ADAPTER_INFO *p, const ZV_DCBX_PARAMS *r) {
  if (!versionOk(r->version)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SetDcbxCfgParams() unsupported version\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  // Works on a copy because the caller's record is const and the store function is given a pointer
  // to the settings.
  ZV_DCBX_CFG_PARAMS cfg = r->cfg;
  // A setting that was not stored is not reported as stored.
  return SetDcbxCfgInfoToPersistentFile(p, &cfg) == 0 ? ZVMAPI_OK : 1u;
}

ZV_STATUS CommitDcbxCfgParams(ADAPTER_INFO *p, const ZV_DCBX_PARAMS *r) {
  if (!versionOk(r->version)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "CommitDcbxCfgParams() unsupported version\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  orbn_vmware_ioctl_req req;
  // Cleared so that request fields not set below reach the driver as zero.
  memset(&req, 0, sizeof req);
  vrn2x_dcbx_params_set &s = req.cmd_req.dcbx_params_write_req;
  // A fixed number in the request, independent of the version of the caller's record.
  s.ver_num = 3;
  s.dcb_state = r->cfg.dcb_enable;
  s.dcbx_enabled = r->cfg.admin_dcbx_enable;
  configToDriver(&s.config_dcbx_params, r->cfg);
  // On failure errno is only logged; the caller gets the general ioctl status.
  if (ESXi_Ioctl(svc(p), ORBN_VMWARE_CIM_CMD_SET_DCBX_PARAM, &req) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "CommitDCBXParams ioctl() %s ORBN_VMWARE_CIM_CMD_SET_DCBX_PARAM failed! %d ", svc(p), errno);
    return ZVMAPI_ST_IOCTL_FAILED;
  }
  return ZVMAPI_OK;
}

}  // extern "C"
