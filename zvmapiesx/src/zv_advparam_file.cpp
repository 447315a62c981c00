// The persistent advParam and dcbxParam files of a function.
#include "zv_advparam_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "zvmapi_log.h"
#include "OrbnHostFile.h"
#include "zvos.h"

namespace {

// A folder the library may trust in world-writable /var/tmp: a real directory (not a link)
// of the effective user that neither the group nor others can write.
bool privateDir(const char *path) {
  struct stat st;
  if (zvos_lstat(path, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != zvos_geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "FindDir: %s is not a private folder of this user\n", path);
    return false;
  }
  return true;
}

int ensureDir(const char *path) {
  if (FindDir(path)) return 0;
  // Another process may make it at the same moment: then it is checked as a found one.
  if ((zvos_mkdir(path, 0700) != 0 && errno != EEXIST) || !privateDir(path)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed to create directory %s", path);
    return -1;
  }
  return 0;
}

// The lock of a function folder, held by one process at a time around a read-modify-write
// of its files: a lock of the folder itself, so no lock file is left or raced over. Inside a
// scope (zv_advparam_scope_begin) the first file step takes it and the scope's end lets it
// go, so what a caller reads and then writes stays one step for the other processes.
struct Scope {
  int depth;
  int fd;  // the folder held for the scope, or -1
  char dir[ZV_PERSIST_PATH_LEN];
};
thread_local Scope t_scope __attribute__((tls_model("initial-exec"))) = {0, -1, {0}};

int lockDir(const char *dir) {
  int fd = zvos_open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed to open %s to lock it, errno = %d\n", dir, errno);
    return -1;
  }
  int rc;
  while ((rc = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed to lock %s, errno = %d\n", dir, errno);
    zvos_close(fd);
    return -1;
  }
  return fd;
}

// The folder of `path` locked for one step: taken here, or already held by the scope.
class FolderHold {
 public:
  explicit FolderHold(const char *path) {
    const char *slash = strrchr(path, '/');
    const size_t n = slash ? static_cast<size_t>(slash - path) : 0;
    if (n == 0 || n >= sizeof t_scope.dir) return;
    char dir[ZV_PERSIST_PATH_LEN];
    memcpy(dir, path, n);
    dir[n] = '\0';
    if (t_scope.fd >= 0 && strcmp(t_scope.dir, dir) == 0) {
      held_ = true;
      return;
    }
    int fd = lockDir(dir);
    if (fd < 0) return;
    held_ = true;
    if (t_scope.depth > 0 && t_scope.fd < 0) {
      t_scope.fd = fd;
      memcpy(t_scope.dir, dir, n + 1);
    } else {
      own_ = fd;
    }
  }
  ~FolderHold() {
    if (own_ >= 0) zvos_close(own_);
  }
  FolderHold(const FolderHold &) = delete;
  FolderHold &operator=(const FolderHold &) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
  int own_ = -1;
};

enum class Open { kOk, kMissing, kFailed };

// Opens an existing persistent file for reading: no links, a regular file of ours of a
// parameter file's size. A FIFO planted at the name must not hold the open: it is opened
// without blocking, then refused.
Open openExisting(const char *path, int *fdOut) {
  int fd = OrbnOpenInput(path, ORBN_INPUT_SHARED, ORBN_INPUT_SMALL_MAX);
  if (fd < 0) {
    int e = errno;
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed to open %s, errno = %d, error = %s\n", path, e, strerror(e));
    if (e == ENOENT) return Open::kMissing;
    if (OrbnOwnedFileRefusal()) LogMsg(ZVMAPI_LOG_DEBUG, "%s is not a regular file of this user\n", path);
    return Open::kFailed;
  }
  *fdOut = fd;
  return Open::kOk;
}

// The whole content of an open file; false after "Memory error" or "Reading error".
bool readAll(int fd, std::string *out) {
  struct stat st;
  if (zvos_fstat(fd, &st) != 0) {
    fprintf(stderr, "Reading error");
    return false;
  }
  size_t size = static_cast<size_t>(st.st_size);
  char *buf = static_cast<char *>(malloc(size + 1));
  if (buf == nullptr) {
    fprintf(stderr, "Memory error");
    return false;
  }
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buf + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != size) {
    free(buf);
    fprintf(stderr, "Reading error");
    return false;
  }
  out->assign(buf, size);
  free(buf);
  return true;
}

