// Live port data of the management library: the DCBX state and settings, the LLDP settings
// and neighbour, the DCBX frame counters, the transceiver texts and the module pages.
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "OrbnDebug.h"
#include "OrbnUtils.h"
#include "XmPhysicalPortImp.h"
#include "zv_config_fronts.h"

namespace {

// The first two are library answers that SetPhyPortDCBXConfig treats as something other than
// failure; kDoneRebootRequired is what it hands its own caller when the settings were taken but
// need a reboot.
const ZV_STATUS kRebootRequired = 201;
const ZV_STATUS kDeviceNotUp = 255;
const U32 kDoneRebootRequired = 23;
const U32 kTlvBytes = 260;  // 65 words

// Compares instead of casting, because a cast keeps only the low byte: 256 would become 0 and a
// set flag would read as clear.
U8 Flag(U32 v) { return v != 0 ? 1 : 0; }

// Narrows the library's 32-bit entries to the record's bytes, keeping the low 8 bits. Percentages
// up to 100 and small group numbers pass unchanged. Words is the way back for
// SetPhyPortDCBXConfig.
void Bytes(U8* to, const U32* from, int n) {
  for (int i = 0; i < n; ++i) to[i] = static_cast<U8>(from[i]);
}

void Words(U32* to, const U8* from, int n) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

// Each target entry is reset before the valid test, so an unused slot comes out blank and cannot
// show an application left from an earlier read. Positions are kept: entry k always comes from
// entry k.
void CopyApps(PHYSICAL_PORT_APP_PRIORITY* to, const ZV_DCBX_ADMIN_PRIORITY_APP_TABLE* from, int n) {
  for (int k = 0; k < n; ++k) {
    to[k] = PHYSICAL_PORT_APP_PRIORITY();
    if (from[k].valid == 0) continue;
    to[k].valid = 1;
    to[k].priority = from[k].priority;
    to[k].traffic_type = from[k].traffic_type;
    to[k].app_id = from[k].app_id;
  }
}

// Gates the DCBX and LLDP configuration calls. The live information calls do not use it and leave
// it to the library to answer.
bool DcbxFamily(U32 nicType) { return nicType == 5 || nicType == 6; }

// The block comes from calloc, so the deleter has to be free; the default delete would not match
// the allocation.
typedef std::unique_ptr<ZV_DCBX_PARAMS, void (*)(void*)> DcbxParams;

// The live DCBX parameters of a handle; empty (and logged with the caller's name) when the
// library cannot give them.
DcbxParams ReadDcbx(U32 handle, const char* caller) {
  DcbxParams p(static_cast<ZV_DCBX_PARAMS*>(calloc(1, sizeof(ZV_DCBX_PARAMS))), free);
  if (!p) return p;
  // The structure version must be set before the call, on a block that is otherwise zero.
  p->version = 4;
  const ZV_STATUS rc = ZVmapiGetDcbxParams(handle, p.get());
  if (rc != 0) {
    OrbnDebug::Print(4, "ZVmapiGetDcbxParams() call in XmPhysicalPortImp::%s()failed return code = %lu\r\n", caller,
                     static_cast<unsigned long>(rc));
    // Dropping the block turns a failed call into an empty pointer, so callers need one test for
    // both a lack of memory and a library error.
    p.reset();
  }
  return p;
}

// The TLV of an identifier as bytes, each word's most significant byte first.
void TlvBytes(const U32* words, U8* b) {
  // Shifts are used so that the result does not depend on the host's byte order. The word
  // 0x020704AA becomes 02 07 04 AA. The target must hold kTlvBytes bytes.
  for (U32 i = 0; i < kTlvBytes / 4; ++i)
    for (U32 k = 0; k < 4; ++k) b[4 * i + k] = static_cast<U8>(words[i] >> (24 - 8 * k));
}

// How an identifier's bytes are to be printed. ID_NONE marks subtypes without a readable form, and
// those give an empty string.
enum IdForm { ID_TEXT, ID_MAC, ID_ADDRESS, ID_NONE };

// Decodes a chassis (type 1) or port (type 2) identifier TLV whose subtypes take the given
// forms (index = subtype).
OrbnStringT<char> DecodeId(const U32* words, U32 wantType, const IdForm* forms, U32 formCount) {
  OrbnStringT<char> out;
  if (words == nullptr) return out;
  U8 b[kTlvBytes];
  TlvBytes(words, b);
  // The header is 7 bits of type and 9 bits of length, so the type is the first byte without its
  // lowest bit, and that bit is the top of the length. With 02 07 the type is 1 and the length 7:
  // one subtype byte and a 6-byte MAC address.
  if ((b[0] >> 1) != wantType) return out;
  const U32 length = (static_cast<U32>(b[0] & 1) << 8) | b[1];
  // The length counts the subtype byte: without it there is no identifier, and no more
  // bytes than the area holds can follow it.
  if (length == 0) return out;
  U32 n = length - 1;
  // Nine bits allow a length of 511, which gives n = 510, but only 257 bytes follow the two header
  // bytes and the subtype. The cap keeps the text copy inside the array.
  if (n > kTlvBytes - 3) n = kTlvBytes - 3;
  const U32 subtype = b[2];
  // The subtype comes from the neighbour, so a value beyond the table is treated as ID_NONE
  // instead of indexing past its end.
  const IdForm form = subtype < formCount ? forms[subtype] : ID_NONE;
  switch (form) {
    case ID_TEXT:
      out.assign(reinterpret_cast<const char*>(b + 3), n);
      break;
    case ID_MAC:
      out.Format("%02X-%02X-%02X-%02X-%02X-%02X", b[3], b[4], b[5], b[6], b[7], b[8]);
      break;
    case ID_ADDRESS:
      // Byte 3 holds the address family and the address starts at byte 4. An IPv4 identifier is
      // therefore 1 + 4 = 5 bytes long; every other length is formatted as IPv6.
      if (n == 5)
        out.Format("%d.%d.%d.%d", b[4], b[5], b[6], b[7]);
      else
        IPv6NumToStr(b + 4, out);
      break;
    case ID_NONE:
      break;
  }
  return out;
}

}  // namespace

