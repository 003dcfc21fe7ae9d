// [lock_box]: the platform's lock box service behind the SMM communication protocol.
#pragma once

#include <string_view>

#include "sim/pi/platform_services.h"

namespace sim {

struct BoardSection;

// "answering": the service's name in board files and reports.
std::string_view LockBoxServiceName(LockBoxPresence lock_box);

extern const BoardSection kLockBoxSection;

}  // namespace sim
