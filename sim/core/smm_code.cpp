#include "sim/core/smm_code.h"

#include "sim/core/firmware.h"

namespace sim {

SmmCode::SmmCode(Firmware& firmware, Kind kind, std::string name)
    : firmware_(firmware), kind_(kind), name_(std::move(name)) {
  firmware_.smm_code_.push_back(this);
}

SmmCode::~SmmCode() { firmware_.smm_code_.pop_back(); }

}  // namespace sim
