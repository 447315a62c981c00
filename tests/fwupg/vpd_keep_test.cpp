// The fixed VPD area through the writes that encode it again, as the real programs run them on
// the simulated host. A VPD the decoders do not take whole (a name of more than 48 characters,
// a keyword they do not know) stays byte for byte through a package, a boot agent, a numbered
// option and a legacy configuration save, and the information command still shows its serial
// number; an edit of one field keeps every other keyword; an edit over an area that holds no
// VPD is refused and writes nothing.
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../support/crash_run.h"
#include "../support/fw_fixtures.h"
#include "../support/fwreq_process.h"
#include "../support/vpd_area.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;
using Fields = std::vector<std::pair<std::string, std::string>>;

const auto stored = zvtest::vpdStored;
const auto area = zvtest::vpdArea;

// The identifier string ("") and the VPD-R fields of a stored area, in stream order.
Fields fieldsOf(const std::string &kept) {
  const std::string s = stored(kept);
  Fields out;
  if (s.size() < 128 || (uint8_t)s[0] != 0x82) return out;
  const size_t n = (uint8_t)s[1], tag = 3 + n;
  out.emplace_back("", s.substr(3, n).c_str());
  if (tag + 3 > 128 || (uint8_t)s[tag] != 0x90) return out;
  const size_t end = tag + 3 + (uint8_t)s[tag + 1];
  for (size_t p = tag + 3; p + 3 <= end && s.compare(p, 2, "RV") != 0; p += 3 + (uint8_t)s[p + 2])
    out.emplace_back(s.substr(p, 2), s.substr(p + 3, (uint8_t)s[p + 2]));
  return out;
}

struct Board {
  const char *adapter, *service, *id;
  uint32_t at;
};
const Board kBn4{"BN4", "vmnic20", "Adapter_0_7_0", 0x540}, kL19{"L19", "vmnic0", "Adapter_0_3_0", 0x300};

struct Shape {
  const char *what;
  const Board *board;
  std::string name;
  Fields fields;
};

const std::string kLongBn4 = "Zavren Brava 86480 Dual Port 10GbE Adapter (rev B) OEM01";
const std::string kLongL19 = "Zavren Lorexa II 7419 Dual Port 1GbE Adapter (rev B) OEM";
const std::vector<Shape> kShapes = {
    {"BN4, a 56-character name", &kBn4, kLongBn4, {{"PN", "ZV-86578-SIM"}, {"SN", "SIM0000001"}}},
    {"BN4, an asset tag", &kBn4, std::string("Zavren Brava 10GbE\0", 19),
     {{"PN", "ZV-86578-SIM"}, {"SN", "SIM0000001"}, {"YA", "ASSET42"}}},
    {"L19, a 56-character name", &kL19, kLongL19,
     {{"PN", "ZV-7419-SIM"}, {"EC", "E1"}, {"SN", "L19SIM0001"}, {"MN", "7a11"}}},
    {"L19, an asset tag", &kL19, std::string("Zavren Lorexa II 7419\0", 22),
     {{"PN", "ZV-7419-SIM"}, {"EC", "E1"}, {"SN", "L19SIM0001"}, {"MN", "7a11"}, {"YA", "ASSET42"}}},
};

// A one-unit legacy boot agent for the native 864xx board, last in its chain.
std::string bootAgent() {
  std::string r(1024, '\0');
  r[0] = 0x55, r[1] = (char)0xAA, r[2] = 2, r[24] = (char)0x80;
  char *p = &r[0x80];
  memcpy(p, "PCIR", 4);
  p[4] = 0x10, p[5] = 0x7A, p[6] = (char)0xA1, p[7] = 0x16;
  p[12] = 3, p[16] = 2, p[18] = 0x03, p[19] = 0x7F, p[21] = (char)0x80;
  return r;
}

std::string infoLine(const Board &b, const std::string &label) {
  const std::string out = zvtest::runProgram("fendrocli", {"-t", "adapter", "-s", "info", "getcli", b.id}).out;
  const size_t at = out.find("\n" + label + ": ");
  if (at == std::string::npos) return "(none)";
  const size_t from = at + label.size() + 3;
  return out.substr(from, out.find('\n', from) - from);
}

std::string serialOf(const Shape &s) {
  for (const auto &f : s.fields)
    if (f.first == "SN") return f.second;
  return "";
}

// One host of the shape's board with the area in place.
struct Placed {
  explicit Placed(const Shape &shape) : s(zvtest::oneAdapterHost(shape.board->adapter)), board(*shape.board) {
    EXPECT_EQ(zvtest::writeNvm(s.dir(), board.adapter, board.at, area(shape.name, shape.fields)), "");
    before = Vpd();
  }
  std::string Vpd() const { return zvtest::readFile(zvtest::nvmPath(s, board.adapter)).substr(board.at, 256); }
  int Run(const Strings &words) const {
    Strings a = words;
    a.insert(a.begin(), board.service);
    return zvtest::fwreqCode(a);
  }
  zvsim::Session s;
  const Board &board;
  std::string before;
};

