/*
 * Feeds device paths, built byte by byte or parsed from text, to the validity, node, size, copy,
 * append and instance-walking functions and compares results down to the byte. One list of
 * malformed paths is shared by the tests, so each function is held to the same idea of a broken
 * path. Where reading too far or altering the input matters, the path sits in a buffer of exactly
 * its size. Functions that allocate run on a fixture whose pool can be made to fail, and the
 * copies they return are owned by the caller and freed through PoolPtr.
 */
#include "lib/device_path.h"

#include <string>

#include "lib/pool.h"
#include "sim/text/device_path_text.h"
#include "tests/lib/driver_fixture.h"
#include "tests/lib/path_bytes.h"

namespace {

using namespace pcm;
using namespace test_paths;
using sim::DevicePathToText;
using sim::ParseDevicePath;

constexpr const char* kSerial = "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)";
constexpr const char* kDisplay = "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)";

// Only reinterprets the bytes, so they must outlive the pointer. A temporary passed straight into
// a call is fine, as it lives until the full expression ends.
const EFI_DEVICE_PATH_PROTOCOL* AsPath(const Bytes& bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
}

// Paths that no operation may take for a path: each is malformed wherever it is read.
std::vector<std::pair<std::string, Bytes>> MalformedPaths() {
  std::vector<std::pair<std::string, Bytes>> paths = {
      {"end node of length 5", Node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 5)},
      {"end node of length 8 in a path",
       Join({Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 6), Node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 8)})},
  };
  // The buffer really holds four bytes for the node while its header declares 0 to 3. A node
  // cannot be shorter than its own four-byte header, and a declared length of 0 would keep a walk
  // on the same node for ever.
  for (uint16_t length = 0; length < 4; ++length) {
    paths.push_back({"node of length " + std::to_string(length),
                     Join({Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 4, length), EndEntire()})});
  }
  return paths;
}

struct ValidityCase {
  const char* what;
  Bytes path;
  // Number of bytes the check may look at, end node included; 0 means no limit.
  UINT64 max_size;
  bool valid;
};

TEST(DpIsValid, AcceptsWholeNodesEndingInAFourByteEndNodeWithinTheLimit) {
  // With the four-byte end node these paths take 24 and 25 bytes, so limits of 23, 24 and 25 test
  // both sides of the boundary.
  const Bytes node20 = Join({Node(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20), EndEntire()});
  const Bytes node21 = Join({Node(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 21), EndEntire()});
  const ValidityCase cases[] = {
      {"lone end node", EndEntire(), 0, true},
      {"lone end node, limit 4", EndEntire(), 4, true},
      {"lone end node, limit 3", EndEntire(), 3, false},
      {"lone end node, limit 2", EndEntire(), 2, false},
      {"lone end node, limit 1", EndEntire(), 1, false},
      {"20-byte node, limit 24", node20, 24, true},
      {"20-byte node, limit 23", node20, 23, false},
      {"21-byte node, limit 24", node21, 24, false},
      {"21-byte node, limit 25", node21, 25, true},
      {"two instances", ParseDevicePath(std::string(kSerial) + "," + kDisplay), 0, true},
      {"end-of-instance node of length 6 walked over",
       Join({Node(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 6), EndEntire()}), 0, true},
      {"end node of another subtype walked over", Join({Node(END_DEVICE_PATH_TYPE, 0x02, 4), EndEntire()}), 0, true},
  };
  for (const ValidityCase& c : cases) EXPECT_EQ(DpIsValid(AsPath(c.path), c.max_size), c.valid) << c.what;
  for (const auto& [what, path] : MalformedPaths()) EXPECT_FALSE(DpIsValid(AsPath(path), 0)) << what;
}

