#include "tools/ffs/firmware_file.h"

#include <algorithm>
#include <numeric>

namespace firmware_files {

namespace {

constexpr size_t kFileHeaderSize = 24;    // EFI_FFS_FILE_HEADER
constexpr size_t kSectionHeaderSize = 4;  // EFI_COMMON_SECTION_HEADER
constexpr size_t kSectionAlignment = 4;
constexpr uint32_t kLargestSize = 0xFFFFFF;  // the 24-bit size fields; no large files here

enum SectionType : uint8_t {
  kPe32 = 0x10,
  kDxeDepex = 0x13,
  kVersion = 0x14,
  kUserInterface = 0x15,
  kSmmDepex = 0x1C,
};

enum DepexOpcode : uint8_t {
  kPush = 0x02,
  kAnd = 0x03,
  kTrue = 0x06,
  kEnd = 0x08,
};

// File attributes: the data checksum is kept (without it the field must hold 0xAA).
constexpr uint8_t kAttribChecksum = 0x40;
// State bits a complete, valid file has set; a volume of erase polarity 1 stores them inverted.
constexpr uint8_t kFileHeaderConstruction = 0x01;
constexpr uint8_t kFileHeaderValid = 0x02;
constexpr uint8_t kFileDataValid = 0x04;
constexpr uint8_t kStoredState = static_cast<uint8_t>(~(kFileHeaderConstruction | kFileHeaderValid | kFileDataValid));

void PutSize24(Bytes& out, size_t at, size_t size, const char* what) {
  if (size > kLargestSize) throw FormatError(std::string(what) + " of " + std::to_string(size) + " bytes is too large");
  for (size_t i = 0; i < 3; ++i) out[at + i] = static_cast<uint8_t>(size >> (8 * i));
}

// The byte that makes the 8-bit sum of `bytes` and itself zero.
uint8_t Checksum8(const uint8_t* begin, const uint8_t* end) {
  return static_cast<uint8_t>(0x100 - std::accumulate(begin, end, 0u) % 0x100);
}

Bytes Ucs2(const std::string& text, const char* what) {
  Bytes out;
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) throw FormatError(std::string(what) + ": printable ASCII only");
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  out.insert(out.end(), {0, 0});
  return out;
}

// Appends a section to the file's data, after the padding that aligns it.
void AppendSection(Bytes& data, SectionType type, const Bytes& body, const char* what) {
  data.resize((data.size() + kSectionAlignment - 1) / kSectionAlignment * kSectionAlignment, 0);
  const size_t at = data.size();
  data.resize(at + kSectionHeaderSize);
  PutSize24(data, at, kSectionHeaderSize + body.size(), what);
  data[at + 3] = type;
  data.insert(data.end(), body.begin(), body.end());
}

}  // namespace

Bytes AllOfExpression(const std::vector<Guid>& interfaces) {
  if (interfaces.empty()) return {kTrue, kEnd};
  Bytes expression;
  for (size_t i = 0; i < interfaces.size(); ++i) {
    expression.push_back(kPush);
    expression.insert(expression.end(), interfaces[i].begin(), interfaces[i].end());
    if (i > 0) expression.push_back(kAnd);
  }
  expression.push_back(kEnd);
  return expression;
}

Bytes FileBytes(const FirmwareFile& file) {
  if (file.smm_depex.has_value() != (file.type == FileType::CombinedSmmDxe))
    throw FormatError("an SMM dependency expression belongs to a combined SMM/DXE file, and only there");
  Bytes data;
  AppendSection(data, kDxeDepex, AllOfExpression(file.dxe_depex), "the DXE dependency expression");
  if (file.smm_depex) AppendSection(data, kSmmDepex, AllOfExpression(*file.smm_depex), "the SMM dependency expression");
  AppendSection(data, kPe32, file.pe32_image, "the PE32 section");
  AppendSection(data, kUserInterface, Ucs2(file.user_interface, "the user interface name"),
                "the user interface section");
  Bytes version{static_cast<uint8_t>(file.build_number), static_cast<uint8_t>(file.build_number >> 8)};
  const Bytes version_text = Ucs2(file.version, "the version");
  version.insert(version.end(), version_text.begin(), version_text.end());
  AppendSection(data, kVersion, version, "the version section");

  Bytes out(kFileHeaderSize + data.size(), 0);
  std::copy(file.name.begin(), file.name.end(), out.begin());
  out[18] = static_cast<uint8_t>(file.type);
  out[19] = kAttribChecksum;
  PutSize24(out, 20, kFileHeaderSize + data.size(), "the file");
  // The header checksum is taken with the data checksum and the state as zero.
  out[16] = Checksum8(out.data(), out.data() + kFileHeaderSize);
  out[17] = Checksum8(data.data(), data.data() + data.size());
  out[23] = kStoredState;
  std::copy(data.begin(), data.end(), out.begin() + kFileHeaderSize);
  return out;
}

}  // namespace firmware_files
