// The advanced-parameter catalogue and its entry points: key list, descriptor with choices
// and current value, and setting a value.
#include "zv_paramlist.h"

#include <linux/ethtool.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "zv_advparam.h"
#include "zv_advparam_file.h"
#include "zv_chips.h"
#include "zv_fronts.h"
#include "zv_native.h"
#include "zvmapi_devinfo.h"
#include "zv_family.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

// Maps a network adapter to a null-ended list of parameter descriptors and answers calls about
// those parameters. zv_param_chip_key turns NIC type and chip revision into a key, listFor finds
// the row of DeviceParamList with that key, and the list and info calls walk the descriptors it
// names. Choices come from a fixed table, the driver or sysfs, and leave as consecutive
// NUL-terminated texts closed by an empty one. A null output buffer asks for the length alone, so
// callers can size a buffer first. The current value itself is read and changed through
// GetCurrentVal and SetCurrentVal.
constexpr U32 kInvalidEnum = 100;
// Masks of the items a descriptor reports, where bit i stands for kItemNames[i]. 0x07 gives
// description, type and default; 0xF7 leaves out bit 3 alone, "Optional".
constexpr int kEnum = 0x07;
constexpr int kNumber = 0xF7;

// The walks over these tables stop at the text "Invalid", not at its number, so a new table must
// end with that exact text and no real choice may use it.
const ENUM_MAPPING EnumMapping_InterruptModeration_default[] = {{0, "Disabled"}, {1, "Enabled"}, {kInvalidEnum, "Invalid"}};
const ENUM_MAPPING EnumMapping_WakeUpCap_default[] = {{0, "None"}, {1, "Magic Packet"}, {kInvalidEnum, "Invalid"}};
const ENUM_MAPPING EnumMapping_ChecksumOffload_default[] = {{0, "TxRxChecksumDisabled"},
                                                            {1, "TxChecksumEnabled"},
                                                            {2, "RxChecksumEnabled"},
                                                            {3, "TxRxChecksumEnabled"},
                                                            {kInvalidEnum, "Invalid"}};
const ENUM_MAPPING EnumMapping_TcpSegOffload_default[] = {{0, "Disabled"}, {1, "Enabled"}, {kInvalidEnum, "Invalid"}};
const ENUM_MAPPING EnumMapping_NvmDcbxCfg_default[] = {{0, "Disabled"}, {1, "Enabled"}, {kInvalidEnum, "Invalid"}};
const ENUM_MAPPING EnumMapping_FECMode_default[] = {{0, "FEC_None"}, {1, "FEC_Firecode"}, {2, "FEC_RS"},
                                                    {3, "FEC_Auto"}, {4, "FEC_Unsupported"}, {kInvalidEnum, "Invalid"}};
const ENUM_MAPPING EnumMapping_FlowControl_default[] = {
    {0, "Autoneg Tx/Rx Enable"}, {1, "Autoneg Tx Enable"}, {2, "Autoneg Rx Enable"}, {3, "Autoneg Tx/Rx Disable"},
    {4, "Forced Tx/Rx Enable"},  {5, "Forced Tx Enable"},  {6, "Forced Rx Enable"},  {7, "Forced Tx/Rx Disable"},
    {kInvalidEnum, "Invalid"}};
// For adapters without autonegotiation. The numbers stay 4 to 7 as in the full table, so a value
// means the same whichever table was offered.
const ENUM_MAPPING EnumMapping_FlowControl_No_Autoneg_default[] = {{4, "Forced Tx/Rx Enable"},
                                                                   {5, "Forced Tx Enable"},
                                                                   {6, "Forced Rx Enable"},
                                                                   {7, "Forced Tx/Rx Disable"},
                                                                   {kInvalidEnum, "Invalid"}};
