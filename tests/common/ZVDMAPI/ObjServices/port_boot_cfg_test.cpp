// The port's pre-boot configuration on the simulated boards: boot-agent settings with their
// range checks, the 867xx function address and the OEM marker, the 864xx FCoE block's word
// order and CRC stamp, the 867xx size check, and the iSCSI layout conversions.
#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FwUpgLx2.h"
#include "UpgLx2NvmCfg.h"
#include "../../../tools/zv-fwreq/fwreq.h"
#include "zv_lifecycle.h"
#include "XmFunction.h"
#include "board867xx.h"
#include "XmHost.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "XmPhysicalPortImp.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

// The library's 867xx option operations as the bridge's "cfg" command reaches them: the
// writes it saw, the word option 34 holds.
struct Options {
  // Pairs of option number and value in call order. The comparison covers the order, so {29, 10}
  // before {31, 10} differs from the reverse.
  std::vector<std::pair<int, int> > writes;
  int option34 = 0x31;
  // A write that is told to fail is still listed, which shows where a sequence of writes stopped.
  bool readFails = false, writeFails = false;
} g_opt;

// Holds no state of its own: everything is in g_opt, so assigning Options() resets it between
// cases.
class OptionLibrary : public FwUpgLx2 {
 public:
  u32 show_nvm_cfg_b4(NVM_INTERFACE, FWUPG_CFG_DATA *r, u32) override {
    // A read of any option but 34 fails, so code that starts reading another one would be noticed.
    if (g_opt.readFails || r->param_index != 34) return (u32)-1;
    r->param_value = (u64)g_opt.option34;
    return 0;
  }
  u32 set_nvm_cfg_b4(NVM_INTERFACE, FWUPG_CFG_DATA *r, u32) override {
    // Checked on each write: the no-reset switch must already be on when the library is called.
    EXPECT_TRUE(g_bNoReset);
    g_opt.writes.push_back({(int)r->param_index, (int)r->param_value});
    return g_opt.writeFails ? (u32)-1 : 0;
  }
};

}  // namespace

