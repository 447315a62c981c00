// A META text bound to NVM_CFG1 buffers of exactly 4240 bytes: every option it names read for
// every entity instance, resolved and written, on either chip class and port count; then the
// configuration upgrade's translation with the text as the incoming and the current META.
#include <stdlib.h>

#include <string>
#include <vector>

#include "common_nvm_cfg_upgrade_b4.h"
#include "fuzz_driver.h"
#include "nvm_cfg_parser.h"
#include "nvmcfg_meta.h"

namespace {

const size_t kWords = NVM_CFG1_BYTES / 4;

// A repeatable pattern: word 0 is the seed itself, and two images with different seeds differ in
// every word.
std::vector<u32> Image(u32 seed) {
  std::vector<u32> w(kWords);
  for (size_t i = 0; i < kWords; ++i) w[i] = (u32)(i * 0x9E3779B9u) ^ seed;
  return w;
}

// meta is taken by value because the parser is given a writable pointer into the text; each call
// thus starts from an unchanged META and a fresh image.
void Options(std::string meta, u32 boardFlag, u32 ports) {
  std::vector<u32> cfg = Image(0);
  NvmCfgParser p;
  if (p.initialize(reinterpret_cast<unsigned char *>(&meta[0]), cfg.data(), ports, boardFlag, ports - 1, 15) != 0)
    return;
  // The option numbers are copied out first, so the reads and writes below do not run while the
  // parser's own collection is being walked.
  std::vector<unsigned> numbers;
  for (VAL_IT it = nvmcfg_begin(p.mSupportedOptions); it != nvmcfg_end(p.mSupportedOptions); it = nvmcfg_it_next(it))
    numbers.push_back((unsigned)strtoul(nvmcfg_it_get_key(it), nullptr, 10));
  for (unsigned opt : numbers) {
    char name[64], text[64];
    unsigned long long v = 0;
    unsigned entity = 0, small = 0;
    p.getOptionValueWithDesc(opt, v, name, sizeof name, text, sizeof text);
    // Instances 0 to 16 go one past the 15 given to initialize, so an out-of-range instance is
    // asked for as well.
    for (unsigned i = 0; i < 17; ++i) p.getOptionValueWithDesc(opt, v, name, sizeof name, text, sizeof text, i);
    p.getOptionValue(opt, small);
    p.getOptionEntityType(opt, entity);
    // Flipping the lowest bit makes the value to write differ from the one last read: 6 becomes 7.
    unsigned long long w = v ^ 1;
    p.setOptionValue(opt, w, false);
    p.setOptionValue(opt, w, true);
    p.setOptionValue(opt, w, (int)ports - 1, 15);
    p.setOptionValue(opt, w, -1, -1);
  }
}

// The three images have different seeds and so differ in every word. The results are not compared
// with anything; a run fails only if the translation itself crashes or trips a check. An empty
// META is still a valid pointer, with length 0.
void Translate(std::string incoming, std::string current) {
  const std::vector<u32> def = Image(1), cur = Image(2), in = Image(3);
  std::vector<u32> out(kWords), outDef(kWords);
  u32 outSize = 0, outDefSize = 0;
  auto bytes = [](const std::vector<u32> &v) { return reinterpret_cast<const u8 *>(v.data()); };
  nvmcfg_update_cfg(bytes(def), NVM_CFG1_BYTES, bytes(cur), NVM_CFG1_BYTES, reinterpret_cast<u8 *>(&current[0]),
                    (u32)current.size(), bytes(in), NVM_CFG1_BYTES, reinterpret_cast<u8 *>(&incoming[0]),
                    (u32)incoming.size(), reinterpret_cast<u8 *>(out.data()), &outSize,
                    reinterpret_cast<u8 *>(outDef.data()), &outDefSize);
}

int OneInput(const uint8_t *data, size_t size) {
  const std::string meta = zvfuzz::text(data, size);
  // Four passes, each with its own parser: both board flags, each with two and four ports.
  for (u32 flag : {0u, 1u})
    for (u32 ports : {2u, 4u}) Options(meta, flag, ports);
  Translate(meta, meta);
  Translate(meta, "");
  return 0;
}

}  // namespace

int main(int argc, char **argv) { return zvfuzz::run(argc, argv, OneInput); }
