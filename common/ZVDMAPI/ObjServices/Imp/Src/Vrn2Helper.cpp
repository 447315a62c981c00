#include "Vrn2Helper.h"

unsigned char g_TclInitialized = 0;
