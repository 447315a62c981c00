// Least form of the 867xx family operations behind the boot, configuration, partitioning,
// firmware-information, transceiver and NVM option fronts: recorded, answering 200 unless a
// test sets otherwise. The secure NVM routines are the real ones: they reach the management
// firmware through the driver channel.
#include "stub_record.h"
#include "zv_native.h"
#include "zvmapi_family_fronts.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

// Mailbox codes of the management firmware's put-file requests.
constexpr U32 kPutFileBegin = 0x10000;
constexpr U32 kPutFileData = 0x20000;
constexpr U32 kPhyFirmwareData = 0x2A0000;

}  // namespace

extern "C" {

ZV_STATUS Get867XXFwInfo(ADAPTER_INFO *p, ZV_FW_INFO_867XX *) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS Get867XXIscsiCfg(ADAPTER_INFO *p, U8 *, U32 *) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS Set867XXIscsiCfg(ADAPTER_INFO *p, U8 *, U32) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS Get867XXFcoeCfg(ADAPTER_INFO *p, U8 *, U32 *) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS Set867XXFcoeCfg(ADAPTER_INFO *p, U8 *, U32) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS Get867XXWbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS Set867XXWbaCfg(ADAPTER_INFO *p, const ZV_WBA_PARAMS *) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS Get867XXKitePWbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS SetKitePWbaCfg(ADAPTER_INFO *p, const ZV_WBA_PARAMS *) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS GetKitePDcbNvramCfg(ADAPTER_INFO *p, ZV_DCB_NVRAM_CFG *) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS SetKitePDcbNvramCfg(ADAPTER_INFO *p, ZV_DCB_NVRAM_CFG *) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS GetSRIOVforSF867XX(ADAPTER_INFO *p, U32 *, U32 *) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS GetSRIOVforSFKiteP(ADAPTER_INFO *p, U32 *, U32 *) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS Set867XXSRIOVforSF(ADAPTER_INFO *p, U32, U32) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS SetKitePSRIOVforSF(ADAPTER_INFO *p, U32, U32) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS Get867XXNicPartCfg(ADAPTER_INFO *p, ZV_867XX_NIC_PART_CFG *) {
  ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE);
}
ZV_STATUS Set867XXNicPartCfg(ADAPTER_INFO *p, ZV_867XX_NIC_PART_CFG *) {
  ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE);
}
ZV_STATUS GetKitePNicPartCfg(ADAPTER_INFO *p, ZV_867XX_NIC_PART_CFG *) {
  ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE);
}
ZV_STATUS SetKitePNicPartCfg(ADAPTER_INFO *p, ZV_867XX_NIC_PART_CFG *) {
  ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE);
}
ZV_STATUS zv_kitep_get_nvm_cfg_list(ADAPTER_INFO *p, U32, ZV_NVM_CFG_OPTION *) {
  ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE);
}
ZV_STATUS zv_kitep_get_nvm_cfg_option_length_list(ADAPTER_INFO *p, U32, ZV_NVM_CFG_OPTION_LENGTH *) {
  ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE);
}
ZV_STATUS zv_kitep_set_nvm_cfg_list(ADAPTER_INFO *p, U32, ZV_NVM_CFG_OPTION *) {
  ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE);
}
ZV_STATUS zv_kitep_restore_nvm_cfg_default(ADAPTER_INFO *p) { ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE); }
ZV_STATUS zv_legacy_get_nvm_cfg_list(ADAPTER_INFO *p, U32, ZV_NVM_CFG_OPTION *) {
  ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE);
}
ZV_STATUS zv_legacy_get_nvm_cfg_length_list(ADAPTER_INFO *p, U32, ZV_NVM_CFG_OPTION_LENGTH *) {
  ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE);
}
ZV_STATUS zv_legacy_set_nvm_cfg_list(ADAPTER_INFO *p, U32, ZV_NVM_CFG_OPTION *) {
  ZV_RECORDED(p, ZVMAPI_FEATURE_NOT_AVAILABLE);
}

ZV_STATUS secure_nvm_upgrade_begin(const char *device, U32 command) {
  zvmapi_family_record(__func__, nullptr);
  return zv_native_secure_nvm_upgrade_begin(device, kPutFileBegin, command);
}

ZV_STATUS secure_nvm_upgrade_begin_ex(const char *device, ZV_NVM_UPG_START_EX command) {
  zvmapi_family_record(__func__, nullptr);
  if (command.version != 1) return 29;
  U32 size = 0;
  if (command.command == ZV_NVM_UPG_WBI) {
    // Whole words; a size that would wrap past 32 bits is refused.
    if (command.wbi_size > 0xFFFFFFFCu) return ZVMAPI_INVALID_PARAMETER;
    size = (command.wbi_size + 3u) & ~3u;
  }
  return zv_native_secure_nvm_upgrade_begin_ex(device, kPutFileBegin, command.command, size);
}

ZV_STATUS secure_nvm_write_data_internal(const char *device, U32 offset, const U8 *data, U32 length) {
  zvmapi_family_record(__func__, nullptr);
  return zv_native_secure_nvm_write_data(device, kPutFileData, offset, data, length);
}

ZV_STATUS secure_nvm_write_data_internal_phy(U32 offset, const U8 *image, U32 length, ADAPTER_INFO adapter) {
  zvmapi_family_record(__func__, &adapter);
  ZV_STATUS st = zv_native_secure_nvm_write_phy_data(reinterpret_cast<const char *>(adapter.service_name),
                                                     kPhyFirmwareData, offset, image, length);
  LogMsg(ZVMAPI_LOG_INFO, "secure_nvm_write_data_internal_phy() data status %u", (unsigned)st);
  return st == 0 ? 0 : 1;
}

}  // extern "C"
