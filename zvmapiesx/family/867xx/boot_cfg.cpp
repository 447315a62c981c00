// 867xx boot agent, DCB mode, single-function SR-IOV and the iSCSI and FCoE boot images: the
// NVM-image road edits the stored NVM_CFG1, the KiteP road single options through the driver.
#include <string.h>

#include <memory>
#include <string>

#include "zv_867xx.h"
#include "zv_native.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }
// Extracts `width` bits from bit `lo` up: bits(0x1A5, 3, 4) shifts to 0x34 and masks to 4. The
// width must stay below 32, since shifting a 32-bit 1 by 32 is undefined.
U32 bits(U32 v, int lo, int width) { return (v >> lo) & ((1u << width) - 1); }
// Replaces one field and keeps the other bits of the word: setting 4 bits at bit 3 of 0xFFFF to 2
// gives 0xFF97. Excess bits of `v` are cut off silently, which is why the writers check their
// ranges first.
void setBits(U32 *w, int lo, int width, U32 v) {
  U32 mask = ((1u << width) - 1) << lo;
  *w = (*w & ~mask) | ((v << lo) & mask);
}

// Index of this NIC's record in the func arrays. SHMEM_FUNC gets device and function folded into
// one number: device 1, function 2 is passed as 10.
U32 nicIndex(const ADAPTER_INFO *p) { return SHMEM_FUNC(p, nullptr, p->device_no * 8 + p->function_no); }

// Boot protocol of the record <-> its code in NVM.
bool bootCode(U32 prot, U32 *code) {
  // The codes are not the record's numbers: protocol 1 is code 0, while protocol 0 is code 7, so a
  // zeroed field reads back as protocol 1. For an unknown protocol the code is still set to 0;
  // both callers log that and carry on with it.
  switch (prot) {
    case 1: *code = 0; return true;
    case 4: *code = 3; return true;
    case 5: *code = 4; return true;
    case 0: *code = 7; return true;
    default: *code = 0; return false;
  }
}
void bootFromCode(U32 code, U32 *prot) {
  // The reverse of bootCode. Since some codes assign nothing, the caller should have put a defined
  // value in the record beforehand.
  switch (code) {
    case 0: *prot = 1; break;
    case 3: *prot = 4; break;
    case 4: *prot = 5; break;
    case 7: *prot = 0; break;
    default: break;  // codes 1, 2, 5, 6 leave the record's value
  }
}

// Link speed of the record <-> its code n.
const U32 kLinkSpeeds[8] = {0, 6, 8, 9, 10, 11, 12, 13};
// The code is the position in kLinkSpeeds, so speed 9 is code 3. Speeds missing from the table,
// such as 7, answer false with code 0.
bool speedCode(U32 speed, U32 *code) {
  for (U32 n = 0; n < 8; ++n)
    if (kLinkSpeeds[n] == speed) {
      *code = n;
      return true;
    }
  *code = 0;
  return false;
}
void speedFromCode(U32 code, U32 *speed) {
  // The NVM field is four bits wide but the table has eight rows; codes 8 to 15 leave the record's
  // speed alone instead of reading past the table.
  if (code < 8) *speed = kLinkSpeeds[code];
}

// Fields wider than their place in NVM are refused before anything is written.
bool wbaFits(const ZV_WBA_PARAMS *w) {
  // The limits are the field widths: two bits for bootstrap, four for the banner timeout, three
  // for retry, sixteen for the VLAN id. Unchecked, a timeout of 20 would be stored as 4. Boot
  // protocol and link speed are absent because they go through their code tables.
  return w->wba_enable <= 1 && w->hot_key <= 1 && w->banner_enable <= 1 && w->vlan_enable <= 1 &&
         w->bootstrap <= 3 && w->banner_timeout <= 15 && w->retry <= 7 && w->vlan_id <= 0xFFFF;
}

