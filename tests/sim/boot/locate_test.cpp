// Finding handles and interfaces: by protocol, by device path and through protocol notifications.
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

using LocateTest = FirmwareTest;

// One search and its expected outcome. An empty `remaining` means the whole path was matched,
// while a null `found` marks a search that must fail and leaves `remaining` unused.
struct DevicePathCase {
  const char* search;
  const char* found;      // text of the handle's path, nullptr: EFI_NOT_FOUND
  const char* remaining;  // text of what is left of the searched path
};

// Only handles that carry both a device path and the wanted protocol are candidates. Among them
// the one whose entire path matches the most leading nodes of the search wins, and the caller's
// path pointer moves on to what was not matched.
TEST_F(LocateTest, LocateDevicePathFindsTheLongestWholeNodePrefix) {
  NewPathHandle("PciRoot(0x0)", &kProtocolA);
  NewPathHandle("PciRoot(0x0)/Pci(0x2,0x0)", &kProtocolA);
  // This would be the longest match for the first search, but it lacks ProtocolA. The search has
  // to settle for the Pci(0x2,0x0) handle and leave AcpiAdr(0x80010100) over.
  NewPathHandle("PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)", &kProtocolB);  // the wrong protocol
  // No candidate has the bare path PciRoot(0x1). Searching for just that must therefore fail,
  // since a handle's path may be shorter than the searched one but not longer.
  NewPathHandle("PciRoot(0x1)/Pci(0x2,0x1)", &kProtocolA);
  // A handle's whole path counts, every instance of it.
  NewPathHandle("PciRoot(0x0)/Pci(0x3,0x0),PciRoot(0x1)", &kProtocolA);
  const DevicePathCase cases[] = {
      {"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)", "PciRoot(0x0)/Pci(0x2,0x0)", "AcpiAdr(0x80010100)"},
      {"PciRoot(0x0)/Pci(0x2,0x0)", "PciRoot(0x0)/Pci(0x2,0x0)", ""},
      {"PciRoot(0x0)/Pci(0x3,0x0)", "PciRoot(0x0)", "Pci(0x3,0x0)"},
      // Pci(0x2,0x1) shares its first bytes with Pci(0x2,0x0) but is another node.
      {"PciRoot(0x0)/Pci(0x2,0x1)", "PciRoot(0x0)", "Pci(0x2,0x1)"},
      {"PciRoot(0x1)/Pci(0x2,0x1)/Pci(0x0,0x0)", "PciRoot(0x1)/Pci(0x2,0x1)", "Pci(0x0,0x0)"},
      {"PciRoot(0x0)/Pci(0x3,0x0),PciRoot(0x1)/Pci(0x0,0x0)", "PciRoot(0x0)/Pci(0x3,0x0),PciRoot(0x1)", "Pci(0x0,0x0)"},
      {"PciRoot(0x2)/Pci(0x2,0x0)", nullptr, nullptr},
      {"PciRoot(0x1)", nullptr, nullptr},
  };
  for (const DevicePathCase& c : cases) {
    SCOPED_TRACE(c.search);
    // LocateDevicePath changes the pointer it is given, so the original is kept to check that a
    // failed search leaves the caller's pointer alone.
    EFI_DEVICE_PATH_PROTOCOL* const start = Path(c.search);
    EFI_DEVICE_PATH_PROTOCOL* path = start;
    EFI_HANDLE device = nullptr;
    EFI_STATUS status = bs->LocateDevicePath(&kProtocolA, &path, &device);
    if (c.found == nullptr) {
      EXPECT_STATUS(EFI_NOT_FOUND, status);
      EXPECT_EQ(start, path);
      continue;
    }
    ASSERT_STATUS(EFI_SUCCESS, status);
    // The table names the expected handle by its path, so the path is read back from whichever
    // handle was returned and compared as text.
    auto* found = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(firmware_.InterfaceOn(device, EFI_DEVICE_PATH_PROTOCOL_GUID));
    EXPECT_EQ(c.found, sim::DevicePathToText(found, 4096));
    EXPECT_EQ(c.remaining, sim::DevicePathToText(path, 4096));
  }
}

