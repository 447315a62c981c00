// A port's pre-boot configuration: the boot-agent settings of its functions and the FCoE
// and iSCSI boot blocks, with what NVRAM needs on top of the library's calls: word order,
// the CRC stamp, size checks, the iSCSI layout conversion and the 867xx function address.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "UpgLx2NvmCfg.h"
#include "OrbnDebug.h"
#include "OrbnUtils.h"
#include "XmPhysicalPortImp.h"
#include "zv_ids.h"
#include "zv_inventory.h"
#include "zv_nvram_fronts.h"
#include "zvmapi_status.h"

namespace {

// These values are compared with nic_type. The 867xx value decides which overload of the FCoE and
// iSCSI calls accepts a port: each pair refuses the other's family with 1.
const U32 kFamily7412 = 4, kFamily864xx = 5, kFamily867xx = 6;
// Layout tags as they stand in the block's general.version once the words are in host order; the
// same four bytes unreversed would match neither.
const U16 kIscsiV1 = 0x100, kIscsiV2 = 0x200;

// Swaps the bytes of each 4-byte word in place, so 11 22 33 44 becomes 44 33 22 11. Running it
// twice restores the input, which is why reads and writes share it. A tail shorter than a word is
// left alone: with len 10, bytes 8 and 9 do not move.
void ReverseWords(U8* data, size_t len) {
  for (size_t i = 0; i + 4 <= len; i += 4) {
    std::swap(data[i], data[i + 3]);
    std::swap(data[i + 1], data[i + 2]);
  }
}

// Reverses the block's words into NVRAM order and stamps the CRC-32 of every byte but the
// last word into that word, in host order.
void SealForNvram(U8* data, size_t len) {
  // The swap comes before the CRC because the checksum has to cover the bytes in the order NVRAM
  // stores them. len must be at least 4, or the subtraction wraps.
  ReverseWords(data, len - 4);
  const U32 crc = ~Hr3ComputeCrc32(data, static_cast<U32>(len - 4), 0xFFFFFFFFu);
  memcpy(data + len - 4, &crc, 4);
}

// A block write's answer: 16 when it needs a reboot, 1 on any failure.
U32 WriteAnswer(ZV_STATUS rc) {
  if (rc == ZVMAPI_OK) return 0;
  return rc == ZVMAPI_REBOOT_REQUIRED ? 16 : 1;
}

// Copies as many bytes as the narrower field holds. It adds no terminator and does not clear the
// rest of a wider target, so that tail keeps whatever was there before.
template <size_t N, size_t M>
void CopyField(U8 (&to)[N], const U8 (&from)[M]) {
  memcpy(to, from, N < M ? N : M);
}

// A CHAP identifier of the second layout in the first one's 33 bytes: 32 kept, then a NUL.
template <size_t N, size_t M>
void CutChapId(U8 (&to)[N], const U8 (&from)[M]) {
  static_assert(N == 33 && M == 129, "CHAP identifier widths");
  memcpy(to, from, 32);
  to[32] = 0;
}

// The first layout's CHAP identifier into the second's cleared 129 bytes.
template <size_t N, size_t M>
void WidenChapId(U8 (&to)[N], const U8 (&from)[M]) {
  memset(to, 0, N);
  memcpy(to, from, M);
}

void ToFirstLayout(const NVM_ISCSI_CFG_BLOCK_V2& v2, NVM_ISCSI_CFG_BLOCK& v1) {
  // Zeroing first means that reserved areas and padding reach the CRC and NVRAM as zeros instead
  // of stack contents, since the whole structure is sent as raw bytes.
  memset(&v1, 0, sizeof v1);
  v1.general = v2.general;
  v1.secondary = v2.secondary;
  const NVM_ISCSI_INITIATOR_V2& i2 = v2.initiator;
  NVM_ISCSI_INITIATOR& i1 = v1.initiator;
  CopyField(i1.ip_addr, i2.ip_addr);
  CopyField(i1.subnet_mask, i2.subnet_mask);
  CopyField(i1.gateway, i2.gateway);
  CopyField(i1.primary_dns, i2.primary_dns);
  CopyField(i1.secondary_dns, i2.secondary_dns);
  CopyField(i1.iscsi_name, i2.iscsi_name);
  CutChapId(i1.chap_id, i2.chap_id);
  CopyField(i1.chap_password, i2.chap_password);
  for (int t = 0; t < 2; ++t) {
    const NVM_ISCSI_TARGET_V2& t2 = v2.target[t];
    NVM_ISCSI_TARGET& t1 = v1.target[t];
    t1.ctrl_flags = t2.ctrl_flags;
    t1.tcp_port = t2.tcp_port;
    CopyField(t1.ip_addr, t2.ip_addr);
    t1.boot_lun = t2.boot_lun;
    CopyField(t1.iscsi_name, t2.iscsi_name);
    CutChapId(t1.chap_id, t2.chap_id);
    CopyField(t1.chap_password, t2.chap_password);
  }
  v1.crc32 = v2.crc32;
}

// Fills the caller's second-layout block from a first-layout one; the rest of each address
// field and every reserved area keep what the caller had.
void ToSecondLayout(const NVM_ISCSI_CFG_BLOCK& v1, NVM_ISCSI_CFG_BLOCK_V2& v2) {
  v2.general = v1.general;
  v2.secondary = v1.secondary;
  const NVM_ISCSI_INITIATOR& i1 = v1.initiator;
  NVM_ISCSI_INITIATOR_V2& i2 = v2.initiator;
  memcpy(i2.ip_addr, i1.ip_addr, 4);
  memcpy(i2.subnet_mask, i1.subnet_mask, 4);
  memcpy(i2.gateway, i1.gateway, 4);
  memcpy(i2.primary_dns, i1.primary_dns, 4);
  memcpy(i2.secondary_dns, i1.secondary_dns, 4);
  CopyField(i2.iscsi_name, i1.iscsi_name);
  WidenChapId(i2.chap_id, i1.chap_id);
  CopyField(i2.chap_password, i1.chap_password);
  for (int t = 0; t < 2; ++t) {
    const NVM_ISCSI_TARGET& t1 = v1.target[t];
    NVM_ISCSI_TARGET_V2& t2 = v2.target[t];
    t2.ctrl_flags = t1.ctrl_flags;
    t2.tcp_port = t1.tcp_port;
    memcpy(t2.ip_addr, t1.ip_addr, 4);
    t2.boot_lun = t1.boot_lun;
    CopyField(t2.iscsi_name, t1.iscsi_name);
    WidenChapId(t2.chap_id, t1.chap_id);
    CopyField(t2.chap_password, t1.chap_password);
  }
  v2.crc32 = v1.crc32;
}

// An 867xx record read whole: the record and the check word NVRAM keeps after it.
bool WholeRecord(const std::vector<U8>& data, size_t size, const char* what) {
  if (data.size() == size + 4) return true;
  OrbnDebug::Print("XmPhysicalPortImp::%s: size mismatch, %u bytes", what, static_cast<U32>(data.size()));
  return false;
}

// Reads the tag through memcpy because the buffer is plain bytes. It relies on the general area
// opening the block in both layouts, needs at least offset plus two bytes, and must run after any
// word reversal.
U16 GeneralVersion(const U8* data) {
  U16 v;
  memcpy(&v, data + offsetof(NVM_ISCSI_GENERAL, version), sizeof v);
  return v;
}

}  // namespace

