#include "sim/board/sections.h"

#include "sim/board/driver_tokens.h"

namespace sim {

BoardSetUp SetUpOf(const BoardDescription& board) {
  BoardSetUp setup;
  for (const BoardSection* section : kBoardSections)
    if (section->configure) section->configure(board, setup);
  if (setup.platform.pcd) AddDriverTokens(*setup.platform.pcd);
  return setup;
}

std::vector<const ReportPart*> ReportParts() {
  std::vector<const ReportPart*> parts;
  for (const BoardSection* section : kBoardSections)
    for (const ReportPart& part : section->report) parts.push_back(&part);
  return parts;
}

std::vector<std::pair<std::string_view, std::string>> Warnings(const RunView& run) {
  std::vector<std::pair<std::string_view, std::string>> all;
  for (const BoardSection* section : kBoardSections) {
    if (section->warnings == nullptr) continue;
    std::vector<std::string> warnings;
    section->warnings(run, warnings);
    for (std::string& warning : warnings) all.emplace_back(section->key, std::move(warning));
  }
  return all;
}

}  // namespace sim
