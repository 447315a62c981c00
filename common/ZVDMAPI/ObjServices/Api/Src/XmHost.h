// The host object: root of the object tree and the process-wide entry point to it.
#ifndef XM_HOST_H
#define XM_HOST_H

#include <cstdint>

#include "VrnAutoRefCountObjPtr.h"
#include "XmOrbnObj.h"

class XmHost : public XmOrbnObj {
 public:
  XmHost();
  ~XmHost() override;
  std::uint32_t refresh(std::uint32_t mask) override;
};

// The singleton, created and refreshed on first use; empty when the lock is refused.
VrnAutoRefCountObjPtr<XmHost> GetXmHost();
// Deletes the singleton and its whole tree; nothing when there is none.
void DestroyXmHost();
// The singleton when it exists, without creating it and without a counted reference;
// lets holders of a plain pointer find out that the tree was destroyed.
XmHost* GetXmHostIfExists();

#endif
