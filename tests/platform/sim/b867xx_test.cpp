// The 867xx board: the public area and runtime NVM_CFG1 over registers, the put-file engine
// (placement, directory rewrite, refusals, a kill between the steps; bundles pending until a
// reboot switches the bank; multi-boot files kept whole), the PHY sink, NVM options through the
// option map, the boot snapshot and the directory listing.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixgen_verify.h"
#include "test_root.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

// Drives a simulated 867xx adapter through registers, mailbox, options and stored NVM, and
// compares the answers with the host that kiteHost describes. A test opens a Session first, then
// reaches the adapter through Board, whose helpers turn board calls into plain values. An upload
// is a kBegin followed by one or more kData messages, whose bytes come from header, versionImage
// and bundle. The outcome is read from the directory text with inForce, entryStart and marked,
// from the journal, or from the state files. Tests often check a change through a new Board rather
// than the one that made it.
constexpr uint32_t kBegin = 0x10000, kData = 0x20000, kPhy = 0x2A0000;
// Mailbox answers. kMore means the bytes so far were taken and the rest is awaited; kOk to a kData
// means the image, bundle or file is complete. kOk and kBegin share one value, but one is a
// response and the other a command.
constexpr uint32_t kOk = 0x10000, kMore = 0x400000, kRefused = 0x200000;

zvsim::HostSpec kiteHost(const std::string &nvm = "kite-2p-npar") {
  zvsim::HostSpec h;
  h.adapter("K25").board(zv::board::kKite25G2P).pci("0000:3b:00").ports(2).nvm(nvm).mfw("8.50.12.0").temperature(46);
  h.port("K25", 0).link(zvsim::Link::up(25000)).set("fec", "active=rs").set("module", "sfp28-25g-sr-ddm").media("fibre");
  h.port("K25", 1).link(zvsim::Link::down()).set("module", "none");
  h.function("0000:3b:00.0").adapter("K25").nic("vmnic30").driver("kpnentv", "8.50.7.0").instance(0x1001)
      .pause("autoneg rx tx").set("fw", "mfw 8.50.12.0 storm 8.50.9.0");
  h.function("0000:3b:00.1").adapter("K25").nic("vmnic31").driver("kpnentv", "8.50.7.0").instance(0x1002);
  return h;
}

// h has to stay declared before b: members are initialised in declaration order, and b is a
// reference obtained through h. The Session must already be open when a Board is made, since
// currentHost is asked at that moment.
struct Board {
  zvsim::HostPtr h = zvsim::currentHost();
  zvsim::BoardModel &b = h->board(*h->adapter("K25"));
  uint32_t reg(uint32_t a) {
    uint32_t v = 0;
    b.regRead(a, &v);
    return v;
  }
  std::string nvm(uint32_t off, uint32_t len) {
    std::string s(len, '\0');
    b.nvmRead(off, &s[0], len);
    return s;
  }
  uint32_t word(uint32_t off) {
    uint32_t v;
    std::string s = nvm(off, 4);
    memcpy(&v, s.data(), 4);
    return v;
  }
  // The response starts at 0, which is none of kOk, kMore and kRefused, so a call that stores no
  // response fails the caller's comparison. The length sent is that of the data, so a caller that
  // announces a size without data has to use b.mailbox directly.
  uint32_t mailbox(uint32_t cmd, uint32_t param, const std::string &data = "") {
    uint32_t resp = 0, outLen = 0;
    EXPECT_TRUE(b.mailbox(cmd, param, data.data(), (uint32_t)data.size(), nullptr, &outLen, &resp));
    return resp;
  }
  // In these tests cmd 35 asks for an option's length, 36 reads it and 37 writes it. The len field
  // has two uses: it carries the byte offset in and the length out. The option as the board left
  // it is kept in last, so read last before the next call replaces it. The result starts at 99 to
  // tell a missing answer from 0 (done) and 1 (refused).
  uint32_t option(uint32_t cmd, uint16_t id, uint8_t entity, uint32_t data = 0, uint32_t off = 0, uint16_t flags = 30) {
    zvsim::BoardModel::Option o;
    o.id = id;
    o.entity = entity;
    o.flags = flags;
    o.data = data;
    o.len = off;
    uint32_t rv = 99;
    EXPECT_TRUE(b.nvmOption(cmd, o, &rv));
    last = o;
    return rv;
  }
  zvsim::BoardModel::Option last;
};

// Eight 32-bit words, 32 bytes in all: the magic at byte 0, the version at 4, the type at 8 and
// the byte count at 24. The count covers the data alone, not this header.
std::string header(uint32_t type, uint32_t byteCnt, uint32_t magic = 0x669955AA, uint32_t version = 3) {
  uint32_t h[8] = {magic, version, type, 0, 0, 0, byteCnt, 0};
  return std::string(reinterpret_cast<char *>(h), sizeof h);
}

