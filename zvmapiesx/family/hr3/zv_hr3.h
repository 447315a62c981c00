/* The Harrow3 family layer (nic_type 2): chip classes and access on both driver roads, the
 * NVRAM forms (legacy directory, software and hardware self-boot, OTP) with their writers,
 * firmware versions and management images, port identity and boot-agent, iSCSI and
 * extended-VPD blocks, the management processor, the platform's ASF tables, the legacy
 * driver's information record and the offline self-tests. Predicates and access primitives
 * answer 1 or 0; operations answer ZVmapi status codes. */
#ifndef ZV_HR3_H
#define ZV_HR3_H

#include "zv_hr3_asic.h"
#include "zvmapi_adapter.h"
#include "zvmapi_config.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _ZV_ORBN_ADAPTER_INFO;
struct _ZV_ORBN_ADAPTER_INFO_EX;

/* ---- chip classes: pure functions of the record (IsPCIE also reads the cached
 * configuration space) */
BOOL IsHarrow3(ADAPTER_INFO *pAdapter);
int Is3925(ADAPTER_INFO *pAdapter);
BOOL IsNICfe(ADAPTER_INFO *pAdapter);
BOOL Is6837(ADAPTER_INFO *pAdapter);
BOOL Is6841(ADAPTER_INFO *pAdapter);
BOOL Is6837OrLater(ADAPTER_INFO *pAdapter);
BOOL Is6841Only(ADAPTER_INFO *pAdapter);
BOOL Is6830(ADAPTER_INFO *pAdapter);
BOOL Is6833(ADAPTER_INFO *pAdapter);
BOOL Is6844(ADAPTER_INFO *pAdapter);
BOOL Is6876(ADAPTER_INFO *pAdapter);
BOOL Is6881(ADAPTER_INFO *pAdapter);
BOOL Is6895(ADAPTER_INFO *pAdapter);
BOOL IsWYST(ADAPTER_INFO *pAdapter);
BOOL IsKolby(ADAPTER_INFO *pAdapter);
BOOL IsSenna(ADAPTER_INFO *pAdapter);
BOOL Is6892M(ADAPTER_INFO *pAdapter);
BOOL Is6889M(ADAPTER_INFO *pAdapter);
BOOL IsMirrel(ADAPTER_INFO *pAdapter);
BOOL IsVindel(ADAPTER_INFO *pAdapter);
BOOL IsTrope(ADAPTER_INFO *pAdapter);
BOOL IsMonaro(ADAPTER_INFO *pAdapter);
BOOL IsDunmor(ADAPTER_INFO *pAdapter);
BOOL IsCedra(ADAPTER_INFO *pAdapter);
BOOL IsCedraC0(ADAPTER_INFO *pAdapter);
BOOL IsPasko(ADAPTER_INFO *pAdapter);
/* No family test in the next five: callers test it first. */
BOOL IsAx(ADAPTER_INFO *pAdapter);
BOOL IsBx(ADAPTER_INFO *pAdapter);
BOOL HasMPE(ADAPTER_INFO *pAdapter);
BOOL IsMirrelOrLater(ADAPTER_INFO *pAdapter);
U32 util_get_bond_mask(ADAPTER_INFO *pAdapter);
BOOL IsUTP(ADAPTER_INFO *pAdapter);
/* internal_ram_size from the chip table (0 for parts outside it); always 1. */
U32 GetInternalMemSize(ADAPTER_INFO *pAdapter);
/* 1 when the function sits on PCI Express (families 4-6 by rule, others by the capability
 * list of the cached configuration space). */
int IsPCIE(ADAPTER_INFO *pAdapter);
void Get6830PciBusInfo(ADAPTER_INFO *pAdapter, struct _ZV_ORBN_ADAPTER_INFO *pInfo);

/* ---- register, memory and PHY access on both driver roads */
/* The legacy driver's request (0x89F7): a 40-byte interface request whose bytes 16-39 hold
 * the command and its data. */