// The start of a boot-agent operation: port identification (a writer refuses an incompatible
// image with 8), then the function it acts on: the NIC's own index, or the storage function
// `prevent_fcoe` names on the same adapter. 0, 5 (a function of another adapter), or the
// no-port status `noPorts` after the record refresh.
ZV_STATUS chooseFunction(ADAPTER_INFO *p, U32 preventFcoe, bool reader, const char *name, ZV_STATUS noPorts,
                         U32 *index, bool *storage) {
  // Identification comes first because the checks below use the adapter record, IsIncompatible
  // included.
  ZV_STATUS st = Identify867XXPort(p, nullptr, nullptr);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s Identify867XXPort failed %d\n", name, (int)st);
    return st;
  }
  // A reader may go on with an incompatible image because it writes nothing back to it.
  if (!reader && p->IsIncompatible) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() NVM_CFG1 is IsIncompatible", name);
    return 8;
  }
  *index = nicIndex(p);
  *storage = false;
  if (preventFcoe != 0) {
    // prevent_fcoe packs a PCI address: function in bits 0 to 2, device in 3 to 7, bus in 8 to 15,
    // domain in 16 to 31. 0x00010A0B is domain 1, bus 10, device 1, function 3, which is looked up
    // as 1 * 8 + 3 = 11. Zero means that no storage function is named.
    if (bits(preventFcoe, 8, 8) != p->bus_no || bits(preventFcoe, 16, 16) != p->domain_no) {
      LogMsg(ZVMAPI_LOG_DEBUG, reader ? "GET Storage function does not belongs to NIC function\n"
                                      : "Storage function does not belongs to NIC function\n");
      return ZVMAPI_INVALID_PARAMETER;
    }
    U32 dev = bits(preventFcoe, 3, 5), fn = bits(preventFcoe, 0, 3);
    // Naming the NIC's own address counts as naming none: `storage` stays false and a writer then
    // sets the full set of parameters.
    if (dev != p->device_no || fn != p->function_no) {
      *index = SHMEM_FUNC(p, nullptr, dev * 8 + fn);
      *storage = true;
    }
  }
  Update867xxAdapterInfo(p);
  // The callers compute their port as function_no % uMaxPhyPorts, so a zero must be caught here or
  // it would be a division by zero. The status in `noPorts` also selects the log text;
  // SetKitePWbaCfg is the caller that passes 1.
  if (p->uMaxPhyPorts == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, noPorts == 1 ? "%s pAdapter->uMaxPhyPorts is ZERO not updating wba params\n"
                                          : "%s pAdapter->uMaxPhyPorts is ZERO \n",
           name);
    return noPorts;
  }
  return 0;
}

// Finds and reads the stored NVM_CFG1, logging as `name` does.
ZV_STATUS readStored(ADAPTER_INFO *p, nvm_cfg1 *cfg, const char *findFail, const char *readFail) {
  // `findFail` is logged as plain text, but `readFail` is itself a format and receives the status
  // as an int. A text without a conversion also works, since surplus arguments are ignored.
  U32 start = 0, len = 0;
  ZV_STATUS st = nvm_find_image(svc(p), NVM_TYPE_NVM_CFG1, &start, &len, nullptr);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s", findFail);
    return st;
  }
  // The size is that of the struct, not the length found for the image, so the read cannot overrun
  // `cfg` whatever length is reported.
  st = secure_nvm_read(svc(p), start, sizeof *cfg, cfg, 1);
  if (st != 0) LogMsg(ZVMAPI_LOG_DEBUG, readFail, (int)st);
  return st;
}

// The start of a stored-image writer: identification, an incompatible image refused with 8,
// then the stored NVM_CFG1.
ZV_STATUS storedForWrite(ADAPTER_INFO *p, const char *name, nvm_cfg1 *cfg) {
  ZV_STATUS st = Identify867XXPort(p, nullptr, nullptr);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() Identify867XXPort() failed(%lu)\r\n", name, (unsigned long)st);
    return st;
  }
  if (p->IsIncompatible) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() NVM_CFG1 is IsIncompatible", name);
    return 8;
  }
  // The joined texts are temporaries. They live until the full call expression ends, so the
  // pointers stay valid for the whole of readStored.
  const std::string n(name);
  return readStored(p, cfg, (n + "() nvm_find_image() failed\r\n").c_str(),
                    (n + "() secure_nvm_read() failed ret %d\r\n").c_str());
}

ZV_STATUS optionRead(ADAPTER_INFO *p, U32 id, U32 entity, U32 *value) {
  ZV_NVM_CFG_OPTION o;
  memset(&o, 0, sizeof o);
  o.option_id = id;
  o.entity_id = entity;
  ZV_STATUS st = zv_kitep_get_nvm_cfg_list(p, 1, &o);
  if (st == 0) {
    *value = 0;
    // Options may be shorter than a word. With *value cleared first, a one-byte option ends up in
    // the low byte on a little-endian host and the rest is zero; longer ones are cut to four
    // bytes. After a failure *value is untouched.
    memcpy(value, o.value, o.size < 4 ? o.size : 4);
  }
  return st;
}

