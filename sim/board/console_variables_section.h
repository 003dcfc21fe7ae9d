// [console_variables.NAME]: the console variables as the platform left them in NVRAM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace sim {

struct BoardSection;

struct ConsoleVariableDescription {
  std::u16string name;
  UINT32 attributes;
  std::vector<uint8_t> data;  // as stored: a device path, or any bytes at all
};

extern const BoardSection kConsoleVariablesSection;

}  // namespace sim
