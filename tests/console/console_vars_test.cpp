#include "console/console_vars.h"

#include <optional>
#include <string>

#include "lib/device_path.h"
#include "lib/pool.h"
#include "platform/guid.h"
#include "sim/text/device_path_text.h"
#include "tests/console/variable_attributes.h"
#include "tests/lib/driver_fixture.h"
#include "tests/lib/path_bytes.h"
#include "tests/support/service_override.h"

namespace {

using namespace pcm;
using console_test::kDeviceListAttributes;
using console_test::kPlatformVariableAttributes;
using namespace test_paths;
using sim::DevicePathToText;
using sim::ParseDevicePath;

constexpr const char* kSerial = "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)";
constexpr const char* kKeyboard = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)";
// The two outputs share the controller at Pci(0x2,0x0) and differ only in their last node, so
// either stands for the other in a list.
constexpr const char* kOutput1 = "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)";
constexpr const char* kOutput2 = "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010200)";
// Ends in the same node as kOutput2 but sits below PCI function 1, which makes it the output of
// another controller.
constexpr const char* kOtherFunctionOutput = "PciRoot(0x0)/Pci(0x2,0x1)/AcpiAdr(0x80010200)";

const EFI_DEVICE_PATH_PROTOCOL* AsPath(const Bytes& bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
}

// A comma separates instances in device path text, so the joined string parses into one path of
// several instances.
std::string Instances(std::initializer_list<const char*> texts) {
  std::string joined;
  for (const char* text : texts) joined += (joined.empty() ? "" : ",") + std::string(text);
  return joined;
}

struct MatchCase {
  std::string a;
  std::string b;
  bool match;
};

TEST(MatchByDisplayController, MatchesOutputsOfOneControllerWhateverOutputTheyName) {
  // What stands before the first Ctrl or AcpiAdr node is compared. For kOutput1 that is a 12-byte
  // PciRoot node and a 6-byte Pci node, 18 bytes in all; with a second Pci node the cut falls at
  // 24, so the paths differ. A path that begins with AcpiAdr has nothing before the cut and
  // matches another such path. Without an AcpiAdr node there is no match, even between equal
  // paths.
  const MatchCase cases[] = {
      {kOutput1, kOutput2, true},
      {kOutput1, kOtherFunctionOutput, false},
      {"PciRoot(0x0)/Pci(0x2,0x0)/Ctrl(0x0)/AcpiAdr(0x80010100)", kOutput2, true},
      {"PciRoot(0x0)/Pci(0x2,0x0)/Ctrl(0x1)/AcpiAdr(0x1)", "PciRoot(0x0)/Pci(0x2,0x0)/Ctrl(0x7)/AcpiAdr(0x2)", true},
      {"AcpiAdr(0x1)", "AcpiAdr(0x2)/Pci(0x1,0x0)", true},
      {"PciRoot(0x1)/Pci(0x2,0x0)/AcpiAdr(0x80010100)", kOutput1, false},
      {"PciRoot(0x0)/Pci(0x2,0x0)/Pci(0x0,0x0)/AcpiAdr(0x1)", kOutput1, false},  // cut at another offset
      {kSerial, kSerial, false},  // no display output: identity is not this test's business
      {"PciRoot(0x0)/Pci(0x2,0x0)/Ctrl(0x0)", "PciRoot(0x0)/Pci(0x2,0x0)/Ctrl(0x0)", false},
      {Instances({kSerial, kOutput1}), Instances({kSerial, kOutput2}), false},  // judged by the first instance
      {Instances({kOutput1, kSerial}), kOutput2, true},
  };
  for (const MatchCase& c : cases) {
    const Bytes a = ParseDevicePath(c.a);
    const Bytes b = ParseDevicePath(c.b);
    EXPECT_EQ(MatchByDisplayController(AsPath(a), AsPath(b)), c.match) << c.a << "  vs  " << c.b;
    EXPECT_EQ(MatchByDisplayController(AsPath(b), AsPath(a)), c.match) << c.b << "  vs  " << c.a;
  }
}

TEST(MatchByDisplayController, StopsAtANodeShorterThanItsHeader) {
  const Bytes output = ParseDevicePath(kOutput1);
  // The first node takes up four bytes but states a length of 2, less than its own header.
  // Stepping on by that length would read the wrong bytes as a node, so the output behind it must
  // not count.
  const Bytes broken = Join({Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 4, 2), Node(ACPI_DEVICE_PATH, ACPI_ADR_DP, 8)});
  EXPECT_FALSE(MatchByDisplayController(AsPath(broken), AsPath(output)));
  EXPECT_FALSE(MatchByDisplayController(AsPath(output), AsPath(broken)));
}

