/* Preloaded into the program by a test: a library whose constructor opens a file (named by
 * ZVTEST_OPEN_AT_LOAD) and keeps it, as any library loaded before main may. */
#include <fcntl.h>
#include <stdlib.h>

__attribute__((constructor)) static void open_at_load(void) {
  const char *path = getenv("ZVTEST_OPEN_AT_LOAD");
  if (path) (void)open(path, O_RDONLY);
}
