// The probe's verdicts on the serial console: one "PASS name" or "FAIL name: detail" line per
// check and a closing "N passed, N failed" line that the run script looks for.
#pragma once

#include "text.h"

namespace fwtest {

class Report {
 public:
  // Records the check; the detail is printed only when it fails.
  bool Check(const Text& name, bool passed, const Text& detail);
  // A line that is no verdict: what the probe had to adapt to on this firmware.
  void Note(const Text& note);
  void Summary();

  bool AllPassed() const { return failed_ == 0 && passed_ > 0; }

 private:
  UINT64 passed_ = 0;
  UINT64 failed_ = 0;
};

void PrintLine(const Text& line);

}  // namespace fwtest
