// [boot_script]: another module that records the S3 boot script.
#pragma once

namespace sim {

struct BoardSection;

extern const BoardSection kBootScriptSection;

}  // namespace sim
