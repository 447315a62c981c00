// Options of the nvm_cfg1 image located, checked and changed through the META metadata.
#include "nvm_cfg_parser.h"

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Turns an option number into a bit field of the nvm_cfg1 buffer and reads or writes it there. The
// META text is parsed into a tree, an OptionMetaData is built from the option's attributes, the
// entity instance gives the absolute bit position, and getOptFromBuf or setOptInBuf does the
// access. Reads and writes by option number go through lookup first, which refuses excluded or
// misplaced options. The current port and function and the caller's buffer are shared between
// calls, and initialize has to succeed before options can be used.
const u32 kWords = NVM_CFG1_BYTES / 4;

// Bit position of section k of each entity, and the section's width in bits.
const u32 kPathBase = 4416, kPathBits = 32;
// The regions adjoin and fill the image: two paths end at 4416 + 2 * 32 = 4480, four ports at 4480
// + 4 * 4800 = 23680, sixteen functions at 23680 + 16 * 640 = 33920 bits, which is 4240 bytes.
const u32 kPortBase = 4480, kPortBits = 4800;
const u32 kFuncBase = 23680, kFuncBits = 640;

// The META's own status for an option it places outside the image.
const u32 kOutsideImage = 143;

// A sign or a number past 32 bits reads as the largest number, which lies outside every
// image, rather than wrapping round to a small one.
u32 decimal(const char *text) {
  // A missing attribute counts as 0, so an option without a size touches no bits.
  if (!text) return 0;
  while (isspace((unsigned char)*text)) ++text;
  // strtoull accepts a minus sign and returns the negated value without setting ERANGE, so the
  // sign has to be caught here.
  if (*text == '-') return UINT32_MAX;
  errno = 0;
  const unsigned long long v = strtoull(text, nullptr, 10);
  return errno == ERANGE || v > UINT32_MAX ? UINT32_MAX : (u32)v;
}

u32 entityBit(u32 base, u32 width, unsigned index, u32 offset) {
  // Summed in 64 bits and held at the largest u32, so a huge offset can't wrap back into the
  // image. Port 1 with offset 64 gives 4480 + 4800 + 64 = 9344, bit 0 of word 292.
  const u64 bit = (u64)base + (u64)width * index + offset;
  return bit > UINT32_MAX ? UINT32_MAX : (u32)bit;
}

// Whether the words a field touches lie inside the image: one word up to 32 bits, the word
// and the one 32 bits on for 33 to 64; other sizes touch none.
bool inImage(u32 bitPos, u32 size) {
  if (size == 0 || size > 64) return true;
  // A 32-bit field at bit 33888 lies in the last word, 1059; a 64-bit one there would also need
  // word 1060 and is refused.
  const u64 last = size > 32 ? (u64)bitPos + 32 : bitPos;
  return last / 32 < kWords;
}

}  // namespace

void strtolower(char *text) {
  for (; text && *text; ++text) *text = (char)tolower((unsigned char)*text);
}

OptionMetaData::OptionMetaData(VAL *attributes, unsigned opt) : mAttrs(attributes) {
  mOptIndex = opt;
  mOptSize = getNvmCfgOptSize();
  mOptOffset = getNvmCfgOptOffset();
  // Global and path options are read at this plain offset; addEntityOffset replaces it for ports
  // and functions.
  mOptEntityOffset = mOptOffset;
  mOptListType = getNvmCfgOptListType();
  mExclude = getNvmCfgOptExclude();
  mOptEntity = getNvmCfgOptEntity();
  mOptionName = getNvmCfgOptName();
  mAllowedList = getNvmCfgOptAllowedList();
}

const char *OptionMetaData::attr(const char *key) const { return nvmcfg_str(nvmcfg_find(mAttrs, key)); }

const char *OptionMetaData::getNvmCfgOptName() const { return attr("name"); }

u32 OptionMetaData::getNvmCfgOptSize() const {
  const char *size = attr("size");
  if (size && strcasecmp(size, "mac") == 0) return 64;
  return decimal(size);
}

u32 OptionMetaData::getNvmCfgOptOffset() const { return decimal(attr("offset")); }

