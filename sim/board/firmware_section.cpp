// [firmware]: what the firmware tells the driver about itself in the system table, set before
// anything is built, and reported as the firmware gave it.
#include "sim/board/firmware_section.h"

#include "sim/board/run_view.h"
#include "sim/board/sections.h"
#include "sim/text/hex_text.h"
#include "sim/text/utf8.h"

namespace sim {

namespace {

// Carries the firmware's identity from the board file to the driver and back into the report. Read
// overlays the keys it finds on the defaults in the description, Configure copies that description
// into the set-up, and Report and Show render it as JSON and then as a heading line. The
// description is the shared state, so the report shows what was configured and not what the driver
// read.
void Read(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, "firmware");
  if (table == nullptr) return;
  TableReader firmware(file, *table, "[firmware]");
  FirmwareDescription& description = board.firmware;
  // An absent key keeps the value the description already holds.
  description.system_table_revision =
      firmware.Uint32("system_table_revision").value_or(description.system_table_revision);
  description.revision = firmware.Uint32("revision").value_or(description.revision);
  if (std::optional<std::string> vendor = firmware.String("vendor")) {
    std::optional<std::u16string> text = Ucs2(*vendor);
    // The system table's vendor string ends at its first NUL, so a NUL inside the text would cut
    // it short for the driver.
    if (text && text->find(u'\0') == std::u16string::npos)
      description.vendor = *text;
    else
      firmware.Error("vendor", "\"vendor\" must be UTF-8 text of characters in UCS-2, without NUL");
  }
}

void Configure(const BoardDescription& board, BoardSetUp& setup) {
  setup.firmware_revision = board.firmware.revision;
  setup.firmware_vendor = board.firmware.vendor;
  setup.driver.system_table_revision = board.firmware.system_table_revision;
}

// As the firmware reported them.
Json Report(const RunView& run, const ReportOptions&) {
  const FirmwareDescription& firmware = run.Board().Description().firmware;
  // Eight digits keep the leading zeros: the default revision prints as 0x00010000.
  return {{"vendor", Utf8(firmware.vendor)},
          {"revision", HexNumber(firmware.revision, 8)},
          {"system_table_revision", HexNumber(firmware.system_table_revision, 8)}};
}

void Show(const Json& firmware, const Json&, ReportText& out) {
  // This goes to the heading, not the body.
  out.heading += "Firmware: " + Text(firmware["vendor"]) + ", revision " + Text(firmware["revision"]) +
                 ", system table revision " + Text(firmware["system_table_revision"]) + "\n";
}

constexpr ReportPart kReport[] = {{"firmware", "board", Report, Show}};

}  // namespace

constinit const BoardSection kFirmwareSection = {"firmware", Read, Configure, nullptr, kReport};

}  // namespace sim
