// A keyboard-like device: EFI_SIMPLE_TEXT_INPUT_PROTOCOL over a queue of keystrokes that a test
// or a scenario types. WaitForKey is a wait event that signals itself while a key is pending.
#pragma once

#include <deque>
#include <string_view>

#include "platform/protocols/simple_text_in.h"
#include "sim/core/firmware.h"

namespace sim {

class TextInput {
 public:
  // Installs the protocol on `handle` (a new handle when null).
  TextInput(Firmware& firmware, EFI_HANDLE handle);
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  EFI_HANDLE Handle() const { return handle_; }
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* Protocol() { return &record_.protocol; }

  void PressKey(EFI_INPUT_KEY key) { keys_.push_back(key); }
  // One keystroke per character, with no scan code.
  void Type(std::u16string_view text);
  size_t PendingKeys() const { return keys_.size(); }

 private:
  // The protocol comes first so that the member functions find their model from `This`.
  struct Record {
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL protocol;
    TextInput* model;
  };
  static TextInput& From(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This) { return *reinterpret_cast<Record*>(This)->model; }

  [[nodiscard]] static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN ExtendedVerification);
  [[nodiscard]] static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key);
  static VOID EFIAPI OnWaitForKey(EFI_EVENT Event, VOID* Context);

  Firmware& firmware_;
  EFI_HANDLE handle_;
  Record record_;
  std::deque<EFI_INPUT_KEY> keys_;
};

}  // namespace sim
