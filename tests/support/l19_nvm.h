// An L19 (7412 family) NVM as the tests read and write it: big-endian words, and the VPD stream
// at 0x300 with every 4-byte group reversed. Reading uses nothing of the engine.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <utility>

#include "toe_vpd.h"

namespace zvtest {

inline uint32_t nvmWord(const std::string &nv, uint32_t at) {
  const uint8_t *p = reinterpret_cast<const uint8_t *>(nv.data()) + at;
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

inline std::string wordReversed(std::string b) {
  for (size_t i = 0; i + 4 <= b.size(); i += 4) std::swap(b[i], b[i + 3]), std::swap(b[i + 1], b[i + 2]);
  return b;
}

// The identifier string ("name", without its terminator) and the read-only fields of the VPD,
// by keyword.
inline std::map<std::string, std::string> vpdFields(const std::string &nv) {
  const std::string v = wordReversed(nv.substr(0x300, 128));
  std::map<std::string, std::string> m;
  if (v[0] != '\x82') return m;
  const uint32_t n = (uint8_t)v[1] | (uint32_t)(uint8_t)v[2] << 8;
  m["name"] = std::string(v.data() + 3, strnlen(v.data() + 3, n < 120 ? n : 120));
  for (uint32_t pos = 6 + n; pos + 3 <= 128 && v.compare(pos, 2, "RV") != 0; pos += 3 + (uint8_t)v[pos + 2])
    m[v.substr(pos, 2)] = v.substr(pos + 3, (uint8_t)v[pos + 2]);
  return m;
}

// The board's VPD fields (its PN, SN and MN, EC "E1") under this product name.
inline vpd_info_t l19VpdRecord(const std::string &name) {
  vpd_info_t v{};
  snprintf(v.product_name, sizeof v.product_name, "%s", name.c_str());
  strcpy(v.part_number, "ZV-7419-SIM");
  strcpy(v.ec_number, "E1");
  strcpy(v.serial_number, "L19SIM0001");
  strcpy(v.manufacturing_id, "7a11");
  return v;
}

// The VPD area of the record as the NVRAM tool's encoder writes it and the board stores it.
inline std::string storedVpd(vpd_info_t v) {
  media_vpd_t area;
  if (set_vpd_info(&v, &area) != 0) return "";
  return wordReversed(std::string(reinterpret_cast<const char *>(&area), sizeof area));
}

}  // namespace zvtest
