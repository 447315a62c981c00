/*
 * Builds the output a test expects and fetches the output the program really gives, so that the
 * two can be compared as strings. A list of Field values describes the data once; XmlFields and
 * TextFields render it in either format, and the list and info functions put the surrounding frame
 * around it. Real output comes from single runs or from one prompt session cut at its prompts, and
 * ExpectTwins joins both sides. OutAndStatus and WellFormed use files with fixed names in the host
 * directory, so runs that share a directory must not overlap.
 */
#include "transcript.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "run_program.h"
#include "test_root.h"

namespace zvtest {

// These strings are built during static initialisation, so initialisers of globals in other source
// files cannot rely on them being ready.
const std::string kXmlHead = "<?xml version=\"1.0\"?><output xmlns:esxcli=\"zvfendro\">\n";
const std::string kXmlTail = "</output>\n";
const std::string kStars = std::string(52, '*') + "\n";

// The flag, not the items, marks a list, so an empty one is still rendered as a list and not as an
// empty string value.
Field ListField(const std::string& name, const std::vector<std::string>& items) {
  Field f;
  f.name = name;
  f.list = true;
  f.items = items;
  return f;
}

// A non-empty rowName is what the renderers test for, so it must be given even when there are no
// rows.
Field StructListField(const std::string& name, const std::string& rowName, const std::vector<Fields>& rows) {
  Field f;
  f.name = name;
  f.rowName = rowName;
  f.rows = rows;
  return f;
}

// The mark changes only the XML, where the value stands in an int element; the text form is the
// same as for a string.
Field Number(const std::string& name, const std::string& value) {
  Field f;
  f.name = name;
  f.value = value;
  f.number = true;
  return f;
}

Field Bool(const std::string& name, bool value) {
  Field f{name, value ? "true" : "false"};
  f.boolean = true;
  return f;
}

// Checks rowName first, then list, and treats the rest as a single value. Names and values are
// inserted unescaped, so they must be passed in the form they have in the XML. Number("Port", "3")
// gives an int element holding 3, with the field closed on that same line.
std::string XmlFields(const Fields& fields) {
  std::string s;
  for (const Field& f : fields) {
    s += "<field name=\"" + f.name + "\">\n";
    if (!f.rowName.empty()) {
      s += "<list type=\"structure\">\n";
      for (const Fields& r : f.rows) s += "<structure typeName=\"" + f.rowName + "\">\n" + XmlFields(r) + "</structure>\n";
      s += "</list>\n</field>\n";
      continue;
    }
    if (f.list) {
      s += "<list type=\"string\">\n";
      for (const std::string& i : f.items) s += "<string>" + i + "</string>";
      s += "</list>\n</field>\n";
      continue;
    }
    const char* kind = f.boolean ? "bool" : f.number ? "int" : "string";
    s += std::string("<") + kind + ">" + f.value + "</" + kind + "></field>\n";
  }
  return s;
}

// A structure list puts no newline after its label: one row gives "Ports: Port:" and then the
// row's fields, and no rows leave "Ports: " for the next output to continue. A string list keeps a
// comma after its last item, so x and y give "Names: x,y,".
std::string TextFields(const Fields& fields) {
  std::string s;
  for (const Field& f : fields) {
    if (!f.rowName.empty()) {
      s += f.name + ": ";
      for (const Fields& r : f.rows) s += f.rowName + ":\n" + TextFields(r);
      continue;
    }
    if (!f.list) {
      s += f.name + ": " + f.value + "\n";
      continue;
    }
    s += f.name + ": ";
    for (const std::string& i : f.items) s += i + ",";
    s += "\n";
  }
  return s;
}

std::string XmlList(const std::string& structName, const std::vector<Fields>& rows) {
  std::string s = kXmlHead + "<list type=\"structure\">\n";
  for (const Fields& r : rows) s += "<structure typeName=\"" + structName + "\">\n" + XmlFields(r) + "</structure>\n";
  return s + "</list>\n" + kXmlTail;
}

std::string TextList(const std::string& structName, const std::vector<Fields>& rows) {
  std::string s = kStars;
  for (const Fields& r : rows) s += structName + ":\n" + TextFields(r);
  return s + kStars;
}

std::vector<Fields> OneFieldRows(const std::string& field, const std::vector<std::string>& values) {
  std::vector<Fields> rows;
  for (const std::string& v : values) rows.push_back({{field, v}});
  return rows;
}

// The order is fixed: Message, then the extra fields, then a list of at most one structure. A null
// fields pointer leaves that list empty, as in a failure.
std::string XmlInfo(const std::string& structName, const std::string& message, const std::string& dataField,
                    const std::string& listStruct, const Fields* fields, const Fields& before) {
  std::string s = kXmlHead + "<structure typeName=\"" + structName + "\">\n" + XmlFields({{"Message", message}}) +
                  XmlFields(before) + "<field name=\"" + dataField + "\">\n<list type=\"structure\">\n";
  if (fields) s += "<structure typeName=\"" + listStruct + "\">\n" + XmlFields(*fields) + "</structure>\n";
  return s + "</list>\n</field>\n</structure>\n" + kXmlTail;
}

// With null fields the closing stars follow the data field's label on the same line.
std::string TextInfo(const std::string& structName, const std::string& message, const std::string& dataField,
                     const std::string& listStruct, const Fields* fields, const Fields& before) {
  std::string s = kStars + structName + ":\nMessage: " + message + "\n" + TextFields(before) + dataField + ": ";
  if (fields) s += listStruct + ":\n" + TextFields(*fields);
  return s + kStars;
}

// The added "q" ends the session. The prompt at which it is read also closes the output of the
// last command, so n lines normally give n parts.
std::vector<std::string> AtPrompt(const std::vector<std::string>& lines) {
  std::string input;
  for (const std::string& l : lines) input += l + "\n";
  return PromptOutputs(runFendrocli({}, input + "q\n").out);
}

// Keeps only what lies between two prompts: "hi$>A$>B$>bye" gives "A" and "B". A "$>" inside a
// command's output would split that output too.
std::vector<std::string> PromptOutputs(const std::string& out) {
  std::vector<std::string> parts;
  size_t at = 0;
  while ((at = out.find("$>", at)) != std::string::npos) {
    at += 2;
    const size_t next = out.find("$>", at);
    if (next == std::string::npos) break;
    parts.push_back(out.substr(at, next - at));
  }
  return parts;
}

// Turns flat text back into rows. Lines before the first heading are dropped, and so are lines
// without ": ", such as the stars. The split is at the first ": ", so a value may contain another.
// A heading that shares its line with a label, as TextInfo writes it, does not start a row.
std::vector<Fields> ParseText(const std::string& text, const std::string& structName) {
  std::vector<Fields> rows;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line == structName + ":") {
      rows.emplace_back();
      continue;
    }
    const size_t colon = line.find(": ");
    if (!rows.empty() && colon != std::string::npos) {
      Field f;
      f.name = line.substr(0, colon);
      f.value = line.substr(colon + 2);
      rows.back().push_back(f);
    }
  }
  return rows;
}

