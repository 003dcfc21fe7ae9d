#include "lib/protocol_notify.h"

#include "lib/firmware_tables.h"
#include "platform/status.h"

namespace pcm {

EFI_EVENT ProtocolNotifyCreate(const EFI_GUID& protocol, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, void* context,
                               void** registration) {
  EFI_EVENT event = nullptr;
  // Failures show as a null event or a notification that never comes; callers need no status.
  // Without an event there is nothing to register or signal.
  if (!EFI_ERROR(BootServices->CreateEvent(EVT_NOTIFY_SIGNAL, tpl, notify, context, &event))) {
    static_cast<void>(BootServices->RegisterProtocolNotify(&protocol, event, registration));
    static_cast<void>(BootServices->SignalEvent(event));
  }
  return event;
}

void EventSlot::CloseFromNotify(EFI_EVENT event) {
  static_cast<void>(BootServices->CloseEvent(event));  // the event is the firmware's to vouch for
  closed_ = true;
}

void EventSlot::CloseIfOpen() {
  if (!IsOpen()) return;
  static_cast<void>(BootServices->CloseEvent(event_));  // a shutdown step reports nothing
  closed_ = true;
}

}  // namespace pcm