// Writers that change no VPD field leave the 256 bytes as they were.
TEST(VpdKeep, WritesThatChangeNoFieldLeaveTheAreaByteForByte) {
  struct Writer {
    const char *what;
    const Board *board;
    std::function<void(Placed &)> run;
  };
  const std::vector<Writer> writers = {
      {"package", &kBn4,
       [](Placed &p) {
         zvtest::placeFwFixture(p.s.root(), "bn4.wbi");
         const std::string out =
             zvtest::runProgram("fendrocli", {"-t", "adapter", "updatecli", p.board.id, "/tmp/bn4.wbi"}).out;
         EXPECT_NE(out.find("Message: Success\n"), std::string::npos) << out;
       }},
      {"boot agent", &kBn4,
       [](Placed &p) {
         zvtest::placeFile(p.s.root(), "/tmp/wba.bin", bootAgent());
         EXPECT_EQ(p.Run({"upgrade", "-noreset", "-F", "-wba", "/tmp/wba.bin"}), 0);
       }},
      {"numbered option", &kBn4, [](Placed &p) { EXPECT_EQ(p.Run({"cfg", "-noreset", "16=3"}), 0); }},
      {"legacy save", &kL19, [](Placed &p) { EXPECT_EQ(p.Run({"toe-cfg", "13=1", "save"}), 0); }},
      {"legacy boot agent", &kL19,
       [](Placed &p) {
         zvtest::placeFwFixture(p.s.root(), "l7412-wba-1639.bin", "/tmp/wba.bin");
         EXPECT_EQ(p.Run({"_upgrade", "-F", "-wba", "/tmp/wba.bin"}), 95);
       }},
  };
  for (const Shape &shape : kShapes) {
    for (const Writer &w : writers) {
      if (w.board != shape.board) continue;
      SCOPED_TRACE(std::string(shape.what) + " / " + w.what);
      Placed p(shape);
      ASSERT_EQ(infoLine(p.board, "Serial Number"), serialOf(shape)) << "shown before";
      w.run(p);
      EXPECT_TRUE(p.Vpd() == p.before) << "the VPD area changed";
      EXPECT_EQ(infoLine(p.board, "Serial Number"), serialOf(shape));
    }
  }
}

// An edit of one field keeps the name and every other keyword of the area, in their order,
// and writes no placeholder.
TEST(VpdKeep, AnEditOfOneFieldKeepsEveryOtherKeyword) {
  struct Edit {
    const Board *board;
    Strings words;
    Fields added;
  };
  const std::vector<Edit> edits = {{&kBn4, {"cfg", "-noreset", "-vpdv0", "7.17.3"}, {{"V0", "7.17.3"}}},
                                   {&kL19, {"toe-cfg", "58=X", "save"}, {{"V0", "X"}}}};
  for (const Shape &shape : kShapes) {
    for (const Edit &e : edits) {
      if (e.board != shape.board) continue;
      SCOPED_TRACE(std::string(shape.what) + " / " + e.words[0]);
      Placed p(shape);
      EXPECT_EQ(p.Run(e.words), 0);
      Fields want = fieldsOf(p.before);
      want.insert(want.end(), e.added.begin(), e.added.end());
      EXPECT_EQ(fieldsOf(p.Vpd()), want);
      EXPECT_EQ(infoLine(p.board, "Serial Number"), serialOf(shape));
    }
  }
}

// An edit over an area that holds data but no well-formed VPD (its identifier string runs
// into its fields) is refused and writes nothing. (The legacy editor's answer to a save that
// failed is its own.)
TEST(VpdKeep, AnEditOverAnAreaThatIsNoVpdIsRefused) {
  struct Edit {
    const Shape *shape;
    Strings words;
    bool failed;
  };
  const std::vector<Edit> edits = {{&kShapes[0], {"cfg", "-noreset", "-vpdv0", "7.17.3"}, true},
                                   {&kShapes[2], {"toe-cfg", "58=X", "save"}, false}};
  for (const Edit &e : edits) {
    SCOPED_TRACE(e.shape->what);
    Placed p(*e.shape);
    std::string broken = stored(p.before);
    broken[1] = 0x60;
    ASSERT_EQ(zvtest::writeNvm(p.s.dir(), p.board.adapter, p.board.at, stored(broken)), "");
    const std::string nvm = zvtest::readFile(zvtest::nvmPath(p.s, p.board.adapter));
    const int code = p.Run(e.words);
    if (e.failed) {
      EXPECT_NE(code, 0);
    }
    EXPECT_TRUE(zvtest::readFile(zvtest::nvmPath(p.s, p.board.adapter)) == nvm) << "written";
  }
}