// A row without the field adds nothing, so positions match the rows only if each row has the field
// exactly once.
std::vector<std::string> Column(const std::vector<Fields>& rows, const std::string& name) {
  std::vector<std::string> values;
  for (const Fields& r : rows)
    for (const Field& f : r)
      if (f.name == name) values.push_back(f.value);
  return values;
}

bool Contains(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> w;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    // Runs of blanks, and blanks at either end, yield no empty words.
    if (end > at) w.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return w;
}

std::string Out(const std::vector<std::string>& args) { return runFendrocli(args, "").out; }

// Reads the exit code from the debug log, which DEBUG_LEVEL=1 turns on for this run. The status is
// -1 if the log holds no exit line.
std::pair<std::string, int> OutAndStatus(const std::vector<std::string>& args) {
  // The debug log of the host in use, which a test's session may have changed.
  const char* host = getenv("ZV_SIMHOST");
  const std::string path = std::string(host ? host : hostDir().c_str()) + "/root/var/tmp/fendrocli.log";
  // Without this an exit code left by an earlier run could be taken for this one's.
  remove(path.c_str());
  const std::string out = runFendrocli(args, "", {"DEBUG_LEVEL=1"}).out;
  const std::string log = readFile(path);
  const std::string key = "main: Program Exit Code: (";
  const size_t at = log.rfind(key);
  return {out, at == std::string::npos ? -1 : atoi(log.c_str() + at + key.size())};
}

bool WellFormed(const std::string& xml) {
  const std::string path = hostDir() + "/check.xml";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before xmllint reads it.
  std::ofstream(path, std::ios::binary) << xml;
  return system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

// Runs a command under its XML verb and under the same verb with "cli" appended, so "list" pairs
// with "listcli", and compares each output with its expected document.
void ExpectTwins(std::vector<std::string> words, const std::string& xmlVerb, const std::vector<std::string>& rest,
                 const std::string& xml, const std::string& text) {
  std::vector<std::string> a = words, b = words;
  a.push_back(xmlVerb);
  b.push_back(xmlVerb + "cli");
  a.insert(a.end(), rest.begin(), rest.end());
  b.insert(b.end(), rest.begin(), rest.end());
  // Both at one prompt, unless a word holds a blank that the prompt would split.
  std::string lineA, lineB;
  // Looking at the first command is enough, because the second differs only in the suffix of the
  // verb. An empty word counts too, since it would vanish at the prompt.
  bool blank = false;
  for (const std::string& w : a) {
    blank = blank || w.empty() || w.find(' ') != std::string::npos;
    lineA += (lineA.empty() ? "" : " ") + w;
  }
  for (const std::string& w : b) lineB += (lineB.empty() ? "" : " ") + w;
  std::vector<std::string> got;
  if (blank)
    got = {Out(a), Out(b)};
  else
    got = AtPrompt({lineA, lineB});
  // A wrong count leaves this function before got is indexed; the calling test carries on.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], xml);
  EXPECT_TRUE(WellFormed(got[0])) << got[0];
  EXPECT_EQ(got[1], text);
}

// Parsed rows carry no types, so this marks the numeric fields before they are rendered as XML.
// The flag is assigned, not added, which clears earlier marks on fields not named.
std::vector<Fields> WithNumbers(std::vector<Fields> rows, const std::vector<std::string>& numbers) {
  for (Fields& r : rows)
    for (Field& f : r) f.number = Contains(numbers, f.name);
  return rows;
}

std::string HelpBanner(const std::string& mode) {
  return "\r\nFollowing is the list of available commands in the " + mode +
         " command mode.\r\nFor detailed information of each command, please type 'command ?'\r\n"
         "All commands are case insensitive.\r\n\r\n";
}

std::string HelpLine(std::string word, const std::string& description) {
  // Pads to 12 columns, so "info" gains 8 blanks; the max keeps resize from cutting a longer word.
  word.resize(std::max<size_t>(word.size(), 12), ' ');
  return word + ": " + description + "\r\n";
}

std::string HostFile(const std::string& name) { return std::string(ZV_HOSTS_DIR) + "/" + name; }

}  // namespace zvtest
