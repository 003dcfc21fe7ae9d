#include "console/console_vars.h"

#include "lib/device_path.h"
#include "lib/firmware_tables.h"
#include "lib/mem.h"
#include "lib/pool.h"
#include "platform/status.h"

namespace pcm {

namespace {

bool IsDisplayOutputNode(const EFI_DEVICE_PATH_PROTOCOL* node) { return DpIsNode(node, ACPI_DEVICE_PATH, ACPI_ADR_DP); }

// The bytes in front of the display output the path leads to, and in front of a controller
// node directly before it; false when the path's first instance names no display output.
bool DisplayControllerPrefix(const EFI_DEVICE_PATH_PROTOCOL* path, UINT64* prefix_size) {
  const EFI_DEVICE_PATH_PROTOCOL* node = path;
  for (;; node = DpNextNode(node)) {
    if (DpIsEndAny(node) || DpNodeTooShort(node)) return false;
    if (IsDisplayOutputNode(node)) break;
    if (DpIsNode(node, HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP) && IsDisplayOutputNode(DpNextNode(node))) break;
  }
  *prefix_size = static_cast<UINT64>(reinterpret_cast<const UINT8*>(node) - reinterpret_cast<const UINT8*>(path));
  return true;
}

bool Identical(const EFI_DEVICE_PATH_PROTOCOL* a, UINT64 a_size, const EFI_DEVICE_PATH_PROTOCOL* b, UINT64 b_size) {
  return a_size == b_size && MemCompare(a, b, a_size) == 0;
}

[[nodiscard]] EFI_STATUS WriteList(const CHAR16* name, const EFI_DEVICE_PATH_PROTOCOL* list) {
  return RuntimeServices->SetVariable(name, &EFI_GLOBAL_VARIABLE, kConsoleDevVariableAttributes, DpSize(list), list);
}

// A device whose last instance is removed must not stay named as present.
[[nodiscard]] EFI_STATUS DeleteList(const CHAR16* name) {
  return RuntimeServices->SetVariable(name, &EFI_GLOBAL_VARIABLE, kConsoleDevVariableAttributes, 0, nullptr);
}

// Malformed contents hold no instances: nothing in them is listed, nothing can be removed and
// nothing can be joined to them, so they are never rewritten. A null device path is refused
// by EditInstances before it walks anything.
[[nodiscard]] EFI_STATUS CheckListed(EFI_DEVICE_PATH_PROTOCOL* contents, bool malformed,
                                     const EFI_DEVICE_PATH_PROTOCOL* device_path) {
  if (malformed && device_path != nullptr) return EFI_NOT_FOUND;
  return EditInstances(contents, device_path, nullptr, false);
}

[[nodiscard]] EFI_STATUS AppendUnlisted(const CHAR16* name, EFI_DEVICE_PATH_PROTOCOL* contents, bool malformed,
                                        const EFI_DEVICE_PATH_PROTOCOL* device_path) {
  if (malformed) return EFI_OUT_OF_RESOURCES;
  if (EditInstances(contents, device_path, nullptr, false) == EFI_SUCCESS) return EFI_SUCCESS;
  // Absent contents give a copy of the device path, a null device path gives null.
  // The list comes first and the device is the instance appended to it, as the names say.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> extended(
      DpAppendInstance(contents, device_path));  // NOLINT(readability-suspicious-call-argument)
  if (!extended) return EFI_OUT_OF_RESOURCES;
  return WriteList(name, extended.get());
}

[[nodiscard]] EFI_STATUS RemoveListed(const CHAR16* name, EFI_DEVICE_PATH_PROTOCOL* contents, bool malformed,
                                      const EFI_DEVICE_PATH_PROTOCOL* device_path) {
  if (malformed && device_path != nullptr) return EFI_SUCCESS;
  EFI_DEVICE_PATH_PROTOCOL* remaining = nullptr;
  EFI_STATUS status = EditInstances(contents, device_path, &remaining, true);
  if (EFI_ERROR(status)) return status;
  // Well-formed contents hold at least one instance, so nothing remaining means every one of
  // them counted as the device and was removed.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> kept(remaining);
  if (!kept) return DeleteList(name);
  return WriteList(name, kept.get());
}

}  // namespace

