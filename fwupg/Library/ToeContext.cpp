/*
 * Reads and writes elements of one global Tcl array; the getters share a single lookup, where a
 * missing interpreter, key or element becomes null.
 */
#include "ToeContext.h"

namespace {
Tcl_Obj *element(Tcl_Interp *interp, const char *key) {
  if (!interp || !key) return nullptr;
  return Tcl_GetVar2Ex(interp, "::toe", key, TCL_GLOBAL_ONLY);
}
}  // namespace

const char *toe_get_text(Tcl_Interp *interp, const char *key) {
  Tcl_Obj *o = element(interp, key);
  // The string belongs to the Tcl object, so copy it before the element is rewritten or unset.
  return o ? Tcl_GetString(o) : nullptr;
}

bool toe_get_long(Tcl_Interp *interp, const char *key, long *out) {
  Tcl_Obj *o = element(interp, key);
  // The null interpreter keeps a conversion error out of the result.
  return o && Tcl_GetLongFromObj(nullptr, o, out) == TCL_OK;
}

bool toe_get_int(Tcl_Interp *interp, const char *key, int *out) {
  Tcl_Obj *o = element(interp, key);
  return o && Tcl_GetIntFromObj(nullptr, o, out) == TCL_OK;
}

long toe_get_long_or(Tcl_Interp *interp, const char *key, long def) {
  long v;
  return toe_get_long(interp, key, &v) ? v : def;
}

void toe_set_text(Tcl_Interp *interp, const char *key, const char *text) {
  // Null text is stored as "", so the element then exists but fails the integer getters.
  if (interp) Tcl_SetVar2(interp, "::toe", key, text ? text : "", TCL_GLOBAL_ONLY);
}

void toe_set_int(Tcl_Interp *interp, const char *key, long value) {
  if (interp) Tcl_SetVar2Ex(interp, "::toe", key, Tcl_NewLongObj(value), TCL_GLOBAL_ONLY);
}
