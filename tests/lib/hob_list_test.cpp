// Configuration table lookups and the walk over the HOB list, well-formed and not.
#include "lib/hob_list.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib/config_table.h"
#include "lib/firmware_tables.h"
#include "sim/pi/hob_list_builder.h"
#include "tests/lib/driver_fixture.h"

namespace {

// The two GUIDs share their last eight bytes, so a comparison that looked at that half alone would
// take one for the other.
constexpr EFI_GUID kWanted = {0x1111AAAA, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kOther = {0x4444BBBB, 0x5555, 0x6666, {1, 2, 3, 4, 5, 6, 7, 8}};

// Gives the GUID as it lies in memory, the form in which a GUID HOB carries its Name.
std::vector<uint8_t> NameBytes(const EFI_GUID& guid) {
  std::vector<uint8_t> bytes(sizeof guid);
  std::memcpy(bytes.data(), &guid, sizeof guid);
  return bytes;
}

class HobListTest : public DriverTest {
 protected:
  // Publishes the list and makes it the driver's.
  const EFI_HOB_GENERIC_HEADER* Use(const sim::HobList& list) {
    // HobListGet keeps the first list it finds. Without this reset a second call in the same test
    // would go on walking the earlier list. The driver's pointer leads into the list's own
    // storage, so the list must outlive its use.
    pcm::HobList = nullptr;
    EXPECT_STATUS(EFI_SUCCESS, list.Publish(firmware_));
    return pcm::HobListGet();
  }
  static const uint8_t* At(const sim::HobList& list, size_t offset) {
    return reinterpret_cast<const uint8_t*>(list.Start()) + offset;
  }
};

TEST_F(HobListTest, ConfigTableFindTakesTheFirstEntryOfAGuid) {
  int first = 1, second = 2;
  void* table = &first;
  // The pointer starts out non-null, so the next check shows that a failed lookup clears it.
  EXPECT_STATUS(EFI_NOT_FOUND, pcm::ConfigTableFind(kWanted, &table));
  EXPECT_EQ(table, nullptr);
  ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->InstallConfigurationTable(&kOther, &second));
  ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->InstallConfigurationTable(&kWanted, &first));
  // The firmware keeps one entry per GUID; a table with two is a broken one the driver may meet.
  std::vector<EFI_CONFIGURATION_TABLE> doubled = {{kWanted, &first}, {kWanted, &second}};
  // Only the entry count and the table pointer differ from the real system table, so the driver's
  // other uses of it go on working.
  EFI_SYSTEM_TABLE copy = *firmware_.SystemTable();
  copy.NumberOfTableEntries = doubled.size();
  copy.ConfigurationTable = doubled.data();
  EFI_SYSTEM_TABLE* real = pcm::SystemTable;
  pcm::SystemTable = &copy;
  EXPECT_STATUS(EFI_SUCCESS, pcm::ConfigTableFind(kWanted, &table));
  EXPECT_EQ(table, &first);
  // The copy and its entries die with this test, so the driver must get the real table back. The
  // checks before this line are EXPECT and not ASSERT, so it is reached even if they fail.
  pcm::SystemTable = real;
}

TEST_F(HobListTest, TheListIsLookedUpUntilFoundThenKept) {
  // A failed lookup must not be remembered, or the list published below would never be seen.
  EXPECT_EQ(pcm::HobListGet(), nullptr);
  EXPECT_EQ(pcm::GuidHobFindFirst(kWanted), nullptr);
  sim::HobList list = sim::HobListBuilder().AddGuid(kWanted, {7}).Build();
  ASSERT_STATUS(EFI_SUCCESS, list.Publish(firmware_));
  EXPECT_EQ(pcm::HobListGet(), list.Start());
  // Installing a null table removes the entry from the configuration table, so the same answer
  // afterwards can only come from the kept pointer.
  ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->InstallConfigurationTable(&EFI_HOB_LIST_GUID, nullptr));
  EXPECT_EQ(pcm::HobListGet(), list.Start());
}

