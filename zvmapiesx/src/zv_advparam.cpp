// Advanced parameter values: per-key readers and writers, and the restore at start.
#include "zv_advparam.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>

#include <string>

#include "zv_advparam_file.h"
#include "zv_native.h"
#include "zv_refresh_pass.h"
#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvos.h"

namespace {

// Reads and writes driver settings as decimal text under a key, and keeps a recorded copy for each
// function so that the settings can be set again at start. GetCurrentVal and SetCurrentVal find
// the handler in kReaders or kWriters and hold the folder lock while it runs. Handlers reach the
// device through zv_ethtool_request or the native calls. A writer returns kNotInForce for a value
// that the device does not run yet; SetCurrentVal marks it pending, and recordText then keeps
// later reads from recording over it. zv_restore_adv_params compares records with the device and
// sets the differences.
constexpr unsigned long kSiocEthtool = 0x8946;
// The writers' answer to a value out of range or a record that could not be written, among others.
constexpr int kRefused = 16;
// Means that the value is to take effect at a restart. SetCurrentVal turns it into a pending mark
// unless it finds the device already running the value.
constexpr int kNotInForce = static_cast<int>(ZVMAPI_REBOOT_REQUIRED);
constexpr int kNotAvailable = static_cast<int>(ZVMAPI_FEATURE_NOT_AVAILABLE);

const char *nameOf(ADAPTER_INFO *a) { return reinterpret_cast<const char *>(a->service_name); }
bool nativeB3(ADAPTER_INFO *a) { return a->native_interface == ZV_NATIVE_B3; }

// Reader contract of every key.
int deliver(const std::string &text, char *pCurVal, U32 *pCurValLen, int ok = 0) {
  // Emptied first, so a caller whose buffer is too small gets an empty text and not old content.
  if (pCurVal != nullptr) pCurVal[0] = '\0';
  // The needed length includes the terminator and is reported even without a buffer, so a caller
  // can ask for the size first: "1500" needs 5.
  U32 needed = static_cast<U32>(text.size() + 1);
  U32 room = *pCurValLen;
  *pCurValLen = needed;
  if (pCurVal != nullptr) {
    // Compares with the caller's length, saved before it was overwritten: a room of 4 for "1500"
    // gives -2 and a length of 5.
    if (room < needed) return -2;
    memcpy(pCurVal, text.c_str(), needed);
  }
  return ok;
}

// The function folder's lock from the first file step to the end of the block.
struct FileScope {
  // recordText opens this scope while GetCurrentVal already holds one, so the begin and end calls
  // have to nest.
  FileScope() { zv_advparam_scope_begin(); }
  // Held from now on: what the device answers and what is recorded of it are one step.
  explicit FileScope(ADAPTER_INFO *a) { zv_advparam_scope_begin_at(a); }
  ~FileScope() { zv_advparam_scope_end(); }
  // A copy would end the same scope twice.
  FileScope(const FileScope &) = delete;
  FileScope &operator=(const FileScope &) = delete;
};

// Records a value text read from the device, unless a value written for a restart is
// pending: that one stays until the device runs it. A failure only shows in the trace.
int recordText(ADAPTER_INFO *a, const char *key, const std::string &text, char *pCurVal, U32 *pCurValLen,
               int ok = 0) {
  FileScope scope;  // the mark read and the record written as one step
  char cached[ZV_ADVPARAM_VALUE_LEN] = {0};
  GetAdvKeyInPersistentFile(a, key, cached);  // never recorded: the device answers
  char pending[ZV_ADVPARAM_VALUE_LEN] = {0};
  // 0 means a pending value was found, a negative result that the marks could not be read;
  // anything else is treated as no pending value.
  const int mark = ReadAdvKeyPending(a, key, pending);
  // Example: FlowControl 3 is pending and the device still runs 0. The caller gets 0, but the
  // record is left alone, so the value awaiting the restart is not lost.
  if (mark == 0 && text != pending) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s: %s=%s of %s pending, %s not recorded\n", __func__, key, pending, nameOf(a),
           text.c_str());
  } else if (mark < 0) {
    // Whether a value is pending is unknown here, so the record is not overwritten.
    LogMsg(ZVMAPI_LOG_DEBUG, "%s: pending values of %s unreadable, %s not recorded\n", __func__, nameOf(a), key);
  } else {
    if (mark == 0) ClearAdvKeyPending(a, key);  // the device runs it now
    if (SetAdvKeyInPersistentFile(a, key, text.c_str()) != 0)
      LogMsg(ZVMAPI_LOG_DEBUG, "%s: failed to record %s=%s for %s\n", __func__, key, text.c_str(), nameOf(a));
  }
  // The caller gets what the device answered in every branch, even when recording was skipped or
  // failed.
  return deliver(text, pCurVal, pCurValLen, ok);
}

int recordRead(ADAPTER_INFO *a, const char *key, U32 value, char *pCurVal, U32 *pCurValLen) {
  return recordText(a, key, std::to_string(value), pCurVal, pCurValLen);
}

// Writers such as setFlowControl call this before the device request and refuse on false, so they
// do not change the device without a record of it.
bool record(ADAPTER_INFO *a, const char *key, const char *val) {
  if (SetAdvKeyInPersistentFile(a, key, val) == 0) return true;
  LogMsg(ZVMAPI_LOG_DEBUG, "failed to record %s=%s for %s\n", key, val, nameOf(a));
  return false;
}

int ethtoolValue(ADAPTER_INFO *a, U32 cmd, U32 *out) {
  struct ethtool_value v;
  memset(&v, 0, sizeof v);
  v.cmd = cmd;
  int rc = zv_ethtool_request(a, &v);
  // The output is written only on success; callers must test the result before using it.
  if (rc >= 0) *out = v.data;
  return rc;
}

