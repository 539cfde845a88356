/*
 * Shows filed pictures as a list of thumbnails in a Win32 window and does the slow work on other
 * threads. Window messages become calls on the logic, which answers through this class's view
 * methods and asks the background object for listings, thumbnails and copies. The threads leave
 * results in fields under one mutex and post a bare message; the window's thread then takes the
 * results and hands them to the logic. Controls, logic and clipboard are therefore touched on the
 * window's thread alone. Closing stores the place, ends logic and threads, then destroys the
 * window.
 */
#include "config/ScreenshotsWindow.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "config/AccessibleName.h"
#include "config/SettingsLayout.h"
#include "config/TextsWin.h"
#include "config/WindowDpi.h"
#include "imaging/Thumbnail.h"
#include "shared/FileUtils.h"
#include "shared/Games.h"
#include "shared/GamesWin.h"
#include "shared/OutputSettings.h"
#include "shared/SettingsKeys.h"
#include "shared/SettingsStoreWin.h"
#include "shared/FileUtilsWin.h"
#include "shared/UniqueResource.h"
#include "shared/Utilities.h"
#include "shared/WinSupport.h"

using namespace Screenshots;

namespace {

constexpr const wchar_t* WindowClass = L"QuarrowScreenshotsWindow";
// These three carry no data. They tell the window's thread that something is ready, and the
// handler fetches it with the matching Take method, so a message lost or dropped at closing leaks
// nothing.
constexpr UINT WmListed = WM_APP + 1;
constexpr UINT WmThumbnails = WM_APP + 2;
constexpr UINT WmCopied = WM_APP + 3;
constexpr UINT WmDpiChanged = 0x02E0;
constexpr int LabelId = 101, FilterId = 102, StatusId = 103, ListId = 104;
// A screen reader's names for the filter, which the system leaves without
// one, and for the status line while it shows nothing: kept for as long as
// the program runs, as an accessible object handed out may read them later.
const wchar_t* LastingName(const std::wstring& name) {
  // A set's nodes stay where they are as others are inserted, so a pointer given out earlier
  // remains valid. The same name asked twice gives the same pointer, so reopening the window adds
  // nothing.
  static std::set<std::wstring> names;
  return names.insert(name).first->c_str();
}

// Subclass id 1: the control's own text names it while it shows one.
LRESULT CALLBACK NamedChildProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR byText,
                                DWORD_PTR name) {
  // The subclass id doubles as a flag: 0 answers with the given name, 1 lets the control's own
  // text come first. A zero answer means the request was not taken here and goes on to the default
  // handling.
  if (message == WM_GETOBJECT) {
    if (const LRESULT answer = AnswerWithName(control, wParam, lParam, reinterpret_cast<const wchar_t*>(name), byText != 0)) {
      return answer;
    }
  } else if (message == WM_NCDESTROY) {
    // Removal needs the same procedure and id as the SetWindowSubclass call, so byText is passed
    // back unchanged.
    RemoveWindowSubclass(control, NamedChildProc, byText);
  }
  return DefSubclassProc(control, message, wParam, lParam);
}
// None may be 0: TrackPopupMenu returns 0 when the menu is dismissed, and ContextMenu tells the
// two apart by that.
constexpr int MenuOpen = 201, MenuCopy = 202, MenuFolder = 203, MenuDelete = 204, MenuReload = 205;



// From 96 DPI units to pixels, rounded to the nearest: 8 at 120 DPI gives 10, and 900 at 144 DPI
// gives 1350.
int Scale(int value, int dpi) { return MulDiv(value, dpi, 96); }

