// The public door to hot-plug (zvsim/hotplug.h) over the live-change machinery.
#include "core/internal.h"
#include "zvsim/hotplug.h"

namespace zvsim {

void hotplugAdd(const std::string &dir, const std::string &kind, const std::string &name, const Fields &keys) {
  hotplug(dir, kind, name, true, keys);
}

void hotplugRemove(const std::string &dir, const std::string &kind, const std::string &name) {
  hotplug(dir, kind, name, false, {});
}

}  // namespace zvsim
