// The OEM inventory report: the whole document of an SFP and a QSFP port against checked-in
// files, the host-only document, the member writers' escaping and the front's file handling.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "adapter_helpers.h"
#include "test_root.h"
#include "zv_boards.h"
#include "zv_lifecycle.h"
#include "zv_report.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

using zvmtest::byService;

// The fixtures are read from their own folder and not through the session root, since they do not
// belong to the simulated host.
std::string Expected(const std::string &name) { return zvtest::readFile(std::string(ZV_REPORT_FIXTURES) + "/" + name); }

// What a writer puts in a memory stream.
template <typename F>
std::string Written(F write) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  write(f);
  // The stream sets buf and len when it is closed, so they are read only afterwards. The buffer is
  // malloc'd by the stream and has to be freed here.
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

// The session is a member, so the simulated host exists before SetUp initializes the library and
// outlives TearDown.
class Report : public ::testing::Test {
 protected:
  zvsim::Session s;  // the built-in host
  void SetUp() override { ASSERT_EQ(ZVmapiInitializeEx(1), 0u); }
  // Uninitializes until the count is zero, which also suits tests that have already uninitialized
  // the library themselves.
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
  // The record's index serves as the handle. The name has to be on the adapter list, as the result
  // is not checked for null.
  U32 handle(const char *n) { return byService(n)->index; }
  // Each call writes to the same path, so the text returned belongs to the latest call. The status
  // is optional.
  std::string report(const char *n, ZV_STATUS *st = nullptr) {
    ZV_STATUS r = ZVmapiGetOEMRequestedInfo(handle(n), "/tmp/oem-report.json");
    if (st) *st = r;
    return zvtest::readFile(s.root("/tmp/oem-report.json"));
  }
};

TEST_F(Report, PortDocumentsByteForByte) {
  // Starts at a value that is not success, so a status that was never stored cannot pass for 0.
  ZV_STATUS st = 9;
  EXPECT_EQ(report("vmnic30", &st), Expected("vmnic30.json")) << "an SFP28 module with diagnostics";
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(report("vmnic36", &st), Expected("vmnic36.json")) << "a QSFP28 module";
  EXPECT_EQ(st, 0u);
  struct stat info;
  ASSERT_EQ(stat(s.root("/tmp/oem-report.json").c_str(), &info), 0);
  // Only the owner may read or write the report.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Report, EmptyCageAndModuleWithoutDiagnostics) {
  // A cage whose module cannot be read (an empty cage reads as zero pages).
  s.fault("vmnic31 cb25:0 rv=2 always");
  std::string doc = report("vmnic31");
  // The fault applies to every matching read, so it has to be lifted before a module can be seen
  // in the cage.
  s.clearFaults();
  EXPECT_NE(doc.find("\"transceivertype\": 0,"), std::string::npos) << "no module in the cage";
  EXPECT_NE(doc.find("\"vendor\": \"\",\n"), std::string::npos);
  // No comma follows the value, because this is the last member of its object.
  EXPECT_NE(doc.find("\"rxpowerwarninglow\": \"\"\n"), std::string::npos) << "the 25 members, empty";
  s.set("K25.1", "module", "sfp-10g-sr");
  s.set("K25.1", "cage", "inserted=1 txdisable=0 txreset=0 rxlos=0");
  doc = report("vmnic31");
  EXPECT_NE(doc.find("\"transceivertype\": 263,"), std::string::npos) << doc;
  EXPECT_NE(doc.find("\"temperature\": \"\",\n"), std::string::npos) << "a module without diagnostics";
}

TEST_F(Report, HostOnlyAndCutDocuments) {
  const std::string host = Written([](FILE *f) { EXPECT_EQ(create_json_response(f, 1, "vmnic2"), 0u); });
  const std::string nqn = "nqn.2014-08.org.nvmexpress:uuid:5a5a0000-0000-0000-0000-000000000001";
  EXPECT_EQ(host, "{\n   \"jsonrpc\": \"1.0\",\n   \"result\": {\n        \"host\": {\n"
                  "            \"name\": \"sim-esx-01\",\n            \"os\": \"VMkernel\",\n"
                  "            \"osversion\": \"VMware ESXi 6.7.0\",\n            \"nqn\": \"" +
                      nqn + "\"\n        }\n    }\n}\n")
      << "not of the 867xx family: no port, and no comma after nqn";
  // A zero second argument is refused before anything is written, and so is a null stream.
  EXPECT_EQ(Written([](FILE *f) { EXPECT_EQ(create_json_response(f, 0, "vmnic30"), 5u); }), "");
  EXPECT_EQ(create_json_response(nullptr, 1, "vmnic30"), 5u);
  // The host text was captured while the library was up. Without its state the port part fails
  // with 39, after the host members have already been written.
  ZVmapiUninitialize();
  const std::string cut = Written([](FILE *f) { EXPECT_EQ(create_json_response(f, 1, "vmnic30"), 39u); });
  // The expected text is the host-only document up to the brace that closes "host", plus a
  // newline, so the braces stay open.
  EXPECT_EQ(cut, host.substr(0, host.find("\n        }")) + "\n") << "cut after the host members";
}

