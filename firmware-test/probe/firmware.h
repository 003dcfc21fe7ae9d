// The firmware the probe runs on, recorded once at entry, and ownership of the pool buffers
// its services hand out.
#pragma once

#include "platform/tables/system_table.h"

namespace fwtest {

struct Firmware {
  EFI_HANDLE probe_image;
  EFI_SYSTEM_TABLE* system;
  EFI_BOOT_SERVICES* boot;
  EFI_RUNTIME_SERVICES* runtime;
};

extern Firmware firmware;

// A buffer allocated by a boot service (LocateHandleBuffer, ProtocolsPerHandle, ...), given back
// with FreePool when its owner goes out of scope.
template <typename T>
class FirmwarePool {
 public:
  FirmwarePool() = default;
  FirmwarePool(const FirmwarePool&) = delete;
  FirmwarePool& operator=(const FirmwarePool&) = delete;
  ~FirmwarePool() {
    if (buffer_ != nullptr) firmware.boot->FreePool(buffer_);
  }

  T** Out() { return &buffer_; }
  T* Get() const { return buffer_; }
  T& operator[](UINTN index) const { return buffer_[index]; }

 private:
  T* buffer_ = nullptr;
};

}  // namespace fwtest
