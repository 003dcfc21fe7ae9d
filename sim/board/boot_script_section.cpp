// [boot_script]: the platform keeps the S3 boot script records' addresses in its configuration
// database, and another module may record a script there, starting before the driver (it then
// creates and publishes the record) or after it (into the record the driver published).
#include "sim/board/sections.h"

namespace sim {

namespace {

constexpr Choice<Arrival> kWriters[] = {
    {"none", Arrival::Absent},
    {"before_driver", Arrival::BeforeDriver},
    {"after_driver", Arrival::AfterDriver},
};
// A table of up to 1 MiB: larger than any boot script, small enough to fill on every run.
constexpr uint32_t kMostTablePages = 256;

}  // namespace

void ReadBootScriptSection(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, "boot_script");
  if (table == nullptr) return;
  TableReader boot_script(file, *table, "[boot_script]");
  PlatformServicesConfig::BootScript description;
  description.writer = ChoiceOf(boot_script, "writer", kWriters, "when the module recording the script starts")
                           .value_or(Arrival::Absent);
  std::optional<uint32_t> length = boot_script.Uint32("script_length");
  std::optional<uint32_t> pages = boot_script.Uint32("table_pages");
  if (description.writer == Arrival::Absent && (length || pages))
    boot_script.Error(length ? "script_length" : "table_pages",
                      "\"script_length\" and \"table_pages\" describe the script a module records: give \"writer\"");
  if (pages && (*pages == 0 || *pages > kMostTablePages))
    boot_script.Error("table_pages", "\"table_pages\" must be from 1 to " + std::to_string(kMostTablePages) + ", not " +
                                         std::to_string(*pages));
  description.script_length = length.value_or(0);
  description.table_pages = static_cast<UINT16>(pages.value_or(1));
  board.platform.boot_script = description;
}

}  // namespace sim
