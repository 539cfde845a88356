// The platform-free part of FileUtils: path texts and the decisions of the routines whose platform calls live in FileUtilsWin.cpp.
#include "FileUtils.h"

#include <array>
#include <cwctype>
#include <iomanip>
#include <sstream>
#include <string_view>
#include <utility>

#include "FileUtilsLogic.h"
#include "Utilities.h"

// --- Path texts

std::wstring AddBackslash(const std::wstring& text) {
  // An empty text becomes a lone "\", not an empty result.
  if (!text.empty() && text.back() == L'\\') return text;
  return text + L'\\';
}

std::wstring ParentFolder(const std::wstring& path) {
  const auto slash = path.rfind(L'\\');
  // The backslash itself is dropped: "C:\a\b.txt" gives "C:\a" and "C:\b.txt" gives "C:". A name
  // without a backslash has an empty parent.
  return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash);
}

std::wstring Unquote(const std::wstring& text) {
  std::wstring out = TrimSpaces(text);
  // Each end loses at most one quote, and neither needs the other to be there. A text that is a
  // single quote is empty after this line, which is why the next one tests for empty again.
  if (!out.empty() && out.back() == L'"') out.pop_back();
  if (!out.empty() && out.front() == L'"') out.erase(0, 1);
  return out;
}