TEST_F(Report, HostNqnFile) {
  const std::string file = s.root("/etc/nvme/hostnqn");
  // Room for 256 characters and the terminator; the 300-character case is cut to that length.
  char nqn[257];
  // One trailing newline is removed, but a line consisting of nothing else is kept: "nqn.x\n\n"
  // becomes "nqn.x\n", while "\n" stays as it is.
  const struct {
    std::string text, read;
  } cases[] = {{"\n", "\n"}, {"nqn.x\n", "nqn.x"}, {"nqn.x\n\n", "nqn.x\n"}, {std::string(300, 'q'), std::string(256, 'q')}};
  for (const auto &c : cases) {
    std::ofstream(file, std::ios::trunc) << c.text;
    ASSERT_EQ(get_host_nqn(nqn), 0u);
    EXPECT_EQ(std::string(nqn), c.read);
  }
  unlink(file.c_str());
  EXPECT_EQ(get_host_nqn(nqn), 106u);
  // The file is missing here too, so 5 instead of 106 shows that the argument is checked before
  // the file is opened.
  EXPECT_EQ(get_host_nqn(nullptr), 5u);
}

TEST(ReportWriters, MembersSpeedsAndMedia) {
  EXPECT_EQ(Written([](FILE *f) { add_sfp_info(f, "vendor", "A\"B\\C\x01\xE9", 1); }),
            std::string(20, ' ') + "\"vendor\": \"A\\\"B\\\\C\\u0001\\u00E9\",\n")
      << "JSON-escaped";
  EXPECT_EQ(Written([](FILE *f) { add_sfp_lane_diag_info(f, "k", "v", 0); }), std::string(24, ' ') + "\"k\": \"v\"\n");
  // 4000000000 is above the largest signed 32-bit value, so it must be printed as unsigned.
  EXPECT_EQ(Written([](FILE *f) { add_adapter_port_info_bin(f, "status", 4000000000u); }),
            std::string(16, ' ') + "\"status\": 4000000000,\n");
  const std::string longValue(600, 'x');
  EXPECT_EQ(Written([&](FILE *f) { add_host_info(f, "name", longValue.c_str()); }),
            std::string(12, ' ') + "\"name\": \"" + longValue + "\",\n")
      << "a long line is written whole";

  U32 speeds = 0, current = 9;
  // 0x4B has four bits set, 0x40, 0x08, 0x02 and 0x01, and yields four report bits. The preset 9
  // in current must be overwritten even when no bit fits.
  EXPECT_EQ(port_speed_info(0x4B, 6, &speeds, &current), 0u);
  EXPECT_EQ(speeds, 0x80000000u | 0x40000000u | 0x10000000u | 0x08000000u);
  EXPECT_EQ(current, 0u) << "20 Gb/s has no report bit";
  port_speed_info(0x84, 9, &speeds, &current);
  // Neither bit of 0x84 has a report bit, and the result replaces the previous speeds instead of
  // being added to them.
  EXPECT_EQ(speeds, 0u);
  EXPECT_EQ(current, 0x04000000u);
  EXPECT_EQ(port_speed_info(1, 1, nullptr, &current), 5u);

  char media[16];
  // Codes 5 and 9 share a text, and codes outside the known ones, negative included, give
  // "Unknown".
  const struct {
    int code;
    const char *text;
  } codes[] = {{0, "Auto"}, {4, "Fiber"}, {5, "DAC"}, {9, "DAC"}, {10, "KR"}, {11, "Unknown"}, {-1, "Unknown"}};
  for (const auto &c : codes) {
    EXPECT_EQ(get_media_type(c.code, media), 0);
    EXPECT_STREQ(media, c.text) << c.code;
  }
  EXPECT_EQ(get_media_type(1, nullptr), 5);
}

TEST_F(Report, FrontFileAndStatuses) {
  EXPECT_EQ(ZVmapiGetOEMRequestedInfo(handle("vmnic30"), nullptr), 5u);
  EXPECT_EQ(ZVmapiGetOEMRequestedInfo(999, "/tmp/r.json"), 4u);
  // A link planted at the path is replaced by a new file; its target stays as it was.
  const std::string target = s.root("/tmp/precious");
  std::ofstream(target) << "keep";
  ASSERT_EQ(symlink(target.c_str(), s.root("/tmp/r.json").c_str()), 0);
  EXPECT_EQ(ZVmapiGetOEMRequestedInfo(handle("vmnic30"), "/tmp/r.json"), 0u);
  EXPECT_EQ(zvtest::readFile(target), "keep");
  struct stat info;
  // lstat looks at the path itself; stat would follow a link and report its target as a regular
  // file.
  ASSERT_EQ(lstat(s.root("/tmp/r.json").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // A missing folder is not created; the call fails with 106.
  EXPECT_EQ(ZVmapiGetOEMRequestedInfo(handle("vmnic30"), "/tmp/no-such-dir/r.json"), 106u);
  ZVmapiUninitialize();
  // A null path is refused before the library state is checked, so 5 comes ahead of 39.
  EXPECT_EQ(ZVmapiGetOEMRequestedInfo(1, nullptr), 5u) << "before the library state";
  EXPECT_EQ(ZVmapiGetOEMRequestedInfo(1, "/tmp/r.json"), 39u);
}

TEST(ReportFront, NoFunctionOfThe867xxFamily) {
  // The host carries this one adapter only, so there is no 867xx function whose port could be
  // reported.
  zvsim::HostSpec h;
  h.adapter("L").board(zv::board::k7419_1G2P).pci("0000:03:00").ports(2).nvm("blank:256K").reg(0x808, 0x74190000);
  h.port("L", 0).link(zvsim::Link::up(1000));
  h.function("0000:03:00.0").adapter("L").nic("vmnic0").driver("vrn2", "2.2.5").mac("027A11030000");
  zvsim::Session s(h);
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  EXPECT_EQ(ZVmapiGetOEMRequestedInfo(byService("vmnic0")->index, "/tmp/r.json"), 5u) << "not an empty success";
  EXPECT_EQ(zvtest::readFile(s.root("/tmp/r.json")), "");
  // This test does not use the fixture, so it has to undo its own initialization.
  ZVmapiUninitialize();
}

}  // namespace
