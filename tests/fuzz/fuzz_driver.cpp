/*
 * Runs a fuzz target's one-input function, either under libFuzzer or over files read from disk,
 * and manages the simulated host those runs work on. One process-wide session is made on demand by
 * host() and deleted by end(), so a target calls host() before drive() and end() after it; run()
 * does the three in that order. The file helpers and KeptNvm resolve paths and adapters against
 * the current host, and so work only between those two calls.
 */
#include "fuzz_driver.h"

#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

#ifdef ZV_FUZZ
extern "C" int LLVMFuzzerRunDriver(int *argc, char ***argv, int (*one)(const uint8_t *, size_t));
#endif

namespace zvfuzz {

namespace {

zvsim::Session *g_host = nullptr;

// Collects regular files, descending into folders; a path that is neither a file nor a folder adds
// nothing.
void add(const std::filesystem::path &p, std::vector<std::filesystem::path> &out) {
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) {
    for (const auto &e : std::filesystem::recursive_directory_iterator(p, ec))
      if (e.is_regular_file()) out.push_back(e.path());
  } else if (std::filesystem::is_regular_file(p, ec)) {
    out.push_back(p);
  }
}

// A file's bytes; a gzip file's (the committed corpora) uncompressed.
std::string Read(const std::filesystem::path &f) {
  // gzopen also reads a file without a gzip header, passing its bytes through unchanged, so plain
  // and compressed inputs share this path.
  const gzFile in = gzopen(f.c_str(), "rb");
  if (!in) abort();
  std::string out;
  char buf[65536];
  int n;
  while ((n = gzread(in, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  // A damaged gzip stream stops the replay instead of passing a shortened input off as the real
  // one.
  if (n < 0) abort();
  gzclose(in);
  return out;
}

// Words that begin with '-' are skipped as options. What the target returns is ignored: a failing
// input shows itself by ending the process.
int replay(int argc, char **argv, OneInput one) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') add(argv[i], files);
  // Folder iteration has no defined order; sorting makes each replay run the inputs in the same
  // sequence.
  std::sort(files.begin(), files.end());
  for (const auto &f : files) {
    const std::string bytes = Read(f);
    // A copy of exactly the input's length, so that a read past its end shows.
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    one(data.get(), bytes.size());
  }
  printf("%zu inputs\n", files.size());
  return files.empty() ? 1 : 0;
}

// hostPath is appended as it stands and so must begin with a slash: "/tmp/fuzz.img" becomes
// root/tmp/fuzz.img in the host's folder.
std::string Real(const std::string &hostPath) { return zvsim::currentHostDir() + "/root" + hostPath; }

zvsim::BoardModel &Board(const zvsim::HostPtr &h, const std::string &adapter) {
  return h->board(*h->adapter(adapter));
}

std::string NvmOf(const std::string &adapter) {
  const zvsim::HostPtr h = zvsim::currentHost();
  zvsim::BoardModel &b = Board(h, adapter);
  std::string bytes(b.nvmSize(), '\0');
  b.nvmRead(0, &bytes[0], (uint32_t)bytes.size());
  return bytes;
}

}  // namespace

int drive(int argc, char **argv, OneInput one) {
#ifdef ZV_FUZZ
  return LLVMFuzzerRunDriver(&argc, &argv, one);
#else
  return replay(argc, argv, one);
#endif
}

int run(int argc, char **argv, OneInput one) {
  host(false);
  return end(drive(argc, argv, one));
}

// The argument counts only on the call that makes the host; later calls return the existing one
// whatever they pass.
zvsim::Session &host(bool adapters) {
  if (!g_host) g_host = new zvsim::Session(adapters ? zvsim::HostSpec::builtin() : zvsim::HostSpec());
  return *g_host;
}

int end(int rc) {
  delete g_host;
  g_host = nullptr;
  return rc;
}

void place(const std::string &hostPath, const uint8_t *data, size_t size) {
  const std::string real = Real(hostPath);
  std::error_code ec;
  // Removing first gives a new file, so a link or a read-only file left at this path is replaced
  // and not written through.
  std::filesystem::remove(real, ec);
  std::filesystem::create_directories(std::filesystem::path(real).parent_path(), ec);
  FILE *f = fopen(real.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
}

void place(const std::string &hostPath, const std::string &bytes) {
  place(hostPath, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

void unplace(const std::string &hostPath) {
  std::error_code ec;
  std::filesystem::remove(Real(hostPath), ec);
}

KeptNvm::KeptNvm(const std::string &adapter) : adapter_(adapter), bytes_(NvmOf(adapter)) {}

void KeptNvm::restore() const {
  // An input that left the NVM alone costs a read and a compare, with no write.
  if (NvmOf(adapter_) == bytes_) return;
  Board(zvsim::currentHost(), adapter_).nvmWrite(0, bytes_.data(), (uint32_t)bytes_.size());
}

}  // namespace zvfuzz
