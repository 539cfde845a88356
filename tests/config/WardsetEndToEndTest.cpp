// The real WARDSET.exe under Wine, driven through its window from this test:
// registry entries, game folders, shortcuts and processes made here and
// cleaned up after each test.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/E2eSupport.h"
#include "shared/Handles.h"
#include "shared/ManagerInstance.h"
#include "shared/ManagerStatus.h"
#include "shared/ManagerStatusWin.h"
#include "tests/config/PlacementCheck.h"
#include "config/SettingsLayout.h"
#include "config/SettingsLogic.h"
#include "config/WardsetSystem.h"
#include "tests/config/RealTexts.h"
#include "tests/config/driver/WindowDriver.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The trailing backslash lets a game's name be appended directly: with L"Morrowind" the key
// becomes SOFTWARE\Bethesda Softworks\Morrowind.
const wchar_t* const GameKey = L"SOFTWARE\\Bethesda Softworks\\";
// These are registry key names, not the names the window shows: FalloutNV appears there as New
// Vegas. The order matters, because savedGames_ holds the former paths by the same index and
// TearDown writes savedGames_[i] back under Games[i].
const wchar_t* const Games[] = {L"Morrowind", L"Oblivion", L"Skyrim", L"Fallout3", L"FalloutNV"};

using e2e::Lower;
using e2e::NumberValue;
using e2e::ReadValue;
using e2e::StoredValue;
using e2e::TextValue;
using e2e::WriteValue;

// The programs under test are looked for beside the test's own executable. GetModuleFileNameW
// returns the length without the terminator, so the resize cuts the buffer to exactly the path
// before its file name is dropped.
fs::path BinFolder() {
  std::wstring path(MAX_PATH * 4, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return fs::path(path).parent_path();
}

fs::path KnownFolder(int csidl) { return e2e::KnownFolder(csidl); }

// ASSERT_TRUE leaves just this function: the caller runs on with its test marked as failed. The
// function must return void for that macro to compile. Game paths pass KEY_WOW64_32KEY as the
// view, while the other callers keep the default.
void WriteString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value, REGSAM view = 0) {
  ASSERT_TRUE(e2e::WriteText(root, key, name, value, view)) << e2e::Narrow(key);
}

// The same rule as WriteString: a failed write fails the test but does not stop the caller. No
// view can be chosen here, and the DPI values are what the tests write through it.
void WriteNumber(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value) {
  ASSERT_TRUE(e2e::WriteNumber(root, key, name, value)) << e2e::Narrow(key);
}

// A program this test started. When it still runs at the end, a settings
// window it shows is closed as a player closes it before it is ended.
class Program : public testsupport::Child {
 public:
  // The working folder is the program's own folder, so a copy placed under work_ also runs with
  // that folder as its current one.
  explicit Program(const fs::path& program, const std::wstring& arguments = L"")
      : Child(program.wstring(), arguments, program.parent_path().wstring()) {}
  // This body runs before the destructor of Child, while the process can still be asked about.
  // WM_CLOSE is posted, not sent, so a busy window cannot hold the test up; the program then has
  // up to five seconds to leave by itself. A program without a settings window, such as the
  // sleeper, just gets the wait.
  ~Program() {
    if (!Running()) return;
    if (const HWND window = driver::FindSettingsWindow(Id(), 0)) PostMessageW(window, WM_CLOSE, 0, 0);
    EndsWithin(5s);
  }
  // A copy would close and end the same process a second time. A Program that may or may not exist
  // is therefore built in place, as the DPI test does with std::optional and emplace.
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
};

// Needs COM, which SetUp initialises for the thread. The link file is loaded but not resolved, so
// a target that does not exist is still reported as stored. A link that cannot be loaded gives an
// empty string and leaves workingFolder untouched; the text in angle brackets appears in the
// failure message when COM has no shell link object.
std::wstring ShortcutTarget(const fs::path& link, std::wstring* workingFolder = nullptr) {
  ComPtr<IShellLinkW> shellLink;
  std::wstring target;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shellLink.PutVoid()))) {
    return L"<no shell link object>";
  }
  const auto file = shellLink.As<IPersistFile>(IID_IPersistFile);
  if (file && SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
    wchar_t buffer[MAX_PATH] = {};
    shellLink->GetPath(buffer, MAX_PATH, nullptr, 0);
    target = buffer;
    if (workingFolder) {
      // The buffer can be used again because target already holds its own copy of the path.
      shellLink->GetWorkingDirectory(buffer, MAX_PATH);
      *workingFolder = buffer;
    }
  }
  return target;
}

// The target need not exist: the check box test links to a manager under work_\Old, a folder it
// does not create. The result of Save is not looked at here, so a test that depends on the file
// checks for it afterwards.
void MakeShortcut(const fs::path& link, const fs::path& target) {
  ComPtr<IShellLinkW> shellLink;
  ASSERT_TRUE(SUCCEEDED(
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shellLink.PutVoid())));
  shellLink->SetPath(target.c_str());
  if (const auto file = shellLink.As<IPersistFile>(IID_IPersistFile)) file->Save(link.c_str(), TRUE);
}

class Wardset : public ::testing::Test {
 protected:
  // Windows ships Tahoma; a fresh Wine prefix finds only the host's fonts and
  // draws another one in its stead. Wine's own Tahoma (Debian's fonts-wine)
  // goes into the prefix's Fonts folder, where every new process finds it,
  // and leaves again at the end unless it was there before.
  static fs::path FontsFolder() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return fs::path(windows) / L"Fonts";
  }
  // With true it copies just the files that are not there yet, with false it removes both. Errors
  // are ignored, so a test that depends on the font must confirm the outcome with TahomaDrawn.
  // Processes already running may keep the fonts they found, so call this before starting the
  // program to be looked at.
  static void UseTahoma(bool use) {
    for (const wchar_t* font : {L"tahoma.ttf", L"tahomabd.ttf"}) {
      const fs::path installed = FontsFolder() / font;
      std::error_code ignored;
      if (!use) {
        fs::remove(installed, ignored);
      } else if (!fs::exists(installed, ignored)) {
        fs::copy_file(fs::path(L"Z:\\usr\\share\\wine\\fonts") / font, installed, ignored);
      }
    }
  }
  static void SetUpTestSuite() {
    std::error_code ignored;
    // Must be read before UseTahoma(true): afterwards the file is there in either case, and the
    // suite would take its own copy for one that had been there before.
    tahomaFound_ = fs::exists(FontsFolder() / L"tahoma.ttf", ignored);
    UseTahoma(true);
    // Marlett holds the symbols Windows draws for scroll arrows and caption buttons, which appear
    // in the pictures of the window.
    const fs::path marlett = FontsFolder() / L"marlett.ttf";
    if (!fs::exists(marlett, ignored)) fs::copy_file(L"Z:\\usr\\share\\wine\\fonts\\marlett.ttf", marlett, ignored);
  }
  // When Tahoma was there at the start this copies back any file the DPI test took away; otherwise
  // it removes both.
  static void TearDownTestSuite() { UseTahoma(tahomaFound_); }
  // Whether a new process draws Tahoma when it asks for it.
  bool TahomaDrawn() {
    // The answer comes from a new process, since this one may have looked the font up already and
    // would keep its earlier result. Exit code 0 counts as Tahoma being drawn.
    Program probe(bin_ / L"quarrow_fontface.exe", L"Tahoma");
    EXPECT_TRUE(probe.EndsWithin(20s));
    return probe.ExitCode() == 0;
  }

  // The order protects the user's own state: the checks for running programs come before any
  // registry value is touched, and values are saved before they are deleted. When an assertion
  // here fails, the test body is skipped but TearDown still runs, so TearDown has to cope with a
  // half-finished SetUp.
  void SetUp() override {
    // The shell link object used by MakeShortcut and ShortcutTarget needs COM on this thread.
    // TearDown has the matching CoUninitialize.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Otherwise the DPI of another process's window reads as 96.
    SetProcessDPIAware();
    bin_ = BinFolder();
    ASSERT_TRUE(fs::exists(bin_ / L"WARDSET.exe"));
    // A utility left running would make each new copy end without a window, so Open would find
    // nothing. A running manager would turn the button to Running before the test has pressed it.
    ASSERT_TRUE(e2e::ProcessesNamed(L"WARDSET.exe").empty()) << "a utility is already running";
    ASSERT_TRUE(e2e::ProcessesNamed(L"SHOTWARD.exe").empty()) << "a manager is already running";
    shortcut_ = KnownFolder(CSIDL_STARTUP) / L"SHOTWARD.lnk";
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps two test runs at the same time out of each other's folder. Within one
    // run the tests share the name, which works because TearDown removes the folder before the
    // next SetUp creates it again.
    work_ = fs::path(temp) / (L"wardset-e2e-" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(work_);
    // A fresh prefix's documents folder is the Linux home: the manager started
    // from the window files its folders here instead.
    documents_ = work_ / L"Documents";
    // Returns the entry that was there before, for TearDown to put back. The flag is set after the
    // call because an empty optional alone cannot tell "there was no entry" from "nothing was
    // changed".
    documentsEntry_ = e2e::PointDocumentsAt(documents_.wstring());
    documentsMoved_ = true;
    // Stops before any manager can run if the documents folder did not move, as its pictures would
    // then land in the real one. Both sides are lowered because Windows paths ignore case.
    ASSERT_EQ(Lower(e2e::Documents()), Lower(documents_.wstring()));
    for (const wchar_t* game : Games) {
      // Pushed in the order of Games, one entry for each name even when the value is absent, so
      // the indexes stay matched. The 32-bit view is used here, in InstallGame and in TearDown
      // alike; on 64-bit Windows another view would be a different key.
      savedGames_.push_back(
          e2e::ReadText(HKEY_LOCAL_MACHINE, std::wstring(GameKey) + game, L"Installed Path", KEY_WOW64_32KEY));
      e2e::DeleteValue(HKEY_LOCAL_MACHINE, std::wstring(GameKey) + game, L"Installed Path", KEY_WOW64_32KEY);
    }
    e2e::RemoveSettings();
    // This overload throws when the file exists but cannot be deleted, so a leftover shortcut
    // cannot silently decide the check box's state. A shortcut that is not there is no error.
    fs::remove(shortcut_);
    // Wine draws the caption itself: there is no window manager under Xvfb.
    decorated_ = e2e::ReadText(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", L"Decorated");
    WriteString(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", L"Decorated", L"N");
  }

  // Managers go first, because one still running could write its status after the settings are
  // removed or hold a file open in work_. File errors are ignored from there on, so one folder
  // that cannot be deleted does not keep the registry values after it from being restored.
  void TearDown() override {
    e2e::KillStrayManagers();
    if (documentsMoved_) e2e::SetDocumentsEntry(documentsEntry_);
    e2e::RemoveSettings();
    std::error_code ignored;
    fs::remove(shortcut_, ignored);
    // Counts over what was saved, not over Games: if SetUp stopped before or within its loop, the
    // games it did not reach keep their values.
    for (std::size_t i = 0; i < savedGames_.size(); ++i) {
      const std::wstring key = std::wstring(GameKey) + Games[i];
      if (savedGames_[i]) {
        WriteString(HKEY_LOCAL_MACHINE, key, L"Installed Path", *savedGames_[i], KEY_WOW64_32KEY);
      } else {
        e2e::DeleteValue(HKEY_LOCAL_MACHINE, key, L"Installed Path", KEY_WOW64_32KEY);
      }
    }
    for (const auto& folder : madeFolders_) fs::remove_all(folder, ignored);
    fs::remove_all(work_, ignored);
    // Empty unless the test called SaveDpi, so the other tests leave LogPixels alone.
    for (const auto& place : dpiPlaces_) {
      if (place.saved) {
        WriteNumber(place.root, place.key, L"LogPixels", *place.saved);
      } else {
        e2e::DeleteValue(place.root, place.key, L"LogPixels");
      }
    }
    if (decorated_) {
      WriteString(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", L"Decorated", *decorated_);
    } else {
      e2e::DeleteValue(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", L"Decorated");
    }
    CoUninitialize();
  }

  // Wine's DPI, machine-wide and per user; put back by TearDown.
  struct DpiPlace {
    HKEY root;
    const wchar_t* key;
    // Without a value the place had no LogPixels before, and TearDown deletes the one the test
    // wrote instead of storing a number.
    std::optional<DWORD> saved;
  };
  // Call it before the first write to LogPixels, or the test's own number would be saved as the
  // former one. It also fills the list the tests go through to set a DPI, so without this call
  // such a loop writes nothing.
  void SaveDpi() {
    dpiPlaces_ = {{HKEY_CURRENT_USER, L"Control Panel\\Desktop", std::nullopt},
                  {HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts",
                   std::nullopt}};
    for (auto& place : dpiPlaces_) place.saved = e2e::ReadNumber(place.root, place.key, L"LogPixels");
  }

  void InstallGame(const wchar_t* game, const fs::path& folder) {
    fs::create_directories(folder);
    WriteString(HKEY_LOCAL_MACHINE, std::wstring(GameKey) + game, L"Installed Path", folder.wstring(),
                KEY_WOW64_32KEY);
    // Without its INI file saying otherwise Morrowind writes no screenshot,
    // and the window would say so over everything else.
    if (std::wstring(game) == L"Morrowind" && !fs::exists(folder / L"Morrowind.ini")) {
      std::ofstream(folder / L"Morrowind.ini", std::ios::binary) << "[General]\r\nScreen Shot Enable=1\r\n";
    }
  }
  // Start pressed in the window; answers once the manager runs and has
  // made target, its first game's Screen Shots folder.
  void StartTheManager(HWND window, const fs::path& target) {
    const HWND button = Control(window, ControlId::CmdStartStop);
    driver::Click(button);
    ASSERT_TRUE(driver::WaitFor(
        [&] { return driver::Text(button) == L"Running, Click to Stop" && driver::Enabled(button); }, 30000));
    ASSERT_TRUE(driver::WaitFor([&] { return fs::exists(target); }, 20000));
  }
  void MadeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    madeFolders_.push_back(folder);
  }
  // Morrowind in a folder of its own, Oblivion under Program Files with a
  // VirtualStore twin, Skyrim in a Steam library; answers the games line.
  std::wstring InstallMarkedGames() {
    InstallGame(L"Morrowind", work_ / L"Games" / L"Morrowind");
    InstallGame(L"Skyrim", work_ / L"Steam" / L"steamapps" / L"common" / L"Skyrim");
    const fs::path programFiles = KnownFolder(CSIDL_PROGRAM_FILES);
    const fs::path oblivion = programFiles / (L"Quarrow Test " + std::to_wstring(GetCurrentProcessId()));
    MadeFolder(oblivion);
    InstallGame(L"Oblivion", oblivion / L"Oblivion");
    const fs::path store = KnownFolder(CSIDL_LOCAL_APPDATA) / L"VirtualStore" / oblivion.relative_path();
    MadeFolder(store / L"Oblivion");
    madeFolders_.push_back(KnownFolder(CSIDL_LOCAL_APPDATA) / L"VirtualStore" / *oblivion.relative_path().begin());
    InstallGame(L"FalloutNV", work_ / L"Games" / L"FalloutNV");
    // A folder the player added, and one that has gone since.
    fs::create_directories(work_ / L"Indie" / L"Shots");
    WriteString(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Folders", L"Indie", (work_ / L"Indie" / L"Shots").wstring());
    WriteString(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Folders", L"Gone", (work_ / L"Gone").wstring());
    return L"Morrowind, UAC-Oblivion, Skyrim(Steamy), New Vegas, Indie";
  }
  // The lines the folder list shows for InstallMarkedGames.
  std::vector<std::wstring> MarkedFolderLines() const {
    return {MissingFolderLine(L"Gone", (work_ / L"Gone").wstring()), L"Indie: " + (work_ / L"Indie" / L"Shots").wstring()};
  }
  // Every control in its container, where the layout lets it stand at dpi.
  // The layout's stretch for the window's language (1000 in English).
  static int StretchOf(HWND window) {
    return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(window, StretchProperty)));
  }
  void ExpectLaidOut(HWND window, int dpi) {
    const SIZE client = driver::ClientSize(window);
    const int stretch = StretchOf(window);
    EXPECT_GE(stretch, 1000) << dpi;
    EXPECT_EQ(client.cx, TwipsToPixels(Stretched(ClientWidthTwips, stretch), dpi)) << dpi;
    EXPECT_EQ(client.cy, TwipsToPixels(ClientHeightTwips, dpi)) << dpi;
    for (const ControlSpec& item : SettingsControls) {
      const HWND found = Control(window, item.Id);
      if (!found) continue;
      // The links stand in a box of their own, which scrolls them.
      const HWND control = item.Kind == ControlKind::Link ? GetParent(found) : found;
      const std::string name(item.Name, item.Name + wcslen(item.Name));
      EXPECT_EQ(GetParent(control), item.ParentId ? driver::FindControl(window, item.ParentId) : window) << name;
      const RECT r = driver::RectInParent(control);
      EXPECT_EQ(PlacementFault(item, {r.left, r.top, r.right - r.left, r.bottom - r.top}, dpi, stretch), "")
          << name << " at " << dpi;
    }
  }

  // Starts the utility and answers its window once it is visible.
  HWND Open(Program& utility) {
    // A function that returns a value cannot use ASSERT, so failures are only recorded and null
    // may come back: callers must check the handle before using it. The handle is good as long as
    // the Program passed in still runs.
    EXPECT_TRUE(utility.Started());
    const HWND window = driver::FindSettingsWindow(utility.Id(), 20000);
    EXPECT_NE(window, nullptr) << "no Settings window appeared";
    return window;
  }
  HWND Control(HWND window, int id) {
    const HWND control = driver::FindControl(window, id);
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
  }

  fs::path bin_;
  fs::path work_;
  fs::path shortcut_;
  fs::path documents_;
  // Holds nothing when there was no entry before; documentsMoved_ tells whether it is to be put
  // back at all.
  std::optional<std::wstring> documentsEntry_;
  bool documentsMoved_ = false;
  // One entry for each of Games, by index; an empty one means the value was absent and is deleted
  // again.
  std::vector<std::optional<std::wstring>> savedGames_;
  std::vector<fs::path> madeFolders_;
  std::optional<std::wstring> decorated_;
  std::vector<DpiPlace> dpiPlaces_;
  // Static because the suite's set-up and tear-down are static and run once around all the tests,
  // while each test has a fixture object of its own.
  static inline bool tahomaFound_ = false;
};

// The list belongs to another process, but the system copies the text of these standard list
// messages across, so a local buffer works. Should the count come back as LB_ERR, which is -1, the
// loop does not run and the answer is an empty list.
std::vector<std::wstring> ListLines(HWND list) {
  std::vector<std::wstring> lines;
  const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes. For the five characters of
    // Indie the buffer gets six places and the resize below brings it back to five; without it the
    // strings would end in a NUL and compare unequal.
    std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()))));
    lines.push_back(text);
  }
  return lines;
}

