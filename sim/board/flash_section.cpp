// [flash]: the SPI controller with its parts and flash descriptor, parallel flash parts, the
// candidate parts of the platform configuration, the flash image in memory with its flash device
// map (laid out from a flashmap layout, or read from an image file), the SKU the SKU interface
// reports, whether the hash protocol is there, and the SMBus controller's I/O base, all added to
// the platform's services. The report shows what the flash support found and left.
#include "sim/board/flash_section.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "pcm_platform_settings.h"
#include "platform/memory.h"
#include "shared_values.h"
#include "sim/board/driver_tokens.h"
#include "sim/board/run_view.h"
#include "sim/board/sections.h"
#include "sim/hardware/placed_memory.h"
#include "sim/text/hex_text.h"
#include "tools/flashmap/image.h"
#include "tools/flashmap/table.h"

namespace sim {

namespace {

using Need = TableReader::Need;

// Turns the [flash] table into a simulated flash platform and, after the run, explains what the
// driver made of it. Read fills board.flash, checking keys and building or loading the image;
// Configure copies the result into the platform's configuration before anything runs. Afterwards
// FlashPart joins the SPI findings with FlashReporter's view of the device map, and ShowFlash
// prints that JSON. Warnings uses the same FlashReporter to give reasons for failed region
// lookups. An empty board.flash means the board has no such section, and Configure, FlashPart and
// Warnings test for it before using the description.
constexpr uint32_t kSmbusIoBaseAlignment = 32;
// The first number past the 16-bit I/O port space, so ports must be below it.
constexpr uint32_t kIoPorts = 0x10000;
// 2 GiB, the end of the RAM that Configure maps from address 0.
constexpr uint64_t kRamBytes = 0x80000000;
// The memory-mapped flash window, where the platform's settings put it.
constexpr uint64_t kFlashWindowStart = platform_settings::kFlashWindowBase;
constexpr uint64_t kFlashWindowBytes = platform_settings::kFlashWindowSize;

// Files a board names are found beside it.
std::filesystem::path Beside(const BoardDescription& board, const std::string& name) {
  // An absolute name replaces the directory, as path's operator/ does. A board file given without
  // a directory has an empty parent, so the name is then taken from the working directory.
  return std::filesystem::path(board.file).parent_path() / name;
}

using PlacedFlash = std::optional<PlatformServicesConfig::Flash>;

// Loads the layout, builds its image and places both the image and its map. The two steps fail
// apart, in loading or in building, and either failure becomes an error on "layout" with no image
// placed.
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
    // The layout gives the map as an offset in the image; the platform wants an address, hence the
    // added base.
    return PlatformServicesConfig::Flash{layout.base, flashmap::BuildImage(layout), layout.base + layout.map_offset};
  } catch (const flashmap::LayoutError& error) {
    flash.Error("layout", error.what());  // it names the layout, and the region's place in it
    return std::nullopt;
  }
}

// Loads a ready-made image, finds its map, at the given address or by searching, and accepts it
// only if MapBeyondImage has no complaint. On an error the board gets no image.
PlacedFlash ReadImage(TableReader& flash, const BoardDescription& board, const std::string& name, uint32_t base,
                      std::optional<uint32_t> map) {
  const std::filesystem::path path = Beside(board, name);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    flash.Error("image", "cannot read the image " + path.string());
    return std::nullopt;
  }
  std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The sum is done in 64 bits so that it can't wrap. A base of 0xFF000000 with a 16 MiB image
  // ends at exactly 0x100000000 and passes; one byte more is refused.
  if (image.empty() || uint64_t{base} + image.size() > (uint64_t{1} << 32)) {
    flash.Error("image", "the image must hold bytes and end by 4 GiB, where \"base\" puts it");
    return std::nullopt;
  }
  // From here "at" is an offset in the image: a map at 0x60001000 with a base of 0x60000000 gives
  // 0x1000. A map below the base wraps to a huge offset, which must not be used before the check
  // below.
  std::optional<uint64_t> at = map ? std::optional<uint64_t>(uint64_t{*map} - base) : flashmap::FindTable(image);
  if (!at) {
    flash.Error("image", "the image holds no flash device map (no \"HFDM\"); \"map\" says where it is");
    return std::nullopt;
  }
  // The map < base test has to come first, since the wrapped offset could pass the size test after
  // it.
  if (map && (*map < base || *at + flashmap::kHeaderBytes > image.size())) {
    flash.Error("map", "\"map\" must leave the table's 28-byte header inside the image");
    return std::nullopt;
  }
  // The image is moved away here, so later steps must look at placed.image.
  PlatformServicesConfig::Flash placed{base, std::move(image), uint64_t{base} + *at};
  const std::vector<std::string> beyond = MapBeyondImage(placed, *placed.map_address);
  // The error lands on the key that located the map: "map" if the board gave it, "image" if the
  // search found it.
  for (const std::string& problem : beyond) flash.Error(map ? "map" : "image", path.string() + ": " + problem);
  if (!beyond.empty()) return std::nullopt;
  return placed;
}

}  // namespace

