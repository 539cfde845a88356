// The Screenshots window's Win32 side in this process, under Wine: what
// Delete really sends to the desktop's trash (never a link's target, never
// a picture rewritten since it was listed), Ctrl+C made ready off the
// window's thread, and a DPI change that keeps the game chosen, the
// selection and no image list of the old size. The test's HOME and
// XDG_DATA_HOME are a scratch folder (set by CTest), so the trash is its own.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/ScreenshotsLogic.h"
#include "config/ScreenshotsWindow.h"
#include "config/WindowsModule.h"
#include "shared/Handles.h"
#include "tests/config/RealTexts.h"
#include "tests/config/ScreenshotsScene.h"
#include "tests/support/Child.h"
#include "tests/support/E2eSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Screenshots::Picture;
using Screenshots::RecycleOutcome;
using screenshotstest::UnixFolder;
using screenshotstest::WritePicture;

namespace {

constexpr int FilterId = 102, StatusId = 103;
constexpr UINT WmDpiChanged = 0x02E0;

// Runs this thread's messages until done or the time is up; a message sent
// from another thread is answered as soon as it comes.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  MSG message{};
  for (;;) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A picture as the window lists it: the size and write time it finds.
Picture Listed(const std::wstring& game, const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) << path.string();
  Picture picture;
  picture.Game = game;
  picture.Path = path.wstring();
  picture.Name = path.filename().wstring();
  picture.WriteTime = std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
  picture.Size = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
  return picture;
}

std::vector<std::uint8_t> Bytes(const fs::path& path) { return e2e::ReadAll(path.wstring()); }

class ScreenshotsWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartCommonControls(0); }

  void SetUp() override {
    root_ = fs::temp_directory_path() / L"quarrow-screenshots-window";
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    savedDocuments_ = e2e::PointDocumentsAt((root_ / L"Documents").wstring());
    for (const wchar_t* section : Sections) e2e::RemoveSetting(section);
    e2e::SetSetting(L"ScreenshotsWindow", L"40 40 760 560");
  }
  void TearDown() override {
    window_.reset();
    for (const wchar_t* section : Sections) e2e::RemoveSetting(section);
    e2e::SetDocumentsEntry(savedDocuments_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path Default(const wchar_t* game) const { return root_ / L"Documents" / L"My Games" / game / L"Screen Shots"; }

  // The window opened over what is on disk, once it lists count pictures.
  void Open(std::size_t count) {
    window_ = std::make_unique<ScreenshotsWindow>(GetModuleHandleW(nullptr), nullptr, RealTexts::EnglishBook());
    ASSERT_TRUE(window_->Handle());
    window_->Open(SW_SHOWNORMAL);
    ASSERT_TRUE(PumpUntil([&] { return Count() == count; }, 10s)) << Count();
  }
  std::size_t Count() const {
    return static_cast<std::size_t>(SendMessageW(window_->List(), LVM_GETITEMCOUNT, 0, 0));
  }
  void Select(int index) {
    ListView_SetItemState(window_->List(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(window_->List(), index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  std::vector<int> Selected() const {
    std::vector<int> selected;
    for (int i = ListView_GetNextItem(window_->List(), -1, LVNI_SELECTED); i >= 0;
         i = ListView_GetNextItem(window_->List(), i, LVNI_SELECTED)) {
      selected.push_back(i);
    }
    return selected;
  }
  // Ctrl+C as the list gets it: posted, so that it runs in the pump.
  void PostCtrlC() {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    PostMessageW(window_->List(), WM_KEYDOWN, 'C', 1);
  }
  void ReleaseCtrl() {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
  }
  std::wstring Status() const { return TextOf(GetDlgItem(window_->Handle(), StatusId)); }

  static constexpr const wchar_t* Sections[] = {L"SaveFolder", L"PreviousFolders", L"FiledFolders",
                                                L"ScreenshotsWindow"};
  fs::path root_;
  std::optional<std::wstring> savedDocuments_;
  std::unique_ptr<ScreenshotsWindow> window_;
};

// What the clipboard holds: the DIB's size and the dropped file.
struct ClipboardSeen {
  LONG width = 0, height = 0;
  SIZE_T dibBytes = 0;
  std::wstring file;
};
std::optional<ClipboardSeen> ReadClipboard() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  ClipboardSeen seen;
  if (const HANDLE dib = GetClipboardData(CF_DIB)) {
    seen.dibBytes = GlobalSize(dib);
    if (const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib))) {
      seen.width = header->biWidth;
      seen.height = header->biHeight;
      GlobalUnlock(dib);
    }
  }
  if (const auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
    wchar_t file[MAX_PATH * 4] = {};
    if (DragQueryFileW(drop, 0, file, MAX_PATH * 4)) seen.file = file;
  }
  CloseClipboard();
  return seen;
}

TEST_F(ScreenshotsWindowTest, DeleteSendsOnlyTheFileListedToTheTrash) {
  const fs::path trash = UnixFolder(L"XDG_DATA_HOME") / L"Trash" / L"files";
  ASSERT_FALSE(trash.empty()) << "XDG_DATA_HOME must name the test's scratch folder";
  ASSERT_TRUE(trash.wstring().find(L"scratch") != std::wstring::npos) << "a trash of the test's own: " << trash.string();
  std::error_code ignored;
  fs::remove_all(trash.parent_path(), ignored);

  const fs::path folder = Default(L"Skyrim");
  const fs::path normal = folder / L"2027-01-03 22-16-30.jpg";
  const fs::path replaced = folder / L"2027-01-03 22-16-31.png";
  const fs::path link = folder / L"2027-01-03 22-16-32.jpg";
  const fs::path victim = root_ / L"Elsewhere" / L"2027-01-03 22-16-32.jpg";
  WritePicture(normal, 1, e2e::UtcTime(2027, 1, 3, 22, 16, 30));
  WritePicture(replaced, 2, e2e::UtcTime(2027, 1, 3, 22, 16, 31));
  WritePicture(victim, 3, e2e::UtcTime(2027, 1, 3, 22, 16, 32));
  // A real Unix link, which Wine shows as a plain file and whose delete
  // would take its target. Wine answers the start of a Unix program as
  // failed: only the link itself tells.
  testsupport::Child ln(L"Z:\\usr\\bin\\ln",
                        L"-s \"../../../../Elsewhere/" + victim.filename().wstring() + L"\" \"" +
                            link.filename().wstring() + L"\"",
                        folder.wstring());
  struct RemoveLink {
    std::wstring folder, name;
    ~RemoveLink() {
      testsupport::Child rm(L"Z:\\usr\\bin\\rm", L"-f \"" + name + L"\"", folder);
      Sleep(500);
    }
  } removeLink{folder.wstring(), link.filename().wstring()};
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(link); }, 10s)) << "the link, and through it its target";
  const std::vector<std::uint8_t> victimBytes = Bytes(victim);

  const std::vector<Picture> listed = {Listed(L"Skyrim", normal), Listed(L"Skyrim", replaced),
                                       Listed(L"Skyrim", link)};
  // Rewritten since the list was made: another picture under that name.
  fs::remove(replaced);
  WritePicture(replaced, 4, e2e::UtcTime(2027, 1, 3, 22, 17, 0));
  const std::vector<std::uint8_t> replacedBytes = Bytes(replaced);

  const std::vector<RecycleOutcome> outcomes = Screenshots::RecycleListed(nullptr, listed);
  EXPECT_EQ(outcomes, (std::vector<RecycleOutcome>{RecycleOutcome::Recycled, RecycleOutcome::Changed,
                                                   RecycleOutcome::NotOurs}));
  EXPECT_FALSE(fs::exists(normal));
  EXPECT_TRUE(fs::exists(trash / normal.filename())) << "in the desktop's trash, not deleted outright";
  EXPECT_EQ(Bytes(replaced), replacedBytes) << "the picture written since stays";
  EXPECT_EQ(Bytes(victim), victimBytes) << "the link's target stays";
  EXPECT_TRUE(e2e::Exists(link.wstring())) << "and so does the link";
  EXPECT_FALSE(fs::exists(trash / link.filename()));
  EXPECT_FALSE(fs::exists(trash / replaced.filename()));

  // Gone meanwhile: nothing to send.
  EXPECT_EQ(Screenshots::RecycleListed(nullptr, {listed[0]}), std::vector<RecycleOutcome>{RecycleOutcome::Gone});
}

