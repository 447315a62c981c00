// One request answered by a simulated driver or the seam: its journal line and the fault
// plan's verdict on it.
//
//   zvsim::Request r("vmk", "cb23:0x50000", {{"drv", "kpnentv"}, {"if", "vmnic30"}});
//   r.field("off", zvsim::Hex{off}).field("size", n);
//   const zvsim::FaultHit &f = r.check({"vmnic30", "0000:3b:00.0", "K25", "kpnentv"});
//   if (f.invokeFail) return r.fail(1);
//   ... answer, applying f.rv / f.mcp / f.size / f.data / f.shortLen ...
//   r.answer("mcp", zvsim::Hex{mcp});   // the line is written when r goes out of scope
//
// check() consults the plan once for the request's op and fields, on the given targets (the
// first rule that matches any of them fires); a `kill` effect ends the process there, before
// the request is applied.
//
// A request keeps its line as a compact record in buffers of its own (the line's shape: channel,
// op, target text, each field's side, kind and key; then the values, numbers as integers) and
// copies it into the process's pending journal, where a shape seen before is a small number
// and a number its shape's last value (plus its last step) foretold costs one bit; the text is
// made when the journal is read. A read with nothing armed allocates nothing and makes no
// system call.
//
// A frequent request can use a shape made once (PreparedShape, kept by the caller while its
// host model lives): the request then copies only its values, and the shape's number in the
// pending batch is remembered in it.
//
//   zvsim::PreparedShape s("vmk", "cb16:3", zvsim::TargetText{fn.nativeTarget},
//                          {{zvsim::kTagDecimal, "hwfn"}, {zvsim::kTagHex | zvsim::kTagAnswer, "value"}});
//   zvsim::Request r(s, rt);
//   r.value(hwfn);   // the next field of the shape: its value only (valueText() for a text)
//
// A keyed field() or answer() makes the request copy the shape so far and go on as any other.
#pragma once

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zvsim/fault.h"
#include "zvsim/journal.h"

namespace zvsim {

using FaultHit = FaultEffect;
struct HostRuntime;
// Whether the fault plan of `rt`'s host, as its state word stands now, is empty.
bool faultNothingArmed(const HostRuntime *rt);

std::string hex(uint64_t v);  // "0x1f"

// A number that a journal field shows as hex ("0x1f").
struct Hex {
  uint64_t v;
};

char *putDecimal(char *w, uint64_t v);  // journal text of numbers; at most 20 / 18 bytes
char *putHex(char *w, uint64_t v);
char *putEscaped(char *w, std::string_view v);  // at most 2 * v.size() bytes

// LEB128: seven bits a byte, low first; at most 10 bytes.
inline char *putVarint(char *w, uint64_t v) {
  while (v >= 0x80) {
    *w++ = (char)(v | 0x80);
    v >>= 7;
  }
  *w++ = (char)v;
  return w;
}

// The first and the last sizeof(T) bytes of n (sizeof(T) <= n <= 2 * sizeof(T)): all of them.
template <typename T>
inline void copyEnds(char *w, const char *s, size_t n) {
  T a, b;
  memcpy(&a, s, sizeof a);
  memcpy(&b, s + n - sizeof b, sizeof b);
  memcpy(w, &a, sizeof a);
  memcpy(w + n - sizeof b, &b, sizeof b);
}

// Copies n bytes: a few moves for the short ones (channels, ops, keys), without a call.
inline void copyBytes(char *w, const char *s, size_t n) {
  if (n > 16) {
    memcpy(w, s, n);
  } else if (n >= 8) {
    copyEnds<uint64_t>(w, s, n);
  } else if (n >= 4) {
    copyEnds<uint32_t>(w, s, n);
  } else if (n) {
    w[0] = s[0];
    w[n / 2] = s[n / 2];
    w[n - 1] = s[n - 1];
  }
}

// Bytes in a buffer of the object; a longer run moves to the heap.
template <size_t N>
class InlineBytes {
 public:
  InlineBytes() = default;
  ~InlineBytes() { delete[] heap_; }
  InlineBytes(const InlineBytes &o) { append(o.view()); }
  InlineBytes &operator=(const InlineBytes &o) {
    if (this != &o) {
      len_ = 0;
      append(o.view());
    }
    return *this;
  }
  void append(std::string_view text) {
    char *w = room(text.size());
    memcpy(w, text.data(), text.size());
    len_ += text.size();
  }
  std::string_view view() const { return std::string_view(p_, len_); }
  // Room for `n` more bytes at the end; end() then says where the written ones stop.
  char *room(size_t n) {
    if (len_ + n <= cap_) return p_ + len_;
    return grow(n);
  }
  void end(const char *w) { len_ = (size_t)(w - p_); }

 protected:
  char *data() { return p_; }

