// The Win32 Settings window in this process, over a recording event sink:
// fonts, DPI layout, the scroll bar's steps and the timer.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "SettingsWindow.h"

namespace {

struct Recorder : SettingsEvents {
  std::vector<std::string> events;
  SettingsWindow* window = nullptr;
  DWORD clickPumpMs = 0;
  void Ticker_Timer() override { events.push_back("tick"); }
  void CmdStartStop_Click() override {
    events.push_back("click");
    // A handler that pumps messages, as the shell's open operation may.
    const ULONGLONG end = GetTickCount64() + clickPumpMs;
    MSG message{};
    while (GetTickCount64() < end) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(10);
    }
  }
  void QSlider_Change() override { events.push_back("change " + std::to_string(window->SliderValue())); }
  void QSlider_Scroll() override { events.push_back("scroll " + std::to_string(window->SliderValue())); }
  void CheckStartup_Click() override { events.push_back(window->Checked() ? "checked" : "unchecked"); }
  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& e : events) n += e == name ? 1 : 0;
    return n;
  }
};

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

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form_Initialize();
    window_ = std::make_unique<SettingsWindow>(GetModuleHandleW(nullptr));
    ASSERT_NE(window_->Handle(), nullptr);
    recorder_.window = window_.get();
    window_->SetEvents(&recorder_);
  }
  HWND Control(int id) const { return window_->Control(id); }

  std::unique_ptr<SettingsWindow> window_;
  Recorder recorder_;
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
      RECT r{};
      GetWindowRect(control, &r);
      MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
      EXPECT_EQ((PixelRect{r.left, r.top, r.right - r.left, r.bottom - r.top}), ScaleRect(item, dpi))
          << name << " at " << dpi;
      if (item.Kind == ControlKind::VScrollBar) continue;  // a scroll bar shows no text and keeps no font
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

TEST_F(SettingsWindowTest, TheSliderStepsByOneAndReportsEachChange) {
  const HWND slider = Control(ControlId::QSlider);
  struct Step {
    WORD key;
    const char* event;  // nullptr: no change, no event
  };
  for (const Step& step : {Step{VK_UP, nullptr}, Step{VK_DOWN, "change 1"}, Step{VK_NEXT, "change 2"},
                           Step{VK_PRIOR, "change 1"}, Step{VK_END, "change 90"}, Step{VK_DOWN, nullptr},
                           Step{VK_NEXT, nullptr}, Step{VK_HOME, "change 0"}}) {
    recorder_.events.clear();
    SendMessageW(slider, WM_KEYDOWN, step.key, 1);
    SendMessageW(slider, WM_KEYUP, step.key, static_cast<LPARAM>(0xC0000001u));
    if (step.event) {
      EXPECT_EQ(recorder_.events, std::vector<std::string>{step.event}) << step.key;
    } else {
      EXPECT_TRUE(recorder_.events.empty()) << step.key;
    }
  }
  // The program's own writes raise nothing: the logic runs its handler itself.
  recorder_.events.clear();
  window_->SetSliderValue(40);
  window_->SetChecked(true);
  EXPECT_TRUE(recorder_.events.empty());
  EXPECT_EQ(window_->SliderValue(), 40);
  EXPECT_TRUE(window_->Checked());
}

TEST_F(SettingsWindowTest, ClicksReachTheHandlersThroughTheirFrames) {
  SendMessageW(Control(ControlId::CheckStartup), BM_CLICK, 0, 0);
  SendMessageW(Control(ControlId::CheckStartup), BM_CLICK, 0, 0);
  SendMessageW(Control(ControlId::CmdStartStop), BM_CLICK, 0, 0);
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"checked", "unchecked", "click"}));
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

TEST_F(SettingsWindowTest, TheKeyboardFocusLeavesADisabledButton) {
  window_->Show(SW_SHOWNORMAL);
  SetFocus(Control(ControlId::CmdStartStop));
  ASSERT_EQ(GetFocus(), Control(ControlId::CmdStartStop));
  window_->SetButtonEnabled(false);
  EXPECT_FALSE(window_->ButtonEnabled());
  EXPECT_NE(GetFocus(), Control(ControlId::CmdStartStop));
  EXPECT_NE(GetFocus(), nullptr);
}

TEST_F(SettingsWindowTest, TheTickerTicksEvery250MsButNeverInsideAnotherHandler) {
  window_->EnableTicker();
  Pump(1100);
  const int ticks = recorder_.Count("tick");
  EXPECT_GE(ticks, 3);
  EXPECT_LE(ticks, 5);

  recorder_.events.clear();
  recorder_.clickPumpMs = 700;
  SendMessageW(Control(ControlId::CmdStartStop), BM_CLICK, 0, 0);
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"click"}) << "no tick ran inside the click";
  Pump(600);
  EXPECT_GE(recorder_.Count("tick"), 1) << "ticks resume afterwards";
}

}  // namespace
