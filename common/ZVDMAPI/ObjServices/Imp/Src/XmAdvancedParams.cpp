/*
 * Turns the advanced parameters that the library reports for a handle into typed catalogue
 * entries, and checks requested values against such a catalogue. GetAdvancedParams fetches the
 * list of names, then each name's value, descriptor and choices as NUL-separated texts, which
 * parseParamInfo and parseEnumParamInfo decode. CheckParams and CheckChangedParams both run
 * CheckRequest and differ only in how they treat values already in force. A successful check also
 * copies the catalogue's number base into the request, so it should come before
 * AdvancedParamValueText turns a request into text. Nothing is kept between calls.
 */
#include "XmAdvancedParams.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <new>

#include "OrbnDebug.h"
#include "zv_paramlist.h"

namespace {

// A number text of the catalogue: blanks and a sign, digits of the base ("0x" allowed in
// base 16), 0 when there are none; kept as 32 bits.
U32 ParseNumber(const OrbnStringT<char>& text, int base) {
  // Parsing stops at the first character that is no digit of the base: "0x1F" gives 31 in base 16
  // but 0 in base 10. A sign wraps, so "-1" becomes 0xFFFFFFFF.
  return static_cast<U32>(strtoul(text.c_str(), nullptr, base));
}

// The NUL-terminated texts of a buffer, up to the first empty one or the buffer's end.
std::vector<OrbnStringT<char> > Texts(const U8* buffer, size_t length) {
  std::vector<OrbnStringT<char> > out;
  size_t at = 0;
  while (at < length) {
    const char* t = reinterpret_cast<const char*>(buffer + at);
    // The search is bounded by the bytes left, so a last text without a NUL ends at the buffer's
    // end. The step past it then ends the loop.
    const size_t n = strnlen(t, length - at);
    if (n == 0) break;
    out.push_back(OrbnStringT<char>(t, n));
    at += n + 1;
  }
  return out;
}

// Returned when either of the two list calls fails, whether it asks for the size or for the data.
const U32 kCatalogueRead = 75;

}  // namespace

// The descriptor is a run of key and value texts, each NUL-terminated, closed by an empty key. The
// zero bytes GetAdvancedParams appends supply that closing key when the reported length leaves it
// out.
bool parseParamInfo(const U8* descriptor, _PARAM_INFO& info) {
  // Set before the null check, so the base is defined even when the function returns false.
  info.Base = 10;
  if (descriptor == nullptr) return false;
  const char* p = reinterpret_cast<const char*>(descriptor);
  while (*p != '\0') {
    const char* key = p;
    p += strlen(p) + 1;
    // An empty value is legal and does not end the list; only an empty key does. Unknown keys are
    // skipped together with their value, and a repeated key keeps its last value.
    const char* value = p;
    p += strlen(p) + 1;
    if (strcasecmp(key, "ParamDesc") == 0) info.ParamDesc = value;
    else if (strcasecmp(key, "Type") == 0) info.Type = value;
    else if (strcasecmp(key, "Default") == 0) info.Default = value;
    else if (strcasecmp(key, "Optional") == 0) info.Optional = value;
    else if (strcasecmp(key, "Min") == 0) info.Min = value;
    else if (strcasecmp(key, "Max") == 0) info.Max = value;
    else if (strcasecmp(key, "Step") == 0) info.Step = value;
    else if (strcasecmp(key, "Base") == 0) info.Base = strtoul(value, nullptr, 10) == 16 ? 16 : 10;
    else if (strcasecmp(key, "LimitText") == 0) info.LimitText = static_cast<U32>(strtoul(value, nullptr, 10));
    else if (strcasecmp(key, "UpperCase") == 0) info.UpperCase = value;
    else if (strcasecmp(key, "control") == 0) info.Control = value;
  }
  // Type is the one mandatory key, because GetAdvancedParams chooses the entry's kind by it.
  return !info.Type.empty();
}

