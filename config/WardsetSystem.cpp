/*
 * Connects the settings program's interfaces to the system: instance check, folders, processes,
 * registry settings, shortcuts, dialogs, Wine paths and game settings files. Many methods only
 * pass their arguments on to shared functions. The folder chooser tries the newer dialog before
 * the older one, and asks for a name through a dialog template built in memory. The Wine methods
 * rest on two exports looked up at run time, and give an empty answer where those are absent.
 */
#include "config/WardsetSystem.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "shared/FileUtils.h"
#include "shared/GameIni.h"
#include "shared/FileUtilsWin.h"
#include "shared/ManagerInstance.h"
#include "shared/ManagerStatus.h"
#include "shared/ManagerStatusWin.h"
#include "shared/ProcessesWin.h"
#include "shared/SettingsStoreWin.h"
#include "shared/Utilities.h"
#include "shared/WinSupport.h"

namespace {
// One utility per session; other users' sessions have their own.
constexpr const wchar_t* InstanceMutexName = L"Local\\Quarrow.WARDSET.Settings";
}  // namespace

bool Win32Platform::PreviousInstance() {
  // The handle stays in the member, so the name exists for later copies to find. The mutex is
  // created unowned: only its existence matters, and nobody waits on it.
  if (!instanceMutex_) instanceMutex_.Reset(CreateMutexW(nullptr, FALSE, InstanceMutexName));
  const DWORD error = GetLastError();
  // Denied: the object exists but belongs to a copy running with other rights.
  if (!instanceMutex_) return error == ERROR_ACCESS_DENIED;
  // CreateMutexW hands out a handle for an existing name as well; only the last error tells the
  // two cases apart.
  return error == ERROR_ALREADY_EXISTS;
}

bool Win32Platform::ManagerRunning() { return ManagerInstanceRunning(); }

std::wstring Win32Platform::StartupFolder() { return GetSpecialFolder(Csidl::Startup); }

std::wstring Win32Platform::ExecutableFolder() {
  const std::wstring path = ProgramPath();
  // Without a program path there is no parent to take, and the answer is empty.
  if (path.empty()) return L"";
  return ParentFolder(path);
}

// The leading :: reaches the free function; without it the method would call itself. The same
// holds for the other methods here that share a shared function's name.
std::wstring Win32Platform::DocumentsFolder() { return ::DocumentsFolder(); }

std::wstring Win32Platform::WindowsFolder() { return GetWindowsDir(); }

std::wstring Win32Platform::ReadManagerStatus() { return ManagerStatus::ReadText(); }

// Local time to the second; the weekday and the milliseconds are dropped.
DateTime LocalClock::Now() const {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

bool SystemProcesses::IsProcessRunning(const std::wstring& name, std::uint32_t skip) {
  return ::IsProcessRunning(name, skip);
}
bool SystemProcesses::KillProcess(const std::wstring& name, std::uint32_t skip) { return ::KillProcess(name, skip); }

std::wstring UserSettings::GetSetting(const std::wstring& application, const std::wstring& section,
                                      const std::wstring& key, const std::wstring& defaultText) {
  return ::GetSetting(application, section, key, defaultText);
}
void UserSettings::SaveSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                               const std::wstring& text) {
  ::SaveSetting(application, section, key, text);
}

bool ShellShortcuts::GetShortcutTarget(const std::wstring& path, std::wstring& target) {
  // The shared function fills in every field of the shortcut; all but the target are received here
  // and dropped.
  std::wstring workingFolder, arguments, iconLocation, description, hotKey;
  std::int32_t windowStyle = 0;
  return ::GetShortcut(path, target, workingFolder, arguments, windowStyle, iconLocation, description, hotKey);
}
bool ShellShortcuts::SaveShortcut(const std::wstring& path, const std::wstring& target,
                                  const std::wstring& workingFolder, const std::wstring& arguments,
                                  std::int32_t windowStyle, const std::wstring& iconLocation,
                                  const std::wstring& description, const std::wstring& hotKey) {
  return ::SaveShortcut(path, target, workingFolder, arguments, windowStyle, iconLocation, description, hotKey);
}

bool ShellLauncher::ExecuteFile(const std::wstring& file, const std::wstring& workingFolder,
                                const std::wstring& parameters, const std::wstring& operation) {
  // The stored owner window goes first, ahead of the caller's arguments.
  return ::ExecuteFile(owner_, file, workingFolder, parameters, operation);
}