namespace {

// Destroys the shared host at the end of a test. Declared after the Session and before the ports,
// it runs after the port references are released and while the simulated boards still exist.
struct HostGuard {
  ~HostGuard() { DestroyXmHost(); }
};

// The port whose functions include that vmnic.
VrnAutoRefCountObjPtr<XmPhysicalPort> PortOf(const char* vmnic) {
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  // The parentheses make the match exact: "(vmnic2)" isn't found in a title with "(vmnic22)",
  // while the bare name would be.
  const std::string want = std::string("(") + vmnic + ")";
  for (U16 i = 0; !host.IsEmpty() && i < host->GetPhyAdaptersCount(); ++i) {
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
    if (host->GetPhyAdapter(i, a) != 0) continue;
    for (U16 j = 0; j < a->GetPhyPortsCount(); ++j) {
      VrnAutoRefCountObjPtr<XmPhysicalPort> p;
      if (a->GetPhyPort(j, p) != 0) continue;
      for (U16 k = 0; k < p->GetFunctionCount(); ++k) {
        VrnAutoRefCountObjPtr<XmFunction> f;
        FUNCTION_R_INFO fi;
        if (p->GetFunction(k, f) == 0 && f->GetFunctionInfo(fi) == 0 && fi.strTitle.find(want) != std::string::npos)
          return p;
      }
    }
  }
  return VrnAutoRefCountObjPtr<XmPhysicalPort>();
}

// Reads the board's stored image from the session's directory, past the port code, so a test can
// check the bytes themselves. Each call reads the file anew, and a file that can't be opened gives
// an empty string.
std::string Nvm(const zvsim::Session& s, const char* adapter) {
  std::ifstream in(s.dir() + "/state/adapters/" + adapter + "/nvm.bin", std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

// Reads four bytes with the highest first: 00 00 3B 02 gives 0x3B02. The caller must keep off + 4
// within the image. Unsigned bytes prevent sign extension, and the casts keep a top byte of 0x80
// or more from shifting into a sign bit.
uint32_t BeWord(const std::string& nvm, size_t off) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(nvm.data()) + off;
  return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

// The common reflected CRC-32, one bit at a time: it starts from all ones and inverts the result,
// so empty data gives 0. Computed here so that the expected stamps don't depend on the code under
// test.
uint32_t Crc32(const U8* data, size_t len) {
  uint32_t r = 0xFFFFFFFFu;
  for (size_t i = 0; i < len; ++i) {
    r ^= data[i];
    for (int b = 0; b < 8; ++b) r = r & 1 ? 0xEDB88320u ^ (r >> 1) : r >> 1;
  }
  return ~r;
}

// The location goes in through the same record that brings the settings back, so it's filled
// before the call. A failed read marks the test as failed but still returns the record.
WBA_BOOT_CFG_INFO Read(XmPhysicalPort* p, U32 bus = 0, U32 fn = 0) {
  WBA_BOOT_CFG_INFO c;
  c.BusNo = bus;
  c.FunctionNo = fn;
  EXPECT_EQ(p->GetBootCfgInfo(c), 0u);
  return c;
}

// Each case changes one field of a record just read as valid, so that field alone explains the
// refusal. An unchanged journal shows that nothing went to the board. Range errors give 71, while
// a record not marked valid gives 1.
TEST(PortBootCfg, BootAgentRangesAreCheckedBeforeTheLibrary) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmPhysicalPort> p = PortOf("vmnic2");
  ASSERT_FALSE(p.IsEmpty());
  const WBA_BOOT_CFG_INFO base = Read(p);
  ASSERT_EQ(base.Valid, 1u);
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(WBA_BOOT_CFG_INFO&);
    U32 status;
  };
  const std::vector<Case> cases = {
      {"banner 16", [](WBA_BOOT_CFG_INFO& c) { c.BannerTimeout = 16; }, 71},
      {"VLAN 1024", [](WBA_BOOT_CFG_INFO& c) { c.VLANID = 1024; }, 71},
      {"protocol 6", [](WBA_BOOT_CFG_INFO& c) { c.BootProtocol = 6; }, 71},
      {"strap 4", [](WBA_BOOT_CFG_INFO& c) { c.BootStrapType = 4; }, 71},
      {"hot key 2", [](WBA_BOOT_CFG_INFO& c) { c.HotKey = 2; }, 71},
      {"speed 14", [](WBA_BOOT_CFG_INFO& c) { c.LinkSpeed = 14; }, 71},
      {"not valid", [](WBA_BOOT_CFG_INFO& c) { c.Valid = 0; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WBA_BOOT_CFG_INFO w = base;
    c.change(w);
    // Taken right before the write, so the journal entries of finding and reading the port don't
    // count.
    const uint64_t mark = s.journal().mark();
    EXPECT_EQ(p->SetBootCfgInfo(w), c.status);
    EXPECT_TRUE(s.journal().since(mark).empty()) << s.journal().since(mark).text();
  }
  // The highest accepted values, one below the refused 16 and 1024, written together and read
  // back.
  WBA_BOOT_CFG_INFO w = base;
  w.BannerTimeout = 15;
  w.VLANID = 1023;
  EXPECT_EQ(p->SetBootCfgInfo(w), 0u);
  const WBA_BOOT_CFG_INFO r = Read(p);
  EXPECT_EQ(r.BannerTimeout, 15u);
  EXPECT_EQ(r.VLANID, 1023u);
}

TEST(PortBootCfg, BootAgentFailuresOfTheLibrary) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmPhysicalPort> p = PortOf("vmnic30");
  ASSERT_FALSE(p.IsEmpty());
  // A location on another bus is refused by the library: the word reached it.
  WBA_BOOT_CFG_INFO c;
  c.BusNo = 0x3c;
  EXPECT_EQ(p->GetBootCfgInfo(c), 32u);
  EXPECT_EQ(c.Valid, 0u);
  // Starts again from a good record: the failed read left Valid at 0, and a write of that would be
  // refused with 1 before the bus number mattered. Now the bus is the only fault, and the write
  // reports 74 where the read reported 32.
  c = Read(p);
  c.BusNo = 0x3c;
  EXPECT_EQ(p->SetBootCfgInfo(c), 74u);
  // A port that was never given handles or records; both calls answer 1.
  XmPhysicalPort none;
  EXPECT_EQ(none.GetBootCfgInfo(c), 1u);
  EXPECT_EQ(none.SetBootCfgInfo(c), 1u);
}

TEST(PortBootCfg, The867xxLocationWordSelectsTheStorageFunction) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmPhysicalPort> p = PortOf("vmnic30");
  ASSERT_FALSE(p.IsEmpty());
  // Kept for the last check: the write to function 2 must not show up in the record read with
  // location zero.
  const U32 own = Read(p).BootProtocol;
  // Function 3b:00.2, the word 0x00003B02.
  WBA_BOOT_CFG_INFO c = Read(p, 0x3b, 2);
  // Picks a protocol unlike the port's own, 1 if that is 4 and otherwise 4. With equal values a
  // write that landed in the wrong record would go unnoticed.
  c.BootProtocol = own == 4 ? 1 : 4;
  ASSERT_EQ(p->SetBootCfgInfo(c), 0u);
  EXPECT_EQ(Read(p, 0x3b, 2).BootProtocol, c.BootProtocol);
  EXPECT_EQ(Read(p).BootProtocol, own) << "the NIC function's own record is untouched";
}

// The UEFI mode bits of port 0's boot VLAN word: kept on the Morrin board only.
TEST(PortBootCfg, TheOemMarkerKeepsTheUefiModeOnMorrinBoardsOnly) {
  zvsim::Session s;
  HostGuard guard;
  // Byte 1124 of the image.
  const size_t kVlanWord = 1108 + 16;
  struct Board {
    const char* vmnic;
    const char* adapter;
    bool keeps;
  };
  for (const Board& b : {Board{"vmnic14", "BM1", true}, Board{"vmnic2", "BX2", false}}) {
    SCOPED_TRACE(b.adapter);
    VrnAutoRefCountObjPtr<XmPhysicalPort> p = PortOf(b.vmnic);
    ASSERT_FALSE(p.IsEmpty());
    WBA_BOOT_CFG_INFO c = Read(p);
    c.BootProtocol = 5;
    ASSERT_EQ(p->SetBootCfgInfo(c), 0u);
    // Shifts first and masks second, leaving bits 20 to 22. The image is read again after each
    // write, since the string returned by Nvm doesn't follow later changes.
    const U32 afterFcoe = BeWord(Nvm(s, b.adapter), kVlanWord) >> 20 & 7;
    c.BootProtocol = 4;
    ASSERT_EQ(p->SetBootCfgInfo(c), 0u);
    const U32 afterIscsi = BeWord(Nvm(s, b.adapter), kVlanWord) >> 20 & 7;
    if (b.keeps) {
      // The two values are compared with each other and not with a number, so the check holds
      // whatever mode the board started with.
      EXPECT_EQ(afterFcoe, afterIscsi);
    } else {
      // Here the bits follow the protocol: 5 leaves 1 and 4 leaves 2.
      EXPECT_EQ(afterFcoe, 1u);
      EXPECT_EQ(afterIscsi, 2u);
    }
  }
}

TEST(PortBootCfg, The864xxFcoeBlockIsStoredInNvramOrderWithItsCrc) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmPhysicalPort> p = PortOf("vmnic2");
  ASSERT_FALSE(p.IsEmpty());
  NVM_FCB_CFG_BLOCK b;
  ASSERT_EQ(p->GetFcoeCfg(b), 0u);
  b.ctrl_flags = 0x0000020C;
  b.link_up_delay = 44;
  b.target[2].boot_lun = 0x1234;
  // Copied before the write, so the expected bytes don't depend on what SetFcoeCfg leaves in b.
  const NVM_FCB_CFG_BLOCK host = b;
  const std::string before = Nvm(s, "BX2");
  EXPECT_EQ(p->SetFcoeCfg(b), 0u);
  // The stored block: every word big-endian, then the CRC of those 1020 bytes in host order.
  const U8* h = reinterpret_cast<const U8*>(&host);
  std::string want(1020, '\0');
  // Reverses the bytes inside each group of four: positions 4, 5, 6, 7 take bytes 7, 6, 5, 4. On a
  // little-endian host 0x0000020C lies in memory as 0C 02 00 00 and is stored as 00 00 02 0C.
  for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<char>(h[(i & ~3u) + 3 - (i & 3)]);
  const U32 crc = Crc32(reinterpret_cast<const U8*>(want.data()), want.size());
  want.append(reinterpret_cast<const char*>(&crc), 4);
  const std::string after = Nvm(s, "BX2");
  // Finds the block by its full 1024 bytes, which needs no knowledge of its offset and proves data
  // and CRC at once. The parts before and after it are then compared with the earlier image.
  const size_t at = after.find(want);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(after.substr(0, at), before.substr(0, at));
  EXPECT_EQ(after.substr(at + 1024), before.substr(at + 1024)) << "nothing else changed";
  NVM_FCB_CFG_BLOCK back;
  ASSERT_EQ(p->GetFcoeCfg(back), 0u);
  // Compares 1020 bytes because the last four are the CRC, which the write computes and the copy
  // in host lacks.
  EXPECT_EQ(memcmp(&back, &host, 1020), 0);
  nvm_fcoe_cfg other;
  EXPECT_EQ(p->GetFcoeCfg(other), 1u) << "not an 867xx port";
  EXPECT_EQ(p->SetFcoeCfg(other), 1u);
}

