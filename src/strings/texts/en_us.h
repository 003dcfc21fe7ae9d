// English: every string of the package. Strings 21 to 23 stand in for the firmware
// identification texts until start-up reads them from flash.
#pragma once

#include "strings/string_text.h"

namespace pcm {

// The English texts by string id, from which WritePackage lays out the package's string blocks.
// The ids must stay ascending: a string's id in the package comes from its position, skips are
// written only forwards, and LastStringId looks at the last entry alone. They run from 1 to 41
// without a gap, so with 41 as the highest id no SKIP2 block is needed. Adding a string 42 would
// lengthen the trailing skip of each shorter language built with this one. The outer spaces in 35,
// 36 and 38 are part of the text.
inline constexpr StringText kEnglishTexts[] = {
    {1, u"English"},
    {2, u"USB Floppy"},
    {3, u"Internal Hard Drive"},
    {4, u"Internal CD/DVD ROM Drive"},
    {5, u"USB Hard Drive"},
    {6, u"USB CD/DVD ROM Drive"},
    {7, u"Network Adapter"},
    {8, u"Selected boot image did not Authenticate. Press <Enter> to Continue."},
    {9, u"The selected boot device failed. Press <Enter> to Continue."},
    {10, u"EFI Floppy"},
    {11, u"EFI DVD/CDROM"},
    {12, u"EFI Hard Drive"},
    {13, u"EFI USB Device"},
    {14, u"EFI SCSI Device"},
    {15, u"EFI ISCSI Device"},
    {16, u"EFI SD/MMC Card"},
    {17, u"EFI Embedded MMC Device"},
    {18, u"EFI Misc Device"},
    {19, u"EFI Network"},
    {20, u"Missing String"},
    {21, u"(none)"},
    {22, u"(none)"},
    {23, u"(none)"},
    {24, u"Tervane Version"},
    {25, u"BIOS Build Date"},
    {26, u"Processor Type"},
    {27, u"System Memory Speed"},
    {28, u"Do you want to recovery ROM part? (Caution: Not every OS is bootable in Recovery Mode.)"},
    {29, u"Flash Status"},
    {30, u"YES,this choice will flash Rom part."},
    {31, u"NO, abort Recovery mode and restart system."},
    {32, u"NO, boot to OS now."},
    {33, u"Rebooting !"},
    {34, u"% of the system memory tested OK"},
    {35, u"Boot Succeeded - "},
    {36, u" has been blocked by the current security policy."},
    {37, u"Execution of the selected file has been blocked by the current security policy."},
    {38, u" boot failed."},
    {39, u"Execution of the selected file boot failed."},
    {40, u"Press Esc for boot options"},
    {41, u"Esc is pressed. Go to boot options."},
};

}  // namespace pcm