// The family of the port's first adapter record; 0 without one.
U32 XmPhysicalPortImp::BootFamily() const {
  return mAdapterInfos.empty() ? 0 : mAdapterInfos[0].adap_info.nic_type;
}

// The 867xx library's address of a function: domain, bus, device and function in one word.
U32 XmPhysicalPortImp::PciLocationWord(const WBA_BOOT_CFG_INFO& cfg) const {
  // Bus 3, device 2, function 1 in domain 0 gives 768 + 16 + 1 = 785, or 0x311. The parts stay
  // separate only while bus is below 256, device below 32 and function below 8.
  return cfg.DomainNo * 65536u + cfg.BusNo * 256u + cfg.DeviceNo * 8u + cfg.FunctionNo;
}

// The record is input as well as output: on an 867xx port its domain, bus, device and function
// choose what is read, so the caller fills them first. Valid is cleared at once and set only after
// a full copy. Returns 0, 1 without a handle, or 32 when the library call fails.
U32 XmPhysicalPortImp::GetBootCfgInfo(WBA_BOOT_CFG_INFO& cfg) {
  cfg.Valid = 0;
  if (mHandles.empty()) return 1;
  ZV_WBA_PARAMS w;
  memset(&w, 0, sizeof w);
  w.version = 3;
  // On this family the prevent_fcoe field carries the function's address into the call; for the
  // others it stays 0 from the memset.
  if (BootFamily() == kFamily867xx) w.prevent_fcoe = PciLocationWord(cfg);
  OrbnDebug::Print(8, "XmPhysicalPortImp::GetBootCfgInfo: domain %u bus %u device %u function %u prevent_fcoe 0x%X",
                   cfg.DomainNo, cfg.BusNo, cfg.DeviceNo, cfg.FunctionNo, w.prevent_fcoe);
  const ZV_STATUS rc = ZVmapiGetWBAParams(mHandles[0], &w);
  if (rc != ZVMAPI_OK) {
    OrbnDebug::Print(8, "XmPhysicalPortImp::GetBootCfgInfo: ZVmapiGetWBAParams failed %u", rc);
    return 32;
  }
  // The switches are reduced to true or false here, while the protocol, bootstrap, timeout and
  // speed codes are passed on as the library gave them.
  cfg.WBAEnable = w.wba_enable != 0;
  cfg.BootProtocol = w.boot_prot;
  cfg.BootStrapType = w.bootstrap;
  cfg.BannerEnable = w.banner_enable != 0;
  cfg.BannerTimeout = w.banner_timeout;
  cfg.HotKey = w.hot_key;
  cfg.LinkSpeed = w.link_speed;
  cfg.WOLEnable = w.wol_enable != 0;
  cfg.VLANEnable = w.vlan_enable != 0;
  cfg.VLANID = w.vlan_id;
  cfg.BootRetry = w.retry;
  cfg.Valid = 1;
  return 0;
}