// Not offered as choices itself: defaultText uses it to turn the driver's mode names back into
// numbers and rank them.
const ENUM_MAPPING EnumMapping_SpeedDuplex_default[] = {
    {0, "10BaseT/Half"},    {1, "10BaseT/Full"}, {2, "100BaseT/Half"},    {3, "100BaseT/Full"},
    {4, "1000BaseT/Half"},  {5, "1000BaseT/Full"}, {6, "AutoNeg"}, {12, "10000BaseT/Full"},
    {0xFFFFFFFFu, "Invalid"}};

// A null table means the choices depend on the adapter and are fetched when the descriptor is
// built, as for FlowControl, SpeedDuplex and the two RoCE keys.
#define ENUM_ENTRY(key, desc, def, table) {kEnum, key, desc, "enum", def, 0, 0, 0, 0, 10, 0, 0, 0, table}
#define INT_ENTRY(key, desc, def, min, max, step) {kNumber, key, desc, "int", def, 0, min, max, step, 10, 0, 0, 0, nullptr}

const DEVICE_PARAM_INFO FlowControl_default = ENUM_ENTRY("FlowControl", "Flow Control", 0, nullptr);
const DEVICE_PARAM_INFO InterruptModeration_default =
    ENUM_ENTRY("InterruptModeration", "Interrupt Moderation", 0, EnumMapping_InterruptModeration_default);
const DEVICE_PARAM_INFO JumboPacket_default = INT_ENTRY("JumboPacket", "Jumbo Packet", 1500, 1500, 9000, 500);
const DEVICE_PARAM_INFO SpeedDuplex_default = ENUM_ENTRY("SpeedDuplex", "Speed & Duplex", 6, nullptr);
// Minimum, default and step of the buffer entries are reported from here, but GetNicParamInfo
// takes the reported maximum from the driver's ring parameters instead.
const DEVICE_PARAM_INFO ReceiveBuffer_hrx3 = INT_ENTRY("ReceiveBuffer", "Receive Buffers", 200, 16, 255, 1);
const DEVICE_PARAM_INFO ReceiveBuffer_vrn2 = INT_ENTRY("ReceiveBuffer", "Receive Buffers", 255, 32, 4080, 1);
const DEVICE_PARAM_INFO ReceiveBuffer_vrn2x = INT_ENTRY("ReceiveBuffer", "Receive Buffers", 1019, 64, 4078, 1);
// The Hr3 default lies above its own maximum; it is reported as it stands.
const DEVICE_PARAM_INFO TransmitBuffer_hrx3 = INT_ENTRY("TransmitBuffer", "Transmit Buffers", 511, 16, 255, 1);
const DEVICE_PARAM_INFO TransmitBuffer_vrn2 = INT_ENTRY("TransmitBuffer", "Transmit Buffers", 255, 32, 255, 1);
const DEVICE_PARAM_INFO TransmitBuffer_vrn2x = INT_ENTRY("TransmitBuffer", "Transmit Buffers", 4078, 64, 4078, 1);
const DEVICE_PARAM_INFO WakeUpCapability_default =
    ENUM_ENTRY("WakeUpCapability", "Wake Up Capability", 1, EnumMapping_WakeUpCap_default);
const DEVICE_PARAM_INFO ChecksumOffload_default =
    ENUM_ENTRY("ChecksumOffload", "Checksum Offload", 3, EnumMapping_ChecksumOffload_default);
const DEVICE_PARAM_INFO TcpSegOffload_default =
    ENUM_ENTRY("TcpSegOffload", "Tcp Segmentation Offload", 1, EnumMapping_TcpSegOffload_default);
const DEVICE_PARAM_INFO NvmDcbxCfg_default = ENUM_ENTRY("NvmDcbxCFg", "Nvm Dcbx Cfg", 1, EnumMapping_NvmDcbxCfg_default);
const DEVICE_PARAM_INFO RoCE_default = ENUM_ENTRY("RoCE", "RoCE", 0, nullptr);
const DEVICE_PARAM_INFO RoCECurrMTU_kpne = ENUM_ENTRY("RoCECurrMTU", "RoCE Current MTU", 0, nullptr);
const DEVICE_PARAM_INFO FECMode_default = ENUM_ENTRY("FECMode", "FEC Mode", 0, EnumMapping_FECMode_default);