// The table is indexed by subtype, so its order is part of the decoding: for a chassis, 4 is a MAC
// address and 5 a network address. A null pointer or a TLV of another type gives an empty string.
OrbnStringT<char> GetRemoteChassisID(const U32* words) {
  static const IdForm forms[] = {ID_NONE, ID_TEXT, ID_TEXT, ID_TEXT, ID_MAC, ID_ADDRESS, ID_TEXT, ID_TEXT};
  return DecodeId(words, 1, forms, sizeof forms / sizeof forms[0]);
}

// Port subtypes are numbered differently from chassis ones: here 3 is the MAC address and 4 the
// network address, so the two tables cannot be shared.
OrbnStringT<char> GetRemotePortID(const U32* words) {
  static const IdForm forms[] = {ID_NONE, ID_TEXT, ID_TEXT, ID_MAC, ID_ADDRESS, ID_TEXT, ID_TEXT, ID_TEXT};
  return DecodeId(words, 2, forms, sizeof forms / sizeof forms[0]);
}

// Reports what the first handle says now; nothing is cached. valid is cleared on entry and set as
// the last step, so after a failure the other fields may still hold older values and must not be
// read.
U32 XmPhysicalPortImp::GetPhyPortDCBXInfo(PHYSICAL_PORT_DCBX_INFO& info) {
  info.valid = 0;
  if (mHandles.empty()) return ZVDM_FAILED;
  const DcbxParams p = ReadDcbx(mHandles[0], "GetPhyPortDCBXInfo");
  if (!p) return ZVDM_FAILED;
  info.local_tc_supported = p->local_tc_supported;
  info.local_pfc_caps = p->local_pfc_caps;
  info.remote_tc_supported = p->remote_tc_supported;
  info.remote_pfc_cap = p->remote_pfc_cap;
  info.remote_ets_willing = Flag(p->remote_ets_willing);
  info.remote_ets_reco_valid = Flag(p->remote_ets_reco_valid);
  info.remote_pfc_willing = Flag(p->remote_pfc_willing);
  info.remote_app_priority_willing = Flag(p->remote_app_priority_willing);
  Bytes(info.remote_configuration_bw_percentage, p->remote_configuration_bw_percentage, 8);
  Bytes(info.remote_configuration_ets_pg, p->remote_configuration_ets_pg, 8);
  Bytes(info.remote_recommendation_bw_percentage, p->remote_recommendation_bw_percentage, 8);
  Bytes(info.remote_recommendation_ets_pg, p->remote_recommendation_ets_pg, 8);
  info.remote_pfc_bitmap = p->remote_pfc_bitmap;
  info.local_ets_enable = Flag(p->local_ets_enable);
  info.local_pfc_enable = Flag(p->local_pfc_enable);
  Bytes(info.local_configuration_bw_percentage, p->local_configuration_bw_percentage, 8);
  Bytes(info.local_configuration_ets_pg, p->local_configuration_ets_pg, 8);
  info.local_pfc_bitmap = p->local_pfc_bitmap;
  info.pfc_mismatch = Flag(p->pfc_mismatch);
  info.priority_app_mismatch = Flag(p->priority_app_mismatch);
  CopyApps(info.remote_priority_app, p->remote_priority_app, 16);
  CopyApps(info.local_priority_app, p->local_priority_app, 16);
  info.valid = 1;
  return ZVDM_SUCCESS;
}

