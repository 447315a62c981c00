// The host's PCI function list and the PCI-ID database lookups.
#include "zv_pci.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "OrbnHostFile.h"
#include "zv_format.h"
#include "zv_ids.h"
#include "zv_netinfo.h"
#include "zv_scan.h"
#include "zvmapi_log.h"
#include "zvos.h"

extern "C" {

const U32 bar_size_table[16] = {
    0,          1u << 16, 1u << 17, 1u << 18, 1u << 19, 1u << 20, 1u << 21, 1u << 22,
    1u << 23,   1u << 24, 1u << 25, 1u << 26, 1u << 27, 1u << 28, 1u << 29, 1u << 30,
};

char gpInstallationPath[256];
char gpModuleNamePath[256];
_LIST_T *pPciDevList = nullptr;

U32 zv_bar_size_index(U64 size) {
  for (U32 i = 1; i < 16; ++i)
    if (bar_size_table[i] == size) return i;
  return 0;
}

void GetInstallationPath(void) {
  gpInstallationPath[0] = '\0';
  gpModuleNamePath[0] = '\0';
  Dl_info info;
  memset(&info, 0, sizeof info);
  if (dladdr(reinterpret_cast<void *>(&GetInstallationPath), &info) != 0 && info.dli_fname != nullptr &&
      strchr(info.dli_fname, '/') != nullptr) {
    zv_copy_text(gpModuleNamePath, sizeof gpModuleNamePath, info.dli_fname);
    zv_copy_text(gpInstallationPath, sizeof gpInstallationPath, info.dli_fname);
    char *slash = strrchr(gpInstallationPath, '/');
    if (slash != nullptr) *slash = '\0';
  } else {
    const char *pwd = getenv("PWD");
    zv_copy_text(gpInstallationPath, sizeof gpInstallationPath, pwd != nullptr ? pwd : "");
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "gpInstallationPath [%s] gpModuleNamePath [%s]\n", gpInstallationPath, gpModuleNamePath);
}

}  // extern "C"

namespace {
// The resource files read while a pass over the functions runs (UpdateAdapterInfo): its
// listing's domain search and each record's base addresses read the same file of a function,
// which nothing changes in between.
ZvPassResources *g_passResources = nullptr;
}  // namespace

struct ZvPassResources {
  std::map<std::string, std::string> files;  // by path
  std::map<std::string, std::shared_ptr<const std::string> > databases;  // by path, as first read
};

ZvPciPass::ZvPciPass() : scope_(g_passResources) {}

ZvPciPass::~ZvPciPass() = default;