namespace FileUtilsLogic {

// --- PathExists

bool PathExistsWith(const std::wstring& path, PathPlatform& platform) {
  return Absorb(FileUtilsFailures(), L"FileUtils.PathExists", false, [&](bool& result) {
    // The bare returns in this lambda leave the starting answer, false. Two characters are the
    // least a drive such as "C:" needs.
    if (path.size() < 2) return;
    switch (platform.QueryAttributes(path)) {
      case EntryAnswer::Exists:
        result = true;
        return;
      case EntryAnswer::Missing:
        return;
      case EntryAnswer::Unknown:
        break;
    }
    // The entry could not be queried itself (in use, access denied): ask its
    // folder's listing. A wildcard cannot be part of an entry's name.
    if (path.find_first_of(L"*?") != std::wstring::npos) return;
    // A listing we may not read either still means something stands there.
    result = platform.SearchParent(path) != EntryAnswer::Missing;
  });
}

// Codes not listed must stay Unknown. Access denied (5) is one: PathExistsWith then goes on to the
// folder's listing, while Missing would end its search with false.
EntryAnswer EntryFromError(std::uint32_t error) {
  switch (error) {
    case 2:    // file not found
    case 3:    // path not found
    case 15:   // no such drive
    case 21:   // drive not ready
    case 53:   // network path not found
    case 67:   // network name not found
    case 123:  // bad name
    case 161:  // bad path name
    case 206:  // name too long
    case 267:  // not a folder
      return EntryAnswer::Missing;
    default:
      return EntryAnswer::Unknown;
  }
}

// --- FileExists, LastModified

std::wstring FileSearchPath(const std::wstring& path) {
  // The find call does not accept a trailing backslash, so "C:\Temp\" is searched as "C:\Temp".
  // The length test keeps a root such as "C:\" whole, because "C:" would mean the drive's current
  // folder.
  if (path.size() > 3 && path.back() == L'\\') return path.substr(0, path.size() - 1);
  return path;
}

bool FileExistsWith(const std::wstring& path, bool requireContent, FilePlatform& platform) {
  return Absorb(FileUtilsFailures(), L"FileUtils.FileExists", false, [&](bool& result) {
    if (path.empty()) return;
    const std::wstring searched = FileSearchPath(path);
    // Tested again after the trim, on the text that is really searched.
    if (searched.size() < 2) return;
    // The search matches folders as well as files, so without requireContent a folder also counts
    // as found.
    if (!platform.FindFirst(searched)) return;
    result = true;
    // A size that cannot be had keeps the found answer.
    if (requireContent) result = platform.FileSize(searched) > 0;
  });
}

DateTime LastModifiedWith(const std::wstring& path, FilePlatform& platform) {
  return Absorb(FileUtilsFailures(), L"FileUtils.LastModified", ZeroDateTime, [&](DateTime& result) {
    // This check has an Absorb of its own, so a fault inside it arrives here as a plain false and
    // the result stays ZeroDateTime.
    if (!FileExistsWith(path, false, platform)) return;
    const auto times = platform.FindFirst(path);
    if (!times) return;
    // The creation time: a copied or moved-in file keeps its old last-write
    // time, but its screenshot stamp is when it arrived.
    if (const auto local = platform.LocalTimeAt(times->Creation)) result = local->Time;
  });
}

LocalTime CaptureTimeWith(const std::wstring& path, FilePlatform& platform) {
  // The file's times and the clock are asked in two separate Absorb calls, so that a fault while
  // reading the file still leads on to the current time.
  const auto fileTime = Absorb(FileUtilsFailures(), L"FileUtils.CaptureTime", std::optional<LocalTime>{}, [&](auto& result) {
    if (!FileExistsWith(path, false, platform)) return;
    const auto times = platform.FindFirst(path);
    if (!times) return;
    result = platform.LocalTimeAt(times->Creation);
    if (!result) result = platform.LocalTimeAt(times->LastWrite);
  });
  if (fileTime) return *fileTime;
  // Declared outside the lambda and set before LocalTimeAt is called. If that conversion faults or
  // gives nothing, the moment is still here for UtcCalendar.
  std::uint64_t now = 0;
  const auto local = Absorb(FileUtilsFailures(), L"FileUtils.CaptureTime", std::optional<LocalTime>{}, [&](auto& result) {
    now = platform.NowUtc();
    result = platform.LocalTimeAt(now);
  });
  // Without the zone's answer the time is still true, told in UTC.
  return local ? *local : LocalTime{UtcCalendar(now), 0, now};
}

// --- MakePath

bool MakePathWith(const std::wstring& folder, FolderPlatform& platform) {
  return Absorb<bool>(FileUtilsFailures(), nullptr, true, [&](bool& result) {
    // The added backslash makes the last folder part of the loop. "C:\a\b" is walked as "C:\",
    // "C:\a\" and "C:\a\b\", parents first, since a folder can only be made inside one that
    // exists.
    const std::wstring text = AddBackslash(folder);
    for (auto slash = text.find(L'\\'); slash != std::wstring::npos; slash = text.find(L'\\', slash + 1)) {
      const std::wstring prefix = text.substr(0, slash + 1);
      if (platform.ListsEntries(prefix)) continue;
      // The first refusal ends the walk. Folders made for earlier prefixes stay.
      if (!platform.CreateFolder(prefix)) {
        result = false;
        return;
      }
    }
  });
}

// --- PumpMessages

std::int32_t PumpSleepMilliseconds(std::int32_t hint) {
  // Hints up to 50, zero and negative ones included, give 15. From 51 to 100 they give 50, and
  // above that 100: a hint of 60 sleeps 50 ms and one of 150 sleeps 100 ms.
  std::int32_t ms = 15;
  if (hint > 0) ms = hint > 50 ? 50 : 15;
  if (hint > 100) ms = 100;
  return ms;
}

void PumpMessagesWith(std::int32_t messageLimit, bool yield, std::int32_t sleepHint, MessagePlatform& platform) {
  const std::int32_t ms = PumpSleepMilliseconds(sleepHint);
  // The limit keeps a busy queue from holding the caller in this first round. A limit of zero or
  // less dispatches nothing and goes straight to the sleep.
  for (std::int32_t dispatched = 0; dispatched < messageLimit; ++dispatched) {
    if (!platform.DispatchNext()) break;
  }
  platform.SleepAlertable(ms);
  // This second round has no limit: it empties the queue, including what arrived during the sleep.
  if (yield) DoEventsWith(platform);
}

void DoEventsWith(MessagePlatform& platform) {
  // The body is empty because DispatchNext does the work in the condition. The loop ends only when
  // the queue is empty, so handlers that keep posting messages keep it running.
  while (platform.DispatchNext()) {
  }
}

// --- Shell object and GetMyEnv

bool GetShellWith(bool& present, const std::function<bool()>& create) {
  // A fault in create leaves present false, so the next line reports it just like a plain refusal.
  // Once present is true, create is not called again; after a miss the next call tries anew.
  if (!present) Faulted([&] { present = create(); });
  if (!present) ReportFailure(L"FileUtils: Unable to obtain Shell.");
  return present;
}

std::wstring GetMyEnvWith(const std::wstring& name, EnvPlatform& platform) {
  return Absorb(FileUtilsFailures(), L"FileUtils.GetMyEnv", std::wstring{}, [&](std::wstring& result) {
    if (!platform.GetShell()) return;
    const std::wstring reference = L"%" + name + L"%";
    std::wstring text = TrimAtNul(platform.Expand(reference).value_or(std::wstring{}));
    // Expansion leaves an unknown variable as it was written, so getting "%NAME%" back means that
    // it has no value.
    if (text == reference) text.clear();  // not set
    if (text.empty() || text == L"N/A") {
      // The shell's folder names carry no percent signs, so a name handed in with them is stripped
      // before the lookup.
      std::wstring bare;
      for (wchar_t c : name)
        if (c != L'%') bare += c;
      result = platform.SpecialFolderByName(TrimSpaces(bare));
      return;
    }
    result = text;
  });
}

std::optional<std::int32_t> SpecialFolderNumber(const std::wstring& name) {
  // Only the name asked for is lowered, so the keys here must be written in lower case or they
  // will not match.
  static constexpr std::pair<std::wstring_view, std::int32_t> table[] = {
      {L"allusersdesktop", 25}, {L"allusersstartmenu", 22}, {L"allusersprograms", 23}, {L"allusersstartup", 24},
      {L"desktop", 16},         {L"favorites", 6},          {L"fonts", 20},            {L"mydocuments", 5},
      {L"nethood", 19},         {L"printhood", 27},         {L"programs", 2},          {L"recent", 8},
      {L"sendto", 9},           {L"startmenu", 11},         {L"startup", 7},           {L"templates", 21},
  };
  const std::wstring lower = LowerCase(name);
  for (const auto& [key, number] : table)
    if (lower == key) return number;
  return std::nullopt;
}

// --- GetSpecialFolder

namespace {

const std::wstring shellFoldersKey = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const std::wstring currentVersionKey = L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion";

// The registry and environment answers can be the text "Error". Turning it into an empty text
// leaves the callers one test for "no value".
std::wstring NoError(std::wstring text) { return text == L"Error" ? std::wstring{} : text; }

std::wstring KnownFolderPath(std::int32_t csidl, SpecialFolderPlatform& platform) {
  const KnownFolderAnswer answer = platform.KnownFolder(csidl);
  if (!answer.Found || !answer.Path) return {};
  // The cut at the NUL comes first: spaces that stand before it become trailing ones only then.
  return TrimTrailingSpaces(TrimAtNul(*answer.Path));
}

std::wstring AllUsersFolder(SpecialFolderPlatform& platform) {
  // The folder for all users is taken as the parent of their common desktop, number 25:
  // "C:\Users\Public\Desktop" gives "C:\Users\Public\". A failed lookup falls back to "All Users"
  // under the Windows folder, while a lookup that succeeds without a path gives an empty text.
  const KnownFolderAnswer answer = platform.KnownFolder(25);
  if (!answer.Found) return AddBackslash(platform.WindowsDir()) + L"All Users\\";
  if (!answer.Path) return {};
  const std::wstring desktop = TrimTrailingSpaces(TrimAtNul(*answer.Path));
  const auto slash = desktop.rfind(L'\\');
  // The part kept already ends in its backslash, and AddBackslash does not double it. It matters
  // for a path without one, which comes out as "\".
  return AddBackslash(slash == std::wstring::npos ? std::wstring{} : desktop.substr(0, slash + 1));
}

}  // namespace

std::wstring GetSpecialFolderWith(std::int32_t csidl, SpecialFolderPlatform& platform) {
  const std::wstring allUsers = AllUsersFolder(platform);
  std::wstring result = KnownFolderPath(csidl, platform);
  // The system's own answer wins. All that follows is a fallback for numbers it gave no path for.
  if (!result.empty()) return result;

  auto shellFolder = [&](const wchar_t* value) { return NoError(platform.RegistryValue(shellFoldersKey, value)); };
  auto underDocuments = [&](const wchar_t* value, const wchar_t* name) {
    std::wstring folder = shellFolder(value);
    // The call for folder 5 cannot come back here, because its own case reads only the registry.
    // The recursion is therefore one level deep.
    if (folder.empty()) folder = AddBackslash(GetSpecialFolderWith(5, platform)) + name;
    return folder;
  };
  switch (csidl) {
    case 0:
    case 16:
      result = NoError(platform.MyEnv(L"DESKTOP"));
      if (result.empty()) result = AddBackslash(platform.WindowsDir()) + L"Desktop";
      break;
    case 3:
    case 37: result = platform.SystemDir(); break;
    case 5: result = shellFolder(L"Personal"); break;
    case 13: result = underDocuments(L"My Music", L"My Music"); break;
    case 14: result = underDocuments(L"My Videos", L"My Videos"); break;
    // allUsers brings its own trailing backslash, so the names in these cases are joined without
    // another.
    case 22: result = allUsers + L"Start Menu"; break;
    case 23: result = allUsers + L"Start Menu\\Programs"; break;
    case 24: result = allUsers + L"Start Menu\\Programs\\Startup"; break;
    case 26: result = shellFolder(L"AppData"); break;
    case 31: result = allUsers + L"Favorites"; break;
    case 35: result = allUsers + L"Application Data"; break;
    case 36: result = platform.WindowsDir(); break;
    case 38: result = NoError(platform.RegistryValue(currentVersionKey, L"ProgramFilesDir")); break;
    case 39: result = underDocuments(L"My Pictures", L"My Pictures"); break;
    case 43: result = NoError(platform.RegistryValue(currentVersionKey, L"CommonFilesDir")); break;
    // A number without a case here, such as 6, gives an empty text when the system has no path for
    // it.
    default: break;
  }
  return result;
}

std::wstring SystemFolderFrom(const std::optional<std::wstring>& answer, const std::function<std::wstring()>& windir) {
  // The fallback is called only when there is no answer. An answer that is present but empty is
  // kept.
  return TrimTrailingSpaces(TrimAtNul(answer ? *answer : windir()));
}

// --- Shortcuts

std::wstring ShortcutFileName(const std::wstring& path) {
  // The size test comes first, since the subtraction would wrap around for a shorter text.
  // "Note.LNK" stays as it is and "Note" becomes "Note.lnk".
  if (path.size() >= 4 && LowerCase(path.substr(path.size() - 4)) == L".lnk") return path;
  return path + L".lnk";
}

std::wstring ShortcutFailureText(const std::wstring& routine, long number, const std::wstring& description) {
  return routine + L" failed:" + std::to_wstring(number) + L":" + description;
}

namespace {

// Bits of a hot key's high byte; the low byte holds the key code.
constexpr std::uint16_t shiftFlag = 0x01, controlFlag = 0x02, altFlag = 0x04, extFlag = 0x08;

struct KeyName {
  std::uint8_t Code;
  std::wstring_view Name;
};
// KeyText and KeyCode both read this table, so a new row works for writing and reading alike. A
// name must not contain "+", where ParseHotKey splits. Digits, letters, number pad and function
// keys are worked out from their codes and need no row.
constexpr KeyName keyNames[] = {
    {0x08, L"Backspace"}, {0x09, L"Tab"},       {0x0D, L"Enter"},      {0x13, L"Pause"},     {0x14, L"CapsLock"},
    {0x1B, L"Esc"},       {0x20, L"Space"},     {0x21, L"PageUp"},     {0x22, L"PageDown"},  {0x23, L"End"},
    {0x24, L"Home"},      {0x25, L"Left"},      {0x26, L"Up"},         {0x27, L"Right"},     {0x28, L"Down"},
    {0x2C, L"PrintScreen"}, {0x2D, L"Insert"},  {0x2E, L"Delete"},     {0x6A, L"Multiply"},  {0x6B, L"Add"},
    {0x6D, L"Subtract"},  {0x6E, L"Decimal"},   {0x6F, L"Divide"},     {0x90, L"NumLock"},   {0x91, L"ScrollLock"},
};

std::wstring KeyText(std::uint8_t code) {
  // The virtual-key codes of digits and capital letters equal their ASCII codes, so the code
  // serves as the character.
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return std::wstring(1, static_cast<wchar_t>(code));
  if (code >= 0x60 && code <= 0x69) return L"NumPad" + std::to_wstring(code - 0x60);
  // 0x74 gives 0x74 - 0x70 + 1 = 5, so "F5"; the range ends at 0x87, "F24".
  if (code >= 0x70 && code <= 0x87) return L"F" + std::to_wstring(code - 0x70 + 1);
  for (const auto& k : keyNames)
    if (k.Code == code) return std::wstring(k.Name);
  std::wostringstream hex;
  // Adding 0 turns the byte into an int; without it the stream would write a character instead of
  // a number. The width of two pads 0x07 to "0x07".
  hex << L"0x" << std::uppercase << std::hex << std::setw(2) << std::setfill(L'0') << code + 0;
  return hex.str();
}

std::optional<std::uint32_t> SmallNumber(std::wstring_view digits, int base, std::size_t maxDigits = 4) {
  // The digit limit also rules out overflow: nine decimal digits reach at most 999999999, which
  // fits a signed 32-bit value. An empty text is not taken as zero.
  if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (wchar_t c : digits) {
    std::uint32_t d;
    if (c >= L'0' && c <= L'9') d = static_cast<std::uint32_t>(c - L'0');
    else if (base == 16 && c >= L'a' && c <= L'f') d = static_cast<std::uint32_t>(c - L'a' + 10);
    else return std::nullopt;
    value = value * static_cast<std::uint32_t>(base) + d;
  }
  return value;
}

std::optional<std::uint8_t> KeyCode(const std::wstring& lower) {
  // Expects text already trimmed and lowered. Single characters are settled first, so "f" is the
  // letter key, while a function key needs at least one digit after it.
  if (lower.size() == 1) {
    const wchar_t c = lower[0];
    if (c >= L'0' && c <= L'9') return static_cast<std::uint8_t>(c);
    if (c >= L'a' && c <= L'z') return static_cast<std::uint8_t>(c - L'a' + L'A');
  }
  if (lower.starts_with(L"numpad"))
    if (auto n = SmallNumber(std::wstring_view(lower).substr(6), 10); n && *n <= 9) return static_cast<std::uint8_t>(0x60 + *n);
  // "f5" gives 0x70 + 5 - 1 = 0x74. A number out of range, as in "f25", falls through the
  // remaining tests and ends as no key.
  if (lower.size() >= 2 && lower[0] == L'f')
    if (auto n = SmallNumber(std::wstring_view(lower).substr(1), 10); n && *n >= 1 && *n <= 24)
      return static_cast<std::uint8_t>(0x70 + *n - 1);
  // Reads back the form KeyText writes for keys without a name, such as "0xBA". Zero is refused
  // because a key code of 0 means no hot key.
  if (lower.starts_with(L"0x"))
    if (auto n = SmallNumber(std::wstring_view(lower).substr(2), 16); n && *n >= 1 && *n <= 0xFF)
      return static_cast<std::uint8_t>(*n);
  for (const auto& k : keyNames)
    if (lower == LowerCase(std::wstring(k.Name))) return k.Code;
  // These two spellings are for reading only; writing uses the table's "Esc" and "Delete".
  if (lower == L"escape") return std::uint8_t{0x1B};
  if (lower == L"del") return std::uint8_t{0x2E};
  return std::nullopt;
}

}  // namespace

std::wstring FormatHotKey(std::uint16_t hotKey) {
  const auto code = static_cast<std::uint8_t>(hotKey & 0xFF);
  // Modifiers without a key are no hot key, so the flags are dropped as well.
  if (code == 0) return {};
  // 0x0374 has flags 0x03, control and shift, and code 0x74, so it becomes "Ctrl+Shift+F5".
  const auto flags = static_cast<std::uint16_t>(hotKey >> 8);
  std::wstring text;
  if (flags & controlFlag) text += L"Ctrl+";
  if (flags & altFlag) text += L"Alt+";
  if (flags & shiftFlag) text += L"Shift+";
  if (flags & extFlag) text += L"Ext+";
  return text + KeyText(code);
}

std::optional<std::uint16_t> ParseHotKey(const std::wstring& text) {
  const std::wstring trimmed = TrimSpaces(text);
  // Zero is a valid answer, "no hot key", and must stay distinct from nullopt, which says that the
  // text could not be read.
  if (trimmed.empty()) return std::uint16_t{0};
  std::uint16_t flags = 0;
  std::size_t start = 0;
  for (;;) {
    const auto plus = trimmed.find(L'+', start);
    const bool last = plus == std::wstring::npos;
    const std::wstring part = LowerCase(TrimSpaces(last ? trimmed.substr(start) : trimmed.substr(start, plus - start)));
    // Only the part after the last "+" may be a key; each part before it must be a modifier.
    // "Ctrl+Alt+K" collects 0x02 | 0x04 = 0x06 and ends with 0x4B, giving 0x064B. "Ctrl+" leaves
    // an empty last part, which is no key, so it is refused.
    if (last) {
      const auto code = KeyCode(part);
      if (!code) return std::nullopt;
      return static_cast<std::uint16_t>(flags << 8 | *code);
    }
    if (part == L"ctrl" || part == L"control") flags |= controlFlag;
    else if (part == L"alt") flags |= altFlag;
    else if (part == L"shift") flags |= shiftFlag;
    else if (part == L"ext") flags |= extFlag;
    else return std::nullopt;
    start = plus + 1;
  }
}

std::wstring FormatIconLocation(const IconLocation& icon) { return icon.File + L"," + std::to_wstring(icon.Index); }

IconLocation ParseIconLocation(const std::wstring& text) {
  // The last comma is taken because a file name may hold commas itself: "C:\a,b.dll,3" is file
  // "C:\a,b.dll" with index 3.
  const auto comma = text.rfind(L',');
  if (comma != std::wstring::npos) {
    std::wstring number = TrimSpaces(text.substr(comma + 1));
    // SmallNumber knows digits only, so the sign is taken off here and put back on the result.
    const bool negative = !number.empty() && number[0] == L'-';
    if (negative) number.erase(0, 1);
    if (auto n = SmallNumber(number, 10, 9))
      return {text.substr(0, comma), negative ? -static_cast<std::int32_t>(*n) : static_cast<std::int32_t>(*n)};
  }
  // Without a readable number after the comma, or with more than nine digits, the whole text is
  // the file, comma included.
  return {text, 0};
}

namespace {

// The shortcut object of a path, or none with the failure reported.
std::unique_ptr<ShortcutObject> OpenShortcut(const wchar_t* routine, const std::wstring& path, bool forSaving,
                                             ShortcutPlatform& platform) {
  std::unique_ptr<ShortcutObject> shortcut;
  // A fault leaves the pointer empty, and the callers take that as their sign to stop.
  Faulted([&] { shortcut = platform.CreateShortcut(ShortcutFileName(path), forSaving); },
          [&](const Fault& fault) { ReportFailure(ShortcutFailureText(routine, fault.Number(), fault.Text())); });
  return shortcut;
}

}  // namespace

bool SaveShortcutWith(const std::wstring& path, const ShortcutFields& fields, ShortcutPlatform& platform) {
  if (!platform.GetShell()) return false;
  const auto shortcut = OpenShortcut(L"SaveShortcut", path, true, platform);
  if (!shortcut) return false;
  // Each property on its own: one refused step does not stop the others.
  auto step = [](auto&& call) { Faulted(call); };
  step([&] { shortcut->SetTargetPath(TrimSpaces(fields.Target)); });
  step([&] { shortcut->SetDescription(TrimSpaces(fields.Description)); });
  step([&] { shortcut->SetArguments(TrimSpaces(fields.Arguments)); });
  step([&] { shortcut->SetWorkingDirectory(TrimSpaces(fields.WorkingFolder)); });
  step([&] { shortcut->SetWindowStyle(fields.WindowStyle); });
  step([&] { shortcut->SetIconLocation(fields.IconLocation); });
  step([&] { shortcut->SetHotKey(TrimSpaces(fields.HotKey)); });
  // Saving has to come last, after the properties are set. It is a step like the others, so the
  // true below tells that a shortcut object was obtained.
  step([&] { shortcut->Save(); });
  return true;
}

bool GetShortcutWith(const std::wstring& path, ShortcutFields& fields, ShortcutPlatform& platform) {
  if (!platform.GetShell()) return false;
  const auto shortcut = OpenShortcut(L"GetShortcut", path, false, platform);
  if (!shortcut) return false;
  auto step = [](auto&& call) { Faulted(call); };
  // The assignment happens only after the getter has returned, so a getter that faults leaves the
  // caller's value in place.
  step([&] { fields.Target = TrimSpaces(shortcut->TargetPath()); });
  step([&] { fields.Description = TrimSpaces(shortcut->Description()); });
  step([&] { fields.Arguments = TrimSpaces(shortcut->Arguments()); });
  step([&] { fields.WorkingFolder = TrimSpaces(shortcut->WorkingDirectory()); });
  step([&] { fields.WindowStyle = shortcut->WindowStyle(); });
  step([&] { fields.IconLocation = shortcut->IconLocationText(); });
  step([&] { fields.HotKey = TrimSpaces(shortcut->HotKey()); });
  return true;
}

// --- ExecuteFile

bool ExecuteFileWith(void* owner, const std::wstring& file, const std::wstring& workingFolder,
                     const std::wstring& parameters, const std::wstring& operation, ExecutePlatform& platform) {
  bool started = false;
  Faulted([&] {
    const std::wstring target = Unquote(file);
    // The folder is taken from the text without quotes; otherwise an opening quote would end up in
    // it. A bare file name gives an empty folder.
    const std::wstring folder = workingFolder.empty() ? ParentFolder(target) : workingFolder;
    // Asking for content means that a file of zero bytes is not started.
    if (!platform.FileExists(target, true)) return;
    started = platform.Execute(owner, operation, target, parameters, folder) > 32;
  });
  return started;
}

}  // namespace FileUtilsLogic
