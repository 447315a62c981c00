namespace zvsim {
// Bumped when the layout of host folders changes, so old folders are regenerated.
extern const int kHostFormat = 2;
}  // namespace zvsim
