// The on-screen debug code: on a platform whose HOB list says it has the display, every post code
// is shown at the right end of the text console's top row ("Debug code = 41") while the
// platform's variable has it on. The first code of a boot turns it on when a text output device
// exists; codes 0xFB and 0x34 end it, after five seconds on screen, and give the screen back in
// its largest modes.
#pragma once

#include "platform/types.h"

namespace pcm {

void DebugCodeShow(UINT32 code);

// The code's low byte as two upper-case hexadecimal digits and a terminator.
void DebugCodeToText(UINT32 code, CHAR16 (&text)[3]);

}  // namespace pcm
