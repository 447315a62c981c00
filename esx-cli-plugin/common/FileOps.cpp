/*
 * Keeps key=value settings in staging files under /tmp between commands, and checks and parses the
 * words of a command line. GetStagingFilePath makes the path from a checked identifier, and
 * StagingFileLock then serializes commands on that file and remembers its content. Updates rewrite
 * the whole file through OrbnReplaceFile, and the lock's destructor puts the old state back unless
 * the command's changes are to be kept. Refusals go to standard error through ReportRefusal, for a
 * file once per path until the next lock is made.
 */
#include "FileOps.h"

#include <ctype.h>
#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "OrbnDebug.h"
#include "OrbnHostFile.h"
#include "XmUtility.h"
#include "zvos.h"

namespace {

const U32 kFileFailed = 19;
const U32 kInvalidParam = 6;

// Staging files live in world-writable /tmp and are later applied as root: use one
// only when it is a plain file of ours, with one name, that nobody else can have written.
bool IsTrustedFile(const struct stat& st) { return OrbnIsOwnedFile(st); }

// The key of a line as the lookup takes it: from its first non-blank character up to the
// first white space or "="; empty for a blank or comment line and a line without "=".
std::string LineKey(const std::string& line) {
  size_t b = 0;
  while (b < line.size() && isspace(static_cast<unsigned char>(line[b]))) ++b;
  if (b == line.size() || line[b] == '#' || line.find('=', b) == std::string::npos) return std::string();
  // The key stops at white space even when the "=" comes later, so both "mode = 1" and "mode x=1"
  // have the key "mode".
  size_t e = b;
  while (e < line.size() && line[e] != '=' && !isspace(static_cast<unsigned char>(line[e]))) ++e;
  return line.substr(b, e - b);
}

// The new content: the first line whose key the lookup would take for key (any letter case)
// replaced, its later duplicates dropped, every other line kept in order; the line appended
// when the key was absent.
std::string MergeKeyValue(const std::string& old, const std::string& key, const std::string& line) {
  std::string out;
  bool replaced = false;
  size_t pos = 0;
  while (pos < old.size()) {
    size_t end = old.find('\n', pos);
    std::string cur = old.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = (end == std::string::npos) ? old.size() : end + 1;
    // Blank and comment lines have an empty key, and the caller refuses an empty key, so such
    // lines can never match and are kept. With key "a" and line "a=9", the lines "A=1", "b=2",
    // "a=3" become "a=9", "b=2".
    if (strcasecmp(LineKey(cur).c_str(), key.c_str()) == 0) {
      if (!replaced) out += line;
      replaced = true;
      continue;
    }
    out += cur;
    // Every kept line gets its newline, including a last one that had none; otherwise an appended
    // key would be joined to that line.
    out += '\n';
  }
  if (!replaced) out += line;
  return out;
}

const char kNotPrivate[] = "not a private regular file of this user";

// The files whose refusal this command has reported: each reason is given once.
std::set<std::string>& Reported() {
  static std::set<std::string> reported;
  return reported;
}

void ReportFile(const std::string& path, const char* reason) {
  // The set is keyed by path alone: after one report, a different reason for the same path also
  // stays silent until the set is cleared.
  if (Reported().insert(path).second) ReportRefusal(path.c_str(), "%s", reason);
}

// Reports why an open of an existing staging path failed.
void ReportOpenFailure(const std::string& path, int err) {
  // These three errors mean that the path names the wrong kind of file: a symbolic link under
  // O_NOFOLLOW, a directory opened for writing, or something like a socket. The system's own text
  // would not say so plainly.
  ReportFile(path, err == ELOOP || err == EISDIR || err == ENXIO ? kNotPrivate : strerror(err));
}

// The content of a private regular file of ours; false when there is none to read.
bool ReadPrivate(const std::string& path, std::string& content) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. The checks below use the
  // descriptor, so they concern the very file that is read, even if the path is given to another
  // one meanwhile.
  int fd = zvos_open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  const bool ok = zvos_fstat(fd, &st) == 0 && IsTrustedFile(st) && (uint64_t)st.st_size <= ORBN_INPUT_TEXT_MAX &&
                  OrbnReadAll(fd, content);
  zvos_close(fd);
  return ok;
}

