// [boot_script]: another module records the S3 boot script, starting before the driver (it then
// creates and publishes the DXE-side record) or after it (into the record the driver published).
// The record's address is kept in a token of the platform's PCD database, which the board must
// have ([platform.pcd]).
#include "sim/board/boot_script_section.h"

#include <algorithm>

#include "platform/boot_script.h"
#include "sim/board/sections.h"
#include "sim/text/guid_text.h"
#include "sim/text/hex_text.h"

namespace sim {

namespace {

using Need = TableReader::Need;

constexpr Choice<Arrival> kWriters[] = {
    {"before_driver", Arrival::BeforeDriver},
    {"after_driver", Arrival::AfterDriver},
};
// A table of up to 1 MiB: larger than any boot script, small enough to fill on every run.
constexpr uint32_t kMostTablePages = 256;

// Every PCD database holds the record's token as the driver reads it (driver_tokens.h), unless
// the board declares it otherwise.
bool DeclaresRecordTokenOtherwise(const std::vector<PlatformServicesConfig::PcdToken>& tokens) {
  return std::any_of(tokens.begin(), tokens.end(), [](const PlatformServicesConfig::PcdToken& token) {
    return token.space == BOOT_SCRIPT_TOKEN_SPACE_GUID && token.token == BOOT_SCRIPT_RECORD_TOKEN &&
           token.type != PcdDatabase::Type::U64;
  });
}

void Read(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, "boot_script");
  if (table == nullptr) return;
  TableReader boot_script(file, *table, "[boot_script]");
  std::optional<Arrival> writer =
      boot_script.OneOf("writer", kWriters, "when the module recording the script starts", Need::Required);
  std::optional<uint32_t> length = boot_script.Uint32("script_length");
  std::optional<uint32_t> pages = boot_script.Uint32("table_pages");
  if (pages && (*pages == 0 || *pages > kMostTablePages)) {
    boot_script.Error("table_pages", "\"table_pages\" must be from 1 to " + std::to_string(kMostTablePages) + ", not " +
                                         std::to_string(*pages));
    return;
  }
  if (!writer) return;
  const PlatformServicesConfig& services = board.platform.services;
  if (!services.pcd) {
    boot_script.Error("writer",
                      "the module recording the script finds or publishes the DXE-side record through the PCD "
                      "database, and the board's [platform] has no [platform.pcd]");
    return;
  }
  if (DeclaresRecordTokenOtherwise(*services.pcd)) {
    boot_script.Error("writer",
                      "the module recording the script finds or publishes the DXE-side record in the "
                      "UINT64 token " +
                          HexNumber(BOOT_SCRIPT_RECORD_TOKEN) + " of the space " +
                          GuidText(BOOT_SCRIPT_TOKEN_SPACE_GUID) + ", which [platform.pcd] does not hold");
    return;
  }
  board.boot_script = {*writer, length.value_or(0), static_cast<UINT16>(pages.value_or(1))};
}

void Configure(const BoardDescription& board, BoardSetUp& setup) { setup.platform.boot_script = board.boot_script; }

}  // namespace

constinit const BoardSection kBootScriptSection = {"boot_script", Read, Configure};

}  // namespace sim