#undef ENUM_ENTRY
#undef INT_ENTRY

// The order of a list is the order in which the keys are reported, and the closing null ends the
// walks over it.
const DEVICE_PARAM_INFO *const ParamInfoList_hrx3[] = {
    &FlowControl_default,      &InterruptModeration_default, &JumboPacket_default,
    &SpeedDuplex_default,      &ReceiveBuffer_hrx3,          &TransmitBuffer_hrx3,
    &WakeUpCapability_default, &ChecksumOffload_default,     &TcpSegOffload_default,
    nullptr};
const DEVICE_PARAM_INFO *const ParamInfoList_vrn2[] = {
    &FlowControl_default,      &InterruptModeration_default, &JumboPacket_default,
    &SpeedDuplex_default,      &ReceiveBuffer_vrn2,          &TransmitBuffer_vrn2,
    &WakeUpCapability_default, &ChecksumOffload_default,     &TcpSegOffload_default,
    nullptr};
const DEVICE_PARAM_INFO *const ParamInfoList_vrn2x[] = {
    &FlowControl_default,      &JumboPacket_default,     &SpeedDuplex_default,   &ReceiveBuffer_vrn2x,
    &TransmitBuffer_vrn2x,     &WakeUpCapability_default, &ChecksumOffload_default, &TcpSegOffload_default,
    &NvmDcbxCfg_default,       nullptr};
const DEVICE_PARAM_INFO *const ParamInfoList_kpne[] = {&RoCE_default, &RoCECurrMTU_kpne, &FECMode_default, nullptr};
const DEVICE_PARAM_INFO *const ParamInfoList_vbre3[] = {
    &ReceiveBuffer_vrn2x, &TransmitBuffer_vrn2x, &WakeUpCapability_default,
    &FlowControl_default, &TcpSegOffload_default, &NvmDcbxCfg_default, nullptr};

// Indexed by bit number of ValidField, so the order here must match the ZV_PARAM_ bits that
// GetNicParamInfo switches on.
const char *const kItemNames[8] = {"ParamDesc", "Type", "Default", "Optional", "Min", "Max", "Step", "Base"};

typedef std::vector<std::pair<U32, std::string>> Choices;

// Counts the bytes of the texts with their terminators, plus one for the closing empty text. {"0",
// "Disabled"} needs 1 + 2 + 9 = 12, and an empty list still needs 1.
U32 needed(const std::vector<std::string> &texts) {
  U32 n = 1;
  for (const std::string &t : texts) n += static_cast<U32>(t.size() + 1);
  return n;
}

// A whole list or nothing: null buffer gives the length only, a short one 3.
ZV_STATUS renderWhole(const std::vector<std::string> &texts, char *buf, U32 *len) {
  const U32 n = needed(texts);
  // The caller's capacity has to be saved first, because the same variable then receives the
  // needed length, also when the buffer turns out too short.
  const U32 room = *len;
  *len = n;
  if (!buf) return ZVMAPI_OK;
  if (room < n) return ZVMAPI_BUFSHORT;
  for (const std::string &t : texts) {
    memcpy(buf, t.c_str(), t.size() + 1);
    buf += t.size() + 1;
  }
  *buf = '\0';
  return ZVMAPI_OK;
}

// Flattens the pairs to number, name, number, name, which is the layout a reader of the choice
// buffer has to step through two texts at a time.
std::vector<std::string> choiceTexts(const Choices &c) {
  std::vector<std::string> t;
  for (const auto &e : c) {
    t.push_back(std::to_string(e.first));
    t.push_back(e.second);
  }
  return t;
}

// Leaves out the closing "Invalid" row. The table must not be null; GetNicParamInfo tests for that
// before calling.
Choices fixedChoices(const ENUM_MAPPING *table) {
  Choices c;
  for (; strcmp(table->enum_str, "Invalid") != 0; ++table) c.emplace_back(table->enum_val, table->enum_str);
  return c;
}

