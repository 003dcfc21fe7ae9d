// The table of shared values as the checker reads it: what it refuses, with the place of each
// mistake, and what it makes of a sound table (the model, the header and the page).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/shared_values/header_text.h"
#include "tools/shared_values/integration_doc.h"
#include "tools/shared_values/table.h"

namespace {

using value_table::ParseTable;
using value_table::TableError;

// A vendor GUID and a variable under it: the smallest table with a reference between entries.
constexpr const char* kSoundTable = R"toml([[value]]
name = "Vendor"
kind = "guid"
role = "variable_vendor"
value = "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"
direction = "consumes"
step = "Start"
when_absent = "Nothing is read."

[[value]]
name = "BOOTSERVICE"
kind = "constant"
group = "variable attribute"
width = 32
value = 2
direction = "produces"
step = "Start"

[[value]]
name = "RUNTIME"
kind = "constant"
group = "variable attribute"
width = 32
value = 4
direction = "produces"
step = "Start"

[[value]]
name = "ConInDev"
kind = "variable"
vendor = "Vendor"
variable_name = "ConInDev"
access = ["read", "written"]
attributes = ["BOOTSERVICE", "RUNTIME"]
attributes_value = 6
direction = ["consumes", "produces"]
step = "Start (Append), Stop (Remove)"
when_absent = "Append creates it."
)toml";

// Turns the outcome of a parse into text that a test can compare: the message of the TableError,
// or "accepted" when nothing was thrown. An exception of another type is not caught here and fails
// the calling test.
std::string Refusal(const std::string& text) {
  try {
    // The parsed table is dropped, since what counts here is whether the call throws. The name
    // t.toml is the prefix that the expected places start with.
    ParseTable(text, "t.toml");
  } catch (const TableError& error) {
    return error.what();
  }
  return "accepted";
}

// One row of the refusal test. The table is an owned string because it is built at run time by
// Edited, while the label and the expected message point at string literals.
struct RefusalCase {
  const char* what;
  std::string table;
  // Compared with the first line of the refusal text alone, so further problems that one edit
  // causes need not be listed.
  const char* problem;
};

// The sound table with the first `from` of each edit, in turn, replaced.
std::string Edited(std::initializer_list<std::pair<std::string, std::string>> edits) {
  // Works on a copy, so each row starts from the same sound text. Within one call a later edit
  // searches the text that the earlier edits left behind.
  std::string table = kSoundTable;
  for (const auto& [from, to] : edits) {
    const size_t at = table.find(from);
    // A stale edit comes back as text in place of a table. That text is not TOML, so the row's
    // expected message does not match and the test fails with the label of the row. Throwing would
    // be worse, because kRefusals is filled before main runs and an exception there ends the
    // program.
    if (at == std::string::npos) return "edit not found: " + from;
    // An empty replacement deletes text. When the deleted text includes its line break, the lines
    // after it move up by one, which an expected place further down has to allow for.
    table.replace(at, from.size(), to);
  }
  return table;
}

