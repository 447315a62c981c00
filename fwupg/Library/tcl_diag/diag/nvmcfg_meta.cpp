// The NVM_META parser: logical lines (backslash continuation) copied once into a fixed line
// buffer and parsed in place; lists are built at the front and reversed once complete.
#include "nvmcfg_meta.h"

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_map>

// Parses NVM_META text into an owned tree of VAL nodes and answers queries on it. nvmcfg_create
// gathers a statement in Line, and parse_statement hands it to parse_set or parse_array, which
// read keys and values by advancing Txt and hang the results under the root. The first failure
// frees the tree and gives null. Line, Txt and Find_buffer are shared, so parses and lookups by
// number must not overlap. Texts and iterators handed out belong to the tree and end with
// nvmcfg_delete.
char nvmcfg_error_string[64];

namespace {

const size_t kLineSize = 98304;  // a logical line holds at most kLineSize - 1 characters
char Line[kLineSize];
char *Txt;
int Line_num;      // line feeds read so far
int Failing_line;  // the text line on which the logical line being parsed ends
char Find_buffer[32];

char *dup_range(const char *start, size_t len) {
  char *s = (char *)malloc(len + 1);
  if (!s) return nullptr;
  memcpy(s, start, len);
  s[len] = 0;
  return s;
}

VAL *new_val(TYPE type, void *v) {
  VAL *val = (VAL *)malloc(sizeof(VAL));
  if (!val) return nullptr;
  val->type = type;
  val->v = v;
  return val;
}

void free_list(list_node *node);

void free_val(VAL *val) {
  if (!val) return;
  if (val->type == T_STR)
    free(val->v);
  else
    free_list((list_node *)val->v);
  free(val);
}

void free_list(list_node *node) {
  while (node) {
    list_node *next = node->next;
    free(node->key);
    free_val(node->val);
    free(node);
    node = next;
  }
}

// Adds at the front of the list (reversed once complete); takes key and val.
bool push(VAL *list, char *key, VAL *val) {
  list_node *node = (list_node *)malloc(sizeof(list_node));
  if (!node) {
    free(key);
    free_val(val);
    return false;
  }
  node->key = key;
  node->val = val;
  node->next = (list_node *)list->v;
  list->v = node;
  return true;
}

// Brings back the order of the text, on which lookups rely: of duplicate keys the first one
// written is found.
void reverse(VAL *list) {
  list_node *done = nullptr, *node = (list_node *)list->v;
  while (node) {
    list_node *next = node->next;
    node->next = done;
    done = node;
    node = next;
  }
  list->v = done;
}

// Returns false so that callers can return it directly. Shows eight characters from Txt, padded
// when fewer remain; the column counts from 0 within the joined line.
bool fail(const char *kind) {
  snprintf(nvmcfg_error_string, sizeof nvmcfg_error_string, "pos <%d,%d> ... '%*.*s' - %s error", Failing_line,
           (int)(Txt - Line), 8, 8, Txt, kind);
  return false;
}

void skip_blanks() {
  while (*Txt && isspace((unsigned char)*Txt)) ++Txt;
}

// Braces and quotes count as key characters, so a closing brace needs a blank before it: in { 1 2}
// the last value reads as 2} and the list isn't ended.
bool is_key_char(char c) { return isprint((unsigned char)c) && c != ' '; }

// A whole key of the form [+-]0x<hex digits> in its decimal form, as a 32-bit integer.
char *convert_hex_key(const char *start, size_t len) {
  size_t i = 0;
  bool negative = false;
  if (len > 0 && (start[0] == '+' || start[0] == '-')) {
    negative = start[0] == '-';
    i = 1;
  }
  // At least one digit must follow the 0x. A null result makes read_key keep the text as written.
  if (len < i + 3 || start[i] != '0' || (start[i + 1] != 'x' && start[i + 1] != 'X')) return nullptr;
  uint32_t value = 0;
  for (size_t j = i + 2; j < len; ++j) {
    if (!isxdigit((unsigned char)start[j])) return nullptr;
    char c = (char)tolower((unsigned char)start[j]);
    value = value * 16 + (uint32_t)(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  // The result matches the text nvmcfg_find_int builds: 0x10 gives 16, while 0xFFFFFFFF and -0x1
  // both give -1. More than eight digits keep the low 32 bits.
  if (negative) value = 0u - value;
  char text[16];
  snprintf(text, sizeof text, "%d", (int32_t)value);
  return dup_range(text, strlen(text));
}

// A run of printable characters other than the blank; hexadecimal numbers become decimal.
bool read_key(char **out) {
  skip_blanks();
  const char *start = Txt;
  while (*Txt && is_key_char(*Txt)) ++Txt;
  size_t len = (size_t)(Txt - start);
  if (len == 0) return fail("key expected");
  char *converted = convert_hex_key(start, len);
  *out = converted ? converted : dup_range(start, len);
  return *out != nullptr;
}

// Takes a quoted text, a braced text or a bare run and returns it as a T_STR without its
// delimiters. Quotes have no escape; nested braces are counted and kept, so {a {b} c} gives a {b}
// c. Bare values go through read_key and get hexadecimal turned into decimal, the other two don't.
bool read_value(VAL **out) {
  skip_blanks();
  char *text = nullptr;
  if (*Txt == '"') {
    char *open = Txt++;
    char *close = strchr(Txt, '"');
    if (!close) {
      // Back to the opening quote, so that the message points at it and not past it.
      Txt = open;
      return fail("string not ended");
    }
    text = dup_range(Txt, (size_t)(close - Txt));
    Txt = close + 1;
  } else if (*Txt == '{') {
    char *open = Txt++;
    int depth = 1;
    char *p = Txt;
    for (; *p; ++p) {
      if (*p == '{') ++depth;
      if (*p == '}' && --depth == 0) break;
    }
    if (!*p) {
      Txt = open;
      return fail("braces sequence not ended");
    }
    text = dup_range(Txt, (size_t)(p - Txt));
    Txt = p + 1;
  } else if (!read_key(&text)) {
    return false;
  }
  if (!text) return false;
  *out = new_val(T_STR, text);
  if (!*out) free(text);
  return *out != nullptr;
}

bool expect(const char *word) {
  skip_blanks();
  size_t len = strlen(word);
  if (strncmp(Txt, word, len) != 0) return fail("syntax");
  Txt += len;
  return true;
}

// set NAME { value ... }
bool parse_set(VAL *root) {
  char *name = nullptr;
  if (!read_key(&name)) return false;
  VAL *array = new_val(T_ARRAY, nullptr);
  // Attached before it is filled, so on a later error nvmcfg_create frees it together with the
  // root.
  if (!array || !push(root, name, array)) return false;  // push owns both now
  if (!expect("{")) return false;
  for (;;) {
    skip_blanks();
    if (*Txt == '}') break;
    VAL *value = nullptr;
    if (!read_value(&value) || !push(array, nullptr, value)) {
      reverse(array);
      return false;
    }
  }
  reverse(array);
  return true;
}

// array set NAME { key value ... }; a key "outer,inner" files inner under the outer key.
bool parse_array(VAL *root) {
  if (!expect("set")) return false;
  char *name = nullptr;
  if (!read_key(&name)) return false;
  VAL *dic = new_val(T_DIC, nullptr);
  if (!dic || !push(root, name, dic)) return false;
  std::unordered_map<std::string, VAL *> outer;
  bool ok = expect("{");
  while (ok) {
    skip_blanks();
    if (*Txt == '}') break;
    char *key = nullptr;
    VAL *value = nullptr;
    if (!read_key(&key)) {
      ok = false;
      break;
    }
    if (!read_value(&value)) {
      free(key);
      ok = false;
      break;
    }
    char *comma = strchr(key, ',');
    if (!comma) {
      ok = push(dic, key, value);
      continue;
    }
    std::string outer_key(key, (size_t)(comma - key));
    // A reference into the map, so a dictionary made below is found again by later keys. 1,name
    // and 1,size both land under the outer key 1, as name and size. Only the first comma splits.
    VAL *&inner = outer[outer_key];
    if (!inner) {
      char *outer_copy = dup_range(outer_key.data(), outer_key.size());
      inner = new_val(T_DIC, nullptr);
      if (!push(dic, outer_copy, inner) || !outer_copy || !inner) {  // push owns both
        free(key);
        free_val(value);
        // Leaves without the reversals below, since the map may now hold a null or an already
        // freed dictionary.
        return false;
      }
    }
    char *inner_key = dup_range(comma + 1, strlen(comma + 1));
    free(key);
    if (!inner_key) {
      free_val(value);
      return false;
    }
    ok = push(inner, inner_key, value);
  }
  // Inner dictionaries can be reversed only here, as keys for different outer names may be mixed
  // up to the closing brace.
  for (auto &entry : outer) reverse(entry.second);
  reverse(dic);
  return ok;
}

bool parse_statement(VAL *root) {
  Txt = Line;
  skip_blanks();
  if (strncmp(Txt, "set", 3) == 0) {
    Txt += 3;
    return parse_set(root);
  }
  if (strncmp(Txt, "array", 5) == 0) {
    Txt += 5;
    return parse_array(root);
  }
  return true;  // comments and other commands
}

}  // namespace

VAL *nvmcfg_create(char *text) {
  // Cleared at the start, so a null result with an empty message means a null text or a failed
  // allocation.
  nvmcfg_error_string[0] = 0;
  Line_num = 0;
  if (!text) return nullptr;
  VAL *root = new_val(T_DIC, nullptr);
  if (!root) return nullptr;
  const char *p = text;
  while (*p) {
    size_t len = 0;
    bool overflow = false;
    for (;;) {
      while (*p && *p != '\n' && *p != '\r') {
        if (len < kLineSize - 1)
          Line[len++] = *p;
        else
          overflow = true;
        ++p;
      }
      // Taken before the line feeds are counted, so it names the line just read and not the one
      // after it.
      Failing_line = Line_num + 1;
      // A run of line ends is swallowed at once: empty lines count in Line_num but give no
      // statement, and a continuation goes on with the next line that isn't empty.
      while (*p == '\n' || *p == '\r') {
        if (*p == '\n') ++Line_num;
        ++p;
      }
      if (overflow || len == 0 || Line[len - 1] != '\\') break;
      // The backslash becomes a blank, so the words on both sides of the join stay apart.
      Line[len - 1] = ' ';
      if (!*p) break;
    }
    Line[len] = 0;
    Txt = Line + len;
    bool ok = overflow ? fail("syntax") : len == 0 || parse_statement(root);
    if (!ok) {
      reverse(root);
      free_val(root);
      return nullptr;
    }
  }
  reverse(root);
  return root;
}

void nvmcfg_delete(VAL *value) { free_val(value); }

namespace {

list_node *find_node(VAL *dic, const char *key) {
  if (!dic || dic->type != T_DIC || !key) return nullptr;
  for (list_node *node = (list_node *)dic->v; node; node = node->next)
    if (strcmp(node->key, key) == 0) return node;
  return nullptr;
}

}  // namespace

VAL *nvmcfg_find(VAL *dic, const char *key) {
  list_node *node = find_node(dic, key);
  return node ? node->val : nullptr;
}

VAL *nvmcfg_find_int(VAL *dic, unsigned n) {
  // Printed as signed to match converted hexadecimal keys: 0xFFFFFFFF is looked up as -1.
  snprintf(Find_buffer, sizeof Find_buffer, "%d", (int)n);
  return nvmcfg_find(dic, Find_buffer);
}

char *nvmcfg_find_key(VAL *dic, char *key) {
  list_node *node = find_node(dic, key);
  return node ? node->key : nullptr;
}

char *nvmcfg_find_int_key(VAL *dic, unsigned n) {
  snprintf(Find_buffer, sizeof Find_buffer, "%d", (int)n);
  return nvmcfg_find_key(dic, Find_buffer);
}

char *nvmcfg_str(VAL *value) { return value && value->type == T_STR ? (char *)value->v : nullptr; }

int nvmcfg_int(VAL *value) {
  const char *s = nvmcfg_str(value);
  // Read in 64 bits and cut to 32, so 4294967295 comes out as -1.
  return s ? (int)(uint32_t)strtoull(s, nullptr, 0) : 0;
}

int nvmcfg_size(VAL *value) {
  if (!value || value->type == T_STR) return -1;
  int n = 0;
  for (list_node *node = (list_node *)value->v; node; node = node->next) ++n;
  return n;
}

VAL *array_get(VAL *array, int index) {
  if (!array || array->type != T_ARRAY || index < 0) return nullptr;
  for (list_node *node = (list_node *)array->v; node; node = node->next)
    if (index-- == 0) return node->val;
  return nullptr;
}

// Null, a T_STR and an empty list give null, which is also the end, so a loop over them runs zero
// times.
VAL_IT nvmcfg_begin(VAL *list) { return list && list->type != T_STR ? (list_node *)list->v : nullptr; }
VAL_IT nvmcfg_end(VAL *) { return nullptr; }
VAL_IT nvmcfg_it_next(VAL_IT it) { return it ? it->next : nullptr; }
VAL *nvmcfg_it_get(VAL_IT it) { return it ? it->val : nullptr; }
char *nvmcfg_it_get_key(VAL_IT it) { return it ? it->key : nullptr; }
