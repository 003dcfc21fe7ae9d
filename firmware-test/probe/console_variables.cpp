#include "console_variables.h"

#include "platform/status.h"
#include "shared_values.h"

namespace fwtest {

namespace {

class VariableName {
 public:
  // Copies at most 31 characters, cutting a longer name short; the array's 32nd element leaves
  // room for the terminator.
  explicit VariableName(const char* ascii) {
    UINTN length = 0;
    for (; ascii[length] != '\0' && length < kCapacity; ++length) wide_[length] = static_cast<CHAR16>(ascii[length]);
    wide_[length] = u'\0';
  }
  const CHAR16* Get() const { return wide_; }

 private:
  static constexpr UINTN kCapacity = 31;
  CHAR16 wide_[kCapacity + 1];
};

constexpr UINT32 kVolatileAttributes =
    shared_values::EFI_VARIABLE_BOOTSERVICE_ACCESS | shared_values::EFI_VARIABLE_RUNTIME_ACCESS;

}  // namespace

void ReadGlobalVariable(const char* name, VariableContents& contents) {
  VariableName wide(name);
  UINTN size = 0;
  contents.status =
      firmware.runtime->GetVariable(wide.Get(), &shared_values::EFI_GLOBAL_VARIABLE, nullptr, &size, nullptr);
  if (contents.status != EFI_BUFFER_TOO_SMALL) return;
  contents.data.reset(static_cast<UINT8*>(pcm::PoolAlloc(size)));
  if (!contents.data) {
    contents.status = EFI_OUT_OF_RESOURCES;
    return;
  }
  contents.size = size;
  contents.status = firmware.runtime->GetVariable(wide.Get(), &shared_values::EFI_GLOBAL_VARIABLE, &contents.attributes,
                                                  &contents.size, contents.data.get());
}

bool SetConsoleVariable(Report& report, const char* name, const TestPath& devices) {
  VariableName wide(name);
  EFI_STATUS status =
      firmware.runtime->SetVariable(wide.Get(), &shared_values::EFI_GLOBAL_VARIABLE,
                                    EFI_VARIABLE_NON_VOLATILE | kVolatileAttributes, devices.Size(), devices.Get());
  if (EFI_ERROR(status)) {
    report.Note(Text("the firmware refused a non-volatile ")
                    .Add(name)
                    .Add(" (status ")
                    .AddHex(status)
                    .Add("); it is set volatile instead"));
    status = firmware.runtime->SetVariable(wide.Get(), &shared_values::EFI_GLOBAL_VARIABLE, kVolatileAttributes,
                                           devices.Size(), devices.Get());
  }
  return report.Check(Text("set ").Add(name), !EFI_ERROR(status), Text("SetVariable status ").AddHex(status));
}

}  // namespace fwtest