// Places are line and column, both counted from 1, and refer to the text after the edit. A bad
// value is reported where the value starts: "kind = " fills seven columns, hence 3:8. A missing
// key has no place of its own, so the entry's [[value]] line stands in, as in 1:1. The attribute
// row rests on 2 | 4 = 6, which makes 7 wrong, and the width row on 0x100 needing nine bits where
// 8 are declared. Adding a line to kSoundTable shifts the expected places below it.
const RefusalCase kRefusals[] = {
    {"an unknown kind", Edited({{"kind = \"guid\"", "kind = \"port\""}}),
     "t.toml:3:8: entry 'Vendor': kind: 'port' is not one of guid, pcd, variable, io_port, mmio, pci_function, "
     "register, member, record, constant"},
    {"a GUID in lower case", Edited({{"8BE4DF61", "8be4df61"}}),
     "t.toml:5:9: entry 'Vendor': value: '8be4df61-93CA-11D2-AA0D-00E098032B8C' is not a GUID of the form "
     "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX (upper-case hex digits)"},
    {"a GUID with a short group", Edited({{"-AA0D-", "-AA0-D"}}),
     "t.toml:5:9: entry 'Vendor': value: '8BE4DF61-93CA-11D2-AA0-D00E098032B8C' is not a GUID of the form "
     "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX (upper-case hex digits)"},
    {"a name taken twice", Edited({{"name = \"RUNTIME\"", "name = \"BOOTSERVICE\""}}),
     "t.toml:20:8: entry 'BOOTSERVICE': name 'BOOTSERVICE' is taken by the entry at line 10"},
    {"a missing step", Edited({{"step = \"Start\"\nwhen_absent", "when_absent"}}),
     "t.toml:1:1: entry 'Vendor': step is missing"},
    {"a missing owner absence", Edited({{"when_absent = \"Nothing is read.\"\n", ""}}),
     "t.toml:1:1: entry 'Vendor': when_absent is missing"},
    {"a key of another kind", Edited({{"role = \"variable_vendor\"", "role = \"variable_vendor\"\nport = 0x80"}}),
     "t.toml:5:8: entry 'Vendor': unknown key 'port' for a guid entry"},
    {"a role that is none", Edited({{"role = \"variable_vendor\"", "role = \"vendor\""}}),
     "t.toml:4:8: entry 'Vendor': role: 'vendor' is not one of protocol, architectural_protocol, configuration_table, "
     "hob, event_group, tag, variable_vendor, token_space, lock_box, smm_communication, flash_region, "
     "hii_package_list, hash_algorithm, trace_origin, firmware_file"},
    {"a dependency expression of a GUID that names no file",
     Edited({{"role = \"variable_vendor\"", "role = \"variable_vendor\"\ndepex = [\"Vendor\"]"}}),
     "t.toml:5:9: entry 'Vendor': depex belongs to a guid entry with role firmware_file"},
    {"a firmware file without its dependency expression", Edited({{"\"variable_vendor\"", "\"firmware_file\""}}),
     "t.toml:1:1: entry 'Vendor': depex is missing"},
    {"a dependency expression naming no interface",
     Edited({{"role = \"variable_vendor\"", "role = [\"variable_vendor\", \"firmware_file\"]\ndepex = [\"RUNTIME\"]"}}),
     "t.toml:5:9: entry 'Vendor': depex: 'RUNTIME' names no given guid entry with role protocol or "
     "architectural_protocol"},
    {"a vendor that is no vendor GUID", Edited({{"vendor = \"Vendor\"", "vendor = \"RUNTIME\""}}),
     "t.toml:31:10: entry 'ConInDev': vendor: 'RUNTIME' names no guid entry with role variable_vendor"},
    {"attributes that do not make their value", Edited({{"attributes_value = 6", "attributes_value = 7"}}),
     "t.toml:35:20: entry 'ConInDev': attributes_value: 7 is not what the attributes named make, 6"},
    {"a written variable without attributes", Edited({{"attributes = [\"BOOTSERVICE\", \"RUNTIME\"]\n", ""}}),
     "t.toml:28:1: entry 'ConInDev': a variable the driver writes needs attributes and attributes_value"},
    {"a constant wider than its width", Edited({{"width = 32\nvalue = 2", "width = 8\nvalue = 0x100"}}),
     "t.toml:15:9: entry 'BOOTSERVICE': value: does not fit 8 bits"},
    {"a value not given without a note", Edited({{"value = 2", "value = \"not given\""}}),
     "t.toml:10:1: entry 'BOOTSERVICE': a value that is \"not given\" needs a note saying what is known instead"},
    {"a width that is none", Edited({{"width = 32", "width = 24"}}),
     "t.toml:14:9: entry 'BOOTSERVICE': width: 24 is not a width (8, 16, 32, 64)"},
    {"a TOML mistake", Edited({{"step = \"Start\"", "step = Start"}}),
     "t.toml:7:8: Error while parsing value: could not determine value type"},
    {"a top-level key", std::string("version = 1\n") + kSoundTable,
     "t.toml:1:11: unknown top-level key 'version': entries are [[value]] tables"},
};

TEST(SharedValuesTableTest, RefusesMalformedEntriesAtTheirPlace) {
  // The unedited table has to pass first. Otherwise a refusal below could come from the shared
  // text and not from the edit, so the test stops here if it does not.
  ASSERT_EQ(Refusal(kSoundTable), "accepted");
  for (const RefusalCase& refusal : kRefusals) {
    const std::string problems = Refusal(refusal.table);
    // Without a line break find gives npos, and substr then keeps the whole text. The full list of
    // problems is printed on a mismatch, and the loop goes on to the next row.
    EXPECT_EQ(problems.substr(0, problems.find('\n')), refusal.problem) << refusal.what << "\n" << problems;
  }
}

