#include "sim/modules/pointer_registry.h"

#include <algorithm>
#include <string>

#include "shared_values.h"
#include "sim/boot/protocol_interfaces.h"
#include "sim/core/firmware.h"
#include "sim/core/service_entry.h"
#include "sim/text/hex_text.h"

namespace sim {

struct PointerRegistryMembers {
  static PointerRegistry* Enter(const char* member) {
    EnterService(member, TPL_NOTIFY);
    return LiveModel<PointerRegistry>::Newest(member);
  }

  static EFI_STATUS EFIAPI ProviderMember() {
    Firmware::Current().RecordFault("a consumer called one of the pointer registry module's own members");
    return EFI_UNSUPPORTED;
  }

  static EFI_STATUS EFIAPI Register(VOID** PointerAddress) {
    PointerRegistry* registry = Enter("PointerRegistry.Register");
    if (registry == nullptr) return EFI_UNSUPPORTED;
    if (PointerAddress == nullptr) return EFI_INVALID_PARAMETER;
    std::vector<void**>& registered = registry->registered_;
    if (std::find(registered.begin(), registered.end(), PointerAddress) != registered.end())
      return EFI_INVALID_PARAMETER;
    registered.push_back(PointerAddress);
    registry->calls_.push_back({true, PointerAddress});
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI Unregister(VOID** PointerAddress) {
    PointerRegistry* registry = Enter("PointerRegistry.Unregister");
    if (registry == nullptr) return EFI_UNSUPPORTED;
    std::vector<void**>& registered = registry->registered_;
    auto it = std::find(registered.begin(), registered.end(), PointerAddress);
    if (PointerAddress == nullptr || it == registered.end()) return EFI_NOT_FOUND;
    registered.erase(it);
    registry->calls_.push_back({false, PointerAddress});
    return EFI_SUCCESS;
  }
};

PointerRegistry::PointerRegistry()
    : protocol_{{reinterpret_cast<VOID*>(&PointerRegistryMembers::ProviderMember),
                 reinterpret_cast<VOID*>(&PointerRegistryMembers::ProviderMember)},
                PointerRegistryMembers::Register,
                PointerRegistryMembers::Unregister} {}

EFI_STATUS PointerRegistry::Install(Firmware& firmware) {
  return InstallInterface(firmware, &handle_, &shared_values::PointerRegistryGuid, &protocol_);
}

std::vector<std::string> PointerRegistry::Calls() const {
  std::vector<std::string> texts;
  for (const Call& call : calls_)
    texts.push_back((call.registers ? "register " : "unregister ") +
                    HexNumber(reinterpret_cast<uintptr_t>(call.pointer), 1));
  return texts;
}

}  // namespace sim
