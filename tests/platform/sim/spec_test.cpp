// Host descriptions: parsing, canonical text, builder, inheritance and error texts.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string.h>

#include <fstream>

#include "test_root.h"
#include "zvsim/host.h"
#include "zvsim/host_spec.h"

namespace {

// Takes host descriptions through every way in (text, file, builder calls, inheritance from a
// base) and checks what comes out. Most tests compare two HostSpec values or their canonical text,
// so spelling and key order in the source must not matter. One test goes a step further and
// generates a host folder from a description, then opens it and queries the resulting model. The
// rest feed faulty input and catch LoadError, whose text has to begin with the file and line, or
// with "builder" when no file is involved. Temporary files go to the test's own host folder, and
// scenarioHosts supplies the descriptions kept in the source tree.
std::vector<std::string> scenarioHosts() {
  std::vector<std::string> v;
  std::string dir = std::string(ZV_SOURCE_DIR) + "/tests/hosts";
  // A folder that can't be opened gives an empty list rather than an error, so the caller has to
  // check for that.
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      // The size check comes first because n.size() - 5 would wrap around for shorter names. It
      // also drops a file called just ".conf": "a.conf" has 6 characters and is compared from
      // index 1.
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".conf") == 0) v.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  return v;
}

// The stream is a temporary, so the file is flushed and closed at the end of that statement. The
// returned path can therefore be parsed at once.
std::string writeTemp(const std::string &name, const std::string &text) {
  std::string p = zvtest::hostDir() + "/" + name;
  std::ofstream(p) << text;
  return p;
}

TEST(HostSpec, EveryDescriptionPrintsACanonicalTextThatParsesBackEqual) {
  std::vector<zvsim::HostSpec> specs = {zvsim::HostSpec::builtin()};
  std::vector<std::string> files = scenarioHosts();
  // Without this check a missing or empty folder would leave only the built-in description in the
  // loop, and the test would still pass.
  ASSERT_FALSE(files.empty());
  for (const auto &f : files) specs.push_back(zvsim::HostSpec::fromFile(f));
  for (const auto &s : specs) {
    std::string t = s.text();
    zvsim::HostSpec back = zvsim::HostSpec::fromText(t);
    // The two checks differ: this one shows that printing and parsing lose nothing equality looks
    // at, the next that the printed text is already in its final form and doesn't drift when
    // printed again.
    EXPECT_EQ(back, s);
    EXPECT_EQ(back.text(), t);
  }
}

TEST(HostSpec, BuiltinHostHasEveryCatalogueBoardAndTheNativeInstancesInFunctionOrder) {
  // The folder has to be generated before it can be opened; the model queried below comes from
  // that folder and not from the HostSpec in memory.
  zvsim::generate(zvsim::HostSpec::builtin(), zvtest::hostDir());
  zvsim::HostPtr h = zvsim::openHost(zvtest::hostDir());
  // kAll holds pointers, so the quotient is the number of boards. Together with the search below,
  // the equal count also rules out adapters beyond the catalogue.
  ASSERT_EQ(h->adapters().size(), sizeof(zv::board::kAll) / sizeof(zv::board::kAll[0]));
  for (const zv::BoardId *b : zv::board::kAll) {
    bool found = false;
    for (const auto &a : h->adapters())
      if (a.board == b->name) {
        found = true;
        EXPECT_EQ(a.vid, b->vid);
        EXPECT_EQ(a.sdid, b->sdid);
      }
    EXPECT_TRUE(found) << b->name;
  }
  // NVM sizes by family.
  EXPECT_EQ(h->adapter("L19")->nvmSize, 256u * 1024);
  EXPECT_EQ(h->adapter("BX2")->nvmSize, 512u * 1024);
  EXPECT_EQ(h->adapter("K25")->nvmSize, 1024u * 1024);
  // Legacy functions have device files, native ones an instance, storage-only ones neither.
  const zvsim::Function *v2 = h->functionByNic("vmnic2"), *v30 = h->functionByNic("vmnic30");
  // Fatal on purpose, since the lines below dereference both pointers.
  ASSERT_TRUE(v2 && v30);
  EXPECT_TRUE(v2->legacy);
  EXPECT_EQ(v2->devicePath(), "/vmfs/devices/char/vmkdriver/vmnic2");
  EXPECT_TRUE(v30->native);
  EXPECT_EQ(v30->devicePath(), "");
  const zvsim::Function *iscsi = h->functionByPci("0000:3b:00.2");
  ASSERT_TRUE(iscsi);
  EXPECT_FALSE(iscsi->legacy || iscsi->native);
  EXPECT_EQ(iscsi->did, 0x8084u);
  std::vector<std::string> names;
  // Names are collected in the order the model returns them, so the indexed checks below test the
  // order and not just membership.
  for (const zvsim::Function *f : h->nativeFunctions("kpnentv")) names.push_back(f->nic);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "vmnic30");
  EXPECT_EQ(names[1], "vmnic31");
  // Compares pointers: looking up by driver and instance must lead to the same Function object as
  // looking up by name, not to an equal copy.
  EXPECT_EQ(h->functionByInstance("kpnentv", v30->instance), v30);
  EXPECT_EQ(h->info().release, "6.7.0");
  EXPECT_EQ(h->hba("k25-fcoe")->hostNo, 6u);
}