// Lists what the map at this address says lies beyond the image. It stands outside the unnamed
// namespace, so other files can call it too. An empty result also covers bytes in which CheckTable
// finds no table, so it doesn't prove that a map is there.
std::vector<std::string> MapBeyondImage(const PlatformServicesConfig::Flash& flash, uint64_t map) {
  const uint64_t bytes = flash.image.size();
  // This must hold before the subtraction below: a map under the base would wrap, and a header
  // past the end could not be read whole.
  if (!RangeHolds(flash.base, bytes, map, flashmap::kHeaderBytes))
    return {"the map's 28-byte header at " + HexNumber(map) + " does not lie inside the image (" +
            HexNumber(flash.base) + " to " + HexNumber(flash.base + bytes) + ")"};
  const std::optional<flashmap::CheckedTable> table = flashmap::CheckTable(flash.image, map - flash.base, flash.base);
  return table ? table->beyond_image : std::vector<std::string>{};
}

namespace {

// Fills the descriptor's region slots by number. Regions the board doesn't list keep the
// descriptor's own values, and if a number is listed twice the later entry replaces the earlier.
void ReadRegions(TableReader& controller, FlashDescriptorConfig& descriptor) {
  const toml::array* regions = controller.Array("regions");
  if (regions == nullptr) return;
  for (const toml::table* table : TablesIn(controller.File(), *regions, "\"regions\"")) {
    TableReader region(controller.File(), *table, "a region of [flash.controller]");
    std::optional<uint32_t> number = region.Uint32("region", Need::Required);
    std::optional<uint32_t> base = region.Uint32("base", Need::Required);
    std::optional<uint32_t> limit = region.Uint32("limit", Need::Required);
    // A region missing one of its three values is skipped, as the checks below would read an empty
    // optional.
    if (!number || !base || !limit) continue;
    // Tested first because the number indexes the regions array in the last branch.
    if (*number >= FlashDescriptorConfig::kRegions)
      region.Error("region", "\"region\" must be a region number from 0 to 15");
    else if (*base % 0x1000 != 0 || (*limit + 1ULL) % 0x1000 != 0 || *limit < *base)
      region.Error("limit", "a region must span whole 4 KiB blocks: base at a block's start, limit at a block's end");
    else
      descriptor.regions[*number] = FlashRegionRange{*base, *limit};
  }
}

bool IsDescriptorPartSize(uint64_t bytes) {
  // A power of two shares no bit with the number below it: 0x100000 & 0xFFFFF is 0, but 0x180000 &
  // 0x17FFFF is 0x100000, so 1.5 MiB is refused. The lower bound keeps out 0, which would pass the
  // bit test.
  return bytes >= (512 << 10) && bytes <= (64 << 20) && (bytes & (bytes - 1)) == 0;
}

// Replaces the controller's parts with those of the board file, in the file's order. A part with a
// bad value is still added, so that reading goes on and the count at the end matches the file.
void ReadSpiParts(TableReader& controller, SpiControllerConfig& config) {
  const toml::array* parts = controller.Array("parts", Need::Required);
  if (parts == nullptr) return;
  // Any parts the configuration starts with are dropped, or they would count towards the limit of
  // two below.
  config.parts.clear();
  for (const toml::table* table : TablesIn(controller.File(), *parts, "\"parts\"")) {
    TableReader reader(controller.File(), *table, "a part of [flash.controller]");
    SpiFlashPartConfig part;
    if (const toml::array* id = reader.Array("jedec_id", Need::Required)) {
      // The file's bytes replace a preset ID instead of being appended to it.
      part.jedec_id.clear();
      for (const toml::node& byte : *id) {
        std::optional<int64_t> value = byte.value<int64_t>();
        if (!value || *value < 0 || *value > 0xFF) {
          reader.Error("jedec_id", "\"jedec_id\" must hold the ID's bytes, each 0 to 0xFF");
          // One bad byte ends the ID, so a part gives at most one such error.
          break;
        }
        part.jedec_id.push_back(static_cast<uint8_t>(*value));
      }
    }
    if (std::optional<uint32_t> size = reader.Uint32("size", Need::Required)) {
      if (!IsDescriptorPartSize(*size)) reader.Error("size", "\"size\" must be a power of two from 512 KiB to 64 MiB");
      part.size_bytes = *size;
    }
    std::optional<uint32_t> density = reader.Uint32("sfdp_density_word");
    std::optional<uint32_t> opcode = reader.Uint32("sfdp_erase_4k_opcode");
    // SFDP is there unless the board says false. This comes before the two fields are stored, so
    // that a part without SFDP has nowhere to put them and naming either one is an error.
    if (!reader.Bool("sfdp").value_or(true)) {
      part.sfdp.reset();
      if (density || opcode) reader.Error("sfdp", "a part without SFDP has no SFDP fields");
    }
    if (part.sfdp && density) part.sfdp->density_word = *density;
    if (part.sfdp && opcode) part.sfdp->erase_4k_opcode = static_cast<uint8_t>(*opcode);
    config.parts.push_back(std::move(part));
  }
  if (config.parts.empty() || config.parts.size() > 2)
    controller.Error("parts", "an SPI controller has one or two parts");
}

// Builds the controller's configuration in a local and hands it over at the end, once the regions
// and parts are in it.
void ReadController(const toml::table& table, BoardFileReader& file, FlashDescription& flash) {
  TableReader controller(file, table, "[flash.controller]");
  SpiControllerConfig config;
  if (std::optional<uint32_t> bar = controller.Uint32("bar")) {
    // The registers fill a block of kRegisterBytes, so the base must be a multiple of that size.
    if (*bar % SpiController::kRegisterBytes != 0) controller.Error("bar", "\"bar\" must be 4 KiB aligned");
    config.bar = *bar;
  }
  config.descriptor.bios_read_access = static_cast<uint16_t>(controller.Uint32("bios_read_access").value_or(0));
  config.descriptor.bios_write_access = static_cast<uint16_t>(controller.Uint32("bios_write_access").value_or(0));
  // Kept on the flash description and not in the controller's configuration, because Configure
  // turns it into the arrival of a separate protocol.
  flash.spi_access = controller.Bool("spi_access").value_or(true);
  ReadRegions(controller, config.descriptor);
  ReadSpiParts(controller, config);
  flash.controller = std::move(config);
}

void ReadParallelParts(const toml::array& parts, BoardFileReader& file, FlashDescription& flash) {
  for (const toml::table* table : TablesIn(file, parts, "\"parallel_parts\"")) {
    TableReader reader(file, *table, "a part of [flash] parallel_parts");
    ParallelFlashConfig part;
    // "three_cycle" is accepted without an assignment: it leaves the command set the configuration
    // starts with.
    if (std::optional<std::string> set = reader.String("command_set", Need::Required)) {
      if (*set == "one_cycle")
        part.command_set = ParallelFlashConfig::CommandSet::OneCycle;
      else if (*set != "three_cycle")
        reader.Error("command_set", "\"command_set\" must be \"three_cycle\" or \"one_cycle\"");
    }
    // A required key that is missing still yields 0 here, so the rest of the part is read and its
    // errors are found in the same pass.
    part.base = reader.Uint32("base", Need::Required).value_or(0);
    // Without "size" the part keeps the size that ParallelFlashConfig starts with.
    part.size = reader.Uint32("size").value_or(static_cast<uint32_t>(part.size));
    part.identification = static_cast<uint16_t>(reader.Uint32("identification", Need::Required).value_or(0));
    part.id_offset = reader.Uint32("id_offset").value_or(0);
    flash.parallel_parts.push_back(part);
  }
}

// Reads the candidate parts that Configure later turns into PCD tokens through
// FlashCandidateTokens.
void ReadCandidates(const toml::array& candidates, BoardFileReader& file, FlashDescription& flash) {
  for (const toml::table* table : TablesIn(file, candidates, "\"candidates\"")) {
    TableReader reader(file, *table, "a candidate of [flash]");
    FlashPartCandidate candidate{};
    candidate.token = reader.Uint32("token", Need::Required).value_or(0);
    candidate.interface_type = static_cast<uint8_t>(reader.Uint32("interface", Need::Required).value_or(0));
    candidate.device_id = reader.Uint32("device_id", Need::Required).value_or(0);
    candidate.block_size_units = static_cast<uint16_t>(reader.Uint32("block_size_units").value_or(0));
    candidate.block_count = static_cast<uint16_t>(reader.Uint32("block_count").value_or(0));
    // The interface type decides the form of the parameters: type 3 takes an ID selector, any
    // other type takes three addresses. Only the keys of the chosen form are read.
    if (candidate.interface_type == 3) {
      candidate.interface_params =
          SpiParamsValue({.id_selector = static_cast<uint8_t>(reader.Uint32("id_selector").value_or(0))});
    } else {
      candidate.interface_params = ParallelParamsValue({reader.Uint32("id_address").value_or(0),
                                                        reader.Uint32("first_command_address").value_or(0),
                                                        reader.Uint32("second_command_address").value_or(0)});
    }
    // 0 is what selected_token holds when the board names none, and kSelectedFlashToken is the
    // token from which the report reads the recorded choice, so a candidate on either number would
    // be ambiguous.
    if (candidate.token == 0 || candidate.token == kSelectedFlashToken)
      reader.Error("token", "\"token\" must be a candidate's token number: neither 0 nor 0x20000001");
    flash.candidates.push_back(std::move(candidate));
  }
}

// The image and its map, the SKU, the hash protocol and the SMBus controller.
void ReadDeviceMapPlatform(TableReader& flash, const BoardDescription& board, FlashDescription& description) {
  const std::optional<std::string> layout = flash.String("layout");
  const std::optional<std::string> image = flash.String("image");
  const std::optional<uint32_t> base = flash.Uint32("base");
  const std::optional<uint32_t> map = flash.Uint32("map");
  // The branches go from conflicts to valid pairs, so ReadLayout and ReadImage run only with a
  // consistent set of keys. The tests ask whether a key is present, not what it holds: a base of 0
  // counts as given.
  if (layout && image) {
    flash.Error("image", "[flash] has both \"layout\" and \"image\"");
  } else if (layout && (base || map)) {
    flash.Error(base ? "base" : "map", "the layout says where its image and map lie");
  } else if (layout) {
    description.image = ReadLayout(flash, board, *layout);
  } else if (image && !base) {
    flash.Error("image", "\"image\" needs \"base\", where the image's first byte appears in memory");
  } else if (image) {
    description.image = ReadImage(flash, board, *image, *base, map);
  } else if (base || map) {
    flash.Error(base ? "base" : "map", std::string(base ? "\"base\"" : "\"map\"") + " belongs with \"image\"");
  }
  description.active_sku = flash.Uint32("active_sku");
  // The hash protocol serves the map's digests: a board with an image has it unless it says not.
  description.hash_protocol = flash.Bool("hash_protocol").value_or(description.image.has_value());
  if (const std::optional<uint32_t> smbus = flash.Uint32("smbus_io_base")) {
    // 0 is a multiple of 32 and needs its own test. The largest port that passes is 0xFFE0, so the
    // cast to 16 bits below loses nothing.
    if (*smbus == 0 || *smbus >= kIoPorts || *smbus % kSmbusIoBaseAlignment != 0)
      flash.Error("smbus_io_base", "\"smbus_io_base\" must be an I/O port from 0x20 to 0xFFE0, a multiple of 32, not " +
                                       HexNumber(*smbus));
    else
      description.smbus_io_base = static_cast<uint16_t>(*smbus);
  }
}

void Read(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, "flash");
  if (table == nullptr) return;
  TableReader flash_reader(file, *table, "[flash]");
  // From here the board has a flash section, even if the table is empty or has errors; Configure
  // and the report go by this.
  FlashDescription& flash = board.flash.emplace();
  if (const toml::node* controller = flash_reader.Value("controller")) {
    if (const toml::table* controller_table = controller->as_table())
      ReadController(*controller_table, file, flash);
    else
      flash_reader.Error("controller", "\"controller\" must be a table, not " + TypeName(*controller));
  }
  if (const toml::array* parts = flash_reader.Array("parallel_parts")) ReadParallelParts(*parts, file, flash);
  if (const toml::array* candidates = flash_reader.Array("candidates")) ReadCandidates(*candidates, file, flash);
  flash.selected_token = flash_reader.Uint32("selected_token").value_or(0);
  // The map's keys are read from the same [flash] table as the lists above, not from a table of
  // their own.
  ReadDeviceMapPlatform(flash_reader, board, flash);
}

