// The Win32 Settings window in this process, over a recording event sink:
// fonts, DPI layout, every text measured in the font really drawn, the
// keyboard focus, the scroll bar's steps and the timer.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shared/Handles.h"
#include "tests/config/PlacementCheck.h"
#include "tests/config/SettingsFakes.h"
#include "config/ScreenshotsWindow.h"
#include "config/SettingsWindow.h"
#include "config/WardsetSystem.h"
#include "shared/Utilities.h"

namespace {

// Runs a handler's messages as the shell's open operation may.
void PumpFor(DWORD ms);

void PumpFor(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  MSG message{};
  while (GetTickCount64() < end) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
}

void Pump(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  MSG message{};
  while (GetTickCount64() < end) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message != WM_QUIT) DispatchMessageW(&message);
    }
    Sleep(5);
  }
}

// Where a control stands in its frame; the links by the box that scrolls them.
PixelRect PlacedRect(HWND control) {
  wchar_t parentClass[64] = {};
  GetClassNameW(GetParent(control), parentClass, 64);
  if (std::wstring(parentClass) == L"QuarrowLinkScroller") control = GetParent(control);
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::wstring WindowText(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}


// A control's own device context with the font the control was given.
class ControlDc {
 public:
  explicit ControlDc(HWND control)
      : owner_(control),
        dc_(owner_.Get()),
        old_(SelectObject(dc_, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)))) {}
  ~ControlDc() { SelectObject(dc_, old_); }
  ControlDc(const ControlDc&) = delete;
  ControlDc& operator=(const ControlDc&) = delete;
  int Width(const std::wstring& text) const {
    RECT r{};
    DrawTextW(dc_, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return r.right - r.left;
  }
  HDC Get() const { return dc_; }
  std::wstring Face() const {
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc_, LF_FACESIZE, face);
    return face;
  }
  TEXTMETRICW Metrics() const {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    return metrics;
  }

 private:
  WindowDc owner_;
  HDC dc_;
  HGDIOBJ old_;
};

int CALLBACK FoundFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// Tahoma among the fonts this process may draw with.
bool TahomaAvailable() {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcscpy_s(wanted.lfFaceName, L"Tahoma");
  bool found = false;
  const WindowDc screen(nullptr);
  EnumFontFamiliesExW(screen.Get(), &wanted, FoundFamily, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// The font the texts are measured in, as the run asks for it in
// QUARROW_WARDSET_FONT: "tahoma" adds Wine's own Tahoma to this process, before
// any window exists (a font once looked up stays as found); "substitute" needs
// Tahoma to be missing, so that the font drawn in its stead is measured;
// nothing, whatever the system has.
std::wstring RequestedFont() {
  wchar_t value[32] = {};
  GetEnvironmentVariableW(L"QUARROW_WARDSET_FONT", value, 32);
  return value;
}

class PrivateTahoma {
 public:
  PrivateTahoma() : added_(RequestedFont() == L"tahoma" && !TahomaAvailable() &&
                           AddFontResourceExW(Path, FR_PRIVATE, nullptr) > 0) {}
  ~PrivateTahoma() {
    if (added_) RemoveFontResourceExW(Path, FR_PRIVATE, nullptr);
  }
  PrivateTahoma(const PrivateTahoma&) = delete;
  PrivateTahoma& operator=(const PrivateTahoma&) = delete;

 private:
  static constexpr const wchar_t* Path = L"Z:\\usr\\share\\wine\\fonts\\tahoma.ttf";
  bool added_;
};
const PrivateTahoma privateTahoma;

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form_Initialize();
    window_ = std::make_unique<SettingsWindow>(GetModuleHandleW(nullptr));
    ASSERT_NE(window_->Handle(), nullptr);
    // The real logic, over fakes that show what each event did.
    logic_ = std::make_unique<Settings>(*window_, ports_.Ports());
    window_->SetEvents(logic_.get());
  }
  void TearDown() override {
    if (window_) window_->SetEvents(nullptr);
  }
  HWND Control(int id) const { return window_->Control(id); }
  // The message line as the window's next tick shows it.
  std::wstring ShownMessage() {
    logic_->Ticker_Timer();
    return window_->LabelText(LabelId::Error);
  }
  // The quality values the slider's events stored, in order.
  std::vector<std::wstring> QualityWrites() const {
    std::vector<std::wstring> writes;
    for (const auto& [name, text] : ports_.store.writes) {
      if (name == L"SHOTWARD\\Quality\\Value") writes.push_back(text);
    }
    return writes;
  }

  FakePorts ports_;
  std::unique_ptr<SettingsWindow> window_;
  std::unique_ptr<Settings> logic_;
};

TEST_F(SettingsWindowTest, EveryControlUsesTheWindowFontAtEachDpi) {
  for (const int dpi : {96, 120, 144}) {
    window_->ApplyDpi(dpi);
    RECT client{};
    GetClientRect(window_->Handle(), &client);
    EXPECT_EQ(client.right, TwipsToPixels(ClientWidthTwips, dpi)) << dpi;
    EXPECT_EQ(client.bottom, TwipsToPixels(ClientHeightTwips, dpi)) << dpi;
    for (const ControlSpec& item : SettingsControls) {
      const std::string name(item.Name, item.Name + wcslen(item.Name));
      const HWND control = Control(item.Id);
      EXPECT_EQ(PlacementFault(item, PlacedRect(control), dpi), "") << name << " at " << dpi;
      if (item.Kind == ControlKind::VScrollBar) continue;  // a scroll bar shows no text and keeps no font
      if (item.Kind == ControlKind::ComboBox) continue;    // the language choice: a font for every script
      LOGFONTW font{};
      const auto handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
      ASSERT_EQ(GetObjectW(handle, sizeof(font), &font), static_cast<int>(sizeof(font))) << name;
      EXPECT_STREQ(font.lfFaceName, L"Tahoma") << name;
      EXPECT_EQ(font.lfHeight, FontHeight(dpi)) << name << " at " << dpi;
      EXPECT_EQ(font.lfWeight, 400) << name;
      EXPECT_EQ(font.lfCharSet, 0) << name;
      EXPECT_FALSE(font.lfItalic || font.lfUnderline || font.lfStrikeOut) << name;
    }
  }
  EXPECT_EQ(FontHeight(96), -13);
  EXPECT_EQ(FontHeight(120), -16);
  EXPECT_EQ(FontHeight(144), -20);
}

