// fwsim: runs the console driver on a simulated board, connects the board's consoles as a boot
// manager would, and shows what the driver did: handles, console variables and every effect.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/protocols/component_name.h"
#include "sim/core/firmware.h"
#include "sim/devices/default_board.h"
#include "sim/text/report.h"
#include "sim/text/status_text.h"
#include "sim/text/utf8.h"

namespace {

struct Options {
  UINT32 system_table_revision = EFI_2_70_SYSTEM_TABLE_REVISION;
  bool show_effects = true;
  bool show_pool = false;
};

void Usage(FILE* out) {
  std::fputs(
      "usage: fwsim [--revision=N] [--no-effects] [--pool]\n"
      "  Loads the Platform Console Management Driver on the default simulated board, connects\n"
      "  the board's console controllers and prints the handle database, the console variables\n"
      "  and the driver's effects.\n"
      "  --revision=N   system table revision the firmware reports (default 0x00020046, UEFI 2.70)\n"
      "  --no-effects   leave out the effects log\n"
      "  --pool         show every pool allocation and release in the effects log\n",
      out);
}

bool Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--revision=", 11) == 0) {
      char* end = nullptr;
      unsigned long value = std::strtoul(arg + 11, &end, 0);
      if (*end != '\0' || value > 0xFFFFFFFFul) return false;
      options.system_table_revision = static_cast<UINT32>(value);
    } else if (std::strcmp(arg, "--no-effects") == 0) {
      options.show_effects = false;
    } else if (std::strcmp(arg, "--pool") == 0) {
      options.show_pool = true;
    } else {
      return false;
    }
  }
  return true;
}

std::string DriverName(sim::Firmware& firmware) {
  auto* name2 = static_cast<EFI_COMPONENT_NAME2_PROTOCOL*>(
      firmware.InterfaceOn(firmware.DriverImageHandle(), EFI_COMPONENT_NAME2_PROTOCOL_GUID));
  CHAR16* name = nullptr;
  if (name2 == nullptr || EFI_ERROR(name2->GetDriverName(name2, "en", &name))) return "(no name)";
  return sim::Utf8(name);
}

void Section(const char* title) { std::printf("\n== %s\n", title); }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return 0;
  }
  if (!Parse(argc, argv, options)) {
    Usage(stderr);
    return 2;
  }

  sim::Firmware firmware;
  sim::DefaultBoard board;
  board.Build(firmware);
  const size_t first_driver_effect = firmware.Effects().Entries().size();

  sim::LoadOptions load;
  load.system_table_revision = options.system_table_revision;
  EFI_STATUS entry_status = firmware.LoadDriver(sim::LinkedDriver(), load);
  std::printf("Board: default PC (graphics with two displays, USB and PS/2 keyboards, serial terminal)\n");
  std::printf("DriverEntry: %s\n", sim::StatusName(entry_status).c_str());
  if (!EFI_ERROR(entry_status)) std::printf("Driver name: %s\n", DriverName(firmware).c_str());

  if (!EFI_ERROR(entry_status)) {
    Section("ConnectController on each console controller");
    for (EFI_HANDLE controller : board.ConsoleControllers()) {
      EFI_STATUS status = firmware.BootServices()->ConnectController(controller, nullptr, nullptr, FALSE);
      std::printf("  %-4s %s\n", firmware.HandleName(controller).c_str(), sim::StatusName(status).c_str());
    }
  }

  Section("Handle database");
  std::fputs(sim::DescribeHandleDatabase(firmware).c_str(), stdout);
  Section("Console variables");
  std::fputs(sim::DescribeDevicePathVariables(firmware,
                                              {u"ConIn", u"ConOut", u"ErrOut", u"ConInDev", u"ConOutDev", u"ErrOutDev"})
                 .c_str(),
             stdout);
  if (options.show_effects) {
    Section("Effects from DriverEntry on");
    std::vector<sim::EffectKind> hidden;
    if (!options.show_pool) hidden = {sim::EffectKind::PoolAllocated, sim::EffectKind::PoolFreed};
    std::fputs(sim::DescribeEffects(firmware.Effects(), first_driver_effect, hidden).c_str(), stdout);
  }
  std::printf("\nPool allocations still live: %zu\n", firmware.LivePoolAllocations());

  const std::vector<std::string> faults = firmware.Faults();
  if (!faults.empty()) {
    Section("Firmware rules broken");
    for (const std::string& fault : faults) std::printf("  %s\n", fault.c_str());
  }
  return EFI_ERROR(entry_status) || !faults.empty() ? 1 : 0;
}
