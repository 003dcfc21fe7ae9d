// The effects log: everything the driver does through the firmware and the hardware, in order,
// so that tests assert on behaviour and fwsim reports it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class EffectKind {
  ProtocolInstalled,
  ProtocolUninstalled,
  ProtocolReinstalled,
  ProtocolOpened,
  ProtocolClosed,
  HandleCreated,
  HandleDestroyed,
  EventCreated,
  EventSignalled,
  EventClosed,
  VariableWritten,
  VariableDeleted,
  ConfigurationTableChanged,
  MemoryAttributesChanged,
  PcdValueSet,
  SmmCommunication,  // a message handed to the SMI handlers of its header GUID
  LockBox,           // a request the lock box service answered
  PoolAllocated,
  PoolFreed,
  PagesAllocated,
  PagesFreed,
  PortRead,
  PortWritten,
  MmioRead,
  MmioWritten,
  InterruptFlagChanged,
  SpiCommand,
  ScreenText,
  DisplayModeSet,       // a text or graphics output put in a mode
  HiiPackageListAdded,  // or refused
  HiiPackageListRemoved,
  HiiStringChanged,  // created or set, in one language
  SystemReset,
  Fault,  // a rule of the firmware broken by its caller (double free, double close, ...)
};

const char* EffectKindName(EffectKind kind);

struct Effect {
  EffectKind kind;
  std::string text;  // readable detail, device paths and GUIDs in their text forms
};

class EffectsLog {
 public:
  void Record(EffectKind kind, std::string text) { entries_.push_back({kind, std::move(text)}); }
  const std::vector<Effect>& Entries() const { return entries_; }
  std::vector<Effect> OfKind(EffectKind kind) const;
  size_t Count(EffectKind kind) const;
  void Clear() { entries_.clear(); }

 private:
  std::vector<Effect> entries_;
};

}  // namespace sim
