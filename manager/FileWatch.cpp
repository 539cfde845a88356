#include "FileWatch.h"

#include <algorithm>
#include <exception>
#include <new>

#include "ContentChecksum.h"
#include "Exif.h"
#include "Fault.h"
#include "FileUtils.h"
#include "ListCrc.h"
#include "Naming.h"
#include "Quality.h"
#include "SettingsKeys.h"
#include "SourceMark.h"
#include "System.h"
#include "Utilities.h"

namespace FileWatch {

std::unique_ptr<Picture> Imager;
std::int32_t JpegQuality = 0;
FileList PreviousList;
bool ComparePrevious = false;
std::uintptr_t TimerId = 0;
std::int32_t TimerInterval = 0;
bool TimerEnabled = false;
bool InTimerProc = false;
bool StopFlag = false;
bool RescanPending = false;
bool RetryPending = false;
std::int32_t RetryCycles = FirstRetryCycles;
std::int32_t QuietCycles = 0;
std::vector<std::optional<FileIdentity>> NotifyFolders;
std::map<std::wstring, Converted> Undeletable;
std::map<std::wstring, std::wstring> Refusals;

namespace {

std::int32_t lastWaiting = 0;  // of the scan before

void Pump() { Os().PumpMessages(100, true, 0); }

}  // namespace

void ResetGlobals() {
  Imager.reset();
  JpegQuality = 0;
  PreviousList = FileList{};
  ComparePrevious = false;
  TimerId = 0;
  TimerInterval = 0;
  TimerEnabled = false;
  InTimerProc = false;
  StopFlag = false;
  RescanPending = false;
  RetryPending = false;
  RetryCycles = FirstRetryCycles;
  QuietCycles = 0;
  NotifyFolders.clear();
  Undeletable.clear();
  Refusals.clear();
  lastWaiting = 0;
}

// --- Start-up and main loop

namespace {

void ClearStopRequest() {
  using namespace SettingsKeys;
  Os().SaveSetting(Application, QuitSection, ValueKey, L"");
}

// After a scan's conversion: whether screenshots still wait, and how long
// until the next scan of its own. A scan after a change starts the count
// afresh; one of its own that settled nothing doubles it.
void NoteWaiting(const FileList& list, bool afterChange) {
  if (afterChange || list.Waiting < lastWaiting) {
    RetryCycles = FirstRetryCycles;
  } else {
    RetryCycles = std::min(RetryCycles * 2, LongestRetryCycles);
  }
  lastWaiting = list.Waiting;
  RetryPending = list.Waiting > 0;
  QuietCycles = 0;
}

void RunManager() {
  Platform& os = Os();
  os.GetOSVersion();
  if (!os.TakeManagerInstance()) return;
  ClearStopRequest();
  Imager = os.CreateImager();
  if (System::FindGames()) {
    os.SetPriority(IdleThreadPriority, IdlePriorityClass);
    RemoveLeftoverTempFiles();
    ScanFolders(PreviousList);
    ConvertScreenshots(PreviousList);
    NoteWaiting(PreviousList, true);
    ComparePrevious = true;
    // A stop requested during the start-up pass ends the manager here.
    if (!StopFlag) StartWatchTimer(static_cast<std::int32_t>(WatchInterval));
    while (!StopFlag) {
      os.PumpMessages(100, true, 0);
      // A timer the platform refused leaves nothing that reads the stop
      // request or watches: ask again.
      if (TimerEnabled && TimerId == 0 && !InTimerProc) ApplyWatchTimer();
    }
    StopFlag = true;
    StopWatching();
  }
  ClearStopRequest();
}

}  // namespace

void Main() {
  try {
    RunManager();
  } catch (const Fault& fault) {
    Os().ShowFault(fault.Number(), fault.Text());
  } catch (const std::bad_alloc&) {
    Os().ShowFault(FaultNumber::OutOfMemory, L"Out of memory");
  } catch (const std::exception&) {
    Os().ShowFault(FaultNumber::InternalError, L"Internal error");
  }
}

// --- Scan

namespace {

template <class T>
void MakeRoomAt(std::vector<T>& slots, std::size_t index) {
  // Room for index + 1 as well: the checksum list needs its end marker there.
  if (slots.size() < index + 2) slots.resize(index + GrowthSlots + 1);
}

// The previous listing that a scan compares with, or none.
const FileList* Known() { return ComparePrevious ? &PreviousList : nullptr; }

void ListFolder(FileList& list, const FileList* known, const std::wstring& folder, const std::wstring& targetFolder);

void ListFolders(FileList& list, const FileList* known) {
  list = FileList{};
  for (const System::WatchEntry& entry : System::WatchTable) ListFolder(list, known, entry.Folder, entry.TargetFolder);
}

void AddEntry(FileList& list, const FileList* known, const std::wstring& folder, const std::wstring& targetFolder,
              const std::wstring& name) {
  const bool isNew = known == nullptr || FindFileEntry(*known, folder, name) == -1;
  if (FindFileEntry(list, folder, name) != -1 || !isNew) return;
  const std::int32_t key = ChecksumKey(folder, name);

  const auto at = static_cast<std::size_t>(list.EntryCount);
  MakeRoomAt(list.Entries, at);
  if (list.Checksums.size() < list.Entries.size() + 1) list.Checksums.resize(list.Entries.size() + 1);
  list.Entries[at] = FileEntry{folder, targetFolder, name, false};

  if (IsScreenshotName(name)) {
    const auto conversion = static_cast<std::size_t>(list.ConversionCount);
    MakeRoomAt(list.Conversions, conversion);
    list.Conversions[conversion] = list.Entries[at];
    ++list.ConversionCount;
  }
  list.Checksums[at] = static_cast<std::uint32_t>(key);
  ++list.EntryCount;
}

void ListFolder(FileList& list, const FileList* known, const std::wstring& folder, const std::wstring& targetFolder) {
  Faulted([&] {
    if (!Os().FolderExists(folder)) return;
    Os().ForEachFile(folder, [&](const std::wstring& name) {
      if (!IsBitmapName(name)) return true;
      // Counted whether listed or not: one the previous scan listed waits too.
      if (IsScreenshotName(name)) ++list.Waiting;
      // A fault while adding ends this folder's listing; what was added stays.
      return !Faulted([&] { AddEntry(list, known, folder, targetFolder, name); });
    });
  });
}

}  // namespace

void ScanFolders(FileList& list) { ListFolders(list, Known()); }

void ScanFolder(FileList& list, const std::wstring& folder, const std::wstring& targetFolder) {
  ListFolder(list, Known(), folder, targetFolder);
}

void AddFileEntry(FileList& list, const std::wstring& folder, const std::wstring& targetFolder,
                  const std::wstring& name) {
  AddEntry(list, Known(), folder, targetFolder, name);
}

std::int32_t FindFileEntry(const FileList& list, const std::wstring& folder, const std::wstring& name) {
  // The checksum is the fast key; a hit counts only when the names agree,
  // since ordinary screenshot names share keys (ScreenShot142 and 214).
  const std::int32_t key = ChecksumKey(folder, name);
  const std::wstring lowerFolder = LowerCase(folder), lowerName = LowerCase(name);
  for (std::int32_t from = 0; from < list.EntryCount;) {
    const std::int32_t found = ListCrc::FindCRC(list.Checksums.data() + from, key);
    if (found < 0) return -1;
    const std::int32_t at = from + found;
    if (at >= list.EntryCount) return -1;
    const FileEntry& entry = list.Entries[static_cast<std::size_t>(at)];
    if (LowerCase(entry.Name) == lowerName && LowerCase(entry.Folder) == lowerFolder) return at;
    from = at + 1;
  }
  return -1;
}

std::int32_t ChecksumKey(const std::wstring& folder, const std::wstring& name) {
  std::wstring key = LowerCase(folder + L"\\" + name);
  // The checksum reads each code unit's low byte and ends at a zero one: a
  // letter such as U+4E00 would give every file of its folder the same key.
  for (wchar_t& unit : key) {
    if ((unit & 0xFF) == 0) unit = static_cast<wchar_t>(unit | 1);
  }
  return TextCRC(key);
}

// --- Conversion

namespace {

// The game of a listed file, as the watch table names it.
std::wstring GameOf(const FileEntry& record) {
  for (const System::WatchEntry& entry : System::WatchTable) {
    if (entry.Folder == record.Folder) return entry.Game;
  }
  return {};
}

enum class Removal { Removed, Gone, Changed, Refused };

// Deletes the bitmap only while it is still the file, with the content, that
// was converted, and still lies in its folder: held so that nobody rewrites
// it between the check and the deletion. The game may write again while the
// JPEG is made, so the hold is taken anew here.
Removal RemoveUnchanged(const FileEntry& record, const FileIdentity& converted, std::uint32_t content) {
  const Manager::BitmapHold hold = Os().HoldBitmap(record.Folder, record.Name);
  if (hold.Outcome == Manager::HoldOutcome::Missing) return Removal::Gone;
  if (hold.Outcome != Manager::HoldOutcome::Held || !hold.File) return Removal::Changed;
  const std::optional<FileIdentity> now = hold.File->Identity();
  if (!now || !SameFile(*now, converted) || hold.File->Checksum() != content) return Removal::Changed;
  return hold.File->Remove() ? Removal::Removed : Removal::Refused;
}

// The JPEGs one batch has looked at, read once each with the source records
// they carry: a burst in one second walks the same names for every
// screenshot, and a JPEG read for one bitmap may be another's.
class MadeFromIndex {
 public:
  bool Carries(const std::wstring& jpeg, const SourceRecord& bitmap, std::uint32_t width, std::uint32_t height) {
    return MadeFrom(Found(jpeg), bitmap, width, height);
  }
  // Whether a JPEG looked at so far was made from the bitmap.
  bool Known(const SourceRecord& bitmap, std::uint32_t width, std::uint32_t height) const {
    const auto [from, to] = byNames_.equal_range(KeyOf(bitmap));
    return std::any_of(from, to, [&](const auto& entry) {
      return MadeFrom(found_.at(entry.second), bitmap, width, height);
    });
  }
  void Saved(const std::wstring& jpeg, const SourceRecord& bitmap, std::uint32_t width, std::uint32_t height) {
    Index(jpeg, JpegFound{{bitmap}, width, height, true});
  }

