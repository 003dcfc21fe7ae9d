// The driver's one string package array: five UEFI string packages (English, French,
// Traditional Chinese, Spanish, Simplified Chinese) with boot device names, boot messages and
// the labels of the firmware information page, after a 32-bit length that counts itself. It
// carries no end package: registration appends one.
#pragma once

#include "platform/guid.h"
#include "platform/protocols/hii_database.h"

namespace pcm {

// The GUID of the package list the driver registers its strings under.
inline constexpr EFI_GUID StringPackageListGuid = {
    0x3B4D9B23, 0x95AC, 0x44F6, {0x9F, 0xCD, 0x0E, 0x95, 0x94, 0x58, 0x6C, 0x72}};

// The strings start-up fills with the firmware identification texts from flash.
inline constexpr EFI_STRING_ID FirmwareVersionStringId = 21;
inline constexpr EFI_STRING_ID SecondIdentificationStringId = 22;
inline constexpr EFI_STRING_ID ThirdIdentificationStringId = 23;

inline constexpr UINT32 kBootStringPackageSize = 7661;

// Writes the array, kBootStringPackageSize bytes, into `out`. The image holds it compressed.
void BootStringPackageExpand(UINT8* out);

}  // namespace pcm
