/* Small shared helpers: IP address texts, the bit-wise CRC-32, bounded string copies,
 * the host name, allocation, hex and MAC-address conversions. */
#ifndef ORBN_UTILS_H
#define ORBN_UTILS_H

#include <stddef.h>
#include <stdio.h>

#include "OrbnTypes.h"

/* Longest hex text ConvertHexStringToCharArray takes, in digits. */
#define ORBN_HEX_TEXT_MAX 526

#ifdef __cplusplus
extern "C" {
#endif

/* errno-style results: 0, 22 invalid argument, 34 result too large. count SIZE_MAX means
 * "truncate to fit". */
int strncpy_s(char *dst, size_t dstSize, const char *src, size_t count);
int strcat_s(char *dst, size_t dstSize, const char *src);

/* The machine's node name, always terminated within size bytes; 1, or 0 with "<unknown>". */
int OSSGetHostName(char *dst, size_t size);

void *CoreMalloc(size_t size);
void *CoreZMalloc(size_t size);
void CoreFree(void *p);

#ifdef __cplusplus
}

#include "OrbnStringT.h"

/* Addresses are in network byte order: the first byte in memory is the first number. */
bool IPv4StrToNum(const char *text, U32 &addr);
bool IPv6StrToNum(const char *text, unsigned char *addr16);
bool IsIPv4Addr(const char *text);
bool IsIPv6Addr(const char *text);
int IPv4NumToStr(U32 addr, OrbnStringT<char> &text);
int IPv4NumToStr(unsigned char *addr4, OrbnStringT<char> &text);
int IPv6NumToStr(unsigned char *addr16, OrbnStringT<char> &text);

/* Reflected CRC-32 (0xEDB88320) continued bit by bit from crc, without inversions;
 * callers start with 0xFFFFFFFF and invert the result. */
U32 Hr3ComputeCrc32(const unsigned char *buf, U32 length, U32 crc);

double getRealTime();
/* length random characters of a 69-character alphabet, malloc'ed; NULL for length 0. */
char *getRandString(U32 length);

/* Value 0-15 of a hex digit, 0 for any other character. */
unsigned char ConvertHexToChar(char c);
/* Each pair of hex digits becomes one byte (a final odd digit is ignored). Returns the
 * number of bytes written, or -1 (nothing written) for NULL arguments, for a text of more
 * than ORBN_HEX_TEXT_MAX digits or when outSize cannot hold the result. */
int ConvertHexStringToCharArray(const char *hex, unsigned char *out,
                                size_t outSize = ORBN_HEX_TEXT_MAX / 2);
/* Removes every ':' in place. */
void removeSemiColon(char *s);
/* Bytes as upper-case hex pairs, the first five each followed by ':'; 89 when count is not
 * positive, out is NULL or outSize is too small; 0 otherwise. */
int ConvertByteArrayToMacAddressHexStr(const unsigned char *bytes, int count, char *out,
                                       size_t outSize);
/* Writes the six bytes as twelve hex digits to the debug log at level 1. */
void PrintMACAdress(const unsigned char *mac);

/* Before a host's model is built: the process's heap grown once with room to spare and that
 * room advised for huge pages where the system offers them (once a process). */
void OrbnHeapForModel();

/* Where console messages of the layers below the commands go: standard output, or standard
 * error while a command's standard output is to hold its XML document alone. */
FILE *OrbnConsole();
class OrbnConsoleToStderr {
 public:
  explicit OrbnConsoleToStderr(bool on);
  ~OrbnConsoleToStderr();
  OrbnConsoleToStderr(const OrbnConsoleToStderr &) = delete;
  OrbnConsoleToStderr &operator=(const OrbnConsoleToStderr &) = delete;

 private:
  bool mWas;
};
#endif

#endif
