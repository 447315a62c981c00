// Multi-boot (ZILT) and PLDM packages: every reading the bridge and the upgrade make of a
// package file, for the boards of each family and for the file alone; the WBI image a PLDM
// package carries is read the same way.
#include <string.h>

#include <memory>
#include <string>

#include "MonolithicImage.h"
#include "PldmHeader.h"
#include "zvmapi_config.h"
#include "fuzz_driver.h"
#include "fwupg_files.h"

namespace {

using FWUpgLib_Internal::MonolithicImage;

struct Ids {
  u32 vid, did, svid, sdid;
};
// K25, BX2 and PM2.
const Ids kBoards[] = {{0x7A11, 0x8070, 0x7A11, 0x1010}, {0x7A10, 0x168E, 0x7A10, 0x1002},
                       {0x7A11, 0x8170, 0x7A24, 0x1011}};

void ReadZilt(MonolithicImage &m) {
  u32 version = 0, date = 0;
  char text[64];
  m.getVersionAndDate(version, date);
  m.getFormatedVersion(text, sizeof text);
  m.getFormatedDate(text, sizeof text);
  ZV_FW_INFO_86531 b3;
  ZV_FW_INFO_867XX_EX b4;
  memset(&b3, 0, sizeof b3);
  memset(&b4, 0, sizeof b4);
  m.get86531FwInfo(&b3, 5);
  m.get867XXFwInfo(&b4, 6);
  if (m.isValidImage() != 0) return;
  const u32 n = m.getNumImagesToUpgrade();
  for (u32 i = 0; i < n; ++i) m.getImageAtIndex((int)i);
  m.reshuffle_order(true);
  m.reshuffle_order(false);
  for (const char *name : {"MFW", "WBA", "PHY", "META", "NVM_CFG"}) {
    u8 *buf = nullptr;
    u32 size = 0;
    if (m.GetFwBuffer(name, &buf, &size) == 0) delete[] buf;
  }
  m.DeleteAllFiles();
}

void ReadPldm(const char *path) {
  PldmHeader p(path);
  p.ParsePldmFileHeader();
  for (const Ids &b : kBoards) p.IsValidPldmFileForDevice((u16)b.vid, (u16)b.did, (u16)b.svid, (u16)b.sdid);
  if (!p.IsValidPldmFile()) return;
  u32 version = 0, date = 0, offset = 0;
  p.GetPldmVersion();
  p.GetVersionAndDate(version, date);
  p.GetWbiOffset(offset);
  std::string written;
  if (p.ExtractWbiImage("/tmp/fuzz.pldm_pldmwbi", &written) == 0) {
    MonolithicImage m(written.c_str(), kBoards[0].vid, kBoards[0].did, kBoards[0].svid, kBoards[0].sdid);
    ReadZilt(m);
  }
}

int OneInput(const uint8_t *data, size_t size) {
  zvfuzz::place("/tmp/fuzz.pkg", data, size);
  for (const Ids &b : kBoards) {
    MonolithicImage m("/tmp/fuzz.pkg", b.vid, b.did, b.svid, b.sdid);
    ReadZilt(m);
  }
  MonolithicImage alone("/tmp/fuzz.pkg");
  ReadZilt(alone);
  ReadPldm("/tmp/fuzz.pkg");
  fwupg_request_end();
  return 0;
}

}  // namespace

int main(int argc, char **argv) { return zvfuzz::run(argc, argv, OneInput); }
