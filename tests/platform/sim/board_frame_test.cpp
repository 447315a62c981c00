// The board frame: a family board registered by kind answers from memory, sees another
// process's write at its next read, and writes only to state.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include "test_root.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

using zvtest::inChild;

std::atomic<int> g_refreshes{0};

// A board of the kind the built-in HR3 adapter has: register 0x100 lives in a state file of
// its own, everything else is the frame's.
class FileWordBoard : public zvsim::BoardModel {
 public:
  using BoardModel::BoardModel;
  bool regRead(uint32_t addr, uint32_t *v) const override {
    if (addr != 0x100) return BoardModel::regRead(addr, v);
    std::string s;
    *v = stateFile("word", &s) ? (uint32_t)std::stoul(s) : 7;
    return true;
  }
  bool regWrite(uint32_t addr, uint32_t v) override {
    if (addr != 0x100) return BoardModel::regWrite(addr, v);
    return writeStateFile("word", std::to_string(v));
  }

 protected:
  void refresh() override { ++g_refreshes; }
};

zvsim::BoardRegistration g_reg("hr3", [](const zvsim::Host &h, const zvsim::Adapter &a) {
  return std::unique_ptr<zvsim::BoardModel>(new FileWordBoard(h, a));
});

zvsim::BoardModel &hr3Board(const zvsim::HostPtr &h) { return h->board(*h->adapter("HR3")); }

TEST(BoardFrame, ARegisteredBoardAnswersFromMemoryUntilAnotherProcessWrites) {
  zvsim::Session s;
  zvsim::HostPtr h = zvsim::currentHost();
  ASSERT_NE(dynamic_cast<FileWordBoard *>(&hr3Board(h)), nullptr);
  EXPECT_EQ(dynamic_cast<FileWordBoard *>(&h->board(*h->adapter("K25"))), nullptr);  // no 867xx board here
  uint32_t v = 0;
  int before = g_refreshes;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(hr3Board(h).regRead(0x100, &v));
    EXPECT_EQ(v, 7u);
  }
  EXPECT_EQ(g_refreshes - before, 1) << "one look at state, then memory";

  ASSERT_EQ(inChild([] {
              zvsim::HostPtr c = zvsim::currentHost();
              return hr3Board(c).regWrite(0x100, 42) && hr3Board(c).regWrite(0x2008, 5) ? 0 : 1;
            }),
            0);
  ASSERT_TRUE(hr3Board(h).regRead(0x100, &v));
  EXPECT_EQ(v, 42u);
  ASSERT_TRUE(hr3Board(h).regRead(0x2008, &v));
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(g_refreshes - before, 2);
  // The process's own write is seen at its next read too.
  ASSERT_TRUE(hr3Board(h).regWrite(0x100, 43));
  ASSERT_TRUE(hr3Board(h).regRead(0x100, &v));
  EXPECT_EQ(v, 43u);
}

// A register write appends one line to the store, the last of an address being its value;
// past its size the store is written whole again, one line a register.
TEST(BoardFrame, RegisterWritesAppendToTheStoreAndTheLastOfEachWins) {
  zvsim::Session s;
  zvsim::HostPtr h = zvsim::currentHost();
  const std::string regs = s.dir() + "/state/adapters/HR3/regs";
  auto lines = [&] {
    const std::string t = zvtest::readFile(regs);
    return std::count(t.begin(), t.end(), '\n');
  };
  for (uint32_t v : {1u, 2u, 3u}) ASSERT_TRUE(hr3Board(h).regWrite(0x2008, v));
  ASSERT_TRUE(hr3Board(h).regWrite(0x200C, 9));
  EXPECT_EQ(lines(), 4);
  uint32_t v = 0;
  ASSERT_TRUE(hr3Board(h).regRead(0x2008, &v));
  EXPECT_EQ(v, 3u);
  EXPECT_EQ(inChild([] {
              uint32_t w = 0, x = 0;
              zvsim::HostPtr c = zvsim::currentHost();
              return hr3Board(c).regRead(0x2008, &w) && hr3Board(c).regRead(0x200C, &x) && w == 3 && x == 9 ? 0 : 1;
            }),
            0);
  for (uint32_t i = 0; i < 5000; ++i) ASSERT_TRUE(hr3Board(h).regWrite(0x2008, i));
  EXPECT_LT(lines(), 4000) << "written whole again";
  ASSERT_TRUE(hr3Board(h).regRead(0x2008, &v));
  EXPECT_EQ(v, 4999u);
  ASSERT_TRUE(hr3Board(h).regRead(0x200C, &v));
  EXPECT_EQ(v, 9u);
}