// The driver's choices of the four keys that have them; false with *st (8) when the driver
// cannot be asked, and *st 0 with no choices for other keys.
bool driverChoices(ADAPTER_INFO *a, const char *key, Choices *out, ZV_STATUS *st) {
  *st = ZVMAPI_OK;
  if (strcmp(key, "SpeedDuplex") == 0) {
    struct ethtool_cmd e;
    if (EthtoolGetSettingsInfo(a, &e) < 0) {
      *st = 8;
      return false;
    }
    // The two 1000BaseT modes are offered for these NIC types alone, even if the driver reports
    // the bits for another type.
    const bool gig = a->adapter.nic_type == ZV_NIC_7412 || a->adapter.nic_type == ZV_NIC_86531;
    // Each value is the position of its bit in the driver's mask, so 0x1000 gives 12. A mask of
    // 0x60 yields 5 and 6 on a gigabit type, but just 6 (AutoNeg) elsewhere.
    static const struct {
      U32 bit, value;
      const char *name;
      bool gigOnly;
    } kModes[] = {{0x0001, 0, "10BaseT/Half", false},  {0x0002, 1, "10BaseT/Full", false},
                  {0x0004, 2, "100BaseT/Half", false}, {0x0008, 3, "100BaseT/Full", false},
                  {0x0010, 4, "1000BaseT/Half", true}, {0x0020, 5, "1000BaseT/Full", true},
                  {0x0040, 6, "AutoNeg", false},       {0x1000, 12, "10000BaseT/Full", false}};
    for (const auto &m : kModes)
      if ((e.supported & m.bit) && (!m.gigOnly || gig)) out->emplace_back(m.value, m.name);
    return true;
  }
  if (strcmp(key, "FlowControl") == 0) {
    U32 autoneg = 0;
    // Adapters on the native interface are asked by name through the native call, the others
    // through ethtool. Either way a single yes or no picks between the two fixed tables.
    if (a->native_interface == ZV_NATIVE_B3) {
      if (zv_native_get_autoneg_capability(reinterpret_cast<const char *>(a->service_name), &autoneg) != 0) {
        *st = 8;
        return false;
      }
    } else {
      struct ethtool_cmd e;
      if (EthtoolGetSettingsInfo(a, &e) < 0) {
        *st = 8;
        return false;
      }
      autoneg = (e.supported & SUPPORTED_Autoneg) ? 1 : 0;
    }
    *out = fixedChoices(autoneg ? EnumMapping_FlowControl_default : EnumMapping_FlowControl_No_Autoneg_default);
    return true;
  }
  return false;
}

// The "Default" value text of an entry.
std::string defaultText(const DEVICE_PARAM_INFO *e, const Choices *choices, bool haveInfoBuf) {
  // The default is whichever "Tx/Rx Enable" choice was offered: "0" with autonegotiation, "4"
  // without. With an empty choice list, as after a failed driver query, the text is empty.
  if (strcmp(e->ParamIdStr, "FlowControl") == 0 && choices) {
    for (const auto &c : *choices)
      if (c.second == "Autoneg Tx/Rx Enable" || c.second == "Forced Tx/Rx Enable") return std::to_string(c.first);
    return "";
  }
  if (strcmp(e->ParamIdStr, "SpeedDuplex") == 0) {
    // A length query has to leave room for the longest answer, "12". The text finally written may
    // be one digit, making the descriptor a byte shorter than first announced.
    if (!haveInfoBuf) return "00";  // counted as two characters
    if (choices) {
      bool known = false;
      // The highest offered mode wins, except that AutoNeg beats everything after it. Offered 5
      // and 12, the default is "12"; offered 5, 6 and 12, the loop stops at 6 and never reaches
      // 12.
      U32 best = 0;
      for (const auto &c : *choices) {
        for (const ENUM_MAPPING *m = EnumMapping_SpeedDuplex_default; strcmp(m->enum_str, "Invalid") != 0; ++m)
          if (c.second == m->enum_str) {
            known = true;
            if (m->enum_val > best) best = m->enum_val;
          }
        if (best == 6) break;
      }
      // If no offered name is in the table, the entry's own default is used, which is 6 for
      // SpeedDuplex.
      if (known) return std::to_string(best);
    }
  }
  return std::to_string(e->ParamDefaultValue);
}

