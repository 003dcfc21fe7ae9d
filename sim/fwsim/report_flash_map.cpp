// The flash device map's part of the report: the map as flashmap reads it from the board's
// image, each region's digest verdict, what the driver kept at start-up and the SMBus base.
#include "sim/fwsim/report.h"
#include "sim/text/hex_text.h"
#include "tools/flashmap/table.h"

namespace fwsim {

namespace {

using Json = nlohmann::ordered_json;

// There is no default case, so a compiler that checks switches over enums can point out a verdict
// without a name. The empty string is reached only by a value outside the four.
const char* VerdictName(flashmap::RegionVerdict verdict) {
  switch (verdict) {
    case flashmap::RegionVerdict::Matches: return "matches";
    case flashmap::RegionVerdict::Differs: return "differs";
    case flashmap::RegionVerdict::Unverified: return "not verified";
    case flashmap::RegionVerdict::OutsideImage: return "outside the image";
  }
  return "";
}

// A range at an absolute address, not at an offset into the image. Size 0 means that only the
// address is known.
struct Region {
  uint64_t address;
  uint64_t size;
};

// Reads and checks the map once, in the constructor; the other methods only look things up in the
// result. An empty table_ means that the board has no flash or gives no map address. The run is
// held by reference and must outlive the reporter.
class FlashReporter {
 public:
  explicit FlashReporter(const BoardRun& run) : run_(run) {
    const sim::PlatformServices& platform = run.Board().Platform();
    const sim::FlashImageMemory* flash = platform.Flash();
    const std::optional<sim::PlatformServicesConfig::Flash>& placed = platform.Config().flash;
    // The flash test comes first because placed is read only when there is a flash model, and that
    // read needs placed to hold a value.
    if (flash == nullptr || !placed->map_address) return;
    map_ = *placed->map_address;
    const std::vector<uint8_t> image(flash->Bytes(), flash->Bytes() + flash->Size());
    // CheckTable takes the map's place as an offset into the image: with the flash at 0xFF000000
    // and the map at 0xFF800000 it gets 0x800000.
    table_ = flashmap::CheckTable(image, map_ - flash->Base(), flash->Base());
  }

  // An address of 0 in the findings stands for not found and becomes null. Without a map the
  // findings are still written, with a null entry and digest.
  Json Write() const {
    Json flash;
    flash["device_map"] =
        table_ ? Json{{"address", sim::HexNumber(map_)}, {"entries", Entries()}, {"problems", table_->problems}}
               : Json(nullptr);
    const sim::DriverFindings& found = run_.Findings();
    // The data region has a known size, so it is matched exactly. The board volume data is an
    // address alone, so it is looked up by the region around it and shown without a size.
    const Region data{found.data_region, found.data_region_size};
    flash["data_region"] = found.data_region == 0 ? Json(nullptr) : Found(data, EntryOf(data));
    flash["board_volume_data"] = found.board_volume_data == 0
                                     ? Json(nullptr)
                                     : Found({found.board_volume_data, 0}, EntryHolding(found.board_volume_data));
    flash["smbus_io_base"] = found.smbus_io_base == 0 ? Json(nullptr) : Json(sim::HexNumber(found.smbus_io_base, 4));
    return flash;
  }

 private:
  // Uses the base that the table's own header states, not the base of the flash model.
  static Region RegionOf(const flashmap::CheckedTable& table, const flashmap::TableEntry& entry) {
    return {table.header.flash_base + entry.offset, entry.size};
  }

  Json Entries() const {
    Json entries = Json::array();
    for (size_t i = 0; i < table_->entries.size(); ++i) {
      const flashmap::CheckedEntry& checked = table_->entries[i];
      const flashmap::TableEntry& entry = checked.entry;
      const Region region = RegionOf(*table_, entry);
      const std::string name = flashmap::RegionTypeName(entry.type);
      // Entries are numbered from 1, which leaves 0 free to mean no entry. A type without a name
      // is shown by its GUID.
      Json json = {{"entry", i + 1}, {"type", name.empty() ? flashmap::GuidText(entry.type) : name}};
      if (flashmap::IsBoardRegion(entry.type)) {
        // Joins two id bytes, low byte first: word(0) of the bytes 34 12 is 0x1234. Words 0, 1 and
        // 2 cover bytes 0 to 5, and other kinds of region get none of these three keys.
        const auto word = [&](size_t k) { return static_cast<uint16_t>(entry.id[2 * k] | entry.id[2 * k + 1] << 8); };
        json["sku"] = word(0);
        json["key"] = sim::HexNumber(word(1), 4);
        json["excluded"] = (word(2) & flashmap::kBoardRegionExcluded) != 0;
      }
      json["address"] = sim::HexNumber(region.address);
      json["size"] = sim::HexNumber(region.size);
      json["attributes"] = sim::HexNumber(entry.attributes, 8);
      json["digest"] = VerdictName(checked.verdict);
      entries.push_back(std::move(json));
    }
    return entries;
  }

  // The number (from 1) of the entry whose region is exactly this one, or of the board region
  // that holds the address; 0 for none.
  size_t EntryOf(Region region) const {
    // Testing table_ in the condition makes the loop end at once, with 0, when there is no map.
    for (size_t i = 0; table_ && i < table_->entries.size(); ++i) {
      const Region entry = RegionOf(*table_, table_->entries[i].entry);
      if (entry.address == region.address && entry.size == region.size) return i + 1;
    }
    return 0;
  }
  size_t EntryHolding(uint64_t address) const {
    for (size_t i = 0; table_ && i < table_->entries.size(); ++i) {
      const Region entry = RegionOf(*table_, table_->entries[i].entry);
      if (flashmap::IsBoardRegion(table_->entries[i].entry.type) && address >= entry.address &&
          address - entry.address <= entry.size)
        return i + 1;
    }
    return 0;
  }

  // entry must come from EntryOf or EntryHolding: a number above 0 then proves that table_ is set,
  // and entry 3 reads index 2.
  Json Found(Region region, size_t entry) const {
    Json found = {{"address", sim::HexNumber(region.address)}};
    if (region.size != 0) found["size"] = sim::HexNumber(region.size);
    found["entry"] = entry == 0 ? Json(nullptr) : Json(entry);
    found["digest"] = entry == 0 ? Json(nullptr) : Json(VerdictName(table_->entries[entry - 1].verdict));
    return found;
  }

  const BoardRun& run_;
  uint64_t map_ = 0;
  std::optional<flashmap::CheckedTable> table_;
};

}  // namespace

Json FlashMapReport(const BoardRun& run) { return FlashReporter(run).Write(); }

}  // namespace fwsim
