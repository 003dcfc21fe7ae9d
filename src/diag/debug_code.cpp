#include "diag/debug_code.h"

#include "diag/display_modes.h"
#include "lib/firmware_tables.h"
#include "lib/hob_list.h"
#include "lib/pool.h"
#include "lib/protocols.h"
#include "platform/debug_code.h"
#include "platform/protocols/display_switch.h"
#include "platform/protocols/simple_text_out.h"

namespace pcm {

namespace {

// Volatile: the display starts again with the first code of the next boot.
constexpr UINT32 kSettingAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT8 kFirstSetting = DEBUG_CODE_ON | DEBUG_CODE_SET_MODES;
constexpr UINT8 kDisplayOff = 0;

constexpr UINT8 kSwitchOn = 1;
constexpr UINT8 kSwitchOff = 0;

// The last codes of the display, and how long the last one stays on screen.
constexpr UINT32 kEndCodes[] = {0xFB, 0x34};
constexpr UINTN kEndPauseMicroseconds = 5000000;

constexpr CHAR16 kLabel[] = u"Debug code = ";
// The label and the two digits, which end at the right edge of the row.
constexpr UINTN kShownColumns = sizeof kLabel / sizeof kLabel[0] - 1 + 2;

constexpr CHAR16 kHexDigits[] = u"0123456789ABCDEF";

void WriteSetting(UINT8 setting) {
  // The display goes by the setting in hand; a variable that cannot be written only means the
  // next code reads what is there.
  static_cast<void>(RuntimeServices->SetVariable(DEBUG_CODE_VARIABLE_NAME, &DEBUG_CODE_VARIABLE_GUID,
                                                 kSettingAttributes, sizeof setting, &setting));
}

// Tells the platform's display switch, when there is one, that the display takes the screen (1)
// or gives it back (0), with the text output the firmware finds first.
void CallDisplaySwitch(UINT8 on) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* text_output = nullptr;
  DISPLAY_SWITCH_PROTOCOL* display_switch = nullptr;
  if (EFI_ERROR(ProtocolLocate(&text_output)) || EFI_ERROR(ProtocolLocate(&display_switch))) return;
  // What the platform makes of it is its own business.
  static_cast<void>(display_switch->Switch(text_output, on));
}

// The setting the variable holds. When it cannot be read (absent, or not the one byte it should
// be), the first code of the boot turns the display on, provided there is a text output device
// to show it.
UINT8 ReadSetting() {
  UINT8 setting = kDisplayOff;
  UINTN size = sizeof setting;
  if (!EFI_ERROR(
          RuntimeServices->GetVariable(DEBUG_CODE_VARIABLE_NAME, &DEBUG_CODE_VARIABLE_GUID, nullptr, &size, &setting)))
    return setting;
  // Only whether there is a device counts; the list is given back.
  PoolPtr<EFI_HANDLE> devices;
  UINTN count = 0;
  if (EFI_ERROR(BootServices->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, nullptr, &count,
                                                 devices.Out())))
    return kDisplayOff;
  WriteSetting(kFirstSetting);
  CallDisplaySwitch(kSwitchOn);
  return kFirstSetting;
}

// At the right end of the console's top row, with the cursor hidden. Nothing is shown on a
// console that cannot say how wide its mode is or that is too narrow for the text; the system
// table has no console until the firmware's console multiplexer has started.
void ShowOnConsole(UINT32 code) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* console = SystemTable->ConOut;
  if (console == nullptr) return;
  CHAR16 digits[3];
  DebugCodeToText(code, digits);
  // The display draws whatever the console lets it; statuses change nothing here.
  static_cast<void>(console->EnableCursor(console, FALSE));
  UINTN columns = 0;
  UINTN rows = 0;
  if (EFI_ERROR(console->QueryMode(console, static_cast<UINTN>(console->Mode->Mode), &columns, &rows)) ||
      columns < kShownColumns) {
    return;
  }
  static_cast<void>(console->SetCursorPosition(console, columns - kShownColumns, 0));
  static_cast<void>(console->OutputString(console, kLabel));
  static_cast<void>(console->OutputString(console, digits));
}

bool IsEndCode(UINT32 code) {
  for (UINT32 end : kEndCodes)
    if (code == end) return true;
  return false;
}

// The variable keeps one zero byte, so no later code of this boot is shown.
void EndDisplay() {
  WriteSetting(kDisplayOff);
  static_cast<void>(BootServices->Stall(kEndPauseMicroseconds));  // a stall of boot services does not fail
  CallDisplaySwitch(kSwitchOff);
  RestoreLargestModes();
}

}  // namespace

void DebugCodeToText(UINT32 code, CHAR16 (&text)[3]) {
  text[0] = kHexDigits[(code >> 4) & 0xF];
  text[1] = kHexDigits[code & 0xF];
  text[2] = 0;
}

void DebugCodeShow(UINT32 code) {
  if (BootServices == nullptr || RuntimeServices == nullptr) return;
  if (GuidHobFindFirst(DEBUG_CODE_HOB_GUID) == nullptr) return;
  UINT8 setting = ReadSetting();
  if (setting == kDisplayOff) return;
  if ((setting & DEBUG_CODE_SET_MODES) != 0) EnterDebugCodeModes();
  ShowOnConsole(code);
  if (IsEndCode(code)) EndDisplay();
}

}  // namespace pcm
