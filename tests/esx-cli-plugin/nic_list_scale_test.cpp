// -t nic list on the benchmark's scaled hosts (tools/bench/run --describe): what a command
// asks of the host grows with its functions, not with their square. The requests are counted
// here; the instructions are the benchmark's own check (callgrind).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_root.h"
#include "zvsim/journal.h"

namespace {

using namespace zvtest;

struct Start {
  size_t requests = 0;     // the simulated requests of one start, files aside
  size_t tableReads = 0;   // opens of the kernel's IPv6 address and route tables
  std::string out;
};

// Makes the host of `functions` listed functions, with its file opens journalled, and runs
// the list once on it after a first start.
Start ListOn(int functions) {
  const std::string dir = hostDir() + "/scale-" + std::to_string(functions);
  const std::string conf = dir + ".conf";
  const std::string describe = std::string(ZV_PYTHON) + " " + ZV_BENCH + " --build " + ZV_BUILD_DIR +
                               " --describe " + std::to_string(functions) + " > " + conf;
  if (system(describe.c_str()) != 0) return {};
  std::string text;
  {
    std::ifstream in(conf);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t host = text.find("[host]\n");
  if (host == std::string::npos) return {};
  text.insert(host + 7, "journal = files\n");
  std::ofstream(conf, std::ios::trunc) << text;
  if (system((std::string(ZVSIM_GEN_PATH) + " " + conf + " " + dir + " > /dev/null").c_str()) != 0) return {};
  const std::vector<std::string> env = {"ZV_SIMHOST=" + dir};
  runFendrocli({"-t", "nic", "list"}, "", env);  // the first start makes the host's compiled form
  const zvsim::Journal j(dir);
  const uint64_t m = j.mark();
  Start s;
  s.out = runFendrocli({"-t", "nic", "list"}, "", env).out;
  j.since(m).eachLine({}, [&](std::string_view line) {
    if (line.find("\tch=file\t") == std::string_view::npos) {
      ++s.requests;
    } else if (line.find("path=/proc/net/if_inet6\t") != std::string_view::npos ||
               line.find("path=/proc/net/ipv6_route\t") != std::string_view::npos) {
      ++s.tableReads;
    }
  });
  return s;
}

size_t Names(const std::string& out) {
  size_t n = 0;
  for (size_t at = out.find("<field name=\"Name\">"); at != std::string::npos; at = out.find("<field name=\"Name\">", at + 1))
    ++n;
  return n;
}

TEST(NicListScale, RequestsGrowWithTheFunctionsAndTheAddressTablesAreReadOncePerCommand) {
  const Start small = ListOn(256), large = ListOn(1024);
  ASSERT_EQ(Names(small.out), 256u);
  ASSERT_EQ(Names(large.out), 1024u);
  ASSERT_GT(small.requests, 0u);
  const double perSmall = small.requests / 256.0, perLarge = large.requests / 1024.0;
  EXPECT_LE(perLarge, 1.15 * perSmall) << small.requests << " requests at 256, " << large.requests << " at 1024";
  EXPECT_EQ(small.tableReads, 2u) << "each table once";
  EXPECT_EQ(large.tableReads, 2u) << "each table once";
}

}  // namespace