int ethtoolSetValue(ADAPTER_INFO *a, U32 cmd, U32 data) {
  struct ethtool_value v;
  memset(&v, 0, sizeof v);
  v.cmd = cmd;
  v.data = data;
  return zv_ethtool_request(a, &v);
}

// Each bit says that something is off: 4 autonegotiation, 2 transmit pause, 1 receive pause. All
// on gives 0; receive pause alone gives 4 + 2 = 6. setFlowControl decodes the same bits.
U32 flowCode(U32 autoneg, U32 rx, U32 tx) { return 4u * (autoneg == 0) + 2u * (tx == 0) + (rx == 0); }

// ---- readers ----

int readSpeedDuplex(ADAPTER_INFO *a, char *pCurVal, U32 *pCurValLen) {
  struct ethtool_cmd e;
  if (EthtoolGetSettingsInfo(a, &e) < 0) return -1;
  // Stays -1 for a speed and duplex pair that has no code, such as full duplex at 2500.
  int code = -1;
  if (e.duplex == DUPLEX_FULL) {
    switch (e.speed) {
      case 10: code = 1; break;
      case 100: code = 3; break;
      case 1000: code = 5; break;
      case 10000: code = 12; break;
    }
  } else if (e.duplex == DUPLEX_HALF) {
    switch (e.speed) {
      case 10: code = 0; break;
      case 100: code = 2; break;
      case 1000: code = 4; break;
    }
  } else {
    // An unknown duplex is reported as 6, the code that setSpeedDuplex takes for autonegotiation.
    code = 6;
  }
  char buf[8];
  if (code < 0) {
    // Falls back to the physical link speed of the adapter, since the reported speed has no code
    // of its own.
    fix_npar_speed(a, buf);
  } else {
    snprintf(buf, sizeof buf, "%d", code);
  }
  // Delivered without recordText, unlike the other readers here: reading the speed neither changes
  // the recorded value nor clears a pending one.
  return deliver(buf, pCurVal, pCurValLen);
}

int readFlowControl(ADAPTER_INFO *a, char *pCurVal, U32 *pCurValLen) {
  U32 an, rx, tx;
  // The native and the ethtool answers are brought to the same three flags, so that one encoding
  // serves both.
  if (nativeB3(a)) {
    pause_params p;
    memset(&p, 0, sizeof p);
    if (zv_native_get_pause_params(nameOf(a), &p) != 0) return -1;
    an = p.autoNegotiate, rx = p.rxPauseEnabled, tx = p.txPauseEnabled;
  } else {
    struct ethtool_pauseparam p;
    if (EthtoolGetFlowControlInfo(a, &p) < 0) return -1;
    an = p.autoneg, rx = p.rx_pause, tx = p.tx_pause;
  }
  return recordRead(a, "FlowControl", flowCode(an, rx, tx), pCurVal, pCurValLen);
}

bool readRing(ADAPTER_INFO *a, struct ethtool_ringparam *r) { return EthtoolGetRingBufferInfo(a, r) >= 0; }

int readReceiveBuffer(ADAPTER_INFO *a, char *pCurVal, U32 *pCurValLen) {
  struct ethtool_ringparam r;
  if (!readRing(a, &r)) return -1;
  return recordRead(a, "ReceiveBuffer", r.rx_pending, pCurVal, pCurValLen);
}

int readTransmitBuffer(ADAPTER_INFO *a, char *pCurVal, U32 *pCurValLen) {
  struct ethtool_ringparam r;
  if (!readRing(a, &r)) return -1;
  return recordRead(a, "TransmitBuffer", r.tx_pending, pCurVal, pCurValLen);
}

int readWolMagic(ADAPTER_INFO *a, char *pCurVal, U32 *pCurValLen) {
  struct ethtool_wolinfo w;
  if (EthtoolGetWolInfo(a, &w) < 0) return -1;
  // Only the magic packet bit is reported; other wake options do not show in the value.
  return recordRead(a, "WakeUpCapability", (w.wolopts & WAKE_MAGIC) ? 1u : 0u, pCurVal, pCurValLen);
}

int readMtu(ADAPTER_INFO *a, char *pCurVal, U32 *pCurValLen) {
  orbn_vmware_ioctl_req req;
  memset(&req, 0, sizeof req);
  req.cmd_req.get_nic_param_req.version = 1;
  if (ESXi_Ioctl(reinterpret_cast<char *>(a->service_name), ORBN_VMWARE_CIM_CMD_GET_NIC_PARAM, &req) < 0) return -1;
  return recordRead(a, "JumboPacket", req.cmd_req.get_nic_param_req.mtu, pCurVal, pCurValLen);
}

int readIntModeration(ADAPTER_INFO *a, char *pCurVal, U32 *pCurValLen) {
  struct ethtool_coalesce c;
  if (EthtoolGetIntCoalesceInfo(a, &c) < 0) return -1;
  // Moderation counts as off only when all four delays are 0 and all four frame limits are 1. One
  // differing field, such as a receive delay of 18, reads as on.
  bool off = c.rx_coalesce_usecs == 0 && c.tx_coalesce_usecs == 0 && c.rx_coalesce_usecs_irq == 0 &&
             c.tx_coalesce_usecs_irq == 0 && c.rx_max_coalesced_frames == 1 && c.tx_max_coalesced_frames == 1 &&
             c.rx_max_coalesced_frames_irq == 1 && c.tx_max_coalesced_frames_irq == 1;
  return recordRead(a, "InterruptModeration", off ? 0u : 1u, pCurVal, pCurValLen);
}

