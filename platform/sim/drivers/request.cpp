// Journal lines and fault verdicts of driver and seam requests.
#include <errno.h>
#include <stdio.h>

#include "zvsim/driver_request.h"

#include "core/internal.h"

namespace zvsim {

std::string hex(uint64_t v) {
  char b[20];
  char *p = b + sizeof b;
  do {
    *--p = "0123456789abcdef"[v & 0xF];
    v >>= 4;
  } while (v);
  *--p = 'x';
  *--p = '0';
  return std::string(p, (size_t)(b + sizeof b - p));
}

Request::Request(const char *ch, std::string op, Fields target)
    : ch_(ch), op_(std::move(op)), target_(std::move(target)) {
  req_.reserve(6);
  ans_.reserve(4);
}

Request::~Request() {
  try {
    journalRecord(ch_, op_, target_, req_, ans_, hit_.fired ? hit_.rule : "");
  } catch (...) {
    // A journal that cannot be written never fails the request itself.
  }
}

Request &Request::field(const std::string &k, const std::string &v) {
  req_.emplace_back(k, v);
  return *this;
}

const FaultHit &Request::check(const std::vector<std::string> &targets) {
  if (!checked_) {
    checked_ = true;
    if (faultPlanEmpty()) return hit_;  // nothing armed: no copy of the fields
    Fields all = target_;
    all.insert(all.end(), req_.begin(), req_.end());
    try {
      hit_ = checkFault(targets, op_, all);
    } catch (...) {
      hit_ = FaultHit{};
    }
  }
  return hit_;
}

Request &Request::answer(const std::string &k, const std::string &v) {
  ans_.emplace_back(k, v);
  return *this;
}

int Request::fail(int e) {
  answer("ret", "-1").answer("errno", std::to_string(e));
  errno = e;
  return -1;
}

int Request::invokeFail(int rc) {
  answer("ret", std::to_string(rc));
  return rc;
}

}  // namespace zvsim
