// The upgrade command's fixtures (tests/fixtures/fwupg, gzip files made by fixgen): their
// bytes, and copies placed in a simulated root (owner-only regular files, as a user's
// image files are).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gz_file.h"

namespace zvtest {

inline std::string fwFixture(const std::string &name) {
  return readGz(std::string(ZV_FWUPG_FIXTURES) + "/" + name + ".gz");
}

// Writes bytes to root + hostPath (mode 0600) and gives hostPath back.
inline std::string placeFile(const std::string &root, const std::string &hostPath, const std::string &bytes) {
  const std::string real = root + hostPath;
  std::filesystem::create_directories(std::filesystem::path(real).parent_path());
  std::filesystem::remove(real);
  std::ofstream(real, std::ios::binary) << bytes;
  chmod(real.c_str(), 0600);
  return hostPath;
}

// The fixture as /tmp/NAME (or hostPath) in the root.
inline std::string placeFwFixture(const std::string &root, const std::string &name, std::string hostPath = "") {
  if (hostPath.empty()) hostPath = "/tmp/" + name;
  return placeFile(root, hostPath, fwFixture(name));
}

}  // namespace zvtest
