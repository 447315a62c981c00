// Advanced parameters of a function's driver: the catalogue the management library
// describes them with, its parsers and reader, and the check of a request against it.
#ifndef XM_ADVANCED_PARAMS_H
#define XM_ADVANCED_PARAMS_H

#include <utility>
#include <vector>

#include "OrbnStringT.h"
#include "XmRecords.h"

// One catalogue entry as parsed.
struct _PARAM_INFO {
  OrbnStringT<char> ParamName;
  OrbnStringT<char> ParamValue;
  OrbnStringT<char> ParamDesc;
  OrbnStringT<char> Type;
  OrbnStringT<char> Default;
  OrbnStringT<char> Optional;
  OrbnStringT<char> Min;
  OrbnStringT<char> Max;
  OrbnStringT<char> Step;
  U8 Base = 10;
  U32 LimitText = 0;
  OrbnStringT<char> UpperCase;
  U32 EnumCount = 0;
  std::vector<std::pair<U32, OrbnStringT<char> > > EnumList;
  OrbnStringT<char> Control;
};

// The catalogue of the function with that handle, one record per key in key-list order,
// appended to params: 0; 1 a parameter could not be read or parsed (the records before it
// stay); 55 out of memory; 75 the key list could not be read.
U32 GetAdvancedParams(U32 handle, std::vector<ADVANCED_PARAM_INFO>& params);
// Key/value pairs of a descriptor up to an empty key: true when a non-empty "Type" was found.
bool parseParamInfo(const U8* descriptor, _PARAM_INFO& info);
// (value, text) pairs of a choice list up to an empty value text: false for none.
bool parseEnumParamInfo(const U8* choices, _PARAM_INFO& info);
// Whether each entry of the request names a catalogue parameter of its type with a value
// the catalogue allows; integer entries take the catalogue's base. Unknown names fail
// unless allowMissing, which then needs at least one known name.
bool CheckParams(const std::vector<ADVANCED_PARAM_INFO>& catalogue, std::vector<ADVANCED_PARAM_INFO>& request,
                 bool allowMissing);
// CheckParams for a write that sends only what changes: an entry that names a catalogue
// parameter of its type and holds the value the catalogue holds now passes as it stands,
// so a value the adapter holds (shown or not) never blocks a change of another entry.
bool CheckChangedParams(const std::vector<ADVANCED_PARAM_INFO>& catalogue, std::vector<ADVANCED_PARAM_INFO>& request,
                        bool allowMissing);
// The value of an entry as the driver takes it: "%u" ("0x%x" for an integer of base 16),
// the choice value, or the text.
OrbnStringT<char> AdvancedParamValueText(const ADVANCED_PARAM_INFO& param);

#endif
