// The models the flash support meets: the SHA-256 hash protocol, the SKU interface, the SMBus
// controller's configuration space and flash images in memory.
#include <algorithm>
#include <cstring>

#include "sim/hardware/flash_image_memory.h"
#include "sim/hardware/smbus_controller.h"
#include "sim/modules/hash_service.h"
#include "sim/modules/sku_query.h"
#include "sim/pi/smm.h"
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

// FIPS 180-2's first example: SHA-256("abc").
constexpr uint8_t kSha256OfAbc[32] = {0xBA, 0x78, 0x16, 0xBF, 0x8F, 0x01, 0xCF, 0xEA, 0x41, 0x41, 0x40,
                                      0xDE, 0x5D, 0xAE, 0x22, 0x23, 0xB0, 0x03, 0x61, 0xA3, 0x96, 0x17,
                                      0x7A, 0x9C, 0xB4, 0x10, 0xFF, 0x61, 0xF2, 0x00, 0x15, 0xAD};

// Goes from installing the service, through locating its interface as a driver would, to hashing.
// The successful hash comes first and its log entry is checked at once, before the refused calls
// that follow.
TEST_F(FirmwareTest, TheHashProtocolComputesSha256AndNothingElse) {
  sim::HashService service;
  ASSERT_STATUS(EFI_SUCCESS, service.Install(firmware_));
  EFI_HASH_PROTOCOL* hash = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->LocateProtocol(&EFI_HASH_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&hash)));
  UINTN size = 0;
  ASSERT_STATUS(EFI_SUCCESS, hash->GetHashSize(hash, &EFI_HASH_ALGORITHM_SHA256_GUID, &size));
  EXPECT_EQ(size, 32u);
  EXPECT_STATUS(EFI_UNSUPPORTED, hash->GetHashSize(hash, &EFI_HASH_ALGORITHM_SHA1_GUID, &size));

  EFI_SHA256_HASH digest = {};
  EFI_HASH_OUTPUT output;
  // The output structure holds only a pointer, so the caller supplies the 32 bytes that the digest
  // is written to.
  output.Sha256Hash = &digest;
  // The message is put in a flash image because the protocol will not read an ordinary local
  // array.
  const sim::FlashImageMemory flash(sim::FlashImageMemory::kLowMemoryBase, {'a', 'b', 'c'});
  const UINT8* message = flash.Bytes();
  ASSERT_STATUS(EFI_SUCCESS, hash->Hash(hash, &EFI_HASH_ALGORITHM_SHA256_GUID, FALSE, message, 3, &output));
  EXPECT_EQ(0, std::memcmp(digest, kSha256OfAbc, sizeof digest));
  // An ASSERT, since entry 0 is read next. The log keeps the address and size of the message, not
  // its bytes.
  ASSERT_EQ(service.Log().size(), 1u);
  EXPECT_EQ(service.Log()[0].address, reinterpret_cast<uint64_t>(message));
  EXPECT_EQ(service.Log()[0].size, 3u);

  // Each of these calls differs from the successful one in a single argument: the extend flag, the
  // algorithm, or the message pointer.
  EXPECT_STATUS(EFI_UNSUPPORTED, hash->Hash(hash, &EFI_HASH_ALGORITHM_SHA256_GUID, TRUE, message, 3, &output));
  EXPECT_STATUS(EFI_UNSUPPORTED, hash->Hash(hash, &EFI_HASH_ALGORITHM_SHA1_GUID, FALSE, message, 3, &output));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, hash->Hash(hash, &EFI_HASH_ALGORITHM_SHA256_GUID, FALSE, nullptr, 3, &output));
  // A copy has the same function pointers but another address. It is refused, so callers must pass
  // the pointer they located and not a copy of the structure.
  EFI_HASH_PROTOCOL stranger = *hash;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, stranger.GetHashSize(&stranger, &EFI_HASH_ALGORITHM_SHA256_GUID, &size));
  // The next call is the one that succeeded above, so the error can only come from this setting.
  service.FailHashing(EFI_DEVICE_ERROR);
  EXPECT_STATUS(EFI_DEVICE_ERROR, hash->Hash(hash, &EFI_HASH_ALGORITHM_SHA256_GUID, FALSE, message, 3, &output));
}

