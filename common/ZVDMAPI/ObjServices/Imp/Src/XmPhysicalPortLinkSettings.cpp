// Link settings of an 867xx port: speed, FEC, KeenAN, DCBX mode and RoCE priority kept as
// per-port NVM options, presented as advanced parameters and written back name by name.
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <new>

#include "OrbnDebug.h"
#include "XmAdvancedParams.h"
#include "XmPhysicalPortImp.h"
#include "zv_config_fronts.h"
#include "zv_fronts.h"

namespace {

// NVM option numbers of the per-port link settings.
enum : U32 {
  OPT_ROCE_PRIORITY = 20,
  OPT_DCBX_MODE = 26,
  // A speed is spread over options 27 and 28, which hold masks, and 29 and 31, which hold a speed
  // value. The writer sets the members of a pair together, and the readers treat a pair that
  // disagrees as no definite speed.
  OPT_DRV_SPEED_CAP_MASK = 27,
  OPT_MFW_SPEED_CAP_MASK = 28,
  OPT_DRV_LINK_SPEED = 29,
  OPT_MFW_LINK_SPEED = 31,
  // This option holds more than one setting; just one bit of it concerns FEC here, so it is
  // changed by reading it first and keeping the rest.
  OPT_OPTIONAL_LINK_MODE = 34,
  OPT_FEC_FORCE_MODE = 145,
  OPT_FEC_AN_MODE = 212,
  OPT_KEEN_AN = 239,
  OPT_FEC_OVERRIDE = 272,
};

// Stands for driver and firmware speed options that disagree. It can be shown as the current value
// but is refused as a new one.
const U32 kUnknownSpeed = 0xFFFFFFFFu;
// Bits of the flags field in the first adapter record; they choose which FEC and DCBX choices a
// board is offered.
const U32 kKiteFlag = 0x10, kWrenFlag = 0x20, kKitePFlag = 0x40;
const U32 kWrenFecAnDisabled = 0x10;  // bit of option 34
const U32 kMediaKR = 10;
// Both readers ask for this many options, and their result arrays are indexed by the position in
// the ids list. Adding an option means changing this count, both lists and the indexes that follow
// them.
const U32 kOptionCount = 8;
// Reading gathers bytes into a 64-bit value, while writing starts from a 32-bit one, hence the two
// limits in bytes.
const U32 kMaxReadSize = 8, kMaxWriteSize = 4;
const U32 kRequestRefused = 22;
const U32 kNotThe867xxFamily = 89;

// Speed-mask bits and their choices, in the order the list offers them.
const struct {
  // The mask bit and the stored value are different numbers: bit 0x08 offers 25G, which is stored
  // as 4. Bit 0x01 has no row, so 1G is never offered as a choice.
  U32 bit, value;
  const char* name;
} kSpeeds[] = {{0x02, 2, "10G"}, {0x04, 3, "20G"}, {0x08, 4, "25G"},
               {0x10, 5, "40G"}, {0x20, 6, "50G"}, {0x40, 7, "100G"}};

// The order in which changed names become option records.
const char* const kWriteOrder[] = {"DCBXMode", "FECAnMode", "FECForceMode", "FECOverride", "NVM", "RoCE", "KeenAn"};

// Values and names are parallel lists, so both are appended together. The longest list has eight
// entries: Unknown, AutoNeg and the six speeds.
void Add(std::vector<U32>& values, std::vector<OrbnStringT<char> >& names, U32 v, const char* name) {
  // Every port fills its lists anew: room for the longest at the first entry, not growth by steps.
  if (values.capacity() == 0) values.reserve(8);
  if (names.capacity() == 0) names.reserve(8);
  values.push_back(v);
  names.push_back(name);
}

// All integer parameters here start at 0 with step 1, base 10 and default 0. A maximum of 1 makes
// the parameter an on/off switch; RoCE uses 7.
ADVANCED_PARAM_INFO IntParam(const char* name, const char* desc, U32 max, U32 current) {
  ADVANCED_PARAM_INFO p;
  p.ParamName = name;
  p.ParamDesc = desc;
  p.ParamType = PARAM_TYPE_INT;
  p.IntMinValue = 0;
  p.IntMaxValue = max;
  p.IntStepValue = 1;
  p.IntBase = 10;
  p.IntCurrentValue = current;
  p.IntDefaultValue = 0;
  return p;
}

// An enumerated parameter and its fixed-size twin, appended to both lists.
void AddEnum(std::vector<ADVANCED_PARAM_INFO>& params, std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& choices,
             const char* name, const char* desc, const std::vector<U32>& values,
             const std::vector<OrbnStringT<char> >& names, U32 current, U32 def) {
  ADVANCED_PARAM_INFO p;
  p.ParamName = name;
  p.ParamDesc = desc;
  p.ParamType = PARAM_TYPE_ENUM;
  p.EnumValues = values;
  p.EnumNames = names;
  // The current value is stored as read, without checking that it is among the offered values, so
  // a caller may see a current value that has no matching name.
  p.EnumCurrentValue = current;
  p.EnumDefaultValue = def;
  params.push_back(p);
  // The twin holds its texts in fixed arrays. snprintf cuts a longer text to fit and still ends it
  // with a zero byte.
  ZV_ENUM_ADVANCED_PARAM_INFO e;
  snprintf(e.ParamName, sizeof e.ParamName, "%s", name);
  snprintf(e.ParamDesc, sizeof e.ParamDesc, "%s", desc);
  e.ParamType = PARAM_TYPE_ENUM;
  e.EnumValues = values;
  for (const OrbnStringT<char>& n : names) {
    ZV_String_256 t;
    snprintf(t.text, sizeof t.text, "%s", n.c_str());
    e.EnumNames.push_back(t);
  }
  e.EnumCurrentValue = current;
  e.EnumDefaultValue = def;
  e.EnumCount = static_cast<U32>(values.size());
  choices.push_back(e);
}

// The value of a parameter as the write compares it, by the type of `as`.
OrbnStringT<char> ValueText(const ADVANCED_PARAM_INFO& p, const ADVANCED_PARAM_INFO& as) {
  // The type and base come from the requested parameter for both sides, so equal numbers always
  // give equal text. With base 16 the value 10 becomes "0xa", otherwise "10"; the writer parses
  // both forms by their prefix.
  OrbnStringT<char> t;
  if (as.ParamType == PARAM_TYPE_INT)
    t.Format(as.IntBase == 16 ? "0x%x" : "%u", p.IntCurrentValue);
  else
    t.Format("%u", p.EnumCurrentValue);
  return t;
}

void PutValue(ZV_NVM_CFG_OPTION& o, U32 value) {
  // Stores the low bytes first and stops at the option's size: 0x0107 in a two-byte option becomes
  // 07 01. Bytes beyond the size are left alone.
  for (U32 i = 0; i < o.size && i < 4; ++i) o.value[i] = static_cast<U8>(value >> (8 * i));
}

}  // namespace