ZV_STATUS optionWrite(ADAPTER_INFO *p, U32 id, U32 entity, U32 value) {
  // The option id is narrowed to 16 bits and the entity to 8. The ids written here reach 133 and
  // the entities are port or function indexes.
  return zv_kitep_native_set_nvm_cfg_data(svc(p), (U16)id, 30, (U8)entity, value, 4, 0);
}

// One storage boot image (type 29 or 31) whole, its length, or the size query.
ZV_STATUS getImage(ADAPTER_INFO *p, U32 type, U8 *buf, U32 *len, const char *name, const char *kind,
                   const char *readFail) {
  // `len` is both input and output: the buffer size going in, the image length coming out on
  // success.
  if (!len) return ZVMAPI_INVALID_PARAMETER;
  ZV_STATUS st = Identify867XXPort(p, nullptr, nullptr);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() Identify867XXPort() failed(%lu)\r\n", name, (unsigned long)st);
    return st;
  }
  U32 start = 0, imageLen = 0;
  if (nvm_find_image(svc(p), type, &start, &imageLen, nullptr) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() nvm_find_image() failed\r\n", name);
    // Any failure of the search is answered with 2, not with the status nvm_find_image gave.
    return 2;
  }
  // The size query is answered before the length check, so *len may hold anything on entry when
  // `buf` is null.
  if (!buf) {
    *len = imageLen;
    return 0;
  }
  if (*len < imageLen) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() buffer length %lu, %s CFG length %lu\r\n", name, (unsigned long)*len, kind,
           (unsigned long)imageLen);
    // *len keeps the caller's value here; the needed size comes from a call with a null buffer.
    return ZVMAPI_BUFSHORT;
  }
  st = secure_nvm_read(svc(p), start, imageLen, buf, 1);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, readFail, (unsigned long)st, (unsigned long)start);
    return st;
  }
  *len = imageLen;
  return 0;
}

ZV_STATUS setImage(ADAPTER_INFO *p, U32 type, const char *option, U8 *buf, U32 len, const char *name,
                   const char *lenFail, const char *storeFail) {
  ZV_STATUS st = Identify867XXPort(p, nullptr, nullptr);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() Identify867XXPort() failed(%lu)\r\n", name, (unsigned long)st);
    return st;
  }
  U32 start = 0, imageLen = 0;
  if (nvm_find_image(svc(p), type, &start, &imageLen, nullptr) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() nvm_find_image() failed\r\n", name);
    return 2;
  }
  // A writer passes the image without its last four bytes, while getImage returns them: with an
  // image length of 1028 a reader gets 1028 bytes and a writer must pass 1024. The test for less
  // than 4 comes first because the unsigned subtraction would wrap to a huge length.
  if (!buf || imageLen < 4 || len != imageLen - 4) {
    LogMsg(ZVMAPI_LOG_DEBUG, lenFail, (unsigned long)len, (unsigned long)imageLen);
    return ZVMAPI_INVALID_PARAMETER;
  }
  // The target is named by the option text, which therefore has to belong to the same image as
  // `type`; `type` only supplied the length to check against. `start` is used for the log alone.
  st = nvm_store_cfg(svc(p), option, buf, len);
  if (st != 0) LogMsg(ZVMAPI_LOG_DEBUG, storeFail, (unsigned long)st, (unsigned long)start);
  return st;
}

}  // namespace

