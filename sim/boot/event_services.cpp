// Event and task priority services. Misuse of the task priority level is recorded as a fault and
// otherwise leaves the level alone; so is the use of an event that is not open.
#include "sim/boot/event_system.h"
#include "sim/boot/handle_database.h"
#include "sim/boot/services.h"
#include "sim/core/service_entry.h"

namespace sim {

namespace {

constexpr UINT64 kLongestWaitNs = 60'000'000'000ULL;

bool IsValidTpl(EFI_TPL tpl) { return tpl >= TPL_APPLICATION && tpl <= TPL_HIGH_LEVEL; }

}  // namespace

namespace boot {

EFI_TPL EFIAPI RaiseTPL(EFI_TPL NewTpl) {
  Firmware& firmware = EnterService("RaiseTPL", TPL_HIGH_LEVEL);
  EFI_TPL old = firmware.Events().Tpl();
  if (!IsValidTpl(NewTpl) || NewTpl < old) {
    firmware.RecordFault("RaiseTPL to " + std::to_string(NewTpl) + " from " + std::to_string(old));
    return old;
  }
  return firmware.Events().Raise(NewTpl);
}

VOID EFIAPI RestoreTPL(EFI_TPL OldTpl) {
  Firmware& firmware = EnterService("RestoreTPL", TPL_HIGH_LEVEL);
  EFI_TPL current = firmware.Events().Tpl();
  if (!IsValidTpl(OldTpl) || OldTpl > current) {
    firmware.RecordFault("RestoreTPL to " + std::to_string(OldTpl) + " from " + std::to_string(current));
    return;
  }
  firmware.Events().Restore(OldTpl);
}

EFI_STATUS EFIAPI CreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID* NotifyContext,
                              EFI_EVENT* Event) {
  Firmware& firmware = EnterService("CreateEvent", TPL_NOTIFY);
  return firmware.Events().Create(Type, NotifyTpl, NotifyFunction, NotifyContext, nullptr, Event);
}

EFI_STATUS EFIAPI CreateEventEx(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                const VOID* NotifyContext, const EFI_GUID* EventGroup, EFI_EVENT* Event) {
  Firmware& firmware = EnterService("CreateEventEx", TPL_NOTIFY);
  return firmware.Events().Create(Type, NotifyTpl, NotifyFunction, NotifyContext, EventGroup, Event);
}

EFI_STATUS EFIAPI SetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime) {
  Firmware& firmware = EnterService("SetTimer", TPL_NOTIFY);
  return firmware.Events().SetTimer(Event, Type, TriggerTime);
}

EFI_STATUS EFIAPI SignalEvent(EFI_EVENT Event) {
  Firmware& firmware = EnterService("SignalEvent", TPL_HIGH_LEVEL);
  if (!OpenEventOrFault(firmware, "SignalEvent", Event)) return EFI_INVALID_PARAMETER;
  return firmware.Events().Signal(Event);
}

EFI_STATUS EFIAPI CheckEvent(EFI_EVENT Event) {
  Firmware& firmware = EnterService("CheckEvent", TPL_NOTIFY);
  return firmware.Events().Check(Event);
}

EFI_STATUS EFIAPI CloseEvent(EFI_EVENT Event) {
  Firmware& firmware = EnterService("CloseEvent", TPL_NOTIFY);
  if (!OpenEventOrFault(firmware, "CloseEvent", Event)) return EFI_INVALID_PARAMETER;
  static_cast<void>(firmware.Events().Close(Event));  // open, so it closes
  firmware.Database().DropRegistrationsOf(Event);
  return EFI_SUCCESS;
}

// Waiting lets the simulated clock run, a timer tick at a time or up to the next armed timer,
// since wait notifications may poll device models that change with time. A wait no event ends
// within a minute of simulated time reports EFI_TIMEOUT with a fault: a real machine would hang.
EFI_STATUS EFIAPI WaitForEvent(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index) {
  Firmware& firmware = EnterService("WaitForEvent", TPL_APPLICATION);
  EventSystem& events = firmware.Events();
  if (events.Tpl() != TPL_APPLICATION) return EFI_UNSUPPORTED;
  if (NumberOfEvents == 0 || Event == nullptr || Index == nullptr) return EFI_INVALID_PARAMETER;
  HardwareBus& bus = firmware.Hardware();
  UINT64 started = bus.NowNanoseconds();
  for (;;) {
    for (UINTN i = 0; i < NumberOfEvents; ++i) {
      *Index = i;
      if (!events.IsOpen(Event[i]) || events.IsNotifySignal(Event[i])) return EFI_INVALID_PARAMETER;
      if (events.Check(Event[i]) == EFI_SUCCESS) return EFI_SUCCESS;
    }
    if (bus.NowNanoseconds() - started >= kLongestWaitNs) {
      firmware.RecordFault("WaitForEvent: no event it waits for was signalled");
      return EFI_TIMEOUT;
    }
    events.RunClockUntilTimer(EventSystem::kTimerTickNs);
  }
}

}  // namespace boot

}  // namespace sim