bool XmPhysicalPortImp::IsWren() const {
  // Without an adapter record the port counts as not Wren.
  return !mAdapterInfos.empty() && (mAdapterInfos[0].flags & kWrenFlag) != 0;
}

// Called whenever the port record is filled, so each list is cleared before it is built. With mask
// 0x0A the speed list becomes Unknown, AutoNeg, 10G and 25G.
void XmPhysicalPortImp::initLinkSettingsParams() {
  const U32 mask = m_nSpeedCapMask;
  const U32 sub = mAdapterInfos.empty() ? 0 : mAdapterInfos[0].flags;
  mSpeedValues.clear();
  mSpeedNames.clear();
  Add(mSpeedValues, mSpeedNames, kUnknownSpeed, "Unknown");
  Add(mSpeedValues, mSpeedNames, 0, "AutoNeg");
  for (const auto& s : kSpeeds)
    if ((mask & s.bit) != 0) Add(mSpeedValues, mSpeedNames, s.value, s.name);

  mFecAnValues.clear();
  mFecAnNames.clear();
  // Wren boards keep this setting as a single bit, so they get two choices, where 1 means enabled.
  // The other boards store a number from 0 to 6 that is offered according to the speeds.
  if ((sub & kWrenFlag) != 0) {
    Add(mFecAnValues, mFecAnNames, 0, "Disabled");
    Add(mFecAnValues, mFecAnNames, 1, "Enabled");
  } else {
    Add(mFecAnValues, mFecAnNames, 0, "None");
    if ((mask & 0x02) != 0) Add(mFecAnValues, mFecAnNames, 1, "10G_Firecode");
    if ((mask & 0x08) != 0) {
      Add(mFecAnValues, mFecAnNames, 2, "25G_Firecode");
      // The combined choice needs both speed bits: mask 0x08 offers 0, 2, 4, 5 and 6, and mask
      // 0x0A adds 1 and 3.
      if ((mask & 0x02) != 0) Add(mFecAnValues, mFecAnNames, 3, "10G_And_25G_Firecode");
      Add(mFecAnValues, mFecAnNames, 4, "25G_RS");
      Add(mFecAnValues, mFecAnNames, 5, "25G_Firecode_and_RS");
    }
    Add(mFecAnValues, mFecAnNames, 6, "ALL");
  }

  mFecForceValues.clear();
  mFecForceNames.clear();
  // These two are just the start of the list. The rest depends on the configured speed, which is
  // known only after the options have been read.
  Add(mFecForceValues, mFecForceNames, 0, "None");
  Add(mFecForceValues, mFecForceNames, 7, "Auto");

  mDcbxValues.clear();
  mDcbxNames.clear();
  // A board with none of these flags keeps an empty DCBX list, though the parameter itself is
  // still reported.
  if ((sub & (kKiteFlag | kWrenFlag | kKitePFlag)) != 0) {
    Add(mDcbxValues, mDcbxNames, 0, "Disabled");
    Add(mDcbxValues, mDcbxNames, 1, "IEEE");
    Add(mDcbxValues, mDcbxNames, 2, "CEE");
    Add(mDcbxValues, mDcbxNames, 3, "Dynamic");
  }
}

