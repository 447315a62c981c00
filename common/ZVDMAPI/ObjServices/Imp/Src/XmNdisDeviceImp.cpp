#include "XmNdisDeviceImp.h"

#include <string.h>

#include "OrbnDebug.h"
#include "XmNdisDevice.h"

XmNdisDeviceImp::XmNdisDeviceImp(XmNdisDevice* api) : XmOrbnObjImp(api, eXmNdisDevice), m_uHdl(0xFFFFFFFFu) {
  memset(&m_AdaptEx, 0, sizeof m_AdaptEx);
}

XmNdisDeviceImp::~XmNdisDeviceImp() {}

U32 XmNdisDeviceImp::refresh(U32) { return 0; }

U32 XmNdisDeviceImp::SetIdAndHandle(const char* id, U32 handle, ZV_ADAPTER_INFO_EX* info) {
  SetId(id);
  GetSequenceNumberFromSM();
  m_uHdl = handle;
  if (info) {
    m_AdaptEx = *info;
  } else {
    memset(&m_AdaptEx, 0, sizeof m_AdaptEx);
    m_AdaptEx.version = 16;
    const ZV_STATUS rc = ZVmapiGetPhyNic(handle, &m_AdaptEx);
    if (rc != 0) {
      OrbnDebug::Print(4, "ZVmapiGetPhyNic() call in XmNdisDeviceImp::SetIdAndHandle() failed return code = %lu\r\n",
                       static_cast<unsigned long>(rc));
      return 1;
    }
  }
  return refresh(0xFFFFFFFFu);
}
