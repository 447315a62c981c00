/*
 * Connects the upgrade library's callbacks to the ZVmapi calls for the function held in
 * g_AdapterInfoEx. SetSelectedNIC first describes that function in the Tcl array ::toe, after
 * which commands read and write NVRAM and registers through the td_ methods. These check that the
 * device is reachable, convert byte order, go through the firmware wrappers and translate ZVmapi
 * statuses into request codes. The wrappers share a static read cache and a put-file marker, which
 * BeginRequest clears so that nothing carries over from one request to the next. Write results set
 * the flags by which the `q` command decides on a restart.
 */
#include "Vrn2Helper.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "FwUpgErrCodes.h"
#include "FwUpgLx2.h"
#include "OrbnDebug.h"
#include "OrbnUtils.h"
#include "ToeContext.h"
#include "UpgLx2Wrapper.h"
#include "zv_ids.h"
#include "zv_config_fronts.h"
#include "zv_control.h"
#include "zv_lifecycle.h"
#include "zv_nvram_fronts.h"
#include "zvmapi_keys.h"

unsigned char g_TclInitialized = 0;

// Load order: the bridge object first, then the library interface.
Vrn2Helper g_Vrn2Helper;
Vrn2Helper *gpToolHlp = &g_Vrn2Helper;
IFwUpgLx2 *gpIFwUpgLx2 = get_FwUpgLx2();

// Handle the cached block was read through; 0xFFFFFFFF stands for none.
U32 Vrn2Helper::mhHandle = 0xFFFFFFFFu;
bool Vrn2Helper::mbReadBytesInBuffer = false;
// The first 256 words (1024 bytes) of NVRAM, valid while mbReadBytesInBuffer is set and mhHandle
// matches.
U32 Vrn2Helper::muBuf[256];
// Put-file marker, searched for "-wbi" and "-mfw" by the write wrapper. It is consumed when a
// put-file opens, so it has to be set again before each new image.
char Vrn2Helper::msCmdStr[512];
U32 Vrn2Helper::mdwFlags = 0;