namespace {

bool readUlongFile(const char *path, unsigned long *out) {
  char buf[64];
  long n = zv_read_head(path, buf, sizeof buf - 1, 1);
  if (n <= 0) return false;
  buf[n] = '\0';
  *out = strtoul(buf, nullptr, 0);
  return true;
}

// A function's sysfs entry and a file in it, as "%s/%04x:%02x:%02x.%d/%s" writes it; the
// end of the text. `out` has room for 72 bytes and the file's name.
char *sysfsEntry(char *out, unsigned domain, unsigned bus, unsigned dev, int fn, const char *file) {
  const size_t root = sizeof ZV_SYS_PCI_DEVICES - 1;
  memcpy(out, ZV_SYS_PCI_DEVICES, root);
  char *p = out + root;
  *p++ = '/';
  p = zvfmt::putHex(p, domain, 4);
  *p++ = ':';
  p = zvfmt::putHex(p, bus, 2);
  *p++ = ':';
  p = zvfmt::putHex(p, dev, 2);
  *p++ = '.';
  p = zvfmt::putInt(p, fn);
  *p++ = '/';
  size_t n = strlen(file);
  memcpy(p, file, n + 1);
  return p + n;
}

// The text of a small sysfs file, terminated: what a scan of a stream over it would meet.
long readSmallText(const char *path, char (&buf)[4096], int lines) {
  long n = zv_read_head(path, buf, sizeof buf - 1, lines);
  if (n >= 0) buf[n] = '\0';
  return n;
}

long readResource(const char *path, char (&buf)[4096]) {
  if (g_passResources) {
    auto at = g_passResources->files.find(path);
    if (at != g_passResources->files.end()) {
      memcpy(buf, at->second.c_str(), at->second.size() + 1);
      return (long)at->second.size();
    }
  }
  long n = readSmallText(path, buf, 3);
  if (n >= 0 && g_passResources) g_passResources->files.emplace(path, std::string(buf, (size_t)n));
  return n;
}

bool firstResource(const char *path, unsigned long *start) {
  char buf[4096];
  // Three numbers may run over three lines.
  if (readResource(path, buf) < 0) return false;
  unsigned long s = 0, e = 0, f = 0;
  zvscan::ScanCursor cur(buf);
  if (cur.hex(&s) && cur.hex(&e)) cur.hex(&f);
  if (cur.count() < 1) return false;
  LogMsg(ZVMAPI_LOG_DEBUG, "base_addr0 = 0x%lx, base_addr1 = 0x%lx, base_addr2 = 0x%lx\n", s, e, f);
  *start = s;
  return true;
}

// The domain whose sysfs entry of the function agrees with the listing, or -1.
int findDomain(const PCI_DEV_INFO_T &dev) {
  // Only the domain's digits change from one try to the next: the rest of the entry's
  // name is written once.
  char path[160];
  char *leaf = sysfsEntry(path, 0, dev.bus_num, dev.dev_num, dev.func_num, "");
  char *domainDigits = path + sizeof ZV_SYS_PCI_DEVICES;
  auto name = [leaf](const char *file) {
    memcpy(leaf, file, strlen(file) + 1);
  };
  static const char kHex[] = "0123456789abcdef";
  for (unsigned d = 0; d < 256; ++d) {
    domainDigits[2] = kHex[d >> 4];
    domainDigits[3] = kHex[d & 15];
    unsigned long vendor = 0, device = 0, irq = 0, start = 0;
    name("vendor");
    if (!readUlongFile(path, &vendor)) continue;
    LogMsg(ZVMAPI_LOG_DEBUG, "vendor_id = 0x%lx\n", vendor);
    name("device");
    if (!readUlongFile(path, &device)) continue;
    LogMsg(ZVMAPI_LOG_DEBUG, "device_id = 0x%lx\n", device);
    name("irq");
    if (!readUlongFile(path, &irq)) continue;
    LogMsg(ZVMAPI_LOG_DEBUG, "irq_num = %ld\n", static_cast<long>(irq));
    name("resource");
    if (!firstResource(path, &start)) continue;
    if (vendor == dev.vendor_id && device == dev.device_id && static_cast<long>(irq) == dev.irq_num &&
        (start >> 4) == (dev.base_addr[0] >> 4))
      return static_cast<int>(d);
  }
  return -1;
}

void readConfig(PCI_DEV_INFO_T *dev, int domain) {
  char path[512];
  if (domain >= 0)
    sysfsEntry(path, static_cast<unsigned>(domain), dev->bus_num, dev->dev_num, dev->func_num, "config");
  else
    snprintf(path, sizeof path, "%s/%02x/%02x.%d", ZV_PROC_PCI_DIR, dev->bus_num, dev->dev_num, dev->func_num);
  long n = zv_read_head(path, dev->cfgData, dev->cfg_data_len, 0);
  if (n < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetPciCfgData: %s failed.\n", path);
    snprintf(path, sizeof path, "%s/0000:%02x/%02x.%d", ZV_PROC_PCI_DIR, dev->bus_num, dev->dev_num,
             dev->func_num);
    n = zv_read_head(path, dev->cfgData, dev->cfg_data_len, 0);
    if (n < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "GetPciCfgData: %s failed.\n", path);
      return;
    }
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "GetPciCfgData: %s opened.\n", path);
  if ((size_t)n != dev->cfg_data_len)
    LogMsg(ZVMAPI_LOG_DEBUG, "GetPciCfgData: fread() read %d ouf of %d bytes.\n", static_cast<int>(n),
           static_cast<int>(dev->cfg_data_len));
}