void XmPhysicalPortImp::initLinkSettingsParamsForKessaPlover() {
  initLinkSettingsParams();  // the DCBX-mode choices are the same
  mSpeedValues.clear();
  mSpeedNames.clear();
  // On this board a choice is a speed mask and not a speed value: 14 is 8 + 4 + 2 for 25G, 20G and
  // 10G, 8 is 25G alone, and 6 is 4 + 2. The writer stores the number unchanged in the two mask
  // options.
  Add(mSpeedValues, mSpeedNames, 14, "All_AN");
  Add(mSpeedValues, mSpeedNames, 8, "25G_AN");
  Add(mSpeedValues, mSpeedNames, 6, "20G/10G_AN");
  // The reader for this board reports neither of the two FEC mode parameters, so the lists made by
  // the general builder are emptied again.
  mFecForceValues.clear();
  mFecForceNames.clear();
  mFecAnValues.clear();
  mFecAnNames.clear();
}

// The forced-FEC choices that the speed just read and the port's media allow.
void XmPhysicalPortImp::completeFecForceChoices(U32 speed) {
  // The list is built anew on each read, because the speed may have changed since the last one and
  // the old additions would otherwise pile up.
  mFecForceValues.clear();
  mFecForceNames.clear();
  Add(mFecForceValues, mFecForceNames, 0, "None");
  Add(mFecForceValues, mFecForceNames, 7, "Auto");
  const U32 sub = mAdapterInfos.empty() ? 0 : mAdapterInfos[0].flags;
  // Speed 7 is 100G and adds RS alone; speed 2 is 10G and adds Firecode if the media is KR. The
  // last branch also takes AutoNeg and the unknown speed, and adds RS there for boards with one of
  // the two Kite flags.
  if (speed == 7) {
    Add(mFecForceValues, mFecForceNames, 2, "RS");
  } else if (speed == 2) {
    if (m_info.media_type == kMediaKR) Add(mFecForceValues, mFecForceNames, 1, "Firecode");
  } else {
    Add(mFecForceValues, mFecForceNames, 1, "Firecode");
    if ((sub & (kKiteFlag | kKitePFlag)) != 0) Add(mFecForceValues, mFecForceNames, 2, "RS");
  }
}

