#include "component_names.h"

#include "firmware.h"
#include "platform/protocols/component_name.h"
#include "platform/status.h"
#include "shared_values.h"

namespace fwtest {

namespace {

// The name and languages other firmware expects, from the table of shared values.
constexpr const CHAR16* kDriverName = shared_values::DriverName;

struct NameProtocol {
  const char* name;
  const EFI_GUID* guid;
  const char* languages;
};

constexpr NameProtocol kComponentName = {"ComponentName", &shared_values::EFI_COMPONENT_NAME_PROTOCOL_GUID,
                                         shared_values::ComponentNameLanguages};
constexpr NameProtocol kComponentName2 = {"ComponentName2", &shared_values::EFI_COMPONENT_NAME2_PROTOCOL_GUID,
                                          shared_values::ComponentName2Languages};
constexpr const NameProtocol* kNameProtocols[] = {&kComponentName, &kComponentName2};

struct NameQuery {
  const NameProtocol* protocol;
  const char* language;
  EFI_STATUS expected;
};

// Languages must match whole: "en-US" is refused although it begins with the supported "en".
constexpr NameQuery kNameQueries[] = {
    {&kComponentName, "eng", EFI_SUCCESS},        {&kComponentName, "en", EFI_UNSUPPORTED},
    {&kComponentName, "fra", EFI_UNSUPPORTED},    {&kComponentName2, "en", EFI_SUCCESS},
    {&kComponentName2, "en-US", EFI_UNSUPPORTED}, {&kComponentName2, "eng", EFI_UNSUPPORTED},
};

EFI_COMPONENT_NAME_PROTOCOL* NameProtocolOn(EFI_HANDLE handle, const NameProtocol& protocol) {
  // A binding that was not found has a null handle; callers then see the same null as for a
  // missing protocol.
  if (handle == nullptr) return nullptr;
  // By GUID: the two name protocols share one structure, so their type cannot name them.
  EFI_COMPONENT_NAME_PROTOCOL* names = nullptr;
  EFI_STATUS status = firmware.boot->HandleProtocol(handle, protocol.guid, reinterpret_cast<void**>(&names));
  return EFI_ERROR(status) ? nullptr : names;
}

template <typename Char>
bool SameString(const Char* a, const Char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != Char{} && *a == *b) ++a, ++b;
  // The loop stops at the first difference or at the end of a. For "en" against "en-US" it leaves
  // zero against '-', so a prefix is not equal.
  return *a == *b;
}

void CheckNameQuery(Report& report, EFI_COMPONENT_NAME_PROTOCOL* names, const NameQuery& query) {
  Text name = Text(query.protocol->name).Add(" GetDriverName \"").Add(query.language).Add("\"");
  if (names == nullptr) {
    report.Check(name, false, Text("protocol not found"));
    return;
  }
  // Starts null, so a success that sets no name fails the comparison below instead of reading a
  // stray pointer.
  CHAR16* driver_name = nullptr;
  EFI_STATUS status = names->GetDriverName(names, query.language, &driver_name);
  // The name counts only where success is expected; for a refusal the status alone decides.
  bool named = query.expected != EFI_SUCCESS || SameString<CHAR16>(driver_name, kDriverName);
  Text detail = Text("status ").AddHex(status).Add(", expected ").AddHex(query.expected);
  if (status == EFI_SUCCESS) detail.Add(", name \"").AddWide(driver_name).Add("\"");
  report.Check(name, status == query.expected && named, detail);
}

}  // namespace

void CheckComponentNames(Report& report, const LoadedDriver& driver) {
  for (const NameProtocol* protocol : kNameProtocols) {
    const NameProtocol& info = *protocol;
    EFI_COMPONENT_NAME_PROTOCOL* on_input = NameProtocolOn(driver.text_input_binding, info);
    EFI_COMPONENT_NAME_PROTOCOL* on_output = NameProtocolOn(driver.text_output_binding, info);
    report.Check(Text(info.name).Add(": one instance on both binding handles"),
                 on_input != nullptr && on_input == on_output,
                 Text("text input handle ")
                     .AddHex(reinterpret_cast<UINTN>(on_input))
                     .Add(", text output handle ")
                     .AddHex(reinterpret_cast<UINTN>(on_output)));
    // The checks below read through this instance; its absence has been reported just above.
    if (on_input == nullptr) continue;
    report.Check(Text(info.name).Add(": SupportedLanguages \"").Add(info.languages).Add("\""),
                 SameString(on_input->SupportedLanguages, info.languages),
                 Text("SupportedLanguages \"").Add(on_input->SupportedLanguages).Add("\""));
    // A refusal must also leave this pointer untouched. The language passed is a supported one, so
    // it cannot be the reason for the refusal.
    CHAR16* controller_name = nullptr;
    EFI_STATUS status =
        on_input->GetControllerName(on_input, driver.text_input_binding, nullptr, info.languages, &controller_name);
    report.Check(Text(info.name).Add(": no controller names"), status == EFI_UNSUPPORTED && controller_name == nullptr,
                 Text("GetControllerName status ").AddHex(status));
  }
  for (const NameQuery& query : kNameQueries) {
    CheckNameQuery(report, NameProtocolOn(driver.text_input_binding, *query.protocol), query);
  }
}

}  // namespace fwtest
