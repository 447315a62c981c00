#include "OrbnHostFile.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "test_root.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string &real) {
  std::ifstream in(real, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Names in the folder of real other than the given ones: a left-over temporary file shows here.
std::vector<std::string> Others(const std::string &real, std::initializer_list<std::string> keep) {
  std::vector<std::string> out;
  for (const auto &e : fs::directory_iterator(fs::path(real).parent_path())) {
    std::string name = e.path().filename().string();
    bool kept = false;
    for (const auto &k : keep) kept = kept || name == k;
    if (!kept) out.push_back(name);
  }
  return out;
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(zvtest::rootPath("/tmp/rf"));
    real_ = zvtest::rootPath("/tmp/rf/kv");
  }
  const char *path_ = "/tmp/rf/kv";
  std::string real_;
};

TEST_F(ReplaceFileTest, CreatesOrReplacesWholeWithTheAskedMode) {
  struct Case {
    const char *before;  // nullptr: no file yet
    mode_t mode;
    const char *data;
  };
  const Case cases[] = {
      {nullptr, 0600, "a=1\n"},
      {"old=longer content\nsecond=line\n", 0640, "b=2\n"},
      {"x=1\n", 0600, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data);
    unlink(real_.c_str());
    if (c.before) {
      std::ofstream(real_) << c.before;
      chmod(real_.c_str(), 0644);
    }
    ASSERT_EQ(OrbnReplaceFile(path_, c.data, strlen(c.data), c.mode), ORBN_REPLACE_OK);
    EXPECT_EQ(Slurp(real_), c.data);
    struct stat st;
    ASSERT_EQ(lstat(real_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    EXPECT_TRUE(Others(real_, {"kv"}).empty());
  }
}

TEST_F(ReplaceFileTest, LinkAtTheNameIsReplacedNotFollowed) {
  const std::string victim = zvtest::rootPath("/tmp/rf/victim");
  std::ofstream(victim) << "keep me\n";
  ASSERT_EQ(symlink(victim.c_str(), real_.c_str()), 0);
  ASSERT_EQ(OrbnReplaceFile(path_, "k=v\n", 4, 0600), ORBN_REPLACE_OK);
  EXPECT_EQ(Slurp(victim), "keep me\n");
  struct stat st;
  ASSERT_EQ(lstat(real_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Slurp(real_), "k=v\n");
}

TEST_F(ReplaceFileTest, FailuresTellWhichStepAndLeaveNothingBehind) {
  // No folder: no temporary file can be made.
  errno = 0;
  EXPECT_EQ(OrbnReplaceFile("/tmp/rf/missing/kv", "a", 1, 0600), ORBN_REPLACE_NO_TEMP);
  EXPECT_EQ(errno, ENOENT);

  // A non-empty folder at the name: the rename fails, the folder stays, the temporary goes.
  fs::create_directories(real_ + "/inner");
  errno = 0;
  EXPECT_EQ(OrbnReplaceFile(path_, "a=1\n", 4, 0600), ORBN_REPLACE_FAILED);
  EXPECT_NE(errno, 0);
  EXPECT_TRUE(fs::is_directory(real_ + "/inner"));
  EXPECT_TRUE(Others(real_, {"kv"}).empty());
}

TEST(HostFileRead, ReadAllAppendsTheRestOfTheFile) {
  const std::string real = zvtest::rootPath("/tmp/ra");
  std::string big(10000, 'z');
  std::ofstream(real) << "head" << big;
  int fd = open(real.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
  std::string out = "pre";
  EXPECT_TRUE(OrbnReadAll(fd, out));
  close(fd);
  EXPECT_EQ(out, "pre" + big);
}

// What an outside file must be to be read, by how its name came to be and where it lies.
TEST(HostFileInput, WhatIsReadFollowsTheNamesOriginAndFolder) {
  fs::create_directories(zvtest::rootPath("/etc/in/open"));
  chmod(zvtest::rootPath("/etc/in").c_str(), 0755);
  chmod(zvtest::rootPath("/etc/in/open").c_str(), 0777);
  std::ofstream(zvtest::rootPath("/etc/in/target")) << "text\n";
  struct Case {
    const char *name;  // under /etc/in
    int origin;
    std::function<void(const std::string &)> plant;
    uint64_t bound;
    const char *refusal;  // nullptr: read
  } cases[] = {
      {"sys-link", ORBN_INPUT_SYSTEM, [](const std::string &r) { symlink("target", r.c_str()); }, 0, nullptr},
      {"named-link", ORBN_INPUT_NAMED, [](const std::string &r) { symlink("target", r.c_str()); }, 0, "it is a link"},
      {"sys-fifo", ORBN_INPUT_SYSTEM, [](const std::string &r) { mkfifo(r.c_str(), 0644); }, 0,
       "it is not a regular file"},
      {"sys-folder", ORBN_INPUT_SYSTEM, [](const std::string &r) { mkdir(r.c_str(), 0755); }, 0, "it is a folder"},
      {"sys-group", ORBN_INPUT_SYSTEM,
       [](const std::string &r) {
         std::ofstream(r) << "x\n";
         chmod(r.c_str(), 0664);
       },
       0, nullptr},
      {"shared-group", ORBN_INPUT_SHARED,
       [](const std::string &r) {
         std::ofstream(r) << "x\n";
         chmod(r.c_str(), 0664);
       },
       0, "it is writable by group or others"},
      {"open/group", ORBN_INPUT_SYSTEM,
       [](const std::string &r) {
         std::ofstream(r) << "x\n";
         chmod(r.c_str(), 0664);
       },
       0, "it is writable by group or others"},
      {"open/link", ORBN_INPUT_SYSTEM, [](const std::string &r) { symlink("../target", r.c_str()); }, 0,
       "it is a link"},
      {"open/own", ORBN_INPUT_SYSTEM,
       [](const std::string &r) {
         std::ofstream(r) << "x\n";
         chmod(r.c_str(), 0644);
       },
       0, nullptr},
      {"ten", ORBN_INPUT_SYSTEM, [](const std::string &r) { std::ofstream(r) << "ten bytes!"; }, 10, nullptr},
      {"eleven", ORBN_INPUT_SYSTEM, [](const std::string &r) { std::ofstream(r) << "eleven byte"; }, 10,
       "it is larger than 10 bytes"},
      {"big", ORBN_INPUT_NAMED, [](const std::string &r) { truncate((std::ofstream(r), r).c_str(), 5LL << 30); },
       4u << 20, "it is larger than 4 MiB"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string host = std::string("/etc/in/") + c.name;
    c.plant(zvtest::rootPath(host));
    std::string text;
    EXPECT_EQ(OrbnReadInput(host.c_str(), c.origin, c.bound, text), c.refusal == nullptr);
    if (c.refusal) {
      ASSERT_NE(OrbnOwnedFileRefusal(), nullptr);
      EXPECT_STREQ(OrbnOwnedFileRefusal(), c.refusal);
      EXPECT_TRUE(text.empty());
    } else {
      EXPECT_FALSE(text.empty());
    }
  }
  // A relative name reads whatever folder the user stands in: it is taken as a file of the
  // user's own however the folder is made, as the absolute names of an open folder are.
  char *was = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(zvtest::rootPath("/etc/in").c_str()), 0);
  struct Relative {
    const char *name;
    std::function<void(const char *)> plant;
    const char *refusal;
  } relative[] = {
      {"rel-group", [](const char *n) { std::ofstream(n) << "x\n"; chmod(n, 0664); }, "it is writable by group or others"},
      {"rel-link", [](const char *n) { symlink("target", n); }, "it is a link"},
      {"rel-own", [](const char *n) { std::ofstream(n) << "x\n"; chmod(n, 0644); }, nullptr},
  };
  for (const Relative &c : relative) {
    SCOPED_TRACE(c.name);
    c.plant(c.name);
    std::string text;
    EXPECT_EQ(OrbnReadInput(c.name, ORBN_INPUT_SYSTEM, 0, text), c.refusal == nullptr);
    if (c.refusal) {
      EXPECT_STREQ(OrbnOwnedFileRefusal() ? OrbnOwnedFileRefusal() : "(none)", c.refusal);
    }
  }
  ASSERT_EQ(chdir(was), 0);
  free(was);
  // A missing file is no refusal.
  std::string text;
  EXPECT_FALSE(OrbnReadInput("/etc/in/none", ORBN_INPUT_SYSTEM, 0, text));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(OrbnOwnedFileRefusal(), nullptr);
}

// A log that would pass its bound becomes "<name>.1" (the one before goes) and a new one begins.
TEST(HostFileInput, ABoundedLogKeepsOneOlderCopy) {
  const std::string host = "/var/tmp/bounded.log", real = zvtest::rootPath(host);
  fs::create_directories(fs::path(real).parent_path());
  const std::string line(40, 'l');
  for (int i = 0; i < 10; ++i) {
    int fd = OrbnOpenBoundedLog(host.c_str(), 100, line.size());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, line.data(), line.size()), (ssize_t)line.size());
    close(fd);
    EXPECT_LE(fs::file_size(real), 100u);
  }
  EXPECT_EQ(fs::file_size(real), 80u);
  EXPECT_EQ(fs::file_size(real + ".1"), 80u);
  EXPECT_FALSE(fs::exists(real + ".1.1"));
}


// A writer that renames a new text over a file leaves an open descriptor of the old one
// without a name: that file is no longer the one named, and is opened again, never refused
// as a file of two names. A second name is refused as ever.
TEST(HostFileInput, AFileReplacedWhileItIsOpenedIsOpenedAgain) {
  const std::string host = "/var/tmp/replaced/kv", real = zvtest::rootPath(host);
  fs::create_directories(fs::path(real).parent_path());
  ASSERT_EQ(OrbnReplaceFile(host.c_str(), "a=1\n", 4, 0600), ORBN_REPLACE_OK);
  int fd = open(real.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(OrbnReplaceFile(host.c_str(), "a=2\n", 4, 0600), ORBN_REPLACE_OK);
  errno = 0;
  EXPECT_EQ(OrbnCheckOwnedFile(fd), -1);
  EXPECT_EQ(errno, ESTALE);
  EXPECT_EQ(OrbnOwnedFileRefusal(), nullptr);
  close(fd);

  // Reads while another thread replaces the file: each reads one whole text, none refuses it.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 300; ++i) OrbnReplaceFile(host.c_str(), i % 2 ? "a=1\n" : "a=2\n", 4, 0600);
    done = true;
  });
  int read = 0, refused = 0, other = 0;
  while (!done) {
    std::string text;
    if (OrbnReadInput(host.c_str(), ORBN_INPUT_SHARED, 0, text))
      ++read, other += text != "a=1\n" && text != "a=2\n";
    else
      refused += OrbnOwnedFileRefusal() != nullptr;
  }
  writer.join();
  EXPECT_GT(read, 0);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(other, 0);

  ASSERT_EQ(link(real.c_str(), (real + ".second").c_str()), 0);
  std::string text;
  EXPECT_FALSE(OrbnReadInput(host.c_str(), ORBN_INPUT_SHARED, 0, text));
  ASSERT_NE(OrbnOwnedFileRefusal(), nullptr);
  EXPECT_STREQ(OrbnOwnedFileRefusal(), "it has more than one name");
}

}  // namespace