DateTime ToDateTime(const SYSTEMTIME& t) {
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// The plain files of one folder, not its subfolders' contents. A folder that is missing or cannot
// be read gives an empty list, not an error.
std::vector<FileSeen> ListFolder(const std::wstring& folder) {
  std::vector<FileSeen> files;
  WIN32_FIND_DATAW data{};
  const FindHandle find(FindFirstFileExW((AddBackslash(folder) + L"*").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0));
  if (!find) return files;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    FileSeen file;
    file.Name = data.cFileName;
    // The FILETIME's two halves as one number. Inspect builds time and size the same way, and the
    // check before recycling compares the two, so both places must change together.
    file.WriteTime = std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
    file.Size = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
    SYSTEMTIME utc{}, local{};
    // The local time in force then, not today's offset.
    if (FileTimeToSystemTime(&data.ftLastWriteTime, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
      file.Local = ToDateTime(local);
    }
    // A file whose time could not be converted is still listed, with Local left at its default.
    files.push_back(std::move(file));
  } while (FindNextFileW(find.Get(), &data));
  return files;
}

// Every folder a game's pictures may be in, as the settings name them now.
std::vector<Picture> ListEverything() {
  using namespace SettingsKeys;
  // Known games go in first, so an added folder whose name matches one of them, whatever the case,
  // is skipped and the known game's shown name stays. An added entry without a folder name is
  // skipped too.
  std::vector<GameName> games;
  for (const Games::KnownGame& known : Games::Known) games.push_back({known.Shown, known.Name});
  for (const Games::AddedFolder& added : Games::ReadAddedFolders(Games::SystemDiscovery())) {
    const auto same = [&](const GameName& game) { return LowerCase(game.FolderName) == LowerCase(added.FolderName); };
    if (!added.FolderName.empty() && std::none_of(games.begin(), games.end(), same)) {
      games.push_back({added.Name, added.FolderName});
    }
  }
  const std::wstring saveFolder = OutputSettings::ParseSaveFolder(GetSetting(Application, SaveFolderSection, ValueKey, L""));
  // Earlier save folders go through the same parsing as the present one, so that both have the
  // same form. Entries that parse to nothing are dropped.
  std::vector<std::wstring> previous;
  for (const std::wstring& folder : ParseFolderList(GetSetting(Application, PreviousFoldersSection, ValueKey, L""))) {
    const std::wstring parsed = OutputSettings::ParseSaveFolder(folder);
    if (!parsed.empty()) previous.push_back(parsed);
  }
  const std::vector<std::wstring> filed = ParseFolderList(GetSetting(Application, FiledFoldersSection, ValueKey, L""));
  // Trailing backslashes are cut, but not that of a drive root: "D:\Docs\" becomes "D:\Docs",
  // while "C:\" has three characters and stays, since "C:" alone would mean the drive's current
  // folder.
  std::wstring documents = DocumentsFolder();
  while (documents.size() > 3 && documents.back() == L'\\') documents.pop_back();
  return ListPictures(FoldersOfGames(games, documents, saveFolder, previous, filed), ListFolder);
}

// A picture as a packed bottom-up 24-bit DIB in movable memory.
GlobalMemory MakeDib(const imaging::Thumbnail& picture) {
  // DIB rows are padded to a multiple of four bytes. A width of 5 takes 15 bytes, and (15 + 3)
  // with the low two bits cleared gives 16; a width of 4 takes 12 and stays 12.
  const std::size_t stride = (std::size_t{picture.Width} * 3 + 3) & ~std::size_t{3};
  const std::size_t size = sizeof(BITMAPINFOHEADER) + stride * picture.Height;
  GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, size));
  if (!memory) return memory;
  auto* bytes = static_cast<std::uint8_t*>(GlobalLock(memory.Get()));
  if (!bytes) return GlobalMemory();
  // Clears the row padding too, which the loop below does not write and which would otherwise hand
  // stray memory to other programs.
  std::memset(bytes, 0, size);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = static_cast<LONG>(picture.Width);
  header.biHeight = static_cast<LONG>(picture.Height);
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(stride * picture.Height);
  std::memcpy(bytes, &header, sizeof header);
  for (std::uint32_t y = 0; y < picture.Height; ++y) {
    const std::uint8_t* in = picture.Rgb.data() + std::size_t{y} * picture.Width * 3;
    // A positive biHeight means the bottom row comes first. With a height of 3, source row 0 goes
    // to row 2 and source row 2 to row 0.
    std::uint8_t* out = bytes + sizeof header + stride * (picture.Height - 1 - y);
    for (std::uint32_t x = 0; x < picture.Width; ++x, in += 3, out += 3) {
      // The source is in red, green, blue order and a 24-bit DIB in blue, green, red.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  GlobalUnlock(memory.Get());
  return memory;
}

GlobalMemory MakeDrop(const std::wstring& path) {
  // A CF_HDROP block is the header followed by a list of names, each ended by a null, with one
  // more null after the last. The two extra characters are those nulls, zeroed by GMEM_ZEROINIT. A
  // path of 8 characters takes 20 + 10 * 2 = 40 bytes.
  const std::size_t size = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
  GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
  if (!memory) return memory;
  auto* bytes = static_cast<std::uint8_t*>(GlobalLock(memory.Get()));
  if (!bytes) return GlobalMemory();
  DROPFILES drop{};
  // The offset from the block's start to the names, which follow the header directly.
  drop.pFiles = sizeof(DROPFILES);
  drop.fWide = TRUE;
  std::memcpy(bytes, &drop, sizeof drop);
  std::memcpy(bytes + sizeof drop, path.c_str(), path.size() * sizeof(wchar_t));
  GlobalUnlock(memory.Get());
  return memory;
}

class ClipboardOpen {
 public:
  // Tries ten times with 10 ms between, so a clipboard held by another program stalls the window's
  // thread for about 0.1 s at worst. The caller must ask Open() before using the clipboard.
  explicit ClipboardOpen(HWND owner) {
    // Another program may hold it a moment.
    for (int attempt = 0; attempt < 10 && !open_; ++attempt) {
      open_ = OpenClipboard(owner) != FALSE;
      if (!open_) Sleep(10);
    }
  }
  ~ClipboardOpen() {
    if (open_) CloseClipboard();
  }
  ClipboardOpen(const ClipboardOpen&) = delete;
  ClipboardOpen& operator=(const ClipboardOpen&) = delete;
  bool Open() const { return open_; }

 private:
  bool open_ = false;
};

// The picture and the file made ready for the clipboard.
struct PreparedCopy {
  std::wstring Path;
  bool Ok = false;
  GlobalMemory Dib;
  GlobalMemory Drop;
};

// Sets both on the clipboard, the picture rendered when a program asks for
// it: handing 25 MB of a 4K picture to the system takes Wine 30 ms and more,
// which Ctrl+C does not wait for. What the clipboard does not hold yet stays
// in rendered until it does.
bool PutOnClipboard(HWND owner, PreparedCopy& copy, GlobalMemory& rendered) {
  // A copy that lacks either format is refused before the clipboard is emptied, so what the user
  // had there is kept.
  if (!copy.Ok || !copy.Dib || !copy.Drop) return false;
  const ClipboardOpen clipboard(owner);
  // Emptying tells the owner before (this window too) to let its picture go.
  if (!clipboard.Open() || !EmptyClipboard()) return false;
  // Must come after EmptyClipboard: that call sends WM_DESTROYCLIPBOARD to this window when it
  // owned the clipboard, and the handler resets the same memory. Stored earlier, the new picture
  // would be thrown away.
  rendered = std::move(copy.Dib);
  // A null handle promises the format; the system sends WM_RENDERFORMAT when a program wants it.
  // The result is not tested, because it is null on success as well.
  SetClipboardData(CF_DIB, nullptr);
  if (!SetClipboardData(CF_HDROP, copy.Drop.Get())) return false;
  // After a successful SetClipboardData the memory belongs to the system, so it is let go here
  // without being freed. On the failure above copy.Drop still owns it.
  copy.Drop.Release();
  return GetClipboardOwner() == owner;
}

}  // namespace

