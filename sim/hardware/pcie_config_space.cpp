#include "sim/hardware/pcie_config_space.h"

#include <string>

#include "sim/core/set_up_error.h"

namespace sim {

namespace {

// Vendor ID, device ID (0-3), revision ID and class code (8-11).
bool IsReadOnly(uint64_t reg) { return reg < 4 || (reg >= 8 && reg < 12); }

PcieConfigSpace::Address AddressOf(uint64_t offset) {
  return {static_cast<uint8_t>(offset >> 20), static_cast<uint8_t>(offset >> 15 & 0x1F),
          static_cast<uint8_t>(offset >> 12 & 0x7)};
}

}  // namespace

PcieConfigSpace::PcieConfigSpace(HardwareBus& bus, uint64_t base) : base_(base) {
  bus.ClaimMmio(base, kBuses << 20,
                {[this](uint64_t offset, unsigned width) { return Read(offset, width); },
                 [this](uint64_t offset, unsigned width, uint64_t value) { Write(offset, width, value); }});
}

PcieConfigSpace::Function& PcieConfigSpace::AddFunction(Address at, const Function& bytes) {
  if (at.device > 31 || at.function > 7)
    throw SetUpError("PCI Express: no function " + std::to_string(at.bus) + "/" + std::to_string(at.device) + "/" +
                     std::to_string(at.function));
  return functions_[at] = bytes;
}

PcieConfigSpace::Function* PcieConfigSpace::FunctionAt(Address at) {
  auto it = functions_.find(at);
  return it == functions_.end() ? nullptr : &it->second;
}

// An access that would run past its function's 4 KiB reaches no register: it reads as all ones.
uint64_t PcieConfigSpace::Read(uint64_t offset, unsigned width) {
  Function* function = FunctionAt(AddressOf(offset));
  uint64_t reg = offset & (kFunctionBytes - 1);
  if (function == nullptr || reg + width > kFunctionBytes) return ~0ULL;
  uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) value |= uint64_t{(*function)[reg + i]} << (8 * i);
  return value;
}

void PcieConfigSpace::Write(uint64_t offset, unsigned width, uint64_t value) {
  Function* function = FunctionAt(AddressOf(offset));
  uint64_t reg = offset & (kFunctionBytes - 1);
  if (function == nullptr || reg + width > kFunctionBytes) return;
  for (unsigned i = 0; i < width; ++i)
    if (!IsReadOnly(reg + i)) (*function)[reg + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace sim
