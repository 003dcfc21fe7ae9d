// Writes the seed corpus of firmware_info_fuzz: firmware information regions as a platform's
// build lays them out, one file each, into the directory given.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim/pi/firmware_info_flash.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  sim::FirmwareInfoFields full;
  full.build_date = {{2023, 5, 17}};
  full.build_time = {{9, 5, 7}};
  full.texts = {"TRV.1.04.0217", "Tervane TX-2 Rev B", "EC 1.7.3"};
  full.version = "1.04";
  full.product = "TX-2";
  full.ccb_version = "C12";
  full.release_date = {{2023, 6, 1}};
  sim::FirmwareInfoFields product_only;
  product_only.product = "TX-2";
  product_only.release_date = {{2024, 2, 29}};
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
      {"every-field", sim::FirmwareInfoRegion(full)},
      {"product-and-release-date", sim::FirmwareInfoRegion(product_only)},
      {"texts-only", sim::FirmwareInfoRegion({.texts = full.texts})},
  };
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write seed %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
