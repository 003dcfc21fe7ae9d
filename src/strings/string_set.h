// Setting one string of a registered package list in several languages at once, through the
// firmware's HII string protocol.
#pragma once

#include "platform/protocols/hii_database.h"

namespace pcm {

// The package list's languages as one ";"-separated, NUL-terminated list, in a new pool buffer
// the caller frees; null when the string protocol cannot tell them.
CHAR8* PackageLanguagesGet(EFI_HII_HANDLE package_list);

// Sets string `id` to `text` in each language of `languages`, a ";"-separated list; null means
// every language of the package list except the x-UEFI ones, which are the firmware's own. With
// id 0 the string is created in the first language, which gives it its id, and set in the
// others. Returns the id, or 0 when there is no language or one fails: the walk stops there,
// and the languages after it keep their text.
EFI_STRING_ID StringSetForLanguages(EFI_HII_HANDLE package_list, EFI_STRING_ID id, const CHAR16* text,
                                    const CHAR8* languages);

}  // namespace pcm