// The stream grows up to its last byte, the end tag's, and no further: an edit that would need
// the end tag's place is refused with the area as it was.
TEST(VpdKeep, AnEditGrowsTheStreamToItsLastByteAndNoFurther) {
  const Fields fields = {{"PN", "ZV-7419-SIM"}, {"EC", "E1"}, {"SN", "L19SIM0001"}, {"MN", "7a11"}};
  // Identifier string, VPD-R tag, these fields, V0 "X" and RV with its checksum byte.
  const size_t fixed = 3 + 3 + (3 + 11) + (3 + 2) + (3 + 10) + (3 + 4) + (3 + 1) + 4;
  for (size_t need : {127u, 128u}) {
    SCOPED_TRACE("a stream of " + std::to_string(need) + " bytes");
    std::string name = kLongL19;
    name.resize(need - fixed, 'x');
    const Shape shape{"L19, a long name", &kL19, name, fields};
    Placed p(shape);
    p.Run({"toe-cfg", "58=X", "save"});
    const std::string now = stored(p.Vpd());
    if (need == 127) {
      EXPECT_EQ((uint8_t)now[127], 0x78) << "the end tag";
      Fields want = fieldsOf(p.before);
      want.emplace_back("V0", "X");
      EXPECT_EQ(fieldsOf(p.Vpd()), want);
      uint8_t sum = 0;
      for (size_t i = 0; i < 127; ++i) sum = (uint8_t)(sum + (uint8_t)now[i]);
      EXPECT_EQ(sum, 0) << "the RV checksum";
    } else {
      EXPECT_TRUE(p.Vpd() == p.before) << "written past the stream's last byte";
    }
  }
}

// Bytes after VPD-R's end tag (a VPD-W half the decoders drop) stay through an edit of an area
// the decoder otherwise takes whole.
TEST(VpdKeep, BytesAfterTheEndTagStayThroughAnEdit) {
  const Shape shape{"L19, a VPD-W half", &kL19, std::string("Zavren Lorexa II 7419\0", 22),
                    {{"PN", "ZV-7419-SIM"}, {"EC", "E1"}, {"SN", "L19SIM0001"}, {"MN", "7a11"}}};
  Placed p(shape);
  std::string raw = stored(p.before);
  const std::string tail = std::string("\x91\x0a\x00") + "RW\x07WRITTEN";
  raw.replace(128, tail.size(), tail);
  ASSERT_EQ(zvtest::writeNvm(p.s.dir(), p.board.adapter, p.board.at, stored(raw)), "");
  EXPECT_EQ(p.Run({"toe-cfg", "58=X", "save"}), 0);
  const std::string now = stored(p.Vpd());
  EXPECT_EQ(now.substr(128), raw.substr(128)) << "the bytes after the end tag";
  Fields want = fieldsOf(stored(raw));
  want.emplace_back("V0", "X");
  EXPECT_EQ(fieldsOf(p.Vpd()), want);
}

}  // namespace