// The copy in force and its entry of `type`, read from `zvsim-ctl nvm dir` text.
std::string inForce(const std::string &dirText) {
  size_t p = dirText.find(", in force");
  if (p == std::string::npos) return "none";
  // Steps back to the start of the line that holds the mark and takes its first four characters,
  // DIR1 or DIR2. When the line is the first of the text there is no newline before it, and the
  // copy starts at 0.
  size_t line = dirText.rfind('\n', p);
  return dirText.substr(line == std::string::npos ? 0 : line + 1, 4);
}

uint32_t entryStart(const std::string &dirText, const char *name) {
  size_t f = dirText.find(", in force");
  if (f == std::string::npos) return 0;
  size_t end = dirText.find("\nDIR", f);
  size_t p = dirText.find(std::string(" ") + name + " at 0x", f);
  // A name found beyond the next DIR line belongs to the other copy and counts as missing. With no
  // further DIR line, end is npos and the test never rejects. 0 therefore means absent.
  if (p == std::string::npos || p > end) return 0;
  // The match begins at the space before the name, so the number lies strlen(name) + 5 further on:
  // one space, the name, then the four characters of " at ". Base 16 accepts the 0x prefix, and
  // parsing stops at the comma.
  return (uint32_t)strtoul(dirText.c_str() + p + strlen(name) + 5, nullptr, 16);
}

// Text as the firmware keeps it: 16 bytes, every 4-byte group reversed.
std::string versionImage(std::string t, size_t len = 16) {
  t.resize(len, '\0');
  for (size_t i = 0; i < 16; i += 4) std::swap(t[i], t[i + 3]), std::swap(t[i + 1], t[i + 2]);
  return t;
}

// A management-firmware bundle of (type, data) images; `total` 0 names no size.
std::string bundle(const std::vector<std::pair<uint32_t, std::string>> &images, bool total = true,
                   uint32_t magic = 0xBDBDBDBD) {
  std::string body;
  for (const auto &im : images) body += header(im.first, (uint32_t)im.second.size()) + im.second;
  // The fourth word counts the body, each image's 32-byte header included, but not these 16 bytes.
  // One 16-byte image gives 32 + 16 = 48.
  uint32_t h[4] = {magic, 1, (uint32_t)images.size(), total ? (uint32_t)body.size() : 0};
  return std::string(reinterpret_cast<char *>(h), sizeof h) + body;
}

std::string newBank1() { return bundle({{2, versionImage("8.51.2.0")}, {4, versionImage("MIM 8.51.3.0", 32)}, {17, std::string(16, 'L')}}); }

// The lines of the copy in force carrying `mark` (", pending", ", running"), as type names.
std::vector<std::string> marked(const std::string &dirText, const char *mark) {
  std::vector<std::string> out;
  size_t f = dirText.find(", in force");
  if (f == std::string::npos) return out;
  size_t end = dirText.find("\nDIR", f);
  for (size_t p = dirText.find("\n  type ", f); p != std::string::npos && p < end; p = dirText.find("\n  type ", p + 1)) {
    std::string line = dirText.substr(p + 1, dirText.find('\n', p + 1) - p - 1);
    // "  type " takes 7 characters, so the first space from index 7 on ends the type number, and
    // the name runs from there to " at ". In "  type 10 NVM_CFG1 at 0x" those spaces are at 9 and
    // 18, which gives 18 - 9 - 1 = 8 characters.
    if (line.find(mark) != std::string::npos) out.push_back(line.substr(line.find(' ', 7) + 1, line.find(" at ") - line.find(' ', 7) - 1));
  }
  return out;
}

std::string nvmFile(const zvsim::Session &s) { return s.dir() + "/state/adapters/K25/nvm.bin"; }

