#include "sim/modules/sku_query.h"

#include "shared_values.h"
#include "sim/boot/protocol_interfaces.h"
#include "sim/core/firmware.h"
#include "sim/pi/smm.h"

namespace sim {

struct SkuQueryMembers {
  static EFI_STATUS EFIAPI ProviderMember() {
    Firmware::Current().RecordFault("a consumer called one of the SKU module's own members");
    return EFI_UNSUPPORTED;
  }

  // With no module alive, the default SKU.
  static UINTN EFIAPI ActiveSku() {
    SkuQuery* model = LiveModel<SkuQuery>::Newest("SkuQuery.ActiveSku");
    if (model == nullptr) return 0;
    ++model->queries_;
    return model->active_sku_;
  }
};

SkuQuery::SkuQuery(UINTN active_sku)
    : protocol_{{reinterpret_cast<VOID*>(&SkuQueryMembers::ProviderMember),
                 reinterpret_cast<VOID*>(&SkuQueryMembers::ProviderMember)},
                SkuQueryMembers::ActiveSku},
      active_sku_(active_sku) {}

EFI_STATUS SkuQuery::Install(Firmware& firmware) {
  return InstallInterface(firmware, &handle_, &shared_values::SkuQueryProtocolGuid, &protocol_);
}

EFI_STATUS SkuQuery::InstallInSmm(Smm& smm) {
  return smm.Table()->SmmInstallProtocolInterface(&handle_, &shared_values::SkuQueryProtocolGuid, EFI_NATIVE_INTERFACE,
                                                  &protocol_);
}

}  // namespace sim