// The directory of BX2 made to give its first FCoE boot block 1016 bytes.
void ShortenFirstFcoeBlock(const zvsim::Session& s) {
  std::string nvm = Nvm(s, "BX2");
  // The offset is 20 + 180 + 8 = 208. The word there is itself an offset, the start of the
  // extended directory.
  const uint32_t ext = BeWord(nvm, 20 + 12 * 15 + 8);
  const uint32_t count = BeWord(nvm, ext);
  for (uint32_t k = 0; k < count; ++k) {
    // Entries are 12 bytes long and start 8 bytes into the directory; the attribute is an entry's
    // second word. For k = 2 that is ext + 36.
    const size_t at = ext + 8 + 12 * k + 4;
    const uint32_t attr = BeWord(nvm, at);
    // Only the masked bits decide, so the length, which lies outside the mask, has no say in which
    // entry is taken.
    if ((attr & 0xF0800003u) != 0x10000001u) continue;
    // Clears bits 2 to 22, the length, and puts 1016 there. As 1016 is a multiple of 4, the two
    // lowest bits keep their value.
    const uint32_t shorter = (attr & ~0x007FFFFCu) | 1016u;
    const char be[4] = {(char)(shorter >> 24), (char)(shorter >> 16), (char)(shorter >> 8), (char)shorter};
    nvm.replace(at, 4, be, 4);
    // Taken over the patched copy, not the old bytes, and stored right behind the 776 bytes it
    // covers. With the old CRC the directory would no longer match its own check word.
    const uint32_t crc = Crc32(reinterpret_cast<const U8*>(nvm.data()) + ext, 776);
    zvsim::HostPtr h = s.host();
    zvsim::BoardModel& b = h->board(*h->adapter("BX2"));
    ASSERT_EQ(b.nvmWrite(at, be, 4), 0);
    ASSERT_EQ(b.nvmWrite(ext + 776, &crc, 4), 0);
    return;
  }
  FAIL() << "no FCoE boot block in the directory";
}

