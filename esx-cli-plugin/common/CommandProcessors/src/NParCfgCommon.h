// What the partition commands share: the staging file's keys and numbers, the gates by
// board, and the walk that reads the partition record through the port's functions.
#ifndef ZESXCLI_NPARCFGCOMMON_H
#define ZESXCLI_NPARCFGCOMMON_H

#include <functional>
#include <map>
#include <string>

#include "OrbnStringT.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmFunction.h"
#include "XmHost.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "zvmapi_config.h"

enum NParKeyKind {
  NPAR_MODE_FLAGS,  // "NIC_Part_Cfg_Flags"
  NPAR_PORT_FLOW_CONTROL,
  NPAR_FUNC_FLAGS,
  NPAR_FUNC_MIN_BW,
  NPAR_FUNC_MAX_BW,
  NPAR_FUNC_PF_ALLOCATION,
};

// The key of port or function n.
std::string NParKey(NParKeyKind kind, U32 n);
// A staged number as strtoul reads it in base 10, cut to 32 bits.
U32 NParNumber(const char* text);
// A number word of the command line: leading digits count, none reads as 0; a number
// beyond 32 bits stays beyond every limit.
unsigned long long NParArgNumber(const OrbnStringT<char>& word);
// 1 found (value set), 0 absent or no file, -2 a file that is there but was refused.
int LookupNParKey(const OrbnStringT<char>& path, const std::string& key, U32& value);
// A staging file's keys with their values, in byte order of the keys.
typedef std::map<std::string, std::string> StagedKeys;
// Writes each key in that order; the first failure is logged as "<cls>::<op>: file ops
// failed" and returned (19), the keys before it stay written.
U32 WriteStagedKeys(const OrbnStringT<char>& path, const StagedKeys& keys, const char* cls, const char* op);
// The text of key: 1 found, 0 absent or no file, -2 a file that is there but was refused.
int LookupStagedText(const OrbnStringT<char>& path, const std::string& key, char (&buf)[512]);
// The adapter's port count as an index into the records: at most 4.
U32 NParPortCount(const PHYSICAL_ADAPTER_R_INFO& adapter);
// Whether function f has keys in the adapter's file.
bool IsNParFunctionInFile(const PHYSICAL_ADAPTER_R_INFO& adapter, U32 f);
// The partition file as `set` takes it: each key the readers lay over the record with a
// value in its range (bandwidths 0 to 100, the fields within their widths), read whole;
// only its own keys, and each value that differs from the record's (the family's record)
// one an editor stages. 0, 6 with the key on standard error, or 19.
U32 CheckNParCfgFile(const OrbnStringT<char>& path, const PHYSICAL_ADAPTER_R_INFO& adapter, const void* record);
// The port flow control settings an edit stages: 0 to this count less one.
const unsigned kNParFlowControlSettings = 5;
// The RoCE and iWARP bits of a function's flags.
const U8 kNParRoce = 0x10, kNParIwarp = 0x20;
// The allocation an edit that enables Ethernet or RoCE gives 867xx function f.
inline U32 NParEthernetAllocation(U32 f) { return f <= 7 ? 16 : 8; }

// The partition record of the adapter's family, and the function that answered it.
struct NParRecord {
  ZV_NIC_PART_CFG cfg864;
  ZV_867XX_NIC_PART_CFG cfg867;
  VrnAutoRefCountObjPtr<XmFunction> function;
  FUNCTION_R_INFO functionInfo;
  U32 nicType = 0;
  bool nicSeen = false;  // the port has a function with a NIC device

  U32 Flags() const { return nicType == 5 ? cfg864.flags : cfg867.flags; }
  void* Record() { return nicType == 5 ? static_cast<void*>(&cfg864) : static_cast<void*>(&cfg867); }
};

// The first function of the port with a NIC device (and, with needInfo, a function record)
// whose partition record reads. False when none does (nicSeen tells whether the port has a
// NIC device at all). Log lines name cls::op.
bool ReadNParRecord(VrnAutoRefCountObjPtr<XmPhysicalPort>& port, U32 nicType, bool needInfo, const char* cls,
                    const char* op, NParRecord& out);
// The function at index i of the port, when it has a NIC device and its function record
// reads; each failure is logged under cls::op.
bool ReadNicFunction(VrnAutoRefCountObjPtr<XmPhysicalPort>& port, U32 i, const char* cls, const char* op,
                     VrnAutoRefCountObjPtr<XmFunction>& function, FUNCTION_R_INFO& info);
// The port an adapter identifier's numbers name, as the adapter commands find it.
struct AdapterPortMatch {
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO info;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  U32 portNo = 0;            // the port's index in the adapter
  FUNCTION_R_INFO function;  // with needNic: the record of its first NIC function
};
// How many ports of an adapter the walk looks at.
typedef std::function<U32(XmPhysicalAdapter&, const PHYSICAL_ADAPTER_R_INFO&)> PortsToWalk;
// Walks the 864xx and 867xx adapters of the host in order and takes the first port whose PCI
// domain, bus and device are n[0], n[1] and n[2] and, with needNic, that has a NIC function.
// Log lines name cls::op. False when no port is taken.
bool FindAdapterPort(VrnAutoRefCountObjPtr<XmHost>& host, const U32* n, bool needNic, const PortsToWalk& ports,
                     const char* cls, const char* op, AdapterPortMatch& m);
// Writes the record through the function that read it: the library's code (201: reboot).
U32 WriteNParRecord(NParRecord& rec);

// A partition command's target: the adapter of the first word, its first port and the
// partition record read through that port.
struct NParTarget {
  PHYSICAL_ADAPTER_R_INFO info;
  PHYSICAL_PORT_R_INFO portInfo;
  NParRecord rec;
  OrbnStringT<char> path;  // the staging file's, when asked for
};

// Resolves the first word, applies the board refusals (kfpGate as NParBoardGate), takes
// the staging file's path (withPath) and reads the record (needInfo as ReadNParRecord).
// 0, or the first refusal's status; 13 when no function yields the record.
U32 ResolveNParTarget(OrbnStringArray& args, bool kfpGate, bool withPath, bool needInfo, const char* op,
                      NParTarget& t);

// The board refusals of the partition commands: 35 for the 7412 family, a Kessa 867xx
// board without partitioning and the Kessane open line, 46 (with kfpGate) for a Tavorn KFP
// board in KFP mode, 40 for a Kessa board in PX mode; 0 when none applies.
U32 NParBoardGate(const PHYSICAL_ADAPTER_R_INFO& info, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
                  bool kfpGate, const char* op);

#endif