// Takes a record whose Valid is set, as GetBootCfgInfo leaves it after a good read, so the usual
// sequence is read, change, write. Returns 0, 1 for no handle or an invalid record, 71 for a value
// out of range, and 74 when the library call does not return OK.
U32 XmPhysicalPortImp::SetBootCfgInfo(const WBA_BOOT_CFG_INFO& cfg) {
  if (mHandles.empty() || cfg.Valid == 0) return 1;
  OrbnDebug::Print(8,
                   "XmPhysicalPortImp::SetBootCfgInfo: BootProtocol %u BannerTimeout %u BootStrapType %u HotKey %u "
                   "LinkSpeed %u VLANID %u",
                   cfg.BootProtocol, cfg.BannerTimeout, cfg.BootStrapType, cfg.HotKey, cfg.LinkSpeed, cfg.VLANID);
  // One value out of range rejects the whole record before the library is called, so nothing is
  // partly written. A BannerTimeout of 15 passes, 16 gives 71.
  if (cfg.BootProtocol > 5 || cfg.BootStrapType > 3 || cfg.BannerTimeout > 15 || cfg.HotKey > 1 ||
      cfg.LinkSpeed > 13 || cfg.VLANID > 1023) {
    OrbnDebug::Print(8, "SetBootCfgInfo: Invalid settings ");
    return 71;
  }
  ZV_WBA_PARAMS w;
  memset(&w, 0, sizeof w);
  w.version = 3;
  w.wba_enable = cfg.WBAEnable;
  w.boot_prot = cfg.BootProtocol;
  w.bootstrap = cfg.BootStrapType;
  w.banner_enable = cfg.BannerEnable;
  w.banner_timeout = cfg.BannerTimeout;
  w.hot_key = cfg.HotKey;
  w.link_speed = cfg.LinkSpeed;
  w.wol_enable = cfg.WOLEnable;
  w.vlan_enable = cfg.VLANEnable;
  w.vlan_id = cfg.VLANID;
  w.retry = cfg.BootRetry;
  const U32 family = BootFamily();
  if (family == kFamily867xx) w.prevent_fcoe = PciLocationWord(cfg);
  const ZV_ADAPTER_INFO_EX& r = mAdapterInfos[0];
  // The keep flag is for 7412 and 864xx chips under the chip vendor's id, and then only if the
  // board has one particular subsystem vendor, or the chip vendor's own subsystem id 0x1006 to
  // 0x1008. Any other board sends prevent_iscsi as 0.
  if ((family == kFamily7412 || family == kFamily864xx) && r.vendor_id == ZV_VID_CHIP_VENDOR &&
      (r.subsystem_vendor_id == ZV_VID_MORRIN ||
       (r.subsystem_vendor_id == ZV_VID_CHIP_VENDOR &&
        (r.subsystem_id == 0x1006 || r.subsystem_id == 0x1007 || r.subsystem_id == 0x1008))))
    w.prevent_iscsi = ZV_WBA_KEEP_UEFI_MODE;
  OrbnDebug::Print(8,
                   "XmPhysicalPortImp::SetBootCfgInfo: domain %u bus %u device %u function %u prevent_fcoe 0x%X "
                   "prevent_iscsi 0x%X",
                   cfg.DomainNo, cfg.BusNo, cfg.DeviceNo, cfg.FunctionNo, w.prevent_fcoe, w.prevent_iscsi);
  const ZV_STATUS rc = ZVmapiSetWBAParams(mHandles[0], &w);
  if (rc != ZVMAPI_OK) {
    OrbnDebug::Print(8, "XmPhysicalPortImp::SetBootCfgInfo: ZVmapiSetWBAParams failed %u", rc);
    return 74;
  }
  return 0;
}