#define ZV_NICE_CMD_DIAG_SUSPEND 6u
#define ZV_NICE_CMD_DIAG_RESUME 7u
#define ZV_NICE_CMD_REG_READ 8u
#define ZV_NICE_CMD_REG_WRITE 9u
#define ZV_NICE_CMD_MEM_READ 10u
#define ZV_NICE_CMD_MEM_WRITE 11u
#define ZV_NICE_CMD_ENABLE_MAC_LOOPBACK 12u
#define ZV_NICE_CMD_DISABLE_MAC_LOOPBACK 13u
#define ZV_NICE_CMD_ENABLE_PHY_LOOPBACK 14u
#define ZV_NICE_CMD_DISABLE_PHY_LOOPBACK 15u
#define ZV_NICE_CMD_INTERRUPT_TEST 16u
#define ZV_NICE_CMD_ENABLE_EXT_LOOPBACK 20u
#define ZV_NICE_CMD_DISABLE_EXT_LOOPBACK 21u
#define ZV_NICE_CMD_LOOPBACK_TEST 37u

typedef struct {
  char name[16];
  U32 cmd;
  U32 zero;
  U8 data[16];
} ZV_NICE_REQ;
ZV_STATIC_ASSERT(sizeof(ZV_NICE_REQ) == 40, "nice request");

/* Sends one legacy request: the request is zeroed, the service name, command and `data`
 * (up to 16 bytes, may be null) put in; the answer's data is copied back to `out` (16
 * bytes, may be null). Names over 15 characters are refused with 28 before any request.
 * The status of DoNicIOCTL; its errno in *pErr (may be null). */
ZV_STATUS Hr3NiceRequest(ADAPTER_INFO *pAdapter, U32 cmd, const void *data, U32 dataLen, U8 out[16], int *pErr);

U32 Hr3RegRd(ADAPTER_INFO *pAdapter, U32 reg, U32 *pVal);
U32 Hr3RegWr(ADAPTER_INFO *pAdapter, U32 reg, U32 val);
U32 Hr3MemRd(ADAPTER_INFO *pAdapter, U32 offset, U32 *pVal);
U32 Hr3MemWr(ADAPTER_INFO *pAdapter, U32 offset, U32 val);
U32 Hr3PhyRd(ADAPTER_INFO *pAdapter, U32 reg, U32 *pVal);
U32 Hr3PhyWr(ADAPTER_INFO *pAdapter, U32 reg, U32 val);
/* 0, or 99 when the write of register 0x6808 failed. */
U32 util_write_LocalCtrl(ADAPTER_INFO *pAdapter, U32 value);
U32 UnlockFlash(ADAPTER_INFO *pAdapter, U32 value);
U32 WriteCpuMemBlk(ADAPTER_INFO *pAdapter, const U32 *words, U32 start, U32 count);
U32 WriteCpuMemBlk6841(ADAPTER_INFO *pAdapter, const U32 *words, U32 start, U32 count);
ZV_STATUS SetLoopback(ADAPTER_INFO *pAdapter, U32 cmd, U32 speed);
ZV_STATUS TestDrvInt(ADAPTER_INFO *pAdapter);
ZV_STATUS DoNicLpbkTest(ADAPTER_INFO *pAdapter, U32 type, U32 speed);
BOOL IsDriverSupportingLpBk(ADAPTER_INFO *pAdapter);
/* 1 flash, 0 EEPROM or undecided; caches the kind in eeprom_type. */
U32 IsFlashNVRM(ADAPTER_INFO *pAdapter);
/* Largest bytes per NVRAM request (0 for families without the legacy road). */
U32 GetEepromMaxAccessSize(ADAPTER_INFO *pAdapter, U32 uLen);