int readChecksumOffload(ADAPTER_INFO *a, char *pCurVal, U32 *pCurValLen) {
  U32 rx, tx;
  if (EthtoolGetChecksumOffloadInfo(a, &rx, &tx) < 0) return -1;
  // Receive is worth 2 and transmit 1: receive only gives 2, both give 3. setChecksumOffload takes
  // the same code.
  return recordRead(a, "ChecksumOffload", 2u * (rx != 0) + (tx != 0), pCurVal, pCurValLen);
}

int readTcpSegOffload(ADAPTER_INFO *a, char *pCurVal, U32 *pCurValLen) {
  U32 tso;
  if (EthtoolGetTcpSegOffloadInfo(a, &tso) < 0) return -1;
  return recordRead(a, "TcpSegOffload", tso != 0 ? 1u : 0u, pCurVal, pCurValLen);
}

// The DCB switch kept in NVRAM: 86531 on/off, 867xx the DCB mode. False when the family
// layer cannot read it.
bool readDcbSwitch(ADAPTER_INFO *a, U32 *value) {
  ZV_DCB_NVRAM_CFG c = {1, 0};
  // The 86531 setting is reduced to 0 or 1. The 867xx mode is passed through when it is 0 to 3,
  // and a larger one reads as 0. On failure the output is left untouched.
  if (a->adapter.nic_type == ZV_NIC_86531) {
    if (GetDcbNvramCfg(a, &c) != 0) return false;
    *value = c.dcb_enable ? 1u : 0u;
  } else {
    if (Get867XXDcbNvramCfg(a, &c) != 0) return false;
    *value = c.dcb_enable < 4 ? c.dcb_enable : 0u;
  }
  return true;
}

// ---- writers ----

int setSpeedDuplex(ADAPTER_INFO *a, U32 v, const char *text) {
  const U32 nic = a->adapter.nic_type;
  // Codes 4 and 5 are limited to the 7412 and 86531, and 12 to the 86531. The test comes before
  // the record, so a speed the chip cannot take is not stored for the next restore.
  bool ok = v <= 3 || v == 6 || ((v == 4 || v == 5) && (nic == ZV_NIC_7412 || nic == ZV_NIC_86531)) ||
            (v == 12 && nic == ZV_NIC_86531);
  if (!ok) return kRefused;
  if (!record(a, "SpeedDuplex", text)) return kRefused;
  struct ethtool_cmd e;
  // The value is already recorded, so a device that cannot be read leaves it waiting for a
  // restart.
  if (EthtoolGetSettingsInfo(a, &e) < 0) return kNotInForce;
  if (v == 6) {
    e.autoneg = AUTONEG_ENABLE;
    // Adds the supported modes, without the bits of 0x6040, to those already advertised.
    e.advertising |= ADVERTISED_Autoneg | (e.supported & ~0x6040u);
  } else {
    // Indexed by the codes 0 to 5; code 12 must not reach the table, which is why it is tested
    // first below.
    static const U32 speeds[] = {10, 10, 100, 100, 1000, 1000};
    e.autoneg = AUTONEG_DISABLE;
    e.speed = static_cast<U16>(v == 12 ? 10000 : speeds[v]);
    e.speed_hi = 0;
    // Odd codes are full duplex and even ones half, with 12 as the exception: 3 is 100 full, 2 is
    // 100 half.
    e.duplex = (v == 12 || v % 2 == 1) ? DUPLEX_FULL : DUPLEX_HALF;
  }
  // The record filled by the read is sent back with a new command, so fields not changed here keep
  // the driver's values.
  e.cmd = ETHTOOL_SSET;
  return zv_ethtool_request(a, &e) < 0 ? kNotInForce : 0;
}

int setFlowControl(ADAPTER_INFO *a, U32 v, const char *text) {
  if (v > 7) return kRefused;
  if (!record(a, "FlowControl", text)) return kRefused;
  // The inverse of flowCode: 6 gives autonegotiation off, receive on and transmit off.
  const U32 an = v < 4, rx = !(v & 1u), tx = !(v & 2u);
  if (nativeB3(a)) {
    pause_params cur;
    memset(&cur, 0, sizeof cur);
    // Read only for the trace; a failure does not stop the write.
    if (zv_native_get_pause_params(nameOf(a), &cur) == 0)
      LogMsg(ZVMAPI_LOG_DEBUG, "FlowControl of %s: autoneg %u rx %u tx %u\n", nameOf(a), cur.autoNegotiate,
             cur.rxPauseEnabled, cur.txPauseEnabled);
    pause_params p;
    memset(&p, 0, sizeof p);
    p.autoNegotiate = an;
    p.rxPauseEnabled = rx;
    p.txPauseEnabled = tx;
    // The native status goes back unchanged. SetCurrentVal acts on 0 and on the reboot code, and
    // passes others through.
    return static_cast<int>(zv_native_set_pause_params(nameOf(a), &p));
  }
  struct ethtool_pauseparam p;
  if (EthtoolGetFlowControlInfo(a, &p) >= 0)
    LogMsg(ZVMAPI_LOG_DEBUG, "FlowControl of %s: autoneg %u rx %u tx %u\n", nameOf(a), p.autoneg, p.rx_pause,
           p.tx_pause);
  // Cleared so that nothing from the read above goes out with the request.
  memset(&p, 0, sizeof p);
  p.cmd = ETHTOOL_SPAUSEPARAM;
  p.autoneg = an;
  p.rx_pause = rx;
  p.tx_pause = tx;
  return zv_ethtool_request(a, &p) < 0 ? kNotInForce : 0;
}

