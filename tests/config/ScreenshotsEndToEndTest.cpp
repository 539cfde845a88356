// The real WARDSET.exe /screenshots under Wine: every picture of three games
// in the default and the chosen folders is listed, a new one shows at the
// top within 2 s, and Delete sends one to the desktop's trash after the
// question, leaving the others. The test's HOME and XDG_DATA_HOME are a
// scratch folder (set by CTest), so the trash is the test's own.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "config/ScreenshotsLogic.h"
#include "imaging/BmpDecoder.h"
#include "imaging/JpegWriter.h"
#include "imaging/PngWriter.h"
#include "shared/Handles.h"
#include "tests/config/ScreenshotsScene.h"
#include "tests/config/driver/WindowDriver.h"
#include "tests/support/Child.h"
#include "tests/support/E2eSupport.h"
#include "tests/support/PngSinks.h"

namespace fs = std::filesystem;
using screenshotstest::UnixFolder;
using screenshotstest::WritePicture;

namespace {

// Drives the built program from outside: the tests lay out pictures and settings, start the
// executable that lies beside the test, find its windows, send keys and clicks, and read its list
// through memory in its process. The fixture gives each test an empty folder tree, points the
// Documents entry and the save folder into it, and undoes both afterwards. The first test follows
// one picture from its saving to the trash; the second produces window pictures at two DPI values.
// Folder name and settings are fixed and shared, so two of these tests must not run at the same
// time.
constexpr int ListId = 104;

fs::path BinFolder() {
  std::wstring path(MAX_PATH * 4, L'\0');
  // The call is offered all 1040 characters and answers the length used; resizing to it cuts the
  // NULs left behind, which would otherwise become part of the path.
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return fs::path(path).parent_path();
}

// The visible top-level window of the process with that caption and class.
HWND FindTopLevel(DWORD process, const wchar_t* caption, const wchar_t* className) {
  // EnumWindows takes a plain function, so its lambda can capture nothing. What to look for and
  // what was found travel in this struct, through the LPARAM.
  struct Search {
    DWORD process;
    const wchar_t* caption;
    const wchar_t* className;
    HWND found;
  } search{process, caption, className, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t text[256] = {}, kind[256] = {};
        GetWindowTextW(window, text, 256);
        GetClassNameW(window, kind, 256);
        // The owner is compared because another process may show a window with the same caption. A
        // null class name accepts every class.
        if (owner == s.process && IsWindowVisible(window) && std::wstring(text) == s.caption &&
            (!s.className || std::wstring(kind) == s.className)) {
          s.found = window;
          // Ends the enumeration at the first match. EnumWindows then reports FALSE itself, which
          // is why the result is taken from the struct.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The list-view's labels, read through memory in its process.
std::vector<std::wstring> Labels(HWND list, DWORD processId) {
  std::vector<std::wstring> labels;
  // The list-view follows the pointers in the message within its own process, so both the item and
  // its text buffer must lie there. Writing places the item, reading fetches the text.
  const UniqueHandle process(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
  if (!process) return labels;
  constexpr int Chars = 512;
  // One block holds both: the LVITEMW first, the 512 characters right after it. The layout is that
  // of this process, so test and program must have the same pointer size.
  const RemoteMemory block(process.Get(), sizeof(LVITEMW) + Chars * sizeof(wchar_t));
  if (!block.Get()) return labels;
  const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    LVITEMW item{};
    item.iSubItem = 0;
    item.cchTextMax = Chars;
    item.pszText = reinterpret_cast<wchar_t*>(block.Get() + sizeof(LVITEMW));
    wchar_t text[Chars] = {};
    // Written anew for each row, so nothing the control changed in the item carries over. A
    // failure ends the loop with the labels read so far; callers that wait for a count then simply
    // ask again.
    if (!WriteProcessMemory(process.Get(), block.Get(), &item, sizeof item, nullptr)) break;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(block.Get()));
    if (!ReadProcessMemory(process.Get(), block.Get() + sizeof(LVITEMW), text, sizeof text, nullptr)) break;
    // Ensures an end within the array before the text is read as a NUL-terminated string.
    text[Chars - 1] = L'\0';
    labels.emplace_back(text);
  }
  return labels;
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

class ScreenshotsWindowE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / L"quarrow-screenshots-e2e";
    std::error_code ignored;
    // Clears what a run that was broken off may have left, since the folder's name is the same
    // each time.
    fs::remove_all(root_, ignored);
    // The former entry is kept for TearDown, which puts it back.
    savedDocuments_ = e2e::PointDocumentsAt((root_ / L"Documents").wstring());
    for (const wchar_t* section : {L"SaveFolder", L"PreviousFolders", L"FiledFolders", L"ScreenshotsWindow"}) {
      e2e::RemoveSetting(section);
    }
    // Must follow the loop above, which removes this very setting.
    e2e::SetSetting(L"SaveFolder", (root_ / L"Chosen").wstring());
  }
  void TearDown() override {
    for (const wchar_t* section : {L"SaveFolder", L"PreviousFolders", L"FiledFolders", L"ScreenshotsWindow"}) {
      e2e::RemoveSetting(section);
    }
    e2e::SetDocumentsEntry(savedDocuments_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The two layouts differ: below Documents the pictures lie in a subfolder of the game's folder,
  // in the chosen folder directly in the game's own.
  fs::path Default(const wchar_t* game) const { return root_ / L"Documents" / L"My Games" / game / L"Screen Shots"; }
  fs::path Chosen(const wchar_t* game) const { return root_ / L"Chosen" / game; }

  fs::path root_;
  std::optional<std::wstring> savedDocuments_;
};

TEST_F(ScreenshotsWindowE2e, ListsEveryPictureShowsANewOneAndSendsOneToTheTrash) {
  const fs::path trash = UnixFolder(L"XDG_DATA_HOME") / L"Trash" / L"files";
  ASSERT_FALSE(trash.empty()) << "XDG_DATA_HOME must name the test's scratch folder";
  // Guards the deletion below, which takes the whole trash folder with it: the path must carry a
  // name that marks it as the test's.
  ASSERT_TRUE(Contains(trash.wstring(), L"quarrow") || Contains(trash.wstring(), L"scratch"))
      << "a trash of the test's own, not the real home's: " << trash.string();
  std::error_code ignored;
  // The parent of "files" is the trash itself, so the records kept beside the files go too. An
  // empty trash also lets the deleted picture keep its name there.
  fs::remove_all(trash.parent_path(), ignored);

  struct Shot {
    fs::path path;
    int day, hour;
  };
  // Each game has one picture in the default and one in the chosen folder. Day and hour repeat
  // those in the name, so the file's time and the name's time give the same order within a game.
  const std::vector<Shot> shots = {
      {Default(L"Morrowind") / L"Jan 3 2027 20_01_05.jpg", 3, 20},
      {Chosen(L"Morrowind") / L"2027-01-03 21-11-40.png", 3, 21},
      {Default(L"Oblivion") / L"Jan 2 2027 18_30_00.jpg", 2, 18},
      {Chosen(L"Oblivion") / L"2027-01-03 23-00-01.jpg", 3, 23},
      {Default(L"Skyrim") / L"Jan 1 2027 21_00_00.png", 1, 21},
      {Chosen(L"Skyrim") / L"2027-01-03 22-16-30.png", 3, 22},
  };
  std::uint32_t seed = 1;
  // The file's time is set to the full hour: 20_01_05 gets 20:00:00.
  for (const Shot& shot : shots) WritePicture(shot.path, seed++, e2e::UtcTime(2027, 1, shot.day, shot.hour, 0, 0));
  // Not ours: never listed.
  WritePicture(Default(L"Skyrim") / L"holiday.jpg", 9, e2e::UtcTime(2027, 1, 4, 0, 0, 0));

  testsupport::Child program((BinFolder() / L"WARDSET.exe").wstring(), L"/screenshots", BinFolder().wstring());
  ASSERT_TRUE(program.Started());
  HWND window = nullptr;
  ASSERT_TRUE(driver::WaitFor(
      [&] { return (window = FindTopLevel(program.Id(), Screenshots::WindowTitle, nullptr)) != nullptr; }, 20000));
  // ListId has to match the number the program gives its list.
  const HWND list = driver::FindControl(window, ListId);
  ASSERT_TRUE(list);
  const auto labels = [&] { return Labels(list, program.Id()); };
  // Six is the exact count; a row for holiday.jpg would make it seven.
  ASSERT_TRUE(driver::WaitFor([&] { return labels().size() == shots.size(); }, 10000)) << labels().size();
  // By game in the games' order, newest first within each.
  const std::vector<std::wstring> order = {L"2027-01-03 21-11-40.png", L"Jan 3 2027 20_01_05.jpg",
                                           L"2027-01-03 23-00-01.jpg", L"Jan 2 2027 18_30_00.jpg",
                                           L"2027-01-03 22-16-30.png", L"Jan 1 2027 21_00_00.png"};
  std::vector<std::wstring> shown = labels();
  // The file name is looked for within the label, which leaves room for other text around it.
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_TRUE(Contains(shown[i], order[i])) << e2e::Narrow(shown[i]);

  // A picture saved now is at the top of its game within 2 s.
  const auto saved = std::chrono::steady_clock::now();
  const fs::path newest = Default(L"Morrowind") / L"Jan 4 2027 07_41_00.jpg";
  // 4 January is later than the other Morrowind pictures, and Morrowind is the first game, so this
  // one belongs in the very first row.
  WritePicture(newest, 7, e2e::UtcTime(2027, 1, 4, 7, 41, 0));
  // This limit starts once the picture is written, while the time printed below also includes the
  // writing.
  ASSERT_TRUE(driver::WaitFor([&] { return labels().size() == shots.size() + 1; }, 2000))
      << "within 2 s of the save";
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - saved);
  std::cout << "new picture listed after " << took.count() << " ms\n";
  EXPECT_TRUE(Contains(labels().front(), newest.filename().wstring())) << e2e::Narrow(labels().front());

  // Home selects the first picture; Delete asks once, Yes sends it to the
  // trash. The key is posted: the question keeps the window busy.
  driver::Key(list, VK_HOME);
  ASSERT_TRUE(PostMessageW(list, WM_KEYDOWN, VK_DELETE, 1));
  HWND question = nullptr;
  // The question has the same caption as the main window; the dialog class #32770 tells them
  // apart.
  ASSERT_TRUE(driver::WaitFor(
      [&] { return (question = FindTopLevel(program.Id(), Screenshots::WindowTitle, L"#32770")) != nullptr; }, 5000));
  const HWND yes = GetDlgItem(question, IDYES);
  ASSERT_TRUE(yes);
  driver::Click(yes);
  // The deletion runs in the other process after the click, so the file's disappearance is awaited
  // before the trash is checked.
  ASSERT_TRUE(driver::WaitFor([&] { return !e2e::Exists(newest.wstring()); }, 5000));
  EXPECT_TRUE(fs::exists(trash / newest.filename())) << "in the desktop's trash";
  for (const Shot& shot : shots) EXPECT_TRUE(fs::exists(shot.path)) << shot.path.string();
  // The list must drop the row by itself, after which the former first picture leads again.
  EXPECT_TRUE(driver::WaitFor([&] { return labels().size() == shots.size(); }, 3000));
  EXPECT_TRUE(Contains(labels().front(), L"2027-01-03 21-11-40.png"));

  PostMessageW(window, WM_CLOSE, 0, 0);
  // The program has to be gone before the setting is read, as it may write it while closing.
  EXPECT_TRUE(driver::WaitFor([&] { return !program.Running(); }, 5000));
  // SetUp removed this setting, so a value found now was written during this run.
  EXPECT_TRUE(e2e::GetSetting(L"ScreenshotsWindow").has_value()) << "its place remembered";
}

// The window at 96 and 144 DPI (Wine's LogPixels, read by each new process),
// written for the eye as the settings window's pictures are.
TEST_F(ScreenshotsWindowE2e, FollowsTheDisplayDpiInPicturesForTheEye) {
  struct DpiPlace {
    HKEY root;
    const wchar_t* key;
    // Stays empty when the value did not exist, which decides at the end between writing it back
    // and deleting it.
    std::optional<DWORD> saved;
  };
  std::vector<DpiPlace> places = {
      {HKEY_CURRENT_USER, L"Control Panel\\Desktop", std::nullopt},
      {HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts", std::nullopt}};
  for (auto& place : places) place.saved = e2e::ReadNumber(place.root, place.key, L"LogPixels");
  // An evening a game: each name the capture time it stands for.
  const wchar_t* const games[] = {L"Morrowind", L"Oblivion", L"Skyrim"};
  for (int i = 0; i < 6; ++i) {
    // Two pictures a game, on one day: i = 0 gives day 3 and minute 14, i = 5 gives day 1 and
    // minute 24, hence "Jan 1 2027 21_24_05.png" for Skyrim.
    const int day = 3 - i / 2, minute = 10 * (i % 2) + 14;
    const std::wstring name = L"Jan " + std::to_wstring(day) + L" 2027 21_" + std::to_wstring(minute) + L"_0" +
                              std::to_wstring(i) + (i % 2 ? L".png" : L".jpg");
    WritePicture(Default(games[i / 2]) / name, static_cast<std::uint32_t>(i * 7 + 3),
                 e2e::UtcTime(2027, 1, day, 21, minute, i));
  }
  const fs::path shots = QUARROW_SCREENSHOT_DIR;
  fs::create_directories(shots);
  // A fixed place makes the pictures comparable from run to run.
  e2e::SetSetting(L"ScreenshotsWindow", L"40 40 760 560");
  for (const int dpi : {96, 144}) {
    // Both places get the same value before the program starts.
    for (const auto& place : places) ASSERT_TRUE(e2e::WriteNumber(place.root, place.key, L"LogPixels", static_cast<DWORD>(dpi)));
    testsupport::Child program((BinFolder() / L"WARDSET.exe").wstring(), L"/screenshots", BinFolder().wstring());
    HWND window = nullptr;
    ASSERT_TRUE(driver::WaitFor(
        [&] { return (window = FindTopLevel(program.Id(), Screenshots::WindowTitle, nullptr)) != nullptr; }, 20000));
    const HWND list = driver::FindControl(window, ListId);
    // All six rows must be there before the picture is taken, or it would show a list still being
    // filled.
    ASSERT_TRUE(driver::WaitFor([&] { return Labels(list, program.Id()).size() == 6; }, 10000));
    // The thumbnails of what is on screen come within the first second.
    Sleep(1500);
    EXPECT_TRUE(driver::SaveWindowPng(window, (shots / (L"screenshots-" + std::to_wstring(dpi) + L"dpi.png")).wstring()));
    PostMessageW(window, WM_CLOSE, 0, 0);
    // Waiting for the end also keeps the closing program from overwriting the setting put back
    // below.
    EXPECT_TRUE(driver::WaitFor([&] { return !program.Running(); }, 5000));
    // The stored place is the one opened at: the next start keeps it.
    e2e::SetSetting(L"ScreenshotsWindow", L"40 40 760 560");
  }
  // Puts the display settings back as they were: a value that was missing is removed, not replaced
  // by a default.
  for (const auto& place : places) {
    if (place.saved) {
      e2e::WriteNumber(place.root, place.key, L"LogPixels", *place.saved);
    } else {
      e2e::DeleteValue(place.root, place.key, L"LogPixels");
    }
  }
}

}  // namespace