// Choices are pairs of a decimal number and its label, closed by an empty number text: the texts
// 0, Disabled, 1, Enabled give two choices.
bool parseEnumParamInfo(const U8* choices, _PARAM_INFO& info) {
  if (choices == nullptr || choices[0] == 0) return false;
  const char* p = reinterpret_cast<const char*>(choices);
  U32 count = 0;
  // The first pass only counts pairs; the second walks the same bytes again to store them.
  for (const char* q = p; *q != '\0';) {
    q += strlen(q) + 1;
    q += strlen(q) + 1;
    ++count;
  }
  info.EnumCount = count;
  if (count == 0) return false;
  for (U32 i = 0; i < count; ++i) {
    const char* value = p;
    p += strlen(p) + 1;
    const char* text = p;
    p += strlen(p) + 1;
    const U32 v = static_cast<U32>(strtoul(value, nullptr, 10));
    // Choices are appended, so EnumList must be empty on entry for EnumCount to match it.
    info.EnumList.push_back(std::make_pair(v, OrbnStringT<char>(text)));
    OrbnDebug::Print(1, "Enum[%d]: Name = %s, Value = %u\n", static_cast<int>(i), text, v);
  }
  return true;
}

// Returns 0, 75 when the name list cannot be read, 55 when memory for it runs out, or 1 when a
// single parameter cannot be fetched or decoded. One bad parameter fails the whole read and leaves
// the entries built before it in params, so use params only after 0.
U32 GetAdvancedParams(U32 handle, std::vector<ADVANCED_PARAM_INFO>& params) {
  U32 length = 0;
  // The call without a buffer only asks for the length; the second call below fills a buffer of
  // that size.
  ZV_STATUS rc = ZVmapiGetOrbnNicParamList(handle, nullptr, &length);
  if (rc != 0) {
    OrbnDebug::Print(8, "XmNdisDeviceImp::ZVmapiGetOrbnNicParamList() failed uRet = %d\r\n", static_cast<int>(rc));
    return kCatalogueRead;
  }
  // A name and its NUL need at least two bytes, so a shorter list means no parameters, which
  // counts as success.
  if (length < 2) {
    params.clear();
    return 0;
  }
  std::vector<U8> list;
  try {
    list.assign(length, 0);
  } catch (const std::bad_alloc&) {
    return 55;
  }
  rc = ZVmapiGetOrbnNicParamList(handle, reinterpret_cast<char*>(list.data()), &length);
  if (rc != 0) {
    OrbnDebug::Print(8, "XmNdisDeviceImp::ZVmapiGetOrbnNicParamList() failed uRet = %d\r\n", static_cast<int>(rc));
    return kCatalogueRead;
  }
  const std::vector<OrbnStringT<char> > keys = Texts(list.data(), list.size());
  if (keys.empty()) {
    params.clear();
    return 0;
  }
  for (const OrbnStringT<char>& key : keys) {
    U32 valueLength = 0, descriptorLength = 0, choiceLength = 0;
    // The same two steps as for the list: lengths first, then data. A length of 0 leaves its
    // vector empty, and a null pointer is passed for it in the second call.
    if (ZVmapiGetOrbnNicParamInfo(handle, key.c_str(), nullptr, &valueLength, nullptr, &descriptorLength, nullptr,
                                  &choiceLength) != 0)
      return 1;
    // One zero byte beyond each reported length keeps every text terminated.
    std::vector<U8> value(valueLength ? valueLength + 1 : 0, 0), descriptor(descriptorLength ? descriptorLength + 2 : 0, 0),
        choices(choiceLength ? choiceLength + 2 : 0, 0);
    if (ZVmapiGetOrbnNicParamInfo(handle, key.c_str(), valueLength ? reinterpret_cast<char*>(value.data()) : nullptr,
                                  &valueLength,
                                  descriptorLength ? reinterpret_cast<char*>(descriptor.data()) : nullptr,
                                  &descriptorLength, choiceLength ? reinterpret_cast<char*>(choices.data()) : nullptr,
                                  &choiceLength) != 0)
      return 1;
    // A fresh structure for each name keeps choices and bounds of the previous parameter out of
    // this one.
    _PARAM_INFO info;
    info.ParamName = key;
    if (!value.empty()) info.ParamValue = reinterpret_cast<const char*>(value.data());
    OrbnDebug::Print(1, "ParamValLen = %u, ParamName = %s, EnumCurrentValue As String = %s.\r\n", valueLength,
                     key.c_str(), info.ParamValue.c_str());
    if (descriptor.empty() || !parseParamInfo(descriptor.data(), info)) return 1;
    ADVANCED_PARAM_INFO p;
    p.ParamName = key;
    p.ParamDesc = info.ParamDesc;
    // A parameter with no stored value is shown at its default. This refers into info, which must
    // outlive its uses below.
    const OrbnStringT<char>& current = info.ParamValue.empty() ? info.Default : info.ParamValue;
    if (info.Type.CompareNoCase("enum") == 0) {
      if (!parseEnumParamInfo(choices.empty() ? nullptr : choices.data(), info)) return 1;
      OrbnDebug::Print(1, "ParamName = %s, EnumCurrentValue As String = %s.\r\n", key.c_str(), info.ParamValue.c_str());
      // Enum numbers are read as decimal whatever the descriptor's Base, in line with
      // parseEnumParamInfo.
      p.EnumCurrentValue = ParseNumber(current, 10);
      OrbnDebug::Print(1, "ParamName = %s, EnumCurrentValue = %u.\r\n", key.c_str(), p.EnumCurrentValue);
      p.EnumDefaultValue = ParseNumber(info.Default, 10);
      for (const auto& c : info.EnumList) {
        p.EnumValues.push_back(c.first);
        p.EnumNames.push_back(c.second);
      }
      p.ParamType = PARAM_TYPE_ENUM;
    } else if (info.Type.CompareNoCase("edit") == 0) {
      p.StringCurrentValue = current;
      p.StringDefaultValue = info.Default;
      // A limit above 0x7FFFFFFF turns negative here, and CheckValue then refuses every string for
      // the parameter.
      p.StringMaxLength = static_cast<int32_t>(info.LimitText);
      p.ParamType = PARAM_TYPE_STRING;
    } else {
      // Bounds of the type word, unless the descriptor gives its own.
      U32 lo = 0, hi = 0;
      // An unlisted type word leaves both bounds at 0, so without a Min or Max of its own the
      // parameter accepts only 0.
      if (info.Type.CompareNoCase("int") == 0) hi = 0x7FFFFFFFu;
      else if (info.Type.CompareNoCase("long") == 0 || info.Type.CompareNoCase("dword") == 0) hi = 0xFFFFFFFFu;
      else if (info.Type.CompareNoCase("word") == 0) hi = 0xFFFFu;
      const int base = info.Base;
      // Bounds, step, value and default are all read in the descriptor's base: with Base 16 a Max
      // of "ff" is 255.
      p.IntMinValue = info.Min.empty() ? lo : ParseNumber(info.Min, base);
      p.IntMaxValue = info.Max.empty() ? hi : ParseNumber(info.Max, base);
      p.IntStepValue = info.Step.empty() ? 1 : ParseNumber(info.Step, base);
      // A step of 0, given or unparsable, is stored as 1, which CheckValue treats as no step rule.
      if (p.IntStepValue == 0) p.IntStepValue = 1;
      p.IntBase = info.Base;
      p.IntCurrentValue = ParseNumber(current, base);
      p.IntDefaultValue = ParseNumber(info.Default, base);
      p.ParamType = PARAM_TYPE_INT;
    }
    params.push_back(p);
  }
  return 0;
}

