// The firmware information region read by kind: its dates and times, its texts at fixed places
// and after markers, the capacity rules, and reads that stay inside the region.
#include <gtest/gtest.h>

#include <string>

#include "sim/text/utf8.h"
#include "strings/build_date.h"
#include "strings/firmware_info.h"
#include "tests/strings/strings_fixture.h"

namespace strings_test {
namespace {

using pcm::FirmwareInfoKind;

// Checks what `pcm::FirmwareInfoGet` returns for each kind of information when the driver has
// started on a given region. A region is built from `FirmwareInfoFields`, then patched or cut
// short where a test needs bytes that the fields cannot express. It must be in place before the
// driver loads, either through the fixture's `Load` or through a `RegionBoot` for each row of a
// table. `Get` takes no region: it asks the driver that is loaded at that moment and folds status
// and text into one `Answer` to compare.
struct Answer {
  std::string status;
  std::u16string text;

  friend bool operator==(const Answer&, const Answer&) = default;
  // Lets a failed comparison print the status and the text in readable form.
  friend std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << answer.status << " \"" << sim::Utf8(answer.text) << "\"";
  }
};
Answer Found(std::u16string text) { return {"EFI_SUCCESS", std::move(text)}; }
const Answer kNotFound = {"EFI_NOT_FOUND", u""};

// Each field has its own value, so a kind that reads the wrong place cannot pass. The single-digit
// month, hour, minute and second show that the output is padded to two digits.
sim::FirmwareInfoFields FullFields() {
  sim::FirmwareInfoFields fields;
  fields.build_date = {{2023, 5, 17}};
  fields.build_time = {{9, 5, 7}};
  fields.texts = {"TRV.1.04.0217", "Tervane TX-2 Rev B", "EC 1.7.3"};
  fields.version = "1.04";
  fields.product = "TX-2";
  fields.ccb_version = "C12";
  fields.release_date = {{2023, 6, 1}};
  return fields;
}

// A firmware and driver of their own on one region, for a table of regions; the image's flash
// address can hold one region at a time.
struct RegionBoot {
  // EXPECT is used because ASSERT cannot return from a constructor.
  explicit RegionBoot(const std::vector<uint8_t>& region) : platform(firmware, PlatformWith(region)) {
    EXPECT_STATUS(EFI_SUCCESS, firmware.LoadDriver(sim::LinkedDriver()));
  }
  // Runs while both members are still alive, so faults raised while the driver loaded or during
  // the test's reads are caught for every row.
  ~RegionBoot() { EXPECT_EQ(firmware.Faults(), std::vector<std::string>{}); }

  // Must stay declared before `platform`, which is constructed on it and has to be destroyed
  // first.
  sim::Firmware firmware;
  sim::PlatformServices platform;
};

class FirmwareInfoTest : public StringsTest {
 protected:
  // A failed ASSERT here leaves only this helper, not the test that called it.
  void LoadRegion(const std::vector<uint8_t>& region) { ASSERT_STATUS(EFI_SUCCESS, Load(region)); }
  void LoadFields(const sim::FirmwareInfoFields& fields) { LoadRegion(sim::FirmwareInfoRegion(fields)); }

