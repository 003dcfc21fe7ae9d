/*
 * Calls the two name protocol instances through their own function pointers, as a client would,
 * then goes below them to the table lookup and the three-character comparison. Success is judged
 * by the name handed out, and failure by the out pointer still leading where it did before the
 * call. The lookup tests bring a small table of their own, because two rows are needed to show
 * which one is picked.
 */
#include "console/component_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/status.h"
#include "tests/support/simulated_firmware_test.h"

namespace {

using namespace pcm;

const std::u16string kDriverName = u"Platform Console Management Driver";
// Serves as the out pointer's starting value, so a refused call that writes the pointer shows up.
// It is a mutable array because CHAR16* cannot point at a literal.
CHAR16 kUntouched[] = u"untouched";

struct NameCase {
  EFI_COMPONENT_NAME_PROTOCOL* instance;
  const char* language;
  EFI_STATUS expected;
};

// Only the first three letters count for ISO 639-2 codes; RFC 4646 tags must match whole.
TEST(GetDriverName, AnswersEachProtocolInItsOwnLanguageForm) {
  const NameCase cases[] = {
      {&ConsoleComponentName, "eng", EFI_SUCCESS},      {&ConsoleComponentName, "engl", EFI_SUCCESS},
      {&ConsoleComponentName, "eng-GB", EFI_SUCCESS},   {&ConsoleComponentName, "en", EFI_UNSUPPORTED},
      {&ConsoleComponentName, "fra", EFI_UNSUPPORTED},  {&ConsoleComponentName, "", EFI_UNSUPPORTED},
      {&ConsoleComponentName2, "en", EFI_SUCCESS},      {&ConsoleComponentName2, "en-US", EFI_UNSUPPORTED},
      {&ConsoleComponentName2, "eng", EFI_UNSUPPORTED}, {&ConsoleComponentName2, "e", EFI_UNSUPPORTED},
      {&ConsoleComponentName2, "", EFI_UNSUPPORTED},
  };
  for (const NameCase& c : cases) {
    CHAR16* name = kUntouched;
    const char* protocol = c.instance == &ConsoleComponentName ? "ComponentName" : "ComponentName2";
    EXPECT_STATUS(c.expected, c.instance->GetDriverName(c.instance, c.language, &name))
        << protocol << " \"" << c.language << '"';
    EXPECT_EQ(std::u16string(name), c.expected == EFI_SUCCESS ? kDriverName : std::u16string(kUntouched))
        << protocol << " \"" << c.language << '"';
  }
}

TEST(GetDriverName, GivesTheTablesOwnName) {
  CHAR16* name = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, ConsoleComponentName2.GetDriverName(&ConsoleComponentName2, "en", &name));
  // Compares addresses, not text: the caller gets the table's own string, which it must not free
  // or change.
  EXPECT_EQ(name, DriverNameTable[0].name);
}

TEST(GetDriverName, RefusesANullLanguageOrANullOutName) {
  for (EFI_COMPONENT_NAME_PROTOCOL* instance : {&ConsoleComponentName, &ConsoleComponentName2}) {
    CHAR16* name = kUntouched;
    EXPECT_STATUS(EFI_INVALID_PARAMETER, instance->GetDriverName(instance, nullptr, &name));
    EXPECT_EQ(name, kUntouched);
    EXPECT_STATUS(EFI_INVALID_PARAMETER, instance->GetDriverName(instance, instance->SupportedLanguages, nullptr));
  }
}

