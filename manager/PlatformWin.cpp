// The manager's platform on Windows: each answer comes from the shared
// modules, the imaging component or one Win32 call.
#include "manager/PlatformWin.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <thread>

#include "manager/ContentChecksum.h"
#include "shared/Fault.h"
#include "shared/FileUtils.h"
#include "shared/FileUtilsWin.h"
#include "manager/FileWatch.h"
#include "shared/Handles.h"
#include "shared/ManagerInstance.h"
#include "shared/OSVersionWin.h"
#include "imaging/PhotoObject.h"
#include "shared/Registry.h"
#include "shared/RegistryWin.h"
#include "shared/SettingsStoreWin.h"
#include "shared/UtilitiesWin.h"
#include "manager/WineIdleWin.h"

// FileWatch's copies of the Win32 values it decides with.
static_assert(FileWatch::IdleThreadPriority == THREAD_PRIORITY_IDLE);
// WinPlatform::SetPriority passes its numbers on unconverted and tests the class against the Win32
// constant, so a copy that differed must stop the build.
static_assert(FileWatch::IdlePriorityClass == IDLE_PRIORITY_CLASS);

namespace Manager {
namespace {

// A thread timer's callback carries only its id: the target is found by it.
std::map<UINT_PTR, TimerTarget*>& TimerTargets() {
  // There is no lock: a timer without a window calls back on the thread that set it, so SetTimer,
  // KillTimer and the dispatching of messages belong on one thread.
  static std::map<UINT_PTR, TimerTarget*> targets;
  return targets;
}

VOID CALLBACK TimerThunk(HWND, UINT, UINT_PTR id, DWORD) {
  // KillTimer does not take back a timer message already queued, so an id may arrive after its
  // target was erased and is then ignored. The iterator is not used after OnTimer, which lets a
  // target kill its own timer from there.
  const auto it = TimerTargets().find(id);
  if (it != TimerTargets().end()) it->second->OnTimer();
}

// Files and folders made, renamed or deleted, in the folder or below it.
constexpr DWORD ChangeFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

class WinChange final : public ChangeNotification {
 public:
  explicit WinChange(ChangeHandle handle) : handle_(std::move(handle)) {}
  // A change handle stays signalled until it is renewed. Without this call after a reported
  // change, the next wait would return at once for the same one.
  void Renew() override { ::FindNextChangeNotification(handle_.Get()); }
  HANDLE Get() const noexcept { return handle_.Get(); }

 private:
  ChangeHandle handle_;
};

// The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1
// and low 2 give 4294967298.
std::uint64_t Join(DWORD high, DWORD low) { return std::uint64_t{high} << 32 | low; }

std::optional<FileIdentity> IdentityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  // Volume serial and file index tell which file it is; size and last write time tell which state
  // of it, so a file rewritten in place can be told from what it was.
  return FileIdentity{info.dwVolumeSerialNumber, Join(info.nFileIndexHigh, info.nFileIndexLow),
                      Join(info.nFileSizeHigh, info.nFileSizeLow),
                      Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
}

// Read sharing only: while it is held, nobody can open the file for
// writing, rename it or replace it, so what is read through the hold is what
// a removal through it deletes.
class HeldWinFile final : public HeldFile {
 public:
  HeldWinFile(UniqueHandle file, std::wstring folder, bool removable)
      : file_(std::move(file)), folder_(std::move(folder)), removable_(removable) {}
  std::optional<FileIdentity> Identity() const { return IdentityOf(file_.Get()); }
  // Gives the whole file or nothing: a failed or early-ending read returns nullopt, never a part.
  // An empty file gives an empty vector, which is not a failure.
  std::optional<std::vector<std::uint8_t>> ReadAll() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_.Get(), &size) || size.QuadPart < 0) return std::nullopt;
    // The size is checked before the cast to size_t, which would cut a large one short in a 32-bit
    // build.
    if (static_cast<unsigned long long>(size.QuadPart) > std::vector<std::uint8_t>().max_size()) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    try {
      bytes.resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      // The OVERLAPPED gives each read its own offset, so neither this method nor Checksum depends
      // on where an earlier read left the file pointer, and both can be called again in either
      // order.
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(done);
      at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(done) >> 32);
      // ReadFile counts in 32 bits, so large files go in pieces of at most 64 MiB: 150 MiB is read
      // as 64, 64 and 22.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 64u << 20));
      DWORD read = 0;
      if (!ReadFile(file_.Get(), bytes.data() + done, chunk, &read, &at) || read == 0) return std::nullopt;
      done += read;
    }
    return bytes;
  }
  std::optional<std::uint32_t> Checksum() override {
    // One buffer of 1 MiB is reused for the whole file, so memory use does not grow with its size
    // as it does in ReadAll.
    std::vector<std::uint8_t> piece(1u << 20);
    std::uint32_t crc = 0;
    for (std::uint64_t at = 0;;) {
      OVERLAPPED where{};
      where.Offset = static_cast<DWORD>(at);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
      DWORD read = 0;
      if (!ReadFile(file_.Get(), piece.data(), static_cast<DWORD>(piece.size()), &read, &where)) {
        // A read at an explicit offset reports the end of the file as this error, not as success
        // with zero bytes. Both forms count as the end, and any other error voids the checksum.
        if (GetLastError() == ERROR_HANDLE_EOF) return crc;
        return std::nullopt;
      }
      if (read == 0) return crc;
      crc = FileWatch::ContinueChecksum(crc, std::span(piece).first(read));
      at += read;
    }
  }
  bool InFolder() override { return ::LiesInFolder(file_.Get(), folder_); }
  bool Remove() override {
    // Marking for deletion needs the DELETE access that HoldBitmap may have had to do without.
    if (!removable_) return false;
    FILE_DISPOSITION_INFO disposition{TRUE};
    // This only marks the file. It disappears when its last handle closes, so the hold must be
    // destroyed before the name is free.
    return SetFileInformationByHandle(file_.Get(), FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
  }

 private:
  UniqueHandle file_;
  std::wstring folder_;
  bool removable_;
};