// The command line a process was started with, as the system keeps it.
std::wstring CommandLineOf(DWORD processId) {
  using QueryFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  // Looked up at run time, so no import library is needed. The step through void (*)() is there
  // for GCC, whose warning on casts between function types accepts that type as matching any
  // other.
  const auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  // The limited right is enough for this query and is granted more often than the full one. An
  // empty answer, here or below, sends the caller on to its next source.
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!query || !process) return L"";
  // ProcessCommandLineInformation: a UNICODE_STRING followed by its text.
  std::vector<unsigned char> buffer(64 * 1024);
  ULONG length = 0;
  // Zero is the success status. Anything else, such as a system that does not know this query,
  // gives an empty string.
  if (query(process.Get(), 60, buffer.data(), static_cast<ULONG>(buffer.size()), &length) != 0) return L"";
  // Has the same layout as UNICODE_STRING, so the start of the buffer can be read through it.
  struct Counted {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
  };
  const auto* text = reinterpret_cast<const Counted*>(buffer.data());
  // Length counts bytes, not characters: 20 bytes are 10 characters. Buffer points into the local
  // vector, so the text is copied out before that goes away.
  return std::wstring(text->Buffer, text->Length / sizeof(wchar_t));
}

// The command lines of the Linux processes (Wine's among them) that hold
// the text, one a line, read through Wine's Z: drive.
std::wstring UnixCommandLines(const std::wstring& holding) {
  std::wstring lines;
  std::error_code error;
  // With the error argument, a Z:\proc that cannot be opened gives an empty range instead of an
  // exception, and the result is then an empty string.
  for (const auto& entry : fs::directory_iterator(L"Z:\\proc", error)) {
    const std::wstring name = entry.path().filename().wstring();
    // The folders named by digits alone are the processes; other entries of /proc, such as self or
    // meminfo, are passed over.
    if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
    // A process may end between the listing and this line. The stream then fails to open and
    // yields no bytes, which match nothing.
    std::ifstream in(entry.path() / L"cmdline", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Linux separates the arguments with NUL bytes. As spaces they can be searched and printed as
    // one line.
    for (char& c : bytes) c = c == '\0' ? ' ' : c;
    // The first call measures and the second converts. The length is passed explicitly, so no
    // terminator is counted and the string has just the size needed.
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    if (Lower(text).find(Lower(holding)) != std::wstring::npos) lines += text + L"\n";
  }
  return lines;
}

// The titles of a process's visible top-level windows, one a line.
std::wstring WindowTitles(DWORD processId) {
  // Callbacks for EnumWindows cannot capture anything, so the process id and the collected text
  // travel through the LPARAM.
  struct Search {
    DWORD process;
    std::wstring titles;
  } search{processId, L""};
  EnumWindows(
      [](HWND window, LPARAM found) -> BOOL {
        auto* s = reinterpret_cast<Search*>(found);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // TRUE means go on: windows of other processes and hidden ones are skipped without ending
        // the search.
        if (owner != s->process || !IsWindowVisible(window)) return TRUE;
        s->titles += driver::Text(window) + L"\n";
        // And the texts inside it: a browser's address bar holds the path.
        EnumChildWindows(
            window,
            [](HWND child, LPARAM more) -> BOOL {
              auto* t = reinterpret_cast<std::wstring*>(more);
              wchar_t text[1024] = {};
              // GetWindowTextW does not fetch the text of a control in another process, but a sent
              // WM_GETTEXT does.
              SendMessageW(child, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
              if (text[0]) *t += std::wstring(text) + L"\n";
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&s->titles));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.titles;
}

int WindowDpi(HWND window) {
  using Fn = UINT(WINAPI*)(HWND);
  // Asked for at run time because not every Windows has this function. Without it 96 is assumed,
  // the DPI of an unscaled display.
  const auto getDpi = reinterpret_cast<Fn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  return getDpi ? static_cast<int>(getDpi(window)) : 96;
}

TEST_F(Wardset, OpensFilledInFromTheSystem) {
  WriteString(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Quality", L"Value", L"250");
  const std::wstring games = InstallMarkedGames();
  MakeShortcut(shortcut_, bin_ / L"SHOTWARD.exe");

  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);

  // Everything is in place when the window first shows.
  const HWND button = Control(window, ControlId::CmdStartStop);
  EXPECT_EQ(driver::Text(button), L"Stopped, Click to Start");
  EXPECT_EQ(driver::TooltipText(window, button), L"Quarrow Screenshot Manager is NOT Running.");
  EXPECT_TRUE(driver::Enabled(button));
  EXPECT_EQ(driver::Text(Control(window, ControlId::LabelQuality)), L"100%");
  EXPECT_EQ(driver::ScrollPosition(Control(window, ControlId::QSlider)), 0);
  EXPECT_EQ(e2e::GetSetting(L"Quality").value_or(L"<none>"), L"100");
  EXPECT_EQ(driver::Text(Control(window, ControlId::LabelGames)), games);
  EXPECT_EQ(ListLines(Control(window, ControlId::ListFolders)), MarkedFolderLines());
  EXPECT_TRUE(driver::Checked(Control(window, ControlId::CheckStartup)));
  EXPECT_TRUE(fs::exists(shortcut_));

  // The layout: every control in its container, at its place, at this DPI.
  EXPECT_EQ(driver::Text(window), SettingsCaption);
  ExpectLaidOut(window, WindowDpi(window));
  for (const ControlSpec& item : SettingsControls) {
    const HWND control = Control(window, item.Id);
    if (!control) continue;
    const std::string name(item.Name, item.Name + wcslen(item.Name));
    wchar_t className[32] = {};
    GetClassNameW(control, className, 32);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    switch (item.Kind) {
      case ControlKind::Frame:
        EXPECT_EQ(Lower(className), L"button") << name;
        EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_GROUPBOX)) << name;
        EXPECT_EQ(driver::Text(control), item.Caption) << name;
        break;
      case ControlKind::Label: {
        EXPECT_EQ(Lower(className), L"static") << name;
        const DWORD align = item.Align == TextAlign::Center ? SS_CENTER : item.Align == TextAlign::Right ? SS_RIGHT
                                                                                                          : SS_LEFT;
        EXPECT_EQ(style & SS_TYPEMASK, align) << name;
        break;
      }
      case ControlKind::PushButton:
        EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON)) << name;
        break;
      case ControlKind::ListBox:
        EXPECT_EQ(Lower(className), L"listbox") << name;
        EXPECT_TRUE(style & WS_TABSTOP) << name;
        break;
      case ControlKind::Link:
        EXPECT_EQ(Lower(className), L"syslink") << name;
        break;
      case ControlKind::CheckBox:
        EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_AUTOCHECKBOX)) << name;
        EXPECT_EQ(driver::Text(control), item.Caption) << name;
        break;
      case ControlKind::RadioButton:
        EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_AUTORADIOBUTTON)) << name;
        EXPECT_EQ(driver::Text(control), item.Caption) << name;
        break;
      case ControlKind::Lead:
        EXPECT_EQ(Lower(className), L"static") << name;
        EXPECT_EQ(driver::Text(control), item.Caption) << name;
        break;
      case ControlKind::ComboBox:
        EXPECT_EQ(Lower(className), L"combobox") << name;
        EXPECT_TRUE(style & WS_TABSTOP) << name;
        break;
      case ControlKind::VScrollBar: {
        EXPECT_EQ(Lower(className), L"scrollbar") << name;
        EXPECT_EQ(style & SBS_VERT, static_cast<DWORD>(SBS_VERT)) << name;
        int minimum = -1;
        int maximum = -1;
        driver::ScrollRange(control, minimum, maximum);
        EXPECT_EQ(minimum, 0);
        EXPECT_EQ(maximum, 90);
        break;
      }
    }
    const bool takesFocus = item.Id == ControlId::QSlider || item.Id == ControlId::CmdStartStop ||
                            item.Id == ControlId::CheckStartup || item.Id == ControlId::ListFolders ||
                            item.Id == ControlId::CmdAddFolder || item.Id == ControlId::CmdRemoveFolder ||
                            item.Id == ControlId::LinkShots || item.Id == ControlId::CmdTurnOnShots ||
                            item.Id == ControlId::CmdScreenshots || item.Id == ControlId::CheckSound ||
                            item.Id == ControlId::CheckClipboard || item.Id == ControlId::ListLanguage ||
                            (item.Kind == ControlKind::PushButton && item.ParentId == ControlId::FrameOutput) ||
                            // the group's tab stop is its checked button: the defaults here
                            item.Id == ControlId::OptJpeg || item.Id == ControlId::OptClassic;
    EXPECT_EQ((style & WS_TABSTOP) != 0, takesFocus) << name;
  }
  EXPECT_EQ(driver::Text(Control(window, ControlId::LabelServerStatus)), L"Current Operational Status:");

  GUITHREADINFO gui{};
  gui.cbSize = sizeof(gui);
  ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui));
  EXPECT_EQ(gui.hwndFocus, Control(window, ControlId::QSlider)) << "the slider has the focus";

  // The first information text within a tick or two (the prefix reports
  // Windows 6).
  const HWND message = Control(window, ControlId::LabelError);
  EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == InformationTexts[1]; }, 2000))
      << "shows: " << std::string(driver::Text(message).begin(), driver::Text(message).end());
}

