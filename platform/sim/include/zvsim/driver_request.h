// One request answered by a simulated driver or the seam: its journal line and the fault
// plan's verdict on it.
//
//   zvsim::Request r("vmk", "cb23:0x50000", {{"drv", "kpnentv"}, {"if", "vmnic30"}});
//   r.field("off", hex(off)).field("size", n);
//   const zvsim::FaultHit &f = r.check({"vmnic30", "0000:3b:00.0", "K25", "kpnentv"});
//   if (f.invokeFail) return r.fail(1);
//   ... answer, applying f.rv / f.mcp / f.size / f.data / f.shortLen ...
//   r.answer("mcp", hex(mcp));   // the line is written when r goes out of scope
//
// check() consults the plan once for the request's op and fields, on the given targets (the
// first rule that matches any of them fires); a `kill` effect ends the process there, before
// the request is applied.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "zvsim/fault.h"
#include "zvsim/journal.h"

namespace zvsim {

using FaultHit = FaultEffect;

std::string hex(uint64_t v);  // "0x1f"

class Request {
 public:
  Request(const char *ch, std::string op, Fields target);
  ~Request();
  Request(const Request &) = delete;
  Request &operator=(const Request &) = delete;

  const std::string &op() const { return op_; }
  Request &field(const std::string &k, const std::string &v);
  Request &field(const std::string &k, uint64_t v) { return field(k, std::to_string(v)); }
  const FaultHit &check(const std::vector<std::string> &targets);
  const FaultHit &hit() const { return hit_; }
  Request &answer(const std::string &k, const std::string &v);
  Request &answer(const std::string &k, uint64_t v) { return answer(k, std::to_string(v)); }
  // Notes an ioctl/open failure with errno `e` in the answer and returns -1 with errno set.
  int fail(int e);
  // Notes an invoke failure and returns `rc`.
  int invokeFail(int rc);

 private:
  std::string ch_, op_;
  Fields target_, req_, ans_;
  FaultHit hit_;
  bool checked_ = false;
};

}  // namespace zvsim