// One line of the platform listing; false when the line is to be skipped.
bool parseDeviceLine(const char *line, int major, PCI_DEV_INFO_T *dev) {
  // Fields in the order of the line; the major-4 form has no domain.
  unsigned long f[18] = {0};
  const bool hasDomain = major > 4;
  const int want = hasDomain ? 18 : 17;
  zvscan::ScanCursor cur(line);
  for (int i = hasDomain ? 0 : 1; i < 18 && cur.hex(&f[i]); ++i) {
  }
  int n = cur.count();
  bool ok = hasDomain ? n >= want : (n == 9 || n == 10 || n == want);
  if (!ok) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetAllPciDevInfo: parse error (read only %d items)", n < 0 ? 0 : n);
    return false;
  }
  // The first four are read as unsigned int.
  unsigned domain = static_cast<unsigned>(f[0]), busdevfn = static_cast<unsigned>(f[1]),
           vendev = static_cast<unsigned>(f[2]), irq = static_cast<unsigned>(f[3]);
  const unsigned long *b = &f[4], *sz = &f[11];
  unsigned long rom = f[10], romsz = f[17];
  dev->domain_num = hasDomain ? domain : 0;
  dev->irq_num = static_cast<S32>(irq);
  for (int i = 0; i < 6; ++i) {
    dev->base_addr[i] = b[i];
    dev->region_size[i] = sz[i];
  }
  dev->rom_base_addr = rom;
  dev->rom_size = romsz;
  dev->func_num = static_cast<U8>(busdevfn & 7u);
  dev->dev_num = static_cast<U8>((busdevfn >> 3) & 0x1Fu);
  dev->bus_num = static_cast<U16>(busdevfn >> 8);
  dev->vendor_id = static_cast<U16>(vendev >> 16);
  dev->device_id = static_cast<U16>(vendev & 0xFFFFu);
  dev->cfg_data_len = 64;
  return true;
}

}  // namespace