int setRing(ADAPTER_INFO *a, U32 v, const char *text, bool rx) {
  // The native 864xx path does not set rings here: say so rather than claim success.
  if (nativeB3(a)) return kNotAvailable;
  if (!record(a, rx ? "ReceiveBuffer" : "TransmitBuffer", text)) return kRefused;
  struct ethtool_ringparam r;
  // Reading first keeps the ring that is not being set at its present size, because one request
  // carries both.
  if (!readRing(a, &r)) return kNotInForce;
  if (rx)
    r.rx_pending = v;
  else
    r.tx_pending = v;
  return EthtoolSetRingBufferInfo(a, &r) < 0 ? kNotInForce : 0;
}

int setWolMagic(ADAPTER_INFO *a, U32 v, const char *text) {
  if (v > 1) return kRefused;
  if (!record(a, "WakeUpCapability", text)) return kRefused;
  if (nativeB3(a)) {
    U32 enable = v;
    return zv_native_set_wol_magic(nameOf(a), &enable) == 0 ? 0 : -1;
  }
  struct ethtool_wolinfo w;
  if (EthtoolGetWolInfo(a, &w) < 0) return kNotInForce;
  // Changes the magic packet bit alone, so other wake options that are enabled stay enabled.
  if (v)
    w.wolopts |= WAKE_MAGIC;
  else
    w.wolopts &= ~static_cast<U32>(WAKE_MAGIC);
  w.cmd = ETHTOOL_SWOL;
  return zv_ethtool_request(a, &w) < 0 ? kNotInForce : 0;
}

int setMtu(ADAPTER_INFO *a, U32 v, const char *text) {
  // Accepts 1500 to 9000 in steps of 500: 2000 passes, 1600 and 9014 are refused.
  if (v < 1500 || v > 9000 || v % 500 != 0) return kRefused;
  if (!record(a, "JumboPacket", text)) return kRefused;
  return kNotInForce;  // the MTU is the interface's configuration, not the driver's
}

int setIntModeration(ADAPTER_INFO *a, U32 v, const char *text) {
  if (v > 1) return kRefused;
  if (!record(a, "InterruptModeration", text)) return kRefused;
  struct ethtool_coalesce c;
  // Starts from the driver's present values; the fields that a branch below does not name are sent
  // back as they were.
  if (EthtoolGetIntCoalesceInfo(a, &c) < 0) return kNotInForce;
  const U32 nic = a->adapter.nic_type;
  // The timings depend on the chip, so a new chip type needs its own branch for on and for off.
  if (v == 1 && nic == ZV_NIC_7412) {
    c.rx_coalesce_usecs = 18, c.rx_max_coalesced_frames = 12, c.rx_coalesce_usecs_irq = 18;
    c.rx_max_coalesced_frames_irq = 2, c.tx_coalesce_usecs = 80, c.tx_max_coalesced_frames = 20;
    c.tx_coalesce_usecs_irq = 18, c.tx_max_coalesced_frames_irq = 2, c.stats_block_coalesce_usecs = 1000000;
  } else if (v == 1 && nic == ZV_NIC_86531) {
    c.rx_coalesce_usecs = 24, c.rx_max_coalesced_frames = 0, c.rx_coalesce_usecs_irq = 0;
    c.rx_max_coalesced_frames_irq = 0, c.tx_coalesce_usecs = 48, c.tx_max_coalesced_frames = 0;
    c.tx_coalesce_usecs_irq = 0, c.tx_max_coalesced_frames_irq = 0, c.stats_block_coalesce_usecs = 0;
  } else if (v == 1 && nic == ZV_NIC_HR3) {
    c.rx_coalesce_usecs = 20, c.rx_max_coalesced_frames = 5, c.rx_max_coalesced_frames_irq = 5;
    c.tx_coalesce_usecs = 72, c.tx_max_coalesced_frames = 53, c.tx_max_coalesced_frames_irq = 5;
  } else if (v == 0 && (nic == ZV_NIC_HR3 || nic == ZV_NIC_7412)) {
    c.rx_coalesce_usecs = 0, c.rx_max_coalesced_frames = 1, c.rx_coalesce_usecs_irq = 0;
    c.rx_max_coalesced_frames_irq = 1, c.tx_coalesce_usecs = 0, c.tx_max_coalesced_frames = 1;
    c.tx_coalesce_usecs_irq = 0, c.tx_max_coalesced_frames_irq = 1;
  } else if (v == 0 && nic == ZV_NIC_86531) {
    c.rx_coalesce_usecs = 1, c.tx_coalesce_usecs = 1;
  } else {
    // The value is 0 or 1 by now, so this is reached only for other chip types.
    return -1;
  }
  c.cmd = ETHTOOL_SCOALESCE;
  return zv_ethtool_request(a, &c) < 0 ? kNotInForce : 0;
}

int setChecksumOffload(ADAPTER_INFO *a, U32 v, const char *text) {
  if (v > 3) return kRefused;
  // Example: 2 asks for receive on and transmit off, 1 for the reverse.
  const U32 rx = v >= 2, tx = v & 1u;
  if (!record(a, "ChecksumOffload", text)) return kRefused;
  U32 curRx, curTx;
  if (EthtoolGetChecksumOffloadInfo(a, &curRx, &curTx) < 0) return kNotInForce;
  // Reduced to 0 or 1, since the comparisons below would otherwise take another nonzero answer for
  // a change.
  curRx = curRx != 0, curTx = curTx != 0;
  bool rxChanged = false;
  // Only a direction that differs is sent, so setting the present value makes no device change.
  if (rx != curRx) {
    if (ethtoolSetValue(a, ETHTOOL_SRXCSUM, rx) < 0) return kNotInForce;
    rxChanged = true;
  }
  if (tx != curTx && ethtoolSetValue(a, ETHTOOL_STXCSUM, tx) < 0) {
    // Puts receive back when transmit fails, so that a failed set does not leave half of the
    // change in force. The result of this step is not checked.
    if (rxChanged) ethtoolSetValue(a, ETHTOOL_SRXCSUM, curRx);
    return kNotInForce;
  }
  return 0;
}