TEST(HostSpec, BuilderAndFileGiveTheSameDescription) {
  zvsim::HostSpec b;
  b.host().nodename("sim-b").release("6.7.0");
  b.adapter("K25").board(zv::board::kKite25G2P).pci("0000:3b:00").ports(2).nvm("blank:1M").reg(0x976C, 0x8070);
  // No duplex is given here while the text below says "up 25000 full", so the two sides agree only
  // if full duplex is what Link::up assumes.
  b.port("K25", 0).link(zvsim::Link::up(25000)).keenan(1);
  b.function("0000:3b:00.0").adapter("K25").nic("vmnic30").driver("kpnentv", "8.50.7.0").instance(0x1001).mac("027A113B0000");
  b.function("0000:3b:00.2").adapter("K25").ids(zv::kMakerVid, 0x8084, zv::kMakerVid, 0x1010);
  b.hba("k25-iscsi").driver("kpni").function("0000:3b:00.2").hostNo(5);
  b.target("k25-iscsi", 0).set("name", "iqn.2001-05.com.example:tgt0");
  // Block count and block size become the one key capacity = 33554432x512, which is 2^25 * 2^9
  // bytes or 16 GiB. The text also has type = 0, so disk() must set the type by itself.
  b.lun("k25-iscsi", 0, 0).disk("ZSIM", "VDISK", 33554432, 512);
  // The chained calls all extend one rule: target, operation, effect and condition have to end up
  // on the single rule line shown in the text below.
  b.fault("vmnic30", "cb23:0x50000").mcp(0x200000).nth(2);
  // Setters check single values as they are called; references between sections, such as a
  // function's adapter, are checked here once all sections are present.
  b.validate();

  // Same content, other key order inside sections.
  zvsim::HostSpec f = zvsim::HostSpec::fromText(R"(
[host]
release = 6.7.0
nodename = sim-b
[adapter K25]
pci = 0000:3b:00
board = ZV_BOARD_KITE_25G_2P
nvm = blank:1M
ports = 2
reg = 0x976c=0x8070
[port K25.0]
keenan = 1
link = up 25000 full
[function 0000:3b:00.0]
adapter = K25
mac = 027A113B0000
nic = vmnic30
driver = kpnentv 8.50.7.0
instance = 0x1001
[function 0000:3b:00.2]
adapter = K25
ids = 0x7A11:0x8084:0x7A11:0x1010
[hba k25-iscsi]
driver = kpni
function = 0000:3b:00.2
host_no = 5
[target k25-iscsi.0]
name = iqn.2001-05.com.example:tgt0
[lun k25-iscsi.0.0]
type = 0
vendor = ZSIM
product = VDISK
capacity = 33554432x512
[fault]
rule = vmnic30 cb23:0x50000 mcp=0x200000 nth=2
)");
  // Comparing the canonical texts makes a failure print both descriptions. Differences in
  // spelling, such as 0x976C against 0x976c, have to vanish on the way.
  EXPECT_EQ(b.text(), f.text());
}

