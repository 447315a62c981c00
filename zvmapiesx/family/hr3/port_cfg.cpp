// Harrow3 port identity, the shared LAN-on-motherboard EEPROM, the boot-agent settings in each
// NVRAM form, the iSCSI boot configuration block and the extended VPD image.
#include "hr3_internal.h"
#include "zvmapi_instance.h"
#include "zvmapi_lock.h"

using namespace zvhr3;

namespace {

// The form-specific getters and setters call this before their own NVRAM access, so a record with
// version 0 or above 3 is refused before it is filled or stored.
bool versionOk(const ZV_WBA_PARAMS *w, const char *who) {
  if (w->version >= 1 && w->version <= 3) return true;
  LogMsg(ZVMAPI_LOG_DEBUG, "%s() unsupported version\r\n", who);
  return false;
}

bool fibre(const ADAPTER_INFO *p) { return p->media_type == ZV_MEDIA_FIBRE; }

// The legacy settings word of the port and its VLAN id, in a header (ports 0, 1) or region B
// (ports 2, 3) image: offsets inside the region.
U32 featureAt(U32 port) { return port & 1 ? kRegFeatureB : kRegFeature; }
// Only the low bit of the port counts: port 2 uses the same offsets as port 0, and port 3 the same
// as port 1, but inside the region B image.
U32 vlanAt(U32 port) { return port & 1 ? kRegVlanIdB : kRegVlanId; }

// The self-boot boot-agent word.
constexpr U32 kWbaVlanEnable = 1u << 16, kWbaBanner = 1u << 17, kWbaHotKey = 1u << 18;
// The fields must not overlap: the VLAN id takes bits 0 to 15, the protocol 19 and 20, the timeout
// 21 to 24, the bootstrap 25 and 26, and the speed 27 to 30.
constexpr U32 kWbaProtoShift = 19, kWbaTimeoutShift = 21, kWbaBootstrapShift = 25, kWbaSpeedShift = 27;

// Unpacks a boot-agent word and bit 0 of its wake-up word, for the software and the hardware form
// alike. The protocol is stored one lower than boot_prot: a field of 2, which is 0x00100000 in the
// word, comes out as 3.
void decodeSbWba(U32 w, U32 wake, ZV_WBA_PARAMS *o) {
  o->wol_enable = wake & 1;
  o->boot_prot = ((w >> kWbaProtoShift) & 3) + 1;
  o->bootstrap = (w >> kWbaBootstrapShift) & 3;
  o->banner_enable = (w & kWbaBanner) ? 1 : 0;
  o->banner_timeout = (w >> kWbaTimeoutShift) & 0xF;
  o->hot_key = (w & kWbaHotKey) ? 1 : 0;
  const U32 sp = (w >> kWbaSpeedShift) & 0xF;
  o->link_speed = sp >= 1 && sp <= 4 ? sp : 0;
  o->vlan_enable = (w & kWbaVlanEnable) ? 1 : 0;
  o->vlan_id = w & 0xFFFF;
  o->retry = 0;
}

// The word with everything but the protocol from the record.
U32 encodeSbWba(const ADAPTER_INFO *p, U32 w, const ZV_WBA_PARAMS *in, U32 protocol) {
  // The caller has already lowered the protocol by one. Fields are cleared before they are set, so
  // old bits cannot mix with new ones, and bit 31 keeps its stored value.
  w = (w & ~(3u << kWbaProtoShift)) | (protocol & 3) << kWbaProtoShift;
  // A bootstrap above 3 does not fit the two bits, so the stored value is kept. The unmasked shift
  // relies on this test.
  if (in->bootstrap <= 3) w = (w & ~(3u << kWbaBootstrapShift)) | in->bootstrap << kWbaBootstrapShift;
  w = in->banner_enable ? w | kWbaBanner : w & ~kWbaBanner;
  w = (w & ~(0xFu << kWbaTimeoutShift)) | (in->banner_timeout & 0xF) << kWbaTimeoutShift;
  w = in->hot_key ? w | kWbaHotKey : w & ~kWbaHotKey;
  // Zero stands for any speed the port type does not accept: fibre takes only 6, other media only
  // 1 to 4.
  U32 sp = 0;
  if (fibre(p))
    sp = in->link_speed == 6 ? 6 : 0;
  else if (in->link_speed >= 1 && in->link_speed <= 4)
    sp = in->link_speed;
  w = (w & ~(0xFu << kWbaSpeedShift)) | sp << kWbaSpeedShift;
  w = in->vlan_enable ? w | kWbaVlanEnable : w & ~kWbaVlanEnable;
  return (w & ~0xFFFFu) | (in->vlan_id & 0xFFFF);
}

// Word indices of a port's boot-agent and wake-up words (the revision-6 layout).
U32 sbWbaWord(U32 port) { return 4 + port; }
U32 sbWakeWord(U32 port) { return port == 0 ? 3 : 7 + port; }

// The header checked with region A, then the port.
ZV_STATUS legacyBlockStart(ADAPTER_INFO *p, U8 header[kHeaderLen]) {
  memset(header, 0, kHeaderLen);
  ZV_STATUS st = GetNvramAsfReady(p, header, 1);
  if (st != ZVMAPI_OK) return st;
  // The port is identified last, so that function_id is current when the caller picks an image
  // type by it.
  return Identify6830Port(p);
}

// An image's directory entry by type, main or extended; false when there is none.
bool findImage(ADAPTER_INFO *p, const U8 *header, U32 type, Entry *out) {
  // The index runs on across both directories: a value below kDirEntries is a slot in the header
  // already read, and a higher one has to be fetched from the extended directory.
  S32 i = FindFirmDirIndex(p, type, header);
  if (i < 0) return false;
  if (i < (S32)kDirEntries) {
    *out = entryAt(header + kDirOffset + (U32)i * kEntryLen);
    return true;
  }
  U8 e[kEntryLen];
  if (Find6830EntryInfoInExtendDir(p, header, i, e) != ZVMAPI_OK) return false;
  *out = entryAt(e);
  return out->used();
}

}  // namespace

