// The games' own screenshot settings: whether a game writes a bitmap at all
// when the player presses Print Screen, and where. Read as the games read
// them (the Win32 private-profile rules) and changed only when the player
// asks: one value, byte-exact, with a backup. Platform-free; the files
// themselves are read and written in GameIniWin.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace GameIni {

// Where a game keeps its INI file.
enum class Place {
  InstallFolder,  // beside the game's program (Morrowind)
  MyGames,        // Documents\My Games\<MyGamesFolder>
};

// One game's screenshot settings and where it keeps them.
struct Rule {
  const wchar_t* Game;            // as Games::KnownGame::Name
  const wchar_t* Program;         // its process image name, e.g. L"Oblivion.exe"
  Place Where;
  const wchar_t* MyGamesFolder;   // for Place::MyGames; else nullptr
  const wchar_t* FileName;        // e.g. L"Morrowind.ini"
  const wchar_t* CustomFileName;  // beside it, read over it (Skyrim's); else nullptr
  const wchar_t* Section;         // without brackets
  const wchar_t* EnableKey;
  const wchar_t* BaseNameKey;
  bool EnabledByDefault;          // when the key or the file is missing
};

// The rule of a known game by its name (any case); nullptr for a folder the
// player added or a name that is none of the games'.
const Rule* RuleFor(const std::wstring& game);

// The default base name of every game.
inline constexpr wchar_t DefaultBaseName[] = L"ScreenShot";

// --- Private-profile reading over a file's bytes.
// The value's bytes of key in the first section named section (both in any
// ASCII case, spaces and tabs around them ignored), spaces and tabs around
// the value ignored and one pair of matching quotes taken off; the first
// line of the key in that section. Nothing when the section or key is
// missing. A UTF-8 byte order mark at the start is skipped; CRLF, LF and a
// lone CR all end lines. A heading is "[" up to the first "]" (or the line's
// end); a line without "=" is no key; a later section of the same name is
// not read.
std::optional<std::string> ReadValue(std::string_view bytes, std::wstring_view section, std::wstring_view key);

// GetPrivateProfileInt's reading of a value: leading spaces and tabs
// skipped, an optional sign, an optional lower-case "0x", "0o" or "0b"
// (else decimal), then digits up to the first other character (none read:
// 0), kept modulo 2^32 as Windows does; the UINT it answers, as a signed
// 32-bit number.
std::int64_t ProfileInt(std::string_view value);

// What a file's text is in, for turning values into wide texts: UTF-8 when
// it starts with a UTF-8 byte order mark, else the system's ANSI code page.
bool IsUtf8(std::string_view bytes);

// Whether one file's bytes set the rule's enable key on; nothing when they do
// not set it. A UTF-16 file (by its byte order mark) is read as the profile
// functions read it, as text.
std::optional<bool> EnabledIn(std::string_view bytes, const Rule& rule);

// --- A game's settings.
// The files a game reads, in the order read: the main file, then the custom
// one over it (empty when the game has none). installFolder and documents
// without trailing "\". For Oblivion, an Oblivion.ini in the install folder
// whose [General] bUseMyGamesDirectory is 0 is the main file (readFile
// answers whether it is there).
struct Files {
  std::wstring Main;
  std::wstring Custom;
};

// What the reading needs of the system: a whole file's bytes (nothing when
// it is missing or cannot be read), and ANSI bytes as a wide text.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual std::optional<std::string> ReadFile(const std::wstring& path) = 0;
  virtual std::wstring FromAnsi(std::string_view bytes) = 0;
};

Files FilesOf(const Rule& rule, const std::wstring& installFolder, const std::wstring& documents, Reader& reader);

struct Settings {
  bool Enabled = true;
  // As the game reads it, never empty (the default for an empty value).
  std::wstring BaseName = DefaultBaseName;
  // The file that holds the value the game uses for Enabled: the custom file
  // when it sets it, else the main file; the main file when neither does.
  std::wstring EnableFile;
};

// A missing or unreadable file reads as the game's defaults; a UTF-16 file
// as text, as Windows reads it.
Settings Read(const Rule& rule, const Files& files, Reader& reader);

// Where the bitmaps of a base name land: the folder (the install folder when
// the base name has no folder part; a relative one under it) and the file
// names' leaf, "<Leaf><digits>.bmp". Folders without trailing "\" (a
// drive's root keeps its own). "/" separates as "\" does and becomes "\";
// ".." is left in. A base name ending in a separator has an empty leaf. One
// beginning with "\" is under the root of the install folder's drive; one
// like "D:Shots" under the install folder when that is on D:, else under
// "D:\".
struct ShotPlace {
  std::wstring Folder;
  std::wstring Leaf;
  bool OwnFolder = false;  // the base name named a folder
};
ShotPlace PlaceOf(const std::wstring& baseName, const std::wstring& installFolder);

// --- Turning screenshots on.
// The file's bytes with the enable key of the rule set to "1": only the
// value's bytes change, the whole value between the blanks around it ("0 ;
// x" becomes "1"); a key is added after the last non-blank line of its
// section, a missing section at the end of the file, each line ended as the
// file ends its first line, CRLF when it has none; every other byte as it
// was. Nothing when the file's bytes cannot be edited so (UTF-16).
struct Edit {
  std::size_t At = 0;       // where the old bytes were replaced
  std::size_t Removed = 0;  // how many
  std::string Inserted;
};
std::optional<Edit> TurnOnEdit(std::string_view bytes, const Rule& rule);
std::string Applied(std::string_view bytes, const Edit& edit);
// Whether after differs from before in the edit's bytes only.
bool OnlyEdited(std::string_view before, std::string_view after, const Edit& edit);

// --- The files on disk (Win32 only).
class SystemReader final : public Reader {
 public:
  std::optional<std::string> ReadFile(const std::wstring& path) override;
  std::wstring FromAnsi(std::string_view bytes) override;
};

enum class TurnOnOutcome {
  TurnedOn,     // the file now sets it on; its backup kept beside it
  AlreadyOn,    // nothing to change
  Missing,      // no such file
  ReadOnly,     // the file's read-only attribute is set
  Locked,       // another program holds it
  Unchanged,    // any other failure; the file as it was
};
// Sets the enable key in file (Settings::EnableFile) on: a copy kept first as
// "<file>.quarrow-backup" (one already there is never overwritten), the new
// bytes written beside it, read back and checked against the old ones
// before a rename puts them in place, the file's attributes kept.
TurnOnOutcome TurnOn(const Rule& rule, const std::wstring& file);

inline constexpr wchar_t BackupSuffix[] = L".quarrow-backup";

}  // namespace GameIni
