// Hot-plug on a live host, between two runs of product code: a section (a [function],
// an [adapter] ...) appears or disappears, the root is rendered again and every process
// sees the new host at its next request. The change is journalled as ctl:hotplug.
#pragma once

#include <string>

#include "zvsim/journal.h"

namespace zvsim {

// Adds section [kind name] with `keys`, replacing what the live host had under that header.
void hotplugAdd(const std::string &dir, const std::string &kind, const std::string &name, const Fields &keys);
// Removes section [kind name] from the live host.
void hotplugRemove(const std::string &dir, const std::string &kind, const std::string &name);

}  // namespace zvsim
