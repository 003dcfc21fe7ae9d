// Members of interfaces the probe provides that nobody should call: each call is recorded by
// `kRecord` and answered with the `kAnswer` value, or with a zero or nothing when none is given.
#pragma once

#include "platform/types.h"

namespace fwtest {

template <void (*kRecord)(), typename Function, auto... kAnswer>
struct UnexpectedCall;
template <void (*kRecord)(), typename Result, typename... Arguments, auto... kAnswer>
struct UnexpectedCall<kRecord, Result(EFIAPI*)(Arguments...), kAnswer...> {
  static Result EFIAPI Call(Arguments...) {
    kRecord();
    return Result(kAnswer...);
  }
};

template <void (*kRecord)(), typename Function, auto... kAnswer>
constexpr Function Unexpected() {
  return &UnexpectedCall<kRecord, Function, kAnswer...>::Call;
}

}  // namespace fwtest
