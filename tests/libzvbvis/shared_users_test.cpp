// The shared data file and database semaphore of both storage libraries (the iSCSI and the FC
// build of the same sources) against the real count of the processes that use the library:
// they outlive every user but the last, and a user that ended without freeing the library is
// not counted.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "forked_child.h"
#include "storage_lib.h"
#include "test_root.h"
#include "zvsim/session.h"

namespace {

using zvtest::ForkedChild;
using zvtest::StorageLib;

struct Library {
  const char *name;
  const char *so;
  const char *load;
  const char *free;
  const char *sharedFile;
};

const Library kLibraries[] = {
    {"iscsi", ZVBVIS_SO, "ZVBVIS_LoadLibrary", "ZVBVIS_FreeLibrary", "/tmp/zvbvis_shared.dat"},
    {"fc", ZVBVFC_SO, "ZVBVFC_LoadLibrary", "ZVBVFC_FreeLibrary", "/tmp/zvbvfc_shared.dat"},
};

void PrintTo(const Library &l, std::ostream *os) { *os << l.name << " library"; }

using Entry = uint32_t(void);

class SharedFileUsers : public ::testing::TestWithParam<Library> {
 protected:
  StorageLib lib{GetParam().so};
  Entry *Load = lib.fn<Entry>(GetParam().load);
  Entry *Free = lib.fn<Entry>(GetParam().free);
  void TearDown() override { Free(); }

  // A child that loads the library, says whether it did ('y' or 'n'), and frees it when told.
  ForkedChild loadingChild() {
    return ForkedChild([this](const ForkedChild::Ends &e) {
      if (!e.send(Load() == 0 ? 'y' : 'n')) return 2;
      if (e.receive() < 0) return 3;
      return Free() == 0 ? 0 : 1;
    });
  }
  bool fileThere(const zvsim::Session &s) const { return access(s.root(GetParam().sharedFile).c_str(), F_OK) == 0; }
};

// A child that loaded first and still holds the library keeps the file and the semaphore
// through the parent's load and free; once the child is gone, the parent is the last user and
// takes both away.
TEST_P(SharedFileUsers, OutliveEveryUserButTheLast) {
  zvsim::Session s;
  const std::string path = s.root(GetParam().sharedFile);
  ForkedChild child = loadingChild();
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.receive(), 'y');
  auto m = s.journal().mark();
  ASSERT_EQ(Load(), 0u);
  EXPECT_EQ(zvtest::word(zvtest::fileBytes(path), 4), 5u) << "the parent took slot 1";
  ASSERT_EQ(Free(), 0u);
  std::vector<uint8_t> f = zvtest::fileBytes(path);
  ASSERT_EQ(f.size(), 163840u) << "the child still holds the library";
  EXPECT_EQ(zvtest::word(f, 0), 5u) << "the child's slot";
  EXPECT_EQ(zvtest::word(f, 4), 0u) << "the parent's slot given back";
  EXPECT_TRUE(s.journal().since(m).where("op=sem:rm").empty()) << "the semaphore stays";
  ASSERT_TRUE(child.send('x'));
  EXPECT_TRUE(zvtest::exitedWith(child.wait(), 0));
  // The child counted the parent (the library is still mapped here): both stay.
  EXPECT_TRUE(fileThere(s));
  m = s.journal().mark();
  ASSERT_EQ(Load(), 0u);
  ASSERT_EQ(Free(), 0u);
  EXPECT_FALSE(fileThere(s)) << "the last user removes the file";
  EXPECT_FALSE(s.journal().since(m).where("op=sem:rm").empty());
}

// A user killed without freeing the library leaves its slot taken, but it is no user any more,
// whether it has been reaped or is still a zombie: the next process's free, the last user's,
// takes the file and the semaphore away.
TEST_P(SharedFileUsers, AKilledUserIsNotCounted) {
  for (bool reaped : {true, false}) {
    SCOPED_TRACE(reaped ? "killed and reaped" : "killed, a zombie");
    zvsim::Session s;
    ForkedChild child = loadingChild();
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.receive(), 'y');
    if (reaped) {
      child.kill();
    } else {
      ASSERT_TRUE(child.killUnreaped());
    }
    auto m = s.journal().mark();
    ASSERT_EQ(Load(), 0u);
    EXPECT_EQ(zvtest::word(zvtest::fileBytes(s.root(GetParam().sharedFile)), 0), 5u) << "the killed child's slot";
    ASSERT_EQ(Free(), 0u);
    EXPECT_FALSE(fileThere(s)) << "the last user removes the file";
    EXPECT_FALSE(s.journal().since(m).where("op=sem:rm").empty()) << "and the semaphore";
    // A reaped user leaves the host's list of users: kept, the list would grow by every
    // process that ever used the host until it is too large to count anyone.
    if (reaped) {
      EXPECT_EQ(zvtest::readFile(s.dir() + "/users"), std::to_string(getpid()) + "\n");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StorageLibraries, SharedFileUsers, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<Library> &i) { return std::string(i.param.name); });

}  // namespace
