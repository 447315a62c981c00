// 867xx NVM_CFG1 access (the runtime copy in the scratchpad, the stored copy in NVM) and port
// identification: port count, OEM mode, speeds, FEC, KeenAN, shutdown mode, compatibility.
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "kept.h"
#include "zv_867xx.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

// Turns the bit fields of an adapter's configuration into ADAPTER_INFO fields. Identify867XXPort
// draws link, FEC and speed settings from the runtime copy through Runtime, and the shutdown mode
// from the stored copy through storedPorts. It also sets uMaxPhyPorts, which Update867XXSpeed
// needs to pick a port, so it has to run first, as Update867xxAdapterInfo does. Both work on kept
// register words shared between calls, while get_nvm_cfg1_addr and read_nvm_cfg1 go to the chip
// each time.
const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

// width must stay below 32, as a shift by 32 is undefined. For example bits(0x380, 7, 4) gives 7.
U32 bits(U32 v, int lo, int width) { return (v >> lo) & ((1u << width) - 1); }

// Stored speed code: 0, 1, 2, 4, 5, 6, 7 as they are; 3 and 8-15 are not speeds.
U32 speedCode(U32 code) { return code == 3 || code >= 8 ? 0xFFFFFFFFu : code; }

// Unlisted modes, including the 0 left by a failed read, count as two ports. The result is never
// 0, which the modulo in Identify867XXPort relies on: 11 gives 1, 5 gives 4, 0 gives 2.
U32 portCount(U32 mode) {
  switch (mode) {
    case 2: case 11: case 13: case 19: case 21: return 1;
    case 3: case 4: case 5: case 14: case 18: return 4;
    default: return 2;
  }
}

// The runtime copy's address: the nvm_cfg wrapper, then its sections' offset.
template <typename Read>
U32 cfg1Addr(ADAPTER_INFO *p, U32 *pAddr, Read read) {
  U32 wrapper = 0, off = 0;
  U32 st = read(p, B4_REG_NVM_CFG, &wrapper);
  // The wrapper value is used as an address as it stands, but the offset found there is relative
  // to the scratchpad, so B4_SCRATCHPAD is added only to the second.
  if (st == 0) st = read(p, wrapper + offsetof(nvm_cfg, sections_offset), &off);
  if (st == 0 && pAddr) *pAddr = off + B4_SCRATCHPAD;
  return st;
}

// The Read argument picks direct or kept register reads. The first failing word ends the loop and
// leaves the rest of cfg as the caller had it, which is why Identify867XXPort clears its buffer
// beforehand.
template <typename Read>
U32 readCfg1(ADAPTER_INFO *p, nvm_cfg1 *cfg, Read read) {
  if (!cfg) return ZVMAPI_ST_NO_MEMORY;
  U32 addr = 0;
  U32 st = cfg1Addr(p, &addr, read);
  if (st != 0) return st;
  U32 *w = reinterpret_cast<U32 *>(cfg);
  for (U32 i = 0; i < sizeof(nvm_cfg1) / 4; ++i)
    if ((st = read(p, addr + 4 * i, &w[i])) != 0) return st;
  return 0;
}

// The words of the runtime copy an identification uses: from the caller's filled buffer, or
// read one by one (0 when the copy's address or the word cannot be read).
class Runtime {
 public:
  // filled may be null, which selects word-by-word reads; otherwise it is borrowed and must
  // outlive this object.
  Runtime(ADAPTER_INFO *p, const nvm_cfg1 *filled) : p_(p), filled_(filled) {}
  U32 word(size_t off) {
    U32 v = 0;
    if (filled_) {
      memcpy(&v, reinterpret_cast<const U8 *>(filled_) + off, 4);
      return v;
    }
    // The lookup is done once and its status remembered, so after a failure each later word gives
    // 0 without another attempt.
    if (!addrRead_) {
      addrSt_ = cfg1Addr(p_, &addr_, zv867xx::keptReg);
      addrRead_ = true;
    }
    if (addrSt_ != 0 || zv867xx::keptReg(p_, addr_ + (U32)off, &v) != 0) return 0;
    return v;
  }
  U32 port(U32 port, size_t off) { return word(offsetof(nvm_cfg1, port) + sizeof(nvm_cfg1_port) * port + off); }

 private:
  ADAPTER_INFO *p_;
  const nvm_cfg1 *filled_;
  bool addrRead_ = false;
  U32 addrSt_ = 0, addr_ = 0;
};