std::atomic<unsigned> g_rewrites{0};

// Temporaries ("<file>.tmp.<pid>") that writers killed before their rename left in the
// function's folder go: the effective user's own regular files whose process is gone.
void removeTemporariesOfGoneWriters(const char *path) {
  const char *slash = strrchr(path, '/');
  if (slash == nullptr) return;
  const std::string dir(path, static_cast<size_t>(slash - path));
  struct dirent **list = nullptr;
  const int n = zvos_scandir(dir.c_str(), &list, nullptr, nullptr);
  for (int i = 0; i < n; ++i) {
    const std::string name = list[i]->d_name;
    free(list[i]);
    const size_t at = name.rfind(".tmp.");
    if (at == std::string::npos || at == 0) continue;
    const std::string pidText = name.substr(at + 5);
    if (pidText.empty() || pidText.size() > 9 || pidText[0] == '0' || pidText.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(atol(pidText.c_str()));
    if (pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string file = dir + "/" + name;
    struct stat st;
    if (zvos_lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == zvos_geteuid()) zvos_unlink(file.c_str());
  }
  free(list);
}

// Replaces `path` by `content`: a private temporary file in the same folder, then rename,
// so a reader never sees a half-written file and a shorter content leaves no old tail.
int writeWhole(const char *path, const std::string &content) {
  removeTemporariesOfGoneWriters(path);
  char tmp[ZV_PERSIST_PATH_LEN + 32];
  snprintf(tmp, sizeof tmp, "%s.tmp.%ld", path, static_cast<long>(getpid()));
  int fd = zvos_open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {  // left by a process that died with our pid
    zvos_unlink(tmp);
    fd = zvos_open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed to open/create %s, errno = %d, error = %s", path, errno, strerror(errno));
    return -1;
  }
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done != content.size()) {
    fprintf(stderr, "Writing error");
    zvos_close(fd);
    zvos_unlink(tmp);
    return -1;
  }
  if (fsync(fd) != 0) {
    fprintf(stderr, "Flushing error");
    zvos_close(fd);
    zvos_unlink(tmp);
    return -1;
  }
  zvos_close(fd);
  if (zvos_rename(tmp, path) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed to replace %s, errno = %d\n", path, errno);
    zvos_unlink(tmp);
    return -1;
  }
  ++g_rewrites;
  return 0;
}

struct Line {
  size_t begin, end;  // [begin, end) without the line break
  size_t valueBegin;  // after '=', or npos when the line has none
};

// Splits the content into lines; a final line without a break counts too.
void splitLines(const std::string &s, std::vector<Line> *lines) {
  size_t pos = 0;
  while (pos < s.size()) {
    size_t nl = s.find('\n', pos);
    size_t end = nl == std::string::npos ? s.size() : nl;
    size_t eq = s.find('=', pos);
    lines->push_back(Line{pos, end, eq != std::string::npos && eq < end ? eq + 1 : std::string::npos});
    pos = nl == std::string::npos ? s.size() : nl + 1;
  }
}

bool keyIs(const std::string &s, const Line &l, const char *key) {
  if (l.valueBegin == std::string::npos) return false;
  size_t klen = l.valueBegin - 1 - l.begin;
  return klen == strlen(key) && s.compare(l.begin, klen, key) == 0;
}

}  // namespace