// The listing every second, the thumbnails and the copies, off the window's
// thread.
class ScreenshotsBackground final : public ScreenshotsWork {
 public:
  ScreenshotsBackground(HWND window, imaging::Size2 box) : window_(window), box_(box) {
    // The threads start in the constructor's body, when the fields they use are already set up.
    // The lister makes its first listing at once, without being asked.
    threads_.emplace_back([this] { ListLoop(); });
    // Half the cores decode, below normal priority: a 4K PNG takes about
    // 0.1 s, so an evening's pictures need several decoders, and the window's
    // own thread and a running game keep their share.
    const unsigned decoders = std::max(2u, std::thread::hardware_concurrency() / 2);
    for (unsigned i = 0; i < decoders; ++i) threads_.emplace_back([this] { ThumbnailLoop(); });
    threads_.emplace_back([this] { CopyLoop(); });
  }
  ~ScreenshotsBackground() override {
    {
      // Set under the mutex, so that a thread that has just found nothing to do cannot miss the
      // wake-up and sleep on.
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    // The lock is released by now, as the threads need it to see stop_. A decode or listing under
    // way is finished first, so closing can wait that long.
    for (std::thread& thread : threads_) thread.join();
  }
  ScreenshotsBackground(const ScreenshotsBackground&) = delete;
  ScreenshotsBackground& operator=(const ScreenshotsBackground&) = delete;

  void RequestListing() override {
    {
      const std::lock_guard lock(mutex_);
      // Makes ListLoop hand over its next listing even when nothing has changed, which the check
      // made every second does not.
      listAsked_ = true;
    }
    // The loops share one condition variable but wait for different things. notify_one could wake
    // a thread with no use for the request and leave the right one asleep.
    wake_.notify_all();
  }
  void RequestThumbnail(const std::wstring& path) override {
    {
      const std::lock_guard lock(mutex_);
      // Goes to the back of the queue, which NextThumbnail favours. The queue itself does not look
      // for duplicates.
      asked_.push_back(path);
    }
    wake_.notify_all();
  }
  void RequestCopy(const std::wstring& path) override {
    {
      const std::lock_guard lock(mutex_);
      // Replaces a request not yet started. One already being decoded runs on, but its number no
      // longer equals copyRequests_ and its result is dropped.
      copyAsked_ = path;
      ++copyRequests_;
    }
    wake_.notify_all();
  }
  void SetBox(imaging::Size2 box) {
    const std::lock_guard lock(mutex_);
    box_ = box;
    // What was asked or made for the old box is discarded. A decode under way cannot be stopped,
    // so ThumbnailLoop compares its box when it ends.
    asked_.clear();
    made_.clear();
  }
  // Nothing when a later copy was asked meanwhile: the clipboard gets the
  // picture asked last, never one before it.
  std::optional<PreparedCopy> TakeCopy() {
    const std::lock_guard lock(mutex_);
    // Cleared under the same lock that takes the result. A copy finished after this point posts a
    // new message, and one finished before it is in copied_ now.
    copyPosted_ = false;
    std::optional<PreparedCopy> copy = std::exchange(copied_, std::nullopt);
    // If copy 3 is finished but copy 4 was asked before its message came, 3 differs from 4 and
    // nothing is returned; copy 4 will post its own message. The stale copy has left copied_
    // already, so its memory is freed here.
    if (copiedRequest_ != copyRequests_) return std::nullopt;
    return copy;
  }
  std::optional<std::vector<Picture>> TakeListing() {
    const std::lock_guard lock(mutex_);
    listPosted_ = false;
    // Several listings may have been made before the message was handled; listed_ holds the
    // newest, and the older ones are not needed.
    return std::exchange(listed_, std::nullopt);
  }
  std::vector<std::pair<std::wstring, imaging::Thumbnail>> TakeThumbnails() {
    const std::lock_guard lock(mutex_);
    thumbnailsPosted_ = false;
    return std::exchange(made_, {});
  }

 private:
  void ListLoop() {
    std::vector<Picture> last;
    bool first = true;
    std::unique_lock lock(mutex_);
    while (!stop_) {
      // The wait ends after a second or at once when a listing is asked. Pictures filed while the
      // window is open are found by this polling.
      if (!first) wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_ || listAsked_; });
      if (stop_) break;
      const bool asked = std::exchange(listAsked_, false) || first;
      first = false;
      // Folders are read without the lock, so that a request from the window's thread does not
      // wait for the disk.
      lock.unlock();
      std::vector<Picture> pictures;
      try {
        pictures = ListEverything();
      } catch (...) {
        // A listing that failed is tried again at the next second.
        lock.lock();
        continue;
      }
      lock.lock();
      // An unchanged listing is handed over only when it was asked for or is the first; otherwise
      // the window would be given the same pictures every second.
      if (asked || pictures != last) {
        last = pictures;
        listed_ = std::move(pictures);
        // At most one such message is waiting at a time. When posting fails the flag stays false
        // and the next listing to hand over tries again.
        if (!listPosted_) listPosted_ = PostMessageW(window_, WmListed, 0, 0) != FALSE;
      }
    }
  }

  void ThumbnailLoop() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    std::unique_lock lock(mutex_);
    for (;;) {
      std::size_t next = 0;
      // The predicate also chooses the work: NextThumbnail returns the queue's size when nothing
      // may start, for instance when three JPEGs are being read and only JPEGs wait. The index
      // stays valid below because the lock is held from the choice to the erase.
      wake_.wait(lock, [&] { return stop_ || (next = NextThumbnail(asked_, jpegsMaking_)) < asked_.size(); });
      if (stop_) return;
      const std::wstring path = asked_[next];
      asked_.erase(asked_.begin() + static_cast<std::ptrdiff_t>(next));
      const bool jpeg = IsJpegPath(path);
      if (jpeg) ++jpegsMaking_;
      // Copied under the lock, both for the decode and for telling afterwards whether the size
      // changed meanwhile.
      const imaging::Size2 box = box_;
      lock.unlock();
      imaging::Thumbnail thumbnail = imaging::MakeThumbnailOfFile(path, box);
      lock.lock();
      // A JPEG held back by the limit may start now, so the other decoders look again. This comes
      // before the size check, as a discarded thumbnail must free its place as well.
      if (jpeg) {
        --jpegsMaking_;
        wake_.notify_all();
      }
      // One of the size before a DPI change is asked again at the new one.
      if (!(box == box_)) continue;
      made_.emplace_back(path, std::move(thumbnail));
      if (!thumbnailsPosted_) thumbnailsPosted_ = PostMessageW(window_, WmThumbnails, 0, 0) != FALSE;
    }
  }

  // The whole picture decoded and both clipboard formats made: 50 ms and
  // more for a 4K picture, which the window's thread must not wait for. A
  // request that came meanwhile makes this one moot.
  void CopyLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || copyAsked_; });
      if (stop_) return;
      // The wait ends with a path present or with stop_, and stop_ has just been handled, so there
      // is a value to take. Emptying copyAsked_ keeps the same request from being done twice.
      const std::wstring path = *std::exchange(copyAsked_, std::nullopt);
      // Read under the same lock as the path, so number and path belong together. If request 1 is
      // being decoded when 2 arrives, the comparison below finds 1 against 2 and drops the result.
      const std::uint64_t request = copyRequests_;
      lock.unlock();
      PreparedCopy copy;
      copy.Path = path;
      {
        // The largest box gives the picture at its own size.
        const imaging::Thumbnail picture = imaging::MakeThumbnailOfFile(path, {65500, 65500});
        // A picture that cannot be read still gives a result, with Ok false, so that the logic
        // hears of the failure.
        if (picture.Ok) {
          copy.Dib = MakeDib(picture);
          copy.Drop = MakeDrop(path);
          copy.Ok = copy.Dib && copy.Drop;
        }
      }
      lock.lock();
      if (stop_) return;
      if (request != copyRequests_) continue;
      copied_ = std::move(copy);
      copiedRequest_ = request;
      if (!copyPosted_) copyPosted_ = PostMessageW(window_, WmCopied, 0, 0) != FALSE;
    }
  }

  HWND window_;
  // Guards the fields below it, except wake_ and threads_. It is not held while files are read or
  // decoded.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool listAsked_ = false;
  std::deque<std::wstring> asked_;
  unsigned jpegsMaking_ = 0;
  imaging::Size2 box_;
  std::optional<std::vector<Picture>> listed_;
  std::vector<std::pair<std::wstring, imaging::Thumbnail>> made_;
  bool listPosted_ = false;
  bool thumbnailsPosted_ = false;
  std::optional<std::wstring> copyAsked_;
  // Counts the copies asked. copiedRequest_ holds the number of the one in copied_, and the two
  // being equal means that no later copy was asked.
  std::uint64_t copyRequests_ = 0;
  std::uint64_t copiedRequest_ = 0;
  std::optional<PreparedCopy> copied_;
  bool copyPosted_ = false;
  std::vector<std::thread> threads_;
};

