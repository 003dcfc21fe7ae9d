// Text output drawn on a display: the device lists name the graphics controller's displays, as
// found below the controller in the handle database, rather than the text layer itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/graphics_outputs.h"
#include "lib/device_path.h"
#include "lib/pool.h"
#include "platform/protocols/pci_io.h"
#include "sim/devices/graphics_console.h"
#include "sim/devices/pci_graphics.h"
#include "tests/console/binding_fixture.h"
#include "tests/support/service_override.h"

namespace console_test {
namespace {

using Strings = std::vector<std::string>;

constexpr char kGraphicsPath[] = "PciRoot(0x0)/Pci(0x2,0x0)";
constexpr UINT32 kFirstAdr = 0x80010100;
constexpr UINT32 kSecondAdr = 0x80010200;
constexpr char kSerialPath[] = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0501,0x0)/Uart(115200,8,N,1)/VenPcAnsi()";

class GraphicsOutputsTest : public ConsoleDriverTest {
 protected:
  // A text console on the display, as a graphics console driver would put it there.
  sim::GraphicsConsole& DrawConsoleOn(EFI_HANDLE display) {
    return *consoles_.emplace_back(std::make_unique<sim::GraphicsConsole>(firmware_, display, console_driver_));
  }
  std::string PathOf(EFI_HANDLE child) const { return graphics_.Child(child).PathText(); }
  static std::string List(const Strings& paths) {
    std::string joined;
    for (const std::string& path : paths) joined += (joined.empty() ? "" : ",") + path;
    return Printed(joined);
  }

  sim::PciGraphicsController graphics_{firmware_, kGraphicsPath, {0, 0, 2, 0}};
  sim::ModelDriver console_driver_{firmware_, "graphics console driver"};
  std::vector<std::unique_ptr<sim::GraphicsConsole>> consoles_;
};

TEST_F(GraphicsOutputsTest, BothDisplaysOfTheControllerJoinBothListsAsNewLastInstances) {
  EFI_HANDLE first = graphics_.AddDisplay(kFirstAdr);
  EFI_HANDLE second = graphics_.AddDisplay(kSecondAdr);
  DrawConsoleOn(first);
  SetConsoleVariable(u"ConOut", PathOf(first));
  SetDeviceList(u"ConOutDev", kSerialPath);

  ASSERT_STATUS(EFI_SUCCESS, Connect(first));
  EXPECT_EQ(Variable(u"ConOutDev"), List({kSerialPath, PathOf(first), PathOf(second)}));
  EXPECT_EQ(Variable(u"ErrOutDev"), List({PathOf(first), PathOf(second)}));
  EXPECT_EQ(Tags(first), Strings{"ConOutTag"});
  EXPECT_EQ(DriverOpens(first), (Strings{"DevicePath GET_PROTOCOL", "SimpleTextOut BY_DRIVER"}));

  // The display's path stands for its whole controller: both outputs leave with it.
  ASSERT_STATUS(EFI_SUCCESS, Disconnect(first));
  EXPECT_EQ(Variable(u"ConOutDev"), Printed(kSerialPath));
  EXPECT_EQ(Variable(u"ErrOutDev"), std::nullopt);
  EXPECT_EQ(Tags(first), Strings{});
}

TEST_F(GraphicsOutputsTest, AnOutputWithoutGraphicsOutputIsNotListed) {
  EFI_HANDLE first = graphics_.AddDisplay(kFirstAdr);
  graphics_.AddDisplay(kSecondAdr, nullptr, /*with_graphics_output=*/false);
  DrawConsoleOn(first);

  ASSERT_STATUS(EFI_SUCCESS, Connect(first));
  EXPECT_EQ(Variable(u"ConOutDev"), Printed(PathOf(first)));
  EXPECT_EQ(Variable(u"ErrOutDev"), Printed(PathOf(first)));
}

// Displays below a controller node come after those found before it; a node without displays
// adds nothing. Nodes nest.
TEST_F(GraphicsOutputsTest, ControllerNodesAreSearchedInTurn) {
  EFI_HANDLE first = graphics_.AddDisplay(kFirstAdr);
  EFI_HANDLE node = graphics_.AddControllerNode(0);
  EFI_HANDLE second = graphics_.AddDisplay(kSecondAdr, node);
  graphics_.AddControllerNode(1);
  EFI_HANDLE nested = graphics_.AddControllerNode(2, node);
  EFI_HANDLE third = graphics_.AddDisplay(kFirstAdr, nested);
  DrawConsoleOn(second);

  ASSERT_STATUS(EFI_SUCCESS, Connect(second));
  EXPECT_EQ(Variable(u"ErrOutDev"), List({PathOf(first), PathOf(second), PathOf(third)}));
}

// Children whose paths hold no node, or a node shorter than its header, name no display.
TEST_F(GraphicsOutputsTest, ChildrenWithoutAUsablePathArePassedOver) {
  EFI_HANDLE first = graphics_.AddDisplay(kFirstAdr);
  DrawConsoleOn(first);
  std::vector<uint8_t> end_only = {0x7F, 0xFF, 0x04, 0x00};
  std::vector<uint8_t> zero_length_node = {HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00};
  sim::ModelDriver odd_driver(firmware_, "odd bus driver");
  for (std::vector<uint8_t>* path : {&end_only, &zero_length_node}) {
    EFI_HANDLE child = nullptr;
    ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->InstallMultipleProtocolInterfaces(
                                   &child, &EFI_DEVICE_PATH_PROTOCOL_GUID, path->data(), static_cast<void*>(nullptr)));
    ASSERT_STATUS(EFI_SUCCESS, odd_driver.HoldForChild(graphics_.Handle(), EFI_PCI_IO_PROTOCOL_GUID, child));
  }