extern "C" {

_LIST_T *GetAllPciDevInfo(void) {
  int major = 4, minor = 0, build = 0;
  if (GetVmwareEsxiVersion(&major, &minor, &build) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetAllPciDevInfo: failed to get esxiMajorVer\n");
    return nullptr;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "GetAllPciDevInfo: esxiMajorVer = %d, esxiMinorVer = %d, esxiBuildVer = %d\n", major,
         minor, build);
  char path[512];
  snprintf(path, sizeof path, "%s/%s", ZV_PROC_PCI_DIR, "devices");
  FILE *fp = OrbnOpenInputStream(path, ORBN_INPUT_SYSTEM, ORBN_INPUT_TEXT_MAX);
  if (fp == nullptr) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetAllPciDevInfo: %s failed.\n", path);
    return nullptr;
  }
  _LIST_T *list = static_cast<_LIST_T *>(calloc(1, sizeof(_LIST_T)));
  if (list == nullptr || InitList(list) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetAllPciDevInfo: pDevList out of memory\n");
    free(list);
    fclose(fp);
    return nullptr;
  }
  char line[512];
  while (fgets(line, sizeof line, fp) != nullptr) {
    if (major < 4) {
      LogMsg(ZVMAPI_LOG_DEBUG, "GetAllPciDevInfo: Invalid ESXi version %d", major);
      break;
    }
    PCI_DEV_INFO_T dev;
    memset(&dev, 0, sizeof dev);
    if (!parseDeviceLine(line, major, &dev)) continue;
    LogMsg(ZVMAPI_LOG_DEBUG, "GetAllPciDevInfo: bus:dev.func = %d:%d.%d\n", dev.bus_num, dev.dev_num, dev.func_num);
    LogMsg(ZVMAPI_LOG_DEBUG, "GetAllPciDevInfo: vendor_id = 0x%x, device_id = 0x%x\n", dev.vendor_id, dev.device_id);
    LogMsg(ZVMAPI_LOG_DEBUG,
           "GetPciCfgData: ven_id = 0x%x, dev_id = 0x%x, domain/bus/dev/func = %04x:%02x:%02x.%02x, irq = %d\n",
           dev.vendor_id, dev.device_id, dev.domain_num, dev.bus_num, dev.dev_num, dev.func_num, dev.irq_num);
    LogMsg(ZVMAPI_LOG_DEBUG, "GetPciCfgData: base_addr[0-5] = 0x%lx, 0x%lx, 0x%lx, 0x%lx, 0x%lx, 0x%lx\n",
           static_cast<unsigned long>(dev.base_addr[0]), static_cast<unsigned long>(dev.base_addr[1]),
           static_cast<unsigned long>(dev.base_addr[2]), static_cast<unsigned long>(dev.base_addr[3]),
           static_cast<unsigned long>(dev.base_addr[4]), static_cast<unsigned long>(dev.base_addr[5]));
    int domain = findDomain(dev);
    if (domain >= 0) {
      dev.domain_num = static_cast<U32>(domain);
      LogMsg(ZVMAPI_LOG_DEBUG, "GetPciCfgData: pDev->domain_num = 0x%x\n", dev.domain_num);
    }
    readConfig(&dev, domain);
    if (AddNode(list, reinterpret_cast<char *>(&dev), static_cast<int>(sizeof dev)) != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "GetAllPciDevInfo: pDev out of memory\n");
      break;
    }
  }
  fclose(fp);
  return list;
}

}  // extern "C"

namespace {

// Every function looks its record up in the list: an index of the list last asked, made again
// when a node comes or goes and dropped with the list, keeps that from growing with the square
// of the functions. The first record of a location wins, as in a walk.
struct PciIndex {
  std::mutex lock;
  const _LIST_T *list = nullptr;
  const LIST_NODE_T *first = nullptr;
  int count = -1;
  std::unordered_map<uint64_t, PCI_DEV_INFO_T *> at;
};

PciIndex &pciIndex() {
  static PciIndex *const i = new PciIndex;  // outlives every list
  return *i;
}

uint64_t pciKey(U32 domain, U32 bus, U32 dev, U32 func) {
  return static_cast<uint64_t>(domain) << 32 | static_cast<uint64_t>(bus & 0xFFFFu) << 16 |
         static_cast<uint64_t>(dev & 0xFFu) << 8 | static_cast<uint64_t>(func & 0xFFu);
}

}  // namespace

