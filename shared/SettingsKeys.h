// The settings both programs share, under
// HKEY_CURRENT_USER\Software\<Application>\<section>, value <ValueKey>: the
// JPEG quality and the output's format, folder and names, which the window
// writes and the manager reads, and the stop request the window writes and
// the manager reads and clears.
#pragma once

#include <cstdint>

namespace SettingsKeys {

// Also the manager's program name.
inline constexpr wchar_t Application[] = L"SHOTWARD";
inline constexpr wchar_t ValueKey[] = L"Value";

// Read by the rule of Quality.h.
inline constexpr wchar_t QualitySection[] = L"Quality";
// The qualities the manager uses, and the lowest the window's slider shows:
// its positions 0 to SliderMax stand for HighestQuality down to that.
inline constexpr std::int32_t LowestQuality = 1;
inline constexpr std::int32_t HighestQuality = 100;
inline constexpr std::int32_t SliderMax = 90;

// Read by the rules of OutputSettings.h.
inline constexpr wchar_t FormatSection[] = L"Format";
inline constexpr wchar_t SaveFolderSection[] = L"SaveFolder";
inline constexpr wchar_t NamingSection[] = L"Naming";

// The save folders chosen before the one in use, most recent first, '|'
// between them: the Screenshots window still finds the pictures there.
inline constexpr wchar_t PreviousFoldersSection[] = L"PreviousFolders";
// The folders the manager filed into (its own record, same form).
inline constexpr wchar_t FiledFoldersSection[] = L"FiledFolders";
// The Screenshots window's place: "left top width height" in pixels, and
// whether it was maximised ("... max").
inline constexpr wchar_t ScreenshotsPlaceSection[] = L"ScreenshotsWindow";
// Read by the rules of SignalSettings.h: what the manager does once a
// screenshot is saved.
inline constexpr wchar_t SoundSection[] = L"Sound";
inline constexpr wchar_t ClipboardSection[] = L"Clipboard";

inline constexpr wchar_t QuitSection[] = L"Quit";
inline constexpr wchar_t QuitDefault[] = L"N";
// Exactly this text asks the manager to stop.
inline constexpr wchar_t StopRequest[] = L"Y";

}  // namespace SettingsKeys
