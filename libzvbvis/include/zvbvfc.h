/* libzvbvfc: FCoE ports and their virtual N-ports on the Zavren converged adapters.
 *
 * Same protocol as libzvbvis: load, count, open per instance, getters, close, free.
 * Instances and handles count physical ports only; a VN port is addressed by its physical
 * port's handle and its NPIV index. One thread at a time. */
#ifndef ZVBVFC_H
#define ZVBVFC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the C interface through which a caller reads FCoE port, fabric, target and LUN data and
   sends SCSI commands. The records are byte-packed and cross the library boundary as they stand,
   so the checks at the end pin sizes and offsets whenever the header is compiled as C++. Where a
   record has a longer version-2 form, the caller sets Version before the call, and the getter
   reads it to know how far it may write. Calls that take an npivIndex use it together with the
   handle to pick the port they act on. */
#define ZVBVFC_STATUS_OK 0u
/* The failure codes end in the same digits as those of the iSCSI library but start with 0x6
   instead of 0x8, so a code also shows which library it came from. */
#define ZVBVFC_STATUS_FAILED 0x60000001u
#define ZVBVFC_STATUS_INVALID_PARAM 0x60000004u
#define ZVBVFC_STATUS_NO_INSTANCE 0x60000007u
#define ZVBVFC_STATUS_MORE_DATA 0x60000009u
#define ZVBVFC_STATUS_NO_MEMORY 0x6000000Au
#define ZVBVFC_STATUS_DRIVER_FAILED 0x6000000Bu

#define ZVBVFC_VERSION_CODE 0x05000200u
/* Target numbers run from 0 to 127: ZVBVFC_GetTgtInfo ends its scan there, and ZVBVFC_GetLunInfo
   refuses a target of 128 or more. */
#define ZVBVFC_MAX_TARGETS 128u

#pragma pack(push, 1)

/* The record takes 508 bytes with Version 2 and 460 otherwise, ending before PCIESpeed. Packing
   puts numbers on odd offsets, such as MTU at 267, so a plain pointer to such a field may be
   misaligned. */
typedef struct _ZVBVFC_FCOE_INFO {
  uint32_t Version;
  uint8_t ModelName[32];
  uint8_t ModelDesc[128];
  uint8_t DriverVersion[32];
  uint8_t DriverDate[32];
  uint8_t DriverName[16];
  uint8_t DriverLoaded;
  uint8_t MAC[6];
  /* World wide names are stored most significant byte first, whatever the byte order of the host. */
  uint8_t WWNN[8];
  uint8_t WWPN[8];
  uint32_t MTU;
  uint8_t FCFSelectionMethod;
  uint8_t FriendlyName[128];
  uint32_t VlanID;
  uint16_t PciBusNum;
  uint16_t PciDeviceNum;
  uint16_t PciFunctionNum;
  uint16_t VendorID;
  uint16_t DeviceID;
  uint16_t SubVendorID;
  uint16_t SubSystemID;
  uint16_t PciDomainNum;
  uint16_t PciRevision;
  uint16_t PhyPortNum;
  uint8_t FWVersion[32];
  uint32_t NpivCount;
  /* Version 2 only. */
  uint32_t PCIESpeed;
  uint32_t PCIEWidth;
  uint32_t ChipRevId;
  uint32_t MediaType;
  uint8_t MFWVersion[32];
} ZVBVFC_FCOE_INFO;

typedef struct _ZVBVFC_VNPORT_INFO {
  uint32_t Version;
  uint8_t WWNN[8];
  uint8_t WWPN[8];
  /* A port without a parent gets its own WWPN here, so the two names are equal for it. */
  uint8_t ParentWWPN[8];
  uint8_t NPIVTag[16];
  uint8_t FPMAMAC[6];
  /* Comes from the driver's FCF query, like FcfMAC, FCMap, FabricPriority, KeepAliveTimeout and
     SwitchName; these are zero when the port has no FCF. */
  uint8_t FabricName[8];
  uint8_t FcfMAC[6];
  uint8_t FcfWWNN[8];
  uint8_t FcfWWPN[8];
  uint32_t PortFCID;
  uint32_t FCMap;
  uint16_t FabricVlan;
  uint8_t FabricPriority;
  uint8_t PortType;
  uint32_t KeepAliveTimeout;
  uint64_t PortSpeed;
  uint8_t SwitchName[8];
  uint32_t PortState;
  uint64_t PortSupportedSpeed;
  uint32_t TgtCount;
  uint32_t FcfCount;
  uint32_t NpivIndex;
  /* Version 2 only. */
  uint8_t HbaName[32];
} ZVBVFC_VNPORT_INFO;