extern "C" {

// prevent_fcoe is an input and must be set before the call. It shifts only the VLAN and boot
// protocol fields to the storage function; the other settings still come from the NIC's own port.
ZV_STATUS Get867XXWbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *w) {
  if (!w) return ZVMAPI_INVALID_PARAMETER;
  U32 f;
  bool storage;
  ZV_STATUS st;
  if ((st = chooseFunction(p, w->prevent_fcoe, true, "Get867XXWbaCfg", ZVMAPI_ST_NOT_AVAILABLE, &f, &storage)) != 0)
    return st;
  std::unique_ptr<nvm_cfg1> cfg(new (std::nothrow) nvm_cfg1);
  if (!cfg) return ZVMAPI_ST_NO_MEMORY;
  if ((st = readStored(p, cfg.get(), "Get867XXWbaCfg nvm_find_image() failed\r\n",
                       "Get867XXWbaCfg secure_nvm_read() failed ret %d\r\n")) != 0)
    return st;
  // Functions are spread over the ports in turn: with 4 ports, function 6 belongs to port 2.
  // chooseFunction has already ruled out zero ports.
  U32 port = p->function_no % p->uMaxPhyPorts;
  U32 wba = cfg->port[port].wba_cfg1;
  // Traced for a word of 0x6001AB: enable 1, bootstrap 1, banner timeout 5, hot key 1, banner
  // enable 1, retry 3.
  w->wba_enable = bits(wba, 0, 1);
  w->bootstrap = bits(wba, 1, 2);
  w->banner_timeout = bits(wba, 3, 4);
  w->hot_key = bits(wba, 7, 1);
  w->banner_enable = bits(wba, 8, 1);
  w->retry = bits(wba, 21, 3);
  // Of the three places where Set867XXWbaCfg stores the speed code, this reads bits 7 to 10 of
  // link_settings.
  speedFromCode(bits(cfg->port[port].link_settings, 7, 4), &w->link_speed);
  w->vlan_id = bits(cfg->func[f].preboot_generic_cfg, 0, 16);
  w->vlan_enable = bits(cfg->func[f].preboot_generic_cfg, 16, 1);
  bootFromCode(bits(cfg->func[f].cmn_cfg, 0, 3), &w->boot_prot);
  w->wol_enable = bits(cfg->port[port].features, 1, 1);
  return 0;
}

ZV_STATUS Set867XXWbaCfg(ADAPTER_INFO *p, const ZV_WBA_PARAMS *w) {
  // Ranges are checked before the adapter is touched, so a refused record has no side effect.
  if (!w || !wbaFits(w)) return ZVMAPI_INVALID_PARAMETER;
  U32 f;
  bool storage;
  ZV_STATUS st;
  if ((st = chooseFunction(p, w->prevent_fcoe, false, "Set867XXWbaCfg", ZVMAPI_ST_NOT_AVAILABLE, &f, &storage)) != 0)
    return st;
  std::unique_ptr<nvm_cfg1> cfg(new (std::nothrow) nvm_cfg1);
  if (!cfg) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXWbaCfg malloc() failed\r\n");
    return ZVMAPI_ST_NO_MEMORY;
  }
  if ((st = readStored(p, cfg.get(), "Set867XXWbaCfg nvm_find_image() failed\r\n",
                       "Set867XXWbaCfg secure_nvm_read() failed\r\n")) != 0)
    return st;
  U32 code;
  if (!bootCode(w->boot_prot, &code))
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXWbaCfg Unknown WBA Boot protocol %d \r\n", (int)w->boot_prot);
  // For a storage function only its boot protocol is changed. The remaining settings in the record
  // describe the NIC and its port and are ignored.
  if (storage) {
    LogMsg(ZVMAPI_LOG_INFO, "Only storage boot protocol SET\n");
    setBits(&cfg->func[f].cmn_cfg, 0, 3, code);
  } else {
    LogMsg(ZVMAPI_LOG_INFO, "SET NIC ALL WBA params\n");
    setBits(&cfg->func[f].cmn_cfg, 0, 3, code);
    U32 port = p->function_no % p->uMaxPhyPorts;
    // A reference into the image, so the loop below and the later retry update work on the same
    // word when q equals port, and neither loses the other's bits.
    U32 &wba = cfg->port[port].wba_cfg1;
    setBits(&wba, 0, 1, w->wba_enable);
    setBits(&wba, 1, 2, w->bootstrap);
    setBits(&wba, 7, 1, w->hot_key);
    setBits(&wba, 3, 4, w->banner_timeout);
    setBits(&wba, 8, 1, w->banner_enable);
    U32 n;
    if (!speedCode(w->link_speed, &n))
      LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXWbaCfg Unknown WBA link speed %d \r\n", (int)w->link_speed);
    bool wren = p->flags & ZV_867XX_WREN;
    // With ZV_867XX_WREN set the speed goes to ports 0 to uMaxPhyPorts - 1, otherwise to this port
    // alone. The bound of 4 is the size of the port array.
    for (U32 q = wren ? 0 : port; q < (wren ? p->uMaxPhyPorts : port + 1) && q < 4; ++q) {
      if (wren) LogMsg(ZVMAPI_LOG_INFO, "Set867XXWbaCfg Wren  ports %d \r\n", (int)q);
      setBits(&cfg->port[q].wba_cfg1, 17, 4, n);
      setBits(&cfg->port[q].link_settings, 0, 4, n);
      setBits(&cfg->port[q].link_settings, 7, 4, n);
    }
    setBits(&wba, 21, 3, w->retry);
    setBits(&cfg->func[f].preboot_generic_cfg, 0, 16, w->vlan_id);
    setBits(&cfg->func[f].preboot_generic_cfg, 16, 1, w->vlan_enable);
    setBits(&cfg->port[port].features, 1, 1, w->wol_enable);
  }
  // Up to here only the copy in memory has changed, so any earlier failure leaves the NVM as it
  // was. This one call stores the whole 4240-byte image.
  st = nvm_store_cfg(svc(p), "-cfg", cfg.get(), sizeof *cfg);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXWbaCfg nvm_store_cfg() failed\r\n");
    return st;
  }
  return 0;
}