namespace {

// Returns the first entry of that name, or null. The pointer is into the catalogue and lasts only
// while the vector is unchanged.
const ADVANCED_PARAM_INFO* CatalogueEntry(const std::vector<ADVANCED_PARAM_INFO>& catalogue,
                                          const OrbnStringT<char>& name) {
  for (const ADVANCED_PARAM_INFO& e : catalogue)
    if (e.ParamName == name) return &e;
  return nullptr;
}

// A requested value against its catalogue entry; the entry's base is taken on success.
bool CheckValue(const ADVANCED_PARAM_INFO& c, ADVANCED_PARAM_INFO& r) {
  // Checked first because the type decides which value fields of the two entries are compared.
  if (c.ParamType != r.ParamType) {
    OrbnDebug::Print(4, "CheckParams() ParamName = %s, Type mismatch\r\n", r.ParamName.c_str());
    return false;
  }
  switch (c.ParamType) {
    case PARAM_TYPE_INT:
      if (r.IntCurrentValue > c.IntMaxValue || r.IntCurrentValue < c.IntMinValue) {
        OrbnDebug::Print(4, "CheckParams() IntParamName = %s, Out of min-max range\r\n", r.ParamName.c_str());
        return false;
      }
      // Steps count from the minimum, not from zero: with minimum 3 and step 4, 7 passes and 8
      // fails. The range check must come first, since the unsigned subtraction would wrap for a
      // value below the minimum.
      if (c.IntStepValue > 1 && (r.IntCurrentValue - c.IntMinValue) % c.IntStepValue != 0) {
        OrbnDebug::Print(4, "CheckParams() IntParamName = %s, Out of Step\r\n", r.ParamName.c_str());
        return false;
      }
      r.IntBase = c.IntBase;
      break;
    case PARAM_TYPE_ENUM: {
      bool known = false;
      for (U32 v : c.EnumValues) known = known || v == r.EnumCurrentValue;
      if (!known) {
        OrbnDebug::Print(4, "CheckParams() EnumParamName = %s, Invalid Value\r\n", r.ParamName.c_str());
        return false;
      }
      break;
    }
    case PARAM_TYPE_STRING:
      // The sign is tested before the cast, which would turn a negative limit into a huge one. The
      // length is in bytes, and a string of exactly the limit passes.
      if (c.StringMaxLength < 0 || r.StringCurrentValue.size() > static_cast<size_t>(c.StringMaxLength)) {
        OrbnDebug::Print(4, "CheckParams() StringParamName = %s, String Length out of range\r\n",
                         r.ParamName.c_str());
        return false;
      }
      break;
    default:
      break;
  }
  return true;
}

// Each requested value against the catalogue; with onlyChanged, a value equal to the one in
// force passes whatever the rules (a held value the rules no longer offer blocks nothing).
bool CheckRequest(const std::vector<ADVANCED_PARAM_INFO>& catalogue, std::vector<ADVANCED_PARAM_INFO>& request,
                  bool allowMissing, bool onlyChanged) {
  U32 matched = 0;
  for (ADVANCED_PARAM_INFO& r : request) {
    const ADVANCED_PARAM_INFO* c = CatalogueEntry(catalogue, r.ParamName);
    if (c == nullptr) {
      if (allowMissing) continue;
      OrbnDebug::Print(4, "CheckParams() Missing Param\r\n");
      return false;
    }
    // Counted before the value is checked, so an unchanged value also counts as a match.
    ++matched;
    if (onlyChanged && c->ParamType == r.ParamType) {
      ADVANCED_PARAM_INFO now = *c;
      // Both sides are formatted in the same base; otherwise an equal 16 would compare as "0x10"
      // against "16" and look changed.
      now.IntBase = r.IntBase;
      if (AdvancedParamValueText(now) == AdvancedParamValueText(r)) {
        // CheckValue is bypassed on this path, so the catalogue's base is copied here instead.
        r.IntBase = c->IntBase;
        continue;
      }
    }
    if (!CheckValue(*c, r)) return false;
  }
  // When unknown names are allowed, at least one must still be known, so an empty request fails.
  // Without that allowance an empty request passes.
  return !allowMissing || matched > 0;
}

}  // namespace