TEST(HostSpec, SyntaxQuotesCommentsAndContinuations) {
  zvsim::HostSpec s = zvsim::HostSpec::fromText(
      "; comment\n"
      "[host]\n"
      "  # indented comment\n"
      "nodename = a#b\n"
      "version = \"  two  \\\"blanks\\\" \\\\ \\t\"\n"
      "vmware_release = VMware \\\n"
      "    ESXi 6.7.0\n");
  const zvsim::Section *h = s.find("host", "");
  ASSERT_TRUE(h);
  // A # starts a comment only at the beginning of a line, after optional blanks; inside a value it
  // is an ordinary character.
  EXPECT_EQ(h->get("nodename"), "a#b");
  EXPECT_EQ(h->get("version"), "  two  \"blanks\" \\ \t");
  // A continued line keeps its indentation: the blank before the backslash and the four leading
  // blanks of the next line give five blanks in the value.
  EXPECT_EQ(h->get("vmware_release"), "VMware     ESXi 6.7.0");
  // The quoted value survives the canonical text.
  EXPECT_EQ(zvsim::HostSpec::fromText(s.text()), s);
}

// Lines are counted as written: CR LF ends, continued lines and a last line without its end.
TEST(HostSpec, ErrorsNameTheLineAsWritten) {
  const struct {
    const char *text;
    const char *where;
  } cases[] = {
      {"[host]\r\nnodename = a\r\nbogus\r\n", "t.conf:3:"},
      {"[host]\nnodename = a \\\n  b \\\n  c\nbogus", "t.conf:5:"},
      {"[host]\n# a comment \\\nbogus\n", "t.conf:3:"},
      {"\\\n[host]\nbogus\n", "t.conf:3:"},
  };
  for (const auto &c : cases) {
    try {
      zvsim::HostSpec::fromText(c.text, "t.conf");
      ADD_FAILURE() << c.text;
    } catch (const zvsim::LoadError &e) {
      // Only the beginning is compared, which pins the file and line and leaves the wording to the
      // tests below.
      EXPECT_EQ(std::string(e.what()).compare(0, strlen(c.where), c.where), 0) << c.text << ": " << e.what();
    }
  }
}

TEST(HostSpec, BaseInheritsMergesKeyByKeyAndRemoves) {
  zvsim::HostSpec s = zvsim::HostSpec::fromFile(std::string(ZV_SOURCE_DIR) + "/tests/hosts/builtin-bx2-down.conf");
  zvsim::HostSpec b = zvsim::HostSpec::builtin();
  EXPECT_EQ(s.find("host", "")->get("nodename"), "sim-esx-03");
  EXPECT_EQ(s.find("host", "")->get("release"), "6.7.0");  // inherited
  // The base key is used up by loading and does not remain in the merged description.
  EXPECT_FALSE(s.find("host", "")->has("base"));
  EXPECT_EQ(s.find("port", "BX2.0")->get("link"), "down");
  EXPECT_EQ(s.find("port", "BX2.0")->get("media"), "fibre");  // inherited key kept
  EXPECT_FALSE(s.find("function", "0000:04:00.7"));
  // Shows that the section does exist in the base, so its absence above is a removal and not just
  // something that was never there.
  EXPECT_TRUE(b.find("function", "0000:04:00.7"));
  // A base relative to the file.
  writeTemp("base.conf", "[host]\nnodename = base-host\n");
  // The base is a bare file name, so it is found only if it's looked up next to child.conf, where
  // writeTemp has just put it.
  std::string p = writeTemp("child.conf", "[host]\nbase = base.conf\nrelease = 7.0.0\n");
  zvsim::HostSpec c = zvsim::HostSpec::fromFile(p);
  EXPECT_EQ(c.find("host", "")->get("nodename"), "base-host");
  EXPECT_EQ(c.find("host", "")->get("release"), "7.0.0");
}

// One faulty text with its expected error. The line counts from 1 in the whole text handed to the
// parser, including anything a test puts in front of it.
struct BadCase {
  const char *text;
  int line;
  const char *message;  // the text after "FILE:LINE: "
};

