// Pool and page memory with its accounting: leaks, bad frees and injected failures.
#include <cstring>

#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

using MemoryTest = FirmwareTest;

// The first address that no longer fits in 32 bits; one less is the highest that does.
constexpr UINT64 kFourGiB = 1ULL << 32;

// The accepted values are not one continuous range. The enum's limit and 0x6FFFFFFF are refused,
// while 0x70000000, just one higher, is accepted again. The types are kept as plain integers,
// since some of them lie outside the named enum values.
TEST_F(MemoryTest, PoolAcceptsOnlyAllocatableTypes) {
  const struct {
    UINT32 type;
    EFI_STATUS expected;
  } cases[] = {
      {EfiBootServicesData, EFI_SUCCESS},
      {EfiRuntimeServicesData, EFI_SUCCESS},
      {EfiACPIMemoryNVS, EFI_SUCCESS},
      {0x70000000, EFI_SUCCESS},
      {0x80000000, EFI_SUCCESS},
      {EfiConventionalMemory, EFI_INVALID_PARAMETER},
      {EfiPersistentMemory, EFI_INVALID_PARAMETER},
      {EfiUnacceptedMemoryType, EFI_INVALID_PARAMETER},
      {EfiMaxMemoryType, EFI_INVALID_PARAMETER},
      {0x6FFFFFFF, EFI_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    void* buffer = nullptr;
    EXPECT_STATUS(c.expected, bs->AllocatePool(static_cast<EFI_MEMORY_TYPE>(c.type), 16, &buffer));
    // Refused requests leave the pointer null, so only the accepted types have something to free,
    // and the live count returns to zero.
    if (buffer != nullptr) {
      EXPECT_STATUS(EFI_SUCCESS, bs->FreePool(buffer));
    }
  }
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->AllocatePool(EfiBootServicesData, 16, nullptr));
  EXPECT_EQ(0u, firmware_.LivePoolAllocations());
}

TEST_F(MemoryTest, PoolIsCountedUntilFreed) {
  void* a = nullptr;
  void* b = nullptr;
  void* empty1 = nullptr;
  void* empty2 = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->AllocatePool(EfiBootServicesData, 24, &a));
  ASSERT_STATUS(EFI_SUCCESS, bs->AllocatePool(EfiRuntimeServicesData, 100, &b));
  // A request for zero bytes is still a real allocation: each gets its own address, is counted as
  // live and has to be freed.
  ASSERT_STATUS(EFI_SUCCESS, bs->AllocatePool(EfiBootServicesData, 0, &empty1));
  ASSERT_STATUS(EFI_SUCCESS, bs->AllocatePool(EfiBootServicesData, 0, &empty2));
  EXPECT_NE(empty1, empty2);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % 8);
  EXPECT_EQ(4u, firmware_.LivePoolAllocations());
  // Pool is not handed out zeroed.
  EXPECT_EQ(0xAF, static_cast<uint8_t*>(a)[0]);
  // Writes the full requested size, so a block that is too small would show up under a memory
  // checker.
  std::memset(b, 0, 100);
  for (void* buffer : {a, b, empty1}) EXPECT_STATUS(EFI_SUCCESS, bs->FreePool(buffer));
  // Four allocations less the three just freed leaves `empty2`. It stays until the end so that the
  // live count and the number of PoolFreed effects can be told apart.
  EXPECT_EQ(1u, firmware_.LivePoolAllocations());
  EXPECT_EQ((std::vector<std::string>{"pool 1 (24 bytes BootServicesData)", "pool 2 (100 bytes RuntimeServicesData)",
                                      "pool 3 (0 bytes BootServicesData)", "pool 4 (0 bytes BootServicesData)"}),
            EffectTexts(sim::EffectKind::PoolAllocated));
  EXPECT_EQ(3u, firmware_.Effects().Count(sim::EffectKind::PoolFreed));
  EXPECT_STATUS(EFI_SUCCESS, bs->FreePool(empty2));
}

// Freeing twice, freeing something that did not come from the pool and freeing null all return an
// error and each leave a fault. Unlike free() in C, FreePool does not accept null silently.
TEST_F(MemoryTest, BadFreesAreFaults) {
  void* buffer = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->AllocatePool(EfiBootServicesData, 32, &buffer));
  ASSERT_STATUS(EFI_SUCCESS, bs->FreePool(buffer));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->FreePool(buffer));
  int on_stack = 0;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->FreePool(&on_stack));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->FreePool(nullptr));
  std::vector<std::string> faults = firmware_.Faults();
  ASSERT_EQ(3u, faults.size());
  EXPECT_EQ("FreePool of pool 1 (32 bytes BootServicesData), freed already", faults[0]);
  // The text for a stack variable contains an address that differs from run to run, so only the
  // fixed part is compared.
  EXPECT_NE(std::string::npos, faults[1].find("not a pool allocation"));
  EXPECT_EQ("FreePool of 0x0, not a pool allocation", faults[2]);
  EXPECT_EQ(0u, firmware_.LivePoolAllocations());
  ForgiveFaults();
}

