// The SKU module's interface: it answers which of the board's SKUs this machine is. Its first
// two members belong to the SKU module itself; a consumer calling them is a fault. The member
// that takes no arguments serves the most recently built live model; called with none alive it
// is a fault and answers SKU 0. The model counts how often it was asked.
#pragma once

#include "platform/protocols/sku_query.h"
#include "platform/status.h"
#include "sim/core/live_model.h"

namespace sim {

class Firmware;
class Smm;

class SkuQuery {
 public:
  explicit SkuQuery(UINTN active_sku);
  SkuQuery(const SkuQuery&) = delete;
  SkuQuery& operator=(const SkuQuery&) = delete;

  // On a new handle of the boot services' database, or of SMRAM's.
  [[nodiscard]] EFI_STATUS Install(Firmware& firmware);
  [[nodiscard]] EFI_STATUS InstallInSmm(Smm& smm);
  SKU_QUERY_PROTOCOL* Protocol() { return &protocol_; }
  EFI_HANDLE Handle() const { return handle_; }  // in the database it went to; null until installed

  void SetActiveSku(UINTN sku) { active_sku_ = sku; }
  size_t Queries() const { return queries_; }

 private:
  friend struct SkuQueryMembers;

  SKU_QUERY_PROTOCOL protocol_;
  EFI_HANDLE handle_ = nullptr;
  UINTN active_sku_;
  size_t queries_ = 0;
  LiveModel<SkuQuery> live_{this};
};

}  // namespace sim