// Seeds and reads the global variables directly in the simulated firmware, while the edits under
// test go through the driver's code. Seeding leaves the effect counts alone, so a test may set a
// list and still expect no changes.
class ConsoleVarsTest : public DriverTest {
 protected:
  void Set(const std::u16string& name, const std::string& text, UINT32 attributes = kDeviceListAttributes) {
    SetBytes(name, ParseDevicePath(text), attributes);
  }
  void SetBytes(const std::u16string& name, const Bytes& bytes, UINT32 attributes = kDeviceListAttributes) {
    firmware_.SetVariable(name, EFI_GLOBAL_VARIABLE, attributes, bytes);
  }
  std::optional<sim::Variable> Get(const std::u16string& name) {
    return firmware_.GetVariable(name, EFI_GLOBAL_VARIABLE);
  }
  // The variable's device path in text form; "(absent)" when there is no variable.
  std::string Text(const std::u16string& name) {
    std::optional<sim::Variable> variable = Get(name);
    return variable ? DevicePathToText(variable->data) : "(absent)";
  }

  // The path lives in a buffer that is gone when this returns, so ConsoleVarEdit has to be done
  // with it by then. A null path cannot be given here; those tests call ConsoleVarEdit themselves.
  EFI_STATUS Edit(const CHAR16* name, const std::string& text, ConsoleVarOp op) {
    ExactBuffer path(ParseDevicePath(text));
    return ConsoleVarEdit(name, path.path(), op);
  }

  size_t VariableChanges() {
    return firmware_.Effects().Count(sim::EffectKind::VariableWritten) +
           firmware_.Effects().Count(sim::EffectKind::VariableDeleted);
  }
};

TEST_F(ConsoleVarsTest, CheckFindsAPathListedItselfOrByItsDisplayController) {
  Set(kConOutVariable, Instances({kSerial, kOutput2}), kPlatformVariableAttributes);
  EXPECT_STATUS(EFI_SUCCESS, Edit(kConOutVariable, kSerial, ConsoleVarOp::Check));
  EXPECT_STATUS(EFI_SUCCESS, Edit(kConOutVariable, kOutput1, ConsoleVarOp::Check));
  EXPECT_STATUS(EFI_NOT_FOUND, Edit(kConOutVariable, kOtherFunctionOutput, ConsoleVarOp::Check));
  EXPECT_STATUS(EFI_NOT_FOUND, Edit(kConOutVariable, kKeyboard, ConsoleVarOp::Check));
  // This is the listed serial path without its Uart node. Being the beginning of an instance is
  // not enough; the whole instance has to be equal.
  EXPECT_STATUS(EFI_NOT_FOUND, Edit(kConOutVariable, "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)", ConsoleVarOp::Check));
  EXPECT_EQ(VariableChanges(), 0u);
}

TEST_F(ConsoleVarsTest, CheckRefusesAnAbsentVariableOrANullPath) {
  // An absent list gives EFI_INVALID_PARAMETER, whereas EFI_NOT_FOUND means that there is a list
  // and the device is not in it.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, Edit(kErrOutVariable, kSerial, ConsoleVarOp::Check));
  Set(kErrOutVariable, kSerial, kPlatformVariableAttributes);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, ConsoleVarEdit(kErrOutVariable, nullptr, ConsoleVarOp::Check));
}

// A device whose own path is malformed counts as no listed instance, not even one that begins
// with the display output node the malformed path starts with.
TEST_F(ConsoleVarsTest, ADevicePathWithANodeShorterThanItsHeaderIsNeverListed) {
  const std::string list = Instances({kSerial, "AcpiAdr(0x80010100)"});
  Set(kConOutDevVariable, list);
  ExactBuffer broken(Join({Node(ACPI_DEVICE_PATH, ACPI_ADR_DP, 8, 3), EndEntire()}));
  EXPECT_STATUS(EFI_NOT_FOUND, ConsoleVarEdit(kConOutDevVariable, broken.path(), ConsoleVarOp::Check));
  EXPECT_STATUS(EFI_SUCCESS, ConsoleVarEdit(kConOutDevVariable, broken.path(), ConsoleVarOp::Remove));
  EXPECT_EQ(Text(kConOutDevVariable), list);
}

