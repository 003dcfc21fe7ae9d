// Compiled into every build of the driver, whatever its node limit, and expects that limit.
#include <gtest/gtest.h>

#include "build_settings.h"
#include "lib/device_path.h"
#include "tests/lib/path_bytes.h"

namespace {

using namespace test_paths;

TEST(DpIsValid, HoldsPathsToTheBuildsNodeLimitCountingTheEndNode) {
  for (size_t nodes : {0, 1, 2, 3, 4, 255, 256, 1000}) {
    Bytes path;
    for (size_t i = 0; i < nodes; ++i) path = Join({path, Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 6)});
    path = Join({path, EndEntire()});
    bool within_limit = pcm::MaxDevicePathNodes == 0 || nodes + 1 <= pcm::MaxDevicePathNodes;
    EXPECT_EQ(pcm::DpIsValid(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data()), 0), within_limit)
        << nodes << " nodes and the end node, limit " << pcm::MaxDevicePathNodes;
  }
}

}  // namespace
