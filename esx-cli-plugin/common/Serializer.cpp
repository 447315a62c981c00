/*
 * Writes command results to standard output as esxcli XML or plain text, and prints messages that
 * can also be copied to a log descriptor. begin_output stores the format in mFormat, the struct,
 * field, list and string calls branch on it, and end_output clears it; outside that span those
 * calls print nothing and return 12. Nesting is not tracked, so pairing begin and end calls is up
 * to the caller. Results do not reach the log copy, which only Output and LogToFile write.
 */
#include "Serializer.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <string>

#include "zvos.h"

int g_hLogFile = -1;

namespace {
const U32 kFormatNotSupported = 12;
const U32 kOutOfMemory = 42;
const char kStars[] = "****************************************************\n";  // 52
}  // namespace

// One write may take only part of the text, so the loop goes on from off: after 100 of 250 bytes,
// the next call offers the other 150. An interrupted write is retried; other errors drop the rest.
void LogToFile(const char* text) {
  if (g_hLogFile < 0 || text == nullptr) return;
  size_t len = strlen(text);
  size_t off = 0;
  while (off < len) {
    ssize_t n = write(g_hLogFile, text + off, len - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

void CloseLogFile() {
  if (g_hLogFile >= 0) {
    zvos_close(g_hLogFile);
    // Back to -1, so that a second call cannot close a number since reused for another file.
    g_hLogFile = -1;
  }
}

void Output(unsigned short level, const char* format, ...) {
  if (format == nullptr) return;
  va_list ap;
  va_start(ap, format);
  if (level != 0xFFFF) {
    // vprintf uses up the list it is given, and the log pass below needs the arguments from the
    // start again.
    va_list copy;
    va_copy(copy, ap);
    vprintf(format, copy);
    va_end(copy);
    fflush(stdout);
  }
  char buf[4096];
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  LogToFile(buf);
}

Serializer::Serializer() : mFormat(0) {}

Serializer::~Serializer() {}

void Serializer::Put(const char* text) { fputs(text, stdout); }

void Serializer::PutValue(const char* text) {
  if (mFormat != OUTPUT_XML) {
    fputs(text, stdout);
    return;
  }
  std::string out;
  for (const char* p = text; *p; ++p) {
    // Unsigned, since a plain char may be signed: bytes of 0x80 and up, as in UTF-8 text, would
    // then be negative, pass the c < 0x20 test and become question marks.
    unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // XML 1.0 has no form at all for the other C0 controls.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += '?';
        else
          out += static_cast<char>(c);
    }
  }
  fputs(out.c_str(), stdout);
}

U32 Serializer::begin_output(eOutputFormat format) {
  // Stored even when refused: format 3 returns 12 here, and later calls refuse too because
  // Supported() sees the 3.
  mFormat = static_cast<U32>(format);
  if (mFormat == OUTPUT_XML)
    Put("<?xml version=\"1.0\"?><output xmlns:esxcli=\"zvfendro\">\n");
  else if (mFormat == OUTPUT_TEXT)
    Put(kStars);
  else
    return kFormatNotSupported;
  return 0;
}

U32 Serializer::end_output() {
  if (mFormat == OUTPUT_XML)
    Put("</output>\n");
  else if (mFormat == OUTPUT_TEXT)
    Put(kStars);
  mFormat = 0;
  fflush(stdout);
  return 0;
}

U32 Serializer::begin_list_output(eListType type) {
  if (!Supported()) return kFormatNotSupported;
  if (mFormat == OUTPUT_TEXT) return 0;
  static const char* const kLists[] = {"<list type=\"string\">\n", "<list type=\"int\">\n",
                                       "<list type=\"bool\">\n", "<list type=\"structure\">\n"};
  // The type is the index into kLists, so the strings must stay in eListType order. Text output
  // has already returned, so a bad type is refused only for XML.
  if (static_cast<unsigned>(type) > LIST_STRUCTURE) return kFormatNotSupported;
  Put(kLists[type]);
  return 0;
}

U32 Serializer::end_list_output() {
  if (!Supported()) return kFormatNotSupported;
  if (mFormat == OUTPUT_XML) Put("</list>\n");
  return 0;
}

// Prints the items only; in XML the caller puts the list element around them. In text the last
// item has a comma too, so a and b give "a,b," and an empty list gives a bare newline.
U32 Serializer::output_list(const std::vector<OrbnStringT<char>>& values) {
  if (!Supported()) return kFormatNotSupported;
  for (const OrbnStringT<char>& v : values) {
    if (mFormat == OUTPUT_XML) {
      Put("<string>");
      PutValue(v.c_str());
      Put("</string>");
    } else {
      PutValue(v.c_str());
      Put(",");
    }
  }
  if (mFormat == OUTPUT_TEXT) Put("\n");
  return 0;
}

U32 Serializer::output_list(const std::vector<int>& values) {
  if (!Supported()) return kFormatNotSupported;
  for (int v : values) printf(mFormat == OUTPUT_XML ? "<int>%d</int>" : "%d,", v);
  if (mFormat == OUTPUT_TEXT) Put("\n");
  return 0;
}

U32 Serializer::output_list(const std::vector<bool>& values) {
  if (!Supported()) return kFormatNotSupported;
  for (bool v : values) printf(mFormat == OUTPUT_XML ? "<bool>%s</bool>" : "%s,", v ? "true" : "false");
  if (mFormat == OUTPUT_TEXT) Put("\n");
  return 0;
}

U32 Serializer::begin_struct_output(OrbnStringT<char> name) {
  if (!Supported()) return kFormatNotSupported;
  if (mFormat == OUTPUT_XML) {
    Put("<structure typeName=\"");
    PutValue(name.c_str());
    Put("\">\n");
  } else {
    PutValue(name.c_str());
    Put(":\n");
  }
  return 0;
}

U32 Serializer::end_struct_output() {
  if (!Supported()) return kFormatNotSupported;
  if (mFormat == OUTPUT_XML) Put("</structure>\n");
  return 0;
}

// In text the line stays open after the colon and end_field_output adds nothing, so what is
// printed in between must bring its own newline: output_list does, output_string does not.
U32 Serializer::begin_field_output(OrbnStringT<char> name) {
  if (!Supported()) return kFormatNotSupported;
  if (mFormat == OUTPUT_XML) {
    Put("<field name=\"");
    PutValue(name.c_str());
    Put("\">\n");
  } else {
    PutValue(name.c_str());
    Put(": ");
  }
  return 0;
}

U32 Serializer::end_field_output() {
  if (!Supported()) return kFormatNotSupported;
  if (mFormat == OUTPUT_XML) Put("</field>\n");
  return 0;
}

U32 Serializer::output_field(OrbnStringT<char> name, OrbnStringT<char> value) {
  if (!Supported()) return kFormatNotSupported;
  begin_field_output(name);
  if (mFormat == OUTPUT_XML) {
    Put("<string>");
    PutValue(value.c_str());
    Put("</string></field>\n");
  } else {
    PutValue(value.c_str());
    Put("\n");
  }
  return 0;
}

U32 Serializer::output_field(OrbnStringT<char> name, u64 value, eIntType type) {
  if (!Supported()) return kFormatNotSupported;
  const bool xml = mFormat == OUTPUT_XML;
  // The 32-bit types use only the low half: 0xFFFFFFFF prints as 4294967295 for INT_U32, -1 for
  // INT_S32, and for INT_HEX as ffffffff in text but -1 in XML.
  const U32 low = static_cast<U32>(value);
  char num[32];
  switch (type) {
    case INT_S32:
    case INT_HEX:
      if (type == INT_HEX && !xml)
        snprintf(num, sizeof num, "%x", low);
      else
        snprintf(num, sizeof num, "%d", static_cast<int>(low));
      break;
    case INT_U32: snprintf(num, sizeof num, "%u", low); break;
    case INT_S64: snprintf(num, sizeof num, "%lld", static_cast<long long>(value)); break;
    case INT_U64: snprintf(num, sizeof num, "%llu", static_cast<unsigned long long>(value)); break;
    default: return kFormatNotSupported;
  }
  // Opened only once the type is accepted, so that a refused type leaves no half-written field.
  begin_field_output(name);
  if (xml)
    printf("<int>%s</int></field>\n", num);
  else
    printf("%s\n", num);
  return 0;
}

U32 Serializer::output_field(OrbnStringT<char> name, bool value) {
  if (!Supported()) return kFormatNotSupported;
  begin_field_output(name);
  if (mFormat == OUTPUT_XML)
    printf("<bool>%s</bool></field>\n", value ? "true" : "false");
  else
    printf("%s\n", value ? "true" : "false");
  return 0;
}

// maxLen counts characters before escaping: with 5, abcdefg is cut to abcde, while five ampersands
// pass whole and take 25 characters in XML. A null format gives an empty string.
U32 Serializer::output_string(U32 maxLen, const char* format, ...) {
  if (!Supported()) return kFormatNotSupported;
  // In size_t, so the largest length cannot wrap to a zero-size buffer.
  size_t size = static_cast<size_t>(maxLen) + 1;
  char* buf = static_cast<char*>(malloc(size));
  if (buf == nullptr) return kOutOfMemory;
  va_list ap;
  va_start(ap, format);
  if (format)
    vsnprintf(buf, size, format, ap);
  else
    buf[0] = '\0';
  va_end(ap);
  if (mFormat == OUTPUT_XML) Put("<string>");
  PutValue(buf);
  if (mFormat == OUTPUT_XML) Put("</string>");
  free(buf);
  return 0;
}