extern "C" {

// Sets function_id, the port number that the settings code uses to choose regions, words and image
// types. It reads a register on multi-port chips, so callers must run it, and check its result,
// before they rely on function_id.
ZV_STATUS Identify6830Port(ADAPTER_INFO *p) {
  if (!hr3(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Identify6830Port() Invalid NIC type.\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  // Cleared up front, so that only the path that reads the dual-MAC register below leaves a value
  // here.
  p->dual_mac_reg = 0;
  if (!IsHr3MultiPort(p)) {
    p->function_id = 0;
    return ZVMAPI_OK;
  }
  U32 v = 0;
  if (IsMirrel(p) || IsVindel(p) || IsTrope(p)) {
    if (!ReadObcReg(p, kRegPortId, &v)) return ZVMAPI_ST_HR3_REG_FAILED;
    // The port number sits in the top bits, at a place that depends on the chip. On a Vindel,
    // 0x80000000 gives port 2 from bits 30 and 31; a Mirrel uses bit 29 alone and a Trope bit 30
    // alone.
    if (IsMirrel(p))
      p->function_id = (v >> 29) & 1;
    else if (IsVindel(p))
      p->function_id = (v >> 30) & 3;
    else
      p->function_id = (v >> 30) & 1;
    return ZVMAPI_OK;
  }
  if (!Hr3PciCfgRd(p, kRegDualMac, &v)) return ZVMAPI_ST_HR3_REG_FAILED;
  p->dual_mac_reg = v;
  // Both low bits set means a teaming mode in which the port is not resolved, so function_id keeps
  // its earlier value and the call fails.
  if ((v & 3) == 3) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Identify6830Port() Turbo Teaming not supported\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  // Bit 2 is the port: a register value of 4 gives port 1.
  p->function_id = (v >> 2) & 1;
  return ZVMAPI_OK;
}

// Works out the write-protect bits once per adapter and shares them with the other function on the
// same bus. Failures are silent: the bits simply stay as they were.
void ChkWriteProtect(ADAPTER_INFO *p) {
  // Bit 28 marks the check as done. It is set before the probing starts, so a failed read is not
  // tried again on the next call.
  if (p->eepromWP & 0x10000000) return;
  p->eepromWP |= 0x10000000;
  if (!hr3(p) || IsFlashNVRM(p) || !IsHr3DualPort(p) || Identify6830Port(p) != ZVMAPI_OK) return;
  U8 w[4];
  if (Hr3ReadEeprom(p, p->function_id ? kHdrFeatureB : kHdrFeature, w, sizeof w) != ZVMAPI_OK) return;
  if (be32(w) & kFeatLom) p->eepromWP |= 0xFF;
  if (p->partner_adapter || xmapi.global_lock == -1) return;
  LockEnter(xmapi.global_lock);
  ADAPTER_INFO *self = nullptr, *partner = nullptr;
  // One pass finds both the listed record with this index and the first record on the same bus
  // with another function number. The lock is held over the search and the linking, since both
  // work on shared records.
  for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next) {
    if (a->index == p->index) self = a;
    if (!partner && a->index != p->index && a->bus_no == p->bus_no && a->function_no != p->function_no) partner = a;
  }
  if (partner) {
    // The partner points at the listed record, never at a caller's copy.
    p->partner_adapter = partner;
    partner->partner_adapter = self ? self : p;
    // The copied value includes the done mark, so the partner will not repeat the check.
    partner->eepromWP = p->eepromWP;
    if (self && self != p) {
      self->partner_adapter = partner;
      self->eepromWP = p->eepromWP;
    }
  }
  LockLeave(xmapi.global_lock);
}

// Overlays the record on a big-endian settings word in place. Bits outside the handled fields
// survive, so the caller must pass the word as stored, not a blank one.
void UpdatePortFeatInWbaCfg(ADAPTER_INFO *p, U8 word[4], const ZV_WBA_PARAMS *in) {
  U32 w = be32(word);
  w = in->wba_enable ? w | kFeatPxe : w & ~kFeatPxe;
  w = in->wol_enable ? w | kFeatWol : w & ~kFeatWol;
  w &= ~kFeatProtoMask;
  // Values 1 to 4 are stored as the value less one from bit 20 up, so 3 becomes 0x00200000. Zero
  // is told apart from 4 by the extra bit 27. The value 1, and any out of range, leaves the field
  // clear.
  switch (in->boot_prot) {
    case 0: w |= 0x08300000; break;
    case 2: w |= 0x00100000; break;
    case 3: w |= 0x00200000; break;
    case 4: w |= 0x00300000; break;
    default: break;
  }
  // Unlike the self-boot encoder, an out-of-range bootstrap here clears the field instead of
  // keeping the stored one.
  w = (w & ~kFeatBootstrapMask) | (in->bootstrap >= 1 && in->bootstrap <= 3 ? in->bootstrap << kFeatBootstrapShift : 0);
  w = in->banner_enable ? w | kFeatBanner : w & ~kFeatBanner;
  w = (w & ~kFeatTimeoutMask) | (in->banner_timeout & 0xF) << kFeatTimeoutShift;
  w = in->hot_key ? w | kFeatHotKey : w & ~kFeatHotKey;
  w &= ~kFeatSpeedMask;
  // Fibre ports accept only speed 6; other ports accept 1 to 6, a wider range than the self-boot
  // word takes. Anything else leaves the field at zero.
  if (fibre(p)) {
    if (in->link_speed == 6) w |= 6u << kFeatSpeedShift;
  } else if (in->link_speed >= 1 && in->link_speed <= 6) {
    w |= in->link_speed << kFeatSpeedShift;
  }
  w = in->vlan_enable ? w | kFeatVlan : w & ~kFeatVlan;
  putBe32(word, w);
}

ZV_STATUS Get6830LegacyWbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *o) {
  if (!versionOk(o, "Get6830LegacyWbaCfg")) return ZVMAPI_UNSUPPORTED_VERSION;
  ZV_STATUS st = Identify6830Port(p);
  if (st != ZVMAPI_OK) return st;
  const U32 port = p->function_id;
  if (port > 3) return ZVMAPI_NOT_SUPPORTED_NIC;
  U8 region[kManufLen];
  // Ports 0 and 1 keep their settings in the region inside the first 256 bytes; ports 2 and 3 have
  // a separate region B. Both end up in the same buffer, so the decoding below is shared.
  if (port < 2) {
    U8 h[256];
    if ((st = Hr3ReadEeprom(p, 0, h, sizeof h)) != ZVMAPI_OK) return st;
    memcpy(region, h + kManufOffset, kManufLen);
  } else if ((st = ReadManufactB(p, region)) != ZVMAPI_OK) {
    return st;
  }
  const U32 w = be32(region + featureAt(port));
  o->wba_enable = (w & kFeatPxe) ? 1 : 0;
  o->wol_enable = w & kFeatWol;
  o->bootstrap = (w & kFeatBootstrapMask) >> kFeatBootstrapShift;
  o->banner_enable = (w & kFeatBanner) ? 1 : 0;
  o->banner_timeout = (w & kFeatTimeoutMask) >> kFeatTimeoutShift;
  o->hot_key = (w & kFeatHotKey) ? 1 : 0;
  const U32 sp = (w & kFeatSpeedMask) >> kFeatSpeedShift;
  o->link_speed = sp >= 1 && sp <= 6 ? sp : 0;
  o->vlan_enable = (w & kFeatVlan) ? 1 : 0;
  o->vlan_id = be16(region + vlanAt(port));
  o->retry = 0;
  // The reverse of the switch in UpdatePortFeatInWbaCfg, so the two must change together. An
  // unlisted bit pattern leaves boot_prot as the caller passed it.
  switch (w & kFeatProtoMask) {
    case 0: o->boot_prot = 1; break;
    case 0x00100000: o->boot_prot = 2; break;
    case 0x00200000: o->boot_prot = 3; break;
    case 0x00300000: o->boot_prot = 4; break;
    case 0x08300000: o->boot_prot = 0; break;
    default: break;
  }
  return ZVMAPI_OK;
}

// Reads region B whole, changes this port's word and VLAN id, and writes it all back, which keeps
// the other port's settings.
ZV_STATUS CommitWbaCfgChangeForPort2and3(ADAPTER_INFO *p, const ZV_WBA_PARAMS *in) {
  U8 region[kManufLen];
  ZV_STATUS st = ReadManufactB(p, region);
  if (st != ZVMAPI_OK) return st;
  UpdatePortFeatInWbaCfg(p, region + featureAt(p->function_id), in);
  putBe16(region + vlanAt(p->function_id), in->vlan_id);
  return WriteManufactB(p, region);
}

ZV_STATUS Set6830LegacyWbaCfg(ADAPTER_INFO *p, const ZV_WBA_PARAMS *in) {
  if (!versionOk(in, "Set6830LegacyWbaCfg")) return ZVMAPI_UNSUPPORTED_VERSION;
  ZV_STATUS st = Identify6830Port(p);
  if (st != ZVMAPI_OK) return st;
  const U32 port = p->function_id;
  if (port > 3) return ZVMAPI_NOT_SUPPORTED_NIC;
  if (port >= 2) return CommitWbaCfgChangeForPort2and3(p, in);
  U8 h[256];
  if ((st = Hr3ReadEeprom(p, 0, h, sizeof h)) != ZVMAPI_OK) return st;
  U8 *region = h + kManufOffset;
  UpdatePortFeatInWbaCfg(p, region + featureAt(port), in);
  putBe16(region + vlanAt(port), in->vlan_id);
  // The CRC is sealed after both edits, because the settings word and the VLAN id lie inside the
  // region. Only the region goes back to the EEPROM, not the whole 256 bytes.
  sealCrc(region, kManufCrcAt);
  if ((st = Hr3WriteEeprom(p, kManufOffset, region, kManufLen)) != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "Set6830LegacyWbaCfg() Hr3WriteEeprom() return %lu, offset 0x%08lX\r\n", (unsigned long)st,
           (unsigned long)kManufOffset);
  return st;
}

ZV_STATUS Get6830SwSbWbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *o) {
  if (!versionOk(o, "Get6830SwSbWbaCfg")) return ZVMAPI_UNSUPPORTED_VERSION;
  ZV_STATUS st = Identify6830Port(p);
  if (st != ZVMAPI_OK) return st;
  U32 w[19];
  U32 at = 0;
  if ((st = SB_Load(p, &at, w, 6)) != ZVMAPI_OK) return st;
  const U32 rev = (w[0] >> 16) & 0x1F;
  // Six words are enough for port 0, whose words are 3 and 4. Revision 6 also holds ports 1 to 3,
  // up to word 10, so its other 13 words follow from the offset the first load left in at.
  if (rev == 6 && (st = SB_Load(p, &at, w + 6, 13)) != ZVMAPI_OK) return st;
  if (rev == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get6830SwSbWbaCfg() SW selfboot revision 0 not supported\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  const U32 port = p->function_id;
  if (port > 3 || (rev != 6 && port > 0)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get6830SwSbWbaCfg() unsupported port\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  decodeSbWba(w[sbWbaWord(port)], w[sbWakeWord(port)], o);
  return ZVMAPI_OK;
}

// Edits the two words of the port in a loaded image, writes back only what is needed, and then
// repairs the checksum from that same image.
ZV_STATUS Set6830SwSbWbaCfg(ADAPTER_INFO *p, const ZV_WBA_PARAMS *in) {
  if (!versionOk(in, "Set6830SwSbWbaCfg")) return ZVMAPI_UNSUPPORTED_VERSION;
  ZV_STATUS st = Identify6830Port(p);
  if (st != ZVMAPI_OK) return st;
  U32 image[kSbImageWords];
  if ((st = SB_LoadImage(p, image, 3)) != ZVMAPI_OK) return st;
  const U32 rev = (image[0] >> 16) & 0x1F, port = p->function_id;
  if (rev == 0 || port > 3 || (rev != 6 && port > 0)) {
    LogMsg(ZVMAPI_LOG_DEBUG, rev == 0 ? "Set6830SwSbWbaCfg() SW selfboot revision 0 not supported\r\n"
                                      : "Set6830SwSbWbaCfg() unsupported port\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  // Checked before anything is written. This form has no encoding for boot_prot 0, which the
  // legacy form accepts.
  if (in->boot_prot < 1 || in->boot_prot > 4) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set6830SwSbWbaCfg() invalid 'boot_prot' value(%lu)\r\n", (unsigned long)in->boot_prot);
    return ZVMAPI_INVALID_PARAMETER;
  }
  U32 &wake = image[sbWakeWord(port)];
  wake = in->wol_enable ? wake | 1 : wake & ~1u;
  U32 &wba = image[sbWbaWord(port)];
  wba = encodeSbWba(p, wba, in, in->boot_prot - 1);
  U32 at;
  // For port 0 the wake-up word is word 3, so it goes out with the first four words and the
  // boot-agent word follows at byte 16. For port 2 the words are 6 and 9, written separately at
  // bytes 24 and 36.
  if (port == 0) {
    at = 0;
    if ((st = SB_Save(p, &at, image, 4)) != ZVMAPI_OK) return st;
    at = 16;
    if ((st = SB_Save(p, &at, &wba, 1)) != ZVMAPI_OK) return st;
  } else {
    at = 4 * sbWbaWord(port);
    if ((st = SB_Save(p, &at, &wba, 1)) != ZVMAPI_OK) return st;
    at = 4 * sbWakeWord(port);
    if ((st = SB_Save(p, &at, &wake, 1)) != ZVMAPI_OK) return st;
  }
  // Format 0 carries no checksum, so there is nothing to repair.
  if (((image[0] >> 21) & 7) == 0) return ZVMAPI_OK;
  return SB_FixChkSum(p, image);
}

ZV_STATUS Get6830HwSbWbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *o) {
  if (!versionOk(o, "Get6830HwSbWbaCfg")) return ZVMAPI_UNSUPPORTED_VERSION;
  U32 w[kHwSbWords];
  ZV_STATUS st = HW_SB_LoadNvram(p, w, kHwSbWords);
  if (st != ZVMAPI_OK) return st;
  decodeSbWba(w[3], w[1], o);
  return ZVMAPI_OK;
}

ZV_STATUS Set6830HwSbWbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *in) {
  if (!versionOk(in, "Set6830HwSbWbaCfg")) return ZVMAPI_UNSUPPORTED_VERSION;
  U32 w[kHwSbWords];
  ZV_STATUS st = HW_SB_LoadNvram(p, w, kHwSbWords);
  if (st != ZVMAPI_OK) return st;
  w[1] = in->wol_enable ? w[1] | 1 : w[1] & ~1u;
  // Values outside 2 to 4 fall back to protocol 0, which reads back as boot_prot 1; the software
  // form rejects such values instead.
  const U32 protocol = in->boot_prot >= 2 && in->boot_prot <= 4 ? in->boot_prot - 1 : 0;
  w[3] = encodeSbWba(p, w[3], in, protocol);
  // The caller's record is changed here, which is why this setter takes it without const.
  in->retry = 0;
  // Parity must come after the edits: kind 0 covers the wake-up word w[1] and kind 1 the
  // boot-agent word w[3]. The masks clear exactly the parity fields, 7 bits from bit 25 in w[0]
  // and w[2], and 14 bits from bit 16 in w[4].
  w[0] = (w[0] & 0x01FFFFFF) | HW_SB_Parity(0, w) << 25;
  w[2] = (w[2] & 0x01FFFFFF) | HW_SB_Parity(1, w) << 25;
  w[4] = (w[4] & 0xC000FFFF) | HW_SB_Parity(2, w) << 16;
  U32 at = 0;
  return HW_SB_Save(p, &at, w, kHwSbWords);
}

// Probes the NVRAM form in a fixed order, hardware self-boot, legacy, then software self-boot, and
// hands over to the matching reader. Set6830WbaCfg must keep the same order, or a write could go
// to another form than the read.
ZV_STATUS Get6830WbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *o) {
  ZV_STATUS st;
  const char *form;
  if (HW_SB_NvramIsSelfboot(p)) {
    form = "Get6830HwSbWbaCfg";
    st = Get6830HwSbWbaCfg(p, o);
  } else if (IsLegacyBootCode(p)) {
    form = "Get6830LegacyWbaCfg";
    st = Get6830LegacyWbaCfg(p, o);
  } else if (SB_NvramIsSelfboot(p)) {
    form = "Get6830SwSbWbaCfg";
    st = Get6830SwSbWbaCfg(p, o);
  } else {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get6830WbaCfg() OTP not supported\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "Get6830WbaCfg() %s() failed %lu\r\n", form, (unsigned long)st);
  return st;
}