// Pool and page requests draw on one shared allowance. With 2 allowed, one pool and one page
// allocation use it up, and after that both services report EFI_OUT_OF_RESOURCES.
TEST_F(MemoryTest, InjectedFailuresHitPoolAndPagesAlike) {
  firmware_.FailAllocationsAfter(2);
  void* first = nullptr;
  void* buffer = nullptr;
  EFI_PHYSICAL_ADDRESS pages = 0;
  EXPECT_STATUS(EFI_SUCCESS, bs->AllocatePool(EfiBootServicesData, 8, &first));
  EXPECT_STATUS(EFI_SUCCESS, bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &pages));
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, bs->AllocatePool(EfiBootServicesData, 8, &buffer));
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &pages));
  // A refused request is no allocation: parameter errors still come first.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->AllocatePool(EfiConventionalMemory, 8, &buffer));
  firmware_.StopFailingAllocations();
  void* later = nullptr;
  EXPECT_STATUS(EFI_SUCCESS, bs->AllocatePool(EfiBootServicesData, 8, &later));
  // Only `first` and `later` are live. The refused requests in between must not have been counted,
  // and neither must the refused page request.
  EXPECT_EQ(2u, firmware_.LivePoolAllocations());
  EXPECT_EQ(1u, firmware_.LivePages());
  for (void* allocated : {first, later}) EXPECT_STATUS(EFI_SUCCESS, bs->FreePool(allocated));
}

TEST_F(MemoryTest, PagesAreAlignedAndCounted) {
  EFI_PHYSICAL_ADDRESS address = 0;
  ASSERT_STATUS(EFI_SUCCESS, bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 3, &address));
  EXPECT_EQ(0u, address % EFI_PAGE_SIZE);
  // The returned address is usable memory in the test process, so writing all three pages shows
  // that the whole range is backed.
  std::memset(reinterpret_cast<void*>(address), 0x5A, 3 * EFI_PAGE_SIZE);
  EXPECT_EQ(3u, firmware_.LivePages());
  EXPECT_STATUS(EFI_SUCCESS, bs->FreePages(address, 3));
  EXPECT_EQ(0u, firmware_.LivePages());
  EXPECT_EQ(std::vector<std::string>{"pages 1 (3 BootServicesData)"}, EffectTexts(sim::EffectKind::PagesAllocated));
}

// The address parameter carries the limit in and the base out. The limit applies to the last byte:
// for 0x00FFFFFF, two pages of 4096 bytes can start no higher than 0x00FFE000, because 0x00FFE000
// + 0x2000 - 1 is exactly the limit.
TEST_F(MemoryTest, MaxAddressAllocationsStayAtOrBelowTheLimit) {
  for (UINT64 limit : {kFourGiB - 1, UINT64{0x7FFFFFFF}, UINT64{0x3FFFFFFF}, UINT64{0x00FFFFFF}}) {
    SCOPED_TRACE(limit);
    EFI_PHYSICAL_ADDRESS address = limit;
    ASSERT_STATUS(EFI_SUCCESS, bs->AllocatePages(AllocateMaxAddress, EfiACPIMemoryNVS, 2, &address));
    EXPECT_EQ(0u, address % EFI_PAGE_SIZE);
    EXPECT_LE(address + 2 * EFI_PAGE_SIZE - 1, limit);
    std::memset(reinterpret_cast<void*>(address), 0, 2 * EFI_PAGE_SIZE);
    EXPECT_STATUS(EFI_SUCCESS, bs->FreePages(address, 2));
  }
}

// A first allocation finds an address that is known to be obtainable. While it is held, asking for
// that address fails; once it is freed, the same request must return that address and no other.
TEST_F(MemoryTest, AddressAllocationsTakeExactlyThePagesAsked) {
  EFI_PHYSICAL_ADDRESS address = kFourGiB - 1;
  ASSERT_STATUS(EFI_SUCCESS, bs->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 2, &address));
  EFI_PHYSICAL_ADDRESS taken = address;
  EXPECT_STATUS(EFI_NOT_FOUND, bs->AllocatePages(AllocateAddress, EfiBootServicesData, 1, &taken));
  EFI_PHYSICAL_ADDRESS unaligned = address + 1;
  // An address that is not on a page boundary is reported as EFI_NOT_FOUND and is not rounded to
  // the nearest page.
  EXPECT_STATUS(EFI_NOT_FOUND, bs->AllocatePages(AllocateAddress, EfiBootServicesData, 1, &unaligned));
  ASSERT_STATUS(EFI_SUCCESS, bs->FreePages(address, 2));
  EFI_PHYSICAL_ADDRESS again = address;
  ASSERT_STATUS(EFI_SUCCESS, bs->AllocatePages(AllocateAddress, EfiBootServicesData, 2, &again));
  EXPECT_EQ(address, again);
  EXPECT_STATUS(EFI_SUCCESS, bs->FreePages(again, 2));
}