// Reads `count` per-port options under the diagnostic lock, each value from the first bytes
// of its record, little-endian.
U32 XmPhysicalPortImp::ReadLinkOptions(const U32* ids, U32 count, U64* values, U32* sizes) {
  const char* fn = "ReadLinkOptions";
  // Allocated without exceptions and before the lock is taken, so running out of memory here can
  // simply return.
  std::unique_ptr<ZV_NVM_CFG_OPTION_LENGTH[]> lengths(new (std::nothrow) ZV_NVM_CFG_OPTION_LENGTH[count]);
  if (!lengths) return ZVDM_MEM_ALLOC_FAILED;
  memset(lengths.get(), 0, sizeof(ZV_NVM_CFG_OPTION_LENGTH) * count);
  for (U32 i = 0; i < count; ++i) {
    lengths[i].version = 1;
    lengths[i].option_id = ids[i];
  }
  // Callers must have checked that there is at least one NIC handle, as the public entry points
  // do.
  const U32 h = mHandles[0];
  // From here on each way out has to call ZVmapiUnInitDiag once; a return added without it would
  // leave the diagnostic session open.
  ZV_STATUS rc = ZVmapiInitDiag(h);
  if (rc != 0) {
    OrbnDebug::Print(4, "XmPhysicalPortImp::(%s) ZVmapiInitDiag failed, uRet %d\r\n", fn, static_cast<int>(rc));
    return ZVDM_FAILED;
  }
  // The lengths must be fetched first, because each option record below has to carry its size when
  // the values are requested.
  rc = ZVmapiGetNvmCFGOptionsLength(h, count, lengths.get());
  if (rc != 0) {
    OrbnDebug::Print(4, "XmPhysicalPortImp::(%s) ZVmapiGetNvmCFGOptionsLength failed, uRet %d\r\n", fn,
                     static_cast<int>(rc));
    ZVmapiUnInitDiag(h);
    return ZVDM_FAILED;
  }
  for (U32 i = 0; i < count; ++i) {
    OrbnDebug::Print(1, "XmPhysicalPortImp::(%s) NvmCfgLen[%d].option_id=%d, NvmCfgLen[%d].size=%d.\r\n", fn,
                     static_cast<int>(i), static_cast<int>(lengths[i].option_id), static_cast<int>(i),
                     static_cast<int>(lengths[i].size));
    // A value wider than the 64 bits kept of it cannot be read faithfully.
    if (lengths[i].size > kMaxReadSize) {
      OrbnDebug::Print(4, "XmPhysicalPortImp::(%s) option %d size %d too large\r\n", fn,
                       static_cast<int>(lengths[i].option_id), static_cast<int>(lengths[i].size));
      ZVmapiUnInitDiag(h);
      return ZVDM_FAILED;
    }
  }
  std::unique_ptr<ZV_NVM_CFG_OPTION[]> options(new (std::nothrow) ZV_NVM_CFG_OPTION[count]);
  if (!options) {
    ZVmapiUnInitDiag(h);
    return ZVDM_MEM_ALLOC_FAILED;
  }
  memset(options.get(), 0, sizeof(ZV_NVM_CFG_OPTION) * count);
  for (U32 i = 0; i < count; ++i) {
    options[i].version = 1;
    options[i].option_id = ids[i];
    options[i].size = lengths[i].size;
    // The options are per port, and the port number selects whose copy is read.
    options[i].entity_id = m_info.port_num;
  }
  rc = ZVmapiGetNvmCFGOptions(h, count, options.get());
  // The lock is released before the result is examined, so success and failure share this one
  // call.
  ZVmapiUnInitDiag(h);
  if (rc != 0) {
    OrbnDebug::Print(4, "XmPhysicalPortImp::(%s) ZVmapiGetNvmCFGOptions failed, uRet %d\r\n", fn, static_cast<int>(rc));
    return ZVDM_FAILED;
  }
  for (U32 i = 0; i < count; ++i) {
    // The size is tested again because the library has had the record in its hands since the first
    // check, and the loop below shifts by eight bits for each byte.
    if (options[i].size > kMaxReadSize) return ZVDM_FAILED;
    U64 v = 0;
    // The lowest byte comes first: bytes 02 01 give 0x0102. An option of size 0 runs no round and
    // reads as 0, which is why a caller that cares asks for the sizes too.
    for (U32 b = 0; b < options[i].size; ++b) v |= static_cast<U64>(options[i].value[b]) << (8 * b);
    values[i] = v;
    if (sizes) sizes[i] = lengths[i].size;
  }
  return ZVDM_SUCCESS;
}

