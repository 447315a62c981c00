// Static helpers of the object model: key=value text files and the host system's files,
// directories, SCSI device nodes, function identifiers and platform facts.
#ifndef XM_UTILITY_H
#define XM_UTILITY_H

#include <dirent.h>
#include <stddef.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "OrbnStringT.h"
#include "OrbnTypes.h"
#include "XmRecords.h"
#include "zv_inventory.h"

struct KEY_PAIR_INFO {
  OrbnStringT<char> key;
  OrbnStringT<char> value;
};

// A world-wide name, most significant byte first.
struct HBA_wwn {
  U8 wwn[8];
};

struct DIR_INFO {
  OrbnStringT<char> name;
  U32 type;  // directory-entry type: 4 directory, 10 symbolic link
};

struct DEV_DIR_INFO {
  U32 major;
  U32 minor;
  OrbnStringT<char> path;
};

struct OS_INFO {
  OrbnStringT<char> versionText;
  U32 major;
  U32 minor;
  OrbnStringT<char> name;
  U32 architecture;  // 1 x86_64, 2 IA_64, 3 ppc64, 0 other
};

struct ISCSI_PLATFORM_INFO {
  OS_INFO os;
  OrbnStringT<char> ifaceDir;
  OrbnStringT<char> nodeDir;
  OrbnStringT<char> sendTargetsDir;
  OrbnStringT<char> sessionClassDir;
  OrbnStringT<char> configDir;
  OrbnStringT<char> configFile;
  OrbnStringT<char> initiatorNameFile;
  OrbnStringT<char> connectionClassDir;
};

// Runs a shell command line, leaving its output (cut to size bytes with the NUL) in
// output: true when it ran. Callers that parse command output take one of these.
typedef std::function<bool(OrbnStringT<char>& command, char* output, U32 size)> XmShellRunner;

enum DistroType : U32 { DISTRO_REDHAT = 1, DISTRO_SUSE = 2, DISTRO_ESXI = 3 };

enum _SCSI_DEVICE_TYPE : U32 { SCSI_TYPE_DISK = 0, SCSI_TYPE_UNKNOWN = 0x1F };

class XmUtility {
 public:
  XmUtility() = delete;

  // ---- key=value text files ----
  // 1 found (value filled and zero-padded to size), 0 absent, -1 null argument, -2 the
  // file cannot be opened, or is not a regular file of the effective user.
  static int read_key_value(const char* path, const char* key, char* value, size_t size,
                            char separator);
  // Every key=value line the lookup reads, in file order, each as the lookup would give it,
  // and (with rests) what follows each value on its line up to a comment, trimmed: 0, -1
  // null argument, -2 as above.
  static int read_key_values(const char* path, char separator,
                             std::vector<std::pair<std::string, std::string> >& pairs,
                             std::vector<std::string>* rests = nullptr);
  // 0 written; 6 key absent and not added; 1 failure. The file is replaced whole.
  static U32 write_key_value(const OrbnStringT<char>& path, KEY_PAIR_INFO& pair, char separator,
                             bool spaced, bool addIfMissing);
  // Inserts "key = value" before the first blank line after the line holding anchor.
  static U32 insert_key_value(const char* path, const char* anchor, KEY_PAIR_INFO& pair);