/* ---- legacy NVRAM layout (every field big-endian but the CRCs and the size) */
BOOL Is6863(ADAPTER_INFO *pAdapter);
BOOL Is6887(ADAPTER_INFO *pAdapter);
BOOL Is6861(ADAPTER_INFO *pAdapter);
BOOL IsKB_C2_61_Only(ADAPTER_INFO *pAdapter);
BOOL IsKB_C2_61(ADAPTER_INFO *pAdapter);
BOOL IsHr3DualPort(ADAPTER_INFO *pAdapter);
BOOL IsHr3MultiPort(ADAPTER_INFO *pAdapter);
BOOL SB_IsSelfbootCapable(ADAPTER_INFO *pAdapter);
BOOL IsDeviceSupportManufactureIIRegion(ADAPTER_INFO *pAdapter);
BOOL IsLegacyBootCode(ADAPTER_INFO *pAdapter);
/* Reads 256 bytes (with `check_manufacturing`) or 116 into `header` and checks them: 58 for a
 * bad magic or CRC, 57 for boot code before 2.6 outside the 6841 class. */
ZV_STATUS GetNvramAsfReady(ADAPTER_INFO *pAdapter, void *header, U32 check_manufacturing);
ZV_STATUS GetNvramSize(ADAPTER_INFO *pAdapter, U32 *pSize);
ZV_STATUS ReadManufactB(ADAPTER_INFO *pAdapter, U8 region[140]);
/* Stores the region's CRC into it, then writes it. */
ZV_STATUS WriteManufactB(ADAPTER_INFO *pAdapter, U8 region[140]);
/* Index 0-7 of a main entry, 128 + k of an extended one, or -1. */
S32 DirFind(ADAPTER_INFO *pAdapter, U32 type, const U8 entries[96]);
S32 FindFirmDirIndex(ADAPTER_INFO *pAdapter, U32 type, const U8 *header);
ZV_STATUS Find6830EntryInfoInExtendDir(ADAPTER_INFO *pAdapter, const U8 *header, S32 index, U8 entry[12]);
/* `entries`: 8 main entries, then (indices 8-23) the 16 extended ones. */
void DirGetCodeStartandLen(S32 index, const U8 *entries, U32 bootStart, U32 bootLen, U32 *pStart, U32 *pLen,
                           U32 *pType);
ZV_STATUS DirUpdateChecksum(ADAPTER_INFO *pAdapter);
ZV_STATUS DirExtUpdateChecksum(ADAPTER_INFO *pAdapter);
ZV_STATUS DirNVRAMGetBootStartandLen(ADAPTER_INFO *pAdapter, U32 *pStart, U32 *pLen, U32 *pTwoPart);
ZV_STATUS DirValidBootCode(ADAPTER_INFO *pAdapter, U32 *pValid);
BOOL Nvram_AT_BufferedFlash(ADAPTER_INFO *pAdapter);
U32 nvram_BufferedFlashPageSize(ADAPTER_INFO *pAdapter);
/* A page-addressed NVRAM value as a linear offset on 264-byte buffered flash, else as is. */
U32 Hr3TranslateNvramAddr(ADAPTER_INFO *pAdapter, U32 addr);
/* 0 only for a Pasko part strapped for one-time-programmable memory; 1 for every other
 * function, of any family. */
int NicUseNVRAM(ADAPTER_INFO *pAdapter);

/* ---- directory maintenance */
/* `entries` is the 24-entry (288-byte) working table. */
ZV_STATUS DirWrite(ADAPTER_INFO *pAdapter, U32 image_type, const void *data, U32 length, U32 load_addr,
                   S32 flag_kind, S32 flag);
ZV_STATUS DirErase(ADAPTER_INFO *pAdapter, U32 image_type, U8 *entries);
ZV_STATUS DirFindEntry(ADAPTER_INFO *pAdapter, U8 *entries, U32 image_type, S32 *pIndex, U32 overwrite);
ZV_STATUS DirCreateExtdir(ADAPTER_INFO *pAdapter, U8 *entries, S32 *pIndex);
ZV_STATUS DirFindNvramSpace(ADAPTER_INFO *pAdapter, U8 *entries, U32 *pOffset, U32 length, U32 withBoot);
ZV_STATUS DirRemoveAllProgramGap(ADAPTER_INFO *pAdapter, U8 *entries, U32 *pBootStart, U32 bootLen, U32 *pOffset,
                                 U32 needed, U32 hasExtDir);