namespace {

// The library's NVRAM access token, passed back unchanged; never traced or written.
const char *const kAccessKey = ZVMAPI_NVRAM_ACCESS_KEY;

// The adapter families handled here, as found in nic_type. SetSelectedNIC and IsDeviceInD0State
// turn down other values.
const U32 kNicType7412 = 4, kNicType86531 = 5, kNicType867xx = 6;
const U32 kChip7419 = 0x7419;
const U32 kKitePFlag = 0x40;
// First word of a buffer that makes the write wrapper open a put-file on the 867xx family when no
// marker applies.
const U32 kImageHeaderMagic = 0x669955AAu;
// Chip (MAC) register and PCI configuration kinds of the NIC-memory fronts.
const U32 kRegKind = 3, kPciCfgKind = 5;
// A capability list that loops ends after this many hops.
const int kMaxCapabilityHops = 48;

U32 handle() { return g_AdapterInfoEx.adap_info.handle; }
U32 nicType() { return g_AdapterInfoEx.adap_info.nic_type; }
// The chip number, in bits 12-27 of the function's chip word.
U32 chipNumber() { return (g_AdapterInfoEx.chip_rev_id >> 12) & 0xFFFFu; }

U32 readNicMem(U32 h, U32 kind, U32 offset, U32 *value) { return ZVmapiReadNicMem(h, kind, offset, value, kAccessKey); }

void setDecimal(Tcl_Interp *interp, const char *key, U32 value) {
  char text[16];
  snprintf(text, sizeof text, "%u", value);
  toe_set_text(interp, key, text);
}

void setPort0(Tcl_Interp *interp, U32 port_id) {
  // SetSelectedNIC has already set PORT0 to "1", so port ids other than 1 keep that value.
  if (port_id == 1) toe_set_text(interp, "PORT0", "0");
}

// major.minor.build of a dotted text; missing parts 0.
void parseVersion(const void *text, unsigned v[3]) {
  v[0] = v[1] = v[2] = 0;
  sscanf(static_cast<const char *>(text), "%u.%u.%u", &v[0], &v[1], &v[2]);
}

bool versionBelow(const unsigned v[3], const unsigned min[3]) {
  // The first part that differs decides: 1.5.0 is not below 1.4.41, since 5 is greater than 4 and
  // the last part is no longer looked at. Equal versions are not below.
  for (int i = 0; i < 3; ++i)
    if (v[i] != min[i]) return v[i] < min[i];
  return false;
}

// Model numbers of the older 1G chips by PCI device ID.
struct ChipRow {
  U32 deviceId, model;
};
// The models are decimal numbers, so 7419 here is not equal to the 0x7419 that chipNumber()
// yields.
const ChipRow kChipNumbers[40] = {
    {0x1640, 7410}, {0x1641, 7410}, {0x1642, 7412}, {0x1643, 7412}, {0x1644, 7412}, {0x1645, 7412},
    {0x1646, 7412}, {0x1647, 7423}, {0x1648, 7416}, {0x1649, 7423}, {0x164A, 7419}, {0x164B, 7423},
    {0x164C, 7425}, {0x164D, 7425}, {0x1690, 86390}, {0x1691, 86390}, {0x1670, 5781}, {0x1671, 5781},
    {0x1672, 5782}, {0x1673, 5782}, {0x1674, 5784}, {0x1675, 5784}, {0x1676, 5785}, {0x1677, 5785},
    {0x1678, 5786}, {0x1679, 5786}, {0x167A, 5787}, {0x167B, 5787}, {0x167C, 5788}, {0x167D, 5788},
    {0x167E, 5789}, {0x167F, 5789}, {0x1680, 5780}, {0x1681, 5780}, {0x1682, 5790}, {0x1683, 5790},
    {0x1684, 5791}, {0x1685, 5791}, {0x1686, 5793}, {0x1687, 5793},
};

// OEM boards of the older 1G and 10G chips that may carry the iSCSI boot image.
struct IbRow {
  U32 vid, did, svid, sdid;
};
#define IB_ROW(did, svid, sdid) {ZV_VID_CHIP_VENDOR, did, svid, sdid}
// The array size has to match the number of rows: a spare row would be all zero and match a
// function whose four IDs read as 0.
const IbRow kIscsiBootAdapters[35] = {
    IB_ROW(0x1646, ZV_VID_KESSA, 0x6001),   IB_ROW(0x1647, ZV_VID_KESSA, 0x6002),
    IB_ROW(0x1648, ZV_VID_KESSA, 0x6003),   IB_ROW(0x1649, ZV_VID_KESSA, 0x6004),
    IB_ROW(0x164A, ZV_VID_KESSA, 0x6005),   IB_ROW(0x164B, ZV_VID_KESSA, 0x6006),
    IB_ROW(0x1646, ZV_VID_MORRIN, 0x6011),  IB_ROW(0x1647, ZV_VID_MORRIN, 0x6012),
    IB_ROW(0x1648, ZV_VID_MORRIN, 0x6013),  IB_ROW(0x1649, ZV_VID_MORRIN, 0x6014),
    IB_ROW(0x164A, ZV_VID_MORRIN, 0x6015),  IB_ROW(0x164B, ZV_VID_MORRIN, 0x6016),
    IB_ROW(0x1646, ZV_VID_TAVORN, 0x6021),  IB_ROW(0x1648, ZV_VID_TAVORN, 0x6022),
    IB_ROW(0x164A, ZV_VID_TAVORN, 0x6023),  IB_ROW(0x1646, ZV_VID_BRENNIC, 0x6031),
    IB_ROW(0x1648, ZV_VID_BRENNIC, 0x6032), IB_ROW(0x164A, ZV_VID_BRENNIC, 0x6033),
    IB_ROW(0x168A, ZV_VID_KESSA, 0x6101),   IB_ROW(0x168D, ZV_VID_KESSA, 0x6102),
    IB_ROW(0x168E, ZV_VID_KESSA, 0x6103),   IB_ROW(0x16A1, ZV_VID_KESSA, 0x6104),
    IB_ROW(0x16A2, ZV_VID_KESSA, 0x6105),   IB_ROW(0x168A, ZV_VID_MORRIN, 0x6111),
    IB_ROW(0x168D, ZV_VID_MORRIN, 0x6112),  IB_ROW(0x168E, ZV_VID_MORRIN, 0x6113),
    IB_ROW(0x16A1, ZV_VID_MORRIN, 0x6114),  IB_ROW(0x16A2, ZV_VID_MORRIN, 0x6115),
    IB_ROW(0x168E, ZV_VID_TAVORN, 0x6121),  IB_ROW(0x16A1, ZV_VID_TAVORN, 0x6122),
    IB_ROW(0x168E, ZV_VID_BRENNIC, 0x6131), IB_ROW(0x16A1, ZV_VID_BRENNIC, 0x6132),
    IB_ROW(0x168E, ZV_VID_SUNDRAL, 0x6141), IB_ROW(0x16A1, ZV_VID_SUNDRAL, 0x6142),
    IB_ROW(0x16A2, ZV_VID_SUNDRAL, 0x6143),
};
#undef IB_ROW

struct StatusRow {
  int status;
  U32 code;
};
// Pairs a ZVmapi status with the request code for it: status 36 becomes 16, while a status without
// a row, such as 3, takes the caller's default. Keep each status unique, because the search runs
// to the end and the last match would win.
const StatusRow kStatusCodes[] = {
    {1, 34},    {2, 148},   {5, 2},     {8, 161},   {15, 149},  {20, 41},   {21, 158},  {28, 99},
    {36, 16},   {55, 157},  {58, 29},   {59, 150},  {63, 8},    {79, 154},  {80, 151},  {91, 153},
    {93, 152},  {97, 49},   {98, 156},  {106, 159}, {131, 40},  {200, 60},  {229, 98},  {230, 160},
    {235, 155}, {239, 25},  {240, 26},  {241, 27},  {250, 30},  {253, 163}, {255, 162}, {257, 166},
};

void dropReadCache() {
  Vrn2Helper::mbReadBytesInBuffer = false;
  Vrn2Helper::mhHandle = 0xFFFFFFFFu;
  memset(Vrn2Helper::muBuf, 0, sizeof Vrn2Helper::muBuf);
}

}  // namespace