// What the section adds to the platform: the candidates and the selected token in the PCD
// database (made if the platform has none), a DXE memory space map with RAM below 2 GiB and the
// flash window as uncached I/O that may become runtime memory, the flash hardware, the flash image
// with its map, the SKU module, the hash protocol and the SMBus controller.
void Configure(const BoardDescription& board, BoardSetUp& setup) {
  const std::optional<FlashDescription>& flash = board.flash;
  if (!flash) return;
  PlatformServicesConfig& config = setup.platform;
  // The platform's own PCD database is extended if it has one. A database exists after this line
  // in any case, and Pcd32 relies on that when it reads tokens back without a null check.
  AddAbsentTokens(config.pcd ? *config.pcd : config.pcd.emplace(),
                  FlashCandidateTokens(flash->candidates, flash->selected_token));
  // This replaces a memory map set earlier, so anything added to one before this point is lost.
  MemorySpaceMap& map = config.memory_space.emplace();
  auto require = [](EFI_STATUS status) {
    // The ranges are constants of this program, not values from the board file, so a failure is a
    // programming error and is thrown, not reported against a key.
    if (EFI_ERROR(status)) throw std::logic_error("the flash board's memory space map");
  };
  require(map.Add(EfiGcdMemoryTypeSystemMemory, 0, kRamBytes, EFI_MEMORY_WB));
  // The attributes given here are what the range is able to have, not what it has. Runtime must be
  // among them, or a later request to make the window runtime memory would be refused.
  require(map.Add(EfiGcdMemoryTypeMemoryMappedIo, kFlashWindowStart, kFlashWindowBytes,
                  EFI_MEMORY_UC | shared_values::EFI_MEMORY_RUNTIME));
  // Sets the window to uncached alone, leaving the runtime attribute for the driver to add. The
  // range has to be in the map first.
  require(map.SetAttributes(kFlashWindowStart, kFlashWindowBytes, EFI_MEMORY_UC));
  config.spi_controller = flash->controller;
  // Access needs a controller to work on: "spi_access" does nothing on a board without one.
  if (flash->controller && flash->spi_access) config.spi_access = Arrival::BeforeDriver;
  config.parallel_flash = flash->parallel_parts;
  config.flash = flash->image;
  // Without "active_sku" the SKU interface is not provided at all, which differs from one that
  // reports SKU 0.
  if (flash->active_sku) {
    config.sku_query = Arrival::BeforeDriver;
    config.active_sku = *flash->active_sku;
  }
  if (flash->hash_protocol) config.hash = Arrival::BeforeDriver;
  config.smbus_io_base = flash->smbus_io_base;
}

