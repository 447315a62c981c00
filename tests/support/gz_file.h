// The bytes of a gzip file (a fixture fixgen made); empty when it cannot be read.
#pragma once

#include <zlib.h>

#include <string>

namespace zvtest {

inline std::string readGz(const std::string &path) {
  std::string out;
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  gzclose(f);
  return out;
}

}  // namespace zvtest
