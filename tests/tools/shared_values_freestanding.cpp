// Compiled with the driver's flags and no C++ library: the generated definitions are usable from
// freestanding code, as the simulator's models and the probe will use them.
#include "shared_values.h"

static_assert(sizeof(shared_values::kGuids[0].guid->Data4) == 8);
static_assert(shared_values::BootScriptRecord::kSize > shared_values::BootScriptRecord::Locked.offset);
