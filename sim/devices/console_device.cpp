#include "sim/devices/console_device.h"

namespace sim {

ConsoleDevice::ConsoleDevice(Firmware& firmware, std::string path_text, ConsoleOffers offers)
    : controller_(firmware, std::move(path_text)) {
  if (offers != ConsoleOffers::TextOut) input_ = std::make_unique<TextInput>(firmware, Handle());
  if (offers != ConsoleOffers::TextIn) output_ = std::make_unique<TextOutput>(firmware, Handle());
}

}  // namespace sim
