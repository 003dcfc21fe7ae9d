// SMM code the simulator is running, for as long as an SmmCode lives: the entry point of a
// driver loaded into SMRAM, or what the SMM system table calls once that entry point has
// returned (an SMI handler, an SMM protocol notification). Inside SMM only SMRAM and the SMM
// system table may be used. The entry point runs while DXE does and may use the boot services
// too; a handler may not: a call from it into a boot or runtime service or a boot services
// protocol is an SMM call-out, which EnterService records as a fault naming the handler.
//
// Runs nest: a notification raised while the entry point runs is a handler until it returns.
#pragma once

#include <string>

namespace sim {

class Firmware;

class SmmCode {
 public:
  enum class Kind { EntryPoint, Handler };

  // `name` says which code it is in fault messages: "the SMM notification for SmmReadyToLock".
  SmmCode(Firmware& firmware, Kind kind, std::string name);
  ~SmmCode();
  SmmCode(const SmmCode&) = delete;
  SmmCode& operator=(const SmmCode&) = delete;

  const std::string& Name() const { return name_; }
  // Whether a call out of SMM is a fault while this code runs.
  bool ForbidsCallOuts() const { return kind_ == Kind::Handler; }

 private:
  Firmware& firmware_;
  Kind kind_;
  std::string name_;
};

}  // namespace sim