int setTcpSegOffload(ADAPTER_INFO *a, U32 number, const char *text) {
  if (nativeB3(a)) return kNotAvailable;
  const U32 v = number & 0xFFu;
  if (v > 1) return kRefused;
  U32 rxCsum, txCsum, sg;
  if (EthtoolGetChecksumOffloadInfo(a, &rxCsum, &txCsum) < 0 || EthtoolGetScatterGatherInfo(a, &sg) < 0)
    return kRefused;
  if (v == 1) {
    // Segmentation offload builds on transmit checksums and scatter-gather, so both are switched
    // on first. If either fails, the value is refused before it is recorded. Switching
    // segmentation off leaves both as they are.
    if (!txCsum && ethtoolSetValue(a, ETHTOOL_STXCSUM, 1) < 0) return kRefused;
    if (!sg && ethtoolSetValue(a, ETHTOOL_SSG, 1) < 0) return kRefused;
  }
  if (!record(a, "TcpSegOffload", text)) return kRefused;
  return ethtoolSetValue(a, ETHTOOL_STSO, v) < 0 ? kNotInForce : 0;
}

// The DCBX switch is kept in the NVRAM configuration of the 86531..864xx and 867xx
// families; the other families have none to show and refuse a change.
bool dcbxInNvram(ADAPTER_INFO *a) {
  return a->adapter.nic_type == ZV_NIC_86531 || a->adapter.nic_type == ZV_NIC_867XX;
}

// Success is 1 here and not 0, so callers have to test for a negative result, as runsValue does.
int readNvmDcbxCfg(ADAPTER_INFO *a, char *pCurVal, U32 *pCurValLen) {
  if (!dcbxInNvram(a)) return recordText(a, "NvmDcbxCFg", "", pCurVal, pCurValLen, 1);
  U32 v = 0;
  if (!readDcbSwitch(a, &v)) return -1;
  return recordText(a, "NvmDcbxCFg", std::to_string(v), pCurVal, pCurValLen, 1);
}

int setNvmDcbxCfg(ADAPTER_INFO *a, U32 number, const char *text) {
  const U32 v = number & 0xFFu;
  if (v > 1) return kRefused;
  // Stays refused for families that keep no such switch in NVRAM.
  int result = kRefused;
  if (dcbxInNvram(a)) {
    U32 cur = 0;
    if (!readDcbSwitch(a, &cur)) return -1;
    result = 0;
    // An unchanged switch gives 0 without an NVRAM write, so no restart is asked for.
    if (cur != v) {
      ZV_DCB_NVRAM_CFG c = {1, v};
      ZV_STATUS st = a->adapter.nic_type == ZV_NIC_86531 ? SetDcbNvramCfg(a, &c) : Set867XXDcbNvramCfg(a, &c);
      // The reboot code is the expected answer to a successful write; any other status counts as a
      // failure.
      if (st != ZVMAPI_REBOOT_REQUIRED) return -1;
      result = kNotInForce;
    }
  }
  record(a, "NvmDcbxCFg", text);  // a failure only shows in the trace
  return result;
}

// Passes on the text and not the number, although SetCurrentVal has already made sure that the
// text is a decimal number.
int setFecMode(ADAPTER_INFO *a, U32, const char *text) { return SetFECModeCurVal(a, text); }

// A reader returns a negative value on failure. It gets the caller's buffer and length unchanged.
typedef int (*Reader)(ADAPTER_INFO *, char *, U32 *);
// A writer gets the value twice: the number for the device, the text as given for the record.
typedef int (*Writer)(ADAPTER_INFO *, U32, const char *);

struct ReaderRow {
  const char *key;
  Reader fn;
};
struct WriterRow {
  const char *key;
  Writer fn;
};

// These two give setRing the Writer signature. SetCurrentVal also compares against their addresses
// to refuse ring changes on native adapters.
int setRingRx(ADAPTER_INFO *a, U32 v, const char *t) { return setRing(a, v, t, true); }
int setRingTx(ADAPTER_INFO *a, U32 v, const char *t) { return setRing(a, v, t, false); }

// Searched in order with an exact, case-sensitive comparison. RoCE and RoCECurrMTU have a reader
// but no row in kWriters, so a set of either ends in -1.
const ReaderRow kReaders[] = {
    {"FlowControl", readFlowControl},
    {"ReceiveBuffer", readReceiveBuffer},
    {"TransmitBuffer", readTransmitBuffer},
    {"SpeedDuplex", readSpeedDuplex},
    {"WakeUpCapability", readWolMagic},
    {"JumboPacket", readMtu},
    {"InterruptModeration", readIntModeration},
    {"ChecksumOffload", readChecksumOffload},
    {"TcpSegOffload", readTcpSegOffload},
    {"NvmDcbxCFg", readNvmDcbxCfg},
    {"RoCE", GetRoCECurVal},
    {"RoCECurrMTU", GetRoCECurMtuVal},
    {"FECMode", GetFECCurVal},
};

// A new key needs a row here to be settable, and a place in B3AdvParamKeyList as well if it is to
// be restored at start.
const WriterRow kWriters[] = {
    {"FlowControl", setFlowControl},
    {"SpeedDuplex", setSpeedDuplex},
    {"ReceiveBuffer", setRingRx},
    {"TransmitBuffer", setRingTx},
    {"WakeUpCapability", setWolMagic},
    {"JumboPacket", setMtu},
    {"InterruptModeration", setIntModeration},
    {"ChecksumOffload", setChecksumOffload},
    {"TcpSegOffload", setTcpSegOffload},
    {"NvmDcbxCFg", setNvmDcbxCfg},
    {"FECMode", setFecMode},
};

}  // namespace