// Returns null with the reason in *st, either an unsupported NIC type or a key without a row. The
// search ends at the first row whose list is null, so no row may be placed after that one.
const DEVICE_PARAM_INFO *const *listFor(const ADAPTER_INFO *a, ZV_STATUS *st) {
  U32 key = 0;
  *st = zv_param_chip_key(a, &key);
  if (*st != ZVMAPI_OK) return nullptr;
  for (const PARAM_LIST *r = DeviceParamList; r->Paramlist; ++r)
    if (r->AsicRev == key) return r->Paramlist;
  *st = ZVMAPI_NOT_SUPPORTED_NIC;
  return nullptr;
}

}  // namespace

extern "C" {

// Row makers handed to the chip-list macros, which apply them to each chip of a family. The
// trailing comma belongs to the row, hence no comma after the macro calls in the table.
#define ZV_HR3_REV_ROW(k) {k, ParamInfoList_hrx3},
#define ZV_VRN2X_ROW(k) {k, ParamInfoList_vrn2x},
// Keys are what zv_param_chip_key produces, so a row's number must be shifted the same way as
// there. Unused places up to 48 are zero-filled and also have a null list.
const PARAM_LIST DeviceParamList[48] = {
    {0x0, ParamInfoList_hrx3}, {0x1, ParamInfoList_hrx3}, {0x2, ParamInfoList_hrx3}, {0x3, ParamInfoList_hrx3},
    {0x4, ParamInfoList_hrx3}, {0x5, ParamInfoList_hrx3}, {0x6, ParamInfoList_hrx3}, {0x7, ParamInfoList_hrx3},
    {0x8, ParamInfoList_hrx3}, {0x9, ParamInfoList_hrx3}, {0xA, ParamInfoList_hrx3}, {0xB, ParamInfoList_hrx3},
    {0xC, ParamInfoList_hrx3},
    ZV_CHIP_HR3_LIST(ZV_HR3_REV_ROW)
    {ZV_CHIP_7412, ParamInfoList_vrn2}, {ZV_CHIP_7416, ParamInfoList_vrn2}, {ZV_CHIP_7419, ParamInfoList_vrn2},
    {ZV_CHIP_B1, ParamInfoList_vrn2x}, {ZV_CHIP_B1H_A, ParamInfoList_vrn2x}, {ZV_CHIP_B1H_B, ParamInfoList_vrn2x},
    {ZV_CHIP_B2_A, ParamInfoList_vrn2x}, {ZV_CHIP_B2_B, ParamInfoList_vrn2x}, {ZV_CHIP_B2_C, ParamInfoList_vrn2x},
    {ZV_CHIP_B2_D, ParamInfoList_vrn2x},
    ZV_CHIP_B3_LIST(ZV_VRN2X_ROW)
    {ZV_CHIP_KEY_867XX, ParamInfoList_kpne},
    {ZV_CHIP_KEY_NATIVE_B3, ParamInfoList_vbre3},
    {0xFFFF, nullptr},
};
#undef ZV_HR3_REV_ROW
#undef ZV_VRN2X_ROW

ZV_STATUS zv_param_chip_key(const ADAPTER_INFO *a, U32 *pKey) {
  switch (a->adapter.nic_type) {
    // Hr3 chips keep four more low bits of the revision than the other chips: 0x3000 >> 12 gives
    // key 0x3, while the types below shift by 16.
    case ZV_NIC_HR3: *pKey = a->chip_rev_id >> 12; return ZVMAPI_OK;
    case ZV_NIC_7412:
    // On the native interface the chip revision is ignored and one shared key selects the shorter
    // list. An unsupported type leaves *pKey unwritten, so callers must check the status first.
    case ZV_NIC_86531:
      *pKey = a->native_interface == ZV_NATIVE_B3 ? ZV_CHIP_KEY_NATIVE_B3 : a->chip_rev_id >> 16;
      return ZVMAPI_OK;
    case ZV_NIC_867XX: *pKey = ZV_CHIP_KEY_867XX; return ZVMAPI_OK;
    default: return ZVMAPI_NOT_SUPPORTED_NIC;
  }
}

ZV_STATUS GetNicParamEnumInfo(const ENUM_MAPPING *pTable, char *pParamEnum, U32 *pParamEnumLen) {
  return renderWhole(choiceTexts(fixedChoices(pTable)), pParamEnum, pParamEnumLen);
}

ZV_STATUS GetNicParamEnumInfoFromEthtool(ADAPTER_INFO *a, const DEVICE_PARAM_INFO *e, char *pParamEnum,
                                         U32 *pParamEnumLen) {
  // The RoCE keys are answered from sysfs before driverChoices is tried, since that function knows
  // just SpeedDuplex and FlowControl.
  if (strcmp(e->ParamIdStr, "RoCE") == 0) return GetRoCEStatusEnumFromSysfs(a, pParamEnum, pParamEnumLen);
  if (strcmp(e->ParamIdStr, "RoCECurrMTU") == 0) return GetRoCEMtuEnumFromSysfs(a, pParamEnum, pParamEnumLen);
  Choices c;
  ZV_STATUS st;
  // For a key without driver choices the status is OK, and the caller's buffer and length stay as
  // they were passed in.
  if (!driverChoices(a, e->ParamIdStr, &c, &st)) return st;
  return renderWhole(choiceTexts(c), pParamEnum, pParamEnumLen);
}

ZV_STATUS GetNicParamInfo(ADAPTER_INFO *a, const DEVICE_PARAM_INFO *e, char *pParamInfo, U32 *pParamInfoLen,
                          char *pParamEnum, U32 *pParamEnumLen) {
  ZV_STATUS result = ZVMAPI_OK;
  Choices choices;
  std::vector<std::string> texts;
  // Walks the bits from low to high, and that order matters: the type step fills the choices that
  // the default step then reads.
  for (int i = 0; i < 8; ++i) {
    if (!(e->ValidField & (1 << i))) continue;
    std::string value;
    switch (1 << i) {
      case ZV_PARAM_DESC: value = e->ParamDesc; break;
      case ZV_PARAM_TYPE:
        value = e->ParamType;
        if (strcmp(e->ParamType, "enum") == 0) {
          if (e->pEnumMapping) {
            choices = fixedChoices(e->pEnumMapping);
            // A failure here, such as a choice buffer that is too short, does not stop the
            // descriptor. It is kept and returned at the end, unless the descriptor buffer is
            // short too.
            result = renderWhole(choiceTexts(choices), pParamEnum, pParamEnumLen);
          } else if (strcmp(e->ParamIdStr, "SpeedDuplex") == 0 || strcmp(e->ParamIdStr, "FlowControl") == 0) {
            if (driverChoices(a, e->ParamIdStr, &choices, &result)) result = renderWhole(choiceTexts(choices), pParamEnum, pParamEnumLen);
          } else {
            result = GetNicParamEnumInfoFromEthtool(a, e, pParamEnum, pParamEnumLen);
          }
        } else {
          *pParamEnumLen = 0;
        }
        break;
      case ZV_PARAM_DEFAULT:
        // Choices count for the default just when the caller gave a choice buffer. Without one,
        // FlowControl reports its fixed 0 and SpeedDuplex its fixed 6, or "00" while the length is
        // being asked.
        value = defaultText(e, pParamEnum ? &choices : nullptr, pParamInfo != nullptr);
        break;
      case ZV_PARAM_OPTIONAL: value = std::to_string(e->Optional); break;
      case ZV_PARAM_MIN: value = std::to_string(e->MinValue); break;
      case ZV_PARAM_MAX:
        // The real limit depends on the adapter, so it is read from the driver. The first letter
        // of the key, R or T, picks the receive or transmit ring.
        if (strcmp(e->ParamIdStr, "ReceiveBuffer") == 0 || strcmp(e->ParamIdStr, "TransmitBuffer") == 0) {
          struct ethtool_ringparam r;
          if (EthtoolGetRingBufferInfo(a, &r) >= 0)
            value = std::to_string(e->ParamIdStr[0] == 'R' ? r.rx_max_pending : r.tx_max_pending);
        } else {
          value = std::to_string(e->MaxValue);
        }
        break;
      case ZV_PARAM_STEP: value = std::to_string(e->StepValue); break;
      case ZV_PARAM_BASE: value = std::to_string(e->BaseValue); break;
    }
    texts.push_back(kItemNames[i]);
    texts.push_back(value);
  }
  // The full length is stored before anything is written, so a caller that gets ZVMAPI_BUFSHORT
  // knows what size to come back with.
  const U32 n = needed(texts);
  const U32 room = *pParamInfoLen;
  *pParamInfoLen = n;
  if (!pParamInfo) return result;
  // The pieces that fit are written; the final empty text only when all of it fits.
  U32 at = 0;
  for (const std::string &t : texts) {
    // Texts are copied whole or not at all. With room for 20, "ParamDesc" takes 10 bytes and "Flow
    // Control" would need 13 more, so just the name is written. The buffer then lacks its closing
    // empty text.
    if (at + t.size() + 1 > room) return ZVMAPI_BUFSHORT;
    memcpy(pParamInfo + at, t.c_str(), t.size() + 1);
    at += static_cast<U32>(t.size() + 1);
  }
  if (at + 1 > room) return ZVMAPI_BUFSHORT;
  pParamInfo[at] = '\0';
  return result;
}

ZV_STATUS ZVmapiGetOrbnNicParamList(U32 handle, char *pParamList, U32 *pLen) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiGetOrbnNicParamList()");
  ZV_STATUS st;
  ADAPTER_INFO *a = zv_front_lookup("ZVmapiGetOrbnNicParamList", handle, ZV_LIST_PHY, nullptr, &st);
  if (!a) return st;
  U32 up = 0;
  // Refreshes the adapter record's driver_loaded from the interface state as a side effect of
  // listing; up starts at 0, so the flag is cleared unless the call sets it.
  GetIfconfigInfo(reinterpret_cast<char *>(a->service_name), &up);
  a->adapter.driver_loaded = up;
  U32 key = 0;
  st = zv_param_chip_key(a, &key);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetOrbnNicParamList() not supported NIC card");
    return st;
  }
  // Checked after the NIC type, so an unsupported adapter is reported as such even when the length
  // pointer is null.
  if (!pLen) return ZVMAPI_INVALID_PARAMETER;
  const DEVICE_PARAM_INFO *const *list = listFor(a, &st);
  if (!list) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetOrbnNicParamList() no parameter list for chip 0x%x", key);
    return st;
  }
  std::vector<std::string> keys;
  for (; *list; ++list) {
    // The key is hidden when the adapter says it has no magic packet wake-up. If the question
    // itself fails, the key stays listed.
    if (strcmp((*list)->ParamIdStr, "WakeUpCapability") == 0) {
      U32 magic = 0;
      if (NicSupportedWolMagic(a, &magic) >= 0 && !magic) continue;
    }
    keys.push_back((*list)->ParamIdStr);
  }
  return renderWhole(keys, pParamList, pLen);
}