namespace {

// Where a handle really leads (\\?\C:\...); empty when unknown.
std::wstring FinalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    // On success the length leaves out the ending null and is less than the buffer's size. When
    // the buffer is too small it is the size needed, so the next attempt gets at least that much;
    // a few attempts allow for a path that changes in between.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.assign(std::size_t{length} + 1, L'\0');
  }
  return {};
}

// The path itself, a link never followed. Attributes only: such a handle
// keeps nobody from the file.
UniqueHandle OpenAsItself(const std::wstring& path) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself and not its target.
  // FILE_FLAG_BACKUP_SEMANTICS is needed for a folder to open at all, so that one found under the
  // listed name is recognised as a folder.
  return UniqueHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

FileNow Inspect(const Picture& listed, const UniqueHandle& file) {
  FileNow now;
  // Opened stays false here, while a file that opens but gives no information comes back as Opened
  // with zero size and time and empty paths.
  if (!file) return now;
  now.Opened = true;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.Get(), &info)) return now;
  now.Directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  now.ReparsePoint = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  now.Size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  now.WriteTime = std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 | info.ftLastWriteTime.dwLowDateTime;
  now.FinalPath = FinalPathOf(file.Get());
  // The folder is followed: one reached through a link (Wine's Documents)
  // still holds its own files.
  const std::wstring folder = ListedFolderOf(listed);
  if (!folder.empty()) {
    const UniqueHandle opened(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (opened) now.FolderFinalPath = FinalPathOf(opened.Get());
  }
  return now;
}

}  // namespace

std::vector<RecycleOutcome> Screenshots::RecycleListed(HWND owner, const std::vector<Picture>& pictures) {
  // Failed is the starting answer, so a picture counts as recycled only after the check at the end
  // has found it gone.
  std::vector<RecycleOutcome> outcomes(pictures.size(), RecycleOutcome::Failed);
  std::vector<std::size_t> sent;
  std::wstring from;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // Looked at again just before the shell is called, as the list may be a second or more old.
    // The handle is a temporary and is closed before the shell gets the path.
    outcomes[i] = CheckBeforeRecycle(pictures[i], Inspect(pictures[i], OpenAsItself(pictures[i].Path)));
    // Here Recycled means only that the picture may go. Other answers are final and keep that path
    // out of the shell's list.
    if (outcomes[i] != RecycleOutcome::Recycled) continue;
    outcomes[i] = RecycleOutcome::Failed;  // until the shell has moved it
    sent.push_back(i);
    from += pictures[i].Path;
    // pFrom is a list of names, each ended by a null, with a second null after the last: two
    // pictures give "first\0second\0\0". Without the final one the shell would read past the end.
    from.push_back(L'\0');
  }
  // An empty list must not reach the shell, so a selection with nothing left to recycle ends here.
  if (sent.empty()) return outcomes;
  from.push_back(L'\0');
  SHFILEOPSTRUCTW operation{};
  operation.hwnd = owner;
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  // The Recycle Bin, with our one question asked already; the shell still
  // warns where a file would be destroyed instead (a drive without a bin).
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING | FOF_NOERRORUI | FOF_SILENT;
  SHFileOperationW(&operation);
  // What the shell answers is checked against the files themselves.
  for (const std::size_t i : sent) {
    // One call covers the whole list, so its result could not say which files went. Each is looked
    // up instead: a path that no longer has attributes counts as recycled, while one the user
    // declined at the shell's warning stays Failed.
    if (GetFileAttributesW(pictures[i].Path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      outcomes[i] = RecycleOutcome::Recycled;
    }
  }
  return outcomes;
}

namespace {

class ShellOfWindow final : public ScreenshotsShell {
 public:
  ShellOfWindow(HWND owner, std::wstring title) : owner_(owner), title_(std::move(title)) {}

  bool Confirm(const std::wstring& question) override {
    return MessageBoxW(owner_, question.c_str(), title_.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  bool Open(const std::wstring& path) override {
    // ShellExecuteW returns a number dressed as a handle; above 32 means success.
    return reinterpret_cast<INT_PTR>(ShellExecuteW(owner_, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) >
           32;
  }
  std::vector<RecycleOutcome> Recycle(const std::vector<Picture>& pictures) override {
    return RecycleListed(owner_, pictures);
  }
  bool ShowInFolder(const std::wstring& path) override {
    PIDLIST_ABSOLUTE item = nullptr;
    if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &item, 0, nullptr))) return false;
    const TaskMemory owned(item);
    // With no child items given, the item itself is what gets selected, in a window of its parent
    // folder.
    return SUCCEEDED(SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
  }

 private:
  HWND owner_;
  std::wstring title_;
};

}  // namespace

ScreenshotsWindow::ScreenshotsWindow(HINSTANCE instance, HWND owner, const Texts::Book& texts)
    : instance_(instance), texts_(texts) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = Proc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = WindowClass;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  RegisterClassExW(&windowClass);

