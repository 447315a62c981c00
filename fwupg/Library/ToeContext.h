// The selected adapter's context in the Tcl array ::toe (written by the bridge, read by the
// library): element access without touching the interpreter's result.
#ifndef TOE_CONTEXT_H
#define TOE_CONTEXT_H

#include <tcl.h>

// The element's text, or null when it is absent (or there is no interpreter).
const char *toe_get_text(Tcl_Interp *interp, const char *key);
// The element as an integer (Tcl's integer rules: decimal, 0x hex); false when it is
// absent or not an integer.
bool toe_get_long(Tcl_Interp *interp, const char *key, long *out);
bool toe_get_int(Tcl_Interp *interp, const char *key, int *out);
// toe_get_long, with def for an absent or non-integer element.
long toe_get_long_or(Tcl_Interp *interp, const char *key, long def);

void toe_set_text(Tcl_Interp *interp, const char *key, const char *text);
void toe_set_int(Tcl_Interp *interp, const char *key, long value);

#endif