TEST(BoardFrame, ABlankNvmIsMadeInStateByItsFirstWrite) {
  zvsim::HostSpec spec = zvsim::HostSpec::builtin();
  spec.adapter("HR3").set("nvm", "blank:64K");
  zvsim::Session s(spec);
  zvsim::HostPtr h = zvsim::currentHost();
  std::string file = s.dir() + "/state/adapters/HR3/nvm.bin";
  struct stat st;
  EXPECT_NE(stat(file.c_str(), &st), 0);
  uint8_t got[4] = {};
  ASSERT_EQ(hr3Board(h).nvmRead(0x10, got, 4), 0);
  EXPECT_EQ(got[0], 0xFF);
  EXPECT_EQ(got[3], 0xFF);
  ASSERT_EQ(inChild([] {
              zvsim::HostPtr c = zvsim::currentHost();
              const uint8_t data[] = {1, 2, 3, 4};
              return hr3Board(c).nvmWrite(0x10, data, 4, zvsim::NvmWriteForm::WordReversed);
            }),
            0);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ((uint32_t)st.st_size, hr3Board(h).nvmSize());
  ASSERT_EQ(hr3Board(h).nvmRead(0x0E, got, 4), 0);
  EXPECT_EQ(got[0], 0xFF);
  EXPECT_EQ(got[1], 0xFF);
  EXPECT_EQ(got[2], 4);  // stored un-reversed
  EXPECT_EQ(got[3], 3);
  EXPECT_EQ(hr3Board(h).nvmRead(hr3Board(h).nvmSize() - 2, got, 4), EINVAL);
}

// The built-in host keeps its recipes' NVM in memory, expanded piece by piece as read: reads
// that cross pieces, one that takes a whole image, and one past its end read as the image does,
// pieces that recipes share (K25, W4 and KBR have most in common) included.
TEST(BoardFrame, ARecipeNvmServedFromMemoryReadsAsItsImage) {
  const char *p = getenv("ZV_SIMHOST");
  const std::string keep = p ? p : "";
  unsetenv("ZV_SIMHOST");
  setenv("XDG_STATE_HOME", (zvtest::hostDir() + "/xdg-nvm").c_str(), 1);
  zvsim::HostPtr h = zvsim::currentHost();
  int checked = 0;
  for (const char *name : {"BX2", "K25", "W4", "KBR", "L19"}) {
    const zvsim::Adapter *a = h->adapter(name);
    ASSERT_TRUE(a) << name;
    std::string image;
    gzFile g = gzopen((std::string(ZV_SOURCE_DIR) + "/platform/sim/images/nvm/" + a->nvm + ".nvm.gz").c_str(), "rb");
    ASSERT_TRUE(g) << a->nvm;
    char buf[65536];
    int n;
    while ((n = gzread(g, buf, sizeof buf)) > 0) image.append(buf, (size_t)n);
    gzclose(g);
    const zvsim::BoardModel &b = h->board(*a);
    ASSERT_EQ(b.nvmSize(), image.size()) << name;
    struct stat st;
    EXPECT_NE(stat((h->dir() + "/state/adapters/" + a->name + "/nvm.bin").c_str(), &st), 0) << "kept in memory";
    std::vector<uint8_t> got(image.size());
    for (uint32_t off = 0; off < image.size(); off += 7777) {  // steps that straddle every piece edge somewhere
      uint32_t len = std::min<uint32_t>(7777, (uint32_t)image.size() - off);
      ASSERT_EQ(b.nvmRead(off, &got[off], len), 0) << name << " at " << off;
    }
    EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin(), [](uint8_t x, char y) { return x == (uint8_t)y; }))
        << name;
    std::vector<uint8_t> whole(image.size());
    ASSERT_EQ(b.nvmRead(0, whole.data(), (uint32_t)whole.size()), 0);
    EXPECT_EQ(whole, got) << name;
    uint8_t tail[8];
    EXPECT_NE(b.nvmRead((uint32_t)image.size() - 4, tail, 8), 0) << name;
    ++checked;
  }
  EXPECT_EQ(checked, 5);
  setenv("ZV_SIMHOST", keep.c_str(), 1);
  unsetenv("XDG_STATE_HOME");
}

}  // namespace
