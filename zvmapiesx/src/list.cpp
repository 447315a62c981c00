// Zero-filled buffers and the library's owned-bytes list.
#include <stdlib.h>
#include <string.h>

#include "zvmapi_list.h"

extern "C" {

// Supplies zero-filled buffers and a linked list that owns a copy of the bytes in each node. A
// list starts with InitList, which makes an empty head node; data nodes hang behind it, newest
// first, and node_count counts them without the head. Walks begin by passing a null node to
// GetNextNode, and DeleteList or FreeList releases everything.
char *AllocBuffer(U32 size) { return static_cast<char *>(calloc(1, size ? size : 1)); }

char *AllocBufWrapper(char *pCaller, U32 size) { return AllocBuffer(size); }

void FreeBuffer(char *p_buf) {
  if (p_buf) free(p_buf);
}

void ResetBuffer(char **pp_buf) {
  if (pp_buf && *pp_buf) {
    free(*pp_buf);
    *pp_buf = nullptr;
  }
}

// Returns 0 on success and 1 on failure. The old head is overwritten unseen, so a list in use must
// go through DeleteList first.
int InitList(_LIST_T *plist) {
  if (!plist) return 1;
  plist->node_count = 0;
  plist->head = static_cast<LIST_NODE_T *>(calloc(1, sizeof(LIST_NODE_T)));
  return plist->head ? 0 : 1;
}

// The bytes are copied, so the caller keeps its own buffer. Nothing is linked until both
// allocations have succeeded, which leaves the list unchanged on failure.
int AddNode(_LIST_T *plist, char *pdata, int data_size) {
  if (!plist || !plist->head) return 1;
  LIST_NODE_T *n = static_cast<LIST_NODE_T *>(calloc(1, sizeof(LIST_NODE_T)));
  if (!n) return 1;
  if (pdata && data_size > 0) {
    n->data = static_cast<char *>(malloc((size_t)data_size));
    if (!n->data) {
      free(n);
      return 1;
    }
    memcpy(n->data, pdata, (size_t)data_size);
  }
  n->data_size = data_size;
  n->prev = nullptr;
  n->next = plist->head->next;
  plist->head->next = n;
  plist->node_count++;
  return 0;
}

char *GetNodeData(LIST_NODE_T *pnode) { return pnode ? pnode->data : nullptr; }

LIST_NODE_T *GetNextNode(_LIST_T *plist, LIST_NODE_T *pnode) {
  if (!plist) return pnode ? pnode->next : nullptr;
  if (plist->node_count == 0) return nullptr;
  if (!pnode) return plist->head ? plist->head->next : nullptr;
  return pnode->next;
}

LIST_NODE_T *GetPrevNode(_LIST_T *plist, LIST_NODE_T *pnode) { return pnode ? pnode->prev : nullptr; }

int IsEmptyList(_LIST_T *plist) {
  if (!plist) return 1;
  if (plist->head && plist->head->next == nullptr) return 1;
  return plist->node_count == 0 ? 1 : 0;
}

int GetNodeCount(_LIST_T *plist) { return IsEmptyList(plist) ? 0 : plist->node_count; }

// Sizes must match before bytes are compared. For a size of 0 or less, the first node with that
// same size matches without a comparison.
LIST_NODE_T *FindNode(_LIST_T *plist, char *pdata, int data_size) {
  for (LIST_NODE_T *n = GetNextNode(plist, nullptr); n; n = GetNextNode(plist, n)) {
    if (n->data_size != data_size) continue;
    if (data_size <= 0 || (n->data && pdata && memcmp(n->data, pdata, (size_t)data_size) == 0)) return n;
  }
  return nullptr;
}

int RemoveNode(_LIST_T *plist, LIST_NODE_T *pnode) {
  if (!plist || !plist->head || !pnode) return 0;
  LIST_NODE_T *before = nullptr;
  LIST_NODE_T *cur = GetNextNode(plist, nullptr);
  // Walks the chain to prove that pnode belongs to this list; a node that is not found is neither
  // unlinked nor freed.
  while (cur && cur != pnode) {
    before = cur;
    cur = GetNextNode(plist, cur);
  }
  if (!cur) return 0;
  LIST_NODE_T *link = before ? before : plist->head;
  link->next = pnode->next;
  if (pnode->next) pnode->next->prev = before;
  free(pnode->data);
  free(pnode);
  plist->node_count--;
  return 0;
}

// Leaves head null, so AddNode refuses the list until InitList is called again. The _LIST_T itself
// is not freed.
int DeleteList(_LIST_T *plist) {
  if (!plist) return 0;
  while (!IsEmptyList(plist)) {
    LIST_NODE_T *first = plist->head->next;
    // A list whose count disagrees with its chain ends here rather than looping.
    if (!first) break;
    RemoveNode(plist, first);
  }
  free(plist->head);
  plist->head = nullptr;
  plist->node_count = 0;
  return 0;
}

// For lists that were themselves allocated on the heap; one on the stack or inside another object
// needs DeleteList.
void FreeList(_LIST_T *pList) {
  if (!pList) return;
  DeleteList(pList);
  free(pList);
}

void InitMemArray(void) {}
void DumpMemArray(void) {}

}  // extern "C"
