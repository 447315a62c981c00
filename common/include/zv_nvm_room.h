/* Room in an NVM whose images the room searches pack downwards: where an image moved into a
 * gap smaller than itself waits meanwhile. Shared by the chip-family layer and the upgrade
 * engine's NVM manager, which move the images of the same NVM. */
#ifndef ZV_NVM_ROOM_H
#define ZV_NVM_ROOM_H

#include <stdint.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace zvnvm {

/* [start, end) byte ranges of the NVM. */
typedef std::vector<std::pair<uint64_t, uint64_t>> Ranges;

/* Copied to `to`, a block that starts at `start` would write over its own first bytes, which
 * its record still names. */
inline bool NeedsWaitingPlace(uint64_t start, uint64_t length, uint64_t to) { return to + length > start; }

/* The lowest start from `from` on of `length` bytes that meet none of `used` and end by
 * `size`; false when there is none. */
inline bool LowestFreePlace(Ranges used, uint64_t from, uint64_t length, uint64_t size, uint32_t *at) {
  std::sort(used.begin(), used.end());
  uint64_t c = from;
  for (const auto &r : used) {
    if (r.first >= c + length) break;
    c = std::max<uint64_t>(c, r.second);
  }
  if (c + length > size) return false;
  *at = (uint32_t)c;
  return true;
}

}  // namespace zvnvm

#endif
