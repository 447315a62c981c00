// The storage side of the simulated host, as the storage drivers see it: the ports each driver
// reports (HBAs and, for FC, their NPIV VN ports), their records, sessions, targets, LUNs and
// SCSI answers, all derived from the [hba], [vnport], [session], [target] and [lun] sections.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "storage_wire.h"
#include "zvsim/host.h"

namespace zvsim {
namespace storage {

bool isFcDriver(const std::string &drv);

struct SLun {
  const Section *spec = nullptr;
  uint64_t number = 0;
};

struct STarget {
  const Section *spec = nullptr;
  unsigned index = 0;  // t of [target H.t]
  bool online = true;
  std::vector<SLun> luns;
};

// One port a driver reports.
struct SPort {
  const Hba *hba = nullptr;
  const Section *vn = nullptr;  // the [vnport] of an NPIV port
  unsigned npivIndex = 0;
  uint32_t hostNo = 0;
  std::string name;  // "k25-fcoe" or "k25-fcoe.1"
  std::vector<STarget> targets;  // FC: of this VN port; iSCSI: all, by index
  std::vector<const Section *> sessions;
};

// The ports of driver `drv` in host order (physical port, then its VN ports).
std::vector<SPort> portsOf(const Host &h, const std::string &drv);

// The SCSI devices of the host's LUNs, in the order the SCSI layer would find them (iSCSI
// ports, then FC ports with their online targets): the H:C:T:L name, the disk node (the
// LUN's `device`, else the next free sdX) and the generic node sgN with their numbers.
struct ScsiNode {
  std::string hctl;
  const Section *lun = nullptr;  // the [lun] section
  std::string sd, sg;
  unsigned sdMajor = 8, sdMinor = 0, sgMinor = 0;
};
std::vector<ScsiNode> scsiNodes(const Host &h);
// "5:0:1:4611967493404098560": the LUN as the host prints it, all 64 bits.
std::string hctlName(uint32_t host, unsigned tgt, uint64_t lun);
const SPort *byHostNo(const std::vector<SPort> &ports, uint32_t hostNo);
// Names a request on the port goes by, for the fault plan.
std::vector<std::string> faultTargets(const Host &h, const SPort &p);

void fillPci(const Host &h, const SPort &p, storwire::Pci *out, bool withChipRev);
void fillIscsiPort(const Host &h, const SPort &p, storwire::IscsiPort *out);
void fillFcPort(const Host &h, const SPort &p, storwire::FcPort *out, bool newerLayout, bool native);
// Driver status; 0 when the record was filled.
uint32_t fillSession(const Host &h, const SPort &p, uint32_t index, storwire::IscsiSess *out);
uint32_t fillIscsiTarget(const Host &h, const SPort &p, uint32_t index, storwire::IscsiTgt *out);
uint32_t fillFcTarget(const Host &h, const SPort &p, uint32_t index, storwire::FcTgt *out);
uint32_t fillFcf(const Host &h, const SPort &p, storwire::Fcf *out);
void fillStats(const Host &h, const SPort &p, storwire::FcStats *out);

// A SCSI command to target `tgt` (driver index) of the port: the answer data (cut to `room`),
// the sense bytes and the driver status.
struct ScsiResult {
  uint32_t status = 0;
  std::vector<uint8_t> data;
  std::vector<uint8_t> sense;
};
ScsiResult scsi(const Host &h, const SPort &p, uint32_t tgt, uint64_t lun, const uint8_t *cdb,
                unsigned cdbLen, uint32_t room, const char *ch);

}  // namespace storage
}  // namespace zvsim
