// The port information reads the link live: one interactive run sees a link that zvsim-ctl
// brought up between two of its commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "zvsim/session.h"

namespace {

// The value of the first line "name: value" after `from` in a text rendering.
std::string FieldAfter(const std::string& out, size_t from, const std::string& name) {
  const size_t at = out.find("\n" + name + ": ", from);
  if (at == std::string::npos) return "<none>";
  const size_t start = at + name.size() + 3;
  return out.substr(start, out.find('\n', start) - start);
}

TEST(LiveLinkTranscript, PortInformationFollowsTheLinkWithinOneRun) {
  zvsim::Session s;  // the built-in host: BX2 port 1 (vmnic3) is down
  const std::string cmd = "-t port -s info getcli Port_0_4_0_1";
  int toolStatus = -1;
  const zvtest::RunResult r =
      zvtest::runAtPrompt({{cmd, nullptr}, {cmd, [&] { toolStatus = zvtest::runZvsimCtl({"set", "BX2.1", "link=up 10000 full"}); }}});
  ASSERT_EQ(toolStatus, 0);
  const size_t first = r.out.find("Port Number: 1");
  ASSERT_NE(first, std::string::npos) << r.out;
  const size_t second = r.out.find("Port Number: 1", first + 1);
  ASSERT_NE(second, std::string::npos) << r.out;
  EXPECT_EQ(FieldAfter(r.out, first, "Link State"), "Link Down");
  EXPECT_EQ(FieldAfter(r.out, first, "Link Speed in Mbps"), "Unknown");
  EXPECT_EQ(FieldAfter(r.out, second, "Link State"), "Link Up");
  EXPECT_EQ(FieldAfter(r.out, second, "Link Speed in Mbps"), "10000");
}

}  // namespace