TEST_F(Wardset, SliderStoresEveryMove) {
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND slider = Control(window, ControlId::QSlider);
  const HWND label = Control(window, ControlId::LabelQuality);
  EXPECT_EQ(driver::Text(label), L"100%");
  EXPECT_EQ(e2e::GetSetting(L"Quality").value_or(L"<none>"), L"100");

  // One key and what it must lead to. From the top, End goes to position 90, shown as 100 - 90 =
  // 10%; Up then gives 89 and 11%. Page Down moves by one as the arrows do: from 0 to 1, shown as
  // 99%. Each row starts where the one before it ended.
  struct Step {
    WORD key;
    int position;
    const wchar_t* shown;
  };
  for (const Step& step : {Step{VK_END, 90, L"10%"}, Step{VK_UP, 89, L"11%"}, Step{VK_HOME, 0, L"100%"},
                           Step{VK_NEXT, 1, L"99%"}, Step{VK_DOWN, 2, L"98%"}, Step{VK_PRIOR, 1, L"99%"},
                           Step{VK_END, 90, L"10%"}}) {
    driver::Key(slider, step.key);
    EXPECT_EQ(driver::ScrollPosition(slider), step.position) << step.key;
    EXPECT_EQ(driver::Text(label), step.shown) << step.key;
    EXPECT_EQ(e2e::GetSetting(L"Quality").value_or(L"<none>") + L"%", step.shown) << step.key;
  }
}

TEST_F(Wardset, CheckBoxWritesAndRemovesTheLoginShortcut) {
  // A shortcut to a manager elsewhere is not ours: deleted at start.
  MakeShortcut(shortcut_, work_ / L"Old" / L"SHOTWARD.exe");
  ASSERT_TRUE(fs::exists(shortcut_));
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND box = Control(window, ControlId::CheckStartup);
  EXPECT_FALSE(driver::Checked(box));
  EXPECT_FALSE(fs::exists(shortcut_));

  driver::Click(box);
  EXPECT_TRUE(driver::Checked(box));
  ASSERT_TRUE(fs::exists(shortcut_));
  std::wstring workingFolder;
  EXPECT_EQ(Lower(ShortcutTarget(shortcut_, &workingFolder)), Lower((bin_ / L"SHOTWARD.exe").wstring()));
  // The utility stores its folder with a closing backslash, which bin_ lacks, so one is added
  // before comparing.
  EXPECT_EQ(Lower(fs::path(workingFolder).wstring()), Lower(bin_.wstring() + L"\\"));

  driver::Click(box);
  EXPECT_FALSE(driver::Checked(box));
  EXPECT_FALSE(fs::exists(shortcut_));
}

TEST_F(Wardset, StartsAndStopsTheRealManager) {
  ASSERT_TRUE(fs::exists(bin_ / L"SHOTWARD.exe"));
  // With a game to watch the manager keeps running.
  InstallGame(L"Morrowind", work_ / L"Games" / L"Morrowind");
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND button = Control(window, ControlId::CmdStartStop);
  ASSERT_EQ(driver::Text(button), L"Stopped, Click to Start");

  // Stopped first once it is up and watching: it has made its target folder,
  // after clearing the stop request as it starts. Then right after it is
  // seen running, when it may not have got that far, as a player pressing
  // Start and Stop in a row does.
  const fs::path shots = documents_ / L"My Games" / L"Morrowind" / L"Screen Shots";
  // Both rounds use the same window, so the second also shows that a full start and stop leaves
  // the button ready for another.
  for (const bool settled : {true, false}) {
    const std::string round = settled ? "stopped once up" : "stopped at once";
    driver::Click(button);
    EXPECT_FALSE(driver::Enabled(button)) << "Starting, " << round;
    EXPECT_TRUE(driver::WaitFor(
        [&] { return driver::Text(button) == L"Running, Click to Stop" && driver::Enabled(button); }, 30000))
        << round;
    EXPECT_EQ(driver::TooltipText(window, button), L"Quarrow Screenshot Manager is Running.") << round;
    const auto managers = e2e::ProcessesNamed(L"SHOTWARD.exe");
    // Fatal, because managers[0] is read next and an empty list would have no such element.
    ASSERT_EQ(managers.size(), 1u) << round;
    EXPECT_EQ(Lower(e2e::ImageOf(managers[0])), Lower((bin_ / L"SHOTWARD.exe").wstring()))
        << "started from the utility's folder";
    if (settled) {
      EXPECT_TRUE(driver::WaitFor([&] { return fs::exists(shots); }, 20000))
          << "the manager files its pictures in the test's documents folder";
    }

    driver::Click(button);
    // Checked just when the manager was fully up. In the other round it may still be starting, and
    // as it clears the stop request then, the value seen here would depend on timing.
    if (settled) {
      EXPECT_EQ(e2e::GetSetting(L"Quit").value_or(L"<none>"), L"Y");
    }
    EXPECT_FALSE(driver::Enabled(button)) << "Stopping, " << round;
    EXPECT_EQ(driver::Text(button), StoppingCaption) << round;
    EXPECT_TRUE(driver::WaitFor(
        [&] { return driver::Text(button) == L"Stopped, Click to Start" && driver::Enabled(button); }, 30000))
        << round;
    EXPECT_TRUE(e2e::ProcessesNamed(L"SHOTWARD.exe").empty()) << round;
    EXPECT_EQ(driver::TooltipText(window, button), L"Quarrow Screenshot Manager is NOT Running.") << round;
  }
}

// The window asks the manager's session object, not the process list: a
// program that only bears the manager's name, in a folder of its own, is
// not shown as the manager and does not keep the real one from starting.
TEST_F(Wardset, AProgramOfTheManagersNameElsewhereIsNoManager) {
  InstallGame(L"Morrowind", work_ / L"Games" / L"Morrowind");
  const fs::path elsewhere = work_ / L"Elsewhere";
  fs::create_directories(elsewhere);
  // The sleeper runs under the manager's file name but does none of its work, so the process list
  // shows a SHOTWARD.exe without a manager behind it.
  fs::copy_file(bin_ / L"quarrow_sleeper.exe", elsewhere / L"SHOTWARD.exe");
  Program namesake(elsewhere / L"SHOTWARD.exe");
  // The namesake must be listed before the utility opens; otherwise the Stopped caption below
  // would prove nothing.
  ASSERT_TRUE(driver::WaitFor([] { return !e2e::ProcessesNamed(L"SHOTWARD.exe").empty(); }, 10000));

  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND button = Control(window, ControlId::CmdStartStop);
  Sleep(1000);  // four status polls
  EXPECT_EQ(driver::Text(button), L"Stopped, Click to Start");
  EXPECT_EQ(driver::TooltipText(window, button), L"Quarrow Screenshot Manager is NOT Running.");
  EXPECT_TRUE(driver::Enabled(button));

  driver::Click(button);
  EXPECT_TRUE(driver::WaitFor(
      [&] { return driver::Text(button) == L"Running, Click to Stop" && driver::Enabled(button); }, 30000));
  // Two processes bear the name now, the sleeper and the manager just started. After the stop one
  // is left, and the last check makes sure that it is the sleeper.
  EXPECT_EQ(e2e::ProcessesNamed(L"SHOTWARD.exe").size(), 2u) << "the real manager beside its namesake";
  driver::Click(button);
  EXPECT_TRUE(driver::WaitFor(
      [&] { return driver::Text(button) == L"Stopped, Click to Start" && driver::Enabled(button); }, 30000));
  EXPECT_EQ(e2e::ProcessesNamed(L"SHOTWARD.exe").size(), 1u) << "the real manager has stopped";
  EXPECT_TRUE(namesake.Running());
}

TEST_F(Wardset, ASecondCopyEndsWithoutAWindow) {
  Program first(bin_ / L"WARDSET.exe");
  // Opening the first window before the second copy starts settles which of the two is first.
  const HWND window = Open(first);
  ASSERT_NE(window, nullptr);
  Program second(bin_ / L"WARDSET.exe");
  ASSERT_TRUE(second.Started());
  bool shown = false;
  const bool ended = driver::WaitFor(
      [&] {
        // Once true it stays true, so a window seen in any poll counts even if it is gone in the
        // next. It is read before the check for the end, so the last poll looks as well.
        shown = shown || driver::HasVisibleWindow(second.Id());
        return !second.Running();
      },
      20000);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(shown);
  EXPECT_EQ(second.ExitCode(), 0u);
  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(Wardset, ClosesTheEarlierProductAndSaysSo) {
  const fs::path brindle = work_ / L"BRINDLE.exe";
  fs::copy_file(bin_ / L"quarrow_sleeper.exe", brindle);
  Program old(brindle);
  ASSERT_TRUE(old.Started());
  // The utility can close just what is running when it looks, so the process has to be in the list
  // before the utility starts.
  ASSERT_TRUE(driver::WaitFor([] { return !e2e::ProcessesNamed(L"BRINDLE.exe").empty(); }, 10000));

  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(old.EndsWithin(10s)) << "BRINDLE.exe still runs";
  const HWND message = Control(window, ControlId::LabelError);
  EXPECT_TRUE(driver::WaitFor(
      [&] { return driver::Text(message) == L"BRINDLE was found running and was closed, please uninstall BRINDLE!"; },
      1000));
}

// The layout follows the DPI that Wine is set to (read by each new process
// from the machine's and the user's LogPixels): what only the program's own
// start shows, its manifest's DPI awareness and the DPI it takes for its
// window. One DPI other than 96 tells a program that ignores it; the layout
// at each DPI in either font, with every text measured in the font drawn,
// is SettingsWindowTest's matrix, in process. Pictured for the eye.
TEST_F(Wardset, ScalesToTheDisplayDpi) {
  SaveDpi();
  UseTahoma(true);
  const std::wstring games = InstallMarkedGames();
  const fs::path shots = QUARROW_SCREENSHOT_DIR;
  fs::create_directories(shots);
  const int dpi = 144;
  for (const auto& place : dpiPlaces_) WriteNumber(place.root, place.key, L"LogPixels", static_cast<DWORD>(dpi));
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  ExpectLaidOut(window, dpi);
  EXPECT_EQ(driver::Text(Control(window, ControlId::LabelGames)), games);
  const HWND message = Control(window, ControlId::LabelError);
  EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == InformationTexts[1]; }, 2000));
  Sleep(300);  // the label is drawn at the window's next paint
  EXPECT_TRUE(driver::SaveWindowPng(window, (shots / L"wardset-144dpi.png").wstring()));
}

// --- What the manager did and what stops it

// No game installed: the message line says so and why Start does nothing,
// and the real manager, which ends at once, leaves the button enabled.
// The manager's log, read whole; both files, the older first.
std::string ManagerLog() {
  // A log that does not exist adds nothing, so the result is empty when neither file is there.
  // With the older file first, the text reads in the order it was written even if the log was
  // split during a test.
  const fs::path folder = fs::path(e2e::LocalAppData()) / L"Quarrow Screenshot Manager";
  std::string text;
  for (const wchar_t* name : {L"manager.log.1", L"manager.log"}) {
    std::ifstream in(folder / name, std::ios::binary);
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return text;
}

// Called before a test that searches the log, so that lines from an earlier manager cannot satisfy
// it.
void RemoveManagerLog() {
  const fs::path folder = fs::path(e2e::LocalAppData()) / L"Quarrow Screenshot Manager";
  std::error_code ignored;
  for (const wchar_t* name : {L"manager.log.1", L"manager.log"}) fs::remove(folder / name, ignored);
}

// The first JPEG in folder; empty while there is none.
std::wstring FirstJpeg(const fs::path& folder) {
  // Answers the bare name, which is what the window shows after the game. The extension is lowered
  // first, so .JPG is found too.
  for (const std::wstring& name : e2e::FilesIn(folder.wstring())) {
    if (Lower(fs::path(name).extension().wstring()) == L".jpg") return name;
  }
  return {};
}

TEST_F(Wardset, WithNoGameStartEndsAtOnceAndTheWindowSaysWhy) {
  RemoveManagerLog();
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND message = Control(window, ControlId::LabelError);
  const HWND button = Control(window, ControlId::CmdStartStop);
  EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == NoGameText; }, 1000));
  EXPECT_EQ(driver::Text(Control(window, ControlId::LabelGames)), L"");

  // The second round shows that a start which came to nothing leaves the button in working order.
  for (int round = 0; round < 2; ++round) {
    const ULONGLONG pressed = GetTickCount64();
    driver::Click(button);
    EXPECT_FALSE(driver::Enabled(button)) << round;
    EXPECT_EQ(driver::Text(button), StartingCaption) << round;
    // Three seconds against the thirty allowed for a real start: the window has to notice that the
    // manager has ended, not sit out a long wait.
    EXPECT_TRUE(driver::WaitFor(
        [&] { return driver::Enabled(button) && driver::Text(button) == L"Stopped, Click to Start"; }, 3000))
        << "round " << round << ": still " << e2e::Narrow(driver::Text(button));
    std::cout << "button enabled again " << GetTickCount64() - pressed << " ms after Start\n";
    EXPECT_EQ(driver::Text(message), NoGameText) << round;
    EXPECT_TRUE(driver::WaitFor([] { return e2e::ProcessesNamed(L"SHOTWARD.exe").empty(); }, 5000))
        << "the manager ended by itself";
  }
  EXPECT_NE(ManagerLog().find("Problem: No supported game found"), std::string::npos) << ManagerLog();
}