U32 XmPhysicalPortImp::GetLinkSettingsParams(std::vector<ADVANCED_PARAM_INFO>& params,
                                             std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& choices, bool) {
  const bool wren = IsWren();
  // The position in this list is the index into v below, so the order must not change on its own.
  // Slot 3 holds a different option on Wren boards and is decoded differently there.
  const U32 ids[kOptionCount] = {OPT_MFW_LINK_SPEED, OPT_DRV_LINK_SPEED, OPT_FEC_FORCE_MODE,
                                 wren ? OPT_OPTIONAL_LINK_MODE : OPT_FEC_AN_MODE,
                                 OPT_KEEN_AN, OPT_ROCE_PRIORITY, OPT_FEC_OVERRIDE, OPT_DCBX_MODE};
  U64 v[kOptionCount] = {};
  const U32 rc = ReadLinkOptions(ids, kOptionCount, v);
  if (rc != 0) return rc;
  // The speed counts only if both options agree: 4 and 4 is 25G, while 4 and 0 is reported as
  // Unknown.
  const U32 speed = static_cast<U32>(v[0]) == static_cast<U32>(v[1]) ? static_cast<U32>(v[0]) : kUnknownSpeed;
  // Has to run before the FECForceMode parameter is added, which copies the list completed here.
  completeFecForceChoices(speed);
  // The bit means disabled, so the sense is turned round: a Wren value with 0x10 set gives 0, and
  // one without it gives 1.
  const U32 fecAn = wren ? ((v[3] & kWrenFecAnDisabled) == 0 ? 1u : 0u) : static_cast<U32>(v[3]);
  AddEnum(params, choices, "NVM", "NVM Speed", mSpeedValues, mSpeedNames, speed, 0);
  AddEnum(params, choices, "FECForceMode", "FEC Force Mode", mFecForceValues, mFecForceNames, static_cast<U32>(v[2]),
          0);
  AddEnum(params, choices, "FECAnMode", "FEC An Mode", mFecAnValues, mFecAnNames, fecAn, 0);
  params.push_back(IntParam("KeenAn", "Keen An Mode", 1, static_cast<U32>(v[4])));
  AddEnum(params, choices, "DCBXMode", "DCBXMode", mDcbxValues, mDcbxNames, static_cast<U32>(v[7]), 0);
  params.push_back(IntParam("RoCE", "RoCE Priority", 7, static_cast<U32>(v[5])));
  params.push_back(IntParam("FECOverride", "FEC Override", 1, static_cast<U32>(v[6])));
  return ZVDM_SUCCESS;
}

U32 XmPhysicalPortImp::GetLinkSettingsParamsForKessaPlover(std::vector<ADVANCED_PARAM_INFO>& params,
                                                           std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& choices,
                                                           bool) {
  // The order differs from the list of the general reader, so the indexes of v cannot be carried
  // over from one to the other.
  const U32 ids[kOptionCount] = {OPT_DRV_SPEED_CAP_MASK, OPT_MFW_SPEED_CAP_MASK, OPT_DRV_LINK_SPEED,
                                 OPT_MFW_LINK_SPEED,     OPT_KEEN_AN,            OPT_FEC_OVERRIDE,
                                 OPT_DCBX_MODE,          OPT_ROCE_PRIORITY};
  U64 v[kOptionCount] = {};
  U32 sizes[kOptionCount] = {};
  const U32 rc = ReadLinkOptions(ids, kOptionCount, v, sizes);
  if (rc != 0) return rc;
  // Starts from All_AN and changes only for a consistent setting: masks 8 and 8 with both link
  // speeds 0 give 8, while masks 8 and 6, or a fixed link speed, are still shown as 14.
  U32 speed = 14;
  const U32 drvMask = static_cast<U32>(v[0]);
  if (drvMask == static_cast<U32>(v[1]) && static_cast<U32>(v[2]) == 0 && static_cast<U32>(v[3]) == 0 &&
      (drvMask == 8 || drvMask == 14 || drvMask == 6))
    speed = drvMask;
  // A speed is stored in options 27, 28, 29 and 31: where the library serves one of them
  // with no length no other speed can be stored, and only the current one is offered.
  std::vector<U32> speedValues = mSpeedValues;
  std::vector<OrbnStringT<char> > speedNames = mSpeedNames;
  if (sizes[0] == 0 || sizes[1] == 0 || sizes[2] == 0 || sizes[3] == 0) {
    speedValues.clear();
    speedNames.clear();
    for (size_t i = 0; i < mSpeedValues.size(); ++i)
      if (mSpeedValues[i] == speed) Add(speedValues, speedNames, mSpeedValues[i], mSpeedNames[i].c_str());
  }
  AddEnum(params, choices, "NVM", "NVM Speed", speedValues, speedNames, speed, 14);
  // KeenAn is left out when the port record says that it has no such capability, so a request
  // based on this list will not contain it either.
  if (m_info.keen_an_capability != 0) params.push_back(IntParam("KeenAn", "Keen An Mode", 1, static_cast<U32>(v[4])));
  params.push_back(IntParam("FECOverride", "FEC Override", 1, static_cast<U32>(v[5])));
  AddEnum(params, choices, "DCBXMode", "DCBXMode", mDcbxValues, mDcbxNames, static_cast<U32>(v[6]), 0);
  params.push_back(IntParam("RoCE", "RoCE Priority", 7, static_cast<U32>(v[7])));
  return ZVDM_SUCCESS;
}