// Every character of text has a glyph in the control's font: no empty boxes.
bool DrawsEveryCharacter(const ControlDc& dc, const std::wstring& text) {
  std::vector<WORD> glyphs(text.size() + 1);
  if (GetGlyphIndicesW(dc.Get(), text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                       GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (glyphs[i] == 0xFFFF && text[i] >= L' ') return false;
  }
  return true;
}

bool WrittenWithoutSpaces(Texts::Language language) {
  return language == Texts::Language::ChineseSimplified || language == Texts::Language::Japanese;
}

std::wstring WithoutSpaces(std::wstring text) {
  std::erase(text, L' ');
  return text;
}

// Every text the window shows in book's language, measured in the font
// really drawn, against the place the window draws it in: frame captions,
// the check boxes and the buttons, and each label with every text it may
// show, at each DPI; every character with its glyph.
void ExpectEveryTextWhole(SettingsWindow& window, const Texts::Book& book, bool tahoma) {
  const std::string language = Utf8Text(Texts::FactsOf(book.Lang()).Tag);
  const bool cjk = WrittenWithoutSpaces(book.Lang());
  const std::wstring worstGames = L"UAC-Morrowind(Steamy), UAC-Oblivion(Steamy), UAC-Skyrim(Steamy)";
  struct Shown {
    LabelId label;
    int id;
    std::vector<std::wstring> texts;
  };
  std::vector<std::wstring> messages;
  for (const int tip : InformationTextIds) messages.push_back(book.Text(tip));
  for (const int notice : {IDS_OLD_MANAGER_NOTICE, IDS_FOLDER_ADDED_NOTICE, IDS_FOLDER_REMOVED_NOTICE,
                           IDS_CHOOSE_FOLDER_NOTICE, IDS_NAME_TAKEN_NOTICE, IDS_NO_GAME, IDS_SHOTS_FOLDER_GONE_NOTICE,
                           IDS_MOVE_OUT_REFUSED_NOTICE, IDS_SAVE_FOLDER_CHOSEN_NOTICE, IDS_SAVE_FOLDER_DEFAULT_NOTICE,
                           IDS_SAVE_FOLDER_REFUSED_NOTICE, IDS_SAVE_FOLDER_MISSING_NOTICE}) {
    messages.push_back(book.Text(notice));
  }
  // What the manager reports, with paths as long as a player's usually are.
  const std::wstring shots = L"C:\\Users\\Annabelle\\Documents\\My Games\\New Vegas\\Screen Shots";
  const std::wstring documents = L"C:\\Users\\Annabelle\\Documents";
  // Every cause the manager gives, with the longest subject of its kind: a
  // bitmap is shown by its name, a game folder whole, a target folder from
  // the documents folder on.
  const std::wstring gameFolder = L"C:\\Program Files (x86)\\Bethesda Softworks\\Oblivion";
  for (const ManagerStatus::CauseCode cause : ManagerStatus::AllCauses) {
    using ManagerStatus::ProblemKind;
    const std::wstring text = ManagerStatus::EnglishCause(cause);
    ManagerStatus::Problem problem{ProblemKind::TargetNotFolder, shots, cause};
    if (text.find(L"A screenshot") == 0) problem = {ProblemKind::BitmapRefused, gameFolder + L"\\ScreenShot12.bmp", cause};
    if (cause == ManagerStatus::CauseCode::GameFolder) problem = {ProblemKind::GameFolder, gameFolder, cause};
    if (cause == ManagerStatus::CauseCode::NoGame) problem = {ProblemKind::NoGame, L"", cause};
    messages.push_back(WarningText(book, problem, documents));
  }
  messages.push_back(LastShotText(book, {L"New Vegas", shots + L"\\Sep 30 2026 23_59_59 12.jpg", {}}));
  // The games' own settings: each game with the longest name its file has,
  // every two of them, all five, and what the button says of each.
  const std::vector<ShotsOff> iniFiles = {{L"Morrowind", L"Morrowind.ini"},  {L"Oblivion", L"Oblivion.ini"},
                                          {L"Skyrim", L"SkyrimCustom.ini"},   {L"Fallout 3", L"FALLOUT.INI"},
                                          {L"New Vegas", L"FALLOUT.INI"}};
  for (std::size_t i = 0; i < iniFiles.size(); ++i) {
    messages.push_back(ShotsOffText(book, {iniFiles[i]}));
    for (std::size_t j = i + 1; j < iniFiles.size(); ++j) {
      messages.push_back(ShotsOffText(book, {iniFiles[i], iniFiles[j]}));
    }
    messages.push_back(TurnOnText(book, true, GameIni::TurnOnOutcome::Unchanged, iniFiles[i].Shown, iniFiles[i].File));
    for (const auto outcome : {GameIni::TurnOnOutcome::TurnedOn, GameIni::TurnOnOutcome::AlreadyOn,
                               GameIni::TurnOnOutcome::Missing, GameIni::TurnOnOutcome::ReadOnly,
                               GameIni::TurnOnOutcome::Locked, GameIni::TurnOnOutcome::Unchanged}) {
      messages.push_back(TurnOnText(book, false, outcome, iniFiles[i].Shown, iniFiles[i].File));
    }
  }
  messages.push_back(ShotsOffText(book, iniFiles));
  // Every game with no folder yet, and the player's folders too.
  const std::vector<ShotLink> worstLinks = {{L"Morrowind", false}, {L"Oblivion", false}, {L"Skyrim", false},
                                            {L"Fallout 3", false}, {L"New Vegas", false}};
  const std::vector<ShotLink> mixedLinks = {{L"Morrowind", true}, {L"Oblivion", false}, {L"Skyrim", true},
                                            {L"Fallout 3", true}, {L"New Vegas", true}, {L"Indie", true}};
  // All five games found, two in a Steam library.
  const std::wstring fiveGames = L"Morrowind, Oblivion, Skyrim(Steamy), Fallout 3, New Vegas(Steamy)";
  const std::vector<std::wstring> folderLines = {
      book.Format(IDS_FOLDER_LINE, {L"Indie", L"D:\\Games\\Indie\\Screenshots"}),
      book.Format(IDS_FOLDER_LINE_MISSING,
                  {L"A longer name of a game", L"E:\\SteamLibrary\\steamapps\\common\\A longer name of a game\\Pictures"})};
  // The output's folder: the default, folders a player picks, and a long
  // path without a space, which breaks after a backslash.
  const std::vector<std::wstring> saveFolders = {
      SaveFolderText(book, L""), SaveFolderText(book, L"D:\\Games\\Screenshots"),
      SaveFolderText(book, L"Z:\\home\\annabelle\\Pictures\\Quarrow Screenshots"),
      SaveFolderText(book, L"C:\\Users\\Annabelle\\OneDrive\\Pictures\\Screenshots of the games I play on weekends"),
      SaveFolderText(book, L"Z:\\home\\annabelle\\.local\\share\\Steam\\steamapps\\compatdata\\22330\\pfx\\drive_c\\users\\"
                     L"steamuser\\Documents\\Screenshots")};
  const std::vector<Shown> shown = {
      {LabelId::ServerStatus, ControlId::LabelServerStatus, {book.Text(IDS_STATUS_LEAD)}},
      {LabelId::SaveFolder, ControlId::LabelSaveFolder, saveFolders},
      {LabelId::SaveNote, ControlId::LabelSaveNote, {book.Text(IDS_PROTON_WARNING)}},
      {LabelId::Quality, ControlId::LabelQuality,
       {book.Format(IDS_QUALITY_PERCENT, {L"10"}), book.Format(IDS_QUALITY_PERCENT, {L"100"})}},
      {LabelId::Games, ControlId::LabelGames, {L"Morrowind, UAC-Oblivion, Skyrim(Steamy)", fiveGames, worstGames}},
      {LabelId::Error, ControlId::LabelError, messages},
  };
  for (const int dpi : {96, 120, 144}) {
    window.ApplyDpi(dpi);
    for (const ControlSpec& item : SettingsControls) {
      if (item.Kind == ControlKind::VScrollBar) continue;
      const std::string name = language + ": " + Narrow(item.Name) + " at " + std::to_string(dpi);
      const HWND control = window.Control(item.Id);
      const ControlDc dc(control);
      // The language choice has a font of its own, for every script.
      if (item.Kind != ControlKind::ComboBox) {
        if (cjk) {
          EXPECT_NE(dc.Face(), L"Tahoma") << name;
        } else if (tahoma) {
          EXPECT_EQ(dc.Face(), L"Tahoma") << name;
        } else {
          EXPECT_NE(dc.Face(), L"Tahoma") << name;
        }
      }
      RECT client{};
      GetClientRect(control, &client);
      EXPECT_EQ(PlacementFault(item, PlacedRect(control), dpi, window.Stretch()), "") << name;
      const std::wstring own = WindowText(control);
      // The button's captions are the logic's, measured below.
      if (item.TextId && item.Id != ControlId::CmdStartStop) {
        EXPECT_TRUE(DrawsEveryCharacter(dc, own)) << name << ": " << Utf8Text(own);
      }

      if (item.Kind == ControlKind::Frame) {
        const RECT caption = window.FrameCaption(item.Id);
        EXPECT_LE(dc.Width(own), caption.right - caption.left) << name;
        EXPECT_GE(caption.left, 1) << name;
        EXPECT_LE(caption.right, client.right - 1) << name;
      } else if (item.Kind == ControlKind::CheckBox || item.Kind == ControlKind::RadioButton ||
                 item.Kind == ControlKind::PushButton) {
        const std::vector<std::wstring> captions =
            item.Id == ControlId::CmdStartStop
                ? std::vector<std::wstring>{book.Text(IDS_RUNNING_CAPTION), book.Text(IDS_STOPPED_CAPTION),
                                            book.Text(IDS_STARTING_CAPTION), book.Text(IDS_STOPPING_CAPTION)}
                : std::vector<std::wstring>{own};
        for (const auto& caption : captions) {
          if (item.Id == ControlId::CmdStartStop) window.SetButtonCaption(caption);
          // The common controls' own measure, where they have one.
          SIZE ideal{};
          if (SendMessageW(control, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal))) {
            EXPECT_LE(ideal.cx, client.right) << name << ": " << Narrow(caption);
          }
          const int beside = item.Kind != ControlKind::PushButton ? GetSystemMetrics(SM_CXMENUCHECK) : 0;
          EXPECT_LE(dc.Width(caption) + beside + 4, client.right) << name << ": " << Narrow(caption);
          EXPECT_TRUE(DrawsEveryCharacter(dc, caption)) << name << ": " << Utf8Text(caption);
        }
      } else if (item.Kind == ControlKind::Lead) {
        EXPECT_LE(dc.Width(Texts::WithoutMnemonics(own)), client.right) << name << ": " << Utf8Text(own);
      } else if (item.Kind == ControlKind::ComboBox) {
        // Every language by its own name, whole, beside the list's arrow.
        const auto count = static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
        EXPECT_EQ(count, static_cast<int>(LanguageChoices)) << name;
        for (int i = 0; i < count; ++i) {
          std::wstring entry(static_cast<std::size_t>(SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0)),
                             L'\0');
          SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry.data()));
          EXPECT_TRUE(DrawsEveryCharacter(dc, entry)) << name << ": " << Utf8Text(entry);
          EXPECT_LE(dc.Width(entry) + GetSystemMetrics(SM_CXVSCROLL) + 6, client.right) << name << ": " << Utf8Text(entry);
        }
      } else if (item.Kind == ControlKind::Link) {
        // The link control wraps at spaces, as the labels do: every word
        // within its width, every line within its height.
        const TEXTMETRICW metrics = dc.Metrics();
        for (const auto& links : {worstLinks, mixedLinks}) {
          window.SetShotLinks(links);
          const std::wstring plain = ShotLinksText(book, links, false);
          const auto lines = BreakLines(plain, client.right, [&](const std::wstring& line) { return dc.Width(line); });
          const std::string what = name + ": " + Narrow(plain);
          for (const auto& line : lines) EXPECT_LE(dc.Width(line), client.right) << what;
          EXPECT_LE(static_cast<int>(lines.size()) * metrics.tmHeight, client.bottom) << what;
          const int ideal = window.ShotLinksIdealHeight();
          EXPECT_LE(ideal, client.bottom) << what << ": the control's own measure";
          std::cout << lines.size() << " link lines, ideal height " << ideal << " of " << client.bottom << ": "
                    << what << "\n";
        }
      } else if (item.Kind == ControlKind::ListBox) {
        // Each line whole, its end reached through the list's scroll bar.
        window.SetFolderLines(folderLines);
        const HWND list = control;
        const auto extent = static_cast<int>(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0));
        const auto itemHeight = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        EXPECT_GE(itemHeight, dc.Metrics().tmHeight) << name;
        EXPECT_GE(client.bottom, 3 * itemHeight) << name << ": three lines in view";
        for (const auto& line : folderLines) EXPECT_LE(dc.Width(line) + 2, extent) << name << ": " << Narrow(line);
        EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), static_cast<LRESULT>(folderLines.size())) << name;
      } else if (item.Kind == ControlKind::Label) {
        // Below the frame's caption and above its bottom line.
        const RECT caption = window.FrameCaption(item.ParentId);
        const PixelRect placed = PlacedRect(control);
        EXPECT_GE(placed.Top, caption.bottom) << name;
        EXPECT_LE(placed.Top + placed.Height, PlacedRect(window.Control(item.ParentId)).Height - 2) << name;
        const TEXTMETRICW metrics = dc.Metrics();
        EXPECT_GE(metrics.tmHeight, -FontHeight(dpi)) << name;
        // A label that shows its designed caption has one text; the others
        // each text the window gives them.
        std::vector<Shown> texts(shown.begin(), shown.end());
        if (item.TextId) texts = {{LabelId::Error, item.Id, {own}}};
        for (const Shown& s : texts) {
          if (s.id != item.Id) continue;
          for (const auto& text : s.texts) {
            const std::string what = name + ": " + Narrow(text);
            if (!item.TextId) window.SetLabelText(s.label, text);
            ASSERT_EQ(WindowText(window.Control(item.Id)), text);
            const auto lines = window.LabelLines(item.Id);
            // Lines that would run into each other scroll instead, a line a
            // step: those out of view are reached with the scroll bar.
            const bool scrolls = (GetWindowLongPtrW(control, GWL_STYLE) & WS_VSCROLL) != 0;
            RECT view{};
            GetClientRect(control, &view);
            std::wstring joined;
            for (std::size_t i = 0; i < lines.size(); ++i) {
              const auto& line = lines[i];
              // A path broken after a backslash joins without a space.
              const bool glued = i && lines[i - 1].Text.back() == L'\\';
              joined += (i && !glued ? L" " : L"") + line.Text;
              EXPECT_LE(dc.Width(line.Text), line.Box.right - line.Box.left) << what;
              EXPECT_TRUE(DrawsEveryCharacter(dc, line.Text)) << what;
              EXPECT_GE(line.Box.left, 0) << what;
              EXPECT_LE(line.Box.right, view.right) << what;
              if (!scrolls) {
                EXPECT_GE(line.Box.top, 0) << what;
                EXPECT_LE(line.Box.bottom, view.bottom) << what << ", line " << i;
              }
              // Lines closer than the characters' height (the font's size in
              // pixels) would run into each other.
              if (i > 0) {
                EXPECT_GE(line.Box.top - lines[i - 1].Box.top, -FontHeight(dpi)) << what;
              }
            }
            if (scrolls) {
              SCROLLINFO info{};
              info.cbSize = sizeof(info);
              info.fMask = SIF_ALL;
              ASSERT_TRUE(GetScrollInfo(control, SB_VERT, &info)) << what;
              EXPECT_EQ(info.nMax - info.nMin + 1, static_cast<int>(lines.size())) << what;
              EXPECT_LE(static_cast<int>(info.nPage) * metrics.tmHeight, view.bottom) << what;
            }
            // Chinese and Japanese lines break between characters.
            if (cjk) {
              EXPECT_EQ(WithoutSpaces(joined), WithoutSpaces(text)) << what;
            } else {
              EXPECT_EQ(joined, text) << what;
            }
            // The warning and the folder have the room of three lines.
            const bool three = item.Id == ControlId::LabelSaveNote || item.Id == ControlId::LabelSaveFolder;
            const std::size_t most = three ? 3u : 2u;
            // The games line with all six marks, in a wide font, at 144 DPI,
            // and with all five games in the wider font Wine draws for a
            // missing Tahoma, scrolls.
            if (text != worstGames && (text != fiveGames || tahoma)) {
              EXPECT_LE(lines.size(), most) << what;
              EXPECT_FALSE(scrolls) << what;
            }
            if (lines.size() > 1) {
              std::cout << lines.size() << " lines " << lines[1].Box.top - lines[0].Box.top << " pixels apart (cell "
                        << metrics.tmHeight << "): " << what << "\n";
            }
          }
        }
      }
    }
  }
}

