// Which device paths name a device that can come and go.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/hot_plug.h"
#include "sim/text/device_path_text.h"

namespace {

struct HotPlugCase {
  const char* path;
  bool hot_plug;
};

class HotPlugPathTest : public ::testing::TestWithParam<HotPlugCase> {};

TEST_P(HotPlugPathTest, RecognisesUsbAndPcCardNodesAnywhere) {
  std::vector<uint8_t> path = sim::ParseDevicePath(GetParam().path);
  EXPECT_EQ(pcm::IsHotPlugDevicePath(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data())),
            GetParam().hot_plug);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HotPlugPathTest,
    ::testing::Values(
        HotPlugCase{"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)", true},
        HotPlugCase{"UsbClass(0xFFFF,0xFFFF,0x3,0x1,0x1)", true},
        HotPlugCase{"PciRoot(0x0)/Pci(0x14,0x0)/UsbWwid(0x46D,0xC31C,0x0,\"K120\")", true},
        HotPlugCase{"PciRoot(0x0)/Pci(0x1E,0x0)/PcCard(0x0)", true},
        HotPlugCase{"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)", false},
        HotPlugCase{"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)", false},
        HotPlugCase{"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0501,0x0)/Uart(115200,8,N,1)/VenPcAnsi()", false},
        HotPlugCase{"", false},
        HotPlugCase{"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0),PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)", true}));

// A node shorter than its own header ends the walk before it can loop or run past the path.
TEST(HotPlugPathTest, AMalformedNodeEndsTheWalk) {
  std::vector<uint8_t> path = sim::ParseDevicePath("PciRoot(0x0)/USB(0x3,0x0)");
  path[2] = 0;  // the root node's Length
  path[3] = 0;
  EXPECT_FALSE(pcm::IsHotPlugDevicePath(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data())));
}

}  // namespace
