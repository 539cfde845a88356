// The Screenshots window's event logic: what it shows of the filed pictures,
// which thumbnails it keeps, and what each command does. The window
// (ScreenshotsWindow) forwards its events here and is seen through
// ScreenshotsView; listing and thumbnails are made off the window's thread
// and handed back to ListingArrived and ThumbnailArrived. Platform-free.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/ScreenshotsList.h"
#include "config/Texts.h"
#include "imaging/Thumbnail.h"

namespace Screenshots {

// The window's English title (IDS_SHOTS_TITLE), by which the benchmark finds
// it; a test holds it to the English table.
inline constexpr const wchar_t* WindowTitle = L"Quarrow Screenshots";


// The image list's first two pictures; thumbnails from FirstSlot on.
inline constexpr int LoadingImage = 0;
inline constexpr int UnreadableImage = 1;
inline constexpr int FirstSlot = 2;
// Thumbnails kept: more than a full screen of them, so that scrolling back
// and forth reads nothing again, and a bound on the memory they take.
inline constexpr std::size_t ThumbnailSlots = 160;

// The thumbnail box at 96 DPI; the window scales it to its own.
inline constexpr std::uint32_t ThumbnailWidth = 160;
inline constexpr std::uint32_t ThumbnailHeight = 120;
imaging::Size2 ThumbnailBox(int dpi);

// The window's place as stored: "left top width height", " max" after a
// maximised one. Nothing for a text that gives no usable place.
struct Place {
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Maximized = false;
  friend bool operator==(const Place&, const Place&) = default;
};
inline constexpr std::int32_t SmallestWidth = 240;
inline constexpr std::int32_t SmallestHeight = 180;
std::optional<Place> ParsePlace(const std::wstring& stored);
std::wstring PlaceText(const Place& place);

enum class Command { Open, Delete, Copy, Reload, ShowInFolder };
// The keys of the list: Enter, Delete, F5, Ctrl+C, Ctrl+L (virtual-key codes).
std::optional<Command> CommandOfKey(std::uint32_t virtualKey, bool control);

class ScreenshotsView {
 public:
  virtual ~ScreenshotsView() = default;
  // The filter's choices, AllGames first; chosen is selected.
  virtual void SetGameChoices(const std::vector<std::wstring>& choices, std::size_t chosen) = 0;
  virtual void ShowPictures(const std::vector<Picture>& pictures) = 0;
  virtual void InsertPicture(std::size_t index, const Picture& picture) = 0;
  virtual void RemovePicture(std::size_t index) = 0;
  virtual std::vector<std::size_t> SelectedIndexes() const = 0;
  virtual void SetThumbnail(int slot, const imaging::Thumbnail& thumbnail) = 0;
  virtual void RedrawPicture(std::size_t index) = 0;
  virtual void SetStatus(const std::wstring& text) = 0;
};

class ScreenshotsShell {
 public:
  virtual ~ScreenshotsShell() = default;
  virtual bool Confirm(const std::wstring& question) = 0;
  virtual bool Open(const std::wstring& path) = 0;
  // To the Recycle Bin, never deleted outright; false when any stayed.
  virtual bool Recycle(const std::vector<std::wstring>& paths) = 0;
  // The picture and the file on the clipboard.
  virtual bool Copy(const std::wstring& path) = 0;
  virtual bool ShowInFolder(const std::wstring& path) = 0;
};

// Work done off the window's thread; the answers come back to the logic.
class ScreenshotsWork {
 public:
  virtual ~ScreenshotsWork() = default;
  virtual void RequestListing() = 0;
  virtual void RequestThumbnail(const std::wstring& path) = 0;
};

// Which thumbnails are kept in which slot, the least recently shown given up
// first.
class ThumbnailCache {
 public:
  explicit ThumbnailCache(std::size_t slots) : slots_(slots) {}
  // The slot holding key's thumbnail, now the most recently shown.
  std::optional<int> Find(const std::wstring& key);
  // A slot for key: a free one, or the least recently shown one's, whose key
  // is given in evicted.
  int Take(const std::wstring& key, std::wstring* evicted);
  void Forget(const std::wstring& key);
  std::size_t Size() const noexcept { return where_.size(); }

 private:
  std::size_t slots_;
  std::size_t used_ = 0;    // slots ever handed out
  std::vector<int> free_;   // slots forgotten since
  std::list<std::pair<std::wstring, int>> order_;  // most recent first
  std::map<std::wstring, std::list<std::pair<std::wstring, int>>::iterator> where_;
};

class ScreenshotsLogic {
 public:
  // Its texts in the settings window's language.
  ScreenshotsLogic(ScreenshotsView& view, ScreenshotsShell& shell, ScreenshotsWork& work, const Texts::Book& texts)
      : view_(view), shell_(shell), work_(work), texts_(texts) {}

  void Form_Load();
  // A listing of every filed picture, newest first by game.
  void ListingArrived(std::vector<Picture> pictures);
  void GameChosen(std::size_t choice);
  void Run(Command command);
  void DoubleClick(std::size_t index);
  // The image the item shows now; asks for its thumbnail when none is kept.
  int ImageOf(std::size_t index);
  void ThumbnailArrived(const std::wstring& path, const imaging::Thumbnail& thumbnail);

  const std::vector<Picture>& Shown() const noexcept { return shown_; }

 private:
  void Show(std::vector<Picture> pictures);
  std::vector<std::size_t> Selected() const;
  void Delete(const std::vector<std::size_t>& selected);
  void Counted();

  ScreenshotsView& view_;
  ScreenshotsShell& shell_;
  ScreenshotsWork& work_;
  Texts::Book texts_;
  bool listed_ = false;
  std::vector<Picture> all_;
  std::vector<Picture> shown_;
  std::vector<std::wstring> games_;
  std::wstring filter_;  // empty: every game
  ThumbnailCache cache_{ThumbnailSlots};
  std::set<std::wstring> pending_;     // paths asked for
  std::set<std::wstring> unreadable_;  // keys of pictures that cannot be read
};

}  // namespace Screenshots