 private:
  char *grow(size_t n);
  char *p_ = buf_;  // buf_, or heap_ once the bytes outgrew it
  size_t cap_ = N;
  size_t len_ = 0;
  char *heap_ = nullptr;
  char buf_[N];
};

// Fields as journal text, "\tKEY=VALUE" each, values escaped (\t, \n, \\).
template <size_t N>
class FieldText : public InlineBytes<N> {
 public:
  void add(std::string_view k, std::string_view v) { this->end(putEscaped(key(k, 2 * v.size()), v)); }
  void add(std::string_view k, uint64_t v) { this->end(putDecimal(key(k, 20), v)); }
  void add(std::string_view k, Hex v) { this->end(putHex(key(k, 18), v.v)); }

 private:
  // "\tKEY=" written, with room for a value of up to `value` bytes after it.
  char *key(std::string_view k, size_t value) {
    char *w = this->room(2 + k.size() + value);
    *w++ = '\t';
    memcpy(w, k.data(), k.size());
    w += k.size();
    *w++ = '=';
    return w;
  }
};

// A field's kind in a record's shape (journal.cpp renders them); the answer side adds kAnswer.
enum RecordTag : uint8_t { kTagText = 1, kTagDecimal = 2, kTagHex = 3, kTagAnswer = 4, kTagFault = 8 };

// One field naming a request's object.
struct TargetField {
  TargetField(std::string_view k, std::string_view v) : key(k), text(v) {}
  TargetField(std::string_view k, const std::string &v) : key(k), text(v) {}
  TargetField(std::string_view k, const char *v) : key(k), text(v) {}
  TargetField(std::string_view k, Hex v) : key(k), num(v.v), isHex(true) {}
  std::string_view key, text;
  uint64_t num = 0;
  bool isHex = false;
};

// The fields that name a request's object ({{"if", nic}, {"drv", driver}}), the first ones
// of its line; copied at once, so temporaries may be given.
class Target {
 public:
  Target() = default;
  Target(std::initializer_list<TargetField> fields);
  Target(const Fields &fields);  // NOLINT: the older form
  Target &add(const TargetField &f);
  std::string_view text() const { return text_.view(); }

 private:
  FieldText<128> text_;
};

// The fields of a Target already as journal text (kept by the caller while the request lives),
// and the runtime of the host that answers, when the caller has it at hand.
struct TargetText {
  explicit TargetText(std::string_view t, HostRuntime *r = nullptr) : text(t), rt(r) {}
  std::string_view text;
  HostRuntime *rt;
};

// An op name made of a prefix and a number ("cb16:" and 3 give "cb16:3"), without a string.
class OpName {
 public:
  OpName(std::string_view prefix, uint64_t n);
  OpName(std::string_view prefix, Hex n);
  operator std::string_view() const { return std::string_view(s_, n_); }  // NOLINT

 private:
  char s_[48];
  size_t n_ = 0;
};

// One field of a prepared shape: its tag (a RecordTag kind, with kTagAnswer on the answer side)
// and key.
struct PreparedKey {
  uint8_t tag;
  std::string_view key;
};

// A request's shape made once: channel, op, target text and the fields' tags and keys in
// order, as Request makes them. It also remembers its number in the pending batch where it was
// last journalled, tagged with that batch, so that a later batch never takes the number.
class PreparedShape {
 public:
  PreparedShape(std::string_view ch, std::string_view op, TargetText target, std::initializer_list<PreparedKey> keys);
  PreparedShape(const PreparedShape &) = delete;
  PreparedShape &operator=(const PreparedShape &) = delete;
  // The bytes of the shape with its first `keys` fields.
  std::string_view bytes(size_t keys) const { return std::string_view(bytes_.data(), ends_[keys]); }
  size_t keys() const { return ends_.size() - 1; }
  uint32_t opAt() const { return opAt_; }
  uint32_t opLen() const { return opLen_; }
  // Batch tag << 16 | slot + 1 of the batch that last had the whole shape; 0 when none.
  std::atomic<uint64_t> &slotCache() const { return slot_; }

 private:
  std::string bytes_;
  std::vector<uint32_t> ends_;  // ends_[k]: end of the shape with k fields
  uint32_t opAt_ = 0, opLen_ = 0;
  mutable std::atomic<uint64_t> slot_{0};
};

class Request {
 public:
  Request(const char *ch, std::string_view op, const Target &target) : Request(ch, op, TargetText{target.text()}) {}
  __attribute__((always_inline)) Request(const char *ch, std::string_view op, TargetText target) : rt_(target.rt) {
    size_t chLen = strlen(ch);
    char *w = shape_.room(30 + chLen + op.size() + target.text.size());
    char *at = w;
    w = putLength(w, chLen);
    copyBytes(w, ch, chLen);
    w = putLength(w + chLen, op.size());
    opAt_ = (uint32_t)(w - at);
    opLen_ = (uint32_t)op.size();
    copyBytes(w, op.data(), op.size());
    w = putLength(w + op.size(), target.text.size());
    memcpy(w, target.text.data(), target.text.size());
    shape_.end(w + target.text.size());
    fieldsAt_ = (uint32_t)shape_.view().size();
  }
  // A request of a prepared shape (kept alive by the caller until the request ends); `rt` the
  // runtime of the host that answers, or null.
  Request(const PreparedShape &shape, HostRuntime *rt) : rt_(rt), prep_(&shape) {
    opAt_ = shape.opAt();
    opLen_ = shape.opLen();
    fieldsAt_ = (uint32_t)shape.bytes(0).size();
  }
  ~Request() {
    finish();
    delete own_;
  }
  Request(const Request &) = delete;
  Request &operator=(const Request &) = delete;

