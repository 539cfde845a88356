// The Settings window's event logic, over a narrow view of its controls and
// narrow ports to the system. The Win32 window only creates the controls and
// forwards their events here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DateTime.h"
#include "Games.h"

enum class LabelId { ServerStatus, Quality, Games, Error };

// What the logic reads and writes on the window's controls. Writes raise no
// events: where the toolkit would raise one, the logic calls the handler.
class SettingsView {
 public:
  virtual ~SettingsView() = default;
  virtual void SetButtonCaption(const std::wstring& text) = 0;
  virtual void SetButtonTooltip(const std::wstring& text) = 0;
  virtual bool ButtonEnabled() const = 0;
  virtual void SetButtonEnabled(bool enabled) = 0;
  virtual bool CheckEnabled() const = 0;
  virtual void SetCheckEnabled(bool enabled) = 0;
  virtual bool Checked() const = 0;
  virtual void SetChecked(bool checked) = 0;
  virtual std::int32_t SliderValue() const = 0;
  virtual void SetSliderValue(std::int32_t value) = 0;
  virtual std::wstring LabelText(LabelId label) const = 0;
  virtual void SetLabelText(LabelId label, const std::wstring& text) = 0;
  virtual void EnableTicker() = 0;
  // The folders the player added, one line each, and the one chosen (-1:
  // none).
  virtual void SetFolderLines(const std::vector<std::wstring>& lines) = 0;
  virtual std::int32_t ChosenFolder() const = 0;
};

// The program object, the session's two named objects and the version facts.
class SettingsPlatform {
 public:
  virtual ~SettingsPlatform() = default;
  // Another copy of the utility runs in this session.
  virtual bool PreviousInstance() = 0;
  // A manager runs in this session, as its session object tells; a program
  // that only bears its name does not count.
  virtual bool ManagerRunning() = 0;
  // The user's Startup folder as the known-folder lookup answers it.
  virtual std::wstring StartupFolder() = 0;
  // The folder holding the running executable.
  virtual std::wstring ExecutableFolder() = 0;
  // Asks the platform for its version and answers the major version.
  virtual std::int32_t GetOSVersion() = 0;
};

// Local time to the whole second.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() const = 0;
};

class ProcessFinder {
 public:
  virtual ~ProcessFinder() = default;
  virtual bool IsProcessRunning(const std::wstring& name, std::uint32_t skip) = 0;
  virtual bool KillProcess(const std::wstring& name, std::uint32_t skip) = 0;
};

class SettingStore {
 public:
  virtual ~SettingStore() = default;
  virtual std::wstring GetSetting(const std::wstring& application, const std::wstring& section,
                                  const std::wstring& key, const std::wstring& defaultText) = 0;
  virtual void SaveSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                           const std::wstring& text) = 0;
  // Failures, a missing value included, are ignored.
  virtual void DeleteSetting(const std::wstring& application, const std::wstring& section,
                             const std::wstring& key) = 0;
};

// What the player is asked when adding a folder; nothing when cancelled.
class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  // The system's folder picker.
  virtual std::optional<std::wstring> PickFolder() = 0;
  // The name to show the folder's game by, proposed filled in.
  virtual std::optional<std::wstring> AskName(const std::wstring& proposed) = 0;
};

class ShortcutStore {
 public:
  virtual ~ShortcutStore() = default;
  // False when the shortcut could not be read at all; a missing file reads
  // as an empty target.
  virtual bool GetShortcutTarget(const std::wstring& path, std::wstring& target) = 0;
  virtual bool SaveShortcut(const std::wstring& path, const std::wstring& target, const std::wstring& workingFolder,
                            const std::wstring& arguments, std::int32_t windowStyle,
                            const std::wstring& iconLocation, const std::wstring& description,
                            const std::wstring& hotKey) = 0;
};

// The shell's execute operation, owned by the window.
class Launcher {
 public:
  virtual ~Launcher() = default;
  virtual bool ExecuteFile(const std::wstring& file, const std::wstring& workingFolder,
                           const std::wstring& parameters, const std::wstring& operation) = 0;
};

class FileRemover {
 public:
  virtual ~FileRemover() = default;
  // Failures, including a missing file, are ignored.
  virtual void RemoveFile(const std::wstring& path) = 0;
};

struct SettingsPorts {
  SettingsPlatform& platform;
  Clock& clock;
  ProcessFinder& processes;
  SettingStore& store;
  ShortcutStore& shortcuts;
  Launcher& launcher;
  Games::DiscoveryPlatform& games;  // read as the manager reads them
  FileRemover& files;
  FolderChooser& chooser;
};