ZV_STATUS ZVmapiGetOrbnNicParamInfo(U32 handle, const char *pParam, char *pCurVal, U32 *pCurValLen,
                                    char *pParamInfo, U32 *pParamInfoLen, char *pParamEnum, U32 *pParamEnumLen) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiGetOrbnNicParamInfo()");
  ZV_STATUS st;
  ADAPTER_INFO *a = zv_front_lookup("ZVmapiGetOrbnNicParamInfo", handle, ZV_LIST_PHY, nullptr, &st);
  if (!a) return st;
  U32 key = 0;
  st = zv_param_chip_key(a, &key);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetOrbnNicParamInfo() not supported NIC card");
    return st;
  }
  if (!pParam || !*pParam || !pCurValLen) return ZVMAPI_INVALID_PARAMETER;
  const DEVICE_PARAM_INFO *const *list = listFor(a, &st);
  if (!list) return st;
  const DEVICE_PARAM_INFO *entry = nullptr;
  // The match is exact and case-sensitive, and the walk stops at the first hit.
  for (; *list && !entry; ++list)
    if (strcmp((*list)->ParamIdStr, pParam) == 0) entry = *list;
  // A key the function's list does not hold has nothing to describe.
  if (!entry) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetOrbnNicParamInfo() %s is not a parameter of %s", pParam, a->service_name);
    return ZVMAPI_INVALID_PARAMETER;
  }
  // The descriptor needs both of its lengths.
  if (pParamInfoLen && !pParamEnumLen) return ZVMAPI_INVALID_PARAMETER;
  // Works on a copy so that the caller's length changes in two cases alone: the value buffer was
  // too short, or no buffer was given and the length was the question. After a successful read it
  // stays as passed.
  U32 len = *pCurValLen;
  int rc = GetCurrentVal(a, pParam, pCurVal, &len);
  st = ZVMAPI_OK;
  // A short value buffer does not end the call, so the descriptor can still be delivered. When one
  // is requested, its status is the one returned, and the value's needed length is found in
  // *pCurValLen.
  if (rc == -2) {
    st = ZVMAPI_BUFSHORT;
    *pCurValLen = len;
  } else if (rc < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetOrbnNicParamInfo() GetCurrentVal(%s) failed", pParam);
    return 2;
  } else if (!pCurVal) {
    *pCurValLen = len;
  }
  if (!pParamInfoLen) return st;
  return GetNicParamInfo(a, entry, pParamInfo, pParamInfoLen, pParamEnum, pParamEnumLen);
}