  Answer Get(FirmwareInfoKind kind) {
    CHAR16 text[64] = {};
    UINT64 capacity = 64;
    EFI_STATUS status = pcm::FirmwareInfoGet(kind, &capacity, text);
    // On success the capacity becomes the characters used, terminator included: "05/17/2023" gives
    // 11.
    if (!EFI_ERROR(status)) EXPECT_EQ(capacity, std::u16string(text).size() + 1) << "the capacity used";
    // The text is dropped on an error, so every "not found" equals `kNotFound` whatever the buffer
    // holds.
    return {sim::StatusName(status), EFI_ERROR(status) ? u"" : std::u16string(text)};
  }
};

TEST_F(FirmwareInfoTest, EachKindReadsItsPlaceOfTheRegion) {
  LoadFields(FullFields());
  const std::pair<FirmwareInfoKind, Answer> expected[] = {
      {FirmwareInfoKind::BuildDate, Found(u"05/17/2023")},
      {FirmwareInfoKind::BuildTime, Found(u"09:05:07")},
      {FirmwareInfoKind::FirstText, Found(u"TRV.1.04.0217")},
      {FirmwareInfoKind::SecondText, Found(u"Tervane TX-2 Rev B")},
      {FirmwareInfoKind::ThirdText, Found(u"EC 1.7.3")},
      {FirmwareInfoKind::Version, Found(u"1.04")},
      {FirmwareInfoKind::Product, Found(u"TX-2")},
      {FirmwareInfoKind::CcbVersion, Found(u"C12")},
      {FirmwareInfoKind::ReleaseDate, Found(u"06/01/2023")},
  };
  for (const auto& [kind, answer] : expected) EXPECT_EQ(Get(kind), answer) << "kind " << static_cast<int>(kind);
}

TEST_F(FirmwareInfoTest, AMarkerNeedsOnlyTheMarkersBeforeItThatAreThere) {
  struct Case {
    const char* name;
    bool version, product, ccb;
    Answer version_answer, product_answer, ccb_answer;
  };
  // Markers are looked for in the order version, product, ccb, and an absent one takes no space,
  // so the next one moves up to its place. The answers for the absent kinds show that a later
  // marker is not taken for an earlier one.
  const Case cases[] = {
      {"all three", true, true, true, Found(u"1.04"), Found(u"TX-2"), Found(u"C12")},
      {"product alone at 347", false, true, false, kNotFound, Found(u"TX-2"), kNotFound},
      {"ccb alone at 347", false, false, true, kNotFound, kNotFound, Found(u"C12")},
      {"version then ccb", true, false, true, Found(u"1.04"), kNotFound, Found(u"C12")},
      {"none", false, false, false, kNotFound, kNotFound, kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the full fields each time; the release date stays set, so even the "none" row
    // has a marked field that must not be mistaken for one of these three.
    sim::FirmwareInfoFields fields = FullFields();
    if (!c.version) fields.version.reset();
    if (!c.product) fields.product.reset();
    if (!c.ccb) fields.ccb_version.reset();
    RegionBoot boot(sim::FirmwareInfoRegion(fields));
    EXPECT_EQ(Get(FirmwareInfoKind::Version), c.version_answer);
    EXPECT_EQ(Get(FirmwareInfoKind::Product), c.product_answer);
    EXPECT_EQ(Get(FirmwareInfoKind::CcbVersion), c.ccb_answer);
  }
}

// The region with bytes put in place over what the fields gave.
std::vector<uint8_t> Patched(std::vector<uint8_t> region, size_t at, std::vector<uint8_t> bytes) {
  // A patch that reaches past the end makes the region longer, and any gap is filled with zeros.
  // The region is taken by value, so the caller's copy stays as it was.
  if (region.size() < at + bytes.size()) region.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), region.begin() + static_cast<std::ptrdiff_t>(at));
  return region;
}

