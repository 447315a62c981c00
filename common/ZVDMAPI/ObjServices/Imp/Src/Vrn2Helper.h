// The firmware bridge's process-wide state that the host reads.
#ifndef VRN2_HELPER_H
#define VRN2_HELPER_H

// 1 once the bridge has initialised the Tcl library; the host's end finalises it then.
extern unsigned char g_TclInitialized;

#endif
