// Files the program reads from outside, planted as someone might leave them (a link, a FIFO,
// another user's file, a group-writable file, a huge sparse file, a folder): every command
// ends, names the refused file on standard error and otherwise answers as it does without it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_root.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

using namespace zvtest;
namespace fs = std::filesystem;

enum Plant { kLink, kFifo, kOtherUser, kGroupWritable, kHuge, kFolder };
const char* const kPlantNames[] = {"a link", "a FIFO", "another user's file", "a group-writable file",
                                   "a huge sparse file", "a folder"};

// A name the user gives, or a file in a folder others can write: no plant is read there.
const std::vector<Plant> kEveryPlant = {kLink, kFifo, kOtherUser, kGroupWritable, kHuge, kFolder};
// A name the system fixes in its own folder: its links are its own, and only root writes there.
const std::vector<Plant> kSystemPlants = {kFifo, kHuge, kFolder};

struct Row {
  std::string hostPath;
  std::string command;
  std::vector<Plant> plants;
  std::vector<std::string> env = {};
  std::string content = "";  // what a planted regular file holds (empty: the file's own text)
};

// A PCI-ID database that names the adapter otherwise: read, it would show.
const std::string kOtherDatabase =
    "7a11  OTHER VENDOR\n\t8070  OTHER DEVICE\n\t\t7a11 1010  OTHER PRODUCT NAME\n";

void PlantAt(const std::string& real, Plant p, const std::string& content) {
  fs::remove_all(real);
  fs::create_directories(fs::path(real).parent_path());
  auto write = [&](mode_t mode) {
    std::ofstream(real, std::ios::binary) << content;
    ASSERT_EQ(chmod(real.c_str(), mode), 0);
  };
  switch (p) {
    case kLink:
      std::ofstream(real + ".target", std::ios::binary) << content;
      ASSERT_EQ(symlink((real + ".target").c_str(), real.c_str()), 0);
      break;
    case kFifo:
      ASSERT_EQ(mkfifo(real.c_str(), 0600), 0);
      break;
    case kOtherUser:
      write(0644);
      ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
      break;
    case kGroupWritable:
      write(0664);
      break;
    case kHuge:
      write(0644);
      ASSERT_EQ(truncate(real.c_str(), 5LL << 30), 0);
      break;
    case kFolder:
      ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
      break;
  }
}

void RunRows(const zvsim::Session& s, const std::vector<Row>& rows) {
  bool needsRoot = false;
  for (const Row& row : rows) {
    const std::string real = s.root(row.hostPath);
    const std::string own = readFile(real);
    const std::string content = row.content.empty() ? own : row.content;
    std::error_code ec;
    fs::remove_all(real, ec);
    fs::create_directories(fs::path(real).parent_path());
    const std::vector<std::string> args = Split(row.command);
    const RunResult without = runFendrocliWithin(60, args, "", row.env);
    ASSERT_EQ(without.termSignal, 0) << row.hostPath;
    for (Plant p : row.plants) {
      SCOPED_TRACE(row.hostPath + ", " + kPlantNames[p] + ": " + row.command);
      if (p == kOtherUser && geteuid() != 0) {
        needsRoot = true;  // giving a file away needs root: said at the end, after the other rows
        continue;
      }
      PlantAt(real, p, content);
      const RunResult r = runFendrocliWithin(20, args, "", row.env);
      EXPECT_EQ(r.termSignal, 0) << "the command did not end";
      EXPECT_EQ(r.exitCode, without.exitCode);
      EXPECT_EQ(r.out, without.out);
      EXPECT_NE(r.err.find(row.hostPath + " is not used: "), std::string::npos) << r.err;
      fs::remove_all(real, ec);
      fs::remove(real + ".target", ec);
    }
    if (!own.empty()) std::ofstream(real, std::ios::binary) << own;
  }
  if (needsRoot) GTEST_SKIP() << "the rows of another user's file need root to give a file away";
}

// Names from the user: the working directory's PCI-ID database and the home folder's
// parameter file, in /tmp as root's working directory may well be.
TEST(OutsideFiles, PlantsAtNamesFromTheUserAreRefused) {
  zvsim::Session s;
  RunRows(s, {
                 {"/tmp/wd/zvrn_pci.ids", "-t adapter -s info getcli Adapter_0_59_0", kEveryPlant, {"PWD=/tmp/wd"},
                  kOtherDatabase},
                 {"/tmp/wd/zvrn_pci.ids", "-t adapter listcli", {kFifo}, {"PWD=/tmp/wd"}, kOtherDatabase},
                 {"/tmp/home/.xmapi.conf", "-t adapter listcli", kEveryPlant, {"HOME=/tmp/home"},
                  "DebugLevel=0\nsomething=else\n"},
             });
}

// A prompt line reads the host afresh as a new run does: it names a refused file again.
TEST(OutsideFiles, EveryPromptLineNamesARefusedFileAsANewRunDoes) {
  zvsim::Session s;
  PlantAt(s.root("/tmp/wd/zvrn_pci.ids"), kGroupWritable, kOtherDatabase);
  const std::vector<std::string> env = {"PWD=/tmp/wd"};
  const std::string info = "-t adapter -s info getcli Adapter_0_59_0";
  const RunResult run = runFendrocli(Split(info), "", env);
  ASSERT_NE(run.err.find("/tmp/wd/zvrn_pci.ids is not used: "), std::string::npos) << run.err;
  const RunResult prompt = runAtPrompt({{info, nullptr}, {info, nullptr}}, env);
  EXPECT_EQ(prompt.err, run.err + run.err);
}

// The PCI-ID databases, the host's version and parameter files and its PCI listing.
TEST(OutsideFiles, PlantsAtTheSystemsPciAndParameterFilesAreRefused) {
  zvsim::Session s;
  const std::string info = "-t adapter -s info getcli Adapter_0_59_0";
  RunRows(s, {
                 {"/usr/share/zvrn_pci.ids", info, kSystemPlants},
                 {"/usr/share/hwdata/pci.ids", info, kSystemPlants},
                 {"/etc/xmapi.conf", "-t adapter listcli", kSystemPlants, {}, "DebugLevel=0\n"},
                 {"/etc/vmware/ft-vmk-version", "-t adapter listcli", kSystemPlants},
                 {"/proc/bus/pci/devices", "-t adapter listcli", kSystemPlants},
             });
}

// The network stack's tables and the DHCP clients' lease files, and the FC driver's table.
TEST(OutsideFiles, PlantsAtTheNetworkAndStorageTablesAreRefused) {
  zvsim::Session s;
  const std::string lease =
      "lease {\n  interface \"vmnic2\";\n  fixed-address 10.0.0.2;\n  expire 4 2099/01/01 00:00:00;\n}\n";
  RunRows(s, {
                 {"/proc/net/if_inet6", "-t nic listcli", kSystemPlants},
                 {"/proc/net/ipv6_route", "-t nic listcli", kSystemPlants},
                 {"/var/lib/dhcp/dhclient-vmnic2.leases", "-t nic listcli", kSystemPlants, {}, lease},
                 {"/var/lib/dhcpcd/dhcpcd-vmnic30.info", "-t nic listcli", kSystemPlants, {},
                  "INTERFACE='vmnic30'\n"},
                 {"/proc/scsi/vrn2fc/3", "-t fcoe listcli", {kFifo, kFolder}},
             });
}

}  // namespace