EntityType OptionMetaData::getNvmCfgOptEntity() const {
  const char *e = attr("entity_name");
  if (!e) return ENTITY_GLOB;
  if (strcmp(e, "path") == 0) return ENTITY_PATH;
  if (strcmp(e, "port") == 0) return ENTITY_PORT;
  if (strcmp(e, "func") == 0) return ENTITY_FUNC;
  return ENTITY_GLOB;
}

// The values line up with mBoardType, 1 or 2 after initialize, so lookup can compare the two
// directly.
ExcludeChip OptionMetaData::getNvmCfgOptExclude() const {
  const char *chip = attr("exChipNumAttrs");
  if (chip && strcmp(chip, "86771") == 0) return EXCLUDE_86771;
  if (chip && strcmp(chip, "86762") == 0) return EXCLUDE_86762;
  return EXCLUDE_NONE;
}

OptListType OptionMetaData::getNvmCfgOptListType() const {
  const char *type = attr("listType");
  if (type && strcmp(type, "enum") == 0) return LIST_ENUM;
  if (type && strcmp(type, "bitfield") == 0) return LIST_BITFIELD;
  return LIST_NONE;
}

const char *OptionMetaData::getNvmCfgOptAllowedList() const { return attr("allowedList"); }
const char *OptionMetaData::getNvmCfgOptConfigType() const { return attr("configType"); }
u32 OptionMetaData::getNvmCfgElementSize() const { return decimal(attr("elementSize")); }

NvmCfgParser::NvmCfgParser()
    : misInitialized(false),
      mMaxPorts(0),
      mBoardType(0),
      mCurrPort(0),
      mCurrFunc(0),
      mNvmCfgBuffer(nullptr),
      mOnboardMetaDictionary(nullptr),
      mSupportedOptions(nullptr),
      mMetaOption(nullptr) {}

NvmCfgParser::~NvmCfgParser() { nvmcfg_delete(mOnboardMetaDictionary); }

// Binds the parser to the caller's buffer, which is kept by pointer and must stay alive, as writes
// go straight into it. The META text is copied during the parse and isn't needed afterwards.
// Returns 2 for a null argument or a failed parse, 143 for a META without an nvm_cfg dictionary.
u32 NvmCfgParser::initialize(unsigned char *meta, unsigned int *nvmCfg, unsigned int maxPorts,
                             unsigned int boardFlag, unsigned int port, unsigned int func) {
  if (!meta || !nvmCfg) return 2;
  mNvmCfgBuffer = nvmCfg;
  mMaxPorts = maxPorts > NVM_CFG1_MAX_PORTS ? NVM_CFG1_MAX_PORTS : maxPorts;
  mCurrPort = port;
  mCurrFunc = func;
  // parseMetaImage alone would leave this at 0, which equals EXCLUDE_NONE, and lookup would then
  // answer 145 for options without an exclusion.
  mBoardType = boardFlag ? 1 : 2;
  return parseMetaImage(meta);
}

u32 NvmCfgParser::parseMetaImage(unsigned char *meta) {
  // The old tree goes first and the pointers into it are cleared, so a failed parse leaves the
  // parser refusing options rather than using freed values.
  nvmcfg_delete(mOnboardMetaDictionary);
  mOnboardMetaDictionary = mSupportedOptions = mMetaOption = nullptr;
  misInitialized = false;
  if (!meta) return 2;
  mOnboardMetaDictionary = nvmcfg_create((char *)meta);
  if (!mOnboardMetaDictionary) return 2;
  mSupportedOptions = nvmcfg_find(mOnboardMetaDictionary, "nvm_cfg");
  if (!mSupportedOptions || mSupportedOptions->type != T_DIC) {
    mSupportedOptions = nullptr;
    return 143;
  }
  misInitialized = true;
  return 0;
}

