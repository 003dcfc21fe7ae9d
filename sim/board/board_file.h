// Board files: a board described in TOML, read into a BoardDescription. Every error is collected
// with its place in the file, so that one run shows all that is wrong; a board with any error is
// not built. docs/board-files.md describes the format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board/board_description.h"

namespace sim {

// The version of the format this simulator reads: the value of the file's `format` key.
inline constexpr int64_t kBoardFormat = 1;

struct BoardFileError {
  std::string file;
  uint32_t line = 0;  // 1-based; 0 when the error concerns the file as a whole
  uint32_t column = 0;
  std::string message;

  // "file:line:column: message", or "file: message" without a place.
  std::string Text() const;
};

struct BoardFileResult {
  BoardDescription board;              // meaningful only without errors
  std::vector<BoardFileError> errors;  // in the order of their places in the file
  bool ok() const { return errors.empty(); }
};

// Reads and checks the board file at `file` (named in errors as given). Never throws.
BoardFileResult ReadBoardFile(const std::string& file);
// The same for a board file's text; `file` names it in errors.
BoardFileResult ReadBoardText(std::string_view text, const std::string& file);

// The board files shipped with the simulator (examples/): `ExampleBoard("desktop")`.
std::string ExampleBoard(std::string_view name);

}  // namespace sim
