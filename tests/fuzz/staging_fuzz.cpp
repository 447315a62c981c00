// The staging files of every configuration group, as the edit-then-apply commands read them
// back (a user may have edited them by hand), for each family and port count; then a key
// edited in place and the file read again. The first byte picks the group (bits 0-5), the
// family (bit 6: 867xx) and the port count (bit 7: four).
#include <string.h>

#include <string>

#include "AdapterDefaultCfgCmdsProcessor.h"
#include "AdapterNParCfgCmdsProcessor.h"
#include "AdapterQinQCmdsProcessor.h"
#include "AdapterSRIOVCmdsProcessor.h"
#include "FileOps.h"
#include "PhysicalPortFCoEBootCfg867xxCmdsProcessor.h"
#include "PhysicalPortFCoEBootCfgCmdsProcessor.h"
#include "PhysicalPortISCSIBootCfg867xxCmdsProcessor.h"
#include "fuzz_driver.h"

namespace {

const U32 kNic86531 = 5, kNic867xx = 6;

PHYSICAL_ADAPTER_R_INFO Board(U32 nicType, U32 ports) {
  PHYSICAL_ADAPTER_R_INFO a;
  a.nic_type = nicType;
  a.max_phy_ports = ports;
  return a;
}

// For plain structures only, since memset overwrites the whole object. Zeroing gives both reads of
// a file the same starting values.
template <class T>
T Zeroed() {
  T t;
  memset(&t, 0, sizeof t);
  return t;
}

// One read of the group's file; the key is one the group's own writer uses.
struct Group {
  // The path serves both to place the input and to read it back, so writer and reader cannot drift
  // apart.
  const char *path, *key;
  // A plain function pointer, which the table's lambdas convert to because they capture nothing.
  void (*read)(const char *path, U32 nicType, U32 ports);
};

// The position in this table is what the first input byte selects. Inserting or reordering groups
// changes which reader a saved input reaches; even appending one changes the remainder for larger
// selectors.
const Group kGroups[] = {
    {"/tmp/NParCfg_Adapter_0_3_0", "Part_Func_0_Cfg_Flags",
     [](const char *p, U32 nic, U32 ports) {
       if (nic == kNic86531) {
         ZV_NIC_PART_CFG c = Zeroed<ZV_NIC_PART_CFG>();
         AdapterNParCfgCmdsProcessor::ReadNParCfgFile(p, Board(nic, ports), c);
       } else {
         ZV_867XX_NIC_PART_CFG c = Zeroed<ZV_867XX_NIC_PART_CFG>();
         AdapterNParCfgCmdsProcessor::ReadNParCfgFile867xx(p, Board(nic, ports), c);
       }
     }},
    {"/tmp/DefaultCfg_Adapter_0_3_0", "Port_0_iSCSI",
     [](const char *p, U32 nic, U32 ports) {
       if (nic == kNic86531) {
         DefCfgResMap m;
         // The map is given entries 0 to 7 before the read, each zeroed, so the reader starts with
         // a record for every one of them.
         for (U32 f = 0; f < 8; ++f) m[f] = Zeroed<ZV_RES_CFG>();
         AdapterDefaultCfgCmdsProcessor::ReadDefCfgFile(p, Board(nic, ports), m);
       } else {
         ZV_867XX_NIC_PART_CFG c = Zeroed<ZV_867XX_NIC_PART_CFG>();
         AdapterDefaultCfgCmdsProcessor::ReadDefCfgFile867xx(p, Board(nic, ports), c);
       }
     }},
    {"/tmp/SriovCfg_Adapter_0_3_0", "SRIOV",
     [](const char *p, U32 nic, U32 ports) {
       U32 enabled = 0;
       if (nic == kNic86531) {
         ZV_NIC_PART_CFG c = Zeroed<ZV_NIC_PART_CFG>();
         // The type of the structure pointer selects the overload, here the 86531 one and below
         // the 867xx one.
         AdapterSRIOVCmdsProcessor::ReadSriovCfgFile(p, Board(nic, ports), &c, enabled);
       } else {
         ZV_867XX_NIC_PART_CFG c = Zeroed<ZV_867XX_NIC_PART_CFG>();
         AdapterSRIOVCmdsProcessor::ReadSriovCfgFile(p, Board(nic, ports), &c, enabled);
       }
     }},
    {"/tmp/QinQ_Adapter_0_3_0", "QinQ_Port_0_VLAN_Mode",
     [](const char *p, U32, U32 ports) {
       // One reader serves both families, so the family bit makes no difference to this group.
       ZV_NIC_VLAN_TABLE_CFG t = Zeroed<ZV_NIC_VLAN_TABLE_CFG>();
       AdapterQinQCmdsProcessor::ReadQinQFile(p, (U8)ports, t);
     }},
    {"/tmp/FCoEBootCfg_Port_0_3_0_0", "FCoE_Boot_Enable",
     [](const char *p, U32 nic, U32 ports) {
       U32 protocol = 0;
       if (nic == kNic86531) {
         NVM_FCB_CFG_BLOCK c = Zeroed<NVM_FCB_CFG_BLOCK>();
         PhysicalPortFCoEBootCfgCmdsProcessor::ReadFCoEBootCfgFile(p, c);
       } else {
         nvm_fcoe_cfg c = Zeroed<nvm_fcoe_cfg>();
         // The port index counts from zero, so ports - 1 is the last port: 3 on a four-port board.
         PhysicalPortFCoEBootCfg867xxCmdsProcessor::ReadFCoEBootCfgFile(p, (U8)(ports - 1), c, protocol);
       }
     }},
    {"/tmp/ISCSIBootCfg_Port_0_3_0_0", "InitiatorIPAddress",
     [](const char *p, U32 nic, U32 ports) {
       U32 protocol = 0;
       nvm_iscsi_cfg c = Zeroed<nvm_iscsi_cfg>();
       ZV_867XX_NIC_PART_CFG part = Zeroed<ZV_867XX_NIC_PART_CFG>();
       // The board is 867xx whatever family was picked; for this group only the port count varies.
       PhysicalPortISCSIBootCfg867xxCmdsProcessor::ReadISCSIBootCfgFile(p, Board(kNic867xx, ports), (U8)(ports - 1), c,
                                                                        protocol, part);
     }},
};

int OneInput(const uint8_t *data, size_t size) {
  const uint8_t pick = zvfuzz::take(data, size);
  // The remainder keeps every selector within the table. With six groups, a first byte of 0x46
  // gives 6 % 6 = 0, the NPar group, with bit 6 choosing 867xx and bit 7 clear giving two ports.
  const Group &g = kGroups[(pick & 0x3F) % (sizeof kGroups / sizeof kGroups[0])];
  const U32 nic = pick & 0x40 ? kNic867xx : kNic86531;
  const U32 ports = pick & 0x80 ? 4 : 2;
  zvfuzz::place(g.path, data, size);
  g.read(g.path, nic, ports);
  // The edit works on the file just read, however malformed, and the second read then takes in
  // what the edit wrote. The order matters: the first read must see the input's own bytes.
  FileOps::UpdateKeyValueInFile(g.path, g.key, "1");
  g.read(g.path, nic, ports);
  return 0;
}

}  // namespace

// No adapters are needed, since the readers get a board description built here and only the
// simulated root is used.
int main(int argc, char **argv) { return zvfuzz::run(argc, argv, OneInput); }