TEST_F(LocateTest, LocateDevicePathChecksItsParameters) {
  NewPathHandle("PciRoot(0x0)", &kProtocolA);
  EFI_DEVICE_PATH_PROTOCOL* path = Path("PciRoot(0x0)/Pci(0x2,0x0)");
  EFI_DEVICE_PATH_PROTOCOL* null_path = nullptr;
  EFI_HANDLE device = nullptr;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->LocateDevicePath(nullptr, &path, &device));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->LocateDevicePath(&kProtocolA, nullptr, &device));
  // The pointer to the path is valid here but the path it points to is null, which is a different
  // mistake from the missing pointer one line up.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->LocateDevicePath(&kProtocolA, &null_path, &device));
  // A missing Device matters only once a handle matched.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->LocateDevicePath(&kProtocolA, &path, nullptr));
  // No handle carries ProtocolB, so the search ends with EFI_NOT_FOUND before the missing Device
  // pointer is looked at.
  EXPECT_STATUS(EFI_NOT_FOUND, bs->LocateDevicePath(&kProtocolB, &path, nullptr));
}

// The list follows the age of the handles and not the order in which the protocol arrived:
// `second` had ProtocolA before `first` did, yet `first` is listed first.
TEST_F(LocateTest, LocateHandleBufferListsHandlesInCreationOrder) {
  EFI_HANDLE first = NewHandle(kProtocolB);
  EFI_HANDLE second = NewHandle(kProtocolA);
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallProtocolInterface(&first, &kProtocolA, EFI_NATIVE_INTERFACE, nullptr));
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->LocateHandleBuffer(ByProtocol, &kProtocolA, nullptr, &count, &handles));
  ASSERT_EQ(2u, count);
  EXPECT_EQ(first, handles[0]);
  EXPECT_EQ(second, handles[1]);
  // The returned array is a pool allocation that belongs to the caller. Each successful call needs
  // its own FreePool, or the count at the end of the test would not be zero.
  EXPECT_STATUS(EFI_SUCCESS, bs->FreePool(handles));

  ASSERT_STATUS(EFI_SUCCESS, bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles));
  // The two handles made here plus the firmware's image handle, which is the oldest and so comes
  // first.
  EXPECT_EQ(3u, count);
  EXPECT_EQ(firmware_.FirmwareImageHandle(), handles[0]);
  EXPECT_STATUS(EFI_SUCCESS, bs->FreePool(handles));

  // Going in, `count` is still 3 and `handles` still points to the freed array. The call must
  // reset both, so that a caller who ignores the status has nothing stale to use.
  EXPECT_STATUS(EFI_NOT_FOUND, bs->LocateHandleBuffer(ByProtocol, &kProtocolC, nullptr, &count, &handles));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(nullptr, handles);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->LocateHandleBuffer(ByProtocol, nullptr, nullptr, &count, &handles));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->LocateHandleBuffer(ByProtocol, &kProtocolA, nullptr, nullptr, &handles));
  EXPECT_STATUS(EFI_INVALID_PARAMETER,
                bs->LocateHandleBuffer(static_cast<EFI_LOCATE_SEARCH_TYPE>(7), &kProtocolA, nullptr, &count, &handles));
  // None of the failed calls may have left an array allocated.
  EXPECT_EQ(0u, firmware_.LivePoolAllocations());
}

// The size is in bytes and works both ways: the room available going in, the room needed coming
// out. With room for one handle and two matches, the call fails and reports the size of two.
TEST_F(LocateTest, LocateHandleReportsTheSizeItNeeds) {
  EFI_HANDLE first = NewHandle(kProtocolA);
  EFI_HANDLE second = NewHandle(kProtocolA);
  EFI_HANDLE buffer[2] = {};
  UINTN size = sizeof(EFI_HANDLE);
  EXPECT_STATUS(EFI_BUFFER_TOO_SMALL, bs->LocateHandle(ByProtocol, &kProtocolA, nullptr, &size, buffer));
  EXPECT_EQ(2 * sizeof(EFI_HANDLE), size);
  // The previous call has already raised `size` to what is needed, so the missing buffer is the
  // only thing wrong here.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->LocateHandle(ByProtocol, &kProtocolA, nullptr, &size, nullptr));
  ASSERT_STATUS(EFI_SUCCESS, bs->LocateHandle(ByProtocol, &kProtocolA, nullptr, &size, buffer));
  EXPECT_EQ(first, buffer[0]);
  EXPECT_EQ(second, buffer[1]);
  EXPECT_STATUS(EFI_NOT_FOUND, bs->LocateHandle(ByProtocol, &kProtocolB, nullptr, &size, buffer));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->LocateHandle(ByProtocol, &kProtocolA, nullptr, nullptr, buffer));
}

