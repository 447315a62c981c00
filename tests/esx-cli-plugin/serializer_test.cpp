// Serializer bytes in both forms, and Output's log copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "Serializer.h"
#include "test_root.h"

namespace {

using S = Serializer;

// Returns what body writes to standard output. The first flush keeps text buffered earlier out of
// the capture, the second pushes out what body left in the buffer. Captures must not nest, and a
// failed EXPECT inside body prints into the captured text too, so a comparison after it can fail
// as a consequence.
std::string Capture(const std::function<void()>& body) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  body();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Parses the text with a real XML parser; true when it is well-formed.
bool WellFormedXml(const std::string& xml) {
  std::string path = zvtest::hostDir() + "/doc.xml";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return false;
  fwrite(xml.data(), 1, xml.size(), f);
  fclose(f);
  // Without xmllint on the path the shell returns a non-zero status, so every document then counts
  // as malformed.
  std::string cmd = "xmllint --noout '" + path + "' 2>/dev/null";
  return system(cmd.c_str()) == 0;
}

// Writes one field in a structure in a list, so that both forms can be compared for the same
// calls; the end calls close in reverse order what the begin calls opened.
std::string AdapterList(S::eOutputFormat format, const char* value) {
  return Capture([&] {
    Serializer s;
    s.begin_output(format);
    s.begin_list_output(S::LIST_STRUCTURE);
    s.begin_struct_output("AdapterList");
    s.output_field("Adapters", value);
    s.end_struct_output();
    s.end_list_output();
    s.end_output();
  });
}

TEST(Serializer, StructureListGoldenBytes) {
  const std::string xml = AdapterList(S::OUTPUT_XML, "Adapter_0_4_0");
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\"?><output xmlns:esxcli=\"zvfendro\">\n"
            "<list type=\"structure\">\n"
            "<structure typeName=\"AdapterList\">\n"
            "<field name=\"Adapters\">\n"
            "<string>Adapter_0_4_0</string></field>\n"
            "</structure>\n"
            "</list>\n"
            "</output>\n");
  EXPECT_TRUE(WellFormedXml(xml));
  // In text the list and type markup vanish: the structure's name becomes a heading and the field
  // one "name: value" line.
  EXPECT_EQ(AdapterList(S::OUTPUT_TEXT, "Adapter_0_4_0"),
            "****************************************************\n"
            "AdapterList:\n"
            "Adapters: Adapter_0_4_0\n"
            "****************************************************\n");
}

TEST(Serializer, EscapesOnlyInXml) {
  // The hex escape stops at g, which is no hex digit; a letter from a to f there would become part
  // of it. XML 1.0 cannot carry the byte 1, so a question mark takes its place, while the tab is
  // legal and stays.
  const char* nasty = "a&b<c>d\"e'f\x01g\th";
  const std::string xml = AdapterList(S::OUTPUT_XML, nasty);
  EXPECT_NE(xml.find("<string>a&amp;b&lt;c&gt;d&quot;e&apos;f?g\th</string>"), std::string::npos);
  EXPECT_TRUE(WellFormedXml(xml));
  EXPECT_NE(AdapterList(S::OUTPUT_TEXT, nasty).find(std::string("Adapters: ") + nasty + "\n"),
            std::string::npos);
}