// The stored copy's port features, read once per function.
const zv867xx::Kept &storedPorts(ADAPTER_INFO *p) {
  zv867xx::Kept &k = zv867xx::kept(p);
  if (!k.stored) {
    // Another function of the same adapter has already read the flash; its features are copied and
    // marked as a successful read.
    if (const U32 *features = zv867xx::keptStoredFeatures(p)) {
      memcpy(k.features, features, sizeof k.features);
      k.storedFound = k.storedRead = 0;
      k.stored = true;
      return k;
    }
    std::unique_ptr<nvm_cfg1> stored(new nvm_cfg1);
    U32 start = 0, len = 0;
    // The two statuses are kept apart because the caller treats a missing image and an unreadable
    // one differently.
    k.storedFound = nvm_find_image(svc(p), NVM_TYPE_NVM_CFG1, &start, &len, nullptr);
    if (k.storedFound == 0) k.storedRead = secure_nvm_read(svc(p), start, sizeof *stored, stored.get(), 1);
    if (k.storedFound == 0 && k.storedRead == 0) {
      for (U32 i = 0; i < 4; ++i) k.features[i] = stored->port[i].features;
      zv867xx::keepStoredFeatures(p, k.features);
    }
    // Set after a failure too, so a failed lookup is not repeated until the kept reads are
    // dropped. Only complete reads are shared with the adapter's other functions.
    k.stored = true;
  }
  return k;
}

}  // namespace

extern "C" {

// Gives the register's raw value, the wrapper address, with no scratchpad base added;
// get_nvm_cfg1_addr follows it further.
U32 get_nvm_cfg_addr(ADAPTER_INFO *p, U32 *pAddr) { return reg_read(p, B4_REG_NVM_CFG, pAddr); }

U32 get_nvm_cfg1_addr(ADAPTER_INFO *p, U32 *pAddr) { return cfg1Addr(p, pAddr, reg_read); }

// Reads each word from the chip, so it sees changes that kept_read_nvm_cfg1 hides while its words
// are kept.
U32 read_nvm_cfg1(ADAPTER_INFO *p, nvm_cfg1 *cfg) { return readCfg1(p, cfg, reg_read); }

U32 kept_read_nvm_cfg1(ADAPTER_INFO *p, nvm_cfg1 *cfg) { return readCfg1(p, cfg, zv867xx::keptReg); }

// With a null dir the lookup loads and checks the active directory itself. When the lookup fails,
// cfg is left untouched.
U32 read_stored_nvm_cfg1(ADAPTER_INFO *p, U32 type, nvm_cfg1 *cfg, const nvm_dir *dir) {
  U32 start = 0, len = 0;
  U32 st = nvm_find_image(svc(p), type, &start, &len, dir);
  if (st != 0) return st;
  return secure_nvm_read(svc(p), start, sizeof *cfg, cfg, 1);
}

// Only the liveness read decides the returned status. When it fails, the OEM mode and port count
// are already updated, while the fields set further down keep their earlier values.
ZV_STATUS Identify867XXPort(ADAPTER_INFO *p, nvm_cfg1 *pCfg, mcp_public_data *pPub) {
  // What a caller holds a buffer for is filled whole; the identification itself takes its
  // words of the runtime copy from the buffer, or reads only those. A failed read leaves
  // zeros: two ports, speed codes 0, compatible.
  if (pPub) {
    memset(pPub, 0, sizeof *pPub);
    kept_read_mcp_public_data(p, pPub);
  }
  if (pCfg) {
    memset(pCfg, 0, sizeof *pCfg);
    kept_read_nvm_cfg1(p, pCfg);
  }
  Runtime cfg(p, pCfg);
  // A word of 0x70 gives code 7 and so oem_mode 4. Other codes leave the mode as it was.
  switch (bits(cfg.word(offsetof(nvm_cfg1, glob.generic_cont0)), 4, 8)) {
    case 7: p->oem_mode = 4; break;
    case 6: p->oem_mode = 6; break;
    case 8: p->oem_mode = 9; break;
    default: break;
  }
  p->pf_id = 0;
  p->path_id = 0;
  p->uMaxPhyPorts = portCount(bits(cfg.word(offsetof(nvm_cfg1, glob.core_cfg)), 0, 8));
  U32 probe = 0;
  U32 st = zv867xx::keptReg(p, B4_REG_LIVENESS, &probe);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Identify867XXPort() DoNicIOCTL() failed(%lu)\r\n", (unsigned long)st);
    return st;
  }
  if (p->uMaxPhyPorts == 2 || p->uMaxPhyPorts == 4) p->function_id = 0;
  p->uPortDefaultCfg = cfg.port(0, offsetof(nvm_cfg1_port, phy_cfg));
  p->uExtPhy = cfg.port(0, offsetof(nvm_cfg1_port, ext_phy));
  if ((p->uExtPhy & 0xFF) == 1) p->supported_flag |= 0x1000;
  p->uExtPhy2 = p->uExtPhy & 0xFF;
  // Functions are dealt out to the ports in turn: with four ports, function 6 sits on port 2.
  U32 port = p->function_no % p->uMaxPhyPorts;
  const zv867xx::Kept &stored = storedPorts(p);
  // No image means mode 0, and a good read takes bit 2 of the features (0x4 gives 1). An image
  // that was found but not read leaves the earlier mode in place.
  if (stored.storedFound != 0)
    p->port_shut_down_mode = 0;
  else if (stored.storedRead == 0)
    p->port_shut_down_mode = bits(stored.features[port], 2, 1);
  // The fields cut from this word sit at the same bit positions as the link_settings rows of
  // kLegacy in options.cpp; the two must stay in step.
  const U32 linkSettings = cfg.port(port, offsetof(nvm_cfg1_port, link_settings));
  p->mfw_speed = p->drvr_speed = 0;
  p->fec_an_mode = p->fec_an_mode_type = p->fec_force_mode = p->fec_force_mode_type = 0;
  p->keen_an_state = 0;
  p->speed_cap_mask = cfg.port(port, offsetof(nvm_cfg1_port, speed_cap_mask));
  if (p->flags & ZV_867XX_KITEP)
    p->extended_speed_cap_mask = bits(cfg.port(port, offsetof(nvm_cfg1_port, extended_speed)), 16, 16);
  U32 mfwCode = bits(linkSettings, 7, 4);
  p->drvr_speed = speedCode(bits(linkSettings, 0, 4));
  p->mfw_speed = speedCode(mfwCode);
  // Code 0 selects the auto-negotiated FEC fields, any other code the forced ones. With 0x00300000
  // the speed code is 0 and bits 20-22 hold 3, so a KITE adapter gets fec_an_mode 1 and type 3.
  if (mfwCode == 0) {
    if (p->flags & ZV_867XX_KITE) {
      U32 code = bits(linkSettings, 20, 3);
      if (code >= 1 && code <= 6) {
        p->fec_an_mode = 1;
        p->fec_an_mode_type = code;
      }
    }
    // Comes after the KITE step, so it overrides that result if both flags are set.
    if (p->flags & ZV_867XX_WREN) {
      p->fec_an_mode_type = 0;
      p->fec_an_mode = bits(cfg.port(port, offsetof(nvm_cfg1_port, phy_cfg)), 0, 16) == 16 ? 0 : 1;
    }
  } else {
    // With 0x00040100 the speed code is 2 and this code is 2, giving forced type 2. Codes other
    // than 1, 2 and 7 leave the forced fields at 0.
    U32 code = bits(linkSettings, 17, 3);
    if (code == 1) {
      p->fec_force_mode = 1;
      p->fec_force_mode_type = 1;
    } else if (code == 2 || code == 7) {
      p->fec_force_mode = 1;
      p->fec_force_mode_type = 2;
    }
  }
  p->keen_an_state = bits(linkSettings, 23, 1);
  // The comparison is signed: 5 is incompatible, 4 is not, and 0xFFFFFFFF reads as -1 and counts
  // as compatible.
  p->IsIncompatible = (S32)cfg.word(offsetof(nvm_cfg1, glob.nvm_cfg_removed_option_seq)) > 4 ? 1 : 0;
  return 0;
}