// The handle made first wins even though it received ProtocolA last. `a1` is therefore the
// expected answer and not `a2`, which was installed earlier on a younger handle.
TEST_F(LocateTest, LocateProtocolGivesTheFirstHandlesInterface) {
  int a1 = 0, a2 = 0;
  EFI_HANDLE first = NewHandle(kProtocolB);
  NewHandle(kProtocolA, &a2);
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallProtocolInterface(&first, &kProtocolA, EFI_NATIVE_INTERFACE, &a1));
  void* interface = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->LocateProtocol(&kProtocolA, nullptr, &interface));
  EXPECT_EQ(&a1, interface);
  EXPECT_STATUS(EFI_NOT_FOUND, bs->LocateProtocol(&kProtocolC, nullptr, &interface));
  // The variable held &a1 from the successful call, so a failed search has to clear it.
  EXPECT_EQ(nullptr, interface);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->LocateProtocol(nullptr, nullptr, &interface));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->LocateProtocol(&kProtocolA, nullptr, nullptr));
}

// Shared by the notification tests. Register ties an event to a protocol and returns the key,
// CountNotify counts each signal through the context pointer, and Next uses the key to fetch one
// queued installation at a time.
class ProtocolNotifyTest : public FirmwareTest {
 protected:
  static void EFIAPI CountNotify(EFI_EVENT, void* context) { ++static_cast<ProtocolNotifyTest*>(context)->notified; }

  // Checks use EXPECT because the ASSERT macros return without a value and cannot be used in a
  // function that returns one. The event is stored in the fixture, so a second call would
  // overwrite the first event.
  void* Register(const EFI_GUID& protocol) {
    EXPECT_STATUS(EFI_SUCCESS, bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, this, &event));
    void* key = nullptr;
    EXPECT_STATUS(EFI_SUCCESS, bs->RegisterProtocolNotify(&protocol, event, &key));
    return key;
  }

  // Null stands for any failure, so tests that call this install interfaces with real addresses. A
  // null interface could not be told from an exhausted queue.
  void* Next(const EFI_GUID& protocol, void* key) {
    void* interface = nullptr;
    EFI_STATUS status = bs->LocateProtocol(&protocol, key, &interface);
    return status == EFI_SUCCESS ? interface : nullptr;
  }

  // Kept as a member so that a test can close the event after Register has returned.
  EFI_EVENT event = nullptr;
  int notified = 0;
};

TEST_F(ProtocolNotifyTest, RegistrationKeyYieldsEachLaterInstallationOnce) {
  int earlier = 0, a1 = 0, a2 = 0, b = 0;
  NewHandle(kProtocolA, &earlier);
  void* key = Register(kProtocolA);
  EXPECT_EQ(nullptr, Next(kProtocolA, key));  // only installations after the registration count

  NewHandle(kProtocolA, &a1);
  EXPECT_EQ(1, notified);
  // An installation of another protocol must neither signal the event nor enter the queue, so the
  // count goes from 1 to 2 only with the next handle.
  NewHandle(kProtocolB, &b);
  EFI_HANDLE second = NewHandle(kProtocolA, &a2);
  EXPECT_EQ(2, notified);
  EXPECT_EQ(&a1, Next(kProtocolA, key));
  EXPECT_EQ(&a2, Next(kProtocolA, key));
  EXPECT_EQ(nullptr, Next(kProtocolA, key));

  int a3 = 0;
  // A reinstall counts as a new installation: it signals the event a third time and queues the
  // handle again, now yielding the new pointer.
  ASSERT_STATUS(EFI_SUCCESS, bs->ReinstallProtocolInterface(second, &kProtocolA, &a2, &a3));
  EXPECT_EQ(3, notified);
  EXPECT_EQ(&a3, Next(kProtocolA, key));
  void* interface = nullptr;
  // ProtocolB is installed on a handle, so the failure comes from the key alone.
  EXPECT_STATUS(EFI_NOT_FOUND, bs->LocateProtocol(&kProtocolB, key, &interface));  // the key of another protocol
}

// Both installations are queued, but the first is gone by the time the key is used. The search
// must pass over it and not return a dead interface or stop there.
TEST_F(ProtocolNotifyTest, InterfacesRemovedBeforeTheyAreLocatedAreSkipped) {
  void* key = Register(kProtocolA);
  int a1 = 0, a2 = 0;
  EFI_HANDLE gone = NewHandle(kProtocolA, &a1);
  NewHandle(kProtocolA, &a2);
  ASSERT_STATUS(EFI_SUCCESS, bs->UninstallProtocolInterface(gone, &kProtocolA, &a1));
  EXPECT_EQ(&a2, Next(kProtocolA, key));
}

