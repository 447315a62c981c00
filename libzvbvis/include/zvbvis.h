/* libzvbvis: iSCSI offload ports of the Zavren converged adapters.
 *
 * Calling order: ZVBVIS_LoadLibrary, ZVBVIS_GetPortCount, then per instance
 * ZVBVIS_OpenAdapter, the getters on the handle, ZVBVIS_CloseAdapter; ZVBVIS_FreeLibrary once.
 * List getters are count-then-fill: with too small a count they write the needed count and
 * answer ZVBVIS_STATUS_MORE_DATA without touching the array. One thread at a time. */
#ifndef ZVBVIS_H
#define ZVBVIS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the C interface for reading iSCSI port, portal, session, target and LUN data and for
   passing SCSI commands to a target. Data comes back in byte-packed records that the caller
   allocates, and the checks at the end stop a C++ build if a size or a pinned offset moves. The
   port and LUN records have a longer version-2 form, chosen by the Version the caller writes into
   the record before the call. Sessions and targets share one numbering from 0, so the index of a
   session is also the number of its target. */
#define ZVBVIS_STATUS_OK 0u
/* ZVBVIS_OpenAdapter and ZVBVIS_CloseAdapter can also return a plain system error number, which is
   outside this range, so callers should compare with ZVBVIS_STATUS_OK and not test the top bit. */
#define ZVBVIS_STATUS_FAILED 0x80000001u
#define ZVBVIS_STATUS_INVALID_PARAM 0x80000004u
#define ZVBVIS_STATUS_NO_INSTANCE 0x80000007u
#define ZVBVIS_STATUS_MORE_DATA 0x80000009u
#define ZVBVIS_STATUS_NO_MEMORY 0x8000000Au
#define ZVBVIS_STATUS_DRIVER_FAILED 0x8000000Bu

#define ZVBVIS_VERSION_CODE 0x05000200u

#pragma pack(push, 1)

/* The 29 bytes hold both address families side by side; IsIPv4 is 1 when the IPv4 address has a
   nonzero byte, and the IPv6 fields are filled either way. */
typedef struct _ZVBVIS_ISCSI_PORTAL {
  uint32_t Version;
  uint8_t IsIPv4;
  uint8_t IPv4Addr[4];
  uint16_t IPv4PortNum;
  uint8_t IPv6Addr[16];
  uint16_t IPv6PortNum;
} ZVBVIS_ISCSI_PORTAL;

/* With Version 2 the getter writes up to all 431 bytes, otherwise it stays within the first 343,
   ending before PCIESpeed. A caller with the short record must therefore not leave a 2 in Version. */
typedef struct _ZVBVIS_PHY_PORT_INFO {
  uint32_t Version;
  uint8_t ModelName[32];
  uint8_t ModelDesc[128];
  uint8_t DriverVersion[32];
  uint8_t DriverDate[32];
  uint8_t DriverName[16];
  uint8_t DriverLoaded;
  uint8_t SerialNum[32];
  uint8_t FWVersion[32];
  uint8_t MAC[6];
  uint32_t MTU;
  uint16_t VendorID;
  uint16_t DeviceID;
  uint16_t SubVendorID;
  uint16_t SubSystemID;
  uint16_t PciDomainNum;
  uint16_t PciBusNum;
  uint16_t PciDeviceNum;
  uint16_t PciFunctionNum;
  uint16_t PciRevision;
  uint16_t PhyPortNum;
  uint32_t SessCount;
  /* Version 2 only. */
  uint32_t PCIESpeed;
  uint32_t PCIEWidth;
  uint32_t ChipRevId;
  uint32_t PortState;
  /* A code with one bit per speed, not a rate. The codes do not rise with the speed: 25000 gives
     2048 while 100000 gives 1024. */
  uint32_t PortSpeed;
  uint32_t MediaType;
  uint8_t HbaName[32];
  uint8_t MFWVersion[32];
} ZVBVIS_PHY_PORT_INFO;

/* This record has a single size of 614 bytes whatever Version says, so an array of them is stepped
   by sizeof. */
typedef struct _ZVBVIS_SESS_INFO {
  uint32_t Version;
  uint32_t SessionNum;
  uint64_t SessionUnique;
  uint8_t SessionState;
  uint8_t InitiatorName[256];
  /* Two bytes wide, unlike the one-byte TgtIsIPv4 below. Narrowing it to match would shift each
     later field by one byte, which the offset checks catch. */
  uint16_t InitIsIPv4;
  uint8_t InitIPv4Addr[4];
  uint16_t InitIPv4PortNum;
  uint8_t InitIPv6Addr[16];
  uint16_t InitIPv6PortNum;
  uint8_t TargetName[256];
  uint8_t TgtIsIPv4;
  uint8_t TgtIPv4Addr[4];
  uint16_t TgtIPv4PortNum;
  uint8_t TgtIPv6Addr[16];
  uint16_t TgtIPv6PortNum;
  uint8_t InitialR2T;
  uint8_t ImmediateData;
  uint8_t DataSequenceInOrder;
  uint8_t DataPDUInOrder;
  uint32_t MaxOutstandingR2T;
  uint32_t FirstBurstLength;
  uint32_t ErrorRecoveryLevel;
  uint64_t ConnID;
  uint16_t InitiatorSocket;
  uint16_t TargetSocket;
  uint32_t AuthType;
  uint8_t HeaderDigest;
  uint8_t DataDigest;
} ZVBVIS_SESS_INFO;