extern "C" {

const DCBX_CFG_KEY dcbxCfgKeyList[66] = {
    {1, "DcbEnable"},
    {2, "AdminDcbxEnable"},
    {3, "OverwriteSettings"},
    {4, "AdminDcbxVersion"},
    {5, "AdminEtsEnable"},
    {6, "AdminPfcEnable"},
    {7, "AdminTcSupportedTxEnable"},
    {8, "AdminEtsConfigurationTxEnable"},
    {9, "AdminEtsRecommendationTxEnable"},
    {10, "AdminPfcTxEnable"},
    {11, "AdminApplicationPriorityTxEnable"},
    {12, "AdminEtsWilling"},
    {13, "AdminEtxRecoValid"},
    {14, "AdminPfcWilling"},
    {15, "AppPriorityWilling"},
    {16, "AdminConfigurationBwPercentage0"},
    {17, "AdminConfigurationBwPercentage1"},
    {18, "AdminConfigurationBwPercentage2"},
    {19, "AdminConfigurationBwPercentage3"},
    {20, "AdminConfigurationBwPercentage4"},
    {21, "AdminConfigurationBwPercentage5"},
    {22, "AdminConfigurationBwPercentage6"},
    {23, "AdminConfigurationBwPercentage7"},
    {24, "AdminConfigurationEtsPg0"},
    {25, "AdminConfigurationEtsPg1"},
    {26, "AdminConfigurationEtsPg2"},
    {27, "AdminConfigurationEtsPg3"},
    {28, "AdminConfigurationEtsPg4"},
    {29, "AdminConfigurationEtsPg5"},
    {30, "AdminConfigurationEtsPg6"},
    {31, "AdminConfigurationEtsPg7"},
    {32, "AdminRecommendationBwPercentage0"},
    {33, "AdminRecommendationBwPercentage1"},
    {34, "AdminRecommendationBwPercentage2"},
    {35, "AdminRecommendationBwPercentage3"},
    {36, "AdminRecommendationBwPercentage4"},
    {37, "AdminRecommendationBwPercentage5"},
    {38, "AdminRecommendationBwPercentage6"},
    {39, "AdminRecommendationBwPercentage7"},
    {40, "AdminRecommendationEtsPg0"},
    {41, "AdminRecommendationEtsPg1"},
    {42, "AdminRecommendationEtsPg2"},
    {43, "AdminRecommendationEtsPg3"},
    {44, "AdminRecommendationEtsPg4"},
    {45, "AdminRecommendationEtsPg5"},
    {46, "AdminRecommendationEtsPg6"},
    {47, "AdminRecommendationEtsPg7"},
    {48, "AdminPfcBitmap"},
    {49, "AdminPriorityAppTable0Valid"},
    {50, "AdminPriorityAppTable0Priority"},
    {51, "AdminPriorityAppTable0TrafficType"},
    {52, "AdminPriorityAppTable0AppId"},
    {53, "AdminPriorityAppTable1Valid"},
    {54, "AdminPriorityAppTable1Priority"},
    {55, "AdminPriorityAppTable1TrafficType"},
    {56, "AdminPriorityAppTable1AppId"},
    {57, "AdminPriorityAppTable2Valid"},
    {58, "AdminPriorityAppTable2Priority"},
    {59, "AdminPriorityAppTable2TrafficType"},
    {60, "AdminPriorityAppTable2AppId"},
    {61, "AdminPriorityAppTable3Valid"},
    {62, "AdminPriorityAppTable3Priority"},
    {63, "AdminPriorityAppTable3TrafficType"},
    {64, "AdminPriorityAppTable3AppId"},
    {65, "AdminDefaultPriority"},
    {66, "None"},
};

}  // extern "C"

