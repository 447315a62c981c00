// Staging-file primitives and small argument helpers shared by the command files.
#ifndef ZESXCLI_FILEOPS_H
#define ZESXCLI_FILEOPS_H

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

  // True when the path names a regular file itself (a link is not followed).
  static bool IsFilePresent(OrbnStringT<char> file);
  // 0, or 19 when the file cannot be removed.
  static U32 DeleteFile(OrbnStringT<char> file);
  // Sets key to value in a key=value staging file: 0, or 19 on any failure.
  static U32 UpdateKeyValueInFile(OrbnStringT<char> file, OrbnStringT<char> key, OrbnStringT<char> value);
  // Builds the staging path for the identifier as typed. The identifier must be
  // "Adapter_<n>_<n>_<n>" (adapter files) or "Port_<n>_<n>_<n>_<n>" (port files), the
  // word in any letter case; anything else is refused with 6 and path is left unchanged.
  static U32 GetStagingFilePath(eStagingFile kind, const OrbnStringT<char>& id, OrbnStringT<char>& path);

  FileOps() = delete;
};

class CmdLineParser {
 public:
  // The word after the first word equal (ignoring case) to option or altOption.
  static bool GetCommandValueFromArgs(OrbnStringArray args, OrbnStringT<char> option,
                                      OrbnStringT<char> altOption, OrbnStringT<char>& value);
  CmdLineParser() = delete;
};

bool IsInvokingHelp(OrbnStringT<char> word);
// True when the path exists, whatever its kind.
bool FileExists(const char* path);
// True when the text is empty or made of decimal digits only.
bool IsArgNumber(OrbnStringT<char> text);

#endif