// The result is not reported, so a file that is missing or in use goes unnoticed by the caller.
void Win32Files::RemoveFile(const std::wstring& path) { DeleteFileW(path.c_str()); }

void UserSettings::DeleteSetting(const std::wstring& application, const std::wstring& section,
                                 const std::wstring& key) {
  RegKey sectionKey;
  const std::wstring path = L"Software\\" + application + L"\\" + section;
  // A section that does not exist has nothing to delete. KEY_SET_VALUE is the right that deleting
  // a value needs, and no more is asked for.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, sectionKey.Put()) != ERROR_SUCCESS) return;
  // Removes the one value and leaves its key in place; a value that is not there is passed over.
  RegDeleteValueW(sectionKey.Get(), key.c_str());
}

namespace {

// The common item dialog where the system has one (Vista on), else the
// older folder browser.
std::optional<std::wstring> PickWithItemDialog(HWND owner, const std::wstring& title, bool& available) {
  ComPtr<IFileOpenDialog> dialog;
  // available keeps "no such dialog" apart from "the user cancelled", as both return nothing. Any
  // failure to create the dialog counts as the former.
  available = SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                         dialog.PutVoid()));
  if (!available) return std::nullopt;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Added to the options already set, so the dialog's defaults stay. FOS_FORCEFILESYSTEM keeps out
  // items without a path, which SIGDN_FILESYSPATH below could not name.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(title.c_str());
  // Cancelling comes back as a failure code too, and so ends here without a folder.
  if (FAILED(dialog->Show(owner))) return std::nullopt;
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(item.Put()))) return std::nullopt;
  PWSTR path = nullptr;
  const HRESULT named = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
  // Takes the shell's string before the checks, so that it is released on each way out; the return
  // below copies it first.
  const TaskMemory owned(path);
  if (FAILED(named) || !path) return std::nullopt;
  return std::wstring(path);
}

std::optional<std::wstring> PickWithBrowser(HWND owner, const std::wstring& title, const Texts::Book& texts) {
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  // Kept in a variable of its own because info holds only a pointer to it, which must last until
  // the browser closes.
  const std::wstring prompt = texts.Format(IDS_PICKER_PROMPT, {title});
  info.lpszTitle = prompt.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  const PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  if (!list) return std::nullopt;
  // The item list is the caller's to release, also when it turns out to have no path.
  const TaskMemory owned(list);
  // SHGetPathFromIDListW is not told a size and expects room for MAX_PATH characters.
  std::wstring folder(MAX_PATH, L'\0');
  if (!SHGetPathFromIDListW(list, folder.data())) return std::nullopt;
  // Cuts the string at the terminator; the rest of the buffer would otherwise count as part of the
  // path.
  folder.resize(std::wcslen(folder.c_str()));
  return folder;
}

// The name dialog, laid out in dialog units of its font, so that it scales
// with the font and the DPI as every dialog does.
constexpr int NameEdit = 1001;
constexpr int NamePrompt = 1002;

// Each item of a dialog template must begin on a DWORD boundary, counted from the template's
// start: after 25 words one zero is added, after 26 none.
void Align(std::vector<WORD>& t) {
  if (t.size() % 2) t.push_back(0);  // DWORD boundaries
}
// Strings in a template end with a zero word; an empty text is that zero alone.
void Add(std::vector<WORD>& t, const std::wstring& text) {
  t.insert(t.end(), text.begin(), text.end());
  t.push_back(0);
}
void AddDword(std::vector<WORD>& t, DWORD value) {
  // The low word comes first, as a DWORD lies in memory under Windows.
  t.push_back(LOWORD(value));
  t.push_back(HIWORD(value));
}
// Writes one control in the fixed order of DLGITEMTEMPLATE, which the dialog manager reads without
// any field names: styles, place and size, id, class, text, creation data. A word too many or too
// few would shift all that follows.
void AddItem(std::vector<WORD>& t, DWORD style, WORD x, WORD y, WORD cx, WORD cy, WORD id, WORD atom,
             const std::wstring& text) {
  Align(t);
  AddDword(t, style | WS_CHILD | WS_VISIBLE);
  AddDword(t, 0);
  for (const WORD v : {x, y, cx, cy}) t.push_back(v);
  t.push_back(id);
  // 0xFFFF says that the class comes as a number in the next word, not as a name.
  t.push_back(0xFFFF);
  t.push_back(atom);
  Add(t, text);
  t.push_back(0);  // no creation data
}