  // The first opening's size at the screen's DPI; a stored place is in pixels.
  int screenDpi = 96;
  {
    const WindowDc screen(nullptr);
    if (screen.Get()) screenDpi = std::max(96, GetDeviceCaps(screen.Get(), LOGPIXELSX));
  }
  int left = CW_USEDEFAULT, top = CW_USEDEFAULT, width = Scale(900, screenDpi), height = Scale(640, screenDpi);
  const std::optional<Place> place = ParsePlace(
      GetSetting(SettingsKeys::Application, SettingsKeys::ScreenshotsPlaceSection, SettingsKeys::ValueKey, L""));
  bool maximized = false;
  if (place) {
    // Stored as position and size, asked as edges: left 100 and width 900 give right 1000. When no
    // monitor shows any part of it, the size and the maximised state are ignored along with the
    // position.
    const RECT rect{place->Left, place->Top, place->Left + place->Width, place->Top + place->Height};
    // A place on a monitor that is gone is no place to open at.
    if (MonitorFromRect(&rect, MONITOR_DEFAULTTONULL)) {
      left = place->Left;
      top = place->Top;
      width = place->Width;
      height = place->Height;
      maximized = place->Maximized;
    }
  }
  window_ = CreateWindowExW(0, WindowClass, texts_.Text(IDS_SHOTS_TITLE).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, left, top, width,
                            height, nullptr, nullptr, instance, this);
  if (!window_) return;
  (void)owner;
  if (maximized) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window_, &placement);
    placement.showCmd = SW_HIDE;
    placement.flags = WPF_RESTORETOMAXIMIZED;
    SetWindowPlacement(window_, &placement);
  }

  const std::wstring gameLabel = texts_.Text(IDS_SHOTS_GAME_LABEL);
  label_ = CreateWindowExW(0, L"STATIC", gameLabel.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, 0, 0, 0, 0, window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(LabelId)), instance, nullptr);
  filter_ = CreateWindowExW(0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                            0, 0, 0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(FilterId)), instance,
                            nullptr);
  status_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE | SS_ENDELLIPSIS, 0, 0, 0, 0,
                            window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(StatusId)), instance, nullptr);
  // The filter gets id 0, so the label's text is its name. The status line below gets id 1, so its
  // message is read while it has one and the fixed name otherwise.
  SetWindowSubclass(filter_, NamedChildProc, 0,
                    reinterpret_cast<DWORD_PTR>(LastingName(Texts::WithoutMnemonics(gameLabel))));
  SetWindowSubclass(status_, NamedChildProc, 1,
                    reinterpret_cast<DWORD_PTR>(LastingName(texts_.Text(IDS_SHOTS_STATUS_NAME))));
  // Its text is its name for a screen reader.
  list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, texts_.Text(IDS_SHOTS_LIST_NAME).c_str(),
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_ICON | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE |
                              LVS_SHAREIMAGELISTS,
                          0, 0, 0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ListId)), instance, nullptr);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_DOUBLEBUFFER);
  // Wine's list-view takes groups but draws no headers: there the game goes
  // into each label instead.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  groups_ = !wine && ListView_EnableGroupView(list_, TRUE) >= 0;

  // The order matters. ApplyDpi sets box_, fonts and image list; the background object takes box_
  // and starts its threads; the logic keeps references to the shell and the background object, so
  // both must exist first. A message posted by a thread meanwhile waits in the queue until this
  // constructor has returned.
  ApplyDpi(DpiOf(window_));
  background_ = std::make_unique<ScreenshotsBackground>(window_, box_);
  shell_ = std::make_unique<ShellOfWindow>(window_, texts_.Text(IDS_SHOTS_TITLE));
  logic_ = std::make_unique<ScreenshotsLogic>(*this, *shell_, *background_, texts_);
}

