/*
 * Settles which language the window speaks and turns text ids into finished strings in it. The
 * stored tag is tried first and Windows' language id after it; both look-ups walk the Languages
 * table. A Book then takes each text through its port, falling back to English, and fills in the
 * insertion points. Filling in and listing the points share one scanner, so they agree on what a
 * point is. Nothing here keeps state between calls.
 */
#include "config/Texts.h"

#include "shared/Utilities.h"

namespace Texts {

const LanguageFacts& FactsOf(Language language) {
  for (const LanguageFacts& facts : Languages) {
    if (facts.Lang == language) return facts;
  }
  // A language without an entry gets the first one, English, so the reference is valid for any
  // value.
  return Languages[0];
}

std::optional<Language> LanguageOfTag(const std::wstring& tag) {
  std::wstring lower = LowerCase(tag);
  // An underscore counts as a hyphen: "de_AT" becomes "de-at".
  for (wchar_t& c : lower) c = c == L'_' ? L'-' : c;
  for (const LanguageFacts& facts : Languages) {
    if (lower == LowerCase(facts.Tag)) return facts.Lang;
  }
  const std::wstring primary = lower.substr(0, lower.find(L'-'));
  // Chinese is settled before the loop below, which would otherwise match zh-tw to zh-CN by its
  // first part. zh-cn itself was already found by its whole tag.
  if (primary == L"zh") {
    // Only the Simplified characters' regions and script.
    const bool simplified = lower == L"zh" || lower == L"zh-sg" || lower == L"zh-hans" || lower.rfind(L"zh-hans-", 0) == 0;
    return simplified ? std::optional<Language>(Language::ChineseSimplified) : std::nullopt;
  }
  for (const LanguageFacts& facts : Languages) {
    const std::wstring own = LowerCase(facts.Tag);
    if (!primary.empty() && primary == own.substr(0, own.find(L'-'))) return facts.Lang;
  }
  return std::nullopt;
}

// Splits the id into its two parts: 0x0c07 has primary 0x07 and sublanguage 0x03, and goes to
// German by the primary alone.
Language LanguageOfWindows(std::uint16_t uiLanguage) {
  const std::uint16_t primary = uiLanguage & 0x3ff;
  const std::uint16_t sub = static_cast<std::uint16_t>(uiLanguage >> 10);
  constexpr std::uint16_t Chinese = 0x04;
  if (primary == Chinese) {
    // Neutral (zh-Hans), the PRC and Singapore write Simplified characters.
    return sub == 0x00 || sub == 0x02 || sub == 0x04 ? Language::ChineseSimplified : Language::English;
  }
  for (const LanguageFacts& facts : Languages) {
    if (facts.Primary == primary) return facts.Lang;
  }
  return Language::English;
}

Language ChooseLanguage(std::uint16_t uiLanguage, const std::wstring& setting) {
  // An empty or unknown setting yields no language, and Windows' own decides.
  if (const std::optional<Language> chosen = LanguageOfTag(TrimSpaces(setting))) return *chosen;
  return LanguageOfWindows(uiLanguage);
}

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Calls point(number) for each insertion point and text(piece) for what
// stands between them.
template <class Point, class Piece>
void Scan(const std::wstring& pattern, Point point, Piece piece) {
  std::size_t i = 0;
  while (i < pattern.size()) {
    const wchar_t c = pattern[i];
    // A percent sign at the very end, or before a 0 or a non-digit, is no insertion point and goes
    // out as it stands.
    if (c == L'%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == L'%') {
        piece(L'%');
        i += 2;
        continue;
      }
      if (IsDigit(pattern[i + 1]) && pattern[i + 1] != L'0') {
        int number = pattern[i + 1] - L'0';
        i += 2;
        // At most two digits are taken: %12 is point 12, %123 is point 12 and then a plain 3.
        if (i < pattern.size() && IsDigit(pattern[i])) number = number * 10 + (pattern[i++] - L'0');
        point(number);
        continue;
      }
    }
    piece(c);
    ++i;
  }
}

}  // namespace

