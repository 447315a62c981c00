// Console output and the result serializer (esxcli XML or plain text).
#ifndef ZESXCLI_SERIALIZER_H
#define ZESXCLI_SERIALIZER_H

#include <vector>

#include "OrbnStringT.h"
#include "ZesxcliTypes.h"

// Descriptor of the `log` copy; -1 while none is open.
extern int g_hLogFile;

// Prints a message to standard output (unless level is 0xFFFF) and copies it, cut at
// 4095 characters, to the log copy.
void Output(unsigned short level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends text to the log copy when one is open; write errors are ignored.
void LogToFile(const char* text);
// Closes the log copy, if one is open.
void CloseLogFile();

class Serializer {
 public:
  // Fixed underlying types: a caller's number outside the names is a value to refuse, not
  // undefined behaviour.
  enum eOutputFormat : U32 { OUTPUT_XML = 1, OUTPUT_TEXT = 2 };
  enum eListType : U32 { LIST_STRING = 0, LIST_INT = 1, LIST_BOOL = 2, LIST_STRUCTURE = 3 };
  enum eIntType { INT_S32 = 0, INT_U32 = 1, INT_S64 = 2, INT_U64 = 3, INT_HEX = 4 };

  Serializer();
  virtual ~Serializer();

  virtual U32 begin_output(eOutputFormat format);
  virtual U32 end_output();
  virtual U32 begin_list_output(eListType type);
  virtual U32 end_list_output();
  virtual U32 output_list(const std::vector<OrbnStringT<char>>& values);
  virtual U32 output_list(const std::vector<int>& values);
  virtual U32 output_list(const std::vector<bool>& values);
  virtual U32 begin_struct_output(OrbnStringT<char> name);
  virtual U32 end_struct_output();
  virtual U32 begin_field_output(OrbnStringT<char> name);
  virtual U32 end_field_output();
  virtual U32 output_field(OrbnStringT<char> name, OrbnStringT<char> value);
  virtual U32 output_field(OrbnStringT<char> name, u64 value, eIntType type);
  virtual U32 output_field(OrbnStringT<char> name, bool value);
  virtual U32 output_string(U32 maxLen, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

  // A text literal is a string value, not a bool.
  U32 output_field(OrbnStringT<char> name, const char* value) {
    return output_field(name, OrbnStringT<char>(value));
  }

  U32 GetOutputFormat() const { return mFormat; }

 private:
  bool Supported() const { return mFormat == OUTPUT_XML || mFormat == OUTPUT_TEXT; }
  void Put(const char* text);
  void PutValue(const char* text);  // escaped in XML

  U32 mFormat;
};

#endif
