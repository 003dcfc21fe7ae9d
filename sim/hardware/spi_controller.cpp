/*
 * Puts the flash controller on the bus and in PCI configuration space, and answers register reads
 * from the flash descriptor. The constructor builds the parts and the descriptor, adds the
 * function, and claims the register block and, if the descriptor has a BIOS region, a window below
 * 4 GiB. Register works out its value at each read. The only state a bus write changes is
 * descriptor_control_, which must be set first to pick the descriptor word that is read next.
 */
#include "sim/hardware/spi_controller.h"

#include <string>

#include "shared_values.h"
#include "sim/core/set_up_error.h"
#include "sim/text/hex_text.h"

namespace sim {

namespace {

constexpr uint64_t kBiosPrimaryRegion = 0x00;
constexpr uint64_t kSequencingStatus = 0x04;
// The descriptor was read and its signature found (FDV), and no override strap is set (FDOPSS).
constexpr uint32_t kDescriptorValid = 1 << 14;
constexpr uint32_t kNoOverrideStrap = 1 << 13;
constexpr uint64_t kRegionAccess = shared_values::SpiRegionAccess.offset;
constexpr uint64_t kFlashRegion0 = shared_values::SpiFlashRegion.offset;
constexpr uint64_t kFlashRegisters = shared_values::SpiFlashRegion.count;
constexpr uint64_t kDescriptorControl = shared_values::SpiDescriptorControl.offset;
constexpr uint64_t kDescriptorData = shared_values::SpiDescriptorData.offset;
constexpr uint32_t kDescriptorControlFields = 0x7FFC;  // section 14:12 and index 11:2; the rest reserved
constexpr unsigned kBiosRegion = 1;
constexpr uint8_t kSerialBusClass = 0x0C;
constexpr uint8_t kOtherSubclass = 0x80;

std::vector<uint64_t> PartSizes(const std::vector<SpiFlashPartConfig>& parts) {
  std::vector<uint64_t> sizes;
  sizes.reserve(parts.size());
  for (const SpiFlashPartConfig& part : parts) sizes.push_back(part.size_bytes);
  return sizes;
}

PcieConfigSpace::Function ConfigurationBytes(const SpiControllerConfig& config) {
  // The alignment keeps the BAR's low type bits clear, which marks 32-bit memory space, and the
  // upper limit keeps the address within the four bytes stored.
  if (config.bar % SpiController::kRegisterBytes != 0 || config.bar >= 1ULL << 32)
    throw SetUpError("SPI controller: BAR " + HexNumber(config.bar, 1) + " is not a 4 KiB aligned 32-bit address");
  PcieConfigSpace::Function bytes{};
  auto put = [&](size_t at, uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(0x00, config.vendor_id, 2);
  put(0x02, config.device_id, 2);
  put(0x0A, kOtherSubclass, 1);
  put(0x0B, kSerialBusClass, 1);
  put(shared_values::SpiBar.offset, config.bar, 4);  // a 32-bit memory BAR
  return bytes;
}

}  // namespace

SpiController::SpiController(HardwareBus& bus, PcieConfigSpace& pcie, const SpiControllerConfig& config)
    : parts_(config.parts.begin(), config.parts.end()), descriptor_(config.descriptor, PartSizes(config.parts)) {
  pcie.AddFunction(kAddress, ConfigurationBytes(config), {kRegisterBytes});
  // The handlers capture `this`, so the controller must stay in place for as long as the bus can
  // call them.
  bus.ClaimMmio(config.bar, kRegisterBytes,
                {[this](uint64_t offset, unsigned width) {
                   // Two neighbouring registers are joined so that a narrow read may start at any
                   // byte, even across a boundary: one byte at 0x05 takes 0x6000 shifted right by
                   // 8, giving 0x60. Width 8 has its own mask because shifting a 64-bit value by
                   // 64 is undefined.
                   uint64_t value = Register(offset & ~3ULL) | uint64_t{Register((offset & ~3ULL) + 4)} << 32;
                   return value >> (8 * (offset & 3)) & (width == 8 ? ~0ULL : (1ULL << (8 * width)) - 1);
                 },
                 [this](uint64_t offset, unsigned width, uint64_t value) {
                   // The bytes written replace the control register's fields; the rest is read-only.
                   for (unsigned i = 0; i < width; ++i) {
                     uint64_t at = offset + i;
                     // A wide write may cover the register only in part: of eight bytes written at
                     // 0xB0, the upper four reach it.
                     if (at < kDescriptorControl || at >= kDescriptorControl + 4) continue;
                     unsigned shift = 8 * static_cast<unsigned>(at - kDescriptorControl);
                     const uint32_t fields = kDescriptorControlFields & (0xFFU << shift);
                     descriptor_control_ = (descriptor_control_ & ~fields) |
                                           ((static_cast<uint32_t>(value >> (8 * i) & 0xFF) << shift) & fields);
                   }
                 }});
  // The chipset decodes the BIOS region directly below 4 GiB, as memory-mapped flash, wherever no
  // other device answers: the parts hold erased bytes, which read as ones, and a store there is no
  // flash cycle and changes nothing.
  if (const std::optional<FlashRegionRange>& bios = config.descriptor.regions[kBiosRegion]) {
    // The limit is inclusive: base 0x400000 and limit 0xFFFFFF give 0xC00000 bytes, claimed from
    // 0xFF400000.
    const uint64_t bytes = bios->limit - bios->base + 1;
    bus.ClaimMmioBeneath((uint64_t{1} << 32) - bytes, bytes, {});
  }
}

uint32_t SpiController::Register(uint64_t offset) const {
  if (offset == kBiosPrimaryRegion) return descriptor_.RegionWord(kBiosRegion);
  if (offset == kSequencingStatus) return kDescriptorValid | kNoOverrideStrap;
  if (offset == kRegionAccess) {
    // A master word of 0x00A00B00 gives 0x0A0B: read access 0x0B from bits 15:8, write access 0x0A
    // from bits 27:20.
    uint32_t master = descriptor_.BiosMasterWord();
    return (master >> 8 & 0xFF) | (master >> 20 & 0xFF) << 8;
  }
  if (offset >= kFlashRegion0 && offset < kFlashRegion0 + 4 * kFlashRegisters)
    return descriptor_.RegionWord(static_cast<unsigned>((offset - kFlashRegion0) / 4));
  if (offset == kDescriptorControl) return descriptor_control_;
  if (offset == kDescriptorData) {
    // Three bits can name sections past the last one; those read as ones and never reach Word. A
    // control value of 0x3004 picks section 3, word 1.
    auto section = static_cast<FlashDescriptor::Section>(descriptor_control_ >> 12 & 0x7);
    if (section > FlashDescriptor::Section::Master) return 0xFFFFFFFF;
    return descriptor_.Word(section, descriptor_control_ >> 2 & 0x3FF);
  }
  return 0;
}

}  // namespace sim