/* ---- self-boot and OTP images (words as host values after loading) */
BOOL SB_NvramIsSelfboot(ADAPTER_INFO *pAdapter);
BOOL HW_SB_NvramIsSelfboot(ADAPTER_INFO *pAdapter);
ZV_STATUS SB_LoadNvram(ADAPTER_INFO *pAdapter, U32 *words, U32 count);
ZV_STATUS HW_SB_LoadNvram(ADAPTER_INFO *pAdapter, U32 *words, U32 count);
ZV_STATUS SB_Load(ADAPTER_INFO *pAdapter, U32 *pOffset, U32 *words, U32 count);
ZV_STATUS SB_Save(ADAPTER_INFO *pAdapter, U32 *pOffset, U32 *words, U32 count);
ZV_STATUS HW_SB_Save(ADAPTER_INFO *pAdapter, U32 *pOffset, U32 *words, U32 count);
ZV_STATUS SB_Nvram_Data_Size(ADAPTER_INFO *pAdapter, U32 *pSize);
/* The normalised image: 8676 bytes (2169 words). */
#define ZV_SB_IMAGE_WORDS 2169u
ZV_STATUS SB_LoadImage(ADAPTER_INFO *pAdapter, U32 *image, U32 mode);
U32 SB_PatchOffset(const U32 *image);
U32 SB_Chksum_All_Rev(ADAPTER_INFO *pAdapter, const U32 *image);
ZV_STATUS SB_FixChkSum(ADAPTER_INFO *pAdapter, U32 *image);
ZV_STATUS SelfbootChecksum(ADAPTER_INFO *pAdapter);
U32 HW_SB_Parity(U32 kind, const U32 *words);
BOOL SB2_OTPIsSelfbootII(ADAPTER_INFO *pAdapter);
ZV_STATUS GetHrx3PermMacAddr(ADAPTER_INFO *pAdapter);

/* ---- firmware versions and management images */
ZV_STATUS GetFWVerDesc(ADAPTER_INFO *pAdapter, ZV_FW_INFO *pInfo);
ZV_STATUS GetPXEVerDesc(ADAPTER_INFO *pAdapter, ZV_FW_INFO *pInfo);
/* The NVRAM header (256 bytes read), the ASF configuration image (into a 1064-byte buffer)
 * with its NVRAM offset and length, and the 16-character ASF firmware version text. */
ZV_STATUS GetAsfInfo(ADAPTER_INFO *pAdapter, void *header, U8 *image, U8 *version_text, U32 *pOffset,
                     U32 *pLength);
/* Length in bytes of the MPE data (17) or web-data (18) image, 0 when absent. */
ZV_STATUS GetMgmtDataLen(ADAPTER_INFO *pAdapter, U32 *pLength, void *header, S32 *pIndex);
ZV_STATUS GetMgmtWebDataLen(ADAPTER_INFO *pAdapter, U32 *pLength, void *header, S32 *pIndex);
ZV_STATUS GetMgmtCfgLen(ADAPTER_INFO *pAdapter, U32 *pLength, void *header, S32 *pIndex, U32 *pIsMpe);
ZV_STATUS GetMgmtCfg(ADAPTER_INFO *pAdapter, U32 *pBuf, U32 uBufLen);
ZV_STATUS SetMgmtCfg(ADAPTER_INFO *pAdapter, const void *pBuf, U32 uLen);
ZV_STATUS GetMgmtEnableState(ADAPTER_INFO *pAdapter, void *header, U32 *pEnabled);
int IsASFPossible(ADAPTER_INFO *pAdapter);
BOOL IsSolvane(ADAPTER_INFO *pAdapter);
/* The MPE's hardware mutexes are never obtained: 0. */
U32 OBTAIN_MPE_MUTEX(ADAPTER_INFO *pAdapter, U32 lock);

