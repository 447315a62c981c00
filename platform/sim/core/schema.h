// The keys each section kind of a host description takes, in canonical order.
#pragma once

#include <string>
#include <vector>

namespace zvsim {

enum class ValueType {
  Text,      // anything
  Number,    // decimal / 0x hex, K/M suffix
  Mac,       // 12 hex digits or colon pairs
  AdapterPci,  // DDDD:BB:DD
  Pci,       // DDDD:BB:DD.F
  Ids,       // v:d:sv:sd
  Link,      // up SPEED full|half | down
  Board,     // catalogue name
  Enum,      // one of `choices`
  Nvm,       // recipe | file:PATH | blank:SIZE
  Reg,       // 0xADDR=0xVAL
  Driver,    // NAME VERSION
  Named,     // name=value (value a number)
  Selftest,  // ID=pass|fail|rv=N
  Config,    // OFFSET=HEXBYTES
  Words,     // k=v words
  Salt,      // auto | number
};

struct KeyDef {
  const char *key;
  ValueType type;
  bool list;
  std::vector<std::string> choices;
};

struct KindDef {
  const char *kind;
  bool named;  // takes a name in its header
  std::vector<KeyDef> keys;
};

const std::vector<KindDef> &schema();
const KindDef *findKind(const std::string &kind);
const KeyDef *findKey(const KindDef &k, const std::string &key);
// Position of a key in its kind's canonical order.
size_t keyOrder(const KindDef &k, const std::string &key);
// Checks one value; returns an empty string, or a message ("bad MAC 'x'").
std::string checkValue(const KeyDef &k, const std::string &value);

}  // namespace zvsim
