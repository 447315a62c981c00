// An 86531/864xx NVM as the tests read it, without the product's parsers: big-endian words,
// the images the bootstrap and the directories list, and the room they leave.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>

namespace zvtest {

inline uint32_t be32At(const std::string &nv, uint64_t at) {
  if (at + 4 > nv.size()) return 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(nv.data()) + at;
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// What the bootstrap starts, and each image of the directory and the extended directory (the
// extended directory itself aside) by where it is listed and its type.
using Images86531 = std::map<std::string, std::string>;
inline Images86531 imagesOf86531(const std::string &nv) {
  Images86531 out;
  auto take = [&](const std::string &key, uint64_t at, uint64_t len) {
    out[key] = at + len <= nv.size() ? nv.substr(at, len) : "(outside the NVM)";
  };
  if (be32At(nv, 0) == 0x669955AAu) take("boot", be32At(nv, 12), 4ull * be32At(nv, 8));
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t attr = be32At(nv, 24 + 12 * i), at = be32At(nv, 28 + 12 * i), type = attr & 0xF0800003u;
    if (!(attr & 0x7FFFFCu)) continue;
    char key[24];
    if (i == 15 && type == 0xE0000000u) {
      for (uint32_t k = 0; k < be32At(nv, at) && k < 64; ++k) {
        const uint32_t xa = be32At(nv, at + 8 + 12 * k + 4);
        snprintf(key, sizeof key, "extended %08x", xa & 0xF0800003u);
        if (xa & 0x7FFFFCu) take(key, be32At(nv, at + 8 + 12 * k + 8), xa & 0x7FFFFCu);
      }
      continue;
    }
    snprintf(key, sizeof key, "primary %08x", type);
    take(key, at, attr & 0x7FFFFCu);
  }
  return out;
}

// The images and the board's fields of the fixed regions (manufacturing and feature blocks
// of both paths, VPD and the blocks between), by what they hold: no address takes part.
inline Images86531 contentOf86531(const std::string &nv) {
  Images86531 out = imagesOf86531(nv);
  static const struct {
    const char *name;
    uint32_t at, len;
  } kFixed[] = {{"fixed manufacturing 0", 256, 848}, {"fixed feature 0", 1104, 240}, {"fixed VPD", 1344, 256},
                {"fixed blocks 1600", 1600, 424},      {"fixed path 1", 2024, 1088}};
  for (const auto &f : kFixed) out[f.name] = nv.substr(f.at, f.len);
  return out;
}

// The bytes the images leave free above the fixed regions (3112 bytes) once packed.
inline uint32_t packedFree86531(const std::string &nv) {
  uint64_t used = 3112 + 4ull * be32At(nv, 8);
  for (uint32_t i = 0; i < 16; ++i) used += be32At(nv, 24 + 12 * i) & 0x7FFFFCu;
  const uint32_t ext = be32At(nv, 28 + 12 * 15);
  for (uint32_t k = 0; k < be32At(nv, ext) && k < 64; ++k) used += be32At(nv, ext + 12 + 12 * k) & 0x7FFFFCu;
  return used < nv.size() ? (uint32_t)(nv.size() - used) : 0;
}

}  // namespace zvtest
