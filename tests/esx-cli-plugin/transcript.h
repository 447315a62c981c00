// Expected renderings of the command output (esxcli XML and text) and runs of the real
// program on the simulated host, shared by the command-tree transcripts.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace zvtest {

extern const std::string kXmlHead;
extern const std::string kXmlTail;
extern const std::string kStars;

struct Field;
typedef std::vector<Field> Fields;

// A field of a structure: a string, an integer (number), a list of strings (list) or a list
// of structures named rowName.
struct Field {
  std::string name;
  std::string value;
  bool number = false;
  bool list = false;
  std::vector<std::string> items = {};
  std::string rowName = {};
  std::vector<Fields> rows = {};
  bool boolean = false;  // an XML <bool>
};

Field ListField(const std::string& name, const std::vector<std::string>& items);
Field StructListField(const std::string& name, const std::string& rowName, const std::vector<Fields>& rows);
// An integer field.
Field Number(const std::string& name, const std::string& value);
// A boolean field ("true" or "false").
Field Bool(const std::string& name, bool value);

std::string XmlFields(const Fields& fields);
std::string TextFields(const Fields& fields);
// A top-level list of structures of one name.
std::string XmlList(const std::string& structName, const std::vector<Fields>& rows);
std::string TextList(const std::string& structName, const std::vector<Fields>& rows);
std::vector<Fields> OneFieldRows(const std::string& field, const std::vector<std::string>& values);
// An information frame: a structure with its message, then the fields `before` adds (such
// as a reboot flag), and a data field holding a list with at most one structure.
std::string XmlInfo(const std::string& structName, const std::string& message, const std::string& dataField,
                    const std::string& listStruct, const Fields* fields, const Fields& before = {});
std::string TextInfo(const std::string& structName, const std::string& message, const std::string& dataField,
                     const std::string& listStruct, const Fields* fields, const Fields& before = {});

// Runs command lines at the prompt of one program run; the output of each line, in order.
std::vector<std::string> AtPrompt(const std::vector<std::string>& lines);
// The output of each line of a prompt session's output, in order.
std::vector<std::string> PromptOutputs(const std::string& out);
// The structures of a text rendering: each structure's fields, in order.
std::vector<Fields> ParseText(const std::string& text, const std::string& structName);
std::vector<std::string> Column(const std::vector<Fields>& rows, const std::string& name);
bool Contains(const std::vector<std::string>& v, const std::string& x);
// The words of a command line, split at blanks.
std::vector<std::string> Split(const std::string& line);
std::string Out(const std::vector<std::string>& args);
// The output and the command status the debug log records for one command-line run.
std::pair<std::string, int> OutAndStatus(const std::vector<std::string>& args);
// xmllint's verdict on a document.
bool WellFormed(const std::string& xml);
// Runs the XML verb and its text twin and checks both against their expected forms.
void ExpectTwins(std::vector<std::string> words, const std::string& xmlVerb, const std::vector<std::string>& rest,
                 const std::string& xml, const std::string& text);
// Marks the fields that the program prints as integers.
std::vector<Fields> WithNumbers(std::vector<Fields> rows, const std::vector<std::string>& numbers);

std::string HelpBanner(const std::string& mode);
std::string HelpLine(std::string word, const std::string& description);
// A scenario host description of tests/hosts.
std::string HostFile(const std::string& name);

}  // namespace zvtest
