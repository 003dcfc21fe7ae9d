// Board files are an integrator's own input, but a half-written or mistyped one must still be
// refused with messages, never crash the loader; and whatever the loader accepts must build and
// run its script.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sim/board/board.h"
#include "sim/board/board_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::BoardFileResult file = sim::ReadBoardText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  if (!file.ok()) return 0;
  sim::Firmware firmware;
  sim::Board board(firmware, file.board);
  static_cast<void>(firmware.LoadDriver(sim::LinkedDriver(), board.DriverLoadOptions()));  // any status will do
  for (const sim::ScriptEvent& event : board.Description().script) static_cast<void>(board.Run(event));
  return 0;
}