// Fills the record from the driver's options instead of the stored image. No option is read for
// bootstrap and retry, so both keep the values the caller had in the record.
ZV_STATUS GetKitePrimeWbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *w) {
  if (!w) return ZVMAPI_INVALID_PARAMETER;
  U32 f;
  bool storage;
  ZV_STATUS st;
  if ((st = chooseFunction(p, w->prevent_fcoe, true, "Get867XXWbaCfg", ZVMAPI_ST_NOT_AVAILABLE, &f, &storage)) != 0)
    return st;
  std::unique_ptr<kitep_nvm_cfg_options> o(new (std::nothrow) kitep_nvm_cfg_options);
  if (!o) return ZVMAPI_ST_NO_MEMORY;
  if ((st = GetKitePNvmCfgConfigWba(p, o.get())) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetKitePrimeWbaCfg() GetKitePNvmCfgConfig() Failed\n");
    return st;
  }
  U32 port = p->function_no % p->uMaxPhyPorts;
  U32 ext = 0;
  // The extended speed is only logged. If option 252 cannot be read, the call goes on without it.
  if (optionRead(p, 252, port, &ext) == 0) {
    // The position in the table is the bit number, and bit 3 has no name. A value of 0x11 logs the
    // AN and 25G lines.
    static const char *const kSpeeds[11] = {
        "NVM_CFG1_PORT_EXTENDED_SPEED_EXTND_SPD_AN\n",       "NVM_CFG1_PORT_EXTENDED_SPEED_EXTND_SPD_1G\n",
        "NVM_CFG1_PORT_EXTENDED_SPEED_EXTND_SPD_10G\n",      nullptr,
        "NVM_CFG1_PORT_EXTENDED_SPEED_EXTND_SPD_25G\n",      "NVM_CFG1_PORT_EXTENDED_SPEED_EXTND_SPD_40G\n",
        "NVM_CFG1_PORT_EXTENDED_SPEED_EXTND_SPD_50G_R\n",    "NVM_CFG1_PORT_EXTENDED_SPEED_EXTND_SPD_50G_R2\n",
        "NVM_CFG1_PORT_EXTENDED_SPEED_EXTND_SPD_100G_R2\n",  "NVM_CFG1_PORT_EXTENDED_SPEED_EXTND_SPD_100G_R4\n",
        "NVM_CFG1_PORT_EXTENDED_SPEED_EXTND_SPD_100G_P4\n"};
    LogMsg(ZVMAPI_LOG_INFO, "Extended Speed 0x%X\n", ext);
    for (int b = 0; b < 11; ++b)
      if ((ext >> b & 1) && kSpeeds[b]) LogMsg(ZVMAPI_LOG_INFO, "%s", kSpeeds[b]);
  }
  w->wba_enable = o->preboot_option_rom[port];
  w->banner_timeout = o->preboot_wba_delay_time[port];
  w->hot_key = o->preboot_setup_hot_key[port];
  w->banner_enable = o->preboot_hide_setup_prompt[port];
  // The same codes as in NVM_CFG1, so the speed and boot protocol tables serve both roads.
  speedFromCode(o->mfw_link_speed[port], &w->link_speed);
  w->wol_enable = o->wol_magic_pkt[port];
  w->vlan_id = o->preboot_vlan_value[f];
  w->vlan_enable = o->preboot_vlan[f];
  bootFromCode(o->preboot_boot_protocol[f], &w->boot_prot);
  return 0;
}

ZV_STATUS Get867XXKitePWbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *w) { return GetKitePrimeWbaCfg(p, w); }