void Update867XXSpeed(ADAPTER_INFO *p, const mcp_public_data *) {
  // A link code outside the table below changes nothing, so the old speed is cleared here unless
  // link_status is 4.
  if (p->link_status != 4) p->phy_link_speed_mbps = 0;
  // Guards the modulo below against a division by zero when no identification has run yet.
  if (p->uMaxPhyPorts == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Update867XXSpeed() no physical port known\n");
    return;
  }
  U32 port = p->function_no % p->uMaxPhyPorts, link = 0, media = 0;
  kept_read_mcp_public(p, port, offsetof(public_port, link_status), &link);
  static const struct {
    U32 code, mbps;
  } speeds[] = {{2, 1000}, {4, 1000}, {6, 10000}, {8, 20000}, {10, 40000}, {12, 50000}, {14, 100000}, {16, 25000}};
  // The codes are compared with the masked bits in place, unshifted. Two of them, 2 and 4, both
  // mean 1000.
  for (const auto &s : speeds)
    if ((link & B4_LINK_SPEED_MASK) == s.code) p->phy_link_speed_mbps = s.mbps;
  if (kept_read_mcp_public(p, port, offsetof(public_port, lfa_status), &media) == 0) p->additional_media_info = media;
}

ZV_STATUS Update867xxAdapterInfo(ADAPTER_INFO *p) {
  ZV_STATUS st = Identify867XXPort(p, nullptr, nullptr);
  if (st == 0) Update867XXSpeed(p, nullptr);
  return st;
}

// The temperature is written only after identification succeeds; otherwise the old value stays and
// the failure is returned.
ZV_STATUS get_curr_temperature_b4(ADAPTER_INFO *p) {
  ZV_STATUS st = Identify867XXPort(p, nullptr, nullptr);
  if (st == 0)
    p->temperature_in_half_celsius = kept_public_global(p, offsetof(public_global, internal_temperature));
  return st;
}

}  // extern "C"
