/*
 * Models the command decoder of a flash chip: byte writes step a mode machine, and the mode
 * decides what reads return. The constructor hooks Read and Command onto the bus range, and mode_
 * is the state they share. No array contents are stored, so outside identification every byte
 * reads as 0xFF.
 */
#include "sim/hardware/parallel_flash_part.h"

namespace sim {

namespace {

constexpr uint8_t kUnlockFirst = 0xAA;
constexpr uint8_t kUnlockSecond = 0x55;
constexpr uint8_t kReadIdentifier = 0x90;
constexpr uint8_t kThreeCycleReset = 0xF0;
constexpr uint8_t kReadArray = 0xFF;
constexpr uint8_t kErased = 0xFF;

}  // namespace

ParallelFlashPart::ParallelFlashPart(HardwareBus& bus, const ParallelFlashConfig& config) : config_(config) {
  bus.ClaimMmio(config.base, config.size,
                {[this](uint64_t offset, unsigned width) { return Read(offset, width); },
                 [this](uint64_t offset, unsigned width, uint64_t value) {
                   if (width == 1) Command(offset, static_cast<uint8_t>(value));
                 }});
}

uint64_t ParallelFlashPart::Read(uint64_t offset, unsigned width) const {
  uint64_t value = 0;
  // Each byte is looked up by its own offset and placed little-endian, so an unaligned read works
  // too: with the default configuration, two bytes at offset 0 give 0x22DA and two at offset 1
  // give 0x0022.
  for (unsigned i = 0; i < width; ++i) {
    uint64_t at = offset + i;
    uint8_t byte = kErased;
    if (mode_ == Mode::Identification) {
      byte = at == config_.id_offset       ? static_cast<uint8_t>(config_.identification)
             : at == config_.id_offset + 1 ? static_cast<uint8_t>(config_.identification >> 8)
                                           : 0;
    }
    value |= uint64_t{byte} << (8 * i);
  }
  return value;
}

void ParallelFlashPart::Command(uint64_t offset, uint8_t command) {
  if (config_.command_set == ParallelFlashConfig::CommandSet::OneCycle) {
    if (command == kReadIdentifier) mode_ = Mode::Identification;
    if (command == kReadArray) mode_ = Mode::ReadArray;
    return;
  }
  bool at_first = offset == config_.first_command_offset;
  switch (mode_) {
    case Mode::ReadArray:
      if (command == kUnlockFirst && at_first) mode_ = Mode::FirstUnlockSeen;
      break;
    case Mode::FirstUnlockSeen:
      // A wrong write here is not itself taken as a new start: a second 0xAA at the first address
      // falls back to ReadArray, and the sequence must begin again.
      mode_ = command == kUnlockSecond && offset == config_.second_command_offset ? Mode::SecondUnlockSeen
                                                                                  : Mode::ReadArray;
      break;
    case Mode::SecondUnlockSeen:
      mode_ = command == kReadIdentifier && at_first ? Mode::Identification : Mode::ReadArray;
      break;
    case Mode::Identification:
      if (command == kThreeCycleReset) mode_ = Mode::ReadArray;
      break;
  }
}

}  // namespace sim
