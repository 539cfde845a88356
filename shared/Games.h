// The supported games and where they are installed: the one discovery both
// programs share. The manager watches each game's folder and its twin; the
// settings window names the games in its games line.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Games {

// A game the programs look for: its name, under which its installer
// registers it and the manager files its JPEG files and titles them, and
// the name the window shows.
struct KnownGame {
  const wchar_t* Name;
  const wchar_t* Shown;
};

// In the order both programs go through them.
inline constexpr std::array<KnownGame, 5> Known = {{
    {L"Morrowind", L"Morrowind"},
    {L"Oblivion", L"Oblivion"},
    {L"Skyrim", L"Skyrim"},
    {L"Fallout3", L"Fallout 3"},
    {L"FalloutNV", L"New Vegas"},
}};
// Followed by the game's name; its installer writes the value there.
inline constexpr wchar_t RegistryKey[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bethesda Softworks\\";
inline constexpr wchar_t InstalledPathValue[] = L"Installed Path";

// The folders the player adds, for other games or games installed by hand:
// one text value per folder, named as the game is shown, its data the
// folder. The settings store's section of the same key.
inline constexpr wchar_t FoldersKey[] = L"HKEY_CURRENT_USER\\Software\\SHOTWARD\\Folders";
inline constexpr wchar_t FoldersSection[] = L"Folders";

struct InstalledGame {
  std::wstring Name;
  std::wstring Shown;  // in the window's games line
  std::wstring Folder;  // the installation folder, as FolderText gives it
  // Its VirtualStore twin (where Windows redirects the game's writes into a
  // folder under Program Files) when that is a folder too; else empty.
  std::wstring Twin;
};

// What discovery reads: the registry, known folders and the file system.
// Nothing is written.
struct DiscoveryPlatform {
  virtual ~DiscoveryPlatform() = default;
  virtual std::wstring ProgramFilesFolder() = 0;
  virtual std::wstring GetMyEnv(const std::wstring& name) = 0;
  // Nothing when the value cannot be read.
  virtual std::optional<std::wstring> GetStringValue(const std::wstring& keyPath, const std::wstring& valueName,
                                                     bool cleanUp) = 0;
  // Every text value of the key, name and text, in the registry's order,
  // each text as GetStringValue answers it with cleanUp off; none when the
  // key cannot be read.
  virtual std::vector<std::pair<std::wstring, std::wstring>> GetStringValues(const std::wstring& keyPath) = 0;
  virtual bool PathExists(const std::wstring& path) = 0;
  // May raise a Fault, which counts as no folder.
  virtual bool FolderExists(const std::wstring& path) = 0;
};

// Only folders can be watched and take JPEG files: a path naming a file (the
// game's program, say) counts as missing.
bool IsFolder(const std::wstring& path, DiscoveryPlatform& platform);

// The games whose registry value names a folder, in the order of Known.
std::vector<InstalledGame> FindInstalledGames(DiscoveryPlatform& platform);

// The VirtualStore twin of a folder under Program Files when that is a
// folder too; else empty.
std::wstring TwinOf(const std::wstring& folder, DiscoveryPlatform& platform);

struct AddedFolder {
  std::wstring Value;       // the registry value's own name
  std::wstring Name;        // as the player named it: shown, and the JPEGs' title
  std::wstring FolderName;  // Name as a file name can hold it, for My Games\<FolderName>
  std::wstring Folder;      // as stored, as FolderText gives it
};

// Every folder the player added, by name in any case, whether it exists or
// not; a value without a name is named after its folder.
std::vector<AddedFolder> ReadAddedFolders(DiscoveryPlatform& platform);

// A folder without its trailing "\", but for a drive's root, which keeps
// it ("C:\"; "C:" alone names the drive's current folder, which is never
// what a player or an installer means).
std::wstring FolderText(std::wstring folder);

// One folder as Windows compares them: in any letter case, with or without
// trailing "\"; "C:" and "C:\" both the drive's root.
bool SameFolder(const std::wstring& a, const std::wstring& b);

// The folder's own name: its last part.
std::wstring LastPart(const std::wstring& folder);

// A name a file name can hold: what Windows refuses in file names (control
// characters and <>:"/\|?*) made "_", the spaces and periods it drops at the
// end left out, a device name (CON, NUL, COM1, COM¹, CONIN$, ... also with an
// extension) given a "_"; "_" for a name left empty.
std::wstring FileNameFor(const std::wstring& name);

}  // namespace Games