ZV_STATUS ZVmapiIsOrbnNicParamPending(U32 handle, const char *pParam, U32 *pPending) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiIsOrbnNicParamPending()");
  ZV_STATUS st;
  ADAPTER_INFO *a = zv_front_lookup("ZVmapiIsOrbnNicParamPending", handle, ZV_LIST_PHY, nullptr, &st);
  if (!a) return st;
  if (!pParam || !*pParam || !pPending) return ZVMAPI_INVALID_PARAMETER;
  char value[ZV_ADVPARAM_VALUE_LEN] = {0};
  // Zero means the key is marked as pending and a positive result that it is not. The text in
  // value is needed for the call but not passed on.
  const int rc = ReadAdvKeyPending(a, pParam, value);
  if (rc < 0) return 2;  // the marks cannot be read
  *pPending = rc == 0 ? 1u : 0u;
  return ZVMAPI_OK;
}

ZV_STATUS ZVmapiSetOrbnNicParam2(U32 handle, const char *pParam, const char *pNewVal) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiSetOrbnNicParam2()");
  ZV_STATUS st;
  ADAPTER_INFO *a = zv_front_lookup("ZVmapiSetOrbnNicParam2", handle, ZV_LIST_PHY, nullptr, &st);
  if (!a) return st;
  const U32 nic = a->adapter.nic_type;
  // The same four types that zv_param_chip_key accepts; a type added there has to be added here as
  // well.
  if (nic != ZV_NIC_HR3 && nic != ZV_NIC_7412 && nic != ZV_NIC_86531 && nic != ZV_NIC_867XX) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiSetOrbnNicParam2() not supported NIC card");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if (!pParam || !*pParam) return ZVMAPI_INVALID_PARAMETER;
  // A null new value is a successful no-op. An empty string is not null and goes on to
  // SetCurrentVal, as does a key that has not been looked up in the adapter's list.
  if (!pNewVal) return ZVMAPI_OK;
  return static_cast<ZV_STATUS>(SetCurrentVal(a, pParam, pNewVal));
}

}  // extern "C"
