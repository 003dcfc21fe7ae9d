// The flash device map lookups over arbitrary tables: by type and instance, by SKU and key, and
// the entry count. The input is a flash image with its table at the start, placed in memory at
// the simulator's low flash base, where the seed layouts put their regions, so that sound
// regions verify. The database names a copy of the table exactly as long as the map length it
// states (the sanitizer watches that buffer): the table must be read only within it. The hash
// protocol is the harness's own and hashes only what lies inside the image, as a read of flash
// that is not there would fail. The copy's header is made to sum to 0, so that the fuzzer spends
// its time behind the header rather than on its checksum (one comparison, which the tests
// cover). Every lookup must give back its pool and break no firmware rule.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "flash/flash_map.h"
#include "platform/boot_script.h"
#include "sim/core/firmware.h"
#include "sim/hardware/flash_image_memory.h"
#include "sim/pi/flash_candidates.h"
#include "sim/pi/platform_services.h"

namespace {

constexpr uint64_t kFlashBase = sim::FlashImageMemory::kLowMemoryBase;
constexpr size_t kHeaderBytes = 0x1C;
constexpr size_t kMapLengthField = 0x04;
constexpr size_t kHeaderSumByte = 0x11;  // a reserved byte
// Where the platform's build publishes the table's address.
constexpr EFI_GUID kTokenSpace = {0xC51F1883, 0xDF00, 0x4F6A, {0x08, 0xA0, 0x36, 0x9F, 0x60, 0x98, 0xFD, 0xAF}};
constexpr UINTN kTableToken = 0x30000017;
constexpr EFI_GUID kRegionTypes[] = {
    {0xD9DDACA2, 0x0816, 0x48F3, {0xAD, 0xED, 0x6B, 0x71, 0x65, 0x6B, 0x24, 0x8A}},
    {0x773C5374, 0x81D1, 0x4D43, {0xB2, 0x93, 0xF3, 0xD7, 0x4F, 0x18, 0x1D, 0x6B}},
    {0x32415DFC, 0xD106, 0x48C7, {0x9E, 0xB5, 0x80, 0x6C, 0x11, 0x4D, 0xD1, 0x07}},
};
constexpr UINT16 kKeys[] = {0xFFFF, 0x0000, 0x0001};

uint64_t image_end = kFlashBase;

EFI_STATUS EFIAPI GetHashSize(const EFI_HASH_PROTOCOL*, const EFI_GUID*, UINTN* size) {
  *size = 32;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Hash(const EFI_HASH_PROTOCOL*, const EFI_GUID*, BOOLEAN, const UINT8* message, UINT64 size,
                       EFI_HASH_OUTPUT* output) {
  const auto at = reinterpret_cast<uint64_t>(message);
  if (at < kFlashBase || at > image_end || size > image_end - at) return EFI_DEVICE_ERROR;
  unsigned int length = 0;
  return EVP_Digest(message, size, *output->Sha256Hash, &length, EVP_sha256(), nullptr) == 1 ? EFI_SUCCESS
                                                                                             : EFI_DEVICE_ERROR;
}

// A platform with the flash support's PCD values, the boot script's record tokens (no record
// yet; the driver reads them at start-up) and SKU 3 active; the driver loaded once.
sim::PlatformServicesConfig PlatformConfig() {
  sim::PlatformServicesConfig config;
  config.pcd = sim::FlashSupportTokens();
  for (UINTN token : {BOOT_SCRIPT_RECORD_TOKEN, SMM_BOOT_SCRIPT_RECORD_TOKEN})
    config.pcd->push_back({BOOT_SCRIPT_TOKEN_SPACE_GUID, token, sim::PcdDatabase::Type::U64, std::vector<uint8_t>(8)});
  config.sku_query = sim::Arrival::BeforeDriver;
  config.active_sku = 3;
  return config;
}

struct Platform {
  sim::Firmware firmware;
  sim::PlatformServices services{firmware, PlatformConfig()};
  EFI_HASH_PROTOCOL hash = {GetHashSize, Hash};
  size_t pool_baseline = 0;

  Platform() {
    EFI_HANDLE handle = nullptr;
    if (EFI_ERROR(firmware.BootServices()->InstallProtocolInterface(&handle, &EFI_HASH_PROTOCOL_GUID,
                                                                    EFI_NATIVE_INTERFACE, &hash)) ||
        EFI_ERROR(firmware.LoadDriver(sim::LinkedDriver())))
      std::abort();
    pool_baseline = firmware.LivePoolAllocations();
  }
};

void Lookups() {
  UINT8 count = 0;
  static_cast<void>(pcm::FlashMapEntryCount(&count));
  EFI_PHYSICAL_ADDRESS address = 0;
  UINT64 size = 0;
  for (const EFI_GUID& type : kRegionTypes)
    for (UINT8 instance = 1; instance <= 3; ++instance)
      static_cast<void>(pcm::FlashMapFind(type, instance, &address, &size));
  for (UINT16 key : kKeys)
    for (UINT8 instance = 1; instance <= 2; ++instance)
      static_cast<void>(pcm::FlashMapFindForSku(key, instance, &address, &size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Platform* platform = new Platform();  // lives as long as the process
  // The platform vouches for a whole header and for as many bytes as its map length says.
  if (size < kHeaderBytes) return 0;
  uint32_t map_length = 0;
  std::memcpy(&map_length, data + kMapLengthField, sizeof map_length);
  if (map_length > size) return 0;

  std::vector<uint8_t> table(data, data + std::max<size_t>(map_length, kHeaderBytes));
  table[kHeaderSumByte] = 0;
  uint8_t sum = 0;
  for (size_t i = 0; i < kHeaderBytes; ++i) sum = static_cast<uint8_t>(sum + table[i]);
  table[kHeaderSumByte] = static_cast<uint8_t>(0x100 - sum);
  const sim::FlashImageMemory flash(kFlashBase, std::vector<uint8_t>(data, data + size));
  image_end = kFlashBase + size;
  platform->services.Pcd()->Define64(kTokenSpace, kTableToken, reinterpret_cast<uint64_t>(table.data()));
  Lookups();
  // A lookup must give back its pool and keep the firmware's rules.
  if (platform->firmware.LivePoolAllocations() != platform->pool_baseline || !platform->firmware.Faults().empty())
    std::abort();
  platform->firmware.Effects().Clear();
  return 0;
}