// Leaves the attributes in mMetaOption for the caller, which builds its own OptionMetaData, so the
// last-instance offset worked out here isn't carried into the access.
u32 NvmCfgParser::lookup(unsigned opt, u32 missing) {
  if (!misInitialized) return 143;
  mMetaOption = nvmcfg_find_int(mSupportedOptions, opt);
  if (!mMetaOption) return missing;
  OptionMetaData meta(mMetaOption, opt);
  if (meta.mExclude == (ExcludeChip)mBoardType) return 145;
  // Refused whole when any instance of its entity would lie outside the image: the last
  // one lies furthest on.
  const unsigned last = meta.mOptEntity == ENTITY_PORT ? NVM_CFG1_MAX_PORTS - 1
                        : meta.mOptEntity == ENTITY_FUNC ? NVM_CFG1_MAX_FUNCS - 1 : 0;
  // For a function the last instance starts at 23680 + 15 * 640 = 33280, so an offset of 640
  // reaches bit 33920, word 1060, and is refused.
  if (meta.mOptEntity == ENTITY_PORT || meta.mOptEntity == ENTITY_FUNC) addEntityOffset(meta, last);
  return inImage(meta.mOptEntityOffset, meta.mOptSize) ? 0 : kOutsideImage;
}

// Sets the absolute bit position of an instance, counted from 0. The position is stored even for
// an index out of range, so callers must check for the 2 before touching the buffer.
u32 NvmCfgParser::addEntityOffset(OptionMetaData &meta, unsigned index) {
  switch (meta.mOptEntity) {
    case ENTITY_GLOB:
      meta.mOptEntityOffset = meta.mOptOffset;
      return 0;
    case ENTITY_PATH:
      meta.mOptEntityOffset = entityBit(kPathBase, kPathBits, index, meta.mOptOffset);
      return index < 2 ? 0 : 2;
    case ENTITY_PORT:
      meta.mOptEntityOffset = entityBit(kPortBase, kPortBits, index, meta.mOptOffset);
      return index < NVM_CFG1_MAX_PORTS ? 0 : 2;
    case ENTITY_FUNC:
      meta.mOptEntityOffset = entityBit(kFuncBase, kFuncBits, index, meta.mOptOffset);
      return index < NVM_CFG1_MAX_FUNCS ? 0 : 2;
  }
  meta.mOptEntityOffset = 0;
  return 2;
}

u64 NvmCfgParser::getOptFromBuf(unsigned bitPos, unsigned size) {
  if (!inImage(bitPos, size)) return 0;
  // A field of up to 32 bits is taken from this word alone and must not cross into the next. A
  // 4-bit field at bit 9348 is bits 4 to 7 of word 292, so 0xAB there yields 0xA.
  const u32 word = bitPos / 32;
  if (size >= 1 && size <= 32) {
    u64 mask = (size == 32) ? 0xFFFFFFFFull : ((1ull << size) - 1);
    return ((u64)mNvmCfgBuffer[word] >> (bitPos % 32)) & mask;
  }
  // Wide fields start on a word and keep the high half first: 0x00001122 followed by 0x33445566
  // reads as 0x0000112233445566.
  if (size >= 33 && size <= 64) return ((u64)mNvmCfgBuffer[word] << 32) | mNvmCfgBuffer[word + 1];
  return 0;
}

void NvmCfgParser::setOptInBuf(unsigned bitPos, unsigned size, unsigned long long value) {
  if (!inImage(bitPos, size)) return;
  const u32 word = bitPos / 32;
  if (size >= 1 && size <= 32) {
    u32 shift = bitPos % 32;
    // Replaces the field's own bits and keeps its neighbours. With shift 4 and size 8 the mask is
    // 0xFF0, and a value of 0x1AB loses its ninth bit and lands as 0xAB0.
    u64 mask = ((size == 32) ? 0xFFFFFFFFull : ((1ull << size) - 1)) << shift;
    u64 merged = ((u64)mNvmCfgBuffer[word] & ~mask) | (((u64)value << shift) & mask);
    mNvmCfgBuffer[word] = (u32)merged;
  } else if (size >= 33 && size <= 64) {
    mNvmCfgBuffer[word] = (u32)(value >> 32);
    mNvmCfgBuffer[word + 1] = (u32)value;
  }
}