// A 32-bit value the driver left in the platform configuration, as hex; null when absent.
Json Pcd32(const RunView& run, const EFI_GUID& space, UINTN token) {
  std::optional<std::vector<uint8_t>> value = run.Board().Platform().Pcd()->Value(space, token);
  // A value of another size is treated like an absent one, which also guards the four byte reads
  // below.
  if (!value || value->size() != 4) return nullptr;
  // The bytes are little-endian: 00 10 00 60 gives 0x60001000. The top byte is widened first,
  // because shifting 0x80 or more by 24 as an int would turn negative and fill the upper half with
  // ones.
  return HexNumber((*value)[0] | (*value)[1] << 8 | (*value)[2] << 16 | uint64_t{(*value)[3]} << 24, 8);
}

// The SPI side's half: the token recorded, the device record in use and the region table (the
// driver publishes them to other modules only by address), the BIOS region's mapped address and
// the memory attributes it set.
Json SpiFlash(const RunView& run) {
  const DriverFindings& found = run.Findings();
  // Stays null when the driver left no device record, which ShowFlash prints as its own line.
  Json device = nullptr;
  if (found.has_flash_device) {
    const DriverFindings::FlashDevice& current = found.flash_device;
    device = {{"interface", current.interface_type},
              {"device_id", HexNumber(current.device_id, 1)},
              {"size_code", current.size_code},
              {"block_size_units", current.block_size_units},
              {"block_count", current.block_count}};
  }
  Json regions = Json::array();
  for (size_t i = 0; i < found.spi_region_count; ++i) {
    const DriverFindings::SpiRegion& region = found.spi_regions[i];
    regions.push_back({{"region", region.region},
                       {"base", HexNumber(region.base, 8)},
                       {"size", HexNumber(region.size, 8)},
                       {"read_write", region.read_write}});
  }
  Json attributes = Json::array();
  // Taken from the recorded effects, so changes the driver made appear here in addition to its
  // final state.
  for (const Effect& effect : run.Firmware().Effects().OfKind(EffectKind::MemoryAttributesChanged))
    attributes.push_back(effect.text);
  return {{"selected_token", Pcd32(run, kFlashDeviceInfoSpace, kSelectedFlashToken)},
          {"device", device},
          {"bios_mapped_base", Pcd32(run, kBiosMappedBaseSpace, kBiosMappedBaseToken)},
          {"regions", regions},
          {"memory_attributes", attributes}};
}