// Makes its own library call, so these counters and a GetPhyPortDCBXInfo result are taken at
// different moments.
U32 XmPhysicalPortImp::GetPhyPortStatsInfo(PHYSICAL_PORT_STATS_R_INFO& stats) {
  stats.valid = 0;
  if (mHandles.empty()) return ZVDM_FAILED;
  const DcbxParams p = ReadDcbx(mHandles[0], "GetPhyPortStatsInfo");
  if (!p) return ZVDM_FAILED;
  stats.dcbx_frames_sent = p->dcbx_frames_sent;
  stats.dcbx_frames_received = p->dcbx_frames_received;
  stats.pfc_frames_sent = p->pfc_frames_sent;
  stats.pfc_frames_received = p->pfc_frames_received;
  stats.valid = 1;
  return ZVDM_SUCCESS;
}

// Without a handle, or on a family without DCBX, it returns before touching cfg, so the return
// code has to be checked before cfg.valid is believed.
U32 XmPhysicalPortImp::GetPhyPortCurrentDCBXConfig(PHYSICAL_PORT_DCBX_CFG_PARAMS& cfg) {
  if (mHandles.empty()) return ZVDM_FAILED;
  if (!DcbxFamily(mNicType)) return ZVDM_NOT_SUPPORTED;
  cfg.valid = 0;
  const DcbxParams p = ReadDcbx(mHandles[0], "GetPhyPortCurrentDCBXConfig");
  if (!p) return ZVDM_FAILED;
  const ZV_DCBX_CFG_PARAMS& c = p->cfg;
  cfg.overwrite_settings = Flag(c.overwrite_settings);
  cfg.dcb_enable = Flag(c.dcb_enable);
  cfg.admin_dcbx_enable = Flag(c.admin_dcbx_enable);
  cfg.admin_dcbx_version = c.admin_dcbx_version;
  cfg.admin_ets_enable = Flag(c.admin_ets_enable);
  cfg.admin_ets_configuration_tx_enable = Flag(c.admin_ets_configuration_tx_enable);
  cfg.admin_ets_recommendation_tx_enable = Flag(c.admin_ets_recommendation_tx_enable);
  cfg.admin_ets_willing = Flag(c.admin_ets_willing);
  cfg.admin_ets_reco_valid = Flag(c.admin_ets_reco_valid);
  cfg.admin_pfc_enable = Flag(c.admin_pfc_enable);
  cfg.admin_pfc_tx_enable = Flag(c.admin_pfc_tx_enable);
  cfg.admin_pfc_willing = Flag(c.admin_pfc_willing);
  cfg.admin_pfc_bitmap = c.admin_pfc_bitmap;
  cfg.admin_tc_supported_tx_enable = Flag(c.admin_tc_supported_tx_enable);
  cfg.admin_application_priority_tx_enable = Flag(c.admin_application_priority_tx_enable);
  cfg.admin_app_priority_willing = Flag(c.admin_app_priority_willing);
  Bytes(cfg.admin_configuration_bw_percentage, c.admin_configuration_bw_percentage, 8);
  Bytes(cfg.admin_configuration_ets_pg, c.admin_configuration_ets_pg, 8);
  Bytes(cfg.admin_recommendation_bw_percentage, c.admin_recommendation_bw_percentage, 8);
  Bytes(cfg.admin_recommendation_ets_pg, c.admin_recommendation_ets_pg, 8);
  cfg.admin_default_priority = c.admin_default_priority;
  CopyApps(cfg.admin_priority_app, c.admin_priority_app, 4);
  // The operating state sits beside the library's cfg part, not in it, and is live state:
  // SetPhyPortDCBXConfig does not send it back.
  cfg.dcb_current_oper_state_bitmap = p->dcb_current_oper_state_bitmap;
  cfg.valid = 1;
  return ZVDM_SUCCESS;
}