// A boot block as the library reports it: its length, then the bytes. 1 on any failure.
U32 XmPhysicalPortImp::ReadBlock(U32 (*get)(U32, U8*, U32*), const char* what, std::vector<U8>& data) {
  // The first call passes no buffer and only asks for the length; the second fills a buffer of
  // that size. The caller must have checked that mHandles is not empty.
  U32 len = 0;
  ZV_STATUS rc = get(mHandles[0], nullptr, &len);
  if (rc != ZVMAPI_OK) {
    OrbnDebug::Print("XmPhysicalPortImp::%s: length query failed %u", what, rc);
    return 1;
  }
  try {
    data.assign(len, 0);
  } catch (const std::bad_alloc&) {
    OrbnDebug::Print("XmPhysicalPortImp::%s: no memory for %u bytes", what, len);
    return 1;
  }
  rc = get(mHandles[0], data.data(), &len);
  if (rc != ZVMAPI_OK) {
    OrbnDebug::Print("XmPhysicalPortImp::%s: read failed %u", what, rc);
    return 1;
  }
  // The second call may report fewer bytes than the first. Trimming matters because the callers
  // judge the block by its size, and the zero fill would otherwise count as data. A larger answer
  // does not grow the buffer.
  if (len < data.size()) data.resize(len);
  return 0;
}

U32 XmPhysicalPortImp::GetFcoeCfg(NVM_FCB_CFG_BLOCK& cfg) {
  if (mHandles.empty() || BootFamily() == kFamily867xx) return 1;
  std::vector<U8> data;
  if (ReadBlock(ZVmapiGetFcoeCfg, "GetFcoeCfg", data) != 0) return 1;
  // A shorter answer cannot fill the block.
  if (data.size() < sizeof cfg) {
    OrbnDebug::Print("XmPhysicalPortImp::GetFcoeCfg: block of %u bytes is short", static_cast<U32>(data.size()));
    return 1;
  }
  // The size check has passed, so the copy cannot run past the data; a longer block is accepted
  // and its surplus dropped. cfg is written only here, so a failed read leaves it as it was.
  ReverseWords(data.data(), data.size());
  memcpy(&cfg, data.data(), sizeof cfg);
  return 0;
}