ZV_STATUS Set6830WbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *in) {
  ZV_STATUS st;
  const char *form;
  if (HW_SB_NvramIsSelfboot(p)) {
    form = "Set6830HwSbWbaCfg";
    st = Set6830HwSbWbaCfg(p, in);
  } else if (IsLegacyBootCode(p)) {
    form = "Set6830LegacyWbaCfg";
    st = Set6830LegacyWbaCfg(p, in);
  } else if (SB_NvramIsSelfboot(p)) {
    form = "Set6830SwSbWbaCfg";
    st = Set6830SwSbWbaCfg(p, in);
  } else {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set6830WbaCfg() OTP not supported\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "Set6830WbaCfg() %s() failed %lu\r\n", form, (unsigned long)st);
  return st;
}

// Finds the block through the image directory, with a separate image type for each port. The
// outputs are written only on success.
ZV_STATUS Get6830IscsiCfgOffsetLen(ADAPTER_INFO *p, U32 *pOffset, U32 *pLen) {
  if (!IsLegacyBootCode(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get6830IscsiCfgOffsetLen() non legacy NVRAM, does not support iSCSI boot\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  U8 header[kHeaderLen];
  ZV_STATUS st = legacyBlockStart(p, header);
  if (st != ZVMAPI_OK) return st;
  static const U32 types[4] = {CODE_IMAGE_TYPE_ISCSI_CFG, CODE_IMAGE_TYPE_ISCSI_CFG_1, CODE_IMAGE_TYPE_ISCSI_CFG_2,
                               CODE_IMAGE_TYPE_ISCSI_CFG_3};
  if (p->function_id > 3) return ZVMAPI_NOT_SUPPORTED_NIC;
  Entry e{};
  if (!findImage(p, header, types[p->function_id], &e)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get6830IscsiCfgOffsetLen() can not find iSCSI CFG.\r\n");
    return ZVMAPI_ST_NOT_AVAILABLE;
  }
  *pOffset = e.start;
  *pLen = e.bytes();
  return ZVMAPI_OK;
}

// With a null buffer it only reports the length. When the buffer is too small, *pLen is left
// alone, so a caller learns the needed size from a null-buffer call.
ZV_STATUS Get6830IscsiCfg(ADAPTER_INFO *p, U8 *pBuf, U32 *pLen) {
  U32 off = 0, len = 0;
  ZV_STATUS st = Get6830IscsiCfgOffsetLen(p, &off, &len);
  if (st != ZVMAPI_OK) {
    *pLen = 0;
    return st;
  }
  if (pBuf) {
    if (*pLen < len) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Get6830IscsiCfg() buffer length %lu, iSCSI CFG length %lu\r\n", (unsigned long)*pLen,
             (unsigned long)len);
      return ZVMAPI_BUFSHORT;
    }
    if ((st = Hr3ReadEeprom(p, off, pBuf, len)) != ZVMAPI_OK) return st;
  }
  *pLen = len;
  return ZVMAPI_OK;
}

