// Events, event groups, timers on the simulated clock, and the task priority level with its
// queue of notifications: a signalled event's notify function runs once the level is below its
// NotifyTpl, higher levels first and, within a level, in the order the events were signalled.
//
// Timers are signalled by the timer interrupt, which the machine takes only while its interrupt
// flag is set and the level is below TPL_HIGH_LEVEL; a timer that comes due while it cannot be
// taken is signalled, once, as soon as it can.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/status.h"
#include "platform/tables/boot_services.h"
#include "sim/core/effects.h"
#include "sim/hardware/bus.h"

namespace sim {

class EventSystem {
 public:
  // Periodic timers given a period of 0 fire on every tick of the simulated timer, relative
  // timers given 0 at the next tick.
  static constexpr UINT64 kTimerTickNs = 10'000'000;

  // The clock and the interrupt flag are the bus's.
  EventSystem(EffectsLog& effects, HardwareBus& bus);
  ~EventSystem();
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  // CreateEvent / CreateEventEx with their parameter checks; `group` is null for no group.
  [[nodiscard]] EFI_STATUS Create(UINT32 type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify, const void* context,
                                  const EFI_GUID* group, EFI_EVENT* event);
  bool IsOpen(EFI_EVENT event) const { return open_.count(event) != 0; }
  bool IsNotifySignal(EFI_EVENT event) const;
  bool Close(EFI_EVENT event);  // false when the event is not open
  [[nodiscard]] EFI_STATUS Signal(EFI_EVENT event);
  void SignalGroup(const EFI_GUID& group);
  [[nodiscard]] EFI_STATUS Check(EFI_EVENT event);

  [[nodiscard]] EFI_STATUS SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 trigger_time_100ns);
  // Lets `ns` of simulated time pass, delivering every timer as it comes due, so that the
  // notifications the level allows run before the next timer is due.
  void RunClock(UINT64 ns);
  // The same, but only up to the first delivery.
  void RunClockUntilTimer(UINT64 ns);

  EFI_TPL Tpl() const { return tpl_; }
  EFI_TPL Raise(EFI_TPL new_tpl);
  void Restore(EFI_TPL old_tpl);

  size_t OpenCount() const { return open_.size(); }
  // What an open event would call, for telling whose event it is and what its context holds.
  struct OpenEvent {
    EFI_EVENT event;
    EFI_EVENT_NOTIFY notify;
    const void* context;
  };
  std::vector<OpenEvent> OpenEvents();  // creation order
  std::string Name(EFI_EVENT event) const;

 private:
  struct EventRecord {
    size_t number;
    UINT32 type;
    EFI_TPL notify_tpl;
    EFI_EVENT_NOTIFY notify;
    void* context;
    std::optional<EFI_GUID> group;
    bool signalled = false;
    bool queued = false;
    std::optional<UINT64> timer_due_ns;
    UINT64 timer_period_ns = 0;
  };

  EventRecord* Find(EFI_EVENT event);
  void Run(UINT64 ns, bool until_timer);
  std::optional<UINT64> NextTimerDue() const;
  bool TimerInterruptAllowed() const;
  // Signals every timer that is due, without running notifications.
  void SignalDueTimers();
  // Signals every timer that is due and runs the notifications, if the interrupt can be taken.
  void DeliverDueTimers();
  void SignalMembers(EventRecord& event);  // the event, or every member of its group
  void MarkSignalled(EventRecord& event);
  void Queue(EventRecord& event);
  // Runs queued notifications whose NotifyTpl is above `level`, then leaves the level at `level`.
  void DispatchAbove(EFI_TPL level);

  EffectsLog& effects_;
  HardwareBus& bus_;
  std::deque<EventRecord> events_;  // every event ever created: an event value is never reused
  std::unordered_map<EFI_EVENT, EventRecord*> open_;
  std::array<std::deque<EventRecord*>, TPL_HIGH_LEVEL + 1> queue_;
  EFI_TPL tpl_ = TPL_APPLICATION;
};

}  // namespace sim