const char* VerdictName(flashmap::RegionVerdict verdict) {
  // With no default label, compilers can warn when a verdict is added without a name. The return
  // after the switch serves values outside the enumeration.
  switch (verdict) {
    case flashmap::RegionVerdict::Matches: return "matches";
    case flashmap::RegionVerdict::Differs: return "differs";
    case flashmap::RegionVerdict::Unverified: return "not verified";
    case flashmap::RegionVerdict::OutsideImage: return "outside the image";
  }
  return "";
}

// A range of flash by address. A size of 0 stands for a size that isn't known, and Found then
// leaves it out.
struct Region {
  uint64_t address;
  uint64_t size;
};

// The flash device map's half: the map as flashmap reads it from the board's image, each region's
// digest verdict, what the driver kept at start-up and the SMBus base it recorded.
class FlashReporter {
 public:
  // Checks the map once, so that both the report and the warnings can ask about its entries.
  // Without an image or a map address, table_ stays empty and the other methods answer for a board
  // with no map.
  explicit FlashReporter(const RunView& run) : run_(run) {
    const PlatformServices& platform = run.Board().Platform();
    const FlashImageMemory* flash = platform.Flash();
    const std::optional<PlatformServicesConfig::Flash>& placed = platform.Config().flash;
    if (flash == nullptr || !placed->map_address) return;
    map_ = *placed->map_address;
    // The bytes come from the platform's flash memory and not from the configured image, so the
    // verdicts describe what that memory holds when the reporter is built.
    const std::vector<uint8_t> image(flash->Bytes(), flash->Bytes() + flash->Size());
    // CheckTable takes the map as an offset in the bytes, followed by the address of the first
    // byte.
    table_ = flashmap::CheckTable(image, map_ - flash->Base(), flash->Base());
  }