TEST(HostSpec, MalformedDescriptionsNameFileLineAndFault) {
  const std::string adapter = "[adapter K25]\nboard = ZV_BOARD_KITE_25G_2P\npci = 0000:3b:00\nports = 2\n";
  // Each text holds a single fault, so the error that stops the parse is the expected one. Faults
  // in a key name the key's line, mostly 2, while a duplicate section names its second header. The
  // last entry shows that PCI addresses are compared without regard to letter case and reported in
  // lower case.
  const BadCase cases[] = {
      {"[bogus x]\n", 1, "unknown section kind 'bogus'"},
      {"[host]\nfoo = 1\n", 2, "[host]: unknown key 'foo'"},
      {"[host]\nnodename = a\nnodename = b\n", 3, "[host]: duplicate key 'nodename'"},
      {"[host]\neuid = zero\n", 2, "[host]: bad number 'zero' for euid"},
      {"[host]\nversion = \"open\n", 2, "unterminated quoted value"},
      {"nodename = x\n", 1, "key outside any section"},
      {"[adapter A]\nboard = ZV_BOARD_NOPE\n", 2, "[adapter A]: unknown board 'ZV_BOARD_NOPE'"},
      {"[adapter A]\npci = 0000:3b:00.0\n", 2, "[adapter A]: bad PCI address '0000:3b:00.0' for pci"},
      {"[function 0000:3b:00.0]\nmac = 02:7a\n", 2, "[function 0000:3b:00.0]: bad MAC '02:7a' for mac"},
      {"[port K25.0]\nlink = sideways\n", 2, "[port K25.0]: bad link (up SPEED full|half | down) 'sideways' for link"},
      {"[port K25.0]\nlink = up 1000 full now\n", 2,
       "[port K25.0]: bad link (up SPEED full|half | down) 'up 1000 full now' for link"},
      {"[port K25.0]\nlink = up 0x0 full\n", 2, "[port K25.0]: bad link (up SPEED full|half | down) 'up 0x0 full' for link"},
      {"[fault]\nrule = vmnic0 ethtool:GLINK errno=ENOPE\n", 2, "[fault]: unknown errno name 'ENOPE'"},
      {"[fault]\nrule = vmnic0 ethtool:GLINK\n", 2, "[fault]: a fault rule is TARGET OP EFFECT[,EFFECT...] [WHEN]"},
      {"[port K25.0]\ncage = inserted=yes\n", 2,
       "[port K25.0]: bad cage (inserted txdisable txreset rxlos as 0/1) 'inserted=yes' for cage"},
      {"[port K25.0]\nphy = addr=1 id=0x0020\n", 2,
       "[port K25.0]: bad phy (addr=N id=0xHHHH:0xHHHH) 'addr=1 id=0x0020' for phy"},
      {"[port K25.0]\nfec = active=rs modes=none,reed\n", 2,
       "[port K25.0]: bad fec (active=MODE modes=MODE,...) 'active=rs modes=none,reed' for fec"},
      {"[function 0000:3b:00.0]\nring = rx 1019/4078 tx\n", 2,
       "[function 0000:3b:00.0]: bad ring (rx P/M tx P/M [mini P/M] [jumbo P/M]) 'rx 1019/4078 tx' for ring"},
      {"[function 0000:3b:00.0]\nwol = supported=0x20 enable=0\n", 2,
       "[function 0000:3b:00.0]: bad wol (supported=N enabled=N password=HEX) 'supported=0x20 enable=0' for wol"},
      {"[function 0000:3b:00.0]\nrdma = mtu=big\n", 2,
       "[function 0000:3b:00.0]: bad rdma (mtu=N dev=NAME | off) 'mtu=big' for rdma"},
      {"[lun h.0.0]\ncapacity = 2097152\n", 2, "[lun h.0.0]: bad capacity (BLOCKSxSIZE) '2097152' for capacity"},
      {"[lun h.0.0]\ndevice = /dev/sda\n", 2, "[lun h.0.0]: bad device (sdX) '/dev/sda' for device"},
      {"[function 0000:3b:00.0]\nipv6 = 2001:db8::10/129\n", 2,
       "[function 0000:3b:00.0]: bad ipv6 (ADDR[/N] [global|link|site|host] [flags=N]) '2001:db8::10/129' for ipv6"},
      {"[function 0000:3b:00.0]\ngw6 = 2001:db8::zz\n", 2, "[function 0000:3b:00.0]: bad gw6 (IPv6 address) '2001:db8::zz' for gw6"},
      {"[function 0000:3b:00.0]\nlease = dhclinet 192.0.2.10 expire 2099/01/01 00:00:00\n", 2,
       "[function 0000:3b:00.0]: bad lease (dhclient|dhcpcd ADDR expire Y/M/D h:m:s | dhcpv6 ADDR/N start= valid= "
       "preferred= rebind=) 'dhclinet 192.0.2.10 expire 2099/01/01 00:00:00' for lease"},
      {"[function 0000:3b:00.0]\nlease = dhcpcd 192.0.2.30 expire 2099/13/01 00:00:00\n", 2,
       "[function 0000:3b:00.0]: bad lease (dhclient|dhcpcd ADDR expire Y/M/D h:m:s | dhcpv6 ADDR/N start= valid= "
       "preferred= rebind=) 'dhcpcd 192.0.2.30 expire 2099/13/01 00:00:00' for lease"},
      {"[file /dev/x]\ntype = chr 246\n", 2, "[file /dev/x]: bad type (chr|blk MAJ:MIN) 'chr 246' for type"},
      {"[hba h]\nlink = online\n", 2, "[hba h]: bad value 'online' for link"},
      {"[function 0000:3b:00.0]\nselftest = 16=fail\n", 2,
       "[function 0000:3b:00.0]: bad self-test (ID=pass|fail|rv=N) '16=fail' for selftest"},
      {"[hba h]\nwwpn = 10:00:02:7a:11:04:00\n", 2,
       "[hba h]: bad wwpn (WWN as eight colon pairs) '10:00:02:7a:11:04:00' for wwpn"},
      {"[port K25.0]\nmodule = sfp-nope\n", 2, "[port K25.0]: missing image 'sfp-nope' (no such module fixture)"},
      {"[host]\nmem = smbios9\n", 2, "[host]: missing image 'smbios9' (no such memory image)"},
      {"[function 0000:3b:00.0]\nip = 192.0.2.300/24\n", 2,
       "[function 0000:3b:00.0]: bad ip (A.B.C.D[/N] [gw A.B.C.D]) '192.0.2.300/24' for ip"},
      {"[hba h]\nip = 192.0.2.30/24 via 192.0.2.1\n", 2,
       "[hba h]: bad ip (A.B.C.D[/N] [gw A.B.C.D]) '192.0.2.30/24 via 192.0.2.1' for ip"},
      {"[host]\n[host]\n", 2, "duplicate section [host]"},
      {"[function 0000:3b:00.0]\n[function 0000:3B:00.0]\n", 2, "duplicate section [function 0000:3b:00.0]"},
  };
  for (const auto &c : cases) {
    try {
      zvsim::HostSpec::fromText(c.text, "x.conf");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const zvsim::LoadError &e) {
      // The whole message is compared, so any change of wording in the parser has to be made here
      // too.
      EXPECT_EQ(std::string(e.what()), "x.conf:" + std::to_string(c.line) + ": " + c.message) << c.text;
    }
  }
  // Reference checks name the section's line.
  const BadCase refs[] = {
      {"[port K25.9]\nlink = down\n", 5, "[port K25.9]: port 9 out of range (adapter K25 has 2 ports)"},
      {"[function 0000:3b:00.0]\nadapter = NOPE\n", 5, "[function 0000:3b:00.0]: no adapter NOPE"},
      {"[function 0000:3c:00.0]\nadapter = K25\n", 5,
       "[function 0000:3c:00.0]: function is not at adapter K25's PCI address 0000:3b:00"},
      {"[function 0000:3b:20.0]\nadapter = K25\n", 5, "[function 0000:3b:20.0]: bad PCI address '0000:3b:20.0' (DDDD:BB:DD.F)"},
      {"[function 0000:3b:00.8]\nadapter = K25\n", 5, "[function 0000:3b:00.8]: bad PCI address '0000:3b:00.8' (DDDD:BB:DD.F)"},
      {"[function 0000:3b:00.0]\nadapter = K25\nnic = vmnic1\n[function 0000:3b:00.1]\nadapter = K25\nnic = vmnic1\n", 8,
       "[function 0000:3b:00.1]: service name vmnic1 already used by function 0000:3b:00.0"},
      {"[adapter K26]\nboard = ZV_BOARD_KITE_25G_2P\npci = 0000:3b:00\n", 5,
       "[adapter K26]: PCI address 0000:3b:00 already used by adapter K25"},
      {"[adapter K26]\nboard = ZV_BOARD_KITE_25G_2P\npci = 0000:3c:00\nnvm = kite-2p-npar4\n", 5,
       "[adapter K26]: missing image 'kite-2p-npar4' (no such NVM recipe)"},
      {"[lun h.0.0]\ntype = 0\n", 5, "[lun h.0.0]: no HBA h"},
  };
  for (const auto &c : refs) {
    try {
      zvsim::HostSpec::fromText(adapter + c.text, "y.conf");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const zvsim::LoadError &e) {
      EXPECT_EQ(std::string(e.what()), "y.conf:" + std::to_string(c.line) + ": " + c.message) << c.text;
    }
  }
}

