// [lock_box]: the platform's lock box service behind the SMM communication protocol: whether it
// answers. It runs inside SMM, so only a board whose [platform] has SMM describes it.
#include "sim/board/lock_box_section.h"

#include "sim/board/run_view.h"
#include "sim/board/sections.h"

namespace sim {

namespace {

constexpr Choice<LockBoxPresence> kLockBoxServices[] = {
    {"answering", LockBoxPresence::Answering},
    {"silent", LockBoxPresence::Silent},
    {"absent", LockBoxPresence::Absent},
};

void Read(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, "lock_box");
  if (table == nullptr) return;
  TableReader lock_box(file, *table, "[lock_box]");
  PlatformServicesConfig& services = board.platform.services;
  std::optional<LockBoxPresence> service = lock_box.OneOf("service", kLockBoxServices, "a lock box service");
  if (services.smm == SmmPresence::None) {
    file.Error(table->source(), "the lock box service runs inside SMM, and the board's [platform] has smm = \"none\"");
    return;
  }
  services.lock_box = service.value_or(services.lock_box);
}

// The service behind SMM's communication protocol, in [platform]'s part; null without SMM.
Json ServicePart(const RunView& run, const ReportOptions&) {
  const PlatformServicesConfig& services = run.Board().Platform().Config();
  return services.smm == SmmPresence::None ? Json(nullptr) : Json(NameOf(kLockBoxServices, services.lock_box));
}

constexpr ReportPart kReport[] = {
    {.key = "lock_box", .after = "smm", .json = ServicePart, .within = "platform"},
};

}  // namespace

constinit const BoardSection kLockBoxSection = {"lock_box", Read, nullptr, nullptr, kReport};

}  // namespace sim