  // Why the driver's lookup of the `instance`-th region of `type` (a type name or GUID, as the
  // trace gives it) answered `status`, as far as the board's image shows it; none for a sound map
  // that holds no such region, which the driver asks for in case (the SKU walk ends that way).
  std::optional<std::string> WhyLookupFailed(const std::string& type, size_t instance,
                                             const std::string& status) const {
    // These two answers don't depend on the map, so they are settled before it is looked at.
    if (status == "EFI_NOT_READY")
      return "the board has no hash protocol ([flash] hash_protocol = false), and the driver takes no region "
             "without one";
    if (status == "EFI_UNSUPPORTED") return "it was asked for after boot services had ended";
    if (!table_) return "the board's flash has no device map";
    // May be null, when the map has fewer regions of this type than the lookup asked for.
    const flashmap::CheckedEntry* entry = Entry(type, instance);
    if (status == "EFI_SECURITY_VIOLATION" && entry != nullptr) {
      // The entry points into the table's own vector, so the difference is its index; adding 1
      // gives the number that Entries prints.
      const size_t number = static_cast<size_t>(entry - table_->entries.data()) + 1;
      if (entry->verdict == flashmap::RegionVerdict::Differs)
        return "entry " + std::to_string(number) +
               "'s digest does not match the region's bytes: a stale digest, or a region changed after the map was "
               "built";
      if (entry->verdict == flashmap::RegionVerdict::OutsideImage)
        return "entry " + std::to_string(number) + "'s region lies outside the image";
    }
    // This is the ordinary end of a search, for which Warnings then prints nothing.
    if (entry == nullptr && status == "EFI_NOT_FOUND") return std::nullopt;
    // Only the first problem is quoted; the report lists them all.
    if (!table_->problems.empty()) return "the map is unsound: " + table_->problems.front();
    return "the driver refused entry " + std::to_string(static_cast<size_t>(entry - table_->entries.data()) + 1);
  }

  Json Write() const {
    Json flash;
    flash["device_map"] =
        table_ ? Json{{"address", HexNumber(map_)}, {"entries", Entries()}, {"problems", table_->problems}}
               : Json(nullptr);
    const DriverFindings& found = run_.Findings();
    const Region data{found.data_region, found.data_region_size};
    // Both address and size are known for the data region, so its entry must match exactly. An
    // address of 0 means the driver found none.
    flash["data_region"] = found.data_region == 0 ? Json(nullptr) : Found(data, EntryOf(data));
    // The driver keeps just an address for this one, so size 0 is passed and the entry is looked
    // up by address among the board regions.
    flash["board_volume_data"] = found.board_volume_data == 0
                                     ? Json(nullptr)
                                     : Found({found.board_volume_data, 0}, EntryHolding(found.board_volume_data));
    flash["smbus_io_base"] = found.smbus_io_base == 0 ? Json(nullptr) : Json(HexNumber(found.smbus_io_base, 4));
    return flash;
  }

 private:
  // Finds the instance-th entry of a type, counting from 1; instance 0 matches nothing. It reads
  // table_ without a test, so callers must know there is one.
  const flashmap::CheckedEntry* Entry(const std::string& type, size_t instance) const {
    size_t seen = 0;
    for (const flashmap::CheckedEntry& checked : table_->entries) {
      const std::string name = flashmap::RegionTypeName(checked.entry.type);
      // Types without a name are compared by GUID text, the same fallback Entries uses. The count
      // rises only when the type matches, because && skips ++seen otherwise.
      if ((name.empty() ? flashmap::GuidText(checked.entry.type) : name) == type && ++seen == instance) return &checked;
    }
    return nullptr;
  }