namespace {

// Stands in for a running manager: holds the session's manager object on a
// thread of its own until the window asks it to stop. The real manager puts
// its own record back when another program writes over it, so a test that
// writes the status itself needs a manager that does not.
class StandInManager {
 public:
  StandInManager() : thread_([this] { Run(); }) {
    driver::WaitFor([this] { return held_.load(); }, 5000);
  }
  ~StandInManager() {
    ended_ = true;
    thread_.join();
  }
  StandInManager(const StandInManager&) = delete;
  StandInManager& operator=(const StandInManager&) = delete;
  bool Held() const { return held_; }

 private:
  void Run() {
    const ManagerInstance instance;
    held_ = instance.Held();
    while (!ended_ && e2e::GetSetting(L"Quit").value_or(L"") != L"Y") Sleep(50);
    e2e::SetSetting(L"Quit", L"");
  }
  std::atomic<bool> held_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace

// The manager's status as the manager writes it (the test writes it here),
// read by the window while a manager runs: a problem shows as a warning
// until it is over, a new picture by its file name. Pictured at 96 and 144
// DPI, with the no-game text, for the eye.
TEST_F(Wardset, ShowsTheManagersWarningsAndItsLastPicture) {
  SaveDpi();
  const fs::path shots = QUARROW_SCREENSHOT_DIR;
  fs::create_directories(shots);
  InstallGame(L"Morrowind", work_ / L"Games" / L"Morrowind");
  const fs::path target = documents_ / L"My Games" / L"Morrowind" / L"Screen Shots";
  for (const int dpi : {96, 144}) {
    for (const auto& place : dpiPlaces_) WriteNumber(place.root, place.key, L"LogPixels", static_cast<DWORD>(dpi));
    const std::wstring suffix = std::to_wstring(dpi) + L"dpi.png";
    e2e::DeleteValue(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Status", L"Value");
    {
      Program utility(bin_ / L"WARDSET.exe");
      const HWND window = Open(utility);
      ASSERT_NE(window, nullptr);
      ExpectLaidOut(window, dpi);
      const HWND button = Control(window, ControlId::CmdStartStop);
      const HWND message = Control(window, ControlId::LabelError);
      const StandInManager manager;
      ASSERT_TRUE(manager.Held());
      ASSERT_TRUE(driver::WaitFor(
          [&] { return driver::Text(button) == L"Running, Click to Stop" && driver::Enabled(button); }, 30000));

      ManagerStatus::Status status;
      status.Running = true;
      status.Started = {2026, 12, 19, 14, 0, 0};
      status.Problems = {{ManagerStatus::ProblemKind::TargetNotFolder, target.wstring(),
                          ManagerStatus::CauseCode::TargetNotFolder}};
      ASSERT_TRUE(ManagerStatus::Write(ManagerStatus::Encode(status)));
      ULONGLONG written = GetTickCount64();
      const std::wstring warning = L"Warning: The Screen Shots folder is a file: Documents\\My Games\\Morrowind\\Screen Shots";
      EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == warning; }, 5000))
          << e2e::Narrow(driver::Text(message));
      std::cout << "warning shown " << GetTickCount64() - written << " ms after the status\n";
      Sleep(300);
      EXPECT_TRUE(driver::SaveWindowPng(window, (shots / (L"wardset-warning-" + suffix)).wstring()));
      // Through a whole turn of the rotation.
      Sleep(dpi == 96 ? 22000 : 0);
      EXPECT_EQ(driver::Text(message), warning);

      status.Problems.clear();
      status.SavedSinceStart = 1;
      status.Last = ManagerStatus::Picture{L"Morrowind", (target / L"Mar 5 2011 14_07_09.jpg").wstring(),
                                           {2011, 3, 5, 14, 7, 9}};
      ASSERT_TRUE(ManagerStatus::Write(ManagerStatus::Encode(status)));
      written = GetTickCount64();
      const std::wstring last = L"Last screenshot: Morrowind, Mar 5 2011 14_07_09.jpg";
      EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == last; }, 2000))
          << e2e::Narrow(driver::Text(message));
      std::cout << "last picture shown " << GetTickCount64() - written << " ms after the status\n";
      Sleep(300);
      EXPECT_TRUE(driver::SaveWindowPng(window, (shots / (L"wardset-last-" + suffix)).wstring()));

      driver::Click(button);
      EXPECT_EQ(driver::Text(button), StoppingCaption);
      EXPECT_TRUE(driver::WaitFor(
          [&] { return driver::Text(button) == L"Stopped, Click to Start" && driver::Enabled(button); }, 30000));
      EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) != last; }, 12000))
          << "the last picture is not news once the manager has stopped";
    }
    {
      // No game: the text that says why Start does nothing.
      e2e::DeleteValue(HKEY_LOCAL_MACHINE, std::wstring(GameKey) + L"Morrowind", L"Installed Path", KEY_WOW64_32KEY);
      Program utility(bin_ / L"WARDSET.exe");
      const HWND window = Open(utility);
      ASSERT_NE(window, nullptr);
      const HWND message = Control(window, ControlId::LabelError);
      EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == NoGameText; }, 2000));
      Sleep(300);
      EXPECT_TRUE(driver::SaveWindowPng(window, (shots / (L"wardset-nogame-" + suffix)).wstring()));
      InstallGame(L"Morrowind", work_ / L"Games" / L"Morrowind");
    }
  }
}

// The real manager started from the window tells it what it does: a new
// picture by its name, a Screen Shots folder made a file as a warning naming
// it until it is mended and the waiting screenshot converted; every step a
// line of its log.
TEST_F(Wardset, TheRealManagersPictureAndProblemReachTheWindow) {
  RemoveManagerLog();
  const fs::path game = work_ / L"Games" / L"Morrowind";
  InstallGame(L"Morrowind", game);
  const fs::path target = documents_ / L"My Games" / L"Morrowind" / L"Screen Shots";
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND button = Control(window, ControlId::CmdStartStop);
  const HWND message = Control(window, ControlId::LabelError);
  ASSERT_NO_FATAL_FAILURE(StartTheManager(window, target));

  e2e::WriteBitmap((game / L"ScreenShot1.bmp").wstring(), 64, 48, e2e::UtcTime(2011, 3, 5, 14, 7, 9));
  std::wstring jpeg;
  ASSERT_TRUE(driver::WaitFor([&] { return !(jpeg = FirstJpeg(target)).empty(); }, 20000));
  ULONGLONG since = GetTickCount64();
  const std::wstring last = L"Last screenshot: Morrowind, " + jpeg;
  EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == last; }, 2000))
      << e2e::Narrow(driver::Text(message));
  std::cout << "the picture's name shown " << GetTickCount64() - since << " ms after its JPEG\n";

  // Screen Shots made a file: the next screenshot waits, and the window says why.
  fs::remove_all(target);
  { std::ofstream(target) << "not a folder"; }
  e2e::WriteBitmap((game / L"ScreenShot2.bmp").wstring(), 64, 48, e2e::UtcTime(2011, 3, 5, 14, 8, 0));
  since = GetTickCount64();
  const std::wstring warning = L"Warning: The Screen Shots folder is a file: Documents\\My Games\\Morrowind\\Screen Shots";
  EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == warning; }, 5000))
      << e2e::Narrow(driver::Text(message));
  std::cout << "the warning shown " << GetTickCount64() - since << " ms after the screenshot\n";
  EXPECT_TRUE(fs::exists(game / L"ScreenShot2.bmp")) << "kept while it cannot be filed";
  fs::create_directories(QUARROW_SCREENSHOT_DIR);
  EXPECT_TRUE(driver::SaveWindowPng(window, (fs::path(QUARROW_SCREENSHOT_DIR) / L"wardset-real-warning.png").wstring()));

  // Mended: the warning goes once the screenshot is converted.
  fs::remove(target);
  EXPECT_TRUE(driver::WaitFor([&] { return !FirstJpeg(target).empty(); }, 60000)) << "converted once mended";
  EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) != warning; }, 2000))
      << e2e::Narrow(driver::Text(message));
  // The bitmap goes just after its JPEG is saved, the problem with the save.
  EXPECT_TRUE(driver::WaitFor([&] { return !fs::exists(game / L"ScreenShot2.bmp"); }, 5000));

  driver::Click(button);
  EXPECT_TRUE(driver::WaitFor(
      [&] { return driver::Text(button) == L"Stopped, Click to Start" && driver::Enabled(button); }, 30000));
  const std::string log = ManagerLog();
  const std::vector<std::string> lines = {"Started, watching 1 game", "Saved Morrowind screenshot",
                                          "Problem: The Screen Shots folder is a file: " + e2e::Narrow(target.wstring()),
                                          "Over: The Screen Shots folder is a file",
                                          "Stopped after saving 2 screenshots"};
  for (const std::string& line : lines) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  RemoveManagerLog();
}

// An added folder that has gone is a warning naming it, while the game
// beside it is watched and converted as ever.
TEST_F(Wardset, AMissingAddedFolderIsAWarningAndTheGamesGoOn) {
  RemoveManagerLog();
  const fs::path game = work_ / L"Games" / L"Morrowind";
  InstallGame(L"Morrowind", game);
  // This folder is not created at any point, so the warning about it has to last for the whole
  // test.
  const fs::path gone = work_ / L"Gone";
  WriteString(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Folders", L"Gone", gone.wstring());
  const fs::path target = documents_ / L"My Games" / L"Morrowind" / L"Screen Shots";
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND button = Control(window, ControlId::CmdStartStop);
  const HWND message = Control(window, ControlId::LabelError);
  driver::Click(button);
  const std::wstring warning = L"Warning: A game folder is missing or cannot be read: " + gone.wstring();
  EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == warning; }, 10000))
      << e2e::Narrow(driver::Text(message));
  EXPECT_EQ(driver::Text(button), L"Running, Click to Stop");
  ASSERT_TRUE(driver::WaitFor([&] { return fs::exists(target); }, 20000));
  e2e::WriteBitmap((game / L"ScreenShot1.bmp").wstring(), 64, 48, e2e::UtcTime(2011, 3, 5, 14, 7, 9));
  EXPECT_TRUE(driver::WaitFor([&] { return !FirstJpeg(target).empty(); }, 20000));
  // A picture has been saved by now, which would otherwise be shown as the last screenshot: the
  // warning outranks it.
  EXPECT_EQ(driver::Text(message), warning) << "the warning stands while its folder is away";
  fs::create_directories(QUARROW_SCREENSHOT_DIR);
  EXPECT_TRUE(driver::SaveWindowPng(window, (fs::path(QUARROW_SCREENSHOT_DIR) / L"wardset-missing-folder.png").wstring()));
  driver::Click(button);
  EXPECT_TRUE(driver::WaitFor(
      [&] { return driver::Text(button) == L"Stopped, Click to Start" && driver::Enabled(button); }, 30000));
  EXPECT_NE(ManagerLog().find("Problem: A game folder is missing or cannot be read: " + e2e::Narrow(gone.wstring())),
            std::string::npos);
  RemoveManagerLog();
}

// Real keystrokes, as a player gives them.
namespace {

void SendKeys(std::vector<INPUT> keys) {
  SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
  Sleep(150);
}

INPUT KeyInput(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

void Press(WORD vk) { SendKeys({KeyInput(vk, false), KeyInput(vk, true)}); }

void PressAlt(WORD letter) {
  SendKeys({KeyInput(VK_MENU, false), KeyInput(letter, false), KeyInput(letter, true), KeyInput(VK_MENU, true)});
}

void Type(const std::wstring& text) {
  std::vector<INPUT> keys;
  for (const wchar_t c : text) {
    for (const bool up : {false, true}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wScan = static_cast<WORD>(c);
      input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
      keys.push_back(input);
    }
  }
  SendKeys(keys);
}

HWND FocusOf(HWND window) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof(gui);
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui);
  return gui.hwndFocus;
}

}  // namespace

// Tab reaches a game's link after the window's other controls; Enter opens
// the system's file browser (Wine's explorer) on that game's folder.
TEST_F(Wardset, TheKeyboardOpensAGamesScreenShotsFolderInTheFileBrowser) {
  InstallGame(L"Morrowind", work_ / L"Games" / L"Morrowind");
  const fs::path target = documents_ / L"My Games" / L"Morrowind" / L"Screen Shots";
  fs::create_directories(target);
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND links = Control(window, ControlId::LinkShots);
  EXPECT_EQ(driver::Text(links), L"<a>Morrowind</a>");
  SetForegroundWindow(window);
  ASSERT_TRUE(driver::WaitFor([&] { return GetForegroundWindow() == window; }, 5000)) << "the window is not in front";
  const auto before = e2e::ProcessesNamed(L"explorer.exe");
  for (int i = 0; i < 7; ++i) Press(VK_TAB);  // the language choice among them
  ASSERT_TRUE(driver::WaitFor([&] { return FocusOf(window) == links; }, 2000)) << "Tab does not reach the links";
  Press(VK_RETURN);
  DWORD browser = 0;
  EXPECT_TRUE(driver::WaitFor(
      [&] {
        for (const DWORD id : e2e::ProcessesNamed(L"explorer.exe")) {
          if (std::find(before.begin(), before.end(), id) == before.end()) browser = id;
        }
        return browser != 0;
      },
      10000))
      << "no file browser started";
  if (browser) {
    // The browser's command line where the system tells it, else the titles
    // of its windows, which name the folder it shows.
    std::wstring seen = CommandLineOf(browser);
    const auto names = [&] { return Lower(seen).find(Lower(target.wstring())) != std::wstring::npos; };
    // Wine keeps no command line for the asking, but its Linux processes
    // carry it.
    if (!names()) seen += L"\n" + UnixCommandLines(L"explorer");
    if (!names()) seen += L"\n" + WindowTitles(browser);
    std::cout << "file browser: " << e2e::Narrow(seen) << "\n";
    EXPECT_TRUE(names()) << e2e::Narrow(seen);
    e2e::EndProcess(browser);
  }
}