// Seals the caller's own block, so on return cfg holds reversed words and the new CRC whether or
// not the write succeeded. Read or fill it again before using its fields or passing it in once
// more.
U32 XmPhysicalPortImp::SetFcoeCfg(NVM_FCB_CFG_BLOCK& cfg) {
  if (mHandles.empty() || BootFamily() == kFamily867xx) return 1;
  U8* data = reinterpret_cast<U8*>(&cfg);
  SealForNvram(data, sizeof cfg);
  return WriteAnswer(ZVmapiSetFcoeCfg(mHandles[0], data, sizeof cfg));
}

// The 867xx form needs no word reversal. WholeRecord demands exactly the record plus 4 bytes, and
// the copy leaves that trailing check word out.
U32 XmPhysicalPortImp::GetFcoeCfg(nvm_fcoe_cfg& cfg) {
  if (mHandles.empty() || BootFamily() != kFamily867xx) return 1;
  std::vector<U8> data;
  if (ReadBlock(ZVmapiGetFcoeCfg, "GetFcoeCfg", data) != 0 || !WholeRecord(data, sizeof cfg, "GetFcoeCfg")) return 1;
  memcpy(&cfg, data.data(), sizeof cfg);
  return 0;
}

// The record goes out as it stands, without reversal or CRC stamp, and its length does not include
// the check word that a read returns behind it.
U32 XmPhysicalPortImp::SetFcoeCfg(nvm_fcoe_cfg& cfg) {
  if (mHandles.empty() || BootFamily() != kFamily867xx) return 1;
  return WriteAnswer(ZVmapiSetFcoeCfg(mHandles[0], reinterpret_cast<U8*>(&cfg), sizeof cfg));
}

U32 XmPhysicalPortImp::GetIscsiCfg(nvm_iscsi_cfg& cfg) {
  if (mHandles.empty() || BootFamily() != kFamily867xx) return 1;
  std::vector<U8> data;
  if (ReadBlock(ZVmapiGetIscsiCfg, "GetIscsiCfg", data) != 0 || !WholeRecord(data, sizeof cfg, "GetIscsiCfg")) return 1;
  memcpy(&cfg, data.data(), sizeof cfg);
  return 0;
}

// As with the 867xx FCoE record, the bytes are neither reversed nor stamped, so cfg is not altered
// before the call.
U32 XmPhysicalPortImp::SetIscsiCfg(nvm_iscsi_cfg& cfg) {
  if (mHandles.empty() || BootFamily() != kFamily867xx) return 1;
  return WriteAnswer(ZVmapiSetIscsiCfg(mHandles[0], reinterpret_cast<U8*>(&cfg), sizeof cfg));
}

// Delivers either stored layout in the second one's structure. The block is read, put into host
// word order where the chip needs it, then recognised by version and size together; anything else
// is logged and answered with 1, with cfg untouched.
U32 XmPhysicalPortImp::GetIscsiCfg(NVM_ISCSI_CFG_BLOCK_V2& cfg) {
  if (mHandles.empty() || BootFamily() == kFamily867xx) return 1;
  std::vector<U8> data;
  if (ReadBlock(ZVmapiGetIscsiCfg, "GetIscsiCfg", data) != 0) return 1;
  ZV_ADAPTER_INFO_EX info;
  memset(&info, 0, sizeof info);
  info.version = 16;
  // The chip type is asked of the library afresh instead of taken from the cached adapter record.
  // If that query fails, the words stay as they were read.
  if (ZVmapiGetPhyNic(mHandles[0], &info) == ZVMAPI_OK &&
      (info.adap_info.nic_type == kFamily7412 || info.adap_info.nic_type == kFamily864xx))
    ReverseWords(data.data(), data.size());
  // A block under 4 bytes gets version 0, which matches neither layout and so ends in the error
  // below.
  const U16 version = data.size() >= 4 ? GeneralVersion(data.data()) : 0;
  if (version == kIscsiV2 && data.size() == sizeof cfg) {
    memcpy(&cfg, data.data(), sizeof cfg);
    return 0;
  }
  if (version == kIscsiV1 && data.size() == sizeof(NVM_ISCSI_CFG_BLOCK)) {
    NVM_ISCSI_CFG_BLOCK v1;
    memcpy(&v1, data.data(), sizeof v1);
    // general is copied whole, so cfg keeps version 0x100 although it now has the second layout's
    // shape. SetIscsiCfg goes by that value to write the block back in the first layout.
    ToSecondLayout(v1, cfg);
    return 0;
  }
  OrbnDebug::Print("XmPhysicalPortImp::GetIscsiCfg: unknown layout 0x%X of %u bytes", version,
                   static_cast<U32>(data.size()));
  return 1;
}

