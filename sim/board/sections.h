// The sections of a board file, one top-level key each, each read by its own file. A subsystem
// that needs something on the board adds its section here and a file that reads it; the other
// sections do not change.
#pragma once

#include <span>
#include <string_view>

#include <toml++/toml.h>

#include "sim/board/board_description.h"
#include "sim/board/section_reader.h"

namespace sim {

// Reads the section's value into the board; every problem goes to `file`.
using SectionReaderFunction = void (*)(const toml::node& value, BoardFileReader& file, BoardDescription& board);

struct BoardSection {
  std::string_view key;
  SectionReaderFunction read;
};

void ReadFirmwareSection(const toml::node& value, BoardFileReader& file, BoardDescription& board);
void ReadConsoleVariablesSection(const toml::node& value, BoardFileReader& file, BoardDescription& board);
void ReadDevicesSection(const toml::node& value, BoardFileReader& file, BoardDescription& board);
void ReadPlatformSection(const toml::node& value, BoardFileReader& file, BoardDescription& board);
void ReadLockBoxSection(const toml::node& value, BoardFileReader& file, BoardDescription& board);
void ReadBootScriptSection(const toml::node& value, BoardFileReader& file, BoardDescription& board);
void ReadFlashSection(const toml::node& value, BoardFileReader& file, BoardDescription& board);
void ReadFirmwareInformationSection(const toml::node& value, BoardFileReader& file, BoardDescription& board);
void ReadScriptSection(const toml::node& value, BoardFileReader& file, BoardDescription& board);
void ReadDiagnosticsSection(const toml::node& value, BoardFileReader& file, BoardDescription& board);

// In the order they are read: a section may rely on those before it (the lock box service and
// the boot script's module need SMM and the PCD tokens of [platform]; the script names devices
// and interfaces and signals SMM).
std::span<const BoardSection> BoardSections();

}  // namespace sim