// Records are checked field by field against each other and against their size.
TEST(SharedValuesTableTest, RefusesRecordsWhoseFieldsDoNotFit) {
  const auto record = [](const std::string& fields) {
    return Refusal(
        "[[value]]\nname = \"R\"\nkind = \"record\"\nsize = 8\ndirection = \"produces\"\nstep = \"Start\"\n"
        "when_absent = \"none\"\nfield = [\n" +
        fields + "]\n");
  };
  // Fields may touch and may fill the record exactly: A covers bytes 0 to 3, B covers 4 to 7, and
  // 4 + 4 equals the size of 8.
  EXPECT_EQ(record("{ name = \"A\", offset = 0, size = 4 },\n{ name = \"B\", offset = 4, size = 4 },\n"), "accepted");
  // A covers bytes 0 to 3, so B at 2 shares two bytes with it. The later field is the one
  // reported.
  EXPECT_EQ(record("{ name = \"A\", offset = 0, size = 4 },\n{ name = \"B\", offset = 2, size = 4 },\n"),
            "t.toml:10:1: entry 'R': field 'B' at 2 overlaps 'A' or comes before it");
  // Offset 4 plus size 8 ends at 12, past the 8 bytes, although neither number alone exceeds the
  // size.
  EXPECT_EQ(record("{ name = \"A\", offset = 4, size = 8 },\n"),
            "t.toml:9:1: entry 'R': field 'A' ends past the "
            "record's 8 bytes");
  // The bytes 0 and 1 do not overlap, so the repeated name is the sole reason for the refusal.
  EXPECT_EQ(record("{ name = \"A\", offset = 0, size = 1 },\n{ name = \"A\", offset = 1, size = 1 },\n"),
            "t.toml:10:1: entry 'R': field 'A' is named twice");
  // A field with a missing key is identified by its position, counted from 1, and not by its name.
  EXPECT_EQ(record("{ name = \"A\", offset = 0 },\n"), "t.toml:9:1: entry 'R' field 1: size is missing");
  // A text of variable length runs up to the next field, which must come after it.
  EXPECT_EQ(record("{ name = \"A\", offset = 0, size = \"variable\" },\n{ name = \"B\", offset = 1, size = 1 },\n"),
            "accepted");
  // With both offsets at 2 the text would have no room at all. The accepted case above leaves it a
  // single byte, from 0 up to 1.
  EXPECT_EQ(record("{ name = \"A\", offset = 2, size = \"variable\" },\n{ name = \"B\", offset = 2, size = 1 },\n"),
            "t.toml:10:1: entry 'R': field 'B' at 2 overlaps 'A' or comes before it");
}

TEST(SharedValuesTableTest, NamesEveryProblemOfTheTable) {
  const std::string table =
      Edited({{"kind = \"guid\"", "kind = \"port\""}, {"attributes_value = 6", "attributes_value = -1"}});
  const std::string problems = Refusal(table);
  // Only the start of each message is searched for, and the order of the two is left open.
  EXPECT_NE(problems.find("t.toml:3:8: entry 'Vendor': kind: 'port'"), std::string::npos) << problems;
  EXPECT_NE(problems.find("t.toml:35:20: entry 'ConInDev': attributes_value: expected a non-negative integer"),
            std::string::npos)
      << problems;
}

TEST(SharedValuesTableTest, ReadsGuidsAsTheirFieldsAndBigNumbersFromHexText) {
  // TOML integers are signed and 64 bits wide, so a value with the top bit set cannot be written
  // as a plain number and is given as quoted hex. The added text starts with a line break, which
  // keeps its header apart from the entry before it.
  const value_table::Table table = ParseTable(std::string(kSoundTable) + R"toml(
[[value]]
name = "Preset"
kind = "constant"
group = "lock box request"
width = 64
value = "0xFFFFFFFFFFFFFFFF"
direction = "produces"
step = "every request"
)toml",
                                              "t.toml");
  // std::get throws if the entry was read as another kind, so this line also checks that kind =
  // "guid" led to a GuidValue.
  const auto& vendor = std::get<value_table::GuidValue>(table.Find("Vendor")->value);
  // The value is optional, so it is checked before the lines below dereference it; ASSERT ends the
  // test where EXPECT would carry on.
  ASSERT_TRUE(vendor.value.has_value());
  EXPECT_EQ(vendor.value->data1, 0x8BE4DF61u);
  EXPECT_EQ(vendor.value->data2, 0x93CAu);
  EXPECT_EQ(vendor.value->data3, 0x11D2u);
  // The last eight bytes follow the order of the text: AA 0D from the fourth group, then the six
  // bytes of the fifth.
  EXPECT_EQ(vendor.value->data4, (std::array<uint8_t, 8>{0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}));
  // Writing the fields back gives the text they were read from, in upper case and with the leading
  // zeros of 0D and 00 kept.
  EXPECT_EQ(value_table::GuidText(*vendor.value), "8BE4DF61-93CA-11D2-AA0D-00E098032B8C");
  const auto& big = std::get<value_table::ConstantValue>(table.Find("Preset")->value);
  ASSERT_TRUE(big.value.has_value());
  // All 64 bits survive, so the number was not narrowed or read as signed on the way.
  EXPECT_EQ(big.value->value, UINT64_MAX);
}

