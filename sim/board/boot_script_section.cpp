// [boot_script]: another module records the S3 boot script, starting before the driver (it then
// creates and publishes the DXE-side record) or after it (into the record the driver published).
// The record's address is kept in a token of the platform's PCD database, which the board must
// have ([platform.pcd]). The report shows the records as the database publishes them and the
// table the module recorded.
#include "sim/board/boot_script_section.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/boot_script.h"
#include "shared_values.h"
#include "sim/board/run_view.h"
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
// Where the DXE-side and the SMM-side records' addresses are published.
constexpr const shared_values::PcdToken& kDxeRecordToken = shared_values::DxeBootScriptRecordAddress;
constexpr const shared_values::PcdToken& kSmmRecordToken = shared_values::SmmBootScriptRecordAddress;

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
  board.boot_script = {*writer, length.value_or(0), static_cast<UINT16>(pages.value_or(1))};
}

void Configure(const BoardDescription& board, BoardSetUp& setup) { setup.platform.boot_script = board.boot_script; }

// The token's value when the database holds it as the 64-bit value the driver reads.
std::optional<UINT64> RecordToken(const PcdDatabase& pcd, const shared_values::PcdToken& token) {
  std::optional<std::vector<uint8_t>> value = pcd.Value(*token.space, token.number);
  if (!value || value->size() != sizeof(UINT64)) return std::nullopt;
  UINT64 address = 0;
  std::memcpy(&address, value->data(), sizeof address);
  return address;
}

// Whether a terminate entry lies at `entry`: the terminate opcode, then the entry's length.
bool TerminateEntryAt(const uint8_t* entry) {
  namespace header = shared_values::BootScriptEntryHeader;
  uint16_t opcode = 0;
  static_assert(sizeof opcode == header::Opcode.size);
  std::memcpy(&opcode, entry + header::Opcode.offset, sizeof opcode);
  return opcode == shared_values::BootScriptTerminateOpcode &&
         entry[header::Length.offset] == shared_values::BootScriptTerminateLength;
}

// Null when the PCD database holds neither record token as the driver reads it; else the
// records, and the table the board's module recorded. No address is shown, since where memory
// lies differs from run to run and machine to machine: what a record points at is said in words.
class BootScriptPart {
 public:
  explicit BootScriptPart(const RunView& run)
      : platform_(run.Board().Platform()), module_(platform_.BootScriptModule()) {}

  Json Write() const {
    const PcdDatabase* pcd = platform_.Pcd();
    if (pcd == nullptr) return nullptr;
    Json records = Json::array();
    for (auto [side, token] : {std::pair{"DXE", &kDxeRecordToken}, std::pair{"SMM", &kSmmRecordToken}})
      if (std::optional<UINT64> address = RecordToken(*pcd, *token))
        records.push_back(Record(side, token->number, *address));
    if (records.empty()) return nullptr;
    return {{"records", records}, {"table", Table()}};
  }

 private:
  Json Record(const char* side, UINTN token, UINT64 address) const {
    Json entry = {{"side", side}, {"token", HexNumber(token)}, {"published", address != 0}};
    if (address == 0) return entry;
    const auto& record = *reinterpret_cast<const BOOT_SCRIPT_RECORD*>(address);
    const bool module_made = module_ != nullptr && module_->OwnRecord() == &record;
    const bool module_table = module_ != nullptr && record.TableAddress == module_->Table();
    entry["created_by"] = module_made ? "board module" : "driver";
    entry["points_at"] =
        record.TableAddress == 0 ? Json(nullptr) : Json(module_table ? "board module's table" : "unknown memory");
    entry["script_length"] = HexNumber(record.ScriptLength);
    entry["table_pages"] = record.TablePages;
    entry["smm_copy"] = record.SmmCopy;
    entry["runtime_phase"] = record.RuntimePhase;
    entry["boot_time_length"] = HexNumber(record.BootTimeLength);
    entry["locked"] = record.Locked;
    entry["resume_copy"] = record.ResumeCopy;
    return entry;
  }

  // The module's table: the total length its header holds and whether the terminate entry
  // follows the script.
  Json Table() const {
    if (module_ == nullptr || module_->Table() == 0) return nullptr;
    const auto* table = reinterpret_cast<const uint8_t*>(module_->Table());
    const uint64_t size = uint64_t{module_->TablePages()} * EFI_PAGE_SIZE;
    UINT32 length = 0;
    static_assert(sizeof length == shared_values::BootScriptTableHeader::TotalLength.size);
    std::memcpy(&length, table + shared_values::BootScriptTableHeader::TotalLength.offset, sizeof length);
    const uint64_t end = uint64_t{module_->ScriptLength()} + shared_values::BootScriptEntryHeader::kSize;
    const bool terminated = end <= size && TerminateEntryAt(table + module_->ScriptLength());
    return {{"pages", module_->TablePages()},
            {"script_length", HexNumber(module_->ScriptLength())},
            {"length_in_header", HexNumber(length)},
            {"terminated", terminated}};
  }

  const PlatformServices& platform_;
  const BootScriptWriter* module_;
};

Json BootScriptReport(const RunView& run, const ReportOptions&) { return BootScriptPart(run).Write(); }

void ShowBootScript(const Json& boot_script, const Json&, ReportText& text) {
  std::string& out = text.body;
  if (boot_script.is_null()) return;
  TextSection(out, "S3 boot script");
  for (const Json& record : boot_script["records"]) {
    out += "  " + Text(record["side"]) + "-side record (token " + Text(record["token"]) + "): ";
    if (!record["published"].get<bool>()) {
      out += "not published\n";
      continue;
    }
    out += "created by the " + Text(record["created_by"]) + ", " +
           (record["points_at"].is_null() ? "no table yet" : "pointing at the " + Text(record["points_at"])) + "\n";
    out += "       script " + Text(record["script_length"]) + " bytes in " +
           std::to_string(record["table_pages"].get<int>()) + " pages, boot-time script " +
           Text(record["boot_time_length"]) + " bytes";
    for (const char* flag : {"locked", "smm_copy", "runtime_phase", "resume_copy"})
      if (record[flag].get<int>() != 0) out += std::string(", ") + flag;
    out += "\n";
  }
  const Json& table = boot_script["table"];
  if (!table.is_null()) {
    out += "  table: " + std::to_string(table["pages"].get<int>()) + " pages, script " + Text(table["script_length"]) +
           " bytes, length " + Text(table["length_in_header"]) + " in its header, " +
           (table["terminated"].get<bool>() ? "terminate entry after the script" : "no terminate entry") + "\n";
  }
  // The lock boxes as [lock_box]'s part gives them.
  if (!boot_script.contains("lock_boxes")) return;
  const Json& lock_boxes = boot_script["lock_boxes"];
  if (lock_boxes.is_null()) {
    out += "  lock boxes: no lock box service\n";
    return;
  }
  out += "  lock boxes:" + std::string(lock_boxes.empty() ? " none" : "") + "\n";
  for (const Json& box : lock_boxes) {
    out += "    " + Padded(Text(box["guid"]), 30) + Padded(std::to_string(box["size"].get<size_t>()) + " bytes", 12) +
           "attributes " + Text(box["attributes"]) + "  " + Text(box["first_bytes"]) + "\n";
  }
}

constexpr ReportPart kReport[] = {{"boot_script", "pointer_registry", BootScriptReport, ShowBootScript}};

}  // namespace

constinit const BoardSection kBootScriptSection = {"boot_script", Read, Configure, nullptr, kReport};

}  // namespace sim