std::wstring Format(const std::wstring& pattern, const std::vector<std::wstring>& values) {
  std::wstring out;
  Scan(
      pattern,
      [&](int number) {
        // Scan gives numbers from 1 up, so the subtraction cannot wrap.
        if (static_cast<std::size_t>(number) <= values.size()) out += values[static_cast<std::size_t>(number) - 1];
      },
      [&](wchar_t c) { out += c; });
  return out;
}

std::set<int> InsertionPoints(const std::wstring& text) {
  std::set<int> points;
  Scan(text, [&](int number) { points.insert(number); }, [](wchar_t) {});
  return points;
}

std::vector<wchar_t> Mnemonics(const std::wstring& text) {
  std::vector<wchar_t> letters;
  // Stops one short of the end, as a last '&' has no letter to mark. "&Save && E&xit" gives S and
  // X.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    const wchar_t next = text[i + 1];
    ++i;
    if (next == L'&') continue;
    letters.push_back(next >= L'a' && next <= L'z' ? static_cast<wchar_t>(next - L'a' + L'A') : next);
  }
  return letters;
}

std::wstring WithoutMnemonics(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips the mark and keeps what follows, so "&&" leaves one '&'; a lone '&' at the end stays.
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

Plural PluralOf(Language language, std::uint64_t count) {
  const std::uint64_t ten = count % 10;
  const std::uint64_t hundred = count % 100;
  switch (language) {
    case Language::Russian:
      // The last digit decides except for 11 to 14: 21 is One and 22 Few, but 11 and 12 are Many.
      if (ten == 1 && hundred != 11) return Plural::One;
      if (ten >= 2 && ten <= 4 && (hundred < 12 || hundred > 14)) return Plural::Few;
      return Plural::Many;
    case Language::Polish:
      // Only 1 itself is One here: 21 is Many, though 22 is Few as in Russian.
      if (count == 1) return Plural::One;
      if (ten >= 2 && ten <= 4 && (hundred < 12 || hundred > 14)) return Plural::Few;
      return Plural::Many;
    case Language::French:
    case Language::PortugueseBrazil:
      return count <= 1 ? Plural::One : Plural::Many;
    case Language::ChineseSimplified:
    case Language::Japanese:
      return Plural::Many;
    case Language::English:
    case Language::German:
    case Language::Spanish:
      break;
  }
  return count == 1 ? Plural::One : Plural::Many;
}

std::wstring Book::Text(int id) const {
  std::wstring text = port_->Find(language_, id);
  // An empty text counts as missing. When English has none either, the result stays empty.
  if (text.empty() && language_ != Language::English) text = port_->Find(Language::English, id);
  return text;
}

std::wstring Book::Format(int id, const std::vector<std::wstring>& values) const {
  return Texts::Format(Text(id), values);
}

std::wstring Book::Counted(int one, int few, int many, std::uint64_t count) const {
  const Plural form = PluralOf(language_, count);
  const int id = form == Plural::One ? one : form == Plural::Few ? few : many;
  // The count is the sole value, so the texts show it as %1.
  return Format(id, {std::to_wstring(count)});
}

std::wstring Book::List(const std::vector<std::wstring>& entries) const {
  if (entries.empty()) return L"";
  std::wstring list = entries.front();
  for (std::size_t i = 1; i < entries.size(); ++i) {
    // Joins from the left, each result being %1 of the next pair: A with B, then that with C by
    // the last joiner. Two entries use the last joiner at once. A percent sign inside an entry
    // stays, as values are not scanned.
    list = Format(i + 1 == entries.size() ? IDS_LIST_PAIR_LAST : IDS_LIST_PAIR, {list, entries[i]});
  }
  return list;
}

}  // namespace Texts