/* ---- port identity, boot agent, iSCSI and extended VPD */
ZV_STATUS Identify6830Port(ADAPTER_INFO *pAdapter);
void ChkWriteProtect(ADAPTER_INFO *pAdapter);
ZV_STATUS Get6830WbaCfg(ADAPTER_INFO *pAdapter, ZV_WBA_PARAMS *pParams);
/* The hardware self-boot writer sets the record's retry to 0. */
ZV_STATUS Set6830WbaCfg(ADAPTER_INFO *pAdapter, ZV_WBA_PARAMS *pParams);
ZV_STATUS Get6830LegacyWbaCfg(ADAPTER_INFO *pAdapter, ZV_WBA_PARAMS *pParams);
ZV_STATUS Set6830LegacyWbaCfg(ADAPTER_INFO *pAdapter, const ZV_WBA_PARAMS *pParams);
ZV_STATUS CommitWbaCfgChangeForPort2and3(ADAPTER_INFO *pAdapter, const ZV_WBA_PARAMS *pParams);
/* `word` holds the big-endian settings word, changed in place. */
void UpdatePortFeatInWbaCfg(ADAPTER_INFO *pAdapter, U8 word[4], const ZV_WBA_PARAMS *pParams);
ZV_STATUS Get6830SwSbWbaCfg(ADAPTER_INFO *pAdapter, ZV_WBA_PARAMS *pParams);
ZV_STATUS Set6830SwSbWbaCfg(ADAPTER_INFO *pAdapter, const ZV_WBA_PARAMS *pParams);
ZV_STATUS Get6830HwSbWbaCfg(ADAPTER_INFO *pAdapter, ZV_WBA_PARAMS *pParams);
ZV_STATUS Set6830HwSbWbaCfg(ADAPTER_INFO *pAdapter, ZV_WBA_PARAMS *pParams);
ZV_STATUS Get6830IscsiCfgOffsetLen(ADAPTER_INFO *pAdapter, U32 *pOffset, U32 *pLen);
ZV_STATUS Get6830IscsiCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 *pLen);
ZV_STATUS Set6830IscsiCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 uLen);
ZV_STATUS Get6830ExtVpd(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 *pLen);
ZV_STATUS Set6830ExtVpd(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 uLen);

/* ---- the management processor (BAR1 of the parts with HasMPE) */
U32 ReadObcBAR1(ADAPTER_INFO *pAdapter, U32 offset, U32 *pBuf, U32 len);
U32 WriteObcBAR1(ADAPTER_INFO *pAdapter, U32 offset, const U32 *pBuf, U32 len);
ZV_STATUS ReadMPE(ADAPTER_INFO *pAdapter, U32 offset, U32 *pVal);
ZV_STATUS WriteMPE(ADAPTER_INFO *pAdapter, U32 offset, U32 val);
BOOL IsMPERunning(ADAPTER_INFO *pAdapter);
BOOL IsMPEHalted(ADAPTER_INFO *pAdapter);
void RELEASE_MPE_MUTEX(ADAPTER_INFO *pAdapter, U32 lock);
void RELEASE_ALL_MPE_MUTEX_6851(ADAPTER_INFO *pAdapter);
ZV_STATUS HaltMPE(ADAPTER_INFO *pAdapter);
ZV_STATUS RunMPE(ADAPTER_INFO *pAdapter);
/* 232: the MPE's event mutex is never granted. */
ZV_STATUS SendMpeEvent(ADAPTER_INFO *pAdapter, U8 event, U8 data, U8 reserved, const U32 *payload,
                       U32 payload_length);
U32 ShutdownMPE(ADAPTER_INFO *pAdapter);
U32 ResetMPE(ADAPTER_INFO *pAdapter);
/* `header`: the 512-byte NVRAM header image (functions 0 and 1 change it and write its
 * region A). 201 when the change is stored but takes effect only after a reboot. */
ZV_STATUS CommitMgmtEnableState(ADAPTER_INFO *pAdapter, U32 enable, void *header);

