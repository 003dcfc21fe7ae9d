// UCS-2 text of the firmware (variable names, driver names, screen text) as UTF-8 for people,
// and the text people write as UCS-2.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

void AppendUtf8(std::string& out, char16_t c);
std::string Utf8(std::u16string_view text);

// UTF-8 as UCS-2, or nullopt for malformed UTF-8 and for characters outside UCS-2.
std::optional<std::u16string> Ucs2(std::string_view utf8);

}  // namespace sim
