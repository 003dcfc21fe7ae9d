/*
 * Serves keystrokes from a first-in, first-out queue. PressKey and Type add at the back,
 * ReadKeyStroke takes from the front, and the WaitForKey callback signals the event while the
 * queue holds something.
 */
#include "sim/devices/text_input.h"

#include "platform/status.h"
#include "shared_values.h"
#include "sim/core/set_up_error.h"
#include "sim/devices/controller.h"

namespace sim {

TextInput::TextInput(Firmware& firmware, EFI_HANDLE handle)
    : firmware_(firmware), handle_(handle), record_{{&TextInput::Reset, &TextInput::ReadKeyStroke, nullptr}, this} {
  // The event is created before the install, so the protocol is never published without its
  // WaitForKey.
  RequireSetUp(firmware.BootServices()->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, &TextInput::OnWaitForKey, this,
                                                    &record_.protocol.WaitForKey),
               "a text input cannot create its WaitForKey event");
  InstallModelProtocol(firmware, handle_, shared_values::EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, Protocol());
}

// Each UTF-16 unit becomes one key, so a character outside the basic plane arrives as two
// keystrokes.
void TextInput::Type(std::u16string_view text) {
  for (char16_t c : text) PressKey({0, c});
}

// Keys typed but not yet read are lost.
EFI_STATUS EFIAPI TextInput::Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN) {
  From(This).keys_.clear();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextInput::ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key) {
  if (Key == nullptr) return EFI_INVALID_PARAMETER;
  TextInput& model = From(This);
  if (model.keys_.empty()) return EFI_NOT_READY;
  *Key = model.keys_.front();
  model.keys_.pop_front();
  return EFI_SUCCESS;
}

// Runs whenever someone waits on or checks the event: a pending key makes it signalled.
VOID EFIAPI TextInput::OnWaitForKey(EFI_EVENT Event, VOID* Context) {
  // The key stays queued until ReadKeyStroke removes it, so a later check signals again.
  TextInput& model = *static_cast<TextInput*>(Context);
  // The event being notified is open, so signalling it cannot fail.
  if (!model.keys_.empty()) static_cast<void>(model.firmware_.BootServices()->SignalEvent(Event));
}

}  // namespace sim