// What one WaitForMultipleObjects over count handles answered.
WaitSaw SawOf(DWORD result, DWORD count) {
  // WAIT_OBJECT_0 is zero and DWORD unsigned, so no lower bound is tested. The index is the
  // handle's place in the waited array; count must leave out any extra handle the caller added, as
  // WaitInGroups does with its event.
  if (result < WAIT_OBJECT_0 + count) return {WaitSaw::Kind::Change, result - WAIT_OBJECT_0};
  if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) return {WaitSaw::Kind::Abandoned, 0};
  if (result == WAIT_FAILED) return {WaitSaw::Kind::Failed, 0};
  if (result == WAIT_TIMEOUT) return {WaitSaw::Kind::Timeout, 0};
  return {WaitSaw::Kind::Other, 0};
}

WaitSaw WaitAtOnce(const std::vector<HANDLE>& raw, DWORD milliseconds) {
  const DWORD count = static_cast<DWORD>(raw.size());
  // FALSE ends the wait at the first signalled handle. With several signalled, Windows gives the
  // lowest index, and the others stay signalled for the next wait.
  return SawOf(::WaitForMultipleObjects(count, raw.data(), FALSE, milliseconds), count);
}

// WaitForMultipleObjects takes at most 64 handles: more are waited on in
// groups of 63, each beside one event that ends every group's wait once one
// of them has answered. The first group is waited on here, the others on
// threads of their own that live for this one wait.
WaitSaw WaitInGroups(const std::vector<HANDLE>& raw, DWORD milliseconds) {
  // One of the 64 places is kept for the shared event.
  constexpr std::size_t Group = MAXIMUM_WAIT_OBJECTS - 1;
  // The event is manual-reset: once set it stays set, so it releases every group, including one
  // whose wait has not begun.
  const UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) return {WaitSaw::Kind::Failed, 0};
  // Rounds up: 130 handles give (130 + 62) / 63 = 3 groups, of 63, 63 and 4.
  const std::size_t groups = (raw.size() + Group - 1) / Group;
  const auto sizeOf = [&](std::size_t g) { return std::min(Group, raw.size() - g * Group); };
  std::vector<DWORD> results(groups, WAIT_TIMEOUT);
  const auto waitGroup = [&](std::size_t g) {
    std::array<HANDLE, MAXIMUM_WAIT_OBJECTS> handles{};
    const std::size_t size = sizeOf(g);
    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(g * Group), size, handles.begin());
    // The event comes last, so a change signalled together with it still wins as the lower index
    // and is not lost.
    handles[size] = done.Get();
    const DWORD result = ::WaitForMultipleObjects(static_cast<DWORD>(size + 1), handles.data(), FALSE, milliseconds);
    // Each group writes only its own element, and the results are read after all threads are
    // joined, so no lock is needed.
    results[g] = result;
    // A group ended by the event need not set it again. Any other answer, a timeout or failure
    // included, ends the wait of the rest.
    if (result != WAIT_OBJECT_0 + size) SetEvent(done.Get());
  };
  // Every thread started is ended and joined, whatever happens here.
  struct Workers {
    // The threads use results, the event and the lambdas by reference. Being declared after them,
    // workers is destroyed first, so its joins finish while those still exist.
    HANDLE done;
    std::vector<std::thread> threads;
    ~Workers() {
      SetEvent(done);
      for (std::thread& thread : threads) thread.join();
    }
  } workers{done.Get(), {}};
  try {
    workers.threads.reserve(groups - 1);
    for (std::size_t g = 1; g < groups; ++g) workers.threads.emplace_back(waitGroup, g);
  } catch (const std::exception&) {
    // A thread that could not be started leaves its group unwatched, so the whole wait counts as
    // failed. The destructor of workers releases and joins those already running.
    return {WaitSaw::Kind::Failed, 0};
  }
  waitGroup(0);
  SetEvent(done.Get());
  for (std::thread& thread : workers.threads) thread.join();
  // Joining a thread twice throws, and from a destructor that would end the process. Emptying the
  // list leaves the destructor nothing to join.
  workers.threads.clear();

  WaitSaw saw{WaitSaw::Kind::Timeout, 0};
  // Running from the last group down lets a lower group overwrite a higher one's answer.
  for (std::size_t g = groups; g-- > 0;) {
    const auto size = static_cast<DWORD>(sizeOf(g));
    if (results[g] == WAIT_OBJECT_0 + size) continue;  // ended by the event
    WaitSaw part = SawOf(results[g], size);
    // Turns the place within the group into the place in raw: index 3 of group 2 becomes 3 + 2 *
    // 63 = 129.
    if (part.What == WaitSaw::Kind::Change) part.Index += g * Group;
    // A change anywhere tells most, then a failure; the lowest group wins.
    if (part.What == WaitSaw::Kind::Change || saw.What != WaitSaw::Kind::Change) {
      if (part.What != WaitSaw::Kind::Timeout) saw = part;
    }
  }
  return saw;
}

