// The UEFI variable store: named, GUID-qualified byte strings with attributes, kept in the order
// they were created (the order GetNextVariableName walks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"
#include "platform/tables/runtime_services.h"

namespace sim {

struct StoredVariable {
  std::u16string name;
  EFI_GUID guid;
  UINT32 attributes;
  std::vector<uint8_t> data;
};

class VariableStore {
 public:
  // What QueryVariableInfo reports; a write that would exceed either is refused.
  static constexpr UINT64 kStorageBytes = UINT64{256} * 1024;
  static constexpr UINT64 kMaxVariableBytes = UINT64{32} * 1024;

  // Name and data bytes a variable takes from the storage.
  static UINT64 Footprint(const std::u16string& name, size_t data_size) {
    return (name.size() + 1) * sizeof(char16_t) + data_size;
  }

  StoredVariable* Find(const std::u16string& name, const EFI_GUID& guid);
  const StoredVariable* Find(const std::u16string& name, const EFI_GUID& guid) const;
  // Replaces the variable's attributes and data, or appends a new variable.
  void Put(const std::u16string& name, const EFI_GUID& guid, UINT32 attributes, std::vector<uint8_t> data);
  void Erase(const std::u16string& name, const EFI_GUID& guid);
  const std::vector<StoredVariable>& All() const { return variables_; }
  UINT64 UsedBytes() const;

  void FailWrites(EFI_STATUS status) { injected_failure_ = status; }
  [[nodiscard]] EFI_STATUS InjectedFailure() const { return injected_failure_; }

 private:
  std::vector<StoredVariable> variables_;
  EFI_STATUS injected_failure_ = EFI_SUCCESS;
};

}  // namespace sim