ScreenshotsWindow::~ScreenshotsWindow() {
  // Does nothing more when WM_CLOSE has already run it. If the window still exists, destroying it
  // sends WM_DESTROY to Handle, so onClose_ is called on this path too and must still be usable.
  Stop();
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

void ScreenshotsWindow::Stop() {
  // The logic asks the threads for work: it goes first; the threads end
  // before the window they post to.
  logic_.reset();
  background_.reset();
}

void ScreenshotsWindow::Open(int showCommand) {
  if (!window_) return;
  // The first call shows the window and starts the logic, which must happen once. Later calls just
  // bring the window back, with its list, filter and selection as they were.
  if (!opened_) {
    opened_ = true;
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    logic_->Form_Load();
  } else {
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    SetForegroundWindow(window_);
  }
  SetFocus(list_);
}

LRESULT CALLBACK ScreenshotsWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    // CreateWindowExW sends messages before it returns, and Handle needs window_ for them.
    static_cast<ScreenshotsWindow*>(create->lpCreateParams)->window_ = window;
  }
  auto* self = reinterpret_cast<ScreenshotsWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, when no object is attached
  // yet.
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT ScreenshotsWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: Layout(); return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize = {Scale(SmallestWidth, dpi_), Scale(SmallestHeight, dpi_)};
      return 0;
    }
    case WmDpiChanged: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      // Before the move: SetWindowPos causes a WM_SIZE, and Layout must then already work with the
      // new DPI.
      ApplyDpi(HIWORD(wParam));
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS: SetFocus(list_); return 0;
    case WM_NOTIFY: return Notify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == list_) {
        // The halves are signed, since a monitor left of or above the main one has negative
        // coordinates. From the keyboard both are 0xFFFF, which becomes -1 and is recognised in
        // ContextMenu.
        ContextMenu({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
      }
      break;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case FilterId:
          if (HIWORD(wParam) == CBN_SELCHANGE) {
            const LRESULT chosen = SendMessageW(filter_, CB_GETCURSEL, 0, 0);
            // The result is negative when nothing is selected. The logic may be absent, as
            // messages also arrive while the window is being built or after Stop; the other
            // handlers test for the same reason.
            if (chosen >= 0 && logic_) logic_->GameChosen(static_cast<std::size_t>(chosen));
          }
          return 0;
        case IDOK:  // Enter, where the dialog keys take it before the list
          if (GetFocus() == list_ && logic_) logic_->Run(Command::Open);
          return 0;
        case IDCANCEL: PostMessageW(window_, WM_CLOSE, 0, 0); return 0;
        default: break;
      }
      break;
    case WmListed:
      if (background_ && logic_) {
        if (std::optional<std::vector<Picture>> listed = background_->TakeListing()) {
          logic_->ListingArrived(std::move(*listed));
        }
      }
      return 0;
    case WmCopied:
      if (background_ && logic_) {
        if (std::optional<PreparedCopy> copy = background_->TakeCopy()) {
          const bool ok = PutOnClipboard(window_, *copy, clipboardDib_);
          logic_->CopyArrived(copy->Path, ok);
        }
      }
      return 0;
    case WM_RENDERFORMAT:
      // The clipboard is open for the program that asked.
      if (wParam == CF_DIB && clipboardDib_ && SetClipboardData(CF_DIB, clipboardDib_.Get())) clipboardDib_.Release();
      return 0;
    case WM_RENDERALLFORMATS:
      // The window goes: the picture stays on the clipboard without it.
      if (clipboardDib_ && OpenClipboard(window_)) {
        // Unlike WM_RENDERFORMAT this message needs the clipboard opened here, and another program
        // may have taken it over in between, so the owner is checked. It is not emptied, as that
        // would also remove the file already there.
        if (GetClipboardOwner() == window_ && SetClipboardData(CF_DIB, clipboardDib_.Get())) clipboardDib_.Release();
        CloseClipboard();
      }
      return 0;
    // Another program, or this window's next copy, has emptied the clipboard, so the promised
    // picture is no longer wanted.
    case WM_DESTROYCLIPBOARD: clipboardDib_.Reset(); return 0;
    case WmThumbnails:
      if (background_ && logic_) {
        for (const auto& [path, thumbnail] : background_->TakeThumbnails()) logic_->ThumbnailArrived(path, thumbnail);
      }
      return 0;
    case WM_CLOSE:
      // The place can be read only while the window exists, and the threads must end before the
      // window they post to.
      StorePlace();
      Stop();
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      closed_ = true;
      if (onClose_) onClose_();
      return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT ScreenshotsWindow::Notify(const NMHDR& header) {
  // Notifications also come while the list is being filled or destroyed, when there may be no
  // logic to ask.
  if (header.hwndFrom != list_ || !logic_) return 0;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      // The list-view reads the answer from the structure it passed, so it is written in place.
      auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
      if ((info.item.mask & LVIF_IMAGE) && info.item.iItem >= 0) {
        // Asked when the list-view needs an item's image, so thumbnails are requested as pictures
        // come into view and not for the whole list at once.
        info.item.iImage = logic_->ImageOf(static_cast<std::size_t>(info.item.iItem));
      }
      return 0;
    }
    case LVN_KEYDOWN: {
      const auto& key = reinterpret_cast<const NMLVKEYDOWN&>(header);
      // Enter comes as NM_RETURN.
      if (key.wVKey == VK_RETURN) return 0;
      if (const std::optional<Command> command = CommandOfKey(key.wVKey, GetKeyState(VK_CONTROL) < 0)) {
        logic_->Run(*command);
      }
      return 0;
    }
    case NM_RETURN: logic_->Run(Command::Open); return 0;
    case NM_DBLCLK: {
      const auto& activate = reinterpret_cast<const NMITEMACTIVATE&>(header);
      // A double click beside the pictures gives -1.
      if (activate.iItem >= 0) logic_->DoubleClick(static_cast<std::size_t>(activate.iItem));
      return 0;
    }
    default: return 0;
  }
}

void ScreenshotsWindow::ContextMenu(POINT at) {
  if (at.x == -1 && at.y == -1) {
    // From the keyboard: beside the focused picture.
    const int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
    RECT box{};
    // With no focused picture, or none that gives a rectangle, the menu opens at the middle of the
    // list.
    if (focused < 0 || !ListView_GetItemRect(list_, focused, &box, LVIR_ICON)) GetClientRect(list_, &box);
    at = {box.left + (box.right - box.left) / 2, box.top + (box.bottom - box.top) / 2};
    ClientToScreen(list_, &at);
  }
  const bool any = ListView_GetSelectedCount(list_) > 0;
  const MenuHandle menu(CreatePopupMenu());
  if (!menu) return;
  // The commands on pictures are greyed when none is selected; reloading needs no selection.
  const UINT some = any ? MF_STRING : MF_STRING | MF_GRAYED;
  // Each entry's key after a tab, as the keyboard labels it.
  const auto entry = [&](int id, const wchar_t* key) { return texts_.Text(id) + L"\t" + key; };
  AppendMenuW(menu.Get(), some | MF_DEFAULT, MenuOpen, entry(IDS_MENU_OPEN, L"Enter").c_str());
  AppendMenuW(menu.Get(), some, MenuCopy, entry(IDS_MENU_COPY, L"Ctrl+C").c_str());
  AppendMenuW(menu.Get(), some, MenuFolder, entry(IDS_MENU_SHOW_IN_FOLDER, L"Ctrl+L").c_str());
  AppendMenuW(menu.Get(), MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu.Get(), some, MenuDelete, entry(IDS_MENU_DELETE, L"Del").c_str());
  AppendMenuW(menu.Get(), MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu.Get(), MF_STRING, MenuReload, entry(IDS_MENU_RELOAD, L"F5").c_str());
  // TPM_RETURNCMD gives the choice as the result instead of sending WM_COMMAND. Dismissing the
  // menu gives 0, which matches no entry below.
  const int chosen = static_cast<int>(TrackPopupMenu(menu.Get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0,
                                                     window_, nullptr));
  switch (chosen) {
    case MenuOpen: logic_->Run(Command::Open); break;
    case MenuCopy: logic_->Run(Command::Copy); break;
    case MenuFolder: logic_->Run(Command::ShowInFolder); break;
    case MenuDelete: logic_->Run(Command::Delete); break;
    case MenuReload: logic_->Run(Command::Reload); break;
    default: break;
  }
}

