// Implementation of the host object. The adapter tree is built by refresh.
#ifndef XM_HOST_IMP_H
#define XM_HOST_IMP_H

#include <cstdint>

#include "XmOrbnObjImp.h"

class XmHost;

class XmHostImp : public XmOrbnObjImp {
 public:
  explicit XmHostImp(XmHost* api);
  ~XmHostImp() override;
  std::uint32_t refresh(std::uint32_t mask) override;

  // How often a host refreshed in this process; read by the tests of the host's users.
  static std::uint32_t GetRefreshCount();
};

#endif