// Each buffer is exactly as long as the limit, so a read past it trips the address sanitizer.
TEST(DpIsValid, ReadsNothingPastTheLimit) {
  const Bytes path = ParseDevicePath(kDisplay);
  // Starts at 1 because a limit of 0 would turn the limit off and let the walk run past the cut.
  // Every shorter prefix lacks a complete end node and must fail.
  for (size_t cut = 1; cut < path.size(); ++cut) {
    ExactBuffer buffer(Prefix(path, cut));
    EXPECT_FALSE(DpIsValid(buffer.path(), cut)) << "cut after " << cut << " bytes";
  }
  ExactBuffer whole(path);
  EXPECT_TRUE(DpIsValid(whole.path(), path.size()));

  // The first node declares 0x40 bytes in a buffer of 10, so its successor would lie outside. In
  // the next path the end node starts inside the limit but declares 8 bytes where 4 are left.
  ExactBuffer overlong(Join({Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0x40), EndEntire()}));
  EXPECT_FALSE(DpIsValid(overlong.path(), overlong.size()));
  ExactBuffer end_past_limit(Join({Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 6), Node(END_DEVICE_PATH_TYPE, 0xFF, 4, 8)}));
  EXPECT_FALSE(DpIsValid(end_past_limit.path(), end_past_limit.size()));
}

// The limit is an upper bound, not an exact size: the walk stops at the end node and the three
// bytes behind it do not count.
TEST(DpIsValid, AllowsTrailingBytesBehindTheEndNode) {
  ExactBuffer buffer(Join({ParseDevicePath(kDisplay), Bytes{1, 2, 3}}));
  EXPECT_TRUE(DpIsValid(buffer.path(), buffer.size()));
}

TEST(DpNodes, ReadTypeSubtypeAndAnUnalignedLength) {
  // The leading byte puts the node on an odd address, where its 16-bit length must be put together
  // bytewise. 0x0108 has both length bytes non-zero, so dropping or swapping one would show.
  const Bytes bytes = Join({Bytes{0}, Node(ACPI_DEVICE_PATH, ACPI_ADR_DP, 0x0108)});
  const EFI_DEVICE_PATH_PROTOCOL* odd = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data() + 1);
  EXPECT_EQ(DpNodeType(odd), ACPI_DEVICE_PATH);
  EXPECT_EQ(DpNodeSubType(odd), ACPI_ADR_DP);
  EXPECT_EQ(DpNodeLength(odd), 0x0108);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(DpNextNode(odd)), bytes.data() + 1 + 0x0108);
  EXPECT_FALSE(DpIsEndAny(odd));
}

TEST(DpNodes, TellEndOfInstanceFromEndOfEntirePath) {
  const Bytes entire = EndEntire();
  const Bytes instance = EndInstance();
  EXPECT_TRUE(DpIsEndEntire(AsPath(entire)));
  EXPECT_TRUE(DpIsEndAny(AsPath(entire)));
  EXPECT_FALSE(DpIsEndEntire(AsPath(instance)));
  EXPECT_TRUE(DpIsEndAny(AsPath(instance)));
}

// For the functions that allocate; the fixture supplies the firmware whose pool they draw from.
class DevicePathTest : public DriverTest {};

TEST_F(DevicePathTest, SizeAndDuplicateCoverTheWholePathWithItsEndNode) {
  // The last text holds two instances, so a size that stopped at the end-of-instance node would
  // come out too short.
  for (const std::string text : {"", kDisplay, "PciRoot(0x0)/Pci(0x1F,0x0),PciRoot(0x0)/Pci(0x2,0x0)"}) {
    const Bytes path = ParseDevicePath(text);
    EXPECT_EQ(DpSize(AsPath(path)), path.size()) << text;
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> copy(DpDuplicate(AsPath(path)));
    ASSERT_TRUE(copy) << text;
    EXPECT_NE(static_cast<const void*>(copy.get()), path.data());
    EXPECT_EQ(BytesOf(copy.get(), path.size()), path) << text;
  }
}

TEST_F(DevicePathTest, NullAndMalformedPathsMeasureZeroAndAreNotCopied) {
  EXPECT_EQ(DpSize(nullptr), 0u);
  EXPECT_EQ(DpDuplicate(nullptr), nullptr);
  for (const auto& [what, path] : MalformedPaths()) {
    EXPECT_EQ(DpSize(AsPath(path)), 0u) << what;
    EXPECT_EQ(DpDuplicate(AsPath(path)), nullptr) << what;
  }
}

TEST_F(DevicePathTest, DuplicateGivesNullWithoutPool) {
  const Bytes path = ParseDevicePath(kDisplay);
  // From here on the very next allocation fails.
  firmware_.FailAllocationsAfter(0);
  EXPECT_EQ(DpDuplicate(AsPath(path)), nullptr);
}