TEST_F(FirmwareInfoTest, DatesAndTimesMustNameARealMoment) {
  struct Case {
    std::vector<uint8_t> date;  // year in the century, month, day (BCD)
    std::vector<uint8_t> time;  // hour, minute, second (BCD)
    Answer date_answer;
    Answer time_answer;
  };
  const std::vector<uint8_t> kTime = {0x09, 0x05, 0x07};
  // A byte is read as high digit * 10 + low digit without checking the digits, and the year is
  // added to 2000: 0xFF gives 15 * 10 + 15 = 165, so 2165. Date and time are judged as one moment,
  // so if either is impossible both kinds are "not found".
  const Case cases[] = {
      {{0x24, 0x02, 0x29}, kTime, Found(u"02/29/2024"), Found(u"09:05:07")},
      {{0x23, 0x02, 0x29}, kTime, kNotFound, kNotFound},  // no leap year: the time fails with it
      {{0x00, 0x02, 0x29}, kTime, Found(u"02/29/2000"), Found(u"09:05:07")},
      {{0xA0, 0x02, 0x29}, kTime, kNotFound, kNotFound},                      // "A0" reads as 100: 2100 is no leap year
      {{0xFF, 0x01, 0x01}, kTime, Found(u"01/01/2165"), Found(u"09:05:07")},  // not BCD, taken as it comes
      {{0x23, 0x04, 0x31}, kTime, kNotFound, kNotFound},
      {{0x23, 0x01, 0x00}, kTime, kNotFound, kNotFound},
      {{0x23, 0x13, 0x01}, kTime, kNotFound, kNotFound},
      {{0x23, 0x12, 0x31}, {0x23, 0x59, 0x59}, Found(u"12/31/2023"), Found(u"23:59:59")},
      {{0x23, 0x12, 0x31}, {0x24, 0x00, 0x00}, kNotFound, kNotFound},  // the date fails with the time
      {{0x23, 0x12, 0x31}, {0x00, 0x60, 0x00}, kNotFound, kNotFound},
      {{0x23, 0x12, 0x31}, {0x00, 0x00, 0x60}, kNotFound, kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.date) + " " + testing::PrintToString(c.time));
    // The date takes bytes 6 to 8 and the time bytes 10 to 12; byte 9 between them is left as the
    // region has it.
    RegionBoot boot(Patched(Patched(sim::FirmwareInfoRegion({}), 6, c.date), 10, c.time));
    EXPECT_EQ(Get(FirmwareInfoKind::BuildDate), c.date_answer);
    EXPECT_EQ(Get(FirmwareInfoKind::BuildTime), c.time_answer);
  }
  EFI_TIME date{};
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::BcdDateDecode(nullptr, &date));
  // The temporary vector lives until the call returns, so the source pointer is valid and only the
  // missing output is at fault.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::BcdDateDecode(std::vector<uint8_t>(3).data(), nullptr));
}

TEST_F(FirmwareInfoTest, TheReleaseDateIsTheFirstMarkedFrom347On) {
  std::vector<uint8_t> region = sim::FirmwareInfoRegion({});
  // Each marked date is 9 bytes long, so this one ends at 338, wholly before the search starts.
  // The next is not at 347 itself, which shows that the search moves on to find it, and the last
  // one must lose to it.
  region = Patched(region, 330, {'$', 'R', 'D', 'A', 'T', 'E', 0x22, 0x01, 0x01});  // before 347: not seen
  region = Patched(region, 360, {'$', 'R', 'D', 'A', 'T', 'E', 0x23, 0x06, 0x01});
  region = Patched(region, 380, {'$', 'R', 'D', 'A', 'T', 'E', 0x24, 0x07, 0x02});
  LoadRegion(region);
  EXPECT_EQ(Get(FirmwareInfoKind::ReleaseDate), Found(u"06/01/2023"));
}

TEST_F(FirmwareInfoTest, TheCapacityCountsTheTerminatorAndIsReportedWhenTooSmall) {
  sim::FirmwareInfoFields fields;
  // Lengths chosen around a capacity of 32: 31 characters and the terminator just fit, while the
  // version's 32 characters need 33.
  fields.texts = {"", std::string(25, 'b'), std::string(31, 'c')};
  fields.version = std::string(32, 'v');
  LoadFields(fields);
  CHAR16 text[40];
  // Filled with a visible character, so that leftover zeros cannot pass for a terminator the call
  // should have written.
  std::fill(std::begin(text), std::end(text), u'x');
  UINT64 capacity = 32;
  EXPECT_STATUS(EFI_SUCCESS, pcm::FirmwareInfoGet(FirmwareInfoKind::ThirdText, &capacity, text));
  EXPECT_EQ(capacity, 32u);
  EXPECT_EQ(std::u16string(text), std::u16string(31, u'c'));

  std::fill(std::begin(text), std::end(text), u'x');
  capacity = 32;
  EXPECT_STATUS(EFI_BUFFER_TOO_SMALL, pcm::FirmwareInfoGet(FirmwareInfoKind::Version, &capacity, text));
  EXPECT_EQ(capacity, 33u);
  EXPECT_EQ(text[0], u'x');  // nothing copied
  // A capacity of 0 is a valid way to ask for the size: 25 characters and the terminator give 26.
  capacity = 0;
  EXPECT_STATUS(EFI_BUFFER_TOO_SMALL, pcm::FirmwareInfoGet(FirmwareInfoKind::SecondText, &capacity, text));
  EXPECT_EQ(capacity, 26u);
}

