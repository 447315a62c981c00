#include "OrbnUtils.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "OrbnDebug.h"
#include "zvos.h"

// ---- IP addresses ----

bool IPv4StrToNum(const char *text, U32 &addr) {
  return text && inet_pton(AF_INET, text, &addr) == 1;
}

bool IPv6StrToNum(const char *text, unsigned char *addr16) {
  return text && addr16 && inet_pton(AF_INET6, text, addr16) == 1;
}

bool IsIPv4Addr(const char *text) {
  U32 a;
  return IPv4StrToNum(text, a);
}

bool IsIPv6Addr(const char *text) {
  unsigned char a[16];
  return IPv6StrToNum(text, a);
}

int IPv4NumToStr(U32 addr, OrbnStringT<char> &text) {
  char buf[128];
  if (!inet_ntop(AF_INET, &addr, buf, sizeof buf)) return 0;
  text = buf;
  return 1;
}

int IPv4NumToStr(unsigned char *addr4, OrbnStringT<char> &text) {
  if (!addr4) return 0;
  U32 a;
  memcpy(&a, addr4, sizeof a);
  return IPv4NumToStr(a, text);
}

int IPv6NumToStr(unsigned char *addr16, OrbnStringT<char> &text) {
  char buf[128];
  if (!addr16 || !inet_ntop(AF_INET6, addr16, buf, sizeof buf)) return 0;
  text = buf;
  return 1;
}

// ---- CRC ----

U32 Hr3ComputeCrc32(const unsigned char *buf, U32 length, U32 crc) {
  if (!buf) return crc;
  for (U32 i = 0; i < length; ++i) {
    unsigned b = buf[i];
    for (int k = 0; k < 8; ++k) {
      crc = ((crc ^ b) & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
      b >>= 1;
    }
  }
  return crc;
}

// ---- bounded strings ----

extern "C" int strncpy_s(char *dst, size_t dstSize, const char *src, size_t count) {
  if (!dst || !src || dstSize == 0) return 22;
  const bool truncate = count == SIZE_MAX;
  size_t n = strlen(src);
  if (n > count && !truncate) n = count;
  // Compared as sizes: a size beyond INT_MAX must not turn into a negative bound.
  if (n + 1 > dstSize) {
    if (!truncate) {
      dst[0] = '\0';
      return 22;
    }
    n = dstSize - 1;
  }
  memmove(dst, src, n);
  dst[n] = '\0';
  return 0;
}

extern "C" int strcat_s(char *dst, size_t dstSize, const char *src) {
  if (!dst || !src || int(dstSize) < 1) return 22;
  const char *end = static_cast<const char *>(memchr(dst, '\0', dstSize));
  if (!end) return 22;
  size_t have = size_t(end - dst), add = strlen(src);
  if (have + add + 1 > dstSize) return 34;
  memcpy(dst + have, src, add + 1);
  return 0;
}

// ---- host and memory ----

extern "C" int OSSGetHostName(char *dst, size_t size) {
  if (!dst || size == 0) return 0;
  struct utsname u;
  const bool ok = zvos_uname(&u) == 0;
  // Always terminated, even when the name fills the buffer.
  snprintf(dst, size, "%s", ok ? u.nodename : "<unknown>");
  return ok ? 1 : 0;
}

extern "C" void *CoreMalloc(size_t size) { return size ? malloc(size) : nullptr; }

extern "C" void *CoreZMalloc(size_t size) {
  void *p = CoreMalloc(size);
  if (p) memset(p, 0, size);
  return p;
}

extern "C" void CoreFree(void *p) {
  if (p) free(p);
}

double getRealTime() { return 0.0; }

char *getRandString(U32 length) {
  static const char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,.-#'?!";
  static_assert(sizeof kAlphabet - 1 == 69, "the alphabet has 69 characters");
  if (length == 0) return nullptr;
  char *s = static_cast<char *>(malloc(size_t(length) + 1));
  if (!s) return nullptr;
  for (U32 i = 0; i < length; ++i) s[i] = kAlphabet[rand() % 69];
  s[length] = '\0';
  return s;
}

// ---- hex and MAC ----

unsigned char ConvertHexToChar(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  return 0;
}

int ConvertHexStringToCharArray(const char *hex, unsigned char *out, size_t outSize) {
  if (!hex || !out) return -1;
  size_t digits = strlen(hex);
  size_t bytes = digits / 2;
  if (digits > ORBN_HEX_TEXT_MAX || bytes > outSize) return -1;
  for (size_t i = 0; i < bytes; ++i)
    out[i] = static_cast<unsigned char>((ConvertHexToChar(hex[2 * i]) << 4) |
                                        ConvertHexToChar(hex[2 * i + 1]));
  return int(bytes);
}

void removeSemiColon(char *s) {
  if (!s) return;
  char *w = s;
  for (const char *r = s; *r; ++r)
    if (*r != ':') *w++ = *r;
  *w = '\0';
}

int ConvertByteArrayToMacAddressHexStr(const unsigned char *bytes, int count, char *out,
                                       size_t outSize) {
  if (count <= 0 || !out || !bytes) return 89;
  size_t need = 2 * size_t(count) + size_t(count < 5 ? count : 5) + 1;
  if (outSize < need) return 89;
  static const char kHex[] = "0123456789ABCDEF";
  char *w = out;
  for (int i = 0; i < count; ++i) {
    *w++ = kHex[bytes[i] >> 4];
    *w++ = kHex[bytes[i] & 0xF];
    if (i < 5) *w++ = ':';
  }
  *w = '\0';
  ZV_Print(ORBN_DBG_INFORMATION, "ConvertByteArrayToMacAddressHexStr: strOut = %s\n", out);
  return 0;
}

void PrintMACAdress(const unsigned char *mac) {
  if (!mac) return;
  ZV_Print(ORBN_DBG_INFORMATION, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3],
           mac[4], mac[5]);
  ZV_Print(ORBN_DBG_INFORMATION, "\n");
}

// ---- console ----

namespace {
bool gConsoleToStderr = false;
}

FILE *OrbnConsole() { return gConsoleToStderr ? stderr : stdout; }

OrbnConsoleToStderr::OrbnConsoleToStderr(bool on) : mWas(gConsoleToStderr) { gConsoleToStderr = mWas || on; }

OrbnConsoleToStderr::~OrbnConsoleToStderr() { gConsoleToStderr = mWas; }

// A model is built in fresh heap: megabytes first touched 4 KB at a time, and on a virtual
// machine each first touch costs more than the work done in the page. Once the heap has grown
// by the room, the room is advised for huge pages; a command that builds no model (help)
// would only pay for zeroing a huge page it does not fill.
void OrbnHeapForModel() {
  static bool done = false;
  if (done) return;
  done = true;
  constexpr size_t kRoom = 16u << 20, kHuge = 2u << 20;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // large blocks from the same advised heap
  mallopt(M_TRIM_THRESHOLD, 64 << 20);  // and the room kept once freed
  mallopt(M_TOP_PAD, static_cast<int>(kRoom));
  void *grow = malloc(256u << 10);  // more than the heap's top holds: it grows by the room now
  if (grow == nullptr) return;
  const uintptr_t from = reinterpret_cast<uintptr_t>(grow);
  free(grow);
  const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t first = (from + kHuge - 1) & ~uintptr_t(kHuge - 1), last = end & ~uintptr_t(kHuge - 1);
  // Under a sanitizer's allocator the block is not in the break's heap: nothing is advised.
  if (end > from && last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}
