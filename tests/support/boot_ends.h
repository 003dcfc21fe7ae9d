// The two ways a boot ends, each with the protocol that begins the runtime phase inside SMM, for
// tests that run on both.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/protocols/smm_runtime_phase.h"
#include "sim/core/firmware.h"

namespace test_support {

struct BootEnd {
  const char* name;
  EFI_STATUS (sim::Firmware::*end)();
  const EFI_GUID* smm_signal;
};

inline const BootEnd kBootEnds[] = {
    {"ExitBootServices", &sim::Firmware::ExitBootServices, &SMM_EXIT_BOOT_SERVICES_PROTOCOL_GUID},
    {"LegacyBoot", &sim::Firmware::LegacyBoot, &SMM_LEGACY_BOOT_PROTOCOL_GUID},
};

inline std::string BootEndName(const ::testing::TestParamInfo<BootEnd>& info) { return info.param.name; }

}  // namespace test_support
