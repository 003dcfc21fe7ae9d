// A mistake in how a board or a test sets up the simulated platform: a model asked for
// something it cannot be (a part of no bytes, a second image at a taken address) or a set-up
// call the firmware refused. It is not the driver's doing, so it is thrown rather than recorded
// as a firmware fault. fwsim reports it with its message, as a board it cannot run while nothing
// of the driver has run, as a failed run once the driver has.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace sim {

class SetUpError : public std::runtime_error {
 public:
  explicit SetUpError(const std::string& what);

  // Whether the live firmware had called a driver's entry point when the mistake showed.
  bool DriverHadRun() const { return driver_had_run_; }

 private:
  bool driver_had_run_;
};

// Throws a SetUpError, "`what`: EFI_OUT_OF_RESOURCES", when a set-up call failed.
void RequireSetUp(EFI_STATUS status, std::string_view what);

}  // namespace sim