TEST_F(SettingsWindowTest, EveryTextShowsWholeAtEachDpi) {
  const bool tahoma = TahomaAvailable();
  if (RequestedFont() == L"tahoma") {
    ASSERT_TRUE(tahoma) << "Wine's Tahoma could not be added";
  }
  if (RequestedFont() == L"substitute") {
    ASSERT_FALSE(tahoma) << "Tahoma is installed: nothing is drawn in its stead";
  }
  {
    const ControlDc dc(Control(ControlId::FrameServer));
    std::cout << "Tahoma is drawn as " << Narrow(dc.Face()) << "\n";
  }
  // Every language, in the window's own font for it; a language without a
  // table yet shows English.
  for (std::size_t i = 0; i < Texts::Languages.size(); ++i) {
    const Texts::LanguageFacts& facts = Texts::Languages[i];
    if (!RealTexts::Tables().count(facts.Lang)) std::cout << Utf8Text(facts.Tag) << ": no table yet, measured in English\n";
    const Texts::Book book(RealTexts::Port(), facts.Lang);
    window_->SetTexts(book, i + 1);
    std::cout << Utf8Text(facts.Tag) << ": drawn in " << Utf8Text(window_->FontFaceUsed()) << ", "
              << window_->Stretch() / 10.0 << " % of the designed width\n";
    ExpectEveryTextWhole(*window_, book, tahoma);
  }
}

TEST_F(SettingsWindowTest, TheCheckBoxKeepsTheFocusAfterEachUse) {
  // The real logic over fakes: its refresh of the box disables and enables it.
  FakePorts ports;
  Settings settings(*window_, ports.Ports());
  ASSERT_TRUE(settings.Form_Load());
  window_->SetEvents(&settings);
  window_->Show(SW_SHOWNORMAL);
  const HWND box = Control(ControlId::CheckStartup);
  const HWND slider = Control(ControlId::QSlider);
  ASSERT_EQ(GetFocus(), slider);

  RECT r{};
  GetClientRect(box, &r);
  const LPARAM inside = MAKELPARAM(r.right / 4, r.bottom / 2);
  struct Use {
    const char* what;
    UINT down, up;
    WPARAM key;
    LPARAM where;
    bool checked;
  };
  for (const Use& use : {Use{"a click", WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, inside, true},
                         Use{"Space", WM_KEYDOWN, WM_KEYUP, VK_SPACE, 1, false},
                         Use{"another click", WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, inside, true},
                         Use{"Space again", WM_KEYDOWN, WM_KEYUP, VK_SPACE, 1, false}}) {
    SendMessageW(box, use.down, use.key, use.where);
    SendMessageW(box, use.up, use.down == WM_KEYDOWN ? use.key : 0,
                 use.down == WM_KEYDOWN ? static_cast<LPARAM>(0xC0000001u) : use.where);
    EXPECT_EQ(window_->Checked(), use.checked) << use.what;
    EXPECT_EQ(ports.shortcuts.files.size(), use.checked ? 1u : 0u) << use.what;
    EXPECT_TRUE(window_->CheckEnabled()) << use.what;
    EXPECT_EQ(GetFocus(), box) << use.what;
  }

  // The program's own refresh leaves the focus where it is.
  SetFocus(slider);
  settings.RefreshStartupBox();
  EXPECT_EQ(GetFocus(), slider);
  window_->SetEvents(nullptr);
}

TEST_F(SettingsWindowTest, TheSliderStepsByOneAndReportsEachChange) {
  const HWND slider = Control(ControlId::QSlider);
  struct Step {
    WORD key;
    const wchar_t* stored;  // the quality the change stores; nullptr: no change, no event
  };
  for (const Step& step : {Step{VK_UP, nullptr}, Step{VK_DOWN, L"99"}, Step{VK_NEXT, L"98"},
                           Step{VK_PRIOR, L"99"}, Step{VK_END, L"10"}, Step{VK_DOWN, nullptr},
                           Step{VK_NEXT, nullptr}, Step{VK_HOME, L"100"}}) {
    const auto before = QualityWrites();
    SendMessageW(slider, WM_KEYDOWN, step.key, 1);
    SendMessageW(slider, WM_KEYUP, step.key, static_cast<LPARAM>(0xC0000001u));
    auto expected = before;
    if (step.stored) expected.push_back(step.stored);
    EXPECT_EQ(QualityWrites(), expected) << step.key;
  }
  // The program's own writes raise nothing: the logic runs its handler itself.
  const auto writes = ports_.store.writes.size();
  window_->SetSliderValue(40);
  window_->SetChecked(true);
  EXPECT_EQ(ports_.store.writes.size(), writes);
  EXPECT_TRUE(ports_.shortcuts.saves.empty());
  EXPECT_EQ(window_->SliderValue(), 40);
  EXPECT_TRUE(window_->Checked());
}

TEST_F(SettingsWindowTest, ClicksReachTheHandlersThroughTheirFrames) {
  SendMessageW(Control(ControlId::CheckStartup), BM_CLICK, 0, 0);
  EXPECT_EQ(ports_.shortcuts.saves.size(), 1u) << "checked";
  EXPECT_EQ(ports_.shortcuts.files.size(), 1u) << "checked";
  SendMessageW(Control(ControlId::CheckStartup), BM_CLICK, 0, 0);
  EXPECT_TRUE(ports_.shortcuts.files.empty()) << "unchecked";
  SendMessageW(Control(ControlId::CmdStartStop), BM_CLICK, 0, 0);
  EXPECT_EQ(ports_.launcher.launches.size(), 1u) << "Start pressed";
}

