/*
 * Checks the pool helpers and their owning pointer against the simulated firmware's own record of
 * its blocks. The helpers are judged by the memory type, the contents and the null or status they
 * return. The owner is judged by the number of live blocks before, during and after its scope,
 * which shows both leaks and frees that come too early.
 */
#include "lib/pool.h"

#include <cstring>
#include <vector>

#include "sim/boot/memory_manager.h"
#include "tests/lib/driver_fixture.h"

namespace {

using namespace pcm;

class PoolTest : public DriverTest {
 protected:
  // The buffer must be a live pool block, because the result of the lookup is dereferenced
  // unchecked.
  EFI_MEMORY_TYPE TypeOf(void* buffer) { return firmware_.Memory().PoolBlockOf(buffer)->type; }
};

TEST_F(PoolTest, AllocatesBootServicesDataAndRuntimeServicesData) {
  PoolPtr<void> boot(PoolAlloc(24));
  // Both blocks have owners before the first assertion, so a failing ASSERT, which returns at
  // once, still gives them back.
  PoolPtr<void> runtime(PoolAllocRuntime(24));
  ASSERT_TRUE(boot && runtime);
  EXPECT_EQ(TypeOf(boot.get()), EfiBootServicesData);
  EXPECT_EQ(TypeOf(runtime.get()), EfiRuntimeServicesData);
}

TEST_F(PoolTest, AllocZeroClearsAndAllocCopyCopiesTheWholeSize) {
  // Eleven bytes are no multiple of eight, so a helper that handled whole words alone would miss
  // the last three.
  const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  PoolPtr<uint8_t> zeroed(static_cast<uint8_t*>(PoolAllocZero(source.size())));
  PoolPtr<uint8_t> copied(static_cast<uint8_t*>(PoolAllocCopy(source.size(), source.data())));
  ASSERT_TRUE(zeroed && copied);
  EXPECT_EQ(std::vector<uint8_t>(zeroed.get(), zeroed.get() + source.size()), std::vector<uint8_t>(source.size(), 0));
  EXPECT_EQ(std::vector<uint8_t>(copied.get(), copied.get() + source.size()), source);
}

// A size of 0 still goes to the firmware: each call gives a block of its own that has to be freed,
// neither null nor a shared marker.
TEST_F(PoolTest, AllocZeroOfNothingGivesTheFirmwaresOwnBlock) {
  PoolPtr<void> first(PoolAllocZero(0));
  PoolPtr<void> second(PoolAllocZero(0));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
}

TEST_F(PoolTest, EveryAllocationGivesNullWhenThePoolIsExhausted) {
  const uint8_t source[4] = {};
  // With 0 allocations left the very next one fails. The zeroing and copying helpers must notice
  // the null before they write through it.
  firmware_.FailAllocationsAfter(0);
  EXPECT_EQ(PoolAlloc(8), nullptr);
  EXPECT_EQ(PoolAllocRuntime(8), nullptr);
  EXPECT_EQ(PoolAllocZero(8), nullptr);
  EXPECT_EQ(PoolAllocCopy(sizeof source, source), nullptr);
}

TEST_F(PoolTest, FreeReturnsTheFirmwaresStatus) {
  EXPECT_STATUS(EFI_SUCCESS, PoolFree(PoolAlloc(8)));
  uint8_t not_pool[8];
  EXPECT_STATUS(EFI_INVALID_PARAMETER, PoolFree(not_pool));
  // The free of a stack buffer above breaks a firmware rule on purpose, which would otherwise
  // count against this test.
  ForgiveFaults();
}

TEST_F(PoolTest, PoolPtrFreesWhatItOwnsOnScopeExitAndOnReset) {
  // The driver may hold blocks of its own, so the counts are taken relative to this one.
  size_t live = firmware_.LivePoolAllocations();
  {
    PoolPtr<void> owner(PoolAlloc(8));
    EXPECT_EQ(firmware_.LivePoolAllocations(), live + 1);
    // The argument is allocated before reset runs, so two blocks exist for a moment. The count is
    // back to one more than at the start once the old block is freed.
    owner.reset(PoolAlloc(16));
    EXPECT_EQ(firmware_.LivePoolAllocations(), live + 1);
  }
  EXPECT_EQ(firmware_.LivePoolAllocations(), live);
}

// A buffer a service allocates into its out parameter is owned from the call on; what the
// owner held before is given back first.
TEST_F(PoolTest, PoolPtrOutFreesWhatItHeldAndOwnsWhatTheServiceWrites) {
  size_t live = firmware_.LivePoolAllocations();
  {
    PoolPtr<EFI_HANDLE> handles(static_cast<EFI_HANDLE*>(PoolAlloc(8)));
    UINTN count = 0;
    ASSERT_STATUS(EFI_SUCCESS,
                  firmware_.BootServices()->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, handles.Out()));
    // One block and not two: the 8-byte block was freed, and the handle buffer took its place.
    EXPECT_EQ(firmware_.LivePoolAllocations(), live + 1);
    // An ASSERT, because the loop below would index past the handles if the counts differed.
    ASSERT_EQ(count, firmware_.Handles().size());
    for (UINTN i = 0; i < count; ++i) EXPECT_EQ(handles[i], firmware_.Handles()[i]);
  }
  EXPECT_EQ(firmware_.LivePoolAllocations(), live);
}

TEST_F(PoolTest, PoolPtrKeepsWhatItReleasedAndFreesNothingWhenEmpty) {
  void* kept = nullptr;
  {
    PoolPtr<void> owner(PoolAlloc(8));
    kept = owner.release();
    EXPECT_FALSE(owner);
    PoolPtr<void> empty;
  }
  // The free succeeds only if the block is still allocated, so this shows that the owner left it
  // alone after release.
  EXPECT_STATUS(EFI_SUCCESS, PoolFree(kept));
}

}  // namespace
