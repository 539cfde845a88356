// The manager's platform on Windows.
#pragma once

#include "shared/Handles.h"
#include "manager/ManagerPlatform.h"
#include "manager/Problems.h"
#include "manager/SavedSignalWin.h"
#include "manager/StatusReportWin.h"

namespace Manager {

// Puts one object behind the Platform interface, through which the converter reaches files,
// settings, time, sound and the clipboard. The short overrides hand out or forward to members held
// by value, so the references they return last only as long as this object. Sound and clipboard
// calls pass on to workers that start their thread at the first call and check for it without a
// lock, so those calls belong on one thread.
class WinPlatform final : public Platform {
 public:
  // What the shared modules report is recorded for as long as it lives.
  WinPlatform();
  ~WinPlatform() override;
  WinPlatform(const WinPlatform&) = delete;
  WinPlatform& operator=(const WinPlatform&) = delete;
  const ProblemRecord& Problems() const noexcept { return problems_; }

  void GetOSVersion() override;
  bool TakeManagerInstance() override;
  void SetPriority(std::int32_t threadPriority, std::uint32_t priorityClass) override;
  void ShowFault(long number, const std::wstring& text) override;
  std::unique_ptr<Picture> CreateImager() override;
  ReportOutput& StatusOutput() override { return reportOutput_; }
  ReportClock& StatusClock() override { return reportClock_; }
  std::wstring GetSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                          const std::wstring& defaultText) override;
  void SaveSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                   const std::wstring& text) override;
  std::wstring ProgramFilesFolder() override;
  std::wstring DocumentsFolder() override;
  GameIni::Reader& IniReader() override { return iniReader_; }
  std::wstring GetMyEnv(const std::wstring& name) override;
  std::optional<std::wstring> GetStringValue(const std::wstring& keyPath, const std::wstring& valueName,
                                             bool cleanUp) override;
  std::vector<std::pair<std::wstring, std::wstring>> GetStringValues(const std::wstring& keyPath) override;
  bool PathExists(const std::wstring& path) override;
  bool MakePath(const std::wstring& folder) override;
  // The converter passes false to probe whether a name is taken, and true after a save, where
  // success without a file must not cost the bitmap.
  bool FileExists(const std::wstring& path, bool requireContent) override;
  LocalTime CaptureTime(const std::wstring& path) override;
  bool RemoveFile(const std::wstring& path) override;
  std::optional<FileIdentity> Identify(const std::wstring& path) override;
  BitmapHold HoldBitmap(const std::wstring& folder, const std::wstring& name) override;
  // The converter takes a result shorter than it asked for as the whole file: it asks for 4096
  // bytes, and for 256 KB only when all 4096 came back without a complete head.
  std::vector<std::uint8_t> ReadFileStart(const std::wstring& path, std::size_t bytes) override;
  std::vector<std::uint8_t> ReadFileEnd(const std::wstring& path, std::size_t bytes) override;
  void ReportFailure(const std::wstring& text) override;
  std::array<std::wstring, 12> AbbreviatedMonthNames() override;
  bool FolderExists(const std::wstring& path) override;
  void ForEachFile(const std::wstring& folder, const std::function<bool(const std::wstring&)>& visit) override;
  void PumpMessages(std::int32_t messageLimit, bool yield, std::int32_t sleepHint) override;
  void SleepAlertable(std::uint32_t milliseconds) override;
  void DispatchWaitingMessages() override;
  std::uintptr_t SetTimer(std::uint32_t interval, TimerTarget& target) override;
  void KillTimer(std::uintptr_t id) override;
  std::unique_ptr<ChangeNotification> WatchFolder(const std::wstring& folder) override;
  WaitSaw WaitForChange(const std::vector<ChangeNotification*>& notifications, std::uint32_t milliseconds) override;
  // The sound gate subtracts these as unsigned milliseconds: after a sound at 1000, a save at 1499
  // is silent and one at 1500 sounds.
  std::uint64_t Ticks() override;
  // True does not prove a sound was heard, since the thread may not have tried yet. Its failure
  // shows in a later call, and from then on each answer is false.
  bool PlayShutterSound() override { return shutter_.Play(); }
  // An empty dib still offers the file at path.
  void OfferToClipboard(std::vector<std::uint8_t> dib, const std::wstring& path) override {
    clipboard_.Offer(std::move(dib), path);
  }

 private:
  ProblemRecord problems_;
  WindowsReportOutput reportOutput_{DefaultLogFolder()};
  LocalReportClock reportClock_;
  GameIni::SystemReader iniReader_;
  ShutterSound shutter_;
  // Declared last, so destroyed first: its thread is joined without a time limit, then the
  // shutter's is waited for at most two seconds.
  ClipboardWorker clipboard_;
};

}  // namespace Manager
