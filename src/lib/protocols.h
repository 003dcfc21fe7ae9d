// Every protocol the driver opens, tests, closes or finds goes through here, named by its
// interface structure: the GUID comes with the type (ProtocolGuid), so no call can pair a GUID
// with the wrong structure or needs a cast. Tags, which have no structure, go by their GUID.
//
// Which opens must be closed is the attribute's business: GET_PROTOCOL and BY_HANDLE_PROTOCOL
// take no reference the driver must give back, TEST_PROTOCOL opens nothing at all, and a
// BY_DRIVER open is held until CloseProtocol, which ScopedDriverOpen makes hard to forget.
#pragma once

#include "lib/firmware_tables.h"
#include "platform/status.h"
#include "platform/tables/smm_system_table.h"

namespace pcm {

// `agent` opens for `controller`; GET_PROTOCOL and TEST_PROTOCOL may name neither. The forms
// that take a GUID serve code that names an interface by a GUID other than its structure's own
// (the probe, which looks for what the driver installs by the published GUIDs).
template <class Interface>
[[nodiscard]] EFI_STATUS ProtocolOpen(EFI_HANDLE handle, const EFI_GUID& protocol, Interface** interface,
                                      EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes) {
  return BootServices->OpenProtocol(handle, &protocol, reinterpret_cast<VOID**>(interface), agent, controller,
                                    attributes);
}
template <class Protocol>
[[nodiscard]] EFI_STATUS ProtocolOpen(EFI_HANDLE handle, Protocol** interface, EFI_HANDLE agent, EFI_HANDLE controller,
                                      UINT32 attributes) {
  return ProtocolOpen(handle, ProtocolGuid<Protocol>::value, interface, agent, controller, attributes);
}

// Whether the handle carries the protocol.
[[nodiscard]] inline EFI_STATUS ProtocolTest(EFI_HANDLE handle, const EFI_GUID& protocol, EFI_HANDLE agent,
                                             EFI_HANDLE controller) {
  return BootServices->OpenProtocol(handle, &protocol, nullptr, agent, controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
}
template <class Protocol>
[[nodiscard]] EFI_STATUS ProtocolTest(EFI_HANDLE handle, EFI_HANDLE agent, EFI_HANDLE controller) {
  return ProtocolTest(handle, ProtocolGuid<Protocol>::value, agent, controller);
}

template <class Protocol>
[[nodiscard]] EFI_STATUS ProtocolClose(EFI_HANDLE handle, EFI_HANDLE agent, EFI_HANDLE controller) {
  return BootServices->CloseProtocol(handle, &ProtocolGuid<Protocol>::value, agent, controller);
}

// HandleProtocol: the interface on the handle, opened in the firmware's name.
template <class Interface>
[[nodiscard]] EFI_STATUS ProtocolOnHandle(EFI_HANDLE handle, const EFI_GUID& protocol, Interface** interface) {
  return BootServices->HandleProtocol(handle, &protocol, reinterpret_cast<VOID**>(interface));
}
template <class Protocol>
[[nodiscard]] EFI_STATUS ProtocolOnHandle(EFI_HANDLE handle, Protocol** interface) {
  return ProtocolOnHandle(handle, ProtocolGuid<Protocol>::value, interface);
}

// LocateProtocol: the first instance the firmware knows. An interface that has no structure of
// its own here (a list head, another module's record) goes by its GUID.
template <class Interface>
[[nodiscard]] EFI_STATUS ProtocolLocate(const EFI_GUID& protocol, Interface** interface) {
  return BootServices->LocateProtocol(&protocol, nullptr, reinterpret_cast<VOID**>(interface));
}
template <class Protocol>
[[nodiscard]] EFI_STATUS ProtocolLocate(Protocol** interface) {
  return ProtocolLocate(ProtocolGuid<Protocol>::value, interface);
}

// SmmLocateProtocol: the same lookup in SMRAM's own database, for code that runs inside SMM.
template <class Interface>
[[nodiscard]] EFI_STATUS SmmProtocolLocate(const EFI_SMM_SYSTEM_TABLE2& smst, const EFI_GUID& protocol,
                                           Interface** interface) {
  return smst.SmmLocateProtocol(&protocol, nullptr, reinterpret_cast<VOID**>(interface));
}
template <class Protocol>
[[nodiscard]] EFI_STATUS SmmProtocolLocate(const EFI_SMM_SYSTEM_TABLE2& smst, Protocol** interface) {
  return SmmProtocolLocate(smst, ProtocolGuid<Protocol>::value, interface);
}

// InstallProtocolInterface of a native interface; a null *handle gets a new handle.
template <class Interface>
[[nodiscard]] EFI_STATUS ProtocolInstall(EFI_HANDLE* handle, const EFI_GUID& protocol, Interface* interface) {
  return BootServices->InstallProtocolInterface(handle, &protocol, EFI_NATIVE_INTERFACE, interface);
}

// LocateDevicePath: of the handles that carry the protocol, the one whose own path is the
// longest prefix of *path; *path is moved on to what follows that prefix.
template <class Protocol>
[[nodiscard]] EFI_STATUS ProtocolAlongPath(EFI_DEVICE_PATH_PROTOCOL** path, EFI_HANDLE* device) {
  return BootServices->LocateDevicePath(&ProtocolGuid<Protocol>::value, path, device);
}

// A BY_DRIVER open that is closed again when it goes out of scope, unless the driver decided to
// go on holding the protocol (Keep); a binding then closes it in its Stop. A failed Open
// leaves nothing to close.
template <class Protocol>
class ScopedDriverOpen {
 public:
  ScopedDriverOpen(EFI_HANDLE handle, EFI_HANDLE agent, EFI_HANDLE controller)
      : handle_(handle), agent_(agent), controller_(controller) {}
  ~ScopedDriverOpen() {
    // Nothing is left to do about a close the firmware refuses.
    if (opened_ && !kept_) static_cast<void>(ProtocolClose<Protocol>(handle_, agent_, controller_));
  }
  ScopedDriverOpen(const ScopedDriverOpen&) = delete;
  ScopedDriverOpen& operator=(const ScopedDriverOpen&) = delete;

  [[nodiscard]] EFI_STATUS Open() {
    EFI_STATUS status = ProtocolOpen(handle_, &interface_, agent_, controller_, EFI_OPEN_PROTOCOL_BY_DRIVER);
    opened_ = !EFI_ERROR(status);
    return status;
  }

  void Keep() { kept_ = true; }

 private:
  EFI_HANDLE handle_;
  EFI_HANDLE agent_;
  EFI_HANDLE controller_;
  // BY_DRIVER wants somewhere to put the interface, used or not.
  Protocol* interface_ = nullptr;
  bool opened_ = false;
  bool kept_ = false;
};

}  // namespace pcm