// A null path is refused before the contents are looked at, malformed or not.
TEST_F(ConsoleVarsTest, ANullPathIsRefusedWhateverTheContents) {
  const Bytes malformed = Join({Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 4, 3), EndEntire()});
  SetBytes(kConOutVariable, malformed, kPlatformVariableAttributes);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, ConsoleVarEdit(kConOutVariable, nullptr, ConsoleVarOp::Check));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, ConsoleVarEdit(kConOutVariable, nullptr, ConsoleVarOp::Remove));
  // Append answers a null path with EFI_OUT_OF_RESOURCES, unlike Check and Remove, so a caller
  // cannot look for one status across the operations.
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, ConsoleVarEdit(kConOutVariable, nullptr, ConsoleVarOp::Append));
  EXPECT_EQ(Get(kConOutVariable)->data, malformed);
  EXPECT_EQ(VariableChanges(), 0u);
}

TEST_F(ConsoleVarsTest, AppendCreatesAnAbsentListHoldingExactlyThePath) {
  EXPECT_STATUS(EFI_SUCCESS, Edit(kConInDevVariable, kKeyboard, ConsoleVarOp::Append));
  std::optional<sim::Variable> variable = Get(kConInDevVariable);
  ASSERT_TRUE(variable);
  // The first entry needs no separator: the path's own end node becomes the end of the list.
  EXPECT_EQ(variable->data, ParseDevicePath(kKeyboard));
  EXPECT_EQ(variable->attributes, kDeviceListAttributes);
}

TEST_F(ConsoleVarsTest, AppendAddsAnUnlistedPathAsTheLastInstance) {
  Set(kConOutDevVariable, Instances({kSerial, kOutput1}));
  EXPECT_STATUS(EFI_SUCCESS, Edit(kConOutDevVariable, kOtherFunctionOutput, ConsoleVarOp::Append));
  EXPECT_EQ(Text(kConOutDevVariable), Instances({kSerial, kOutput1, kOtherFunctionOutput}));
  EXPECT_EQ(Get(kConOutDevVariable)->attributes, kDeviceListAttributes);
}

TEST_F(ConsoleVarsTest, AppendWritesNothingForAListedPath) {
  Set(kConOutDevVariable, Instances({kSerial, kOutput1}));
  EXPECT_STATUS(EFI_SUCCESS, Edit(kConOutDevVariable, kSerial, ConsoleVarOp::Append));
  EXPECT_STATUS(EFI_SUCCESS, Edit(kConOutDevVariable, kOutput2, ConsoleVarOp::Append));  // same controller
  EXPECT_EQ(VariableChanges(), 0u);
  EXPECT_EQ(Text(kConOutDevVariable), Instances({kSerial, kOutput1}));
}

TEST_F(ConsoleVarsTest, AppendOfANullPathFailsWithoutWriting) {
  Set(kConOutDevVariable, kSerial);
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, ConsoleVarEdit(kConOutDevVariable, nullptr, ConsoleVarOp::Append));
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, ConsoleVarEdit(kConInDevVariable, nullptr, ConsoleVarOp::Append));
  EXPECT_EQ(VariableChanges(), 0u);
}

TEST_F(ConsoleVarsTest, RemoveDropsEveryInstanceThatCountsAndKeepsTheOrderOfTheRest) {
  // Removing kOutput1 drops entries 1, 3 and 5: itself twice, and kOutput2 as an output of the
  // same controller. The last entry stays because its PCI function differs.
  Set(kConOutDevVariable, Instances({kOutput1, kSerial, kOutput2, kKeyboard, kOutput1, kOtherFunctionOutput}));
  EXPECT_STATUS(EFI_SUCCESS, Edit(kConOutDevVariable, kOutput1, ConsoleVarOp::Remove));
  EXPECT_EQ(Text(kConOutDevVariable), Instances({kSerial, kKeyboard, kOtherFunctionOutput}));
  EXPECT_EQ(Get(kConOutDevVariable)->attributes, kDeviceListAttributes);
}

TEST_F(ConsoleVarsTest, RemoveOfTheLastListedDeviceDeletesTheList) {
  // Both duplicates go, which leaves no instance. The variable is then deleted in one step instead
  // of being written back as a path with nothing but an end node.
  Set(kConInDevVariable, Instances({kKeyboard, kKeyboard}));
  EXPECT_STATUS(EFI_SUCCESS, Edit(kConInDevVariable, kKeyboard, ConsoleVarOp::Remove));
  EXPECT_EQ(Text(kConInDevVariable), "(absent)");
  EXPECT_EQ(firmware_.Effects().Count(sim::EffectKind::VariableDeleted), 1u);
}