// The whole 4K picture is decoded off the window's thread: its loop
// answers meanwhile, and the clipboard holds the picture and the file.
TEST_F(ScreenshotsWindowTest, CtrlCCopiesA4KPictureWhileTheWindowAnswers) {
  const fs::path big = Default(L"Oblivion") / L"2027-01-03 21-00-00.png";
  const fs::path small = Default(L"Oblivion") / L"2027-01-03 20-00-00.jpg";
  WritePicture(big, 5, e2e::UtcTime(2027, 1, 3, 21, 0, 0), 3840, 2160);
  WritePicture(small, 6, e2e::UtcTime(2027, 1, 3, 20, 0, 0));
  ASSERT_NO_FATAL_FAILURE(Open(2));
  ASSERT_TRUE(PumpUntil([&] { return Status() == L"2 pictures"; }, 5s)) << e2e::Narrow(Status());

  const auto copyOf = [&](const fs::path& picture, std::uint32_t width,
                          std::uint32_t height) -> std::chrono::steady_clock::duration {
    const DWORD before = GetClipboardSequenceNumber();
    std::atomic<bool> done{false};
    std::atomic<bool> probed{false};
    std::atomic<long long> longest{0};
    std::atomic<int> answers{0};
    const HWND window = window_->Handle();
    std::thread probe([&] {
      while (!done) {
        const auto sent = std::chrono::steady_clock::now();
        DWORD_PTR ignored = 0;
        if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored)) ++answers;
        const auto waited =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent).count();
        if (waited > longest) longest = waited;
        Sleep(2);
      }
      probed = true;
    });
    const auto asked = std::chrono::steady_clock::now();
    PostCtrlC();
    const bool copied = PumpUntil(
        [&] { return Status() == L"Copied: " + picture.filename().wstring() && GetClipboardSequenceNumber() != before; },
        20s);
    const auto took = std::chrono::steady_clock::now() - asked;
    done = true;
    // The window is kept answering until the probe ends: a message sent just
    // before would otherwise wait out its whole timeout in the join.
    PumpUntil([&] { return probed.load(); }, 10s);
    probe.join();
    ReleaseCtrl();
    EXPECT_TRUE(copied) << e2e::Narrow(Status());
    std::cout << picture.filename().string() << ": copied in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms, the window answered "
              << answers << " times meanwhile, the longest in " << static_cast<double>(longest.load()) / 1000.0
              << " ms\n";
    EXPECT_LT(longest.load(), 50'000) << "the window's thread answers within 50 ms";
    const std::optional<ClipboardSeen> seen = ReadClipboard();
    EXPECT_TRUE(seen) << "the clipboard can be read";
    if (!seen) return took;
    EXPECT_EQ(seen->width, static_cast<LONG>(width));
    EXPECT_EQ(seen->height, static_cast<LONG>(height)) << "bottom-up";
    EXPECT_GE(seen->dibBytes, sizeof(BITMAPINFOHEADER) + std::size_t{width} * 3 * height);
    EXPECT_EQ(e2e::Lower(seen->file), e2e::Lower(picture.wstring()));
    return took;
  };
  Select(0);
  const auto took = copyOf(big, 3840, 2160);
  EXPECT_GT(took, 50ms) << "a copy long enough for the window's loop to be measured during it";
  Select(1);
  copyOf(small, 640, 360);

  // Rendered when asked for: a picture copied and not yet pasted stays on
  // the clipboard once the window is gone.
  Select(0);
  PostCtrlC();
  ASSERT_TRUE(PumpUntil([&] { return Status() == L"Copied: " + big.filename().wstring(); }, 20s));
  ReleaseCtrl();
  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  window_.reset();
  const std::optional<ClipboardSeen> seen = ReadClipboard();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->width, 3840);
  EXPECT_EQ(e2e::Lower(seen->file), e2e::Lower(big.wstring()));
}