EFI_STATUS ReadGlobalVariable(const CHAR16* name, void** contents, UINT64* size) {
  UINTN data_size = 0;
  EFI_STATUS status = RuntimeServices->GetVariable(name, &EFI_GLOBAL_VARIABLE, nullptr, &data_size, nullptr);
  // Anything but a size means there is nothing to read: a variable of no bytes holds nothing.
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  PoolPtr<void> data(PoolAlloc(data_size));
  if (!data) return EFI_OUT_OF_RESOURCES;
  status = RuntimeServices->GetVariable(name, &EFI_GLOBAL_VARIABLE, nullptr, &data_size, data.get());
  if (EFI_ERROR(status)) return status;
  *contents = data.release();
  *size = data_size;
  return EFI_SUCCESS;
}

bool MatchByDisplayController(const EFI_DEVICE_PATH_PROTOCOL* a, const EFI_DEVICE_PATH_PROTOCOL* b) {
  UINT64 a_prefix = 0;
  UINT64 b_prefix = 0;
  if (!DisplayControllerPrefix(a, &a_prefix) || !DisplayControllerPrefix(b, &b_prefix)) return false;
  return a_prefix == b_prefix && MemCompare(a, b, a_prefix) == 0;
}

EFI_STATUS EditInstances(EFI_DEVICE_PATH_PROTOCOL* list, const EFI_DEVICE_PATH_PROTOCOL* device_path,
                         EFI_DEVICE_PATH_PROTOCOL** kept, bool remove) {
  if (list == nullptr || device_path == nullptr || (remove && kept == nullptr)) return EFI_INVALID_PARAMETER;
  UINT64 device_path_size = DpSize(device_path);

  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> kept_list;
  EFI_DEVICE_PATH_PROTOCOL* cursor = list;
  while (cursor != nullptr) {
    EFI_DEVICE_PATH_PROTOCOL* instance_start = cursor;
    UINT64 instance_size = 0;
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> instance(DpNextInstance(&cursor, &instance_size));
    if (!instance) {
      if (cursor == instance_start) break;  // the rest is no device path
      // An instance that could not be copied: a removal that went on would drop that device
      // from the list, while a check still has the instances behind it to look at.
      if (remove) return EFI_OUT_OF_RESOURCES;
      continue;
    }
    bool counts = Identical(device_path, device_path_size, instance.get(), instance_size) ||
                  MatchByDisplayController(device_path, instance.get());
    if (!remove) {
      if (counts) return EFI_SUCCESS;
    } else if (!counts) {
      EFI_DEVICE_PATH_PROTOCOL* joined = DpAppendInstance(kept_list.get(), instance.get());
      if (joined == nullptr) return EFI_OUT_OF_RESOURCES;
      kept_list.reset(joined);
    }
  }
  if (!remove) return EFI_NOT_FOUND;
  *kept = kept_list.release();
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleVarEdit(const CHAR16* name, const EFI_DEVICE_PATH_PROTOCOL* device_path, ConsoleVarOp op) {
  void* data = nullptr;
  UINT64 size = 0;
  EFI_STATUS read_status = ReadGlobalVariable(name, &data, &size);
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> contents(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(data));
  // The contents are outside input: ConIn, ConOut and ErrOut are non-volatile and the operating
  // system may write them. Checked here, once, against their own size, they end in an end node
  // within that size, so every later walk over them (instances, matching, joining) stays inside.
  bool malformed = contents && !DpIsValid(contents.get(), size);
  switch (op) {
    case ConsoleVarOp::Check: return CheckListed(contents.get(), malformed, device_path);
    case ConsoleVarOp::Append:
      // Only an absent list may be started afresh: one that could not be read would lose
      // every device it names.
      if (EFI_ERROR(read_status) && read_status != EFI_NOT_FOUND) return read_status;
      return AppendUnlisted(name, contents.get(), malformed, device_path);
    case ConsoleVarOp::Remove: return RemoveListed(name, contents.get(), malformed, device_path);
  }
  return EFI_INVALID_PARAMETER;
}

}  // namespace pcm
