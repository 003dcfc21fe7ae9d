/*
 * Records each traced call in the newest group and gives its caller a number that stands for it
 * until the result is known. A call passes through Begin, then Failing if its member can fail,
 * then End; when Failing returns a status it has already ended the call. The constructor wraps the
 * service tables and the destructor undoes that, both telling the firmware that the tables
 * changed.
 */
#include "sim/core/call_trace.h"

#include <cstdio>
#include <cstdlib>

#include "sim/core/traced_member.h"
#include "sim/core/traced_tables.h"
#include "sim/text/device_path_text.h"
#include "sim/text/guid_text.h"
#include "sim/text/hex_text.h"
#include "sim/text/status_text.h"
#include "sim/text/utf8.h"

namespace sim {

namespace {

CallTrace*& ActiveTrace() {
  static CallTrace* active = nullptr;
  return active;
}

// Far beyond any path the driver hands a service; a path's own end node ends it sooner.
constexpr size_t kMostPathBytes = 4096;

}  // namespace

std::string GuidArgument(const EFI_GUID* guid) { return guid == nullptr ? "NULL" : GuidName(*guid); }

std::string TextArgument(const CHAR16* text) {
  return text == nullptr ? "NULL" : "\"" + Utf8(std::u16string_view(text)) + "\"";
}

std::string PathArgument(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return path == nullptr ? "NULL" : DevicePathToText(path, kMostPathBytes);
}

std::string PointerArgument(const Firmware& firmware, void* pointer) {
  if (pointer == nullptr) return "NULL";
  return firmware.IsValidHandle(pointer) ? firmware.HandleName(pointer) : "…";
}

std::string NumberArgument(uint64_t value) { return value < 10 ? std::to_string(value) : HexNumber(value); }

std::string StatusResult(EFI_STATUS status) { return StatusName(status); }

CallTrace::CallTrace(Firmware& firmware, const DriverImage& driver) : firmware_(firmware), driver_(driver) {
  if (ActiveTrace() != nullptr) {
    std::fprintf(stderr, "sim::CallTrace: a trace is already running\n");
    std::abort();
  }
  ActiveTrace() = this;
  WrapServiceTables(*this, *firmware.BootServices(), *firmware.RuntimeServices());
  firmware.ServiceTablesChanged();
}

CallTrace::~CallTrace() {
  // Undone newest first, so a slot changed twice ends with its oldest value.
  for (auto restore = restores_.rbegin(); restore != restores_.rend(); ++restore) (*restore)();
  firmware_.ServiceTablesChanged();
  ActiveTrace() = nullptr;
}

void CallTrace::WrapModules() { WrapModuleInterfaces(*this, firmware_); }

// A group that made no calls is kept, a start-up step that called nothing being worth knowing,
// unless the new group is a part of it ("DriverEntry" before its first start-up step).
void CallTrace::BeginGroup(std::string label) {
  // Dropping the group leaves every entry of calls_ valid: it holds no calls, so none refers to
  // it, and the new group takes over its index.
  if (!groups_.empty() && groups_.back().calls.empty() && label.starts_with(groups_.back().label)) groups_.pop_back();
  groups_.push_back({std::move(label), {}});
}

CallTrace* CallTrace::Active() { return ActiveTrace(); }

bool CallTrace::FromDriver(const void* return_address) const { return driver_.InCode(return_address); }

size_t CallTrace::Begin(std::string service, std::vector<std::string> arguments) {
  if (groups_.empty()) BeginGroup("");
  std::vector<TracedCall>& calls = groups_.back().calls;
  calls.push_back({std::move(service), std::move(arguments), "", false});
  // Kept as positions because both vectors may reallocate as they grow: the first call of the
  // third group is {2, 0}.
  calls_.push_back({groups_.size() - 1, calls.size() - 1});
  return calls_.size() - 1;
}

void CallTrace::Lookup(std::string_view service, std::vector<std::string> arguments, EFI_STATUS status) {
  // Lookups bypass Failing, so they are neither counted as failable nor failed by a plan.
  End(Begin(std::string(service), std::move(arguments)), StatusResult(status), EFI_ERROR(status));
}

void CallTrace::End(size_t call, std::string result, bool failed) {
  TracedCall& traced = groups_[calls_[call].group].calls[calls_[call].index];
  traced.result = std::move(result);
  traced.failed = failed;
}

std::optional<EFI_STATUS> CallTrace::Failing(size_t call) {
  TracedCall& traced = groups_[calls_[call].group].calls[calls_[call].index];
  // Counted before the plan is checked, and without a plan too. With a plan for call 3, counts 1
  // and 2 pass and the third call fails. The count runs from the start of the trace, so a plan
  // naming a call already made never matches.
  const size_t count = ++failable_calls_[traced.service];
  if (!plan_ || injected_ || plan_->service != traced.service || plan_->call != count) return std::nullopt;
  injected_ = true;
  traced.injected = true;
  End(call, StatusResult(plan_->status), EFI_ERROR(plan_->status));
  return plan_->status;
}

}  // namespace sim