extern "C" {

// The keys that zv_restore_adv_params sets again, in this order. InterruptModeration, NvmDcbxCFg
// and FECMode can be set but are not restored from here.
const char *const B3AdvParamKeyList[8] = {"FlowControl",    "SpeedDuplex",      "JumboPacket",     "ReceiveBuffer",
                                          "TransmitBuffer", "WakeUpCapability", "ChecksumOffload", "TcpSegOffload"};

BOOL zv_parse_param_value(const char *text, U32 *value) {
  // The null test is needed because IsAllDigitsStr accepts null.
  if (text == nullptr || !IsAllDigitsStr(text)) return FALSE;
  uint64_t v = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    v = v * 10u + static_cast<unsigned>(*p - '0');
    // Tested after each digit, so the 64-bit sum cannot overflow however long the text is.
    // 4294967295 passes and 4294967296 is refused, with the output left untouched.
    if (v > 0xFFFFFFFFull) return FALSE;  // refused rather than wrapped
  }
  *value = static_cast<U32>(v);
  return TRUE;
}

int send_ethtool_ioctl(ADAPTER_INFO *pAdapter, struct ifreq *pIfr) {
  char path[256];
  // The path is used only in the trace line below; the device is opened by name.
  zv_device_path(path, nameOf(pAdapter));
  int fd = zv_device_open(nameOf(pAdapter));
  if (fd < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "send_ethtool_ioctl: open %s failed, errno = %d\n", path, errno);
    return -1;
  }
  U32 cmd = 0;
  // An ethtool record begins with its 32-bit command. Copying it out avoids assumptions about the
  // alignment of the data pointer.
  memcpy(&cmd, pIfr->ifr_data, sizeof cmd);
  // Done for every command not known as a read, and before the ioctl, so it also happens when the
  // request then fails.
  if (!zv_ethtool_reads(cmd)) zv_pass_adapter_changed();
  int rc = zvos_ioctl(fd, kSiocEthtool, pIfr);
  if (rc < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "send_ethtool_ioctl: %s ethtool command %u failed, errno = %d\n", nameOf(pAdapter), cmd,
           errno);
  }
  // Comes after the trace line, because releasing the device could change errno.
  zv_device_done(fd);
  return rc;
}

// The record must start with its command. The driver's answer comes back in that same record,
// because the request carries only a pointer to it.
int zv_ethtool_request(ADAPTER_INFO *pAdapter, void *record) {
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  zv_copy_text(ifr.ifr_name, sizeof ifr.ifr_name, nameOf(pAdapter));
  ifr.ifr_data = static_cast<char *>(record);
  return send_ethtool_ioctl(pAdapter, &ifr);
}

// The record is cleared first, so fields that the driver does not fill read as 0. The other
// Ethtool readers here do the same.
int EthtoolGetSettingsInfo(ADAPTER_INFO *pAdapter, struct ethtool_cmd *pEcmd) {
  memset(pEcmd, 0, sizeof *pEcmd);
  pEcmd->cmd = ETHTOOL_GSET;
  return zv_ethtool_request(pAdapter, pEcmd);
}

int EthtoolGetWolInfo(ADAPTER_INFO *pAdapter, struct ethtool_wolinfo *pEwol) {
  memset(pEwol, 0, sizeof *pEwol);
  pEwol->cmd = ETHTOOL_GWOL;
  return zv_ethtool_request(pAdapter, pEwol);
}

int NicSupportedWolMagic(ADAPTER_INFO *pAdapter, U32 *pSupportedWolMagic) {
  *pSupportedWolMagic = 0;
  if (nativeB3(pAdapter)) {
    U32 enabled = 0;
    if (zv_native_get_wol_magic(nameOf(pAdapter), &enabled) != 0) return -1;
    *pSupportedWolMagic = enabled;
    return 0;
  }
  struct ethtool_wolinfo w;
  int rc = EthtoolGetWolInfo(pAdapter, &w);
  if (rc < 0) return rc;
  *pSupportedWolMagic = (w.supported & WAKE_MAGIC) ? 1u : 0u;
  return rc;
}

int EthtoolGetIntCoalesceInfo(ADAPTER_INFO *pAdapter, struct ethtool_coalesce *pEcoalesce) {
  memset(pEcoalesce, 0, sizeof *pEcoalesce);
  pEcoalesce->cmd = ETHTOOL_GCOALESCE;
  return zv_ethtool_request(pAdapter, pEcoalesce);
}

int EthtoolGetFlowControlInfo(ADAPTER_INFO *pAdapter, struct ethtool_pauseparam *pEpause) {
  memset(pEpause, 0, sizeof *pEpause);
  pEpause->cmd = ETHTOOL_GPAUSEPARAM;
  return zv_ethtool_request(pAdapter, pEpause);
}

int EthtoolGetRingBufferInfo(ADAPTER_INFO *pAdapter, struct ethtool_ringparam *pEring) {
  memset(pEring, 0, sizeof *pEring);
  // The native answer is copied into the ethtool layout, so readRing and its callers need not know
  // which interface replied.
  if (nativeB3(pAdapter)) {
    ring_param r;
    memset(&r, 0, sizeof r);
    if (zv_native_get_ring_buffers(nameOf(pAdapter), &r) != 0) return -1;
    pEring->rx_max_pending = r.rxMaxPending, pEring->rx_mini_max_pending = r.rxMiniMaxPending;
    pEring->rx_jumbo_max_pending = r.rxJumboMaxPending, pEring->tx_max_pending = r.txMaxPending;
    pEring->rx_pending = r.rxPending, pEring->rx_mini_pending = r.rxMiniPending;
    pEring->rx_jumbo_pending = r.rxJumboPending, pEring->tx_pending = r.txPending;
    return 0;
  }
  pEring->cmd = ETHTOOL_GRINGPARAM;
  return zv_ethtool_request(pAdapter, pEring);
}