// Accepts the word in any letter case followed by exactly the given count of "_number" parts, each
// of 1 to 10 digits. With "Adapter" and 3, "Adapter_1_0_2" passes, while "Adapter_1_0" and
// "Adapter_1_0_2/x" do not. As the result becomes part of a file path, no other character such as
// a slash may get through.
bool MatchesIdentifier(const std::string& id, const char* word, int numbers) {
  size_t n = strlen(word);
  if (id.size() < n || strncasecmp(id.c_str(), word, n) != 0) return false;
  size_t pos = n;
  for (int i = 0; i < numbers; ++i) {
    if (pos >= id.size() || id[pos] != '_') return false;
    ++pos;
    size_t digits = 0;
    while (pos < id.size() && id[pos] >= '0' && id[pos] <= '9') {
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 10) return false;
  }
  return pos == id.size();
}

}  // namespace

bool FileOps::IsFilePresent(OrbnStringT<char> file) {
  struct stat st;
  // The link itself is examined, not its target, so a symbolic link to a regular file counts as
  // not present and is reported.
  if (zvos_lstat(file.c_str(), &st) != 0) {
    OrbnDebug::Print(1, "FileOps::IsFilePresent: %s not found\n", file.c_str());
    return false;
  }
  bool regular = S_ISREG(st.st_mode);
  OrbnDebug::Print(1, "FileOps::IsFilePresent: %s %s\n", file.c_str(),
                   regular ? "is present" : "is not a regular file");
  if (!regular) ReportFile(file.c_str(), kNotPrivate);
  return regular;
}

U32 FileOps::DeleteFile(OrbnStringT<char> file) {
  if (zvos_unlink(file.c_str()) != 0) {
    // Saved at once, because the calls that follow may change errno. A file that does not exist is
    // a failure here too.
    int err = errno;
    OrbnDebug::Print(4, "FileOps::DeleteFile: cannot remove %s: %d (%s)\n", file.c_str(), err,
                     strerror(err));
    return kFileFailed;
  }
  OrbnDebug::Print(1, "FileOps::DeleteFile: removed %s\n", file.c_str());
  return 0;
}

U32 FileOps::UpdateKeyValueInFile(OrbnStringT<char> file, OrbnStringT<char> key, OrbnStringT<char> value) {
  const std::string path = file.c_str();
  const std::string k = key.c_str();
  const std::string v = value.c_str();
  // A line break in either text would add a line to the file, and an "=" in the key would move the
  // point where the key ends. An "=" in the value is allowed.
  if (k.empty() || k.find_first_of("=\r\n") != std::string::npos ||
      v.find_first_of("\r\n") != std::string::npos) {
    OrbnDebug::Print(4, "FileOps::UpdateKeyValueInFile: refused key or value for %s\n",
                     path.c_str());
    return kFileFailed;
  }
  const std::string line = k + "=" + v + "\n";

  std::string old;
  int in = zvos_open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (in >= 0) {
    struct stat st;
    if (zvos_fstat(in, &st) != 0 || !IsTrustedFile(st)) {
      OrbnDebug::Print(4, "FileOps::UpdateKeyValueInFile: %s is not a private regular file\n",
                       path.c_str());
      ReportFile(path, kNotPrivate);
      zvos_close(in);
      return kFileFailed;
    }
    // No staging file is this large: nor is one read to be rewritten.
    bool ok = (uint64_t)st.st_size <= ORBN_INPUT_TEXT_MAX && OrbnReadAll(in, old);
    // A file over the size limit is refused without a read, so errno says nothing about it and
    // EFBIG is reported instead.
    int err = ok || (uint64_t)st.st_size <= ORBN_INPUT_TEXT_MAX ? errno : EFBIG;
    zvos_close(in);
    if (!ok) {
      OrbnDebug::Print(4, "FileOps::UpdateKeyValueInFile: cannot read %s\n", path.c_str());
      ReportFile(path, strerror(err));
      return kFileFailed;
    }
  } else if (errno != ENOENT) {
    int err = errno;
    OrbnDebug::Print(4, "FileOps::UpdateKeyValueInFile: cannot open %s: %d (%s)\n", path.c_str(),
                     err, strerror(err));
    ReportOpenFailure(path, err);
    return kFileFailed;
  } else {
    // Only a missing file leads here; old stays empty and the merge yields the new line alone. Any
    // other open error has already ended the update, so a file that could not be read is not
    // replaced by one holding a single key.
    OrbnDebug::Print(1, "FileOps::UpdateKeyValueInFile: creating %s\n", path.c_str());
  }

  const std::string content = MergeKeyValue(old, k, line);
  // The merged text is handed over whole, with mode 0600 so that only the owner can read or write
  // the file.
  int rc = OrbnReplaceFile(path.c_str(), content.data(), content.size(), 0600);
  if (rc == ORBN_REPLACE_NO_TEMP) {
    int err = errno;
    OrbnDebug::Print(4, "FileOps::UpdateKeyValueInFile: cannot create a temporary file for %s: %d (%s)\n",
                     path.c_str(), err, strerror(err));
    ReportFile(path, strerror(err));
    return kFileFailed;
  }
  if (rc != ORBN_REPLACE_OK) {
    int err = errno;
    OrbnDebug::Print(4, "FileOps::UpdateKeyValueInFile: cannot replace %s: %d (%s)\n", path.c_str(),
                     err, strerror(err));
    ReportFile(path, strerror(err));
    return kFileFailed;
  }
  OrbnDebug::Print(1, "FileOps::UpdateKeyValueInFile: %s updated key %s\n", path.c_str(), k.c_str());
  return 0;
}

