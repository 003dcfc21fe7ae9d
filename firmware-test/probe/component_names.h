// The driver's names, asked for through the component name protocols on its binding handles.
#pragma once

#include "driver_image.h"

namespace fwtest {

void CheckComponentNames(Report& report, const LoadedDriver& driver);

}  // namespace fwtest