ZV_STATUS Set6830IscsiCfg(ADAPTER_INFO *p, U8 *pBuf, U32 uLen) {
  U32 off = 0, len = 0;
  ZV_STATUS st = Get6830IscsiCfgOffsetLen(p, &off, &len);
  if (st != ZVMAPI_OK) return st;
  // The length must match the directory entry exactly: the block is overwritten in place and its
  // entry is not updated.
  if (uLen != len) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set6830IscsiCfg() buffer length %lu, iSCSI CFG length %lu\r\n", (unsigned long)uLen,
           (unsigned long)len);
    return ZVMAPI_INVALID_PARAMETER;
  }
  return Hr3WriteEeprom(p, off, pBuf, len);
}

// Shared gate for reading and writing the extended VPD. The driver flag and the NVRAM form are
// tested before the header is read, and the port is not identified, since one image type serves
// all ports.
static ZV_STATUS extVpdEntry(ADAPTER_INFO *p, const char *who, Entry *e) {
  if (p->flags & ZVMAPI_MINIPORT_NOT_INSTALLED) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() return ZVMAPI_DRIVER_NOT_INSTALLED\r\n", who);
    return ZVMAPI_DRIVER_NOT_INSTALLED;
  }
  if (!IsLegacyBootCode(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() non legacy NVRAM, does not support extended VPD\r\n", who);
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  U8 header[kHeaderLen];
  memset(header, 0, sizeof header);
  ZV_STATUS st = GetNvramAsfReady(p, header, 1);
  if (st != ZVMAPI_OK) return st;
  return findImage(p, header, CODE_IMAGE_TYPE_EXTENDED_VPD, e) ? ZVMAPI_OK : ZVMAPI_ST_NOT_AVAILABLE;
}

ZV_STATUS Get6830ExtVpd(ADAPTER_INFO *p, U8 *pBuf, U32 *pLen) {
  Entry e{};
  ZV_STATUS st = extVpdEntry(p, "Get6830ExtVpd", &e);
  if (st != ZVMAPI_OK) return st;
  // The caller's capacity is saved before *pLen is overwritten with the image size, so a short
  // buffer still returns the size needed.
  const U32 have = *pLen;
  *pLen = e.bytes();
  if (!pBuf) return ZVMAPI_OK;
  if (have < e.bytes()) return ZVMAPI_BUFSHORT;
  return Hr3ReadEeprom(p, e.start, pBuf, e.bytes());
}

// The lookup serves as a check that the image already exists; the write itself goes through the
// directory by type.
ZV_STATUS Set6830ExtVpd(ADAPTER_INFO *p, U8 *pBuf, U32 uLen) {
  Entry e{};
  ZV_STATUS st = extVpdEntry(p, "Set6830ExtVpd", &e);
  if (st != ZVMAPI_OK) return st;
  return DirWrite(p, CODE_IMAGE_TYPE_EXTENDED_VPD, pBuf, uLen, 0, 0, 0);
}

}  // extern "C"