TEST_F(ProtocolNotifyTest, LocateHandleByRegisterNotifyReturnsOneHandleAtATime) {
  void* key = Register(kProtocolA);
  EFI_HANDLE first = NewHandle(kProtocolA);
  EFI_HANDLE second = NewHandle(kProtocolA);
  EFI_HANDLE found[2] = {};
  UINTN size = 0;
  // Two handles are queued, yet the size reported is that of one. A call that fails for lack of
  // room must not use up its entry, since the next call still has to return `first`.
  EXPECT_STATUS(EFI_BUFFER_TOO_SMALL, bs->LocateHandle(ByRegisterNotify, nullptr, key, &size, found));
  EXPECT_EQ(sizeof(EFI_HANDLE), size);
  // There is room for two handles, but a search by key still delivers one and sets `size` to
  // match.
  size = sizeof found;
  ASSERT_STATUS(EFI_SUCCESS, bs->LocateHandle(ByRegisterNotify, nullptr, key, &size, found));
  EXPECT_EQ(sizeof(EFI_HANDLE), size);
  EXPECT_EQ(first, found[0]);
  UINTN count = 0;
  EFI_HANDLE* buffer = nullptr;
  // Both services advance the same queue: LocateHandle took `first`, so LocateHandleBuffer
  // continues with `second`.
  ASSERT_STATUS(EFI_SUCCESS, bs->LocateHandleBuffer(ByRegisterNotify, nullptr, key, &count, &buffer));
  ASSERT_EQ(1u, count);
  EXPECT_EQ(second, buffer[0]);
  EXPECT_STATUS(EFI_SUCCESS, bs->FreePool(buffer));
  EXPECT_STATUS(EFI_NOT_FOUND, bs->LocateHandleBuffer(ByRegisterNotify, nullptr, key, &count, &buffer));
  // The address of `count` is not a key that was ever handed out, and it is treated like an
  // exhausted one. Only a null key, tried next, is a parameter error.
  EXPECT_STATUS(EFI_NOT_FOUND, bs->LocateHandleBuffer(ByRegisterNotify, nullptr, &count, &count, &buffer));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->LocateHandleBuffer(ByRegisterNotify, nullptr, nullptr, &count, &buffer));
}

// The event is registered for the first protocol of the pair, and its notification looks for the
// second. Were the event signalled right after the first install, ProtocolB would not be found and
// the flag would stay false.
TEST_F(ProtocolNotifyTest, InstallMultipleNotifiesOnceEveryInterfaceIsInPlace) {
  struct Seen {
    EFI_BOOT_SERVICES* bs;
    void* key;
    // Starts false, so the test also fails if the notification does not run at all.
    bool second_present = false;
  } seen{bs, nullptr};
  auto notify = [](EFI_EVENT, void* context) __attribute__((ms_abi)) {
    auto* s = static_cast<Seen*>(context);
    void* interface = nullptr;
    s->second_present = s->bs->LocateProtocol(&kProtocolB, nullptr, &interface) == EFI_SUCCESS;
  };
  ASSERT_STATUS(EFI_SUCCESS, bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, notify, &seen, &event));
  ASSERT_STATUS(EFI_SUCCESS, bs->RegisterProtocolNotify(&kProtocolA, event, &seen.key));
  EFI_HANDLE handle = nullptr;
  ASSERT_STATUS(EFI_SUCCESS,
                bs->InstallMultipleProtocolInterfaces(&handle, &kProtocolA, nullptr, &kProtocolB, nullptr, nullptr));
  EXPECT_TRUE(seen.second_present);
}

// ProtocolA is installed after the event is closed, so there is an interface to find. The key must
// fail all the same, and the counter must stay at zero.
TEST_F(ProtocolNotifyTest, ClosingTheEventEndsTheRegistration) {
  void* key = Register(kProtocolA);
  ASSERT_STATUS(EFI_SUCCESS, bs->CloseEvent(event));
  NewHandle(kProtocolA);
  void* interface = nullptr;
  EXPECT_STATUS(EFI_NOT_FOUND, bs->LocateProtocol(&kProtocolA, key, &interface));
  EXPECT_EQ(0, notified);
}

TEST_F(ProtocolNotifyTest, RegisterChecksItsParameters) {
  void* key = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, this, &event));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->RegisterProtocolNotify(nullptr, event, &key));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->RegisterProtocolNotify(&kProtocolA, event, nullptr));
  // A missing protocol or key pointer is answered with a status alone. Passing something that is
  // not an event, as below, is additionally recorded as a fault.
  EXPECT_TRUE(firmware_.Faults().empty());
  // Something that is no event is a caller's mistake, as with every event service.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->RegisterProtocolNotify(&kProtocolA, &key, &key));
  EXPECT_EQ(std::vector<std::string>{"RegisterProtocolNotify of invalid, which is not open"}, firmware_.Faults());
  ForgiveFaults();
}

}  // namespace
}  // namespace sim_test
