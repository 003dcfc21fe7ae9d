// The image loader: a fresh state section and a loaded image for every load.
#include "platform/protocols/driver_binding.h"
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
  // TPL_APPLICATION means that the entry point raises nothing; another level is raised just before
  // it returns and is never restored.
  EFI_TPL leave_at = TPL_APPLICATION;
  EFI_IMAGE_UNLOAD_FUNCTION unload = nullptr;
  // What the image sets up for itself before it returns, and leaves behind when it goes.
  void (*leave)(EFI_HANDLE image, EFI_BOOT_SERVICES* bs) = nullptr;
};
// An entry point receives no context of the test's own, so the tests and FakeEntry talk through
// this global: a test sets the lower fields before a load and reads the upper ones after it.
EntryRecord entry_record;
// Stands for the image's writable data. The bytes not listed are zero, and a load must bring all
// of them back to these values.
uint8_t fake_state[16] = {0x42, 1, 2, 3};

// Records its surroundings first, then dirties its state, sets its Unload function, runs the
// case's own set-up and finally returns the status the test chose.
EFI_STATUS EFIAPI FakeEntry(EFI_HANDLE image, EFI_SYSTEM_TABLE* system_table) {
  entry_record.image = image;
  entry_record.system_table = system_table;
  entry_record.tpl = sim::Firmware::Current().CurrentTpl();
  // The byte must be read before the next line overwrites it: 0x42 here proves a fresh state, 0xEE
  // would prove one carried over from an earlier load.
  entry_record.first_state_byte = fake_state[0];
  fake_state[0] = 0xEE;
  void* interface = nullptr;
  system_table->BootServices->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface);
  // A null unload leaves the image without an Unload function, which is what makes a later
  // UnloadDriver answer EFI_UNSUPPORTED.
  static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(interface)->Unload = entry_record.unload;
  // The image opens something for itself, which its unloading must close.
  system_table->BootServices->OpenProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface, image, nullptr,
                                           EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (entry_record.leave != nullptr) entry_record.leave(image, system_table->BootServices);
  if (entry_record.leave_at != TPL_APPLICATION) system_table->BootServices->RaiseTPL(entry_record.leave_at);
  return entry_record.result;
}

int unload_calls = 0;
EFI_STATUS EFIAPI FakeUnload(EFI_HANDLE) {
  ++unload_calls;
  return EFI_SUCCESS;
}

// The state is given as a half-open range, from its first byte to one past its last. This image
// names no code range; kImageWithCode below does.
const sim::DriverImage kFakeImage = {FakeEntry, fake_state, fake_state + sizeof fake_state};

// A notify function that is the fake image's code, and one that is not.
VOID EFIAPI NotifyInTheImage(EFI_EVENT, VOID*) {}
VOID EFIAPI NotifyElsewhere(EFI_EVENT, VOID*) {}
// The code range is a single byte at the address of NotifyInTheImage. That is enough to place this
// function inside the image, while NotifyElsewhere, having another address, falls outside it.
const sim::DriverImage kImageWithCode = {FakeEntry, fake_state, fake_state + sizeof fake_state,
                                         reinterpret_cast<const uint8_t*>(&NotifyInTheImage),
                                         reinterpret_cast<const uint8_t*>(&NotifyInTheImage) + 1};
// Memory that is not the image's.
uint8_t elsewhere[16];
EFI_DRIVER_BINDING_PROTOCOL binding_elsewhere;

class LoaderTest : public FirmwareTest {
 protected:
  // The globals outlive a test, so each test starts by clearing them. fake_state is not reset
  // here, because restoring it is the loader's task and the first test checks that.
  LoaderTest() {
    entry_record = {};
    unload_calls = 0;
  }
};

TEST_F(LoaderTest, EveryLoadStartsFromTheLoadTimeState) {
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(kFakeImage));
  EXPECT_EQ(0x42, entry_record.first_state_byte);
  EXPECT_EQ(0xEE, fake_state[0]);
  // Another firmware stands for another boot, since one firmware refuses to load a second driver
  // while the first is loaded. The first load left 0xEE in byte 0, yet the second entry must see
  // 0x42 again.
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
  // The driver is still loaded, so a second load into the same firmware is refused.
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
  // The entry point recorded its handle before it failed. The handle must be dead now, and the
  // firmware's own image must be the only handle left.
  EXPECT_FALSE(firmware_.IsValidHandle(entry_record.image));
  EXPECT_EQ(std::vector<EFI_HANDLE>{firmware_.FirmwareImageHandle()}, firmware_.Handles());
}

