// Port information of a Kite port: the shutdown mode comes from the stored NVM_CFG1, the link
// settings from the runtime copy the firmware loaded at its last start, so a stored change of
// KeenAN shows only after the board restarts.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "board867xx.h"
#include "run_program.h"
#include "transcript.h"
#include "zvsim/session.h"

namespace {

// "Link Settings" and "Port Shutdown Mode" of the port, from a run of its own (a run
// identifies its functions once, at its start).
std::vector<std::string> Settings() {
  const std::string out = zvtest::Out({"-t", "port", "-s", "info", "getcli", "Port_0_59_0_0"});
  std::vector<std::string> v;
  for (const char* name : {"\nLink Settings: ", "\nPort Shutdown Mode: "}) {
    const size_t f = out.find(name);
    const size_t b = f + strlen(name);
    v.push_back(f == std::string::npos ? out : out.substr(b, out.find('\n', b) - b));
  }
  return v;
}

TEST(Port867Transcript, StoredLinkSettingsShowAfterTheBoardRestarts) {
  zvsim::Session s;  // the built-in host: K25 port 0 (vmnic30) with KeenAN
  using V = std::vector<std::string>;
  EXPECT_EQ(Settings(), (V{"KeenAN", "Disabled"}));
  const uint32_t port0 = 560;  // port 0's block of NVM_CFG1
  {
    zvmtest::Board867 b("K25");
    b.setStoredCfg1(port0 + 24, 1u << 23, 0);       // link_settings: KeenAN off
    b.setStoredCfg1(port0 + 16, 1u << 2, 1u << 2);  // features: port shutdown on
  }
  EXPECT_EQ(Settings(), (V{"KeenAN", "Enabled"})) << "the firmware still runs the old copy";
  ASSERT_EQ(zvtest::runZvsimCtl({"reboot", "K25"}), 0);
  EXPECT_EQ(Settings(), (V{"Advanced Link Settings", "Enabled"}));
}

}  // namespace
