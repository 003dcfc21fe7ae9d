/*
 * Turns GUIDs into readable text: a known short name if there is one, otherwise the hex form. The
 * names sit in one process-wide map, seeded on first use and open to additions at run time. The
 * byte-wise operators defined first are what let EFI_GUID serve as that map's key.
 */
#include "sim/guid_text.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/protocols/component_name.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/driver_binding.h"
#include "platform/protocols/graphics_output.h"
#include "platform/protocols/loaded_image.h"
#include "platform/protocols/pci_io.h"
#include "platform/protocols/simple_text_in.h"
#include "platform/protocols/simple_text_out.h"
#include "platform/tables/boot_services.h"

namespace sim {

// Comparing raw bytes works because the 4, 2, 2 and 8 byte fields fill the 16 bytes with no
// padding.
bool operator==(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// This is memory order, not text order: on a little-endian host, Data1 0x00000100 sorts before
// 0x00000001.
bool operator<(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof a) < 0; }

namespace {

std::map<EFI_GUID, std::string>& Names() {
  static std::map<EFI_GUID, std::string> names = {
      {EFI_DEVICE_PATH_PROTOCOL_GUID, "DevicePath"},
      {EFI_LOADED_IMAGE_PROTOCOL_GUID, "LoadedImage"},
      {EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID, "LoadedImageDevicePath"},
      {EFI_DRIVER_BINDING_PROTOCOL_GUID, "DriverBinding"},
      {EFI_COMPONENT_NAME_PROTOCOL_GUID, "ComponentName"},
      {EFI_COMPONENT_NAME2_PROTOCOL_GUID, "ComponentName2"},
      {EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, "SimpleTextIn"},
      {EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, "SimpleTextOut"},
      {EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, "GraphicsOutput"},
      {EFI_PCI_IO_PROTOCOL_GUID, "PciIo"},
      {EFI_GLOBAL_VARIABLE, "GlobalVariable"},
      {EFI_EVENT_GROUP_EXIT_BOOT_SERVICES, "ExitBootServicesGroup"},
      {EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE, "VirtualAddressChangeGroup"},
      {EFI_EVENT_GROUP_READY_TO_BOOT, "ReadyToBootGroup"},
  };
  return names;
}

}  // namespace

std::string GuidText(const EFI_GUID& g) {
  // 32 hex digits, 4 hyphens and the terminator make 37.
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::string GuidName(const EFI_GUID& guid) {
  auto it = Names().find(guid);
  // Looking up with find leaves the map unchanged when a GUID has no name.
  return it != Names().end() ? it->second : GuidText(guid);
}

// Assigning through the index replaces an earlier name, including a seeded one.
void RegisterGuidName(const EFI_GUID& guid, std::string name) { Names()[guid] = std::move(name); }

}  // namespace sim