TEST(HostSpec, DamagedDescriptionsLoadOrFailWithALocatedError) {
  // Bytes dropped, doubled or replaced (one to three times) anywhere in the built-in
  // description: every result either loads or names the file (and a line) of its fault; none
  // may crash. Single damages keep enough of them loadable, whatever the text's length.
  const std::string base = zvsim::HostSpec::builtinText();
  // A fixed seed keeps the damage the same from run to run as long as the built-in text stays the
  // same, so a failure can be repeated.
  uint32_t seed = 12345;
  // Advances the seed, wrapping at 32 bits, and returns it without its low 8 bits, because the low
  // bits of such a generator repeat after very few steps.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
  const char noise[] = "[]=\"\\\n#.:x0 ";
  int loaded = 0, refused = 0;
  for (int i = 0; i < 300; ++i) {
    std::string t = base;
    // Damages go 1, 2, 3, 1, 2, 3 and so on, which makes 100 of the 300 texts singly damaged.
    for (int k = 0; k < 1 + i % 3; ++k) {
      // The position is drawn from the current length, since earlier rounds may have changed it.
      // That keeps it inside the text, and erase and substr cut their count off at the end by
      // themselves.
      size_t at = next() % t.size();
      switch (next() % 3) {
        case 0: t.erase(at, 1 + next() % 8); break;
        case 1: t.insert(at, t.substr(at, 1 + next() % 8)); break;
        // The noise is made of characters that matter to the syntax; the - 1 leaves out the
        // terminating zero of the array.
        default: t[at] = noise[next() % (sizeof noise - 1)]; break;
      }
    }
    try {
      zvsim::HostSpec h = zvsim::HostSpec::fromText(t, "m.conf");
      // Damage that still parses must give a description that survives its own canonical text.
      EXPECT_EQ(zvsim::HostSpec::fromText(h.text()), h);
      ++loaded;
    } catch (const zvsim::LoadError &e) {
      // 7 is the length of "m.conf:". Only LoadError is caught here, so any other exception fails
      // the test.
      EXPECT_EQ(std::string(e.what()).compare(0, 7, "m.conf:"), 0) << e.what();
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

TEST(HostSpec, BuilderMisuseIsReportedAsBuilder) {
  zvsim::HostSpec b;
  // Unknown keys are refused by the setter itself, without waiting for validate().
  EXPECT_THROW(b.adapter("A").set("colour", "red"), zvsim::LoadError);
  try {
    b.function("0000:03:00.0").mac("nope");
    ADD_FAILURE();
  } catch (const zvsim::LoadError &e) {
    EXPECT_EQ(std::string(e.what()), "builder: [function 0000:03:00.0]: bad MAC 'nope' for mac");
  }
  zvsim::HostSpec c;
  // Stands outside the try block because naming an adapter that isn't there yet is allowed while
  // building; only validate() below turns it into an error.
  c.function("0000:03:00.0").adapter("L19");
  try {
    c.validate();
    ADD_FAILURE();
  } catch (const zvsim::LoadError &e) {
    EXPECT_EQ(std::string(e.what()), "builder: [function 0000:03:00.0]: no adapter L19");
  }
}

}  // namespace