[[noreturn]] void RaiseListingFault(const std::wstring& folder) {
  // Must be read before any other call can replace the error of the listing call that failed.
  const DWORD error = GetLastError();
  const long number = error == ERROR_ACCESS_DENIED ? FaultNumber::PermissionDenied : FaultNumber::PathNotFound;
  throw Fault(number, L"Cannot list " + folder);
}

}  // namespace

// Both sinks point at this object's own problems_, so failures reported by the shared modules are
// collected there while the platform lives.
WinPlatform::WinPlatform() {
  ::SetFailureSink(&problems_);
  Registry::SetFailureSink(&problems_);
}
// The sinks are cleared before problems_ is destroyed; otherwise a later report would write
// through a dangling pointer.
WinPlatform::~WinPlatform() {
  ::SetFailureSink(nullptr);
  Registry::SetFailureSink(nullptr);
}

// The leading :: matters here and in the methods below that share a name with the function they
// call: without it the method would call itself.
void WinPlatform::GetOSVersion() { ::GetOSVersion(); }
bool WinPlatform::TakeManagerInstance() {
  // Kept past Main, through a fault's message box, until the process ends.
  static const ManagerInstance instance;
  // Only the first call constructs the instance; later calls ask the same one.
  return instance.Held();
}
void WinPlatform::SetPriority(std::int32_t threadPriority, std::uint32_t priorityClass) {
  ::SetPriority(threadPriority, priorityClass);
  // Wine records the idle class but its Linux threads keep competing with
  // the game; where Linux cannot be asked, the Windows priority stands.
  if (priorityClass == IDLE_PRIORITY_CLASS) WineIdle::IdleUnderWine();
}
void WinPlatform::ShowFault(long number, const std::wstring& text) {
  const std::wstring message = L"Fault " + std::to_wstring(number) + L": " + text;
  MessageBoxW(nullptr, message.c_str(), L"Quarrow Screenshot Manager", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
std::unique_ptr<Picture> WinPlatform::CreateImager() { return std::make_unique<PhotoObject>(); }

std::wstring WinPlatform::GetSetting(const std::wstring& application, const std::wstring& section,
                                     const std::wstring& key, const std::wstring& defaultText) {
  return ::GetSetting(application, section, key, defaultText);
}
void WinPlatform::SaveSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                              const std::wstring& text) {
  ::SaveSetting(application, section, key, text);
}

std::wstring WinPlatform::ProgramFilesFolder() { return ::ProgramFilesFolder(); }
std::wstring WinPlatform::DocumentsFolder() { return ::DocumentsFolder(); }
std::wstring WinPlatform::GetMyEnv(const std::wstring& name) { return ::GetMyEnv(name); }
std::optional<std::wstring> WinPlatform::GetStringValue(const std::wstring& keyPath, const std::wstring& valueName,
                                                        bool cleanUp) {
  return ::GetStringValue(keyPath, valueName, cleanUp);
}
std::vector<std::pair<std::wstring, std::wstring>> WinPlatform::GetStringValues(const std::wstring& keyPath) {
  return ::GetStringValues(keyPath);
}

bool WinPlatform::PathExists(const std::wstring& path) { return ::PathExists(path); }
bool WinPlatform::MakePath(const std::wstring& folder) { return ::MakePath(folder); }
bool WinPlatform::FileExists(const std::wstring& path, bool requireContent) {
  return ::FileExists(path, requireContent);
}
LocalTime WinPlatform::CaptureTime(const std::wstring& path) { return ::CaptureTime(path); }
// Never through a link: a leftover's name may be a link to a file elsewhere.
bool WinPlatform::RemoveFile(const std::wstring& path) { return ::RemoveFileInFolder(path); }

std::optional<FileIdentity> WinPlatform::Identify(const std::wstring& path) {
  // Backup semantics open folders as well; full sharing disturbs no writer.
  const UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // A file that is missing and one that cannot be opened give the same empty answer.
  if (!file) return std::nullopt;
  return IdentityOf(file.Get());
}

// Tries for a hold that can also delete, then for one that can only read. An outcome other than
// Held comes without a file.
BitmapHold WinPlatform::HoldBitmap(const std::wstring& folder, const std::wstring& name) {
  const std::wstring path = AddBackslash(folder) + name;
  // A link is opened as itself, never followed.
  constexpr DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN;
  const auto open = [&](DWORD access) {
    // Sharing only reading makes the open fail while another program still has the file open for
    // writing. That ends as InUse, so a half-written bitmap is not held.
    return UniqueHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr));
  };
  bool removable = true;
  UniqueHandle file = open(GENERIC_READ | DELETE);
  if (!file) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return {HoldOutcome::Missing, nullptr, std::nullopt};
    // Readable but not deletable (read-only, no right to delete it, a reader
    // that shares no deletion): it is converted and kept.
    file = open(GENERIC_READ);
    error = GetLastError();
    if (!file) {
      // Asked again because the file may have gone between the two attempts.
      const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
      return {missing ? HoldOutcome::Missing : HoldOutcome::InUse, nullptr, std::nullopt};
    }
    removable = false;
  }
  auto held = std::make_unique<HeldWinFile>(std::move(file), folder, removable);
  // The check is made on the open handle and not on the path, so what is judged is the very file
  // held, whatever the name leads to by now. A refusal closes the handle with held.
  if (!held->InFolder()) return {HoldOutcome::NotInFolder, nullptr, std::nullopt};
  // Read sharing only: the identity stays as it is while the hold lasts.
  std::optional<FileIdentity> identity = held->Identity();
  // Held may still come with an empty identity, when the file information could not be read.
  return {HoldOutcome::Held, std::move(held), identity};
}

