// flashmap: lays out a flash image with its flash device map, prints the map of an image, and
// checks one as the driver will use it.
//   flashmap build LAYOUT.toml -o flash.bin
//   flashmap dump flash.bin [--at OFFSET] [--base ADDRESS]
//   flashmap verify flash.bin [--at OFFSET] [--base ADDRESS]
// Exit status: 0 done, 1 a bad image, 2 bad input (arguments, layout, unreadable files).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/flashmap/image.h"
#include "tools/flashmap/layout.h"
#include "tools/flashmap/table.h"

namespace {

constexpr int kDone = 0;
constexpr int kBadImage = 1;
constexpr int kBadInput = 2;

// Carries a message up to Run, which prints it and returns kBadInput. It does not derive from
// std::exception, so the handler in main would not catch it.
struct InputError {
  std::string message;
};

std::vector<uint8_t> ReadImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError{path + ": cannot be read"};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteImage(const std::string& path, const std::vector<uint8_t>& image) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  // A stream that failed to open ignores the write and stays failed, so this test reports that
  // case too.
  if (!out) throw InputError{path + ": cannot be written"};
}

// The image is complete before the output is opened, so a layout that is refused leaves an
// existing output file as it was.
int Build(const std::string& layout_file, const std::string& output) {
  try {
    const std::vector<uint8_t> image = flashmap::BuildImage(flashmap::LoadLayout(layout_file));
    WriteImage(output, image);
  } catch (const flashmap::LayoutError& error) {
    throw InputError{error.what()};
  }
  return kDone;
}

// The image's table, or the reason there is none (a bad image).
std::optional<flashmap::CheckedTable> Inspect(const std::string& path, const std::vector<uint8_t>& image,
                                              std::optional<uint64_t> at, std::optional<uint64_t> base) {
  // An offset outside the image is a mistake in the arguments and ends with status 2, unlike an
  // image without a table, which ends with 1. In an empty image every offset is outside.
  if (at && *at >= image.size()) {
    char offset[24];
    std::snprintf(offset, sizeof offset, "0x%llX", static_cast<unsigned long long>(*at));
    throw InputError{path + ": offset " + offset + " lies outside the image"};
  }
  // The search runs only without --at. If it finds nothing, `at` stays empty, CheckTable is
  // skipped and the message below is printed.
  if (!at) at = flashmap::FindTable(image);
  std::optional<flashmap::CheckedTable> table;
  if (at) table = flashmap::CheckTable(image, *at, base);
  if (!table) std::fprintf(stderr, "flashmap: %s: no flash device map (no \"HFDM\" header)\n", path.c_str());
  return table;
}

// Prints the table without acting on its list of problems, so the status is 0 whenever a table was
// found. Inspect has already reported the case of none.
int Dump(const std::string& path, std::optional<uint64_t> at, std::optional<uint64_t> base) {
  const std::vector<uint8_t> image = ReadImage(path);
  const std::optional<flashmap::CheckedTable> table = Inspect(path, image, at, base);
  if (!table) return kBadImage;
  std::fputs(flashmap::DescribeTable(*table).c_str(), stdout);
  return kDone;
}

int Verify(const std::string& path, std::optional<uint64_t> at, std::optional<uint64_t> base) {
  const std::vector<uint8_t> image = ReadImage(path);
  const std::optional<flashmap::CheckedTable> table = Inspect(path, image, at, base);
  if (!table) return kBadImage;
  // Every problem goes to stderr before the status is decided, so one run shows them all.
  for (const std::string& problem : table->problems)
    std::fprintf(stderr, "flashmap: %s: %s\n", path.c_str(), problem.c_str());
  if (!table->problems.empty()) return kBadImage;
  std::printf("%s: flash device map sound, %zu regions in place, every digest checked matches\n", path.c_str(),
              table->entries.size());
  return kDone;
}

int Run(int argc, char** argv) {
  CLI::App app{"Lays out flash images with their flash device map, and reads them back."};
  // Exactly one subcommand must be given; none at all is a parse error.
  app.require_subcommand(1);

  // The options below hold references to these variables, and parsing fills them, so they must
  // live until the chosen command has run.
  std::string layout_file;
  std::string output;
  CLI::App* build = app.add_subcommand("build", "Lay out a flash image from a layout file");
  build->add_option("layout", layout_file, "The layout (TOML)")->required();
  build->add_option("-o,--output", output, "The image to write")->required();

  std::string image_file;
  // Optional, so that an explicit 0, a valid offset or address, differs from an option that was
  // not given.
  std::optional<uint64_t> at;
  std::optional<uint64_t> base;
  // dump and verify take the same arguments and share the variables, which works because only one
  // subcommand runs at a time.
  const auto add_reader = [&](const char* name, const char* description) {
    CLI::App* command = app.add_subcommand(name, description);
    command->add_option("image", image_file, "The flash image")->required();
    command->add_option("--at", at, "Image offset of the table (default: where \"HFDM\" first appears)");
    command->add_option("--base", base, "Address of the image's first byte (default: the table's flash base)");
    return command;
  };
  CLI::App* dump = add_reader("dump", "Print an image's flash device map");
  CLI::App* verify = add_reader("verify", "Check an image's flash device map: header, bounds and every digest");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // exit() prints the help or the error and returns 0 for help. Its other codes are folded into
    // kBadInput, to keep to the three statuses of this tool.
    return app.exit(error) == 0 ? kDone : kBadInput;  // a request for help is none
  }

  try {
    if (build->parsed()) return Build(layout_file, output);
    if (dump->parsed()) return Dump(image_file, at, base);
    if (verify->parsed()) return Verify(image_file, at, base);
  } catch (const InputError& error) {
    std::fprintf(stderr, "flashmap: %s\n", error.message.c_str());
    return kBadInput;
  }
  // Needed for the compiler's sake: parsing has already made sure that one of the three
  // subcommands was given.
  return kBadInput;
}

}  // namespace

// The last handler, for what Run lets through, such as a libcrypto failure in Sha256 or memory
// running out. These end with status 2 as well, so 1 keeps meaning a bad image.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "flashmap: %s\n", error.what());
    return kBadInput;
  }
}
