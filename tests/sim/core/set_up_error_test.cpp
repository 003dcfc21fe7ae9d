// A board's or a test's set-up mistakes: every model refuses what it cannot be by throwing a
// SetUpError that names the mistake, and the error says whether the driver had run by then.
#include <gmock/gmock.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/set_up_error.h"
#include "sim/devices/system_console.h"
#include "sim/hardware/flash_descriptor.h"
#include "sim/hardware/flash_image_memory.h"
#include "sim/hardware/sfdp_table.h"
#include "sim/hardware/smbus_controller.h"
#include "sim/hardware/spi_controller.h"
#include "sim/pi/pcd_database.h"
#include "sim/pi/platform_services.h"
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

constexpr EFI_GUID kSpace = {0x5E700001, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr uint64_t kImageBase = sim::FlashImageMemory::kLowMemoryBase;

// The set_up function makes exactly one mistake on an otherwise plain firmware. It returns
// nothing, since the exception is its only result.
struct Mistake {
  const char* what;
  std::function<void(sim::Firmware&)> set_up;
  const char* message;  // what the error says, in part
};

// Leaves every other setting at its default, so that only the BAR can be at fault. The table uses
// 0xFE010800, which is 0x800 into its page, and 1 << 32, the first address that no longer fits in
// 32 bits.
sim::SpiControllerConfig ControllerAt(uint64_t bar) {
  sim::SpiControllerConfig config;
  config.bar = bar;
  return config;
}

// The limit is the last byte of the region. From 0x1000 to 0x17FF is 0x800 bytes, half of a 4 KiB
// block.
sim::FlashDescriptorConfig RegionAt(uint64_t base, uint64_t limit) {
  sim::FlashDescriptorConfig config;
  config.regions[1] = sim::FlashRegionRange{base, limit};
  return config;
}

// The image itself is acceptable: 16 bytes, with its address inside the model's memory. What is
// missing is the PCD configuration, which stays unset.
sim::PlatformServicesConfig MapWithoutPcd() {
  sim::PlatformServicesConfig config;
  config.flash = sim::PlatformServicesConfig::Flash{kImageBase, std::vector<uint8_t>(16), kImageBase};
  return config;
}

// Asks for the interface but leaves the rest of the configuration at its defaults, which bring no
// SMM.
sim::PlatformServicesConfig SmmVariableWithoutSmm() {
  sim::PlatformServicesConfig config;
  config.smm_variable = sim::Arrival::BeforeDriver;
  return config;
}

// The two rows that use this break one rule each: an arrival of Later with a PCD database present,
// and a valid arrival without one. Giving both mistakes at once would leave it open which of them
// was reported.
sim::PlatformServicesConfig BootScriptWriter(sim::Arrival writer, bool pcd) {
  sim::PlatformServicesConfig config;
  config.boot_script.writer = writer;
  if (pcd) config.pcd.emplace();
  return config;
}

// Sizes of parts are in bytes: 3 << 28 is 768 MiB, that is 6 Gbit, beyond 2 Gbit and no power of
// two. Many rows build a temporary and throw inside its constructor, so the object never comes to
// exist.
const Mistake kMistakes[] = {
    {"an 8254 counter beyond 2", [](sim::Firmware& f) { f.Pit().Program(3, 0x36, std::nullopt); },
     "8254: there is no counter beyond 2"},
    {"an SFDP part of no bytes", [](sim::Firmware&) { static_cast<void>(sim::SfdpDensityWord(0)); },
     "SFDP table: a part of no bytes"},
    {"an SFDP part of 6 Gbit", [](sim::Firmware&) { static_cast<void>(sim::SfdpDensityWord(3ULL << 28)); },
     "beyond 2 Gbit whose size is no power of two"},
    {"an SFDP basic table inside the headers",
     [](sim::Firmware&) { static_cast<void>(sim::SfdpTable({.basic_table_address = 8}, 1 << 20)); },
     "the basic table must lie after the headers"},
    {"five SFDP erase types",
     [](sim::Firmware&) {
       // Five entries where four fit. The other settings keep their defaults, so the count is the
       // only mistake.
       static_cast<void>(
           sim::SfdpTable({.erase_types = {{12, 0x20}, {13, 0x21}, {14, 0x22}, {15, 0x52}, {16, 0xD8}}}, 1 << 20));
     },
     "more than four erase types"},
    {"a descriptor for no part", [](sim::Firmware&) { sim::FlashDescriptor({}, {}); },
     "flash descriptor: one or two flash parts"},
    {"a descriptor for three parts",
     [](sim::Firmware&) {
       // Each part has a valid size of 1 MiB, so only their number can be refused. The row before
       // covers the other end, no part at all.
       sim::FlashDescriptor({}, {1 << 20, 1 << 20, 1 << 20});
     },
     "one or two flash parts"},
    {"a descriptor for a 3 MiB part", [](sim::Firmware&) { sim::FlashDescriptor({}, {3 << 20}); },
     "a part size that is no power of two from 512 KiB to 64 MiB"},
    {"a descriptor region of half a block",
     [](sim::Firmware&) { sim::FlashDescriptor(RegionAt(0x1000, 0x17FF), {1 << 20}); },
     "a region that does not span whole 4 KiB blocks"},
    {"an SPI controller BAR within a page",
     [](sim::Firmware& f) { sim::SpiController(f.Hardware(), f.PciExpress(), ControllerAt(0xFE010800)); },
     "SPI controller: BAR 0xFE010800 is not a 4 KiB aligned 32-bit address"},
    {"an SPI controller BAR above 4 GiB",
     [](sim::Firmware& f) { sim::SpiController(f.Hardware(), f.PciExpress(), ControllerAt(1ULL << 32)); },
     "is not a 4 KiB aligned 32-bit address"},
    {"an SMBus I/O base off 32", [](sim::Firmware& f) { sim::SmbusController(f.PciExpress(), 0xEFA8); },
     "SMBus controller: I/O base 0xEFA8 is not a multiple of 32"},
    {"a PCI Express device beyond 31",
     [](sim::Firmware& f) {
       // A PCI device number has five bits, so 31 is the highest and 32 the first that does not
       // exist.
       f.PciExpress().AddFunction({0, 32, 0}, {});
     },
     "PCI Express: no function 0/32/0"},
    {"an empty flash image", [](sim::Firmware&) { sim::FlashImageMemory(kImageBase, {}); }, "the image is empty"},
    {"a flash image at address 0", [](sim::Firmware&) { sim::FlashImageMemory(0, {1}); },
     "the range does not fit the address space"},
    {"two flash images at one address",
     [](sim::Firmware&) {
       // The first image needs a name: a temporary would be gone at the end of its statement and
       // might free the address before the second one asks for it.
       sim::FlashImageMemory first(kImageBase, {1});
       sim::FlashImageMemory second(kImageBase, {2});
     },
     "flash image: cannot place 0x1 bytes at 0x60000000"},
    {"a write past a flash image",
     [](sim::Firmware&) {
       // The image holds two bytes. Writing two bytes from offset 1 would end at offset 3, so the
       // start lies inside the image and the end does not.
       sim::FlashImageMemory(kImageBase, {1, 2}).Write(1, {3, 4});
     },
     "outside the image"},
    {"PCD token number 0", [](sim::Firmware&) { sim::PcdDatabase().Define32(kSpace, 0, 1); },
     "PCD database: token number 0 is not a token"},
    {"a PCD value of the wrong size",
     [](sim::Firmware&) {
       // A U32 token takes four bytes and is given two.
       sim::PcdDatabase().Define(kSpace, 1, sim::PcdDatabase::Type::U32, {1, 2});
     },
     "a value of 2 bytes for a 4-byte token"},
    {"a PCD token of two types",
     [](sim::Firmware&) {
       // Both definitions must reach the same database, hence the named object. They use the same
       // space, number and value, and differ in type alone.
       sim::PcdDatabase pcd;
       pcd.Define32(kSpace, 1, 1);
       pcd.Define64(kSpace, 1, 1);
     },
     "defined with two types"},
    {"a console without its text mode", [](sim::Firmware& f) { sim::SystemConsole(f, {.text_mode = 9}); },
     "the console has no text mode 9"},
    {"a console without its graphics mode",
     [](sim::Firmware& f) {
       // With a single graphics mode the only valid index is 0, so 1 is the first beyond the list.
       sim::SystemConsole(f, {.graphics = {{800, 600}}, .graphics_mode = 1});
     },
     "the console has no graphics mode 1"},
    {"a graphics output without modes", [](sim::Firmware& f) { sim::GraphicsOutput(f, nullptr, {}); },
     "a graphics output needs at least one mode"},
    {"a flash map published without a PCD database",
     [](sim::Firmware& f) { sim::PlatformServices(f, MapWithoutPcd()); },
     "the flash device map's address is published in the PCD database, which the board lacks"},
    {"the SMM variable interface without SMM",
     [](sim::Firmware& f) { sim::PlatformServices(f, SmmVariableWithoutSmm()); },
     "the SMM variable interface is installed in SMRAM, which the board lacks"},
    {"a boot script writer arriving later",
     [](sim::Firmware& f) { sim::PlatformServices(f, BootScriptWriter(sim::Arrival::Later, true)); },
     "the boot script's module arrives before or after the driver, not later"},
    {"a boot script writer without a PCD database",
     [](sim::Firmware& f) { sim::PlatformServices(f, BootScriptWriter(sim::Arrival::BeforeDriver, false)); },
     "the boot script's module needs the PCD database"},
    {"an interface arriving that was not expected",
     [](sim::Firmware& f) {
       // The empty configuration names no interface as arriving later. Building the platform
       // succeeds, and it is the Arrive call that throws.
       sim::PlatformServices platform(f, {});
       static_cast<void>(platform.Arrive(sim::ModuleInterface::PointerRegistry));
     },
     "an interface arrived that was not expected later"},
};

TEST(SetUpError, EveryModelThrowsItsSetUpMistakesAsOne) {
  for (const Mistake& mistake : kMistakes) {
    // A model may leave traces in the firmware before it throws, so each mistake gets a new one.
    sim::Firmware firmware;
    // The matcher checks both the exception's type and its text. The text is matched in part, so a
    // row may leave out the model's prefix or the offending value.
    EXPECT_THAT([&] { mistake.set_up(firmware); }, ThrowsMessage<sim::SetUpError>(HasSubstr(mistake.message)))
        << mistake.what;
  }
}

// One byte is enough to give the image a state range that is not empty.
uint8_t entry_state[1];
EFI_STATUS EFIAPI EntryThatFails(EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_DEVICE_ERROR; }

// Once the driver has run, what went wrong may be its doing: even an entry point that failed
// (and was unloaded) has run.
TEST_F(FirmwareTest, ASetUpErrorSaysWhetherTheDriverHadRun) {
  // Provokes a new error at each call, because the answer belongs to the moment of the throw. The
  // text also shows how a failed status is reported: the name of the step, then the name of the
  // status.
  auto driver_had_run = [] {
    try {
      sim::RequireSetUp(EFI_OUT_OF_RESOURCES, "a model");
    } catch (const sim::SetUpError& error) {
      EXPECT_STREQ(error.what(), "a model: EFI_OUT_OF_RESOURCES");
      return error.DriverHadRun();
    }
    // Reached only if nothing was thrown. The failure is recorded here because the false returned
    // next would satisfy some of the callers.
    ADD_FAILURE() << "a failed set-up call was not thrown";
    return false;
  };
  EXPECT_FALSE(driver_had_run());
  EXPECT_STATUS(EFI_DEVICE_ERROR,
                firmware_.LoadDriver({EntryThatFails, entry_state, entry_state + sizeof entry_state}));
  EXPECT_TRUE(driver_had_run());
  {
    // The newest live firmware is the current one, and no driver has run in it, so the answer
    // turns false. When the block ends, firmware_ is current again and the answer goes back to
    // true.
    sim::Firmware next_boot;
    EXPECT_FALSE(driver_had_run()) << "the live firmware is the one that counts";
  }
  EXPECT_TRUE(driver_had_run());
}

}  // namespace
}  // namespace sim_test
