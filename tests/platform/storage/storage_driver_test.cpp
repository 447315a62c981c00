// The simulated storage drivers on their own wire: channel signatures and records, the
// character devices' header checks, SCSI answers and the rendered storage files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <vector>

#include "test_root.h"
#include "zv_vmkmgmt.h"
#include "zvos.h"
#include "zvsim/session.h"

namespace {

#pragma pack(push, 1)
// Talks to the simulated storage drivers in their raw record formats and compares the answers with
// the files rendered for the same host. Each test first creates a Session, which provides the host
// that later device opens, channel calls and file reads refer to. For the character devices a Hdr
// is the ioctl argument and its addr points to the payload; for SCSI commands that payload is a
// ScsiAddr, which in turn points to the data buffer. Both structs must stay packed, as status sits
// at offset 14 and data_addr at 292, where normal alignment would insert padding.
struct Hdr {
  char signature[8];
  uint16_t addrmode, version, subcode;
  uint32_t status;
  uint16_t hbaselect;
  uint64_t addr;
  uint8_t reserved[36];
};
struct ScsiAddr {
  uint32_t lun_ext, tgt, lun;
  uint8_t direction, cdb_len, cdb[16];
  uint16_t sense_len;
  uint8_t sense[256];
  uint32_t data_len;
  uint64_t data_addr;
  uint8_t reserved[20];
};
#pragma pack(pop)
// The 64 is also encoded in the ioctl codes used below: 0xC0406201 carries size 0x40.
static_assert(sizeof(Hdr) == 64 && sizeof(ScsiAddr) == 320, "test records");

// Zeroes everything first, so status and the reserved bytes start at 0, then pads the signature
// with zeros to its 8 bytes. Only the payload's address is stored, so the payload must outlive the
// ioctl.
Hdr header(const char *sig, uint16_t hba, void *payload) {
  Hdr h;
  memset(&h, 0, sizeof h);
  strncpy(h.signature, sig, sizeof h.signature);
  h.addrmode = 2;
  h.version = 1;
  h.hbaselect = hba;
  h.addr = (uint64_t)(uintptr_t)payload;
  return h;
}

// Only the first byte needs the cast: shifted by 24 as a signed int it could reach the sign bit.
uint32_t be32(const uint8_t *b) { return (uint32_t)b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]; }