 private:
  const JpegFound& Found(const std::wstring& jpeg) {
    const auto it = found_.find(jpeg);
    if (it != found_.end()) return it->second;
    JpegFound found = ReadJpegFound(ReadStart(jpeg));
    // Only a JPEG that may count as made from a bitmap needs its end.
    if (!found.Records.empty()) found.Whole = EndsAsJpeg(Os().ReadFileEnd(jpeg, 2));
    return Index(jpeg, std::move(found));
  }
  const JpegFound& Index(const std::wstring& jpeg, JpegFound found) {
    const JpegFound& kept = found_.insert_or_assign(jpeg, std::move(found)).first->second;
    for (const SourceRecord& record : kept.Records) byNames_.emplace(KeyOf(record), jpeg);
    return kept;
  }
  static std::vector<std::uint8_t> ReadStart(const std::wstring& jpeg) {
    constexpr std::size_t first = 4096, most = 256 * 1024;
    std::vector<std::uint8_t> start = Os().ReadFileStart(jpeg, first);
    if (start.size() == first && !HoldsWholeHead(start)) start = Os().ReadFileStart(jpeg, most);
    return start;
  }

  // Texts for keys: GCC's optimizer misreads byte vectors compared as keys.
  static std::string KeyOf(const SourceRecord& record) { return {record.Names.begin(), record.Names.end()}; }