  // Entries hold offsets, and the address is built on the flash base in the table's header, not on
  // the address where the image was placed.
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
      Json json = {{"entry", i + 1}, {"type", name.empty() ? flashmap::GuidText(entry.type) : name}};
      // Only board regions have an ID that is read as SKU, key and flags. ShowDeviceMap tests for
      // "sku" and then expects the other two as well.
      if (flashmap::IsBoardRegion(entry.type)) {
        // The ID is read as little-endian 16-bit words: word 1 is made from bytes 2 and 3, so 34
        // 12 there gives the key 0x1234.
        const auto word = [&](size_t k) { return static_cast<uint16_t>(entry.id[2 * k] | entry.id[2 * k + 1] << 8); };
        json["sku"] = word(0);
        json["key"] = HexNumber(word(1), 4);
        json["excluded"] = (word(2) & flashmap::kBoardRegionExcluded) != 0;
      }
      json["address"] = HexNumber(region.address);
      json["size"] = HexNumber(region.size);
      json["attributes"] = HexNumber(entry.attributes, 8);
      json["digest"] = Verdict(checked);
      entries.push_back(std::move(json));
    }
    return entries;
  }

  // The number (from 1) of the entry whose region is exactly this one, or of the board region
  // that holds the address; 0 for none.
  size_t EntryOf(Region region) const {
    // Testing table_ in the loop's condition makes a board without a map give 0. If several
    // entries share the range, the first one is named.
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

  Json Found(Region region, size_t entry) const {
    Json found = {{"address", HexNumber(region.address)}};
    if (region.size != 0) found["size"] = HexNumber(region.size);
    // Entry numbers start at 1, which leaves 0 free for none. A number above 0 can only come from
    // a table, so the index below is valid.
    found["entry"] = entry == 0 ? Json(nullptr) : Json(entry);
    found["digest"] = entry == 0 ? Json(nullptr) : Json(Verdict(table_->entries[entry - 1]));
    return found;
  }

  // Without the hash protocol the driver checks no digest, so none is said to match.
  std::string Verdict(const flashmap::CheckedEntry& checked) const {
    // Reads the flash description without a test; FlashPart and Warnings both make sure of it
    // before they build a reporter.
    const bool hashed = run_.Board().Description().flash->hash_protocol;
    // "Not verified" stays as it is, but "matches", "differs" and "outside the image" all become
    // "unchecked" when there is no hash protocol.
    if (!hashed && checked.verdict != flashmap::RegionVerdict::Unverified) return "unchecked, no hash protocol";
    return VerdictName(checked.verdict);
  }

  // A reference, not a copy: the run must outlive the reporter.
  const RunView& run_;
  uint64_t map_ = 0;
  std::optional<flashmap::CheckedTable> table_;
};

// Only for a board with the section: both halves of the flash support, the SPI side's, then the
// flash device map's.
Json FlashPart(const RunView& run, const ReportOptions&) {
  // Must come first, as the reporter relies on the flash description being there.
  if (!run.Board().Description().flash) return LeftOut();
  Json flash = SpiFlash(run);
  // The two halves use different keys. With a shared key, update would silently replace the SPI
  // side's value.
  flash.update(FlashReporter(run).Write());
  return flash;
}

// Block sizes are counted in units of 256 bytes, so 16 units print as blocks of 4096 bytes.
constexpr int kFlashBlockUnitBytes = 256;

// "0x60001000 + 0x2000 (entry 1, digest matches)"
std::string FoundRegion(const Json& found) {
  std::string text = Text(found["address"]);
  // The size is missing for board volume data. It has to be tested with contains, since reading an
  // absent key of a const object is undefined.
  if (found.contains("size")) text += " + " + Text(found["size"]);
  // Returns early because the digest is null as well when no entry was found.
  if (found["entry"].is_null()) return text + " (in no entry of the map)";
  return text + " (entry " + std::to_string(found["entry"].get<size_t>()) + ", digest " + Text(found["digest"]) + ")";
}

