// The decisions of FileUtils' shell object, environment and special
// folders; UserFoldersWin.cpp asks the shell and the registry.
#include <string_view>
#include <utility>

#include "shared/FileUtils.h"
#include "shared/FileUtilsLogic.h"
#include "shared/Utilities.h"

namespace FileUtilsLogic {

// --- Shell object and GetMyEnv

bool GetShellWith(bool& present, const std::function<bool()>& create) {
  // The caller keeps present between calls, so create runs again on each call until it has
  // succeeded once. If it throws, the assignment never happens and present stays false.
  if (!present) Faulted([&] { present = create(); });
  if (!present) ReportFailure(L"FileUtils: Unable to obtain Shell.");
  return present;
}

// Looks name up as an environment variable first and as a special folder second. The result stays
// empty when there is no shell.
std::wstring GetMyEnvWith(const std::wstring& name, EnvPlatform& platform) {
  return Absorb(FileUtilsFailures(), L"FileUtils.GetMyEnv", std::wstring{}, [&](std::wstring& result) {
    if (!platform.GetShell()) return;
    const std::wstring reference = L"%" + name + L"%";
    std::wstring text = TrimAtNul(platform.Expand(reference).value_or(std::wstring{}));
    // Expansion leaves an unknown variable as it stands, so getting the reference back means there
    // is no such variable: %DESKTOP% returned as %DESKTOP% goes on to the folder lookup.
    if (text == reference) text.clear();  // not set
    if (text.empty() || text == L"N/A") {
      std::wstring bare;
      // The folder lookup wants the plain name, so a name passed with its percent signs loses them
      // here.
      for (wchar_t c : name)
        if (c != L'%') bare += c;
      result = platform.SpecialFolderByName(TrimSpaces(bare));
      return;
    }
    result = text;
  });
}

// Maps a folder's name to its number, or nothing for a name not in the table. Spaces are not
// trimmed here; GetMyEnvWith does that before it asks.
std::optional<std::int32_t> SpecialFolderNumber(const std::wstring& name) {
  // The keys must be in lower case, because the name is lowered before the comparison; a key with
  // a capital would never match.
  static constexpr std::pair<std::wstring_view, std::int32_t> Table[] = {
      {L"allusersdesktop", Csidl::CommonDesktopDirectory},
      {L"allusersstartmenu", Csidl::CommonStartMenu},
      {L"allusersprograms", Csidl::CommonPrograms},
      {L"allusersstartup", Csidl::CommonStartup},
      {L"desktop", Csidl::DesktopDirectory},
      {L"favorites", Csidl::Favorites},
      {L"fonts", Csidl::Fonts},
      {L"mydocuments", Csidl::Personal},
      {L"nethood", Csidl::NetHood},
      {L"printhood", Csidl::PrintHood},
      {L"programs", Csidl::Programs},
      {L"recent", Csidl::Recent},
      {L"sendto", Csidl::SendTo},
      {L"startmenu", Csidl::StartMenu},
      {L"startup", Csidl::Startup},
      {L"templates", Csidl::Templates},
  };

  const std::wstring lower = LowerCase(name);
  for (const auto& [key, number] : Table)
    if (lower == key) return number;
  return std::nullopt;
}

// --- GetSpecialFolder

namespace {

constexpr wchar_t ShellFoldersKey[] =
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr wchar_t CurrentVersionKey[] = L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion";

// The exact text Error counts as no value, so that the caller's fallback applies.
std::wstring NoError(std::wstring text) { return text == L"Error" ? std::wstring{} : text; }

// Empty both when the folder is unknown and when it has no path; GetSpecialFolderWith takes either
// as the sign to use its fallbacks.
std::wstring KnownFolderPath(std::int32_t csidl, SpecialFolderPlatform& platform) {
  const KnownFolderAnswer answer = platform.KnownFolder(csidl);
  if (!answer.Found || !answer.Path) return {};
  return TrimTrailingSpaces(TrimAtNul(*answer.Path));
}

// Derives the folder shared by all users as the parent of the common desktop:
// C:\Users\Public\Desktop gives C:\Users\Public with a closing backslash. The callers append names
// directly and rely on that backslash. Only when the platform does not know the desktop folder is
// the path built from the Windows directory.
std::wstring AllUsersFolder(SpecialFolderPlatform& platform) {
  const KnownFolderAnswer answer = platform.KnownFolder(Csidl::CommonDesktopDirectory);
  if (!answer.Found) return AddBackslash(platform.WindowsDir()) + L"All Users\\";
  if (!answer.Path) return {};
  const std::wstring desktop = TrimTrailingSpaces(TrimAtNul(*answer.Path));
  // Searched after the trimming, so that trailing spaces or a NUL do not end up in the path.
  const auto slash = desktop.rfind(L'\\');
  return AddBackslash(slash == std::wstring::npos ? std::wstring{} : desktop.substr(0, slash + 1));
}

}  // namespace

// Asks the platform for the folder first; the switch below is reached only when that gives no
// path, and rebuilds one from the environment, the registry or a parent folder.
std::wstring GetSpecialFolderWith(std::int32_t csidl, SpecialFolderPlatform& platform) {
  const std::wstring allUsers = AllUsersFolder(platform);
  std::wstring result = KnownFolderPath(csidl, platform);
  if (!result.empty()) return result;

  auto registryValue = [&](const wchar_t* key, const wchar_t* value) {
    return platform.RegistryValue(key, value).value_or(L"");
  };
  auto shellFolder = [&](const wchar_t* value) { return registryValue(ShellFoldersKey, value); };
  // Prefers the registry's entry and otherwise places the folder under the documents folder: with
  // documents in D:\Docs and no My Music entry, the answer is D:\Docs\My Music. The nested call
  // cannot recurse further, because the Personal case reads the registry and does not come back
  // here.
  auto underDocuments = [&](const wchar_t* value, const wchar_t* name) {
    std::wstring folder = shellFolder(value);
    if (folder.empty()) folder = AddBackslash(GetSpecialFolderWith(Csidl::Personal, platform)) + name;
    return folder;
  };
  switch (csidl) {
    case Csidl::Desktop:
    case Csidl::DesktopDirectory:
      // The environment goes first; the Windows directory is used only when it has no desktop to
      // offer.
      result = NoError(platform.MyEnv(L"DESKTOP"));
      if (result.empty()) result = AddBackslash(platform.WindowsDir()) + L"Desktop";
      break;
    case Csidl::Controls:
    case Csidl::System: result = platform.SystemDir(); break;
    case Csidl::Personal: result = shellFolder(L"Personal"); break;
    case Csidl::MyMusic: result = underDocuments(L"My Music", L"My Music"); break;
    case Csidl::MyVideo: result = underDocuments(L"My Videos", L"My Videos"); break;
    case Csidl::CommonStartMenu: result = allUsers + L"Start Menu"; break;
    case Csidl::CommonPrograms: result = allUsers + L"Start Menu\\Programs"; break;
    case Csidl::CommonStartup: result = allUsers + L"Start Menu\\Programs\\Startup"; break;
    case Csidl::AppData: result = shellFolder(L"AppData"); break;
    case Csidl::CommonFavorites: result = allUsers + L"Favorites"; break;
    case Csidl::CommonAppData: result = allUsers + L"Application Data"; break;
    case Csidl::Windows: result = platform.WindowsDir(); break;
    case Csidl::ProgramFiles: result = registryValue(CurrentVersionKey, L"ProgramFilesDir"); break;
    case Csidl::MyPictures: result = underDocuments(L"My Pictures", L"My Pictures"); break;
    case Csidl::ProgramFilesCommon: result = registryValue(CurrentVersionKey, L"CommonFilesDir"); break;
    // A number without a fallback keeps the empty result, which tells the caller that the folder
    // was not found.
    default: break;
  }
  return result;
}

// windir is called only when there is no answer at all; an answer that is present but empty stays
// empty.
std::wstring SystemFolderFrom(const std::optional<std::wstring>& answer, const std::function<std::wstring()>& windir) {
  return TrimTrailingSpaces(TrimAtNul(answer ? *answer : windir()));
}

}  // namespace FileUtilsLogic
