// What the SR-IOV verbs share: the resolved adapter with its partition record and, in
// single-function mode, the functions whose settings were read.
#ifndef ZESXCLI_ADAPTERSRIOVCOMMON_H
#define ZESXCLI_ADAPTERSRIOVCOMMON_H

#include <map>

#include "NParCfgCommon.h"

struct SriovTarget {
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO info;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  U32 portNo = 0;     // the matched port's index in the adapter
  U32 portIndex = 0;  // its first NIC function's number modulo the port count
  NParRecord rec;
  U32 enabled = 0;    // single-function mode: the state read last
  std::map<U32, VrnAutoRefCountObjPtr<XmFunction> > functions;
  OrbnStringT<char> path;
};

// Resolves args[0] and passes the gates, reads the partition record and, in
// single-function mode, every NIC function's setting from the matched port on. With
// stagingFile the identifier must also name a staging file (path set). 0 or the status.
U32 PrepareSriovTarget(OrbnStringArray& args, const char* op, bool stagingFile, bool walkByMaxPorts, SriovTarget& t);
// The SR-IOV file as `set` takes it: "SRIOV" one of its words, and each PF count it reads
// a whole number within the family's limit (or empty, as the editor stages a count beyond
// it); only its own keys, and each value that differs from what the adapter holds now
// (sfEnabled and counts in single-function mode) one the editor takes in the current mode.
// 0, 6 with the key on standard error, or 19.
U32 CheckSriovCfgFile(const OrbnStringT<char>& file, const PHYSICAL_ADAPTER_R_INFO& adapter, const void* cfg,
                      U32 sfEnabled, const std::map<U32, U32>& counts);

#endif