void ScreenshotsWindow::Layout() {
  RECT client{};
  GetClientRect(window_, &client);
  // At 96 DPI with the narrowest label: label at 8, filter at 8 + 44 + 6 = 58, status at 58 + 200
  // + 12 = 270, list from 8 + 24 + 6 = 38 down. A client width of 900 leaves 900 - 270 - 8 = 622
  // for the status. The widths and heights that depend on the client size stop at 0 in a small
  // window.
  const int margin = Scale(8, dpi_), row = Scale(24, dpi_), gap = Scale(6, dpi_);
  // The label as wide as its text in the window's language, the designed
  // width at least.
  int labelWidth = Scale(44, dpi_);
  {
    const WindowDc dc(label_);
    // A fresh device context has the system's font, so the label's own must be selected for the
    // measure to fit. The old one is put back before the context is released.
    const HGDIOBJ old = SelectObject(dc.Get(), font_.Get());
    const std::wstring text = Texts::WithoutMnemonics(texts_.Text(IDS_SHOTS_GAME_LABEL));
    SIZE size{};
    if (GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &size)) {
      labelWidth = std::max(labelWidth, static_cast<int>(size.cx) + Scale(2, dpi_));
    }
    SelectObject(dc.Get(), old);
  }
  const int filterWidth = Scale(200, dpi_);
  int x = margin;
  MoveWindow(label_, x, margin, labelWidth, row, TRUE);
  x += labelWidth + gap;
  // A drop-down list's height is its list's.
  MoveWindow(filter_, x, margin, filterWidth, Scale(240, dpi_), TRUE);
  x += filterWidth + 2 * gap;
  MoveWindow(status_, x, margin, std::max(0, static_cast<int>(client.right) - x - margin), row, TRUE);
  const int top = margin + row + gap;
  MoveWindow(list_, margin, top, std::max(0, static_cast<int>(client.right) - 2 * margin),
             std::max(0, static_cast<int>(client.bottom) - top - margin), TRUE);
}

void ScreenshotsWindow::ApplyDpi(int dpi) {
  dpi_ = dpi > 0 ? dpi : 96;
  // A face with the language's characters, as the settings window's.
  const std::wstring sample = texts_.Text(IDS_SHOTS_GAME_LABEL) + texts_.Text(IDS_SHOTS_ALL_GAMES) +
                              texts_.Text(IDS_SHOTS_LOOKING) + texts_.Text(IDS_SHOTS_NONE_FILED);
  std::vector<std::wstring> faces = FacesFor(texts_.Lang(), dpi_);
  if (texts_.Lang() == Texts::Language::English) faces.front() = FontFace;
  font_ = FontWithGlyphs(faces, sample, dpi_).Font;
  for (HWND control : {label_, filter_, status_, list_}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), TRUE);
  }
  const imaging::Size2 box = ThumbnailBox(dpi_);
  // Image list and thumbnails are renewed only when the box itself has changed. During
  // construction background_ and logic_ do not exist yet, and only the image list is made.
  if (!(box == box_)) {
    box_ = box;
    MakeImages();
    // Before the logic is told, because SetBox empties the queue: requests the logic made first,
    // for the new size, would be lost.
    if (background_) background_->SetBox(box_);
    // Thumbnails of the old size are made again at the new one; what is
    // shown, the game chosen and the selection stay.
    if (logic_) logic_->ThumbnailsResized();
  }
  ListView_SetIconSpacing(list_, static_cast<int>(box_.Width) + Scale(28, dpi_),
                          static_cast<int>(box_.Height) + Scale(52, dpi_));
  Layout();
}

namespace {

// A box-sized 32-bit picture: the colour, and the thumbnail centred on it.
GdiObject BoxBitmap(imaging::Size2 box, COLORREF fill, COLORREF frame, const imaging::Thumbnail* thumbnail) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(box.Width);
  // A negative height puts the top row first, so that row y starts at y * Width, unlike the
  // clipboard's DIB in MakeDib.
  info.bmiHeader.biHeight = -static_cast<LONG>(box.Height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  GdiObject bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return GdiObject();
  auto* pixels = static_cast<std::uint32_t*>(bits);
  const auto pack = [](COLORREF c) {
    // A COLORREF has red in its low byte, while a 32-bit pixel has it above green and blue:
    // RGB(255, 128, 0) becomes 0xFFFF8000. The top byte is alpha, and full alpha keeps the picture
    // opaque in a 32-bit image list.
    return std::uint32_t{0xFF000000u} | std::uint32_t{GetRValue(c)} << 16 | std::uint32_t{GetGValue(c)} << 8 |
           GetBValue(c);
  };
  for (std::uint32_t y = 0; y < box.Height; ++y) {
    for (std::uint32_t x = 0; x < box.Width; ++x) {
      const bool edge = x == 0 || y == 0 || x + 1 == box.Width || y + 1 == box.Height;
      pixels[std::size_t{y} * box.Width + x] = pack(edge ? frame : fill);
    }
  }
  if (thumbnail && thumbnail->Ok) {
    // Cut to the box first, which also keeps the unsigned subtractions below from wrapping. A 160
    // by 90 thumbnail in a 160 by 120 box gets left 0 and top (120 - 90) / 2 = 15.
    const std::uint32_t w = std::min(thumbnail->Width, box.Width), h = std::min(thumbnail->Height, box.Height);
    const std::uint32_t left = (box.Width - w) / 2, top = (box.Height - h) / 2;
    for (std::uint32_t y = 0; y < h; ++y) {
      // Source rows are packed and as long as the thumbnail's full width, even when fewer pixels
      // are drawn.
      const std::uint8_t* in = thumbnail->Rgb.data() + std::size_t{y} * thumbnail->Width * 3;
      std::uint32_t* out = pixels + std::size_t{top + y} * box.Width + left;
      for (std::uint32_t x = 0; x < w; ++x, in += 3) {
        out[x] = 0xFF000000u | std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
      }
    }
  }
  return bitmap;
}

}  // namespace

void ScreenshotsWindow::MakeImages() {
  ImageListHandle images(ImageList_Create(static_cast<int>(box_.Width), static_cast<int>(box_.Height), ILC_COLOR32,
                                          FirstSlot + static_cast<int>(ThumbnailSlots), 0));
  if (!images) return;
  // Creates the whole range at once, 2 + 160 = 162 images, because ImageList_Replace works only on
  // an index that exists. The thumbnail slots have no picture until SetThumbnail fills them.
  ImageList_SetImageCount(images.Get(), static_cast<UINT>(FirstSlot + static_cast<int>(ThumbnailSlots)));
  const COLORREF window = GetSysColor(COLOR_WINDOW), face = GetSysColor(COLOR_BTNFACE),
                 shadow = GetSysColor(COLOR_BTNSHADOW);
  const GdiObject loading = BoxBitmap(box_, window, face, nullptr);
  const GdiObject unreadable = BoxBitmap(box_, face, shadow, nullptr);
  ImageList_Replace(images.Get(), LoadingImage, static_cast<HBITMAP>(loading.Get()), nullptr);
  ImageList_Replace(images.Get(), UnreadableImage, static_cast<HBITMAP>(unreadable.Get()), nullptr);
  // The list shares it (LVS_SHAREIMAGELISTS): the old one goes once the list
  // draws the new one, the last with the window.
  ListView_SetImageList(list_, images.Get(), LVSIL_NORMAL);
  images_ = std::move(images);
}