U32 XmPhysicalPortImp::SetIscsiCfg(NVM_ISCSI_CFG_BLOCK_V2& cfg) {
  if (mHandles.empty() || BootFamily() == kFamily867xx) return 1;
  // The version has to be tested before sealing, since the reversal moves its bytes. This branch
  // seals cfg itself, so the caller's copy is in NVRAM order afterwards.
  if (cfg.general.version == kIscsiV2) {
    U8* data = reinterpret_cast<U8*>(&cfg);
    SealForNvram(data, sizeof cfg);
    return WriteAnswer(ZVmapiSetIscsiCfg(mHandles[0], data, sizeof cfg));
  }
  if (cfg.general.version == kIscsiV1) {
    // The conversion works on a local block, so here the caller's cfg stays readable. CHAP
    // identifiers longer than 32 bytes are cut on the way.
    NVM_ISCSI_CFG_BLOCK v1;
    ToFirstLayout(cfg, v1);
    U8* data = reinterpret_cast<U8*>(&v1);
    SealForNvram(data, sizeof v1);
    return WriteAnswer(ZVmapiSetIscsiCfg(mHandles[0], data, sizeof v1));
  }
  return 1;
}

// Returns 1 when the option was stored and 0 otherwise, the reverse of the status codes used by
// the port methods. Names must match exactly, and an unknown one gives 0. Text without a leading
// number parses as 0, which is then stored like any other value.
int SetNvmByOptionNumber(const OrbnStringT<char>& name, const OrbnStringT<char>& value,
                         ZV_ADAPTER_INFO_EX& adapterInfo) {
  const int v = static_cast<int>(strtol(value.c_str(), nullptr, 10));
  if (name == "NVM") {
    // The management firmware's speed follows only a stored driver speed.
    if (!SetNvmCfgOptionByNumber(true, 29, v)) return 0;
    return SetNvmCfgOptionByNumber(true, 31, v) ? 1 : 0;
  }
  if (name == "FECForceMode") return SetNvmCfgOptionByNumber(true, 145, v) ? 1 : 0;
  if (name == "FECAnMode") {
    if (adapterInfo.flags != 0x20) return SetNvmCfgOptionByNumber(true, 212, v) ? 1 : 0;
    // Wren boards keep the mode as an inverted bit of option 34.
    int word = 0;
    // The other bits of option 34 must survive, so the word is read first and nothing is written
    // if that read fails.
    if (GetNvmCfgOptionByNumber(34, &word) != 0) return 0;
    // A value of 0 sets bit 0x10 and any other clears it: from 0x25, value 0 stores 0x35, while
    // from 0x35, value 1 stores 0x25.
    word = v == 0 ? (word | 0x10) : (word & ~0x10);
    return SetNvmCfgOptionByNumber(true, 34, word) ? 1 : 0;
  }
  if (name == "RoCE") return SetNvmCfgOptionByNumber(true, 20, v) ? 1 : 0;
  if (name == "KeenAn") return SetNvmCfgOptionByNumber(true, 239, v) ? 1 : 0;
  return 0;
}