TEST_F(ConsoleVarsTest, RemoveRefusesAnAbsentVariableOrANullPathAndCreatesNothing) {
  EXPECT_STATUS(EFI_INVALID_PARAMETER, Edit(kConInDevVariable, kKeyboard, ConsoleVarOp::Remove));
  EXPECT_EQ(Text(kConInDevVariable), "(absent)");
  Set(kConInDevVariable, kKeyboard);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, ConsoleVarEdit(kConInDevVariable, nullptr, ConsoleVarOp::Remove));
  EXPECT_EQ(Text(kConInDevVariable), kKeyboard);
  EXPECT_EQ(VariableChanges(), 0u);
}

TEST_F(ConsoleVarsTest, WritesAndDeletionsReturnTheFirmwaresStatus) {
  Set(kConOutDevVariable, Instances({kSerial, kOutput1}));
  firmware_.FailSetVariable(EFI_DEVICE_ERROR);
  EXPECT_STATUS(EFI_DEVICE_ERROR, Edit(kConOutDevVariable, kKeyboard, ConsoleVarOp::Append));
  EXPECT_STATUS(EFI_DEVICE_ERROR, Edit(kConOutDevVariable, kSerial, ConsoleVarOp::Remove));
  // The injected failure does not reach the fixture's own seeding, so this list is in place for
  // the deletion to fail on.
  Set(kConInDevVariable, kKeyboard);
  EXPECT_STATUS(EFI_DEVICE_ERROR, Edit(kConInDevVariable, kKeyboard, ConsoleVarOp::Remove));
  firmware_.FailSetVariable(EFI_SUCCESS);
  EXPECT_EQ(Text(kConOutDevVariable), Instances({kSerial, kOutput1}));
  EXPECT_EQ(Text(kConInDevVariable), kKeyboard);
}

TEST_F(ConsoleVarsTest, AnUnknownOperationIsRefused) {
  Set(kConOutDevVariable, kSerial);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, Edit(kConOutDevVariable, kSerial, static_cast<ConsoleVarOp>(3)));
  EXPECT_EQ(VariableChanges(), 0u);
}

// ConIn, ConOut and ErrOut are non-volatile and the operating system may write anything into
// them. The variable store hands back buffers of exactly their size, so a walk that reads
// past the contents trips the address sanitizer.
TEST_F(ConsoleVarsTest, ContentsWithoutAWellFormedPathListNothingAndAreNeverRewritten) {
  const Bytes valid = ParseDevicePath(Instances({kSerial, kOutput1}));
  const Bytes serial = ParseDevicePath(kSerial);
  // The cuts follow the node sizes: the leading PciRoot node has 12 bytes, so 10 cuts into it and
  // 4 leaves just its header, while the end node has 4, so taking off 2 halves it and taking off 4
  // removes it. Further rows state lengths that overrun the buffer or do not fit the node.
  const std::pair<const char*, Bytes> contents[] = {
      {"cut inside a node", Prefix(valid, 10)},
      {"cut after a node header", Prefix(valid, 4)},
      {"cut inside the end node", Prefix(valid, valid.size() - 2)},
      {"no end node", Prefix(valid, valid.size() - 4)},
      {"a node running past the end", Join({Node(ACPI_DEVICE_PATH, ACPI_ADR_DP, 8, 0x200), EndEntire()})},
      {"an end node running past the end", Join({Prefix(serial, serial.size() - 4), Node(0x7F, 0xFF, 4, 0x40)})},
      {"a node shorter than its header", Join({Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 4, 3), EndEntire()})},
      {"an end node of length 5", Join({Prefix(serial, serial.size() - 4), Node(0x7F, 0xFF, 5)})},
      {"a single byte", Bytes{0x7F}},
  };
  for (const auto& [what, bytes] : contents) {
    SetBytes(kConOutVariable, bytes);
    EXPECT_STATUS(EFI_NOT_FOUND, Edit(kConOutVariable, kSerial, ConsoleVarOp::Check)) << what;
    EXPECT_STATUS(EFI_SUCCESS, Edit(kConOutVariable, kSerial, ConsoleVarOp::Remove)) << what;
    // Append must not take unreadable contents for an empty list and write the new path over them.
    EXPECT_STATUS(EFI_OUT_OF_RESOURCES, Edit(kConOutVariable, kSerial, ConsoleVarOp::Append)) << what;
    EXPECT_EQ(Get(kConOutVariable)->data, bytes) << what;
  }
  EXPECT_EQ(VariableChanges(), 0u);
}

