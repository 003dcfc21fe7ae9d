// The screen modes around the on-screen debug code: the graphics output the firmware finds
// first and the text console of the system table.
#pragma once

namespace pcm {

// 1024 x 768 graphics unless the display is in it already (the first mode of that resolution),
// and the first 128 x 40 text mode unless that is the mode already. Without such a mode the
// display stays as it is.
void EnterDebugCodeModes();

// Once the display ends: the graphics mode with the most pixels (the first of equals) unless it
// is the mode already, and the text mode with the most characters among those numbered 2 and
// up, set even when it is the mode already (mode 0 when none of them answers).
void RestoreLargestModes();

}  // namespace pcm
