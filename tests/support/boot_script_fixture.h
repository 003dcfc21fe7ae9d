// A board for the boot script record: the platform configuration database with both record
// tokens, SMM as a test asks, and the table the script's writers leave behind.
#pragma once

#include <cstring>
#include <vector>

#include "boot/boot_script_lock.h"
#include "boot/boot_script_startup.h"
#include "platform/boot_script.h"
#include "platform/protocols/smm_ready_to_lock.h"
#include "platform/protocols/smm_runtime_phase.h"
#include "sim/pi/flash_candidates.h"
#include "tests/support/boot_fixture.h"

namespace boot_test {

// Spelled out: these are what other modules and the resume path look for.
inline constexpr EFI_GUID kRecordTokenSpace = {
    0xA1AFF049, 0xFDEB, 0x442A, {0xB3, 0x20, 0x13, 0xAB, 0x4C, 0xB7, 0x2B, 0xBC}};
inline constexpr UINTN kDxeRecordToken = 0x30000;
inline constexpr UINTN kSmmRecordToken = 0x30001;
inline constexpr EFI_GUID kTableLockBox = {
    0xAEA6B965, 0xDCF5, 0x4311, {0xB4, 0xB8, 0x0F, 0x12, 0x46, 0x44, 0x94, 0xD2}};
inline constexpr EFI_GUID kTableAddressLockBox = {
    0x1810AB4A, 0x2314, 0x4DF6, {0x81, 0xEB, 0x67, 0xC6, 0xEC, 0x05, 0x85, 0x91}};
inline constexpr EFI_GUID kBootTimeScriptLockBox = {
    0xB5AF1D7A, 0xB8CF, 0x4EB3, {0x89, 0x25, 0xA8, 0x20, 0xE1, 0x6B, 0x68, 0x7D}};
inline constexpr EFI_GUID kRecordLockBox = {
    0x627EE2DA, 0x3BF9, 0x439B, {0x92, 0x9F, 0x2E, 0x0E, 0x6E, 0x9D, 0xBA, 0x62}};
inline constexpr UINT64 kRestoreInPlace = 1;

inline std::vector<uint8_t> BytesOf(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  return {bytes, bytes + size};
}

inline UINT64 Address(const void* pointer) { return reinterpret_cast<UINT64>(pointer); }

// `tokens` with both record tokens beside them, holding the records given (0 for none): the
// driver reads them from any PCD database.
inline std::vector<sim::PlatformServicesConfig::PcdToken> WithRecordTokens(
    std::vector<sim::PlatformServicesConfig::PcdToken> tokens, const BOOT_SCRIPT_RECORD* dxe_record = nullptr,
    const BOOT_SCRIPT_RECORD* smm_record = nullptr) {
  UINT64 dxe = Address(dxe_record), in_smm = Address(smm_record);
  tokens.push_back({kRecordTokenSpace, kDxeRecordToken, sim::PcdDatabase::Type::U64, BytesOf(&dxe, sizeof dxe)});
  tokens.push_back({kRecordTokenSpace, kSmmRecordToken, sim::PcdDatabase::Type::U64, BytesOf(&in_smm, sizeof in_smm)});
  return tokens;
}

// A board whose database holds both record tokens, with the records given, beside the flash
// support's values, which the driver reads too.
inline sim::PlatformServicesConfig ScriptBoard(sim::SmmPresence smm, const BOOT_SCRIPT_RECORD* dxe_record = nullptr,
                                               const BOOT_SCRIPT_RECORD* smm_record = nullptr) {
  sim::PlatformServicesConfig config;
  config.smm = smm;
  config.pcd = WithRecordTokens(sim::FlashSupportTokens(), dxe_record, smm_record);
  return config;
}

class BootScriptTest : public BootTest {
 protected:
  UINT64 Token(UINTN token) {
    UINT64 value = 0;
    std::vector<uint8_t> bytes = *platform_->Pcd()->Value(kRecordTokenSpace, token);
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  }
  BOOT_SCRIPT_RECORD* Published(UINTN token) { return reinterpret_cast<BOOT_SCRIPT_RECORD*>(Token(token)); }
  // The record tokens written, in order; the flash support writes values of its own.
  std::vector<UINTN> RecordTokensWritten() {
    std::vector<UINTN> tokens;
    for (const sim::PcdDatabase::Write& write : platform_->Pcd()->Writes())
      if (write.space == kRecordTokenSpace) tokens.push_back(write.token);
    return tokens;
  }

  // What the modules recording the script leave: `script_length` bytes of entries in a table
  // of `pages` pages, the rest of it filler.
  void RecordScript(BOOT_SCRIPT_RECORD& record, UINT32 script_length, UINT16 pages) {
    table_.assign(size_t{pages} * 4096, 0xEE);
    for (UINT32 i = 0; i < script_length; ++i) table_[i] = static_cast<uint8_t>(i * 7 + 1);
    record.TableAddress = Address(table_.data());
    record.ScriptLength = script_length;
    record.TablePages = pages;
  }

  const sim::LockBoxService::LockBox* Box(const EFI_GUID& guid) { return platform_->LockBoxes()->Find(guid); }
  // The requests the lock box service answered, however they reached it.
  size_t LockBoxRequests() { return firmware_.Effects().Count(sim::EffectKind::LockBox); }
  // What an SMM module does to give one of SMM's signals: installs its protocol in SMRAM's database.
  void SignalInSmm(const EFI_GUID& protocol) {
    EFI_HANDLE handle = nullptr;
    ASSERT_STATUS(EFI_SUCCESS, platform_->SmmModel()->Table()->SmmInstallProtocolInterface(
                                   &handle, &protocol, EFI_NATIVE_INTERFACE, nullptr));
  }

  EFI_STATUS Shutdown() { return pcm::BootScriptShutdown(firmware_.DriverImageHandle(), firmware_.SystemTable()); }

  std::vector<uint8_t> table_;
};

}  // namespace boot_test
