// The settings program's texts: the languages it speaks, which one the
// window takes, and the look-up of a text by its id (config/TextIds.h) with
// its insertion points filled in. Platform-free; the texts themselves come
// through a TextPort: the program's string-table resources under Windows
// (TextsWin.h), the .rc files read as text in the native tests (TextTables.h).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/TextIds.h"

namespace Texts {

enum class Language { English, ChineseSimplified, Russian, German, French, Spanish, Polish, PortugueseBrazil, Japanese };

struct LanguageFacts {
  Language Lang;
  const wchar_t* Tag;    // as stored in the setting and naming its .rc file
  std::uint16_t Primary;  // the Windows primary language and sublanguage of
  std::uint16_t Sub;      // its string table
  int NameId;             // its own name, for the language choice
};
// In the order the language choice lists them, after "Windows language".
inline constexpr std::array<LanguageFacts, 9> Languages = {{
    {Language::English, L"en", 0x09, 0x01, IDS_LANGUAGE_EN},
    {Language::ChineseSimplified, L"zh-CN", 0x04, 0x02, IDS_LANGUAGE_ZH_CN},
    {Language::Russian, L"ru", 0x19, 0x01, IDS_LANGUAGE_RU},
    {Language::German, L"de", 0x07, 0x01, IDS_LANGUAGE_DE},
    {Language::French, L"fr", 0x0c, 0x01, IDS_LANGUAGE_FR},
    {Language::Spanish, L"es", 0x0a, 0x03, IDS_LANGUAGE_ES},
    {Language::Polish, L"pl", 0x15, 0x01, IDS_LANGUAGE_PL},
    {Language::PortugueseBrazil, L"pt-BR", 0x16, 0x01, IDS_LANGUAGE_PT_BR},
    {Language::Japanese, L"ja", 0x11, 0x01, IDS_LANGUAGE_JA},
}};
const LanguageFacts& FactsOf(Language language);
// A Windows LANGID: the primary language in the low ten bits.
inline constexpr std::uint16_t LangIdOf(const LanguageFacts& facts) {
  return static_cast<std::uint16_t>(facts.Primary | (facts.Sub << 10));
}

// HKEY_CURRENT_USER\Software\SHOTWARD\Language, value Value: a tag of
// Languages, or empty to follow Windows.
inline constexpr wchar_t LanguageSection[] = L"Language";

// The language of a tag as stored ("de", "zh-CN", any case); a regional tag
// of a language goes to it ("de-AT" German, "pt-PT" Brazilian Portuguese).
// Nothing for one the program does not speak.
std::optional<Language> LanguageOfTag(const std::wstring& tag);
// The language for Windows' display language (GetUserDefaultUILanguage):
// its own, a regional variant's language, else English. Any Portuguese
// takes Brazilian Portuguese; Chinese in Traditional characters (Taiwan,
// Hong Kong, Macao) takes English, as Windows itself never offers those
// readers Simplified Chinese in its stead.
Language LanguageOfWindows(std::uint16_t uiLanguage);
// The stored choice where it names a language, else Windows' language.
Language ChooseLanguage(std::uint16_t uiLanguage, const std::wstring& setting);

// A text with its insertion points %1 to %99 filled in from values (one
// without a value becomes nothing) and %% as a percent sign, in one pass:
// a value is never read for insertion points.
std::wstring Format(const std::wstring& pattern, const std::vector<std::wstring>& values);
// The insertion points a text has, by number.
std::set<int> InsertionPoints(const std::wstring& text);
// The mnemonic letters of a text: each character after a single '&' ("&&"
// shows an ampersand), upper-cased for the ASCII letters.
std::vector<wchar_t> Mnemonics(const std::wstring& text);
// The text as a screen reader names it: without its mnemonic marks.
std::wstring WithoutMnemonics(const std::wstring& text);

// The grammatical number of a count, as the texts ONE / FEW / MANY take it.
enum class Plural { One, Few, Many };
Plural PluralOf(Language language, std::uint64_t count);

// Where the texts come from: the text of id in language, empty when that
// table has none.
class TextPort {
 public:
  virtual ~TextPort() = default;
  virtual std::wstring Find(Language language, int id) const = 0;
};

// The texts of one language, English where its table lacks one.
class Book {
 public:
  Book(const TextPort& port, Language language) : port_(&port), language_(language) {}
  Language Lang() const { return language_; }
  std::wstring Text(int id) const;
  std::wstring Format(int id, const std::vector<std::wstring>& values) const;
  // The count in the form of its number: one, few or many's text.
  std::wstring Counted(int one, int few, int many, std::uint64_t count) const;
  // "A", "A and B", "A, B and C" in this language's joiners.
  std::wstring List(const std::vector<std::wstring>& entries) const;

 private:
  const TextPort* port_;
  Language language_;
};

}  // namespace Texts
