// The NVM_META parser and the option metadata reader over small META texts and nvm_cfg1
// buffers.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "nvm_cfg_parser.h"
#include "nvmcfg_meta.h"

namespace {

// Owns a META text together with the tree parsed from it. The parser takes a writable pointer, so
// the text is a private copy that outlives the tree: the destructor body deletes the root before
// the string member goes. After a failed parse the root is null, which nvmcfg_delete accepts.
struct Tree {
  explicit Tree(std::string text) : text_(std::move(text)) { root = nvmcfg_create(&text_[0]); }
  ~Tree() { nvmcfg_delete(root); }
  std::string text_;
  VAL *root;
};

// Flattens a list for comparison. An element with no string form shows as "<list>", so a nested
// value can't pass for a text.
std::vector<std::string> texts(VAL *array) {
  std::vector<std::string> out;
  for (VAL_IT it = nvmcfg_begin(array); it != nvmcfg_end(array); it = nvmcfg_it_next(it))
    out.push_back(nvmcfg_str(nvmcfg_it_get(it)) ? nvmcfg_str(nvmcfg_it_get(it)) : "<list>");
  return out;
}

// Gives the keys in the iterator's order with duplicates kept, so tests can check both.
std::vector<std::string> keys(VAL *dic) {
  std::vector<std::string> out;
  for (VAL_IT it = nvmcfg_begin(dic); it != nvmcfg_end(dic); it = nvmcfg_it_next(it))
    out.push_back(nvmcfg_it_get_key(it));
  return out;
}

TEST(NvmcfgMeta, SetAndArrayStatements) {
  Tree t(
      "# a comment\n"
      "set values { a \"b c\" {d {e}} 0x10 }\n"
      "\n"
      "array set nvm_cfg {\\\n"
      "  38,name \"Network port mode\" \\\r\n"
      "  38,size 8 39,name x 0x1A,name y 0x1B z \\\n"
      "}\n"
      "settings { 1 }\n"
      "proc ignored {} {}\n");
  ASSERT_NE(t.root, nullptr) << nvmcfg_error_string;
  // "set" is matched without a following space, so "settings { 1 }" defines the key "tings". The
  // proc line and the comment leave nothing behind.
  EXPECT_EQ(keys(t.root), (std::vector<std::string>{"values", "nvm_cfg", "tings"}));
  VAL *values = nvmcfg_find(t.root, "values");
  EXPECT_EQ(values->type, T_ARRAY);
  // Quotes and the outermost braces are stripped and inner braces stay, so {d {e}} gives "d {e}".
  // The hexadecimal 0x10 is held as the decimal text "16".
  EXPECT_EQ(texts(values), (std::vector<std::string>{"a", "b c", "d {e}", "16"}));
  EXPECT_EQ(nvmcfg_size(values), 4);
  EXPECT_STREQ(nvmcfg_str(array_get(values, 3)), "16");
  EXPECT_EQ(nvmcfg_int(array_get(values, 3)), 16);
  // Indexes past either end give null rather than a neighbouring element.
  EXPECT_EQ(array_get(values, 4), nullptr);
  EXPECT_EQ(array_get(values, -1), nullptr);

  VAL *cfg = nvmcfg_find(t.root, "nvm_cfg");
  ASSERT_EQ(cfg->type, T_DIC);
  // The comma key's outer part is kept as written; a whole hexadecimal key becomes decimal.
  EXPECT_EQ(keys(cfg), (std::vector<std::string>{"38", "39", "0x1A", "27"}));
  // Pairs that share the part before the comma are gathered into one inner dictionary, so 38,name
  // and 38,size both end up under 38.
  EXPECT_EQ(keys(nvmcfg_find_int(cfg, 38)), (std::vector<std::string>{"name", "size"}));
  EXPECT_STREQ(nvmcfg_str(nvmcfg_find(nvmcfg_find_int(cfg, 38), "name")), "Network port mode");
  EXPECT_STREQ(nvmcfg_str(nvmcfg_find_int(cfg, 27)), "z");
  // An integer lookup searches for decimal text. 0x1A is 26, but as the outer part of a comma key
  // it stayed "0x1A", so "26" isn't there.
  EXPECT_EQ(nvmcfg_find_int(cfg, 26), nullptr);
  EXPECT_STREQ(nvmcfg_find_int_key(cfg, 39), "39");
  // A dictionary has no string form, and a plain string has no size: null and -1 tell callers
  // which kind of value they hold.
  EXPECT_EQ(nvmcfg_str(cfg), nullptr);
  EXPECT_EQ(nvmcfg_size(nvmcfg_find_int(cfg, 27)), -1);
}

TEST(NvmcfgMeta, KeysAndLookups) {
  Tree t("array set d { 0x26 first 38 second -0x1 neg 010 oct }\n");
  ASSERT_NE(t.root, nullptr);
  VAL *d = nvmcfg_find(t.root, "d");
  // 0x26 is 38, so the first two keys coincide, and both pairs are kept. The sign survives
  // conversion, while 010 is neither read as octal nor trimmed.
  EXPECT_EQ(keys(d), (std::vector<std::string>{"38", "38", "-1", "010"}));
  EXPECT_STREQ(nvmcfg_str(nvmcfg_find(d, "38")), "first") << "the first pair wins";
  // The unsigned argument is looked up as a signed number, so 0xFFFFFFFF finds "-1".
  EXPECT_STREQ(nvmcfg_str(nvmcfg_find_int(d, 0xFFFFFFFFu)), "neg");
  EXPECT_EQ(nvmcfg_find(t.root, "D"), nullptr);
  EXPECT_EQ(nvmcfg_find(nvmcfg_find(d, "38"), "x"), nullptr) << "not a dictionary";

  // A text without statements is valid and gives an empty dictionary; only a null root means an
  // error.
  Tree empty("# only comments\n\n   \r\n");
  ASSERT_NE(empty.root, nullptr);
  EXPECT_EQ(nvmcfg_size(empty.root), 0);
  Tree none("");
  ASSERT_NE(none.root, nullptr);
  EXPECT_EQ(nvmcfg_begin(none.root), nullptr);
}

TEST(NvmcfgMeta, ErrorsNameTheLineTheColumnAndTheKind) {
  // Lines count from 1 and columns from 0. The quoted context starts at the error's column and is
  // eight characters wide, padded with spaces on the left. In "set a b" the b is at column 6,
  // which gives seven spaces and b. In "{ b}" the brace belongs to the word, so the list is still
  // open at the end of the line. With continued lines the column counts along the joined line,
  // each backslash and newline as one character: 7 + 1 + 3 + 1 + 2 = 14, reported with the last
  // physical line, 3.
  const struct {
    const char *text;
    const char *message;
  } rows[] = {
      {"set a { b}\n", "pos <1,10> ... '        ' - key expected error"},
      {"set a { b\n", "pos <1,9> ... '        ' - key expected error"},
      {"\n\nset a { \"b }\n", "pos <3,8> ... '    \"b }' - string not ended error"},
      {"array set a { k {v {w }\n", "pos <1,16> ... ' {v {w }' - braces sequence not ended error"},
      {"set a b\n", "pos <1,6> ... '       b' - syntax error"},
      {"array get a { }\n", "pos <1,6> ... 'get a { ' - syntax error"},
      {"set a {\\\n b \\\n c\n", "pos <3,14> ... '        ' - key expected error"},
      {"set { }\n", "pos <1,6> ... '       }' - syntax error"},
  };
  for (const auto &r : rows) {
    Tree t(r.text);
    EXPECT_EQ(t.root, nullptr) << r.text;
    // The message sits in a shared buffer that belongs to the latest parse, so it is compared
    // before another tree is made.
    EXPECT_STREQ(nvmcfg_error_string, r.message) << r.text;
  }
  // A logical line longer than the line buffer.
  Tree longLine("set a { " + std::string(98303, 'x') + " }\n");
  EXPECT_EQ(longLine.root, nullptr);
  EXPECT_NE(strstr(nvmcfg_error_string, "syntax error"), nullptr) << nvmcfg_error_string;
  Tree fits("set a { " + std::string(98290, 'x') + " }\n");
  EXPECT_NE(fits.root, nullptr) << nvmcfg_error_string;
  // At the edge: 98303 characters on a logical line are taken, 98304 are not.
  for (size_t length : {98303u, 98304u}) {
    // "set a { " and " }" take 10 characters, so the word fills the rest of the wanted length. The
    // newline isn't counted.
    Tree edge("set a { " + std::string(length - 10, 'x') + " }\n");
    EXPECT_EQ(edge.root != nullptr, length == 98303u) << length;
  }
  EXPECT_EQ(nvmcfg_create(nullptr), nullptr);
  nvmcfg_delete(nullptr);
}

// --- the metadata reader ---

const char *kMeta =
    "array set nvm_cfg { \\\n"
    "  1,name \"Glob Mode\" 1,offset 4 1,size 8 1,entity_name glob 1,listType enum 1,allowedList modes \\\n"
    "  2,name \"Port Speed\" 2,offset 16 2,size 4 2,entity_name port \\\n"
    "  3,name \"Func Flags\" 3,offset 0 3,size 8 3,entity_name func 3,listType bitfield 3,allowedList flags \\\n"
    "  4,name \"MAC Address\" 4,offset 0 4,size mac 4,entity_name func \\\n"
    "  5,name \"Only J7\" 5,offset 0 5,size 1 5,exChipNumAttrs 86771 \\\n"
    "  6,name \"Straddle\" 6,offset 30 6,size 4 \\\n"
    "  7,name \"Path Bit\" 7,offset 3 7,size 1 7,entity_name path \\\n"
    "  8,name \"Bad List\" 8,offset 0 8,size 8 8,listType enum 8,allowedList missing \\\n"
    "  9,name \"Not J7\" 9,offset 8 9,size 2 9,exChipNumAttrs 86762 \\\n"
    "}\n"
    "array set modes { 0 \"Default\" 0x2 \"Two\" 5 \"Five\" }\n"
    "array set flags { 1 a 2 b 8 c }\n";

class Parser : public ::testing::Test {
 protected:
  // Gives the parser a fresh writable copy of the META. The port and function are the ones used
  // when a call names none. The parser works on cfg_ itself, so tests can change the words after
  // this call and see the new values.
  void init(unsigned boardFlag, unsigned port = 1, unsigned func = 2, unsigned ports = 2) {
    meta_ = kMeta;
    ASSERT_EQ(p_.initialize((unsigned char *)&meta_[0], cfg_, ports, boardFlag, port, func), 0u);
  }
  // gtest builds a new fixture for each test, so every test starts from an all-zero image.
  u32 cfg_[NVM_CFG1_BYTES / 4] = {};
  std::string meta_;
  NvmCfgParser p_;
};

TEST_F(Parser, ReadsFieldsOfEachEntity) {
  init(1);
  cfg_[0] = 0x20;                              // option 1: bits 4-11 = 2
  // Port sections start at bit 4480 and are 4800 bits apart. Port 1 with offset 16 is bit 9296:
  // word 290, bit 16, so the value 7 appears as 0x70000.
  cfg_[(4480 + 4800 * 1 + 16) / 32] = 0x70000;  // option 2 of port 1
  // Function sections start at bit 23680 and are 640 bits apart, so function 2 begins at bit
  // 24960, which is word 780. Options 3 and 4 overlap there on purpose.
  cfg_[(23680 + 640 * 2) / 32] = 0x9;          // option 3 of function 2
  cfg_[(23680 + 640 * 2) / 32 + 1] = 0xAABBCCDD;
  cfg_[0] |= 0xF0000000u;  // option 6: bits 30-33 keep only the two in word 0
  unsigned long long v = 0;
  char name[64] = "", text[64] = "";
  EXPECT_EQ(p_.getOptionValueWithDesc(1, v, name, 64, text, 64), 0u);
  EXPECT_EQ(v, 2u);
  EXPECT_STREQ(name, "Glob Mode");
  // The value 2 finds its text although the META writes that key as 0x2, because hexadecimal keys
  // are stored in decimal.
  EXPECT_STREQ(text, "Two");
  EXPECT_EQ(p_.getOptionValueWithDesc(2, v, nullptr, 0, nullptr, 0), 0u);
  EXPECT_EQ(v, 7u);
  cfg_[(4480 + 9600 + 16) / 32] = 0x50000;  // port 2 at bit 14096
  // The last argument overrides the port given at set-up. Port 2 is accepted although set-up said
  // two ports: the limit is the image's four port sections, not the adapter's port count.
  EXPECT_EQ(p_.getOptionValueWithDesc(2, v, nullptr, 0, nullptr, 0, 2), 0u);
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(p_.getOptionValueWithDesc(4, v, nullptr, 0, nullptr, 0), 0u);
  EXPECT_EQ(v, 0x00000009AABBCCDDull) << "upper half from the first word";
  EXPECT_EQ(p_.getOptionValueWithDesc(6, v, nullptr, 0, nullptr, 0), 0u);
  // A field that crosses a word boundary is cut at it: of bits 30 to 33 only 30 and 31 are read,
  // and both are set.
  EXPECT_EQ(v, 3u);
  // "Func Flags" needs 11 bytes with its terminator. A buffer that is too small is left as it was,
  // not filled with a shortened name.
  char shortName[4] = "abc";
  EXPECT_EQ(p_.getOptionValueWithDesc(3, v, shortName, 4, nullptr, 0), 0u);
  EXPECT_STREQ(shortName, "abc") << "no room: untouched";
  EXPECT_EQ(v, 9u);
  EXPECT_EQ(p_.getOptionValueWithDesc(2, v, nullptr, 0, nullptr, 0, 4), 2u) << "no port 4";
  EXPECT_EQ(p_.getOptionValueWithDesc(3, v, nullptr, 0, nullptr, 0, 16), 2u) << "no function 16";
  EXPECT_EQ(p_.getOptionValueWithDesc(99, v, nullptr, 0, nullptr, 0), 144u);
  unsigned entity = 9;
  EXPECT_EQ(p_.getOptionEntityType(7, entity), 0u);
  // A path option reports the entity 0, while port and function options report 1 and 2. The
  // starting 9 shows that the call wrote it.
  EXPECT_EQ(entity, 0u);
  EXPECT_EQ(p_.getOptionEntityType(2, entity), 0u);
  EXPECT_EQ(entity, 1u);
  EXPECT_EQ(p_.getOptionEntityType(3, entity), 0u);
  EXPECT_EQ(entity, 2u);
  EXPECT_EQ(p_.getOptionEntityType(99, entity), 144u);
}

TEST_F(Parser, ExclusionFollowsTheBoardFlag) {
  init(1);
  unsigned long long v = 0;
  // With the board flag 1, options listing 86771 are excluded. With 0, as for the second parser
  // below, it is those listing 86762. Both reading and writing give 145.
  EXPECT_EQ(p_.getOptionValueWithDesc(5, v, nullptr, 0, nullptr, 0), 145u);
  EXPECT_EQ(p_.getOptionValueWithDesc(9, v, nullptr, 0, nullptr, 0), 0u);
  unsigned long long one = 1;
  EXPECT_EQ(p_.setOptionValue(5, one, false), 145u);
  NvmCfgParser j7;
  std::string meta = kMeta;
  ASSERT_EQ(j7.initialize((unsigned char *)&meta[0], cfg_, 2, 0, 0, 0), 0u);
  EXPECT_EQ(j7.getOptionValueWithDesc(5, v, nullptr, 0, nullptr, 0), 0u);
  EXPECT_EQ(j7.getOptionValueWithDesc(9, v, nullptr, 0, nullptr, 0), 145u);
}

TEST_F(Parser, ValuesAreChecked) {
  init(1);
  // An enum takes only listed keys, while a bitfield takes any sum of listed bits: 11 is 8 + 2 +
  // 1, but 4 is no listed bit. A list that is missing refuses even 0.
  const struct {
    unsigned opt;
    unsigned long long value;
    u32 rc;
  } rows[] = {
      {1, 0, 0},   {1, 2, 0},   {1, 5, 0},   {1, 3, 146},  // enum: exactly the keys
      {3, 0, 0},   {3, 3, 0},   {3, 11, 0},  {3, 4, 146},  // bitfield of 1, 2, 8
      {2, 15, 0},  {2, 16, 146},                           // 4 bits
      {8, 0, 146},                                         // a list that is not there
      {4, 0xFFFFFFFFFFFFull, 0}, {99, 0, 146},
  };
  for (const auto &r : rows) {
    // The setter takes its value by reference, so the constant row is copied into a variable
    // first.
    unsigned long long v = r.value;
    u32 before[NVM_CFG1_BYTES / 4];
    // The whole image is saved, so a refused write that strayed into any other field would show
    // too.
    memcpy(before, cfg_, sizeof before);
    EXPECT_EQ(p_.setOptionValue(r.opt, v, false), r.rc) << r.opt << "=" << r.value;
    if (r.rc) {
      EXPECT_EQ(memcmp(before, cfg_, sizeof before), 0) << "refused: unchanged";
    }
  }
}

TEST_F(Parser, WritesTheEntitiesOfTheCall) {
  init(1, 1, 2, 4);
  unsigned long long v = 0xB;
  cfg_[0] = 0xFFFFFFFFu;
  unsigned long long two = 2;
  ASSERT_EQ(p_.setOptionValue(1, two, false), 0u);
  // Bits 4 to 11 are cleared, giving 0xFFFFF00F, and then 2 << 4 is put in.
  EXPECT_EQ(cfg_[0], 0xFFFFF02Fu) << "the other bits kept";
  // With true the value goes to several functions, not just the current one. The scan below looks
  // at all 16 sections to find which; function 8, for example, is at bit 28800, word 900.
  ASSERT_EQ(p_.setOptionValue(3, v, true), 0u);
  std::vector<int> written;
  for (int f = 0; f < 16; ++f)
    if (cfg_[(23680 + 640 * f) / 32] == 0xB) written.push_back(f);
  EXPECT_EQ(written, (std::vector<int>{8, 10, 12, 14})) << "port 1 of a four-port adapter";
  unsigned long long speed = 3;
  ASSERT_EQ(p_.setOptionValue(2, speed, true), 0u);
  for (int port = 0; port < 4; ++port) EXPECT_EQ(cfg_[(4480 + 4800 * port + 16) / 32], 0x30000u) << port;
  // A second call writes only its own entity.
  unsigned long long seven = 7;
  ASSERT_EQ(p_.setOptionValue(2, seven, false), 0u);
  EXPECT_EQ(cfg_[(4480 + 4800 * 1 + 16) / 32], 0x70000u);
  EXPECT_EQ(cfg_[(4480 + 4800 * 0 + 16) / 32], 0x30000u);
  unsigned long long mac = 0x0000001122334455ull;
  ASSERT_EQ(p_.setOptionValue(4, mac, false), 0u);
  // A MAC takes two words with the upper half first: 0x1122334455 splits into 0x11 and 0x22334455.
  EXPECT_EQ(cfg_[(23680 + 640 * 2) / 32], 0x11u);
  EXPECT_EQ(cfg_[(23680 + 640 * 2) / 32 + 1], 0x22334455u);
  // Bit 3 was set by the all-ones fill, so it is cleared first to make the write visible.
  cfg_[0] &= ~8u;
  unsigned long long path = 1;
  ASSERT_EQ(p_.setOptionValue(7, path, false), 0u);
  EXPECT_EQ(cfg_[0] & 8, 8u) << "a path option at its offset alone";
}

TEST_F(Parser, WritesByPortOrFunction) {
  init(1, 0, 0, 2);
  unsigned long long v = 9;
  EXPECT_EQ(p_.setOptionValue(2, v, 1, -1), 0u);
  EXPECT_EQ(cfg_[(4480 + 4800 + 16) / 32], 0x90000u);
  // The port named in the call stays behind as the parser's current port.
  EXPECT_EQ(p_.mCurrPort, 1u);
  EXPECT_EQ(p_.setOptionValue(3, v, -1, 5), 0u);
  EXPECT_EQ(cfg_[(23680 + 640 * 5) / 32], 9u);
  // An option needs the number that fits its entity: a function option without a function, or a
  // port option without a port, gives 143.
  EXPECT_EQ(p_.setOptionValue(3, v, -1, -1), 143u) << "no function given";
  EXPECT_EQ(p_.setOptionValue(2, v, -1, -1), 143u);
  // A value of all ones is refused even with a valid port.
  unsigned long long none = ~0ull;
  EXPECT_EQ(p_.setOptionValue(2, none, 0, -1), 143u);
  EXPECT_EQ(p_.setOptionValue(2, v, 7, -1), 2u) << "no port 7 in the image";
  // The same parser still accepts a good call after the refusals.
  EXPECT_EQ(p_.setOptionValue(2, v, 0, -1), 0u);
}

// Options the META places at or past the image's edge, or at offsets that wrap round to a
// small bit position: each is refused whole, read, written or resolved, and the image (exactly
// 4240 bytes on the heap) is neither read nor written outside.
TEST(ParserBounds, OptionsOutsideTheImageAreRefused) {
  const struct {
    const char *offset, *size, *entity;
    u32 rc;
  } rows[] = {
      {"-24", "64", "glob", 143},         // wraps to word 0 once 32 are added
      {"4294967300", "8", "glob", 143},   // 2^32 + 4: bit 4 when cut to 32 bits
      {"33920", "1", "glob", 143},        // the first bit past the image
      {"33888", "mac", "glob", 143},      // the lower half past it
      {"33856", "mac", "glob", 0},        // the last two words
      {"33919", "32", "glob", 0},         // the last bit, the rest cut
      {"-4480", "8", "port", 143},        // port 0 at bit 0
      {"4800", "32", "port", 0},          // past its section, inside the image
      {"640", "1", "func", 143},          // function 15 past the end
      {"608", "mac", "func", 143},        // function 15's lower half past it
      {"-1", "4", "func", 143},
      {"0", "4294967304", "glob", 0},     // 2^32 + 8: no field, nothing touched
  };
  std::string meta = "array set nvm_cfg {";
  // The option numbers are the row indexes plus 1. The entries carry no name, so the calls below
  // pass null buffers.
  for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    const std::string o = " " + std::to_string(i + 1) + ",";
    meta += o + "offset " + rows[i].offset + o + "size " + rows[i].size + o + "entity_name " + rows[i].entity;
  }
  meta += " }\n";
  // The filled pattern makes a stray write of 0 or 1 visible, which a zeroed image could hide.
  std::vector<u32> cfg(NVM_CFG1_BYTES / 4, 0x5A5A5A5Au);
  NvmCfgParser p;
  ASSERT_EQ(p.initialize((unsigned char *)&meta[0], cfg.data(), 4, 1, 3, 15), 0u);
  for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    SCOPED_TRACE(std::string(rows[i].offset) + " " + rows[i].size + " " + rows[i].entity);
    const std::vector<u32> before = cfg;
    unsigned long long v = 0, one = 1;
    unsigned entity = 9;
    // Reading, resolving and both ways of writing have to give the same code, so an option refused
    // by one can't get through another. The set-up picks port 3 and function 15, the last
    // sections.
    EXPECT_EQ(p.getOptionValueWithDesc(i + 1, v, nullptr, 0, nullptr, 0), rows[i].rc);
    EXPECT_EQ(p.getOptionEntityType(i + 1, entity), rows[i].rc);
    EXPECT_EQ(p.setOptionValue(i + 1, one, true), rows[i].rc);
    EXPECT_EQ(p.setOptionValue(i + 1, one, 3, 15), rows[i].rc);
    if (rows[i].rc) {
      EXPECT_EQ(cfg, before) << "refused: unchanged";
    }
  }
  // Two accepted rows meet here. The MAC at bit 33856 puts 0 in word 1058 and 1 in word 1059. The
  // row at bit 33919 then adds bit 31 of word 1059 and must keep the 1, giving 0x80000001.
  EXPECT_EQ(cfg[NVM_CFG1_BYTES / 4 - 2], 0u) << "the upper half of 1 in the last but one word";
  EXPECT_EQ(cfg[NVM_CFG1_BYTES / 4 - 1], 0x80000001u) << "its lower half, then the last bit";
}

