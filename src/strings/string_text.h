// The driver's strings as people write them: per language, the texts by string id, in plain
// Unicode. The string package is built from these when the driver is compiled; nothing here
// reaches the image itself.
#pragma once

#include "platform/protocols/hii_database.h"

namespace pcm {

struct StringText {
  EFI_STRING_ID id;
  const CHAR16* text;
};

// One language's texts, ids ascending. The string with id 1 is the language's own name.
struct LanguageStrings {
  const CHAR8* language;  // RFC 4646
  const StringText* texts;
  UINT16 count;
};

template <UINT16 N>
consteval LanguageStrings Strings(const CHAR8* language, const StringText (&texts)[N]) {
  return {language, texts, N};
}

}  // namespace pcm