extern "C" {

void FreePciDevList(void *pDevList) {
  if (pDevList != nullptr) {
    PciIndex &i = pciIndex();
    std::lock_guard<std::mutex> hold(i.lock);
    if (i.list == pDevList) {
      i.list = nullptr;
      i.at.clear();
    }
  }
  FreeList(static_cast<_LIST_T *>(pDevList));
}

PCI_DEV_INFO_T *zv_find_pci_dev(_LIST_T *pList, U32 domain, U32 bus, U32 dev, U32 func) {
  if (pList == nullptr) return nullptr;
  // Record fields narrower than the arguments: a location they cannot hold has no record.
  if (bus > 0xFFFFu || dev > 0xFFu || func > 0xFFu) return nullptr;
  PciIndex &i = pciIndex();
  std::lock_guard<std::mutex> hold(i.lock);
  const LIST_NODE_T *first = GetNextNode(pList, nullptr);
  if (i.list != pList || i.first != first || i.count != pList->node_count) {
    i.list = pList;
    i.first = first;
    i.count = pList->node_count;
    i.at.clear();
    for (LIST_NODE_T *n = GetNextNode(pList, nullptr); n != nullptr; n = GetNextNode(pList, n)) {
      PCI_DEV_INFO_T *p = reinterpret_cast<PCI_DEV_INFO_T *>(GetNodeData(n));
      if (p != nullptr) i.at.emplace(pciKey(p->domain_num, p->bus_num, p->dev_num, p->func_num), p);
    }
  }
  auto hit = i.at.find(pciKey(domain, bus, dev, func));
  return hit == i.at.end() ? nullptr : hit->second;
}

PCI_DEV_INFO_T *GetPciCfgInfo(ADAPTER_INFO *pAdapter) {
  return zv_find_pci_dev(pPciDevList, pAdapter->domain_no, pAdapter->bus_no, pAdapter->device_no,
                         pAdapter->function_no);
}

void GetPciBaseAddr(ADAPTER_INFO *pAdapter) {
  char path[512];
  sysfsEntry(path, pAdapter->domain_no, pAdapter->bus_no, pAdapter->device_no,
             static_cast<int>(pAdapter->function_no), "resource");
  char text[4096];
  const long got = readResource(path, text);
  if (got < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetPciBaseAddr: %s failed.\n", path);
    return;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "GetPciBaseAddr: %s opended.\n", path);
  // Lines as a 256-byte line reader gives them: a longer line comes in pieces of 255.
  const char *p = text, *end = text + got;
  for (int i = 0; i < 3 && p < end; ++i) {
    const char *nl = static_cast<const char *>(memchr(p, '\n', (size_t)(end - p)));
    size_t len = std::min<size_t>(nl ? (size_t)(nl - p) + 1 : (size_t)(end - p), 255);
    char line[256];
    memcpy(line, p, len);
    line[len] = '\0';
    p += len;
    // Only the start is kept: the first hexadecimal number, read as "%lx" reads it.
    char *after = nullptr;
    unsigned long s = strtoul(line, &after, 16);
    if (after == line) continue;
    if (i == 0) pAdapter->pci_base_addr = static_cast<uintptr_t>(s);
    if (i == 2) pAdapter->pci_base_addr2 = static_cast<uintptr_t>(s);
  }
}

}  // extern "C"

// ---- PCI-ID databases ----

