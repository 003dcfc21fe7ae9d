// [flash]: what the flash support meets on the board: the flash image in memory with its flash
// device map, laid out from a flashmap layout or read from an image file; the SKU the SKU
// interface reports; whether the hash protocol is there; and the SMBus controller's I/O base.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/board/sections.h"
#include "sim/text/hex_text.h"
#include "tools/flashmap/image.h"
#include "tools/flashmap/table.h"

namespace sim {

namespace {

constexpr uint32_t kSmbusIoBaseAlignment = 32;
constexpr uint32_t kIoPorts = 0x10000;

// Files a board names are found beside it.
std::filesystem::path Beside(const BoardDescription& board, const std::string& name) {
  return std::filesystem::path(board.file).parent_path() / name;
}

using PlacedFlash = std::optional<PlatformServicesConfig::Flash>;

PlacedFlash ReadLayout(TableReader& flash, const BoardDescription& board, const std::string& name) {
  const std::filesystem::path path = Beside(board, name);
  flashmap::Layout layout;
  try {
    layout = flashmap::LoadLayout(path);
  } catch (const flashmap::LayoutError& error) {
    flash.Error("layout", error.what());  // it names its place in the layout
    return std::nullopt;
  }
  try {
    return PlatformServicesConfig::Flash{layout.base, flashmap::BuildImage(layout), layout.base + layout.map_offset};
  } catch (const flashmap::LayoutError& error) {
    flash.Error("layout", path.string() + ": " + error.what());
    return std::nullopt;
  }
}

PlacedFlash ReadImage(TableReader& flash, const BoardDescription& board, const std::string& name, uint32_t base,
                      std::optional<uint32_t> map) {
  const std::filesystem::path path = Beside(board, name);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    flash.Error("image", "cannot read the image " + path.string());
    return std::nullopt;
  }
  std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (image.empty() || uint64_t{base} + image.size() > (uint64_t{1} << 32)) {
    flash.Error("image", "the image must hold bytes and end by 4 GiB, where \"base\" puts it");
    return std::nullopt;
  }
  std::optional<uint64_t> at = map ? std::optional<uint64_t>(uint64_t{*map} - base) : flashmap::FindTable(image);
  if (!at) {
    flash.Error("image", "the image holds no flash device map (no \"HFDM\"); \"map\" says where it is");
    return std::nullopt;
  }
  if (map && (*map < base || *at + flashmap::kHeaderBytes > image.size())) {
    flash.Error("map", "\"map\" must leave the table's 28-byte header inside the image");
    return std::nullopt;
  }
  return PlatformServicesConfig::Flash{base, std::move(image), uint64_t{base} + *at};
}

}  // namespace

void ReadFlashSection(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, "flash");
  if (table == nullptr) return;
  TableReader flash(file, *table, "[flash]");
  PlatformServicesConfig& platform = board.platform;

  const std::optional<std::string> layout = flash.String("layout");
  const std::optional<std::string> image = flash.String("image");
  const std::optional<uint32_t> base = flash.Uint32("base");
  const std::optional<uint32_t> map = flash.Uint32("map");
  PlacedFlash placed;
  if (layout && image) {
    flash.Error("image", "[flash] has both \"layout\" and \"image\"");
  } else if (layout && (base || map)) {
    flash.Error(base ? "base" : "map", "the layout says where its image and map lie");
  } else if (layout) {
    placed = ReadLayout(flash, board, *layout);
  } else if (image && !base) {
    flash.Error("image", "\"image\" needs \"base\", where the image's first byte appears in memory");
  } else if (image) {
    placed = ReadImage(flash, board, *image, *base, map);
  } else if (base || map) {
    flash.Error(base ? "base" : "map", std::string(base ? "\"base\"" : "\"map\"") + " belongs with \"image\"");
  }
  if (placed) {
    platform.flash = std::move(*placed);
    if (!platform.pcd) platform.pcd.emplace();  // where the map's address is published
  }

  if (const std::optional<uint32_t> sku = flash.Uint32("active_sku")) {
    platform.sku_query = Arrival::BeforeDriver;
    platform.active_sku = *sku;
  }
  platform.hash = flash.Bool("hash_protocol").value_or(true) ? Arrival::BeforeDriver : Arrival::Absent;
  if (const std::optional<uint32_t> smbus = flash.Uint32("smbus_io_base")) {
    if (*smbus == 0 || *smbus >= kIoPorts || *smbus % kSmbusIoBaseAlignment != 0)
      flash.Error("smbus_io_base", "\"smbus_io_base\" must be an I/O port from 0x20 to 0xFFE0, a multiple of 32, not " +
                                       HexNumber(*smbus));
    else
      platform.smbus_io_base = static_cast<uint16_t>(*smbus);
  }
}

}  // namespace sim
