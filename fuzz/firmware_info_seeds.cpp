// Writes the seed corpus of firmware_info_fuzz: the firmware information regions of the shipped
// boards, one file each, into the directory given.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/board/board_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(sim::ExampleBoard("x")).parent_path())) {
    if (entry.path().extension() != ".toml") continue;
    const sim::BoardFileResult board = sim::ReadBoardFile(entry.path().string());
    if (!board.ok() || !board.board.firmware_information) continue;
    const std::vector<uint8_t>& region = *board.board.firmware_information;
    const std::string name = std::string(argv[1]) + "/" + entry.path().stem().string();
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(region.data()), static_cast<std::streamsize>(region.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write seed %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