TEST_F(ConsoleVarsTest, BytesBehindTheEndNodeAreNoInstance) {
  // Two complete paths, each with its own end node. The first end node closes the list, so the
  // keyboard behind it is not found although its bytes are there.
  SetBytes(kConOutVariable, Join({ParseDevicePath(kSerial), ParseDevicePath(kKeyboard)}));
  EXPECT_STATUS(EFI_SUCCESS, Edit(kConOutVariable, kSerial, ConsoleVarOp::Check));
  EXPECT_STATUS(EFI_NOT_FOUND, Edit(kConOutVariable, kKeyboard, ConsoleVarOp::Check));
}

// An instance whose separator is longer than an end node cannot be taken out of the list.
TEST_F(ConsoleVarsTest, AnInstanceThatCannotBeTakenOutHidesNoOtherButBlocksRemoval) {
  const Bytes serial = ParseDevicePath(kSerial);
  // The serial instance loses its four-byte end node and gets a separator of length 6 in its
  // place; the keyboard follows as a normal last instance.
  const Bytes contents =
      Join({Prefix(serial, serial.size() - 4), Node(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 6),
            ParseDevicePath(kKeyboard)});
  SetBytes(kConOutDevVariable, contents);
  EXPECT_STATUS(EFI_SUCCESS, Edit(kConOutDevVariable, kKeyboard, ConsoleVarOp::Check));
  EXPECT_STATUS(EFI_NOT_FOUND, Edit(kConOutDevVariable, kSerial, ConsoleVarOp::Check));
  EXPECT_STATUS(EFI_SUCCESS, Edit(kConOutDevVariable, kKeyboard, ConsoleVarOp::Append));
  // Removal has to carry the serial instance over into a new list. As that cannot be done, it
  // fails instead of losing the instance.
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, Edit(kConOutDevVariable, kKeyboard, ConsoleVarOp::Remove));
  EXPECT_EQ(Get(kConOutDevVariable)->data, contents);
  EXPECT_EQ(VariableChanges(), 0u);
}

// Whenever the pool runs dry the list is either edited completely or left as it was: no
// listed device is ever lost.
TEST_F(ConsoleVarsTest, AnEditThatRunsOutOfPoolLeavesTheListAsItWas) {
  const std::string before = Instances({kSerial, kOutput1, kKeyboard, kOutput2});
  struct {
    ConsoleVarOp op;
    const char* path;
    std::string after;
  } edits[] = {
      {ConsoleVarOp::Remove, kOutput1, Instances({kSerial, kKeyboard})},
      {ConsoleVarOp::Append, kOtherFunctionOutput,
       Instances({kSerial, kOutput1, kKeyboard, kOutput2, kOtherFunctionOutput})},
  };
  for (const auto& edit : edits) {
    ExactBuffer path(ParseDevicePath(edit.path));
    EFI_STATUS status = EFI_OUT_OF_RESOURCES;
    // Allows 0, 1, 2 and more allocations in turn until the edit succeeds, so the shortage begins
    // one request later on each pass. The limit of 100 keeps an edit that never succeeds from
    // looping forever.
    for (size_t allocations = 0; EFI_ERROR(status); ++allocations) {
      ASSERT_LT(allocations, 100u);
      Set(kConOutDevVariable, before);
      firmware_.FailAllocationsAfter(allocations);
      status = ConsoleVarEdit(kConOutDevVariable, path.path(), edit.op);
      firmware_.StopFailingAllocations();
      EXPECT_EQ(Text(kConOutDevVariable), EFI_ERROR(status) ? before : edit.after)
          << sim::StatusName(status) << " after " << allocations << " allocations";
    }
  }
}

// Stands in for the firmware's GetVariable and fails every read.
EFI_STATUS EFIAPI UnreadableVariable(const CHAR16*, const EFI_GUID*, UINT32*, UINTN*, VOID*) {
  return EFI_DEVICE_ERROR;
}