u32 NvmCfgParser::readAt(OptionMetaData &meta, unsigned index, unsigned long long &value) {
  if (meta.mOptEntity == ENTITY_PORT || meta.mOptEntity == ENTITY_FUNC) {
    if (addEntityOffset(meta, index) != 0) return 2;
  }
  value = getOptFromBuf(meta.mOptEntityOffset, meta.mOptSize);
  return 0;
}

u32 NvmCfgParser::writeAt(OptionMetaData &meta, unsigned index, unsigned long long value) {
  if (meta.mOptEntity == ENTITY_PORT || meta.mOptEntity == ENTITY_FUNC) {
    if (addEntityOffset(meta, index) != 0) return 2;
  }
  setOptInBuf(meta.mOptEntityOffset, meta.mOptSize, value);
  return 0;
}

// The value is a key in the list the option names at the META's top level. The text is left
// untouched when there is no list, no such value or too little room for name and terminator.
void NvmCfgParser::getOptionValueName(OptionMetaData &meta, unsigned value, char *text, unsigned textSize) {
  if (!text || !meta.mAllowedList) return;
  VAL *list = nvmcfg_find(mOnboardMetaDictionary, meta.mAllowedList);
  const char *name = nvmcfg_str(nvmcfg_find_int(list, value));
  if (name && strlen(name) < textSize) memcpy(text, name, strlen(name) + 1);
}

u32 NvmCfgParser::getOptionValueWithDesc(unsigned opt, unsigned long long &value, char *name, unsigned nameSize,
                                         char *text, unsigned textSize) {
  u32 rc = lookup(opt, 144);
  if (rc) return rc;
  OptionMetaData meta(mMetaOption, opt);
  return getOptionValueWithDesc(opt, value, name, nameSize, text, textSize,
                                meta.mOptEntity == ENTITY_FUNC ? mCurrFunc : mCurrPort);
}

u32 NvmCfgParser::getOptionValueWithDesc(unsigned opt, unsigned long long &value, char *name, unsigned nameSize,
                                         char *text, unsigned textSize, unsigned index) {
  u32 rc = lookup(opt, 144);
  if (rc) return rc;
  OptionMetaData meta(mMetaOption, opt);
  unsigned long long read = 0;
  rc = readAt(meta, index, read);
  if (rc) return rc;
  value = read;
  if (name && meta.mOptionName && strlen(meta.mOptionName) < nameSize)
    memcpy(name, meta.mOptionName, strlen(meta.mOptionName) + 1);
  getOptionValueName(meta, (unsigned)value, text, textSize);
  return 0;
}

u32 NvmCfgParser::getOptionValue(unsigned opt, unsigned &value) {
  unsigned long long v = 0;
  u32 rc = getOptionValueWithDesc(opt, v, nullptr, 0, nullptr, 0);
  if (rc == 0) value = (unsigned)v;
  return rc;
}

u32 NvmCfgParser::getOptionEntityType(unsigned opt, unsigned &entity) {
  u32 rc = lookup(opt, 144);
  if (rc) return rc;
  OptionMetaData meta(mMetaOption, opt);
  entity = meta.mOptEntity == ENTITY_PORT ? 1 : meta.mOptEntity == ENTITY_FUNC ? 2 : 0;
  return 0;
}

bool NvmCfgParser::validateEnumValue(VAL *list, unsigned value) { return nvmcfg_find_int(list, value) != nullptr; }

// The keys are combined into a mask of allowed bits. Keys 1, 2 and 8 give 0xB: 9 passes, 4 fails,
// and 0 passes with any list.
bool NvmCfgParser::validateBitfieldValue(VAL *list, unsigned value) {
  u32 mask = 0;
  for (VAL_IT it = nvmcfg_begin(list); it != nvmcfg_end(list); it = nvmcfg_it_next(it))
    mask |= (u32)strtoul(nvmcfg_it_get_key(it), nullptr, 0);
  return (value & ~mask) == 0;
}