// Each setting is a driver call of its own and there is no common commit: after an error, the
// options written successfully stay changed. bootstrap and retry are range-checked but not written
// on this road.
ZV_STATUS SetKitePWbaCfg(ADAPTER_INFO *p, const ZV_WBA_PARAMS *w) {
  if (!w || !wbaFits(w)) return ZVMAPI_INVALID_PARAMETER;
  LogMsg(ZVMAPI_LOG_INFO, "SetKitePWbaCfg extended_speed_cap_mask 0x%X\n", p->extended_speed_cap_mask);
  U32 f;
  bool storage;
  ZV_STATUS st;
  if ((st = chooseFunction(p, w->prevent_fcoe, false, "SetKitePWbaCfg", 1, &f, &storage)) != 0) return st;
  U32 code;
  if (!bootCode(w->boot_prot, &code))
    LogMsg(ZVMAPI_LOG_DEBUG, "SetKitePWbaCfg Unknown WBA Boot protocol %d \r\n", (int)w->boot_prot);
  if (storage) {
    LogMsg(ZVMAPI_LOG_INFO, "Only storage boot protocol SET\n");
    return optionWrite(p, 69, f, code);
  }
  U32 port = p->function_no % p->uMaxPhyPorts, n;
  if (!speedCode(w->link_speed, &n))
    LogMsg(ZVMAPI_LOG_DEBUG, "SetKitePWbaCfg Unknown WBA link speed %d \r\n", (int)w->link_speed);
  bool wren = p->flags & ZV_867XX_WREN;
  // Every write is tried; the first failure is the answer.
  ZV_STATUS first = 0;
  // `line` is passed in because __LINE__ inside the lambda would give the same number for each
  // option and the log could not tell which one failed.
  auto write = [&](U32 id, U32 entity, U32 value, int line) {
    ZV_STATUS r = optionWrite(p, id, entity, value);
    if (r != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "SetKitePWbaCfg Failed @ Line %d ", line);
      if (first == 0) first = r;
    }
  };
  // The entity depends on the option: boot protocol (69) and the VLAN pair (132, 133) belong to
  // function `f`, the others to a port.
  write(69, f, code, __LINE__);
  write(59, port, w->wba_enable, __LINE__);
  write(62, port, w->hot_key, __LINE__);
  write(63, port, w->banner_enable, __LINE__);
  write(61, port, w->banner_timeout, __LINE__);
  if (wren) {
    for (U32 q = 0; q < p->uMaxPhyPorts && q < 4; ++q) {
      LogMsg(ZVMAPI_LOG_INFO, "SetKitePWbaCfg Wren ports %d \r\n", (int)q);
      write(31, q, n, __LINE__);
    }
  } else {
    write(31, port, n, __LINE__);
    write(29, port, n, __LINE__);
  }
  write(132, f, w->vlan_id, __LINE__);
  write(133, f, w->vlan_enable, __LINE__);
  write(23, port, w->wol_enable, __LINE__);
  return first;
}

ZV_STATUS Get867XXDcbNvramCfg(ADAPTER_INFO *p, ZV_DCB_NVRAM_CFG *c) {
  if (!c) return ZVMAPI_INVALID_PARAMETER;
  std::unique_ptr<nvm_cfg1> cfg(new nvm_cfg1);
  ZV_STATUS st = readStored(p, cfg.get(), "Set867XXDDcbNvramCfg() nvm_find_image() failed\r\n",
                            "Set867XXDDcbNvramCfg secure_nvm_read() failed ret %d\r\n");
  if (st != 0) return st;
  // Tested after the NVM read, so a failing read is reported ahead of a wrong version.
  if (c->version != 1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get867XXDDcbNvramCfg() unsupported version\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  // The field is four bits wide and can hold up to 15, but only modes 0 to 3 are defined here. A
  // larger one is reported as an error and dcb_enable is left alone.
  U32 mode = bits(cfg->glob.generic_cont0, 16, 4);
  if (mode > 3) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get867XXDDcbNvramCfg() Invalid mode %d", (int)mode);
    return ZVMAPI_INVALID_PARAMETER;
  }
  c->dcb_enable = mode;
  return 0;
}

