/*
 * Keeps the variables in one vector and finds them by a linear scan on name and GUID together. Put
 * overwrites in place or appends, and Erase keeps the rest in sequence, so creation order survives
 * both. Used space is summed afresh on each request.
 */
#include "sim/runtime/variable_store.h"

#include <algorithm>

namespace sim {

StoredVariable* VariableStore::Find(const std::u16string& name, const EFI_GUID& guid) {
  auto it = std::find_if(variables_.begin(), variables_.end(),
                         [&](const StoredVariable& v) { return v.name == name && v.guid == guid; });
  // The pointer leads into variables_, so a Put that appends or an Erase can leave it dangling.
  return it == variables_.end() ? nullptr : &*it;
}

const StoredVariable* VariableStore::Find(const std::u16string& name, const EFI_GUID& guid) const {
  // Casting const away is sound because the other overload modifies nothing.
  return const_cast<VariableStore*>(this)->Find(name, guid);
}

void VariableStore::Put(const std::u16string& name, const EFI_GUID& guid, UINT32 attributes,
                        std::vector<uint8_t> data) {
  if (StoredVariable* existing = Find(name, guid)) {
    existing->attributes = attributes;
    existing->data = std::move(data);
    return;
  }
  variables_.push_back({name, guid, attributes, std::move(data)});
}

void VariableStore::Erase(const std::u16string& name, const EFI_GUID& guid) {
  std::erase_if(variables_, [&](const StoredVariable& v) { return v.name == name && v.guid == guid; });
}

UINT64 VariableStore::UsedBytes() const {
  UINT64 used = 0;
  for (const StoredVariable& v : variables_) used += Footprint(v.name, v.data.size());
  return used;
}

}  // namespace sim