TEST_F(SettingsWindowTest, ButtonCaptionAndTooltipChangeTogether) {
  window_->SetButtonCaption(L"Stopped, Click to Start");
  window_->SetButtonTooltip(L"Quarrow Screenshot Manager is NOT Running.");
  wchar_t text[128] = {};
  GetWindowTextW(Control(ControlId::CmdStartStop), text, 128);
  EXPECT_STREQ(text, L"Stopped, Click to Start");
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = window_->Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(Control(ControlId::CmdStartStop));
  wchar_t tip[128] = {};
  tool.lpszText = tip;
  SendMessageW(window_->Tooltip(), TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
  EXPECT_STREQ(tip, L"Quarrow Screenshot Manager is NOT Running.");
}

// The busy button cannot keep the focus; the window holds it, so that a
// second Space changes nothing, and gives it back to the enabled button.
TEST_F(SettingsWindowTest, TheFocusOfABusyButtonStaysWhereASpaceChangesNothing) {
  window_->Show(SW_SHOWNORMAL);
  const HWND button = Control(ControlId::CmdStartStop);
  SetFocus(button);
  ASSERT_EQ(GetFocus(), button);
  window_->SetButtonEnabled(false);
  EXPECT_FALSE(window_->ButtonEnabled());
  EXPECT_EQ(GetFocus(), window_->Handle()) << "not the login box, nor any control";
  // Focus given back to the window, as after another window was in front.
  SendMessageW(window_->Handle(), WM_SETFOCUS, 0, 0);
  EXPECT_EQ(GetFocus(), window_->Handle());
  window_->SetButtonEnabled(true);
  EXPECT_EQ(GetFocus(), button);
  // A button disabled while another control has the focus leaves it there.
  const HWND box = Control(ControlId::CheckStartup);
  SetFocus(box);
  window_->SetButtonEnabled(false);
  window_->SetButtonEnabled(true);
  EXPECT_EQ(GetFocus(), box);
}

TEST_F(SettingsWindowTest, TheTickerTicksEvery250MsButNeverInsideAnotherHandler) {
  // Each tick reads the manager's status once.
  window_->EnableTicker();
  Pump(1100);
  const int ticks = ports_.platform.statusReads;
  EXPECT_GE(ticks, 3);
  EXPECT_LE(ticks, 5);

  int ticksInside = -1;
  ports_.launcher.during = [&] {
    const int before = ports_.platform.statusReads;
    PumpFor(700);
    ticksInside = ports_.platform.statusReads - before;
  };
  SendMessageW(Control(ControlId::CmdStartStop), BM_CLICK, 0, 0);
  EXPECT_EQ(ports_.launcher.launches.size(), 1u);
  EXPECT_EQ(ticksInside, 0) << "no tick ran inside the click";
  const int after = ports_.platform.statusReads;
  Pump(600);
  EXPECT_GE(ports_.platform.statusReads - after, 1) << "ticks resume afterwards";
}

}  // namespace