TEST(PortBootCfg, AShort864xxFcoeBlockIsRefused) {
  zvsim::Session s;
  HostGuard guard;
  // Done before PortOf, so the port is found on a board that already has the short block.
  ShortenFirstFcoeBlock(s);
  VrnAutoRefCountObjPtr<XmPhysicalPort> p = PortOf("vmnic2");
  ASSERT_FALSE(p.IsEmpty());
  NVM_FCB_CFG_BLOCK b;
  // A fill pattern that would show even a partial copy made before the size was refused.
  memset(&b, 0x77, sizeof b);
  EXPECT_EQ(p->GetFcoeCfg(b), 1u);
  EXPECT_EQ(b.ctrl_flags, 0x77777777u) << "the caller's block is untouched";
}

TEST(PortBootCfg, The867xxFcoeRecordIsReadOnlyWhole) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmPhysicalPort> p = PortOf("vmnic30");
  ASSERT_FALSE(p.IsEmpty());
  std::unique_ptr<nvm_fcoe_cfg> c(new nvm_fcoe_cfg);
  ASSERT_EQ(p->GetFcoeCfg(*c), 0u);
  c->block[1].initiator.fip_vlan = 100;
  EXPECT_EQ(p->SetFcoeCfg(*c), 0u);
  std::unique_ptr<nvm_fcoe_cfg> back(new nvm_fcoe_cfg);
  ASSERT_EQ(p->GetFcoeCfg(*back), 0u);
  EXPECT_EQ(memcmp(back.get(), c.get(), sizeof *c), 0);
  // A directory that gives the image without its check word: a read of 8196 bytes.
  {
    zvmtest::Board867 k("K25");
    // Both directory copies get the same change, so the result doesn't depend on which one is
    // consulted.
    for (uint32_t dir : {0x2000u, 0x3000u}) {
      // Zeroed first, so if nothing is read the count stays 0 and the copy is skipped.
      uint32_t head[2] = {0, 0};
      k.board().nvmRead(dir, head, 8);
      // An implausible count means there is no directory here; it also bounds the buffer sized
      // from it below.
      if (head[1] == 0 || head[1] > 100) continue;
      // A header of 12 bytes and 20 for each entry, without the check word: 3 entries make 72
      // bytes.
      std::string d(12 + 20 * head[1], '\0');
      k.board().nvmRead(dir, &d[0], static_cast<uint32_t>(d.size()));
      for (uint32_t e = 0; e < head[1]; ++e) {
        uint32_t w[3];
        // Copied out and back with memcpy because the string's bytes needn't be aligned for words.
        memcpy(w, &d[12 + 20 * e], sizeof w);
        if (w[0] != 31) continue;
        w[2] = 8196;
        memcpy(&d[12 + 20 * e], w, sizeof w);
      }
      // Computed after the entries are changed and appended highest byte first, so directory and
      // check word go out in one write and match.
      const uint32_t crc = zvmtest::Board867::crc(d);
      const uint8_t be[4] = {(uint8_t)(crc >> 24), (uint8_t)(crc >> 16), (uint8_t)(crc >> 8), (uint8_t)crc};
      d.append(reinterpret_cast<const char*>(be), 4);
      k.board().nvmWrite(dir, d.data(), static_cast<uint32_t>(d.size()));
    }
  }
  memset(back.get(), 0x77, sizeof *back);
  EXPECT_EQ(p->GetFcoeCfg(*back), 1u);
  EXPECT_EQ(back->id, 0x77777777u) << "the caller's record is untouched";
  NVM_FCB_CFG_BLOCK older;
  EXPECT_EQ(p->GetFcoeCfg(older), 1u) << "an 867xx port";
}