TEST(StorageDriver, CharacterDeviceChecksItsHeader) {
  zvsim::Session s;
  int fd = zvos_open("/dev/char/vmkdriver/vrn2i", O_RDWR);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(zvos_fstat(fd, &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // Starts at -1 so that an answer the driver never wrote can't pass for a count.
  int32_t count[2] = {-1, -1};
  Hdr h = header("VRN2I", 0, count);
  ASSERT_EQ(zvos_ioctl(fd, 0xC0406201, &h), 0);
  // The unary plus makes a copy, because the macro takes references and the packed field is not
  // aligned for one.
  EXPECT_EQ(+h.status, 0u);
  EXPECT_EQ(count[0], 2);  // L19 and BX2
  struct Bad {
    const char *what;
    unsigned long code;
    Hdr h;
    int err;
  };
  Hdr wrongSig = header("KPQ", 0, count), wrongMode = header("VRN2I", 0, count);
  wrongMode.addrmode = 1;
  // Each entry breaks one thing. Header faults give EINVAL; a code with another type byte (0x71
  // for 0x62) or another size (0x20 for 0x40) gives ENOTTY, although its header is valid.
  const Bad bad[] = {{"signature", 0xC0406201, wrongSig, EINVAL},
                     {"addrmode", 0xC0406201, wrongMode, EINVAL},
                     {"type byte of kpq", 0xC0407101, header("VRN2I", 0, count), ENOTTY},
                     {"size", 0xC0206201, header("VRN2I", 0, count), ENOTTY}};
  // Iterates over copies, since the ioctl takes a writable header and the table is const.
  for (Bad b : bad) {
    errno = 0;
    EXPECT_EQ(zvos_ioctl(fd, b.code, &b.h), -1) << b.what;
    EXPECT_EQ(errno, b.err) << b.what;
  }
  // Host number of driver instance 1 (BX2); an instance the driver does not have fails.
  uint32_t hn[2] = {};
  h = header("VRN2I", 1, hn);
  ASSERT_EQ(zvos_ioctl(fd, 0xC0406202, &h), 0);
  EXPECT_EQ(hn[0], 2u);
  h = header("VRN2I", 7, hn);
  // The ioctl itself succeeds for an unknown instance; the failure shows only in the header's
  // status, so callers must look at both.
  ASSERT_EQ(zvos_ioctl(fd, 0xC0406202, &h), 0);
  EXPECT_NE(+h.status, 0u);
  // The journal has both requests in order, including the one that failed.
  EXPECT_EQ(s.journal().where("op=stor:2").values("hba"), (std::vector<std::string>{"1", "7"}));
  zvos_close(fd);
  // Only devices some HBA uses exist.
  EXPECT_LT(zvos_open("/dev/char/vmkdriver/kpq", O_RDWR), 0);
}

// The PCI record's link speed and width are those of the function's PCI Express link status
// in configuration space (dword 0xBC here), on every family.
TEST(StorageDriver, PciRecordLinkAgreesWithTheConfigurationSpace) {
  zvsim::Session s;
  int fd = zvos_open("/dev/char/vmkdriver/vrn2i", O_RDWR);
  ASSERT_GE(fd, 0);
  const struct {
    uint16_t instance;
    const char *config;
  } cases[] = {{0, "/sys/bus/pci/devices/0000:03:00.0/config"}, {1, "/sys/bus/pci/devices/0000:04:00.2/config"}};
  for (const auto &c : cases) {
    uint8_t pci[64];
    // Filled with 0xEE so that fields the driver leaves unwritten stand out.
    memset(pci, 0xEE, sizeof pci);
    Hdr h = header("VRN2I", c.instance, pci);
    ASSERT_EQ(zvos_ioctl(fd, 0xC0406203, &h), 0);
    ASSERT_EQ(+h.status, 0u);
    uint32_t speed, width;
    memcpy(&speed, pci + 20, 4);
    memcpy(&width, pci + 24, 4);
    std::string cs = zvtest::readFile(s.root(c.config));
    // Has to hold before the read at 0xBC below, which would otherwise run past the string.
    ASSERT_EQ(cs.size(), 256u);
    uint32_t link;
    memcpy(&link, cs.data() + 0xBC, 4);
    // The upper half of the dword is the link status: bits 16 to 19 hold the speed code and 20 to
    // 25 the width. A dword of 0x00820000 means speed code 2 and width 8, for which the record
    // must say 21 and 8.
    EXPECT_EQ(speed, 19 + ((link >> 16) & 0xF)) << c.config;
    EXPECT_EQ(width, (link >> 20) & 0x3F) << c.config;
  }
  zvos_close(fd);
}

// Every LUN, iSCSI or FC, has its SCSI device directory (a 64-bit LUN under its whole number),
// whose block and generic entries name device nodes that stat reports with those numbers.
TEST(StorageDriver, ScsiDevicesHaveTheirNodes) {
  zvsim::Session s;
  const std::string dev = "/sys/bus/scsi/devices/";
  // The number is 0x4001000000000000 in decimal. Cut to 32 bits it would be 0 and collide with the
  // plain LUN 0 checked next. Model names are padded with blanks to 16 characters.
  EXPECT_EQ(zvtest::readFile(s.root(dev + "5:0:0:4611967493404098560/model")), "VDISK-EXT       \n");
  EXPECT_EQ(zvtest::readFile(s.root(dev + "5:0:0:0/model")), "VDISK           \n");
  for (const char *hctl : {"5:0:0:0", "6:0:0:1", "3:0:0:0"}) {
    // root() gives the real path inside the host folder for plain calls such as opendir, while the
    // zvos_ calls below take the path as seen on the simulated host.
    std::string blockDir = s.root(dev + hctl + "/block");
    DIR *d = opendir(blockDir.c_str());
    ASSERT_NE(d, nullptr) << hctl;
    std::string sd;
    while (struct dirent *e = readdir(d))
      if (e->d_name[0] != '.') sd = e->d_name;
    closedir(d);
    unsigned maj = 0, min = 0;
    ASSERT_EQ(sscanf(zvtest::readFile(blockDir + "/" + sd + "/dev").c_str(), "%u:%u", &maj, &min), 2) << hctl;
    struct stat st;
    ASSERT_EQ(zvos_lstat(("/dev/" + sd).c_str(), &st), 0) << sd;
    EXPECT_TRUE(S_ISBLK(st.st_mode)) << sd;
    EXPECT_EQ(major(st.st_rdev), maj) << sd;
    EXPECT_EQ(minor(st.st_rdev), min) << sd;
  }
  struct stat st;
  ASSERT_EQ(zvos_stat("/dev/sg0", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(major(st.st_rdev), 21u);
  // The offline FC target has no devices; the sysfs mount names /sys.
  EXPECT_FALSE(std::ifstream(s.root(dev + "6:0:1:0/model")).good());
  EXPECT_NE(zvtest::readFile(s.root("/proc/mounts")).find("sysfs /sys sysfs "), std::string::npos);
}

TEST(StorageDriver, ALunsGivenDiskNameIsKeptAndSkippedByTheOthers) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  // This LUN is not the first one found, so its name has to be set aside before free names are
  // handed out; otherwise the bx2-iscsi LUN would take sda as well.
  h.lun("k25-fcoe", 0, 1).set("device", "sda");
  zvsim::Session s(h);
  EXPECT_EQ(zvtest::readFile(s.root("/sys/bus/scsi/devices/6:0:0:1/block/sda/dev")), "8:0\n");
  struct stat st;
  ASSERT_EQ(zvos_stat("/dev/sda", &st), 0);
  EXPECT_TRUE(S_ISBLK(st.st_mode));
  EXPECT_EQ(minor(st.st_rdev), 0u);
  // The first LUN found (bx2-iscsi) takes the next free name.
  EXPECT_EQ(zvtest::readFile(s.root("/sys/bus/scsi/devices/2:0:0:0/block/sdb/dev")), "8:16\n");
}

TEST(StorageDriver, ScsiAnswersDecodeAsTheLibrariesDecode) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  // One block more than 32 bits can count, so the last block's address is 0x100000000 and the two
  // capacity commands must answer differently.
  spec.lun("bx2-iscsi", 0, 1).set("number", "0x0000000012345678").disk("ZSIM", "BIG", 0x100000001ull, 4096);
  zvsim::Session s(spec);
  int fd = zvos_open("/dev/char/vmkdriver/vrn2i", O_RDWR);
  ASSERT_GE(fd, 0);
  // Sends one command to driver instance 1 and returns the header's status. The command bytes must
  // fit the 16 of cdb, as the copy isn't bounded.
  auto run = [&](uint32_t lunLo, std::vector<uint8_t> cdb, uint32_t room, std::vector<uint8_t> *out) {
    ScsiAddr c;
    memset(&c, 0, sizeof c);
    c.lun = lunLo;
    c.direction = 1;
    c.cdb_len = (uint8_t)cdb.size();
    memcpy(c.cdb, cdb.data(), cdb.size());
    c.sense_len = 256;
    out->assign(room + 16, 0xCC);  // room for an overrun to show
    c.data_len = room;
    c.data_addr = (uint64_t)(uintptr_t)out->data();
    Hdr h = header("VRN2I", 1, &c);
    EXPECT_EQ(zvos_ioctl(fd, 0xC0406208, &h), 0);
    return h.status;
  };
  std::vector<uint8_t> d;
  ASSERT_EQ(run(0, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0}, 16384, &d), 0u);
  // Two LUNs of 8 bytes each. The list follows an 8 byte header, which puts the second entry at
  // offset 16.
  ASSERT_EQ(be32(d.data()), 16u);
  const uint8_t *e = d.data() + 16;
  // The entry holds the low 16 bits first: 0x12345678 travels as 56 78 12 34.
  EXPECT_EQ((uint32_t)e[2] << 24 | e[3] << 16 | e[0] << 8 | e[1], 0x12345678u);
  // READ CAPACITY(10) saturates past 32 bits; (16) has the whole block count.
  ASSERT_EQ(run(0x12345678, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 32, &d), 0u);
  EXPECT_EQ(be32(d.data()), 0xFFFFFFFFu);
  EXPECT_EQ(be32(d.data() + 4), 4096u);
  ASSERT_EQ(run(0x12345678, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}, 32, &d), 0u);
  // The answer is the address of the last block, one less than the number of blocks.
  EXPECT_EQ((uint64_t)be32(d.data()) << 32 | be32(d.data() + 4), 0x100000000ull);
  // INQUIRY into 20 bytes: bounded by the data length.
  ASSERT_EQ(run(0, {0x12, 0, 0, 0, 255, 0}, 20, &d), 0u);
  EXPECT_EQ(std::string((char *)d.data() + 8, 4), "ZSIM");
  // Byte 20 is the first one past the data length and must still have its fill value, even though
  // the command allows 255 bytes.
  EXPECT_EQ(d[20], 0xCC);
  // ... and by the allocation length of the command.
  ASSERT_EQ(run(0, {0x12, 0, 0, 0, 36, 0}, 64, &d), 0u);
  EXPECT_EQ(d[35], ' ');
  EXPECT_EQ(d[36], 0xCC);
  // No LUN 9 is described, so the status is an error while the ioctl inside run() still returns 0.
  EXPECT_NE(run(9, {0x12, 0, 0, 0, 255, 0}, 64, &d), 0u);
  zvos_close(fd);
}

