// The head of a doubly linked list as modules share it: forward link first, back link second.
#pragma once

#include "platform/types.h"

namespace pcm {

struct ListEntry {
  ListEntry* ForwardLink;
  ListEntry* BackLink;
};
static_assert(sizeof(ListEntry) == 16);

// An empty list: both links point at the head itself.
inline ListEntry* ListHeadInit(ListEntry* head) {
  head->ForwardLink = head;
  head->BackLink = head;
  return head;
}

}  // namespace pcm
