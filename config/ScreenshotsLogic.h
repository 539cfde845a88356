// The Screenshots window's event logic: what it shows of the filed pictures,
// which thumbnails it keeps, and what each command does. The window
// (ScreenshotsWindow) forwards its events here and is seen through
// ScreenshotsView; listing and thumbnails are made off the window's thread
// and handed back to ListingArrived and ThumbnailArrived. Platform-free.
#pragma once

#include <cstdint>
#include <deque>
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

// The status when a picture was rewritten since the list was made, before
// its name.

// What a listed picture's path holds now, as a handle opened on the path
// itself (a link never followed) tells.
struct FileNow {
  bool Opened = false;
  bool Directory = false;
  bool ReparsePoint = false;
  std::wstring FinalPath;        // where the handle really leads (\\?\C:\...)
  std::wstring FolderFinalPath;  // where the listed folder really leads
  std::uint64_t Size = 0;
  std::uint64_t WriteTime = 0;
};
enum class RecycleOutcome {
  Recycled,
  Gone,     // nothing there to recycle
  NotOurs,  // a folder, a link, or a file that lies elsewhere
  Changed,  // rewritten since it was listed
  Failed,   // the shell left it
};
// The folder a picture was listed in: its path without its name.
std::wstring ListedFolderOf(const Picture& listed);
// Recycled only when the path leads to the very file listed: a regular file,
// in the listed folder under the listed name, of the listed size and time.
// Answers Recycled when it may go.
RecycleOutcome CheckBeforeRecycle(const Picture& listed, const FileNow& now);

class ScreenshotsShell {
 public:
  virtual ~ScreenshotsShell() = default;
  virtual bool Confirm(const std::wstring& question) = 0;
  virtual bool Open(const std::wstring& path) = 0;
  // Each picture still as listed to the Recycle Bin, never deleted outright;
  // what became of each, in order.
  virtual std::vector<RecycleOutcome> Recycle(const std::vector<Picture>& pictures) = 0;
  virtual bool ShowInFolder(const std::wstring& path) = 0;
};

// Work done off the window's thread; the answers come back to the logic.
class ScreenshotsWork {
 public:
  virtual ~ScreenshotsWork() = default;
  virtual void RequestListing() = 0;
  virtual void RequestThumbnail(const std::wstring& path) = 0;
  // The picture and the file made ready for the clipboard, which is set on
  // the window's thread; a later request replaces one not yet done.
  virtual void RequestCopy(const std::wstring& path) = 0;
};

// Which asked thumbnail a decoder makes next, asked.size() for none now:
// the latest asked, which is what the window shows now. A progressive
// JPEG's decoder holds the coefficients of the whole picture (50 MB for a
// 4K one in full colour): while MostJpegsAtOnce are being read, a JPEG
// waits and a PNG goes first, which keeps the process within its memory.
inline constexpr unsigned MostJpegsAtOnce = 3;
bool IsJpegPath(const std::wstring& path);
std::size_t NextThumbnail(const std::deque<std::wstring>& asked, unsigned jpegsMaking);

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
  // The thumbnails are made at another size now (a DPI change): the ones
  // kept are given up, the pictures shown, the filter and the selection stay.
  void ThumbnailsResized();
  // The clipboard holds the picture asked last (ok), or could not.
  void CopyArrived(const std::wstring& path, bool ok);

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
  std::optional<Picture> copying_;     // the copy asked last, until it is done
};

}  // namespace Screenshots
