/*
 * Presents an SMBus function in PCI configuration space and gives access to its I/O base register.
 * The constructor adds the function with its identification bytes and BAR sizes, then writes the
 * base through the reference AddFunction returns. Both accessors go through that same reference,
 * so the class keeps no copy of the register.
 */
#include "sim/hardware/smbus_controller.h"

#include <cstring>
#include <string>

#include "sim/core/set_up_error.h"
#include "sim/text/hex_text.h"

namespace sim {

namespace {

constexpr uint16_t kIoSpaceEnable = 1 << 0;
constexpr uint8_t kClassSerialBus = 0x0C;
constexpr uint8_t kSubclassSmbus = 0x05;
constexpr uint32_t kIoDecode = 1 << 0;
constexpr uint16_t kIoBaseAlignment = 32;

PcieConfigSpace::Function SmbusFunction() {
  PcieConfigSpace::Function bytes{};
  std::memcpy(&bytes[0x00], &SmbusController::kVendorIntel, 2);
  std::memcpy(&bytes[0x02], &SmbusController::kDeviceId, 2);
  std::memcpy(&bytes[0x04], &kIoSpaceEnable, 2);
  std::memcpy(&bytes[SmbusController::kBaseRegister], &kIoDecode, sizeof kIoDecode);
  bytes[0x0A] = kSubclassSmbus;
  bytes[0x0B] = kClassSerialBus;
  return bytes;
}

// The base register is BAR4 and decodes 32 bytes of I/O.
PcieConfigSpace::BarSizes SmbusBars() {
  PcieConfigSpace::BarSizes sizes{};
  sizes[(SmbusController::kBaseRegister - PcieConfigSpace::kFirstBar) / 4] = kIoBaseAlignment;
  return sizes;
}

}  // namespace

SmbusController::SmbusController(PcieConfigSpace& pcie, uint16_t io_base)
    : function_(pcie.AddFunction(kAddress, SmbusFunction(), SmbusBars())) {
  if (io_base % kIoBaseAlignment != 0)
    throw SetUpError("SMBus controller: I/O base " + HexNumber(io_base, 1) + " is not a multiple of 32");
  // The alignment leaves bits 4:0 clear, so the decode bit joins without altering the base: 0xEFA0
  // is stored as 0xEFA1.
  SetBaseRegister(io_base | kIoDecode);
}

uint32_t SmbusController::BaseRegister() const {
  uint32_t value = 0;
  std::memcpy(&value, &function_[kBaseRegister], sizeof value);
  return value;
}

// Stores any value as it is; only the constructor checks the alignment.
void SmbusController::SetBaseRegister(uint32_t value) { std::memcpy(&function_[kBaseRegister], &value, sizeof value); }

}  // namespace sim
