/*
 * Turns verdicts and notes into console lines and keeps the counts behind the summary and the
 * overall verdict.
 */
#include "report.h"

#include "firmware.h"

namespace fwtest {

void PrintLine(const Text& line) {
  // The three extra units hold the carriage return, the line feed and the terminating null that
  // OutputString needs.
  CHAR16 wide[Text::kCapacity + 3];
  UINTN length = 0;
  for (; length < line.Length(); ++length) wide[length] = static_cast<CHAR16>(line.Chars()[length]);
  wide[length++] = u'\r';
  wide[length++] = u'\n';
  wide[length] = u'\0';
  // A console that refuses the line leaves the probe nowhere else to say so.
  static_cast<void>(firmware.system->ConOut->OutputString(firmware.system->ConOut, wide));
}

bool Report::Check(const Text& name, bool passed, const Text& detail) {
  Text line(passed ? "PASS " : "FAIL ");
  line.Add(name);
  if (!passed) line.Add(": ").Add(detail.Empty() ? Text("failed") : detail);
  PrintLine(line);
  // The conditional selects the counter itself, so a call raises exactly one of them.
  ++(passed ? passed_ : failed_);
  return passed;
}

void Report::Note(const Text& note) { PrintLine(Text("NOTE ").Add(note)); }

void Report::Summary() { PrintLine(Text().AddDecimal(passed_).Add(" passed, ").AddDecimal(failed_).Add(" failed")); }

}  // namespace fwtest