/* ---- the platform's SMBIOS, ACPI and ASF tables */
U32 ScanSMBios(ZV_ASF_TABLE *pTable, const U8 *image, U32 length, U64 base);
int ScanACPI(ZV_ASF_TABLE *pTable, const U8 *image, S32 length, U64 base, S32 *pFound);
U32 ScanASF(ZV_ASF_TABLE *pTable, const U8 *table, U32 length);
void PrintASFTables(ZV_ASF_TABLE *pTable);
/* String `number` of the string set at `strings` (ending at `end`), or null. */
const char *FindString(const U8 *strings, const U8 *end, U32 number);

/* ---- the legacy driver's information record */
typedef struct _Hr3_OID_DRIVER_INFO {
  U32 Version;
  U16 Bus;
  U8 Device;
  U8 Function;
  U16 VendorId;
  U16 DeviceId;
  U16 SubsystemVendorId;
  U16 SubsystemId;
  U32 MemBaseLow;
  U32 MemBaseHigh;
  U8 Mode;
  U8 Clock;
  U8 BusSize;
  U8 ClockEx;
  U32 PhyId;
  U8 PhyAddr;
  U8 Irq;
  U16 SupportedFlags;
  U32 ChipRevId;
  U8 MacAddress[6];
  U8 _pad_2[2];
  U32 MappedMemBase;
  U32 MediaType;
  U32 LineSpeed;
  U32 DuplexMode;
  U32 LinkStatus;
  U8 NodeAddress[6];
  U8 SpeedCap;
  U8 FlowCtrl;
  U16 DrvMajorVer;
  U16 DrvMinorVer;
  U32 DrvState;
  U32 RequestedMediaType;
  U32 DisableAutoNeg;
} Hr3_OID_DRIVER_INFO;
ZV_STATIC_ASSERT(sizeof(Hr3_OID_DRIVER_INFO) == 92, "driver information record");

/* 1 when the information file was read and the media query answered; 0 otherwise, always 0
 * for a driver other than "obc6830". */
U32 GetDrvInfo(void *pAdapter, void *info, U32 size);
void FillORBNAdapterInfo(ADAPTER_INFO *pAdapter, struct _ZV_ORBN_ADAPTER_INFO *pInfo,
                         const Hr3_OID_DRIVER_INFO *pHr3Info);
U32 GetOrbnInfo(ADAPTER_INFO *pAdapter, struct _ZV_ORBN_ADAPTER_INFO_EX *pInfo);

/* ---- offline diagnostics of a legacy-driver function */
ZV_STATUS Hr3diagSuspendDrv(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3diagResumeDriver(ADAPTER_INFO *pAdapter);
U32 WaitFirmwareLoaded(ADAPTER_INFO *pAdapter);
BOOL InDiagMode(ADAPTER_INFO *pAdapter);
ZV_STATUS StopCPU(ADAPTER_INFO *pAdapter);
ZV_STATUS MemoryTest(ADAPTER_INFO *pAdapter, U32 start, U32 length);
ZV_STATUS Hr3diagTestRegisters(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3diagTestMii(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3diagTestIntMemory(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3diagTestExtMemory(ADAPTER_INFO *pAdapter, U32 size);
ZV_STATUS Hr3diagTestInterrupt(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3diagTestCPU(ADAPTER_INFO *pAdapter);
/* 1 when the frame sent with `mac` as its source came back on the port's interface. */
U32 LoopbackTest(ADAPTER_INFO *pAdapter, const U8 mac[6]);
ZV_STATUS Hr3diagTestLoopBack(ADAPTER_INFO *pAdapter, U32 type);
ZV_STATUS Hr3diagTestLEDs(ADAPTER_INFO *pAdapter, U32 seconds);
ZV_STATUS Hr3diagTestEEPROM(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3DiagTestASF(ADAPTER_INFO *pAdapter);
ZV_STATUS AsfTestLoc(ADAPTER_INFO *pAdapter, U32 event, U32 bit);

#ifdef __cplusplus
}
#endif

#endif