// Real keystrokes and a real click, as a player gives them: Tab goes round
// the three controls that take the focus, Space works the check box, and the
// box keeps the focus after each use.
TEST_F(Wardset, TheKeyboardAndTheMouseWorkTheCheckBoxAndItKeepsTheFocus) {
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND slider = Control(window, ControlId::QSlider);
  const HWND button = Control(window, ControlId::CmdStartStop);
  const HWND box = Control(window, ControlId::CheckStartup);
  SetForegroundWindow(window);
  ASSERT_TRUE(driver::WaitFor([&] { return GetForegroundWindow() == window; }, 5000)) << "the window is not in front";
  ASSERT_TRUE(driver::WaitFor([&] { return FocusOf(window) == slider; }, 2000));

  struct Step {
    const char* what;
    WORD key;  // 0: a click on the box
    HWND focused;
    std::optional<bool> checked;
  };
  const HWND list = Control(window, ControlId::ListFolders);
  const HWND add = Control(window, ControlId::CmdAddFolder);
  const HWND remove = Control(window, ControlId::CmdRemoveFolder);
  const HWND links = Control(window, ControlId::LinkShots);
  const HWND screenshots = Control(window, ControlId::CmdScreenshots);
  const HWND jpeg = Control(window, ControlId::OptJpeg);
  const HWND classic = Control(window, ControlId::OptClassic);
  const HWND choose = Control(window, ControlId::CmdChooseSaveFolder);
  const HWND open = Control(window, ControlId::CmdOpenSaveFolder);
  const HWND standard = Control(window, ControlId::CmdDefaultSaveFolder);
  const HWND sound = Control(window, ControlId::CheckSound);
  const HWND clipboard = Control(window, ControlId::CheckClipboard);
  const HWND language = Control(window, ControlId::ListLanguage);
  for (const Step& step : {Step{"Tab", VK_TAB, button, std::nullopt}, Step{"Tab", VK_TAB, box, std::nullopt},
                           Step{"Space", VK_SPACE, box, true}, Step{"Space", VK_SPACE, box, false},
                           Step{"Tab", VK_TAB, language, std::nullopt}, Step{"Tab", VK_TAB, list, std::nullopt}, Step{"Tab", VK_TAB, add, std::nullopt},
                           Step{"Tab", VK_TAB, remove, std::nullopt},
                           Step{"Tab", VK_TAB, links, std::nullopt},
                           Step{"Tab", VK_TAB, screenshots, std::nullopt},
                           // The output's group after all of these, the move button hidden.
                           Step{"Tab", VK_TAB, jpeg, std::nullopt}, Step{"Tab", VK_TAB, classic, std::nullopt},
                           Step{"Tab", VK_TAB, choose, std::nullopt}, Step{"Tab", VK_TAB, open, std::nullopt},
                           Step{"Tab", VK_TAB, standard, std::nullopt},
                           // The signals' boxes last.
                           Step{"Tab", VK_TAB, sound, std::nullopt}, Step{"Tab", VK_TAB, clipboard, std::nullopt},
                           Step{"Tab", VK_TAB, slider, std::nullopt}, Step{"a click", 0, box, true},
                           Step{"Space", VK_SPACE, box, false}}) {
    if (step.key) {
      Press(step.key);
    } else {
      RECT r{};
      GetWindowRect(box, &r);
      SetCursorPos(r.left + 8, (r.top + r.bottom) / 2);
      INPUT clicks[2] = {};
      clicks[0].type = clicks[1].type = INPUT_MOUSE;
      clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
      clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
      SendInput(2, clicks, sizeof(INPUT));
    }
    EXPECT_TRUE(driver::WaitFor(
        [&] {
          return FocusOf(window) == step.focused && (!step.checked || driver::Checked(box) == *step.checked);
        },
        3000))
        << step.what;
    if (step.checked) {
      EXPECT_EQ(fs::exists(shortcut_), *step.checked) << step.what;
    }
  }
}

// Real keystrokes alone remove an added folder: Tab past the language
// choice to the list, an arrow to its line, Tab to Remove Folder, Space; the
// games line follows.
TEST_F(Wardset, TheKeyboardAloneRemovesAnAddedFolder) {
  const std::wstring games = InstallMarkedGames();
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND list = Control(window, ControlId::ListFolders);
  ASSERT_EQ(ListLines(list), MarkedFolderLines());
  SetForegroundWindow(window);
  ASSERT_TRUE(driver::WaitFor([&] { return GetForegroundWindow() == window; }, 5000)) << "the window is not in front";
  for (const int key : {VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_DOWN, VK_DOWN, VK_TAB, VK_TAB, VK_SPACE}) {
    Press(static_cast<WORD>(key));
  }
  EXPECT_TRUE(driver::WaitFor([&] { return ListLines(list) == std::vector<std::wstring>{MarkedFolderLines()[0]}; },
                              3000));
  EXPECT_FALSE(e2e::ReadText(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Folders", L"Indie").has_value());
  EXPECT_TRUE(e2e::ReadText(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Folders", L"Gone").has_value());
  EXPECT_EQ(driver::Text(Control(window, ControlId::LabelGames)), L"Morrowind, UAC-Oblivion, Skyrim(Steamy), New Vegas");
  EXPECT_TRUE(driver::WaitFor(
      [&] { return driver::Text(Control(window, ControlId::LabelError)) == FolderRemovedNotice; }, 3000));
}

// Real keystrokes alone add a folder: Alt+A opens the system's folder
// picker, the folder's path is typed and taken with Enter, the name dialog
// proposes the folder's own name, typing replaces it, Enter stores it.
TEST_F(Wardset, TheKeyboardAloneAddsAFolderThroughThePickerAndTheNameDialog) {
  const fs::path folder = work_ / L"Picked Shots";
  fs::create_directories(folder);
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  SetForegroundWindow(window);
  ASSERT_TRUE(driver::WaitFor([&] { return GetForegroundWindow() == window; }, 5000)) << "the window is not in front";
  // A dialog of the utility's, other than its window, in front.
  const auto dialogInFront = [&]() -> HWND {
    const HWND front = GetForegroundWindow();
    DWORD process = 0;
    GetWindowThreadProcessId(front, &process);
    return front && front != window && process == utility.Id() ? front : nullptr;
  };
  PressAlt('A');
  HWND picker = nullptr;
  ASSERT_TRUE(driver::WaitFor([&] { return (picker = dialogInFront()) != nullptr; }, 10000)) << "no folder picker";
  Sleep(500);
  Type(folder.wstring());
  Press(VK_RETURN);
  HWND named = nullptr;
  ASSERT_TRUE(driver::WaitFor(
      [&] { return (named = dialogInFront()) != nullptr && driver::Text(named) == NameDialogCaption; }, 10000))
      << "no name dialog after the picker";
  Sleep(300);
  Type(L"Picked: Game");
  Press(VK_RETURN);
  EXPECT_TRUE(driver::WaitFor(
      [&] {
        return e2e::ReadText(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Folders", L"Picked: Game") ==
               std::optional<std::wstring>(folder.wstring());
      },
      5000));
  EXPECT_EQ(ListLines(Control(window, ControlId::ListFolders)),
            std::vector<std::wstring>{L"Picked: Game: " + folder.wstring()});
  EXPECT_EQ(driver::Text(Control(window, ControlId::LabelGames)), L"Picked: Game");
}

// --- The output's group

namespace {

// A stored setting's text, "<none>" when there is none.
std::wstring Setting(const wchar_t* section) { return e2e::GetSetting(section).value_or(L"<none>"); }

}  // namespace

// Real keystrokes alone: Tab into the format's group, an arrow to PNG, Tab
// to the names, an arrow to Sortable, a mnemonic for JPEG+PNG, Tab to
// Default and Space, which clears the chosen folder; each stored at once as
// the manager reads it. Outside a Proton prefix there is no warning.
TEST_F(Wardset, TheKeyboardAloneChoosesTheFormatTheNamesAndTheDefaultFolder) {
  WriteString(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\SaveFolder", L"Value", (work_ / L"Shots").wstring());
  WriteString(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Naming", L"Value", L"newest");  // unreadable
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND folder = Control(window, ControlId::LabelSaveFolder);
  EXPECT_EQ(driver::Text(folder), (work_ / L"Shots").wstring() + L"\\<game>");
  EXPECT_TRUE(driver::Checked(Control(window, ControlId::OptJpeg)));
  EXPECT_TRUE(driver::Checked(Control(window, ControlId::OptClassic))) << "an unreadable value shows as the default";
  EXPECT_EQ(Setting(L"Naming"), L"newest") << "and stays as it is";
  EXPECT_EQ(driver::Text(Control(window, ControlId::LabelSaveNote)), L"");
  EXPECT_FALSE(IsWindowVisible(Control(window, ControlId::CmdMoveOut)));
  SetForegroundWindow(window);
  ASSERT_TRUE(driver::WaitFor([&] { return GetForegroundWindow() == window; }, 5000)) << "the window is not in front";
  ASSERT_TRUE(driver::WaitFor([&] { return FocusOf(window) == Control(window, ControlId::QSlider); }, 2000));

  // Slider, button, check box, language, list, Add, Remove, links,
  // Screenshots: the format next.
  for (int i = 0; i < 9; ++i) Press(VK_TAB);
  EXPECT_TRUE(driver::WaitFor([&] { return FocusOf(window) == Control(window, ControlId::OptJpeg); }, 2000));
  Press(VK_RIGHT);
  EXPECT_TRUE(driver::WaitFor([&] { return Setting(L"Format") == L"PNG"; }, 3000)) << e2e::Narrow(Setting(L"Format"));
  EXPECT_TRUE(driver::Checked(Control(window, ControlId::OptPng)));
  Press(VK_TAB);
  EXPECT_TRUE(driver::WaitFor([&] { return FocusOf(window) == Control(window, ControlId::OptClassic); }, 2000));
  Press(VK_DOWN);
  EXPECT_TRUE(driver::WaitFor([&] { return Setting(L"Naming") == L"Sortable"; }, 3000)) << e2e::Narrow(Setting(L"Naming"));
  EXPECT_TRUE(driver::Checked(Control(window, ControlId::OptSortable)));
  PressAlt('W');
  EXPECT_TRUE(driver::WaitFor([&] { return Setting(L"Format") == L"WEBP"; }, 3000)) << e2e::Narrow(Setting(L"Format"));
  EXPECT_TRUE(driver::Checked(Control(window, ControlId::OptWebp)));
  PressAlt('B');
  EXPECT_TRUE(driver::WaitFor([&] { return Setting(L"Format") == L"JPEG+WEBP"; }, 3000))
      << e2e::Narrow(Setting(L"Format"));
  EXPECT_TRUE(driver::Checked(Control(window, ControlId::OptJpegWebp)));
  // The signals' boxes: the sound on and the clipboard off unless stored.
  EXPECT_TRUE(driver::Checked(Control(window, ControlId::CheckSound)));
  EXPECT_FALSE(driver::Checked(Control(window, ControlId::CheckClipboard)));
  PressAlt('U');
  EXPECT_TRUE(driver::WaitFor([&] { return Setting(L"Sound") == L"Off"; }, 3000)) << e2e::Narrow(Setting(L"Sound"));
  PressAlt('Y');
  EXPECT_TRUE(driver::WaitFor([&] { return Setting(L"Clipboard") == L"On"; }, 3000))
      << e2e::Narrow(Setting(L"Clipboard"));
  PressAlt('N');
  EXPECT_TRUE(driver::WaitFor([&] { return Setting(L"Format") == L"JPEG+PNG"; }, 3000)) << e2e::Narrow(Setting(L"Format"));
  EXPECT_TRUE(driver::Checked(Control(window, ControlId::OptJpegPng)));
  EXPECT_FALSE(driver::Checked(Control(window, ControlId::OptPng)));

  PressAlt('D');
  EXPECT_TRUE(driver::WaitFor([&] { return Setting(L"SaveFolder").empty(); }, 3000)) << e2e::Narrow(Setting(L"SaveFolder"));
  EXPECT_EQ(driver::Text(folder), DefaultSaveFolderText);
  EXPECT_TRUE(driver::WaitFor(
      [&] { return driver::Text(Control(window, ControlId::LabelError)) == SaveFolderDefaultNotice; }, 3000))
      << "the notice, at the next tick";
  EXPECT_EQ(Setting(L"Format"), L"JPEG+PNG");
  EXPECT_EQ(Setting(L"Naming"), L"Sortable");
}

// Real keystrokes choose the folder through the system's folder picker, as
// Add Folder does: Alt+H, the path typed, Enter.
TEST_F(Wardset, TheKeyboardAloneChoosesTheSaveFolderThroughThePicker) {
  const fs::path chosen = work_ / L"Bilder der Spiele";
  fs::create_directories(chosen);
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(driver::Text(Control(window, ControlId::LabelSaveFolder)), DefaultSaveFolderText);
  SetForegroundWindow(window);
  ASSERT_TRUE(driver::WaitFor([&] { return GetForegroundWindow() == window; }, 5000)) << "the window is not in front";
  PressAlt('H');
  HWND picker = nullptr;
  ASSERT_TRUE(driver::WaitFor(
      [&] {
        const HWND front = GetForegroundWindow();
        DWORD process = 0;
        GetWindowThreadProcessId(front, &process);
        picker = front && front != window && process == utility.Id() ? front : nullptr;
        return picker != nullptr;
      },
      10000))
      << "no folder picker";
  std::cout << "picker: " << e2e::Narrow(driver::Text(picker)) << "\n";
  Sleep(500);
  Type(chosen.wstring());
  Press(VK_RETURN);
  EXPECT_TRUE(driver::WaitFor([&] { return Lower(Setting(L"SaveFolder")) == Lower(chosen.wstring()); }, 10000))
      << e2e::Narrow(Setting(L"SaveFolder"));
  EXPECT_EQ(Lower(driver::Text(Control(window, ControlId::LabelSaveFolder))), Lower(chosen.wstring() + L"\\<game>"));
}

namespace {

}  // namespace

// In a prefix laid out as Steam lays out a Proton game's
// (steamapps/compatdata/<app>/pfx), which its own CTest entry makes, with a
// home of its own: the documents, and so the default folder, lie inside it;
// the window warns and offers the Pictures folder of the Linux home, named
// in the home's user-dirs file; Alt+L stores that folder and makes it, and
// the warning goes. Pictured at 96 and 144 DPI, for the eye.
TEST_F(Wardset, InAProtonPrefixTheWindowWarnsAndMovesThePicturesOutside) {
  const std::wstring unixDocuments = e2e::UnixPathOf(documents_.wstring());
  ASSERT_NE(Lower(unixDocuments).find(L"/steamapps/compatdata/"), std::wstring::npos)
      << "not run in a Proton-shaped prefix: " << e2e::Narrow(unixDocuments);
  wchar_t wineHome[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"WINEHOMEDIR", wineHome, MAX_PATH), 4u);
  const fs::path home = std::wstring(wineHome).substr(4);  // past "\\??\\"
  ASSERT_EQ(Lower(e2e::UnixPathOf(home.wstring())).find(L"/steamapps/compatdata/"), std::wstring::npos) << "the home is outside";
  fs::create_directories(home / L".config");
  { std::ofstream(home / L".config" / L"user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"; }
  const fs::path outside = home / L"Bilder" / L"Quarrow Screenshots";
  std::error_code ignored;
  fs::remove_all(home / L"Bilder", ignored);

  SaveDpi();
  const fs::path shots = QUARROW_SCREENSHOT_DIR;
  fs::create_directories(shots);
  for (const int dpi : {96, 144}) {
    for (const auto& place : dpiPlaces_) WriteNumber(place.root, place.key, L"LogPixels", static_cast<DWORD>(dpi));
    EXPECT_TRUE(TahomaDrawn()) << "the pictures are drawn in Tahoma";
    e2e::DeleteValue(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\SaveFolder", L"Value");
    Program utility(bin_ / L"WARDSET.exe");
    const HWND window = Open(utility);
    ASSERT_NE(window, nullptr);
    ExpectLaidOut(window, dpi);
    const HWND note = Control(window, ControlId::LabelSaveNote);
    const HWND move = Control(window, ControlId::CmdMoveOut);
    EXPECT_EQ(driver::Text(note), ProtonWarning) << dpi;
    EXPECT_TRUE(IsWindowVisible(move)) << dpi;
    EXPECT_EQ(GetNextDlgTabItem(window, Control(window, ControlId::CmdDefaultSaveFolder), FALSE), move)
        << "the move button after Default";
    Sleep(300);
    EXPECT_TRUE(driver::SaveWindowPng(window, (shots / (L"wardset-proton-" + std::to_wstring(dpi) + L"dpi.png")).wstring()));

    SetForegroundWindow(window);
    ASSERT_TRUE(driver::WaitFor([&] { return GetForegroundWindow() == window; }, 5000)) << "the window is not in front";
    PressAlt('L');
    EXPECT_TRUE(driver::WaitFor([&] { return Lower(Setting(L"SaveFolder")) == Lower(outside.wstring()); }, 5000))
        << e2e::Narrow(Setting(L"SaveFolder")) << " at " << dpi;
    EXPECT_TRUE(fs::is_directory(outside)) << "made at once";
    EXPECT_EQ(Lower(driver::Text(Control(window, ControlId::LabelSaveFolder))), Lower(outside.wstring() + L"\\<game>"));
    EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(note).empty() && !IsWindowVisible(move); }, 3000))
        << "the warning goes at " << dpi;
    std::cout << "moved out to " << e2e::Narrow(Setting(L"SaveFolder")) << "\n";
    fs::remove_all(home / L"Bilder", ignored);
  }
  fs::remove(home / L".config" / L"user-dirs.dirs", ignored);
}

// --- A game's own screenshot setting

namespace {

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Morrowind's INI file beside the game turns its screenshots off: the
// window says so and offers the button. With the game running, Alt+T
// leaves the file alone and says why; closed, Tab to the button and Space
// (or Alt+T) set the one value on, every other byte kept and the old file
// kept beside it, and the warning and the button go. Pictured at 96 and 144
// DPI, for the eye.
TEST_F(Wardset, AGamesScreenshotsTurnedOffInItsIniFileAreTurnedOnFromTheKeyboard) {
  SaveDpi();
  const fs::path shots = QUARROW_SCREENSHOT_DIR;
  fs::create_directories(shots);
  const fs::path game = work_ / L"Games" / L"Morrowind";
  InstallGame(L"Morrowind", game);
  const fs::path ini = game / L"Morrowind.ini";
  const fs::path backup = game / L"Morrowind.ini.quarrow-backup";
  // As the game leaves it: CRLF lines, ANSI text (an e acute in a name).
  const std::string off =
      "[Game Files]\r\nGameFile0=Morrowind.esm\r\nGameFile1=Caf\xE9 Ald-ruhn.esp\r\n\r\n"
      "[General]\r\nGamma=1.0000\r\nScreen Shot Enable=0\r\nScreen Shot Base Name=ScreenShot\r\n"
      "Screen Shot Index=3\r\n\r\n[Fonts]\r\nFont 0=Magic_Cards\r\n";
  std::string on = off;
  on.replace(on.find("Screen Shot Enable=0") + 19, 1, "1");
  const std::wstring warning = L"Screenshots are turned off in Morrowind (Morrowind.ini)";
  const fs::path running = work_ / L"Running" / L"Morrowind.exe";
  fs::create_directories(running.parent_path());
  fs::copy_file(bin_ / L"quarrow_child.exe", running);

  for (const int dpi : {96, 144}) {
    for (const auto& place : dpiPlaces_) WriteNumber(place.root, place.key, L"LogPixels", static_cast<DWORD>(dpi));
    WriteBytes(ini, off);
    std::error_code ignored;
    fs::remove(backup, ignored);
    Program utility(bin_ / L"WARDSET.exe");
    const HWND window = Open(utility);
    ASSERT_NE(window, nullptr);
    ExpectLaidOut(window, dpi);
    const HWND message = Control(window, ControlId::LabelError);
    const HWND button = Control(window, ControlId::CmdTurnOnShots);
    EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == warning; }, 3000))
        << e2e::Narrow(driver::Text(message));
    EXPECT_TRUE(IsWindowVisible(button)) << dpi;
    EXPECT_EQ(driver::Text(button), L"&Turn On Screenshots");
    EXPECT_EQ(GetNextDlgTabItem(window, Control(window, ControlId::LinkShots), FALSE), button)
        << "the button after the links";
    Sleep(300);  // the label is drawn at the window's next paint
    EXPECT_TRUE(driver::SaveWindowPng(
        window, (shots / (L"wardset-screenshots-off-" + std::to_wstring(dpi) + L"dpi.png")).wstring()));
    SetForegroundWindow(window);
    ASSERT_TRUE(driver::WaitFor([&] { return GetForegroundWindow() == window; }, 5000)) << "the window is not in front";

    if (dpi == 96) {
      // The game runs: it would write its file back as it quits.
      Program morrowind(running);
      ASSERT_TRUE(driver::WaitFor([] { return !e2e::ProcessesNamed(L"Morrowind.exe").empty(); }, 10000));
      PressAlt('T');
      const std::wstring left = L"Close Morrowind first: it rewrites Morrowind.ini when it quits.";
      EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == left; }, 3000))
          << e2e::Narrow(driver::Text(message));
      EXPECT_EQ(ReadBytes(ini), off) << "left alone";
      EXPECT_FALSE(fs::exists(backup));
      EXPECT_TRUE(IsWindowVisible(button));
      morrowind.End();
      ASSERT_TRUE(driver::WaitFor([] { return e2e::ProcessesNamed(L"Morrowind.exe").empty(); }, 10000));
      // Closed: Tab from the slider to the button, and Space.
      for (int i = 0; i < 12 && FocusOf(window) != button; ++i) Press(VK_TAB);
      ASSERT_EQ(FocusOf(window), button) << "Tab does not reach the button";
      Press(VK_SPACE);
    } else {
      PressAlt('T');
    }
    const std::wstring done = L"Screenshots turned on in Morrowind; the old file is kept as Morrowind.ini.quarrow-backup.";
    EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == done; }, 3000))
        << e2e::Narrow(driver::Text(message));
    EXPECT_EQ(ReadBytes(ini), on) << "one byte changed at " << dpi;
    EXPECT_EQ(ReadBytes(backup), off) << "the old file kept at " << dpi;
    EXPECT_TRUE(driver::WaitFor([&] { return !IsWindowVisible(button); }, 3000)) << "the button goes at " << dpi;
    EXPECT_NE(FocusOf(window), button);
    // Past the notice: the warning does not come back.
    EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) != done; }, 13000));
    EXPECT_NE(driver::Text(message), warning);
  }
}

