// [lock_box]: the platform's lock box service behind the SMM communication protocol.
#pragma once

#include "sim/pi/platform_services.h"

namespace sim {

struct BoardSection;

// The service a platform with SMM has: one that answers unless the section says otherwise.
struct LockBoxDescription {
  LockBoxPresence service = LockBoxPresence::Answering;
};

extern const BoardSection kLockBoxSection;

}  // namespace sim
