#include "diag/format.h"

#include "build_settings.h"
#include "diag/firmware_text.h"
#include "diag/format_directive.h"
#include "diag/format_engine.h"
#include "diag/format_number.h"
#include "diag/format_text.h"
#include "diag/text_sink.h"

namespace pcm {
namespace {

constexpr Text kCrLf = LiteralText("\r\n");
constexpr Text kCr = LiteralText("\r");
constexpr Text kNullString = LiteralText("<null string>");

// The format string, read in the width it was given.
class FormatReader {
 public:
  FormatReader(const void* format, UINT8 width) : position_(static_cast<const UINT8*>(format)), width_(width) {}

  UINT16 Peek() const { return Text{position_, width_, 1}.At(0); }
  void Advance() { position_ += width_; }
  void Skip(UINT64 characters) { position_ += characters * width_; }
  const void* Here() const { return position_; }
  UINT8 Width() const { return width_; }

 private:
  const UINT8* position_;
  UINT8 width_;
};

// The argument slots, taken strictly in order, one per argument the format consumes.
class ArgumentCursor {
 public:
  explicit ArgumentCursor(const FormatArgs& args) : args_(args) {}

  // The next slot's value; 0 once the arguments are used up.
  UINT64 NextValue() {
    UINT64 index = next_++;
    return index < args_.count ? args_.slots[index] : 0;
  }

  // The next slot as a pointer to `kind`; NULL unless it was packed as one.
  const void* NextPointer(FormatArgKind kind) {
    UINT64 index = next_++;
    if (index >= args_.count || args_.kinds[index] != kind) return nullptr;
    return reinterpret_cast<const void*>(static_cast<UINTN>(args_.slots[index]));
  }

