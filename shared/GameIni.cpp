#include "shared/GameIni.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "shared/FileUtils.h"
#include "shared/Utilities.h"

namespace GameIni {
namespace {

constexpr std::array<Rule, 5> Rules = {{
    // The shipped Morrowind.ini has Screen Shot Enable=0. Nothing says what the
    // game takes without the key, so off, as shipped.
    {L"Morrowind", L"Morrowind.exe", Place::InstallFolder, nullptr, L"Morrowind.ini", nullptr, L"General",
     L"Screen Shot Enable", L"Screen Shot Base Name", false},
    {L"Oblivion", L"Oblivion.exe", Place::MyGames, L"Oblivion", L"Oblivion.ini", nullptr, L"Display",
     L"bAllowScreenShot", L"SScreenShotBaseName", true},
    {L"Skyrim", L"TESV.exe", Place::MyGames, L"Skyrim", L"Skyrim.ini", L"SkyrimCustom.ini", L"Display",
     L"bAllowScreenShot", L"SScreenShotBaseName", true},
    {L"Fallout3", L"Fallout3.exe", Place::MyGames, L"Fallout3", L"FALLOUT.INI", nullptr, L"Display",
     L"bAllowScreenShot", L"SScreenShotBaseName", true},
    {L"FalloutNV", L"FalloutNV.exe", Place::MyGames, L"FalloutNV", L"FALLOUT.INI", nullptr, L"Display",
     L"bAllowScreenShot", L"SScreenShotBaseName", true},
}};

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Names are ASCII in every rule; the bytes a file would hold for them.
std::string Bytes(std::wstring_view name) { return Utf8Text(std::wstring(name)); }

// One line of the file: [Start, End) its text, Next where the following line
// starts (End plus its line end, if any).
struct Line {
  std::size_t Start = 0;
  std::size_t End = 0;
  std::size_t Next = 0;
};

Line LineAt(std::string_view bytes, std::size_t start) {
  std::size_t end = start;
  while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
  std::size_t next = end;
  if (next < bytes.size()) {
    next += bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n' ? 2u : 1u;
  }
  return {start, end, next};
}

// The name of a section heading: "[" after leading blanks, the text up to the
// first "]" or the line's end (text after "]" is ignored), blanks trimmed.
std::optional<std::string_view> HeadingName(std::string_view text) {
  text = Trimmed(text);
  if (text.empty() || text.front() != '[') return std::nullopt;
  text.remove_prefix(1);
  return Trimmed(text.substr(0, text.find(']')));
}

// Where the key is in the first section of that name, and where a key added
// to that section would go.
struct Location {
  bool SectionFound = false;
  // After the section's last non-blank line and its line end.
  std::size_t InsertAt = 0;
  // That line ends the file without a line end.
  bool InsertNeedsEol = false;
  bool KeyFound = false;
  // The value, blanks around it left out, quotes kept.
  std::size_t ValueStart = 0;
  std::size_t ValueEnd = 0;
};

Location Locate(std::string_view bytes, std::string_view section, std::string_view key) {
  Location at;
  std::size_t pos = IsUtf8(bytes) ? Utf8Mark.size() : 0;
  bool inSection = false;
  while (pos < bytes.size()) {
    const Line line = LineAt(bytes, pos);
    pos = line.Next;
    const std::string_view text = bytes.substr(line.Start, line.End - line.Start);
    if (const auto heading = HeadingName(text)) {
      // A later section of the same name is not read.
      if (inSection) break;
      if (!at.SectionFound && SameName(*heading, section)) {
        at.SectionFound = inSection = true;
        at.InsertAt = line.Next;
        at.InsertNeedsEol = line.Next == line.End;
      }
      continue;
    }
    if (!inSection || Trimmed(text).empty()) continue;
    at.InsertAt = line.Next;
    at.InsertNeedsEol = line.Next == line.End;
    const std::size_t equals = text.find('=');
    if (at.KeyFound || equals == std::string_view::npos || !SameName(Trimmed(text.substr(0, equals)), key)) continue;
    at.KeyFound = true;
    std::size_t start = line.Start + equals + 1;
    std::size_t end = line.End;
    while (start < end && IsBlank(bytes[start])) ++start;
    while (end > start && IsBlank(bytes[end - 1])) --end;
    at.ValueStart = start;
    at.ValueEnd = end;
  }
  return at;
}

bool IsUtf16(std::string_view bytes) {
  return bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

// A UTF-16 file (either byte order, by its mark) as UTF-8 with a mark, which
// the reading takes as it is; an unpaired surrogate becomes U+FFFD, an odd
// last byte is dropped. Any other file as it is.
std::string Readable(std::string_view bytes) {
  if (!IsUtf16(bytes)) return std::string(bytes);
  const bool little = bytes[0] == '\xFF';
  auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<std::uint32_t>(little ? (b << 8 | a) : (a << 8 | b));
  };
  std::string out(Utf8Mark);
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 1; i < units; ++i) {
    const std::uint32_t u = unit(2 * i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      const std::uint32_t low = unit(2 * (i + 1));
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
  }
  return out;
}

std::wstring Decoded(std::string_view value, std::string_view file, Reader& reader) {
  return IsUtf8(file) ? WideFromUtf8(std::string(value)) : reader.FromAnsi(value);
}

std::wstring Joined(const std::wstring& folder, const std::wstring& name) {
  return folder.empty() ? name : AddBackslash(folder) + name;
}

bool IsLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

bool HasDrive(const std::wstring& path) { return path.size() >= 2 && IsLetter(path[0]) && path[1] == L':'; }

bool IsUnc(const std::wstring& path) { return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\'; }

// The root a path beginning with "\" means for a program whose folder is
// this: its drive ("C:") or its UNC share ("\\server\share").
std::wstring RootOf(const std::wstring& folder) {
  if (HasDrive(folder)) return folder.substr(0, 2);
  if (!IsUnc(folder)) return {};
  std::size_t end = folder.find(L'\\', 2);
  if (end != std::wstring::npos) end = folder.find(L'\\', end + 1);
  return folder.substr(0, end);
}

// Without trailing "\", but a drive's root keeps its own and a UNC name its
// leading pair.
std::wstring Tidied(std::wstring folder) {
  const std::size_t keep = IsUnc(folder) ? 2 : 0;
  while (folder.size() > keep && folder.back() == L'\\') folder.pop_back();
  if (folder.size() == 2 && HasDrive(folder)) folder += L'\\';
  return folder;
}

}  // namespace

const Rule* RuleFor(const std::wstring& game) {
  const std::wstring lower = LowerCase(game);
  for (const Rule& rule : Rules) {
    if (LowerCase(rule.Game) == lower) return &rule;
  }
  return nullptr;
}

std::optional<std::string> ReadValue(std::string_view bytes, std::wstring_view section, std::wstring_view key) {
  const Location at = Locate(bytes, Bytes(section), Bytes(key));
  if (!at.KeyFound) return std::nullopt;
  std::string_view value = bytes.substr(at.ValueStart, at.ValueEnd - at.ValueStart);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

std::int64_t ProfileInt(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  std::uint32_t base = 10;
  if (i + 1 < value.size() && value[i] == '0') {
    const char prefix = value[i + 1];
    base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
    if (base != 10) i += 2;
  }
  // Windows keeps the number modulo 2^32 and answers it as a UINT.
  std::uint32_t n = 0;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    std::uint32_t digit = base;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    if (digit >= base) break;
    n = n * base + digit;
  }
  if (negative) n = 0u - n;
  return static_cast<std::int32_t>(n);
}

bool IsUtf8(std::string_view bytes) { return bytes.substr(0, Utf8Mark.size()) == Utf8Mark; }

std::optional<bool> EnabledIn(std::string_view bytes, const Rule& rule) {
  const auto value = ReadValue(Readable(bytes), rule.Section, rule.EnableKey);
  if (!value) return std::nullopt;
  return ProfileInt(*value) != 0;
}

Files FilesOf(const Rule& rule, const std::wstring& installFolder, const std::wstring& documents, Reader& reader) {
  const std::wstring inInstallFolder = Joined(installFolder, rule.FileName);
  if (rule.Where == Place::InstallFolder || !rule.MyGamesFolder) return {inInstallFolder, {}};
  // Oblivion reads [General] bUseMyGamesDirectory (default 1) from the
  // Oblivion.ini in its own folder first; 0 keeps it on that file.
  if (LowerCase(rule.Game) == L"oblivion") {
    if (const auto bytes = reader.ReadFile(inInstallFolder)) {
      const auto value = ReadValue(Readable(*bytes), L"General", L"bUseMyGamesDirectory");
      if (value && ProfileInt(*value) == 0) return {inInstallFolder, {}};
    }
  }
  const std::wstring folder = Joined(documents, std::wstring(L"My Games\\") + rule.MyGamesFolder);
  return {Joined(folder, rule.FileName), rule.CustomFileName ? Joined(folder, rule.CustomFileName) : std::wstring()};
}

Settings Read(const Rule& rule, const Files& files, Reader& reader) {
  Settings settings;
  settings.Enabled = rule.EnabledByDefault;
  settings.EnableFile = files.Main;
  std::optional<std::wstring> baseName;
  // The custom file is read after the main one: each key it sets counts.
  for (const std::wstring* path : {&files.Main, &files.Custom}) {
    if (path->empty()) continue;
    const auto bytes = reader.ReadFile(*path);
    if (!bytes) continue;
    const std::string text = Readable(*bytes);
    if (const auto enable = ReadValue(text, rule.Section, rule.EnableKey)) {
      settings.Enabled = ProfileInt(*enable) != 0;
      settings.EnableFile = *path;
    }
    if (const auto base = ReadValue(text, rule.Section, rule.BaseNameKey)) baseName = Decoded(*base, text, reader);
  }
  settings.BaseName = baseName && !baseName->empty() ? *baseName : std::wstring(DefaultBaseName);
  return settings;
}

ShotPlace PlaceOf(const std::wstring& baseName, const std::wstring& installFolder) {
  std::wstring text = baseName;
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  // "D:Shots\x" is relative to the drive's current folder: the game's own
  // folder when it is on that drive, else (as for a program that never
  // changed folder there) the drive's root.
  std::wstring base = installFolder;
  std::wstring rest = text;
  bool named = false;
  if (HasDrive(text) && (text.size() == 2 || text[2] != L'\\')) {
    named = true;
    const bool sameDrive = HasDrive(installFolder) && LowerCase(installFolder.substr(0, 1)) == LowerCase(text.substr(0, 1));
    if (!sameDrive) base = text.substr(0, 2) + L'\\';
    rest = text.substr(2);
  }
  const std::size_t last = rest.rfind(L'\\');
  if (last == std::wstring::npos) return {Tidied(base), rest, named};
  const std::wstring leaf = rest.substr(last + 1);
  const std::wstring folder = rest.substr(0, last + 1);
  if (named) return {Tidied(Joined(base, folder)), leaf, true};
  if (IsUnc(folder) || HasDrive(folder)) return {Tidied(folder), leaf, true};
  if (folder.front() == L'\\') return {Tidied(RootOf(installFolder) + folder), leaf, true};
  return {Tidied(Joined(installFolder, folder)), leaf, true};
}

std::optional<Edit> TurnOnEdit(std::string_view bytes, const Rule& rule) {
  if (IsUtf16(bytes)) return std::nullopt;
  const std::string section = Bytes(rule.Section);
  const std::string key = Bytes(rule.EnableKey);
  const Location at = Locate(bytes, section, key);
  if (at.KeyFound) return Edit{at.ValueStart, at.ValueEnd - at.ValueStart, "1"};
  // The file's own line end: its first one, CRLF when it has none.
  std::string eol = "\r\n";
  const Line first = LineAt(bytes, 0);
  if (first.End < bytes.size()) eol = std::string(bytes.substr(first.End, first.Next - first.End));
  if (at.SectionFound) {
    std::string inserted = key + "=1" + eol;
    if (at.InsertNeedsEol) inserted = eol + key + "=1";
    return Edit{at.InsertAt, 0, inserted};
  }
  std::string inserted;
  const bool endsLine = bytes.empty() || bytes == Utf8Mark || bytes.back() == '\n' || bytes.back() == '\r';
  if (!endsLine) inserted = eol;
  inserted += "[" + section + "]" + eol + key + "=1" + eol;
  return Edit{bytes.size(), 0, inserted};
}

std::string Applied(std::string_view bytes, const Edit& edit) {
  const std::size_t at = std::min(edit.At, bytes.size());
  const std::size_t removed = std::min(edit.Removed, bytes.size() - at);
  std::string out(bytes.substr(0, at));
  out += edit.Inserted;
  out += bytes.substr(at + removed);
  return out;
}

bool OnlyEdited(std::string_view before, std::string_view after, const Edit& edit) {
  if (edit.At > before.size() || edit.Removed > before.size() - edit.At) return false;
  const std::size_t tail = before.size() - edit.At - edit.Removed;
  return after.size() == edit.At + edit.Inserted.size() + tail && after.substr(0, edit.At) == before.substr(0, edit.At) &&
         after.substr(edit.At, edit.Inserted.size()) == edit.Inserted &&
         after.substr(edit.At + edit.Inserted.size()) == before.substr(edit.At + edit.Removed);
}

}  // namespace GameIni
