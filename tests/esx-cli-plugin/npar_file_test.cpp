// The partition staging file: seeded from a record in key byte order, and laid back over a
// record by the lookup rules, including files written by hand.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "AdapterNParCfgCmdsProcessor.h"
#include "test_root.h"

namespace {

using N = AdapterNParCfgCmdsProcessor;
// The path as the program names it. The calls under test get this one, while the tests look at the
// same file through Real().
const char kFile[] = "/tmp/NParCfg_Adapter_9_9_9";

std::string Real() { return zvtest::rootPath(kFile); }

// Writes a staged file by hand, replacing an older one. The mode is set with chmod because the
// umask would trim the one fopen gives. A failed ASSERT leaves only this helper, not the test that
// called it.
void Put(const std::string& content, mode_t mode = 0600) {
  FILE* f = fopen(Real().c_str(), "w");
  ASSERT_NE(f, nullptr);
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
  chmod(Real().c_str(), mode);
}

// The two fields these tests vary: type 5 goes with the ZV_NIC_PART_CFG calls and type 6 with the
// 867xx ones.
PHYSICAL_ADAPTER_R_INFO Adapter(U32 nicType, U32 ports) {
  PHYSICAL_ADAPTER_R_INFO a;
  a.nic_type = nicType;
  a.max_phy_ports = ports;
  return a;
}

// Empties /tmp under the test root before each test, so that no staged file is left over from
// another one; the "no file" case below depends on this.
class NParFile : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(zvtest::rootPath("/tmp"));
    std::filesystem::create_directories(zvtest::rootPath("/tmp"));
  }
};

TEST_F(NParFile, Seeds864xxKeysInByteOrder) {
  ZV_NIC_PART_CFG c;
  memset(&c, 0, sizeof c);
  c.flags = 1;
  c.port_cfg[0].flow_control = 3;
  c.port_cfg[1].flow_control = 2;
  for (int f = 0; f < 8; ++f) c.func_cfg[f].flags = 3, c.func_cfg[f].min_bw = 25, c.func_cfg[f].max_bw = 100;
  // Only the top bit is set, so the value is written as the signed number -2147483648.
  c.func_cfg[7].pf_allocation = 0x80000000u;
  ASSERT_EQ(N::CreateNParCfgFile(kFile, Adapter(5, 2), c), 0u);
  // Byte order puts NIC before Part, Func before Port, and Flags, Max_BW, Min_BW, Pf_Allocation
  // within a function.
  std::string want = "NIC_Part_Cfg_Flags=1\n";
  for (int f = 0; f < 8; ++f) {
    const std::string k = "Part_Func_" + std::to_string(f) + "_Cfg_";
    want += k + "Flags=3\n" + k + "Max_BW=100\n" + k + "Min_BW=25\n" + k + "Pf_Allocation=" +
            (f == 7 ? "-2147483648" : "0") + "\n";
  }
  want += "Part_Port_0_Cfg_Flow_Control=3\nPart_Port_1_Cfg_Flow_Control=2\n";
  EXPECT_EQ(zvtest::readFile(Real()), want);
  struct stat st;
  ASSERT_EQ(stat(Real().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Starts from zeros, so whatever is nonzero afterwards came out of the file.
  ZV_NIC_PART_CFG back;
  memset(&back, 0, sizeof back);
  ASSERT_EQ(N::ReadNParCfgFile(kFile, Adapter(5, 2), back), 0u);
  EXPECT_EQ(back.flags, 0u) << "the mode word is never read";
  EXPECT_EQ(back.func_cfg[7].pf_allocation, 0x80000000u) << "a negative number reads back to the same bits";
  EXPECT_EQ(back.port_cfg[1].flow_control, 2);
  EXPECT_EQ(back.func_cfg[3].max_bw, 100);
}

TEST_F(NParFile, Seeds867xxFilesByPortCount) {
  ZV_867XX_NIC_PART_CFG c;
  memset(&c, 0, sizeof c);
  c.flags = 1;
  // Lines are 1 for the mode, 4 for each function and 1 for each port: 1 + 64 + 4 = 69, 1 + 64 + 2
  // = 67, and with one port, where only 8 functions are written, 1 + 32 + 1 = 34.
  struct {
    U32 ports;
    size_t lines;
  } cases[] = {{4, 69}, {2, 67}, {1, 34}};
  for (const auto& k : cases) {
    // Each port count must seed a new file, not meet the one from the round before.
    std::filesystem::remove(Real());
    ASSERT_EQ(N::CreateNParCfgFile867xx(kFile, Adapter(6, k.ports), c), 0u);
    const std::string text = zvtest::readFile(Real());
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), k.lines) << k.ports;
    EXPECT_EQ(text.find("Part_Func_3_") == std::string::npos, k.ports == 1) << k.ports;
    // Function numbers stand in byte order: 0, 10 .. 15, 1, 2 ..
    EXPECT_LT(text.find("Part_Func_14_Cfg_Pf_Allocation"), text.find("Part_Func_2_Cfg_Flags")) << k.ports;
  }
}