 private:
  const FormatArgs& args_;
  UINT64 next_ = 0;
};

// Storage the items of one call render into.
struct Scratch {
  NumberScratch number;
  FirmwareTextScratch text;
  CHAR16 character;
};

// Characters are 16-bit where the flag is set, else 8-bit.
UINT8 WidthFor(UINT32 flags, UINT32 wide_flag) { return (flags & wide_flag) != 0 ? 2 : 1; }

UINT64 LimitForWidth(UINT8 width) { return width == 2 ? MaxWideLength : MaxAsciiLength; }

bool IsLineBreak(UINT16 character) { return character == '\n' || character == '\r'; }

// Consumes a line break with its partner, if that follows: "\n", "\n\r" and "\r\n" all come out
// as "\r\n", a lone "\r" as itself.
Text LineBreak(FormatReader& format) {
  UINT16 first = format.Peek();
  format.Advance();
  UINT16 partner = first == u'\n' ? u'\r' : u'\n';
  if (format.Peek() == partner) {
    format.Advance();
    return kCrLf;
  }
  return first == '\n' ? kCrLf : kCr;
}

bool IsOrdinary(UINT16 character) { return character != 0 && character != '%' && !IsLineBreak(character); }

// Ordinary characters up to the next one with a meaning of its own: each would be an item of
// its own, but they come out the same as one.
Text OrdinaryRun(FormatReader& format) {
  Text run = {format.Here(), format.Width(), 0};
  while (IsOrdinary(run.At(run.length))) ++run.length;
  format.Skip(run.length);
  return run;
}

// Reads flags, width, precision and size up to the conversion character, which is left unread.
void ReadDirective(FormatReader& format, ArgumentCursor& arguments, Directive& directive) {
  for (;;) {
    UINT16 c = format.Peek();
    if (c >= '0' && c <= '9') {
      if (c == '0' && !directive.precision_given) directive.zero_fill = true;
      UINT64 number = 0;  // modulo 2^64, as written
      for (; c >= '0' && c <= '9'; c = format.Peek()) {
        number = number * 10 + (c - '0');
        format.Advance();
      }
      directive.SetNumber(number);
      continue;
    }
    switch (c) {
      case '-': directive.left_justify = true; break;
      case '+': directive.plus = true; break;
      case ' ': directive.blank = true; break;
      case ',': directive.group = true; break;
      case '.': directive.precision_given = true; break;
      case '*': directive.SetNumber(arguments.NextValue()); break;
      case 'l':
      case 'L': directive.wide_value = true; break;
      default: return;
    }
    format.Advance();
  }
}

// Blanks up to the width around the body, which fills `padding` characters before the item's
// own `length` ones.
template <typename Body>
void LayOutField(TextSink& sink, const Directive& directive, UINT64 length, Body body) {
  UINT64 precision = directive.precision > length ? directive.precision : length;
  UINT64 fill = directive.width_given && directive.width > precision ? directive.width - precision : 0;
  if (!directive.left_justify) sink.Repeat(' ', fill);
  body(precision - length);
  if (directive.left_justify) sink.Repeat(' ', fill);
}

void LayOut(TextSink& sink, const Directive& directive, const Text& text) {
  LayOutField(sink, directive, text.length, [&](UINT64 padding) {
    sink.Repeat(' ', padding);
    sink.PutText(text);
  });
}

void LayOut(TextSink& sink, const Directive& directive, const NumberText& number) {
  LayOutField(sink, directive, number.Length(), [&](UINT64 padding) {
    if (number.prefix != '\0') sink.Put(static_cast<UINT8>(number.prefix));
    sink.Repeat('0', padding);
    sink.PutText(number.digits);
  });
}

// A text of the formatter's own, cut like a string but padded to the default precision.
Text OwnText(Text text, const Directive& directive) {
  if (directive.precision_given && directive.precision < text.length) text.length = directive.precision;
  return text;
}

// A string argument, cut to the precision when one was given; its padding precision is 0
// unless given. Nothing past the cut or the terminator is read.
Text StringArgument(const void* string, UINT8 width, Directive& directive) {
  if (!directive.precision_given) directive.precision = 0;
  if (string == nullptr) return OwnText(kNullString, directive);
  return MeasuredText(string, width, directive.precision_given ? directive.precision : kUnbounded);
}

// Lays out the item of the conversion character the format stands at, consuming it.
void FormatConversion(FormatReader& format, ArgumentCursor& arguments, TextSink& sink, Directive& directive,
                      Scratch& scratch) {
  UINT16 conversion = format.Peek();
  if (conversion == 0) {  // the format ended inside the directive: only its width shows
    directive.precision = 0;
    LayOut(sink, directive, Text{nullptr, 1, 0});
    return;
  }
  if (IsLineBreak(conversion)) {
    LayOut(sink, directive, LineBreak(format));
    return;
  }
  Text itself = {format.Here(), format.Width(), 1};
  format.Advance();
  switch (conversion) {
    case 'a':
      LayOut(sink, directive, StringArgument(arguments.NextPointer(FormatArgKind::AsciiText), 1, directive));
      return;
    case 's':
    case 'S':
      LayOut(sink, directive, StringArgument(arguments.NextPointer(FormatArgKind::WideText), 2, directive));
      return;
    case 'c':
      scratch.character = static_cast<CHAR16>(arguments.NextValue());
      LayOut(sink, directive, Text{&scratch.character, 2, scratch.character != 0 ? 1ULL : 0ULL});
      return;
    case 'g': {
      const auto* guid = static_cast<const EFI_GUID*>(arguments.NextPointer(FormatArgKind::Guid));
      LayOut(sink, directive, OwnText(GuidText(guid, scratch.text), directive));
      return;
    }
    case 't': {
      const auto* time = static_cast<const EFI_TIME*>(arguments.NextPointer(FormatArgKind::Time));
      LayOut(sink, directive, OwnText(TimeText(time, scratch.text), directive));
      return;
    }
    case 'r': LayOut(sink, directive, OwnText(StatusText(arguments.NextValue(), scratch.text), directive)); return;
    case 'd':
    case 'u':
    case 'x':
    case 'X':
    case 'p':
      LayOut(sink, directive, FormatNumber(conversion, arguments.NextValue(), directive, scratch.number));
      return;
    default: LayOut(sink, directive, itself); return;  // "%%", and letters that are no conversion
  }
}

// Outside a directive an item has no width and precision 1, so its text comes out as is.
void FormatItem(FormatReader& format, ArgumentCursor& arguments, TextSink& sink, Scratch& scratch) {
  UINT16 c = format.Peek();
  if (c == '%') {
    format.Advance();
    Directive directive;
    ReadDirective(format, arguments, directive);
    FormatConversion(format, arguments, sink, directive, scratch);
  } else if (IsLineBreak(c)) {
    sink.PutText(LineBreak(format));
  } else {
    sink.PutText(OrdinaryRun(format));
  }
}

// The main loop, once the call is accepted: item after item until the format ends or the
// buffer is full.
UINT64 Render(void* buffer, UINT64 size, UINT32 flags, const void* format, const FormatArgs& args) {
  TextSink sink(buffer, size, WidthFor(flags, FlagWideOutput), (flags & FlagCountOnly) != 0);
  FormatReader reader(format, WidthFor(flags, FlagWideFormat));
  ArgumentCursor arguments(args);
  Scratch scratch;
  while (reader.Peek() != 0 && !sink.Full()) FormatItem(reader, arguments, sink, scratch);
  return sink.Finish();
}

}  // namespace

UINT64 FormatText(void* buffer, UINT64 size, UINT32 flags, const void* format, const FormatArgs& args) {
  const UINT8 format_width = WidthFor(flags, FlagWideFormat);
  const UINT64 format_limit = LimitForWidth(format_width);
  // A format is measured only as far as its limit, and not at all without one.
  UINT64 format_length = format_limit != 0 ? MeasuredText(format, format_width, format_limit + 1).length : 0;
  return format_detail::FormatMeasured(buffer, size, flags, format, format_length, args);
}

UINT64 format_detail::FormatMeasured(void* buffer, UINT64 size, UINT32 flags, const void* format, UINT64 format_length,
                                     const FormatArgs& args) {
  const bool count_only = (flags & FlagCountOnly) != 0;
  if ((size != 0 || count_only) && ((buffer == nullptr && !count_only) || format == nullptr)) return 0;

  const UINT64 output_limit = LimitForWidth(WidthFor(flags, FlagWideOutput));
  if (output_limit != 0 && size > output_limit) return 0;

  const UINT64 format_limit = LimitForWidth(WidthFor(flags, FlagWideFormat));
  if (format_limit != 0 && format_length > format_limit) return 0;

  if (!count_only && size == 0) return 0;
  return Render(buffer, size, flags, format, args);
}

UINT64 FormatOwnTemplate(CHAR8* buffer, UINT64 size, const CHAR8* format, const FormatArgs& args) {
  return Render(buffer, size, 0, format, args);
}

}  // namespace pcm
