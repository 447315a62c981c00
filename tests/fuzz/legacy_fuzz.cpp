// The 7412 family's NVRAM engine over any file, inside one bridge request on the L19 board:
// its upgrade command for every image option (bundles of headed entries, sectioned
// firmware images, plain images) and its programming of an NVRAM image. Faster than the
// bridge's road (image_fuzz), and past the bridge's checks. The first byte picks the command
// (bit 7: without "-F", so that the version checks run); the NVM is put back after each run.
#include <tcl.h>

#include <string>
#include <vector>

#include "UpgLx2Wrapper.h"
#include "fuzz_driver.h"
#include "fwupg_request.h"
#include "zv_lifecycle.h"

namespace {

const std::vector<std::vector<std::string>> kCommands = {
    {"_upgrade", "-bc"},  {"_upgrade", "-ipmi"},      {"_upgrade", "-ymp"},     {"_upgrade", "-ncsi"},
    {"_upgrade", "-wba"}, {"_upgrade", "-rxp"},       {"_upgrade", "-ib"},      {"_upgrade", "-ib_ipv4n6"},
    {"_upgrade", "-ib_ipv6"}, {"_upgrade", "-feb"},   {"_upgrade", "-wcm"},     {"_prg", "0"},
};

Tcl_Interp *g_interp = nullptr;
const zvfuzz::KeptNvm *g_nvm = nullptr;

int OneInput(const uint8_t *data, size_t size) {
  const uint8_t pick = zvfuzz::take(data, size);
  std::vector<std::string> words = kCommands[(pick & 0x7F) % kCommands.size()];
  // "-F" before the option: the word after an option is its file.
  if (words[0] == "_upgrade" && !(pick & 0x80)) words.insert(words.begin() + 1, "-F");
  words.push_back("/tmp/fuzz.img");
  zvfuzz::place("/tmp/fuzz.img", data, size);
  try {
    EvalWords(g_interp, words);
  } catch (...) {
  }
  Tcl_ResetResult(g_interp);
  g_nvm->restore();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  zvfuzz::host();
  if (ZVmapiInitialize() != 0) return 1;
  const zvfuzz::KeptNvm nvm("L19");
  g_nvm = &nvm;
  int rc = 1;
  zvtest::InRequest("vmnic0", [&](Tcl_Interp *interp) {
    g_interp = interp;
    rc = zvfuzz::drive(argc, argv, OneInput);
  });
  ZVmapiUninitialize();
  return zvfuzz::end(rc);
}
