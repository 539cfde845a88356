// The texts from the program's string-table resources, in the language asked
// for whatever the thread's language, and Windows' display language.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shared/Handles.h"

#include "config/Texts.h"

class ResourceTexts final : public Texts::TextPort {
 public:
  // module: the one whose resources hold the tables (the program's own).
  explicit ResourceTexts(HMODULE module) : module_(module) {}
  std::wstring Find(Texts::Language language, int id) const override;

 private:
  HMODULE module_;
};

// GetUserDefaultUILanguage.
std::uint16_t WindowsUiLanguage();

// The system's message font's face at dpi; empty when it cannot be read.
std::wstring MessageFace(int dpi);
// The faces a window tries for a language, best first: its own (Tahoma, or
// Microsoft YaHei UI for Chinese, Meiryo UI for Japanese), the message
// font's, then faces that have the Chinese and Japanese characters, for a
// system (Wine's, say) that has none of those.
std::vector<std::wstring> FacesFor(Texts::Language language, int dpi);
// The font of the windows' size and weight (SettingsLayout) of the first of
// faces that has a glyph for every character of sample, whatever face the
// system gives for the one asked; the first face when none has them all.
struct ChosenFont {
  std::wstring Face;
  GdiObject Font;
};
ChosenFont FontWithGlyphs(const std::vector<std::wstring>& faces, const std::wstring& sample, int dpi);
