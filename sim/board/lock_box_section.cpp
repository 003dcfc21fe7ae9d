// [lock_box]: the platform's lock box service behind the SMM communication protocol: whether it
// answers. It runs inside SMM, so only a board whose [platform] has SMM describes it. The report
// names the service in [platform]'s part and lists its lock boxes in [boot_script]'s.
#include "sim/board/lock_box_section.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sim/board/run_view.h"
#include "sim/board/sections.h"
#include "sim/text/device_path_values.h"
#include "sim/text/guid_text.h"
#include "sim/text/hex_text.h"

namespace sim {

namespace {

constexpr Choice<LockBoxPresence> kLockBoxServices[] = {
    {"answering", LockBoxPresence::Answering},
    {"silent", LockBoxPresence::Silent},
    {"absent", LockBoxPresence::Absent},
};
// Enough of a lock box to tell a table from an address or a record.
constexpr size_t kLockBoxBytesShown = 16;

void Read(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, "lock_box");
  if (table == nullptr) return;
  TableReader lock_box(file, *table, "[lock_box]");
  std::optional<LockBoxPresence> service = lock_box.OneOf("service", kLockBoxServices, "a lock box service");
  if (board.platform.services.smm == SmmPresence::None && !file.IsUnreadable("[platform].smm")) {
    file.Error(table->source(), "the lock box service runs inside SMM, and the board's [platform] has smm = \"none\"");
    return;
  }
  board.lock_box.service = service.value_or(board.lock_box.service);
}

void Configure(const BoardDescription& board, BoardSetUp& setup) { setup.platform.lock_box = board.lock_box.service; }

// The service behind SMM's communication protocol, in [platform]'s part; null without SMM.
Json ServicePart(const RunView& run, const ReportOptions&) {
  const PlatformServicesConfig& services = run.Board().Platform().Config();
  return services.smm == SmmPresence::None ? Json(nullptr) : Json(NameOf(kLockBoxServices, services.lock_box));
}

// In hex, except that an aligned 64-bit word holding the address of the boot script module's
// table reads "<table>", since the address differs from run to run.
std::string FirstBytes(const std::vector<uint8_t>& contents, const BootScriptWriter* module) {
  const size_t shown = std::min(contents.size(), kLockBoxBytesShown);
  std::string text;
  size_t run = 0;  // where the bytes not yet written begin
  auto flush = [&](size_t end) {
    if (end == run) return;
    text += (text.empty() ? "" : " ") + dp_text::HexData({contents.data() + run, end - run});
  };
  for (size_t at = 0; at + sizeof(UINT64) <= shown; at += sizeof(UINT64)) {
    UINT64 word = 0;
    std::memcpy(&word, contents.data() + at, sizeof word);
    if (module == nullptr || module->Table() == 0 || word != module->Table()) continue;
    flush(at);
    text += std::string(text.empty() ? "" : " ") + "<table>";
    run = at + sizeof word;
  }
  flush(shown);
  return text;
}

// Null without a lock box service; else every lock box it holds, in the order first saved, in
// [boot_script]'s part.
Json LockBoxesPart(const RunView& run, const ReportOptions&) {
  const PlatformServices& platform = run.Board().Platform();
  const LockBoxService* service = platform.LockBoxes();
  if (service == nullptr) return nullptr;
  Json boxes = Json::array();
  for (const LockBoxService::LockBox& box : service->LockBoxes()) {
    boxes.push_back({{"guid", GuidName(box.guid)},
                     {"size", box.contents.size()},
                     {"attributes", HexNumber(box.attributes)},
                     {"first_bytes", FirstBytes(box.contents, platform.BootScriptModule())}});
  }
  return boxes;
}

constexpr ReportPart kReport[] = {
    {.key = "lock_box", .after = "smm", .json = ServicePart, .within = "platform"},
    {.key = "lock_boxes", .after = "table", .json = LockBoxesPart, .within = "boot_script"},
};

}  // namespace

constinit const BoardSection kLockBoxSection = {"lock_box", Read, Configure, nullptr, kReport};

}  // namespace sim