// Carries the proposed name into the dialog and the entered one out. It lives in AskName, which
// waits until the dialog has closed.
struct NameRequest {
  std::wstring name;
};

// Fills the edit field at the start and copies it back on OK only, so that a cancelled request
// still holds the proposal.
INT_PTR CALLBACK NameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Only WM_INITDIALOG brings the request's address; it is stored with the window for
      // WM_COMMAND to find.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto* request = reinterpret_cast<const NameRequest*>(lParam);
      const HWND edit = GetDlgItem(dialog, NameEdit);
      SetWindowTextW(edit, request->name.c_str());
      // All of it chosen, so that typing replaces it; the dialog gives it
      // the focus.
      SendMessageW(edit, EM_SETSEL, 0, -1);
      return TRUE;
    }
    case WM_COMMAND:
      // Enter arrives as IDOK, and Esc or the close box as IDCANCEL, even without a click on the
      // buttons.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        if (LOWORD(wParam) == IDOK) {
          auto* request = reinterpret_cast<NameRequest*>(GetWindowLongPtrW(dialog, DWLP_USER));
          const HWND edit = GetDlgItem(dialog, NameEdit);
          // The added one is room for the terminator. GetWindowTextW returns the count without it,
          // and the resize cuts the text to that.
          std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
          text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
          request->name = text;
        }
        // The button's id becomes the result of DialogBoxIndirectParamW, by which AskName tells OK
        // from the rest.
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

std::optional<std::wstring> ShellFolderChooser::PickFolder(const std::wstring& title) {
  bool available = false;
  std::optional<std::wstring> folder = PickWithItemDialog(owner_, title, available);
  // The older browser opens only where the newer dialog cannot be created; after a cancel the user
  // is not asked again.
  if (!available) folder = PickWithBrowser(owner_, title, *texts_);
  return folder;
}

// Lays out a DLGTEMPLATE word by word, then runs it as a modal dialog. The header's order is
// fixed: styles, item count, place and size, menu, class, title, then the font.
std::optional<std::wstring> ShellFolderChooser::AskName(const std::wstring& proposed) {
  std::vector<WORD> t;
  // DS_SETFONT makes the dialog manager expect a point size and a face after the title; the flag
  // and those two fields go together.
  AddDword(t, DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  AddDword(t, 0);
  // Must equal the number of AddItem calls below.
  t.push_back(4);  // items
  for (const int v : {0, 0, 230, 66}) t.push_back(static_cast<WORD>(v));
  t.push_back(0);  // no menu
  t.push_back(0);  // the dialog class
  Add(t, texts_->Text(IDS_NAME_DIALOG_TITLE));
  t.push_back(8);  // points
  // The dialogs' own face where it is the system's; for another language one
  // that has its characters (Wine maps MS Shell Dlg to a face without them).
  const std::wstring sample = texts_->Text(IDS_NAME_DIALOG_TITLE) + texts_->Text(IDS_NAME_DIALOG_PROMPT) +
                              texts_->Text(IDS_DIALOG_OK) + texts_->Text(IDS_DIALOG_CANCEL);
  // Only the face's name is taken, and the trial font is dropped. The size comes from the points
  // above, so the fixed 96 dpi does not set the dialog's scale.
  Add(t, texts_->Lang() == Texts::Language::English ? std::wstring(L"MS Shell Dlg")
                                                    : FontWithGlyphs(FacesFor(texts_->Lang(), 96), sample, 96).Face);
  AddItem(t, SS_LEFT | SS_NOPREFIX, 7, 7, 216, 18, NamePrompt, 0x0082,
          texts_->Text(IDS_NAME_DIALOG_PROMPT));
  // The first control with WS_TABSTOP, so it gets the focus when the dialog opens. It starts
  // empty, and NameDialogProc puts the proposed name in.
  AddItem(t, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 27, 216, 14, NameEdit, 0x0081, L"");
  AddItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 119, 46, 50, 14, IDOK, 0x0080, texts_->Text(IDS_DIALOG_OK));
  AddItem(t, BS_PUSHBUTTON | WS_TABSTOP, 173, 46, 50, 14, IDCANCEL, 0x0080, texts_->Text(IDS_DIALOG_CANCEL));
  NameRequest request{proposed};
  const INT_PTR answer =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), owner_,
                              NameDialogProc, reinterpret_cast<LPARAM>(&request));
  // Covers a dialog that could not be made as well as a cancelled one. After OK the name is
  // returned as typed, even if empty.
  if (answer != IDOK) return std::nullopt;
  return request.name;
}

