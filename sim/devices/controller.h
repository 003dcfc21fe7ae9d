// A controller handle on a device path, the starting point of every device model: the path is
// given in its text form and installed through InstallMultipleProtocolInterfaces, as a bus
// driver installs the paths of the devices it finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/protocols/device_path.h"
#include "sim/core/firmware.h"

namespace sim {

class Controller {
 public:
  // Installs the path on a new handle.
  Controller(Firmware& firmware, std::string path_text);
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  EFI_HANDLE Handle() const { return handle_; }
  EFI_DEVICE_PATH_PROTOCOL* Path() { return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path_.data()); }
  const std::string& PathText() const { return path_text_; }
  // The path's bytes, end node included: what a variable naming this device holds.
  const std::vector<uint8_t>& PathBytes() const { return path_; }

 private:
  std::string path_text_;
  std::vector<uint8_t> path_;
  EFI_HANDLE handle_ = nullptr;
};

// Installs one protocol on `handle` through the boot services and fails loudly when the
// firmware refuses: a model that half exists would make every later result meaningless.
void InstallModelProtocol(Firmware& firmware, EFI_HANDLE& handle, const EFI_GUID& protocol, void* interface);

}  // namespace sim
