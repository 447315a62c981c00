// Host descriptions: parsed and checked (which builds the host's model from them), then
// printed in canonical form, which must read back equal.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz_driver.h"
#include "zvsim/host.h"
#include "zvsim/host_spec.h"

namespace {

std::string g_work;

int OneInput(const uint8_t *data, size_t size) {
  zvsim::HostSpec spec;
  try {
    spec = zvsim::HostSpec::fromText(zvfuzz::text(data, size), "fuzz.conf", g_work);
    spec.validate();
  } catch (const zvsim::LoadError &) {
    return 0;
  }
  const std::string canonical = spec.text();
  try {
    if (zvsim::HostSpec::fromText(canonical, "canonical.conf", g_work) == spec) return 0;
    fprintf(stderr, "the canonical text reads back different:\n%s", canonical.c_str());
  } catch (const zvsim::LoadError &e) {
    fprintf(stderr, "the canonical text does not load: %s\n%s", e.what(), canonical.c_str());
  }
  abort();
}

}  // namespace

int main(int argc, char **argv) {
  zvfuzz::host(false);
  // `base` and `from` files are looked for in the (empty) host folder.
  g_work = zvsim::currentHostDir();
  return zvfuzz::end(zvfuzz::drive(argc, argv, OneInput));
}
