// A row of the table of a board file's sections (board_description.h): the section's top-level
// key and what it does with it.
#pragma once

#include <string_view>

#include <toml++/toml.h>

#include "sim/board/board_description.h"
#include "sim/board/section_reader.h"

namespace sim {

struct BoardSection {
  std::string_view key;
  // Reads the section's value into the board; every problem goes to `file`.
  void (*read)(const toml::node& value, BoardFileReader& file, BoardDescription& board);
};

}  // namespace sim