void ScreenshotsWindow::SetThumbnail(int slot, const imaging::Thumbnail& thumbnail) {
  // Fill and frame have the same colour, so a thumbnail smaller than the box shows no border. The
  // image list copies the bitmap, which may go when this method ends.
  const GdiObject bitmap = BoxBitmap(box_, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW), &thumbnail);
  if (bitmap && images_) ImageList_Replace(images_.Get(), slot, static_cast<HBITMAP>(bitmap.Get()), nullptr);
}

void ScreenshotsWindow::RedrawPicture(std::size_t index) {
  // Drawing the item makes the list-view ask for its image again through LVN_GETDISPINFOW, and so
  // picks up a new thumbnail.
  ListView_RedrawItems(list_, static_cast<int>(index), static_cast<int>(index));
}

void ScreenshotsWindow::SetStatus(const std::wstring& text) { SetWindowTextW(status_, text.c_str()); }

void ScreenshotsWindow::SetGameChoices(const std::vector<std::wstring>& choices, std::size_t chosen) {
  SendMessageW(filter_, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& choice : choices) {
    SendMessageW(filter_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.c_str()));
  }
  // Setting the selection this way sends no CBN_SELCHANGE, so it does not come back as GameChosen.
  // The box is unsorted, so an index in it is an index in choices.
  SendMessageW(filter_, CB_SETCURSEL, chosen, 0);
}

int ScreenshotsWindow::GroupOf(const std::wstring& game) {
  const auto found = std::find(groupNames_.begin(), groupNames_.end(), game);
  // A group's id is the game's position plus one: the first game has 1, the second 2. Names are
  // recorded even when no groups are shown.
  if (found != groupNames_.end()) return static_cast<int>(found - groupNames_.begin()) + 1;
  groupNames_.push_back(game);
  const int id = static_cast<int>(groupNames_.size());
  if (groups_) {
    LVGROUP group{};
    group.cbSize = sizeof group;
    group.mask = LVGF_HEADER | LVGF_GROUPID;
    std::wstring header = game;
    group.pszHeader = header.data();
    group.iGroupId = id;
    if (SendMessageW(list_, LVM_INSERTGROUP, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&group)) < 0) {
      // From here on games go into the labels, as on a list-view without groups.
      groups_ = false;
    }
  }
  return id;
}

void ScreenshotsWindow::AddItem(std::size_t index, const Picture& picture) {
  // Without groups (an old list-view) the game goes into the label.
  std::wstring text = CaptureText(picture.Local) + L"\n" + picture.Name;
  // Must run before groups_ is read below, since a group that cannot be inserted turns groups_ off
  // and this very item then needs the game in its label.
  const int group = GroupOf(picture.Game);
  if (!groups_) text = picture.Game + L"\n" + text;
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | (groups_ ? LVIF_GROUPID : 0u);
  item.iItem = static_cast<int>(index);
  item.pszText = text.data();
  // The image is left to be asked for at drawing time; Notify answers with what the logic has
  // then.
  item.iImage = I_IMAGECALLBACK;
  item.iGroupId = group;
  ListView_InsertItem(list_, &item);
}

void ScreenshotsWindow::ShowPictures(const std::vector<Picture>& pictures) {
  // Drawing is off while the list is emptied and refilled, which spares a repaint for each
  // picture.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list_);
  if (groups_) ListView_RemoveAllGroups(list_);
  // Cleared together with the groups, so that ids begin at 1 again and groups are inserted in the
  // order in which their games first appear.
  groupNames_.clear();
  items_ = pictures;
  for (std::size_t i = 0; i < pictures.size(); ++i) AddItem(i, pictures[i]);
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
  if (!pictures.empty()) {
    LVITEMW focus{};
    // Focus without selection: the arrow keys have a place to start from, while no command has a
    // picture to act on yet.
    focus.stateMask = LVIS_FOCUSED;
    focus.state = LVIS_FOCUSED;
    SendMessageW(list_, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&focus));
  }
}

void ScreenshotsWindow::InsertPicture(std::size_t index, const Picture& picture) {
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), picture);
  if (groups_ && std::find(groupNames_.begin(), groupNames_.end(), picture.Game) == groupNames_.end()) {
    // A new game's group goes where its pictures are: the list again.
    const std::vector<Picture> all = items_;
    // Rebuilding the list also clears its selection, unlike the plain insertion below.
    ShowPictures(all);
    return;
  }
  AddItem(index, picture);
}

void ScreenshotsWindow::RemovePicture(std::size_t index) {
  // items_ follows the control, so that a rebuild shows the same pictures. Later items move down
  // by one: after removing 2, the former 5 is 4, so a caller that removes several should begin
  // with the highest.
  if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  ListView_DeleteItem(list_, static_cast<int>(index));
}

std::vector<std::size_t> ScreenshotsWindow::SelectedIndexes() const {
  std::vector<std::size_t> selected;
  // Starts before the first item and goes forward, so the indexes come in ascending order; the
  // result is empty when nothing is selected.
  for (int i = ListView_GetNextItem(list_, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(list_, i, LVNI_SELECTED)) {
    selected.push_back(static_cast<std::size_t>(i));
  }
  return selected;
}

void ScreenshotsWindow::StorePlace() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window_, &placement)) return;
  // The rectangle of the window when neither maximised nor minimised. A window maximised from 900
  // by 640 is stored as 900 by 640 with Maximized set, and so has a size to return to.
  const RECT& r = placement.rcNormalPosition;
  const Place place{r.left, r.top, r.right - r.left, r.bottom - r.top, placement.showCmd == SW_SHOWMAXIMIZED};
  SaveSetting(SettingsKeys::Application, SettingsKeys::ScreenshotsPlaceSection, SettingsKeys::ValueKey,
              PlaceText(place));
}
