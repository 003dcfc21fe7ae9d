// The DXE services model: the memory space map's rules, and the table as the configuration
// table holds it.
#include "sim/pi/dxe_services.h"

#include <zlib.h>

#include "platform/memory.h"
#include "sim/pi/memory_space_map.h"
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

// Checks the model of the DXE memory space map, first on its own and then through the services
// table that firmware code would call. The tests start from the same two ranges, system memory at
// the bottom and a block of memory-mapped I/O below 4 GiB, with non-existent space between and
// above. Changes split descriptors and equal neighbours merge again, so descriptor counts show
// whether a call altered the map. The table tests add what the service layer brings: the checksum,
// recorded effects, pool memory handed to the caller and faults for unmodelled members.
constexpr uint64_t kMmio = 0xFE000000;
// The range ends exactly at 4 GiB: 0xFE000000 + 0x2000000 = 0x100000000.
constexpr uint64_t kMmioBytes = 0x2000000;

// The EXPECT form is needed because a fatal assertion cannot be used in a function that returns a
// value. Both ranges start with no attributes set; the last argument gives capabilities only.
sim::MemorySpaceMap TwoRanges() {
  sim::MemorySpaceMap map;
  EXPECT_STATUS(EFI_SUCCESS, map.Add(EfiGcdMemoryTypeSystemMemory, 0, 0x10000000, EFI_MEMORY_WB | EFI_MEMORY_UC));
  EXPECT_STATUS(EFI_SUCCESS,
                map.Add(EfiGcdMemoryTypeMemoryMappedIo, kMmio, kMmioBytes, EFI_MEMORY_UC | EFI_MEMORY_RUNTIME));
  return map;
}

// Returns the whole descriptor that contains the address, so its base can lie below the address
// asked for.
EFI_GCD_MEMORY_SPACE_DESCRIPTOR At(const sim::MemorySpaceMap& map, uint64_t address) {
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR descriptor{};
  EXPECT_STATUS(EFI_SUCCESS, map.Describe(address, &descriptor));
  return descriptor;
}

TEST(MemorySpaceMap, AddedRangesSplitTheNonExistentSpaceAndMayNotOverlap) {
  sim::MemorySpaceMap map = TwoRanges();
  // The ranges cut the 64 GiB space at 0x10000000, 0xFE000000 and 0x100000000, which makes four
  // pieces.
  EXPECT_EQ(map.Descriptors().size(), 4u);  // memory, hole, I/O, the rest up to 64 GiB
  EXPECT_EQ(At(map, 0x20000000).GcdMemoryType, EfiGcdMemoryTypeNonExistent);
  EXPECT_EQ(At(map, kMmio + 0x1000).BaseAddress, kMmio);
  EXPECT_EQ(At(map, kMmio + 0x1000).Capabilities, EFI_MEMORY_UC | EFI_MEMORY_RUNTIME);
  EXPECT_EQ(map.Descriptors().back().BaseAddress + map.Descriptors().back().Length, 1ULL << 36);

  // The first page of this range is in the hole and the second in the I/O range, so a partial
  // overlap is enough to be denied.
  EXPECT_STATUS(EFI_ACCESS_DENIED, map.Add(EfiGcdMemoryTypeReserved, kMmio - 0x1000, 0x2000, 0));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, map.Add(EfiGcdMemoryTypeReserved, 0x20000000, 0, 0));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, map.Add(EfiGcdMemoryTypeNonExistent, 0x20000000, 0x1000, 0));
  // Starts one page below the top of the space and reaches one page beyond it.
  EXPECT_STATUS(EFI_UNSUPPORTED, map.Add(EfiGcdMemoryTypeReserved, (1ULL << 36) - 0x1000, 0x2000, 0));
  EXPECT_EQ(map.Descriptors().size(), 4u);  // refusals change nothing

  EFI_GCD_MEMORY_SPACE_DESCRIPTOR descriptor;
  // The space ends before 1 << 36, so that address is the first with no descriptor.
  EXPECT_STATUS(EFI_NOT_FOUND, map.Describe(1ULL << 36, &descriptor));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, map.Describe(0, nullptr));
}

