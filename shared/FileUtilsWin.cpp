// FileUtils on Win32: the platform answers for the decisions in FileUtils.cpp.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "FileUtils.h"
#include "FileUtilsLogic.h"
#include "Handles.h"
#include "Registry.h"
#include "Utilities.h"
#include "WinSupport.h"

using namespace FileUtilsLogic;

namespace {

// The high half is widened before the shift: a DWORD has 32 bits, and shifting it by 32 would be
// undefined.
std::uint64_t Ticks(const FILETIME& t) { return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

FILETIME FromTicks(std::uint64_t ticks) {
  return {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// One object without state answers for three interfaces, so each public function below can make
// its own on the stack and pass it to the matching With function.
struct Win32Paths final : PathPlatform, FilePlatform, FolderPlatform {
  EntryAnswer QueryAttributes(const std::wstring& path) override {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return EntryAnswer::Exists;
    // The error is read straight after the failed call, because a later system call on this thread
    // may overwrite it.
    return EntryFromError(GetLastError());
  }
  // The search reads the entry from the listing of the folder that holds it, so it can find a file
  // whose own attributes cannot be queried. The path is passed on as given, and a wildcard in it
  // would match other names.
  EntryAnswer SearchParent(const std::wstring& path) override {
    WIN32_FIND_DATAW data;
    FindHandle search(FindFirstFileW(path.c_str(), &data));
    if (search) return EntryAnswer::Exists;
    return EntryFromError(GetLastError());
  }

  std::optional<FileTimes> FindFirst(const std::wstring& path) override {
    WIN32_FIND_DATAW data;
    FindHandle search(FindFirstFileW(path.c_str(), &data));
    if (!search) return std::nullopt;
    // The three times are UTC and in the order creation, access, write, the same order as in the
    // POSIX version.
    return FileTimes{Ticks(data.ftCreationTime), Ticks(data.ftLastAccessTime), Ticks(data.ftLastWriteTime)};
  }
  std::uint64_t FileSize(const std::wstring& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
      const DWORD error = GetLastError();
      // Only an error that EntryFromError counts as Missing becomes FileNotFound; every other
      // failure is reported as PermissionDenied, with the system's own text for the actual error.
      throw Fault(EntryFromError(error) == EntryAnswer::Missing ? FaultNumber::FileNotFound
                                                                : FaultNumber::PermissionDenied,
                  SystemMessageText(error));
    }
    return static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  }
  std::optional<LocalTime> LocalTimeAt(std::uint64_t utcFileTime) override {
    // FileTimeToLocalFileTime would apply today's offset: a summer screenshot
    // read in winter would be an hour off. The zone's rules for the year of
    // the moment give the offset in force then.
    const FILETIME utc = FromTicks(utcFileTime);
    SYSTEMTIME utcFields, fields;
    if (!FileTimeToSystemTime(&utc, &utcFields)) return std::nullopt;
    TIME_ZONE_INFORMATION zone;
    // The null argument asks for the rules of the current time zone. If they cannot be had for
    // that year, the conversion below gets a null zone and uses the zone settings now active.
    const bool ofYear = GetTimeZoneInformationForYear(utcFields.wYear, nullptr, &zone) != 0;
    FILETIME local;
    if (!SystemTimeToTzSpecificLocalTime(ofYear ? &zone : nullptr, &utcFields, &fields) ||
        !SystemTimeToFileTime(&fields, &local)) {
      return std::nullopt;
    }
    // Both sides to the millisecond, as the calendar fields hold them.
    const auto offsetMs = static_cast<std::int64_t>(Ticks(local) / 10000) - static_cast<std::int64_t>(utcFileTime / 10000);
    // The offset is local minus UTC, in minutes: 12:00 UTC shown as 14:00 gives 7,200,000 ms /
    // 60000 = 120, and a zone west of Greenwich gives a negative number. The UTC ticks go along
    // unchanged, so nothing below a second is lost there.
    return LocalTime{DateTime{fields.wYear, fields.wMonth, fields.wDay, fields.wHour, fields.wMinute, fields.wSecond},
                     static_cast<std::int32_t>(offsetMs / 60000), utcFileTime};
  }
  std::uint64_t NowUtc() override {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return Ticks(now);
  }

  // The star is appended directly, so the prefix has to end in a separator: "C:\Games\" searches
  // "C:\Games\*". An empty subfolder still answers true, since its "." and ".." entries match.
  bool ListsEntries(const std::wstring& prefix) override {
    WIN32_FIND_DATAW data;
    FindHandle search(FindFirstFileW((prefix + L"*").c_str(), &data));
    return search.Valid();
  }
  // Creates one level only: the parent has to exist already, and a folder that is already there
  // gives false too.
  bool CreateFolder(const std::wstring& prefix) override { return CreateDirectoryW(prefix.c_str(), nullptr) != 0; }
};

struct Win32Messages final : MessagePlatform {
  // The one place a queued message is taken and dispatched.
  bool DispatchNext() override {
    MSG msg;
    // The null window takes messages for any window of this thread as well as those posted to the
    // thread itself. With an empty queue the call returns at once, so false means nothing was
    // waiting.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
  }
  // An alertable sleep ends early when an asynchronous procedure call or I/O completion runs on
  // the thread, so the wait can be shorter than asked.
  void SleepAlertable(std::int32_t milliseconds) override { SleepEx(static_cast<DWORD>(milliseconds), TRUE); }
};

// The shell object stand-in: COM ready on this thread and the shell's link
// class creatable. Kept for the rest of the process once it is there.
bool shellPresent = false;

bool CreateShell() {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Already initialised in another model still lets us use COM here.
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) return false;
  // Only the success of the creation counts; the probe object itself is dropped on return.
  ComPtr<IShellLinkW> probe;
  return SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, probe.PutVoid()));
}

