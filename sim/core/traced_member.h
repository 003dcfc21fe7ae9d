// A member of a firmware table or interface wrapped for the call trace (call_trace.h): the
// wrapper calls the member it replaced and, when the call came from the driver's code, records
// it with its arguments and its result, or fails it when the trace's plan names it (without
// calling the member). One wrapper per member, so a member has one original: an instance whose
// member is another function is left as it is.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/protocols/device_path.h"
#include "platform/status.h"
#include "sim/core/call_trace.h"

namespace sim {

// Arguments as a person reads them.
std::string GuidArgument(const EFI_GUID* guid);                        // its name, or NULL
std::string TextArgument(const CHAR16* text);                          // "quoted", or NULL
std::string PathArgument(const EFI_DEVICE_PATH_PROTOCOL* path);        // the path's text, or NULL
std::string PointerArgument(const Firmware& firmware, void* pointer);  // a handle's name, NULL, or …
std::string NumberArgument(uint64_t value);                            // decimal below 10, else hex
std::string StatusResult(EFI_STATUS status);

template <class T>
std::string ArgumentText(const Firmware& firmware, T value) {
  using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
  if constexpr (std::is_same_v<Pointee, EFI_GUID>) {
    return GuidArgument(value);
  } else if constexpr (std::is_same_v<Pointee, CHAR16>) {
    return TextArgument(value);
  } else if constexpr (std::is_same_v<Pointee, EFI_DEVICE_PATH_PROTOCOL>) {
    return PathArgument(value);
  } else if constexpr (std::is_same_v<T, EFI_DEVICE_PATH_PROTOCOL**>) {
    // LocateDevicePath's path in, before the service moves it along.
    return PathArgument(value == nullptr ? nullptr : *value);
  } else if constexpr (std::is_same_v<T, void*>) {  // a handle, an event or an interface
    return PointerArgument(firmware, value);
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return NumberArgument(static_cast<uint64_t>(value));
  } else {
    return "…";  // a buffer, an out-parameter or a function: nothing a reader needs
  }
}

// What a member returns: EFI_STATUS is a UINTN like the values some members return (a PCD's),
// so its type alone does not tell.
enum class Returns { Status, Value };

template <class R>
std::string ResultText(R result, Returns returns) {
  if constexpr (std::is_pointer_v<R>)
    return result == nullptr ? "NULL" : "a pointer";
  else if (returns == Returns::Status)
    return StatusResult(static_cast<EFI_STATUS>(result));
  else
    return NumberArgument(static_cast<uint64_t>(result));
}

template <class R>
bool ResultFailed(R result, Returns returns) {
  if constexpr (std::is_pointer_v<R>)
    return false;
  else
    return returns == Returns::Status && EFI_ERROR(static_cast<EFI_STATUS>(result));
}

template <auto Member, class = decltype(Member)>
struct TracedMember;

template <auto Member, class Table, class R, class... A>
struct TracedMember<Member, R (EFIAPI* Table::*)(A...)> {
  using Function = R(EFIAPI*)(A...);
  static inline Function original = nullptr;
  static inline std::string name;
  static inline Returns returns = Returns::Status;

  static R EFIAPI Call(A... args) {
    CallTrace* trace = CallTrace::Active();
    if (trace == nullptr || !trace->FromDriver(__builtin_return_address(0))) return original(args...);
    size_t call = trace->Begin(name, {ArgumentText(trace->TracedFirmware(), args)...});
    if constexpr (std::is_void_v<R>) {
      original(args...);
      trace->End(call, "", false);
    } else {
      if constexpr (!std::is_pointer_v<R>)
        if (returns == Returns::Status)
          if (std::optional<EFI_STATUS> failure = trace->Failing(call)) return static_cast<R>(*failure);
      R result = original(args...);
      trace->End(call, ResultText(result, returns), ResultFailed(result, returns));
      return result;
    }
  }
};

// The variadic install and uninstall services: the pairs are read and passed on as a fixed list,
// padded with nulls after the list's terminating null, which the service never reads.
template <auto Member, class Table, class First>
struct TracedMember<Member, EFI_STATUS (EFIAPI* Table::*)(First, ...)> {
  using Function = EFI_STATUS(EFIAPI*)(First, ...);
  static inline Function original = nullptr;
  static inline std::string name;
  static inline Returns returns = Returns::Status;
  static constexpr size_t kMostPairs = 16;
  static constexpr size_t kListSize = 2 * kMostPairs + 1;  // the pairs and their end

  static EFI_STATUS EFIAPI Call(First first, ...) {
    std::array<void*, kListSize> list{};
    __builtin_ms_va_list args;
    __builtin_ms_va_start(args, first);
    size_t pairs = 0;
    for (; (list[2 * pairs] = __builtin_va_arg(args, void*)) != nullptr; ++pairs) {
      if (pairs == kMostPairs) {
        std::fprintf(stderr, "sim: the call trace passes on at most %zu interface pairs\n", kMostPairs);
        std::abort();
      }
      list[2 * pairs + 1] = __builtin_va_arg(args, void*);
    }
    __builtin_ms_va_end(args);
    auto forward = [&]<size_t... I>(std::index_sequence<I...>) { return original(first, list[I]...); };
    CallTrace* trace = CallTrace::Active();
    if (trace == nullptr || !trace->FromDriver(__builtin_return_address(0)))
      return forward(std::make_index_sequence<kListSize>{});
    std::vector<std::string> texts{ArgumentText(trace->TracedFirmware(), first)};
    for (size_t pair = 0; pair < pairs; ++pair) texts.push_back(GuidArgument(static_cast<EFI_GUID*>(list[2 * pair])));
    size_t call = trace->Begin(name, std::move(texts));
    if (std::optional<EFI_STATUS> failure = trace->Failing(call)) return *failure;
    EFI_STATUS status = forward(std::make_index_sequence<kListSize>{});
    trace->End(call, StatusResult(status), EFI_ERROR(status));
    return status;
  }
};

// Wraps `table`'s member, named `prefix` and `member`, unless it is wrapped already or is another
// function than the one wrapped before; the trace puts it back when it ends.
template <auto Member, class Table>
void WrapMember(CallTrace& trace, Table& table, const char* prefix, const char* member,
                Returns returns = Returns::Status) {
  using Traced = TracedMember<Member>;
  auto& slot = table.*Member;
  if (slot == nullptr || slot == &Traced::Call) return;
  if (Traced::original != nullptr && Traced::original != slot) return;
  Traced::original = slot;
  Traced::name = std::string(prefix) + member;
  Traced::returns = returns;
  slot = &Traced::Call;
  trace.OnEnd([&slot] { slot = Traced::original; });
}

}  // namespace sim