TEST_F(LoaderTest, ReturningAtARaisedLevelIsAFault) {
  entry_record.leave_at = TPL_NOTIFY;
  EXPECT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(kFakeImage));
  // TPL_NOTIFY is 16, which is the number in the text. The load itself still succeeds; the level
  // left raised is reported as a fault only.
  EXPECT_EQ(std::vector<std::string>{"the driver's entry point returned at TPL 16"}, firmware_.Faults());
  ForgiveFaults();
}

TEST_F(LoaderTest, UnloadCallsTheImagesUnloadFunctionAndReleasesTheImage) {
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(kFakeImage));
  // Three refusals: the fake image set no Unload function, neither did the firmware's image, and
  // the last handle carries ProtocolA but no loaded image at all.
  EXPECT_STATUS(EFI_UNSUPPORTED, firmware_.UnloadDriver());
  EXPECT_STATUS(EFI_UNSUPPORTED, bs->UnloadImage(firmware_.FirmwareImageHandle()));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->UnloadImage(NewHandle(kProtocolA)));

  // The first image could not be unloaded and still occupies its firmware, so the successful
  // unload needs a new one.
  sim::Firmware second_boot;
  entry_record.unload = FakeUnload;
  ASSERT_STATUS(EFI_SUCCESS, second_boot.LoadDriver(kFakeImage));
  // The handle is kept before the unload, as DriverImageHandle answers null afterwards.
  EFI_HANDLE image = second_boot.DriverImageHandle();
  ASSERT_STATUS(EFI_SUCCESS, second_boot.UnloadDriver());
  EXPECT_EQ(1, unload_calls);
  EXPECT_FALSE(second_boot.IsValidHandle(image));
  EXPECT_EQ(nullptr, second_boot.DriverImageHandle());
  // With the image gone there is no driver left to unload, which is a different answer from an
  // image that cannot be unloaded.
  EXPECT_STATUS(EFI_NOT_FOUND, second_boot.UnloadDriver());
}

// What the image leaves, and the faults its unloading records. In a bare firmware the firmware's
// image is #1, the fake image #2 and the first handle it makes #3; ev1 is its first event.
struct LeftoverCase {
  const char* name;
  void (*leave)(EFI_HANDLE image, EFI_BOOT_SERVICES* bs);
  // Compared as a whole and in order, so an additional fault fails the case just as a missing one
  // does.
  std::vector<std::string> faults;
};

// A null handle asks InstallProtocolInterface to create a new one. Each call therefore takes the
// next handle number, and the order of calls decides the #n in the expected faults.
EFI_HANDLE NewHandleWith(EFI_BOOT_SERVICES* bs, const EFI_GUID& protocol, void* interface) {
  EFI_HANDLE handle = nullptr;
  static_cast<void>(bs->InstallProtocolInterface(&handle, &protocol, EFI_NATIVE_INTERFACE, interface));
  return handle;
}

// Whether the event counts as a leftover depends on where notify and context point: either one
// inside the image is enough.
EFI_EVENT NewEvent(EFI_BOOT_SERVICES* bs, EFI_EVENT_NOTIFY notify, void* context) {
  EFI_EVENT event = nullptr;
  static_cast<void>(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, notify, context, &event));
  return event;
}

// Makes a controller whose interface lies outside the image, so that the BY_DRIVER open held by
// the agent is the only thing that can be reported.
void OpenByDriver(EFI_BOOT_SERVICES* bs, EFI_HANDLE agent) {
  EFI_HANDLE controller = NewHandleWith(bs, kProtocolA, elsewhere);
  void* interface = nullptr;
  static_cast<void>(
      bs->OpenProtocol(controller, &kProtocolA, &interface, agent, controller, EFI_OPEN_PROTOCOL_BY_DRIVER));
}

