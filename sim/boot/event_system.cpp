/*
 * Turns signals and due timers into notify calls in priority order. A signal passes through
 * SignalMembers to MarkSignalled, which sets the flag and, for notify-signal events, queues the
 * record; DispatchAbove is the one place that calls a notify function. Due timers join that path
 * in SignalDueTimers, reached from the clock loop in Run, from the bus's interrupt callback and
 * from Restore. Closed records stay in events_, so the loops that signal check open_ before
 * touching a record.
 */
#include "sim/boot/event_system.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "sim/text/guid_text.h"

namespace sim {

namespace {

constexpr UINT32 kKnownTypeBits = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL;

// Compares the whole type, not single bits: these two values carry low bits outside
// kKnownTypeBits, so Create exempts them from its unknown-bit check.
std::optional<EFI_GUID> GroupOfType(UINT32 type) {
  if (type == EVT_SIGNAL_EXIT_BOOT_SERVICES) return EFI_EVENT_GROUP_EXIT_BOOT_SERVICES;
  if (type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE) return EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE;
  return std::nullopt;
}

UINT64 SaturatingAdd(UINT64 a, UINT64 b) { return b > std::numeric_limits<UINT64>::max() - a ? ~0ULL : a + b; }

// Saturates like SaturatingAdd, so a huge delay becomes a due time at the end of the clock instead
// of wrapping round to an early one.
UINT64 HundredNsToNs(UINT64 ticks) { return ticks > std::numeric_limits<UINT64>::max() / 100 ? ~0ULL : ticks * 100; }

}  // namespace

EventSystem::EventSystem(EffectsLog& effects, HardwareBus& bus) : effects_(effects), bus_(bus) {
  bus_.OnInterruptsEnabled([this] { DeliverDueTimers(); });
}

// The callback captures `this`, so the bus must drop it before the object goes.
EventSystem::~EventSystem() { bus_.OnInterruptsEnabled(nullptr); }

EFI_STATUS EventSystem::Create(UINT32 type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify, const void* context,
                               const EFI_GUID* group, EFI_EVENT* event) {
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  std::optional<EFI_GUID> type_group = GroupOfType(type);
  if (type_group && group != nullptr) return EFI_INVALID_PARAMETER;
  // Events without a notify bit skip the function and level checks below; they are never queued,
  // so their notify_tpl is never used as an index.
  if (!type_group && (type & ~kKnownTypeBits) != 0) return EFI_INVALID_PARAMETER;
  if ((type & EVT_NOTIFY_WAIT) && (type & EVT_NOTIFY_SIGNAL)) return EFI_INVALID_PARAMETER;
  if (type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) {
    if (notify == nullptr || notify_tpl <= TPL_APPLICATION || notify_tpl >= TPL_HIGH_LEVEL)
      return EFI_INVALID_PARAMETER;
  }

  // The record's address is the event value. A deque keeps it stable as more events are appended.
  EventRecord& record = events_.emplace_back();
  record.number = events_.size();
  record.type = type;
  record.notify_tpl = notify_tpl;
  record.notify = notify;
  record.context = const_cast<void*>(context);
  record.group = type_group ? type_group : group ? std::optional<EFI_GUID>(*group) : std::nullopt;
  open_.emplace(&record, &record);
  *event = &record;

  // The longest text is 41 characters, with 8 hex digits and a 20-digit level, so 48 bytes hold
  // it.
  char detail[48];
  std::snprintf(detail, sizeof detail, " type 0x%X tpl %llu", type, static_cast<unsigned long long>(notify_tpl));
  effects_.Record(EffectKind::EventCreated,
                  Name(&record) + detail + (record.group ? " group " + GuidName(*record.group) : ""));
  return EFI_SUCCESS;
}

bool EventSystem::IsNotifySignal(EFI_EVENT event) const {
  auto it = open_.find(event);
  return it != open_.end() && (it->second->type & EVT_NOTIFY_SIGNAL) != 0;
}

// Taking the record off its queue keeps a pending notification from running after the close. The
// record itself remains, which lets Name still work for the log line below.
bool EventSystem::Close(EFI_EVENT event) {
  EventRecord* record = Find(event);
  if (record == nullptr) return false;
  if (record->queued) std::erase(queue_[record->notify_tpl], record);
  open_.erase(event);
  effects_.Record(EffectKind::EventClosed, Name(event));
  return true;
}

EFI_STATUS EventSystem::Signal(EFI_EVENT event) {
  EventRecord* record = Find(event);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  effects_.Record(EffectKind::EventSignalled,
                  Name(event) + (record->group ? " group " + GuidName(*record->group) : ""));
  SignalMembers(*record);
  DispatchAbove(tpl_);
  return EFI_SUCCESS;
}

void EventSystem::SignalGroup(const EFI_GUID& group) {
  effects_.Record(EffectKind::EventSignalled, "group " + GuidName(group));
  for (EventRecord& record : events_)
    if (IsOpen(&record) && record.group && *record.group == group) MarkSignalled(record);
  DispatchAbove(tpl_);
}

// A successful check consumes the signal, so a second one reports EFI_NOT_READY unless the event
// was signalled again.
EFI_STATUS EventSystem::Check(EFI_EVENT event) {
  EventRecord* record = Find(event);
  if (record == nullptr || (record->type & EVT_NOTIFY_SIGNAL)) return EFI_INVALID_PARAMETER;
  if (!record->signalled && (record->type & EVT_NOTIFY_WAIT)) {
    // A wait event's notify function is how its source gets the chance to signal it.
    Queue(*record);
    // At or above the event's NotifyTpl nothing runs here: the notification stays queued until the
    // level drops, and this check reports EFI_NOT_READY.
    DispatchAbove(tpl_);
  }
  if (!record->signalled) return EFI_NOT_READY;
  record->signalled = false;
  return EFI_SUCCESS;
}

EFI_STATUS EventSystem::SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 trigger_time_100ns) {
  EventRecord* record = Find(event);
  if (record == nullptr || !(record->type & EVT_TIMER)) return EFI_INVALID_PARAMETER;
  UINT64 delay_ns = trigger_time_100ns != 0 ? HundredNsToNs(trigger_time_100ns) : kTimerTickNs;
  switch (type) {
    case TimerCancel:
      record->timer_due_ns.reset();
      record->timer_period_ns = 0;
      return EFI_SUCCESS;
    case TimerRelative:
      record->timer_due_ns = SaturatingAdd(bus_.NowNanoseconds(), delay_ns);
      record->timer_period_ns = 0;
      return EFI_SUCCESS;
    case TimerPeriodic:
      record->timer_period_ns = delay_ns;
      record->timer_due_ns = SaturatingAdd(bus_.NowNanoseconds(), delay_ns);
      return EFI_SUCCESS;
  }
  return EFI_INVALID_PARAMETER;
}