std::vector<std::uint8_t> WinPlatform::ReadFileStart(const std::wstring& path, std::size_t bytes) {
  std::vector<std::uint8_t> start(bytes);
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD read = 0;
  if (!file || !ReadFile(file.Get(), start.data(), static_cast<DWORD>(bytes), &read, nullptr)) return {};
  // A file shorter than asked for gives fewer bytes: 1000 when 4096 were wanted. An empty answer
  // can mean an empty file or a failure.
  start.resize(read);
  return start;
}

std::vector<std::uint8_t> WinPlatform::ReadFileEnd(const std::wstring& path, std::size_t bytes) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.Get(), &size)) return {};
  const auto length = static_cast<std::uint64_t>(size.QuadPart);
  // Of 10000 bytes the last 4096 start at 5904. A file no longer than bytes is read from 0, as the
  // unsigned subtraction would wrap.
  const std::uint64_t from = length > bytes ? length - bytes : 0;
  std::vector<std::uint8_t> end(static_cast<std::size_t>(length - from));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(from);
  at.OffsetHigh = static_cast<DWORD>(from >> 32);
  DWORD read = 0;
  if (!ReadFile(file.Get(), end.data(), static_cast<DWORD>(end.size()), &read, &at)) return {};
  end.resize(read);
  return end;
}