// Three outcomes are kept apart: no value when the shell has no such folder, an empty text when
// the folder exists but has no file system path (a virtual folder), and otherwise the path.
// KnownFolder passes this difference on, while SpecialFolderByName answers an empty text for both
// failures.
std::optional<std::wstring> FolderFromItem(std::int32_t csidl) {
  TaskMemory item;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, reinterpret_cast<LPITEMIDLIST*>(item.Put())))) return std::nullopt;
  // SHGetPathFromIDListW is not told the buffer's length and expects room for at least MAX_PATH
  // (260) characters, so the buffer must not be made smaller than that.
  std::vector<wchar_t> path(512, L'\0');
  if (!SHGetPathFromIDListW(static_cast<LPCITEMIDLIST>(item.Get()), path.data())) return std::wstring{};
  return std::wstring(path.data());
}

struct Win32Env final : EnvPlatform, SpecialFolderPlatform {
  // The leading :: is needed: without it the method would call itself without end.
  bool GetShell() override { return ::GetShell(); }
  std::optional<std::wstring> Expand(const std::wstring& text) override {
    std::vector<wchar_t> buffer(255, L'\0');
    // The answer counts characters with the terminator. For a result of 300 characters it is 301,
    // more than 255, so the buffer grows to 301 and the text is expanded again.
    DWORD answer = ExpandEnvironmentStringsW(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (answer > buffer.size()) {
      // Longer than the usual buffer: read it whole rather than cut.
      buffer.assign(answer, L'\0');
      answer = ExpandEnvironmentStringsW(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    // Zero is a failure. An answer still above the buffer's size means the environment grew
    // between the two calls, and the incomplete text is not used.
    if (answer == 0 || answer > buffer.size()) return std::nullopt;
    // The whole buffer is returned, terminator and NUL filling included: a short result is still
    // 255 characters long and has to be cut at its first NUL.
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
    // The shell knows the folder but gives no path for it, which is a different answer from the
    // failed lookup above.
    if (path->empty()) return {true, std::nullopt};
    return {true, *path};
  }
  std::wstring RegistryValue(const std::wstring& key, const std::wstring& value) override {
    return GetStringValue(key, value, false);
  }
  std::wstring MyEnv(const std::wstring& name) override { return GetMyEnv(name); }
  std::wstring WindowsDir() override { return GetWindowsDir(); }
  std::wstring SystemDir() override { return GetSystemDir(); }
};

// GetWindowsDirectoryW and GetSystemDirectoryW share this signature and the same way of answering,
// so one routine serves both.
std::optional<std::wstring> FolderQuery(UINT (*query)(LPWSTR, UINT)) {
  std::vector<wchar_t> buffer(512, L'\0');
  const UINT answer = query(buffer.data(), 511);
  // A longer folder than the buffer holds is not in it: counts as no answer.
  if (answer == 0 || answer > 511) return std::nullopt;
  // On success the count leaves out the terminator, so it is the exact length of the text.
  return std::wstring(buffer.data(), answer);
}

// --- Shortcut objects over IShellLinkW and IPersistFile

void Check(HRESULT hr) {
  // Success codes other than S_OK pass as well; a getter may answer S_FALSE for a property that is
  // not set. The HRESULT itself becomes the fault's number.
  if (FAILED(hr)) throw Fault(static_cast<long>(hr), SystemMessageText(static_cast<std::uint32_t>(hr)));
}

// In characters, not bytes: the size of Read's buffer and the limit told to each getter, which
// have to agree.
constexpr int TextSize = 32768;

// Holds two interfaces of one COM object. The setters change the link in memory through link_, and
// nothing reaches the disk until Save writes it through file_. A refused call leaves each method
// as a Fault.
class Win32Shortcut final : public ShortcutObject {
 public:
  Win32Shortcut(ComPtr<IShellLinkW> link, ComPtr<IPersistFile> file, std::wstring name)
      : link_(std::move(link)), file_(std::move(file)), name_(std::move(name)) {}

  void SetTargetPath(const std::wstring& text) override { Check(link_->SetPath(text.c_str())); }
  void SetDescription(const std::wstring& text) override { Check(link_->SetDescription(text.c_str())); }
  void SetArguments(const std::wstring& text) override { Check(link_->SetArguments(text.c_str())); }
  void SetWorkingDirectory(const std::wstring& text) override { Check(link_->SetWorkingDirectory(text.c_str())); }
  void SetWindowStyle(std::int32_t style) override { Check(link_->SetShowCmd(style)); }
  void SetIconLocation(const std::wstring& text) override {
    // The shell takes file and index separately, so "C:\x.exe,0" is split here and joined again by
    // IconLocationText.
    const IconLocation icon = ParseIconLocation(text);
    Check(link_->SetIconLocation(icon.File.c_str(), icon.Index));
  }
  void SetHotKey(const std::wstring& text) override {
    const auto key = ParseHotKey(text);
    // A text that cannot be read as a hot key faults before the link is touched, so the key it had
    // stays.
    if (!key) throw Fault(FaultNumber::InvalidFormat, L"Invalid hot key: " + text);
    Check(link_->SetHotkey(*key));
  }
  // Writes to the name given to CreateShortcut. TRUE makes that file the object's current one from
  // then on.
  void Save() override { Check(file_->Save(name_.c_str(), TRUE)); }

  std::wstring TargetPath() override {
    return Read([&](wchar_t* b, int n) { return link_->GetPath(b, n, nullptr, 0); });
  }
  std::wstring Description() override {
    return Read([&](wchar_t* b, int n) { return link_->GetDescription(b, n); });
  }
  std::wstring Arguments() override {
    return Read([&](wchar_t* b, int n) { return link_->GetArguments(b, n); });
  }
  std::wstring WorkingDirectory() override {
    return Read([&](wchar_t* b, int n) { return link_->GetWorkingDirectory(b, n); });
  }
  std::int32_t WindowStyle() override {
    int style = 0;
    Check(link_->GetShowCmd(&style));
    return style;
  }
  std::wstring IconLocationText() override {
    int index = 0;
    // Read runs the lambda before it returns, so index is already filled when the text is put
    // together on the next line.
    const std::wstring file = Read([&](wchar_t* b, int n) { return link_->GetIconLocation(b, n, &index); });
    return FormatIconLocation({file, index});
  }
  std::wstring HotKey() override {
    WORD key = 0;
    Check(link_->GetHotkey(&key));
    return FormatHotKey(key);
  }

 private:
  // The shell's getters differ in their parameters; each lambda reduces its getter to a buffer and
  // a length. The buffer starts as zeros, so a getter that writes nothing yields an empty text,
  // and the result ends at the first NUL.
  template <class Call>
  static std::wstring Read(Call&& call) {
    std::vector<wchar_t> buffer(TextSize, L'\0');
    Check(call(buffer.data(), TextSize));
    return std::wstring(buffer.data());
  }

  ComPtr<IShellLinkW> link_;
  ComPtr<IPersistFile> file_;
  std::wstring name_;
};

struct Win32Shortcuts final : ShortcutPlatform {
  bool GetShell() override { return ::GetShell(); }
  // Starts from a new, blank link and loads the file into it if there is one. A missing file, or a
  // folder of that name, leaves the link blank without a fault. When an existing shortcut is saved
  // again, the loaded properties that no setter touches are kept.
  std::unique_ptr<ShortcutObject> CreateShortcut(const std::wstring& fileName, bool forSaving) override {
    ComPtr<IShellLinkW> link;
    Check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid()));
    auto file = link.As<IPersistFile>(IID_IPersistFile);
    if (!file) Check(E_NOINTERFACE);
    const DWORD attributes = GetFileAttributesW(fileName.c_str());
    // The first test has to come first: INVALID_FILE_ATTRIBUTES has all bits set and says nothing
    // about a folder.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      const HRESULT loaded = file->Load(fileName.c_str(), STGM_READ);
      // A damaged shortcut cannot be read, but saving replaces it.
      if (!forSaving) Check(loaded);
    }
    return std::make_unique<Win32Shortcut>(std::move(link), std::move(file), fileName);
  }
};

