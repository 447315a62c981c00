/* A memo kept while a scope lives. */
#ifndef ZV_MEMO_SCOPE_H
#define ZV_MEMO_SCOPE_H

#ifdef __cplusplus
// The outermost of nested scopes on one slot makes the memo there and drops it at its end;
// the inner ones use the outer one's. The slot may be a thread's own.
template <typename T>
class ZvMemoScope {
 public:
  explicit ZvMemoScope(T *&slot) : slot_(slot), made_(slot ? nullptr : new T) {
    if (made_) slot_ = made_;
  }
  ~ZvMemoScope() {
    if (!made_) return;
    slot_ = nullptr;
    delete made_;
  }
  ZvMemoScope(const ZvMemoScope &) = delete;
  ZvMemoScope &operator=(const ZvMemoScope &) = delete;
  // The memo this scope made, null in an inner scope.
  T *made() const { return made_; }

 private:
  T *&slot_;
  T *made_;
};
#endif

#endif
