// A PI firmware volume of the FFS2 file system: the volume header with its block map and
// checksum, then the files, each at an 8-byte boundary, in a volume of erase polarity 1.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/ffs/firmware_file.h"

namespace firmware_files {

// The files in order, then erased bytes up to a whole number of blocks of `block_size`.
Bytes VolumeBytes(const std::vector<Bytes>& files, uint32_t block_size);

}  // namespace firmware_files
