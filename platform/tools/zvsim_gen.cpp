// zvsim-gen FILE DIR: makes host folder DIR from description FILE ("builtin" for the
// built-in host).
#include <stdio.h>
#include <string.h>

#include "zvsim/host_spec.h"

int main(int argc, char **argv) {
  if (argc != 3 || argv[1][0] == '-') {
    fprintf(stderr, "usage: zvsim-gen FILE|builtin DIR\n");
    return 2;
  }
  try {
    zvsim::HostSpec spec =
        strcmp(argv[1], "builtin") == 0 ? zvsim::HostSpec::builtin() : zvsim::HostSpec::fromFile(argv[1]);
    zvsim::generate(spec, argv[2]);
  } catch (const zvsim::LoadError &e) {
    fprintf(stderr, "zvsim: %s\n", e.what());
    return 78;
  } catch (const std::exception &e) {
    fprintf(stderr, "zvsim-gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
