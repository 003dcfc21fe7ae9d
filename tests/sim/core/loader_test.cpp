// The image loader: a fresh state section and a loaded image for every load.
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

// What the fake entry point saw, and what it does to its state.
struct EntryRecord {
  EFI_HANDLE image = nullptr;
  EFI_SYSTEM_TABLE* system_table = nullptr;
  EFI_TPL tpl = 0;
  uint8_t first_state_byte = 0;
  EFI_STATUS result = EFI_SUCCESS;
  EFI_TPL leave_at = TPL_APPLICATION;
  EFI_IMAGE_UNLOAD_FUNCTION unload = nullptr;
};
EntryRecord entry_record;
uint8_t fake_state[16] = {0x42, 1, 2, 3};

EFI_STATUS EFIAPI FakeEntry(EFI_HANDLE image, EFI_SYSTEM_TABLE* system_table) {
  entry_record.image = image;
  entry_record.system_table = system_table;
  entry_record.tpl = sim::Firmware::Current().CurrentTpl();
  entry_record.first_state_byte = fake_state[0];
  fake_state[0] = 0xEE;
  void* interface = nullptr;
  system_table->BootServices->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface);
  static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(interface)->Unload = entry_record.unload;
  // The image opens something for itself, which its unloading must close.
  system_table->BootServices->OpenProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface, image, nullptr,
                                           EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (entry_record.leave_at != TPL_APPLICATION) system_table->BootServices->RaiseTPL(entry_record.leave_at);
  return entry_record.result;
}

int unload_calls = 0;
EFI_STATUS EFIAPI FakeUnload(EFI_HANDLE) {
  ++unload_calls;
  return EFI_SUCCESS;
}

const sim::DriverImage kFakeImage = {FakeEntry, fake_state, fake_state + sizeof fake_state};

class LoaderTest : public FirmwareTest {
 protected:
  LoaderTest() {
    entry_record = {};
    unload_calls = 0;
  }
};

TEST_F(LoaderTest, EveryLoadStartsFromTheLoadTimeState) {
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(kFakeImage));
  EXPECT_EQ(0x42, entry_record.first_state_byte);
  EXPECT_EQ(0xEE, fake_state[0]);
  sim::Firmware second_boot;
  ASSERT_STATUS(EFI_SUCCESS, second_boot.LoadDriver(kFakeImage));
  EXPECT_EQ(0x42, entry_record.first_state_byte);
  EXPECT_EQ(2, fake_state[2]);
}

TEST_F(LoaderTest, EntryGetsAnImageHandleWithItsLoadedImage) {
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(kFakeImage, {EFI_2_100_SYSTEM_TABLE_REVISION, EfiRuntimeServicesCode,
                                                               EfiRuntimeServicesData}));
  EXPECT_EQ(firmware_.DriverImageHandle(), entry_record.image);
  EXPECT_EQ(firmware_.SystemTable(), entry_record.system_table);
  EXPECT_EQ(TPL_APPLICATION, entry_record.tpl);
  EXPECT_EQ(EFI_2_100_SYSTEM_TABLE_REVISION, firmware_.SystemTable()->Hdr.Revision);
  EFI_LOADED_IMAGE_PROTOCOL* loaded = firmware_.LoadedImage();
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(loaded, firmware_.InterfaceOn(entry_record.image, EFI_LOADED_IMAGE_PROTOCOL_GUID));
  EXPECT_EQ(EFI_LOADED_IMAGE_PROTOCOL_REVISION, loaded->Revision);
  EXPECT_EQ(firmware_.FirmwareImageHandle(), loaded->ParentHandle);
  EXPECT_EQ(firmware_.SystemTable(), loaded->SystemTable);
  EXPECT_EQ(EfiRuntimeServicesCode, loaded->ImageCodeType);
  EXPECT_EQ(EfiRuntimeServicesData, loaded->ImageDataType);
  EXPECT_STATUS(EFI_ALREADY_STARTED, firmware_.LoadDriver(kFakeImage));
}

TEST_F(LoaderTest, DefaultsAreABootServiceDriverOnA270Firmware) {
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(kFakeImage));
  EXPECT_EQ(EFI_2_70_SYSTEM_TABLE_REVISION, firmware_.SystemTable()->Hdr.Revision);
  EXPECT_EQ(EfiBootServicesCode, firmware_.LoadedImage()->ImageCodeType);
  EXPECT_EQ(EfiBootServicesData, firmware_.LoadedImage()->ImageDataType);
}

TEST_F(LoaderTest, AFailingEntryPointHasItsImageUnloaded) {
  entry_record.result = EFI_INCOMPATIBLE_VERSION;
  EXPECT_STATUS(EFI_INCOMPATIBLE_VERSION, firmware_.LoadDriver(kFakeImage));
  EXPECT_EQ(nullptr, firmware_.DriverImageHandle());
  EXPECT_EQ(nullptr, firmware_.LoadedImage());
  EXPECT_FALSE(firmware_.IsValidHandle(entry_record.image));
  EXPECT_EQ(std::vector<EFI_HANDLE>{firmware_.FirmwareImageHandle()}, firmware_.Handles());
}

TEST_F(LoaderTest, ReturningAtARaisedLevelIsAFault) {
  entry_record.leave_at = TPL_NOTIFY;
  EXPECT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(kFakeImage));
  EXPECT_EQ(std::vector<std::string>{"the driver's entry point returned at TPL 16"}, firmware_.Faults());
  ForgiveFaults();
}

TEST_F(LoaderTest, UnloadCallsTheImagesUnloadFunctionAndReleasesTheImage) {
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(kFakeImage));
  EXPECT_STATUS(EFI_UNSUPPORTED, firmware_.UnloadDriver());
  EXPECT_STATUS(EFI_UNSUPPORTED, bs->UnloadImage(firmware_.FirmwareImageHandle()));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->UnloadImage(NewHandle(kProtocolA)));

  sim::Firmware second_boot;
  entry_record.unload = FakeUnload;
  ASSERT_STATUS(EFI_SUCCESS, second_boot.LoadDriver(kFakeImage));
  EFI_HANDLE image = second_boot.DriverImageHandle();
  ASSERT_STATUS(EFI_SUCCESS, second_boot.UnloadDriver());
  EXPECT_EQ(1, unload_calls);
  EXPECT_FALSE(second_boot.IsValidHandle(image));
  EXPECT_EQ(nullptr, second_boot.DriverImageHandle());
  EXPECT_STATUS(EFI_NOT_FOUND, second_boot.UnloadDriver());
}

}  // namespace
}  // namespace sim_test
