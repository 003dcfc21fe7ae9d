// [lock_box]: the platform's lock box service behind the SMM communication protocol.
#pragma once

namespace sim {

struct BoardSection;

extern const BoardSection kLockBoxSection;

}  // namespace sim