TEST_F(ConsoleVarsTest, AListThatCannotBeReadIsNeverReplaced) {
  Set(kConOutDevVariable, Instances({kSerial, kOutput1}));
  ServiceOverride get_variable(firmware_.RuntimeServices()->GetVariable, UnreadableVariable);
  // Append has to tell an unreadable list from an absent one. Taking it for absent would write a
  // list of just the keyboard over the two devices stored.
  EXPECT_STATUS(EFI_DEVICE_ERROR, Edit(kConOutDevVariable, kKeyboard, ConsoleVarOp::Append));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, Edit(kConOutDevVariable, kSerial, ConsoleVarOp::Remove));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, Edit(kConOutDevVariable, kSerial, ConsoleVarOp::Check));
  EXPECT_EQ(VariableChanges(), 0u);
}

TEST_F(ConsoleVarsTest, ReadGlobalVariableGivesTheWholeContentsAndTheirSize) {
  const Bytes contents = ParseDevicePath(Instances({kSerial, kKeyboard}));
  SetBytes(kConInVariable, contents, kPlatformVariableAttributes);
  void* data = nullptr;
  UINT64 size = 0;
  ASSERT_STATUS(EFI_SUCCESS, ReadGlobalVariable(kConInVariable, &data, &size));
  // The caller owns the pool buffer that comes back; the owner frees it at the end of the test,
  // also when an expectation fails.
  PoolPtr<uint8_t> owner(static_cast<uint8_t*>(data));
  EXPECT_EQ(Bytes(owner.get(), owner.get() + size), contents);
}

TEST_F(ConsoleVarsTest, ReadGlobalVariableTellsAnAbsentVariableFromAnUnreadableOne) {
  SetBytes(kConInVariable, ParseDevicePath(kKeyboard), kPlatformVariableAttributes);
  void* data = nullptr;
  UINT64 size = 99;
  EXPECT_STATUS(EFI_NOT_FOUND, ReadGlobalVariable(kErrOutVariable, &data, &size));
  // With no allocation allowed, the variable exists but cannot be copied out, which must not be
  // reported as absent.
  firmware_.FailAllocationsAfter(0);
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, ReadGlobalVariable(kConInVariable, &data, &size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 99u);
}

// Stands in for a GetVariable that reports a variable of no bytes as read.
EFI_STATUS EFIAPI EmptyVariable(const CHAR16*, const EFI_GUID*, UINT32*, UINTN* data_size, VOID*) {
  *data_size = 0;
  return EFI_SUCCESS;
}

TEST_F(ConsoleVarsTest, AVariableOfNoBytesHoldsNothingToRead) {
  // The store does hold a path here, so EFI_NOT_FOUND can only come from the size of 0 the
  // replaced service reports.
  SetBytes(kConInVariable, ParseDevicePath(kKeyboard), kPlatformVariableAttributes);
  void* data = nullptr;
  UINT64 size = 99;
  ServiceOverride get_variable(firmware_.RuntimeServices()->GetVariable, EmptyVariable);
  EXPECT_STATUS(EFI_NOT_FOUND, ReadGlobalVariable(kConInVariable, &data, &size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 99u);
}

TEST_F(ConsoleVarsTest, EditInstancesRefusesMissingArgumentsAndRestoresTheListItWalks) {
  const Bytes list = ParseDevicePath(Instances({kSerial, kKeyboard}));
  ExactBuffer buffer(list);
  ExactBuffer keyboard(ParseDevicePath(kKeyboard));
  EFI_DEVICE_PATH_PROTOCOL* kept = nullptr;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, EditInstances(nullptr, keyboard.path(), &kept, true));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, EditInstances(buffer.path(), nullptr, &kept, true));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, EditInstances(buffer.path(), keyboard.path(), nullptr, true));
  // With false as the last argument the call only looks for the path, so no place for a result is
  // needed.
  EXPECT_STATUS(EFI_SUCCESS, EditInstances(buffer.path(), keyboard.path(), nullptr, false));
  EXPECT_EQ(buffer.bytes(), list);

  ASSERT_STATUS(EFI_SUCCESS, EditInstances(buffer.path(), keyboard.path(), &kept, true));
  // With true the call gives back a new path in pool memory, which belongs to the caller.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> owner(kept);
  EXPECT_EQ(DevicePathToText(kept, DpSize(kept)), kSerial);
  // Taking an instance out affects the result only; the list passed in still holds both.
  EXPECT_EQ(buffer.bytes(), list);
}

}  // namespace
