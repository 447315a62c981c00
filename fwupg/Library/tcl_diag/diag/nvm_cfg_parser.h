// The 867xx NVM options as the META image describes them: one parser binds a META text to
// one nvm_cfg1 buffer (32-bit words in host order, 4240 bytes) and to the port and function
// being configured, and reads, validates and writes options by number.
#ifndef NVM_CFG_PARSER_H
#define NVM_CFG_PARSER_H

#include <vector>

#include "NvmInterface.h"
#include "nvmcfg_meta.h"

#define NVM_CFG1_BYTES 4240u
#define NVM_CFG1_MAX_PORTS 4u
#define NVM_CFG1_MAX_FUNCS 16u

enum EntityType : u32 { ENTITY_GLOB = 0, ENTITY_PATH = 1, ENTITY_PORT = 2, ENTITY_FUNC = 3 };
// The chip on which an option does not exist.
enum ExcludeChip : u32 { EXCLUDE_NONE = 0, EXCLUDE_86771 = 1, EXCLUDE_86762 = 2 };
enum OptListType : u32 { LIST_NONE = 0, LIST_ENUM = 1, LIST_BITFIELD = 2 };

// One option's description; its texts stay owned by the parsed META.
class OptionMetaData {
 public:
  OptionMetaData(VAL *attributes, unsigned opt);

  const char *getNvmCfgOptName() const;
  u32 getNvmCfgOptSize() const;
  u32 getNvmCfgOptOffset() const;
  EntityType getNvmCfgOptEntity() const;
  ExcludeChip getNvmCfgOptExclude() const;
  OptListType getNvmCfgOptListType() const;
  const char *getNvmCfgOptAllowedList() const;
  const char *getNvmCfgOptConfigType() const;
  u32 getNvmCfgElementSize() const;

  u32 mOptIndex;
  u32 mOptSize;
  u32 mOptOffset;
  u32 mOptEntityOffset;  // absolute bit position for the entity instance accessed
  u32 mOptListType;
  ExcludeChip mExclude;
  EntityType mOptEntity;
  const char *mOptionName;
  const char *mAllowedList;

 private:
  const char *attr(const char *key) const;
  VAL *mAttrs;
};

// Lowers a text in place.
void strtolower(char *text);

class NvmCfgParser {
 public:
  NvmCfgParser();
  ~NvmCfgParser();
  NvmCfgParser(const NvmCfgParser &) = delete;
  NvmCfgParser &operator=(const NvmCfgParser &) = delete;

  // boardFlag non-zero: a chip other than the J7 variant.
  u32 initialize(unsigned char *meta, unsigned int *nvmCfg, unsigned int maxPorts, unsigned int boardFlag,
                 unsigned int port, unsigned int func);
  u32 parseMetaImage(unsigned char *meta);

  u32 getOptionValueWithDesc(unsigned opt, unsigned long long &value, char *name, unsigned nameSize, char *text,
                             unsigned textSize);
  // Port and function options for that index.
  u32 getOptionValueWithDesc(unsigned opt, unsigned long long &value, char *name, unsigned nameSize, char *text,
                             unsigned textSize, unsigned index);
  u32 getOptionValue(unsigned opt, unsigned &value);
  // 0 global and path, 1 port, 2 function.
  u32 getOptionEntityType(unsigned opt, unsigned &entity);
  u32 setOptionValue(unsigned opt, unsigned long long &value, bool allEntities);
  // -1 for no port / no function.
  u32 setOptionValue(unsigned opt, unsigned long long &value, int port, int func);

  bool isValidOptValue(OptionMetaData &meta, unsigned value);
  bool validateEnumValue(VAL *list, unsigned value);
  bool validateBitfieldValue(VAL *list, unsigned value);
  void getOptionValueName(OptionMetaData &meta, unsigned value, char *text, unsigned textSize);
  u32 addEntityOffset(OptionMetaData &meta, unsigned index);
  u32 getValidEntities(OptionMetaData &meta, bool allEntities);
  u64 getOptFromBuf(unsigned bitPos, unsigned size);
  void setOptInBuf(unsigned bitPos, unsigned size, unsigned long long value);
  bool isOptionPreserved(char *name);

  bool misInitialized;
  u32 mMaxPorts;
  u32 mBoardType;
  u32 mCurrPort;
  u32 mCurrFunc;
  u32 *mNvmCfgBuffer;
  VAL *mOnboardMetaDictionary;
  VAL *mSupportedOptions;
  VAL *mMetaOption;
  std::vector<int> mPorts;
  std::vector<int> mFuncs;

 private:
  // 0 with mMetaOption set; 143, missing (144 or 146), 145 when excluded on this board, or
  // 143 when the META places it outside the image.
  u32 lookup(unsigned opt, u32 missing);
  u32 readAt(OptionMetaData &meta, unsigned index, unsigned long long &value);
  u32 writeAt(OptionMetaData &meta, unsigned index, unsigned long long value);
};

#endif
