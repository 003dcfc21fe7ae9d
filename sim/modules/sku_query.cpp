/*
 * Answers SKU queries with a value the owner sets, and counts them. The query member takes no
 * arguments, so it reaches its object through a list of live models, of which the last built one
 * serves; calling it with none alive aborts the process.
 */
#include "sim/modules/sku_query.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sim/boot/protocol_interfaces.h"
#include "sim/core/firmware.h"
#include "sim/pi/smm.h"

namespace sim {

namespace {

std::vector<SkuQuery*>& LiveModels() {
  static std::vector<SkuQuery*> live;
  return live;
}

}  // namespace

struct SkuQueryMembers {
  static EFI_STATUS EFIAPI ProviderMember() {
    Firmware::Current().RecordFault("a consumer called one of the SKU module's own members");
    return EFI_UNSUPPORTED;
  }

  static UINTN EFIAPI ActiveSku() {
    SkuQuery& model = SkuQuery::Current();
    ++model.queries_;
    return model.active_sku_;
  }
};

SkuQuery::SkuQuery(UINTN active_sku)
    : protocol_{{reinterpret_cast<VOID*>(&SkuQueryMembers::ProviderMember),
                 reinterpret_cast<VOID*>(&SkuQueryMembers::ProviderMember)},
                SkuQueryMembers::ActiveSku},
      active_sku_(active_sku) {
  LiveModels().push_back(this);
}

// When the newest model goes, queries are answered by the one built before it, if that is still
// alive.
SkuQuery::~SkuQuery() { std::erase(LiveModels(), this); }

SkuQuery& SkuQuery::Current() {
  if (LiveModels().empty()) {
    std::fprintf(stderr, "SKU query: called with no SKU module alive\n");
    std::abort();
  }
  return *LiveModels().back();
}

EFI_STATUS SkuQuery::Install(Firmware& firmware) {
  return InstallInterface(firmware, &handle_, &SKU_QUERY_PROTOCOL_GUID, &protocol_);
}

// Fills the same handle field as Install, so an object belongs in one database or the other.
EFI_STATUS SkuQuery::InstallInSmm(Smm& smm) {
  return smm.Table()->SmmInstallProtocolInterface(&handle_, &SKU_QUERY_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &protocol_);
}

}  // namespace sim
