#include "sim/board/driver_tokens.h"

#include <algorithm>

#include "shared_values.h"
#include "sim/pi/flash_candidates.h"

namespace sim {

void AddAbsentTokens(PcdTokens& tokens, const PcdTokens& values) {
  for (const PlatformServicesConfig::PcdToken& value : values) {
    if (std::none_of(tokens.begin(), tokens.end(), [&](const PlatformServicesConfig::PcdToken& token) {
          return token.space == value.space && token.token == value.token;
        }))
      tokens.push_back(value);
  }
}

void AddDriverTokens(PcdTokens& tokens) {
  AddAbsentTokens(tokens, FlashSupportTokens());
  for (const shared_values::PcdToken* record :
       {&shared_values::DxeBootScriptRecordAddress, &shared_values::SmmBootScriptRecordAddress})
    AddAbsentTokens(tokens, {{*record->space, record->number, PcdDatabase::Type::U64, std::vector<uint8_t>(8, 0)}});
}

}  // namespace sim
