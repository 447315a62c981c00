// Staging-file primitives and small argument helpers shared by the command files.
#ifndef ZESXCLI_FILEOPS_H
#define ZESXCLI_FILEOPS_H

#include <stddef.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CmdWords.h"
#include "OrbnStringT.h"
#include "ZesxcliTypes.h"

class FileOps {
 public:
  // The staging files of the edit-then-apply commands, one per typed identifier.
  enum eStagingFile {
    STAGING_NPAR_CFG,        // "/tmp/NParCfg_<adapter>"
    STAGING_DEFAULT_CFG,     // "/tmp/DefaultCfg_<adapter>"
    STAGING_SRIOV_CFG,       // "/tmp/SriovCfg_<adapter>"
    STAGING_QINQ,            // "/tmp/QinQ_<adapter>"
    STAGING_FCOE_BOOT_CFG,   // "/tmp/FCoEBootCfg_<port>"
    STAGING_ISCSI_BOOT_CFG,  // "/tmp/ISCSIBootCfg_<port>"
  };

  // True when the path names a regular file itself (a link is not followed). A path that is
  // there but is no such file is refused, with the reason on standard error.
  static bool IsFilePresent(OrbnStringT<char> file);
  // 0, or 19 when the file cannot be removed.
  static U32 DeleteFile(OrbnStringT<char> file);
  // Sets key to value in a key=value staging file: 0, or 19 on any failure (its reason on
  // standard error). The line the lookup finds for the key is the one replaced.
  static U32 UpdateKeyValueInFile(OrbnStringT<char> file, OrbnStringT<char> key, OrbnStringT<char> value);
  // The staged value of key as XmUtility::read_key_value finds it: 1 found, 0 absent or no
  // file, -2 a file that is there but is refused (its reason on standard error).
  static int ReadStagedValue(const OrbnStringT<char>& file, const char* key, char* buf, size_t size);
  // Every key=value line of the file as ReadStagedValue reads it, in file order, with what
  // follows each value on its line up to a comment (rests): 1 read, 0 no file, -2 a file
  // that is there but is refused (its reason on standard error).
  static int ReadStagedPairs(const OrbnStringT<char>& file, std::vector<std::pair<std::string, std::string> >& pairs,
                             std::vector<std::string>& rests);
  // Builds the staging path for the identifier as typed. The identifier must be
  // "Adapter_<n>_<n>_<n>" (adapter files) or "Port_<n>_<n>_<n>_<n>" (port files), the
  // word in any letter case; anything else is refused with 6 and path is left unchanged.
  static U32 GetStagingFilePath(eStagingFile kind, const OrbnStringT<char>& id, OrbnStringT<char>& path);

  FileOps() = delete;
};

// One command's hold on a staging file: an exclusive lock taken before its first read and
// given back after its last write, so that two commands on one file cannot lose each
// other's keys. The lock is a file beside it, "<path>.lock", removed when the hold ends.
class StagingFileLock {
 public:
  explicit StagingFileLock(const OrbnStringT<char>& file);
  // Gives the lock back. Unless the command kept what it did, the staging file is left as
  // the lock found it: one that was not there goes, one that was has its content again. So
  // a refused edit changes nothing, and a refused first edit seeds nothing.
  ~StagingFileLock();
  StagingFileLock(const StagingFileLock&) = delete;
  StagingFileLock& operator=(const StagingFileLock&) = delete;
  // Takes the hold into `lock` for a command that holds it from a later step on: its Status().
  static U32 Take(const OrbnStringT<char>& file, std::unique_ptr<StagingFileLock>& lock);

  // 0 held, or 19 when the lock could not be taken (its reason on standard error).
  U32 Status() const { return mFd >= 0 ? 0 : 19; }
  // The command succeeded: what it staged stays.
  void Keep() { mKeep = true; }

 private:
  void Restore();

  std::string mFile, mLock;
  int mFd = -1;
  bool mWasAbsent = false;
  bool mKeep = false;
  bool mHasContent = false;
  std::string mContent;  // what the file held when the lock was taken
};

// "fendrocli: <subject>: <reason>" on standard error; standard output stays as it is.
void ReportRefusal(const char* subject, const char* format, ...) __attribute__((format(printf, 2, 3)));

class CmdLineParser {
 public:
  // The word after the first word equal (ignoring case) to option or altOption.
  static bool GetCommandValueFromArgs(OrbnStringArray args, OrbnStringT<char> option,
                                      OrbnStringT<char> altOption, OrbnStringT<char>& value);
  // How many of the options stand among the words from args[first] on.
  static size_t CountOptionWords(const OrbnStringArray& args, size_t first, const CmdOption* options, size_t count);
  CmdLineParser() = delete;
};

bool IsInvokingHelp(OrbnStringT<char> word);
// True when the path exists, whatever its kind.
bool FileExists(const char* path);
// True when the text is empty or made of decimal digits only.
bool IsArgNumber(OrbnStringT<char> text);
// An option value that must be a number: decimal digits only, at most max. False for any
// other text, which the command refuses.
bool ArgNumberAtMost(const OrbnStringT<char>& text, unsigned long long max, unsigned long long& value);
// The same for a number below count (an index among count things): false when count is 0.
bool ArgNumberBelow(const OrbnStringT<char>& text, unsigned long long count, unsigned long long& value);
// The one of `words` (ended by a null) the value names in any letter case, in its own
// spelling; null for any other word.
const char* ArgWordOf(const OrbnStringT<char>& text, const char* const* words);
// "Enabled" or "Disabled" as the value names it in any letter case; null for any other word.
const char* ArgEnableWord(const OrbnStringT<char>& text);

#endif
