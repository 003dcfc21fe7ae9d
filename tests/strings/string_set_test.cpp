// Setting one string in several languages of a package list, and reading its languages.
#include <gtest/gtest.h>

#include <cstring>

#include "lib/pool.h"
#include "sim/text/utf8.h"
#include "strings/hii_protocols.h"
#include "strings/string_set.h"
#include "tests/strings/strings_fixture.h"
#include "tests/support/service_override.h"

namespace strings_test {
namespace {

// Registers a small list of three languages beside the driver's own and changes its strings
// through pcm::StringSetForLanguages. String 1 names the language and string 2 is "one" or "un".
// The tests compare the id returned, or 0 for failure, and then read the string back in the three
// languages with Texts(), so a language that should have stayed untouched shows up as clearly as
// one that changed. SetUp() loads the driver before registering, as registration works through the
// HII database pointer the driver keeps.
class StringSetTest : public StringsTest {
 protected:
  void SetUp() override {
    ASSERT_STATUS(EFI_SUCCESS, Load());
    const std::vector<uint8_t> array =
        PackageArray({StringPackage("en-US", {u"English", u"one"}), StringPackage("x-UEFI-ns", {u"Namespace", u"one"}),
                      StringPackage("fr-FR", {u"Français", u"un"})});
    const uint8_t* arrays[] = {array.data(), nullptr};
    list_ = pcm::StringPackagesRegister(kTestListGuid, nullptr, arrays);
    ASSERT_NE(list_, nullptr);
    // Drops the effects of loading and registering, so a test counts only the string changes it
    // causes.
    firmware_.Effects().Clear();
  }

  // The string in en-US, x-UEFI-ns and fr-FR, or the status that reading it gave.
  std::vector<std::string> Texts(EFI_STRING_ID id) {
    std::vector<std::string> texts;
    for (const char* language : {"en-US", "x-UEFI-ns", "fr-FR"}) {
      EFI_STATUS status = EFI_SUCCESS;
      std::u16string text = Read(list_, id, language, &status);
      // A failed read puts the status name in the text's place, which lets one comparison cover
      // both texts and missing strings.
      texts.push_back(EFI_ERROR(status) ? sim::StatusName(status) : sim::Utf8(text));
    }
    return texts;
  }

  EFI_HII_HANDLE list_ = nullptr;
};

using Languages = std::vector<std::string>;

TEST_F(StringSetTest, TheListsOwnLanguagesLeaveOutTheFirmwaresWhileACallersListIsTakenWhole) {
  // A null language list means the package list's own languages, less x-UEFI-ns, which therefore
  // keeps "one".
  EXPECT_EQ(pcm::StringSetForLanguages(list_, 2, u"two", nullptr), 2);
  EXPECT_EQ(Texts(2), (Languages{"two", "one", "two"}));

  EXPECT_EQ(pcm::StringSetForLanguages(list_, 2, u"deux", "en-US;x-UEFI-ns;fr-FR"), 2);
  EXPECT_EQ(Texts(2), (Languages{"deux", "deux", "deux"}));
}

TEST_F(StringSetTest, IdZeroCreatesTheStringInTheFirstLanguageAndSetsItInTheOthers) {
  // Each package holds strings 1 and 2, so the new one gets id 3.
  EXPECT_EQ(pcm::StringSetForLanguages(list_, 0, u"new", nullptr), 3);
  EXPECT_EQ(Texts(3), (Languages{"new", "EFI_INVALID_LANGUAGE", "new"}));
  // One change for en-US, where the string is created, and one for fr-FR.
  EXPECT_EQ(firmware_.Effects().Count(sim::EffectKind::HiiStringChanged), 2u);
}

TEST_F(StringSetTest, TheFirstRefusalEndsTheWalkAndFailsTheCall) {
  // The list has no de-DE. The en-US text written before it stays, there is no rollback, and fr-FR
  // is not reached.
  EXPECT_EQ(pcm::StringSetForLanguages(list_, 2, u"two", "en-US;de-DE;fr-FR"), 0);
  EXPECT_EQ(Texts(2), (Languages{"two", "one", "un"}));

  EXPECT_EQ(pcm::StringSetForLanguages(list_, 9, u"nine", nullptr), 0);  // no such id
  EXPECT_EQ(pcm::StringSetForLanguages(list_, 2, u"none", ""), 0);       // no language at all
  EXPECT_EQ(pcm::StringSetForLanguages(nullptr, 2, u"none", nullptr), 0);
  // Unchanged since the first call, so the failures above wrote nothing.
  EXPECT_EQ(Texts(2), (Languages{"two", "one", "un"}));

  pcm::HiiString = nullptr;  // a firmware without the string protocol
  EXPECT_EQ(pcm::StringSetForLanguages(list_, 2, u"none", "en-US"), 0);
  EXPECT_EQ(pcm::PackageLanguagesGet(list_), nullptr);
}

TEST_F(StringSetTest, PackageLanguagesAreOnePoolListTheCallerFrees) {
  // Owning the buffer here frees it before teardown compares the live pool allocations with the
  // baseline.
  pcm::PoolPtr<CHAR8> languages(pcm::PackageLanguagesGet(list_));
  ASSERT_TRUE(languages);
  EXPECT_STREQ(languages.get(), "en-US;x-UEFI-ns;fr-FR");
  EXPECT_EQ(pcm::PackageLanguagesGet(nullptr), nullptr);
}

// A firmware that fills the size it asked for to the last byte, terminator or not.
EFI_STATUS EFIAPI UnterminatedLanguages(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE, CHAR8* Languages,
                                        UINTN* LanguagesSize) {
  constexpr char kList[] = "en-US";
  // Five bytes: the terminator is left out of both the size reported and the copy.
  const UINTN needed = sizeof kList - 1;
  if (*LanguagesSize < needed) {
    *LanguagesSize = needed;
    // A caller that asks with too small a buffer learns the size here and must call again with at
    // least that much.
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(Languages, kList, needed);
  return EFI_SUCCESS;
}

TEST_F(StringSetTest, ALanguageListFilledToItsLastByteStillEndsInsideItsBuffer) {
  ServiceOverride unterminated(Strings()->GetLanguages, UnterminatedLanguages);
  pcm::PoolPtr<CHAR8> languages(pcm::PackageLanguagesGet(list_));
  ASSERT_TRUE(languages);
  // The firmware wrote no NUL, so the string can end here only if PackageLanguagesGet supplies one
  // beyond the bytes it was given.
  EXPECT_STREQ(languages.get(), "en-US");
  EXPECT_EQ(pcm::StringSetForLanguages(list_, 2, u"two", nullptr), 2);
  // Only en-US changed, because the replaced GetLanguages names no other language.
  EXPECT_EQ(Texts(2), (Languages{"two", "one", "un"}));
}

}  // namespace
}  // namespace strings_test
