// Syncs through the seam over a simulated host: what they answer, and the data they leave.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "test_root.h"
#include "zvos.h"

namespace {

// Runs fsync and msync through the seam on a mapped temporary file and compares each result and
// errno with a fixed expectation. The calls in the table run while it is being built, in row
// order, so the loop only compares. The mark is written through the shared mapping and read back
// with pread on the descriptor, which shows that the mapping's data reached the file.
TEST(ZvosSync, AnswersAsTheKernelAndKeepsTheData) {
  int fd = zvos_open("/tmp/sync.dat", O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 8192), 0);
  char *m = static_cast<char *>(mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(m, MAP_FAILED);
  memcpy(m + 4096, "kept", 4);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // errno counts only after a failure, because a successful call may leave an older value there.
  auto outcome = [](int rc) { return std::make_pair(rc, rc == 0 ? 0 : errno); };
  const struct {
    const char *what;
    std::pair<int, int> got;  // result, errno
    int err;                  // 0: answered 0
  } cases[] = {
      {"a file", outcome(zvos_fsync(fd)), 0},
      {"its mapping", outcome(zvos_msync(m, 8192, MS_SYNC)), 0},
      {"asynchronous", outcome(zvos_msync(m, 8192, MS_ASYNC | MS_INVALIDATE)), 0},
      {"no descriptor", outcome(zvos_fsync(-1)), EBADF},
      {"a pipe", outcome(zvos_fsync(pipeFds[0])), EINVAL},
      {"both flags", outcome(zvos_msync(m, 8192, MS_SYNC | MS_ASYNC)), EINVAL},
      {"unaligned", outcome(zvos_msync(m + 1, 10, MS_SYNC)), EINVAL},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.got.first, c.err ? -1 : 0) << c.what;
    EXPECT_EQ(c.got.second, c.err) << c.what;
  }
  // m keeps its address, which now names an unmapped range.
  munmap(m, 8192);
  EXPECT_EQ(outcome(zvos_msync(m, 8192, MS_SYNC)), std::make_pair(-1, ENOMEM)) << "unmapped";
  close(pipeFds[0]);
  close(pipeFds[1]);
  char back[4] = {};
  EXPECT_EQ(pread(fd, back, 4, 4096), 4);
  EXPECT_EQ(std::string(back, 4), "kept");
  zvos_close(fd);
  zvos_unlink("/tmp/sync.dat");
}

}  // namespace