namespace {

// Answers the name dialog from another thread, with keys only: each key is
// posted to the control that has the dialog's focus.
class NameDialogAnswer {
 public:
  explicit NameDialogAnswer(std::vector<WPARAM> chars, WPARAM key)
      : thread_([this, chars = std::move(chars), key] {
          HWND dialog = nullptr;
          for (int i = 0; i < 500 && !dialog; ++i) {
            dialog = FindWindowW(L"#32770", NameDialogCaption.c_str());
            if (!dialog) Sleep(10);
          }
          if (!dialog) return;
          // The name, all of it chosen so that typing replaces it.
          Sleep(200);
          focus_ = GetDlgItem(dialog, 1001);
          DWORD start = 1, end = 0;
          SendMessageW(focus_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
          chosen_ = start == 0 && end == static_cast<DWORD>(GetWindowTextLengthW(focus_)) && end > 0;
          for (const WPARAM c : chars) PostMessageW(focus_, WM_CHAR, c, 1);
          PostMessageW(focus_, WM_KEYDOWN, key, 1);
        }) {}
  ~NameDialogAnswer() { thread_.join(); }
  NameDialogAnswer(const NameDialogAnswer&) = delete;
  NameDialogAnswer& operator=(const NameDialogAnswer&) = delete;
  bool AllChosen() const { return chosen_; }

 private:
  HWND focus_ = nullptr;
  bool chosen_ = false;
  std::thread thread_;
};

}  // namespace

// Over the shown window, as the program asks it.
TEST_F(SettingsWindowTest, TheNameDialogOffersTheProposedNameAndAnswersEnterAndEscape) {
  window_->Show(SW_SHOWNORMAL);
  ShellFolderChooser chooser;
  chooser.SetOwner(window_->Handle());
  struct Case {
    const char* what;
    std::vector<WPARAM> typed;
    WPARAM key;
    std::optional<std::wstring> answer;
  } cases[] = {
      {"Enter takes the proposed name", {}, VK_RETURN, L"Indie Game"},
      {"typing replaces it, as it is all chosen", {'N', 'V'}, VK_RETURN, L"NV"},
      {"Escape cancels", {'x'}, VK_ESCAPE, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::wstring> answer;
    bool chosen = false;
    {
      NameDialogAnswer keys(c.typed, c.key);
      answer = chooser.AskName(L"Indie Game");
      chosen = keys.AllChosen();
    }
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_TRUE(chosen) << c.what;
  }
}

TEST_F(SettingsWindowTest, TheFolderButtonsReachTheirHandlersWithTheChosenLine) {
  ports_.store.values[L"SHOTWARD\\Folders\\A"] = L"D:\\A";
  ports_.store.values[L"SHOTWARD\\Folders\\B"] = L"D:\\B";
  logic_->RefreshFolders();
  EXPECT_EQ(window_->ChosenFolder(), -1);
  SendMessageW(Control(ControlId::CmdRemoveFolder), BM_CLICK, 0, 0);
  EXPECT_EQ(ShownMessage(), ChooseFolderNotice) << "with no line chosen";
  SendMessageW(Control(ControlId::ListFolders), LB_SETCURSEL, 1, 0);
  SendMessageW(Control(ControlId::CmdRemoveFolder), BM_CLICK, 0, 0);
  EXPECT_EQ(ports_.store.values.count(L"SHOTWARD\\Folders\\B"), 0u) << "the chosen line";
  EXPECT_EQ(ports_.store.values.count(L"SHOTWARD\\Folders\\A"), 1u);
  SendMessageW(Control(ControlId::CmdAddFolder), BM_CLICK, 0, 0);
  EXPECT_EQ(ports_.chooser.picks, 1) << "Add Folder asks for a folder";
  window_->SetFolderLines({L"A: D:\\A", L"B: D:\\B"});
  // A shorter list keeps a choice on its last line.
  window_->SetFolderLines({L"A: D:\\A"});
  EXPECT_EQ(window_->ChosenFolder(), 0);
  window_->SetFolderLines({});
  EXPECT_EQ(window_->ChosenFolder(), -1);
}

// Tab reaches the game links after the folder buttons; Enter on a link
// opens that game's Screen Shots folder, a game without one is no link.
TEST_F(SettingsWindowTest, TheKeyboardOpensAGamesScreenShotsFolder) {
  ports_.games.installed[L"Morrowind"] = L"D:\\Games\\Morrowind";
  ports_.games.AddFolder(L"D:\\Games\\Morrowind");
  ports_.games.installed[L"Skyrim"] = L"D:\\Games\\Skyrim";
  ports_.games.AddFolder(L"D:\\Games\\Skyrim");
  const std::wstring skyrimShots = L"C:\\Users\\Ann\\Documents\\My Games\\Skyrim\\Screen Shots";
  ports_.games.AddFolder(skyrimShots);
  ASSERT_TRUE(logic_->Form_Load());
  window_->Show(SW_SHOWNORMAL);
  EXPECT_EQ(window_->ShotLinksMarkup(), L"<a>Skyrim</a>; No Screen Shots folder yet: Morrowind");
  const HWND link = Control(ControlId::LinkShots);
  EXPECT_EQ(GetNextDlgTabItem(window_->Handle(), Control(ControlId::CmdRemoveFolder), FALSE), link);
  // The Screenshots button shares the links' frame and comes after them.
  EXPECT_EQ(GetNextDlgTabItem(window_->Handle(), link, FALSE), Control(ControlId::CmdScreenshots));
  EXPECT_EQ(GetNextDlgTabItem(window_->Handle(), Control(ControlId::CmdScreenshots), FALSE),
            Control(ControlId::OptJpeg));

  SetFocus(link);
  ASSERT_EQ(GetFocus(), link);
  MSG key{window_->Handle(), WM_KEYDOWN, VK_RETURN, 1, 0, {}};
  key.hwnd = link;
  if (!IsDialogMessageW(window_->Handle(), &key)) DispatchMessageW(&key);
  Pump(100);
  ASSERT_EQ(ports_.launcher.launches.size(), 1u);
  EXPECT_EQ(ports_.launcher.launches[0], (Launch{L"C:\\Windows\\explorer.exe", L"", L"\"" + skyrimShots + L"\"", L"open"}));
}

// With the keyboard alone: the new controls come after the designed ones in
// the tab order, arrows choose a line and Space removes it.
TEST_F(SettingsWindowTest, TheKeyboardAloneChoosesAndRemovesAFolder) {
  FakePorts ports;
  ports.store.values[L"SHOTWARD\\Folders\\Alpha"] = L"D:\\Alpha";
  ports.store.values[L"SHOTWARD\\Folders\\Beta"] = L"D:\\Beta";
  Settings settings(*window_, ports.Ports());
  ASSERT_TRUE(settings.Form_Load());
  window_->SetEvents(&settings);
  window_->Show(SW_SHOWNORMAL);
  const HWND list = Control(ControlId::ListFolders);
  const HWND add = Control(ControlId::CmdAddFolder);
  const HWND remove = Control(ControlId::CmdRemoveFolder);
  // The language choice between the box and the list.
  EXPECT_EQ(GetNextDlgTabItem(window_->Handle(), Control(ControlId::CheckStartup), FALSE),
            Control(ControlId::ListLanguage));
  EXPECT_EQ(GetNextDlgTabItem(window_->Handle(), Control(ControlId::ListLanguage), FALSE), list);
  EXPECT_EQ(GetNextDlgTabItem(window_->Handle(), list, FALSE), add);
  EXPECT_EQ(GetNextDlgTabItem(window_->Handle(), add, FALSE), remove);
  EXPECT_EQ(GetNextDlgTabItem(window_->Handle(), remove, FALSE), Control(ControlId::LinkShots));
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);

  SetFocus(list);
  SendMessageW(list, WM_KEYDOWN, VK_DOWN, 1);
  SendMessageW(list, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(window_->ChosenFolder(), 1);
  SetFocus(remove);
  SendMessageW(remove, WM_KEYDOWN, VK_SPACE, 1);
  SendMessageW(remove, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0000001u));
  EXPECT_EQ(ports.store.values.count(L"SHOTWARD\\Folders\\Beta"), 0u);
  EXPECT_EQ(ports.store.values.count(L"SHOTWARD\\Folders\\Alpha"), 1u);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
  window_->SetEvents(nullptr);
}

namespace {

// A key as the program's message loop hands it on: to the window's dialog
// manager first.
void PressIn(HWND window, HWND control, WPARAM key) {
  MSG down{control, WM_KEYDOWN, key, 1, 0, {}};
  if (!IsDialogMessageW(window, &down)) {
    TranslateMessage(&down);
    DispatchMessageW(&down);
  }
  MSG up{control, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u), 0, {}};
  if (!IsDialogMessageW(window, &up)) DispatchMessageW(&up);
  Pump(50);
}

// Alt with a letter, as the keyboard's translation gives it.
void MnemonicIn(HWND window, HWND control, wchar_t letter) {
  MSG message{control, WM_SYSCHAR, letter, 0x20000001, 0, {}};
  if (!IsDialogMessageW(window, &message)) DispatchMessageW(&message);
  Pump(50);
}

bool IsChecked(HWND radio) { return SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

// The output's group comes after the game links in the tab order, a radio
// group's stop on its checked button; arrows go round a group and store
// each choice at once, Space presses a button, the hidden button takes no
// turn until the warning shows.
TEST_F(SettingsWindowTest, TheKeyboardAloneWorksTheOutputGroup) {
  ports_.store.values[L"SHOTWARD\\Format\\Value"] = L"PNG";
  ports_.store.values[L"SHOTWARD\\SaveFolder\\Value"] = L"D:\\Shots";
  ASSERT_TRUE(logic_->Form_Load());
  window_->Show(SW_SHOWNORMAL);
  const HWND window = window_->Handle();
  const auto next = [&](int id) { return GetNextDlgTabItem(window, Control(id), FALSE); };
  EXPECT_TRUE(IsChecked(Control(ControlId::OptPng)));
  EXPECT_TRUE(IsChecked(Control(ControlId::OptClassic)));
  EXPECT_EQ(window_->LabelText(LabelId::SaveFolder), L"D:\\Shots\\<game>");
  EXPECT_EQ(next(ControlId::LinkShots), Control(ControlId::CmdScreenshots));
  EXPECT_EQ(next(ControlId::CmdScreenshots), Control(ControlId::OptPng));
  EXPECT_EQ(next(ControlId::OptPng), Control(ControlId::OptClassic));
  EXPECT_EQ(next(ControlId::OptClassic), Control(ControlId::CmdChooseSaveFolder));
  EXPECT_EQ(next(ControlId::CmdChooseSaveFolder), Control(ControlId::CmdOpenSaveFolder));
  EXPECT_EQ(next(ControlId::CmdOpenSaveFolder), Control(ControlId::CmdDefaultSaveFolder));
  EXPECT_EQ(next(ControlId::CmdDefaultSaveFolder), Control(ControlId::CheckSound)) << "no warning, no move button";
  EXPECT_EQ(next(ControlId::CheckSound), Control(ControlId::CheckClipboard));
  EXPECT_EQ(next(ControlId::CheckClipboard), Control(ControlId::QSlider));

  struct Step {
    int from;
    WPARAM key;
    int to;                   // focused and checked after the key
    const wchar_t* section;   // what it stores
    const wchar_t* stored;
  };
  for (const Step& step : {Step{ControlId::OptPng, VK_RIGHT, ControlId::OptJpegPng, L"Format", L"JPEG+PNG"},
                           Step{ControlId::OptJpegPng, VK_DOWN, ControlId::OptWebp, L"Format", L"WEBP"},
                           Step{ControlId::OptWebp, VK_RIGHT, ControlId::OptJpegWebp, L"Format", L"JPEG+WEBP"},
                           Step{ControlId::OptJpegWebp, VK_DOWN, ControlId::OptJpeg, L"Format", L"JPEG"},
                           Step{ControlId::OptJpeg, VK_LEFT, ControlId::OptJpegWebp, L"Format", L"JPEG+WEBP"},
                           Step{ControlId::OptJpegWebp, VK_UP, ControlId::OptWebp, L"Format", L"WEBP"},
                           Step{ControlId::OptWebp, VK_UP, ControlId::OptJpegPng, L"Format", L"JPEG+PNG"},
                           Step{ControlId::OptClassic, VK_DOWN, ControlId::OptSortable, L"Naming", L"Sortable"},
                           Step{ControlId::OptSortable, VK_DOWN, ControlId::OptClassic, L"Naming", L"Classic"},
                           Step{ControlId::OptClassic, VK_UP, ControlId::OptSortable, L"Naming", L"Sortable"}}) {
    const std::string what = std::to_string(step.from) + " key " + std::to_string(step.key);
    SetFocus(Control(step.from));
    PressIn(window, Control(step.from), step.key);
    EXPECT_EQ(GetFocus(), Control(step.to)) << what;
    EXPECT_TRUE(IsChecked(Control(step.to))) << what;
    EXPECT_FALSE(IsChecked(Control(step.from))) << what;
    EXPECT_EQ(ports_.store.values[std::wstring(L"SHOTWARD\\") + step.section + L"\\Value"], step.stored) << what;
  }
  EXPECT_EQ(next(ControlId::LinkShots), Control(ControlId::CmdScreenshots));
  EXPECT_EQ(next(ControlId::CmdScreenshots), Control(ControlId::OptJpegPng)) << "the stop follows the check";
  EXPECT_EQ(next(ControlId::OptJpegPng), Control(ControlId::OptSortable));

  // Space on Default; a mnemonic picks a choice from anywhere.
  SetFocus(Control(ControlId::CmdDefaultSaveFolder));
  PressIn(window, Control(ControlId::CmdDefaultSaveFolder), VK_SPACE);
  EXPECT_EQ(ports_.store.values[L"SHOTWARD\\SaveFolder\\Value"], L"");
  EXPECT_EQ(window_->LabelText(LabelId::SaveFolder), DefaultSaveFolderText);
  SetFocus(Control(ControlId::QSlider));
  MnemonicIn(window, Control(ControlId::QSlider), L'p');
  EXPECT_TRUE(IsChecked(Control(ControlId::OptPng))) << "Alt+P";
  EXPECT_EQ(ports_.store.values[L"SHOTWARD\\Format\\Value"], L"PNG") << "Alt+P";
  MnemonicIn(window, Control(ControlId::QSlider), L'w');
  EXPECT_TRUE(IsChecked(Control(ControlId::OptWebp))) << "Alt+W";
  EXPECT_EQ(ports_.store.values[L"SHOTWARD\\Format\\Value"], L"WEBP") << "Alt+W";
  MnemonicIn(window, Control(ControlId::QSlider), L'b');
  EXPECT_TRUE(IsChecked(Control(ControlId::OptJpegWebp))) << "Alt+B";
  EXPECT_EQ(ports_.store.values[L"SHOTWARD\\Format\\Value"], L"JPEG+WEBP") << "Alt+B";
  MnemonicIn(window, Control(ControlId::QSlider), L'p');
  EXPECT_TRUE(IsChecked(Control(ControlId::OptPng))) << "Alt+P again";

  // A game's screenshots turned off bring their button in after the links.
  window_->SetTurnOnShown(true);
  EXPECT_EQ(next(ControlId::LinkShots), Control(ControlId::CmdTurnOnShots));
  EXPECT_EQ(next(ControlId::CmdTurnOnShots), Control(ControlId::CmdScreenshots));
  EXPECT_EQ(next(ControlId::CmdScreenshots), Control(ControlId::OptPng));
  window_->SetTurnOnShown(false);
  EXPECT_EQ(next(ControlId::LinkShots), Control(ControlId::CmdScreenshots));
  EXPECT_EQ(next(ControlId::CmdScreenshots), Control(ControlId::OptPng));

  // The warning brings its button into the tab order, after Default.
  window_->SetMoveOutShown(true);
  EXPECT_EQ(next(ControlId::CmdDefaultSaveFolder), Control(ControlId::CmdMoveOut));
  EXPECT_EQ(next(ControlId::CmdMoveOut), Control(ControlId::CheckSound));
  SetFocus(Control(ControlId::CmdMoveOut));
  window_->SetMoveOutShown(false);
  EXPECT_NE(GetFocus(), Control(ControlId::CmdMoveOut));
  EXPECT_NE(GetFocus(), nullptr) << "the focus moved on";
}

// The signals' boxes show what the manager reads; Space or a mnemonic
// ticks or clears one, stored at once as the manager reads it.
TEST_F(SettingsWindowTest, TheKeyboardAloneTicksTheSignalBoxes) {
  ports_.store.values[L"SHOTWARD\\Clipboard\\Value"] = L"on";
  ASSERT_TRUE(logic_->Form_Load());
  window_->Show(SW_SHOWNORMAL);
  const HWND window = window_->Handle();
  const HWND sound = Control(ControlId::CheckSound);
  const HWND clipboard = Control(ControlId::CheckClipboard);
  EXPECT_TRUE(IsChecked(sound)) << "on unless turned off";
  EXPECT_TRUE(IsChecked(clipboard));
  EXPECT_EQ(ports_.store.values.count(L"SHOTWARD\\Sound\\Value"), 0u) << "nothing written before a click";

  struct Step {
    const char* what;
    wchar_t mnemonic;  // 0: Space on the box
    int box;
    bool ticked;
    const wchar_t* section;
    const wchar_t* stored;
  };
  for (const Step& step : {Step{"Alt+U", L'u', ControlId::CheckSound, false, L"Sound", L"Off"},
                           Step{"Alt+Y", L'y', ControlId::CheckClipboard, false, L"Clipboard", L"Off"},
                           Step{"Space", 0, ControlId::CheckSound, true, L"Sound", L"On"},
                           Step{"Space", 0, ControlId::CheckClipboard, true, L"Clipboard", L"On"}}) {
    if (step.mnemonic) {
      SetFocus(Control(ControlId::QSlider));
      MnemonicIn(window, Control(ControlId::QSlider), step.mnemonic);
    } else {
      SetFocus(Control(step.box));
      PressIn(window, Control(step.box), VK_SPACE);
    }
    EXPECT_EQ(IsChecked(Control(step.box)), step.ticked) << step.what;
    EXPECT_EQ(ports_.store.values[std::wstring(L"SHOTWARD\\") + step.section + L"\\Value"], step.stored)
        << step.what;
  }
}

// The buttons reach their handlers: Choose through the picker, Open with
// the file browser on the folder in use.
TEST_F(SettingsWindowTest, TheOutputFolderButtonsReachTheirHandlers) {
  ASSERT_TRUE(logic_->Form_Load());
  ports_.chooser.folder = L"E:\\Pictures\\Games";
  ports_.games.AddFolder(L"E:\\Pictures\\Games");
  SendMessageW(Control(ControlId::CmdChooseSaveFolder), BM_CLICK, 0, 0);
  EXPECT_EQ(ports_.chooser.titles, std::vector<std::wstring>{SaveFolderPickerTitle});
  EXPECT_EQ(ports_.store.values[L"SHOTWARD\\SaveFolder\\Value"], L"E:\\Pictures\\Games");
  EXPECT_EQ(window_->LabelText(LabelId::SaveFolder), L"E:\\Pictures\\Games\\<game>");
  SendMessageW(Control(ControlId::CmdOpenSaveFolder), BM_CLICK, 0, 0);
  ASSERT_EQ(ports_.launcher.launches.size(), 1u);
  EXPECT_EQ(ports_.launcher.launches[0],
            (Launch{L"C:\\Windows\\explorer.exe", L"", L"\"E:\\Pictures\\Games\"", L"open"}));
}

// The button that turns a game's screenshots on: Alt+T from anywhere or
// Space once Tab has reached it, then gone with the warning, the focus moved
// on; a game that runs is left alone.
TEST_F(SettingsWindowTest, TheKeyboardTurnsAGamesScreenshotsOn) {
  const std::wstring ini = L"D:\\Games\\Morrowind\\Morrowind.ini";
  ports_.games.installed[L"Morrowind"] = L"D:\\Games\\Morrowind";
  ports_.games.AddFolder(L"D:\\Games\\Morrowind");
  ports_.gameIni.settings[L"Morrowind"] = {false, ini, L"Morrowind.exe"};
  ports_.processes.running.insert(L"Morrowind.exe");
  ASSERT_TRUE(logic_->Form_Load());
  window_->Show(SW_SHOWNORMAL);
  const HWND window = window_->Handle();
  const HWND button = Control(ControlId::CmdTurnOnShots);
  EXPECT_TRUE(IsWindowVisible(button));
  EXPECT_EQ(GetNextDlgTabItem(window, Control(ControlId::LinkShots), FALSE), button);
  EXPECT_EQ(GetNextDlgTabItem(window, button, FALSE), Control(ControlId::CmdScreenshots));

  SetFocus(Control(ControlId::QSlider));
  MnemonicIn(window, Control(ControlId::QSlider), L't');
  EXPECT_TRUE(ports_.gameIni.turnOns.empty()) << "Morrowind runs";
  EXPECT_EQ(ShownMessage(), L"Close Morrowind first: it rewrites Morrowind.ini when it quits.");
  EXPECT_TRUE(IsWindowVisible(button));

  ports_.processes.running.clear();
  SetFocus(button);
  PressIn(window, button, VK_SPACE);
  EXPECT_EQ(ports_.gameIni.turnOns, (std::vector<std::pair<std::wstring, std::wstring>>{{L"Morrowind", ini}}));
  EXPECT_EQ(ShownMessage(),
            L"Screenshots turned on in Morrowind; the old file is kept as Morrowind.ini.quarrow-backup.");
  EXPECT_FALSE(IsWindowVisible(button));
  EXPECT_NE(GetFocus(), button);
  EXPECT_NE(GetFocus(), nullptr) << "the focus moved on";
  EXPECT_EQ(GetNextDlgTabItem(window, Control(ControlId::LinkShots), FALSE), Control(ControlId::CmdScreenshots));
  EXPECT_EQ(GetNextDlgTabItem(window, Control(ControlId::CmdScreenshots), FALSE), Control(ControlId::OptJpeg));
}

// Many games: the player may add any number of folders. The games line and
// the links scroll rather than drawing lines over each other or cutting
// them off, and stay in their frames.
TEST_F(SettingsWindowTest, ManyGamesScrollLegiblyInTheirFrames) {
  struct Case {
    const char* what;
    std::vector<std::wstring> names;
  };
  std::vector<std::wstring> sixtySix;
  for (int i = 1; i <= 66; ++i) {
    const std::string number = std::to_string(i);
    sixtySix.push_back(L"Added Game " + std::wstring(number.begin(), number.end()));
  }
  const std::vector<Case> cases = {
      {"nine names",
       {L"Morrowind", L"UAC-Oblivion", L"Skyrim(Steamy)", L"Fallout 3", L"New Vegas", L"Enderal Forgotten Stories",
        L"Starfield Creations Test", L"Cyberpunk 2077 Photo Mode", L"Baldur's Gate 3"}},
      {"66 names", sixtySix},
  };
  const HWND label = Control(ControlId::LabelGames);
  const HWND link = Control(ControlId::LinkShots);
  const HWND box = window_->ShotLinksBox();
  ASSERT_NE(box, nullptr);
  for (const Case& c : cases) {
    std::wstring line;
    std::vector<ShotLink> links;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      line += (i ? L", " : L"") + c.names[i];
      links.push_back({c.names[i], i % 3 != 1});
    }
    for (const int dpi : {96, 144}) {
      window_->ApplyDpi(dpi);
      window_->SetLabelText(LabelId::Games, line);
      window_->SetShotLinks(links);
      const std::string what = std::string(c.what) + " at " + std::to_string(dpi);
      for (const int id : {ControlId::LabelGames, ControlId::LinkShots, ControlId::CmdTurnOnShots}) {
        const ControlSpec* item = nullptr;
        for (const ControlSpec& control : SettingsControls) {
          if (control.Id == id) item = &control;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(PlacementFault(*item, PlacedRect(Control(id)), dpi), "") << what << ": control " << id;
      }

      // The games line: one line under the other, every one reached.
      const ControlDc dc(label);
      const int cell = dc.Metrics().tmHeight;
      RECT client{};
      GetClientRect(label, &client);
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_ALL;
      const bool scrolls = (GetWindowLongPtrW(label, GWL_STYLE) & WS_VSCROLL) && GetScrollInfo(label, SB_VERT, &info);
      auto lines = window_->LabelLines(ControlId::LabelGames);
      ASSERT_GT(lines.size(), 1u) << what;
      std::wstring joined;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        joined += (i ? L" " : L"") + lines[i].Text;
        EXPECT_LE(dc.Width(lines[i].Text), client.right) << what;
        if (i > 0) {
          EXPECT_GE(lines[i].Box.top, lines[i - 1].Box.bottom) << what << ": line " << i << " over the one before";
        }
      }
      EXPECT_EQ(joined, line) << what;
      const auto inView = [&](const SettingsWindow::DrawnLine& l) { return l.Box.top >= 0 && l.Box.bottom <= client.bottom; };
      if (!inView(lines.back()) || !inView(lines.front())) {
        ASSERT_TRUE(scrolls) << what << ": lines out of view and no scroll bar";
        EXPECT_EQ(info.nMax - info.nMin + 1, static_cast<int>(lines.size())) << what;
        EXPECT_GE(info.nPage, 1u) << what;
        EXPECT_LE(static_cast<int>(info.nPage) * cell, client.bottom) << what << ": the lines in view fit";
        EXPECT_TRUE(inView(lines[static_cast<std::size_t>(info.nPos)])) << what;
        SendMessageW(label, WM_VSCROLL, SB_BOTTOM, 0);
        lines = window_->LabelLines(ControlId::LabelGames);
        EXPECT_TRUE(inView(lines.back())) << what << ": the last line reached";
        SendMessageW(label, WM_VSCROLL, SB_TOP, 0);
        lines = window_->LabelLines(ControlId::LabelGames);
        EXPECT_TRUE(inView(lines.front())) << what << ": the first line back";
      }
      std::cout << what << ": " << lines.size() << " games lines of " << cell << " pixels in " << client.bottom
                << (scrolls ? ", scrolled\n" : "\n");

      // The links: the control as tall as its text, the box shows it or
      // scrolls the rest into view.
      const int ideal = window_->ShotLinksIdealHeight();
      RECT shown{};
      GetClientRect(box, &shown);
      RECT linkRect{};
      GetClientRect(link, &linkRect);
      EXPECT_GE(linkRect.bottom, ideal) << what << ": the links laid out whole";
      EXPECT_EQ(linkRect.right, shown.right) << what;
      SCROLLINFO boxInfo{};
      boxInfo.cbSize = sizeof(boxInfo);
      boxInfo.fMask = SIF_ALL;
      if (ideal > shown.bottom) {
        ASSERT_TRUE((GetWindowLongPtrW(box, GWL_STYLE) & WS_VSCROLL) && GetScrollInfo(box, SB_VERT, &boxInfo))
            << what << ": links out of view and no scroll bar";
        EXPECT_GE(boxInfo.nMax - boxInfo.nMin + 1, ideal) << what;
        EXPECT_EQ(static_cast<int>(boxInfo.nPage), shown.bottom) << what;
        SendMessageW(box, WM_VSCROLL, SB_BOTTOM, 0);
        RECT inBox{};
        GetWindowRect(link, &inBox);
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&inBox), 2);
        EXPECT_EQ(inBox.bottom, shown.bottom) << what << ": the last line reached";
        SendMessageW(box, WM_VSCROLL, SB_TOP, 0);
        GetWindowRect(link, &inBox);
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&inBox), 2);
        EXPECT_EQ(inBox.top, 0) << what;
      }
      std::cout << what << ": links ideal height " << ideal << " shown in " << shown.bottom << "\n";
    }
  }
  // The common few games keep their plain line and links.
  window_->ApplyDpi(96);
  window_->SetLabelText(LabelId::Games, L"Morrowind, UAC-Oblivion, Skyrim(Steamy)");
  window_->SetShotLinks({{L"Morrowind", true}, {L"Oblivion", false}});
  EXPECT_FALSE(GetWindowLongPtrW(label, GWL_STYLE) & WS_VSCROLL);
  EXPECT_FALSE(GetWindowLongPtrW(box, GWL_STYLE) & WS_VSCROLL);
}

