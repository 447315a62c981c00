/* iSCSI and FCoE child functions of 7412 and 86531/864xx network functions, found in the
 * host's sysfs classes: child records (nic_type 103 and 105) on the library's iSCSI and FCoE
 * lists, and whether each child is bound and online. Directory listings are sorted and
 * examined from the last entry to the first (the transport list in directory order). */
#ifndef ZV_CHILDREN_H
#define ZV_CHILDREN_H

#include <stddef.h>

#include "zv_memo_scope.h"
#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The iSCSI offload transport: 2 "vrn2i", 1 one whose name holds "obc683x", 0 none. */
U32 FindIscsi(void);
/* Adds the parent's children (each kind at most once); 0 always. */
U32 GetChildInfo(ADAPTER_INFO *pParent);
/* 1 when the child was made and listed, else 0. */
U32 AddIscsiChild(ADAPTER_INFO *pParent);
U32 AddFcoeChild(ADAPTER_INFO *pParent, const char *netdev);
/* The child's storage addresses (iSCSI MAC, or FCoE MAC and world-wide names) as the family
 * layer read them for its parent, its MAC texts among them. */
void ChildAddresses(ADAPTER_INFO *pChild);
/* 1 when an iSCSI host of the offload's devices serves the interface of the record's parent. */
BOOL IscsiDevBound(ADAPTER_INFO *pChild);
/* 1 when the child's FC host reports exactly "Online". */
BOOL FcoeDeviceOnLine(ADAPTER_INFO *pChild);
/* Takes the name of the first online FC host over the parent's interface; 1 when found. */
BOOL UpdateFcoeServiceName(ADAPTER_INFO *pChild);
/* 1 when the directory has an entry of exactly that name. */
int FileFoundInDir(const char *dir, const char *name);
/* The first line of DIR/FILE (at most size - 2 characters, one trailing newline dropped);
 * the buffer is untouched when the file does not open. */
void ReadFileContent(const char *dir, const char *file, char *buf, size_t size);

#ifdef __cplusplus
}

// While one lives, the child searches of a discovery read the storage classes' hosts once:
// their listings and the words the searches match, not what a found child reads of itself.
struct ZvClassScan;
class ZvChildScan {
 public:
  ZvChildScan();
  ~ZvChildScan();

 private:
  ZvMemoScope<ZvClassScan> scope_;
};
#endif

#endif
