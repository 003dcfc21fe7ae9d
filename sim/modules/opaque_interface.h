// An interface of another firmware module whose contents this system never reads: the watched
// interface, or a shared interface some other module installed first. The provider installs it
// on a new handle whenever the scenario says, before the driver or later.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/status.h"
#include "platform/tables/boot_services.h"

namespace sim {

class Firmware;

class OpaqueInterface {
 public:
  OpaqueInterface(const EFI_GUID& protocol, std::vector<uint8_t> contents)
      : protocol_(protocol), contents_(std::move(contents)) {}

  [[nodiscard]] EFI_STATUS Install(Firmware& firmware);
  EFI_HANDLE Handle() const { return handle_; }
  uint8_t* Contents() { return contents_.data(); }

 private:
  EFI_GUID protocol_;
  std::vector<uint8_t> contents_;
  EFI_HANDLE handle_ = nullptr;
};

}  // namespace sim
