// Firmware operations of a PCI function: one at a time per process, never while the
// function is in diagnostic mode, each one command of the upgrade engine run through the
// firmware bridge.
#include "XmFunctionImp.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "OrbnDebug.h"
#include "OrbnThread.h"
#include "ToeContext.h"
#include "UpgLx2Wrapper.h"
#include "OrbnHostFile.h"
#include "zvos.h"

OrbnCounter gFwUpgCounter;

// The images the last firmware request left pending until the next reboot (a failed 867xx
// upgrade whose bundle could not be withdrawn), as the library named them.
static std::string gFwUpgPending;

const char* FwUpgPendingImages() { return gFwUpgPending.c_str(); }

namespace {

const U32 kEngineRebootRequired = 95;
const U32 kResultRebootRequired = 16;
const U32 kCodeBusy = 8;
const U32 kCodeValueFile = 13;
const U32 kCodeNoInterp = 14;
const U32 kCodeNotAllowed = 16;
const size_t kValueLineSize = 256;  // the value line as fgets reads it, with its NUL

bool IsManagedFamily(U32 family) { return family == 4 || family == 5 || family == 6; }

// Runs the words as one engine command on the adapter in g_AdapterInfoEx; the result
// convention of the three operations, the engine's code in `code`.
U32 RunEngineCommand(const char* op, const std::vector<std::string>& words, U32& code) {
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  memset(g_szUpgCommand, 0, UPG_COMMAND_MAX + 1);
  // A command that does not fit is refused whole: a cut path could name another file.
  const U32 set = SetUpgCommand(static_cast<int>(argv.size()), argv.data());
  if (set != 0) {
    OrbnDebug::Print(1, "XmFunctionImp::%s() command refused (%u).\n", op, static_cast<unsigned>(set));
    code = set;
    return 1;
  }
  g_uUpgRetCode = 0;
  gFwUpgPending.clear();
  Tcl_Interp* interp = CreateInterp();
  if (interp == nullptr) {
    g_uUpgRetCode = kCodeNoInterp;
  } else {
    OrbnDebug::Print(1, "XmFunctionImp::%s() calling ProcessCommand(%s).\n", op, g_szUpgCommand);
    ProcessCommand(interp);
    const char* pending = toe_get_text(interp, "PENDING_IMAGES");
    if (pending) gFwUpgPending = pending;
    Tcl_DeleteInterp(interp);
  }
  code = g_uUpgRetCode;
  if (code == 0) return 0;
  if (code == kEngineRebootRequired) return kResultRebootRequired;
  // A failure that leaves images to run after the next reboot says so.
  if (!gFwUpgPending.empty()) {
    OrbnDebug::Print(1, "XmFunctionImp::%s() g_uUpgRetCode(%u), pending: %s.\n", op, static_cast<unsigned>(code),
                     gFwUpgPending.c_str());
    return 1 | kResultRebootRequired;
  }
  OrbnDebug::Print(1, "XmFunctionImp::%s() g_uUpgRetCode(%u).\n", op, static_cast<unsigned>(code));
  return 1;
}

bool MayUpgrade(const char* op, U32& code) {
  if (_CanUpgradeFW(&g_AdapterInfoEx)) return true;
  OrbnDebug::Print(1, "XmFunctionImp::%s() _CanUpgradeFW() returned false.\n", op);
  code = kCodeNotAllowed;
  return false;
}

// The first line of the value file named by `file` without its enclosing characters, as
// fgets reads it into a 256-byte buffer. False when the name is outside 2 to 256
// characters, the file cannot be read, or the line holds a NUL.
bool ReadValueLine(const char* file, std::string& line) {
  const size_t n = file ? strlen(file) : 0;
  if (n < 2 || n > kValueLineSize) return false;
  const std::string path(file + 1, n - 2);
  FILE* f = OrbnOpenInputStream(path.c_str(), ORBN_INPUT_NAMED, 0);
  if (f == nullptr) return false;
  line.clear();
  int c = 0;
  while (line.size() < kValueLineSize - 1 && (c = getc(f)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  const bool failed = ferror(f) != 0;
  fclose(f);
  if (failed || line.empty()) return false;
  return line.find('\0') == std::string::npos;
}

}  // namespace

U32 FwUpgLx2(bool bNoReset, bool bForce, const char* option, const char* file, const char*, U32& code) {
  if (!MayUpgrade("FwUpgLx2", code)) return 1;
  memset(g_szUpgCommand, 0, UPG_COMMAND_MAX + 1);
  const std::string opt = option ? option : "";
  std::vector<std::string> words;
  if (opt == "-vpdv0" || opt == "-vpdyb") {
    std::string line;
    if (!ReadValueLine(file, line)) {
      OrbnDebug::Print(1, "XmFunctionImp::FwUpgLx2() failed to read file %s.\n", file ? file : "");
      code = kCodeValueFile;
      return 1;
    }
    if (opt == "-vpdv0") {
      if (!line.empty() && line.back() == '\n') line.pop_back();
      words = {"cfg", "-noreset", "-vpdv0", line};
    } else {
      words = {"cfg", "-vpdyb", line};
    }
  } else {
    words.push_back("upgrade");
    if (bNoReset) words.push_back("-noreset");
    if (bForce) words.push_back("-F");
    words.push_back(opt);
    words.push_back(file ? file : "");
  }
  return RunEngineCommand("FwUpgLx2", words, code);
}

U32 FwDumpLx2(const char* file, U32& code) {
  if (!MayUpgrade("FwDumpLx2", code)) return 1;
  return RunEngineCommand("FwDumpLx2", {"_dump", file ? file : ""}, code);
}

U32 FwRestoreLx2(const char* file, U32& code) {
  if (!MayUpgrade("FwRestoreLx2", code)) return 1;
  return RunEngineCommand("FwRestoreLx2", {"_prg", "0", file ? file : ""}, code);
}

template <typename Op>
U32 XmFunctionImp::FirmwareOperation(U32& code, Op run) {
  if (!IsManagedFamily(NicType())) {
    code = kCodeNotAllowed;
    return 1;
  }
  if (gFwUpgCounter.Increment() >= 2 || m_bInDiag) {
    code = kCodeBusy;
    gFwUpgCounter.Decrement();
    return 1;
  }
  m_bInDiag = true;
  g_AdapterInfoEx = m_AdaptEx;
  g_OrbnAdapterInfoEx = m_OrbnAdapterInfoEx;
  const U32 result = run();
  m_bInDiag = false;
  gFwUpgCounter.Decrement();
  return result;
}

U32 XmFunctionImp::FwUpg(bool bNoReset, bool bForce, const char* option, const char* file, const char* dumpPath,
                         U32& code) {
  return FirmwareOperation(code, [&] { return FwUpgLx2(bNoReset, bForce, option, file, dumpPath, code); });
}

U32 XmFunctionImp::FwDump(const char* file, U32& code) {
  return FirmwareOperation(code, [&] { return FwDumpLx2(file, code); });
}

U32 XmFunctionImp::FwRestore(const char* file, U32& code) {
  return FirmwareOperation(code, [&] { return FwRestoreLx2(file, code); });
}