TEST(Serializer, NumberTypes) {
  struct Case {
    u64 value;
    S::eIntType type;
    const char* xml;
    const char* text;
  };
  // The type decides how many bits count: 0x1FFFFFFFE keeps its low 32 bits, 0xFFFFFFFE, which is
  // -2 signed and 4294967294 unsigned. INT_HEX is hexadecimal only in text; XML gets the signed
  // 32-bit decimal, so ffffffff becomes -1.
  const Case cases[] = {
      {0xFFFFFFFFull, S::INT_HEX, "<int>-1</int>", "ffffffff"},
      {0x1234ABCDull, S::INT_HEX, "<int>305441741</int>", "1234abcd"},
      {0x1FFFFFFFEull, S::INT_S32, "<int>-2</int>", "-2"},
      {0x1FFFFFFFEull, S::INT_U32, "<int>4294967294</int>", "4294967294"},
      {0xFFFFFFFFFFFFFFFFull, S::INT_S64, "<int>-1</int>", "-1"},
      {0xFFFFFFFFFFFFFFFFull, S::INT_U64, "<int>18446744073709551615</int>", "18446744073709551615"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string xml = Capture([&] {
      Serializer s;
      s.begin_output(S::OUTPUT_XML);
      s.output_field("N", c.value, c.type);
    });
    // Drops the first line, which begin_output wrote, and compares only the field.
    EXPECT_EQ(xml.substr(xml.find('\n') + 1), std::string("<field name=\"N\">\n") + c.xml + "</field>\n");
    std::string text = Capture([&] {
      Serializer s;
      s.begin_output(S::OUTPUT_TEXT);
      s.output_field("N", c.value, c.type);
    });
    EXPECT_EQ(text.substr(text.find('\n') + 1), std::string("N: ") + c.text + "\n");
  }
}

TEST(Serializer, ListsAndBools) {
  std::string xml = Capture([] {
    Serializer s;
    s.begin_output(S::OUTPUT_XML);
    s.begin_list_output(S::LIST_STRING);
    s.output_list(std::vector<OrbnStringT<char>>{});
    s.output_list(std::vector<OrbnStringT<char>>{"a", "b&"});
    s.end_list_output();
    s.begin_list_output(S::LIST_INT);
    s.output_list(std::vector<int>{-1, 2});
    s.end_list_output();
    s.begin_list_output(S::LIST_BOOL);
    s.output_list(std::vector<bool>{true, false});
    s.end_list_output();
    s.output_field("On", true);
    s.end_output();
  });
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\"?><output xmlns:esxcli=\"zvfendro\">\n"
            "<list type=\"string\">\n<string>a</string><string>b&amp;</string></list>\n"
            "<list type=\"int\">\n<int>-1</int><int>2</int></list>\n"
            "<list type=\"bool\">\n<bool>true</bool><bool>false</bool></list>\n"
            "<field name=\"On\">\n<bool>true</bool></field>\n"
            "</output>\n");
  EXPECT_TRUE(WellFormedXml(xml));
  std::string text = Capture([] {
    Serializer s;
    s.begin_output(S::OUTPUT_TEXT);
    s.output_list(std::vector<OrbnStringT<char>>{});
    s.output_list(std::vector<OrbnStringT<char>>{"a", "b"});
    s.output_list(std::vector<int>{-1, 2});
    s.output_list(std::vector<bool>{true, false});
    s.output_field("On", false);
  });
  // The leading line break is the empty list, which adds nothing at all in XML; in text each
  // element is followed by a comma, the last one too.
  EXPECT_EQ(text.substr(text.find('\n') + 1), "\na,b,\n-1,2,\ntrue,false,\nOn: false\n");
}

TEST(Serializer, UnsupportedFormatPrintsNothing) {
  std::string out = Capture([] {
    Serializer s;
    EXPECT_EQ(s.output_field("x", "y"), 12u);  // no begin_output
    // A refused format leaves the serializer as if never begun: the output calls after it return
    // 12 and the format stays 0, yet end_output returns 0 and a valid begin_output still works
    // afterwards.
    EXPECT_EQ(s.begin_output(static_cast<S::eOutputFormat>(7)), 12u);
    EXPECT_EQ(s.begin_list_output(S::LIST_STRING), 12u);
    EXPECT_EQ(s.output_string(10, "%s", "abc"), 12u);
    EXPECT_EQ(s.end_output(), 0u);
    EXPECT_EQ(s.GetOutputFormat(), 0u);
    s.begin_output(S::OUTPUT_XML);
    EXPECT_EQ(s.begin_list_output(static_cast<S::eListType>(4)), 12u);
  });
  EXPECT_EQ(out, "<?xml version=\"1.0\"?><output xmlns:esxcli=\"zvfendro\">\n");
}

TEST(Serializer, OutputStringCutsAndNeverWraps) {
  std::string out = Capture([] {
    Serializer s;
    s.begin_output(S::OUTPUT_XML);
    // The length counts characters before escaping: 3 keeps a<b, which then grows to six
    // characters in the output.
    EXPECT_EQ(s.output_string(3, "%s", "a<bcdef"), 0u);
  });
  EXPECT_EQ(out.substr(out.find('\n') + 1), "<string>a&lt;b</string>");
  // The largest length must not wrap to a zero-size buffer.
  out = Capture([] {
    Serializer s;
    s.begin_output(S::OUTPUT_TEXT);
    EXPECT_EQ(s.output_string(0xFFFFFFFFu, "%s", "whole"), 0u);
  });
  EXPECT_EQ(out.substr(out.find('\n') + 1), "whole");
}

TEST(Output, PrintsAllAndCopiesTheFirst4095Characters) {
  const std::string path = zvtest::hostDir() + "/copy.log";
  g_hLogFile = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(g_hLogFile, 0);
  const std::string big(5000, 'x');
  std::string out = Capture([&] {
    Output(0, "%s", big.c_str());
    // With 0xFFFF the text goes to the log alone, so it is absent from out. The 4095 limit applies
    // to one call, not to the file: the log ends up with 4095 + 9 = 4104 characters.
    Output(0xFFFF, "%s", "copy only");
  });
  CloseLogFile();
  EXPECT_EQ(out, big);
  EXPECT_EQ(zvtest::readFile(path), big.substr(0, 4095) + "copy only");
  EXPECT_EQ(g_hLogFile, -1);
}

}  // namespace
