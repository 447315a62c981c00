// What the QinQ verbs share: the staging file's keys and lookups, and the functions of a port.
#ifndef ZESXCLI_QINQCOMMON_H
#define ZESXCLI_QINQCOMMON_H

#include <string>
#include <vector>

#include "OrbnStringT.h"
#include "zvmapi_config.h"

std::string QinQPortModeKey(U32 port);
// field is "ID", "Priority" or "Pool".
std::string QinQFuncKey(U32 function, const char* field);
// True when the key is in the file; value gets its text (pools whole, up to 32767 bytes).
bool LookupQinQKey(const OrbnStringT<char>& path, const std::string& key, std::string& value);
// The functions of port p: p alone in single-function mode, else p, p + ports, ... up to 7.
std::vector<U32> QinQPortFunctions(U32 p, U32 portCount, U32 partFlags);
// The QinQ file as `set` takes it: each port's VLAN mode 0 to 2, each function's id 0 to
// 4094, priority 0 to 7 and a pool of ids up to 4094, read whole; only its own keys, and
// each value that differs from the table's one the editors stage for the staged modes. 0, 6
// with the key on standard error, or 19.
U32 CheckQinQFile(const OrbnStringT<char>& path, U32 portCount, U32 partFlags, const ZV_NIC_VLAN_TABLE_CFG& table);

#endif
