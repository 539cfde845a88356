// The Quarrow Screenshots window in Win32: a resizable top-level window with
// a game filter and a list-view of thumbnails grouped by game. It shows what
// ScreenshotsLogic writes and forwards every event to it; the folders are
// listed and the thumbnails made on threads of its own, whose answers come
// back as posted messages.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "config/ScreenshotsLogic.h"
#include "shared/Handles.h"

class ScreenshotsBackground;

namespace Screenshots {
// Each picture that is still the very file listed (CheckBeforeRecycle) to
// the Recycle Bin through the shell, never deleted outright; owner is the
// window of what the shell must still ask. What became of each, in order.
std::vector<RecycleOutcome> RecycleListed(HWND owner, const std::vector<Picture>& pictures);
}  // namespace Screenshots

class ScreenshotsWindow final : public Screenshots::ScreenshotsView {
 public:
  // Created hidden at its stored place, in texts' language; owner may be
  // none.
  ScreenshotsWindow(HINSTANCE instance, HWND owner, const Texts::Book& texts);
  ~ScreenshotsWindow() override;
  ScreenshotsWindow(const ScreenshotsWindow&) = delete;
  ScreenshotsWindow& operator=(const ScreenshotsWindow&) = delete;

  HWND Handle() const { return window_; }
  HWND List() const { return list_; }
  HWND Filter() const { return filter_; }
  // Shows it, lists the folders and starts the thumbnails; a second call
  // brings it to the front.
  void Open(int showCommand);
  // The window closed: its place is stored and its threads stopped.
  bool Closed() const { return closed_; }
  // Called when the window has closed (the program may end then).
  void SetOnClose(void (*onClose)()) { onClose_ = onClose; }

  void SetGameChoices(const std::vector<std::wstring>& choices, std::size_t chosen) override;
  void ShowPictures(const std::vector<Screenshots::Picture>& pictures) override;
  void InsertPicture(std::size_t index, const Screenshots::Picture& picture) override;
  void RemovePicture(std::size_t index) override;
  std::vector<std::size_t> SelectedIndexes() const override;
  void SetThumbnail(int slot, const imaging::Thumbnail& thumbnail) override;
  void RedrawPicture(std::size_t index) override;
  void SetStatus(const std::wstring& text) override;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Notify(const NMHDR& header);
  void Layout();
  void ApplyDpi(int dpi);
  void MakeImages();
  void ContextMenu(POINT at);
  void StorePlace();
  void Stop();
  int GroupOf(const std::wstring& game);
  void AddItem(std::size_t index, const Screenshots::Picture& picture);

  HINSTANCE instance_;
  Texts::Book texts_;
  HWND window_ = nullptr;
  HWND label_ = nullptr;
  HWND filter_ = nullptr;
  HWND status_ = nullptr;
  HWND list_ = nullptr;
  int dpi_ = 96;
  bool groups_ = false;
  bool closed_ = false;
  bool opened_ = false;
  void (*onClose_)() = nullptr;
  GdiObject font_;
  ImageListHandle images_;    // after the list, which draws it, is gone
  GlobalMemory clipboardDib_;  // the picture copied, until the clipboard takes it
  imaging::Size2 box_{};
  std::vector<std::wstring> groupNames_;
  std::vector<Screenshots::Picture> items_;  // as listed, for the groups
  std::unique_ptr<ScreenshotsBackground> background_;
  std::unique_ptr<Screenshots::ScreenshotsShell> shell_;
  std::unique_ptr<Screenshots::ScreenshotsLogic> logic_;
};
