// Journal files, as zvsim-ctl and the tests read a host's journal back: every line, lines
// through a filter, one at a time, and from a mark. The first byte picks the form (bit 0: the
// file is gzip-compressed, as a rotated one is) and the mark (the other bits, in 8-byte steps).
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "fuzz_driver.h"
#include "zvsim/journal.h"

namespace {

std::string g_dir;

void writeJournal(const uint8_t *data, size_t size, bool compressed) {
  const std::string path = g_dir + "/journal";
  if (!compressed) {
    const std::string bytes = zvfuzz::text(data, size);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(bytes.data(), 1, size, f) != size) abort();
    fclose(f);
    return;
  }
  gzFile gz = gzopen(path.c_str(), "wb");
  if (!gz) abort();
  if (size && gzwrite(gz, data, (unsigned)size) != (int)size) abort();
  gzclose(gz);
}

int OneInput(const uint8_t *data, size_t size) {
  const uint8_t sel = zvfuzz::take(data, size);
  writeJournal(data, size, sel & 1);
  const zvsim::Journal j(g_dir);
  size_t lines = 0, chars = 0;
  j.eachLine({}, [&](std::string_view line) {
    ++lines;
    chars += line.size();
  });
  for (const zvsim::JournalEntry &e : j.entries()) chars += e.matches("op=ethtool:GSTATS") ? 1 : 0;
  chars += j.where("ch=dev", "ret=0").size() + j.values("op").size() + j.text().size();
  try {
    chars += j.since((uint64_t)(sel >> 1) * 8).size();
  } catch (const std::invalid_argument &) {
    // a position inside a batch is no mark
  }
  return chars == (size_t)-1 ? lines : 0;
}

}  // namespace

int main(int argc, char **argv) {
  // A folder of its own, not a host: the journal is all it holds.
  std::string tmpl = (std::filesystem::temp_directory_path() / "zvfuzz-journal.XXXXXX").string();
  if (!mkdtemp(&tmpl[0])) return 1;
  g_dir = tmpl;
  const int rc = zvfuzz::drive(argc, argv, OneInput);
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
  return rc;
}
