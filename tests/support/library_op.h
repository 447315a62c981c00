// Test code run as one upgrade-library operation inside a bridge request on a function:
// the request's callback record is the library's current one for the body's length.
#pragma once
#include <gtest/gtest.h>
#include <tcl.h>

#include <functional>

#include "../tools/zv-fwreq/fwreq.h"
#include "FwUpgLx2.h"

namespace zvtest {

inline std::function<void(Tcl_Interp *)> &libraryOpBody() {
  static std::function<void(Tcl_Interp *)> body;
  return body;
}

inline int libraryOpCommand(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
  NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
  ILx2NvmMgr guard(&rec);
  libraryOpBody()(interp);
  return TCL_OK;
}

// The request's code.
inline U32 InLibraryOp(const char *service, std::function<void(Tcl_Interp *)> body) {
  U32 h = 0;
  EXPECT_TRUE(zvfwreq::FindFunction(service, &h)) << service;
  zvfwreq::CopyRecords(h);
  libraryOpBody() = std::move(body);
  return zvfwreq::Run({"op"}, [](Tcl_Interp *i) { Tcl_CreateObjCommand(i, "op", libraryOpCommand, nullptr, nullptr); });
}

}  // namespace zvtest