// The link under the middle of each row of the box's view, read through the
// control's own hit test: which links the player sees.
std::vector<int> LinksInView(HWND box, HWND link) {
  RECT view{};
  GetClientRect(box, &view);
  RECT inBox{};
  GetWindowRect(link, &inBox);
  MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&inBox), 2);
  const ControlDc dc(link);
  const int cell = dc.Metrics().tmHeight;
  std::vector<int> seen;
  for (int y = cell / 2; y < view.bottom; y += cell) {
    for (int x = 0; x < view.right; x += 4) {
      LHITTESTINFO hit{};
      hit.pt = {x, y - inBox.top};
      if (SendMessageW(link, LM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) &&
          std::find(seen.begin(), seen.end(), hit.item.iLink) == seen.end()) {
        seen.push_back(hit.item.iLink);
      }
    }
  }
  return seen;
}

int FocusedLinkOf(HWND link) {
  for (int i = 0;; ++i) {
    LITEM item{};
    item.mask = LIF_ITEMINDEX | LIF_STATE;
    item.iLink = i;
    item.stateMask = LIS_FOCUSED;
    if (!SendMessageW(link, LM_GETITEM, 0, reinterpret_cast<LPARAM>(&item))) return -1;
    if (item.state & LIS_FOCUSED) return i;
  }
}

