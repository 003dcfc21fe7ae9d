#include "sim/pi/smm_variable.h"

#include "shared_values.h"
#include "sim/core/firmware.h"
#include "sim/pi/smm.h"

namespace sim {

SmmVariable::SmmVariable(Firmware& firmware) {
  const EFI_RUNTIME_SERVICES& runtime = *firmware.RuntimeServices();
  protocol_ = {runtime.GetVariable, runtime.GetNextVariableName, runtime.SetVariable, runtime.QueryVariableInfo};
}

EFI_STATUS SmmVariable::Install(Smm& smm) {
  return smm.Table()->SmmInstallProtocolInterface(&handle_, &shared_values::SmmVariableGuid, EFI_NATIVE_INTERFACE,
                                                  &protocol_);
}

}  // namespace sim
