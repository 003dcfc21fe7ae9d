/*
 * Builds the report's boot script section as JSON by reading the memory a finished run left
 * behind. It starts from two tokens in the PCD database, follows each nonzero address to a record,
 * and then describes the board module's table and the lock boxes. The module's table address ties
 * the three together: records are compared with it, and lock box bytes equal to it are shown by
 * name. The run must still be alive, since addresses are followed as pointers into this process.
 */
#include "sim/fwsim/boot_script_report.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/boot_script.h"
#include "sim/text/device_path_values.h"
#include "sim/text/guid_text.h"
#include "sim/text/hex_text.h"

namespace fwsim {

namespace {

using Json = nlohmann::ordered_json;

// Enough of a lock box to tell a table from an address or a record.
constexpr size_t kLockBoxBytesShown = 16;

// The token's value when the database holds it as the 64-bit value the driver reads.
std::optional<UINT64> RecordToken(const sim::PcdDatabase& pcd, UINTN token) {
  // A missing value and one of another size both give none, so the side is left out; a stored zero
  // is a value and gives 0.
  std::optional<std::vector<uint8_t>> value = pcd.Value(BOOT_SCRIPT_TOKEN_SPACE_GUID, token);
  if (!value || value->size() != sizeof(UINT64)) return std::nullopt;
  UINT64 address = 0;
  std::memcpy(&address, value->data(), sizeof address);
  return address;
}

class BootScriptPart {
 public:
  explicit BootScriptPart(const BoardRun& run)
      : platform_(run.Board().Platform()), module_(platform_.BootScriptModule()) {}

  Json Write() const {
    const sim::PcdDatabase* pcd = platform_.Pcd();
    if (pcd == nullptr) return nullptr;
    Json records = Json::array();
    for (auto [side, token] :
         {std::pair{"DXE", BOOT_SCRIPT_RECORD_TOKEN}, std::pair{"SMM", SMM_BOOT_SCRIPT_RECORD_TOKEN}})
      if (std::optional<UINT64> address = RecordToken(*pcd, token)) records.push_back(Record(side, token, *address));
    // A token holding 0 still makes a record, with "published" false, so the section is null only
    // when neither token holds a 64-bit value.
    if (records.empty()) return nullptr;
    return {{"records", records}, {"table", Table()}, {"lock_boxes", LockBoxes()}};
  }

 private:
  Json Record(const char* side, UINTN token, UINT64 address) const {
    Json entry = {{"side", side}, {"token", sim::HexNumber(token)}, {"published", address != 0}};
    if (address == 0) return entry;
    const auto& record = *reinterpret_cast<const BOOT_SCRIPT_RECORD*>(address);
    // Compares addresses, not contents: a record with equal fields elsewhere in memory counts as
    // the driver's.
    const bool module_made = module_ != nullptr && module_->OwnRecord() == &record;
    const bool module_table = module_ != nullptr && record.TableAddress == module_->Table();
    entry["created_by"] = module_made ? "board module" : "driver";
    // Zero is tested first because a module without a table also has address 0, which would
    // otherwise match.
    entry["points_at"] =
        record.TableAddress == 0 ? Json(nullptr) : Json(module_table ? "board module's table" : "unknown memory");
    entry["script_length"] = sim::HexNumber(record.ScriptLength);
    entry["table_pages"] = record.TablePages;
    entry["smm_copy"] = record.SmmCopy;
    entry["runtime_phase"] = record.RuntimePhase;
    entry["boot_time_length"] = sim::HexNumber(record.BootTimeLength);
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
    std::memcpy(&length, table + BOOT_SCRIPT_TABLE_LENGTH_OFFSET, sizeof length);
    const uint64_t end = uint64_t{module_->ScriptLength()} + sizeof BOOT_SCRIPT_TERMINATE_ENTRY;
    // The bounds test must come first, as it keeps the comparison inside the table's pages. With
    // one page of 4096 bytes and a script length of 4096, the end lies past the page and the
    // result is false without a read.
    const bool terminated = end <= size && std::memcmp(table + module_->ScriptLength(), BOOT_SCRIPT_TERMINATE_ENTRY,
                                                       sizeof BOOT_SCRIPT_TERMINATE_ENTRY) == 0;
    return {{"pages", module_->TablePages()},
            {"script_length", sim::HexNumber(module_->ScriptLength())},
            {"length_in_header", sim::HexNumber(length)},
            {"terminated", terminated}};
  }

  Json LockBoxes() const {
    const sim::LockBoxService* service = platform_.LockBoxes();
    if (service == nullptr) return nullptr;
    Json boxes = Json::array();
    for (const sim::LockBoxService::LockBox& box : service->LockBoxes()) {
      boxes.push_back({{"guid", sim::GuidName(box.guid)},
                       {"size", box.contents.size()},
                       {"attributes", sim::HexNumber(box.attributes)},
                       {"first_bytes", FirstBytes(box.contents)}});
    }
    return boxes;
  }

  // In hex, except that an aligned 64-bit word holding the module's table address reads
  // "<table>".
  std::string FirstBytes(const std::vector<uint8_t>& contents) const {
    // A 16-byte box with the table address in its second word gives bytes 0 to 7 in hex, then
    // "<table>"; the last flush adds nothing. In a 12-byte box only the first word is compared,
    // and bytes 8 to 11 still appear in hex.
    const size_t shown = std::min(contents.size(), kLockBoxBytesShown);
    std::string text;
    size_t run = 0;  // where the bytes not yet written begin
    auto flush = [&](size_t end) {
      if (end == run) return;
      text += (text.empty() ? "" : " ") + sim::dp_text::HexData({contents.data() + run, end - run});
    };
    for (size_t at = 0; at + sizeof(UINT64) <= shown; at += sizeof(UINT64)) {
      UINT64 word = 0;
      std::memcpy(&word, contents.data() + at, sizeof word);
      // Without the zero test, a word of zeros would read as "<table>" when the module has no
      // table.
      if (module_ == nullptr || module_->Table() == 0 || word != module_->Table()) continue;
      flush(at);
      text += std::string(text.empty() ? "" : " ") + "<table>";
      run = at + sizeof word;
    }
    flush(shown);
    return text;
  }

  const sim::PlatformServices& platform_;
  const sim::BootScriptWriter* module_;
};

}  // namespace

Json BootScript(const BoardRun& run) { return BootScriptPart(run).Write(); }

}  // namespace fwsim
