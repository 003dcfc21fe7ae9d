// docs/integration.md as the table makes it: for every value, what the driver does with it, at
// which step, and what it does when the module that owns it is absent, grouped by kind.
#pragma once

#include <string>

#include "tools/shared_values/table.h"

namespace value_table {

std::string IntegrationDocText(const Table& table);

}  // namespace value_table
