#include "lib/list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using pcm::ListEntry;
using pcm::ListHeadInit;

// Other modules read the shared list head as two raw pointers, forward link first.
TEST(ListHeadInit, MakesAnEmptyListWhoseLinksBothHoldTheHeadsAddress) {
  alignas(8) uint8_t head[16];
  std::memset(head, 0xEE, sizeof head);
  ListEntry* entry = reinterpret_cast<ListEntry*>(head);
  EXPECT_EQ(ListHeadInit(entry), entry);
  uintptr_t links[2];
  std::memcpy(links, head, sizeof links);
  EXPECT_EQ(links[0], reinterpret_cast<uintptr_t>(head));
  EXPECT_EQ(links[1], reinterpret_cast<uintptr_t>(head));
}

}  // namespace
