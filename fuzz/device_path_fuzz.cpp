// Arbitrary bytes as a device path of that size, as variable contents arrive: once DpIsValid
// accepts them within their size, measuring, walking and joining must stay inside them and
// agree with one another.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "lib/device_path.h"
#include "lib/pool.h"
#include "sim/core/firmware.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// Walks every instance of a copy of `path` and returns their total size, end nodes included.
UINT64 WalkInstances(const uint8_t* path, UINT64 size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
  std::memcpy(copy.get(), path, size);
  EFI_DEVICE_PATH_PROTOCOL* cursor = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(copy.get());
  UINT64 total = 0;
  while (cursor != nullptr) {
    EFI_DEVICE_PATH_PROTOCOL* at = cursor;
    UINT64 instance_size = 0;
    pcm::PoolPtr<EFI_DEVICE_PATH_PROTOCOL> instance(pcm::DpNextInstance(&cursor, &instance_size));
    Require(cursor != at);  // a valid path never stalls the walk
    if (instance) Require(pcm::DpSize(instance.get()) == instance_size);
    total += cursor == nullptr
                 ? instance_size
                 : static_cast<UINT64>(reinterpret_cast<uint8_t*>(cursor) - reinterpret_cast<uint8_t*>(at));
  }
  Require(std::memcmp(copy.get(), path, size) == 0);  // the walk put every separator back
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // a limit of 0 means no limit: nothing of size 0 can be bounded
  // Exactly sized, so that a read past the end trips the address sanitizer.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  std::memcpy(bytes.get(), data, size);
  const EFI_DEVICE_PATH_PROTOCOL* path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.get());
  if (!pcm::DpIsValid(path, size)) return 0;

  sim::Firmware firmware;
  Require(firmware.LoadDriver(sim::LinkedDriver()) == EFI_SUCCESS);
  size_t pool = firmware.LivePoolAllocations();

  UINT64 path_size = pcm::DpSize(path);
  Require(path_size >= 4 && path_size <= size);
  Require(pcm::DpIsValid(path, path_size));
  Require(WalkInstances(bytes.get(), path_size) == path_size);

  pcm::PoolPtr<EFI_DEVICE_PATH_PROTOCOL> joined(pcm::DpAppendInstance(path, path));
  Require(joined && pcm::DpSize(joined.get()) == 2 * path_size);
  joined.reset();

  Require(firmware.LivePoolAllocations() == pool);
  Require(firmware.Faults().empty());
  return 0;
}