// A Tab as the control gets it, with Shift held or not.
void TabIn(HWND link, bool shift) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
  SendMessageW(link, WM_KEYDOWN, VK_TAB, 1);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

// Many links: Tab and Shift+Tab bring each link they reach into view, and
// the boxes that scroll show whole lines only, a line a step.
TEST_F(SettingsWindowTest, ScrollingBoxesShowWholeLinesAndTheFocusedLink) {
  std::vector<ShotLink> links;
  std::wstring line;
  for (int i = 1; i <= 66; ++i) {
    const std::string number = std::to_string(i);
    links.push_back({L"Added Game " + std::wstring(number.begin(), number.end()), true});
    line += (i > 1 ? L", " : L"") + links.back().Name;
  }
  window_->Show(SW_SHOWNORMAL);
  const HWND label = Control(ControlId::LabelGames);
  const HWND link = Control(ControlId::LinkShots);
  const HWND box = window_->ShotLinksBox();
  for (const int dpi : {96, 144}) {
    window_->ApplyDpi(dpi);
    window_->SetLabelText(LabelId::Games, line);
    window_->SetShotLinks(links);
    const std::string what = "at " + std::to_string(dpi);

    // The games line: its view a whole number of lines, every line in it or
    // out of it, never cut, wherever it is scrolled to.
    ASSERT_TRUE(GetWindowLongPtrW(label, GWL_STYLE) & WS_VSCROLL) << what;
    const int cell = ControlDc(label).Metrics().tmHeight;
    RECT client{};
    GetClientRect(label, &client);
    EXPECT_EQ(client.bottom % cell, 0) << what << ": a view of " << client.bottom << " for lines of " << cell;
    for (const int code : {SB_TOP, SB_LINEDOWN, SB_LINEDOWN, SB_BOTTOM}) {
      SendMessageW(label, WM_VSCROLL, static_cast<WPARAM>(code), 0);
      int whole = 0;
      for (const auto& drawn : window_->LabelLines(ControlId::LabelGames)) {
        const bool in = drawn.Box.top >= 0 && drawn.Box.bottom <= client.bottom;
        const bool out = drawn.Box.bottom <= 0 || drawn.Box.top >= client.bottom;
        EXPECT_TRUE(in || out) << what << ": a line cut at " << drawn.Box.top << ".." << drawn.Box.bottom
                               << " in a view of " << client.bottom;
        whole += in ? 1 : 0;
      }
      EXPECT_GE(whole, 1) << what;
    }

    // The links' box: a whole number of rows, scrolled a row a step.
    ASSERT_TRUE(GetWindowLongPtrW(box, GWL_STYLE) & WS_VSCROLL) << what;
    const int row = ControlDc(link).Metrics().tmHeight;
    RECT view{};
    GetClientRect(box, &view);
    EXPECT_EQ(view.bottom % row, 0) << what << ": a view of " << view.bottom << " for rows of " << row;
    const auto offset = [&] {
      RECT inBox{};
      GetWindowRect(link, &inBox);
      MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&inBox), 2);
      return static_cast<int>(inBox.top);
    };
    SendMessageW(box, WM_VSCROLL, SB_TOP, 0);
    for (const int code : {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM, SB_LINEUP}) {
      SendMessageW(box, WM_VSCROLL, static_cast<WPARAM>(code), 0);
      EXPECT_EQ(offset() % row, 0) << what << ": scrolled " << -offset() << " for rows of " << row;
    }

    // Tab from the first link to the last and back, each in view.
    SendMessageW(box, WM_VSCROLL, SB_TOP, 0);
    SetFocus(link);
    ASSERT_EQ(GetFocus(), link) << what;
    for (int i = 0; i < 66; ++i) {
      const int focused = FocusedLinkOf(link);
      const auto seen = LinksInView(box, link);
      EXPECT_TRUE(std::find(seen.begin(), seen.end(), focused) != seen.end()) << what << ": link " << focused
                                                                              << " out of view";
      if (i < 65) TabIn(link, false);
    }
    EXPECT_EQ(FocusedLinkOf(link), 65) << what;
    for (int i = 65; i > 0; --i) {
      TabIn(link, true);
      const int focused = FocusedLinkOf(link);
      EXPECT_EQ(focused, i - 1) << what;
      const auto seen = LinksInView(box, link);
      EXPECT_TRUE(std::find(seen.begin(), seen.end(), focused) != seen.end()) << what << ": link " << focused
                                                                              << " out of view after Shift+Tab";
    }
  }
}

// Moved to a monitor of another scale, the window hears WM_DPICHANGED: it is
// laid out anew at that DPI, as a window made there is, in the fonts of that
// DPI, where the system suggests, and every text still fits.
TEST_F(SettingsWindowTest, ANewDpiLaysTheWindowOutAnewWithoutARestart) {
  ports_.games.installed[L"Skyrim"] = L"D:\\Games\\Skyrim";
  ports_.games.AddFolder(L"D:\\Games\\Skyrim");
  ports_.games.AddFolder(L"C:\\Users\\Ann\\Documents\\My Games\\Skyrim\\Screen Shots");
  ASSERT_TRUE(logic_->Form_Load());
  window_->ApplyDpi(96);
  window_->Show(SW_SHOWNORMAL);
  SettingsWindow there(GetModuleHandleW(nullptr));
  there.ApplyDpi(144);
  there.SetShotLinks({{L"Skyrim", true}});
  for (const LabelId label : {LabelId::ServerStatus, LabelId::Quality, LabelId::Games, LabelId::Error,
                              LabelId::SaveFolder, LabelId::SaveNote}) {
    there.SetLabelText(label, window_->LabelText(label));
  }

  RECT before{};
  GetWindowRect(window_->Handle(), &before);
  RECT suggested{before.left + 40, before.top + 30, before.left + 40 + (before.right - before.left) * 3 / 2,
                 before.top + 30 + (before.bottom - before.top) * 3 / 2};
  SendMessageW(window_->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  Pump(50);

  EXPECT_EQ(window_->Dpi(), 144);
  RECT now{};
  GetWindowRect(window_->Handle(), &now);
  EXPECT_EQ(now.left, suggested.left);
  EXPECT_EQ(now.top, suggested.top);
  RECT client{};
  GetClientRect(window_->Handle(), &client);
  EXPECT_EQ(client.right, TwipsToPixels(ClientWidthTwips, 144));
  EXPECT_EQ(client.bottom, TwipsToPixels(ClientHeightTwips, 144));
  for (const ControlSpec& item : SettingsControls) {
    const std::string name = Narrow(item.Name);
    const HWND control = Control(item.Id);
    EXPECT_EQ(PlacementFault(item, PlacedRect(control), 144), "") << name;
    EXPECT_EQ(PlacedRect(control), PlacedRect(there.Control(item.Id))) << name << ": not where a window made at 144 DPI has it";
    if (item.Kind == ControlKind::VScrollBar) continue;
    LOGFONTW font{};
    ASSERT_EQ(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(font), &font),
              static_cast<int>(sizeof(font)))
        << name;
    EXPECT_EQ(font.lfHeight, FontHeight(144)) << name;
    const ControlDc dc(control);
    RECT inside{};
    GetClientRect(control, &inside);
    if (item.Kind == ControlKind::Frame) {
      const RECT caption = window_->FrameCaption(item.Id);
      EXPECT_LE(dc.Width(item.Caption), caption.right - caption.left) << name;
      EXPECT_LE(caption.right, inside.right - 1) << name;
    } else if (item.Kind == ControlKind::PushButton || item.Kind == ControlKind::CheckBox ||
               item.Kind == ControlKind::RadioButton) {
      const int beside = item.Kind != ControlKind::PushButton ? GetSystemMetrics(SM_CXMENUCHECK) : 0;
      EXPECT_LE(dc.Width(WindowText(control)) + beside + 4, inside.right) << name;
    } else if (item.Kind == ControlKind::Label) {
      const auto lines = window_->LabelLines(item.Id);
      const auto fresh = there.LabelLines(item.Id);
      ASSERT_EQ(lines.size(), fresh.size()) << name;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].Text, fresh[i].Text) << name;
        EXPECT_TRUE(EqualRect(&lines[i].Box, &fresh[i].Box)) << name << ", line " << i;
        EXPECT_LE(dc.Width(lines[i].Text), lines[i].Box.right - lines[i].Box.left) << name;
      }
    }
  }
  EXPECT_EQ(window_->ShotLinksIdealHeight(), there.ShotLinksIdealHeight());
}