// --- Stored values as installers, tools and players leave them, each of its
// real type

TEST_F(Wardset, ListsGamesWhoseInstallPathsAreWrittenAsInstallersDo) {
  const fs::path morrowind = work_ / L"Games" / L"Morrowind";
  const fs::path oblivion = work_ / L"Games" / L"Oblivion";
  const fs::path skyrim = work_ / L"Games" / L"Skyrim";
  for (const auto& folder : {morrowind, oblivion, skyrim}) fs::create_directories(folder);
  // The first two characters, such as C:, which the table below replaces with %SystemDrive%. The
  // assertion that both are the same drive makes that replacement lead to the same folder.
  const std::wstring drive = skyrim.wstring().substr(0, 2);
  wchar_t systemDrive[8] = {};
  // The result is the length without the terminator, so 2 means a letter and a colon.
  ASSERT_EQ(GetEnvironmentVariableW(L"SystemDrive", systemDrive, 8), 2u);
  ASSERT_EQ(Lower(systemDrive), Lower(drive));
  const fs::path programFiles = KnownFolder(CSIDL_PROGRAM_FILES);
  const std::wstring inProgramFiles = L"Quarrow Test " + std::to_wstring(GetCurrentProcessId());
  // The second round needs a real folder under Program Files. No twin is made in VirtualStore, so
  // the game must appear without the mark UAC-.
  MadeFolder(programFiles / inProgramFiles / L"Oblivion");

  struct Round {
    StoredValue morrowind, oblivion, skyrim;
    const wchar_t* line;
  };
  // For Skyrim, substr(2) drops the drive from C:\Games\Skyrim and leaves \Games\Skyrim to follow
  // %SystemDrive%. Such text is of type REG_EXPAND_SZ, while the others are plain strings. An
  // empty StoredValue means no value, so the second round lists Oblivion alone.
  const Round rounds[] = {
      // A space before the NUL, double quotes, the system drive to expand.
      {TextValue(morrowind.wstring() + L" "), TextValue(L"\"" + oblivion.wstring() + L"\\\""),
       TextValue(L"%SystemDrive%" + skyrim.wstring().substr(2), REG_EXPAND_SZ), L"Morrowind, Oblivion, Skyrim"},
      // Program Files to expand; no VirtualStore twin, so no UAC- either.
      {StoredValue{}, TextValue(L"%ProgramFiles%\\" + inProgramFiles + L"\\Oblivion", REG_EXPAND_SZ), StoredValue{},
       L"Oblivion"},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(e2e::Narrow(round.line));
    ASSERT_TRUE(WriteValue(HKEY_LOCAL_MACHINE, std::wstring(GameKey) + L"Morrowind", L"Installed Path", round.morrowind,
               KEY_WOW64_32KEY));
    ASSERT_TRUE(WriteValue(HKEY_LOCAL_MACHINE, std::wstring(GameKey) + L"Oblivion", L"Installed Path", round.oblivion,
               KEY_WOW64_32KEY));
    ASSERT_TRUE(WriteValue(HKEY_LOCAL_MACHINE, std::wstring(GameKey) + L"Skyrim", L"Installed Path", round.skyrim,
               KEY_WOW64_32KEY));
    Program utility(bin_ / L"WARDSET.exe");
    const HWND window = Open(utility);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(driver::Text(Control(window, ControlId::LabelGames)), round.line);
    // The window is closed and the process waited for before the next round, as a copy started
    // while this one runs would end without a window.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(utility.EndsWithin(10s));
  }
}

