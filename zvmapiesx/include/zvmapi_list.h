/* Zero-filled buffers and a singly linked list of owned byte blocks behind a sentinel. */
#ifndef ZVMAPI_LIST_H
#define ZVMAPI_LIST_H

#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _list_node {
  char *data;
  int data_size;
  struct _list_node *next;
  struct _list_node *prev;
} LIST_NODE_T;

typedef struct _list {
  LIST_NODE_T *head; /* the sentinel; its next is the first element */
  int node_count;
} _LIST_T;

char *AllocBuffer(U32 size);
char *AllocBufWrapper(char *pCaller, U32 size);
void FreeBuffer(char *p_buf);
void ResetBuffer(char **pp_buf);

int InitList(_LIST_T *plist);
/* Inserts a copy of the bytes at the front; 1 when memory is short. */
int AddNode(_LIST_T *plist, char *pdata, int data_size);
char *GetNodeData(LIST_NODE_T *pnode);
LIST_NODE_T *GetNextNode(_LIST_T *plist, LIST_NODE_T *pnode);
LIST_NODE_T *GetPrevNode(_LIST_T *plist, LIST_NODE_T *pnode);
int IsEmptyList(_LIST_T *plist);
int GetNodeCount(_LIST_T *plist);
LIST_NODE_T *FindNode(_LIST_T *plist, char *pdata, int data_size);
int RemoveNode(_LIST_T *plist, LIST_NODE_T *pnode);
int DeleteList(_LIST_T *plist);
void FreeList(_LIST_T *pList);
void InitMemArray(void);
void DumpMemArray(void);

#ifdef __cplusplus
}
#endif

#endif
