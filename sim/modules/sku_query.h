// The SKU module's interface: it answers which of the board's SKUs this machine is. Its first
// two members belong to the SKU module itself; a consumer calling them is a fault. The model
// counts how often it was asked.
#pragma once

#include "platform/protocols/sku_query.h"
#include "platform/status.h"

namespace sim {

class Firmware;
class Smm;

class SkuQuery {
 public:
  explicit SkuQuery(UINTN active_sku);
  ~SkuQuery();
  SkuQuery(const SkuQuery&) = delete;
  SkuQuery& operator=(const SkuQuery&) = delete;

  // On a new handle of the boot services' database, or of SMRAM's.
  [[nodiscard]] EFI_STATUS Install(Firmware& firmware);
  [[nodiscard]] EFI_STATUS InstallInSmm(Smm& smm);
  SKU_QUERY_PROTOCOL* Protocol() { return &protocol_; }
  EFI_HANDLE Handle() const { return handle_; }  // in the database it went to; null until installed

  void SetActiveSku(UINTN sku) { active_sku_ = sku; }
  size_t Queries() const { return queries_; }

  // The model the member serves, which takes no arguments: the most recently built live one.
  static SkuQuery& Current();

 private:
  friend struct SkuQueryMembers;

  SKU_QUERY_PROTOCOL protocol_;
  EFI_HANDLE handle_ = nullptr;
  UINTN active_sku_;
  size_t queries_ = 0;
};

}  // namespace sim
