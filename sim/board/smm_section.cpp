// [smm]: the platform has SMM, with its base protocol, its communication protocol and a lock
// box service behind that: where the driver runs, and whether the lock box service answers.
#include "sim/board/sections.h"

namespace sim {

namespace {

constexpr Choice<SmmPresence> kDriverPlaces[] = {
    {"outside", SmmPresence::DriverOutsideSmm},
    {"inside", SmmPresence::DriverInsideSmm},
};
constexpr Choice<LockBoxPresence> kLockBoxServices[] = {
    {"answering", LockBoxPresence::Answering},
    {"silent", LockBoxPresence::Silent},
    {"absent", LockBoxPresence::Absent},
};

}  // namespace

void ReadSmmSection(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, "smm");
  if (table == nullptr) return;
  TableReader smm(file, *table, "[smm]");
  PlatformServicesConfig& platform = board.platform;
  platform.smm =
      ChoiceOf(smm, "driver", kDriverPlaces, "where the driver runs").value_or(SmmPresence::DriverOutsideSmm);
  platform.lock_box = ChoiceOf(smm, "lock_box", kLockBoxServices, "a lock box service").value_or(platform.lock_box);
}

}  // namespace sim