  ASSERT_STATUS(EFI_SUCCESS, Connect(first));
  EXPECT_EQ(Variable(u"ConOutDev"), Printed(PathOf(first)));
}

// A text output on a graphics output that no PCI controller drives is listed by its own path.
TEST_F(GraphicsOutputsTest, AGraphicsOutputWithoutPciIoIsListedByItsOwnPath) {
  const std::string path = "PciRoot(0x0)/Pci(0x3,0x0)/AcpiAdr(0x80010100)";
  sim::Controller display(firmware_, path);
  sim::GraphicsOutput output(firmware_, display.Handle(), {{800, 600}});
  DrawConsoleOn(display.Handle());

  ASSERT_STATUS(EFI_SUCCESS, Connect(display.Handle()));
  EXPECT_EQ(Variable(u"ConOutDev"), Printed(path));
  EXPECT_EQ(Variable(u"ErrOutDev"), Printed(path));
}

// A graphics output on the PCI controller itself has no display children to list, and the
// text output drawn on it is not listed in their place either.
TEST_F(GraphicsOutputsTest, AGraphicsOutputOnThePciControllerItselfListsNothing) {
  sim::GraphicsOutput output(firmware_, graphics_.Handle(), {{1024, 768}});
  DrawConsoleOn(graphics_.Handle());
  SetConsoleVariable(u"ConOut", kGraphicsPath);

  ASSERT_STATUS(EFI_SUCCESS, Connect(graphics_.Handle()));
  EXPECT_EQ(Tags(graphics_.Handle()), Strings{"ConOutTag"});
  EXPECT_EQ(Variable(u"ConOutDev"), std::nullopt);
  EXPECT_EQ(Variable(u"ErrOutDev"), std::nullopt);
}

// The list goes in as one block, judged by its first output: once any output of the controller
// is listed, nothing more of it is added.
TEST_F(GraphicsOutputsTest, AListedOutputOfTheControllerKeepsTheOthersOut) {
  EFI_HANDLE first = graphics_.AddDisplay(kFirstAdr);
  EFI_HANDLE second = graphics_.AddDisplay(kSecondAdr);
  DrawConsoleOn(first);
  DrawConsoleOn(second);
  SetDeviceList(u"ConOutDev", PathOf(second));

  ASSERT_STATUS(EFI_SUCCESS, Connect(first));
  EXPECT_EQ(Variable(u"ConOutDev"), Printed(PathOf(second)));
  EXPECT_EQ(Variable(u"ErrOutDev"), List({PathOf(first), PathOf(second)}));

  size_t before = EffectCount();
  ASSERT_STATUS(EFI_SUCCESS, Connect(second));
  EXPECT_EQ(VariableWritesSince(before, "ConOutDev"), 0u);
  EXPECT_EQ(VariableWritesSince(before, "ErrOutDev"), 0u);
}

// Refuses the pool allocations of one size, as when the pool runs dry at exactly that request.
EFI_ALLOCATE_POOL firmware_allocate_pool = nullptr;
UINTN refused_size = 0;
size_t refusals = 0;
EFI_STATUS EFIAPI AllocatePoolExceptRefusedSize(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  if (size != refused_size) return firmware_allocate_pool(type, size, buffer);
  ++refusals;
  return EFI_OUT_OF_RESOURCES;
}