TEST(PortBootCfg, IscsiLayoutsConvert) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmPhysicalPort> p = PortOf("vmnic2");
  ASSERT_FALSE(p.IsEmpty());
  std::unique_ptr<NVM_ISCSI_CFG_BLOCK_V2> v2(new NVM_ISCSI_CFG_BLOCK_V2);
  // Unset fields hold 0xEE here and 0x5A in the record read back later, so a byte that came
  // through the board can be told from one that was never written.
  memset(v2.get(), 0xEE, sizeof *v2);
  v2->general.version = 0x100;
  const char id[] = "0123456789abcdefghijklmnopqrstuvwxyzABCD";  // 40 characters
  // Cleared over its full size first, so the filler doesn't follow the text. The copy below
  // includes the terminator, 41 bytes in all.
  memset(v2->initiator.chap_id, 0, sizeof v2->initiator.chap_id);
  memcpy(v2->initiator.chap_id, id, sizeof id);
  v2->initiator.ip_addr[0] = 10;
  v2->target[1].boot_lun = 7;
  const NVM_ISCSI_CFG_BLOCK_V2 before = *v2;
  EXPECT_EQ(p->SetIscsiCfg(*v2), 0u);
  EXPECT_EQ(memcmp(v2.get(), &before, sizeof before), 0) << "a first-layout write leaves the caller's block";
  std::unique_ptr<NVM_ISCSI_CFG_BLOCK_V2> back(new NVM_ISCSI_CFG_BLOCK_V2);
  memset(back.get(), 0x5A, sizeof *back);
  ASSERT_EQ(p->GetIscsiCfg(*back), 0u);
  EXPECT_EQ(back->general.version, 0x100);
  // The first layout keeps 32 of the 40 characters, so the text comes back ending in "v".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->initiator.chap_id)), std::string(id, 32));
  // Far behind the text and no longer 0x5A, so the read clears the field's tail and doesn't just
  // end the string.
  EXPECT_EQ(back->initiator.chap_id[128], 0);
  EXPECT_EQ(back->initiator.ip_addr[0], 10);
  EXPECT_EQ(back->initiator.ip_addr[4], 0x5A) << "the rest of an address field keeps the caller's bytes";
  EXPECT_EQ(back->target[1].boot_lun, 7);
  EXPECT_EQ(back->initiator.reserved[0], 0x5A) << "and so do its reserved areas";
  // A version the write doesn't accept; the same record with 0x100 was read without error.
  back->general.version = 0x300;
  EXPECT_EQ(p->SetIscsiCfg(*back), 1u);
}

