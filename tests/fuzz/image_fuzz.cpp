// Single images of every kind through the commands that take them, as an administrator runs
// them: the bridge's upgrade command (its image and device checks, then the family's engine)
// for each image option on a board of each family, the external-PHY download, and the
// legacy engine's programming of an NVRAM image. The first byte picks the command (bits 0-5;
// bit 6: an upgrade straight to the family's engine, past the bridge's checks; bit 7: without
// "-F", so that the version checks run). The board's NVM is put back after each run.
#include <map>
#include <string>
#include <vector>

#include "../tools/zv-fwreq/fwreq.h"
#include "fuzz_driver.h"
#include "zv_lifecycle.h"

namespace {

struct Command {
  const char *service, *adapter;
  std::vector<const char *> words;  // the image file follows
};

#define UPGRADE(service, adapter, option) {service, adapter, {"upgrade", "-noreset", option}}
const Command kCommands[] = {
    UPGRADE("vmnic0", "L19", "-bc"),       UPGRADE("vmnic0", "L19", "-ipmi"),
    UPGRADE("vmnic0", "L19", "-ymp"),      UPGRADE("vmnic0", "L19", "-ncsi"),
    UPGRADE("vmnic0", "L19", "-wba"),      UPGRADE("vmnic0", "L19", "-ib"),
    UPGRADE("vmnic0", "L19", "-ib_ipv6"),  UPGRADE("vmnic0", "L19", "-feb"),
    UPGRADE("vmnic0", "L19", "-wcm"),      {"vmnic0", "L19", {"_prg", "0"}},
    UPGRADE("vmnic2", "BX2", "-mfw"),      UPGRADE("vmnic2", "BX2", "-wba"),
    UPGRADE("vmnic2", "BX2", "-ib"),       UPGRADE("vmnic2", "BX2", "-feb"),
    UPGRADE("vmnic2", "BX2", "-l2t"),      UPGRADE("vmnic2", "BX2", "-ncsi"),
    UPGRADE("vmnic2", "BX2", "-wcm"),      UPGRADE("vmnic2", "BX2", "-bc"),
    UPGRADE("vmnic2", "BX2", "-vpd"),      {"vmnic2", "BX2", {"_prg", "0"}},
    UPGRADE("vmnic30", "K25", "-mfw"),     UPGRADE("vmnic30", "K25", "-wba"),
    UPGRADE("vmnic30", "K25", "-init_hw"), UPGRADE("vmnic30", "K25", "-iscsi_cfg"),
    UPGRADE("vmnic30", "K25", "-fcoe_cfg"), UPGRADE("vmnic30", "K25", "-pk"),
    UPGRADE("vmnic30", "K25", "-meta"),    UPGRADE("vmnic30", "K25", "-pldm"),
    UPGRADE("vmnic30", "K25", "-phy_nq"),  UPGRADE("vmnic30", "K25", "-vpd"),
    UPGRADE("vmnic30", "K25", "-wcm"),     {"vmnic30", "K25", {"phy", "-upg"}},
};
#undef UPGRADE
const size_t kCount = sizeof kCommands / sizeof kCommands[0];

std::map<std::string, zvfuzz::KeptNvm> g_nvm;

int OneInput(const uint8_t *data, size_t size) {
  const uint8_t pick = zvfuzz::take(data, size);
  const Command &c = kCommands[(pick & 0x3F) % kCount];
  zvfuzz::place("/tmp/fuzz.img", data, size);
  std::vector<const char *> words = c.words;
  if (words[0] == std::string("upgrade")) {
    if (pick & 0x40) words = {"_upgrade", words[2]};
    // "-F" before the option: the engine takes the word after an option as its file.
    if (!(pick & 0x80)) words.insert(words.begin() + 1, "-F");
  }
  words.push_back("/tmp/fuzz.img");
  U32 h = 0;
  if (!zvfwreq::FindFunction(c.service, &h)) abort();
  zvfwreq::CopyRecords(h);
  zvfwreq::Run(words);
  g_nvm.at(c.adapter).restore();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  zvfuzz::host();
  if (ZVmapiInitialize() != 0) return 1;
  for (const Command &c : kCommands) g_nvm.emplace(c.adapter, zvfuzz::KeptNvm(c.adapter));
  const int rc = zvfuzz::drive(argc, argv, OneInput);
  ZVmapiUninitialize();
  return zvfuzz::end(rc);
}