namespace {

// The field of the record that key id (1..65) names.
U32 *dcbxField(ZV_DCBX_CFG_PARAMS *p, U32 id) {
  U32 *head[15] = {&p->dcb_enable, &p->admin_dcbx_enable, &p->overwrite_settings, &p->admin_dcbx_version,
                   &p->admin_ets_enable, &p->admin_pfc_enable, &p->admin_tc_supported_tx_enable,
                   &p->admin_ets_configuration_tx_enable, &p->admin_ets_recommendation_tx_enable,
                   &p->admin_pfc_tx_enable, &p->admin_application_priority_tx_enable, &p->admin_ets_willing,
                   &p->admin_ets_reco_valid, &p->admin_pfc_willing, &p->admin_app_priority_willing};
  if (id >= 1 && id <= 15) return head[id - 1];
  if (id >= 16 && id <= 23) return &p->admin_configuration_bw_percentage[id - 16];
  if (id >= 24 && id <= 31) return &p->admin_configuration_ets_pg[id - 24];
  if (id >= 32 && id <= 39) return &p->admin_recommendation_bw_percentage[id - 32];
  if (id >= 40 && id <= 47) return &p->admin_recommendation_ets_pg[id - 40];
  if (id == 48) return &p->admin_pfc_bitmap;
  if (id >= 49 && id <= 64) {
    ZV_DCBX_ADMIN_PRIORITY_APP_TABLE &t = p->admin_priority_app[(id - 49) / 4];
    U32 *f[4] = {&t.valid, &t.priority, &t.traffic_type, &t.app_id};
    return f[(id - 49) % 4];
  }
  if (id == 65) return &p->admin_default_priority;
  return nullptr;
}

}  // namespace

extern "C" {

int FindDir(const char *dirPath) {
  DIR *d = zvos_opendir(dirPath);
  if (d == nullptr) {
    LogMsg(ZVMAPI_LOG_DEBUG, "FindDir: %s is not existing", dirPath);
    return 0;
  }
  closedir(d);
  return privateDir(dirPath) ? 1 : 0;
}

int PrepareFileToOpen(ADAPTER_INFO *pAdapter, const char *FileName, char *FileToOpen) {
  if (ensureDir(ZV_PERSIST_MAKER_DIR) != 0 || ensureDir(ZV_PERSIST_LIB_DIR) != 0) return -1;
  char dir[ZV_PERSIST_PATH_LEN];
  // An empty MAC text leaves the library folder itself as the function folder.
  int n = snprintf(dir, sizeof dir, "%s/%s", ZV_PERSIST_LIB_DIR, pAdapter->adapter.permanent_mac_addr);
  if (n < 0 || static_cast<size_t>(n) >= sizeof dir) return -1;
  if (ensureDir(dir) != 0) return -1;
  n = snprintf(FileToOpen, ZV_PERSIST_PATH_LEN, "%s/%s", dir, FileName);
  if (n < 0 || n >= ZV_PERSIST_PATH_LEN) return -1;
  return 0;
}

}  // extern "C"

namespace {

// Sets key to val in the function's key=value file `name`, or (val null) drops its line.
int setKeyIn(ADAPTER_INFO *pAdapter, const char *name, const char *pParamKey, const char *pParamVal) {
  char path[ZV_PERSIST_PATH_LEN];
  if (PrepareFileToOpen(pAdapter, name, path) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed to create the path");
    return -1;
  }
  std::string line = pParamVal ? std::string(pParamKey) + "=" + pParamVal + "\n" : std::string();
  if (line.size() > ZV_PERSIST_LINE_MAX) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SetAdvKeyInPersistentFile: line for %s too long\n", pParamKey);
    return -1;
  }
  // One writer at a time: another process's change made between our read and our rename
  // would be lost.
  FolderHold hold(path);
  if (!hold.held()) return -1;
  int fd = -1;
  switch (openExisting(path, &fd)) {
    case Open::kMissing: return pParamVal ? writeWhole(path, line) : 0;
    case Open::kFailed: return -1;
    case Open::kOk: break;
  }
  std::string content;
  bool ok = readAll(fd, &content);
  zvos_close(fd);
  if (!ok) return -1;

