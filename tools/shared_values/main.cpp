// shared_values: checks the table of values the driver shares with other firmware and makes
// the files that come from it.
//   shared_values check docs/shared-values.toml
//   shared_values header docs/shared-values.toml -o shared_values.h
//   shared_values doc docs/shared-values.toml -o docs/integration.md
// Exit status: 0 done, 1 a refused or unreadable table (each problem on stderr, as
// file:line:column: message), 2 bad arguments or an output that cannot be written.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/shared_values/header_text.h"
#include "tools/shared_values/integration_doc.h"
#include "tools/shared_values/table.h"

namespace {

constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kBadInput = 2;

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (out) return true;
  std::fprintf(stderr, "shared_values: %s: cannot be written\n", path.c_str());
  return false;
}

int Run(int argc, char** argv) {
  CLI::App app{"Checks the table of values the driver shares with other firmware, and makes its header and page."};
  app.require_subcommand(1);
  std::string table_file;
  std::string output;
  CLI::App* check = app.add_subcommand("check", "Check the table");
  check->add_option("table", table_file, "The table (TOML)")->required();
  const auto add_maker = [&](const char* name, const char* description) {
    CLI::App* command = app.add_subcommand(name, description);
    command->add_option("table", table_file, "The table (TOML)")->required();
    command->add_option("-o,--output", output, "The file to write")->required();
    return command;
  };
  CLI::App* header = add_maker("header", "Write the header of constexpr definitions");
  CLI::App* doc = add_maker("doc", "Write the integration page");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? kDone : kBadInput;  // a request for help is none
  }

  value_table::Table table;
  try {
    table = value_table::LoadTable(table_file);
  } catch (const value_table::TableError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return kRefused;
  }
  if (check->parsed()) return kDone;
  if (header->parsed()) return WriteText(output, value_table::HeaderText(table)) ? kDone : kBadInput;
  if (doc->parsed()) return WriteText(output, value_table::IntegrationDocText(table)) ? kDone : kBadInput;
  return kBadInput;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "shared_values: %s\n", error.what());
    return kBadInput;
  }
}
