/* A refresh of the host only reads: while one lives on the thread, the words of an 86531
 * adapter's shared configuration that the configuration walks read (ReadCfgWord) are asked
 * of the driver once per function; a write the library sends on the way drops them. */
#ifndef ZV_REFRESH_PASS_H
#define ZV_REFRESH_PASS_H

#include "zv_memo_scope.h"

#ifdef __cplusplus
struct ZvRefreshMemo;
class ZvRefreshPass {
 public:
  ZvRefreshPass();
  ~ZvRefreshPass();

 private:
  ZvMemoScope<ZvRefreshMemo> scope_;
};

// The pass's look at whether a diagnostic lock set with `key` exists: 1 it does, 0 it does
// not, -1 not looked at yet (or no pass). A set this process makes or removes drops them all.
int zv_pass_lock_seen(int key);
void zv_pass_lock_note(int key, bool exists);
void zv_pass_locks_changed();
// A request that may change an adapter is going out (a private command that is not a read,
// a register write, an ethtool setting, a PHY register write): the configuration words kept go.
void zv_pass_adapter_changed();
// Whether an ethtool command only reads.
bool zv_ethtool_reads(unsigned cmd);
#endif

#endif