/* Thirty 64-bit counters follow Version without padding, 4 + 30 * 8 = 244 bytes. The getter copies
   the driver's counter array over them as one block, so the field order must stay that of the
   array; two swapped fields would swap values with no build error. */
typedef struct _ZVBVFC_PORT_STATS {
  uint32_t Version;
  uint64_t RxFCoEFrames;
  uint64_t RxFCoEBytes;
  uint64_t RxFCPFrames;
  uint64_t TxFCoEFrames;
  uint64_t TxFCoEBytes;
  uint64_t TxFCPFrames;
  uint64_t FCoEDropedFrames;
  uint64_t SequencesDropped;
  uint64_t FCCRCErrorFrames;
  uint64_t WrongFCoEVersionFrames;
  uint64_t EOFAFrames;
  uint64_t MissingFrames;
  uint64_t SequenceTimeouts;
  uint64_t ReadRequests;
  uint64_t WriteRequests;
  uint64_t ControlRequests;
  uint64_t ReadMegabytes;
  uint64_t WriteMegabytes;
  uint64_t FIPVlanNegotiations;
  uint64_t FIPFabricDiscoveries;
  uint64_t FLOGICount;
  uint64_t FDISCCount;
  uint64_t ULPTOVExpirations;
  uint64_t RECExpirations;
  uint64_t ABTSCount;
  uint64_t SRRCount;
  uint64_t ResetLUNCount;
  uint64_t ResetTargetCount;
  uint64_t SessionLevelRecoveryCount;
  uint64_t LinkFailures;
} ZVBVFC_PORT_STATS;

typedef struct _ZVBVFC_TGT_INFO {
  uint32_t Version;
  /* The driver's target index, not the record's position: offline targets are skipped, so the
     second record may hold target 2. This is the number ZVBVFC_GetLunInfo expects. */
  uint32_t ScsiTgtNum;
  uint8_t WWNN[8];
  uint8_t WWPN[8];
  uint8_t PortID[4];
  uint16_t PortState;
  uint32_t LunCount;
} ZVBVFC_TGT_INFO;

/* 217 bytes for Version 2, else 213 (ends before ScsiLunNumExt). */
typedef struct _ZVBVFC_LUN_INFO {
  /* The Version of the first record sets the stride for the whole array: the second record starts
     at byte 217 with Version 2 and at byte 213 otherwise. */
  uint32_t Version;
  uint32_t ScsiLunNum;
  uint8_t DeviceType;
  uint64_t Capacity;
  uint8_t VendorName[16];
  uint8_t ProductName[32];
  uint8_t ProductRevision[16];
  uint8_t DeviceName[32];
  uint8_t VolumeName[32];
  uint8_t MountPath[64];
  uint32_t PhysicalDrive;
  uint32_t ScsiLunNumExt;
} ZVBVFC_LUN_INFO;

typedef struct _ZVBVFC_SCSI_CMND {
  uint32_t Version;
  /* Holds the second half of the 8-byte SCSI LUN, in the same form as ZVBVFC_LUN_INFO returns it. */
  uint32_t ScsiLunNumExt;
  uint32_t ScsiTgtNum;
  uint32_t ScsiLunNum;
  uint8_t Direction; /* 1 data in, 2 data out, else none */
  uint8_t CDBLength;
  uint8_t CDB[16];
  uint16_t SenseLength;
  uint8_t Sense[256];
} ZVBVFC_SCSI_CMND;

#pragma pack(pop)

#define ZVBVFC_LUN_INFO_V1_SIZE 213u

uint32_t ZVBVFC_GetVersion(char *text);
uint32_t ZVBVFC_LoadLibrary(void);
uint32_t ZVBVFC_FreeLibrary(void);
uint32_t ZVBVFC_GetPortCount(uint32_t *count);
/* The instance must be below the count from ZVBVFC_GetPortCount, which leaves virtual ports out. */
uint32_t ZVBVFC_OpenAdapter(uint32_t instance, uint32_t *handle);
uint32_t ZVBVFC_CloseAdapter(uint32_t handle);
uint32_t ZVBVFC_GetFcoeInfo(uint32_t handle, ZVBVFC_FCOE_INFO *info);
uint32_t ZVBVFC_GetVNPortInfo(uint32_t handle, uint32_t npivIndex, ZVBVFC_VNPORT_INFO *info);
uint32_t ZVBVFC_GetPortStats(uint32_t handle, uint32_t npivIndex, ZVBVFC_PORT_STATS *stats);
/* targets points to one pointer to a contiguous array; it is not an array of pointers. On success
   *count may come back lower than the room offered. */