namespace {

// Wine's own exports, which Windows lacks: the Unix path of a DOS one, as
// UTF-8 on the process heap, and back, as UTF-16 there.
using UnixNameFn = char*(CDECL*)(LPCWSTR);
using DosNameFn = WCHAR*(CDECL*)(LPCSTR);

UnixNameFn UnixName() {
  // Looked up on the first call and kept, a null answer included.
  static const auto get = EntryPoint<UnixNameFn>(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
  return get;
}

DosNameFn DosName() {
  static const auto get = EntryPoint<DosNameFn>(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name");
  return get;
}

}  // namespace

// The export exists only under Wine, so finding it is the test.
bool WineOutputSystem::UnderWine() { return UnixName() != nullptr; }

std::optional<std::wstring> WineOutputSystem::UnixPathOf(const std::wstring& path) {
  const UnixNameFn get = UnixName();
  if (!get) return std::nullopt;
  // The exports allocate their answers on the process heap.
  const HeapMemory unix(get(path.c_str()));
  // A path that Wine cannot translate gives nothing, the same answer as under Windows.
  if (!unix) return std::nullopt;
  return WideFromUtf8(static_cast<const char*>(unix.Get()));
}

std::wstring WineOutputSystem::DosPathOf(const std::wstring& unixPath) {
  const DosNameFn get = DosName();
  if (!get) return L"";
  // Held in a variable, so that the bytes outlast the call that reads them.
  const std::string bytes = Utf8Text(unixPath);
  const HeapMemory dos(get(bytes.c_str()));
  return dos ? std::wstring(static_cast<const wchar_t*>(dos.Get())) : std::wstring();
}

std::wstring WineOutputSystem::Environment(const std::wstring& name) {
  // Asked without a buffer, the call returns the size with the terminator: 4 for "abc". An unset
  // variable gives 0, and ends up as the same empty text as an empty one.
  const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) return L"";
  std::wstring value(size, L'\0');
  const DWORD copied = GetEnvironmentVariableW(name.c_str(), value.data(), size);
  // The second call returns the length without the terminator, 3 for "abc", which is below size.
  // Should the variable have grown in between, copied is not below size and the result is empty.
  value.resize(copied < size ? copied : 0);
  return value;
}

std::optional<std::wstring> WineOutputSystem::ReadUnixFile(const std::wstring& unixPath) {
  const std::wstring dos = DosPathOf(unixPath);
  if (dos.empty()) return std::nullopt;
  std::ifstream in(std::filesystem::path(dos), std::ios::binary);
  if (!in) return std::nullopt;
  // The user-dirs file is a few lines; more is no such file.
  std::string bytes;
  bytes.resize(64 * 1024);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer ends the read early; gcount tells how many bytes came, and the
  // unused zeros are cut off before decoding.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return WideFromUtf8(bytes);
}

bool WineOutputSystem::MakeFolder(const std::wstring& folder) { return MakePath(folder); }

// Nothing is returned for a game without a rule. Otherwise the rule says which files to look at,
// and the same reader serves to find them and to read them.
std::optional<GameShotSetting> GameIniFiles::ReadShots(const std::wstring& game, const std::wstring& installFolder,
                                                       const std::wstring& documents) {
  const GameIni::Rule* rule = GameIni::RuleFor(game);
  if (!rule) return std::nullopt;
  // Without the documents folder a My Games path would name the drive's root.
  if (rule->Where == GameIni::Place::MyGames && documents.empty()) return std::nullopt;
  GameIni::SystemReader reader;
  const GameIni::Settings settings = GameIni::Read(*rule, GameIni::FilesOf(*rule, installFolder, documents, reader), reader);
  return GameShotSetting{settings.Enabled, settings.EnableFile, rule->Program};
}

GameIni::TurnOnOutcome GameIniFiles::TurnOnShots(const std::wstring& game, const std::wstring& file) {
  const GameIni::Rule* rule = GameIni::RuleFor(game);
  // Without a rule or a file there is nothing to change, and Unchanged is returned before any file
  // is touched.
  if (!rule || file.empty()) return GameIni::TurnOnOutcome::Unchanged;
  return GameIni::TurnOn(*rule, file);
}