// The protocol reads the memory the board places, flash images and what the firmware allocated,
// and no other: a message elsewhere, or running past the end of placed memory, is a fault and
// EFI_DEVICE_ERROR, with no digest written.
TEST_F(FirmwareTest, TheHashProtocolReadsOnlyTheMemoryTheBoardPlaces) {
  sim::HashService service;
  EFI_HASH_PROTOCOL* hash = service.Protocol();
  const sim::FlashImageMemory flash(sim::FlashImageMemory::kLowMemoryBase, {'a', 'b', 'c'});
  UINT8* pool = nullptr;
  // Exactly 3 bytes, so that the case with size 4 runs one byte past the block.
  ASSERT_STATUS(EFI_SUCCESS, bs->AllocatePool(EfiBootServicesData, 3, reinterpret_cast<void**>(&pool)));
  std::memcpy(pool, "abc", 3);
  // A local array has the right bytes but lies in memory the board never placed, so only its
  // address can cause the refusal.
  const UINT8 unplaced[] = {'a', 'b', 'c'};
  const struct {
    const char* name;
    const UINT8* message;
    UINT64 size;
    bool placed;
  } cases[] = {
      {"a flash image", flash.Bytes(), 3, true},
      {"a pool block", pool, 3, true},
      {"the simulator's own memory", unplaced, 3, false},
      {"past the end of the flash image", flash.Bytes() + 1, 3, false},
      {"past the end of the pool block", pool, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EFI_SHA256_HASH digest;
    // 0xEE does not occur in the expected digest, so even a partly written one would lower the
    // count of 32 checked below.
    std::memset(digest, 0xEE, sizeof digest);
    EFI_HASH_OUTPUT output;
    output.Sha256Hash = &digest;
    // Faults add up over the cases, so each case is judged by the difference from this count.
    const size_t faults = firmware_.Faults().size();
    EXPECT_STATUS(c.placed ? EFI_SUCCESS : EFI_DEVICE_ERROR,
                  hash->Hash(hash, &EFI_HASH_ALGORITHM_SHA256_GUID, FALSE, c.message, c.size, &output));
    if (c.placed) {
      EXPECT_EQ(0, std::memcmp(digest, kSha256OfAbc, sizeof digest));
    } else {
      EXPECT_EQ(std::count(std::begin(digest), std::end(digest), 0xEE), 32);
    }
    // A refused message leaves exactly one fault, not one for each byte out of reach.
    EXPECT_EQ(firmware_.Faults().size() - faults, c.placed ? 0u : 1u);
  }
  // Three of the five cases leave a fault on purpose.
  ForgiveFaults();
  // Freed only after the loop, since two cases read the block.
  static_cast<void>(bs->FreePool(pool));
}

// A NULL algorithm, message or output, or a message of no bytes, is EFI_INVALID_PARAMETER: the
// empty message has no digest to give, and nothing is hashed or written.
TEST_F(FirmwareTest, TheHashProtocolRefusesAMissingArgumentOrAnEmptyMessage) {
  sim::HashService service;
  EFI_HASH_PROTOCOL* hash = service.Protocol();
  // This array is not placed memory, so reading it would give EFI_DEVICE_ERROR. Getting
  // EFI_INVALID_PARAMETER instead shows that the arguments are checked before the memory is.
  const UINT8 message[] = {'a', 'b', 'c'};
  EFI_SHA256_HASH digest;
  EFI_HASH_OUTPUT output;
  EFI_HASH_OUTPUT no_digest;
  // The output structure is there but points to no digest, which needs a check of its own besides
  // the one for a NULL output.
  no_digest.Sha256Hash = nullptr;
  const struct {
    const char* name;
    const EFI_GUID* algorithm;
    const UINT8* message;
    UINT64 size;
    EFI_HASH_OUTPUT* output;
  } cases[] = {
      {"no algorithm", nullptr, message, 3, &output},
      {"no message", &EFI_HASH_ALGORITHM_SHA256_GUID, nullptr, 3, &output},
      {"no message of no bytes", &EFI_HASH_ALGORITHM_SHA256_GUID, nullptr, 0, &output},
      {"a message of no bytes", &EFI_HASH_ALGORITHM_SHA256_GUID, message, 0, &output},
      {"no output", &EFI_HASH_ALGORITHM_SHA256_GUID, message, 3, nullptr},
      {"no digest buffer", &EFI_HASH_ALGORITHM_SHA256_GUID, message, 3, &no_digest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(digest, 0xEE, sizeof digest);
    output.Sha256Hash = &digest;
    EXPECT_STATUS(EFI_INVALID_PARAMETER, hash->Hash(hash, c.algorithm, FALSE, c.message, c.size, c.output));
    EXPECT_EQ(std::count(std::begin(digest), std::end(digest), 0xEE), 32);
  }
  // Refused calls leave no entry, so the log can be used to count the messages really hashed.
  EXPECT_TRUE(service.Log().empty());
}

// Two services are installed, one with the boot services and one in SMM, and each is called
// directly through its own interface after the exit.
TEST_F(FirmwareTest, TheBootServicesHashProtocolIsGoneAfterExitBootServicesButSmramsIsNot) {
  sim::HashService boot;
  sim::Smm smm(firmware_);
  sim::HashService smram;
  ASSERT_STATUS(EFI_SUCCESS, boot.Install(firmware_));
  ASSERT_STATUS(EFI_SUCCESS, smram.InstallInSmm(smm));
  // Just one handle, although two services are installed: the boot services' one does not show up
  // in SMM's handle database.
  EXPECT_EQ(smm.HandlesWith(EFI_HASH_PROTOCOL_GUID).size(), 1u);
  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());
  UINTN size = 0;
  EXPECT_STATUS(EFI_SUCCESS, smram.Protocol()->GetHashSize(smram.Protocol(), &EFI_HASH_ALGORITHM_SHA256_GUID, &size));
  // Checked before the boot service is called, so that the fault expected from it cannot hide one
  // from the SMM service.
  EXPECT_TRUE(firmware_.Faults().empty());
  // The late call still returns EFI_SUCCESS. Only the recorded fault tells that the interface was
  // used after it had gone, so a test that looks at the status alone would miss it.
  EXPECT_STATUS(EFI_SUCCESS, boot.Protocol()->GetHashSize(boot.Protocol(), &EFI_HASH_ALGORITHM_SHA256_GUID, &size));
  EXPECT_EQ(firmware_.Faults().size(), 1u);
  ForgiveFaults();
}

TEST_F(FirmwareTest, TheSkuInterfaceAnswersTheActiveSkuAndGuardsItsOwnMembers) {
  sim::SkuQuery sku(7);
  ASSERT_STATUS(EFI_SUCCESS, sku.Install(firmware_));
  SKU_QUERY_PROTOCOL* query = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->LocateProtocol(&SKU_QUERY_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&query)));
  EXPECT_EQ(query->ActiveSku(), 7u);
  // Changed after the interface was located: the pointer already held answers with the new value
  // and need not be located again.
  sku.SetActiveSku(3);
  EXPECT_EQ(query->ActiveSku(), 3u);
  // Counts the two ActiveSku calls above; setting the value is not a query.
  EXPECT_EQ(sku.Queries(), 2u);
  using ProviderMember = EFI_STATUS(EFIAPI*)();
  // The member has to be cast to a function type before it can be called. The call returns
  // EFI_UNSUPPORTED and also records a fault, which the next line counts.
  EXPECT_STATUS(EFI_UNSUPPORTED, reinterpret_cast<ProviderMember>(query->ProviderMembers[1])());
  EXPECT_EQ(firmware_.Faults().size(), 1u);
  ForgiveFaults();
}

