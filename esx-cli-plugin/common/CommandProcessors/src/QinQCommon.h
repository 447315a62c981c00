// What the QinQ verbs share: the staging file's keys and lookups, and the functions of a port.
#ifndef ZESXCLI_QINQCOMMON_H
#define ZESXCLI_QINQCOMMON_H

#include <string>
#include <vector>

#include "OrbnStringT.h"

std::string QinQPortModeKey(U32 port);
// field is "ID", "Priority" or "Pool".
std::string QinQFuncKey(U32 function, const char* field);
// True when the key is in the file; value gets its text (pools whole, up to 32767 bytes).
bool LookupQinQKey(const OrbnStringT<char>& path, const std::string& key, std::string& value);
// The functions of port p: p alone in single-function mode, else p, p + ports, ... up to 7.
std::vector<U32> QinQPortFunctions(U32 p, U32 portCount, U32 partFlags);

#endif