TEST(MemorySpaceMap, AttributesSplitADescriptorWithinItsCapabilitiesAndMergeBack) {
  sim::MemorySpaceMap map = TwoRanges();
  // Pages 1 to 3 of the I/O range change. It falls into three descriptors, at offsets 0, 0x1000
  // and 0x4000, and the count goes from 4 to 6.
  EXPECT_STATUS(EFI_SUCCESS, map.SetAttributes(kMmio + 0x1000, 0x3000, EFI_MEMORY_UC | EFI_MEMORY_RUNTIME));
  EXPECT_EQ(At(map, kMmio).Attributes, 0u);
  EXPECT_EQ(At(map, kMmio).Length, 0x1000u);
  EXPECT_EQ(At(map, kMmio + 0x1000).Attributes, EFI_MEMORY_UC | EFI_MEMORY_RUNTIME);
  EXPECT_EQ(At(map, kMmio + 0x1000).Length, 0x3000u);
  EXPECT_EQ(At(map, kMmio + 0x4000).Attributes, 0u);
  EXPECT_EQ(map.Descriptors().size(), 6u);

  // With the attributes equal again, the three pieces must become one.
  EXPECT_STATUS(EFI_SUCCESS, map.SetAttributes(kMmio + 0x1000, 0x3000, 0));
  EXPECT_EQ(map.Descriptors().size(), 4u);

  struct Refused {
    uint64_t base, length, attributes;
    EFI_STATUS status;
  };
  // The last two rows ask for UC, which the range on the existing side can do, so it is the hole
  // that makes them fail. 0x0FFFF000 + 0x2000 ends one page past the system memory.
  for (const Refused& r : {Refused{kMmio, 0, EFI_MEMORY_UC, EFI_INVALID_PARAMETER},
                           Refused{kMmio + 1, 0x1000, EFI_MEMORY_UC, EFI_UNSUPPORTED},
                           Refused{kMmio, 0x1001, EFI_MEMORY_UC, EFI_UNSUPPORTED},
                           Refused{kMmio, 0x1000, EFI_MEMORY_WB, EFI_UNSUPPORTED},           // not a capability
                           Refused{kMmio - 0x1000, 0x2000, EFI_MEMORY_UC, EFI_UNSUPPORTED},  // reaches the hole
                           Refused{0x0FFFF000, 0x2000, EFI_MEMORY_UC, EFI_UNSUPPORTED}}) {   // into the hole
    EXPECT_STATUS(r.status, map.SetAttributes(r.base, r.length, r.attributes)) << std::hex << r.base;
  }
  EXPECT_EQ(At(map, kMmio).Attributes, 0u);
  EXPECT_EQ(map.Descriptors().size(), 4u);
}

TEST(MemorySpaceMap, CapabilitiesMustKeepCoveringTheAttributesInPlace) {
  sim::MemorySpaceMap map = TwoRanges();
  ASSERT_STATUS(EFI_SUCCESS, map.SetAttributes(kMmio, 0x1000, EFI_MEMORY_UC));
  // UC is in force on this page, and the new set lacks it. The next call keeps UC and may drop
  // RUNTIME, which is not set there.
  EXPECT_STATUS(EFI_UNSUPPORTED, map.SetCapabilities(kMmio, 0x1000, EFI_MEMORY_RUNTIME));
  EXPECT_STATUS(EFI_SUCCESS, map.SetCapabilities(kMmio, 0x1000, EFI_MEMORY_UC | EFI_MEMORY_WC));
  // The new capabilities replace the old ones and are not added to them.
  EXPECT_EQ(At(map, kMmio).Capabilities, EFI_MEMORY_UC | EFI_MEMORY_WC);
  EXPECT_STATUS(EFI_UNSUPPORTED, map.SetCapabilities(0x20000000, 0x1000, EFI_MEMORY_UC));  // non-existent
}

