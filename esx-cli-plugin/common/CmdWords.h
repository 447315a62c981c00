// The words a verb takes after its own word, checked for every verb before it runs.
#ifndef ZESXCLI_CMDWORDS_H
#define ZESXCLI_CMDWORDS_H

#include <stddef.h>

#include "OrbnStringT.h"
#include "ZesxcliTypes.h"

// An option of a verb: its long and its short word, always followed by its value. A value
// must not be empty unless the option takes free text (a name that may be cleared).
struct CmdOption {
  const char* longForm;
  const char* shortForm;
  bool text = false;
};

// A verb's words: at most `arguments` arguments (named by argumentText, as "?" shows them),
// then its options, each at most once.
struct CmdWords {
  unsigned arguments;
  const CmdOption* options;
  size_t optionCount;
  const char* argumentText = nullptr;
};

// 0 when every word of args is one the verb takes, or the first is a help word (the verb then
// only shows its usage); otherwise 6,
// with the first word it does not take and why on standard error. Missing arguments are left
// to the verb, which names what it lacks.
U32 CheckCmdWords(const CmdWords& words, const OrbnStringArray& args);

#endif