  std::string was = content;
  std::vector<Line> lines;
  splitLines(content, &lines);
  bool found = false;
  for (const Line &l : lines) {
    if (!keyIs(content, l, pParamKey)) continue;
    if (pParamVal)
      content.replace(l.valueBegin, l.end - l.valueBegin, pParamVal);
    else
      content.erase(l.begin, (l.end < content.size() ? l.end + 1 : l.end) - l.begin);
    found = true;
    break;
  }
  if (!found) {
    if (!pParamVal) return 0;
    if (!content.empty() && content.back() != '\n') content += '\n';
    content += line;
  }
  // The same text again is not written: every start records every value it reads.
  if (content == was) return 0;
  return writeWhole(path, content);
}

int readKeyIn(ADAPTER_INFO *pAdapter, const char *name, const char *pParamKey, char *pParamVal) {
  char path[ZV_PERSIST_PATH_LEN];
  if (PrepareFileToOpen(pAdapter, name, path) != 0) return 1;
  // Outside a scope a reader needs no lock: a file is only ever replaced whole.
  std::unique_ptr<FolderHold> hold;
  if (t_scope.depth > 0) {
    hold.reset(new FolderHold(path));
    if (!hold->held()) return -1;
  }
  int fd = -1;
  switch (openExisting(path, &fd)) {
    case Open::kMissing: return 1;
    case Open::kFailed: return name == std::string(ZV_ADVPARAM_FILE) ? 1 : -1;
    case Open::kOk: break;
  }
  std::string content;
  bool ok = readAll(fd, &content);
  zvos_close(fd);
  if (!ok) return -1;
  std::vector<Line> lines;
  splitLines(content, &lines);
  for (const Line &l : lines) {
    if (l.valueBegin == std::string::npos || l.valueBegin == l.end) continue;  // empty value
    if (!keyIs(content, l, pParamKey)) continue;
    size_t vlen = l.end - l.valueBegin;
    if (vlen >= ZV_ADVPARAM_VALUE_LEN) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ReadAdvKeyInPersistentFile: value of %s too long, ignored\n", pParamKey);
      return 1;
    }
    memcpy(pParamVal, content.data() + l.valueBegin, vlen);
    pParamVal[vlen] = '\0';
    return 0;
  }
  return 1;
}

}  // namespace