  std::map<std::wstring, JpegFound> found_;
  std::multimap<std::string, std::wstring> byNames_;
};

// What one batch of conversions shares.
struct Batch {
  std::array<std::wstring, 12> Months;
  MadeFromIndex MadeFrom;
  std::map<std::wstring, StampWalk> Walks;  // by lower-cased target prefix and stamp
};

// A bitmap that cannot be converted is told once, not at every retry.
void ReportOnce(const std::wstring& key, const std::wstring& text) {
  auto [it, added] = Refusals.try_emplace(key, text);
  if (!added && it->second == text) return;
  it->second = text;
  Os().ReportFailure(text);
}

void ConvertOne(FileList& list, FileEntry& record, Batch& batch) {
  Platform& os = Os();
  const std::wstring bitmap = record.Folder + L"\\" + record.Name;
  const std::wstring key = LowerCase(bitmap);
  std::optional<FileIdentity> before;
  std::optional<std::vector<std::uint8_t>> bytes;
  {
    const Manager::BitmapHold hold = os.HoldBitmap(record.Folder, record.Name);
    if (hold.Outcome == Manager::HoldOutcome::NotInFolder) {
      // Never followed, never deleted: what it leads to is not the game's.
      ReportOnce(key, L"FileWatch.ConvertScreenshots: left alone, a link or outside its folder: " + bitmap);
      record.Done = true;
      --list.Waiting;
      return;
    }
    if (hold.Outcome != Manager::HoldOutcome::Held || !hold.File) return;
    before = hold.File->Identity();
    bytes = hold.File->ReadAll();
  }
  if (!before || !bytes) return;
  const std::uint32_t content = ContentChecksum(*bytes);
  const auto undeletable = Undeletable.find(key);
  const bool converted = undeletable != Undeletable.end() && SameFile(undeletable->second.Identity, *before) &&
                         undeletable->second.Content == content;

  if (!converted) {
    // Whichever way this ends, the picture goes with it.
    struct LetGo {
      ~LetGo() {
        if (Imager) Imager->Release();
      }
    } letGo;
    bool fault = Faulted([&] { Imager->CreateFromBMPData(std::move(*bytes)); },
                         [&](const Fault& f) {
                           ReportOnce(key, L"FileWatch.ConvertScreenshots: cannot convert " + bitmap + L": " +
                                               f.Text());
                         });
    bytes.reset();
    fault = Faulted(Pump) || fault;
    if (fault) return;

    const std::wstring prefix = AddBackslash(record.TargetFolder);
    const imaging::JpegMarker marker =
        SourceMarker(ChecksumKey(record.Folder, L""), record.Name, before->Size, before->LastWrite, content);
    const SourceRecord source = *ReadSourceRecord(marker);
    const auto width = static_cast<std::uint32_t>(Imager->Width());
    const auto height = static_cast<std::uint32_t>(Imager->Height());
    // The target folder may have been deleted since discovery.
    if (!os.PathExists(record.TargetFolder)) os.MakePath(record.TargetFolder);
    if (!batch.MadeFrom.Known(source, width, height)) {
      const LocalTime taken = os.CaptureTime(bitmap);
      const std::wstring stamp = FormatStamp(taken.Time, batch.Months);
      StampWalk& walk = batch.Walks[LowerCase(prefix + stamp)];
      const StampChoice choice = ContinueStamp(
          prefix, stamp, [&](const std::wstring& path) { return os.FileExists(path, false); },
          [&](const std::wstring& path) { return batch.MadeFrom.Carries(path, source, width, height); }, walk);
      if (!choice.Existing) {
        const std::wstring jpeg = prefix + choice.Stamp + L".jpg";
        imaging::JpegExtras extras = CaptureExtras(record, taken);
        extras.markers.push_back(marker);
        fault = Faulted([&] { Imager->SaveAsJPGFile(jpeg, JpegQuality, false, true, false, extras); });
        fault = Faulted(Pump) || fault;
        // A save that answers success without leaving the file must not cost
        // the bitmap.
        if (fault || !os.FileExists(jpeg, true)) return;
        batch.MadeFrom.Saved(jpeg, source, width, height);
        Taken(walk, choice);
      }
    }
  }

  record.Done = true;
  Refusals.erase(key);
  const Removal removal = RemoveUnchanged(record, *before, content);
  Faulted(Pump);
  if (removal == Removal::Removed || removal == Removal::Gone) {
    Undeletable.erase(key);
    --list.Waiting;
  } else if (removal == Removal::Refused && !converted) {
    // Kept as converted, so that it is not converted again while it stays as
    // it is; its deletion is tried again with the waiting ones.
    if (Undeletable.count(key) == 0) os.ReportFailure(L"FileWatch.ConvertScreenshots: cannot delete " + bitmap);
    Undeletable[key] = Converted{*before, content};
  }
}

}  // namespace

imaging::JpegExtras CaptureExtras(const FileEntry& record, const LocalTime& taken) {
  return imaging::ScreenshotExtras({taken, GameOf(record), static_cast<std::uint32_t>(Imager->Width()),
                                    static_cast<std::uint32_t>(Imager->Height())});
}

void ConvertScreenshots(FileList& list) {
  if (list.ConversionCount == 0) return;
  ReadQuality();
  Batch batch{Os().AbbreviatedMonthNames(), {}, {}};
  for (std::int32_t i = 0; i < list.ConversionCount; ++i) {
    FileEntry& record = list.Conversions[static_cast<std::size_t>(i)];
    if (!IsScreenshotName(record.Name) || record.Done) continue;
    // Heard between any two conversions: a backlog must not keep an
    // upgrade or the player waiting.
    if (StopFlag || StopRequested()) {
      StopFlag = true;
      return;
    }
    Faulted([&] { ConvertOne(list, record, batch); });
  }
}

void RemoveLeftoverTempFiles() {
  Platform& os = Os();
  std::vector<std::wstring> done;
  for (const System::WatchEntry& entry : System::WatchTable) {
    const std::wstring folder = LowerCase(entry.TargetFolder);
    if (std::find(done.begin(), done.end(), folder) != done.end()) continue;
    done.push_back(folder);
    std::vector<std::wstring> leftovers;
    Faulted([&] {
      os.ForEachFile(entry.TargetFolder, [&](const std::wstring& name) {
        if (IsLeftoverTempName(name)) leftovers.push_back(name);
        return true;
      });
    });
    for (const std::wstring& name : leftovers) os.RemoveFile(AddBackslash(entry.TargetFolder) + name);
  }
}

// --- Watch

void StartWatchTimer(std::int32_t interval) {
  TimerEnabled = true;
  TimerInterval = interval;
  ApplyWatchTimer();
}

void ApplyWatchTimer() {
  if (TimerEnabled) {
    if (TimerId == 0 && TimerInterval > 0) TimerId = Os().SetTimer(static_cast<std::uint32_t>(TimerInterval));
  } else if (TimerId != 0) {
    Os().KillTimer(TimerId);
    TimerId = 0;
  }
}

void KillWatchTimer() {
  if (TimerId == 0) return;
  Os().KillTimer(TimerId);
  TimerId = 0;
}

void StopWatchTimer() {
  TimerEnabled = false;
  ApplyWatchTimer();
  // The callback runs on this one thread: called from inside it, or once it
  // has returned, there is no pass to wait for, and sleeping would only
  // delay the stop the player or the installer waits for.
  Os().DoEvents();
}

void WatchTimerProc(void*, std::uint32_t, std::uintptr_t, std::uint32_t) {
  InTimerProc = true;
  Faulted(KillWatchTimer);
  Faulted(WaitForChanges);
  Faulted([] {
    if (StopFlag) {
      StopWatching();
    } else {
      ApplyWatchTimer();
    }
  });
  InTimerProc = false;
}

namespace {

enum class WaitKind { Signalled, Abandoned, Failed, Timeout, Other };

WaitKind KindOf(std::uint32_t result, std::size_t slots) {
  if (result < slots) return WaitKind::Signalled;
  if (result >= WaitAbandoned && result < WaitAbandoned + slots) return WaitKind::Abandoned;
  if (result == WaitFailed) return WaitKind::Failed;
  if (result == WaitTimeout) return WaitKind::Timeout;
  return WaitKind::Other;
}

}  // namespace

namespace {

bool Live(NotifyHandle handle) { return handle != Manager::NoHandle && handle != Manager::InvalidHandle; }

void CloseSlot(std::size_t i) {
  Os().FindCloseChangeNotification(System::NotifyHandles[i]);
  System::NotifyHandles[i] = Manager::NoHandle;
  NotifyFolders[i].reset();
}

// Whether slot i's notification still watches the folder of its entry: a
// folder deleted, or deleted and made again, leaves it deaf.
bool Stale(std::size_t i) {
  const std::wstring& folder = System::WatchTable[i].Folder;
  const std::optional<FileIdentity> now = Os().Identify(folder);
  // Without the identity it was made with, only the folder's absence tells.
  if (!NotifyFolders[i]) return !now && !Os().FolderExists(folder);
  return !now || !SameFolder(*now, *NotifyFolders[i]);
}

// Whether a watched folder went, came back or was replaced since its slot
// was set: the next pass then sets it anew. With nothing else to wait on, a
// folder whose notification failed counts too, so that it is tried again.
bool WatchChanged(bool nothingLive) {
  for (std::size_t i = 0; i < System::WatchTable.size(); ++i) {
    const NotifyHandle slot = System::NotifyHandles[i];
    if (Live(slot)) {
      if (Stale(i)) return true;
    } else if ((slot == Manager::NoHandle || nothingLive) && Os().FolderExists(System::WatchTable[i].Folder)) {
      return true;
    }
  }
  return false;
}

// A wait cycle that passed without a change.
void Quiet() {
  if (RescanPending) {
    Rescan();
  } else if (RetryPending && ++QuietCycles >= RetryCycles) {
    RetryRescan();
  }
}

}  // namespace

void WaitForChanges() {
  Platform& os = Os();
  std::vector<NotifyHandle>& slots = System::NotifyHandles;
  NotifyFolders.resize(slots.size());
  for (std::size_t i = 0; i < System::WatchTable.size(); ++i) {
    const std::wstring& folder = System::WatchTable[i].Folder;
    const bool exists = os.FolderExists(folder);
    if (Live(slots[i]) && (!exists || Stale(i))) CloseSlot(i);
    if (!exists || StopFlag || Live(slots[i])) continue;
    slots[i] = os.CreateChangeNotification(folder, true, ChangeFilter);
    if (!Live(slots[i])) continue;
    NotifyFolders[i] = os.Identify(folder);
    // What changed before the notification existed (during the start-up
    // pass, while the folder was away) has signalled nothing.
    RescanPending = true;
  }

  // Only live notifications take part in the wait: a slot without one would
  // fail it. Without any, the cycles sleep as long as a wait would take.
  std::vector<NotifyHandle> live;
  std::vector<std::size_t> slotOf;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!Live(slots[i])) continue;
    live.push_back(slots[i]);
    slotOf.push_back(i);
  }

  std::uint32_t result = 0;
  WaitKind kind = WaitKind::Other;
  while (!StopFlag) {
    os.PumpMessages(100, true, 100);
    if (live.empty()) {
      os.SleepAlertable(QuietWait);
      result = WaitTimeout;
    } else {
      result = os.WaitForMultipleObjects(live, QuietWait);
    }
    os.PumpMessages(100, true, 100);
    kind = KindOf(result, live.size());
    // Read after the wait: a request made during it is heard at once, before
    // any rescan.
    if (StopRequested()) StopFlag = true;
    if (kind == WaitKind::Timeout && !StopFlag) Quiet();
    if (kind != WaitKind::Timeout && kind != WaitKind::Other) break;
    if (WatchChanged(live.empty())) break;
  }

  if (kind == WaitKind::Abandoned || kind == WaitKind::Failed) StopFlag = true;
  if (kind != WaitKind::Signalled) return;
  RescanPending = !StopFlag;
  if (StopFlag) return;
  os.FindNextChangeNotification(slots[slotOf[result]]);
}

namespace {

void RunRescan(const FileList* known, bool afterChange) {
  FileList list;
  ListFolders(list, known);
  ConvertScreenshots(list);
  NoteWaiting(list, afterChange);
  PreviousList = std::move(list);
}

}  // namespace

void Rescan() {
  RescanPending = false;
  RunRescan(Known(), true);
}

void RetryRescan() { RunRescan(nullptr, false); }

void StopWatching() {
  StopWatchTimer();
  NotifyFolders.resize(System::NotifyHandles.size());
  for (std::size_t i = 0; i < System::NotifyHandles.size(); ++i) {
    if (Live(System::NotifyHandles[i])) CloseSlot(i);
  }
}

// --- Settings

void ReadQuality() {
  // The window's rule: a value that is no quality means, and becomes, the
  // default; a valid one is used and left as it was stored.
  JpegQuality = Quality::Load(Os());
}

bool StopRequested() {
  using namespace SettingsKeys;
  return Os().GetSetting(Application, QuitSection, ValueKey, QuitDefault) == StopRequest;
}

}  // namespace FileWatch