struct AppendCase {
  const char* path;
  const char* instance;
  const char* joined;
};

TEST_F(DevicePathTest, AppendInstanceKeepsEveryInstanceOfBothInOrder) {
  // The second and third cases give the same result from different splits: a list may stand on
  // either side, and the new instances go behind all existing ones.
  const AppendCase cases[] = {
      {kSerial, kDisplay,
       "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1),"
       "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)"},
      {"PciRoot(0x0)/Pci(0x1,0x0)", "PciRoot(0x0)/Pci(0x2,0x0),PciRoot(0x0)/Pci(0x3,0x0)",
       "PciRoot(0x0)/Pci(0x1,0x0),PciRoot(0x0)/Pci(0x2,0x0),PciRoot(0x0)/Pci(0x3,0x0)"},
      {"PciRoot(0x0)/Pci(0x1,0x0),PciRoot(0x0)/Pci(0x2,0x0)", "PciRoot(0x0)/Pci(0x3,0x0)",
       "PciRoot(0x0)/Pci(0x1,0x0),PciRoot(0x0)/Pci(0x2,0x0),PciRoot(0x0)/Pci(0x3,0x0)"},
  };
  for (const AppendCase& c : cases) {
    const Bytes path = ParseDevicePath(c.path);
    const Bytes instance = ParseDevicePath(c.instance);
    const Bytes expected = ParseDevicePath(c.joined);
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> joined(DpAppendInstance(AsPath(path), AsPath(instance)));
    ASSERT_TRUE(joined) << c.path << " + " << c.instance;
    EXPECT_EQ(DevicePathToText(BytesOf(joined.get(), expected.size())), c.joined);
    // The text above was made from just the expected number of bytes, so a joined path that ran on
    // too long would only show here.
    EXPECT_EQ(DpSize(joined.get()), expected.size());
  }
}

TEST_F(DevicePathTest, AppendInstanceToTheLoneEndNodeLeavesAnEmptyFirstInstance) {
  const Bytes instance = ParseDevicePath(kDisplay);
  // The lone end node becomes a separator with nothing in front of it, giving 4 bytes plus the
  // instance, rather than being dropped.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> joined(DpAppendInstance(AsPath(EndEntire()), AsPath(instance)));
  ASSERT_TRUE(joined);
  EXPECT_EQ(BytesOf(joined.get(), 4 + instance.size()), Join({EndInstance(), instance}));
}

TEST_F(DevicePathTest, AppendInstanceOfNoPathCopiesTheInstanceAndOfNoInstanceGivesNull) {
  const Bytes instance = ParseDevicePath(kDisplay);
  // A null path counts as an empty list, so the result is a fresh copy of the instance. A null
  // instance gives null even when the path is valid.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> copy(DpAppendInstance(nullptr, AsPath(instance)));
  ASSERT_TRUE(copy);
  EXPECT_EQ(BytesOf(copy.get(), instance.size()), instance);
  EXPECT_EQ(DpAppendInstance(nullptr, nullptr), nullptr);
  EXPECT_EQ(DpAppendInstance(AsPath(instance), nullptr), nullptr);
}

TEST_F(DevicePathTest, AppendInstanceRefusesMalformedPathsAndGivesNullWithoutPool) {
  const Bytes valid = ParseDevicePath(kDisplay);
  for (const auto& [what, malformed] : MalformedPaths()) {
    EXPECT_EQ(DpAppendInstance(AsPath(malformed), AsPath(valid)), nullptr) << what;
    EXPECT_EQ(DpAppendInstance(AsPath(valid), AsPath(malformed)), nullptr) << what;
    // The null-path shortcut must validate the instance too, not just copy it.
    EXPECT_EQ(DpAppendInstance(nullptr, AsPath(malformed)), nullptr) << what;
  }
  firmware_.FailAllocationsAfter(0);
  EXPECT_EQ(DpAppendInstance(AsPath(valid), AsPath(valid)), nullptr);
}

