#include "FileOps.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "OrbnDebug.h"
#include "OrbnHostFile.h"
#include "zvos.h"

namespace {

const U32 kFileFailed = 19;
const U32 kInvalidParam = 6;

// Staging files live in world-writable /tmp and are later applied as root: use one
// only when it is a plain file of ours, with one name, that nobody else can have written.
bool IsTrustedFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == zvos_geteuid() && st.st_nlink == 1 &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The new content: the first line of key replaced, its later duplicates dropped,
// every other line kept in order; the line appended when the key was absent.
std::string MergeKeyValue(const std::string& old, const std::string& key, const std::string& line) {
  std::string out;
  bool replaced = false;
  size_t pos = 0;
  while (pos < old.size()) {
    size_t end = old.find('\n', pos);
    std::string cur = old.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = (end == std::string::npos) ? old.size() : end + 1;
    size_t eq = cur.find('=');
    if (eq != std::string::npos && cur.compare(0, eq, key) == 0 && eq == key.size()) {
      if (!replaced) out += line;
      replaced = true;
      continue;
    }
    out += cur;
    out += '\n';
  }
  if (!replaced) out += line;
  return out;
}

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
  if (zvos_lstat(file.c_str(), &st) != 0) {
    OrbnDebug::Print(1, "FileOps::IsFilePresent: %s not found\n", file.c_str());
    return false;
  }
  bool regular = S_ISREG(st.st_mode);
  OrbnDebug::Print(1, "FileOps::IsFilePresent: %s %s\n", file.c_str(),
                   regular ? "is present" : "is not a regular file");
  return regular;
}

U32 FileOps::DeleteFile(OrbnStringT<char> file) {
  if (zvos_unlink(file.c_str()) != 0) {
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
      zvos_close(in);
      return kFileFailed;
    }
    bool ok = OrbnReadAll(in, old);
    zvos_close(in);
    if (!ok) {
      OrbnDebug::Print(4, "FileOps::UpdateKeyValueInFile: cannot read %s\n", path.c_str());
      return kFileFailed;
    }
  } else if (errno != ENOENT) {
    int err = errno;
    OrbnDebug::Print(4, "FileOps::UpdateKeyValueInFile: cannot open %s: %d (%s)\n", path.c_str(),
                     err, strerror(err));
    return kFileFailed;
  } else {
    OrbnDebug::Print(1, "FileOps::UpdateKeyValueInFile: creating %s\n", path.c_str());
  }

  const std::string content = MergeKeyValue(old, k, line);
  int rc = OrbnReplaceFile(path.c_str(), content.data(), content.size(), 0600);
  if (rc == ORBN_REPLACE_NO_TEMP) {
    int err = errno;
    OrbnDebug::Print(4, "FileOps::UpdateKeyValueInFile: cannot create a temporary file for %s: %d (%s)\n",
                     path.c_str(), err, strerror(err));
    return kFileFailed;
  }
  if (rc != ORBN_REPLACE_OK) {
    int err = errno;
    OrbnDebug::Print(4, "FileOps::UpdateKeyValueInFile: cannot replace %s: %d (%s)\n", path.c_str(),
                     err, strerror(err));
    return kFileFailed;
  }
  OrbnDebug::Print(1, "FileOps::UpdateKeyValueInFile: %s updated key %s\n", path.c_str(), k.c_str());
  return 0;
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
  if (static_cast<unsigned>(kind) >= sizeof kFiles / sizeof kFiles[0]) return kInvalidParam;
  const Entry& e = kFiles[kind];
  if (!MatchesIdentifier(id, e.word, e.numbers)) {
    OrbnDebug::Print(4, "FileOps::GetStagingFilePath: refused identifier %s\n", id.c_str());
    return kInvalidParam;
  }
  path = OrbnStringT<char>(e.prefix);
  path += OrbnStringT<char>(id);
  return 0;
}

bool CmdLineParser::GetCommandValueFromArgs(OrbnStringArray args, OrbnStringT<char> option,
                                            OrbnStringT<char> altOption, OrbnStringT<char>& value) {
  for (size_t i = 0; i < args.size(); ++i) {
    bool match = (!option.empty() && args[i].CompareNoCase(option.c_str()) == 0) ||
                 (!altOption.empty() && args[i].CompareNoCase(altOption.c_str()) == 0);
    if (!match) continue;
    if (i + 1 >= args.size()) return false;
    value = args[i + 1];
    return true;
  }
  return false;
}

bool IsInvokingHelp(OrbnStringT<char> word) {
  static const char* const kWords[] = {"help", "/h", "/help", "-h", "-help", "/?", "?"};
  for (const char* w : kWords)
    if (word.CompareNoCase(w) == 0) return true;
  return false;
}

bool FileExists(const char* path) {
  struct stat st;
  return path != nullptr && zvos_stat(path, &st) == 0;
}

bool IsArgNumber(OrbnStringT<char> text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}
