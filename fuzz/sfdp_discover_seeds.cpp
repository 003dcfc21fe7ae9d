// Writes the seed corpus of sfdp_discover_fuzz: the SFDP spaces of the simulator's part models,
// one file each, into the directory given.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim/hardware/sfdp_table.h"

// Builds four tables that differ in revision, table address, density and erase support, then
// writes each under its seed name, stopping with 1 at the first failure; a wrong argument count
// gives 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  sim::SfdpFields jesd216;
  sim::SfdpFields revision_b;
  revision_b.minor_revision = 6;
  revision_b.basic_table_words = 16;
  revision_b.address_bytes = 1;
  // At 512 MiB the density is 2^32 bits, past the 2^31 that the linear form can state, so the
  // table needs the power-of-two form: exponent 32, 2^(32-3) bytes.
  sim::SfdpFields large;
  large.basic_table_address = 0x80;
  sim::SfdpFields no_4k_erase;
  no_4k_erase.erase_sizes = 0b11;
  // The fuzz target traps if discovery accepts this opcode, so this seed leads to the refusal
  // path.
  no_4k_erase.erase_4k_opcode = 0xFF;
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
      {"jesd216-16mib", sim::SfdpTable(jesd216, 16 << 20)},
      {"revb-64mib", sim::SfdpTable(revision_b, 64 << 20)},
      {"table-at-0x80-512mib", sim::SfdpTable(large, 512ULL << 20)},
      {"no-4k-erase-2mib", sim::SfdpTable(no_4k_erase, 2 << 20)},
  };
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream failed, so this catches a missing directory.
    if (!out) {
      std::fprintf(stderr, "cannot write seed %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