TEST_F(FirmwareInfoTest, BadArgumentsComeBeforeAMissingRegion) {
  ASSERT_STATUS(EFI_SUCCESS, Load());  // no flash at all
  CHAR16 text[8];
  UINT64 capacity = 8;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::FirmwareInfoGet(FirmwareInfoKind::FirstText, nullptr, text));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::FirmwareInfoGet(FirmwareInfoKind::FirstText, &capacity, nullptr));
  // Kinds below and above the nine known ones are refused as bad arguments. The last call has good
  // arguments, and only then does the missing region decide the answer.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::FirmwareInfoGet(static_cast<FirmwareInfoKind>(-1), &capacity, text));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::FirmwareInfoGet(static_cast<FirmwareInfoKind>(9), &capacity, text));
  EXPECT_STATUS(EFI_NOT_FOUND, pcm::FirmwareInfoGet(FirmwareInfoKind::FirstText, &capacity, text));
}

TEST_F(FirmwareInfoTest, ARegionWithoutTheHashProtocolIsNotFound) {
  sim::PlatformServicesConfig config = PlatformWith(sim::FirmwareInfoRegion(FullFields()));
  // The region itself is complete; only the hash protocol is missing, and that gives the same
  // answer as having no region.
  config.hash = sim::Arrival::Absent;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_EQ(Get(FirmwareInfoKind::FirstText), kNotFound);
}

// The region ends the flash image, so that a read past it leaves mapped memory.
TEST_F(FirmwareInfoTest, ReadsStayInsideTheRegion) {
  struct Case {
    const char* name;
    std::vector<uint8_t> region;
    FirmwareInfoKind kind;
  };
  const std::vector<uint8_t> full = sim::FirmwareInfoRegion(FullFields());
  // Keeps the first `size` bytes, so the region ends just before that offset.
  auto cut = [&](size_t size) { return std::vector<uint8_t>(full.begin(), full.begin() + size); };
  std::vector<uint8_t> unterminated_version = cut(347);
  // Going through std::string leaves out the literal's own terminator, so the version text runs
  // right up to the region's last byte.
  for (char c : std::string("$VEREX1.04")) unterminated_version.push_back(static_cast<uint8_t>(c));
  // Some rows ask for the neighbour of the field that was cut. With 12 bytes the date is whole but
  // the seconds at byte 12 are missing, and the date fails with the time; with 8 bytes the day is
  // missing and the time fails. A cut at 350 leaves three bytes of the marker, and the release
  // date has two of its three bytes.
  const Case cases[] = {
      {"no room for the time", cut(12), FirmwareInfoKind::BuildDate},
      {"no room for the date", cut(8), FirmwareInfoKind::BuildTime},
      {"first text cut before its end", cut(20), FirmwareInfoKind::FirstText},
      {"region ends before the second text", cut(30), FirmwareInfoKind::SecondText},
      {"region ends at the third text", cut(65), FirmwareInfoKind::ThirdText},
      {"region ends inside a marker", cut(350), FirmwareInfoKind::Version},
      {"marker text runs to the end", unterminated_version, FirmwareInfoKind::Version},
      {"cannot step past an unterminated marker text", unterminated_version, FirmwareInfoKind::Product},
      {"release date cut after its marker", Patched(cut(347), 347, {'$', 'R', 'D', 'A', 'T', 'E', 0x23, 0x06}),
       FirmwareInfoKind::ReleaseDate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Started afresh for each row, and its destructor checks for faults, so a row needs both the
    // right answer and no fault.
    RegionBoot boot(c.region);
    EXPECT_EQ(Get(c.kind), kNotFound);
  }
}

TEST_F(FirmwareInfoTest, BytesAboveAsciiWidenAsLatin1) {
  sim::FirmwareInfoFields fields;
  // The single byte 0xE9 is not complete UTF-8, but it must become U+00E9, its value as a
  // character, and not be decoded or refused.
  fields.texts = {"Caf\xE9", "", ""};
  LoadFields(fields);
  EXPECT_EQ(Get(FirmwareInfoKind::FirstText), Found(u"Café"));
}

}  // namespace
}  // namespace strings_test