// The texts the message area rotates through; index 6 shows nothing.
extern const std::array<const wchar_t*, 6> InformationTexts;

inline constexpr const wchar_t* ManagerImage = L"SHOTWARD.exe";
inline constexpr const wchar_t* OldManagerImage = L"BRINDLE.exe";
inline constexpr const wchar_t* ShortcutName = L"SHOTWARD.lnk";
inline constexpr const wchar_t* RunningCaption = L"Running, Click to Stop";
inline constexpr const wchar_t* StoppedCaption = L"Stopped, Click to Start";
inline constexpr const wchar_t* RunningTooltip = L"Quarrow Screenshot Manager is Running.";
inline constexpr const wchar_t* StoppedTooltip = L"Quarrow Screenshot Manager is NOT Running.";
inline constexpr const wchar_t* OldManagerNotice =
    L"BRINDLE was found running and was closed, please uninstall BRINDLE!";
// The notices of the folder controls.
inline constexpr const wchar_t* FolderAddedNotice = L"Folder added: restart the manager to watch it.";
inline constexpr const wchar_t* FolderRemovedNotice = L"Folder removed: the manager leaves it at its next start.";
inline constexpr const wchar_t* ChooseFolderNotice = L"Choose a folder in the list to remove it.";
inline constexpr const wchar_t* NameTakenNotice = L"A folder of that name is listed already: choose another name.";
inline constexpr const wchar_t* MissingMark = L"  (missing)";

// Seconds from one local date-time to another (negative when to lies before
// from) and a date-time moved by a number of seconds.
std::int64_t SecondsBetween(const DateTime& from, const DateTime& to);
DateTime AddSeconds(const DateTime& moment, std::int64_t seconds);

// The games line: each installed game as the manager finds it, then each
// folder the player added that the manager watches, "UAC-" in front when its
// VirtualStore twin exists, "(Steamy)" after it when it lies in a Steam
// library, joined by ", ".
std::wstring BuildGamesLine(Games::DiscoveryPlatform& games);

// The events the window forwards once it has loaded.
class SettingsEvents {
 public:
  virtual ~SettingsEvents() = default;
  virtual void Ticker_Timer() = 0;
  virtual void CmdStartStop_Click() = 0;
  virtual void QSlider_Change() = 0;
  virtual void QSlider_Scroll() = 0;
  virtual void CheckStartup_Click() = 0;
  virtual void CmdAddFolder_Click() = 0;
  virtual void CmdRemoveFolder_Click() = 0;
};

class Settings final : public SettingsEvents {
 public:
  Settings(SettingsView& view, const SettingsPorts& ports);

  // Answers false when the program is to end at once, without showing its
  // window.
  bool Form_Load();
  void Ticker_Timer() override;
  void CmdStartStop_Click() override;
  void QSlider_Change() override;
  void QSlider_Scroll() override;
  void CheckStartup_Click() override;
  void CmdAddFolder_Click() override;
  void CmdRemoveFolder_Click() override;

  // The window's routines.
  void LoadQuality();
  void SliderMoved();
  void StoreQuality();
  void ShowQuality();
  void RequestStop();
  void RefreshStartupBox();
  void MakeStartupShortcut();
  void RefreshStatus();
  void RefreshGames();
  void RefreshFolders();
  void ShowMessage(const std::wstring& text);

  std::int32_t CurrentQuality() const { return currentQuality_; }
  bool OldManagerFound() const { return oldManagerFound_; }
  bool ManagerRunning() const { return managerRunning_; }
  const std::wstring& StartupFolder() const { return startupFolder_; }
  const std::wstring& ProgramFolder() const { return programFolder_; }
  const std::wstring& MessageText() const { return messageText_; }
  const DateTime& MessageUntil() const { return messageUntil_; }
  std::int32_t MessageIndex() const { return messageIndex_; }

 private:
  void RenewStopRequest();
  std::wstring ShortcutPath() const { return startupFolder_ + ShortcutName; }
  std::wstring ManagerPath() const { return programFolder_ + ManagerImage; }

  SettingsView& view_;
  SettingsPorts ports_;

  std::int32_t currentQuality_ = 0;
  bool oldManagerFound_ = false;
  bool managerRunning_ = false;
  std::wstring startupFolder_;
  std::wstring programFolder_;
  std::wstring messageText_;
  DateTime messageUntil_ = ZeroDateTime;
  std::int32_t messageIndex_ = 0;
  std::int32_t windowsMajorVersion_ = 0;
  std::vector<Games::AddedFolder> folders_;  // as listed
};