// A join that fails leaves the list as it was: the displays found before it are still found.
TEST_F(GraphicsOutputsTest, ADisplayThatCannotBeJoinedKeepsThoseFoundBeforeIt) {
  EFI_HANDLE first = graphics_.AddDisplay(kFirstAdr);
  EFI_HANDLE second = graphics_.AddDisplay(kSecondAdr);
  firmware_allocate_pool = firmware_.BootServices()->AllocatePool;
  refused_size = graphics_.Child(first).PathBytes().size() + graphics_.Child(second).PathBytes().size();
  refusals = 0;

  pcm::PoolPtr<EFI_DEVICE_PATH_PROTOCOL> found;
  {
    ServiceOverride allocate_pool(firmware_.BootServices()->AllocatePool, AllocatePoolExceptRefusedSize);
    found.reset(pcm::CollectDisplayChildren(graphics_.Handle()));
  }
  EXPECT_EQ(refusals, 1u) << "the two displays were never joined";
  ASSERT_TRUE(found);
  EXPECT_EQ(sim::DevicePathToText(found.get(), pcm::DpSize(found.get())), PathOf(first));
}

// A driver that opened a node BY_CHILD_CONTROLLER for one of its own ancestors makes the
// handle tree a loop; the search still ends, with every display found once.
TEST_F(GraphicsOutputsTest, ALoopInTheHandleTreeEndsTheSearch) {
  EFI_HANDLE first = graphics_.AddDisplay(kFirstAdr);
  EFI_HANDLE outer = graphics_.AddControllerNode(0);
  EFI_HANDLE inner = graphics_.AddControllerNode(1, outer);
  EFI_HANDLE second = graphics_.AddDisplay(kSecondAdr, inner);
  sim::ModelDriver confused(firmware_, "confused driver");
  ASSERT_STATUS(EFI_SUCCESS, confused.HoldForChild(inner, EFI_DEVICE_PATH_PROTOCOL_GUID, outer));
  DrawConsoleOn(first);

  ASSERT_STATUS(EFI_SUCCESS, Connect(first));
  EXPECT_EQ(Variable(u"ConOutDev"), List({PathOf(first), PathOf(second)}));
}

// Pool may run out at any allocation of Start: nothing leaks, no firmware rule is broken, and
// Start still succeeds. The sweep ends once Start gets all the pool it asks for.
TEST(GraphicsOutputsPoolTest, RunningOutOfPoolAnywhereLeaksNothing) {
  bool complete = false;
  for (size_t allowed = 0; !complete; ++allowed) {
    ASSERT_LT(allowed, 200u) << "Start never completed";
    sim::Firmware firmware;
    ASSERT_STATUS(EFI_SUCCESS, firmware.LoadDriver(sim::LinkedDriver()));
    sim::PciGraphicsController graphics(firmware, kGraphicsPath, {0, 0, 2, 0});
    EFI_HANDLE first = graphics.AddDisplay(kFirstAdr);
    EFI_HANDLE second = graphics.AddDisplay(kSecondAdr);
    sim::ModelDriver console_driver(firmware, "graphics console driver");
    sim::GraphicsConsole console(firmware, first, console_driver);
    const std::string& first_path = graphics.Child(first).PathText();
    firmware.SetVariable(u"ConOut", EFI_GLOBAL_VARIABLE, kPlatformVariableAttributes, sim::ParseDevicePath(first_path));
    size_t pool_before = firmware.LivePoolAllocations();

    firmware.FailAllocationsAfter(allowed);
    EXPECT_STATUS(EFI_SUCCESS, firmware.BootServices()->ConnectController(first, nullptr, nullptr, FALSE));
    firmware.StopFailingAllocations();
    EXPECT_EQ(firmware.LivePoolAllocations(), pool_before) << "with " << allowed << " allocations";
    EXPECT_EQ(firmware.Faults(), std::vector<std::string>{}) << "with " << allowed << " allocations";

    std::optional<sim::Variable> list = firmware.GetVariable(u"ErrOutDev", EFI_GLOBAL_VARIABLE);
    complete =
        list && sim::DevicePathToText(list->data) == Printed(first_path + "," + graphics.Child(second).PathText());
  }
}

}  // namespace
}  // namespace console_test
