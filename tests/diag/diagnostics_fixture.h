// A loaded driver on a board with the diagnostics equipment a test asks for: the trace hub, the
// debug code HOB, variable and display switch, the firmware's console and text devices. The
// effects start empty once the driver is loaded, so that a test sees what its own calls did.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/hardware/syst_decoder.h"
#include "sim/text/device_path_text.h"
#include "tests/support/simulated_firmware_test.h"

namespace diag_test {

// `terminals`: serial terminals with a text output, besides the console.
inline sim::BoardDescription Description(const sim::DiagnosticsDescription& diagnostics, int terminals = 0) {
  sim::BoardDescription description;
  description.diagnostics = diagnostics;
  for (int i = 0; i < terminals; ++i) {
    std::string path = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0501," + std::to_string(i) + ")";
    description.devices.push_back({"", path, sim::ParseDevicePath(path), true, sim::TextDevice{false, true}});
  }
  return description;
}

// The effects of these kinds, each as "kind text", in order.
inline std::vector<std::string> EffectTexts(const sim::Firmware& firmware,
                                            std::initializer_list<sim::EffectKind> kinds) {
  std::vector<std::string> texts;
  for (const sim::Effect& effect : firmware.Effects().Entries())
    for (sim::EffectKind kind : kinds)
      if (effect.kind == kind) texts.push_back(std::string(sim::EffectKindName(kind)) + " " + effect.text);
  return texts;
}

class DiagnosticsTest : public test_support::SimulatedFirmwareTest {
 protected:
  void Load(const sim::DiagnosticsDescription& diagnostics, int terminals = 0) {
    board_ = std::make_unique<sim::Board>(firmware_, Description(diagnostics, terminals));
    ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver()));
    SetPoolBaseline();
    firmware_.Effects().Clear();
  }

  // The driver keeps the trace handle it sets up with its first message.
  void KeepTraceHandle() { KeepPool(1); }

  std::vector<std::string> Effects(std::initializer_list<sim::EffectKind> kinds) const {
    return EffectTexts(firmware_, kinds);
  }
  std::vector<sim::SysTMessage> Messages() const { return firmware_.Trace().Messages(); }

  std::unique_ptr<sim::Board> board_;
};

// One case of a table on a firmware and board of its own, loaded as DiagnosticsTest loads them
// and held to the same rules when it ends: no firmware rule broken, no pool left behind.
class BoardCase {
 public:
  explicit BoardCase(sim::BoardDescription description) : board_(firmware_, std::move(description)) {
    EXPECT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver()));
    pool_ = firmware_.LivePoolAllocations();
    firmware_.Effects().Clear();
  }
  ~BoardCase() {
    EXPECT_EQ(firmware_.Faults(), std::vector<std::string>{});
    EXPECT_EQ(firmware_.LivePoolAllocations(), pool_) << "pool buffers leaked";
  }
  BoardCase(const BoardCase&) = delete;
  BoardCase& operator=(const BoardCase&) = delete;

  sim::Firmware& Firmware() { return firmware_; }
  const sim::Board& Board() const { return board_; }

 private:
  sim::Firmware firmware_;
  sim::Board board_;
  size_t pool_ = 0;
};

}  // namespace diag_test