TEST(StorageDriver, ChannelsCheckTheCallersSignature) {
  zvsim::Session s;
  vmk_MgmtCallbackInfo cbs[7];
  // Parameter size for each callback, in order of the ids from 16 up. The first, 8 bytes, is the
  // count and status pair used below.
  const uint32_t sizes[7] = {8, 16, 72, 776, 1032, 392, 262444};
  for (int i = 0; i < 7; ++i) {
    memset(&cbs[i], 0, sizeof cbs[i]);
    cbs[i].location = VMK_MGMT_CALLBACK_KERNEL;
    cbs[i].synchronous = 1;
    cbs[i].numParms = 1;
    cbs[i].parmSizes[0] = sizes[i];
    cbs[i].parmTypes[0] = VMK_MGMT_PARMTYPE_INOUT;
    cbs[i].callbackId = 16 + i;
  }
  vmk_MgmtApiSignature sig;
  memset(&sig, 0, sizeof sig);
  sig.version = VMK_MGMT_VERSION(1, 0, 0, 0);
  strcpy(sig.name.string, "kpni");
  strcpy(sig.vendor.string, "Zavren");
  sig.numCallbacks = 7;
  // The signature points to the array instead of copying it, so the later edits of cbs[3] take
  // effect at the next init.
  sig.callbacks = cbs;
  vmk_MgmtUserHandle h = nullptr;
  ASSERT_EQ(vmk_MgmtUserInit(&sig, 701, &h), 0);
  struct {
    int32_t cnt, status;
  } count = {0, -1};
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(h, 0, 16, 1, &count), 0);
  EXPECT_EQ(count.cnt, 3);  // K25, PM2, WKP
  EXPECT_EQ(count.status, 0);
  // A record of the wrong size is refused at init.
  cbs[3].parmSizes[0] = 768;
  vmk_MgmtUserHandle h2 = nullptr;
  EXPECT_NE(vmk_MgmtUserInit(&sig, 701, &h2), 0);
  vmk_MgmtUserDestroy(h);
  // vbre3i has no HBA on the built-in host: not loaded.
  cbs[3].parmSizes[0] = 776;
  // The right record size is put back first, so that the name is the only reason left for a
  // refusal.
  strcpy(sig.name.string, "vbre3i");
  EXPECT_NE(vmk_MgmtUserInit(&sig, 701, &h2), 0);
}

