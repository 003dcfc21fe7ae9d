#include "diag/format.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/status.h"
#include "tests/diag/format_output.h"

namespace {

using format_test::Output;
using format_test::RenderWith;
using format_test::Widen;
using pcm::FlagCountOnly;
using pcm::FlagWideFormat;
using pcm::FlagWideOutput;
using pcm::FormatToBuffer;
using pcm::FormatToBufferFlags;

// A format with its arguments bound, called with any buffer, size, flags and format width.
using BoundFormat = std::function<UINT64(void* buffer, UINT64 size, UINT32 flags, const void* format)>;

struct FormatCase {
  std::string format;
  std::string expected;
  BoundFormat call;
};

template <typename... Args>
FormatCase Case(std::string format, std::string expected, Args... args) {
  return {std::move(format), std::move(expected), [=](void* buffer, UINT64 size, UINT32 flags, const void* format) {
            return FormatToBufferFlags(buffer, size, flags, format, args...);
          }};
}

constexpr EFI_GUID kGuid = {0x8F7E1A3A, 0x9657, 0x44F0, {0xB9, 0xE6, 0x4E, 0xF7, 0x4B, 0x22, 0xD5, 0x43}};
constexpr EFI_TIME kTime = {2024, 1, 31, 13, 5, 59, 0, 0, 0, 0, 0};
const CHAR8* const kNoAscii = nullptr;
const CHAR16* const kNoWide = nullptr;
const EFI_GUID* const kNoGuid = nullptr;
const EFI_TIME* const kNoTime = nullptr;
const void* const kPage = reinterpret_cast<const void*>(0x1000);

const std::vector<FormatCase>& Cases() {
  static const std::vector<FormatCase> cases = {
      // The post code trace line, the date and time texts.
      Case("TraceHub : POSTCODE=<%02x>\n\r", "TraceHub : POSTCODE=<41>\r\n", 0x41),
      Case("%02d/%02d/%04d", "01/31/2024", 1, 31, 2024),
      Case("%02d:%02d:%02d", "13:05:09", 13, 5, 9),
      // Hexadecimal: upper case, width, zero fill, 32 or 64 bits.
      Case("%x", "FF", 255),
      Case("%4x", "  FF", 255),
      Case("%4X", "00FF", 255),
      Case("%-4X", "FF  ", 255),
      Case("%08X", "0000001F", 31),
      Case("%X", "0", 0),
      Case("%.3x", "00A", 10),
      Case("%lx", "100000001", 0x100000001ULL),
      Case("%x", "1", 0x100000001ULL),
      Case("%x", "FFFFFFFF", -1),
      Case("%LX", "FFFFFFFFFFFFFFFF", -1LL),
      Case("%,x", "123456", 0x123456),
      // Decimal: signed or unsigned, 32 or 64 bits.
      Case("%d", "-1", 0xFFFFFFFFU),
      Case("%u", "4294967295", 0xFFFFFFFFU),
      Case("%d", "5", 0x100000005ULL),
      Case("%d", "-2147483648", INT32_MIN),
      Case("%ld", "-9223372036854775808", INT64_MIN),
      Case("%lld", "-1", -1LL),
      Case("%lu", "18446744073709551615", UINT64_MAX),
      // The packer widens by the argument's own type.
      Case("%lx", "FFFFFFFFFFFFFFFF", static_cast<INT8>(-1)),
      Case("%lx", "FF", static_cast<UINT8>(0xFF)),
      Case("%lx", "FFFFFFFF", 0xFFFFFFFFU),
      // Width, precision, zero fill and justification.
      Case("%05d", "-0042", -42),
      Case("%5d", "  -42", -42),
      Case("%-5d", "7    ", 7),
      Case("%5-d", "7    ", 7),
      Case("%-05d", "7    ", 7),
      Case("%5.3d", "  007", 7),
      Case("%08.3d", "     007", 7),
      Case("%.0d", "", 0),
      Case("%.d", "0", 0),
      Case("%.0X", "", 0),
      Case("%*d", "    42", 6, 42),
      Case("%.*d", "0042", 4, 42),
      // Thousands grouping; it cancels zero fill and precision.
      Case("%,d", "1,234,567", 1234567),
      Case("%,d", "-1,234,567", -1234567),
      Case("%,d", "123", 123),
      Case("%,d", "1,000", 1000),
      Case("%,u", "4,294,967,295", 0xFFFFFFFFU),
      Case("%,010d", " 1,234,567", 1234567),
      Case("%,.0d", "0", 0),
      // Sign and blank prefixes.
      Case("%+d", "+42", 42),
      Case("% d", " 42", 42),
      Case("%+ d", "+42", 42),
      Case("% +d", "+42", 42),
      Case("%+d", "-42", -42),
      Case("%+05d", "+0042", 42),
      Case("%+u", "42", 42),
      Case("% u", " 42", 42),
      Case("%+x", "+1F", 31),
      Case("%+.0d", "+", 0),
      Case("%+.3d", "+007", 7),
      Case("%.3d", "-007", -7),
      // Pointers: 64-bit hexadecimal, zero-filled to the width, no prefix.
      Case("%p", "1000", kPage),
      Case("%16p", "0000000000001000", kPage),
      Case("% p", "1000", kPage),
      Case("%+p", "1000", kPage),
      Case("%-8p", "1000    ", kPage),
      Case("%p", "0", nullptr),
      // Strings: a precision cuts them and pads them on the left; zero fill is for numbers.
      Case("%a", "abc", "abc"),
      Case("%.5a", "   ab", "ab"),
      Case("%.1a", "a", "abc"),
      Case("%.a", "a", "abc"),
      Case("%.0a", "", "abc"),
      Case("%-8.5a", "   ab   ", "ab"),
      Case("%05a", "   ab", "ab"),
      Case("%6a", "   abc", "abc"),
      Case("%.*a", "ab", 2, "abc"),
      Case("%s", "hi", u"hi"),
      Case("%S", "hi", u"hi"),
      Case("%.3s", " hi", u"hi"),
      Case("%a", "", ""),  // an empty string is a string, not a missing one
      Case("%4a", "    ", ""),
      Case("%.2a|", "  |", ""),
      Case("%s", "", u""),
      Case("%a", "<null string>", kNoAscii),
      Case("%s", "<null string>", kNoWide),
      Case("%.4a", "<nul", kNoAscii),
      // Characters.
      Case("%c", "A", 'A'),
      Case("%3c", "  A", u'A'),
      Case("%c", " ", 0),
      Case("%.0c", "", 0),
      Case("%-3c|", "A  |", 'A'),
      // GUIDs, times, statuses.
      Case("%g", "8F7E1A3A-9657-44F0-B9E6-4EF74B22D543", &kGuid),
      Case("%.8g", "8F7E1A3A", &kGuid),
      Case("%38g", "  8F7E1A3A-9657-44F0-B9E6-4EF74B22D543", &kGuid),
      Case("%g", "<null guid>", kNoGuid),
      Case("%t", "01/31/2024  13:05", &kTime),
      Case("%t", "<null time>", kNoTime),
      Case("%r", "Success", EFI_SUCCESS),
      Case("%r", "Warning Stale Data", 5ULL),
      Case("%r", "Not Found", EFI_NOT_FOUND),
      Case("%r", "Media changed", EFI_MEDIA_CHANGED),
      Case("%r", "Compromised Data", EfiError(33)),
      Case("%r", "00000022", EfiError(34)),
      Case("%r", "00000000", EfiError(0)),
      Case("%r", "00000006", 6ULL),
      Case("%.3r", "Not", EFI_NOT_FOUND),
      Case("%12r", "   Not Found", EFI_NOT_FOUND),
      // Characters that are no conversion print themselves and consume nothing.
      Case("%i%d", "i5", 5),
      Case("%o%f%G%h", "ofGh"),
      Case("100%%", "100%"),
      Case("%5%", "    %"),
      Case("%-3i|", "i  |"),
      Case("%5", "     "),
      Case("%-5", "     "),
      Case("ab%", "ab"),
      // Line breaks come out as carriage return and line feed.
      Case("a\rb", "a\rb"),
      Case("a\r\nb", "a\r\nb"),
      Case("a\n\rb", "a\r\nb"),
      Case("a\nb", "a\r\nb"),
      Case("a\n\nb", "a\r\n\r\nb"),
      Case("a\r\rb", "a\r\rb"),
      Case("%3\n|", " \r\n|"),
      // Arguments that are missing, or not the text a conversion asks for, are read as none.
      Case("%d %x %a", "0 0 <null string>"),
      Case("%a", "<null string>", 0x1234),
      Case("%a", "<null string>", reinterpret_cast<const UINT8*>("bytes")),
      Case("%s", "<null string>", "ascii"),
      Case("%a", "<null string>", u"wide"),
      Case("%g", "<null guid>", "text"),
      Case("%t", "<null time>", &kGuid),
  };
  return cases;
}

TEST(FormatToBuffer, WritesEachFormatAsTheDriverDefinesIt) {
  for (const FormatCase& c : Cases()) {
    Output output =
        RenderWith([&](void* b, UINT64 n, UINT32 flags) { return c.call(b, n, flags, c.format.c_str()); }, 200, 0);
    EXPECT_EQ(output.text, Widen(c.expected)) << "format \"" << c.format << "\"";
    EXPECT_EQ(output.result, c.expected.size()) << "format \"" << c.format << "\"";
  }
}

// The same text whatever the widths of format and buffer, and the same count without a buffer.
TEST(FormatToBufferFlags, GivesTheSameTextInEveryWidthAndCountsItWithoutABuffer) {
  for (const FormatCase& c : Cases()) {
    std::u16string wide_format = Widen(c.format);
    for (UINT32 flags : {FlagWideOutput, FlagWideFormat, FlagWideOutput | FlagWideFormat}) {
      const void* format = (flags & FlagWideFormat) != 0 ? static_cast<const void*>(wide_format.c_str())
                                                         : static_cast<const void*>(c.format.c_str());
      Output output = RenderWith([&](void* b, UINT64 n, UINT32 f) { return c.call(b, n, f, format); }, 200, flags);
      EXPECT_EQ(output.text, Widen(c.expected)) << "format \"" << c.format << "\" flags " << flags;
      EXPECT_EQ(c.call(nullptr, 0, flags | FlagCountOnly, format), c.expected.size())
          << "format \"" << c.format << "\" flags " << flags;
    }
  }
}

// A call with these arguments into a buffer of `size` characters.
template <typename... Args>
Output Render(UINT64 size, UINT32 flags, const void* format, Args... args) {
  return RenderWith([&](void* b, UINT64 n, UINT32 f) { return FormatToBufferFlags(b, n, f, format, args...); }, size,
                    flags);
}

// Every size from 0 to past the whole text: the text is cut at size - 1 characters, terminated,
// and the count says how many were written, in the middle of fills and numbers too.
TEST(FormatToBuffer, CutsTheTextAtTheBufferAndTerminatesIt) {
  const std::string expected = "[    -1,234]abc0000001F\r\n xyz";
  for (UINT32 flags : {0U, FlagWideOutput}) {
    for (UINT64 size = 0; size <= expected.size() + 2; ++size) {
      Output output = Render(size, flags, "[%10,d]%a%08X%-3\n\rxyz", -1234, "abc", 31);
      if (size == 0) {
        EXPECT_FALSE(output.touched);
        EXPECT_EQ(output.result, 0U);
        continue;
      }
      UINT64 written = std::min<UINT64>(size - 1, expected.size());
      EXPECT_EQ(output.result, written) << "size " << size;
      EXPECT_EQ(output.text, Widen(expected.substr(0, written))) << "size " << size;
    }
  }
  EXPECT_EQ(Render(5, 0, "abcdefg").text, u"abcd");
  EXPECT_EQ(Render(1, 0, "abcdefg").result, 0U);
}

TEST(FormatText, RefusesWithoutBufferOrFormatAndWritesNothing) {
  CHAR8 buffer[8] = {'x'};
  EXPECT_EQ(FormatToBuffer(nullptr, 8, "abc"), 0U);
  EXPECT_EQ(FormatToBuffer(buffer, 8, nullptr), 0U);
  EXPECT_EQ(FormatToBuffer(buffer, 0, "abc"), 0U);
  EXPECT_EQ(FormatToBufferFlags(nullptr, 0, FlagCountOnly, nullptr), 0U);
  EXPECT_EQ(buffer[0], 'x');
  // Count-only mode needs no buffer, whatever the size, and writes none it is given.
  EXPECT_EQ(FormatToBufferFlags(nullptr, 0, FlagCountOnly, "abc%d", 12), 5U);
  EXPECT_EQ(FormatToBufferFlags(buffer, 2, FlagCountOnly, "abc%d", 12), 5U);
  EXPECT_EQ(buffer[0], 'x');
}

// Fills of any length cost nothing to count and stop at the end of a buffer.
TEST(FormatText, CountsAndCutsFillsOfAnyLength) {
  constexpr UINT64 kHuge = 1ULL << 40;
  EXPECT_EQ(FormatToBufferFlags(nullptr, 0, FlagCountOnly, "%*d|%.*x|%*a", kHuge, 1, kHuge, 2, kHuge, "z"),
            3 * kHuge + 2);
  // A count too large to hold stays at the largest value instead of wrapping to a small one.
  EXPECT_EQ(FormatToBufferFlags(nullptr, 0, FlagCountOnly, "%*d%*d", 1ULL << 63, 0, 1ULL << 63, 0), UINT64_MAX);
  Output output = Render(64, 0, "%*d", kHuge, 7);
  EXPECT_EQ(output.result, 63U);
  EXPECT_EQ(output.text, Widen(std::string(63, ' ')));
  EXPECT_EQ(Render(8, 0, "%.*d", kHuge, 7).text, u"0000000");
}

// 16-bit characters reach a 16-bit buffer whole and an 8-bit one as their low byte.
TEST(FormatToBufferFlags, StoresSixteenBitCharactersWholeOrAsTheirLowByte) {
  const CHAR16 smile[] = {0x263A, u'!', 0};
  EXPECT_EQ(Render(16, FlagWideOutput, "%s%c", smile, 0x2603).text, u"\u263A!\u2603");
  EXPECT_EQ(Render(16, 0, "%s%c", smile, 0x2603).text, u"\u003A!\u0003");
  const CHAR16 wide_format[] = {0x2500, u'%', u'd', 0x0125, u'd', 0};  // 0x0125 is no "%"
  EXPECT_EQ(Render(16, FlagWideFormat | FlagWideOutput, wide_format, 9).text, u"\u25009\u0125d");
  // An 8-bit character above 0x7F is its byte, not a negative value.
  EXPECT_EQ(Render(16, FlagWideOutput, "%a\xE9", "\xFC").text, u"\u00FC\u00E9");
}

// Text arguments that end at an inaccessible page: reading one character more than the
// terminator or the precision allows ends the test with a fault.
class PageEnd {
 public:
  PageEnd() {
    page_ = static_cast<uint8_t*>(mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(page_ + kPage, kPage, PROT_NONE);
  }
  ~PageEnd() { munmap(page_, 2 * kPage); }
  // `bytes` placed so that their last one is the last readable byte.
  const void* Place(const void* bytes, size_t size) {
    std::memcpy(page_ + kPage - size, bytes, size);
    return page_ + kPage - size;
  }
  const void* Inaccessible() const { return page_ + kPage; }

 private:
  static constexpr size_t kPage = 4096;
  uint8_t* page_;
};

TEST(FormatToBuffer, ReadsTextArgumentsNoFurtherThanTheirTerminatorOrPrecision) {
  PageEnd end;
  const auto* unterminated = static_cast<const CHAR8*>(end.Place("abcd", 4));
  EXPECT_EQ(Render(16, 0, "%.4a|%-6.2a|", unterminated, unterminated).text, u"abcd|ab    |");
  EXPECT_EQ(Render(16, 0, "%.0a%.0s|", static_cast<const CHAR8*>(end.Inaccessible()),
                   static_cast<const CHAR16*>(end.Inaccessible()))
                .text,
            u"|");
  const auto* terminated = static_cast<const CHAR8*>(end.Place("xyz", 4));
  EXPECT_EQ(Render(16, 0, "%a|%.9a", terminated, terminated).text, u"xyz|      xyz");
  const CHAR16 wide[] = {u'p', u'q', u'r'};
  const auto* wide_unterminated = static_cast<const CHAR16*>(end.Place(wide, sizeof wide));
  EXPECT_EQ(Render(16, 0, "%.3s", wide_unterminated).text, u"pqr");
  // A 16-bit string may stand at an odd address.
  const uint8_t odd[] = {0, 'o', 0, 'k', 0, 0, 0};
  EXPECT_EQ(Render(16, 0, "%s", reinterpret_cast<const CHAR16*>(odd + 1)).text, u"ok");
}

TEST(FormatToBuffer, ReadsGuidsAndTimesAtAnyAddress) {
  std::vector<uint8_t> bytes(sizeof(EFI_GUID) + 1);
  std::memcpy(bytes.data() + 1, &kGuid, sizeof kGuid);
  EXPECT_EQ(Render(64, 0, "%g", reinterpret_cast<const EFI_GUID*>(bytes.data() + 1)).text,
            u"8F7E1A3A-9657-44F0-B9E6-4EF74B22D543");
  std::memcpy(bytes.data() + 1, &kTime, sizeof kTime);
  EXPECT_EQ(Render(64, 0, "%t", reinterpret_cast<const EFI_TIME*>(bytes.data() + 1)).text, u"01/31/2024  13:05");
  // Every field at its widest still fits the time's scratch text.
  const EFI_TIME widest = {65535, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Render(64, 0, "%t", &widest).text, u"255/255/65535  255:255");
}

}  // namespace