TEST(Board867xx, PublicAreaAndRuntimeConfigurationAreRegisters) {
  zvsim::Session s(kiteHost());
  Board k;
  uint32_t pub = k.reg(0x8C20) | 0xE00000;
  ASSERT_EQ(pub, 0xE20000u);
  EXPECT_EQ(k.reg(pub), 6u) << "num_sections";
  // A section descriptor packs two word counts: the offset in its low 16 bits and the element size
  // in its high 16. Multiplying by 4 gives bytes, and the mask removes what is left of the size.
  // For ports the size is 802 words, so port 1 lies 3208 bytes after port 0.
  auto element = [&](int sec, unsigned i) {
    uint32_t d = k.reg(pub + 4 + 4 * sec);
    return 0xE20000 + ((d * 4) & 0x3FFFC) + i * ((d >> 16) * 4);
  };
  EXPECT_EQ(k.reg(pub + 20) >> 16, 3208u / 4) << "port element size in words";
  uint32_t g = element(2, 0);
  EXPECT_EQ(k.reg(g + 20), 46u) << "temperature in whole degrees";
  // One byte for each part of the version, highest first: 8 is 0x08, 50 is 0x32, 12 is 0x0C and 0
  // is 0x00.
  EXPECT_EQ(k.reg(g + 24), 0x08320C00u) << "mfw 8.50.12.0";
  uint32_t p0 = k.reg(element(4, 0) + 4), p1 = k.reg(element(4, 1) + 4);
  EXPECT_EQ(p0 & 1, 1u) << "up";
  EXPECT_EQ(p0 & 0x1E, 16u) << "25G";
  EXPECT_EQ(p0 & (7u << 27), 0x10000000u) << "Reed-Solomon";
  EXPECT_EQ(p0 & (3u << 21), 3u << 21) << "pause rx and tx";
  EXPECT_NE(p0 & (1u << 5), 0u) << "autonegotiated";
  EXPECT_EQ(p1, 0u) << "port 1 is down";
  EXPECT_EQ(k.reg(element(4, 0) + 532) & 0xFF, 1u) << "fibre";
  EXPECT_EQ(k.reg(element(4, 0) + 1432), 22u << 8 | 1) << "SFP28 present";
  EXPECT_EQ(k.reg(element(4, 1) + 1432), 0u) << "empty cage";
  // The runtime NVM_CFG1 is the stored one at boot.
  uint32_t cfg = k.reg(k.reg(0x8C80) + 4) + 0xE20000;
  // The word at base + 4 holds the image's offset from 0xE20000, and it must lead to the byte
  // right after the first two words.
  EXPECT_EQ(cfg, k.reg(0x8C80) + 8);
  std::string dir = k.b.nvmDirectory();
  uint32_t stored = entryStart(dir, "NVM_CFG1");
  ASSERT_NE(stored, 0u) << dir;
  // Samples words across the image, from the first to the one at 4236, the last of its 4240 bytes.
  for (uint32_t off : {0u, 44u, 136u, 560u + 24u, 2960u + 20u, 4236u}) EXPECT_EQ(k.reg(cfg + off), k.word(stored + off)) << off;
  EXPECT_EQ(k.reg(cfg + 4240), 0u) << "past the image";
}

TEST(Board867xx, WordsFromMemoryFollowEveryChangeAtTheNextRead) {
  zvsim::Session s(kiteHost());
  Board k;
  uint32_t pub = k.reg(0x8C20) | 0xE00000;
  // Descriptor 4 is the port section, and the link word is 4 bytes into its first element, port 0.
  uint32_t link0 = 0xE20000 + ((k.reg(pub + 4 + 16) * 4) & 0x3FFFC) + 4;
  uint32_t up = k.reg(link0);
  ASSERT_EQ(up & 1, 1u);
  const zvsim::Port &port = *k.h->port("K25", 0);
  ASSERT_EQ(zvtest::inChild([] {
              zvsim::HostPtr c = zvsim::currentHost();
              c->setPortState(*c->port("K25", 0), "link", "down");
              return 0;
            }),
            0);
  uint32_t down = k.reg(link0);
  EXPECT_EQ(down & 1, 0u) << "another process's change, seen at the next read";
  // Readers on several threads while this one moves the link: each read is one state or the other.
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!done) {
        uint32_t v = k.reg(link0);
        // Any value other than the two complete words is a mix of states. It is counted here and
        // checked after the join, in the main thread.
        if (v != up && v != down) ++torn;
        ++reads;
      }
    });
  // Odd steps take the link down. The last step is 19, so the loop ends with the link down, as the
  // check after the join expects.
  for (int i = 0; i < 20; ++i) k.h->setPortState(port, "link", i % 2 ? "down" : "up 25000");
  while (reads < 100) std::this_thread::yield();
  // Set once the readers have made at least 100 reads between them, so that a zero torn count
  // rests on real samples.
  done = true;
  for (auto &t : readers) t.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(k.reg(link0), down);
  // A register stored by another process wins over the words at the next read.
  ASSERT_EQ(zvtest::inChild([link0] {
              Board c;
              return c.b.regWrite(link0, 0x55) ? 0 : 1;
            }),
            0);
  EXPECT_EQ(k.reg(link0), 0x55u);
}

