/* PCI information: the host's PCI function list, configuration space, product and vendor
 * texts from the PCI-ID databases, and the completion of each discovered function's record
 * from them. */
#ifndef ZV_PCI_H
#define ZV_PCI_H

#include "zv_memo_scope.h"
#include "zvmapi_adapter.h"
#include "zvmapi_list.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _PCI_DEV_INFO {
  U16 vendor_id;
  U16 device_id;
  U16 bus_num;
  U8 dev_num;
  U8 func_num;
  S32 irq_num;
  U8 cfgData[256];
  U32 cfg_data_len;
  U64 base_addr[6];
  U64 region_size[6];
  U64 rom_base_addr, rom_size;
  U32 domain_num;
} PCI_DEV_INFO_T;
typedef PCI_DEV_INFO_T PCI_DEV_INFO;

#define ZV_PROC_PCI_DIR "/proc/bus/pci"
#define ZV_SYS_PCI_DEVICES "/sys/bus/pci/devices"
#define ZV_PCI_IDS_NAME_LEN 512

/* PCI-ID database names. */
#define ZV_SYS_PCI_IDS_1 "/usr/share/hwdata/pci.ids"
#define ZV_SYS_PCI_IDS_2 "/usr/share/pci.ids"
#define ZV_MAKER_PCI_IDS "zvrn_pci.ids"
#define ZV_MAKER_WSPLUGIN_PCI_IDS "zvrn_wsplugin_pci.ids"
#define ZV_MAKER_PCI_IDS_OPT "/opt/Zavren_Corporation/zvmapiesx/zvrn_pci.ids"
#define ZV_MAKER_PCI_IDS_SHARE "/usr/share/zvrn_pci.ids"
#define ZV_DRIVER_PCI_IDS "/usr/share/hwdata/driver.pciids.d/vrn2x.ids"

/* Window sizes encoded as their index: entry i (1..15) is 2^(15+i) bytes, entry 0 is 0. */
extern const U32 bar_size_table[16];
/* The index of `size` in bar_size_table, 0 when it is not there. */
U32 zv_bar_size_index(U64 size);

/* The folder and the full path of the file that holds the library. */
extern char gpInstallationPath[256];
extern char gpModuleNamePath[256];
void GetInstallationPath(void);

/* The host's PCI function list of the last discovery (records in the reverse order of the
 * platform listing), or null when it was not built. */
extern _LIST_T *pPciDevList;

/* Builds a PCI function list from the platform listing; null when there is none. */
_LIST_T *GetAllPciDevInfo(void);
/* Frees every node and record of a list and the list head; null is accepted. */
void FreePciDevList(void *pDevList);
/* The record of pPciDevList at the function's location, or null. */
PCI_DEV_INFO_T *GetPciCfgInfo(ADAPTER_INFO *pAdapter);
/* The same search in a given list. */
PCI_DEV_INFO_T *zv_find_pci_dev(_LIST_T *pList, U32 domain, U32 bus, U32 dev, U32 func);
/* pci_base_addr and pci_base_addr2 from the function's sysfs resource file. */
void GetPciBaseAddr(ADAPTER_INFO *pAdapter);

/* The system database (empty when none opens) and the maker's database (empty when none
 * opens), each in ZV_PCI_IDS_NAME_LEN bytes. */
void FindSysPciIdsFile(char *name);
void FindObcPciIdsFile(char *name);

/* Vendor and product texts of pDev (pVendor 80 bytes, pProd 512 bytes). -1 when no database
 * is named or memory is short, else 0. flag 1 allows the driver-supplied database as a
 * second try. */
int GetProdInfo(PCI_DEV_INFO_T *pDev, char *pSysPciIdsFile, char *pObcPciFile, char *pVendor,
                char *pProd, BOOL flag);

/* Builds pPciDevList and completes every record of the physical list from it. */
void UpdateAdapterInfo(void);

#ifdef __cplusplus
}

// While one lives, each function's sysfs resource file is read once: the pass's listing and
// its records take the same text.
struct ZvPassResources;
class ZvPciPass {
 public:
  ZvPciPass();
  ~ZvPciPass();

 private:
  ZvMemoScope<ZvPassResources> scope_;
};
#endif

#endif
