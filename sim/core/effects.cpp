/*
 * Names the effect kinds for display and picks entries of one kind out of the log. Both queries
 * scan the whole log, which stays in the order Record was called.
 */
#include "sim/core/effects.h"

namespace sim {

const char* EffectKindName(EffectKind kind) {
  // There is no default label, so a compiler that warns about unhandled enumerators points here
  // when a kind is added without a name.
  switch (kind) {
    case EffectKind::ProtocolInstalled: return "install";
    case EffectKind::ProtocolUninstalled: return "uninstall";
    case EffectKind::ProtocolReinstalled: return "reinstall";
    case EffectKind::ProtocolOpened: return "open";
    case EffectKind::ProtocolClosed: return "close";
    case EffectKind::HandleCreated: return "handle+";
    case EffectKind::HandleDestroyed: return "handle-";
    case EffectKind::EventCreated: return "event+";
    case EffectKind::EventSignalled: return "signal";
    case EffectKind::EventClosed: return "event-";
    case EffectKind::VariableWritten: return "setvar";
    case EffectKind::VariableDeleted: return "delvar";
    case EffectKind::ConfigurationTableChanged: return "cfgtable";
    case EffectKind::MemoryAttributesChanged: return "memattr";
    case EffectKind::PcdValueSet: return "pcd";
    case EffectKind::SmmCommunication: return "smm-comm";
    case EffectKind::LockBox: return "lockbox";
    case EffectKind::PoolAllocated: return "pool+";
    case EffectKind::PoolFreed: return "pool-";
    case EffectKind::PagesAllocated: return "pages+";
    case EffectKind::PagesFreed: return "pages-";
    case EffectKind::PortRead: return "in";
    case EffectKind::PortWritten: return "out";
    case EffectKind::MmioRead: return "mmio-rd";
    case EffectKind::MmioWritten: return "mmio-wr";
    case EffectKind::InterruptFlagChanged: return "irq";
    case EffectKind::SpiCommand: return "spi";
    case EffectKind::ScreenText: return "screen";
    case EffectKind::DisplayModeSet: return "mode";
    case EffectKind::HiiPackageListAdded: return "hii+";
    case EffectKind::HiiPackageListRemoved: return "hii-";
    case EffectKind::HiiStringChanged: return "hii-str";
    case EffectKind::SystemReset: return "reset";
    case EffectKind::Fault: return "FAULT";
  }
  // Reached only by a value that is none of the enumerators, since each of them has a case above.
  return "?";
}

// Returns copies in log order, which outlive a later Clear or Record; references into Entries()
// may not.
std::vector<Effect> EffectsLog::OfKind(EffectKind kind) const {
  std::vector<Effect> out;
  for (const Effect& e : entries_)
    if (e.kind == kind) out.push_back(e);
  return out;
}

size_t EffectsLog::Count(EffectKind kind) const {
  size_t n = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const Effect& e : entries_) n += e.kind == kind;
  return n;
}

}  // namespace sim
