// Journal lines and fault verdicts of driver and seam requests.
#include <errno.h>
#include <string.h>

#include <algorithm>

#include "zvsim/driver_request.h"

#include "core/internal.h"
#include "core/runtime.h"

namespace zvsim {

// Gathers a request's shape and its values in separate buffers, asks the fault plan about them,
// and hands the record to the pending journal. The destructor calls finish(), so answers added
// after the check still reach the journal line. Numbers and texts carry no keys of their own:
// fields() pairs them with the shape purely by order. A prepared shape stands in for the request's
// own shape bytes until a keyed field calls unprepare().
std::string hex(uint64_t v) {
  char b[20];
  return std::string(b, (size_t)(putHex(b, v) - b));
}

// ---------------------------------------------------------------- field text

template <size_t N>
char *InlineBytes<N>::grow(size_t n) {
  // Doubling alone may not be enough: 30 bytes held in a 32-byte buffer with 40 more wanted gives
  // max(70, 64) = 70.
  size_t cap = std::max(len_ + n, 2 * cap_);
  char *b = new char[cap];
  memcpy(b, p_, len_);
  // Freed only after the copy, because p_ may point into this old block.
  delete[] heap_;
  p_ = heap_ = b;
  cap_ = cap;
  return p_ + len_;
}

// grow() is defined only in this file, so each size whose grow() is used elsewhere needs a line
// here to link.
template class InlineBytes<32>;
template class InlineBytes<64>;
template class InlineBytes<128>;
template class InlineBytes<192>;
template class InlineBytes<256>;

Target::Target(std::initializer_list<TargetField> fields) {
  for (const TargetField &f : fields) add(f);
}

Target::Target(const Fields &fields) {
  for (const auto &kv : fields) text_.add(kv.first, kv.second);
}

Target &Target::add(const TargetField &f) {
  if (f.isHex) text_.add(f.key, Hex{f.num});
  else text_.add(f.key, f.text);
  return *this;
}

OpName::OpName(std::string_view prefix, uint64_t n) {
  // Keeps 20 of the 48 bytes for the longest decimal, so a prefix is cut at 28 characters.
  n_ = std::min(prefix.size(), sizeof s_ - 20);
  memcpy(s_, prefix.data(), n_);
  n_ = (size_t)(putDecimal(s_ + n_, n) - s_);
}

OpName::OpName(std::string_view prefix, Hex n) {
  n_ = std::min(prefix.size(), sizeof s_ - 20);
  memcpy(s_, prefix.data(), n_);
  n_ = (size_t)(putHex(s_ + n_, n.v) - s_);
}

// ---------------------------------------------------------------- the request

const FaultHit Request::kNoHit{};

PreparedShape::PreparedShape(std::string_view ch, std::string_view op, TargetText target,
                             std::initializer_list<PreparedKey> keys) {
  // The bytes a Request of these fields makes itself, written into room taken once.
  size_t room = 30 + ch.size() + op.size() + target.text.size();
  // A key needs a tag byte and a length of up to 10 bytes; the 30 above covers three such lengths.
  for (const PreparedKey &k : keys) room += 11 + k.key.size();
  bytes_.resize(room);
  ends_.resize(keys.size() + 1);
  char *const b = &bytes_[0];
  char *w = b;
  auto put = [&w](std::string_view t) {
    w = putVarint(w, t.size());
    memcpy(w, t.data(), t.size());
    w += t.size();
  };
  put(ch);
  put(op);
  opLen_ = (uint32_t)op.size();
  // For "vmk" and "cb16:3", w stands at 4 + 7 = 11, so the op starts at 5.
  opAt_ = (uint32_t)(w - b - op.size());
  put(target.text);
  uint32_t *e = ends_.data();
  *e++ = (uint32_t)(w - b);
  for (const PreparedKey &k : keys) {
    *w++ = (char)k.tag;
    put(k.key);
    *e++ = (uint32_t)(w - b);
  }
  bytes_.resize((size_t)(w - b));
}

void Request::finish() {
  std::string_view s = shape();
  // The slot belongs to the whole shape, so a request that gave fewer fields must not use it.
  std::atomic<uint64_t> *slot = prep_ && prepKeys_ == prep_->keys() ? &prep_->slotCache() : nullptr;
  journalRequest(RecordParts{s, nums_.data(), nums_.size(), texts_.view()},
                 hit_->fired ? std::string_view(hit_->rule) : std::string_view(), runtime(), slot);
}

void Request::unprepare() {
  const PreparedShape *p = prep_;
  prep_ = nullptr;
  // shape_ is still empty here, so opAt_ and fieldsAt_ stay valid in the copy.
  shape_.append(p->bytes(prepKeys_));
}

void Request::Numbers::grow() {
  uint64_t *b = new uint64_t[2 * (size_t)cap_];
  memcpy(b, p_, n_ * sizeof *b);
  delete[] heap_;
  p_ = heap_ = b;
  cap_ *= 2;
}

HostRuntime *Request::findRuntime() {
  rt_ = hostRuntime(hostDirRef());
  return rt_;
}

std::string Request::op() const { return std::string(shape().substr(opAt_, opLen_)); }

Fields Request::fields() const {
  Fields f;
  std::string_view s = shape();
  const char *p = s.data(), *end = p + fieldsAt_;
  getText(&p, end);
  getText(&p, end);
  std::string_view t = getText(&p, end);
  while (!t.empty()) {
    t.remove_prefix(1);  // the tab before each field
    size_t e = std::min(t.find('\t'), t.size());
    std::string_view w = t.substr(0, e);
    size_t eq = std::min(w.find('='), w.size());
    // A word without '=' becomes a key with an empty value.
    f.emplace_back(std::string(w.substr(0, eq)), unescapeField(w.substr(std::min(eq + 1, w.size()))));
    t.remove_prefix(e);
  }
  std::string_view ts = texts_.view();
  const char *v = ts.data(), *vend = v + ts.size();
  const uint64_t *n = nums_.data();
  end = s.data() + s.size();
  while (p < end) {
    uint8_t tag = (uint8_t)*p++;
    std::string k(getText(&p, end));
    std::string val;
    if ((tag & 3) == kTagText) val = std::string(getText(&v, vend));
    else if ((tag & 3) == kTagHex) val = hex(*n++);
    else val = std::to_string(*n++);
    // Answers are dropped only after their value is read, which keeps both value cursors in step.
    if (!(tag & kTagAnswer)) f.emplace_back(std::move(k), std::move(val));
  }
  return f;
}

bool faultNothingArmed(const HostRuntime *rt) {
  return rt->planEmptyAt.load(std::memory_order_acquire) == stateWord(*rt);
}

const FaultHit &Request::checkPlan(const std::vector<std::string> &targets) {
  if (!checked_) {
    // Set before the lookup, so an exception leaves the no-hit verdict and later calls don't
    // retry.
    checked_ = true;
    try {
      std::string_view op = shape().substr(opAt_, opLen_);
      // Nothing armed that could meet this op on these targets: no copy of the fields.
      if (faultMayMatch(runtime(), targets, op)) {
        FaultHit h = checkFault(targets, std::string(op), fields());
        if (h.fired) hit_ = own_ = new FaultHit(std::move(h));
      }
    } catch (...) {
    }
  }
  return *hit_;
}

int Request::fail(int e) {
  // Sent as text, since number fields are unsigned.
  answer("ret", "-1").answer("errno", std::to_string(e));
  // Set last, because recording the answers may allocate and change errno.
  errno = e;
  return -1;
}

int Request::invokeFail(int rc) {
  answer("ret", std::to_string(rc));
  return rc;
}

}  // namespace zvsim