TEST(SharedValuesTableTest, HeaderDefinesWhatIsGivenAndOnlyThat) {
  // Adds the cases the sound table lacks: a constant whose value is not given, a PCD with a token
  // number, and a PCD whose token is "any".
  const std::string header = value_table::HeaderText(ParseTable(std::string(kSoundTable) + R"(
[[value]]
name = "NON_VOLATILE"
kind = "constant"
group = "variable attribute"
width = 32
value = "not given"
note = "Named only."
direction = "produces"
step = "never"

[[value]]
name = "Space"
kind = "guid"
role = "token_space"
value = "C51F1883-DF00-4F6A-08A0-369F6098FDAF"
direction = "consumes"
step = "start-up"
when_absent = "Nothing."

[[value]]
name = "Address"
kind = "pcd"
token_space = "Space"
token = 0x30000017
width = 64
access = "read"
direction = "consumes"
step = "start-up"
when_absent = "Nothing."

[[value]]
name = "Part"
kind = "pcd"
token_space = "Space"
token = "any"
width = "pointer"
access = "read"
direction = "consumes"
step = "start-up"
when_absent = "Nothing."
)",
                                                                "t.toml"));
  EXPECT_NE(header.find("inline constexpr ::EFI_GUID Vendor = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, "
                        "0x98, 0x03, 0x2B, 0x8C}};"),
            std::string::npos)
      << header;
  EXPECT_NE(header.find("inline constexpr uint32_t BOOTSERVICE = 2;"), std::string::npos) << header;
  EXPECT_NE(header.find("// NON_VOLATILE is not given: Named only."), std::string::npos) << header;
  // The search text includes the equals sign because the name itself does appear, in the comment
  // checked above. What must be absent is a definition.
  EXPECT_EQ(header.find("NON_VOLATILE ="), std::string::npos) << header;
  // The attributes come out as 0x6, the BOOTSERVICE 2 and RUNTIME 4 combined, and the access list
  // becomes kRead | kWritten. The vendor is referred to by address, so the header has to define
  // Vendor too.
  EXPECT_NE(header.find("inline constexpr Variable ConInDev = {u\"ConInDev\", &Vendor, kRead | kWritten, 0x6};"),
            std::string::npos)
      << header;
  EXPECT_NE(header.find("{\"Vendor\", &Vendor},"), std::string::npos) << header;
  // The closing brace is part of the search, which proves that Address is the sole element. Part,
  // whose token is "any", belongs in the separate list of PcdAnyToken checked next.
  EXPECT_NE(header.find("inline constexpr const PcdToken* kPcdTokens[] = {\n    &Address,\n};"), std::string::npos)
      << header;
  EXPECT_NE(header.find("inline constexpr const PcdAnyToken* kPcdAnyTokens[] = {\n    &Part,\n};"), std::string::npos)
      << header;
}

TEST(SharedValuesTableTest, PageSaysWhatTheDriverDoesWhenAndWhenTheOwnerIsAbsent) {
  const std::string page = value_table::IntegrationDocText(ParseTable(kSoundTable, "t.toml"));
  // One long search text from the heading to the last bullet checks the order and spacing as well
  // as the words. The vendor's GUID is looked up from its own entry, since ConInDev gives just the
  // name.
  EXPECT_NE(page.find("### ConInDev\n\n`ConInDev` (UCS-2) under Vendor (`8BE4DF61-93CA-11D2-AA0D-00E098032B8C`), "
                      "read and written with BOOTSERVICE | RUNTIME (6); the driver consumes and produces it.\n\n"
                      "- When: Start (Append), Stop (Remove)\n- When the owner is absent: Append creates it.\n"),
            std::string::npos)
      << page;
  // A constant gets a table row and not a section of its own.
  EXPECT_NE(page.find("| `RUNTIME` | `4`, 32 bits | produces | Start |"), std::string::npos) << page;
}

// A firmware file with its expressions, the interfaces they name, and a GUID only the dispatcher uses.
constexpr const char* kFirmwareFileTable = R"toml([[value]]
name = "Database"
kind = "guid"
role = "protocol"
value = "EF9FC172-A1B2-4693-B327-6D32FC416042"
direction = "consumes"
step = "step 17"
when_absent = "Start-up ends."

