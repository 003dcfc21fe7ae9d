// The driver's one text formatter: a printf-like interpreter of a format string that writes
// into a caller's buffer of fixed size, always terminates what it wrote and returns the number
// of characters written.
//
// Its rules are its own, not the C library's: hexadecimal digits are upper case, "%s" takes a
// 16-bit string and "%a" an 8-bit one, a string precision pads on the left, "%i" is no
// conversion, "%g", "%t" and "%r" render a GUID, a time and a status, and line breaks in the
// format come out as carriage return and line feed.
#pragma once

#include "diag/format_args.h"
#include "platform/types.h"

namespace pcm {

// Flags of FormatToBufferFlags; all other bits are ignored.
inline constexpr UINT32 FlagWideOutput = 0x40;   // the buffer holds 16-bit characters
inline constexpr UINT32 FlagWideFormat = 0x100;  // the format string is 16-bit
inline constexpr UINT32 FlagCountOnly = 0x2000;  // write nothing; count what the output would hold

// `size` counts characters of the output's width, terminator included. Returns the characters
// written (terminator not counted), in count-only mode those of the whole output, and 0 when
// the call is refused: a NULL buffer or format, a size of 0, a size or format length above the
// build's limit for its width. A conversion whose argument is missing, or was not packed as the
// text it asks for, reads nothing: it prints 0, or the NULL text of its conversion.
UINT64 FormatText(void* buffer, UINT64 size, UINT32 flags, const void* format, const FormatArgs& args);

// An 8-bit format string fixed when the driver is built, measured by the compiler rather than
// on every call. Formats composed at run time go through FormatToBufferFlags.
class FormatLiteral {
 public:
  // Implicit, so that a call site passes the string literal itself.
  consteval FormatLiteral(const CHAR8* chars) : chars_(chars), length_(LengthOf(chars)) {}

  const CHAR8* Chars() const { return chars_; }
  UINT64 Length() const { return length_; }

 private:
  static consteval UINT64 LengthOf(const CHAR8* chars) {
    UINT64 length = 0;
    while (chars != nullptr && chars[length] != '\0') ++length;
    return length;
  }

  const CHAR8* chars_;
  UINT64 length_;
};

namespace format_detail {

// FormatText for a format whose length, in characters of its width, is known.
UINT64 FormatMeasured(void* buffer, UINT64 size, UINT32 flags, const void* format, UINT64 format_length,
                      const FormatArgs& args);

}  // namespace format_detail

template <typename... Args>
UINT64 FormatToBuffer(CHAR8* buffer, UINT64 size, FormatLiteral format, Args... args) {
  return format_detail::FormatMeasured(buffer, size, 0, format.Chars(), format.Length(),
                                       FormatArgPack<Args...>(args...).View());
}

template <typename... Args>
UINT64 FormatToBufferFlags(void* buffer, UINT64 size, UINT32 flags, const void* format, Args... args) {
  return FormatText(buffer, size, flags, format, FormatArgPack<Args...>(args...).View());
}

}  // namespace pcm