class DxeServicesTest : public FirmwareTest {
 protected:
  // Members are built before the constructor's body runs, so dxe_ is ready here although it is
  // declared below.
  DxeServicesTest() { EXPECT_STATUS(EFI_SUCCESS, dxe_.Install()); }
  sim::DxeServices dxe_{firmware_, TwoRanges()};
};

TEST_F(DxeServicesTest, TheTableIsAConfigurationTableWithItsSignatureAndCrc) {
  EFI_SYSTEM_TABLE* st = firmware_.SystemTable();
  void* found = nullptr;
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i)
    if (st->ConfigurationTable[i].VendorGuid == EFI_DXE_SERVICES_TABLE_GUID)
      found = st->ConfigurationTable[i].VendorTable;
  ASSERT_EQ(found, dxe_.Table());
  EFI_DXE_SERVICES copy = *dxe_.Table();
  EXPECT_EQ(copy.Hdr.Signature, 0x565245535F455844u);  // "DXE_SERV"
  EXPECT_EQ(copy.Hdr.HeaderSize, sizeof copy);
  // The checksum is computed with its own field as zero, so the copy is cleared there before the
  // sum is taken.
  copy.Hdr.CRC32 = 0;
  EXPECT_EQ(dxe_.Table()->Hdr.CRC32, crc32(0, reinterpret_cast<const Bytef*>(&copy), sizeof copy));
}

TEST_F(DxeServicesTest, MembersServeTheMapAndRecordAttributeChanges) {
  EFI_DXE_SERVICES* dxe = dxe_.Table();
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR descriptor{};
  ASSERT_STATUS(EFI_SUCCESS, dxe->GetMemorySpaceDescriptor(kMmio + 0x10, &descriptor));
  EXPECT_EQ(descriptor.GcdMemoryType, EfiGcdMemoryTypeMemoryMappedIo);
  // Drops what was recorded so far, so that the list below holds only the calls made here. The
  // refused WB call must not appear in it.
  firmware_.Effects().Clear();
  EXPECT_STATUS(EFI_SUCCESS, dxe->SetMemorySpaceAttributes(kMmio, 0x2000, EFI_MEMORY_UC | EFI_MEMORY_RUNTIME));
  EXPECT_STATUS(EFI_UNSUPPORTED, dxe->SetMemorySpaceAttributes(kMmio, 0x2000, EFI_MEMORY_WB));
  std::vector<std::string> changes;
  for (const sim::Effect& effect : firmware_.Effects().OfKind(sim::EffectKind::MemoryAttributesChanged))
    changes.push_back(effect.text);
  EXPECT_EQ(changes, std::vector<std::string>{"0xFE000000+0x2000 UC|RUNTIME"});

  UINTN count = 0;
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR* map = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, dxe->GetMemorySpaceMap(&count, &map));
  EXPECT_EQ(count, dxe_.Map().Descriptors().size());
  // Index 2 is the start of the I/O range, after the memory and the hole. The attribute change
  // split that range, but its first piece keeps the base.
  EXPECT_EQ(map[2].BaseAddress, kMmio);
  // The map is a pool allocation that the caller must free.
  EXPECT_STATUS(EFI_SUCCESS, firmware_.BootServices()->FreePool(map));

  EXPECT_STATUS(EFI_SUCCESS, dxe->AddMemorySpace(EfiGcdMemoryTypeReserved, 0x20000000, 0x1000, 0));
  // A member the model lacks answers EFI_UNSUPPORTED and also records a fault, which the test
  // checks and then forgives.
  EXPECT_STATUS(EFI_UNSUPPORTED, dxe->Dispatch());
  ASSERT_EQ(firmware_.Faults().size(), 1u);
  EXPECT_EQ(firmware_.Faults()[0], "DXE services Dispatch is not modelled");
  ForgiveFaults();
}

}  // namespace
}  // namespace sim_test