TEST(GetControllerName, NamesNoController) {
  int controller = 0;
  int child = 0;
  for (EFI_COMPONENT_NAME_PROTOCOL* instance : {&ConsoleComponentName, &ConsoleComponentName2}) {
    CHAR16* name = kUntouched;
    EXPECT_STATUS(EFI_UNSUPPORTED,
                  instance->GetControllerName(instance, &controller, &child, instance->SupportedLanguages, &name));
    // Null arguments do not turn the answer into EFI_INVALID_PARAMETER: naming a controller is
    // unsupported whatever is passed.
    EXPECT_STATUS(EFI_UNSUPPORTED, instance->GetControllerName(instance, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(name, kUntouched);
  }
}

// The null row ends the table. A row lists its languages between semicolons, and all of them lead
// to the same name.
constexpr NameTableRow kTwoRows[] = {
    {"eng;en", u"English"},
    {"fra;fr;fr-CA", u"Francais"},
    {nullptr, nullptr},
};

struct LookupCase {
  const char* language;
  const char* supported;
  const NameTableRow* table;
  // True reads the supported list as three-letter codes without separators, as in "engfra"; false
  // reads it as tags between semicolons, as in "en;fr-CA".
  bool iso639;
  EFI_STATUS expected;
  const char16_t* name;
};

TEST(LookupUnicodeName, FindsTheFirstRowWithALanguageTheRequestBeginsWith) {
  // In the first case "fra" is found at offset 3 of "engfra" and then in the second row. The empty
  // tag in "en;;fr" is stepped over, while "fr" is not satisfied by "fr-CA", since a tag has to
  // match to its end.
  const LookupCase cases[] = {
      {"fra", "engfra", kTwoRows, true, EFI_SUCCESS, u"Francais"},
      {"fr-CA", "en;fr-CA", kTwoRows, false, EFI_SUCCESS, u"Francais"},
      {"fr", "en;;fr", kTwoRows, false, EFI_SUCCESS, u"Francais"},
      {"deu", "engdeu", kTwoRows, true, EFI_UNSUPPORTED, nullptr},  // supported, but no row for it
      {"fr", "en;fr-CA", kTwoRows, false, EFI_UNSUPPORTED, nullptr},
      {"eng", nullptr, kTwoRows, true, EFI_UNSUPPORTED, nullptr},
      {"eng", "eng", nullptr, true, EFI_UNSUPPORTED, nullptr},
      {"en", "en", kTwoRows, false, EFI_SUCCESS, u"English"},
  };
  for (const LookupCase& c : cases) {
    const CHAR16* name = nullptr;
    EXPECT_STATUS(c.expected, LookupUnicodeName(c.language, c.supported, c.table, &name, c.iso639))
        << '"' << c.language << "\" in \"" << (c.supported ? c.supported : "(null)") << '"';
    EXPECT_EQ(name ? std::u16string(name) : u"(none)", c.name ? std::u16string(c.name) : u"(none)");
  }
}

// Languages in buffers of exactly their size: the address sanitizer catches a read past the
// terminator of a language shorter than three characters.
TEST(LookupUnicodeName, ReadsNoLanguagePastItsEnd) {
  for (std::string text : {"", "e", "en", "eng"}) {
    std::vector<char> language(text.c_str(), text.c_str() + text.size() + 1);
    const CHAR16* name = nullptr;
    EFI_STATUS expected = text == "eng" ? EFI_SUCCESS : EFI_UNSUPPORTED;
    EXPECT_STATUS(expected, LookupUnicodeName(language.data(), "eng", DriverNameTable, &name, true))
        << '"' << text << '"';
  }
  // After "eng" the comparison at offset 3 sees f, r and the terminator, which differs from "fra".
  // Another step of three would land at offset 6, just behind the buffer, so the search has to end
  // here.
  std::vector<char> list = {'e', 'n', 'g', 'f', 'r', '\0'};  // cut short inside its last code
  const CHAR16* name = nullptr;
  EXPECT_STATUS(EFI_UNSUPPORTED, LookupUnicodeName("fra", list.data(), kTwoRows, &name, true));
}

TEST(LanguageMatch3, ComparesThreeCharactersCountingTheTerminator) {
  EXPECT_TRUE(LanguageMatch3("eng", "eng"));
  EXPECT_TRUE(LanguageMatch3("engx", "engy"));
  EXPECT_FALSE(LanguageMatch3("en", "eng"));
  EXPECT_FALSE(LanguageMatch3("eng", "enG"));
  EXPECT_TRUE(LanguageMatch3("en", "en"));
}

}  // namespace
