// Pieces of libzvsim shared between its source files.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/digest.h"
#include "zvsim/board.h"
#include "zvsim/host.h"

namespace zvsim {

struct HostRuntime;

// <dir>/lock: a page with the generation and state words and the IPC salt, mapped by every
// process (see core/runtime.h). Fields after `format` read 0 in a page of an older folder.
struct LockPage {
  char magic[8];
  uint64_t generation;
  uint32_t salt;
  uint32_t format;
  uint64_t state;        // moved by every write of a mutable store; odd while one is under way
  uint64_t journalBase;  // journal position at which the file `journal` starts
  uint32_t retired;      // the folder was removed or replaced: map its lock file again
  uint32_t pad;
  uint64_t saltDev, saltIno;  // the lock file the salt is of: a copy of the folder draws its own
};
static_assert(sizeof(LockPage) <= 4096, "the lock page is one page");

LockPage *lockPage(const std::string &dir);  // maps (creating the file when absent); null on failure
uint64_t readGeneration(const std::string &dir);

// Text stores: lines "key = value" (quoted as in descriptions); "-key" clears a list.
struct Store {
  Fields entries;
  std::vector<std::string> cleared;
  bool has(const std::string &k) const;
  std::vector<std::string> all(const std::string &k) const;
};
Store readStore(const std::string &path);
void writeStore(const std::string &path, const Store &s);  // temporary file + rename
// The register store (state/adapters/A/regs, lines "reg = ADDR=VALUE") as its value of each
// register: one entry per address, the last written, in the order of those last writes.
Store lastRegWrites(const Store &s);

// A file named by a description: only a regular file, of at most `max` bytes; false with the
// reason in *why otherwise.
constexpr uint64_t kMaxDescriptionBytes = 4u << 20;
constexpr size_t kMaxObjectName = 128;  // adapter, port, HBA ... names (file names in state/)
bool readRegular(const std::string &path, uint64_t max, std::string *out, std::string *why = nullptr);
// An image file, expanded when its name ends in .gz (at most `max` bytes expanded).
bool readImage(const std::string &path, std::string *out, uint64_t max = 64u << 20, std::string *why = nullptr);
// The pages of a transceiver module fixture by name (SFP: A0h then A2h, 512 bytes; QSFP:
// lower page and upper page 00h, 256 bytes); false for a name without a fixture.
bool moduleImage(const std::string &name, std::string *bytes);
// A physical-memory image of images/mem by name (the segment form of tools/fixgen).
bool memImage(const std::string &name, std::string *bytes);
// The host-folder format with a digest of the embedded recipe images: a built-in folder of
// another stamp is made again.
const std::string &formatStamp();
// The embedded description without a copy made, and its sums taken at build time.
std::string_view builtinTextView();
uint64_t builtinTextDigest();
uint32_t builtinTextCrc();
std::string builtinStamp(const std::string &conf);  // a line for the built-in host's state/format
// A companion image of an NVM recipe ("nvm", "shmem", ...): images/nvm/RECIPE.KIND.gz.
bool recipeImage(const std::string &recipe, const std::string &kind, std::string *bytes);
// A driver answer by kind ("dcbx", "lldp") and fixture name: images/KIND/NAME.bin.gz.
bool answerImage(const std::string &kind, const std::string &name, std::string *bytes);
// The DCBX forms: the 864xx drivers' record, the 867xx driver's buffer.
constexpr size_t kDcbxRecordSize = 1128, kDcbxBufferSize = 644;
// A recipe's image, expanded piece by piece as it is read (kept for the life of the process;
// reads from any thread). read() is false past its end or when a piece does not expand.
namespace images {
struct Recipe;
}
class LazyImage {
 public:
  explicit LazyImage(const images::Recipe &r);
  ~LazyImage();
  size_t size() const;
  bool read(size_t off, void *buf, size_t len) const;
  // Appends the bytes to *out (no room filled first).
  bool append(size_t off, size_t len, std::string *out) const;

 private:
  const images::Recipe &recipe_;
};
std::shared_ptr<const LazyImage> recipeImageLazy(const std::string &recipe, const std::string &kind);
// The expanded size of a recipe's image, without expanding it.
bool recipeImageSize(const std::string &recipe, const std::string &kind, uint32_t *size);
// Lower-case hex of `v` in at least `min` digits (at most 16), as "%0*llx" writes it, at `w`.
char *putHexDigits(char *w, uint64_t v, unsigned min);
// The largest file of a host folder that is read (an NVM of 64 MiB, a package kept).
constexpr uint64_t kHostFileMax = 64u << 20;
// A host's file: a regular file (no link) of at most kHostFileMax bytes, read whole without
// waiting on a FIFO.
bool readFileText(const std::string &path, std::string *out);
bool writeFileAtomic(const std::string &path, const std::string &data, mode_t mode = 0600);
int mkdirs(const std::string &dir, mode_t mode = 0700);
// Whether the folder may be (or become) a host folder: missing, holding a description or a
// host's lock page, or holding nothing but the names a host makes without data.
bool mayHoldHost(const std::string &dir);
// Whether `name` is one a host folder makes at its top (a writer's temporary of one included).
bool hostFolderName(const std::string &name);
// Throws LoadError for a folder that mayHoldHost() refuses.
void checkEmptyHostFolder(const std::string &dir);
// Removes the names a host makes in `dir`, then `dir` when nothing else is left in it.
void removeHostFiles(const std::string &dir);
void removeTree(const std::string &path);

// Builds the model of `spec` into `h` (throws LoadError); `dir` may be empty (validation).
// A `checked` spec (a compiled form's) passed the checks of its values already.
std::shared_ptr<Host> makeHost();
// Generation the model was loaded at; the salt when [host] leaves it to the lock page.
void setHostRuntime(Host &h, uint64_t generation, uint32_t salt);
void buildModel(HostSpec spec, const std::string &dir, Host &h, bool checked = false);

// A text a description was made from: a file's path, or "" for the embedded description.
struct SpecSource {
  std::string path;
  uint64_t size, digest;
};
// While one lives, the parser notes in `into` every text it reads (the file, its bases).
class SpecSources {
 public:
  explicit SpecSources(std::vector<SpecSource> *into);
  ~SpecSources();
  SpecSources(const SpecSources &) = delete;
  SpecSources &operator=(const SpecSources &) = delete;