typedef struct _ZVBVIS_TGT_INFO {
  uint32_t Version;
  uint32_t ScsiTgtNum;
  uint8_t TargetName[256];
  uint8_t MAC[6];
  /* The binary form of the driver's ISID text; digits missing from the text leave zero bytes at
     the end. */
  uint8_t Isid[6];
  uint16_t IPv4Port;
  uint8_t IPv4Addr[4];
  uint16_t IPv6Port;
  uint8_t IPv6Addr[16];
  /* A value of 0 can also mean that the REPORT LUNS command to this target failed, since the
     getter logs that and goes on. */
  uint32_t LunCount;
} ZVBVIS_TGT_INFO;

/* 217 bytes for Version 2, else 213 (ends before ScsiLunNumExt). */
typedef struct _ZVBVIS_LUN_INFO {
  uint32_t Version;
  /* Built from the first four bytes of the SCSI LUN, with ScsiLunNumExt from the last four. A
     Version other than 2 has no room for the second half. */
  uint32_t ScsiLunNum;
  uint8_t DeviceType;
  /* Size in bytes, not in blocks. */
  uint64_t Capacity;
  uint8_t VendorName[16];
  uint8_t ProductName[32];
  uint8_t ProductRevision[16];
  uint8_t DeviceName[32];
  uint8_t VolumeName[32];
  uint8_t MountPath[64];
  uint32_t PhysicalDrive;
  uint32_t ScsiLunNumExt;
} ZVBVIS_LUN_INFO;

/* The caller fills in the address, direction and CDB; Sense is overwritten when the command
   returns sense data, even if the call then reports a failure. */
typedef struct _ZVBVIS_SCSI_CMND {
  uint32_t Version;
  uint32_t ScsiLunNumExt;
  uint32_t ScsiTgtNum;
  uint32_t ScsiLunNum;
  uint8_t Direction; /* 1 data in, 2 data out, else none */
  uint8_t CDBLength;
  uint8_t CDB[16];
  uint16_t SenseLength;
  uint8_t Sense[256];
} ZVBVIS_SCSI_CMND;

#pragma pack(pop)

/* The array stride for callers without version 2. A check below ties it to the offset of
   ScsiLunNumExt, so a field added before that one breaks the build. */
#define ZVBVIS_LUN_INFO_V1_SIZE 213u

/* text may be null when just the code is wanted. No length is passed, so the buffer must hold the
   whole version string and its terminating zero. */
uint32_t ZVBVIS_GetVersion(char *text);
uint32_t ZVBVIS_LoadLibrary(void);
uint32_t ZVBVIS_FreeLibrary(void);
uint32_t ZVBVIS_GetPortCount(uint32_t *count);
uint32_t ZVBVIS_OpenAdapter(uint32_t instance, uint32_t *handle);
uint32_t ZVBVIS_CloseAdapter(uint32_t handle);
uint32_t ZVBVIS_GetPhyPortInfo(uint32_t handle, ZVBVIS_PHY_PORT_INFO *info);
/* There is one portal per port, so a *count of 0 is answered with 1 and ZVBVIS_STATUS_MORE_DATA. */
uint32_t ZVBVIS_GetIscsiPortal(uint32_t handle, uint32_t *count, ZVBVIS_ISCSI_PORTAL **portals);
uint32_t ZVBVIS_GetSessionInfo(uint32_t handle, uint32_t *count, ZVBVIS_SESS_INFO **sessions);
/* portals, sessions, targets and luns in these getters each point to a single pointer to a
   contiguous array; further pointers are not read. */
uint32_t ZVBVIS_GetTgtInfo(uint32_t handle, uint32_t *count, ZVBVIS_TGT_INFO **targets);
/* Needs a *count of at least 1 and a valid first record even when the call is made to learn the
   size, because the record's Version is read from the array. */
uint32_t ZVBVIS_GetLunInfo(uint32_t handle, uint32_t target, uint32_t *count, ZVBVIS_LUN_INFO **luns);
uint32_t ZVBVIS_SendScsiCommand(uint32_t handle, ZVBVIS_SCSI_CMND *cmd, uint32_t *dataLength,
                                uint8_t *data);

#ifdef __cplusplus
}

/* Callers compile these layouts into their own programs, so a changed number here means a changed
   binary interface and not just a check to update. */
