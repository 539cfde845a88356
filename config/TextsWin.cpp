/*
 * Reads texts straight out of a module's string-table resources and picks a font able to show
 * them. The look-up asks for the table's exact language first, then for another sublanguage of the
 * same one, and walks the block to the text by hand. For fonts, a list of faces is built in order
 * of preference and each is tried against a sample text until one has all its glyphs.
 */
#include "config/TextsWin.h"

#include <optional>
#include <utility>

#include "config/SettingsLayout.h"
#include "shared/WinSupport.h"

namespace {

// What the enumeration callback looks for and where it leaves its answer; it travels through the
// callback's LONG_PTR.
struct LanguageSearch {
  WORD primary;
  WORD sub;
  std::optional<WORD> found;
};

// A table written with another sublanguage than ours (SUBLANG_DEFAULT for
// SUBLANG_SPANISH_MODERN, say) still counts; Chinese only in Simplified.
BOOL CALLBACK OfSameLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  auto* search = reinterpret_cast<LanguageSearch*>(param);
  // TRUE goes on to the next language, FALSE ends the enumeration, so the first match is the one
  // kept.
  if (PRIMARYLANGID(language) != search->primary) return TRUE;
  if (search->primary == LANG_CHINESE && SUBLANGID(language) != search->sub) return TRUE;
  search->found = language;
  return FALSE;
}

}  // namespace

std::wstring ResourceTexts::Find(Texts::Language language, int id) const {
  // Resource string ids are 16 bits wide; anything else has no block.
  if (id < 0 || id > 0xFFFF) return L"";
  const Texts::LanguageFacts& facts = Texts::FactsOf(language);
  // Sixteen texts a block, block n holding ids (n - 1) * 16 to n * 16 - 1.
  const LPCWSTR block = MAKEINTRESOURCEW(id / 16 + 1);
  HRSRC found = FindResourceExW(module_, RT_STRING, block, Texts::LangIdOf(facts));
  if (!found) {
    LanguageSearch search{facts.Primary, facts.Sub, std::nullopt};
    // The call's own result is not used, since a callback that stops early makes it report
    // failure; search.found tells the outcome.
    EnumResourceLanguagesW(module_, RT_STRING, block, OfSameLanguage, reinterpret_cast<LONG_PTR>(&search));
    if (search.found) found = FindResourceExW(module_, RT_STRING, block, *search.found);
  }
  if (!found) return L"";
  const HGLOBAL loaded = LoadResource(module_, found);
  const auto* words = loaded ? static_cast<const WORD*>(LockResource(loaded)) : nullptr;
  const DWORD size = SizeofResource(module_, found) / sizeof(WORD);
  if (!words) return L"";
  // Each text: its length, then its UTF-16 units.
  DWORD at = 0;
  // Steps over the texts before the wanted one: id 100 lies in block 7 at index 4, so four are
  // skipped. An id without a text still has a length word of 0, and so gives an empty string.
  for (int index = 0; index < id % 16; ++index) {
    if (at >= size) return L"";
    at += 1 + words[at];
  }
  // Both the length word and all its units must lie within the resource before they are read.
  if (at >= size || at + 1 + words[at] > size) return L"";
  return std::wstring(reinterpret_cast<const wchar_t*>(words + at + 1), words[at]);
}

std::uint16_t WindowsUiLanguage() { return GetUserDefaultUILanguage(); }

namespace {

GdiObject FontOf(const wchar_t* face, int dpi, BYTE charset) {
  return GdiObject(CreateFontW(FontHeight(dpi), 0, 0, 0, FontWeight, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face));
}

// The font has a glyph of every character of text.
bool HasGlyphs(HGDIOBJ font, const std::wstring& text) {
  if (!font) return false;
  const WindowDc screen(nullptr);
  // Glyphs are looked up in the font the system really selects, which may be another than the face
  // asked for.
  const HGDIOBJ old = SelectObject(screen.Get(), font);
  std::vector<WORD> glyphs(text.size() + 1);
  const DWORD found = GetGlyphIndicesW(screen.Get(), text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                                       GGI_MARK_NONEXISTING_GLYPHS);
  // The old font goes back before the caller may delete this one, as a GDI object must not be
  // deleted while selected.
  SelectObject(screen.Get(), old);
  if (found == GDI_ERROR) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Control characters such as line breaks need no glyph.
    if (glyphs[i] == 0xFFFF && text[i] >= L' ') return false;
  }
  return true;
}

}  // namespace

std::wstring MessageFace(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  // Looked up at run time, once, so that the program still starts where user32 lacks it; the older
  // call then ignores dpi.
  static const auto forDpi = EntryPoint<ForDpiFn>(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi");
  const bool read = forDpi ? forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, static_cast<UINT>(dpi)) != 0
                           : SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) != 0;
  return read ? std::wstring(metrics.lfMessageFont.lfFaceName) : std::wstring();
}

std::vector<std::wstring> FacesFor(Texts::Language language, int dpi) {
  std::vector<std::wstring> faces;
  if (language == Texts::Language::ChineseSimplified) faces.push_back(L"Microsoft YaHei UI");
  if (language == Texts::Language::Japanese) faces.push_back(L"Meiryo UI");
  // The list is never empty, as FontWithGlyphs needs. A face may stand in it twice, which only
  // repeats a trial.
  if (faces.empty()) faces.push_back(FontFace);
  const std::wstring message = MessageFace(dpi);
  if (!message.empty()) faces.push_back(message);
  for (const wchar_t* face : {L"Microsoft YaHei UI", L"Meiryo UI", L"WenQuanYi Micro Hei", L"Noto Sans CJK SC"}) {
    faces.push_back(face);
  }
  return faces;
}

// Needs at least one face, since the first is the fallback. The Face returned is the name asked
// for, not that of a font the system put in its place.
ChosenFont FontWithGlyphs(const std::vector<std::wstring>& faces, const std::wstring& sample, int dpi) {
  for (std::size_t i = 0; i < faces.size(); ++i) {
    // The designed Tahoma keeps its designed character set.
    const BYTE charset = faces[i] == FontFace ? ANSI_CHARSET : DEFAULT_CHARSET;
    GdiObject font = FontOf(faces[i].c_str(), dpi, charset);
    if (HasGlyphs(font.Get(), sample)) return {faces[i], std::move(font)};
  }
  return {faces.front(), FontOf(faces.front().c_str(), dpi, faces.front() == FontFace ? ANSI_CHARSET : DEFAULT_CHARSET)};
}