struct Win32Execute final : ExecutePlatform {
  bool FileExists(const std::wstring& path, bool requireContent) override { return ::FileExists(path, requireContent); }
  std::intptr_t Execute(void* owner, const std::wstring& operation, const std::wstring& file,
                             const std::wstring& parameters, const std::wstring& workingFolder) override {
    // ShellExecuteW reads null as the default verb, no parameters and the current folder, so empty
    // texts are passed as null. The lambda takes a reference, so the pointer stays valid as long
    // as the caller's text.
    auto orNull = [](const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); };
    const HINSTANCE answer = ShellExecuteW(static_cast<HWND>(owner), orNull(operation), file.c_str(),
                                           orNull(parameters), orNull(workingFolder), SW_SHOWDEFAULT);
    // Not a real module handle but a number: above 32 is success, anything else an error code.
    return reinterpret_cast<std::intptr_t>(answer);
  }
};

}  // namespace

bool PathExists(const std::wstring& path) {
  Win32Paths platform;
  return PathExistsWith(path, platform);
}

bool FileExists(const std::wstring& path, bool requireContent) {
  Win32Paths platform;
  return FileExistsWith(path, requireContent, platform);
}

bool FolderExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A failed query is all ones and would also show the folder bit, so it is ruled out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DateTime LastModified(const std::wstring& path) {
  Win32Paths platform;
  return LastModifiedWith(path, platform);
}