extern "C" {

int SetAdvKeyInPersistentFile(ADAPTER_INFO *pAdapter, const char *pParamKey, const char *pParamVal) {
  return setKeyIn(pAdapter, ZV_ADVPARAM_FILE, pParamKey, pParamVal ? pParamVal : "");
}

int ReadAdvKeyInPersistentFile(ADAPTER_INFO *pAdapter, const char *pParamKey, char *pParamVal) {
  return readKeyIn(pAdapter, ZV_ADVPARAM_FILE, pParamKey, pParamVal);
}

int SetAdvKeyPending(ADAPTER_INFO *pAdapter, const char *pParamKey, const char *pParamVal) {
  return setKeyIn(pAdapter, ZV_ADVPENDING_FILE, pParamKey, pParamVal ? pParamVal : "");
}

int ReadAdvKeyPending(ADAPTER_INFO *pAdapter, const char *pParamKey, char *pParamVal) {
  char dir[ZV_PERSIST_PATH_LEN];
  // Nothing was ever written for a function without a folder: no mark, and no folder made.
  int n = snprintf(dir, sizeof dir, "%s/%s", ZV_PERSIST_LIB_DIR, pAdapter->adapter.permanent_mac_addr);
  if (n < 0 || static_cast<size_t>(n) >= sizeof dir) return -1;
  struct stat st;
  if (zvos_lstat(dir, &st) != 0) return errno == ENOENT ? 1 : -1;
  return readKeyIn(pAdapter, ZV_ADVPENDING_FILE, pParamKey, pParamVal);
}

int ClearAdvKeyPending(ADAPTER_INFO *pAdapter, const char *pParamKey) {
  return setKeyIn(pAdapter, ZV_ADVPENDING_FILE, pParamKey, nullptr);
}

unsigned zv_advparam_rewrites(void) { return g_rewrites.load(); }

void zv_advparam_scope_begin(void) { ++t_scope.depth; }

void zv_advparam_scope_begin_at(ADAPTER_INFO *pAdapter) {
  ++t_scope.depth;
  if (t_scope.fd >= 0 || pAdapter == nullptr) return;
  char dir[ZV_PERSIST_PATH_LEN];
  int n = snprintf(dir, sizeof dir, "%s/%s", ZV_PERSIST_LIB_DIR, pAdapter->adapter.permanent_mac_addr);
  if (n < 0 || static_cast<size_t>(n) >= sizeof dir) return;
  // No folder yet: nothing to keep apart, and the first write makes it. A folder that is
  // not a private one of ours all the way down is not waited on: the file steps refuse it.
  struct stat st;
  if (zvos_lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (!privateDir(ZV_PERSIST_MAKER_DIR) || !privateDir(ZV_PERSIST_LIB_DIR) || !privateDir(dir)) return;
  int fd = lockDir(dir);
  if (fd < 0) return;  // the first file step tries again and fails
  t_scope.fd = fd;
  memcpy(t_scope.dir, dir, static_cast<size_t>(n) + 1);
}

void zv_advparam_scope_end(void) {
  if (t_scope.depth == 0 || --t_scope.depth > 0) return;
  if (t_scope.fd >= 0) zvos_close(t_scope.fd);
  t_scope.fd = -1;
  t_scope.dir[0] = '\0';
}

int GetAdvKeyInPersistentFile(ADAPTER_INFO *, const char *, char *) { return 1; }

int SetDcbxCfgInfoToPersistentFile(ADAPTER_INFO *pAdapter, ZV_DCBX_CFG_PARAMS *pDcbxCfgParams) {
  char path[ZV_PERSIST_PATH_LEN];
  if (PrepareFileToOpen(pAdapter, ZV_DCBXPARAM_FILE, path) != 0) return -1;
  std::string content;
  char line[ZV_PERSIST_LINE_MAX + 1];
  for (const DCBX_CFG_KEY &k : dcbxCfgKeyList) {
    U32 *f = dcbxField(pDcbxCfgParams, k.id);
    if (f == nullptr) break;  // "None" ends the list
    snprintf(line, sizeof line, "%s=%d\n", k.key, static_cast<int>(*f));
    content += line;
  }
  FolderHold hold(path);
  if (!hold.held()) return -1;
  return writeWhole(path, content) == 0 ? 0 : -1;
}

int GetDcbxCfgInfoFromPersistentFile(ADAPTER_INFO *pAdapter, ZV_DCBX_CFG_PARAMS *pDcbxCfgParams) {
  char path[ZV_PERSIST_PATH_LEN];
  if (PrepareFileToOpen(pAdapter, ZV_DCBXPARAM_FILE, path) != 0) return -1;
  int fd = -1;
  if (openExisting(path, &fd) != Open::kOk) return -1;
  std::string content;
  bool ok = readAll(fd, &content);
  zvos_close(fd);
  if (!ok) return -1;
  if (content.empty()) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetDcbxCfgInfoFromPersistentFile: empty file");
    return -1;
  }
  std::vector<Line> lines;
  splitLines(content, &lines);
  for (const Line &l : lines) {
    for (const DCBX_CFG_KEY &k : dcbxCfgKeyList) {
      U32 *f = dcbxField(pDcbxCfgParams, k.id);
      if (f == nullptr) break;
      if (!keyIs(content, l, k.key)) continue;
      std::string v = content.substr(l.valueBegin, l.end - l.valueBegin);
      *f = static_cast<U32>(strtol(v.c_str(), nullptr, 10));
      break;
    }
  }
  return 0;
}

}  // extern "C"
