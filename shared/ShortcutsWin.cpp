// FileUtils' shortcuts and launching on Win32: the shell's link objects
// (IShellLinkW, IPersistFile) and its execute operation.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "shared/FileUtilsLogic.h"
#include "shared/FileUtilsWin.h"
#include "shared/Handles.h"
#include "shared/WinSupport.h"

using namespace FileUtilsLogic;

// ParseHotKey's result goes to the link unchanged and FormatHotKey reads the link's value
// directly, so the portable flags must have the same bits as the Windows ones. A mismatch stops
// the build here.
static_assert(HotKeyFlag::Shift == HOTKEYF_SHIFT && HotKeyFlag::Control == HOTKEYF_CONTROL &&
              HotKeyFlag::Alt == HOTKEYF_ALT && HotKeyFlag::Ext == HOTKEYF_EXT);
// ExecuteFileWith compares ShellExecuteW's answer with this limit, the highest of the shell's
// error values.
static_assert(HighestExecuteError == SE_ERR_DLLNOTFOUND);

namespace {

// Turns a failed HRESULT into a Fault, which the steps in Shortcuts.cpp deal with one by one.
// Success codes other than S_OK, such as S_FALSE, pass as success.
void Check(HRESULT hr) {
  if (FAILED(hr)) throw Fault(static_cast<long>(hr), SystemMessageText(static_cast<std::uint32_t>(hr)));
}

constexpr int TextSize = 32768;

// A link object in memory, reached through two interfaces: link_ for the properties and file_ for
// loading and saving. The setters touch no file; Save writes the link to name_. Every COM answer
// goes through Check, so a refusal leaves these methods as a Fault and not as a return value.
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
    const IconLocation icon = ParseIconLocation(text);
    Check(link_->SetIconLocation(icon.File.c_str(), icon.Index));
  }
  // Blank text parses to 0 and so clears the hot key. Text that cannot be parsed throws before the
  // link is touched, and a value loaded earlier stays.
  void SetHotKey(const std::wstring& text) override {
    const auto key = ParseHotKey(text);
    if (!key) throw Fault(FaultNumber::InvalidFormat, L"Invalid hot key: " + text);
    Check(link_->SetHotkey(*key));
  }
  // TRUE makes name_ the object's current file, as a "save as" would.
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
  // One call fills both the file and the index, so the index is valid only after Read has
  // returned. A link without an icon file gives ",0", which ParseIconLocation turns back into an
  // empty file and index 0.
  std::wstring IconLocationText() override {
    int index = 0;
    const std::wstring file = Read([&](wchar_t* b, int n) { return link_->GetIconLocation(b, n, &index); });
    return FormatIconLocation({file, index});
  }
  std::wstring HotKey() override {
    WORD key = 0;
    Check(link_->GetHotkey(&key));
    return FormatHotKey(key);
  }

 private:
  // Hands the getter a zero-filled buffer and its size in characters, then takes the text up to
  // the first NUL. A getter that succeeds without writing anything therefore gives empty text.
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
  // The leading colons reach the global function; without them the method would call itself
  // without end.
  bool GetShell() override { return ::GetShell(); }
  std::unique_ptr<ShortcutObject> CreateShortcut(const std::wstring& fileName, bool forSaving) override {
    ComPtr<IShellLinkW> link;
    // Needs COM initialised, which is why SaveShortcutWith and GetShortcutWith ask for GetShell
    // before they open a shortcut.
    Check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid()));
    auto file = link.As<IPersistFile>(IID_IPersistFile);
    // Checking a fixed failure code always throws, so the file interface is not null from here on.
    if (!file) Check(E_NOINTERFACE);
    // An existing file is loaded first even for saving, so a property whose setter is refused
    // keeps its old value. A path with no file is no error: the link simply starts blank, for
    // reading as well.
    const DWORD attributes = GetFileAttributesW(fileName.c_str());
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
    // Empty texts become null so that the shell uses its defaults, for instance the file type's
    // default verb. The pointer refers to the caller's string, which has to live until the call is
    // over.
    auto orNull = [](const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); };
    const HINSTANCE answer = ShellExecuteW(static_cast<HWND>(owner), orNull(operation), file.c_str(),
                                           orNull(parameters), orNull(workingFolder), SW_SHOWDEFAULT);
    // The returned HINSTANCE is no real module handle but a status number, so it is handed on as
    // an integer for comparison.
    return reinterpret_cast<std::intptr_t>(answer);
  }
};

}  // namespace

bool SaveShortcut(const std::wstring& path, const std::wstring& target, const std::wstring& workingFolder,
                  const std::wstring& arguments, std::int32_t windowStyle, const std::wstring& iconLocation,
                  const std::wstring& description, const std::wstring& hotKey) {
  Win32Shortcuts platform;
  // The values must follow the order of ShortcutFields' members. Most are strings, so the compiler
  // would not notice two of them changing places.
  return SaveShortcutWith(path, {target, workingFolder, arguments, windowStyle, iconLocation, description, hotKey},
                          platform);
}

bool GetShortcut(const std::wstring& path, std::wstring& target, std::wstring& workingFolder, std::wstring& arguments,
                 std::int32_t& windowStyle, std::wstring& iconLocation, std::wstring& description,
                 std::wstring& hotKey) {
  // Starts from the caller's present values, so a property that could not be read is written back
  // unchanged. If the shortcut cannot be opened, none of the caller's variables is touched.
  ShortcutFields fields{target, workingFolder, arguments, windowStyle, iconLocation, description, hotKey};
  Win32Shortcuts platform;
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
  return ExecuteFileWith(ownerWindow, file, workingFolder, parameters, operation, platform);
}