TEST_F(FirmwareTest, TheSmbusControllerShowsItsBaseAtFunction0_31_4) {
  sim::SmbusController smbus(firmware_.PciExpress(), 0xEFA0);
  // In PCI Express configuration space, device 31 is shifted by 15 bits and function 4 by 12, so
  // the offset is 0xF8000 + 0x4000 = 0xFC000.
  const uint64_t function = firmware_.PciExpress().Base() + sim::PcieConfigSpace::Offset({0, 31, 4});
  // The vendor ID 0x8086 is the low half and the device ID 0xA323 the high half.
  EXPECT_EQ(firmware_.Hardware().MmioRead(function, 4), 0xA3238086u);
  // The shift drops the revision in the low byte and leaves the class code: 0x0C serial bus, 0x05
  // SMBus, interface 0x00.
  EXPECT_EQ(firmware_.Hardware().MmioRead(function + 0x08, 4) >> 8, 0x0C0500u);
  // The controller was given 0xEFA0. Bit 0 reads as 1 because it marks an I/O BAR.
  EXPECT_EQ(firmware_.Hardware().MmioRead(function + 0x20, 4), 0x0000EFA1u);
  // Sets the register as it stands, without the masking a bus write gets: the upper 16 bits stay
  // set here, whereas writing all ones below leaves 0x0000FFE1.
  smbus.SetBaseRegister(0xFFFF0001);
  EXPECT_EQ(firmware_.Hardware().MmioRead(function + 0x20, 4), 0xFFFF0001u);
  EXPECT_EQ(smbus.BaseRegister(), 0xFFFF0001u);
  // A BAR of 32 bytes of I/O in bits 15:5: sized by writing all ones, then set by software.
  smbus.SetBaseRegister(0xEFA1);
  firmware_.Hardware().MmioWrite(function + 0x20, 4, 0xFFFFFFFF);
  // Without the type bit this is 0xFFE0, whose lowest set bit, 0x20, is the size of 32 bytes.
  EXPECT_EQ(smbus.BaseRegister(), 0x0000FFE1u);
  // Software writes bit 0 as 0, yet it reads back as 1: the type bit cannot be changed from the
  // bus.
  firmware_.Hardware().MmioWrite(function + 0x20, 4, 0xF000);
  EXPECT_EQ(smbus.BaseRegister(), 0x0000F001u);
}

TEST_F(FirmwareTest, AFlashImageIsReadOnlyMemoryAtItsAddress) {
  constexpr uint64_t kBase = sim::FlashImageMemory::kLowMemoryBase + 0x10;  // not page aligned
  {
    sim::FlashImageMemory flash(kBase, {1, 2, 3, 4});
    // Reads through the bare address, as firmware would, so the image must really be mapped there.
    const auto* bytes = reinterpret_cast<const uint8_t*>(kBase);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    // The offset counts from the image's base. The change shows through the pointer taken earlier,
    // so the image is not moved to another place.
    flash.Write(2, {9});
    EXPECT_EQ(bytes[2], 9);
  }
  // Given back: the same address can be had again.
  sim::FlashImageMemory again(kBase, {5});
  // 5 differs from the first image's byte, 1, so old contents left at the address would be
  // noticed.
  EXPECT_EQ(*reinterpret_cast<const uint8_t*>(kBase), 5);
  // Read-only to anything but Write, as flash is to a store.
  EXPECT_DEATH(*reinterpret_cast<volatile uint8_t*>(kBase) = 0, "");
}

}  // namespace
}  // namespace sim_test
