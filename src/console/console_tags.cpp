#include "console/console_tags.h"

#include "lib/protocols.h"

namespace pcm {

void TagInstall(EFI_HANDLE controller, const EFI_GUID& tag) {
  // A tag that cannot be installed changes nothing about the device having started; the
  // multiplexer just does not take it in that role.
  static_cast<void>(BootServices->InstallMultipleProtocolInterfaces(&controller, &tag, static_cast<VOID*>(nullptr),
                                                                    static_cast<VOID*>(nullptr)));
}

void TagUninstall(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller, const EFI_GUID& tag) {
  // Only a handle without the tag has nothing to take off. A test that fails otherwise tells
  // nothing about the tag, and a tag left behind would keep a stopped device a console.
  if (ProtocolTest(controller, tag, binding->DriverBindingHandle, controller) == EFI_UNSUPPORTED) return;
  // Stop goes on whatever the firmware answers: there is nothing else to undo the mark with.
  static_cast<void>(BootServices->UninstallMultipleProtocolInterfaces(controller, &tag, static_cast<VOID*>(nullptr),
                                                                      static_cast<VOID*>(nullptr)));
}

}  // namespace pcm
