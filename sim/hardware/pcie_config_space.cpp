/*
 * Answers accesses to the configuration window from a map of functions keyed by bus, device and
 * function. AddFunction checks the given header and builds two per-bit masks beside the bytes: one
 * for bits a write replaces, one for bits a written one clears. Read and Write split the offset
 * with AddressOf, look the function up and work byte by byte, little-endian; Write applies the
 * masks. The pointer from FunctionAt and the reference from AddFunction reach the bytes directly
 * and bypass them.
 */
#include "sim/hardware/pcie_config_space.h"

#include <bit>
#include <string>

#include "sim/core/set_up_error.h"

namespace sim {

namespace {

constexpr uint64_t kHeaderType = 0x0E;
constexpr uint8_t kHeaderLayout = 0x7F;
constexpr uint64_t kHeaderBytes = 0x40;
constexpr uint64_t kCommand = 0x04;
constexpr uint16_t kCommandImplemented = 0x0547;
constexpr uint64_t kStatus = 0x06;
// Master data parity error, signaled target abort, received target and master abort, signaled
// system error, detected parity error.
constexpr uint16_t kStatusErrors = 0xF900;
constexpr uint64_t kCacheLineSize = 0x0C;
constexpr uint64_t kInterruptLine = 0x3C;
constexpr uint32_t kBarIo = 1 << 0;
constexpr uint32_t kBarMemoryType = 3 << 1;
constexpr uint32_t kBarMemory64 = 2 << 1;
constexpr uint64_t kSmallestIoBar = 4;
constexpr uint64_t kSmallestMemoryBar = 16;
constexpr uint64_t kLastPort = 0xFFFF;

// The inverse of Offset: 0xFA03C is bus 0, device 31, function 2, with register 0x3C left in the
// low 12 bits.
PcieConfigSpace::Address AddressOf(uint64_t offset) {
  return {static_cast<uint8_t>(offset >> 20), static_cast<uint8_t>(offset >> 15 & 0x1F),
          static_cast<uint8_t>(offset >> 12 & 0x7)};
}

// AddFunction cuts the first 12 characters, the prefix with its space, off this text, so the two
// must change together.
std::string Name(PcieConfigSpace::Address at) {
  return "PCI Express " + std::to_string(at.bus) + "/" + std::to_string(at.device) + "/" + std::to_string(at.function);
}

void PutMask(PcieConfigSpace::Function& mask, uint64_t at, uint64_t bits, unsigned width) {
  for (unsigned i = 0; i < width; ++i) mask[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

uint64_t BarRegister(unsigned bar) { return PcieConfigSpace::kFirstBar + uint64_t{4} * bar; }

uint32_t BarValue(const PcieConfigSpace::Function& bytes, unsigned bar) {
  uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) value |= uint32_t{bytes[BarRegister(bar) + i]} << (8 * i);
  return value;
}

// Marks the bits each BAR decodes as writable; a BAR its sizes cannot describe is a mistake.
void BarMasks(PcieConfigSpace::Address at, const PcieConfigSpace::Function& bytes,
              const PcieConfigSpace::BarSizes& sizes, PcieConfigSpace::Function& writable) {
  for (unsigned bar = 0; bar < PcieConfigSpace::kBars; ++bar) {
    const uint64_t size = sizes[bar];
    // The mask stays zero here, which makes the register read-only.
    if (size == 0) continue;
    const uint32_t value = BarValue(bytes, bar);
    const bool io = (value & kBarIo) != 0;
    const bool wide = !io && (value & kBarMemoryType) == kBarMemory64;
    const std::string what = Name(at) + ": BAR" + std::to_string(bar);
    // A BAR of one 32-bit register can express at most 2 GiB, since a larger size would leave it
    // no address bit to decode.
    if (!std::has_single_bit(size) || size < (io ? kSmallestIoBar : kSmallestMemoryBar) ||
        (!wide && size > (uint64_t{1} << 31)))
      throw SetUpError(what + " of " + std::to_string(size) +
                       " bytes: a BAR decodes a power of two of at least 16 bytes of memory or 4 of I/O");
    if (wide && bar + 1 == PcieConfigSpace::kBars) throw SetUpError(what + ": a 64-bit BAR needs a register after it");
    if (wide && sizes[bar + 1] != 0) throw SetUpError(what + ": a size given for the high half of a 64-bit BAR");
    // x86 I/O space has 16 address bits: an I/O BAR's upper half is hardwired to 0, as PCI lets
    // a function for PC-compatible systems have it.
    const uint64_t decoded = ~(size - 1) & (io ? kLastPort : ~uint64_t{0});
    // A 4 KiB memory BAR gets 0xFFFFF000, so writing all ones shows the size on reading back; a
    // 32-byte I/O BAR gets 0xFFE0. The minimum sizes keep the type bits out of the mask.
    PutMask(writable, BarRegister(bar), decoded & 0xFFFFFFFF, 4);
    if (wide) PutMask(writable, BarRegister(bar + 1), decoded >> 32, 4);
  }
}

}  // namespace

// The handlers capture this, so the object must stay at its address while the bus can call them.
PcieConfigSpace::PcieConfigSpace(HardwareBus& bus, uint64_t base) : base_(base) {
  bus.ClaimMmio(base, kBuses << 20,
                {[this](uint64_t offset, unsigned width) { return Read(offset, width); },
                 [this](uint64_t offset, unsigned width, uint64_t value) { Write(offset, width, value); }});
}

PcieConfigSpace::Function& PcieConfigSpace::AddFunction(Address at, const Function& bytes, const BarSizes& bar_sizes) {
  if (at.device > 31 || at.function > 7) throw SetUpError("PCI Express: no function " + Name(at).substr(12));
  // Bit 7, the multi-function flag, is left out of the comparison.
  if ((bytes[kHeaderType] & kHeaderLayout) != 0)
    throw SetUpError(Name(at) + ": header type " + std::to_string(bytes[kHeaderType] & kHeaderLayout) +
                     ", where only type 0 headers are modelled");
  // Both masks start at zero, so a header bit not opened below is read-only.
  Present present{bytes, {}, {}};
  for (uint64_t reg = kHeaderBytes; reg < kFunctionBytes; ++reg) present.writable[reg] = 0xFF;
  PutMask(present.writable, kCommand, kCommandImplemented, 2);
  PutMask(present.clear_on_one, kStatus, kStatusErrors, 2);
  present.writable[kCacheLineSize] = 0xFF;
  present.writable[kInterruptLine] = 0xFF;
  BarMasks(at, bytes, bar_sizes, present.writable);
  // Adding at an address already present replaces its bytes and masks. The reference points into a
  // map node, so it stays valid when other functions are added.
  return (functions_[at] = present).bytes;
}

PcieConfigSpace::Function* PcieConfigSpace::FunctionAt(Address at) {
  auto it = functions_.find(at);
  return it == functions_.end() ? nullptr : &it->second.bytes;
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
  auto it = functions_.find(AddressOf(offset));
  uint64_t reg = offset & (kFunctionBytes - 1);
  if (it == functions_.end() || reg + width > kFunctionBytes) return;
  Present& present = it->second;
  for (unsigned i = 0; i < width; ++i) {
    const uint64_t at = reg + i;
    const auto written = static_cast<uint8_t>(value >> (8 * i));
    uint8_t& stored = present.bytes[at];
    stored = static_cast<uint8_t>((stored & ~present.writable[at]) | (written & present.writable[at]));
    // This still sees the old status bits because they are not in the writable mask: 0xA0 stored
    // and 0x20 written leaves 0x80.
    stored = static_cast<uint8_t>(stored & ~(written & present.clear_on_one[at]));
  }
}

}  // namespace sim
