#include "FileWatch.h"

#include <exception>
#include <new>

#include "Exif.h"
#include "Fault.h"
#include "ListCrc.h"
#include "FileUtils.h"
#include "Naming.h"
#include "Utilities.h"
#include "SettingsStore.h"
#include "System.h"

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

namespace {

Platform* platform = nullptr;

// Runs one step; a fault of the step is absorbed and answered as true, so
// that the caller can go on with its next step and look at it later.
template <class Step>
bool Faulted(Step&& step) noexcept {
  try {
    step();
    return false;
  } catch (...) {
    return true;
  }
}

void Pump() { Os().PumpMessages(100, true, 0); }

}  // namespace

Platform& Os() {
  if (platform == nullptr) std::terminate();
  return *platform;
}

void UsePlatform(Platform& p) { platform = &p; }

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
  System::WatchTable.clear();
  System::NotifyHandles.clear();
}

// --- Start-up and main loop

namespace {

void ClearStopRequest() { Os().SaveSetting(Application, QuitSection, ValueKey, L""); }

void RunManager() {
  Platform& os = Os();
  os.GetOSVersion();
  const std::uint32_t self = os.CurrentProcessId();
  if (os.FindProcess(ImageName, self) != 0) return;
  ClearStopRequest();
  Imager = os.CreateImager();
  if (System::FindGames()) {
    os.SetPriority(IdleThreadPriority, IdlePriorityClass);
    ScanFolders(PreviousList);
    ConvertScreenshots(PreviousList);
    ComparePrevious = true;
    StartWatchTimer(static_cast<std::int32_t>(WatchInterval));
    while (!StopFlag) os.PumpMessages(100, true, 0);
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
    Os().ShowFault(51, L"Internal error");
  }
}

// --- Scan

void ScanFolders(FileList& list) {
  list = FileList{};
  for (const System::WatchEntry& entry : System::WatchTable) ScanFolder(list, entry.Folder, entry.TargetFolder);
}

void ScanFolder(FileList& list, const std::wstring& folder, const std::wstring& targetFolder) {
  Faulted([&] {
    if (!Os().FolderExists(folder)) return;
    Os().ForEachFile(folder, [&](const std::wstring& name) {
      if (!IsBitmapName(name)) return true;
      // A fault while adding ends this folder's listing; what was added stays.
      return !Faulted([&] { AddFileEntry(list, folder, targetFolder, name); });
    });
  });
}

namespace {

template <class T>
void MakeRoomAt(std::vector<T>& slots, std::size_t index) {
  // Room for index + 1 as well: the checksum list needs its end marker there.
  if (slots.size() < index + 2) slots.resize(index + GrowthSlots + 1);
}

}  // namespace

void AddFileEntry(FileList& list, const std::wstring& folder, const std::wstring& targetFolder,
                  const std::wstring& name) {
  const bool isNew = !ComparePrevious || FindFileEntry(PreviousList, folder, name) == -1;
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

std::int32_t FindFileEntry(const FileList& list, const std::wstring& folder, const std::wstring& name) {
  const std::int32_t found = ListCrc::FindCRC(list.Checksums.data(), ChecksumKey(folder, name));
  return found >= 0 ? found : -1;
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

}  // namespace

imaging::JpegExtras CaptureExtras(const FileEntry& record, const LocalTime& taken) {
  return imaging::ScreenshotExtras({taken, GameOf(record), static_cast<std::uint32_t>(Imager->Width()),
                                    static_cast<std::uint32_t>(Imager->Height())});
}

void ConvertScreenshots(FileList& list) {
  if (list.ConversionCount == 0) return;
  ReadQuality();
  Platform& os = Os();
  const std::array<std::wstring, 12> months = os.AbbreviatedMonthNames();
  for (std::int32_t i = 0; i < list.ConversionCount; ++i) {
    FileEntry& record = list.Conversions[static_cast<std::size_t>(i)];
    if (!IsScreenshotName(record.Name) || record.Done) continue;

    const std::wstring bitmap = record.Folder + L"\\" + record.Name;
    bool fault = Faulted([&] { Imager->CreateFromBMPFile(bitmap); });
    fault = Faulted(Pump) || fault;
    if (fault) continue;

    const LocalTime taken = os.CaptureTime(bitmap);
    const std::wstring prefix = AddBackslash(record.TargetFolder);
    const std::wstring stamp = ChooseStamp(prefix, FormatStamp(taken.Time, months),
                                           [&](const std::wstring& path) { return os.FileExists(path, false); });
    const std::wstring jpeg = prefix + stamp + L".jpg";
    fault = Faulted([&] { Imager->SaveAsJPGFile(jpeg, JpegQuality, false, true, false, CaptureExtras(record, taken)); });
    fault = Faulted(Pump) || fault;
    // A save that answers success without leaving the file must not cost the
    // bitmap.
    if (fault || !os.FileExists(jpeg, true)) continue;

    record.Done = true;
    Faulted([&] { os.RemoveFile(bitmap); });
    Faulted(Pump);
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
  Os().SleepAlertable(FirstStopSleep);
  Os().DoEvents();
  for (int i = 0; i < StopSleeps && InTimerProc; ++i) {
    Os().SleepAlertable(StopSleep);
    Os().DoEvents();
  }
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

void WaitForChanges() {
  Platform& os = Os();
  std::vector<NotifyHandle>& slots = System::NotifyHandles;
  bool watched = false;
  for (std::size_t i = 0; i < System::WatchTable.size(); ++i) {
    if (!os.FolderExists(System::WatchTable[i].Folder) || StopFlag) continue;
    if (slots[i] != NoHandle && slots[i] != InvalidHandle) {
      watched = true;
    } else {
      slots[i] = os.CreateChangeNotification(System::WatchTable[i].Folder, true, ChangeFilter);
      watched = slots[i] != NoHandle;
    }
  }
  if (!watched) return;

  std::uint32_t result = 0;
  WaitKind kind = WaitKind::Other;
  do {
    if (StopRequested()) StopFlag = true;
    os.PumpMessages(100, true, 100);
    result = os.WaitForMultipleObjects(slots, QuietWait);
    os.PumpMessages(100, true, 100);
    kind = KindOf(result, slots.size());
    if (kind == WaitKind::Timeout && RescanPending) Rescan();
  } while ((kind == WaitKind::Timeout || kind == WaitKind::Other) && !StopFlag);

  if (kind == WaitKind::Abandoned || kind == WaitKind::Failed) StopFlag = true;
  if (kind != WaitKind::Signalled) return;
  RescanPending = !StopFlag;
  if (StopFlag) return;
  os.FindNextChangeNotification(slots[result]);
}

void Rescan() {
  RescanPending = false;
  FileList list;
  ScanFolders(list);
  ConvertScreenshots(list);
  PreviousList = std::move(list);
}

void StopWatching() {
  StopWatchTimer();
  for (NotifyHandle& slot : System::NotifyHandles) {
    if (slot == NoHandle || slot == InvalidHandle) continue;
    Os().FindCloseChangeNotification(slot);
    slot = NoHandle;
  }
}

// --- Settings

void ReadQuality() {
  const double number = ReadNumber(Os().GetSetting(Application, QualitySection, ValueKey, QualityDefault));
  if (!(number >= 1 && number <= 100)) return;
  JpegQuality = static_cast<std::int32_t>(number);
  Os().SaveSetting(Application, QualitySection, ValueKey, std::to_wstring(JpegQuality));
}

bool StopRequested() { return Os().GetSetting(Application, QuitSection, ValueKey, QuitDefault) == L"Y"; }

}  // namespace FileWatch