U32 XmPhysicalPortImp::GetPhyPortDCBXConfig(PHYSICAL_PORT_DCBX_CFG_PARAMS&) {
  if (mHandles.empty()) return ZVDM_FAILED;
  return DcbxFamily(mNicType) ? ZVDM_NOT_IMPLEMENTED : ZVDM_NOT_SUPPORTED;
}

// Works in two passes: the settings are first given to every handle, then committed through the
// first handle whose device is up. The result is success, done but reboot required, or failed.
U32 XmPhysicalPortImp::SetPhyPortDCBXConfig(const PHYSICAL_PORT_DCBX_CFG_PARAMS& cfg, bool) {
  if (mHandles.empty()) return ZVDM_FAILED;
  if (!DcbxFamily(mNicType)) return ZVDM_NOT_SUPPORTED;
  // The block starts as zeros and the current settings are not read in, so a caller who wants to
  // change one field should start from a complete record.
  ZV_DCBX_PARAMS* p = static_cast<ZV_DCBX_PARAMS*>(calloc(1, sizeof(ZV_DCBX_PARAMS)));
  if (p == nullptr) return ZVDM_FAILED;
  p->version = 4;
  ZV_DCBX_CFG_PARAMS& c = p->cfg;
  c.overwrite_settings = cfg.overwrite_settings;
  c.dcb_enable = cfg.dcb_enable;
  c.admin_dcbx_enable = 2;  // always sent as 2, whatever the record holds
  c.admin_dcbx_version = cfg.admin_dcbx_version;
  c.admin_ets_enable = cfg.admin_ets_enable;
  c.admin_ets_configuration_tx_enable = cfg.admin_ets_configuration_tx_enable;
  c.admin_ets_recommendation_tx_enable = cfg.admin_ets_recommendation_tx_enable;
  c.admin_ets_willing = cfg.admin_ets_willing;
  c.admin_ets_reco_valid = cfg.admin_ets_reco_valid;
  c.admin_pfc_enable = cfg.admin_pfc_enable;
  c.admin_pfc_tx_enable = cfg.admin_pfc_tx_enable;
  c.admin_pfc_willing = cfg.admin_pfc_willing;
  c.admin_pfc_bitmap = cfg.admin_pfc_bitmap;
  c.admin_tc_supported_tx_enable = cfg.admin_tc_supported_tx_enable;
  c.admin_application_priority_tx_enable = cfg.admin_application_priority_tx_enable;
  c.admin_app_priority_willing = cfg.admin_app_priority_willing;
  Words(c.admin_configuration_bw_percentage, cfg.admin_configuration_bw_percentage, 8);
  Words(c.admin_configuration_ets_pg, cfg.admin_configuration_ets_pg, 8);
  Words(c.admin_recommendation_bw_percentage, cfg.admin_recommendation_bw_percentage, 8);
  Words(c.admin_recommendation_ets_pg, cfg.admin_recommendation_ets_pg, 8);
  c.admin_default_priority = cfg.admin_default_priority;
  // Unlike CopyApps on the read side, this copies all four slots in full, including those whose
  // valid is 0.
  for (int k = 0; k < 4; ++k) {
    c.admin_priority_app[k].valid = cfg.admin_priority_app[k].valid;
    c.admin_priority_app[k].priority = cfg.admin_priority_app[k].priority;
    c.admin_priority_app[k].traffic_type = cfg.admin_priority_app[k].traffic_type;
    c.admin_priority_app[k].app_id = cfg.admin_priority_app[k].app_id;
  }
  bool reboot = false;
  U32 result = ZVDM_SUCCESS;
  bool decided = false;
  // A reboot answer is remembered and the loop goes on, since the remaining handles still need the
  // settings. Any other error stops it and, through decided, skips the commit pass as well;
  // handles already served keep what they were given.
  for (size_t i = 0; i < mHandles.size() && !decided; ++i) {
    const ZV_STATUS rc = ZVmapiSetDcbxCfgParams(mHandles[i], p);
    if (rc == kRebootRequired) {
      reboot = true;
    } else if (rc != 0) {
      OrbnDebug::Print(8, "XmPhysicalPortImp::SetPhyPortDCBXConfig() ZVmapiSetDcbxCfgParams[%d] failed %lu\r\n",
                       static_cast<int>(i), static_cast<unsigned long>(rc));
      result = ZVDM_FAILED;
      decided = true;
    }
  }
  for (size_t i = 0; i < mHandles.size() && !decided; ++i) {
    const ZV_STATUS rc = ZVmapiCommitDcbxCfgParams(mHandles[i], p);
    // A handle whose device is not up cannot commit, so the next one is tried. Any other answer is
    // final, which means that at most one handle commits.
    if (rc == kDeviceNotUp) continue;
    decided = true;
    if (rc == 0) {
      // A clean commit does not cancel a reboot that a handle asked for in the first pass: answers
      // 201 and then 0 give 23.
      result = reboot ? kDoneRebootRequired : ZVDM_SUCCESS;
    } else if (rc == kRebootRequired) {
      result = kDoneRebootRequired;
    } else {
      OrbnDebug::Print(8, "XmPhysicalPortImp::SetPhyPortDCBXConfig() ZVmapiCommitDcbxCfgParams[%d] failed %lu\r\n",
                       static_cast<int>(i), static_cast<unsigned long>(rc));
      result = ZVDM_FAILED;
    }
  }
  // Reached undecided when every handle answered that its device is not up. The first pass
  // succeeded, so this counts as done, with the reboot notice if one was raised.
  if (!decided) result = reboot ? kDoneRebootRequired : ZVDM_SUCCESS;
  free(p);
  return result;
}

