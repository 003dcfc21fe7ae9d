// Waiting for a protocol: a signal event registered for its installations, and the slot of an
// event that either its own notification or a shutdown step closes, whichever comes first.
#pragma once

#include "platform/events.h"
#include "platform/guid.h"

namespace pcm {

// Creates the event, registers it for `protocol` and signals it once, so that the notification
// also finds an instance installed before the registration. Returns the event (null when it
// could not be created, and then nothing else is asked); the other two statuses are not examined.
EFI_EVENT ProtocolNotifyCreate(const EFI_GUID& protocol, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, void* context,
                               void** registration);

// The notification may close the event before its creator has even stored it, so the slot
// keeps "closed" apart from the event value.
class EventSlot {
 public:
  constexpr EventSlot() = default;

  EFI_EVENT Event() const { return event_; }
  void Set(EFI_EVENT event) { event_ = event; }
  bool IsOpen() const { return event_ != nullptr && !closed_; }
  // Called by the notification function with its own event.
  void CloseFromNotify(EFI_EVENT event);
  // Called by shutdown: closes the stored event unless it is closed already.
  void CloseIfOpen();

 private:
  EFI_EVENT event_ = nullptr;
  bool closed_ = false;
};

}  // namespace pcm