uint32_t ZVBVFC_GetTgtInfo(uint32_t handle, uint32_t npivIndex, uint32_t *count,
                           ZVBVFC_TGT_INFO **targets);
/* A *count of 0 is refused as an invalid parameter, so a caller that wants to learn the size
   passes at least 1 and a valid first record. */
uint32_t ZVBVFC_GetLunInfo(uint32_t handle, uint32_t npivIndex, uint32_t target, uint32_t *count,
                           ZVBVFC_LUN_INFO **luns);
uint32_t ZVBVFC_SendScsiCommand(uint32_t handle, uint32_t npivIndex, ZVBVFC_SCSI_CMND *cmd,
                                uint32_t *dataLength, uint8_t *data);

#ifdef __cplusplus
}

static_assert(sizeof(ZVBVFC_FCOE_INFO) == 508, "FCoE record");
static_assert(offsetof(ZVBVFC_FCOE_INFO, MAC) == 245 && offsetof(ZVBVFC_FCOE_INFO, WWNN) == 251 &&
                  offsetof(ZVBVFC_FCOE_INFO, MTU) == 267 &&
                  offsetof(ZVBVFC_FCOE_INFO, FriendlyName) == 272 &&
                  offsetof(ZVBVFC_FCOE_INFO, VlanID) == 400 &&
                  offsetof(ZVBVFC_FCOE_INFO, PciBusNum) == 404 &&
                  offsetof(ZVBVFC_FCOE_INFO, PhyPortNum) == 422 &&
                  offsetof(ZVBVFC_FCOE_INFO, FWVersion) == 424 &&
                  offsetof(ZVBVFC_FCOE_INFO, NpivCount) == 456 &&
                  offsetof(ZVBVFC_FCOE_INFO, PCIESpeed) == 460 &&
                  offsetof(ZVBVFC_FCOE_INFO, MFWVersion) == 476,
              "FCoE offsets");
static_assert(sizeof(ZVBVFC_VNPORT_INFO) == 168, "VN-port record");
static_assert(offsetof(ZVBVFC_VNPORT_INFO, NPIVTag) == 28 &&
                  offsetof(ZVBVFC_VNPORT_INFO, FabricName) == 50 &&
                  offsetof(ZVBVFC_VNPORT_INFO, FcfMAC) == 58 &&
                  offsetof(ZVBVFC_VNPORT_INFO, PortFCID) == 80 &&
                  offsetof(ZVBVFC_VNPORT_INFO, FabricVlan) == 88 &&
                  offsetof(ZVBVFC_VNPORT_INFO, PortType) == 91 &&
                  offsetof(ZVBVFC_VNPORT_INFO, PortSpeed) == 96 &&
                  offsetof(ZVBVFC_VNPORT_INFO, SwitchName) == 104 &&
                  offsetof(ZVBVFC_VNPORT_INFO, PortState) == 112 &&
                  offsetof(ZVBVFC_VNPORT_INFO, PortSupportedSpeed) == 116 &&
                  offsetof(ZVBVFC_VNPORT_INFO, NpivIndex) == 132 &&
                  offsetof(ZVBVFC_VNPORT_INFO, HbaName) == 136,
              "VN-port offsets");
static_assert(sizeof(ZVBVFC_PORT_STATS) == 244 && offsetof(ZVBVFC_PORT_STATS, LinkFailures) == 236,
              "statistics record");
static_assert(sizeof(ZVBVFC_TGT_INFO) == 34 && offsetof(ZVBVFC_TGT_INFO, PortID) == 24 &&
                  offsetof(ZVBVFC_TGT_INFO, PortState) == 28 &&
                  offsetof(ZVBVFC_TGT_INFO, LunCount) == 30,
              "FC target record");
static_assert(sizeof(ZVBVFC_LUN_INFO) == 217 &&
                  offsetof(ZVBVFC_LUN_INFO, ScsiLunNumExt) == ZVBVFC_LUN_INFO_V1_SIZE,
              "FC LUN record");
static_assert(sizeof(ZVBVFC_SCSI_CMND) == 292 && offsetof(ZVBVFC_SCSI_CMND, Sense) == 36,
              "FC SCSI command record");
#endif

#endif
