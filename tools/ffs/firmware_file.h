// PI firmware files as a firmware file system (FFS2) stores them: a file header with its two
// checksums and its state bits, then sections, each with a common section header and aligned
// to 4 bytes from the file's data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace firmware_files {

using Bytes = std::vector<uint8_t>;
// As a volume stores it: Data1 to Data3 little-endian, then the eight bytes of Data4.
using Guid = std::array<uint8_t, 16>;

// A file or a section that the format cannot hold as asked.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class FileType : uint8_t {
  Driver = 0x07,          // EFI_FV_FILETYPE_DRIVER
  CombinedSmmDxe = 0x0C,  // EFI_FV_FILETYPE_COMBINED_SMM_DXE
};

// Holds when every interface named is installed: each one pushed and ANDed with those before
// it; TRUE when none is named.
Bytes AllOfExpression(const std::vector<Guid>& interfaces);

struct FirmwareFile {
  Guid name{};
  FileType type = FileType::Driver;
  Bytes pe32_image;
  std::vector<Guid> dxe_depex;
  std::optional<std::vector<Guid>> smm_depex;  // for a combined SMM/DXE file
  std::string user_interface;                  // printable ASCII, stored as UCS-2
  std::string version;                         // printable ASCII, stored as UCS-2
  uint16_t build_number = 0;
};

// The file as a volume of erase polarity 1 holds it, header checksum and data checksum set.
Bytes FileBytes(const FirmwareFile& file);

}  // namespace firmware_files
