/*
 * Small helpers that turn report values into JSON and back into aligned text; an empty string and
 * JSON null stand for each other in both directions.
 */
#include "sim/board/report_part.h"

#include <algorithm>
#include <cstdint>

#include "platform/protocols/device_path.h"
#include "shared_values.h"
#include "sim/text/device_path_text.h"

namespace sim {

// Any value other than null must hold a string, since get throws on another type.
std::string Text(const Json& value) { return value.is_null() ? "" : value.get<std::string>(); }

// Taking the larger size means a text longer than `width` is kept whole, not cut.
std::string Padded(std::string text, size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

// `width` must be at least 1, as 0 would wrap around; "abc" at 6 gets two padding spaces plus the
// final one.
std::string Column(const std::string& name, size_t width) { return Padded(name, width - 1) + " "; }

void TextSection(std::string& out, const char* title) { out += std::string("\n== ") + title + "\n"; }

std::string Title(const Json& name, const Json& path) {
  std::string title = Text(name);
  if (!path.is_null()) title += (title.empty() ? "" : ": ") + Text(path);
  return title;
}

Json OrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

std::string PathOn(const Firmware& firmware, EFI_HANDLE handle) {
  const auto* path = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(
      firmware.InterfaceOn(handle, shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID));
  // Paths on handles come from the firmware and its drivers, so they are read unbounded.
  return path == nullptr ? "" : DevicePathToText(path, SIZE_MAX);
}

bool IsTag(const Firmware& firmware, EFI_HANDLE handle, const EFI_GUID& protocol) {
  return firmware.InterfaceOn(handle, protocol) == nullptr;
}

}  // namespace sim