// Expects a record filled by EthtoolGetRingBufferInfo, with only the wanted size changed; the
// command is replaced here.
int EthtoolSetRingBufferInfo(ADAPTER_INFO *pAdapter, struct ethtool_ringparam *pEring) {
  pEring->cmd = ETHTOOL_SRINGPARAM;
  return zv_ethtool_request(pAdapter, pEring);
}

int EthtoolGetChecksumOffloadInfo(ADAPTER_INFO *pAdapter, U32 *pRxChksum, U32 *pTxChksum) {
  int rc = ethtoolValue(pAdapter, ETHTOOL_GRXCSUM, pRxChksum);
  // When the first read fails, the transmit output is not written, so callers must not use either
  // value after a negative result.
  if (rc < 0) return rc;
  return ethtoolValue(pAdapter, ETHTOOL_GTXCSUM, pTxChksum);
}

int EthtoolGetScatterGatherInfo(ADAPTER_INFO *pAdapter, U32 *pScatterGather) {
  return ethtoolValue(pAdapter, ETHTOOL_GSG, pScatterGather);
}

int EthtoolGetTcpSegOffloadInfo(ADAPTER_INFO *pAdapter, U32 *pTcpSegOffload) {
  if (nativeB3(pAdapter)) {
    offload_param o;
    memset(&o, 0, sizeof o);
    if (zv_native_get_offload_params(nameOf(pAdapter), &o) != 0) return -1;
    *pTcpSegOffload = o.tso;
    return 0;
  }
  return ethtoolValue(pAdapter, ETHTOOL_GTSO, pTcpSegOffload);
}

// Writes full duplex codes only, or 6 for a speed that is not listed. The buffer needs at least 3
// bytes, for "12" and its terminator.
int fix_npar_speed(ADAPTER_INFO *pAdapter, char *curValBuf) {
  int code;
  switch (pAdapter->phy_link_speed_mbps) {
    case 10: code = 1; break;
    case 100: code = 3; break;
    case 1000: code = 5; break;
    case 10000: code = 12; break;
    default:
      LogMsg(ZVMAPI_LOG_DEBUG, "fix_npar_speed: unlisted physical speed %u of %s\n", pAdapter->phy_link_speed_mbps,
             nameOf(pAdapter));
      code = 6;
  }
  sprintf(curValBuf, "%d", code);
  return 0;
}

int GetCurrentVal(ADAPTER_INFO *pAdapter, const char *pParamKey, char *pCurVal, U32 *pCurValLen) {
  // Done before the other pointers are checked, so that even a rejected call leaves an empty text.
  if (pCurVal != nullptr) pCurVal[0] = '\0';
  if (pAdapter == nullptr || pParamKey == nullptr || pCurValLen == nullptr) return -1;
  for (const ReaderRow &r : kReaders)
    if (strcmp(pParamKey, r.key) == 0) {
      // A set by another process between our device read and our record would be undone.
      FileScope scope(pAdapter);
      return r.fn(pAdapter, pCurVal, pCurValLen);
    }
  LogMsg(ZVMAPI_LOG_DEBUG, "GetCurrentVal: no reader for %s\n", pParamKey);
  return -1;
}

namespace {
// Whether the device runs `value` for the key now.
bool runsValue(ADAPTER_INFO *a, const char *key, U32 value) {
  char current[ZV_ADVPARAM_VALUE_LEN] = {0};
  U32 len = sizeof current;
  U32 now = 0;
  // Compares numbers and not texts, so leading zeros make no difference. A failed read counts as
  // not running the value.
  return GetCurrentVal(a, key, current, &len) >= 0 && zv_parse_param_value(current, &now) && now == value;
}
}  // namespace

int SetCurrentVal(ADAPTER_INFO *pAdapter, const char *pParamKey, const char *pNewVal) {
  if (pAdapter == nullptr || pParamKey == nullptr) return -1;
  for (const WriterRow &w : kWriters) {
    if (strcmp(pParamKey, w.key) != 0) continue;
    // The native 864xx rings and segmentation offload are refused before the value.
    if (nativeB3(pAdapter) && (w.fn == setRingRx || w.fn == setRingTx || w.fn == setTcpSegOffload))
      return kNotAvailable;
    U32 v = 0;
    // Refused before the lock is taken, so a malformed value touches neither file nor device.
    if (!zv_parse_param_value(pNewVal, &v)) return kRefused;
    // The record, the device request and the mark of one set, and those of another
    // process, do not interleave.
    FileScope scope(pAdapter);
    char was[ZV_ADVPARAM_VALUE_LEN] = {0};
    // The earlier pending value is fetched before the writer runs, because the decision below
    // compares it with the new one.
    const int marked = ReadAdvKeyPending(pAdapter, pParamKey, was);
    int rc = w.fn(pAdapter, v, pNewVal);
    // Recorded but not in force: the value waits for the restart, and a read keeps it;
    // unless another value was pending and this is the one the device runs (set back):
    // then nothing changes at the restart.
    U32 pendingValue = 0;
    const bool another = marked == 0 && !(zv_parse_param_value(was, &pendingValue) && pendingValue == v);
    // Example: 9000 is pending for JumboPacket, the device runs 1500 and the caller sets 1500.
    // setMtu reports a restart, but the device already has the value, so the result becomes 0 and
    // the mark is cleared. The device is asked last, only when the other conditions hold.
    if (rc == kNotInForce && another && runsValue(pAdapter, pParamKey, v)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "SetCurrentVal: %s=%s of %s runs, %s no longer pending\n", pParamKey, pNewVal,
             nameOf(pAdapter), was);
      rc = 0;
    }
    // Other results, such as a refusal or -1, leave an existing pending mark as it was.
    if (rc == kNotInForce)
      SetAdvKeyPending(pAdapter, pParamKey, pNewVal);
    else if (rc == 0)
      ClearAdvKeyPending(pAdapter, pParamKey);
    return rc;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "SetCurrentVal: no writer for %s\n", pParamKey);
  return -1;
}

