/*
 * Builds the JSON summary of one driver's HII strings by finding the package list whose driver
 * handle equals the run's driver image, then reading that list language by language. The result
 * starts in its unregistered shape, so both early returns still carry all three keys.
 */
#include "sim/fwsim/strings_report.h"

#include <algorithm>

#include "sim/text/utf8.h"

namespace fwsim {

namespace {

using Json = nlohmann::ordered_json;

// The strings the driver fills from the firmware information region.
constexpr EFI_STRING_ID kFirmwareInformationStrings[] = {21, 22, 23};

}  // namespace

Json StringsReport(const BoardRun& run) {
  Json strings = {{"registered", false}, {"languages", Json::array()}, {"firmware_information", Json::array()}};
  const sim::HiiDatabase* hii = run.Board().Platform().Hii();
  if (hii == nullptr) return strings;
  const auto& lists = hii->PackageLists();
  auto list = std::find_if(lists.begin(), lists.end(), [&](const auto& candidate) {
    // Without the null test, a run that has no driver image would match a list whose handle is
    // also null.
    return run.DriverImage() != nullptr && candidate->driver_handle == run.DriverImage();
  });
  if (list == lists.end()) return strings;
  strings["registered"] = true;
  for (const sim::HiiStringPackage& package : (*list)->string_packages)
    strings["languages"].push_back(package.language);
  for (EFI_STRING_ID id : kFirmwareInformationStrings) {
    Json texts = Json::object();
    for (const sim::HiiStringPackage& package : (*list)->string_packages) {
      auto text = package.strings.find(id);
      texts[package.language] = text == package.strings.end() ? Json(nullptr) : Json(sim::Utf8(text->second));
    }
    // A list with no string packages still yields an entry per id, with an empty texts object.
    strings["firmware_information"].push_back({{"id", id}, {"texts", texts}});
  }
  return strings;
}

}  // namespace fwsim