ZV_STATUS Set867XXDcbNvramCfg(ADAPTER_INFO *p, ZV_DCB_NVRAM_CFG *c) {
  if (!c) return ZVMAPI_INVALID_PARAMETER;
  std::unique_ptr<nvm_cfg1> cfg(new nvm_cfg1);
  ZV_STATUS st = storedForWrite(p, "Set867XXDDcbNvramCfg", cfg.get());
  if (st != 0) return st;
  if (c->version != 1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXDDcbNvramCfg() unsupported version\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  // Modes 4 to 15 would fit the field, but Get867XXDcbNvramCfg would then refuse to read them
  // back.
  if (c->dcb_enable >= 4) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXDDcbNvramCfg() Invalid dcb mode %d", (int)c->dcb_enable);
    return ZVMAPI_INVALID_PARAMETER;
  }
  // This word is in the global part, so the mode applies to the whole adapter and not just to the
  // port behind `p`.
  setBits(&cfg->glob.generic_cont0, 16, 4, c->dcb_enable);
  st = nvm_store_cfg(svc(p), "-cfg", cfg.get(), sizeof *cfg);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXNicPartCfg nvm_store_cfg() failed\r\n");
    return st;
  }
  // Success is answered with this status and not with 0; a caller that takes anything but 0 for a
  // failure would misread it.
  return ZVMAPI_REBOOT_REQUIRED;
}

ZV_STATUS GetKitePDcbNvramCfg(ADAPTER_INFO *p, ZV_DCB_NVRAM_CFG *c) {
  if (!c) return ZVMAPI_INVALID_PARAMETER;
  U32 mode = 0;
  ZV_STATUS st = optionRead(p, 26, p->device_no * 8 + p->function_no, &mode);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetKitePDcbNvramCfg():zv_kitep_get_nvm_cfg_list failed %lu", (unsigned long)st);
    return st;
  }
  if (c->version != 1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get867XXDDcbNvramCfg() unsupported version\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  if (mode > 3) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetKitePDcbNvramCfg() Invalid mode %d", (int)mode);
    return ZVMAPI_INVALID_PARAMETER;
  }
  c->dcb_enable = mode;
  return 0;
}

ZV_STATUS SetKitePDcbNvramCfg(ADAPTER_INFO *p, ZV_DCB_NVRAM_CFG *c) {
  if (!c || c->dcb_enable >= 4) return ZVMAPI_INVALID_PARAMETER;
  // Entity 0 is used because the mode is one setting for the adapter, as it is in the global part
  // of NVM_CFG1.
  ZV_STATUS st = optionWrite(p, 26, 0, c->dcb_enable);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SetKitePDcbNvramCfg() zv_kitep_set_nvm_cfg_option_internal() failed");
    return st;
  }
  return ZVMAPI_REBOOT_REQUIRED;
}

// The two answers differ in scope: the enable is one bit for the whole adapter, the VF count
// belongs to this function. No identification is run here, unlike in the setter, so the record
// must already be filled.
ZV_STATUS GetSRIOVforSF867XX(ADAPTER_INFO *p, U32 *pSriov, U32 *pNumOfVF) {
  if (!pSriov || !pNumOfVF) return ZVMAPI_INVALID_PARAMETER;
  std::unique_ptr<nvm_cfg1> cfg(new nvm_cfg1);
  ZV_STATUS st = readStored(p, cfg.get(), "GetSRIOVforSF867XX() nvm_find_image() failed\r\n",
                            "Get867XXWbaCfg secure_nvm_read() failed ret %d\r\n");
  if (st != 0) return st;
  *pSriov = bits(cfg->glob.generic_cont0, 29, 1);
  *pNumOfVF = bits(cfg->func[nicIndex(p)].pci_cfg, 0, 7);
  return 0;
}

ZV_STATUS Set867XXSRIOVforSF(ADAPTER_INFO *p, U32 uSriov, U32 uNumOfVF) {
  std::unique_ptr<nvm_cfg1> cfg(new nvm_cfg1);
  ZV_STATUS st = storedForWrite(p, "Set867XXSRIOVforSF", cfg.get());
  if (st != 0) return st;
  // The field has seven bits, so 127 is the largest count; 128 would be stored as 0.
  if (uNumOfVF >= 128) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXSRIOVforSF() Invalid VF numbers  %d\n", (int)uNumOfVF);
    return ZVMAPI_INVALID_PARAMETER;
  }
  // The enable is one bit.
  if (uSriov > 1) return ZVMAPI_INVALID_PARAMETER;
  // Turning SR-IOV on or off here affects every function, while the count on the next line changes
  // only this one.
  setBits(&cfg->glob.generic_cont0, 29, 1, uSriov);
  setBits(&cfg->func[nicIndex(p)].pci_cfg, 0, 7, uNumOfVF);
  st = nvm_store_cfg(svc(p), "-cfg", cfg.get(), sizeof *cfg);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXSRIOVforSF() nvm_store_cfg() failed\r\n");
    return st;
  }
  return ZVMAPI_REBOOT_REQUIRED;
}

