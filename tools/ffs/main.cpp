// ffs: writes the driver's PI firmware files, and a firmware volume that holds them.
//   ffs file TABLE NAME --pe32 IMAGE.efi --ui TEXT --version TEXT [--build-number N] -o FILE.ffs
//   ffs volume FILE.ffs... [--block-size N] -o VOLUME.fv
// NAME is a firmware_file entry of the table of shared values (docs/shared-values.toml): its
// GUID names the file, and its dependency expressions, the interfaces named in them, and whether
// the file is a DXE driver or a combined SMM/DXE file all come from the table.
// Exit status: 0 done, 1 a refused table or a file the format cannot hold, 2 bad arguments or
// unreadable or unwritable files.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/ffs/firmware_file.h"
#include "tools/ffs/firmware_volume.h"
#include "tools/shared_values/table.h"

namespace {

constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kBadInput = 2;

struct InputError {
  std::string message;
};

firmware_files::Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError{path + ": cannot be read"};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const firmware_files::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw InputError{path + ": cannot be written"};
}

firmware_files::Guid StoredGuid(const value_table::Guid& guid) {
  firmware_files::Guid stored{};
  for (size_t i = 0; i < 4; ++i) stored[i] = static_cast<uint8_t>(guid.data1 >> (8 * i));
  for (size_t i = 0; i < 2; ++i) stored[4 + i] = static_cast<uint8_t>(guid.data2 >> (8 * i));
  for (size_t i = 0; i < 2; ++i) stored[6 + i] = static_cast<uint8_t>(guid.data3 >> (8 * i));
  std::copy(guid.data4.begin(), guid.data4.end(), stored.begin() + 8);
  return stored;
}

// The table checks that every name of an expression is a given GUID.
std::vector<firmware_files::Guid> Interfaces(const value_table::Table& table, const std::vector<std::string>& names) {
  std::vector<firmware_files::Guid> guids;
  guids.reserve(names.size());
  for (const std::string& name : names)
    guids.push_back(StoredGuid(*std::get<value_table::GuidValue>(table.Find(name)->value).value));
  return guids;
}

firmware_files::FirmwareFile FileFromTable(const std::string& table_file, const std::string& name) {
  const value_table::Table table = value_table::LoadTable(table_file);
  const value_table::Entry* entry = table.Find(name);
  const auto* guid = entry != nullptr ? std::get_if<value_table::GuidValue>(&entry->value) : nullptr;
  if (guid == nullptr || !guid->HasRole("firmware_file") || !guid->value)
    throw value_table::TableError(table_file + ": '" + name + "' names no given guid entry with role firmware_file");
  firmware_files::FirmwareFile file;
  file.name = StoredGuid(*guid->value);
  file.type = guid->smm_depex ? firmware_files::FileType::CombinedSmmDxe : firmware_files::FileType::Driver;
  file.dxe_depex = Interfaces(table, guid->depex);
  if (guid->smm_depex) file.smm_depex = Interfaces(table, *guid->smm_depex);
  return file;
}

int Run(int argc, char** argv) {
  CLI::App app{"Writes the driver's PI firmware files and a firmware volume that holds them."};
  app.require_subcommand(1);
  std::string output;

  CLI::App* file_command = app.add_subcommand("file", "Write a firmware file named in the table of shared values");
  std::string table_file;
  std::string name;
  std::string image;
  std::string user_interface;
  std::string version;
  uint16_t build_number = 0;
  file_command->add_option("table", table_file, "The table of shared values (TOML)")->required();
  file_command->add_option("name", name, "The table's firmware_file entry")->required();
  file_command->add_option("--pe32", image, "The PE32+ image")->required();
  file_command->add_option("--ui", user_interface, "The user interface name")->required();
  file_command->add_option("--version", version, "The version text")->required();
  file_command->add_option("--build-number", build_number, "The version section's build number");
  file_command->add_option("-o,--output", output, "The file to write")->required();

  CLI::App* volume_command = app.add_subcommand("volume", "Write a firmware volume holding firmware files");
  std::vector<std::string> files;
  uint32_t block_size = 0x1000;
  volume_command->add_option("files", files, "The firmware files, in order")->required();
  volume_command->add_option("--block-size", block_size, "The volume's block size in bytes");
  volume_command->add_option("-o,--output", output, "The volume to write")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? kDone : kBadInput;  // a request for help is none
  }

  try {
    if (file_command->parsed()) {
      firmware_files::FirmwareFile file = FileFromTable(table_file, name);
      file.pe32_image = ReadBytes(image);
      file.user_interface = user_interface;
      file.version = version;
      file.build_number = build_number;
      WriteBytes(output, firmware_files::FileBytes(file));
    } else {
      std::vector<firmware_files::Bytes> contents;
      contents.reserve(files.size());
      for (const std::string& path : files) contents.push_back(ReadBytes(path));
      WriteBytes(output, firmware_files::VolumeBytes(contents, block_size));
    }
  } catch (const value_table::TableError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return kRefused;
  } catch (const firmware_files::FormatError& error) {
    std::fprintf(stderr, "ffs: %s\n", error.what());
    return kRefused;
  } catch (const InputError& error) {
    std::fprintf(stderr, "ffs: %s\n", error.message.c_str());
    return kBadInput;
  }
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ffs: %s\n", error.what());
    return kBadInput;
  }
}