// The result is 1 for success and 0 for failure. NVM writes 29 and then 31, and stops if the first
// fails. Names are case-sensitive, so "keenan" writes nothing, and a value that isn't a number is
// written as 0. With flag 0x20 FECAnMode goes through option 34: from 0x31 the value 1 writes
// 0x21, and a failed read prevents the write.
TEST(PortBootCfg, NvmOptionsOfTheLinkSettingsByName) {
  typedef std::vector<std::pair<int, int> > W;
  struct Case {
    const char* name;
    const char* value;
    U32 flags;
    bool readFails, writeFails;
    int result;
    W writes;
    int option34;
  };
  const std::vector<Case> cases = {
      {"RoCE", "3", 0, false, false, 1, {{20, 3}}, 0x31},
      {"NVM", "10", 0, false, false, 1, {{29, 10}, {31, 10}}, 0x31},
      {"NVM", "10", 0, false, true, 0, {{29, 10}}, 0x31},
      {"FECForceMode", "2", 0, false, false, 1, {{145, 2}}, 0x31},
      {"FECAnMode", "4", 0, false, false, 1, {{212, 4}}, 0x31},
      {"FECAnMode", "0", 0x20, false, false, 1, {{34, 0x31}}, 0x31},
      {"FECAnMode", "1", 0x20, false, false, 1, {{34, 0x21}}, 0x31},
      {"FECAnMode", "1", 0x20, true, false, 0, {}, 0x31},
      {"KeenAn", "x", 0, false, false, 1, {{239, 0}}, 0x31},
      {"keenan", "1", 0, false, false, 0, {}, 0x31},
  };
  zvsim::Session s;
  ASSERT_EQ(ZVmapiInitialize(), 0u);
  U32 handle = 0;
  ASSERT_TRUE(zvfwreq::FindFunction("vmnic32", &handle));
  zvfwreq::CopyRecords(handle);
  OptionLibrary library;
  IFwUpgLx2* saved = gpIFwUpgLx2;
  gpIFwUpgLx2 = &library;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    // Starts each case with an empty list of writes and option 34 at 0x31.
    g_opt = Options();
    g_opt.readFails = c.readFails;
    g_opt.writeFails = c.writeFails;
    ZV_ADAPTER_INFO_EX info;
    // Zeroed so that flags is the only field that varies between cases.
    memset(&info, 0, sizeof info);
    info.flags = c.flags;
    EXPECT_EQ(SetNvmByOptionNumber(c.name, c.value, info), c.result);
    EXPECT_EQ(g_opt.writes, c.writes);
  }
  // Restored before the shutdown, since the double is a local object that ends with this test.
  gpIFwUpgLx2 = saved;
  ZVmapiUninitialize();
}

}  // namespace
