#include "sim/hardware/bus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sim/core/set_up_error.h"
#include "sim/hardware/placed_memory.h"
#include "sim/text/hex_text.h"

namespace sim {

namespace {

// Live buses, the most recently constructed last.
std::vector<HardwareBus*>& LiveBuses() {
  // The first bus constructor builds this vector before finishing, so the vector also outlives a
  // bus with static storage.
  static std::vector<HardwareBus*> buses;
  return buses;
}

[[noreturn]] void SetUpMistake(const std::string& message) { throw SetUpError("hardware bus: " + message); }

bool IsBusWidth(unsigned width_bytes) {
  return width_bytes == 1 || width_bytes == 2 || width_bytes == 4 || width_bytes == 8;
}

// All ones in the width's bytes, as many as a value holds.
uint64_t WidthMask(unsigned width_bytes) { return width_bytes >= 8 ? ~0ULL : (1ULL << (8 * width_bytes)) - 1; }

std::string AccessText(const char* space, uint64_t address, int address_digits, unsigned width_bytes, uint64_t value) {
  return std::string(space) + " " + HexNumber(address, address_digits) + " " + std::to_string(8 * width_bytes) +
         "-bit " + HexNumber(value, static_cast<int>(2 * width_bytes));
}

}  // namespace

// Strictly less, so upper_bound skips a range starting exactly at the address, leaving the range
// before the result as the sole candidate to hold it.
bool HardwareBus::Space::StartsBefore(uint64_t address, const Range& range) { return address < range.first; }

void HardwareBus::Space::Claim(uint64_t first, uint64_t size, Handler handler, Layer layer) {
  if (size == 0 || first + (size - 1) < first)
    SetUpMistake(std::string(name_) + " range at " + HexNumber(first, 1) + " of size " + HexNumber(size, 1) +
                 " is empty or wraps");
  std::vector<Range>& ranges = layer == Layer::Claimed ? ranges_ : beneath_;
  Range range{first, first + (size - 1), std::move(handler)};
  auto next = std::upper_bound(ranges.begin(), ranges.end(), first, StartsBefore);
  const Range* clash = nullptr;
  if (next != ranges.end() && next->first <= range.last) clash = &*next;
  if (next != ranges.begin() && std::prev(next)->last >= range.first) clash = &*std::prev(next);
  if (clash != nullptr) {
    SetUpMistake(std::string(name_) + " range " + HexNumber(range.first, 1) + "-" + HexNumber(range.last, 1) +
                 " overlaps the claimed range " + HexNumber(clash->first, 1) + "-" + HexNumber(clash->last, 1));
  }
  ranges.insert(next, std::move(range));
}

bool HardwareBus::Space::Claims(uint64_t address) const { return Find(address) != nullptr; }

const HardwareBus::Space::Range* HardwareBus::Space::FindIn(const std::vector<Range>& ranges, uint64_t address) {
  auto next = std::upper_bound(ranges.begin(), ranges.end(), address, StartsBefore);
  if (next == ranges.begin()) return nullptr;
  const Range& range = *std::prev(next);
  return address <= range.last ? &range : nullptr;
}

const HardwareBus::Space::Range* HardwareBus::Space::Find(uint64_t address) const {
  const Range* claimed = FindIn(ranges_, address);
  return claimed != nullptr ? claimed : FindIn(beneath_, address);
}

uint64_t HardwareBus::Space::Read(uint64_t address, unsigned width_bytes) const {
  // Computed first so that a bad width faults even at an unclaimed address. The mask doubles as
  // the floating value: 0xFF for one byte.
  uint64_t mask = WidthMask(width_bytes);
  const Range* range = Find(address);
  if (range == nullptr || !range->handler.read) return mask;
  return range->handler.read(address - range->first, width_bytes) & mask;
}

void HardwareBus::Space::Write(uint64_t address, unsigned width_bytes, uint64_t value) const {
  const Range* range = Find(address);
  if (range != nullptr && range->handler.write) range->handler.write(address - range->first, width_bytes, value);
}

HardwareBus::HardwareBus(EffectsLog& effects) : effects_(effects) { LiveBuses().push_back(this); }

// Removal is by value, so buses may be destroyed in any order; the newest survivor becomes
// current.
HardwareBus::~HardwareBus() { std::erase(LiveBuses(), this); }

// With no bus alive there is no firmware either, nothing to record the access in: a hard stop.
HardwareBus& HardwareBus::Current() {
  if (LiveBuses().empty()) {
    std::fprintf(stderr, "hardware bus: hardware accessed with no simulated machine alive\n");
    std::abort();
  }
  return *LiveBuses().back();
}

void HardwareBus::ClaimPorts(uint16_t first, uint16_t count, Handler handler) {
  if (uint32_t{first} + count > 0x10000)
    SetUpMistake("port range at " + HexNumber(first, 4) + " of " + std::to_string(count) + " ports runs past 0xFFFF");
  ports_.Claim(first, count, std::move(handler));
}

void HardwareBus::ClaimMmio(uint64_t first, uint64_t size, Handler handler) {
  mmio_.Claim(first, size, std::move(handler));
}

void HardwareBus::ClaimMmioBeneath(uint64_t first, uint64_t size, Handler handler) {
  mmio_.Claim(first, size, std::move(handler), Space::Layer::Beneath);
}

void HardwareBus::Fault(std::string text) {
  if (on_fault_) {
    on_fault_(std::move(text));
  } else {
    effects_.Record(EffectKind::Fault, std::move(text));
  }
}

bool HardwareBus::Decodes(const char* space, uint64_t address, unsigned width_bytes) {
  if (IsBusWidth(width_bytes)) return true;
  Fault(std::string(space) + " " + HexNumber(address, 1) + ": an access width of " + std::to_string(width_bytes) +
        " bytes, which no bus cycle has");
  return false;
}

void HardwareBus::RequireMmioClaimed(const char* access, uint64_t address, unsigned width_bytes) {
  if (mmio_.Claims(address) || IsPlacedMemory(address, width_bytes)) return;
  Fault(std::string("mmio ") + access + " of " + std::to_string(8 * width_bytes) + " bits at " + HexNumber(address, 8) +
        ", which no device or memory claims");
}

uint64_t HardwareBus::PortRead(uint16_t port, unsigned width_bytes) {
  if (!Decodes("port", port, width_bytes)) return WidthMask(width_bytes);
  now_ns_ += costs_[Cost::PortAccessNs];  // the device answers at the end of the access
  uint64_t value = ports_.Read(port, width_bytes);
  effects_.Record(EffectKind::PortRead, AccessText("port", port, 4, width_bytes, value));
  return value;
}

void HardwareBus::PortWrite(uint16_t port, unsigned width_bytes, uint64_t value) {
  if (!Decodes("port", port, width_bytes)) return;
  value &= WidthMask(width_bytes);
  now_ns_ += costs_[Cost::PortAccessNs];
  effects_.Record(EffectKind::PortWritten, AccessText("port", port, 4, width_bytes, value));
  ports_.Write(port, width_bytes, value);
}

uint64_t HardwareBus::MmioRead(uint64_t address, unsigned width_bytes) {
  if (!Decodes("mmio", address, width_bytes)) return WidthMask(width_bytes);
  now_ns_ += costs_[Cost::MmioReadNs];
  uint64_t value = mmio_.Read(address, width_bytes);
  effects_.Record(EffectKind::MmioRead, AccessText("mmio", address, 8, width_bytes, value));
  RequireMmioClaimed("load", address, width_bytes);
  return value;
}

void HardwareBus::MmioWrite(uint64_t address, unsigned width_bytes, uint64_t value) {
  if (!Decodes("mmio", address, width_bytes)) return;
  value &= WidthMask(width_bytes);
  now_ns_ += costs_[Cost::MmioWriteNs];
  effects_.Record(EffectKind::MmioWritten, AccessText("mmio", address, 8, width_bytes, value));
  RequireMmioClaimed("store", address, width_bytes);
  mmio_.Write(address, width_bytes, value);
}

void HardwareBus::SetInterruptsEnabled(bool enabled) {
  // Set before the listener runs, so the listener already sees interrupts enabled.
  interrupts_enabled_ = enabled;
  effects_.Record(EffectKind::InterruptFlagChanged, enabled ? "enabled" : "disabled");
  if (enabled && on_interrupts_enabled_) on_interrupts_enabled_();
}

uint64_t HardwareBus::TscRead() const {
  // The product needs 128 bits: at 2.5 GHz it outgrows 64 bits after about 7.4 simulated seconds.
  // Scaling total time keeps rounding from building up: 1 ns reads 2 ticks, 2 ns reads 5.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(now_ns_) * tsc_hz_ / 1'000'000'000);
}

}  // namespace sim