U32 GetVFVC() { return 0; }

Vrn2Helper::Vrn2Helper() : mSelectedDevice(0), mImageFile{}, mLibVersionOk(false) {
  // Runs while globals are constructed, as g_Vrn2Helper is one. A version that is too old is noted
  // and printed but does not stop loading.
  mLibVersionOk = ZVmapiVersionCheck();
}

Vrn2Helper::~Vrn2Helper() = default;

void Vrn2Helper::DropReadCache() { dropReadCache(); }

void Vrn2Helper::BeginRequest() {
  // A marker left over from an earlier request would open a put-file on the first write of this
  // one.
  dropReadCache();
  msCmdStr[0] = '\0';
}

void Vrn2Helper::SetPutFileMarker(const char *marker) {
  // Null clears the marker, and text over 511 characters is cut.
  snprintf(msCmdStr, sizeof msCmdStr, "%s", marker ? marker : "");
}

// ---- context ----

U32 Vrn2Helper::GetNvmSize(U32) {
  // Returns two things in one word: the size in bits 12 and up, and in bit 0 whether the NVRAM is
  // buffered. With nvram_size 0x200000 and a matching register the result is 0x200001, which
  // SetSelectedNIC splits into NVM_SIZE 0x200000 and NVM_TYPE BUFFERED.
  if (nicType() == kNicType7412 || nicType() == kNicType86531) {
    U32 v = 0;
    // Matches when bits 0, 1 and 25 are set and bit 24 is clear. The mark is stored in the global
    // record, so it lasts beyond this call; a failed read leaves the record as it was.
    if (readNicMem(handle(), kRegKind, 0x6414, &v) == 0 && (v & 0x3000003u) == 0x2000003u)
      g_OrbnAdapterInfoEx.nvram_size |= 1u;
  }
  return g_OrbnAdapterInfoEx.nvram_size & ~0xFFEu;
}

U32 Vrn2Helper::GetChipNumber(U32 pci_device_id) {
  // Device IDs without a row are returned unchanged, so BOARD then shows the PCI device ID itself.
  for (const ChipRow &r : kChipNumbers)
    if (r.deviceId == pci_device_id) return r.model;
  return pci_device_id;
}

void Vrn2Helper::GetAsicRev(U32, char out[3]) {
  const U32 rev = (g_AdapterInfoEx.chip_rev_id >> 8) & 0xFu;
  out[0] = (char)('A' + rev);
  if (nicType() == kNicType7412 && rev == 15) out[0] = 'F';
  if (nicType() == kNicType7412 && rev == 14) out[0] = 'I';
  out[1] = (char)('0' + (g_AdapterInfoEx.chip_rev_id & 0xFFu));
  out[2] = '\0';
}

