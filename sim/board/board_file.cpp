/*
 * Reads a board file into a description and gathers the errors found on the way. ReadBoardFile
 * loads the bytes and hands them to ReadBoardText, which parses the TOML and lets ReadBoard run
 * the section table over it. Syntax errors and section errors end up in the same reader, whose
 * list becomes the result.
 */
#include "sim/board/board_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "sim/board/section_reader.h"
#include "sim/board/sections.h"

namespace sim {

namespace {

void ReadBoard(const toml::table& root, BoardFileReader& file, BoardDescription& board) {
  TableReader top(file, root, "the board file");
  std::optional<uint32_t> format = top.Uint32("format", TableReader::Need::Required);
  if (format && *format != kBoardFormat) {
    top.Error("format", "format " + std::to_string(*format) + " is not one this simulator reads (it reads format " +
                            std::to_string(kBoardFormat) + ")");
  }
  if (!format || *format != kBoardFormat) {
    // The rest of a file in another format would only add errors that mean nothing.
    top.SkipUnread();
    return;
  }
  board.name = top.String("name").value_or("");
  board.description = top.String("description").value_or("");
  for (const BoardSection* section : kBoardSections)
    if (const toml::node* value = top.Value(section->key)) section->read(*value, file, board);
  // Checks wait until all sections are read, so they can compare sections whatever their order,
  // and they run even for sections the file leaves out.
  for (const BoardSection* section : kBoardSections)
    if (section->check != nullptr) section->check(board, file);
}

}  // namespace

BoardFileResult ReadBoardText(std::string_view text, const std::string& file) {
  BoardFileResult result;
  result.board.file = file;
  BoardFileReader reader(file);
  try {
    toml::table root = toml::parse(text, file);
    ReadBoard(root, reader, result.board);
  } catch (const toml::parse_error& error) {
    // A syntax error means ReadBoard never ran, so no section errors accompany it.
    reader.Error(error.source(), std::string(error.description()));
  }
  result.errors = reader.TakeErrors();
  return result;
}

BoardFileResult ReadBoardFile(const std::string& file) {
  std::string text;
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (in) {
    char buffer[4096];
    while (size_t count = std::fread(buffer, 1, sizeof buffer, in.get())) text.append(buffer, count);
  }
  // A zero count from fread ends the loop at the end of the file and on a failure alike; ferror
  // tells them apart.
  if (!in || std::ferror(in.get())) {
    BoardFileResult result;
    result.errors.push_back({file, 0, 0, std::string("cannot read the board file: ") + std::strerror(errno)});
    return result;
  }
  return ReadBoardText(text, file);
}

std::string ExampleBoard(std::string_view name) { return PCM_EXAMPLES_DIR "/" + std::string(name) + ".toml"; }

}  // namespace sim
