// The external 10G PHYs behind the ports of an 864xx board, as each port's `extphy` key
// describes them (cfg=, cfg2=: the configuration words of port_hw_config, type in bits 8-15,
// MDIO address in bits 0-7). Each answers clause-45 registers the way its firmware download
// drives it: the SFX7101 its SPI FIFO and flash, the 7316 and 731x5 PHYs their RAM download
// window and programming, the 8051 PHYs their message mailbox and SPI ROM.
//
// The registers and RAM of a PHY are the process's own (a chip, not a store of the host); the
// flash or ROM a download programmed is the image sink, kept in the adapter's state as
// extphy.PORT.ADDR when the driver hears the end of the upgrade.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "zvsim/host.h"

namespace zvsim {

class ExtPhys {
 public:
  explicit ExtPhys(const Adapter &a);
  ~ExtPhys();

  // The configuration word a port's shared memory holds (second: external_phy_config2);
  // false when the port's description names none.
  bool cfg(unsigned port, bool second, uint32_t *word) const;
  // A clause-45 access at MDIO address `prtad` of port `port`; false when no PHY answers
  // there (reads float high).
  bool read(unsigned port, unsigned prtad, unsigned dev, unsigned reg, uint16_t *value);
  bool write(unsigned port, unsigned prtad, unsigned dev, unsigned reg, uint16_t value);
  // An upgrade command of the driver. Returns the sinks to store: (file name, bytes).
  std::map<std::string, std::string> command(unsigned port, uint32_t cmd);

  struct Phy;

 private:
  Phy *find(unsigned port, unsigned prtad);
  std::map<uint32_t, std::unique_ptr<Phy>> phys_;  // port << 8 | prtad
  std::map<unsigned, uint32_t> cfg_[2];
};

}  // namespace zvsim