// The name a screen reader reads for a window, through Active Accessibility.
std::wstring AccessibleName(HWND window) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&object))) ||
      !object) {
    return L"(no object)";
  }
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  const HRESULT read = object->get_accName(self, &name);
  std::wstring text = read == S_OK && name ? std::wstring(name, SysStringLen(name)) : L"";
  SysFreeString(name);
  object->Release();
  return text;
}

// Every control has a name a screen reader reads: its own text, or, for
// those that show none (the slider, the list, the links, a label while it
// is empty), the caption of its frame.
TEST_F(SettingsWindowTest, EveryControlHasTheNameAScreenReaderReads) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  ASSERT_TRUE(logic_->Form_Load());
  window_->SetShotLinks({{L"Skyrim", true}, {L"Oblivion", false}});
  window_->SetLabelText(LabelId::Quality, L"85%");
  window_->SetLabelText(LabelId::SaveFolder, L"D:\\Shots");
  for (const LabelId empty : {LabelId::Games, LabelId::Error, LabelId::SaveNote}) window_->SetLabelText(empty, L"");
  const std::vector<std::pair<int, std::wstring>> names = {
      {ControlId::FrameQuality, L"Image Quality"},
      {ControlId::QSlider, L"Image Quality"},
      {ControlId::LabelQuality, L"85%"},
      {ControlId::FrameServer, L"Quarrow Screenshot Manager"},
      {ControlId::CmdStartStop, WindowText(Control(ControlId::CmdStartStop))},
      {ControlId::LabelServerStatus, L"Current Operational Status:"},
      {ControlId::Frame1, L"Quarrow Screenshot Manager Settings"},
      {ControlId::CheckStartup, L"Start Quarrow Screenshot Manager at Login"},
      {ControlId::LabelLanguage, L"Language:"},
      // Named by the text before it, as the system names a drop-down list.
      {ControlId::ListLanguage, L"Language:"},
      {ControlId::FrameGames, L"Quarrow Games being monitored by Screenshot Manager"},
      {ControlId::LabelGames, L"Quarrow Games being monitored by Screenshot Manager"},
      {ControlId::FrameError, L"Information / Warnings / Errors"},
      {ControlId::LabelError, L"Information / Warnings / Errors"},
      {ControlId::FrameFolders, L"Folders you added for other games"},
      {ControlId::ListFolders, L"Folders you added for other games"},
      {ControlId::CmdAddFolder, L"Add Folder..."},
      {ControlId::CmdRemoveFolder, L"Remove Folder"},
      {ControlId::FrameShots, L"Open the screenshots of a game"},
      {ControlId::LinkShots, L"Open the screenshots of a game"},
      {ControlId::CmdTurnOnShots, L"Turn On Screenshots"},
      {ControlId::FrameOutput, L"How and where the manager saves the pictures"},
      {ControlId::LabelFormat, L"Format:"},
      {ControlId::OptJpeg, L"JPEG"},
      {ControlId::OptPng, L"PNG"},
      {ControlId::OptJpegPng, L"JPEG + PNG"},
      {ControlId::OptWebp, L"WebP"},
      {ControlId::OptJpegWebp, L"JPEG + WebP"},
      {ControlId::LabelNaming, L"Names:"},
      {ControlId::OptClassic, L"Classic: Mar 5 2011 14_07_09"},
      {ControlId::OptSortable, L"Sortable: 2011-03-05 14-07-09"},
      {ControlId::LabelSaveFolderLead, L"Folder:"},
      {ControlId::LabelSaveFolder, L"D:\\Shots"},
      {ControlId::CmdChooseSaveFolder, L"Choose Folder..."},
      {ControlId::CmdOpenSaveFolder, L"Open Folder"},
      {ControlId::CmdDefaultSaveFolder, L"Default"},
      {ControlId::LabelSaveNote, L"How and where the manager saves the pictures"},
      {ControlId::CmdMoveOut, L"Use Linux Pictures"},
      {ControlId::CmdScreenshots, L"Screenshots..."},
      {ControlId::FrameSignals, L"When a screenshot is saved"},
      {ControlId::CheckSound, L"Play a sound"},
      {ControlId::CheckClipboard, L"Copy to the clipboard"},
  };
  ASSERT_EQ(names.size(), SettingsControls.size());
  for (const auto& [id, expected] : names) {
    const std::wstring name = AccessibleName(Control(id));
    EXPECT_FALSE(name.empty()) << "control " << id;
    EXPECT_EQ(name, expected) << "control " << id;
  }
  // The box the links scroll in, and a label named by its text once it has one.
  EXPECT_EQ(AccessibleName(window_->ShotLinksBox()), L"Open the screenshots of a game");
  window_->SetLabelText(LabelId::Error, L"Folder chosen");
  EXPECT_EQ(AccessibleName(Control(ControlId::LabelError)), L"Folder chosen");
  CoUninitialize();
}

// The Screenshots window, likewise: the filter by the label before it, the
// status line by its text and, before it has one, by what it is, the list
// by what it holds.
TEST(ScreenshotsWindowNames, EveryControlHasTheNameAScreenReaderReads) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  Form_Initialize();
  {
    ScreenshotsWindow window(GetModuleHandleW(nullptr), nullptr, RealTexts::EnglishBook());
    ASSERT_NE(window.Handle(), nullptr);
    const HWND label = GetDlgItem(window.Handle(), 101);
    const HWND status = GetDlgItem(window.Handle(), 103);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(status, nullptr);
    window.SetStatus(L"");
    const std::vector<std::pair<HWND, std::wstring>> names = {
        {label, L"Game:"},
        {window.Filter(), L"Game:"},
        {status, L"Status"},
        {window.List(), L"Pictures"},
    };
    for (const auto& [control, expected] : names) {
      EXPECT_EQ(AccessibleName(control), expected) << Narrow(expected);
    }
    window.SetStatus(L"12 pictures");
    EXPECT_EQ(AccessibleName(status), L"12 pictures");
    // Every child is one of those.
    int children = 0;
    for (HWND child = GetWindow(window.Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) ++children;
    EXPECT_EQ(children, static_cast<int>(names.size()));
  }
  CoUninitialize();
}

namespace {

// The Screenshots window in each language: its label whole and drawn in a
// font with its characters, its names for a screen reader in the language.
TEST(ScreenshotsWindowTexts, EachLanguagesLabelShowsWholeAndItsNamesAreItsOwn) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  Form_Initialize();
  for (const Texts::LanguageFacts& facts : Texts::Languages) {
    const Texts::Book book(RealTexts::Port(), facts.Lang);
    const std::string tag = Utf8Text(facts.Tag);
    ScreenshotsWindow window(GetModuleHandleW(nullptr), nullptr, book);
    ASSERT_NE(window.Handle(), nullptr) << tag;
    EXPECT_EQ(WindowText(window.Handle()), book.Text(IDS_SHOTS_TITLE)) << tag;
    const HWND label = GetDlgItem(window.Handle(), 101);
    ASSERT_NE(label, nullptr) << tag;
    EXPECT_EQ(WindowText(label), book.Text(IDS_SHOTS_GAME_LABEL)) << tag;
    const ControlDc dc(label);
    const std::wstring shown = Texts::WithoutMnemonics(book.Text(IDS_SHOTS_GAME_LABEL));
    RECT client{};
    GetClientRect(label, &client);
    EXPECT_LE(dc.Width(shown), client.right) << tag << ": " << Utf8Text(shown);
    EXPECT_TRUE(DrawsEveryCharacter(dc, shown)) << tag << ": " << Utf8Text(shown);
    EXPECT_EQ(AccessibleName(window.Filter()), shown) << tag;
    EXPECT_EQ(AccessibleName(window.List()), book.Text(IDS_SHOTS_LIST_NAME)) << tag;
  }
  CoUninitialize();
}

}  // namespace