// Reads the LLDP timing settings of the first handle. As in the DCBX counterpart, the first two
// refusals leave cfg as it was, valid included.
U32 XmPhysicalPortImp::GetPhyPortCurrentLLDPConfig(PHYSICAL_PORT_LLDP_CFG_PARAMS& cfg) {
  if (mHandles.empty()) return ZVDM_FAILED;
  if (!DcbxFamily(mNicType)) return ZVDM_NOT_SUPPORTED;
  cfg.valid = 0;
  ZV_LLDP_PARAMS p;
  memset(&p, 0, sizeof p);
  p.version = 2;
  const ZV_STATUS rc = ZVmapiGetLldpParams(mHandles[0], &p);
  if (rc != 0) {
    OrbnDebug::Print(4,
                     "ZVmapiGetLldpParams() call in XmPhysicalPortImp::GetPhyPortCurrentLLDPConfig()failed return code = "
                     "%lu\r\n",
                     static_cast<unsigned long>(rc));
    return ZVDM_FAILED;
  }
  cfg.overwrite_settings = Flag(p.cfg.overwrite_settings);
  cfg.msg_tx_interval = p.cfg.msg_tx_interval;
  cfg.msg_tx_hold = p.cfg.msg_tx_hold;
  cfg.msg_fast_tx = p.cfg.msg_fast_tx;
  cfg.tx_credit_max = p.cfg.tx_credit_max;
  cfg.tx_fast = p.cfg.tx_fast;
  cfg.valid = 1;
  return ZVDM_SUCCESS;
}

// Separates the two refusals: a family that has the feature answers not implemented, any other not
// supported. cfg is not written in either case.
U32 XmPhysicalPortImp::GetPhyPortLLDPConfig(PHYSICAL_PORT_LLDP_CFG_PARAMS&) {
  if (mHandles.empty()) return ZVDM_FAILED;
  return DcbxFamily(mNicType) ? ZVDM_NOT_IMPLEMENTED : ZVDM_NOT_SUPPORTED;
}

