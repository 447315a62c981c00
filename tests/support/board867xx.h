// Test access to a simulated 867xx board of the host in use: the addresses of public-area and
// runtime NVM_CFG1 words (a register written through the board wins over the blob), images of
// the directory copy in force, and stored NVM_CFG1 words rewritten with a fresh CRC (the CRC
// computed here, never by the product).
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "zvsim/board.h"
#include "zvsim/host.h"

namespace zvmtest {

class Board867 {
 public:
  explicit Board867(const char *adapter) : h_(zvsim::currentHost()), b_(&h_->board(*h_->adapter(adapter))) {}
  zvsim::BoardModel &board() { return *b_; }

  uint32_t reg(uint32_t addr) {
    uint32_t v = 0;
    b_->regRead(addr, &v);
    return v;
  }
  void setReg(uint32_t addr, uint32_t value) { b_->regWrite(addr, value); }

  // Address of `off` in port `port`'s public section, and in the global section.
  uint32_t portWord(unsigned port, uint32_t off) { return element(4, port) + off; }
  uint32_t globalWord(uint32_t off) { return element(2, 0) + off; }
  uint32_t funcWord(unsigned f, uint32_t off) { return element(5, f) + off; }
  // Address of byte `off` of the runtime NVM_CFG1.
  uint32_t runtimeCfg1(uint32_t off) { return reg(0x8C80) + 8 + off; }

  // Start of image `name` ("NVM_CFG1") in the directory copy in force; 0 when absent.
  uint32_t image(const char *name) {
    std::string t = b_->nvmDirectory();
    size_t f = t.find(", in force");
    if (f == std::string::npos) return 0;
    size_t end = t.find("\nDIR", f);
    size_t p = t.find(std::string(" ") + name + " at 0x", f);
    if (p == std::string::npos || p > end) return 0;
    return (uint32_t)strtoul(t.c_str() + p + strlen(name) + 5, nullptr, 16);
  }
  uint32_t nvmWord(uint32_t off) {
    uint32_t v = 0;
    b_->nvmRead(off, &v, 4);
    return v;
  }
  // Replaces bits `mask` of word `off` of the stored NVM_CFG1 and rewrites its CRC.
  void setStoredCfg1(uint32_t off, uint32_t mask, uint32_t value) {
    uint32_t start = image("NVM_CFG1");
    std::string img(4240, '\0');
    b_->nvmRead(start, &img[0], 4240);
    uint32_t w;
    memcpy(&w, &img[off], 4);
    w = (w & ~mask) | (value & mask);
    memcpy(&img[off], &w, 4);
    uint32_t c = crc(img);
    uint8_t be[4] = {(uint8_t)(c >> 24), (uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c};
    img.append(reinterpret_cast<char *>(be), 4);
    b_->nvmWrite(start, img.data(), (uint32_t)img.size());
  }

  // CRC-32 of the data with every 4-byte group reversed (the 867xx stored form, big-endian).
  static uint32_t crc(const std::string &data) {
    uint32_t r = 0xFFFFFFFFu;
    for (size_t i = 0; i < data.size(); i += 4)
      for (int k = 3; k >= 0; --k) {
        r ^= (uint8_t)data[i + k];
        for (int b = 0; b < 8; ++b) r = r & 1 ? 0xEDB88320u ^ (r >> 1) : r >> 1;
      }
    return ~r;
  }

 private:
  uint32_t element(int sec, unsigned i) {
    uint32_t pub = reg(0x8C20) | 0xE00000;
    uint32_t d = reg(pub + 4 + 4 * sec);
    return 0xE20000 + ((d * 4) & 0x3FFFC) + i * ((d >> 16) * 4);
  }
  zvsim::HostPtr h_;
  zvsim::BoardModel *b_;
};

}  // namespace zvmtest