TEST_F(Wardset, ShowsTheStoredQualityOrTheDefaultAndWritesOnlyOverWhatIsNoQuality) {
  const std::wstring key = L"Software\\SHOTWARD\\Quality";
  // What is stored before the start, what the window then shows, and the type and bytes the
  // registry must hold afterwards.
  struct Case {
    const char* what;
    StoredValue stored;
    const wchar_t* shown;
    int position;
    StoredValue after;
  };
  // Text that is no number from 1 to 100 is replaced by 100. A usable value stays as it is: 70
  // gives position 100 - 70 = 30 and remains a number, and 55 keeps its space. For 5 the position
  // would be 95, beyond the slider's end, so it stands at 90 while the label still says 5%.
  const Case cases[] = {
      {"no value", StoredValue{}, L"100%", 0, TextValue(L"100")},
      {"empty", TextValue(L""), L"100%", 0, TextValue(L"100")},
      {"abc", TextValue(L"abc"), L"100%", 0, TextValue(L"100")},
      {"0", TextValue(L"0"), L"100%", 0, TextValue(L"100")},
      {"-5", TextValue(L"-5"), L"100%", 0, TextValue(L"100")},
      {"101", TextValue(L"101"), L"100%", 0, TextValue(L"100")},
      {"REG_DWORD 70", NumberValue(70), L"70%", 30, NumberValue(70)},
      {"REG_DWORD 0", NumberValue(0), L"100%", 0, TextValue(L"100")},
      {"55 with a space", TextValue(L"55 "), L"55%", 45, TextValue(L"55 ")},
      {"5, below the slider", TextValue(L"5"), L"5%", 90, TextValue(L"5")},
      {"10", TextValue(L"10"), L"10%", 90, TextValue(L"10")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteValue(HKEY_CURRENT_USER, key, L"Value", c.stored));
    Program utility(bin_ / L"WARDSET.exe");
    const HWND window = Open(utility);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(driver::Text(Control(window, ControlId::LabelQuality)), c.shown);
    EXPECT_EQ(driver::ScrollPosition(Control(window, ControlId::QSlider)), c.position);
    // Type and raw bytes are compared, not the value read as a number, so rewriting 70 as text or
    // dropping the space after 55 would be noticed.
    const StoredValue after = ReadValue(HKEY_CURRENT_USER, key, L"Value");
    EXPECT_EQ(after.type, c.after.type);
    EXPECT_EQ(after.bytes, c.after.bytes);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(utility.EndsWithin(10s));
  }
}

// --- The busy button and the games' links, from the keyboard

// Space starts the manager; a second Space while it starts changes nothing
// (the login box least of all), and the button has the focus once it runs.
TEST_F(Wardset, ASecondSpaceOnTheBusyButtonChangesNothing) {
  InstallGame(L"Morrowind", work_ / L"Games" / L"Morrowind");
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND button = Control(window, ControlId::CmdStartStop);
  const HWND box = Control(window, ControlId::CheckStartup);
  SetForegroundWindow(window);
  ASSERT_TRUE(driver::WaitFor([&] { return GetForegroundWindow() == window; }, 5000)) << "the window is not in front";
  Press(VK_TAB);
  ASSERT_TRUE(driver::WaitFor([&] { return FocusOf(window) == button; }, 2000));
  for (const bool running : {false, true}) {
    Press(VK_SPACE);
    Sleep(50);  // with the key's own 150 ms: 200 ms after the first
    Press(VK_SPACE);
    Sleep(500);
    EXPECT_FALSE(fs::exists(shortcut_)) << "the second Space made the login shortcut";
    EXPECT_FALSE(driver::Checked(box));
    EXPECT_NE(FocusOf(window), box);
    const wchar_t* settled = running ? L"Stopped, Click to Start" : L"Running, Click to Stop";
    EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(button) == settled && driver::Enabled(button); }, 30000))
        << e2e::Narrow(driver::Text(button));
    EXPECT_TRUE(driver::WaitFor([&] { return FocusOf(window) == button; }, 2000)) << "the button has it back";
  }
}

// Tab and Shift+Tab go through two games' links and on to the next control
// after the last and before the first.
TEST_F(Wardset, TabLeavesTheGamesLinksAtEitherEnd) {
  InstallGame(L"Morrowind", work_ / L"Games" / L"Morrowind");
  InstallGame(L"Oblivion", work_ / L"Games" / L"Oblivion");
  InstallGame(L"Skyrim", work_ / L"Games" / L"Skyrim");
  for (const wchar_t* game : {L"Morrowind", L"Oblivion", L"Skyrim"}) {
    fs::create_directories(documents_ / L"My Games" / game / L"Screen Shots");
  }
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND links = Control(window, ControlId::LinkShots);
  EXPECT_EQ(driver::Text(links), L"<a>Morrowind</a>, <a>Oblivion</a>, <a>Skyrim</a>");
  const HWND remove = Control(window, ControlId::CmdRemoveFolder);
  const HWND jpeg = Control(window, ControlId::OptJpeg);
  SetForegroundWindow(window);
  ASSERT_TRUE(driver::WaitFor([&] { return GetForegroundWindow() == window; }, 5000)) << "the window is not in front";
  SetFocus(nullptr);
  for (int i = 0; i < 7; ++i) Press(VK_TAB);  // the language choice among them
  ASSERT_TRUE(driver::WaitFor([&] { return FocusOf(window) == links; }, 2000)) << "Tab does not reach the links";
  int tabs = 0;
  while (FocusOf(window) == links && tabs < 9) {
    Press(VK_TAB);
    ++tabs;
  }
  // The Screenshots button beside the links comes next.
  EXPECT_EQ(FocusOf(window), Control(window, ControlId::CmdScreenshots)) << "after " << tabs << " Tabs";
  EXPECT_EQ(tabs, 3) << "one Tab for each link";
  Press(VK_TAB);
  EXPECT_TRUE(driver::WaitFor([&] { return FocusOf(window) == jpeg; }, 2000));
  const auto shiftTab = [] {
    SendKeys({KeyInput(VK_SHIFT, false), KeyInput(VK_TAB, false), KeyInput(VK_TAB, true), KeyInput(VK_SHIFT, true)});
  };
  shiftTab();
  ASSERT_TRUE(driver::WaitFor([&] { return FocusOf(window) == Control(window, ControlId::CmdScreenshots); }, 2000));
  shiftTab();
  ASSERT_TRUE(driver::WaitFor([&] { return FocusOf(window) == links; }, 2000));
  int back = 0;
  while (FocusOf(window) == links && back < 9) {
    shiftTab();
    ++back;
  }
  EXPECT_EQ(FocusOf(window), remove) << "after " << back << " Shift+Tabs";
  EXPECT_LE(back, 3);
}

// --- What the window says is the current cause

// The only game's Screen Shots a file at the start: the manager leaves it
// out and ends, and the window says so, not that no game was found.
TEST_F(Wardset, AnEndedManagerSaysWhatItLeftOutAndWhy) {
  RemoveManagerLog();
  SaveDpi();
  const fs::path shots = QUARROW_SCREENSHOT_DIR;
  fs::create_directories(shots);
  InstallGame(L"Morrowind", work_ / L"Games" / L"Morrowind");
  const fs::path target = documents_ / L"My Games" / L"Morrowind" / L"Screen Shots";
  fs::create_directories(target.parent_path());
  { std::ofstream(target) << "not a folder"; }
  const std::wstring warning = std::wstring(L"Warning: ") + ManagerStatus::EnglishCause(ManagerStatus::CauseCode::TargetNotFolderAtStart) +
                               L": Documents\\My Games\\Morrowind\\Screen Shots";
  for (const int dpi : {96, 144}) {
    for (const auto& place : dpiPlaces_) WriteNumber(place.root, place.key, L"LogPixels", static_cast<DWORD>(dpi));
    Program utility(bin_ / L"WARDSET.exe");
    const HWND window = Open(utility);
    ASSERT_NE(window, nullptr);
    const HWND button = Control(window, ControlId::CmdStartStop);
    const HWND message = Control(window, ControlId::LabelError);
    EXPECT_EQ(driver::Text(Control(window, ControlId::LabelGames)), L"Morrowind");
    driver::Click(button);
    EXPECT_TRUE(driver::WaitFor(
        [&] { return driver::Enabled(button) && driver::Text(button) == L"Stopped, Click to Start"; }, 10000));
    EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == warning; }, 3000))
        << e2e::Narrow(driver::Text(message));
    Sleep(300);
    EXPECT_TRUE(
        driver::SaveWindowPng(window, (shots / (L"wardset-left-out-" + std::to_wstring(dpi) + L"dpi.png")).wstring()));
  }
  EXPECT_TRUE(fs::is_regular_file(target)) << "the file is left as it was";
}

// The folder chosen for the pictures first cannot be made, then is a file:
// the window follows the cause as it is now.
TEST_F(Wardset, TheChosenFoldersCurrentCauseIsShown) {
  const fs::path game = work_ / L"Games" / L"Morrowind";
  InstallGame(L"Morrowind", game);
  const fs::path blocker = work_ / L"Blocker";
  const fs::path chosen = blocker / L"Pics";
  { std::ofstream(blocker) << "a file where a folder should be"; }
  WriteString(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\SaveFolder", L"Value", chosen.wstring());
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND button = Control(window, ControlId::CmdStartStop);
  const HWND message = Control(window, ControlId::LabelError);
  driver::Click(button);
  ASSERT_TRUE(driver::WaitFor(
      [&] { return driver::Text(button) == L"Running, Click to Stop" && driver::Enabled(button); }, 30000));
  e2e::WriteBitmap((game / L"ScreenShot1.bmp").wstring(), 64, 48, e2e::UtcTime(2011, 3, 5, 14, 7, 9));
  const std::wstring target = (chosen / L"Morrowind").wstring();
  const std::wstring notMade = std::wstring(L"Warning: ") + ManagerStatus::EnglishCause(ManagerStatus::CauseCode::ChosenNotWritable) + L": " + target;
  EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == notMade; }, 20000))
      << e2e::Narrow(driver::Text(message));
  fs::remove(blocker);
  fs::create_directories(chosen);
  { std::ofstream(chosen / L"Morrowind") << "a file where a folder should be"; }
  const std::wstring aFile = std::wstring(L"Warning: ") + ManagerStatus::EnglishCause(ManagerStatus::CauseCode::ChosenNotFolder) + L": " + target;
  EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == aFile; }, 60000))
      << e2e::Narrow(driver::Text(message));
  EXPECT_TRUE(fs::exists(game / L"ScreenShot1.bmp")) << "kept";
  driver::Click(button);
  EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(button) == L"Stopped, Click to Start"; }, 30000));
}

// Another program writes over the status: the manager writes it again,
// and the warning that stands comes back within seconds.
TEST_F(Wardset, AStatusOverwrittenByAnotherProgramIsWrittenAgain) {
  InstallGame(L"Morrowind", work_ / L"Games" / L"Morrowind");
  const fs::path gone = work_ / L"Gone";
  WriteString(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Folders", L"Gone", gone.wstring());
  Program utility(bin_ / L"WARDSET.exe");
  const HWND window = Open(utility);
  ASSERT_NE(window, nullptr);
  const HWND button = Control(window, ControlId::CmdStartStop);
  const HWND message = Control(window, ControlId::LabelError);
  driver::Click(button);
  const std::wstring warning = L"Warning: A game folder is missing or cannot be read: " + gone.wstring();
  ASSERT_TRUE(driver::WaitFor([&] { return driver::Text(message) == warning; }, 20000))
      << e2e::Narrow(driver::Text(message));
  for (const std::wstring& other : {std::wstring(L"written by another program"), std::wstring(L"SHOTWARD status 1\n")}) {
    ASSERT_TRUE(ManagerStatus::Write(other));
    const ULONGLONG written = GetTickCount64();
    EXPECT_TRUE(driver::WaitFor([] { return ManagerStatus::Read().has_value(); }, 5000)) << "not written again";
    EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == warning; }, 3000))
        << e2e::Narrow(driver::Text(message));
    std::cout << "status written again " << GetTickCount64() - written << " ms after another program's\n";
  }
  driver::Click(button);
  EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(button) == L"Stopped, Click to Start"; }, 30000));
}

// A log that cannot make room (its older file held) or cannot be written
// (a folder of its name) is a warning, and stays within twice its bound.
TEST_F(Wardset, ALogThatCannotRotateOrBeWrittenIsAWarning) {
  RemoveManagerLog();
  InstallGame(L"Morrowind", work_ / L"Games" / L"Morrowind");
  const fs::path folder = fs::path(e2e::LocalAppData()) / L"Quarrow Screenshot Manager";
  fs::create_directories(folder);
  const std::uint64_t bound = 2 * 256 * 1024;
  {
    std::ofstream(folder / L"manager.log", std::ios::binary) << std::string(bound - 40, 'x') << "\r\n";
    std::ofstream(folder / L"manager.log.1", std::ios::binary) << "older\r\n";
  }
  struct Round {
    const char* what;
    std::wstring warning;
  };
  for (const Round& round :
       {Round{"held", std::wstring(L"Warning: ") + ManagerStatus::EnglishCause(ManagerStatus::CauseCode::LogNotRotated) + L": manager.log.1"},
        Round{"a folder", std::wstring(L"Warning: ") + ManagerStatus::EnglishCause(ManagerStatus::CauseCode::LogNotWritten) + L": manager.log"}}) {
    UniqueHandle held;
    if (std::string(round.what) == "held") {
      held = UniqueHandle(CreateFileW((folder / L"manager.log.1").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(held) << GetLastError();
    } else {
      RemoveManagerLog();
      fs::create_directories(folder / L"manager.log");
    }
    Program utility(bin_ / L"WARDSET.exe");
    const HWND window = Open(utility);
    ASSERT_NE(window, nullptr);
    const HWND button = Control(window, ControlId::CmdStartStop);
    const HWND message = Control(window, ControlId::LabelError);
    driver::Click(button);
    EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == round.warning; }, 20000))
        << round.what << ": " << e2e::Narrow(driver::Text(message));
    driver::Click(button);
    EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(button) == L"Stopped, Click to Start"; }, 30000));
    if (held) {
      std::error_code error;
      const auto size = fs::file_size(folder / L"manager.log", error);
      EXPECT_LE(size, bound) << "within twice the bound";
      std::cout << "log " << size << " bytes with its older file held\n";
    }
  }
  std::error_code ignored;
  fs::remove_all(folder / L"manager.log", ignored);
  RemoveManagerLog();
}

