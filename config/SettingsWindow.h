// The Settings window in Win32: creates the controls of the layout table,
// shows what the logic writes and forwards the controls' events.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "shared/Handles.h"
#include "config/SettingsLayout.h"
#include "config/SettingsLogic.h"
#include "config/TextsWin.h"

class SettingsWindow final : public SettingsView {
 public:
  // Creates the window hidden, with every control at its design-time value.
  explicit SettingsWindow(HINSTANCE instance);
  ~SettingsWindow() override;
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  HWND Handle() const { return window_; }
  HWND Control(int id) const;
  HWND Tooltip() const { return tooltip_; }
  int Dpi() const { return dpi_; }
  // Events go nowhere until the logic is set.
  void SetEvents(Settings* events) { events_ = events; }
  // The Screenshots button opens a window of its own, outside the settings.
  void SetOnScreenshots(std::function<void()> open) { onScreenshots_ = std::move(open); }
  void Show(int showCommand);
  // Lays the window and its controls out for dpi, keeping its centre.
  void ApplyDpi(int dpi, const RECT* suggested = nullptr);

  // What the window paints: a label's text line by line, in the label's
  // client area (a scrolling label's lines out of view outside it), and the
  // box a frame's caption takes in the frame.
  struct DrawnLine {
    std::wstring Text;
    RECT Box;
  };
  std::vector<DrawnLine> LabelLines(int id) const;
  RECT FrameCaption(int id) const;

  void SetButtonCaption(const std::wstring& text) override;
  void SetButtonTooltip(const std::wstring& text) override;
  bool ButtonEnabled() const override;
  void SetButtonEnabled(bool enabled) override;
  bool CheckEnabled() const override;
  void SetCheckEnabled(bool enabled) override;
  bool Checked() const override;
  void SetChecked(bool checked) override;
  std::int32_t SliderValue() const override;
  void SetSliderValue(std::int32_t value) override;
  std::wstring LabelText(LabelId label) const override;
  void SetLabelText(LabelId label, const std::wstring& text) override;
  void EnableTicker() override;
  void SetFolderLines(const std::vector<std::wstring>& lines) override;
  std::int32_t ChosenFolder() const override;
  void SetShotLinks(const std::vector<ShotLink>& links) override;
  void SetFormat(OutputSettings::Format format) override;
  void SetNaming(OutputSettings::Naming naming) override;
  void SetMoveOutShown(bool shown) override;
  void SetTurnOnShown(bool shown) override;
  bool SignalChecked(Signal signal) const override;
  void SetSignalChecked(Signal signal, bool checked) override;
  void SetTexts(const Texts::Book& texts, std::size_t chosen) override;
  // The texts the window shows, and the face and stretch of its layout for
  // them (SettingsLayout's stretch: 1000 as designed).
  const Texts::Book& Book() const { return texts_; }
  std::wstring FontFaceUsed() const { return fontFace_; }
  int Stretch() const { return stretch_; }
  // The links' markup as set, and the height the link control needs for it
  // at its width.
  std::wstring ShotLinksMarkup() const { return linkMarkup_; }
  int ShotLinksIdealHeight() const;
  // The box the links stand in, which scrolls them when they need more lines
  // than their room.
  HWND ShotLinksBox() const { return linkScroller_; }

 private:
  // The list's lines reachable whole through its horizontal scroll bar.
  void FitFolderList();
  // The link control as tall as its text at the box's width, scrolled when
  // the box is shorter.
  void FitLinks();
  static LRESULT CALLBACK ScrollerProc(HWND scroller, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                    DWORD_PTR self);
  // Tab and Shift+Tab leave the links after the last and before the first.
  static LRESULT CALLBACK LinkProc(HWND link, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR self);
  static LRESULT CALLBACK LabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                    DWORD_PTR self);
  // Erasing, painting and printing a frame or label with one of these.
  LRESULT Paint(void (SettingsWindow::*paint)(HWND, HDC) const, HWND control, UINT message, WPARAM wParam) const;
  void PaintFrame(HWND frame, HDC dc) const;
  void PaintLabel(HWND label, HDC dc) const;
  RECT CaptionBox(HWND frame, HDC dc) const;
  std::vector<DrawnLine> LayOutLabel(HWND label, HDC dc) const;
  // A label whose lines would run into each other in its room scrolls them
  // instead, a line a step.
  bool LinesCrowd(HWND label, HDC dc, int width) const;
  void FitLabel(HWND label) const;
  static void ScrollLabel(HWND label, int code, int by);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnScroll(int code);
  void OnClicked(int id);
  // A button that shows only while the logic offers it.
  void ShowButton(int id, bool shown);
  // One radio button of a group checked, the others not.
  void CheckRadio(std::initializer_list<int> group, int checked);
  void CreateControls(HINSTANCE instance);
  // A font of the layout's size with every glyph the window's texts need:
  // the language's own face, else the system's message font, else one that
  // has them; its face is kept in fontFace_.
  GdiObject ChooseFont(int dpi);
  // How much wider than designed the window is for every caption to fit in
  // the font chosen (SettingsLayout's stretch).
  int NeededStretch(int dpi, int captionHeight) const;
  template <class Handler, class... Args>
  void Raise(Handler handler, Args... args);

  HWND window_ = nullptr;
  HWND tooltip_ = nullptr;
  HWND linkScroller_ = nullptr;
  HWND lastFocus_ = nullptr;
  std::map<int, HWND> controls_;
  std::map<int, PixelRect> designInRoom_;  // each label's designed box, in its room
  bool checkHadFocus_ = false;
  // The busy start/stop button had the focus: the window holds it, where a
  // Space changes nothing, until the button takes it back.
  bool buttonHadFocus_ = false;
  GdiObject font_;
  GdiObject listFont_;  // the language choice's, with every language's script
  int dpi_ = 96;
  ResourceTexts resources_;
  Texts::Book texts_;
  std::wstring fontFace_;
  int stretch_ = 1000;
  std::vector<ShotLink> links_;  // as last set, for a new language
  Settings* events_ = nullptr;
  std::function<void()> onScreenshots_;
  int handlersRunning_ = 0;
  std::wstring buttonCaption_;
  std::wstring tooltipText_;
  std::wstring linkMarkup_;
  std::vector<std::int32_t> linkEntries_;  // each link's index among the games
};

// Before the window exists: the common controls.
void Form_Initialize();
