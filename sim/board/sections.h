// A row of the table of a board file's sections (board_description.h): the section's top-level
// key, how it reads it, what it sets up from what it read and its parts of fwsim's report. Every
// section sets up in the same two steps, in the table's order: before anything is built it adds
// to the board's set-up (the platform's services, the firmware's identity, how the driver is
// loaded); once the platform's services are there it sets up on the firmware what needs them
// (variables, equipment). Its report parts each say where they go (report_part.h).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "sim/board/board_description.h"
#include "sim/board/board_set_up.h"
#include "sim/board/report_part.h"
#include "sim/board/section_reader.h"

namespace sim {

struct BoardSection {
  std::string_view key;
  // Reads the section's value into the board; every problem goes to `file`.
  void (*read)(const toml::node& value, BoardFileReader& file, BoardDescription& board);
  // Adds what the section describes to the set-up; called whether or not the file has the section.
  void (*configure)(const BoardDescription& board, BoardSetUp& setup) = nullptr;
  // Sets it up on the firmware once the platform's services are there; called likewise. Throws
  // SetUpError for what the firmware refuses.
  void (*attach)(const BoardDescription& board, Firmware& firmware, BoardEquipment& equipment) = nullptr;
  std::span<const ReportPart> report = {};
  // What the run shows the board is likely missing or got wrong, though no firmware rule was
  // broken: each a sentence that names its cause. Null for a section that has none to give.
  void (*warnings)(const RunView& run, std::vector<std::string>& out) = nullptr;
  // Checks what the section read against the sections read after it, once every section is
  // read; called whether or not the file has the section. Null for a section that needs none.
  void (*check)(const BoardDescription& board, BoardFileReader& file) = nullptr;
};

// The board's set-up: every section's configure step, in the table's order; then every PCD
// database gets the driver's tokens it lacks (driver_tokens.h).
BoardSetUp SetUpOf(const BoardDescription& board);

// Every section's report parts, in the table's order.
std::vector<const ReportPart*> ReportParts();

// Every section's warnings about the run, in the table's order: {section key, warning}.
std::vector<std::pair<std::string_view, std::string>> Warnings(const RunView& run);

}  // namespace sim