// Two adapters of one image whose words read alike: a change of one's port (by another
// process) reaches its reads and none of the other's, both ways.
TEST(Board867xx, AdaptersThatReadAlikeChangeApart) {
  zvsim::HostSpec spec = kiteHost();
  spec.adapter("K26").board(zv::board::kKite25G2P).pci("0000:3c:00").ports(2).nvm("kite-2p-npar").mfw("8.50.12.0")
      .temperature(46);
  spec.port("K26", 0).link(zvsim::Link::up(25000)).set("fec", "active=rs").set("module", "sfp28-25g-sr-ddm").media("fibre");
  spec.port("K26", 1).link(zvsim::Link::down()).set("module", "none");
  spec.function("0000:3c:00.0").adapter("K26").nic("vmnic32").driver("kpnentv", "8.50.7.0").instance(0x1003)
      .pause("autoneg rx tx").set("fw", "mfw 8.50.12.0 storm 8.50.9.0");
  zvsim::Session s(spec);
  zvsim::HostPtr h = zvsim::currentHost();
  zvsim::BoardModel &a = h->board(*h->adapter("K25")), &b = h->board(*h->adapter("K26"));
  auto reg = [](zvsim::BoardModel &m, uint32_t addr) {
    uint32_t v = 0;
    m.regRead(addr, &v);
    return v;
  };
  const uint32_t pub = reg(a, 0x8C20) | 0xE00000;
  // The address is worked out on K25 and used for K26 as well. That holds because both adapters
  // have the same image and port count, hence the same layout.
  const uint32_t link0 = 0xE20000 + ((reg(a, pub + 4 + 16) * 4) & 0x3FFFC) + 4;
  ASSERT_EQ(reg(a, link0) & 1, 1u);
  ASSERT_EQ(reg(b, link0), reg(a, link0));
  auto setLink = [](const char *adapter, const char *link) {
    return zvtest::inChild([adapter, link] {
      zvsim::HostPtr c = zvsim::currentHost();
      c->setPortState(*c->port(adapter, 0), "link", link);
      return 0;
    });
  };
  ASSERT_EQ(setLink("K25", "down"), 0);
  EXPECT_EQ(reg(a, link0) & 1, 0u);
  EXPECT_EQ(reg(b, link0) & 1, 1u) << "the other adapter's port is still up";
  // Now the states are swapped, K26 down and K25 up, so words shared between the two adapters
  // would show up in this direction as well.
  ASSERT_EQ(setLink("K26", "down"), 0);
  ASSERT_EQ(setLink("K25", "up 25000"), 0);
  EXPECT_EQ(reg(a, link0) & 1, 1u);
  EXPECT_EQ(reg(b, link0) & 1, 0u);
}

TEST(Board867xx, AStoredChangeReachesTheRuntimeCopyOnlyAtReboot) {
  zvsim::Session s(kiteHost());
  uint32_t before;
  {
    Board k;
    before = k.reg(k.reg(0x8C80) + 8 + 560 + 24);
    EXPECT_EQ((before >> 23) & 1, 1u) << "KeenAN on port 0";
    // Writes 0 to the option behind bit 23 of port 0's word. The stored image changes now, while
    // the runtime word must keep its old value until the reboot and then differ in that one bit.
    EXPECT_EQ(k.option(37, 239, 0, 0), 0u);
  }
  {
    Board k;
    EXPECT_EQ(k.reg(k.reg(0x8C80) + 8 + 560 + 24), before) << "runtime copy unchanged";
    k.b.reboot();
  }
  Board k;
  EXPECT_EQ(k.reg(k.reg(0x8C80) + 8 + 560 + 24), before & ~(1u << 23));
}

