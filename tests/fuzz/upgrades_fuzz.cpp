// Multi-boot packages one after another on one simulated board, as an administrator updates a
// board twice: what one package left in the NVM (directory, images, their lengths) is what the
// next one's engine reads. The input holds up to four packages split at kNext; the first byte
// picks the board (bits 0-1), leaves "-F" out so that the version checks run (bit 2) and goes
// straight to the family's engine, past the bridge's checks (bit 3). The board's NVM is put
// back after each input.
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "../tools/zv-fwreq/fwreq.h"
#include "fuzz_driver.h"
#include "zv_lifecycle.h"

namespace {

const char kNext[] = "\nZVNEXT\n";
const size_t kMaxPackages = 4;

struct Board {
  const char *service, *adapter;
};
const Board kBoards[] = {{"vmnic2", "BX2"}, {"vmnic30", "K25"}, {"vmnic36", "PM2"}, {"vmnic2", "BX2"}};

std::map<std::string, zvfuzz::KeptNvm> g_nvm;

std::vector<std::string> Packages(const uint8_t *data, size_t size) {
  const std::string all = zvfuzz::text(data, size);
  std::vector<std::string> out;
  size_t from = 0;
  while (out.size() + 1 < kMaxPackages) {
    const size_t at = all.find(kNext, from);
    if (at == std::string::npos) break;
    out.push_back(all.substr(from, at - from));
    from = at + sizeof kNext - 1;
  }
  out.push_back(all.substr(from));
  return out;
}

int OneInput(const uint8_t *data, size_t size) {
  const uint8_t pick = zvfuzz::take(data, size);
  const Board &b = kBoards[pick & 3];
  U32 h = 0;
  if (!zvfwreq::FindFunction(b.service, &h)) abort();
  for (const std::string &package : Packages(data, size)) {
    zvfuzz::place("/tmp/fuzz.wbi", package);
    std::vector<const char *> words = {"upgrade", "-noreset", "-wbi"};
    if (pick & 8) words = {"_upgrade", "-wbi"};
    if (!(pick & 4)) words.insert(words.begin() + 1, "-F");
    words.push_back("/tmp/fuzz.wbi");
    zvfwreq::CopyRecords(h);
    zvfwreq::Run(words);
  }
  g_nvm.at(b.adapter).restore();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  zvfuzz::host();
  if (ZVmapiInitialize() != 0) return 1;
  for (const Board &b : kBoards) g_nvm.emplace(b.adapter, zvfuzz::KeptNvm(b.adapter));
  const int rc = zvfuzz::drive(argc, argv, OneInput);
  ZVmapiUninitialize();
  return zvfuzz::end(rc);
}