U32 Vrn2Helper::GetActiveMfwBundle(U32 *bundle, U32 *running_version) {
  ZV_FW_INFO_867XX_EX info;
  memset(&info, 0, sizeof info);
  info.version = 3;
  U32 st = ZVmapiGet867XXFwInfoEx(handle(), &info);
  if (st != 0) return st;
  // Guarantees a terminator before sscanf reads the text.
  info.mfw_ver[sizeof info.mfw_ver - 1] = 0;
  int v[4] = {0, 0, 0, 0};
  sscanf(reinterpret_cast<const char *>(info.mfw_ver), "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]);
  if (running_version)
    *running_version = ((U32)v[0] << 24) | (((U32)v[1] & 0xFF) << 16) | (((U32)v[2] & 0xFF) << 8) | ((U32)v[3] & 0xFF);
  if (bundle) *bundle = info.active_bundle;
  return 0;
}

namespace {
// The keys every family's own set starts with; the 10G and 867xx families add their media
// and port count.
void familyKeys(Tcl_Interp *interp, U32 port_id, bool serdesPorts) {
  // Overrides the NVM_TYPE that SetSelectedNIC derived from the size word, so this has to run
  // after it.
  toe_set_text(interp, "NVM_TYPE", "NONBUFFERED");
  setPort0(interp, port_id);
  if (!serdesPorts) return;
  toe_set_text(interp, "PHY_TYPE", "SERDES");
  setDecimal(interp, "PORT_CNT", g_OrbnAdapterInfoEx.uMaxPhyPorts);
}

void familyType(Tcl_Interp *interp) {
  toe_set_int(interp, "NIC_TYPE", nicType());
  toe_set_int(interp, "CHIP_TYPE", g_AdapterInfoEx.flags);
}
}  // namespace

U32 Vrn2Helper::Set7419EnvVars(Tcl_Interp *interp, U32 port_id) {
  // Passes false because PHY_TYPE of this chip is worked out from its registers in SetSelectedNIC.
  familyKeys(interp, port_id, false);
  return 0;
}

U32 Vrn2Helper::Set86531EnvVars(Tcl_Interp *interp, U32 port_id) {
  familyKeys(interp, port_id, true);
  familyType(interp);
  return 0;
}

U32 Vrn2Helper::Set867XXEnvVars(Tcl_Interp *interp, U32 port_id) {
  familyKeys(interp, port_id, true);
  U32 bundle = 0, running = 0;
  if (GetActiveMfwBundle(&bundle, &running) == 0) {
    toe_set_int(interp, "ACTIVE_BUNDLE", bundle);
    toe_set_int(interp, "RUNNING_MFW_VER", running);
  } else {
    // Unknown, and never an earlier selection's: the upgrade refuses rather than guess.
    Tcl_UnsetVar2(interp, "::toe", "ACTIVE_BUNDLE", TCL_GLOBAL_ONLY);
    Tcl_UnsetVar2(interp, "::toe", "RUNNING_MFW_VER", TCL_GLOBAL_ONLY);
  }
  familyType(interp);
  char name[520] = "";
  // A failed query leaves SERVICE_NAME as empty text rather than making the selection fail.
  if (ZVmapiGetServiceName(handle(), name, sizeof name) != 0) name[0] = '\0';
  name[sizeof name - 1] = '\0';
  toe_set_text(interp, "SERVICE_NAME", name);
  return 0;
}

// Writes the keys common to all families first, then lets the family branch override or extend
// them, and sets the chip revision last. An early error return therefore leaves the common keys in
// place but not CHIP_REV and CHIP_BUILD.
U32 Vrn2Helper::SetSelectedNIC(NVM_INTERFACE record, U32) {
  Tcl_Interp *interp = record.m_tcl_interp;
  const ZV_ADAPTER_INFO_EX &a = g_AdapterInfoEx;
  const U32 size = GetNvmSize(mSelectedDevice);
  toe_set_int(interp, "DEV", 0);
  // Drops the low 12 bits, including the buffered mark in bit 0 that is tested separately for
  // NVM_TYPE.
  toe_set_int(interp, "NVM_SIZE", size & ~0xFFFu);
  setDecimal(interp, "FUNC_NUM", a.function_no);
  setDecimal(interp, "PCI_DEV_NUM", a.device_no);
  setDecimal(interp, "BUS", a.bus_no);
  setDecimal(interp, "DOMAIN_NUM", a.domain_no);
  setDecimal(interp, "ZVMAPI_HANDLE", a.adap_info.handle);
  toe_set_int(interp, "CHIP_NUM", a.chip_rev_id >> 12);
  toe_set_text(interp, "NVM_TYPE", (size & 1u) ? "BUFFERED" : "NONBUFFERED");
  toe_set_int(interp, "VID", a.vendor_id);
  toe_set_int(interp, "DID", a.device_id);
  toe_set_int(interp, "SVID", a.subsystem_vendor_id);
  toe_set_int(interp, "SSID", a.subsystem_id);
  toe_set_text(interp, "PORT0", "1");
  Tcl_SetVar2(interp, "::sys", "DISP_BYTE", "0", TCL_GLOBAL_ONLY);
  toe_set_int(interp, "BOARD", GetChipNumber(a.device_id));

  const U32 port_id = g_OrbnAdapterInfoEx.port_id;
  switch (nicType()) {
    case kNicType7412: {
      // The 7419 belongs to the 7412 family by nic_type and is told apart by its chip number.
      if (chipNumber() == kChip7419) Set7419EnvVars(interp, port_id);
      // Without a driver or D0 the registers cannot be read, so PHY_TYPE and VAUX_PRESET are
      // skipped while the selection still succeeds. The check gets a copy, so the request's record
      // is left alone.
      ZV_ADAPTER_INFO_EX copy = g_AdapterInfoEx;
      if (!a.adap_info.driver_loaded && !IsDeviceInD0State(&copy)) break;
      U32 id = 0, cfg = 0;
      td_read_reg32(mSelectedDevice, 0x808, &id);
      td_read_reg32(mSelectedDevice, 0x8EC, &cfg);
      const char *phy = nullptr;
      U32 media = 0;
      if ((id >> 16) == kChip7419) {
        // The low four bits decide where they can: 3 and 8 mean copper, 9 and 12 SerDes, and 0
        // refers to the strap field below. Other values stay unknown and are reported in the
        // error.
        const U32 m = cfg & 0xFu;
        if (m == 3 || m == 8) {
          phy = "COPPER";
        } else if (m == 9 || m == 12) {
          phy = "SERDES";
        } else if (m != 0) {
          media = m;
        } else {
          // Bit 25 selects bits 21 to 23 in place of bits 8 to 10. A cfg of 0x02A00000 gives 5,
          // which is SERDES on port 0 and COPPER on another port, as the two ports read the field
          // differently. The value 7 is unknown on both.
          const U32 f = (cfg & (1u << 25)) ? (cfg >> 21) & 7u : (cfg >> 8) & 7u;
          media = f;
          if (f != 7) {
            if (port_id == 0)
              phy = f >= 4 ? "SERDES" : "COPPER";
            else
              phy = (f == 1 || f == 2 || f == 4) ? "SERDES" : "COPPER";
          }
        }
      } else {
        phy = (id & 1u) ? "SERDES" : "COPPER";
      }
      if (!phy) {
        Output(1, "Unknown media_type = %u\n", media);
        return FWUPG_ERR_NIC_NOT_SUPPORTED;
      }
      toe_set_text(interp, "PHY_TYPE", phy);
      U32 vaux = 0;
      // The failure code is passed on, and a read failure among them makes ProcessCommand skip the
      // command.
      int st = td_read_reg32(mSelectedDevice, 0x40C, &vaux);
      if (st != 0) return (U32)st;
      toe_set_int(interp, "VAUX_PRESET", (vaux >> 30) & 1u);
      break;
    }
    case kNicType86531: {
      Set86531EnvVars(interp, port_id);
      NVM_INTERFACE r = record;
      r.m_current_dev_index = mSelectedDevice;
      U32 index = 0;
      // The result has three meanings: 0 is found, 0xFFFFFFFF is not in the directory, and
      // anything else is a failed read.
      const U32 lookup = gpIFwUpgLx2->nvm_find_dir_entry_86531(r, 0xA0000001u, &index);
      // A directory that could not be read says nothing of the VPD image.
      if (lookup != 0 && lookup != 0xFFFFFFFFu) return FWUPG_ERR_NVRAM_READ;
      toe_set_text(interp, "IS_VPD_IMAGE", lookup == 0 ? "1" : "0");
      break;
    }
    case kNicType867xx:
      Set867XXEnvVars(interp, port_id);
      toe_set_text(interp, "IS_VPD_IMAGE", "1");
      break;
    default:
      return FWUPG_ERR_NIC_NOT_SUPPORTED;
  }
  char rev[3];
  GetAsicRev(mSelectedDevice, rev);
  toe_set_text(interp, "CHIP_REV", rev);
  toe_set_text(interp, "CHIP_BUILD", rev[0] == 'F' ? "FPGA" : rev[0] == 'I' ? "IKOS" : "ASIC");
  return 0;
}

// ---- callback services ----

int Vrn2Helper::env_get_int(Tcl_Interp *interp, char *key, U32 *out) {
  Tcl_Obj *o = Tcl_GetVar2Ex(interp, "::toe", key, TCL_GLOBAL_ONLY);
  int v = 0;
  if (!o) {
    // The argument list of Tcl_AppendResult has to end with a null pointer; the cast matters
    // because a variadic call does not convert it.
    Tcl_AppendResult(interp, "$", "::toe", "(", key, ") not defined", (char *)nullptr);
    return TCL_ERROR;
  }
  // Passing no interpreter keeps Tcl's own message out of the result, leaving the one appended
  // below.
  if (Tcl_GetIntFromObj(nullptr, o, &v) != TCL_OK) {
    Tcl_AppendResult(interp, "$", "::toe", "(", key, ") is not a number", (char *)nullptr);
    return TCL_ERROR;
  }
  if (out) *out = (U32)v;
  return TCL_OK;
}

void Vrn2Helper::toe_flush() {}

int Vrn2Helper::tm_exec_cmd(Tcl_Interp *interp, U8 *text, U8) {
  // Clears the previous result so that the caller sees what this command leaves. The text is run
  // as a plain word list, so "$x" reaches the command literally.
  Tcl_ResetResult(interp);
  return EvalWordList(interp, reinterpret_cast<const char *>(text));
}

namespace {
// NVRAM and registers are reached only while the driver runs the function or it is in D0.
bool reachable() {
  // A loaded driver settles the question without reading the PCI configuration space.
  if (g_AdapterInfoEx.adap_info.driver_loaded) return true;
  ZV_ADAPTER_INFO_EX copy = g_AdapterInfoEx;
  return g_Vrn2Helper.IsDeviceInD0State(&copy);
}

int unreachableNvram() {
  // NVRAM access records the failure as the request's code; the register methods return the same
  // code without recording it.
  internal_error_handler(FWUPG_ERR_INTERFACE_DOWN);
  return FWUPG_ERR_INTERFACE_DOWN;
}

void swapWords(U32 *words, U32 count) {
  for (U32 i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
}

// Sets the flags `q` reads at the end. A later successful write does not clear the failure flag,
// so one failed write keeps the device from being restarted in this request.
int writeResult(U32 st) {
  if (st != 0) {
    g_bIsEEPROMUpdateFailed = true;
    return (int)Vrn2Helper::zvmapi_to_fwupg_error_code_map((int)st, FWUPG_ERR_NVRAM_UPDATE);
  }
  g_bIsEEPROMUpdate = true;
  return 0;
}
}  // namespace

int Vrn2Helper::td_read_nv_mem32(U32, U32 offset, U32 *value, bool swap) {
  if (!reachable()) return unreachableNvram();
  U32 st = ZVmapiReadFirmwareWrapper(handle(), offset, value, 1, kAccessKey);
  if (st != 0) return (int)zvmapi_to_fwupg_error_code_map((int)st, FWUPG_ERR_NVRAM_READ);
  // Reversal comes after a successful read and, in the write methods, before the data is sent, so
  // NVRAM keeps its own byte order either way.
  if (swap) *value = __builtin_bswap32(*value);
  return 0;
}

int Vrn2Helper::td_write_nv_mem32(U32, U32 offset, U32 value, bool swap) {
  if (!reachable()) return unreachableNvram();
  if (swap) value = __builtin_bswap32(value);
  return writeResult(ZVmapiWriteFirmwareWrapper(handle(), offset, &value, 1, kAccessKey));
}

int Vrn2Helper::td_read_nv_mem_blk(U32, U32 offset, U32 byte_count, U32 *buffer, bool swap) {
  if (!reachable()) return unreachableNvram();
  // Reads round down to whole words and writes round up: 10 bytes are read as 2 words but written
  // as 3. A write buffer must therefore be readable up to the next multiple of four, here 12
  // bytes.
  const U32 words = byte_count / 4;
  U32 st = ZVmapiReadFirmwareWrapper(handle(), offset, buffer, words, kAccessKey);
  if (st != 0) return (int)zvmapi_to_fwupg_error_code_map((int)st, FWUPG_ERR_NVRAM_READ);
  if (swap) swapWords(buffer, words);
  return 0;
}

int Vrn2Helper::td_write_nv_mem_blk(U32, U32 offset, U32 byte_count, U32 *buffer, bool swap) {
  if (!reachable()) return unreachableNvram();
  const U32 words = (byte_count + 3) / 4;
  // The caller keeps its buffer as it gave it: the reversal works on a copy.
  std::vector<U32> copy(buffer, buffer + words);
  if (swap) swapWords(copy.data(), words);
  return writeResult(ZVmapiWriteFirmwareWrapper(handle(), offset, copy.data(), words, kAccessKey));
}

// Takes the same precondition as NVRAM access, but a ZVmapi failure becomes one fixed code and
// bypasses the status table.
int Vrn2Helper::td_read_reg32(U32, U32 reg, U32 *value) {
  if (!reachable()) return FWUPG_ERR_INTERFACE_DOWN;
  return readNicMem(handle(), kRegKind, reg, value) == 0 ? 0 : (int)FWUPG_ERR_NVRAM_READ;
}

int Vrn2Helper::td_write_reg32(U32, U32 reg, U32 value) {
  if (!reachable()) return FWUPG_ERR_INTERFACE_DOWN;
  return ZVmapiWriteNicMem(handle(), kRegKind, reg, value, kAccessKey) == 0 ? 0 : (int)FWUPG_ERR_REG_WRITE;
}

// ---- firmware wrappers ----

U32 Vrn2Helper::ZVmapiReadFirmwareWrapper(U32 h, U32 offset, U32 *buffer, U32 words, const char *key) {
  // The offset counts bytes and the length words. The largest case stays inside the 1024-byte
  // block: offset 1 with 254 words starts at byte 0 and ends at byte 1016. The 64-bit sum cannot
  // wrap for a large offset, and reads at offset 0 go straight to the device.
  const bool small = offset != 0 && (uint64_t)offset + words <= 255;
  if (!small) return ZVmapiReadFirmware(h, offset, buffer, words, key);
  // A change of handle counts as a miss, so one adapter is never answered with another one's
  // bytes.
  if (!mbReadBytesInBuffer || mhHandle != h) {
    dropReadCache();
    U32 st = ZVmapiReadFirmware(h, 0, muBuf, 256, key);
    if (st != 0) {
      dropReadCache();
      return st;
    }
    mbReadBytesInBuffer = true;
    mhHandle = h;
  }
  // The offset is rounded down to a word boundary, so offset 6 copies from byte 4.
  memcpy(buffer, reinterpret_cast<const U8 *>(muBuf) + (offset & ~3u), (size_t)words * 4);
  return 0;
}

U32 Vrn2Helper::ZVmapiWriteFirmwareWrapper(U32 h, U32 offset, U32 *buffer, U32 words, const char *key) {
  // Done before writing because even a write that fails may have changed the NVRAM and left the
  // cached block stale.
  dropReadCache();
  if (nicType() == kNicType867xx) {
    // The 867xx family needs a put-file opened before its data arrives. Three openings are tried
    // in order: the "-wbi" marker with the adapter flag, the "-mfw" marker, then the header word
    // in the buffer. A successful open clears the marker, so following writes do not match it
    // again.
    if (strstr(msCmdStr, "-wbi") && (g_AdapterInfoEx.flags & kKitePFlag)) {
      ZV_NVM_UPG_START_EX start;
      memset(&start, 0, sizeof start);
      start.version = 1;
      start.command = 3;
      start.wbi_size = words * 4;
      U32 st = ZVmapiSecureNvmUpgradeStartEx(h, start, key);
      if (st != 0) return st;
      // The multi-boot image is one put-file: later writes are its data.
      msCmdStr[0] = '\0';
    } else if (strstr(msCmdStr, "-mfw")) {
      // A put-file the firmware did not open takes no data: its refusal is the write's.
      const U32 st = ZVmapiSecureNvmUpgradeStart(h, 1, key);
      msCmdStr[0] = '\0';
      // The refusal goes back as a ZVmapi status, so writeResult translates it and marks the
      // update as failed.
      if (st != 0) return st;
    } else if (words > 0 && buffer[0] == kImageHeaderMagic) {
      const U32 st = ZVmapiSecureNvmUpgradeStart(h, 2, key);
      if (st != 0) return st;
    }
  }
  return ZVmapiWriteFirmware(h, offset, buffer, words, key);
}

// ---- checks ----

bool Vrn2Helper::CanUpgradeFW(ZV_ADAPTER_INFO_EX *adapter) {
  if (!adapter) return false;
  if (!adapter->adap_info.driver_loaded && !IsDeviceInD0State(adapter)) return false;
  const U32 type = adapter->adap_info.nic_type;
  const unsigned min86531[3] = {0, 40, 14}, minOther[3] = {1, 4, 41};
  // The same minimum is used for the comparison and for the message at the end, which is also
  // printed when the driver name is not accepted.
  const unsigned *min = type == kNicType86531 ? min86531 : minOther;
  // The extra byte guarantees a terminator even if the name fills its whole field; the version
  // text below is handled the same way.
  char driver[sizeof adapter->driver_name + 1];
  memcpy(driver, adapter->driver_name, sizeof adapter->driver_name);
  driver[sizeof adapter->driver_name] = '\0';
  const bool supported = strcmp(driver, "vrn2") == 0 || strcmp(driver, "vrn2x") == 0 ||
                         strcmp(driver, "vbre3") == 0 || strcmp(driver, "kpnentv") == 0 ||
                         adapter->native_interface == 3 || adapter->native_interface == 4;
  if (supported) {
    // On this family the driver version is not checked, just the driver name or native interface
    // above.
    if (type == kNicType867xx) return true;
    char text[sizeof adapter->adap_info.driver_version + 1];
    memcpy(text, adapter->adap_info.driver_version, sizeof adapter->adap_info.driver_version);
    text[sizeof adapter->adap_info.driver_version] = '\0';
    unsigned v[3];
    parseVersion(text, v);
    // On the 7412 family 1.4.40 is refused while 1.4.41 and 1.5.0 pass; on the 86531 the limit is
    // 0.40.14.
    if (!versionBelow(v, min)) return true;
  }
  Output(1, "Driver version %u.%u.%u or greater is required to use this utility!\r\n", min[0], min[1], min[2]);
  return false;
}

bool Vrn2Helper::IsDeviceInD0State(ZV_ADAPTER_INFO_EX *adapter) {
  if (!adapter) return false;
  const U32 type = adapter->adap_info.nic_type;
  if (type != kNicType7412 && type != kNicType86531 && type != kNicType867xx) return false;
  // Reads the 256 bytes of PCI configuration space. A single failed read answers false, so an
  // unknown power state counts as not reachable.
  U32 words[64];
  for (U32 i = 0; i < 64; ++i)
    if (readNicMem(adapter->adap_info.handle, kPciCfgKind, 4 * i, &words[i]) != 0) return false;
  const U8 *cfg = reinterpret_cast<const U8 *>(words);
  // Offset 0x34 holds the start of the PCI capability list.
  U32 ptr = cfg[0x34];
  // The limit 0xFB keeps ptr + 4 within the 256 bytes. Capabilities lie on 4-byte steps in the 192
  // bytes after the 64-byte header, so a list without a loop has at most 48 entries.
  for (int hop = 0; hop < kMaxCapabilityHops && ptr != 0 && ptr <= 0xFB; ++hop) {
    // Capability 1 is power management, and the low two bits of its control register at offset 4
    // are 0 in D0. A list without that entry answers false.
    if (cfg[ptr] == 1) return (cfg[ptr + 4] & 3u) == 0;
    ptr = cfg[ptr + 1];
  }
  return false;
}

bool Vrn2Helper::IsDeviceInLockDownMode(ZV_ADAPTER_INFO_EX *) { return false; }

bool Vrn2Helper::CanIbAddedForThisDevice() {
  const ZV_ADAPTER_INFO_EX &a = g_AdapterInfoEx;
  // All four IDs have to match, since the same chip is sold on boards that are not in the table.
  for (const IbRow &r : kIscsiBootAdapters)
    if (r.vid == a.vendor_id && r.did == a.device_id && r.svid == a.subsystem_vendor_id && r.sdid == a.subsystem_id)
      return true;
  return false;
}

bool Vrn2Helper::ZVmapiVersionCheck() {
  U32 major = 0, minor = 0, build = 0;
  ZVmapiGetVersion(&major, &minor, &build);
  // Accepts 6.4.3 and later: 6.4.2 fails, while 6.5.0 and 7.0.0 pass whatever their build number.
  if (major > 6 || (major == 6 && (minor > 4 || (minor == 4 && build > 2)))) return true;
  Output(1, "XMAPI version: current = %u.%u.%u, required = %d.%d.%d or later\n", major, minor, build, 6, 4, 3);
  return false;
}

U32 Vrn2Helper::zvmapi_to_fwupg_error_code_map(int status, int def) {
  U32 code = (U32)def;
  for (const StatusRow &r : kStatusCodes)
    if (r.status == status) code = r.code;
  // Translating a status also records it as the request's code, so calling this on a status that
  // is not a failure would overwrite the outcome. A result of 0 leaves the recorded code alone.
  if (code != 0) internal_error_handler(code);
  return code;
}

U32 Vrn2Helper::SwapByteU32(U32 value) { return __builtin_bswap32(value); }

void Vrn2Helper::Output(U32, const char *format, ...) {
  char text[4096];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // The console gets up to 4095 characters. The cut to 511 for the debug trace has to come after
  // this line, or it would shorten the console text too.
  fputs(text, OrbnConsole());
  text[511] = '\0';
  OrbnDebug::Print("%s", text);
}

void Vrn2Helper::DebugPrint(const char *, ...) {}
