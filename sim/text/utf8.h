// UCS-2 text of the firmware (variable names, driver names, screen text) as UTF-8 for people.
#pragma once

#include <string>
#include <string_view>

namespace sim {

void AppendUtf8(std::string& out, char16_t c);
std::string Utf8(std::u16string_view text);

}  // namespace sim