[[value]]
name = "VariableArch"
kind = "guid"
role = "architectural_protocol"
value = "1E5668E2-8481-11D4-BCF1-0080C73C8881"
direction = "consumes"
step = "the dependency expressions"
when_absent = "The driver is not started."

[[value]]
name = "ConsoleFile"
kind = "guid"
role = "firmware_file"
value = "120CEFD5-FB6C-4ECB-8C15-26DB6757BE18"
depex = ["VariableArch", "Database"]
smm_depex = ["Database"]
direction = "produces"
step = "the file's name"
when_absent = "Not dispatched."
)toml";

// Follows one set of dependency expressions through the model, the page and the header.
TEST(SharedValuesTableTest, FirmwareFilesCarryTheirExpressionsToThePageButNotToTheDriversGuids) {
  const value_table::Table table = ParseTable(kFirmwareFileTable, "t.toml");
  const auto& file = std::get<value_table::GuidValue>(table.Find("ConsoleFile")->value);
  // The order of the names is kept as written, and the page joins them with AND in that same
  // order.
  EXPECT_EQ(file.depex, (std::vector<std::string>{"VariableArch", "Database"}));
  EXPECT_EQ(file.smm_depex, (std::vector<std::string>{"Database"}));
  const std::string page = value_table::IntegrationDocText(table);
  // ConsoleFile has both a DXE and an SMM expression, and its file type is printed as the combined
  // one. Each name in an expression is followed by the GUID of the entry it refers to.
  EXPECT_NE(page.find("- File type: EFI_FV_FILETYPE_COMBINED_SMM_DXE (0x0C)\n"
                      "- DXE dependency expression: VariableArch (`1E5668E2-8481-11D4-BCF1-0080C73C8881`) AND "
                      "Database (`EF9FC172-A1B2-4693-B327-6D32FC416042`)\n"
                      "- SMM dependency expression: Database (`EF9FC172-A1B2-4693-B327-6D32FC416042`)\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("### Architectural protocols\n\n#### VariableArch\n"), std::string::npos) << page;
  // The driver holds no constant for what only the dispatcher uses; every constant is still there.
  const std::string header = value_table::HeaderText(table);
  // The closing brace right after Database shows that neither VariableArch nor ConsoleFile is
  // listed in kGuids.
  EXPECT_NE(header.find("inline constexpr NamedGuid kGuids[] = {\n    {\"Database\", &Database},\n};"),
            std::string::npos)
      << header;
  // Being left out of kGuids does not remove the definition itself.
  EXPECT_NE(header.find("inline constexpr ::EFI_GUID ConsoleFile = "), std::string::npos) << header;
}

// The committed page is what the table makes: a table edited without regenerating it fails here.
TEST(SharedValuesTableTest, CommittedIntegrationPageIsWhatTheTableMakes) {
  const std::string made = value_table::IntegrationDocText(value_table::LoadTable(SHARED_VALUES_TABLE));
  // Binary mode keeps the bytes as they are, so a difference in line endings is not hidden by
  // translation.
  std::ifstream in(INTEGRATION_DOC, std::ios::binary);
  // Without this stop, an unreadable page would be reported as an empty one that differs from its
  // first line on.
  ASSERT_TRUE(in) << INTEGRATION_DOC << " cannot be read";
  std::ostringstream committed;
  committed << in.rdbuf();
  // Splits text for the failure message only. The line breaks are dropped, so a missing final one
  // does not show in the result.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> split;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) split.push_back(line);
    return split;
  };
  const std::vector<std::string> made_lines = lines(made);
  const std::vector<std::string> committed_lines = lines(committed.str());
  size_t same = 0;
  while (same < made_lines.size() && same < committed_lines.size() && made_lines[same] == committed_lines[same]) ++same;
  // One page may be a prefix of the other, and then the index lies past the end of the shorter
  // one.
  const auto line = [](const std::vector<std::string>& lines, size_t at) {
    return at < lines.size() ? lines[at] : std::string("(end of file)");
  };
  // The whole texts decide, not the split lines, so a difference in just the final line break
  // still fails; both sides then show the end of the file. EXPECT_TRUE keeps the two full pages
  // out of the failure output, which EXPECT_EQ would print.
  EXPECT_TRUE(committed.str() == made)
      << "docs/integration.md differs from what the table makes at line " << same + 1
      << "\n  committed: " << line(committed_lines, same) << "\n  made:      " << line(made_lines, same)
      << "\nregenerate it: shared_values doc docs/shared-values.toml -o docs/integration.md";
}

}  // namespace