TEST_F(HobListTest, GuidHobsAreFoundInOrderPastOtherTypesAndNames) {
  sim::HobList list = sim::HobListBuilder()
                          .AddResourceDescriptor(EFI_RESOURCE_SYSTEM_MEMORY, 0, 0x100000, 0x1000000)
                          .AddGuid(kOther, {1})
                          .AddGuid(kWanted, {2})
                          .AddCpu(39, 16)
                          .AddGuid(kWanted, {3, 4})
                          .Build();
  Use(list);
  const EFI_HOB_GUID_TYPE* first = pcm::GuidHobFindFirst(kWanted);
  ASSERT_NE(first, nullptr);
  // The data starts right behind the GUID HOB's header, so first + 1 points at its first byte.
  EXPECT_EQ(*reinterpret_cast<const uint8_t*>(first + 1), 2);
  // A search includes the HOB it starts at. To get past a match the caller has to step over it by
  // its HobLength first.
  const auto* after_first = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(reinterpret_cast<const uint8_t*>(first) +
                                                                            first->Header.HobLength);
  EXPECT_EQ(pcm::GuidHobFindNext(kWanted, &first->Header), first);  // the start is a candidate
  const EFI_HOB_GUID_TYPE* second = pcm::GuidHobFindNext(kWanted, after_first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(*reinterpret_cast<const uint8_t*>(second + 1), 3);
  const auto* after_second = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(reinterpret_cast<const uint8_t*>(second) +
                                                                             second->Header.HobLength);
  EXPECT_EQ(pcm::GuidHobFindNext(kWanted, after_second), nullptr);
}

TEST_F(HobListTest, AListThatIsOnlyItsEndHobHoldsNothing) {
  // Without the hand-off HOB the end HOB is the very first one, so the walk has to check the type
  // before it takes any step.
  sim::HobList list = sim::HobListBuilder().WithoutHandoff().Build();
  Use(list);
  EXPECT_EQ(pcm::GuidHobFindFirst(kWanted), nullptr);
}

// Each list holds a broken HOB and, after it, bytes that would match if the walk went on.
TEST_F(HobListTest, MalformedHobsEndTheWalk) {
  struct Case {
    const char* what;
    UINT16 type;
    UINT16 length;
  };
  // A length of 0 would keep the walk on the same HOB for ever. The generic header takes 8 bytes,
  // so 7 cuts it short, and a GUID HOB needs 24 before its data, so 16 ends in the middle of the
  // Name.
  const Case kCases[] = {
      {"a HOB of length 0", EFI_HOB_TYPE_CPU, 0},
      {"a HOB shorter than its header", EFI_HOB_TYPE_CPU, 7},
      {"a GUID HOB shorter than its header", EFI_HOB_TYPE_GUID_EXTENSION, 16},
      {"a HOB running past the end of the list", EFI_HOB_TYPE_CPU, 0xFFF8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (bool handoff : {true, false}) {
      sim::HobListBuilder builder;
      if (!handoff) builder.WithoutHandoff();
      // The broken HOB's body: the wanted GUID as a Name would lie, then a whole HOB of it.
      std::vector<uint8_t> body = NameBytes(kWanted);
      sim::HobList list = builder.AddRaw(c.type, c.length, body).AddGuid(kWanted, {9}).Build();
      Use(list);
      if (!handoff && c.length == 0xFFF8) continue;  // without the hand-off HOB no end is known
      EXPECT_EQ(pcm::GuidHobFindFirst(kWanted), nullptr) << (handoff ? "with" : "without") << " the hand-off HOB";
    }
  }
}

// A hand-off HOB too short to hold its end-of-list address gives no end: what lies where the
// address would be (the next HOB's header here) is not taken for one, and the walk goes on to
// the end HOB.
TEST_F(HobListTest, AHandOffHobTooShortForItsEndOfListGivesNoEnd) {
  const UINT16 short_handoff = offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList);
  sim::HobList list = sim::HobListBuilder()
                          .WithoutHandoff()
                          .AddRaw(EFI_HOB_TYPE_HANDOFF, short_handoff,
                                  std::vector<uint8_t>(short_handoff - sizeof(EFI_HOB_GENERIC_HEADER)))
                          .AddGuid(kWanted, {5})
                          .Build();
  Use(list);
  const EFI_HOB_GUID_TYPE* found = pcm::GuidHobFindFirst(kWanted);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(found), At(list, short_handoff));
}

TEST_F(HobListTest, TheWalkStaysBelowTheHandOffHobsEndOfList) {
  sim::HobList list = sim::HobListBuilder().AddGuid(kOther, {}).AddGuid(kWanted, {}).Build();
  Use(list);
  // The hand-off HOB is changed in place. The driver already holds this list, so the next search
  // sees the new end without another Use.
  auto* handoff =
      const_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(list.Start()));
  // The HOB of kOther has no data and takes just its header: 56 bytes of hand-off HOB and 24 of
  // kOther put the wanted HOB at 80. The ends tried below are therefore 80 and 88.
  const size_t wanted_at = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + sizeof(EFI_HOB_GUID_TYPE);
  // Shows that the HOB can be found under the original end, so the nulls below come from the moved
  // end alone.
  ASSERT_NE(pcm::GuidHobFindFirst(kWanted), nullptr);
  // An end at the wanted HOB, and one inside it: neither lets it be read.
  for (size_t end : {wanted_at, wanted_at + 8}) {
    handoff->EfiEndOfHobList = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(At(list, end));
    EXPECT_EQ(pcm::GuidHobFindFirst(kWanted), nullptr) << end;
  }
  // The end still stands inside the wanted HOB, but kOther lies wholly below it and must stay
  // reachable.
  EXPECT_NE(pcm::GuidHobFindFirst(kOther), nullptr);
}

}  // namespace
