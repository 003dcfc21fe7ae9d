// How the generated files spell the table's values: numbers, widths and the sets of ways a
// value goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/shared_values/table.h"

namespace value_table {

// Upper-case hexadecimal with 0x, zero-filled to at least `digits`.
std::string Hex(uint64_t value, int digits = 1);
// As the table writes it: hexadecimal where it does, decimal elsewhere.
std::string NumberText(const Number& number);
// "8", "16", "32", "64", "bool" or "pointer".
std::string_view PcdWidthWord(PcdWidth width);
// "read", "written" or "read and written".
std::string AccessWords(uint8_t access);
// "consumes", "produces" or "consumes and produces".
std::string DirectionWords(uint8_t direction);

}  // namespace value_table
