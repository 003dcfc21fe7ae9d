// The arguments of one formatting call: one 64-bit slot each, packed at the call site from the
// argument's own type, never through a C variable argument list. Each slot also carries the
// kind of what it holds, so that the formatter dereferences a pointer only as the text it was
// packed as, whatever the format string asks for.
#pragma once

#include "platform/guid.h"
#include "platform/tables/runtime_services.h"
#include "platform/types.h"

namespace pcm {

enum class FormatArgKind : UINT8 {
  Value,      // integers, statuses and pointers to anything else: read as numbers only
  AsciiText,  // const CHAR8*: a NUL-terminated 8-bit string
  WideText,   // const CHAR16*: a NUL-terminated 16-bit string
  Guid,       // const EFI_GUID*
  Time,       // const EFI_TIME*
};

// What the formatter reads: `count` slots and their kinds.
struct FormatArgs {
  const UINT64* slots;
  const FormatArgKind* kinds;
  UINT64 count;
};

namespace format_args_detail {

template <typename T, typename... List>
inline constexpr bool kIsOneOf = (__is_same(T, List) || ...);

template <typename T>
concept Integer = kIsOneOf<T, bool, char, signed char, unsigned char, char16_t, short, unsigned short, int, unsigned,
                           long, unsigned long, long long, unsigned long long>;

template <typename T>
struct RemoveConst {
  using Type = T;
};
template <typename T>
struct RemoveConst<const T> {
  using Type = T;
};

// The kind of a pointer by what it points to. A byte buffer (UINT8*) is not assumed to be a
// terminated string; only CHAR8* is.
template <typename T>
inline constexpr FormatArgKind kPointeeKind = FormatArgKind::Value;
template <>
inline constexpr FormatArgKind kPointeeKind<CHAR8> = FormatArgKind::AsciiText;
template <>
inline constexpr FormatArgKind kPointeeKind<CHAR16> = FormatArgKind::WideText;
template <>
inline constexpr FormatArgKind kPointeeKind<EFI_GUID> = FormatArgKind::Guid;
template <>
inline constexpr FormatArgKind kPointeeKind<EFI_TIME> = FormatArgKind::Time;

}  // namespace format_args_detail

// How one argument type becomes a slot. Types without a specialisation (floating point,
// records passed by value) do not compile.
template <typename T>
struct FormatArgTraits;

// Integers are widened to 64 bits: signed ones sign-extended, unsigned ones zero-extended.
template <format_args_detail::Integer T>
struct FormatArgTraits<T> {
  static constexpr FormatArgKind kKind = FormatArgKind::Value;
  static constexpr UINT64 Slot(T value) { return static_cast<UINT64>(value); }
};

template <typename T>
struct FormatArgTraits<T*> {
  static constexpr FormatArgKind kKind =
      format_args_detail::kPointeeKind<typename format_args_detail::RemoveConst<T>::Type>;
  static UINT64 Slot(T* pointer) { return reinterpret_cast<UINTN>(pointer); }
};

template <>
struct FormatArgTraits<decltype(nullptr)> {
  static constexpr FormatArgKind kKind = FormatArgKind::Value;
  static constexpr UINT64 Slot(decltype(nullptr)) { return 0; }
};

// The slots of one call, on the caller's stack; the kinds are fixed by the argument types.
template <typename... Args>
class FormatArgPack {
 public:
  explicit FormatArgPack(Args... args) : slots_{FormatArgTraits<Args>::Slot(args)...} {}

  FormatArgs View() const { return {slots_, kKinds, sizeof...(Args)}; }

 private:
  // One element more than there are arguments: an array may not be empty.
  static constexpr FormatArgKind kKinds[sizeof...(Args) + 1] = {FormatArgTraits<Args>::kKind...};
  UINT64 slots_[sizeof...(Args) + 1];
};

}  // namespace pcm