TEST(StorageDriver, RendersTheStorageFiles) {
  zvsim::Session s;
  std::string proc = zvtest::readFile(s.root("/proc/scsi/vrn2fc/3"));
  EXPECT_NE(proc.find("SCSI Device Information"), std::string::npos);
  EXPECT_NE(proc.find("1000027a11040003"), std::string::npos);
  EXPECT_NE(proc.find("LPORT_ST_READY"), std::string::npos);
  // The one port in use is the vport-6:0-0 whose port name is read further down.
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/fc_host/host6/npiv_vports_inuse")), "1\n");
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/fc_host/host6/port_state")), "Online\n");
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/fc_remote_ports/rport-6:0-1/port_state")), "Blocked\n");
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/iscsi_host/host2/netdev")), "vmnic4\n");
  EXPECT_EQ(zvtest::readFile(s.root("/sys/bus/scsi/devices/5:0:0:0/vendor")), "ZSIM    \n");
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/fc_host/host3/symbolic_name")), "vrn2fc v1.0 over vmnic5\n");
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/fc_host/host6/device/vport-6:0-0/fc_vports/vport-6:0-0/port_name")),
            "0x1001027a113b0003\n");
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/fc_remote_ports/rport-6:0-0/port_id")), "0x020200\n");
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/fc_remote_ports/rport-6:0-0/device/target6:0:0/6:0:0:1/state")), "running\n");
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/uio/uio1/name")), "vrn2x_cnic\n");
  EXPECT_EQ(zvtest::readFile(s.root("/sys/class/uio/uio1/device/host2/netdev")), "vmnic4\n");
  struct stat st;
  EXPECT_EQ(stat(s.root("/dev/char/vmkdriver/vrn2fc").c_str(), &st), 0);
  // The device file is absent because no HBA of the built-in host uses kpq, in line with the
  // failed open in the first test.
  EXPECT_NE(stat(s.root("/dev/char/vmkdriver/kpq").c_str(), &st), 0);
}

}  // namespace
