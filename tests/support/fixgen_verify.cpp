/*
 * Runs fixgen's verify as one python3 command over all the files given and turns its exit status
 * and output into the answer.
 */
#include "fixgen_verify.h"

#include <stdio.h>
#include <sys/wait.h>

namespace zvtest {

std::string fixgenVerify(const std::string &kind, const std::string &file) {
  return fixgenVerify(kind, std::vector<std::string>{file});
}

std::string fixgenVerify(const std::string &kind, const std::vector<std::string> &files) {
  std::string cmd = "python3 '" ZV_SOURCE_DIR "/tools/fixgen/fixgen.py' verify '" + kind + "'";
  for (const std::string &f : files) cmd += " '" + f + "'";
  cmd += " 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return "cannot run fixgen";
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (WIFEXITED(st) && WEXITSTATUS(st) == 0) return "";
  // A failure that printed nothing still needs some text, because callers take the empty string
  // for a sound image.
  return out.empty() ? "fixgen failed" : out;
}

}  // namespace zvtest
