// The bridge object between the management library and the upgrade library: it publishes
// the selected function's context in ::toe / ::sys, serves the NVRAM, register and Tcl
// callbacks of the request's NVM_INTERFACE, and decides whether a function may be upgraded.
// The selected function is the one in g_AdapterInfoEx / g_OrbnAdapterInfoEx.
#ifndef VRN2_HELPER_H
#define VRN2_HELPER_H

#include <tcl.h>

#include "NvmInterface.h"
#include "OrbnTypes.h"
#include "zv_inventory.h"

// 1 once the bridge has initialised the Tcl library; the host's end finalises it then.
extern unsigned char g_TclInitialized;

class Vrn2Helper {
 public:
  Vrn2Helper();
  virtual ~Vrn2Helper();

  // ::toe and ::sys of the record's interpreter: 0; 16 for a family the bridge does not
  // serve or an unknown media type; the status of a failed VAUX register read.
  U32 SetSelectedNIC(NVM_INTERFACE record, U32 device);
  U32 Set7419EnvVars(Tcl_Interp *interp, U32 port_id);
  U32 Set86531EnvVars(Tcl_Interp *interp, U32 port_id);
  U32 Set867XXEnvVars(Tcl_Interp *interp, U32 port_id);
  // NVRAM size rounded down to 4 KB, with bit 0 set for buffered flash.
  U32 GetNvmSize(U32 device);
  static U32 GetChipNumber(U32 pci_device_id);
  void GetAsicRev(U32 device, char out[3]);
  U32 GetActiveMfwBundle(U32 *bundle, U32 *running_version);

  // Services behind the NVM_INTERFACE callbacks: 0, or an upgrade result code.
  int env_get_int(Tcl_Interp *interp, char *key, U32 *out);
  void toe_flush();
  int tm_exec_cmd(Tcl_Interp *interp, U8 *text, U8 flag);
  int td_read_nv_mem32(U32 device, U32 offset, U32 *value, bool swap);
  int td_write_nv_mem32(U32 device, U32 offset, U32 value, bool swap);
  int td_read_nv_mem_blk(U32 device, U32 offset, U32 byte_count, U32 *buffer, bool swap);
  int td_write_nv_mem_blk(U32 device, U32 offset, U32 byte_count, U32 *buffer, bool swap);
  int td_read_reg32(U32 device, U32 reg, U32 *value);
  int td_write_reg32(U32 device, U32 reg, U32 value);

  // NVRAM through the library: offset in bytes, length in 32-bit words; library statuses.
  // Small reads of the first KB are served from a cache that every write drops.
  static U32 ZVmapiReadFirmwareWrapper(U32 handle, U32 offset, U32 *buffer, U32 words, const char *key);
  static U32 ZVmapiWriteFirmwareWrapper(U32 handle, U32 offset, U32 *buffer, U32 words, const char *key);

  bool CanUpgradeFW(ZV_ADAPTER_INFO_EX *adapter);
  bool IsDeviceInD0State(ZV_ADAPTER_INFO_EX *adapter);
  bool IsDeviceInLockDownMode(ZV_ADAPTER_INFO_EX *adapter);
  bool CanIbAddedForThisDevice();
  bool ZVmapiVersionCheck();
  // The upgrade result code of a library status, recorded as the request's result; a
  // status without a row gives def (0: nothing recorded).
  static U32 zvmapi_to_fwupg_error_code_map(int status, int def);
  static U32 SwapByteU32(U32 value);
  // Standard output, and the same text (at most 511 characters) to the debug log.
  void Output(U32 level, const char *format, ...) __attribute__((format(printf, 3, 4)));
  void DebugPrint(const char *format, ...);

  // A request's start: the read cache and the put-file marker belong to one request.
  static void BeginRequest();
  // After NVRAM changed by other means than the write wrapper (configuration blocks, a
  // restart of the function) the cached first kilobyte is stale.
  static void DropReadCache();

  // The firmware inventory of the selected function, or of a multi-boot image file, as a
  // new XML file: 0, 63 (no image file) or 159 (the file cannot be made).
  U32 ExportToXml(const char *title, const char *file);
  U32 ExportToXml(const char *title, const char *file, const char *image);
  // The put-file marker ("-wbi", "-mfw") the upgrade paths set before they write.
  static void SetPutFileMarker(const char *marker);

  U32 mSelectedDevice;
  char mImageFile[512];
  bool mLibVersionOk;

  static U32 mhHandle;
  static bool mbReadBytesInBuffer;
  static U32 muBuf[256];
  static char msCmdStr[512];
  static U32 mdwFlags;
};

extern Vrn2Helper g_Vrn2Helper;
extern Vrn2Helper *gpToolHlp;

// The 86531 option display asks this; always 0.
U32 GetVFVC();

#endif