void WinPlatform::ReportFailure(const std::wstring& text) { ::ReportFailure(text); }

std::array<std::wstring, 12> WinPlatform::AbbreviatedMonthNames() {
  std::array<std::wstring, 12> names{L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                     L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  for (int i = 0; i < 12; ++i) {
    wchar_t buffer[80] = {};
    const LCTYPE item = static_cast<LCTYPE>(LOCALE_SABBREVMONTHNAME1 + i);
    // The twelve month constants follow one another, so adding i reaches each. The returned length
    // counts the closing null: 0 is a failure and 1 an empty name, and in both cases the English
    // name stays.
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, buffer, 80) > 1) names[static_cast<std::size_t>(i)] = buffer;
  }
  return names;
}

bool WinPlatform::FolderExists(const std::wstring& path) { return ::FolderExists(path); }
// Hands visit bare names without the folder, skipping subfolders, until it returns false.
void WinPlatform::ForEachFile(const std::wstring& folder, const std::function<bool(const std::wstring&)>& visit) {
  WIN32_FIND_DATAW data{};
  const FindHandle find(FindFirstFileExW((AddBackslash(folder) + L"*").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) {
    // Nothing matched, as in the root of an empty drive, which has no "." entry: an empty folder
    // and not a fault.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return;
    RaiseListingFault(folder);
  }
  do {
    // In a do loop, continue goes to the condition, so the next entry is still fetched.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (!visit(data.cFileName)) return;
  } while (FindNextFileW(find.Get(), &data));
  // FindNextFileW returns false at the end and on failure alike. Without this test a listing
  // broken off midway would pass for a complete one; names visited before the fault have already
  // been handled.
  if (GetLastError() != ERROR_NO_MORE_FILES) RaiseListingFault(folder);
}

void WinPlatform::PumpMessages(std::int32_t messageLimit, bool yield, std::int32_t sleepHint) {
  ::PumpMessages(messageLimit, yield, sleepHint);
}
// TRUE lets a queued asynchronous procedure call run and end the sleep early.
void WinPlatform::SleepAlertable(std::uint32_t milliseconds) { SleepEx(milliseconds, TRUE); }
void WinPlatform::DispatchWaitingMessages() { ::DoEvents(); }
std::uintptr_t WinPlatform::SetTimer(std::uint32_t interval, TimerTarget& target) {
  // Without a window the system picks the id, and 0 means no timer was set. The map keeps a bare
  // pointer, so target must live until KillTimer, and OnTimer comes only while this thread
  // dispatches messages.
  const UINT_PTR id = ::SetTimer(nullptr, 0, interval, &TimerThunk);
  if (id != 0) TimerTargets()[id] = &target;
  return id;
}
void WinPlatform::KillTimer(std::uintptr_t id) {
  ::KillTimer(nullptr, id);
  TimerTargets().erase(id);
}

std::unique_ptr<ChangeNotification> WinPlatform::WatchFolder(const std::wstring& folder) {
  // TRUE includes the subfolders. The handle is armed from the start, so Renew is needed only
  // after a reported change. Writes are not in ChangeFilter, so a file that merely grows signals
  // nothing.
  ChangeHandle notification(FindFirstChangeNotificationW(folder.c_str(), TRUE, ChangeFilter));
  if (!notification) return nullptr;
  return std::make_unique<WinChange>(std::move(notification));
}

WaitSaw WinPlatform::WaitForChange(const std::vector<ChangeNotification*>& notifications, std::uint32_t milliseconds) {
  std::vector<HANDLE> raw;
  raw.reserve(notifications.size());
  // Only this platform's notifications are handed back to it.
  for (ChangeNotification* notification : notifications) raw.push_back(static_cast<WinChange*>(notification)->Get());
  WaitSaw saw = raw.size() <= MAXIMUM_WAIT_OBJECTS ? WaitAtOnce(raw, milliseconds) : WaitInGroups(raw, milliseconds);
  // Stamped after the wait on the same clock as Ticks, so the two can be compared.
  saw.At = GetTickCount64();
  return saw;
}

std::uint64_t WinPlatform::Ticks() { return GetTickCount64(); }

}  // namespace Manager