// Use Linux Pictures where the Linux Pictures is a file: nothing is stored,
// and the window says the folder cannot be made.
TEST_F(Wardset, InAProtonPrefixAPicturesFolderThatIsAFileIsNotChosen) {
  wchar_t wineHome[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"WINEHOMEDIR", wineHome, MAX_PATH), 4u);
  const fs::path home = std::wstring(wineHome).substr(4);
  fs::create_directories(home / L".config");
  { std::ofstream(home / L".config" / L"user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"; }
  std::error_code ignored;
  fs::remove_all(home / L"Bilder", ignored);
  { std::ofstream(home / L"Bilder") << "a file"; }
  SaveDpi();
  const fs::path shots = QUARROW_SCREENSHOT_DIR;
  fs::create_directories(shots);
  for (const int dpi : {96, 144}) {
    for (const auto& place : dpiPlaces_) WriteNumber(place.root, place.key, L"LogPixels", static_cast<DWORD>(dpi));
    e2e::DeleteValue(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\SaveFolder", L"Value");
    Program utility(bin_ / L"WARDSET.exe");
    const HWND window = Open(utility);
    ASSERT_NE(window, nullptr);
    const HWND message = Control(window, ControlId::LabelError);
    ASSERT_TRUE(IsWindowVisible(Control(window, ControlId::CmdMoveOut)));
    SetForegroundWindow(window);
    ASSERT_TRUE(driver::WaitFor([&] { return GetForegroundWindow() == window; }, 5000)) << "the window is not in front";
    PressAlt('L');
    EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == MoveOutRefusedNotice; }, 3000))
        << e2e::Narrow(driver::Text(message));
    EXPECT_EQ(Setting(L"SaveFolder"), L"<none>") << "nothing stored";
    EXPECT_EQ(driver::Text(Control(window, ControlId::LabelSaveNote)), ProtonWarning);
    Sleep(300);
    EXPECT_TRUE(driver::SaveWindowPng(
        window, (shots / (L"wardset-proton-refused-" + std::to_wstring(dpi) + L"dpi.png")).wstring()));
  }
  fs::remove(home / L"Bilder", ignored);
  fs::remove(home / L".config" / L"user-dirs.dirs", ignored);
}

}  // namespace

// Sixty-six added folders: the games line and the links scroll in their
// frames, every control stays in place, and Tab still leaves the links after
// the last one.
TEST_F(Wardset, ManyAddedGamesScrollInTheirFramesAndTabLeavesTheLinks) {
  SaveDpi();
  const fs::path shots = QUARROW_SCREENSHOT_DIR;
  fs::create_directories(shots);
  InstallGame(L"Morrowind", work_ / L"Games" / L"Morrowind");
  fs::create_directories(documents_ / L"My Games" / L"Morrowind" / L"Screen Shots");
  std::wstring line = L"Morrowind";
  int linked = 1;
  for (int i = 1; i <= 66; ++i) {
    const std::wstring name = L"Added Game " + std::to_wstring(i);
    fs::create_directories(work_ / L"Added" / name);
    WriteString(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Folders", name.c_str(), (work_ / L"Added" / name).wstring());
    line += L", " + name;
    if (i % 3 != 1) {
      fs::create_directories(documents_ / L"My Games" / name / L"Screen Shots");
      ++linked;
    }
  }
  for (const int dpi : {96, 144}) {
    for (const auto& place : dpiPlaces_) WriteNumber(place.root, place.key, L"LogPixels", static_cast<DWORD>(dpi));
    Program utility(bin_ / L"WARDSET.exe");
    const HWND window = Open(utility);
    ASSERT_NE(window, nullptr);
    const HWND games = Control(window, ControlId::LabelGames);
    const HWND links = Control(window, ControlId::LinkShots);
    // The added folders come in the order the registry lists them.
    EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(games).size() == line.size(); }, 5000))
        << e2e::Narrow(driver::Text(games));
    for (int i = 1; i <= 66; ++i) {
      const std::wstring name = L"Added Game " + std::to_wstring(i);
      const std::wstring text = driver::Text(games) + L",";
      EXPECT_NE(text.find(name + L","), std::wstring::npos) << e2e::Narrow(name);
    }
    ExpectLaidOut(window, dpi);
    EXPECT_TRUE(GetWindowLongPtrW(games, GWL_STYLE) & WS_VSCROLL) << "the games line scrolls at " << dpi;
    EXPECT_TRUE(GetWindowLongPtrW(GetParent(links), GWL_STYLE) & WS_VSCROLL) << "the links scroll at " << dpi;
    Sleep(300);
    EXPECT_TRUE(driver::SaveWindowPng(
        window, (shots / (L"wardset-many-games-" + std::to_wstring(dpi) + L"dpi.png")).wstring()));
    if (dpi != 96) continue;
    SetForegroundWindow(window);
    ASSERT_TRUE(driver::WaitFor([&] { return GetForegroundWindow() == window; }, 5000)) << "the window is not in front";
    SetFocus(nullptr);
    for (int i = 0; i < 7; ++i) Press(VK_TAB);  // the language choice among them
    ASSERT_TRUE(driver::WaitFor([&] { return FocusOf(window) == links; }, 2000)) << "Tab does not reach the links";
    int tabs = 0;
    while (FocusOf(window) == links && tabs < linked + 5) {
      Press(VK_TAB);
      ++tabs;
    }
    EXPECT_EQ(FocusOf(window), Control(window, ControlId::CmdScreenshots)) << "after " << tabs << " Tabs";
    EXPECT_EQ(tabs, linked) << "one Tab for each link";
  }
}

// --- The player's language

namespace {

// The window's own texts, read from its controls, against book's.
void ExpectTextsOf(HWND window, const Texts::Book& book, const std::string& when) {
  EXPECT_EQ(driver::Text(window), book.Text(IDS_SETTINGS_TITLE)) << when;
  for (const ControlSpec& item : SettingsControls) {
    if (!item.TextId || item.Id == ControlId::CmdStartStop) continue;
    const HWND control = driver::FindControl(window, item.Id);
    EXPECT_EQ(driver::Text(control), book.Text(item.TextId)) << when << ": " << e2e::Narrow(item.Name);
  }
  // A drop-down list's text is its entry chosen.
  const HWND list = driver::FindControl(window, ControlId::ListLanguage);
  EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(LanguageChoices)) << when;
  EXPECT_EQ(driver::Text(driver::FindControl(window, ControlId::LabelServerStatus)), book.Text(IDS_STATUS_LEAD)) << when;
}

// An entry of the language choice chosen, as the mouse or the keyboard
// chooses it: the list tells its frame, which tells the window.
void ChooseLanguage(HWND window, std::size_t choice) {
  const HWND list = driver::FindControl(window, ControlId::ListLanguage);
  SendMessageW(list, CB_SETCURSEL, choice, 0);
  SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(ControlId::ListLanguage, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
}

std::string TagOf(Texts::Language language) { return e2e::Narrow(Texts::FactsOf(language).Tag); }

}  // namespace

// Run with LANG and LC_ALL of a language (see CMakeLists.txt), and
// QUARROW_EXPECTED_LANGUAGE its tag: Wine's display language follows them, and
// the window opens in it, every text from that language's table (English
// where it has none yet); a stranded screenshot's warning too. The choice in
// the window then shows each language at once and is stored; each language's
// picture at both DPIs lands in the screenshots folder (a run under English).
TEST_F(Wardset, SpeaksWindowsLanguageOrTheOneChosen) {
  SaveDpi();
  const fs::path shots = QUARROW_SCREENSHOT_DIR;
  fs::create_directories(shots);
  const Texts::Language windows = Texts::LanguageOfWindows(GetUserDefaultUILanguage());
  wchar_t expected[16] = {};
  if (GetEnvironmentVariableW(L"QUARROW_EXPECTED_LANGUAGE", expected, 16) > 0) {
    ASSERT_EQ(Texts::LanguageOfTag(expected), windows)
        << "Wine's GetUserDefaultUILanguage is " << std::hex << GetUserDefaultUILanguage() << " under LANG "
        << getenv("LANG");
  }
  const std::string tag = TagOf(windows);
  if (!RealTexts::Tables().count(windows)) std::cout << tag << ": no table yet, the window shows English\n";
  const Texts::Book book(RealTexts::Port(), windows);
  e2e::DeleteValue(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Language", L"Value");
  InstallGame(L"Morrowind", work_ / L"Games" / L"Morrowind");
  const fs::path bitmap = work_ / L"Games" / L"Morrowind" / L"ScreenShot7.bmp";
  for (const int dpi : {96, 144}) {
    for (const auto& place : dpiPlaces_) WriteNumber(place.root, place.key, L"LogPixels", static_cast<DWORD>(dpi));
    const std::string at = tag + " at " + std::to_string(dpi);
    e2e::DeleteValue(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Status", L"Value");
    Program utility(bin_ / L"WARDSET.exe");
    const HWND window = Open(utility);
    ASSERT_NE(window, nullptr);
    ExpectTextsOf(window, book, at);
    ExpectLaidOut(window, dpi);
    // Alt and the lead's key reach the language choice (a key on a Latin
    // letter: the prefix's keyboard is the US one).
    const std::vector<wchar_t> keys = Texts::Mnemonics(book.Text(IDS_LANGUAGE_LABEL));
    if (dpi == 96 && keys.size() == 1 && keys[0] >= L'A' && keys[0] <= L'Z') {
      SetForegroundWindow(window);
      ASSERT_TRUE(driver::WaitFor([&] { return GetForegroundWindow() == window; }, 5000)) << at << ": not in front";
      PressAlt(static_cast<WORD>(keys[0]));
      EXPECT_TRUE(driver::WaitFor([&] { return FocusOf(window) == Control(window, ControlId::ListLanguage); }, 2000))
          << at << ": Alt+" << static_cast<char>(keys[0]);
    }
    const HWND button = Control(window, ControlId::CmdStartStop);
    EXPECT_EQ(driver::Text(button), book.Text(IDS_STOPPED_CAPTION)) << at;
    EXPECT_EQ(driver::TooltipText(window, button), book.Text(IDS_STOPPED_TOOLTIP)) << at;
    EXPECT_EQ(driver::Text(Control(window, ControlId::ListLanguage)), book.Text(IDS_LANGUAGE_WINDOWS)) << at;
    // At 144 DPI the window fits a 1080-pixel screen at 150 % above its
    // taskbar (48 pixels at 100 %).
    RECT outer{};
    GetWindowRect(window, &outer);
    if (dpi == 144) {
      EXPECT_LE(outer.bottom - outer.top, 1080 - 72) << at;
    }
    std::cout << at << ": " << outer.right - outer.left << " x " << outer.bottom - outer.top << " pixels, stretch "
              << StretchOf(window) << "\n";

    // A screenshot the manager could not convert and keeps trying.
    const StandInManager manager;
    ASSERT_TRUE(manager.Held());
    ASSERT_TRUE(driver::WaitFor([&] { return driver::Text(button) == book.Text(IDS_RUNNING_CAPTION); }, 30000)) << at;
    ManagerStatus::Status status;
    status.Running = true;
    status.Started = {2026, 12, 19, 14, 0, 0};
    status.Problems = {{ManagerStatus::ProblemKind::BitmapWaiting, bitmap.wstring(), ManagerStatus::CauseCode::BitmapWaiting}};
    ASSERT_TRUE(ManagerStatus::Write(ManagerStatus::Encode(status)));
    const std::wstring warning =
        book.Format(IDS_WARNING_ABOUT, {book.Text(IDS_CAUSE_BITMAP_WAITING), bitmap.filename().wstring()});
    const HWND message = Control(window, ControlId::LabelError);
    EXPECT_TRUE(driver::WaitFor([&] { return driver::Text(message) == warning; }, 5000))
        << at << ": " << e2e::Narrow(driver::Text(message));
    Sleep(300);
    EXPECT_TRUE(driver::SaveWindowPng(window, (shots / ("wardset-" + tag + "-warning-" + std::to_string(dpi) + "dpi.png"))
                                                  .wstring()));

    // Each language chosen in turn, every text at once, the choice stored.
    for (std::size_t i = 0; i < Texts::Languages.size(); ++i) {
      const Texts::LanguageFacts& facts = Texts::Languages[i];
      const Texts::Book chosen(RealTexts::Port(), facts.Lang);
      const std::string what = at + ", " + TagOf(facts.Lang) + " chosen";
      ChooseLanguage(window, i + 1);
      EXPECT_EQ(e2e::GetSetting(L"Language").value_or(L"<none>"), facts.Tag) << what;
      ExpectTextsOf(window, chosen, what);
      EXPECT_EQ(driver::Text(button), chosen.Text(IDS_RUNNING_CAPTION)) << what;
      EXPECT_EQ(driver::Text(message),
                chosen.Format(IDS_WARNING_ABOUT, {chosen.Text(IDS_CAUSE_BITMAP_WAITING), bitmap.filename().wstring()}))
          << what;
      ExpectLaidOut(window, dpi);
      GetWindowRect(window, &outer);
      if (dpi == 144) {
        EXPECT_LE(outer.bottom - outer.top, 1080 - 72) << what;
      }
      if (windows == Texts::Language::English) {
        Sleep(300);
        EXPECT_TRUE(driver::SaveWindowPng(
            window, (shots / ("wardset-" + TagOf(facts.Lang) + "-" + std::to_string(dpi) + "dpi.png")).wstring()));
      }
    }
    // Back to Windows' language: the setting emptied.
    ChooseLanguage(window, 0);
    EXPECT_EQ(e2e::GetSetting(L"Language").value_or(L"<none>"), L"") << at;
    ExpectTextsOf(window, book, at + ", Windows' language chosen again");
    e2e::DeleteValue(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Status", L"Value");
  }
  // A stored choice is the window's language at the next start.
  const Texts::Language stored =
      windows == Texts::Language::German ? Texts::Language::Russian : Texts::Language::German;
  WriteString(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Language", L"Value", Texts::FactsOf(stored).Tag);
  {
    Program utility(bin_ / L"WARDSET.exe");
    const HWND window = Open(utility);
    ASSERT_NE(window, nullptr);
    ExpectTextsOf(window, Texts::Book(RealTexts::Port(), stored), tag + " Windows, " + TagOf(stored) + " stored");
  }
  e2e::DeleteValue(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Language", L"Value");
}