ZV_STATUS GetSRIOVforSFKiteP(ADAPTER_INFO *p, U32 *pSriov, U32 *pNumOfVF) {
  if (!pSriov || !pNumOfVF) return ZVMAPI_INVALID_PARAMETER;
  ZV_NVM_CFG_OPTION list[2];
  memset(list, 0, sizeof list);
  // Option 70 is the enable and 74 the VF count; both are fetched in one driver call.
  list[0].option_id = 70;
  list[1].option_id = 74;
  list[0].entity_id = list[1].entity_id = p->device_no * 8 + p->function_no;
  ZV_STATUS st = zv_kitep_get_nvm_cfg_list(p, 2, list);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetSRIOVforSFKiteP():zv_kitep_get_nvm_cfg_list failed %lu", (unsigned long)st);
    return st;
  }
  // A value other than 0 or 1 leaves *pSriov as the caller set it, so initialise it before the
  // call.
  if (list[0].value[0] == 1) *pSriov = 1;
  else if (list[0].value[0] == 0) *pSriov = 0;
  *pNumOfVF = list[1].value[0];
  return 0;
}

ZV_STATUS SetKitePSRIOVforSF(ADAPTER_INFO *p, U32 uSriov, U32 uNumOfVF) {
  if (uNumOfVF >= 128) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXSRIOVforSF() Invalid VF numbers %d\n", (int)uNumOfVF);
    return ZVMAPI_INVALID_PARAMETER;
  }
  if (uSriov > 1) return ZVMAPI_INVALID_PARAMETER;
  // The count goes first, for this function, then the adapter-wide enable for entity 0. These are
  // two separate writes: if the second fails, the new count stays in place although an error is
  // returned.
  ZV_STATUS st = optionWrite(p, 74, nicIndex(p), uNumOfVF);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SetKitePSRIOVforSF() zv_kitep_set_nvm_cfg_option_internal() failed1");
    return st;
  }
  if ((st = optionWrite(p, 70, 0, uSriov)) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SetKitePSRIOVforSF() zv_kitep_set_nvm_cfg_option_intarnal() failed2");
    return st;
  }
  return ZVMAPI_REBOOT_REQUIRED;
}

ZV_STATUS Get867XXIscsiCfg(ADAPTER_INFO *p, U8 *buf, U32 *len) {
  // With a null `buf` this only answers the image length in *len, which is the way to size the
  // buffer.
  return getImage(p, NVM_TYPE_ISCSI_CFG, buf, len, "Get867XXIscsiCfg", "iSCSI",
                  "Get867XXIscsiCfg() secure_nvm_read() return %lu, offset 0x%08lX\r\n");
}

ZV_STATUS Set867XXIscsiCfg(ADAPTER_INFO *p, U8 *buf, U32 len) {
  // The block to pass is four bytes shorter than the one Get867XXIscsiCfg returns; setImage
  // refuses any other length.
  return setImage(p, NVM_TYPE_ISCSI_CFG, "-iscsi_cfg", buf, len, "Set867XXIscsiCfg",
                  "Set867XXIscsiCfg buffer length %lu, iSCSI CFG length %lu\r\n",
                  "Set867XXIscsiCfg() nvm_store_cfg() failed\r\n");
}

ZV_STATUS Get867XXFcoeCfg(ADAPTER_INFO *p, U8 *buf, U32 *len) {
  return getImage(p, NVM_TYPE_FCOE_CFG, buf, len, "Get867XXFcoeCfg", "iSCSI",
                  "Get867XXFcoeCfg()secure_nvm_read() return %lu, offset 0x%08lX\r\n");
}

ZV_STATUS Set867XXFcoeCfg(ADAPTER_INFO *p, U8 *buf, U32 len) {
  // The same length rule as for iSCSI applies. The store text carries two conversions, filled with
  // the status and the image's address in that order.
  return setImage(p, NVM_TYPE_FCOE_CFG, "-fcoe_cfg", buf, len, "Set867XXFcoeCfg",
                  "Set867XXFcoeCfg() buffer length %lu, FCoE CFG length %lu\r\n",
                  "Set867XXFcoeCfg() Obc86531WriteEeprom() return %lu, offset 0x%08lX\r\n");
}

}  // extern "C"
