// The NVM_META text of the 867xx family (a small subset of Tcl: "set NAME { values }" and
// "array set NAME { key value ... }") parsed into a tree of values navigated by key.
// One parse at a time: the working state and the find buffer are process-wide.
#ifndef NVMCFG_META_H
#define NVMCFG_META_H

typedef enum { T_STR = 0, T_ARRAY = 1, T_DIC = 2 } TYPE;

struct list_node;

typedef struct VAL {
  TYPE type;
  void *v;  // T_STR: the owned text; T_ARRAY / T_DIC: the first list_node, null when empty
} VAL;

typedef struct list_node {
  list_node *next;
  char *key;  // owned; null in a T_ARRAY
  VAL *val;   // owned
} list_node;

typedef list_node *VAL_IT;

// The text of the last parse error ("pos <line,column> ... 'next' - kind error").
extern char nvmcfg_error_string[64];

// The root T_DIC of a zero-terminated text, or null on an error (message above).
VAL *nvmcfg_create(char *text);
void nvmcfg_delete(VAL *value);

// The value of the first pair whose key is exactly key; null when none or not a T_DIC.
VAL *nvmcfg_find(VAL *dic, const char *key);
VAL *nvmcfg_find_int(VAL *dic, unsigned n);
// The dictionary's own copy of the key, or null.
char *nvmcfg_find_key(VAL *dic, char *key);
char *nvmcfg_find_int_key(VAL *dic, unsigned n);

// The text of a T_STR (null for a list); as a number with C base detection (0 for a list).
char *nvmcfg_str(VAL *value);
int nvmcfg_int(VAL *value);
// Elements of a list, -1 for a T_STR.
int nvmcfg_size(VAL *value);
VAL *array_get(VAL *array, int index);

VAL_IT nvmcfg_begin(VAL *list);
VAL_IT nvmcfg_end(VAL *list);
VAL_IT nvmcfg_it_next(VAL_IT it);
VAL *nvmcfg_it_get(VAL_IT it);
char *nvmcfg_it_get_key(VAL_IT it);

#endif