TEST_F(MemoryTest, FreePagesReleasesWholePagesOfOneAllocation) {
  EFI_PHYSICAL_ADDRESS address = 0;
  ASSERT_STATUS(EFI_SUCCESS, bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 4, &address));
  // Frees the middle two of pages 0 to 3, which leaves pages 0 and 3 live as separate remains of
  // one allocation.
  EXPECT_STATUS(EFI_SUCCESS, bs->FreePages(address + EFI_PAGE_SIZE, 2));
  EXPECT_EQ(2u, firmware_.LivePages());
  EXPECT_STATUS(EFI_NOT_FOUND, bs->FreePages(address + EFI_PAGE_SIZE, 1));  // freed already
  EXPECT_STATUS(EFI_NOT_FOUND, bs->FreePages(address, 2));                  // runs into the freed part
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->FreePages(address + 8, 1));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->FreePages(address, 0));
  // One fault for each of the four refused calls above. The permitted partial free adds none.
  EXPECT_EQ(4u, firmware_.Faults().size());
  // Page 0 can still be freed, which shows that the refused two-page request did not release the
  // part of its range that was live.
  EXPECT_STATUS(EFI_SUCCESS, bs->FreePages(address, 1));
  EXPECT_STATUS(EFI_SUCCESS, bs->FreePages(address + 3 * EFI_PAGE_SIZE, 1));
  EXPECT_EQ(0u, firmware_.LivePages());
  ForgiveFaults();
}

TEST_F(MemoryTest, PagesRefuseBadRequests) {
  EFI_PHYSICAL_ADDRESS address = 0;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, nullptr));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->AllocatePages(MaxAllocateType, EfiBootServicesData, 1, &address));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->AllocatePages(AllocateAnyPages, EfiPersistentMemory, 1, &address));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 0, &address));
  // The size in bytes of so many pages does not fit in 64 bits. The request must fail as too large
  // and not wrap around to a smaller size.
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, ~0ULL, &address));
  address = 0xFFF;  // no room below the first page
  // A page at address 0 would end exactly at 0xFFF and so meet the limit, yet the call fails: page
  // zero is not handed out.
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, bs->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &address));
  EXPECT_EQ(0u, firmware_.LivePages());
}

// Allocating at this point is recorded as a fault, but the call itself still succeeds. The driver
// sees nothing unusual, and only the fault list reveals the mistake.
TEST_F(MemoryTest, ExitBootServicesNotificationsMayNotAllocate) {
  struct Context {
    EFI_BOOT_SERVICES* bs;
    // Starts with a value other than EFI_SUCCESS, so the check below fails if the notification was
    // not run.
    EFI_STATUS status;
  } context{bs, EFI_NOT_STARTED};
  auto allocate = [](EFI_EVENT, void* c) __attribute__((ms_abi)) {
    auto* context = static_cast<Context*>(c);
    void* buffer = nullptr;
    context->status = context->bs->AllocatePool(EfiRuntimeServicesData, 8, &buffer);
  };
  EFI_EVENT event = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, allocate, &context, &event));
  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());
  EXPECT_STATUS(EFI_SUCCESS, context.status);
  EXPECT_EQ(std::vector<std::string>{"AllocatePool called from an exit-boot-services notification"},
            firmware_.Faults());
  ForgiveFaults();
  SetPoolBaseline();  // runtime memory handed to the OS: nothing frees it after ExitBootServices
}

// Uses no fixture: the firmware object lives inside the test body and is destroyed at its end,
// which is the moment under test. Pool and pages are both left allocated on purpose.
TEST(MemoryLifetimeTest, TheFirmwareReleasesWhatTheDriverLeaked) {
  // Under the address sanitizer a leak here fails the run.
  sim::Firmware firmware_;
  void* buffer = nullptr;
  EFI_PHYSICAL_ADDRESS pages = 0;
  ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->AllocatePool(EfiBootServicesData, 64, &buffer));
  // Overwrites `buffer`, so the address of the first block is lost to the caller. The FreePool
  // that follows releases the second block, and the one live allocation counted below is the
  // first.
  ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->AllocatePool(EfiBootServicesData, 64, &buffer));
  ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->FreePool(buffer));
  ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->AllocatePages(AllocateAnyPages, EfiBootServicesData, 2, &pages));
  EXPECT_EQ(1u, firmware_.LivePoolAllocations());
  EXPECT_EQ(2u, firmware_.LivePages());
}

}  // namespace
}  // namespace sim_test