void EventSystem::RunClock(UINT64 ns) { Run(ns, false); }

void EventSystem::RunClockUntilTimer(UINT64 ns) { Run(ns, true); }

// With a 10 ms periodic timer and 25 ms to run, delivers at 10 and 20 ms, then moves on to 25.
// Time that notifications themselves use counts towards `end`.
void EventSystem::Run(UINT64 ns, bool until_timer) {
  UINT64 end = SaturatingAdd(bus_.NowNanoseconds(), ns);
  for (;;) {
    // Asked anew on each pass, since a notification may change the interrupt flag. While the
    // interrupt is held off the clock goes straight to `end` and due timers stay armed.
    std::optional<UINT64> due = TimerInterruptAllowed() ? NextTimerDue() : std::nullopt;
    if (!due || *due > end) break;
    if (*due > bus_.NowNanoseconds()) bus_.AdvanceNanoseconds(*due - bus_.NowNanoseconds());
    DeliverDueTimers();
    if (until_timer) return;
  }
  if (end > bus_.NowNanoseconds()) bus_.AdvanceNanoseconds(end - bus_.NowNanoseconds());
}

std::optional<UINT64> EventSystem::NextTimerDue() const {
  std::optional<UINT64> next;
  for (const EventRecord& record : events_)
    if (open_.count(const_cast<EventRecord*>(&record)) && record.timer_due_ns)
      next = std::min(next.value_or(~0ULL), *record.timer_due_ns);
  return next;
}

bool EventSystem::TimerInterruptAllowed() const { return bus_.InterruptsEnabled() && tpl_ < TPL_HIGH_LEVEL; }