  // ---- host system ----
  // Nothing can be started on this platform: always false.
  static bool ExecShellCmd(OrbnStringT<char>& command, char* output, U32 size, bool flag);
  // ExecShellCmd as a runner.
  static XmShellRunner ShellRunner();
  // Whether command output is an error of the iSCSI administration command: it begins with
  // "iscsiadm:" in any letter case.
  static bool IsIscsiadmError(const char* output);
  // The iSCSI paths of the host's distribution type.
  static ISCSI_PLATFORM_INFO HostISCSIPaths();
  static bool readLine(const char* dir, const char* file, char* buf, size_t size);
  static bool readWWN(const OrbnStringT<char>& dir, const char* file, HBA_wwn& wwn);
  static bool read_u32(const OrbnStringT<char>& dir, const char* file, U32& value);
  static bool read_u64(const OrbnStringT<char>& dir, const char* file, U64& value);
  static bool read_u32(const OrbnStringT<char>& dir, const char* file, char* buf, size_t size,
                       U32& value);
  static void copy_u64(HBA_wwn& wwn, U64 value);
  static void copy_6Bytes(U8* mac, U64 value);
  static bool getMacAddress(const char* text, U8* mac);
  static bool GetDriverDate(const char* driver, U16& a, U16& b, U16& c);
  static bool GetDriverDate(const char* driver, OrbnStringT<char>& date);
  static DistroType getDistroType();
  static bool parseColonStr(char* text, HCTL_INFO* hctl);
  static bool is_path_dir(const OrbnStringT<char>& path);
  static bool change_directory_if_dir(const char* dir, const char* name);
  static U32 GetUniqueID(const ZV_ADAPTER_INFO_EX& info, OrbnStringT<char>& id, bool withService);
  static U32 GetUniqueID(U32 handle, OrbnStringT<char>& id, bool withService);
  static bool Find_Sysfs_RootDir(OrbnStringT<char>& root);
  static bool Get_First_Directory(const char* dir, DIR_INFO& entry);
  static bool Get_SG_Device(const char* dir, DIR_INFO& entry);
  static bool Get_Non_SG_Devices(const char* dir, DIR_INFO& entry);
  static bool Process_hctl_Entry(const OrbnStringT<char>& dir, int& major, int& minor, bool sg);
  static int Enumerate_Device_Nodes(std::vector<DEV_DIR_INFO>& nodes);
  static bool GetDeviceName(const HCTL_INFO& hctl, OrbnStringT<char>& name, bool sg);
  static int EnumerateDirectories(const char* dir, const char* prefix, U8 type,
                                  std::vector<OrbnStringT<char> >& names);
  static int EnumerateDirectories(const char* dir, U8 type, std::vector<OrbnStringT<char> >& names);
  static U32 GetHctlList(OrbnStringT<char>& rportDir, OrbnStringT<char>& prefix,
                         std::vector<HCTL_INFO>& list);
  static void getOSInfo(OS_INFO& os);
  static void getISCIDistroProperties(DistroType type, ISCSI_PLATFORM_INFO& info);
  static bool GetPortalIPAndPort(OrbnStringT<char>& text, OrbnStringT<char>& address, U16& port);
  static bool ReverseFindStr(OrbnStringT<char>& text, char c);
  static bool FindStr(OrbnStringT<char>& text, char c);
  static U32 GetDeviceType(const OrbnStringT<char>& device, _SCSI_DEVICE_TYPE& type);
  static U32 GetReadCapacity(const OrbnStringT<char>& device, U64& bytes);
  static U32 GetVendorID(const OrbnStringT<char>& device, OrbnStringT<char>& text);
  static U32 GetProductID(const OrbnStringT<char>& device, OrbnStringT<char>& text);
  static U32 GetProductRevision(const OrbnStringT<char>& device, OrbnStringT<char>& text);
  static int filter_name_list(const struct dirent* entry);
  static double round(double x);
  static bool readSymLink(const char* path, char* buf, size_t size);
  static bool IsPathFileExists(const char* dir, const char* file);
  // True for "root" and for members of the group "root"; no other account name is
  // granted by name.
  static bool IsUserInRootGroup(char* user);
  static void GetIPv6LinkLocalAddress(U8* mac, OrbnStringT<char>& text);
  static bool ReadPortInfo(std::vector<OrbnStringT<char> > vports, OrbnStringT<char> host,
                           std::vector<HBA_wwn>& wwns);
  static bool GetSpeed(const OrbnStringT<char>& dir, const char* file, U64& speed);
};

#endif