TEST(Board867xx, PutFilePlacesFirstFitAndRewritesTheOtherDirectoryCopy) {
  zvsim::Session s(kiteHost());
  Board k;
  std::string dir0 = k.b.nvmDirectory();
  uint32_t oldAt = entryStart(dir0, "NVM_CFG1");
  std::string cfg = k.nvm(oldAt, 4240);
  // One flipped bit makes the new image differ from the stored one, so the later comparison cannot
  // pass on the old bytes.
  cfg[0] ^= 0x40;
  auto m = s.journal().mark();
  EXPECT_EQ(k.mailbox(kBegin, 2), kOk);
  EXPECT_EQ(k.mailbox(kData, 0, header(10, 4240)), kMore);
  EXPECT_EQ(k.mailbox(kData, 0, cfg + "xy"), kOk) << "two bytes past byte_cnt are ignored";
  zvsim::Journal j = s.journal().since(m);
  EXPECT_EQ(j.where("op=mfw:header").values("byte_cnt"), (std::vector<std::string>{"4240"}));
  EXPECT_EQ(j.where("op=mfw:place").values("extra"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(j.where("op=mfw:dir").values("dir_seq"), (std::vector<std::string>{"2"}));
  Board after;
  std::string dir1 = after.b.nvmDirectory();
  EXPECT_EQ(inForce(dir1), "DIR2") << dir1;
  // The directory gives the new place. It lists 4244 bytes for this entry, 4 more than the 4240 of
  // data sent.
  uint32_t newAt = entryStart(dir1, "NVM_CFG1");
  EXPECT_NE(newAt, oldAt) << "never over the image it replaces";
  EXPECT_EQ(newAt % 4096, 0u);
  EXPECT_EQ(after.nvm(newAt, 4240), cfg);
  EXPECT_EQ(zvtest::fixgenVerify("867xx", nvmFile(s)), "");
  EXPECT_NE(dir1.find("NVM_CFG1 at 0x" + [&] { char b[16]; snprintf(b, sizeof b, "%x", newAt); return std::string(b); }() +
                      ", 4244 bytes"),
            std::string::npos) << dir1;
  // A second image goes to DIR1 with seq 3, an image of a new type is appended.
  EXPECT_EQ(after.mailbox(kBegin, 2), kOk);
  EXPECT_EQ(after.mailbox(kData, 0, header(40, 8) + "ABCDEFGH"), kOk);
  Board third;
  std::string dir2 = third.b.nvmDirectory();
  EXPECT_EQ(inForce(dir2), "DIR1") << dir2;
  EXPECT_NE(dir2.find("seq 3, 14 images"), std::string::npos) << dir2;
  EXPECT_EQ(zvtest::fixgenVerify("867xx", nvmFile(s)), "");
}

TEST(Board867xx, BadHeadersNoRoomAndDataWithoutASessionAreRefused) {
  zvsim::Session s(kiteHost());
  Board k;
  std::string before = zvtest::readFile(nvmFile(s));
  struct Case {
    const char *what;
    std::string head;
  } cases[] = {{"magic", header(10, 16, 0x12345678)}, {"version", header(10, 16, 0x669955AA, 2)},
               {"no bytes", header(10, 0)},          {"odd count", header(10, 6)},
               {"directory", header(12, 16)},        {"no room", header(7, 0xF0000)}};
  // Each case starts its own put-file and sends the header with 16 bytes of data. Five headers are
  // refused at once. The oversized one is well formed, so it answers kMore with 16 of its 0xF0000
  // bytes received; the lack of room shows below, when the data has come in full.
  for (const Case &c : cases) {
    EXPECT_EQ(k.mailbox(kBegin, 2), kOk) << c.what;
    EXPECT_EQ(k.mailbox(kData, 0, c.head + std::string(16, 'z')), std::string(c.what) == "no room" ? kMore : kRefused)
        << c.what;
  }
  EXPECT_EQ(k.mailbox(kBegin, 2), kOk);
  std::string big(0xF0000, 'b');
  EXPECT_EQ(k.mailbox(kData, 0, header(7, 0xF0000) + big), kRefused) << "no room";
  EXPECT_EQ(k.mailbox(kData, 0, "late"), kRefused) << "no session";
  EXPECT_EQ(zvtest::readFile(nvmFile(s)), before) << "nothing written";
  EXPECT_FALSE(s.journal().where("op=mfw:refuse", "reason=room").empty());
}

// A kill after the image is written and before the directory copy leaves the old copy in
// force over a sound NVM.
TEST(Board867xx, AKillBeforeTheDirectoryWriteLeavesTheOldCopyInForce) {
  zvsim::Session s(kiteHost());
  s.fault("K25 mfw:dir kill");
  pid_t p = fork();
  if (p == 0) {
    Board k;
    k.mailbox(kBegin, 2);
    k.mailbox(kData, 0, header(7, 64) + std::string(64, 'v'));
    // Reached only if the fault did not fire, in which case WIFSIGNALED fails in the parent. _exit
    // ends the child without running destructors or exit handlers, so the parent's Session is not
    // torn down from here.
    _exit(0);
  }
  int st = 0;
  waitpid(p, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st));
  Board k;
  EXPECT_EQ(inForce(k.b.nvmDirectory()), "DIR1");
  EXPECT_EQ(zvtest::fixgenVerify("867xx", nvmFile(s)), "");
  EXPECT_FALSE(s.journal().where("op=mfw:place").empty()) << "the image was written";
}

// A bundle is placed once whole, all its images in one directory write, and stays pending
// (a later image keeps the marks) until a reboot makes its bank run with its MIM's version.
TEST(Board867xx, ABundleRunsItsBankAfterAReboot) {
  zvsim::Session s(kiteHost());
  Board k;
  uint32_t g = 0;
  {
    uint32_t d = k.reg((k.reg(0x8C20) | 0xE00000) + 12);
    g = 0xE20000 + ((d * 4) & 0x3FFFC);
  }
  ASSERT_EQ(k.reg(g + 28), 3u) << "the recipe's running bundle";
  const std::string b = newBank1();
  auto m = s.journal().mark();
  EXPECT_EQ(k.mailbox(kBegin, 1), kOk);
  // The cut falls inside the first image's header: 16 bytes of bundle header and 24 of its 32. The
  // engine has to join the pieces before it can judge the image.
  EXPECT_EQ(k.mailbox(kData, 0, b.substr(0, 40)), kMore);
  EXPECT_EQ(k.mailbox(kData, 0, b.substr(40) + "zz"), kOk);
  EXPECT_EQ(k.mailbox(kData, 0, "late"), kRefused) << "the session is over";
  zvsim::Journal j = s.journal().since(m);
  EXPECT_EQ(j.where("op=mfw:place").values("type"), (std::vector<std::string>{"2", "4", "17"}));
  // A single directory write for three images. The recipe has 13 entries, as the earlier count of
  // 14 after one new type shows, so the bundle adds two and the third image takes over an existing
  // entry.
  EXPECT_EQ(j.where("op=mfw:dir").values("images"), (std::vector<std::string>{"15"}));
  EXPECT_EQ(j.where("op=mfw:bundle").values("bank"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(zvtest::fixgenVerify("867xx", nvmFile(s)), "");
  Board after;
  std::string dir = after.b.nvmDirectory();
  EXPECT_EQ(inForce(dir), "DIR2") << dir;
  EXPECT_EQ(marked(dir, ", pending"), (std::vector<std::string>{"LIM", "TIM2", "MIM2"})) << dir;
  EXPECT_TRUE(marked(dir, ", running").empty()) << "bundle 3 names no bank";
  EXPECT_EQ(after.nvm(entryStart(dir, "MIM2"), 32), versionImage("MIM 8.51.3.0", 32));
  // A single image between keeps the marks; nothing runs before the reboot.
  EXPECT_EQ(after.mailbox(kBegin, 2), kOk);
  EXPECT_EQ(after.mailbox(kData, 0, header(40, 8) + "ABCDEFGH"), kOk);
  Board before;
  EXPECT_EQ(marked(before.b.nvmDirectory(), ", pending"), (std::vector<std::string>{"LIM", "TIM2", "MIM2"}));
  EXPECT_EQ(before.reg(g + 24), 0x08320C00u);
  // f refers to an object reached through before's host and is used again after the reboot, so
  // before must stay alive until then.
  const zvsim::Function &f = *before.h->functionByPci("0000:3b:00.0");
  EXPECT_EQ(before.b.firmwareText(f), "mfw 8.50.12.0 storm 8.50.9.0");
  before.b.reboot();
  Board booted;
  std::string now = booted.b.nvmDirectory();
  EXPECT_TRUE(marked(now, ", pending").empty()) << now;
  EXPECT_EQ(marked(now, ", running"), (std::vector<std::string>{"TIM2", "MIM2"})) << now;
  EXPECT_EQ(booted.reg(g + 28), 1u);
  EXPECT_EQ(booted.reg(g + 24), 0x08330300u) << "8.51.3.0";
  EXPECT_EQ(booted.b.firmwareText(f), "mfw 8.51.3.0 storm 8.50.9.0");
  EXPECT_EQ(s.journal().where("op=mfw:boot").values("mfw"), (std::vector<std::string>{"8.51.3.0"}));
  // A second reboot has nothing pending: the bank stays.
  booted.b.reboot();
  EXPECT_EQ(Board().reg(g + 28), 1u);
}

TEST(Board867xx, BadBundlesAreRefusedWithNothingWritten) {
  zvsim::Session s(kiteHost());
  const std::string img = versionImage("8.51.2.0");
  std::string badImage = bundle({{2, img}});
  // Byte 16 begins the first image's header, after the bundle's own header, and its version is 4
  // bytes further on. Writing the low byte turns 3 into 2.
  badImage[16 + 4] = 2;  // header version 2
  struct Case {
    const char *what;
    std::string data;
  } cases[] = {{"magic", bundle({{2, img}}, true, 0x12345678)},
               {"no images", bundle({})},
               {"image header", badImage},
               {"one type twice", bundle({{2, img}, {2, img}})},
               {"total", bundle({{2, img}}).replace(12, 4, std::string("\x08\0\0\0", 4))},
               {"directory", bundle({{19, img}})}};
  const std::string before = zvtest::readFile(nvmFile(s));
  for (const Case &c : cases) {
    Board k;
    EXPECT_EQ(k.mailbox(kBegin, 1), kOk) << c.what;
    EXPECT_EQ(k.mailbox(kData, 0, c.data), kRefused) << c.what;
  }
  Board k;
  EXPECT_EQ(k.mailbox(kBegin, 1), kOk);
  EXPECT_EQ(k.mailbox(kData, 0, bundle({{2, img}}, false)), kOk) << "a total of 0 names no size";
  // The one directory write belongs to the bundle just accepted, so none of the six refused ones
  // got that far. The next line expects one refusal for each case.
  EXPECT_EQ(s.journal().where("op=mfw:dir").size(), 1u);
  EXPECT_EQ(s.journal().where("op=mfw:refuse").size(), 6u);
  EXPECT_NE(zvtest::readFile(nvmFile(s)), before);
}

// A kill at any step of a bundle's placement leaves the old copy in force, nothing pending
// and a sound NVM; the bundle sent again lands whole.
TEST(Board867xx, AKilledBundleLeavesTheOldDirectoryAndNothingPending) {
  // The three rules stop the upload at the first image, at the second with one already written,
  // and after the images but before the directory.
  for (const char *rule : {"K25 mfw:place kill", "K25 mfw:place kill nth=2", "K25 mfw:dir kill"}) {
    SCOPED_TRACE(rule);
    zvsim::Session s(kiteHost());
    s.fault(rule);
    pid_t p = fork();
    if (p == 0) {
      Board k;
      k.mailbox(kBegin, 1);
      k.mailbox(kData, 0, newBank1());
      _exit(0);
    }
    int st = 0;
    waitpid(p, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st));
    // The rules must go before the parent places images of its own, or they could kill the test
    // process.
    s.clearFaults();
    {
      Board k;
      std::string dir = k.b.nvmDirectory();
      EXPECT_EQ(inForce(dir), "DIR1") << dir;
      EXPECT_TRUE(marked(dir, ", pending").empty()) << dir;
      EXPECT_EQ(zvtest::fixgenVerify("867xx", nvmFile(s)), "");
      // A single image after the kill marks nothing; a reboot switches nothing.
      EXPECT_EQ(k.mailbox(kBegin, 2), kOk);
      EXPECT_EQ(k.mailbox(kData, 0, header(40, 8) + "ABCDEFGH"), kOk);
      EXPECT_TRUE(marked(Board().b.nvmDirectory(), ", pending").empty());
      Board().b.reboot();
      EXPECT_TRUE(s.journal().where("op=mfw:boot").empty());
    }
    Board k;
    EXPECT_EQ(k.mailbox(kBegin, 1), kOk);
    EXPECT_EQ(k.mailbox(kData, 0, newBank1()), kOk);
    EXPECT_EQ(marked(Board().b.nvmDirectory(), ", pending"), (std::vector<std::string>{"LIM", "TIM2", "MIM2"}));
    EXPECT_EQ(zvtest::fixgenVerify("867xx", nvmFile(s)), "");
  }
}

// A multi-boot file (kind 3) is kept whole in the adapter's state once its announced size has
// come, with what the same put-file sends later; the NVM is untouched.
TEST(Board867xx, AMultiBootFileIsKeptWhole) {
  zvsim::Session s(kiteHost());
  const std::string before = zvtest::readFile(nvmFile(s));
  Board k;
  EXPECT_EQ(k.mailbox(kBegin, 3, ""), kRefused) << "no size announced";
  uint32_t resp = 0, outLen = 0;
  // Announces 10 bytes with a null data pointer, which the mailbox helper cannot do. "ZILT" brings
  // 4 of them and "-whole" the other 6, so the second message completes the file.
  ASSERT_TRUE(k.b.mailbox(kBegin, 3, nullptr, 10, nullptr, &outLen, &resp));
  EXPECT_EQ(resp, kOk);
  EXPECT_EQ(k.mailbox(kData, 0, "ZILT"), kMore);
  EXPECT_EQ(k.mailbox(kData, 0, "-whole"), kOk);
  EXPECT_EQ(zvtest::readFile(s.dir() + "/state/adapters/K25/wbi.bin"), "ZILT-whole");
  EXPECT_EQ(k.mailbox(kData, 0, "+more"), kOk) << "later data of the same put-file";
  EXPECT_EQ(zvtest::readFile(s.dir() + "/state/adapters/K25/wbi.bin"), "ZILT-whole+more");
  EXPECT_EQ(zvtest::readFile(nvmFile(s)), before);
  EXPECT_EQ(s.journal().where("op=mfw:wbi").values("size"), (std::vector<std::string>{"10", "15"}));
  // A new put-file ends it.
  EXPECT_EQ(k.mailbox(kBegin, 2), kOk);
  EXPECT_EQ(k.mailbox(kData, 0, header(40, 8) + "ABCDEFGH"), kOk);
  EXPECT_EQ(zvtest::readFile(s.dir() + "/state/adapters/K25/wbi.bin"), "ZILT-whole+more");
}

TEST(Board867xx, ThePhySinkReportsTheUpgradeInProgressThenDone) {
  zvsim::Session s(kiteHost());
  uint32_t g;
  {
    Board k;
    uint32_t d = k.reg((k.reg(0x8C20) | 0xE00000) + 12);
    g = 0xE20000 + ((d * 4) & 0x3FFFC) + 40;
    EXPECT_EQ(k.reg(g), 0u) << "before any upgrade";
    EXPECT_EQ(k.mailbox(kPhy, 0, "PHYIMAGE"), kOk);
  }
  std::vector<uint32_t> polls;
  // Each poll uses a new Board, so the progress has to be kept outside that object. Two reads give
  // 1, in progress, and the later ones 3, done.
  for (int i = 0; i < 4; ++i) polls.push_back(Board().reg(g) & 0xFFFF);
  EXPECT_EQ(polls, (std::vector<uint32_t>{1, 1, 3, 3}));
  EXPECT_EQ(zvtest::readFile(s.dir() + "/state/adapters/K25/phy.bin"), "PHYIMAGE");
}

TEST(Board867xx, OptionsReadAndWriteTheStoredConfigurationThroughTheMap) {
  zvsim::Session s(kiteHost());
  Board k;
  std::string d0 = k.b.nvmDirectory();
  uint32_t cfg = entryStart(d0, "NVM_CFG1"), def = entryStart(d0, "DEFAULT_CFG");
  EXPECT_EQ(k.option(35, 92, 0), 0u);
  EXPECT_EQ(k.last.len, 1u) << "personality is one byte";
  EXPECT_EQ(k.option(35, 1, 0), 0u);
  EXPECT_EQ(k.last.len, 8u) << "a MAC is eight";
  EXPECT_EQ(k.option(36, 92, 2), 0u);
  EXPECT_EQ(k.last.data, 1u) << "function 2 is iSCSI";
  // Offset 4 selects the second four of the MAC's eight bytes.
  EXPECT_EQ(k.option(36, 1, 1, 0, 4), 0u);
  EXPECT_EQ(k.last.data, 0x113B0001u) << "second half of function 1's MAC";
  EXPECT_EQ(k.option(36, 26, 9), 0u);
  EXPECT_EQ(k.last.data, 1u) << "a global option read with a function entity";
  struct Refusal {
    uint16_t id;
    uint8_t entity;
    uint32_t data, off;
  } refused[] = {{7, 0, 0, 0}, {92, 16, 0, 0}, {122, 4, 0, 0}, {92, 2, 16, 0}, {92, 2, 0x100, 0}, {92, 2, 0, 1}};
  // Two of these refusals follow from the layout. Functions take 80 bytes each from 2960, so
  // entity 16 would start at 4240, the end of the image. The field of option 92 is four bits wide,
  // so 16 does not fit; 0x100 does not either, though its low bits alone would pass for a valid 0.
  for (const Refusal &r : refused) EXPECT_EQ(k.option(37, r.id, r.entity, r.data, r.off), 1u) << r.id << "/" << int(r.entity);
  EXPECT_EQ(Board().option(37, 92, 2, 2), 0u);
  Board w;
  EXPECT_EQ(w.option(36, 92, 2), 0u);
  EXPECT_EQ(w.last.data, 2u);
  // Function 2's word is at 2960 + 160 + 20 = 3140, with the personality in bits 19 to 22. Reading
  // it straight from the NVM shows that the write reached the stored image and not just the option
  // interface.
  EXPECT_EQ(w.word(cfg + 2960 + 80 * 2 + 20) >> 19 & 0xF, 2u);
  EXPECT_EQ(w.word(def + 2960 + 80 * 2 + 20) >> 19 & 0xF, 1u) << "DEFAULT_CFG untouched";
  EXPECT_EQ(zvtest::fixgenVerify("867xx", nvmFile(s)), "") << "CRC recomputed";
  EXPECT_EQ(w.option(37, 92, 2, 0, 0, 33), 0u) << "one option from DEFAULT_CFG";
  EXPECT_EQ(Board().option(36, 92, 2), 0u);
  // Options the firmware keeps itself, then the whole restore.
  Board st;
  EXPECT_EQ(st.option(37, 40, 0, 0xCAFE), 0u);
  Board r;
  EXPECT_EQ(r.option(36, 40, 0), 0u);
  EXPECT_EQ(r.last.data, 0xCAFEu);
  EXPECT_EQ(r.option(37, 9, 0, 7), 0u);
  // Id 0 with flags 33 restores the whole configuration. Option 9, set to 7 just before, reads 3
  // again, and option 40 goes back to 0.
  EXPECT_EQ(Board().option(37, 0, 0, 0, 0, 33), 0u);
  Board back;
  EXPECT_EQ(back.option(36, 9, 0), 0u);
  EXPECT_EQ(back.last.data, 3u) << "NPAR again";
  EXPECT_EQ(back.option(36, 40, 0), 0u);
  EXPECT_EQ(back.last.data, 0u);
}

TEST(Board867xx, TheCopyInForceOfEachDirectoryCase) {
  struct Case {
    const char *recipe, *force;
    bool pldm;  // the copy in force lists PLDM (the other copy of each case lacks it)
  } cases[] = {{"kite-dir-5-6", "DIR2", true},   {"kite-dir-6-badcrc", "DIR1", false},
               {"kite-dir-erased1", "DIR2", true}, {"kite-dir-signed", "DIR1", true},
               {"kite-dir-100", "DIR1", true},     {"kite-dir-none", "none", false}};
  for (const Case &c : cases) {
    zvsim::Session s(kiteHost(c.recipe));
    std::string t = Board().b.nvmDirectory();
    EXPECT_EQ(inForce(t), c.force) << c.recipe << "\n" << t;
    // PLDM tells the two copies apart by content, so this check catches a listing that names the
    // right copy but shows the other one's entries. With no copy in force entryStart returns 0,
    // which matches false.
    EXPECT_EQ(entryStart(t, "PLDM") != 0, c.pldm) << c.recipe << "\n" << t;
  }
}

}  // namespace
