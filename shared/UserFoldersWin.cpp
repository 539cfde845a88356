// FileUtils' shell object, environment and special folders on Win32.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "shared/FileUtils.h"
#include "shared/FileUtilsLogic.h"
#include "shared/FileUtilsWin.h"
#include "shared/Handles.h"
#include "shared/RegistryWin.h"
#include "shared/Utilities.h"

using namespace FileUtilsLogic;

// Answers where the shell, the environment and the system place a folder by feeding Win32 calls to
// decision functions that take a platform object. The public functions build a Win32Env without
// state for each call and pass it on; its members in turn call public functions such as GetMyEnv
// and GetWindowsDir, so the two layers reach each other both ways. The lasting state is
// shellPresent, which GetShell hands over together with CreateShell. The assertion below ties the
// folder numbers of the shared header to the Windows ones, which lets FolderFromItem give them to
// the shell unconverted.
static_assert(Csidl::Desktop == CSIDL_DESKTOP && Csidl::Programs == CSIDL_PROGRAMS && Csidl::Controls == CSIDL_CONTROLS &&
              Csidl::Personal == CSIDL_PERSONAL && Csidl::Favorites == CSIDL_FAVORITES &&
              Csidl::Startup == CSIDL_STARTUP && Csidl::Recent == CSIDL_RECENT && Csidl::SendTo == CSIDL_SENDTO &&
              Csidl::StartMenu == CSIDL_STARTMENU && Csidl::MyMusic == CSIDL_MYMUSIC &&
              Csidl::MyVideo == CSIDL_MYVIDEO && Csidl::DesktopDirectory == CSIDL_DESKTOPDIRECTORY &&
              Csidl::NetHood == CSIDL_NETHOOD && Csidl::Fonts == CSIDL_FONTS && Csidl::Templates == CSIDL_TEMPLATES &&
              Csidl::CommonStartMenu == CSIDL_COMMON_STARTMENU && Csidl::CommonPrograms == CSIDL_COMMON_PROGRAMS &&
              Csidl::CommonStartup == CSIDL_COMMON_STARTUP &&
              Csidl::CommonDesktopDirectory == CSIDL_COMMON_DESKTOPDIRECTORY && Csidl::AppData == CSIDL_APPDATA &&
              Csidl::PrintHood == CSIDL_PRINTHOOD && Csidl::CommonFavorites == CSIDL_COMMON_FAVORITES &&
              Csidl::CommonAppData == CSIDL_COMMON_APPDATA && Csidl::Windows == CSIDL_WINDOWS &&
              Csidl::System == CSIDL_SYSTEM && Csidl::ProgramFiles == CSIDL_PROGRAM_FILES &&
              Csidl::MyPictures == CSIDL_MYPICTURES && Csidl::ProgramFilesCommon == CSIDL_PROGRAM_FILES_COMMON);

namespace {

// The shell object stand-in: COM ready on this thread and the shell's link
// class creatable. Kept for the rest of the process once it is there.
bool shellPresent = false;

bool CreateShell() {
  // A thread already set up in this model answers S_FALSE, which FAILED does not count as a
  // failure.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Already initialised in another model still lets us use COM here.
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) return false;
  // Creating the link object is itself the test; only the success of the call is reported, and the
  // object goes with this scope.
  ComPtr<IShellLinkW> probe;
  return SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, probe.PutVoid()));
}

// Two failures stay apart: nullopt when the shell has no item for the number, an empty text when
// the item has no file system path, as with a virtual folder such as Controls. KnownFolder depends
// on that difference.
std::optional<std::wstring> FolderFromItem(std::int32_t csidl) {
  TaskMemory item;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, reinterpret_cast<LPITEMIDLIST*>(item.Put())))) return std::nullopt;
  // SHGetPathFromIDListW is told no size and may write up to MAX_PATH characters, so the buffer
  // must not become smaller than that.
  std::vector<wchar_t> path(512, L'\0');
  if (!SHGetPathFromIDListW(static_cast<LPCITEMIDLIST>(item.Get()), path.data())) return std::wstring{};
  return std::wstring(path.data());
}

struct Win32Env final : EnvPlatform, SpecialFolderPlatform {
  // The leading :: reaches the public function; without it the member would call itself without
  // end.
  bool GetShell() override { return ::GetShell(); }
  std::optional<std::wstring> Expand(const std::wstring& text) override {
    std::vector<wchar_t> buffer(255, L'\0');
    DWORD answer = ExpandEnvironmentStringsW(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    // The answer counts the closing NUL, so 255 still fits. A text that expands to 300 characters
    // answers 301, and the second call gets a buffer of just that size.
    if (answer > buffer.size()) {
      // Longer than the usual buffer: read it whole rather than cut.
      buffer.assign(answer, L'\0');
      answer = ExpandEnvironmentStringsW(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    // Zero is a failed call; an answer still above the size means that the text grew between the
    // two calls.
    if (answer == 0 || answer > buffer.size()) return std::nullopt;
    // The whole buffer is returned, NULs included: an expansion of 10 characters comes back as
    // 255, the last 245 of them NUL. Whoever uses it has to cut at the first NUL.
    return std::wstring(buffer.data(), buffer.size());
  }
  std::wstring SpecialFolderByName(const std::wstring& name) override {
    const auto csidl = SpecialFolderNumber(name);
    if (!csidl) return {};
    const auto path = FolderFromItem(*csidl);
    return path ? TrimAtNul(*path) : std::wstring{};
  }

  KnownFolderAnswer KnownFolder(std::int32_t csidl) override {
    const auto path = FolderFromItem(csidl);
    if (!path) return {};
    // The folder is known to the shell but has no path: the answer says so instead of passing on
    // an empty text.
    if (path->empty()) return {true, std::nullopt};
    return {true, *path};
  }
  std::optional<std::wstring> RegistryValue(const std::wstring& key, const std::wstring& value) override {
    return GetStringValue(key, value, false);
  }
  std::wstring MyEnv(const std::wstring& name) override { return GetMyEnv(name); }
  std::wstring WindowsDir() override { return GetWindowsDir(); }
  std::wstring SystemDir() override { return GetSystemDir(); }
};

std::optional<std::wstring> FolderQuery(UINT (*query)(LPWSTR, UINT)) {
  std::vector<wchar_t> buffer(512, L'\0');
  // On success the answer is the length without the NUL; when the buffer is too small it is the
  // size needed, which is above the 511 offered.
  const UINT answer = query(buffer.data(), 511);
  // A longer folder than the buffer holds is not in it: counts as no answer.
  if (answer == 0 || answer > 511) return std::nullopt;
  return std::wstring(buffer.data(), answer);
}

}  // namespace

bool GetShell() { return GetShellWith(shellPresent, CreateShell); }

std::wstring GetMyEnv(const std::wstring& name) {
  Win32Env platform;
  return GetMyEnvWith(name, platform);
}

std::wstring GetSpecialFolder(std::int32_t csidl) {
  Win32Env platform;
  return GetSpecialFolderWith(csidl, platform);
}

std::wstring DocumentsFolder() { return GetSpecialFolder(Csidl::Personal); }
std::wstring ProgramFilesFolder() { return GetSpecialFolder(Csidl::ProgramFiles); }

std::wstring GetWindowsDir() {
  // The fallback is passed as a function, so the variable is read only if SystemFolderFrom calls
  // it.
  return SystemFolderFrom(FolderQuery(GetWindowsDirectoryW), [] { return GetMyEnv(L"windir"); });
}

std::wstring GetSystemDir() {
  return SystemFolderFrom(FolderQuery(GetSystemDirectoryW), [] { return GetMyEnv(L"windir"); });
}
