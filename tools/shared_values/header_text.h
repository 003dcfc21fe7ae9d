// The C++ header of constexpr definitions made from the table: namespace shared_values, usable
// from freestanding code (fixed-width integers, char16_t texts and the driver's EFI_GUID type).
#pragma once

#include <string>

#include "tools/shared_values/table.h"

namespace value_table {

std::string HeaderText(const Table& table);

}  // namespace value_table
