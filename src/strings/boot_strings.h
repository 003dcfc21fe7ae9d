// The texts of the driver's string package, by language in package order.
#pragma once

#include "strings/string_text.h"
#include "strings/texts/en_us.h"
#include "strings/texts/es_es.h"
#include "strings/texts/fr_fr.h"
#include "strings/texts/zh_cn.h"
#include "strings/texts/zh_tw.h"

namespace pcm {

inline constexpr LanguageStrings kBootLanguages[] = {
    Strings("en-US", kEnglishTexts),
    Strings("fr-FR", kFrenchTexts),
    Strings("zh-TW", kTraditionalChineseTexts),
    Strings("es-ES", kSpanishTexts),
    Strings("zh-CN", kSimplifiedChineseTexts),
};

}  // namespace pcm