// Each row plants one kind of leftover and keeps the rest of what it makes outside the image, so a
// fault can be traced to a single cause. The second row is also used by index in the last test, so
// the order of the rows matters.
const LeftoverCase kLeftoverCases[] = {
    {"nothing of its own",
     [](EFI_HANDLE image, EFI_BOOT_SERVICES* bs) {
       // An interface elsewhere, an event it closed and an open that needs no close are no leftovers.
       EFI_HANDLE controller = NewHandleWith(bs, kProtocolA, elsewhere);
       void* interface = nullptr;
       static_cast<void>(
           bs->OpenProtocol(controller, &kProtocolA, &interface, image, controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL));
       static_cast<void>(bs->CloseEvent(NewEvent(bs, NotifyInTheImage, nullptr)));
       static_cast<void>(bs->InstallConfigurationTable(&kProtocolC, elsewhere));
     },
     {}},
    {"an interface in its data",
     [](EFI_HANDLE, EFI_BOOT_SERVICES* bs) { NewHandleWith(bs, kProtocolA, fake_state + 4); },
     {"UnloadImage of #2 left ProtocolA on #3 pointing into the image"}},
    {"an event calling its code",
     [](EFI_HANDLE, EFI_BOOT_SERVICES* bs) { NewEvent(bs, NotifyInTheImage, nullptr); },
     {"UnloadImage of #2 left ev1 open, its notify function in the image"}},
    {"an event given its data",
     [](EFI_HANDLE, EFI_BOOT_SERVICES* bs) { NewEvent(bs, NotifyElsewhere, fake_state); },
     {"UnloadImage of #2 left ev1 open, its context in the image"}},
    {"a protocol notification",
     [](EFI_HANDLE, EFI_BOOT_SERVICES* bs) {
       // One event leads to two faults: the event is still open, and its registration for
       // ProtocolB still stands.
       void* registration = nullptr;
       static_cast<void>(
           bs->RegisterProtocolNotify(&kProtocolB, NewEvent(bs, NotifyInTheImage, nullptr), &registration));
     },
     {"UnloadImage of #2 left ev1 open, its notify function in the image",
      "UnloadImage of #2 left the notification of ev1 for ProtocolB registered"}},
    {"a controller its image handle manages",
     [](EFI_HANDLE image, EFI_BOOT_SERVICES* bs) { OpenByDriver(bs, image); },
     {"UnloadImage of #2 left ProtocolA on #3 opened BY_DRIVER by #2"}},
    {"a controller one of its bindings manages",
     [](EFI_HANDLE image, EFI_BOOT_SERVICES* bs) {
       // The binding structure lies outside the image and is no leftover itself. Its ImageHandle
       // is what ties the binding's handle to the image, so an open by that handle counts against
       // the image too.
       binding_elsewhere = {};
       binding_elsewhere.ImageHandle = image;
       // This handle must be made before the controller: it becomes #3 and the controller #4, as
       // the expected text says.
       binding_elsewhere.DriverBindingHandle = NewHandleWith(bs, EFI_DRIVER_BINDING_PROTOCOL_GUID, &binding_elsewhere);
       OpenByDriver(bs, binding_elsewhere.DriverBindingHandle);
     },
     {"UnloadImage of #2 left ProtocolA on #4 opened BY_DRIVER by #3"}},
    {"a configuration table in its data",
     [](EFI_HANDLE, EFI_BOOT_SERVICES* bs) {
       static_cast<void>(bs->InstallConfigurationTable(&kProtocolC, fake_state));
     },
     {"UnloadImage of #2 left configuration table ProtocolC in the image"}},
};

TEST_F(LoaderTest, UnloadingRecordsWhatStillPointsIntoTheImage) {
  for (const LeftoverCase& c : kLeftoverCases) {
    SCOPED_TRACE(c.name);
    sim::Firmware firmware;
    entry_record.unload = FakeUnload;
    entry_record.leave = c.leave;
    // Loading has to succeed without a fault, so that what is compared below was recorded by the
    // unload.
    ASSERT_STATUS(EFI_SUCCESS, firmware.LoadDriver(kImageWithCode));
    EXPECT_TRUE(firmware.Faults().empty());
    // The image is gone all the same: what it left is the fault, not a refusal.
    EXPECT_STATUS(EFI_SUCCESS, firmware.UnloadDriver());
    EXPECT_EQ(nullptr, firmware.DriverImageHandle());
    EXPECT_EQ(c.faults, firmware.Faults());
  }
}

TEST_F(LoaderTest, AFailingEntryPointIsHeldToWhatItLeaves) {
  // The failing image has no Unload function here. The loader removes it all the same, and checks
  // for leftovers as an ordinary unload does.
  entry_record.result = EFI_DEVICE_ERROR;
  entry_record.leave = kLeftoverCases[1].leave;
  EXPECT_STATUS(EFI_DEVICE_ERROR, firmware_.LoadDriver(kImageWithCode));
  EXPECT_EQ(kLeftoverCases[1].faults, firmware_.Faults());
  ForgiveFaults();
}

}  // namespace
}  // namespace sim_test