namespace {

// The answer for a staging file the reader refused (errno says why): 0 when there is none,
// else -2 with the reason named once.
int UnreadStagingFile(const char* file) {
  // Taken before lstat, which would overwrite the reader's reason.
  const int err = errno;
  struct stat st;
  if (zvos_lstat(file, &st) != 0) {
    if (errno == ENOENT) return 0;
    ReportOpenFailure(file, errno);
    return -2;
  }
  // If the file passes the ownership check, the reader's own error is the reason; if not, its kind
  // or owner is.
  ReportFile(file, IsTrustedFile(st) ? strerror(err) : kNotPrivate);
  return -2;
}

}  // namespace

int FileOps::ReadStagedValue(const OrbnStringT<char>& file, const char* key, char* buf, size_t size) {
  const int rc = XmUtility::read_key_value(file.c_str(), key, buf, size, '=');
  // Only -2 calls for a closer look at the file; every other result of the reader goes to the
  // caller unchanged.
  if (rc != -2) return rc;
  return UnreadStagingFile(file.c_str());
}

int FileOps::ReadStagedPairs(const OrbnStringT<char>& file, std::vector<std::pair<std::string, std::string> >& pairs,
                             std::vector<std::string>& rests) {
  const int rc = XmUtility::read_key_values(file.c_str(), '=', pairs, &rests);
  // The reader's 0 becomes 1 because 0 is the answer for a file that does not exist. Callers can
  // thus tell a file that was read from an absent one.
  if (rc == 0) return 1;
  if (rc != -2) return rc;
  return UnreadStagingFile(file.c_str());
}

