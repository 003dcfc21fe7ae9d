#include "sim/modules/spi_access.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shared_values.h"
#include "sim/boot/protocol_interfaces.h"
#include "sim/core/firmware.h"
#include "sim/core/service_entry.h"
#include "sim/hardware/access_costs.h"
#include "sim/hardware/spi_controller.h"
#include "sim/text/hex_text.h"

namespace sim {

namespace {

constexpr uint64_t kSfdpSpaceBytes = 1ULL << 24;
constexpr UINT8 kJedecIdSelector = 0;
constexpr unsigned kJedecIdBytes = 3;
constexpr UINT8 kLargestSelector = 4;
// Read SFDP sends a 24-bit address and waits 8 dummy clocks before the data (JESD216).
constexpr unsigned kSfdpAddressBytes = 3;
constexpr unsigned kSfdpDummyClocks = 8;

std::string ComponentText(UINT8 component) { return "component " + std::to_string(component) + " "; }

// The clock runs for the command's hardware sequencing cycles: a read longer than the
// controller's data registers takes a cycle for each part of it.
void RunCommand(unsigned address_bytes, unsigned dummy_clocks, uint64_t data_bytes) {
  HardwareBus& bus = Firmware::Current().Hardware();
  do {
    const auto cycle_bytes = static_cast<unsigned>(std::min<uint64_t>(data_bytes, kSpiCycleDataBytes));
    bus.AdvanceNanoseconds(SpiCycleNs(bus.Costs(), address_bytes, dummy_clocks, cycle_bytes));
    data_bytes -= cycle_bytes;
  } while (data_bytes > 0);
}

}  // namespace

struct SpiAccessMembers {
  static EFI_STATUS EFIAPI ProviderMember() {
    Firmware::Current().RecordFault("a consumer called one of the SPI access module's own members");
    return EFI_UNSUPPORTED;
  }

  static const SpiFlashPart* Part(const char* member, SPI_ACCESS_PROTOCOL* This, UINT8 Component) {
    EnterService(member, TPL_NOTIFY);
    SpiAccessModule* module = LiveModel<SpiAccessModule>::Newest(member);
    if (module == nullptr || This != &module->protocol_ || Component >= module->controller_.PartCount()) return nullptr;
    return &module->controller_.Part(Component);
  }

  static EFI_STATUS EFIAPI ReadSfdp(SPI_ACCESS_PROTOCOL* This, UINT8 Component, UINT32 SfdpAddress, UINT32 ByteCount,
                                    UINT8* Buffer) {
    const SpiFlashPart* part = Part("SpiAccess.ReadSfdp", This, Component);
    if (part == nullptr || Buffer == nullptr || ByteCount == 0 || uint64_t{SfdpAddress} + ByteCount > kSfdpSpaceBytes)
      return EFI_INVALID_PARAMETER;
    std::vector<uint8_t> bytes = part->ReadSfdp(SfdpAddress, ByteCount);
    RunCommand(kSfdpAddressBytes, kSfdpDummyClocks, ByteCount);
    std::memcpy(Buffer, bytes.data(), bytes.size());
    Firmware::Current().Effects().Record(EffectKind::SpiCommand, ComponentText(Component) + "read SFDP " +
                                                                     HexNumber(SfdpAddress, 6) + " " +
                                                                     std::to_string(ByteCount) + " bytes");
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI ReadJedecId(SPI_ACCESS_PROTOCOL* This, UINT8 Component, UINT8 IdSelector, UINT32* JedecId) {
    const SpiFlashPart* part = Part("SpiAccess.ReadJedecId", This, Component);
    if (part == nullptr || JedecId == nullptr || IdSelector > kLargestSelector) return EFI_INVALID_PARAMETER;
    UINT32 id = 0;
    const unsigned id_bytes = IdSelector == kJedecIdSelector ? kJedecIdBytes : IdSelector;
    for (uint8_t byte : part->ReadJedecId(id_bytes)) id = id << 8 | byte;
    RunCommand(0, 0, id_bytes);
    *JedecId = id;
    Firmware::Current().Effects().Record(EffectKind::SpiCommand,
                                         ComponentText(Component) + "read JEDEC ID " + HexNumber(id, 1));
    return EFI_SUCCESS;
  }
};

SpiAccessModule::SpiAccessModule(const SpiController& controller)
    : protocol_{{reinterpret_cast<VOID*>(&SpiAccessMembers::ProviderMember),
                 reinterpret_cast<VOID*>(&SpiAccessMembers::ProviderMember),
                 reinterpret_cast<VOID*>(&SpiAccessMembers::ProviderMember),
                 reinterpret_cast<VOID*>(&SpiAccessMembers::ProviderMember)},
                SpiAccessMembers::ReadSfdp,
                SpiAccessMembers::ReadJedecId},
      controller_(controller) {}

EFI_STATUS SpiAccessModule::Install(Firmware& firmware) {
  return InstallInterface(firmware, &handle_, &shared_values::SpiAccessProtocolGuid, &protocol_);
}

}  // namespace sim