namespace {

// Whether a file's text may be kept: only once its last change is two seconds old, so that a
// later change, even one that keeps size and inode, leaves a later change time.
bool settled(const struct stat &st) {
  struct timespec now;
  return clock_gettime(CLOCK_REALTIME, &now) == 0 && st.st_mtim.tv_sec + 2 < now.tv_sec &&
         st.st_ctim.tv_sec + 2 < now.tv_sec;
}

// Whether a database's name is the candidate of a folder named by the variable `var`.
bool inFolderOf(const char *var, const char *db) {
  const char *dir = getenv(var);
  char cand[ZV_PCI_IDS_NAME_LEN];
  if (dir == nullptr) return false;
  int n = snprintf(cand, sizeof cand, "%s/%s", dir, ZV_MAKER_PCI_IDS);
  return n > 0 && static_cast<size_t>(n) < sizeof cand && strcmp(cand, db) == 0;
}

// The working directory is wherever the program is started (root starts it from /tmp too):
// anybody may have put a file there. A folder from the environment is the user's to name.
int dbOrigin(const char *db) {
  if (inFolderOf("PWD", db)) return ORBN_INPUT_SHARED;
  return inFolderOf("ZVMAPI_PCI_LOCATION", db) ? ORBN_INPUT_NAMED : ORBN_INPUT_SYSTEM;
}

// A PCI-ID database's text, read once per process and reused while its path names the same
// unchanged regular file: a start looks every function up twice, in three passes each.
std::shared_ptr<const std::string> dbTextChecked(const char *db) {
  struct Cached {
    std::string path;
    struct stat st;
    std::shared_ptr<const std::string> text;
  };
  static std::mutex lock;
  static std::vector<Cached> *cache = new std::vector<Cached>;  // lives to the very end
  const int origin = dbOrigin(db);
  struct stat st;
  // A name of the user's is never a link: its own status is the file's.
  const bool regular = (origin != ORBN_INPUT_SYSTEM ? zvos_lstat(db, &st) : zvos_stat(db, &st)) == 0 &&
                       S_ISREG(st.st_mode);
  auto same = [&](const struct stat &a) {
    return a.st_dev == st.st_dev && a.st_ino == st.st_ino && a.st_size == st.st_size &&
           a.st_mtim.tv_sec == st.st_mtim.tv_sec && a.st_mtim.tv_nsec == st.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == st.st_ctim.tv_sec && a.st_ctim.tv_nsec == st.st_ctim.tv_nsec;
  };
  if (regular) {
    std::lock_guard<std::mutex> g(lock);
    for (const Cached &c : *cache)
      if (c.path == db && same(c.st)) return c.text;
  }
  auto text = std::make_shared<std::string>();
  if (!OrbnReadInput(db, origin, ORBN_INPUT_TEXT_MAX, *text)) return nullptr;
  if (regular && settled(st)) {
    std::lock_guard<std::mutex> g(lock);
    auto it = std::find_if(cache->begin(), cache->end(), [&](const Cached &c) { return c.path == db; });
    if (it == cache->end()) it = cache->insert(cache->end(), Cached{db, st, nullptr});
    it->st = st;
    it->text = text;
  }
  return text;
}

// Within a pass over the functions the database is looked at once, as the resource files.
std::shared_ptr<const std::string> dbText(const char *db) {
  if (!g_passResources) return dbTextChecked(db);
  auto at = g_passResources->databases.find(db);
  if (at != g_passResources->databases.end()) return at->second;
  std::shared_ptr<const std::string> text = dbTextChecked(db);
  if (text) g_passResources->databases.emplace(db, text);
  return text;
}

// fgets over a database text: at most cap-1 bytes, up to and with the line break.
struct DbLines {
  const std::string &text;
  size_t pos = 0;
  char *gets(char *out, int cap) {
    if (cap <= 0 || pos >= text.size()) return nullptr;
    // Up to cap - 1 bytes, through the line break when it comes first.
    size_t n = std::min(static_cast<size_t>(cap) - 1, text.size() - pos);
    const void *nl = memchr(text.data() + pos, '\n', n);
    if (nl != nullptr) n = static_cast<size_t>(static_cast<const char *>(nl) - (text.data() + pos)) + 1;
    memcpy(out, text.data() + pos, n);
    pos += n;
    out[n] = '\0';
    return out;
  }
};

// Whether a database would be read: a candidate that is refused is passed over.
bool opens(const char *path) {
  int fd = OrbnOpenInput(path, dbOrigin(path), ORBN_INPUT_TEXT_MAX);
  if (fd < 0) return false;
  zvos_close(fd);
  return true;
}

bool containsNoCase(const char *hay, const char *needle) {
  size_t n = strlen(needle);
  for (const char *p = hay; *p != '\0'; ++p)
    if (strncasecmp(p, needle, n) == 0) return true;
  return false;
}

// Copies the rest of a database line, without its line break, into a field of `cap` bytes.
void copyRest(char *dst, size_t cap, const char *rest) {
  size_t n = strlen(rest);
  if (n > 0 && rest[n - 1] == '\n') --n;
  if (n >= cap) n = cap - 1;
  memcpy(dst, rest, n);
  dst[n] = '\0';
}

U16 cfgWord(const PCI_DEV_INFO_T *d, unsigned off) {
  return static_cast<U16>(d->cfgData[off] | (d->cfgData[off + 1] << 8));
}

constexpr size_t kVendorLen = 80;
constexpr size_t kProdLen = 512;

}  // namespace

