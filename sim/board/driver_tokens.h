// The one rule for the PCD tokens of a board: every PCD database a board has holds the driver's
// tokens as the platform build that carries the driver declares them, whether or not the board
// file names them: the flash support's values (the generic SFDP-identified candidate, the
// selected token and the BIOS mapped base, none chosen yet) and the S3 boot script records'
// tokens (0: no record yet); the platform's services add the flash device map's address. A token
// the board or a section gives already stays as it is given.
#pragma once

#include <vector>

#include "sim/pi/platform_services.h"

namespace sim {

using PcdTokens = std::vector<PlatformServicesConfig::PcdToken>;

// Adds the tokens of `values` that `tokens` lacks (by space and number), in their order.
void AddAbsentTokens(PcdTokens& tokens, const PcdTokens& values);

// Adds the driver's tokens the database lacks.
void AddDriverTokens(PcdTokens& tokens);

}  // namespace sim