// A second Ctrl+C while the first is made replaces it; a window closed
// while one is made ends at once and leaves the clipboard alone.
TEST_F(ScreenshotsWindowTest, ASecondCopyReplacesTheFirstAndClosingMeanwhileIsSafe) {
  const fs::path big = Default(L"Oblivion") / L"2027-01-03 21-00-00.png";
  const fs::path small = Default(L"Oblivion") / L"2027-01-03 20-00-00.jpg";
  WritePicture(big, 5, e2e::UtcTime(2027, 1, 3, 21, 0, 0), 3840, 2160);
  WritePicture(small, 6, e2e::UtcTime(2027, 1, 3, 20, 0, 0));
  ASSERT_NO_FATAL_FAILURE(Open(2));

  Select(0);
  PostCtrlC();
  PumpUntil([] { return false; }, 5ms);
  Select(1);
  PostCtrlC();
  ASSERT_TRUE(PumpUntil([&] { return Status() == L"Copied: " + small.filename().wstring(); }, 20s))
      << e2e::Narrow(Status());
  const auto holdsTheSmallOne = [&] {
    const std::optional<ClipboardSeen> seen = ReadClipboard();
    return seen && e2e::Lower(seen->file) == e2e::Lower(small.wstring()) && seen->width == 640 && seen->height == 360;
  };
  // Long enough for the first, had it not been given up.
  PumpUntil([] { return false; }, 1500ms);
  EXPECT_TRUE(holdsTheSmallOne()) << "the first copy never lands";
  EXPECT_EQ(Status(), L"Copied: " + small.filename().wstring());

  Select(0);
  PostCtrlC();
  PumpUntil([] { return false; }, 5ms);
  ReleaseCtrl();
  const auto closing = std::chrono::steady_clock::now();
  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(window_->Closed());
  window_.reset();
  const auto closed = std::chrono::steady_clock::now() - closing;
  std::cout << "closed during a copy in " << std::chrono::duration_cast<std::chrono::milliseconds>(closed).count()
            << " ms\n";
  // Wine's X11 driver waits up to 2 s for a shown window to be withdrawn
  // where no window manager runs; the copy itself is not waited for.
  EXPECT_LT(closed, 3s);
  PumpUntil([] { return false; }, 1000ms);
  EXPECT_TRUE(holdsTheSmallOne()) << "a closed window's copy is dropped; the one before stays on the clipboard";
}

// A DPI change makes the thumbnails again at the new size: the game chosen,
// the pictures shown and the selection stay, also after the next listing;
// the image list of the old size goes.
TEST_F(ScreenshotsWindowTest, ADpiChangeKeepsTheGameChosenAndTheSelection) {
  const wchar_t* const games[] = {L"Morrowind", L"Oblivion", L"Skyrim"};
  for (int i = 0; i < 9; ++i) {
    const std::wstring name = L"2027-01-0" + std::to_wstring(1 + i % 3) + L" 20-00-0" + std::to_wstring(i) +
                              (i % 2 ? L".png" : L".jpg");
    WritePicture(Default(games[i / 3]) / name, static_cast<std::uint32_t>(i + 1),
                 e2e::UtcTime(2027, 1, 1 + i % 3, 20, 0, i));
  }
  // GDI objects before the window: what its image lists take must come back.
  const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  ASSERT_NO_FATAL_FAILURE(Open(9));
  const HWND filter = GetDlgItem(window_->Handle(), FilterId);
  ASSERT_EQ(SendMessageW(filter, CB_GETCOUNT, 0, 0), 4);
  SendMessageW(filter, CB_SETCURSEL, 2, 0);  // Oblivion
  SendMessageW(window_->Handle(), WM_COMMAND, MAKEWPARAM(FilterId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(filter));
  ASSERT_EQ(Count(), 3u);
  Select(1);
  const HIMAGELIST before = ListView_GetImageList(window_->List(), LVSIL_NORMAL);
  int width = 0, height = 0;
  ASSERT_TRUE(ImageList_GetIconSize(before, &width, &height));
  EXPECT_EQ(width, 160);

  const auto changeTo = [&](int dpi) {
    RECT place{};
    GetWindowRect(window_->Handle(), &place);
    SendMessageW(window_->Handle(), WmDpiChanged, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&place));
  };
  changeTo(144);
  EXPECT_EQ(SendMessageW(filter, CB_GETCURSEL, 0, 0), 2) << "the game chosen stays";
  EXPECT_EQ(Count(), 3u);
  EXPECT_EQ(Selected(), std::vector<int>{1});
  const HIMAGELIST after = ListView_GetImageList(window_->List(), LVSIL_NORMAL);
  ASSERT_TRUE(ImageList_GetIconSize(after, &width, &height));
  EXPECT_EQ(width, 240);
  EXPECT_EQ(height, 180);
  // Its thumbnails come again at the new size, and the next listings (one a
  // second) keep the game.
  PumpUntil([] { return false; }, 2500ms);
  EXPECT_EQ(SendMessageW(filter, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Count(), 3u);
  EXPECT_EQ(Selected(), std::vector<int>{1});
  EXPECT_EQ(Status(), L"3 pictures");

  for (const int dpi : {96, 144, 120, 96}) changeTo(dpi);
  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  window_.reset();
  const DWORD gdiAfter = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  std::cout << "GDI objects before the window " << gdiBefore << ", after it " << gdiAfter << "\n";
  if (gdiBefore == 0) {
    std::cout << "Wine counts no GDI objects (GetGuiResources answers 0): no leak check here\n";
  } else {
    EXPECT_LE(gdiAfter, gdiBefore + 2) << "no image list of the old sizes left";
  }
}

}  // namespace