TEST(ParserSetUp, MissingOrUnparsableMeta) {
  u32 cfg[NVM_CFG1_BYTES / 4] = {};
  NvmCfgParser p;
  std::string bad = "set a { b}\n", none = "set a { b }\n";
  // A null or unparsable META gives 2. One that parses but has no nvm_cfg array gives 143, and so
  // do later reads and writes on that parser.
  EXPECT_EQ(p.initialize(nullptr, cfg, 2, 1, 0, 0), 2u);
  EXPECT_EQ(p.initialize((unsigned char *)&bad[0], cfg, 2, 1, 0, 0), 2u);
  EXPECT_EQ(p.initialize((unsigned char *)&none[0], cfg, 2, 1, 0, 0), 143u);
  unsigned long long v = 0;
  EXPECT_EQ(p.getOptionValueWithDesc(1, v, nullptr, 0, nullptr, 0), 143u);
  EXPECT_EQ(p.setOptionValue(1, v, false), 143u);
  // The names are writable arrays because the check lowers them in place; string literals could
  // not be passed.
  char names[][24] = {"MAC Address", "WBI Version", "Serial Number", "Manufacturing ID", "69", "Port Mode"};
  const bool kept[] = {true, true, true, true, true, false};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.isOptionPreserved(names[i]), kept[i]) << names[i];
  EXPECT_STREQ(names[0], "mac address") << "lowered in place";
}

}  // namespace
