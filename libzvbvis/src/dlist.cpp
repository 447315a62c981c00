// Circular doubly linked list with a sentinel head and one cursor. Where the cursor stands
// decides where records land, and so the instance numbering of ports.
#include <stdlib.h>

#include <new>

#include "zvbv.h"

namespace zvbv {

// Stores caller-supplied record pointers in nodes and lets callers walk, insert, remove, filter
// and sort them. Insertion works relative to the marker, so push, unshift and sorted insertion
// first place the marker and then hand over to dlist_insert. Removing the last node leaves null
// links in the head, which is why count is checked before head->next is followed. dlist_delete,
// dlist_destroy and dlist_filter_sort release records through del_func, while pop and shift hand
// the record back to the caller.
Dlist *ZVBV_FN(dlist_new_with_delete)(size_t dataSize, void (*del)(void *)) {
  Dlist *l = new (std::nothrow) Dlist;
  if (!l) return nullptr;
  l->data_size = dataSize;
  // Without a deleter, records are released with free, so they must then come from malloc or its
  // relatives.
  l->del_func = del ? del : free;
  l->head = &l->headnode;
  return l;
}

Dlist *ZVBV_FN(dlist_new)(size_t dataSize) { return ZVBV_FN(dlist_new_with_delete)(dataSize, nullptr); }

void ZVBV_FN(dlist_start)(Dlist *l) {
  if (l) l->marker = l->head;
}

void ZVBV_FN(dlist_end)(Dlist *l) {
  if (l) l->marker = l->head;
}

void *ZVBV_FN(dlist_mark)(Dlist *l) { return l && l->marker ? l->marker->data : nullptr; }

// Stepping onto the sentinel returns null but leaves the marker there, so the next call carries on
// round the ring: past the last record one call gives null and the following one gives the first
// record.
void *_zvbv_dlist_mark_move(Dlist *l, int direction) {
  if (!l || l->count == 0) return nullptr;
  if (!l->marker) l->marker = l->head;
  l->marker = direction ? l->marker->next : l->marker->prev;
  return l->marker == l->head ? nullptr : l->marker->data;
}

// A nonzero direction links after the marker, zero before it. With the marker on the sentinel
// these mean front and back: for A, B the result is n, A, B or A, B, n.
void *ZVBV_FN(dlist_insert)(Dlist *l, void *data, int direction) {
  if (!l || !data) return nullptr;
  DlNode *n = new (std::nothrow) DlNode;
  if (!n) return nullptr;
  n->data = data;
  if (!l->marker) l->marker = l->head;
  if (l->count == 0) {
    l->head->next = l->head->prev = n;
    n->next = n->prev = l->head;
  } else if (direction) {
    n->prev = l->marker;
    n->next = l->marker->next;
    l->marker->next->prev = n;
    l->marker->next = n;
  } else {
    n->next = l->marker;
    n->prev = l->marker->prev;
    l->marker->prev->next = n;
    l->marker->prev = n;
  }
  l->marker = n;
  ++l->count;
  return data;
}

// Leaves n's own links as they were and does not touch the marker, so callers must move the marker
// off n themselves before n is freed.
static void unlinkNode(Dlist *l, DlNode *n) {
  if (l->count == 1) {
    l->head->next = l->head->prev = nullptr;
  } else {
    n->prev->next = n->next;
    n->next->prev = n->prev;
  }
  --l->count;
}

void ZVBV_FN(dlist_delete)(Dlist *l, int direction) {
  if (!l || !l->marker || l->marker == l->head) return;
  DlNode *old = l->marker;
  l->marker = direction ? old->next : old->prev;
  unlinkNode(l, old);
  if (l->count == 0) l->marker = l->head;
  if (old->data && l->del_func) l->del_func(old->data);
  delete old;
}

void *ZVBV_FN(dlist_push)(Dlist *l, void *data) {
  if (!l) return nullptr;
  l->marker = l->count ? l->head->prev : l->head;
  return ZVBV_FN(dlist_insert)(l, data, 1);
}

void *ZVBV_FN(dlist_unshift)(Dlist *l, void *data) {
  if (!l) return nullptr;
  l->marker = l->count ? l->head->next : l->head;
  return ZVBV_FN(dlist_insert)(l, data, 0);
}

// Frees the node but not its record: del_func is not called, and the caller takes over the
// returned pointer.
static void *takeNode(Dlist *l, DlNode *n, int direction) {
  if (l->marker == n) l->marker = direction ? n->next : n->prev;
  unlinkNode(l, n);
  if (l->count == 0) l->marker = l->head;
  void *d = n->data;
  delete n;
  return d;
}

void *ZVBV_FN(dlist_pop)(Dlist *l) {
  if (!l || l->count == 0) return nullptr;
  return takeNode(l, l->head->prev, 0);
}

void *ZVBV_FN(dlist_shift)(Dlist *l) {
  if (!l || l->count == 0) return nullptr;
  return takeNode(l, l->head->next, 1);
}

void ZVBV_FN(dlist_destroy)(Dlist *l) {
  if (!l) return;
  while (l->count) {
    l->marker = l->head->next;
    ZVBV_FN(dlist_delete)(l, 1);
  }
  delete l;
}

// Here cmp is a predicate: nonzero means a match, unlike the three-way cmp of dlist_sort_custom.
// The marker does not move.
void *ZVBV_FN(dlist_find_custom)(Dlist *l, const void *target, int (*cmp)(const void *, const void *)) {
  if (!l || !cmp || l->count == 0) return nullptr;
  for (DlNode *n = l->head->next; n != l->head; n = n->next)
    if (cmp(target, n->data)) return n->data;
  return nullptr;
}

void ZVBV_FN(dlist_transform)(Dlist *l, void (*fn)(void *)) {
  if (!l || !fn || l->count == 0) return;
  for (DlNode *n = l->head->next; n != l->head; n = n->next) fn(n->data);
}

// Stops at the first record for which sorter returns nonzero and links in front of it. If sorter
// means "new is less than old", adding 20 to 10, 20, 30 stops at 30 and lands behind the equal 20.
// With no stop, n is the sentinel and the record goes to the back.
void *ZVBV_FN(dlist_insert_sorted)(Dlist *l, void *data, int (*sorter)(const void *, const void *)) {
  if (!l || !sorter) return nullptr;
  if (l->count == 0) return ZVBV_FN(dlist_unshift)(l, data);
  DlNode *n = l->head->next;
  while (n != l->head && sorter(data, n->data) == 0) n = n->next;
  l->marker = n;
  return ZVBV_FN(dlist_insert)(l, data, 0);
}

void *ZVBV_FN(dlist_unshift_sorted)(Dlist *l, void *data, int (*sorter)(const void *, const void *)) {
  if (!l) return nullptr;
  if (l->count == 0) return ZVBV_FN(dlist_unshift)(l, data);
  return ZVBV_FN(dlist_insert_sorted)(l, data, sorter);
}

// Relinks the same node without allocating, so it cannot fail halfway. node must belong to src,
// which is not checked; its place in dst follows dst's marker, as in dlist_insert.
void ZVBV_FN(dlist_move)(Dlist *src, Dlist *dst, DlNode *node, int direction) {
  if (!src || !dst || !node || node == src->head) return;
  if (src->marker == node) src->marker = direction ? node->next : node->prev;
  unlinkNode(src, node);
  if (src->count == 0) src->marker = src->head;
  if (!dst->marker) dst->marker = dst->head;
  if (dst->count == 0) {
    dst->head->next = dst->head->prev = node;
    node->next = node->prev = dst->head;
  } else if (direction) {
    node->prev = dst->marker;
    node->next = dst->marker->next;
    dst->marker->next->prev = node;
    dst->marker->next = node;
  } else {
    node->next = dst->marker;
    node->prev = dst->marker->prev;
    dst->marker->prev->next = node;
    dst->marker->prev = node;
  }
  dst->marker = node;
  ++dst->count;
}

void _zvbv_dlist_swap(DlNode *a, DlNode *b) {
  if (!a || !b) return;
  void *t = a->data;
  a->data = b->data;
  b->data = t;
}

// Stable merge sort by runs that double each pass; nodes move between `l` and a scratch
// list and end in `l`.
void ZVBV_FN(dlist_sort_custom)(Dlist *l, int (*cmp)(const void *, const void *)) {
  if (!l || !cmp || l->count < 2) return;
  Dlist *tmp = ZVBV_FN(dlist_new_with_delete)(l->data_size, l->del_func);
  if (!tmp) return;
  Dlist *src = l, *dst = tmp;
  uint32_t passcount = 1;
  for (;;) {
    uint32_t merged = 0;
    while (src->count) {
      uint32_t a = passcount, b = passcount;
      // Runs are counted from the front of the source.
      while ((a || b) && src->count) {
        DlNode *first = src->head->next;
        DlNode *second = first;
        for (uint32_t i = 0; i < a && second != src->head; ++i) second = second->next;
        bool takeFirst;
        if (a == 0) takeFirst = false;
        else if (b == 0 || second == src->head) takeFirst = true;
        else takeFirst = cmp(first->data, second->data) <= 0;
        DlNode *n = takeFirst ? first : second;
        if (takeFirst) --a; else --b;
        // dlist_move links next to the marker, so the marker must be on the tail for the output to
        // grow in order.
        dst->marker = dst->count ? dst->head->prev : dst->head;
        ZVBV_FN(dlist_move)(src, dst, n, 1);
        ++merged;
        if (!takeFirst && second == src->head) b = 0;
      }
    }
    Dlist *t = src;
    src = dst;
    dst = t;
    // The test uses the run length just merged, not the doubled one, so 5 records take passes of
    // 1, 2, 4 and 8.
    if (merged <= 1 || passcount >= src->count) {
      break;
    }
    passcount *= 2;
  }
  // An odd number of passes ends with the nodes in the scratch list, as with 3 records (passes 1,
  // 2, 4), and they are moved back in order.
  if (src != l) {
    while (src->count) {
      l->marker = l->count ? l->head->prev : l->head;
      ZVBV_FN(dlist_move)(src, l, src->head->next, 1);
    }
  }
  l->marker = l->head;
  tmp->count = 0;
  delete tmp;
}

void ZVBV_FN(dlist_filter_sort)(Dlist *l, int (*filter)(const void *),
                                int (*cmp)(const void *, const void *)) {
  if (!l) return;
  if (filter && l->count) {
    l->marker = l->head->next;
    while (l->count && l->marker != l->head) {
      // A zero from filter drops the record. The marker steps on before the node is freed, because
      // the loop continues from it.
      if (filter(l->marker->data) == 0) {
        DlNode *n = l->marker;
        l->marker = n->next;
        unlinkNode(l, n);
        if (n->data && l->del_func) l->del_func(n->data);
        delete n;
      } else {
        l->marker = l->marker->next;
      }
    }
    l->marker = l->head;
  }
  ZVBV_FN(dlist_sort_custom)(l, cmp);
}

}  // namespace zvbv
