// The shutdown sequence as each build runs it: at image unload only when the build supports
// unloading. This file is compiled into the default build and into the unload build.
#include <gtest/gtest.h>

#include "boot/exit_boot_services.h"
#include "boot/runtime_pointers.h"
#include "boot/watched_protocol.h"
#include "build_settings.h"
#include "sim/text/hex_text.h"
#include "tests/support/boot_script_fixture.h"

namespace boot_test {
namespace {

using ShutdownTest = BootScriptTest;

TEST_F(ShutdownTest, UnloadUndoesTheStartupInReverseWhenSupported) {
  sim::PlatformServicesConfig config = ScriptBoard(sim::SmmPresence::DriverOutsideSmm);
  config.pointer_registry = sim::Arrival::AfterDriver;
  sim::LoadOptions options;
  options.image_code_type = EfiRuntimeServicesCode;
  ASSERT_STATUS(EFI_SUCCESS, Load(config, options));
  ASSERT_TRUE(pcm::StartupNotifyEvent.IsOpen());
  ASSERT_TRUE(pcm::ExitBootServicesEvent.IsOpen());
  firmware_.Effects().Clear();

  EFI_STATUS status = firmware_.UnloadDriver();
  if (!pcm::UnloadSupported) {
    EXPECT_STATUS(EFI_UNSUPPORTED, status);
    EXPECT_TRUE(pcm::StartupNotifyEvent.IsOpen());
    EXPECT_EQ(platform_->Registry()->Calls().size(), 1u);
    return;
  }
  EXPECT_STATUS(EFI_SUCCESS, status);
  // The watched protocol's wait, then the boot script's wait and record, then the flash regions'
  // hook, then the exit-boot-services hook, then the registry's pointer. Events by creation: ev1
  // and ev2 the SMM IPL's waits for the end of the boot, ev3 the registry's wait (closed when it
  // came), ev4 the exit-boot-services hook, ev5 the flash regions' hook, ev6 the wait for
  // ready-to-lock, ev7 the watched protocol's wait.
  std::vector<std::string> releases;
  for (const sim::Effect& effect : firmware_.Effects().Entries()) {
    if (effect.kind == sim::EffectKind::EventClosed) releases.push_back(effect.text);
    if (effect.kind == sim::EffectKind::PagesFreed) releases.push_back("record");
  }
  EXPECT_EQ(releases, (std::vector<std::string>{"ev7", "ev6", "record", "ev5", "ev4"}));
  EXPECT_EQ(Token(kDxeRecordToken), 0u);
  EXPECT_EQ(firmware_.OpenEvents(), 2u);  // the SMM IPL's, which are the platform's
  ASSERT_FALSE(platform_->Registry()->Calls().empty());
  EXPECT_EQ(platform_->Registry()->Calls().back(),
            "unregister " + sim::HexNumber(reinterpret_cast<uintptr_t>(&pcm::PointerRegistry), 1));
  EXPECT_FALSE(pcm::StartupNotifyEvent.IsOpen());
  EXPECT_FALSE(pcm::ExitBootServicesEvent.IsOpen());
}

}  // namespace
}  // namespace boot_test
