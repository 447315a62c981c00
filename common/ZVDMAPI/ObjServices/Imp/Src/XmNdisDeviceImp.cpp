#include "XmNdisDeviceImp.h"

#include <string.h>

#include "OrbnDebug.h"
#include "XmNdisDevice.h"
#include "XmUtility.h"
#include "zv_link.h"
#include "zvmapi_status.h"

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

// The link state is that of the last refresh: the management library offers no live link
// read yet.
U32 XmNdisDeviceImp::GetNdisInfo(NDIS_R_INFO& info) {
  info.uValid = 0;
  ZV_LINK_STATUS_EX ls;
  memset(&ls, 0, sizeof ls);
  ls.version = 4;
  const ZV_STATUS rc = ZVmapiRetrieveLinkStatusEx(m_uHdl, &ls);
  if (rc == ZVMAPI_OK) {
    info.bDriverLoaded = ls.driver_loaded != 0;
    info.uLinkUp = ls.link_status.link_status == 1 ? 1 : 0;
  } else {
    info.bDriverLoaded = false;
    info.uLinkUp = 0;
    OrbnDebug::Print(4, "ZVmapiRetrieveLinkStatusEx() call in XmNdisDeviceImp::GetNdisInfo()failed return code = %lu\r\n",
                     static_cast<unsigned long>(rc));
  }
  info.strId = GetId();
  info.strDescription = XmFieldText(m_AdaptEx.adap_info.description);
  info.strTitle = XmFieldText(m_AdaptEx.adap_info.title);
  info.strDriverVersion = XmFieldText(m_AdaptEx.adap_info.driver_version);
  info.strDriverName = XmFieldText(m_AdaptEx.driver_name);
  info.strDriverDate.clear();
  XmUtility::GetDriverDate(info.strDriverName.c_str(), info.strDriverDate);
  const S8* mac = m_AdaptEx.adap_info.current_mac_addr;
  info.strMacAddress = std::string(mac, strnlen(mac, 12));
  info.uMtu = m_AdaptEx.mtu;
  info.uValid = 1;
  return 0;
}