U32 XmPhysicalPortImp::GetLinkSettingsAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& params,
                                                     std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& choices, bool flag) {
  if (mAdapterInfos.empty() || mOrbnAdapterInfos.empty() || mHandles.empty()) return ZVDM_FAILED;
  // The type is filled in by refresh; before that it is 3 and the port is turned away here, with
  // the caller's lists untouched.
  if (mNicType != 6) {
    OrbnDebug::Print(4,
                     "XmPhysicalPortImp::GetLinkSettingsAdvancedParams()failed because m_AdaptEx is not B4. It is type "
                     "%d\r\n",
                     static_cast<int>(mNicType));
    return kNotThe867xxFamily;
  }
  // The lists are emptied before reading and filled only on success, so a failed read leaves them
  // empty and never half filled.
  params.clear();
  choices.clear();
  std::vector<ADVANCED_PARAM_INFO> p;
  std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> c;
  const U32 rc = IsKessaPloverPort() ? GetLinkSettingsParamsForKessaPlover(p, c, flag) : GetLinkSettingsParams(p, c, flag);
  if (rc != 0) return rc;
  params.swap(p);
  choices.swap(c);
  return ZVDM_SUCCESS;
}

U32 XmPhysicalPortImp::SetLinkSettingsParamsForKessaPlover(std::vector<ADVANCED_PARAM_INFO>& request, bool,
                                                           bool allowMissing) {
  return WriteLinkSettings(request, allowMissing, true);
}

U32 XmPhysicalPortImp::SetLinkSettingsAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& request, bool flag,
                                                     bool allowMissing) {
  // Uses the same preconditions as the read, but a wrong family answers with the general failure
  // here and not with 89.
  if (mAdapterInfos.empty() || mOrbnAdapterInfos.empty() || mHandles.empty()) return ZVDM_FAILED;
  if (mNicType != 6) {
    OrbnDebug::Print(4, "XmPhysicalPortImp::(%s)failed because AdaptEx is not Orbanne\r\n",
                     "SetLinkSettingsAdvancedParams");
    return ZVDM_FAILED;
  }
  if (IsKessaPloverPort()) return SetLinkSettingsParamsForKessaPlover(request, flag, allowMissing);
  return WriteLinkSettings(request, allowMissing, false);
}