LocalTime CaptureTime(const std::wstring& path) {
  Win32Paths platform;
  return CaptureTimeWith(path, platform);
}

bool MakePath(const std::wstring& folder) {
  Win32Paths platform;
  return MakePathWith(folder, platform);
}

void PumpMessages(std::int32_t messageLimit, bool yield, std::int32_t sleepHint) {
  Win32Messages platform;
  PumpMessagesWith(messageLimit, yield, sleepHint, platform);
}

void DoEvents() {
  Win32Messages platform;
  DoEventsWith(platform);
}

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
  // The environment lookup is handed over as a function, so it costs nothing unless
  // SystemFolderFrom calls it.
  return SystemFolderFrom(FolderQuery(GetWindowsDirectoryW), [] { return GetMyEnv(L"windir"); });
}

std::wstring GetSystemDir() {
  return SystemFolderFrom(FolderQuery(GetSystemDirectoryW), [] { return GetMyEnv(L"windir"); });
}

bool SaveShortcut(const std::wstring& path, const std::wstring& target, const std::wstring& workingFolder,
                  const std::wstring& arguments, std::int32_t windowStyle, const std::wstring& iconLocation,
                  const std::wstring& description, const std::wstring& hotKey) {
  Win32Shortcuts platform;
  // The braces fill the fields by position, and most are texts: a swapped pair would still compile
  // and end up in the wrong property.
  return SaveShortcutWith(path, {target, workingFolder, arguments, windowStyle, iconLocation, description, hotKey},
                          platform);
}

bool GetShortcut(const std::wstring& path, std::wstring& target, std::wstring& workingFolder, std::wstring& arguments,
                 std::int32_t& windowStyle, std::wstring& iconLocation, std::wstring& description,
                 std::wstring& hotKey) {
  ShortcutFields fields{target, workingFolder, arguments, windowStyle, iconLocation, description, hotKey};
  Win32Shortcuts platform;
  // On false the caller's variables keep their values, because the results are copied back only
  // after this test.
  if (!GetShortcutWith(path, fields, platform)) return false;
  target = fields.Target;
  workingFolder = fields.WorkingFolder;
  arguments = fields.Arguments;
  windowStyle = fields.WindowStyle;
  iconLocation = fields.IconLocation;
  description = fields.Description;
  hotKey = fields.HotKey;
  return true;
}

bool ExecuteFile(void* ownerWindow, const std::wstring& file, const std::wstring& workingFolder,
                 const std::wstring& parameters, const std::wstring& operation) {
  Win32Execute platform;
  // Order matters here: this call has the working folder before the parameters, while
  // Win32Execute::Execute takes the operation first and the folder last. All are texts, so the
  // compiler would not notice a mix-up.
  return ExecuteFileWith(ownerWindow, file, workingFolder, parameters, operation, platform);
}
