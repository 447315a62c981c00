// A small program that writes through the foundation's logs, for the end-to-end tests.
#include <stdio.h>
#include <string.h>

#include "OrbnDebug.h"
#include "OrbnHandleMgmt.h"
#include "OrbnTimer.h"

int main(int argc, char **argv) {
  OrbnDebug::Initialize();
  {
    OrbnSmartTimer trace("probe::main()", 300);
    OrbnDebug::Print(ORBN_DBG_INFORMATION, "probe %s", argc > 1 ? argv[1] : "");
    ORBN_LOG(ORBN_DBG_WARNING, "at line");
  }
  U32 h = crc32(0xFFFFFFFFu, "abc", 3);
  return h == 0x359A672Fu ? 0 : 1;
}