// Compares the request with the values the adapter holds and writes the options of the
// names that changed, in the fixed name order, under the diagnostic lock.
U32 XmPhysicalPortImp::WriteLinkSettings(std::vector<ADVANCED_PARAM_INFO>& request, bool allowMissing, bool plover) {
  const char* fn = "SetLinkSettingsAdvancedParams";
  // The present values are read from the adapter each time and not taken from a cache. That read
  // opens and closes its own diagnostic session, so the one opened further down is not nested in
  // it.
  std::vector<ADVANCED_PARAM_INFO> current;
  std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> choices;
  U32 rc = plover ? GetLinkSettingsParamsForKessaPlover(current, choices, true)
                  : GetLinkSettingsParams(current, choices, true);
  if (rc != 0) return rc;
  if (!CheckChangedParams(current, request, allowMissing)) {
    OrbnDebug::Print(4, "XmPhysicalPortImp::(%s) CheckParams() failed.\r\n", fn);
    return kRequestRefused;
  }
  // Keyed by name and holding just the values that differ. If the request has a name twice, the
  // last differing value is the one that is written.
  std::map<std::string, OrbnStringT<char> > changed;
  for (const ADVANCED_PARAM_INFO& r : request)
    for (const ADVANCED_PARAM_INFO& c : current) {
      if (c.ParamName != r.ParamName) continue;
      // Both texts are made with the request's type, so that a mere difference in number base does
      // not count as a change.
      const OrbnStringT<char> want = ValueText(r, r), have = ValueText(c, r);
      if (want != have) changed[r.ParamName.c_str()] = want;
    }
  // Nothing differs, so the call succeeds without opening a diagnostic session for writing.
  if (changed.empty()) return ZVDM_SUCCESS;
  // The unknown speed names no speed the adapter can be set to.
  auto nvm = changed.find("NVM");
  // Only a changed speed gets this far: a request that hands back the Unknown it was given
  // compares equal and is not refused by this test.
  if (nvm != changed.end() && strtoul(nvm->second.c_str(), nullptr, 0) == kUnknownSpeed) {
    OrbnDebug::Print(4, "XmPhysicalPortImp::(%s) NVM speed Unknown refused.\r\n", fn);
    return kRequestRefused;
  }

  // One option to write. The flag marks a value that is just on or off and must first be merged
  // into the bits the option already holds.
  struct Planned {
    U32 option;
    U32 value;
    bool wrenFecAn;
  };
  std::vector<Planned> plan;
  const bool wren = IsWren();
  // Walking the fixed list and not the map makes the order of the records independent of the
  // request. The names both readers produce are all in it, so a change is never dropped and the
  // plan holds at least one entry.
  for (const char* name : kWriteOrder) {
    auto it = changed.find(name);
    if (it == changed.end()) continue;
    // Base 0 lets strtoul accept both the decimal and the "0x" text that ValueText may have made.
    const U32 value = static_cast<U32>(strtoul(it->second.c_str(), nullptr, 0));
    const std::string n = name;
    if (n == "DCBXMode") {
      plan.push_back({OPT_DCBX_MODE, value, false});
    } else if (n == "FECAnMode") {
      plan.push_back({wren ? OPT_OPTIONAL_LINK_MODE : OPT_FEC_AN_MODE, value, wren});
    } else if (n == "FECForceMode") {
      plan.push_back({OPT_FEC_FORCE_MODE, value, false});
    } else if (n == "FECOverride") {
      plan.push_back({OPT_FEC_OVERRIDE, value, false});
    } else if (n == "NVM") {
      // The mask goes into both mask options and both link speeds are set to 0, since the reader
      // accepts a mask only with zero speeds. Choosing 8 thus writes 8, 8, 0 and 0.
      if (plover) {
        plan.push_back({OPT_DRV_SPEED_CAP_MASK, value, false});
        plan.push_back({OPT_MFW_SPEED_CAP_MASK, value, false});
        plan.push_back({OPT_DRV_LINK_SPEED, 0, false});
        plan.push_back({OPT_MFW_LINK_SPEED, 0, false});
      } else {
        // Both options get the same value; if just one were written, the next read would report
        // the speed as Unknown.
        plan.push_back({OPT_DRV_LINK_SPEED, value, false});
        plan.push_back({OPT_MFW_LINK_SPEED, value, false});
      }
    } else if (n == "RoCE") {
      plan.push_back({OPT_ROCE_PRIORITY, value, false});
    } else {
      plan.push_back({OPT_KEEN_AN, value, false});
    }
  }
  const U32 count = static_cast<U32>(plan.size());
  // Both arrays are obtained before the session is opened, so a shortage of memory needs no
  // clean-up.
  std::unique_ptr<ZV_NVM_CFG_OPTION_LENGTH[]> lengths(new (std::nothrow) ZV_NVM_CFG_OPTION_LENGTH[count]);
  std::unique_ptr<ZV_NVM_CFG_OPTION[]> options(new (std::nothrow) ZV_NVM_CFG_OPTION[count]);
  if (!lengths || !options) return ZVDM_MEM_ALLOC_FAILED;
  memset(lengths.get(), 0, sizeof(ZV_NVM_CFG_OPTION_LENGTH) * count);
  memset(options.get(), 0, sizeof(ZV_NVM_CFG_OPTION) * count);
  for (U32 i = 0; i < count; ++i) {
    lengths[i].version = 1;
    lengths[i].option_id = plan[i].option;
    options[i].version = 1;
    options[i].option_id = plan[i].option;
    options[i].entity_id = m_info.port_num;
  }
  const U32 h = mHandles[0];
  rc = ZVmapiInitDiag(h);
  if (rc != 0) {
    OrbnDebug::Print(4, "XmPhysicalPortImp::(%s) ZVmapiInitDiag failed, uRet %d\r\n", fn, static_cast<int>(rc));
    return ZVDM_FAILED;
  }
  rc = ZVmapiGetNvmCFGOptionsLength(h, count, lengths.get());
  if (rc != 0) {
    OrbnDebug::Print(4, "XmPhysicalPortImp::(%s) ZVmapiGetNvmCFGOptionsLength failed, uRet %d\r\n", fn,
                     static_cast<int>(rc));
    ZVmapiUnInitDiag(h);
    return ZVDM_FAILED;
  }
  // The whole plan is checked and filled in before anything is written, so one option that cannot
  // be stored stops the request with the adapter unchanged.
  for (U32 i = 0; i < count; ++i) {
    options[i].size = lengths[i].size;
    // An option the library knows no length of is not stored: writing the others alone would
    // report a change that never happened.
    if (options[i].size == 0) {
      OrbnDebug::Print(4, "XmPhysicalPortImp::(%s) option %d cannot be written\r\n", fn,
                       static_cast<int>(plan[i].option));
      ZVmapiUnInitDiag(h);
      return ZVDM_FAILED;
    }
    // A written value is 32 bits wide; a wider option would keep stale upper bytes.
    if (options[i].size > kMaxWriteSize) {
      OrbnDebug::Print(4, "XmPhysicalPortImp::(%s) option %d size %d too large\r\n", fn,
                       static_cast<int>(plan[i].option), static_cast<int>(options[i].size));
      ZVmapiUnInitDiag(h);
      return ZVDM_FAILED;
    }
    U32 value = plan[i].value;
    if (plan[i].wrenFecAn) {
      // The option is read just before the write, within the same session, so that its other bits
      // can be kept.
      ZV_NVM_CFG_OPTION old;
      memset(&old, 0, sizeof old);
      old.version = 1;
      old.option_id = OPT_OPTIONAL_LINK_MODE;
      old.size = options[i].size;
      old.entity_id = m_info.port_num;
      rc = ZVmapiGetNvmCFGOptions(h, 1, &old);
      if (rc != 0) {
        OrbnDebug::Print(4, "XmPhysicalPortImp::(%s) ZVmapiGetNvmCFGOptions failed for Wren, uRet %d\r\n", fn,
                         static_cast<int>(rc));
        ZVmapiUnInitDiag(h);
        return ZVDM_FAILED;
      }
      U32 bits = 0;
      for (U32 b = 0; b < old.size && b < 4; ++b) bits |= static_cast<U32>(old.value[b]) << (8 * b);
      // Enabling clears the bit and disabling sets it: a stored 0x51 becomes 0x41 when enabled,
      // and 0x41 becomes 0x51 when disabled. The bits outside 0x10 survive either way.
      value = value != 0 ? (bits & ~kWrenFecAnDisabled) : (bits | kWrenFecAnDisabled);
    }
    PutValue(options[i], value);
  }
  // All options go to the library in a single call. The port record and the choice lists are not
  // changed here; the next read fetches the new values from the adapter.
  rc = ZVmapiSetNvmCFGOptions(h, count, options.get());
  ZVmapiUnInitDiag(h);
  if (rc != 0) {
    OrbnDebug::Print(4, "XmPhysicalPortImp::(%s) ZVmapiSetNvmCFGOptions failed, uRet %d\r\n", fn, static_cast<int>(rc));
    return ZVDM_FAILED;
  }
  return ZVDM_SUCCESS;
}