TEST_F(DevicePathTest, NextInstanceTakesOutEachInstanceAndRestoresThePath) {
  const Bytes first = ParseDevicePath(kSerial);
  const Bytes second = ParseDevicePath(kDisplay);
  const Bytes list = ParseDevicePath(std::string(kSerial) + "," + kDisplay);
  ExactBuffer buffer(list);
  EFI_DEVICE_PATH_PROTOCOL* cursor = buffer.path();
  UINT64 size = 0;

  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> instance(DpNextInstance(&cursor, &size));
  ASSERT_TRUE(instance);
  // In the list this instance ends in an end-of-instance node, but the copy must end in an
  // end-of-entire-path node so that it is a path of its own. Both are four bytes, so the size
  // equals that of the separately parsed path and the cursor lands right behind the separator.
  EXPECT_EQ(BytesOf(instance.get(), first.size()), first);
  EXPECT_EQ(size, first.size());
  EXPECT_EQ(reinterpret_cast<uint8_t*>(cursor), reinterpret_cast<uint8_t*>(buffer.path()) + first.size());

  instance.reset(DpNextInstance(&cursor, &size));
  ASSERT_TRUE(instance);
  EXPECT_EQ(BytesOf(instance.get(), second.size()), second);
  EXPECT_EQ(size, second.size());
  // A null cursor marks the last instance as taken; calling once more gives null and size 0, which
  // ends a loop.
  EXPECT_EQ(cursor, nullptr);

  instance.reset(DpNextInstance(&cursor, &size));
  EXPECT_FALSE(instance);
  EXPECT_EQ(size, 0u);
  // The walk may leave no trace in the list it was given.
  EXPECT_EQ(buffer.bytes(), list);
}

TEST_F(DevicePathTest, NextInstanceWithoutAPathGivesNullAndSizeZero) {
  // A non-zero start shows that the size is written. Here the cursor's own address is null, unlike
  // the exhausted cursor in the test above.
  UINT64 size = 99;
  EXPECT_EQ(DpNextInstance(nullptr, &size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(DevicePathTest, NextInstanceOnAMalformedPathLeavesCursorAndSizeAlone) {
  for (const auto& [what, path] : MalformedPaths()) {
    ExactBuffer buffer(path);
    EFI_DEVICE_PATH_PROTOCOL* cursor = buffer.path();
    // 99 must survive: a malformed path, unlike a missing one, leaves the size unwritten.
    UINT64 size = 99;
    EXPECT_EQ(DpNextInstance(&cursor, &size), nullptr) << what;
    EXPECT_EQ(cursor, buffer.path()) << what;
    EXPECT_EQ(size, 99u) << what;
  }
}

// An instance that cannot be copied still moves the cursor on: the walk goes past it.
TEST_F(DevicePathTest, NextInstanceMovesPastAnInstanceItCannotCopy) {
  const Bytes first = ParseDevicePath(kSerial);
  const Bytes second = ParseDevicePath(kDisplay);
  // Cuts off the four-byte end node so that each case can put its own separator there.
  const Bytes nodes = Prefix(first, first.size() - 4);
  struct {
    const char* what;
    Bytes list;
    size_t separator_length;
    bool exhaust_pool;
  } cases[] = {
      {"separator of length 6", Join({nodes, Node(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 6), second}),
       6, false},
      {"no pool", Join({nodes, EndInstance(), second}), 4, true},
  };
  for (auto& c : cases) {
    ExactBuffer buffer(c.list);
    EFI_DEVICE_PATH_PROTOCOL* cursor = buffer.path();
    UINT64 size = 0;
    if (c.exhaust_pool) firmware_.FailAllocationsAfter(0);
    EXPECT_EQ(DpNextInstance(&cursor, &size), nullptr) << c.what;
    firmware_.StopFailingAllocations();
    // The size counts the nodes plus an ordinary four-byte end node, even where the separator is 6
    // bytes long; the cursor, by contrast, moves by the separator's real length.
    EXPECT_EQ(size, first.size()) << c.what;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(cursor),
              reinterpret_cast<uint8_t*>(buffer.path()) + nodes.size() + c.separator_length)
        << c.what;
    // The pool works again by now, so this call shows that the walk can carry on with the second
    // instance after the failure.
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> next(DpNextInstance(&cursor, &size));
    ASSERT_TRUE(next) << c.what;
    EXPECT_EQ(BytesOf(next.get(), second.size()), second) << c.what;
    EXPECT_EQ(buffer.bytes(), c.list) << c.what;
  }
}

}  // namespace