extern "C" {

void FindSysPciIdsFile(char *name) {
  name[0] = '\0';
  const char *cands[2] = {ZV_SYS_PCI_IDS_1, ZV_SYS_PCI_IDS_2};
  for (int i = 0; i < 2; ++i) {
    if (!opens(cands[i])) continue;
    zv_copy_text(name, ZV_PCI_IDS_NAME_LEN, cands[i]);
    LogMsg(ZVMAPI_LOG_DEBUG, "PCI_IDS_FILE(%d) found at %s\n", i, name);
    LogMsg(ZVMAPI_LOG_DEBUG, "pci.ids is at %s\n", name);
    return;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "FindPciIdsFile: pci.ids does not exist (%d).\n", errno);
}

void FindObcPciIdsFile(char *name) {
  name[0] = '\0';
  char cand[ZV_PCI_IDS_NAME_LEN];
  auto take = [&](const char *path) {
    if (!opens(path)) return false;
    zv_copy_text(name, ZV_PCI_IDS_NAME_LEN, path);
    LogMsg(ZVMAPI_LOG_DEBUG, "zvrn_pci.ids is at %s\n", name);
    return true;
  };
  // A folder from the environment too long for the name is passed over: a cut name would
  // point at some other file.
  auto inFolder = [&](const char *dir) {
    int n = snprintf(cand, sizeof cand, "%s/%s", dir, ZV_MAKER_PCI_IDS);
    return n > 0 && static_cast<size_t>(n) < sizeof cand;
  };
  const char *loc = getenv("ZVMAPI_PCI_LOCATION");
  if (loc != nullptr && inFolder(loc) && take(cand)) return;
  const char *pwd = getenv("PWD");
  if (pwd != nullptr && inFolder(pwd) && take(cand)) return;
  if (take(ZV_MAKER_PCI_IDS_OPT)) return;
  LogMsg(ZVMAPI_LOG_DEBUG, "gpInstallationPath [%s] gpModuleNamePath [%s]\n", gpInstallationPath, gpModuleNamePath);
  LogMsg(ZVMAPI_LOG_DEBUG, "ZVRN CIM: looking for WSPlugin string in %s\n", gpModuleNamePath);
  if (containsNoCase(gpModuleNamePath, "WSPlugin")) {
    snprintf(cand, sizeof cand, "%s/%s", gpInstallationPath, ZV_MAKER_WSPLUGIN_PCI_IDS);
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVRN CIM: PCI.IDs file not in . load zvrn_pci.ids from [%s]\n", cand);
    if (take(cand)) return;
  }
  snprintf(cand, sizeof cand, "%s/%s", gpInstallationPath, ZV_MAKER_PCI_IDS);
  LogMsg(ZVMAPI_LOG_DEBUG, "PCI.IDs file not in . load zvrn_pci.ids from [%s]\n", cand);
  if (take(cand)) return;
  take(ZV_MAKER_PCI_IDS_SHARE);
}

namespace {
// "%x  ": the key of an ID in the database's lines.
void hexKey(char (&key)[16], unsigned id) {
  char *p = zvfmt::putHex(key, id, 1);
  memcpy(p, "  ", 3);
}
}  // namespace

int GetProdInfo(PCI_DEV_INFO_T *pDev, char *pSysPciIdsFile, char *pObcPciFile, char *pVendor, char *pProd,
                BOOL flag) {
  LogMsg(ZVMAPI_LOG_DEBUG, "GetProdInfo: enter, pSysPciIdsFile = %s, pObcPciFile = %s\n", pSysPciIdsFile,
         pObcPciFile);
  const bool ours = pDev->vendor_id == ZV_VID_CHIP_VENDOR || pDev->vendor_id == ZV_VID_MAKER;
  const char *db = ours && pObcPciFile[0] != '\0' ? pObcPciFile : pSysPciIdsFile;
  if (db[0] == '\0') {
    snprintf(pVendor, kVendorLen, "%s %x", "Unknown vendor", pDev->vendor_id);
    snprintf(pProd, kProdLen, "%s %x", "Unknown device", pDev->device_id);
    LogMsg(ZVMAPI_LOG_DEBUG, "PCI_IDS_FILE is NULL\n");
    return -1;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "GetProdInfo: Access pci.ids at %s \n", db);
  const U16 subVendor = cfgWord(pDev, 0x2C), subId = cfgWord(pDev, 0x2E);
  char line[512];

  // Vendor line: the first that contains "<vendor>  " anywhere.
  char key[16];
  hexKey(key, pDev->vendor_id);
  std::shared_ptr<const std::string> text = dbText(db);
  if (text == nullptr) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetProdInfo: fopen() pipe_fp1 failed.\n");
    return 0;
  }
  DbLines fp1{*text};
  int n = 0;
  while (fp1.gets(line, sizeof line) != nullptr) {
    ++n;
    const char *hit = strstr(line, key);
    if (hit == nullptr) continue;
    LogMsg(ZVMAPI_LOG_DEBUG, "pBuf = %s\n", line);
    copyRest(pVendor, kVendorLen, hit + strlen(key));
    break;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "GetProdInfo: vendor %s at %d.\n", key, n);

  // Device line: the first after the vendor line that contains "<device>  ".
  hexKey(key, pDev->device_id);
  DbLines fp2{*text};
  int m = 0;
  bool found = false;
  char devLine[512];
  while (fp2.gets(devLine, sizeof devLine) != nullptr) {
    ++m;
    if (m <= n) continue;
    if (strstr(devLine, key) != nullptr) {
      found = true;
      break;
    }
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "GetProdInfo: device %s at %d.\n", key, m);

  if (!found) {
    if (!flag) {
      snprintf(pProd, kProdLen, "%s %x ", "Unknown device", pDev->device_id);
    } else {
      pVendor[0] = '\0';
      pProd[0] = '\0';
      if (opens(ZV_DRIVER_PCI_IDS)) {
        LogMsg(ZVMAPI_LOG_DEBUG, "PCI_IDS_FILE(%d) found at %s\n", 0, ZV_DRIVER_PCI_IDS);
        char drv[] = ZV_DRIVER_PCI_IDS;
        char none[] = "";
        GetProdInfo(pDev, drv, none, pVendor, pProd, 0);
      } else {
        LogMsg(ZVMAPI_LOG_DEBUG, "FindPciIdsFile: pci.ids does not exist (%d).\n", errno);
        snprintf(pProd, kProdLen, "%s %x ", "Unknown device", pDev->device_id);
      }
    }
  } else {
    bool subFound = false;
    DbLines fp3{*text};
    for (int k = 0; k < m && fp3.gets(line, sizeof line) != nullptr; ++k) {
    }
    char sub[255];
    while (fp3.gets(sub, sizeof sub) != nullptr) {
      if (sub[0] != '\t' || sub[1] != '\t') break;
      unsigned long sv = 0, sd = 0;
      zvscan::ScanCursor cur(sub + 2);
      if (!cur.hex(&sv) || !cur.hex(&sd)) continue;
      if (static_cast<U16>(sv) != subVendor || static_cast<U16>(sd) != subId) continue;
      const char *name = cur.pos();
      if (*name == ' ') ++name;
      while (*name == ' ') ++name;
      copyRest(pProd, kProdLen, name);
      subFound = true;
      break;
    }
    LogMsg(ZVMAPI_LOG_DEBUG, "GetProdInfo: fclose() with ret = 0x%x\n", 0);
    if (!subFound) copyRest(pProd, kProdLen, strstr(devLine, key) + strlen(key));
    LogMsg(ZVMAPI_LOG_DEBUG, "GetProdInfo: pProd = %s.\n", pProd);
  }
  const int rc = 0;  // the passes read memory: nothing to close
  LogMsg(ZVMAPI_LOG_DEBUG, "GetProdInfo: fclose() with ret = 0x%x\n", rc);
  LogMsg(ZVMAPI_LOG_DEBUG, "GetProdInfo: fclose() with ret = 0x%x\n", rc);
  return rc;
}

}  // extern "C"
