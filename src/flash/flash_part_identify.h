// Which flash part the board carries. The platform configuration describes every part the
// board may have as four values that share one token number: device information, interface
// parameters and two uninterpreted fields. The candidates are probed in token order, the
// token chosen at the previous boot first, with a generic SFDP-identified SPI part last; the
// token of the part found is recorded for the next boot.
#pragma once

#include "flash/flash_device.h"
#include "platform/guid.h"
#include "platform/tables/system_table.h"

namespace pcm {

inline constexpr EFI_GUID FlashDeviceInfoTokenSpace = {
    0xCBDEF572, 0x719D, 0x426E, {0x8A, 0x43, 0x75, 0xAE, 0x91, 0x3C, 0xFF, 0xB2}};
inline constexpr EFI_GUID FlashInterfaceParamsTokenSpace = {
    0xEC17A54E, 0xFEC1, 0x431B, {0xAD, 0x9C, 0xB4, 0xF0, 0xBC, 0x6E, 0x2E, 0x56}};
inline constexpr EFI_GUID DeviceField1TokenSpace = {
    0x2F779836, 0x610C, 0x4615, {0xA4, 0x62, 0x54, 0xE7, 0x3E, 0xF1, 0x61, 0x92}};
inline constexpr EFI_GUID DeviceField2TokenSpace = {
    0xE9A68F2A, 0x13F1, 0x4505, {0xB6, 0xA1, 0xE1, 0x82, 0x18, 0x8A, 0xC4, 0x9A}};

// In the device information space, two tokens that are no candidates: the 32-bit token
// number of the part found (0: none chosen yet), and the generic SFDP-identified SPI part.
inline constexpr UINTN SelectedTokenNumber = 0x20000001;
inline constexpr UINTN SfdpCandidateToken = SfdpDeviceId;

// The candidate of the part found, or null; records the token chosen either way (the generic
// candidate's when none answered).
FlashCandidate* FlashDeviceIdentify();
// The candidate of `token` if its values are complete and its part answered, else null.
FlashCandidate* FlashCandidateLoad(UINTN token);
// The probe's status for the candidate, made the current flash device.
[[nodiscard]] EFI_STATUS FlashCandidateTry(FlashCandidate* candidate);

// A start-up step and its shutdown: the current flash device pointer, registered for
// conversion to a virtual address.
[[nodiscard]] EFI_STATUS FlashPointerStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);
[[nodiscard]] EFI_STATUS FlashPointerShutdown(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);
// The start-up step of identification, after the SPI controller's step has located SpiAccess.
[[nodiscard]] EFI_STATUS FlashDeviceStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