// Strict form: a value equal to the one in force must still satisfy the range, step, choice or
// length rule.
bool CheckParams(const std::vector<ADVANCED_PARAM_INFO>& catalogue, std::vector<ADVANCED_PARAM_INFO>& request,
                 bool allowMissing) {
  return CheckRequest(catalogue, request, allowMissing, false);
}

bool CheckChangedParams(const std::vector<ADVANCED_PARAM_INFO>& catalogue, std::vector<ADVANCED_PARAM_INFO>& request,
                        bool allowMissing) {
  return CheckRequest(catalogue, request, allowMissing, true);
}

// Base 16 gives 255 as "0xff", any other base as "255"; ParseNumber reads both back in the
// matching base. CheckRequest compares these texts to detect changes, so a change of format
// affects that too.
OrbnStringT<char> AdvancedParamValueText(const ADVANCED_PARAM_INFO& param) {
  OrbnStringT<char> t;
  switch (param.ParamType) {
    case PARAM_TYPE_INT:
      t.Format(param.IntBase == 16 ? "0x%x" : "%u", param.IntCurrentValue);
      break;
    case PARAM_TYPE_ENUM:
      t.Format("%u", param.EnumCurrentValue);
      break;
    default:
      t = param.StringCurrentValue;
      break;
  }
  return t;
}