static_assert(sizeof(ZVBVIS_ISCSI_PORTAL) == 29, "portal record");
static_assert(offsetof(ZVBVIS_ISCSI_PORTAL, IPv4PortNum) == 9 &&
                  offsetof(ZVBVIS_ISCSI_PORTAL, IPv6Addr) == 11 &&
                  offsetof(ZVBVIS_ISCSI_PORTAL, IPv6PortNum) == 27,
              "portal offsets");
static_assert(sizeof(ZVBVIS_PHY_PORT_INFO) == 431, "physical port record");
static_assert(offsetof(ZVBVIS_PHY_PORT_INFO, DriverLoaded) == 244 &&
                  offsetof(ZVBVIS_PHY_PORT_INFO, SerialNum) == 245 &&
                  offsetof(ZVBVIS_PHY_PORT_INFO, MAC) == 309 &&
                  offsetof(ZVBVIS_PHY_PORT_INFO, MTU) == 315 &&
                  offsetof(ZVBVIS_PHY_PORT_INFO, VendorID) == 319 &&
                  offsetof(ZVBVIS_PHY_PORT_INFO, PhyPortNum) == 337 &&
                  offsetof(ZVBVIS_PHY_PORT_INFO, SessCount) == 339 &&
                  offsetof(ZVBVIS_PHY_PORT_INFO, PCIESpeed) == 343 &&
                  offsetof(ZVBVIS_PHY_PORT_INFO, PortState) == 355 &&
                  offsetof(ZVBVIS_PHY_PORT_INFO, MediaType) == 363 &&
                  offsetof(ZVBVIS_PHY_PORT_INFO, HbaName) == 367 &&
                  offsetof(ZVBVIS_PHY_PORT_INFO, MFWVersion) == 399,
              "physical port offsets");
static_assert(sizeof(ZVBVIS_SESS_INFO) == 614, "session record");
static_assert(offsetof(ZVBVIS_SESS_INFO, SessionState) == 16 &&
                  offsetof(ZVBVIS_SESS_INFO, InitIsIPv4) == 273 &&
                  offsetof(ZVBVIS_SESS_INFO, InitIPv6PortNum) == 297 &&
                  offsetof(ZVBVIS_SESS_INFO, TargetName) == 299 &&
                  offsetof(ZVBVIS_SESS_INFO, TgtIsIPv4) == 555 &&
                  offsetof(ZVBVIS_SESS_INFO, TgtIPv6PortNum) == 578 &&
                  offsetof(ZVBVIS_SESS_INFO, InitialR2T) == 580 &&
                  offsetof(ZVBVIS_SESS_INFO, MaxOutstandingR2T) == 584 &&
                  offsetof(ZVBVIS_SESS_INFO, ConnID) == 596 &&
                  offsetof(ZVBVIS_SESS_INFO, AuthType) == 608 &&
                  offsetof(ZVBVIS_SESS_INFO, DataDigest) == 613,
              "session offsets");
static_assert(sizeof(ZVBVIS_TGT_INFO) == 304, "target record");
static_assert(offsetof(ZVBVIS_TGT_INFO, MAC) == 264 && offsetof(ZVBVIS_TGT_INFO, Isid) == 270 &&
                  offsetof(ZVBVIS_TGT_INFO, IPv4Port) == 276 &&
                  offsetof(ZVBVIS_TGT_INFO, IPv6Addr) == 284 &&
                  offsetof(ZVBVIS_TGT_INFO, LunCount) == 300,
              "target offsets");
static_assert(sizeof(ZVBVIS_LUN_INFO) == 217, "LUN record");
static_assert(offsetof(ZVBVIS_LUN_INFO, Capacity) == 9 &&
                  offsetof(ZVBVIS_LUN_INFO, VendorName) == 17 &&
                  offsetof(ZVBVIS_LUN_INFO, ProductName) == 33 &&
                  offsetof(ZVBVIS_LUN_INFO, ProductRevision) == 65 &&
                  offsetof(ZVBVIS_LUN_INFO, MountPath) == 145 &&
                  offsetof(ZVBVIS_LUN_INFO, PhysicalDrive) == 209 &&
                  offsetof(ZVBVIS_LUN_INFO, ScsiLunNumExt) == ZVBVIS_LUN_INFO_V1_SIZE,
              "LUN offsets");
static_assert(sizeof(ZVBVIS_SCSI_CMND) == 292, "SCSI command record");
static_assert(offsetof(ZVBVIS_SCSI_CMND, Direction) == 16 &&
                  offsetof(ZVBVIS_SCSI_CMND, CDB) == 18 &&
                  offsetof(ZVBVIS_SCSI_CMND, SenseLength) == 34 &&
                  offsetof(ZVBVIS_SCSI_CMND, Sense) == 36,
              "SCSI command offsets");
#endif

#endif