namespace {

// The legacy editor's VPD options over every shape of area it can edit: the area then holds
// the asked value, also one equal to a placeholder the decoder gives for an area it does not
// take whole, and "default" keeps the board's identity and drops only V0.
TEST(VpdKeep, LegacyEditsHoldTheAskedValueAndDefaultsKeepTheIdentity) {
  const Fields identity = {{"PN", "ZV-7419-SIM"}, {"EC", "E1"}, {"SN", "L19SIM0001"}, {"MN", "7a11"}};
  auto with = [&](Fields more) {
    Fields f = identity;
    f.insert(f.end(), more.begin(), more.end());
    return f;
  };
  const std::string name = std::string("Zavren Lorexa II 7419\0", 22);
  const std::vector<Shape> shapes = {
      {"taken whole", &kL19, name, with({{"V0", "7.1"}})},
      {"an asset tag", &kL19, name, with({{"V0", "7.1"}, {"YA", "ASSET42"}})},
      {"a 56-character name", &kL19, kLongL19, with({{"V0", "7.1"}})},
      {"an unknown keyword", &kL19, name, with({{"ZQ", "x"}, {"V0", "7.1"}})},
  };
  struct Edit {
    Strings words;
    std::string key, value;  // the keyword's value after it ("" for none)
  };
  const std::vector<Edit> edits = {{{"toe-cfg", "9=OBC97412A0", "save"}, "PN", "OBC97412A0"},
                                   {{"toe-cfg", "10=220197-2", "save"}, "EC", "220197-2"},
                                   {{"toe-cfg", "11=0123456789", "save"}, "SN", "0123456789"},
                                   {{"toe-cfg", "58=\"\"", "save"}, "V0", ""},
                                   {{"toe-cfg", "default", "save"}, "V0", ""}};
  for (const Shape &shape : shapes) {
    for (const Edit &e : edits) {
      SCOPED_TRACE(std::string(shape.what) + " / " + e.words[1]);
      Placed p(shape);
      EXPECT_EQ(p.Run(e.words), 0);
      Fields want;
      for (const auto &f : fieldsOf(p.before)) {
        if (f.first != e.key)
          want.push_back(f);
        else if (!e.value.empty())
          want.emplace_back(f.first, e.value);
      }
      EXPECT_EQ(fieldsOf(p.Vpd()), want);
    }
  }
}

// "default save" over an area it cannot edit (a wrong RV checksum, a VPD-R running past byte
// 128, random bytes) leaves the 256 bytes alone and writes the other defaults as on a board
// whose VPD it edits; an asked VPD value there is refused with nothing written. An empty area
// gets the placeholders; the built-in board keeps its serial number.
TEST(VpdKeep, LegacyDefaultsOverAnAreaTheyCannotEditLeaveIt) {
  auto outsideVpd = [](const std::string &nvm) { return nvm.substr(0, 0x300) + nvm.substr(0x400); };
  std::string reference;
  {
    zvsim::Session s(zvtest::oneAdapterHost("L19"));
    const std::string before = zvtest::readFile(zvtest::nvmPath(s, "L19"));
    ASSERT_EQ(zvtest::fwreqCode({"vmnic0", "toe-cfg", "default", "save"}), 0);
    reference = zvtest::readFile(zvtest::nvmPath(s, "L19"));
    EXPECT_TRUE(reference.substr(0x300, 256) == before.substr(0x300, 256)) << "the built-in VPD changed";
    EXPECT_NE(outsideVpd(reference), outsideVpd(before)) << "no default written";
    EXPECT_EQ(infoLine(kL19, "Serial Number"), "L19SIM0001");
  }
  const std::string good = stored(area(std::string("Zavren Lorexa II 7419\0", 22),
                                       {{"PN", "ZV-7419-SIM"}, {"SN", "L19SIM0001"}, {"V0", "7.1"}}));
  std::string badSum = good, longR = good, noise(256, '\0');
  badSum[good.find("RV") + 3] ^= 0x01;  // the checksum byte
  longR[3 + 22 + 1] = (char)0x90;
  uint32_t x = 0x2545F491u;
  for (char &c : noise) c = (char)((x = x * 1103515245u + 12345u) >> 24);
  noise[0] = 0x11;
  const std::vector<std::pair<const char *, std::string>> shapes = {
      {"a wrong RV checksum", badSum}, {"VPD-R past byte 128", longR}, {"random bytes", noise}};
  for (const auto &shape : shapes) {
    SCOPED_TRACE(shape.first);
    zvsim::Session s(zvtest::oneAdapterHost("L19"));
    ASSERT_EQ(zvtest::writeNvm(s.dir(), "L19", 0x300, zvtest::vpdStored(shape.second)), "");
    const std::string vpd = zvtest::readFile(zvtest::nvmPath(s, "L19")).substr(0x300, 256);
    EXPECT_EQ(zvtest::fwreqCode({"vmnic0", "toe-cfg", "default", "save"}), 0);
    const std::string after = zvtest::readFile(zvtest::nvmPath(s, "L19"));
    EXPECT_TRUE(after.substr(0x300, 256) == vpd) << "the VPD changed";
    EXPECT_TRUE(outsideVpd(after) == outsideVpd(reference)) << "the other defaults differ";
    EXPECT_NE(zvtest::fwreqCode({"vmnic0", "toe-cfg", "9=OBC97412A0", "save"}), 0);
    EXPECT_TRUE(zvtest::readFile(zvtest::nvmPath(s, "L19")) == after) << "a refused edit wrote";
  }
  zvsim::Session s(zvtest::oneAdapterHost("L19"));
  ASSERT_EQ(zvtest::writeNvm(s.dir(), "L19", 0x300, std::string(256, '\xff')), "");
  EXPECT_EQ(zvtest::fwreqCode({"vmnic0", "toe-cfg", "default", "save"}), 0);
  const Fields placeholders = {
      {"", "Orbanne Lorexa II Ethernet Controller"}, {"PN", "OBC97412A0"}, {"EC", "220197-2"}, {"SN", "0123456789"},
      {"MN", "7a11"}};
  EXPECT_EQ(fieldsOf(zvtest::readFile(zvtest::nvmPath(s, "L19")).substr(0x300, 256)), placeholders);
}

}  // namespace