namespace {

// The pid in a temporary's name of exactly the form a replace of `base` makes
// ("<base>_tmp<pid>_<n>_<hex>"), or 0.
pid_t TemporaryOwner(const char* name, const std::string& base) {
  if (strncmp(name, base.c_str(), base.size()) != 0 || strncmp(name + base.size(), "_tmp", 4) != 0) return 0;
  const char* p = name + base.size() + 4;
  auto digits = [&p](const char* set) {
    const size_t n = strspn(p, set);
    p += n;
    return n;
  };
  const char* pidText = p;
  // A leading zero is refused, which also rules out pid 0, and at most 9 digits keep the number
  // within a 32-bit pid. For base "QinQ_Adapter_1_0_2", the name
  // "QinQ_Adapter_1_0_2_tmp4321_7_1a2b" gives 4321. Each test moves p forward, so their order
  // matters.
  if (*p == '0' || digits("0123456789") == 0 || p - pidText > 9 || *p++ != '_') return 0;
  if (digits("0123456789") == 0 || *p++ != '_' || digits("0123456789abcdef") == 0 || *p) return 0;
  return static_cast<pid_t>(atol(pidText));
}

// Temporaries a killed command left beside `file` (one may hold a secret) go: the effective
// user's own regular files of that name whose process is gone, as the update's private
// folders go.
void RemoveTemporariesOfGoneCommands(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return;
  const std::string dir = slash == 0 ? "/" : file.substr(0, slash), base = file.substr(slash + 1);
  struct dirent** list = nullptr;
  // A failed scan gives -1 and leaves list null, so the loop is skipped and the final free does
  // nothing.
  const int n = zvos_scandir(dir.c_str(), &list, nullptr, nullptr);
  for (int i = 0; i < n; ++i) {
    const pid_t pid = TemporaryOwner(list[i]->d_name, base);
    // The path must be copied out before the entry is freed, as d_name lies inside it.
    const std::string path = file.substr(0, slash + 1) + list[i]->d_name;
    free(list[i]);
    struct stat st;
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone proves that
    // it is gone; a refusal such as EPERM means a live process of another user, so its file stays.
    if (pid == 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (zvos_lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == zvos_geteuid()) {
      OrbnDebug::Print(1, "FileOps: %s left by a command that ended, removed\n", path.c_str());
      zvos_unlink(path.c_str());
    }
  }
  free(list);
}

}  // namespace

// Waits until this command alone holds the staging file, then records the state that Restore may
// need. On an early return mFd is not set, and the destructor does nothing while mFd is negative.
StagingFileLock::StagingFileLock(const OrbnStringT<char>& file) : mFile(file.c_str()), mLock(mFile + ".lock") {
  // A new command: its refusals are reported afresh.
  Reported().clear();
  // Whoever holds the lock file's lock and finds it still at its path holds the staging
  // file; the holder removes it before letting go, so a waiter that wakes on a removed one
  // takes the next.
  for (;;) {
    int fd = zvos_open(mLock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
      ReportOpenFailure(mLock, errno);
      return;
    }
    struct stat held, named;
    if (zvos_fstat(fd, &held) != 0 || !IsTrustedFile(held)) {
      ReportFile(mLock, kNotPrivate);
      zvos_close(fd);
      return;
    }
    int rc;
    // A signal may interrupt the wait for another command, so the call is repeated on EINTR.
    while ((rc = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      ReportFile(mLock, strerror(errno));
      zvos_close(fd);
      return;
    }
    // Device and inode together identify a file. Suppose one command holds the lock and a second
    // waits: the first removes the name and closes, and the second wakes with a lock on a nameless
    // file while a third may have created a new one. The second finds the mismatch here and starts
    // again.
    if (zvos_lstat(mLock.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      mFd = fd;
      break;
    }
    zvos_close(fd);
  }
  RemoveTemporariesOfGoneCommands(mFile);
  struct stat st;
  // Any lstat failure other than ENOENT leaves this false, so a file that merely could not be
  // examined is not later taken for one this command created.
  mWasAbsent = zvos_lstat(mFile.c_str(), &st) != 0 && errno == ENOENT;
  mHasContent = ReadPrivate(mFile, mContent);
}

U32 StagingFileLock::Take(const OrbnStringT<char>& file, std::unique_ptr<StagingFileLock>& lock) {
  // The new lock is built before reset releases the old one, so lock must not already hold the
  // same file. flock treats a second open of one file as a rival even within one process, and the
  // constructor would wait for itself.
  lock.reset(new StagingFileLock(file));
  return lock->Status();
}

StagingFileLock::~StagingFileLock() {
  if (mFd < 0) return;
  // The old content returns while the lock is still held, so the next command starts from the
  // restored file and its own changes are not overwritten.
  if (!mKeep) Restore();
  zvos_unlink(mLock.c_str());
  zvos_close(mFd);
}

void StagingFileLock::Restore() {
  struct stat st;
  std::string now;
  // A file that was absent is removed again, and one that was read is rewritten if its content
  // differs or it can no longer be read, for example after a deletion. One that existed but could
  // not be read at the start is left alone, since there is nothing to put back.
  if (mWasAbsent) {
    if (zvos_lstat(mFile.c_str(), &st) != 0 || !IsTrustedFile(st)) return;
    OrbnDebug::Print(1, "FileOps: %s seeded by a command that failed, removed\n", mFile.c_str());
    zvos_unlink(mFile.c_str());
  } else if (mHasContent && (!ReadPrivate(mFile, now) || now != mContent)) {
    OrbnDebug::Print(1, "FileOps: %s changed by a command that failed, restored\n", mFile.c_str());
    if (OrbnReplaceFile(mFile.c_str(), mContent.data(), mContent.size(), 0600) != ORBN_REPLACE_OK)
      ReportFile(mFile, strerror(errno));
  }
}

U32 FileOps::GetStagingFilePath(eStagingFile kind, const OrbnStringT<char>& id, OrbnStringT<char>& path) {
  struct Entry {
    const char* prefix;
    const char* word;
    int numbers;
  };
  static const Entry kFiles[] = {
      {"/tmp/NParCfg_", "Adapter", 3},     {"/tmp/DefaultCfg_", "Adapter", 3},
      {"/tmp/SriovCfg_", "Adapter", 3},    {"/tmp/QinQ_", "Adapter", 3},
      {"/tmp/FCoEBootCfg_", "Port", 4},    {"/tmp/ISCSIBootCfg_", "Port", 4},
  };
  // The cast turns a negative kind into a large number, so one comparison covers both ends. The
  // kind indexes kFiles directly, so the rows must stay in the order of the eStagingFile values.
  if (static_cast<unsigned>(kind) >= sizeof kFiles / sizeof kFiles[0]) return kInvalidParam;
  const Entry& e = kFiles[kind];
  if (!MatchesIdentifier(id, e.word, e.numbers)) {
    OrbnDebug::Print(4, "FileOps::GetStagingFilePath: refused identifier %s\n", id.c_str());
    return kInvalidParam;
  }
  // The path is written only after the checks, so a refusal leaves the caller's text alone. The
  // prefix "/tmp/QinQ_" with "Adapter_1_0_2" gives "/tmp/QinQ_Adapter_1_0_2".
  path = OrbnStringT<char>(e.prefix);
  path += OrbnStringT<char>(id);
  return 0;
}

bool CmdLineParser::GetCommandValueFromArgs(OrbnStringArray args, OrbnStringT<char> option,
                                            OrbnStringT<char> altOption, OrbnStringT<char>& value) {
  for (size_t i = 0; i < args.size(); ++i) {
    // An empty form is skipped, as it would otherwise match an empty argument.
    bool match = (!option.empty() && args[i].CompareNoCase(option.c_str()) == 0) ||
                 (!altOption.empty() && args[i].CompareNoCase(altOption.c_str()) == 0);
    if (!match) continue;
    // An option in last place has no value; the result is then the same false as for an absent
    // option, and value is untouched.
    if (i + 1 >= args.size()) return false;
    value = args[i + 1];
    return true;
  }
  return false;
}

namespace {
bool IsOption(const OrbnStringT<char>& word, const CmdOption* options, size_t count) {
  for (size_t k = 0; k < count; ++k)
    if ((options[k].longForm && word.CompareNoCase(options[k].longForm) == 0) ||
        (options[k].shortForm && word.CompareNoCase(options[k].shortForm) == 0))
      return true;
  return false;
}
}  // namespace

U32 CheckCmdWords(const CmdWords& words, const OrbnStringArray& args) {
  if (!args.empty() && IsInvokingHelp(args[0])) return 0;
  auto optionAt = [&](const OrbnStringT<char>& w) -> int {
    for (size_t k = 0; k < words.optionCount; ++k)
      if (IsOption(w, words.options + k, 1)) return static_cast<int>(k);
    return -1;
  };
  // Leading words count as plain arguments until the allowed number is reached or an option
  // appears; fewer than allowed is accepted. With one argument and the option "-x", the words "A1
  // -x 5" pass, while in "A1 B2" the second is refused.
  size_t i = 0;
  while (i < args.size() && i < words.arguments && optionAt(args[i]) < 0) ++i;
  // Indexed by option and not by spelling, so the long and the short form of one option together
  // count as given twice.
  std::vector<bool> seen(words.optionCount, false);
  for (; i < args.size(); ++i) {
    const OrbnStringT<char>& w = args[i];
    const int k = optionAt(w);
    if (k < 0) {
      if (w.c_str()[0] == '-')
        ReportRefusal(w.c_str(), words.optionCount == 0 ? "not an option: this command takes none"
                                                        : "not an option of this command");
      else if (words.arguments == 0)
        ReportRefusal(w.c_str(), "not taken by this command: it takes no arguments");
      else
        ReportRefusal(w.c_str(), "not taken by this command: it takes %u argument%s%s", words.arguments,
                      words.arguments == 1 ? "" : "s", words.optionCount == 0 ? "" : ", then its options");
      return 6;
    }
    if (seen[k]) {
      ReportRefusal(w.c_str(), "the option is given twice");
      return 6;
    }
    seen[k] = true;
    // An empty value is accepted only for an option marked as text.
    if (i + 1 >= args.size() || (args[i + 1].empty() && !words.options[k].text)) {
      ReportRefusal(w.c_str(), "the option has no value");
      return 6;
    }
    ++i;  // its value, whatever it looks like
  }
  return 0;
}

size_t CmdLineParser::CountOptionWords(const OrbnStringArray& args, size_t first, const CmdOption* options,
                                       size_t count) {
  size_t n = 0;
  // The word after an option is skipped as its value. If "-a" and "-b" are both options, "-a -b 5"
  // counts as one.
  for (size_t i = first; i < args.size(); ++i)
    if (IsOption(args[i], options, count)) ++n, ++i;
  return n;
}

bool IsInvokingHelp(OrbnStringT<char> word) {
  static const char* const kWords[] = {"help", "/h", "/help", "-h", "-help", "/?", "?"};
  for (const char* w : kWords)
    if (word.CompareNoCase(w) == 0) return true;
  return false;
}

bool FileExists(const char* path) {
  struct stat st;
  // Unlike IsFilePresent, this follows symbolic links and accepts any kind of file, so a directory
  // counts and a link without a target does not.
  return path != nullptr && zvos_stat(path, &st) == 0;
}

bool IsArgNumber(OrbnStringT<char> text) {
  // An empty text passes, as there is no character to reject; ArgNumberAtMost refuses it.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool ArgNumberAtMost(const OrbnStringT<char>& text, unsigned long long max, unsigned long long& value) {
  const char* p = text.c_str();
  if (*p == '\0') return false;
  unsigned long long v = 0;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    const unsigned digit = static_cast<unsigned>(*p - '0');
    // The limit is tested before the multiplication, so v cannot overflow even for the largest
    // max. With max 4094, "4095" reaches v = 409 and digit 5, and 409 exceeds (4094 - 5) / 10 =
    // 408, so it is refused. The first test keeps max - digit from wrapping when max is below 9.
    if (digit > max || v > (max - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

bool ArgNumberBelow(const OrbnStringT<char>& text, unsigned long long count, unsigned long long& value) {
  // A count of 0 admits no number; without this test, count - 1 would wrap to the largest value
  // and admit them all.
  return count != 0 && ArgNumberAtMost(text, count - 1, value);
}

const char* ArgWordOf(const OrbnStringT<char>& text, const char* const* words) {
  // Returns the list's own spelling, so "enabled" comes back as "Enabled" and callers can store
  // one fixed form. The list must end with a null pointer.
  for (; *words != nullptr; ++words)
    if (text.CompareNoCase(*words) == 0) return *words;
  return nullptr;
}

const char* ArgEnableWord(const OrbnStringT<char>& text) {
  static const char* const kWords[] = {"Enabled", "Disabled", nullptr};
  return ArgWordOf(text, kWords);
}

void ReportRefusal(const char* subject, const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  // A message over 1023 characters is cut and still terminated. The subject is passed later as a
  // plain argument, so a percent sign in a user's word is printed and not interpreted.
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  fprintf(stderr, "fendrocli: %s: %s\n", subject, text);
  OrbnDebug::Print(4, "fendrocli: %s: %s\n", subject, text);
}
