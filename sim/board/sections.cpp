#include "sim/board/sections.h"

namespace sim {

BoardSetUp SetUpOf(const BoardDescription& board) {
  BoardSetUp setup;
  for (const BoardSection* section : kBoardSections)
    if (section->configure) section->configure(board, setup);
  return setup;
}

}  // namespace sim
