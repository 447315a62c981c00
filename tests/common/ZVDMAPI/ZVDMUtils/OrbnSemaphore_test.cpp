/*
 * Checks a counting semaphore that lives in a mapped file, so that separate mappings of one path
 * share one count. The first semaphore_create makes the file with a count of 1; later calls to it
 * or to semaphore_open map what is there. semaphore_close unmaps, and also removes the file when
 * it is given a path. The tests use the same path in turn, so each must leave it free for the
 * next. Standard output is captured because the progress and error texts are compared word for
 * word.
 */
#include "OrbnSemaphore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "test_root.h"

namespace {

// The functions take a non-const char pointer, which a string literal cannot supply in C++; the
// static array stays valid after the return.
char *path() {
  static char p[] = "/tmp/zv.sem";
  return p;
}

TEST(Semaphore, CountsAcrossMappings) {
  testing::internal::CaptureStdout();
  semaphore *s = semaphore_create(path());
  ASSERT_NE(s, nullptr);
  std::string real = zvtest::rootPath("/tmp/zv.sem");
  struct stat st;
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 96);

  EXPECT_EQ(semaphore_wait(s), 0) << "a count of 1 lets one through";
  EXPECT_EQ(s->count, 0u);

  semaphore *other = semaphore_create(path());
  ASSERT_NE(other, nullptr) << "the existing file is mapped, not initialised again";
  // Initialising again would have set the count back to 1.
  EXPECT_EQ(other->count, 0u);
  semaphore *opened = semaphore_open(path());
  ASSERT_NE(opened, nullptr);

  std::atomic<bool> passed{false};
  // The wait goes through one mapping and the post through another, so the thread can only finish
  // if the wake-up crosses between them.
  std::thread waiter([&] {
    semaphore_wait(other);
    passed = true;
  });
  // Gives the thread time to get through the wait, should it fail to block.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(passed) << "a second wait blocks";
  EXPECT_EQ(semaphore_post(opened), 0);
  waiter.join();
  EXPECT_TRUE(passed);

  // With a null path the file stays, so the mapping still open keeps its name until the last
  // close.
  EXPECT_EQ(semaphore_close(opened, nullptr), 0);
  EXPECT_EQ(semaphore_close(other, nullptr), 0);
  EXPECT_EQ(semaphore_close(s, path()), 0);
  EXPECT_FALSE(std::filesystem::exists(real));
  std::string out = testing::internal::GetCapturedStdout();
  // The progress texts have no line ends: the two calls run together on one line.
  EXPECT_EQ(out,
            "semaphore_create Insemaphore_create: semaphore created!semaphore_create Out"
            "semaphore_create Insemaphore_create: semaphore exists, getting semaphore!"
            "semaphore_create Out");
}

TEST(Semaphore, RefusesFilesItCannotTrust) {
  std::string real = zvtest::rootPath("/tmp/zv.sem");
  testing::internal::CaptureStdout();

  // A file of the wrong size is not a semaphore.
  int fd = open(real.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // One byte instead of the 96 a semaphore file has.
  ASSERT_EQ(write(fd, "x", 1), 1);
  close(fd);
  EXPECT_EQ(semaphore_create(path()), nullptr);
  EXPECT_EQ(semaphore_open(path()), nullptr);
  unlink(real.c_str());

  // A link is never followed.
  std::string target = zvtest::hostDir() + "/sem-target";
  fd = open(target.c_str(), O_RDWR | O_CREAT, 0600);
  // The target has the right size, so the link alone is the reason for the refusal.
  ASSERT_EQ(ftruncate(fd, 96), 0);
  close(fd);
  ASSERT_EQ(symlink(target.c_str(), real.c_str()), 0);
  EXPECT_EQ(semaphore_create(path()), nullptr);
  EXPECT_EQ(semaphore_open(path()), nullptr);
  unlink(real.c_str());

  EXPECT_EQ(semaphore_open(path()), nullptr) << "absent file";
  std::string out = testing::internal::GetCapturedStdout();
  // The wrong size ends with the normal "Out" text and the link with the ELOOP message, 40 on
  // Linux. semaphore_open adds nothing in any of its three failures.
  EXPECT_EQ(out,
            "semaphore_create Insemaphore_create: semaphore exists, getting semaphore!"
            "semaphore_create Out"
            "semaphore_create Insemaphore_create: semaphore exists, getting semaphore!"
            "semaphore_create: Unable to open semaphore: Too many levels of symbolic links, 40\n");
}

TEST(Semaphore, CloseFailureTexts) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(semaphore_close(nullptr, nullptr), -1);
  semaphore *s = semaphore_create(path());
  ASSERT_NE(s, nullptr);
  // The mapping outlives the file's name, so the close below can still unmap and fails only at
  // removing the file.
  ASSERT_EQ(unlink(zvtest::rootPath("/tmp/zv.sem").c_str()), 0);
  EXPECT_EQ(semaphore_close(s, path()), -1) << "the removal result is returned";
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "semaphore_close: Unable to munmap the semaphore"
            "semaphore_create Insemaphore_create: semaphore created!semaphore_create Out"
            "semaphore_close: Unable to unlink the semaphore file /tmp/zv.sem: No such file or "
            "directory\n");
}

}  // namespace
