#include "console_checks.h"

#include "console_variables.h"
#include "firmware.h"
#include "lib/mem.h"
#include "lib/pool.h"
#include "platform/status.h"
#include "shared_values.h"

namespace fwtest {

namespace {

// The tags and the text protocols are the table of shared values', not the driver's, so that a
// wrong GUID in the driver shows.
struct Tag {
  // One bit for each tag, so a device's whole set fits a UINT8 and is compared in one step.
  TagBit bit;
  const char* name;
  EFI_GUID guid;
};

constexpr Tag kTags[] = {
    {kConInTag, "ConInTag", shared_values::ConInTagGuid},
    {kConOutTag, "ConOutTag", shared_values::ConOutTagGuid},
    {kErrOutTag, "ErrOutTag", shared_values::ErrOutTagGuid},
};

// ConInDev, ConOutDev and ErrOutDev are written alike.
constexpr UINT32 kDeviceListAttributes = shared_values::ConInDev.attributes;

bool IsTextDevice(Device device) {
  return RoleOf(device) == DeviceRole::TextInput || RoleOf(device) == DeviceRole::TextOutput;
}

const EFI_GUID& TextProtocolOf(Device device) {
  return RoleOf(device) == DeviceRole::TextInput ? shared_values::EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID
                                                 : shared_values::EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID;
}

EFI_HANDLE BindingFor(const LoadedDriver& driver, Device device) {
  return RoleOf(device) == DeviceRole::TextInput ? driver.text_input_binding : driver.text_output_binding;
}

// A tag is a protocol GUID installed on the handle, so the handle's protocol list is enough and no
// interface is opened. A failed call counts as no tags.
UINT8 TagsOn(EFI_HANDLE handle) {
  pcm::PoolPtr<EFI_GUID*> protocols;
  UINTN count = 0;
  if (EFI_ERROR(firmware.boot->ProtocolsPerHandle(handle, protocols.Out(), &count))) return kNoTags;
  UINT8 tags = kNoTags;
  for (UINTN i = 0; i < count; ++i) {
    for (const Tag& tag : kTags) {
      // The list holds pointers to GUIDs stored elsewhere, so the contents are compared, not the
      // addresses.
      if (pcm::MemCompare(protocols[i], &tag.guid, sizeof(EFI_GUID)) == 0) tags |= tag.bit;
    }
  }
  return tags;
}

// Whether the agent has the protocol on the handle opened BY_DRIVER.
bool HeldBy(EFI_HANDLE handle, const EFI_GUID& protocol, EFI_HANDLE agent) {
  // A binding that was not found has a null handle and holds nothing.
  if (agent == nullptr) return false;
  pcm::PoolPtr<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> entries;
  UINTN count = 0;
  if (EFI_ERROR(firmware.boot->OpenProtocolInformation(handle, &protocol, entries.Out(), &count))) return false;
  for (UINTN i = 0; i < count; ++i) {
    // The attribute is tested as a bit, so an open that is both BY_DRIVER and EXCLUSIVE counts
    // too.
    if (entries[i].AgentHandle == agent && (entries[i].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0) return true;
  }
  return false;
}

// Joins the names in table order: kConInTag | kErrOutTag, which is 5, gives "ConInTag+ErrOutTag".
Text& AddTags(Text& text, UINT8 tags) {
  if (tags == kNoTags) return text.Add("no tags");
  const char* separator = "";
  for (const Tag& tag : kTags) {
    if ((tags & tag.bit) == 0) continue;
    text.Add(separator).Add(tag.name);
    separator = "+";
  }
  return text;
}

// The list ends at the first None or at its capacity; None in first place means the variable
// should not exist.
Text& AddDeviceList(Text& text, const DeviceList& list) {
  if (list.devices[0] == Device::None) return text.Add("absent");
  text.Add("[");
  for (UINTN i = 0; i < DeviceList::kCapacity && list.devices[i] != Device::None; ++i) {
    text.Add(i == 0 ? "" : ", ").Add(DeviceName(list.devices[i]));
  }
  return text.Add("]");
}

// Starts a new item of a "; "-separated list of findings.
Text& AddFinding(Text& findings, Device device) {
  return findings.Add(findings.Empty() ? "" : "; ").Add(DeviceName(device));
}

}  // namespace

// Walks the nodes and closes an instance at each end node. With 20 bytes of nodes and a 4-byte end
// node, offset becomes 24, the instance length 24 - 4 - 0 = 20, and the next instance starts at
// 24.
Text& AddInstances(Text& text, const UINT8* data, UINTN size) {
  text.Add("[");
  UINTN instance_start = 0;
  UINTN offset = 0;
  while (offset + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= size) {
    auto node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(data + offset);
    // The length is stored low byte first: 0x2C, 0x01 is 0x012C, or 300 bytes.
    UINTN length = node->Length[0] | (node->Length[1] << 8);
    // A length below the header size could keep the walk from advancing, and one beyond the
    // remaining bytes would lead past the buffer.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || length > size - offset) break;
    offset += length;
    if (node->Type != END_DEVICE_PATH_TYPE) continue;

    // The offset is already past the end node, whose length is taken off again so that only the
    // instance's own nodes are compared.
    UINTN instance_length = offset - length - instance_start;
    const char* name = "unknown path";
    for (UINTN index = kFirstDevice; index < kDeviceCount; ++index) {
      Device device = static_cast<Device>(index);
      if (PathOf(device).SameNodes(data + instance_start, instance_length)) name = DeviceName(device);
    }
    text.Add(instance_start == 0 ? "" : ", ").Add(name);
    instance_start = offset;
    if (node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) return text.Add("]");
  }
  // Reached when a node's length is unusable or the data runs out before an end-entire node;
  // offset is where the walk stopped.
  return text.Add(", malformed at byte ").AddDecimal(offset).Add("]");
}

void CheckDeviceListVariable(Report& report, const Text& label, const char* variable, const DeviceList& expected) {
  VariableContents contents;
  ReadGlobalVariable(variable, contents);
  Text name = Text(label).Add(": ").Add(variable);
  Text detail("expected ");
  AddDeviceList(detail, expected).Add(", found ");
  if (contents.status == EFI_SUCCESS) {
    AddInstances(detail, contents.data.get(), contents.size).Add(" with attributes ").AddHex(contents.attributes);
  } else {
    detail.Add("status ").AddHex(contents.status);
  }

  // Only EFI_NOT_FOUND proves absence; any other error fails the check.
  if (expected.devices[0] == Device::None) {
    report.Check(name, contents.status == EFI_NOT_FOUND, detail);
    return;
  }
  // The status is tested first, so the data is compared only after a complete read. Comparing
  // bytes makes the order of the instances count.
  bool listed = contents.status == EFI_SUCCESS && PathOf(expected).SameBytes(contents.data.get(), contents.size);
  report.Check(name, listed && contents.attributes == kDeviceListAttributes, detail);
}

void CheckTags(Report& report, const Text& label, const DeviceState (&expected)[kDeviceCount]) {
  Text findings;
  for (UINTN index = kFirstDevice; index < kDeviceCount; ++index) {
    Device device = static_cast<Device>(index);
    UINT8 found = TagsOn(HandleOf(device));
    if (found == expected[index].tags) continue;
    AddTags(AddFinding(findings, device).Add(" has "), found).Add(", expected ");
    AddTags(findings, expected[index].tags);
  }
  report.Check(Text(label).Add(": tags"), findings.Empty(), findings);
}

void CheckOpens(Report& report, const Text& label, const LoadedDriver& driver,
                const DeviceState (&expected)[kDeviceCount]) {
  Text findings;
  for (UINTN index = kFirstDevice; index < kDeviceCount; ++index) {
    Device device = static_cast<Device>(index);
    if (!IsTextDevice(device)) continue;
    EFI_HANDLE handle = HandleOf(device);
    bool held = HeldBy(handle, TextProtocolOf(device), BindingFor(driver, device));
    if (held != expected[index].held) AddFinding(findings, device).Add(held ? " held" : " not held");
    // The probe's own image plays the other driver, so it must still appear as the BY_DRIVER
    // agent, whatever the expected state says about the bindings.
    if (ClaimedByAnotherDriver(device) && !HeldBy(handle, TextProtocolOf(device), firmware.probe_image)) {
      AddFinding(findings, device).Add(" lost by the driver that claimed it");
    }
  }
  report.Check(Text(label).Add(": text protocols held BY_DRIVER by the bindings"), findings.Empty(), findings);
}

}  // namespace fwtest
