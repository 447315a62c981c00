// The 7412 boot-agent settings: the port's feature configuration in NVRAM, written back with
// the feature block's check word in the same write.
#include <string.h>

#include "nvm7412_layout.h"
#include "zv_7412.h"
#include "zv_nvram_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

using namespace zv7412;

namespace {

constexpr U32 kWolEnable = 1u << 24, kWbaEnable = 1u << 25;
constexpr U32 kProtMask = 0x3, kProtNone = 1u << 22;
constexpr U32 kSpeedShift = 2, kSpeedMask = 0xFu << 2;
constexpr U32 kBanner = 1u << 6, kHotKey = 1u << 7;
constexpr U32 kTimeoutShift = 16, kBootstrapShift = 20, kRetryShift = 23;
constexpr U32 kVlanEnable = 1u << 16;

port_feature_config_7412_t &portBlock(nvm_image_7412_t &img, U32 port) {
  return port ? img.feature_info.port_feature_config2 : img.feature_info.port_feature_config;
}

ZV_STATUS readChecked(ADAPTER_INFO *p, nvm_image_7412_t *img, U32 version) {
  ZV_STATUS st = Obc7412RdTestNVRAM(p, reinterpret_cast<U8 *>(img));
  if (st != ZVMAPI_OK) return st;
  return version >= 1 && version <= 3 ? ZVMAPI_OK : ZVMAPI_UNSUPPORTED_VERSION;
}

}  // namespace

extern "C" {

ZV_STATUS Get7412WbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *w) {
  nvm_image_7412_t img;
  ZV_STATUS st = readChecked(p, &img, w->version);
  if (st != ZVMAPI_OK) return st;
  const port_feature_config_7412_t &f = portBlock(img, port_of(p));
  const U32 config = be(f.config), wba = be(f.wba_config), vlan = be(f.wba_vlan_cfg);
  w->wba_enable = (config & kWbaEnable) ? 1 : 0;
  w->wol_enable = (config & kWolEnable) ? 1 : 0;
  w->boot_prot = (wba & kProtNone) ? 0 : (wba & kProtMask) + 1;
  w->bootstrap = (wba >> kBootstrapShift) & 3;
  w->banner_enable = (wba & kBanner) ? 1 : 0;
  w->banner_timeout = (wba >> kTimeoutShift) & 15;
  w->hot_key = (wba & kHotKey) ? 1 : 0;
  const U32 speed = (wba & kSpeedMask) >> kSpeedShift;
  w->link_speed = speed >= 1 && speed <= 6 ? speed : 0;
  w->retry = (wba >> kRetryShift) & 7;
  w->vlan_enable = (vlan & kVlanEnable) ? 1 : 0;
  w->vlan_id = vlan & 0xFFFF;
  return ZVMAPI_OK;
}

ZV_STATUS Set7412WbaCfg(ADAPTER_INFO *p, const ZV_WBA_PARAMS *w) {
  nvm_image_7412_t img;
  ZV_STATUS st = readChecked(p, &img, w->version);
  if (st != ZVMAPI_OK) return st;
  const U32 port = port_of(p);
  port_feature_config_7412_t &f = portBlock(img, port);
  U32 config = be(f.config) & ~(kWbaEnable | kWolEnable);
  if (w->wba_enable) config |= kWbaEnable;
  if (w->wol_enable) config |= kWolEnable;
  U32 wba = be(f.wba_config) & ~(kProtMask | kProtNone | kSpeedMask | kBanner | kHotKey | (15u << kTimeoutShift) |
                                  (3u << kBootstrapShift) | (7u << kRetryShift));
  switch (w->boot_prot) {
    case 0: wba |= kProtMask | kProtNone; break;
    case 2: wba |= 1; break;
    case 3: wba |= 2; break;
    case 4: wba |= 3; break;
    default: break;  // PXE and unknown protocols: the bits stay clear
  }
  if (w->bootstrap >= 1 && w->bootstrap <= 3) wba |= w->bootstrap << kBootstrapShift;
  if (w->banner_enable) wba |= kBanner;
  wba |= (w->banner_timeout & 15) << kTimeoutShift;
  if (w->hot_key) wba |= kHotKey;
  // A fibre port runs at one speed only.
  const bool fibre = p->media_type == ZV_MEDIA_FIBRE;
  if (w->link_speed >= 1 && w->link_speed <= 6 && (!fibre || w->link_speed == 6)) wba |= w->link_speed << kSpeedShift;
  wba |= (w->retry & 7) << kRetryShift;
  f.config = to_be(config);
  f.wba_config = to_be(wba);
  f.wba_vlan_cfg = to_be((w->vlan_id & 0xFFFF) | (w->vlan_enable ? kVlanEnable : 0));
  nvm_crc_store(&img.feature_info, 252);
  // The port's block and the check word go in one write, with what lies between them as read:
  // no failure between two writes can leave a block its check word does not match.
  const U32 at = feature_offset(port);
  const U8 *bytes = reinterpret_cast<const U8 *>(&img);
  st = Obc7412WriteEeprom(p, at, bytes + at, kFeatureCrcOffset + 4 - at);
  if (st != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "Set7412WbaCfg() Obc7412WriteEeprom() return %lu, offset 0x%08lX\r\n", (unsigned long)st,
           (unsigned long)at);
  return st;
}

}  // extern "C"