// Collects first and signals afterwards in order of due time; the stable sort keeps creation order
// for equal times. No notify function runs in between, so the collected records stay open.
void EventSystem::SignalDueTimers() {
  UINT64 now_ns = bus_.NowNanoseconds();
  std::vector<EventRecord*> due;
  for (EventRecord& record : events_)
    if (IsOpen(&record) && record.timer_due_ns && *record.timer_due_ns <= now_ns) due.push_back(&record);
  std::stable_sort(due.begin(), due.end(),
                   [](const EventRecord* a, const EventRecord* b) { return *a->timer_due_ns < *b->timer_due_ns; });
  for (EventRecord* record : due) {
    if (record->timer_period_ns != 0) {
      // Periods that passed while the interrupt was held off coalesce into this one signal.
      UINT64 missed = (now_ns - *record->timer_due_ns) / record->timer_period_ns + 1;
      // With a period of 10, due at 10 and now 35, missed is 25 / 10 + 1 = 3 and the next due time
      // is 40, still on the original grid.
      record->timer_due_ns = SaturatingAdd(*record->timer_due_ns, missed * record->timer_period_ns);
    } else {
      record->timer_due_ns.reset();
    }
    effects_.Record(EffectKind::EventSignalled, Name(record) + " timer");
    SignalMembers(*record);
  }
}

void EventSystem::DeliverDueTimers() {
  if (!TimerInterruptAllowed()) return;
  SignalDueTimers();
  DispatchAbove(tpl_);
}

EFI_TPL EventSystem::Raise(EFI_TPL new_tpl) {
  EFI_TPL old = tpl_;
  tpl_ = new_tpl;
  return old;
}

// DeliverDueTimers would not do here: tpl_ still holds the higher level, so it could refuse the
// interrupt, and it would dispatch only above that level. DispatchAbove lowers tpl_ itself.
void EventSystem::Restore(EFI_TPL old_tpl) {
  // Below TPL_HIGH_LEVEL the timer interrupt can be taken again.
  if (old_tpl < TPL_HIGH_LEVEL && bus_.InterruptsEnabled()) SignalDueTimers();
  DispatchAbove(old_tpl);
}

// Compares addresses without dereferencing the argument, so closed events keep their name and any
// other value gives "invalid".
std::string EventSystem::Name(EFI_EVENT event) const {
  for (const EventRecord& record : events_)
    if (&record == event) return "ev" + std::to_string(record.number);
  return "invalid";
}

EventSystem::EventRecord* EventSystem::Find(EFI_EVENT event) {
  auto it = open_.find(event);
  return it == open_.end() ? nullptr : it->second;
}

void EventSystem::SignalMembers(EventRecord& event) {
  if (!event.group) return MarkSignalled(event);
  for (EventRecord& record : events_)
    if (IsOpen(&record) && record.group && *record.group == *event.group) MarkSignalled(record);
}

// Signalling again before the notification has started adds no second call.
void EventSystem::MarkSignalled(EventRecord& event) {
  if (event.signalled) return;
  event.signalled = true;
  if (event.type & EVT_NOTIFY_SIGNAL) Queue(event);
}

// Both callers test a notify bit first, so Create has already checked that notify_tpl is a valid
// index.
void EventSystem::Queue(EventRecord& event) {
  if (event.queued) return;
  event.queued = true;
  queue_[event.notify_tpl].push_back(&event);
}

// From level 4 with events queued at 8 and 16, runs 16, then 8, then sets tpl_ to 4. A notify
// function that signals re-enters here with its own level, so only higher ones interrupt it.
void EventSystem::DispatchAbove(EFI_TPL level) {
  for (EFI_TPL tpl = TPL_HIGH_LEVEL; tpl > level; --tpl) {
    if (queue_[tpl].empty()) continue;
    EventRecord* record = queue_[tpl].front();
    queue_[tpl].pop_front();
    // Both flags are cleared before the call, so the notify function can signal its own event and
    // have it queued again. A wait event keeps its signalled flag for Check to consume.
    record->queued = false;
    if (record->type & EVT_NOTIFY_SIGNAL) record->signalled = false;
    tpl_ = tpl;
    record->notify(record, record->context);
    // The notify function may have queued events of any level: look again from the top.
    tpl = TPL_HIGH_LEVEL + 1;
  }
  tpl_ = level;
}

std::vector<void*> EventSystem::OpenContexts() const {
  std::vector<void*> contexts;
  for (const auto& [event, record] : open_) contexts.push_back(record->context);
  return contexts;
}

}  // namespace sim
