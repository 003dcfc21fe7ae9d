// EFI_SMM_VARIABLE_PROTOCOL as the SMM variable driver provides it in SMRAM's database: the
// same variable store the runtime services serve, reached from SMM. Each member keeps the rules
// of its runtime service, because it is that service underneath.
#pragma once

#include "platform/protocols/smm_variable.h"
#include "platform/status.h"

namespace sim {

class Firmware;
class Smm;

class SmmVariable {
 public:
  explicit SmmVariable(Firmware& firmware);

  // On a new handle of SMRAM's database; SMM notifications for it run then.
  [[nodiscard]] EFI_STATUS Install(Smm& smm);
  EFI_SMM_VARIABLE_PROTOCOL* Protocol() { return &protocol_; }
  EFI_HANDLE Handle() const { return handle_; }  // in SMRAM's database; null until installed

 private:
  EFI_SMM_VARIABLE_PROTOCOL protocol_;
  EFI_HANDLE handle_ = nullptr;
};

}  // namespace sim