namespace {
// Counts the values found different and handed to SetCurrentVal, whatever came of them. It is not
// reset between runs.
unsigned g_restored = 0;
}

unsigned zv_restored_adv_params(void) { return g_restored; }

int zv_restore_adv_params(ADAPTER_INFO *head) {
  // Without the library's folder no function has a folder in it: one look, not one a function.
  DIR *lib = head ? zvos_opendir(ZV_PERSIST_LIB_DIR) : nullptr;
  const bool anyFolder = lib != nullptr;
  if (lib) closedir(lib);
  for (ADAPTER_INFO *a = head; a != nullptr; a = a->next) {
    char dir[128];
    if (anyFolder) snprintf(dir, sizeof dir, "%s/%s", ZV_PERSIST_LIB_DIR, a->adapter.permanent_mac_addr);
    // The order matters: without the library folder the path was not built, and FindDir must not
    // see it.
    if (!anyFolder || !FindDir(dir)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Device %s does not have persist files", nameOf(a));
      continue;
    }
    const U32 nic = a->adapter.nic_type;
    // Restoring is limited to supported 7412 and 86531 adapters, even if others have records.
    if (!IsNicSupported(a) || (nic != ZV_NIC_7412 && nic != ZV_NIC_86531)) continue;
    // A value another process records meanwhile is neither read stale nor set over.
    FileScope scope(a);
    for (const char *key : B3AdvParamKeyList) {
      char saved[ZV_ADVPARAM_VALUE_LEN] = {0};
      // Must come before GetCurrentVal, whose readers may record the device's own value over the
      // saved one. With 511 saved and 255 running, the read can store 255; SetCurrentVal then
      // records 511 again.
      int rc = ReadAdvKeyInPersistentFile(a, key, saved);
      // A key without a readable record leaves the device setting alone.
      if (rc != 0) {
        LogMsg(ZVMAPI_LOG_DEBUG, "RestoreAdvNicParameters: %s of %s not recorded (%d)\n", key, nameOf(a), rc);
        continue;
      }
      char current[ZV_ADVPARAM_VALUE_LEN] = {0};
      U32 len = sizeof current;
      GetCurrentVal(a, key, current, &len);
      U32 want = static_cast<U32>(strtoul(saved, nullptr, 10));
      U32 now = static_cast<U32>(strtoul(current, nullptr, 10));
      // An equal value is skipped, so an adapter that already matches gets no write request.
      if (want == now) continue;
      LogMsg(ZVMAPI_LOG_DEBUG, "Setting [%s] ValuetoBeSet %d", key, static_cast<int>(want));
      ++g_restored;
      // The result is not checked: a key that fails does not stop the remaining keys or adapters.
      SetCurrentVal(a, key, saved);
    }
  }
  return 0;
}

int RestoreAdvNicParameters(void) { return zv_restore_adv_params(xmapi.phy_list_head); }

int EthtoolSetSpeedWithBW(ADAPTER_INFO *pAdapter, U16 maxBW) {
  struct ethtool_cmd e;
  int rc = EthtoolGetSettingsInfo(pAdapter, &e);
  if (rc < 0) return rc;
  // Takes maxBW as a percentage of the speed just read: 25 of 10000 gives 2500. The widening to 32
  // bits keeps the product from overflowing before the division.
  e.speed = static_cast<U16>(static_cast<U32>(maxBW) * e.speed / 100u);
  e.cmd = ETHTOOL_SSET;
  return zv_ethtool_request(pAdapter, &e);
}

int EthtoolGetLinkStatus(ADAPTER_INFO *pAdapter, U32 *pLinkStatus) {
  U32 link = 0;
  // The link output is set even when the request fails, and then reads as down; the result code
  // tells the two apart.
  int rc = ethtoolValue(pAdapter, ETHTOOL_GLINK, &link);
  *pLinkStatus = (rc >= 0 && link != 0) ? 1u : 0u;
  return rc;
}

ZV_STATUS zv_chk_drvr_for_nvm_cfg(ADAPTER_INFO *pAdapter, U32 *support) {
  // A support of 1 marks a driver older than 3.50, the one that needs the stored image: 3.49 gives
  // 1, while 3.50 and 4.0 give 0.
  if (pAdapter == nullptr || support == nullptr) return ZVMAPI_INVALID_PARAMETER;
  *support = (pAdapter->drv_major < 3 || (pAdapter->drv_major == 3 && pAdapter->drv_minor < 50)) ? 1u : 0u;
  return ZVMAPI_OK;
}

ZV_STATUS zv_chk_drvr_for_nvm_default_restore(ADAPTER_INFO *pAdapter, U32 *support) {
  if (pAdapter == nullptr || support == nullptr) return ZVMAPI_INVALID_PARAMETER;
  // The driver must be strictly newer than 3.50.10: build 10 gives 0, while 3.50.11 and 3.51.0
  // give 1.
  const U32 ma = pAdapter->drv_major, mi = pAdapter->drv_minor, b = pAdapter->drv_build;
  *support = (ma > 3 || (ma == 3 && mi > 50) || (ma == 3 && mi == 50 && b > 10)) ? 1u : 0u;
  return ZVMAPI_OK;
}

}  // extern "C"
