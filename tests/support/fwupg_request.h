// Runs test code inside one bridge request on a function of the simulated host, as a library
// operation runs: the function's records copied in, its callback record installed, and the
// request's result code (the last code the error handler was given) returned.
#pragma once

#include <tcl.h>

#include <functional>

#include "../tools/zv-fwreq/fwreq.h"
#include "FwUpgLx2.h"

namespace zvtest {

inline std::function<void(Tcl_Interp *)> &requestBody() {
  static std::function<void(Tcl_Interp *)> body;
  return body;
}

inline U32 InRequest(const char *service, std::function<void(Tcl_Interp *)> body) {
  U32 h = 0;
  if (!zvfwreq::FindFunction(service, &h)) return 0xFFFFFFFFu;
  zvfwreq::CopyRecords(h);
  requestBody() = std::move(body);
  return zvfwreq::Run({"op"}, [](Tcl_Interp *i) {
    Tcl_CreateObjCommand(
        i, "op",
        [](ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
          NVM_INTERFACE rec = nvm_interface_internal(interp, nullptr);
          ILx2NvmMgr guard(&rec);
          requestBody()(interp);
          return TCL_OK;
        },
        nullptr, nullptr);
  });
}

}  // namespace zvtest