// The flash device map with each region's digest verdict, what start-up found, the SMBus base.
void ShowDeviceMap(std::string& out, const Json& flash) {
  const Json& map = flash["device_map"];
  // Only the map's own lines depend on it; the start-up findings below come from the driver and
  // are printed either way.
  if (map.is_null()) {
    out += "  no flash device map\n";
  } else {
    out +=
        "  flash device map at " + Text(map["address"]) + ", " + std::to_string(map["entries"].size()) + " entries\n";
    for (const Json& entry : map["entries"]) {
      std::string what = Text(entry["type"]);
      if (entry.contains("sku")) {
        what += " sku " + std::to_string(entry["sku"].get<unsigned>()) + " key " + Text(entry["key"]) +
                (entry["excluded"].get<bool>() ? " excluded" : "");
      }
      out += "    " + Padded(std::to_string(entry["entry"].get<size_t>()), 3) + Padded(what, 30) +
             Padded(Text(entry["address"]) + " + " + Text(entry["size"]), 24) + "digest " + Text(entry["digest"]) +
             "\n";
    }
    // Problems are listed after the entries, so an unsound map still shows what could be read of
    // it.
    for (const Json& problem : map["problems"]) out += "    problem: " + Text(problem) + "\n";
  }
  out += "  found at start-up: data region " +
         (flash["data_region"].is_null() ? std::string("none") : FoundRegion(flash["data_region"])) + "\n";
  out += "                     board volume data " +
         (flash["board_volume_data"].is_null() ? std::string("none") : FoundRegion(flash["board_volume_data"])) + "\n";
  out += "  SMBus I/O base: " +
         (flash["smbus_io_base"].is_null() ? std::string("none recorded") : Text(flash["smbus_io_base"])) + "\n";
}

void ShowFlash(const Json& flash, const Json&, ReportText& text) {
  std::string& out = text.body;
  TextSection(out, "Flash");
  out += "  token recorded: " + Text(flash["selected_token"]) + "\n";
  const Json& device = flash["device"];
  // The fields below are converted with get, which throws on null, so a missing record must be
  // handled first.
  if (device.is_null()) {
    out += "  no flash device record\n";
  } else {
    out += "  device in use: interface " + std::to_string(device["interface"].get<int>()) + ", ID " +
           Text(device["device_id"]) + ", size code " + std::to_string(device["size_code"].get<int>()) + ", " +
           std::to_string(device["block_count"].get<int>()) + " blocks of " +
           std::to_string(device["block_size_units"].get<int>() * kFlashBlockUnitBytes) + " bytes\n";
  }
  out += "  BIOS mapped base: " + Text(flash["bios_mapped_base"]) + "\n";
  for (const Json& region : flash["regions"]) {
    out += "  region " + std::to_string(region["region"].get<int>()) + ": base " + Text(region["base"]) + ", size " +
           Text(region["size"]) + (region["read_write"].get<bool>() ? ", BIOS reads and writes" : "") + "\n";
  }
  // Exactly one of these two lines prints something: with an empty list the loop does nothing.
  if (flash["memory_attributes"].empty()) out += "  memory attributes: none set\n";
  for (const Json& change : flash["memory_attributes"]) out += "  memory attributes: " + Text(change) + "\n";
  ShowDeviceMap(out, flash);
}

// Every flash region lookup of the driver's that failed, once for each region and status, with
// the reason the board's image gives. A board without an image has no region to miss.
void Warnings(const RunView& run, std::vector<std::string>& out) {
  // Walks the trace in order, so a repeated failure is reported with the group in which it first
  // occurred.
  const std::optional<FlashDescription>& described = run.Board().Description().flash;
  if (!described || !described->image) return;
  const FlashReporter flash(run);
  std::vector<std::string> told;
  for (const TraceGroup& group : run.Trace())
    for (const TracedCall& call : group.calls) {
      if (call.service != kFlashRegionLookup || !call.failed) continue;
      const std::string& type = call.arguments.at(0);
      const std::string& instance = call.arguments.at(1);  // "instance N"
      // The text doubles as the key for spotting repeats, so the group's label is left out here
      // and added only when the warning is written.
      std::string head = "flash region " + type + " (" + instance + "): the driver's lookup gave " + call.result;
      if (std::find(told.begin(), told.end(), head) != told.end()) continue;
      // Remembered before the reason is known, so a failure that needs no warning isn't examined
      // again either.
      told.push_back(head);
      // Takes the number after the space: "instance 2" gives 2, counted from 1 as Entry expects.
      const size_t number = std::stoul(instance.substr(instance.find(' ') + 1));
      if (std::optional<std::string> why = flash.WhyLookupFailed(type, number, call.result))
        out.push_back(head + " in " + group.label + ": " + *why);
    }
}

// Ties the JSON to its text: Show receives what FlashPart returned, so a key renamed in one must
// be renamed in the other.
constexpr ReportPart kReport[] = {{"flash", "pool", FlashPart, ShowFlash}};

}  // namespace

// Constant initialization means the section is ready before any dynamic initializer in another
// file could read it.
constinit const BoardSection kFlashSection = {"flash", Read, Configure, nullptr, kReport, Warnings};

}  // namespace sim