U32 XmPhysicalPortImp::SetPhyPortLLDPConfig(const PHYSICAL_PORT_LLDP_CFG_PARAMS&, bool) {
  if (mHandles.empty()) return ZVDM_FAILED;
  return DcbxFamily(mNicType) ? ZVDM_NOT_IMPLEMENTED : ZVDM_NOT_SUPPORTED;
}

// Has no family test, so a port outside the DCBX families still gets the library's own answer.
// valid is 1 only once both identifiers have been decoded.
U32 XmPhysicalPortImp::GetPhyPortLLDPInfo(PHYSICAL_PORT_LLDP_INFO& info) {
  info.valid = 0;
  if (mHandles.empty()) return ZVDM_FAILED;
  ZV_LLDP_PARAMS p;
  memset(&p, 0, sizeof p);
  p.version = 2;
  OrbnDebug::Print(1, "XmPhysicalPortImp::GetPhyPortLLDPInfo() calling ZVmapiGetLldpParams()\r\n");
  const ZV_STATUS rc = ZVmapiGetLldpParams(mHandles[0], &p);
  if (rc != 0) {
    OrbnDebug::Print(4, "ZVmapiGetLldpParams() call in XmPhysicalPortImp::GetPhyPortLLDPInfo()failed return code = %lu\r\n",
                     static_cast<unsigned long>(rc));
    return ZVDM_FAILED;
  }
  OrbnDebug::Print(1, "XmPhysicalPortImp::GetPhyPortLLDPInfo() ZVmapiGetLldpParams() succeeded\r\n");
  info.admin_status = p.admin_status;
  // An identifier that cannot be decoded comes back as an empty string and does not fail the call,
  // so a valid record may still lack a chassis or port id.
  info.remote_chassis_id = GetRemoteChassisID(p.remote_chassis_id);
  info.remote_port_id = GetRemotePortID(p.remote_port_id);
  info.valid = 1;
  return ZVDM_SUCCESS;
}

// Serves the copy held in mTransceiverInfo without asking the library, so the answer is as old as
// that member. While it is not valid, info is left untouched.
U32 XmPhysicalPortImp::GetPhyPortTransceiverInfo(PHYSICAL_PORT_TRANSCEIVER_INFO& info) {
  if (mTransceiverInfo.valid == 0) return ZVDM_FAILED;
  info = mTransceiverInfo;
  return ZVDM_SUCCESS;
}

U32 XmPhysicalPortImp::GetPhyPortDMIData(PHYSICAL_PORT_DMI_DATA& data) {
  // Only an 867xx port, nic_type 6, gets past this point. The type is taken from the first adapter
  // record, so an empty list has to be ruled out before it is indexed.
  if (mHandles.empty() || mAdapterInfos.empty() || mAdapterInfos[0].adap_info.nic_type != 6) return ZVDM_FAILED;
  data = PHYSICAL_PORT_DMI_DATA();
  ZV_DMIDATA* d = static_cast<ZV_DMIDATA*>(calloc(1, sizeof(ZV_DMIDATA)));
  if (d == nullptr) return ZVDM_FAILED;
  d->version = 2;
  const ZV_STATUS rc = ZVmapiGetDecodedSFPData(mHandles[0], d);
  if (rc != 0) {
    // Marks the port's stored copy as having no data, so pages from an earlier successful read do
    // not pass for current ones. The caller's record was already reset above.
    m_info.dmi_data.version = 0;
    OrbnDebug::Print(4,
                     "ZVmapiGetDecodedSFPData() call in XmPhysicalPortImp::GetPhyPortDMIData()failed return code = %lu\r\n",
                     static_cast<unsigned long>(rc));
    free(d);
    return ZVDM_FAILED;
  }
  data.version = d->version;
  // The sizes are those of the caller's record, so the library's arrays must be at least as large.
  memcpy(data.dataA0, d->dataA0, sizeof data.dataA0);
  memcpy(data.dataA2, d->dataA2, sizeof data.dataA2);
  data.sfp = d->sfp;
  // A successful read also refreshes the port's stored copy, so m_info and the caller hold the
  // same pages.
  m_info.dmi_data = data;
  free(d);
  return ZVDM_SUCCESS;
}