 private:
  std::vector<SpecSource> *was_;
};
void noteSpecSource(const std::string &path, const std::string &text);
// The compiled form of host folder `dir` (state/host.bin): true with the sections in *out
// when it was made from `source` (a path, or "" for the embedded description) and every text
// it was made from is as it was then.
bool readCompiledSpec(const std::string &dir, const std::string &source, HostSpec *out);
void writeCompiledSpec(const std::string &dir, const HostSpec &spec, const std::vector<SpecSource> &sources);

std::string builtinLocation();
// The built-in host's folder: as generate(), the recipes' NVM kept in memory until written.
void generateBuiltin(const std::string &dir);
// currentHostDir() without the copy (valid until the environment changes, per thread).
const std::string &hostDirRef();
// Writes one journal line at once (tools, tests: readers in other processes see it).
void journalAppend(const std::string &dir, const std::string &ch, const std::string &op, const Fields &target,
                   const Fields &request, const Fields &answer, const std::string &fault = "");
// A request's record as Request keeps it: its shape, its numbers in the order of their fields,
// its texts (each a length and its bytes) likewise.
struct RecordParts {
  std::string_view shape;
  const uint64_t *nums;
  size_t count;
  std::string_view texts;
};
// journalRequest() records one: see core/journal_front.h.
// Notes the journal mode of a description loaded at `generation`.
void noteJournalMode(const std::string &dir, uint64_t generation, const std::string &mode);
// Whether some armed rule of the host might meet `op` on one of `targets` (its @FIELD aside):
// from memory while the state word has not moved. faultMayMatch() (runtime.h) answers the
// common case, nothing armed, before it calls this.
bool faultPlanMayMatch(HostRuntime *rt, const std::vector<std::string> &targets, std::string_view op);
// A journal value as it was before putEscaped() (driver_request.h).
std::string unescapeField(std::string_view v);
// A record's number (putVarint()) at `p`, before `end`; the position after it (`end` and 0
// when it runs past).
const char *getVarint(const char *p, const char *end, uint64_t *v);
// A record's text: its length, then its bytes (cut at `end`).
std::string_view getText(const char **p, const char *end);
// parseNumber() of a view.
bool parseNumberView(std::string_view s, uint64_t *out);
// A PCI address in its plain form, hex digits only: "dddd:bb:dd" (`fn` null) or "dddd:bb:dd.f".
// False for any other text (the callers' general parse then decides).
bool parsePlainPci(std::string_view s, unsigned *domain, unsigned *bus, unsigned *dev, unsigned *fn);
// Writes this process's pending lines of host `dir` now.
void journalFlush(const std::string &dir);
// Appends the pending journals of processes that are gone and removes them.
void journalRecover(const std::string &dir);
// Sections as written (with `base` and `remove`), for state/overrides.conf.
std::vector<Section> parseRawSections(const std::string &text, const std::string &file);
// Live changes: a function/port key goes to its store, anything else to overrides.conf; the
// root is rendered again and the generation bumped. Throws LoadError on a bad object or key.
void setLive(const std::string &dir, const std::string &object, const Fields &kv);
// Adds ("add", keys) or removes a section through overrides.conf.
void hotplug(const std::string &dir, const std::string &kind, const std::string &name, bool add, const Fields &kv);
std::string sectionWhere(const Section &s);  // "FILE:LINE: [hdr]" or "builder: [hdr]"
[[noreturn]] void failAt(const Section &s, const std::string &msg);

uint32_t defaultNvmSize(Family f);
// The registered board of the adapter's kind, else the generic one.
std::unique_ptr<BoardModel> makeBoard(const Host &h, const Adapter &a);
uint64_t barBase(const Function &f);  // BAR0; BAR2 at +16 MiB, BAR4 at +24 MiB
unsigned functionIrq(const Host &h, const Function &f);
std::array<uint8_t, 256> buildConfigSpace(const Host &h, const Function &f);

// Chip-family boards (boards/*.cpp).
std::unique_ptr<BoardModel> makeBoard86531(const Host &h, const Adapter &a);
std::unique_ptr<BoardModel> makeBoard867xx(const Host &h, const Adapter &a);

}  // namespace zvsim