// An allowed list decides alone: one that is named but absent, or whose type is neither enum nor
// bitfield, refuses the value. Without a list the value must fit the size, so 3 bits take 0 to 7.
bool NvmCfgParser::isValidOptValue(OptionMetaData &meta, unsigned value) {
  if (meta.mAllowedList) {
    VAL *list = nvmcfg_find(mOnboardMetaDictionary, meta.mAllowedList);
    if (!list || list->type != T_DIC) return false;
    if (meta.mOptListType == LIST_ENUM) return validateEnumValue(list, value);
    if (meta.mOptListType == LIST_BITFIELD) return validateBitfieldValue(list, value);
    return false;
  }
  if (meta.mOptSize >= 32) return true;
  return (u64)value <= (1ull << meta.mOptSize) - 1;
}

u32 NvmCfgParser::getValidEntities(OptionMetaData &meta, bool allEntities) {
  mPorts.clear();
  mFuncs.clear();
  if (meta.mOptEntity == ENTITY_PORT) {
    if (!allEntities) {
      mPorts.push_back((int)mCurrPort);
    } else {
      for (u32 p = 0; p < mMaxPorts; ++p) mPorts.push_back((int)p);
    }
  } else if (meta.mOptEntity == ENTITY_FUNC) {
    if (!allEntities) {
      mFuncs.push_back((int)mCurrFunc);
    } else {
      for (u32 i = 0; i < NVM_CFG1_MAX_FUNCS; ++i) {
        // Even i give slots 0 to 7, odd i slots 8 to 15. With four ports the port is i & 3, so
        // port 2 gets i = 2, 6, 10, 14, which are slots 1, 3, 5, 7. With another count it is i &
        // 1, so port 1 gets slots 8 to 15.
        u32 slot = (i % 2) * 8 + i / 2;
        u32 port = (i % 2) + (mMaxPorts == 4 ? (i & 2) : 0);
        if (port == mCurrPort) mFuncs.push_back((int)slot);
      }
    }
  }
  return 0;
}

u32 NvmCfgParser::setOptionValue(unsigned opt, unsigned long long &value, bool allEntities) {
  u32 rc = lookup(opt, 146);
  if (rc) return rc;
  OptionMetaData meta(mMetaOption, opt);
  if (!isValidOptValue(meta, (unsigned)value)) return 146;
  getValidEntities(meta, allEntities);
  if (meta.mOptEntity == ENTITY_GLOB || meta.mOptEntity == ENTITY_PATH) {
    setOptInBuf(meta.mOptOffset, meta.mOptSize, value);
    return 0;
  }
  const std::vector<int> &targets = meta.mOptEntity == ENTITY_PORT ? mPorts : mFuncs;
  bool written = false;
  for (int index : targets) written |= writeAt(meta, (unsigned)index, value) == 0;
  // One target written is enough for success; an empty target list or indexes that are all out of
  // range give 143.
  return written ? 0 : 143;
}

u32 NvmCfgParser::setOptionValue(unsigned opt, unsigned long long &value, int port, int func) {
  if (!misInitialized || value == ~0ull) return 143;
  u32 rc = lookup(opt, 146);
  if (rc) return rc;
  OptionMetaData meta(mMetaOption, opt);
  if (!isValidOptValue(meta, (unsigned)value)) return 146;
  // The port stays current after the call, even for a global option. It changes after the value
  // check, so a refused value leaves it alone.
  if (port != -1) mCurrPort = (u32)port;
  getValidEntities(meta, false);
  if (meta.mOptEntity == ENTITY_GLOB || meta.mOptEntity == ENTITY_PATH) {
    setOptInBuf(meta.mOptOffset, meta.mOptSize, value);
    return 0;
  }
  // The current port or function doesn't stand in for a -1 here: the option's own index has to be
  // given.
  int index = meta.mOptEntity == ENTITY_PORT ? port : func;
  if (index == -1) return 143;
  return writeAt(meta, (unsigned)index, value);
}

// Lowers the caller's text in place, so name must be writable. mac and wbi count anywhere in it;
// the other three must be the whole name.
bool NvmCfgParser::isOptionPreserved(char *name) {
  if (!name) return false;
  strtolower(name);
  return strstr(name, "mac") || strstr(name, "wbi") || strcmp(name, "serial number") == 0 ||
         strcmp(name, "manufacturing id") == 0 || strcmp(name, "69") == 0;
}