TEST_F(NParFile, LookupRulesOfHandWrittenFiles) {
  Put("# Part_Func_0_Cfg_Flags=99 a comment\n"
      "\n"
      "   part_func_0_cfg_flags = 0x13   # small letters, first: wins, read as 0\n"
      "Part_Func_0_Cfg_Flags=7\n"
      "Part_Func_1_Cfg_Flags=263\n"
      "Part_Func_1_Cfg_Min_BW=100\n"
      "Part_Func_1_Cfg_Max_BW=101\n"
      "Part_Func_2_Cfg_Max_BW=356\n"
      "Part_Func_2_Cfg_Min_BW=0\n"
      "Part_Func_3_Cfg_Pf_Allocation=-1\n"
      "Part_Func_4_Cfg_Flags= 12 trailing words\n"
      "Part_Port_0_Cfg_Flow_Control=7\n");
  ZV_NIC_PART_CFG c;
  memset(&c, 0, sizeof c);
  // Values that differ from those in the file, so that a field left alone can be told from one
  // that was read.
  for (auto& f : c.func_cfg) f.min_bw = 50, f.max_bw = 50, f.flags = 1;
  ASSERT_EQ(N::ReadNParCfgFile(kFile, Adapter(5, 2), c), 0u);
  // The 0 also shows that the first line won over the later "=7", and that the commented line with
  // 99 was skipped.
  EXPECT_EQ(c.func_cfg[0].flags, 0) << "strtoul reads \"0x13\" as 0";
  // 263 is 256 + 7, so 7 remains.
  EXPECT_EQ(c.func_cfg[1].flags, 7) << "the low eight bits";
  EXPECT_EQ(c.func_cfg[1].min_bw, 100);
  EXPECT_EQ(c.func_cfg[1].max_bw, 50) << "101 leaves the field";
  // The range is checked on the whole number: 356 is 256 + 100, and its low eight bits alone would
  // have passed as 100.
  EXPECT_EQ(c.func_cfg[2].max_bw, 50) << "356 leaves the field";
  EXPECT_EQ(c.func_cfg[2].min_bw, 0);
  EXPECT_EQ(c.func_cfg[3].pf_allocation, 0xFFFFFFFFu);
  EXPECT_EQ(c.func_cfg[4].flags, 12);
  EXPECT_EQ(c.port_cfg[0].flow_control, 7);
  EXPECT_EQ(c.func_cfg[5].flags, 1) << "a missing key keeps the device's value";
}

TEST_F(NParFile, AFileTheChecksRefuseIsNotReadAsEmpty) {
  ZV_867XX_NIC_PART_CFG c;
  memset(&c, 0, sizeof c);
  EXPECT_EQ(N::ReadNParCfgFile867xx(kFile, Adapter(6, 2), c), 0u) << "no file: no keys";
  Put("Part_Func_0_Cfg_Flags=3\n", 0666);
  EXPECT_EQ(N::ReadNParCfgFile867xx(kFile, Adapter(6, 2), c), 19u);
  // The 3 in the refused file did not reach the record.
  EXPECT_EQ(c.func_cfg[0].flags, 0);
  ZV_NIC_PART_CFG d;
  memset(&d, 0, sizeof d);
  EXPECT_EQ(N::ReadNParCfgFile(kFile, Adapter(5, 2), d), 19u);
  // The file with mode 0666 is still there, and seeding refuses it with the same status as
  // reading.
  EXPECT_EQ(N::CreateNParCfgFile(kFile, Adapter(5, 2), d), 19u) << "nor written over";
}

}  // namespace