  std::string op() const;
  // The number of the prepared shape's next field (a number field).
  Request &value(uint64_t v) {
    if (nums_.size() == nums_.capacity()) nums_.grow();
    nums_.push(v);
    ++prepKeys_;
    return *this;
  }
  // The text of the prepared shape's next field (a text field).
  Request &valueText(std::string_view v) {
    putText(v);
    ++prepKeys_;
    return *this;
  }
  Request &field(std::string_view k, std::string_view v) { return text(0, k, v); }
  Request &field(std::string_view k, uint64_t v) { return number(kTagDecimal, k, v); }
  Request &field(std::string_view k, Hex v) { return number(kTagHex, k, v.v); }
  const FaultHit &check(const std::vector<std::string> &targets) {
    // Nothing armed in the host as its state word stands: a load and a compare.
    if (!checked_ && rt_ && faultNothingArmed(rt_)) {
      checked_ = true;
      return *hit_;
    }
    return checkPlan(targets);
  }
  const FaultHit &hit() const { return *hit_; }
  Request &answer(std::string_view k, std::string_view v) { return text(kTagAnswer, k, v); }
  Request &answer(std::string_view k, uint64_t v) { return number(kTagDecimal | kTagAnswer, k, v); }
  Request &answer(std::string_view k, Hex v) { return number(kTagHex | kTagAnswer, k, v.v); }
  // Notes an ioctl/open failure with errno `e` in the answer and returns -1 with errno set.
  int fail(int e);
  // Notes an invoke failure and returns `rc`.
  int invokeFail(int rc);

 private:
  Fields fields() const;  // target and request fields, for the fault plan
  HostRuntime *runtime() { return rt_ ? rt_ : findRuntime(); }
  const FaultHit &checkPlan(const std::vector<std::string> &targets);
  HostRuntime *findRuntime();
  void finish();  // the record into the pending journal
  std::string_view shape() const { return prep_ ? prep_->bytes(prepKeys_) : shape_.view(); }
  void unprepare();  // the prepared shape's bytes so far into shape_
  static char *putLength(char *w, size_t n) { return n < 0x80 ? (*w = (char)n, w + 1) : putVarint(w, n); }
  void key(uint8_t tag, std::string_view k) {
    if (prep_) unprepare();
    char *w = shape_.room(11 + k.size());
    *w++ = (char)tag;
    w = putLength(w, k.size());
    copyBytes(w, k.data(), k.size());
    shape_.end(w + k.size());
  }
  Request &number(uint8_t tag, std::string_view k, uint64_t v) {
    key(tag, k);
    if (nums_.size() == nums_.capacity()) nums_.grow();
    nums_.push(v);
    return *this;
  }
  Request &text(uint8_t side, std::string_view k, std::string_view v) {
    key(kTagText | side, k);
    putText(v);
    return *this;
  }
  void putText(std::string_view v) {
    char *w = putLength(texts_.room(10 + v.size()), v.size());
    memcpy(w, v.data(), v.size());
    texts_.end(w + v.size());
  }
  // Numbers in the order of their fields; a long run moves to the heap.
  class Numbers {
   public:
    Numbers() = default;
    ~Numbers() { delete[] heap_; }
    Numbers(const Numbers &) = delete;
    Numbers &operator=(const Numbers &) = delete;
    size_t size() const { return n_; }
    size_t capacity() const { return cap_; }
    const uint64_t *data() const { return p_; }
    void push(uint64_t v) { p_[n_++] = v; }
    void grow();

   private:
    uint64_t *p_ = buf_;
    uint32_t n_ = 0, cap_ = 12;
    uint64_t *heap_ = nullptr;
    uint64_t buf_[12];
  };
  HostRuntime *rt_ = nullptr;  // of the host in use, found on first need
  // The shape: channel, op and target text (each a length and its bytes), then a tag and key
  // per field. The values: the numbers in order, and the texts' lengths and bytes in order.
  InlineBytes<192> shape_;
  Numbers nums_;
  InlineBytes<32> texts_;
  uint32_t opAt_ = 0, opLen_ = 0;  // in shape_: the op's bytes
  uint32_t fieldsAt_ = 0;          // in shape_: the first field's tag
  const PreparedShape *prep_ = nullptr;  // the shape while the fields follow it
  uint32_t prepKeys_ = 0;                // its fields given so far
  static const FaultHit kNoHit;
  const FaultHit *hit_ = &kNoHit;  // *own_ once a rule fired
  FaultHit *own_ = nullptr;
  bool checked_ = false;
};

}  // namespace zvsim
