// The Settings window's event logic, over a narrow view of its controls and
// narrow ports to the system. The Win32 window only creates the controls and
// forwards their events here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/DateTime.h"
#include "shared/GameIni.h"
#include "shared/Games.h"
#include "shared/ManagerStatus.h"
#include "shared/OutputSettings.h"

// SaveFolder: the folder in use; SaveNote: the Proton warning, or nothing.
enum class LabelId { ServerStatus, Quality, Games, Error, SaveFolder, SaveNote };

// What the manager does once a screenshot is saved, a check box each.
enum class Signal { Sound, Clipboard };

// One game's entry in the line that opens its Screen Shots folder: a link
// when the folder is there, else its name and that it has none yet.
struct ShotLink {
  std::wstring Name;
  bool Exists = false;
  friend bool operator==(const ShotLink&, const ShotLink&) = default;
};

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
  // The games whose Screen Shots folder the player may open, in the order of
  // the games line; LinkShots_Click answers the index of the one chosen.
  virtual void SetShotLinks(const std::vector<ShotLink>& links) = 0;
  // The output's choices; writing them raises no click.
  virtual void SetFormat(OutputSettings::Format format) = 0;
  virtual void SetNaming(OutputSettings::Naming naming) = 0;
  // The button that moves the pictures out of a Proton prefix.
  virtual void SetMoveOutShown(bool shown) = 0;
  // The button that turns screenshots on in the games' own INI files.
  virtual void SetTurnOnShown(bool shown) = 0;
  // The signals' check boxes; a click has ticked or cleared its box before
  // the handler reads it, and writing one raises no click.
  virtual bool SignalChecked(Signal signal) const = 0;
  virtual void SetSignalChecked(Signal signal, bool checked) = 0;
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
  // The user's documents folder, where the manager files the pictures under
  // My Games; empty when unknown.
  virtual std::wstring DocumentsFolder() = 0;
  // The Windows folder, where the system's file browser lives.
  virtual std::wstring WindowsFolder() = 0;
  // The manager's status record as stored (ManagerStatus), empty when there
  // is none; read at most once a tick.
  virtual std::wstring ReadManagerStatus() = 0;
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
  // The system's folder picker, titled with what the folder is for.
  virtual std::optional<std::wstring> PickFolder(const std::wstring& title) = 0;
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

// What Wine tells of the Linux side, for the folder the pictures go to. On
// Windows it answers nothing.
class OutputSystem {
 public:
  virtual ~OutputSystem() = default;
  // Wine's own export that turns Windows paths into Unix ones is there.
  virtual bool UnderWine() = 0;
  // The Unix path Wine gives a Windows path whose folders exist but for the
  // last part; nothing when it gives none.
  virtual std::optional<std::wstring> UnixPathOf(const std::wstring& path) = 0;
  // The Windows path Wine gives a Unix path; empty when it gives none.
  virtual std::wstring DosPathOf(const std::wstring& unixPath) = 0;
  // A variable of this process's environment; empty when unset.
  virtual std::wstring Environment(const std::wstring& name) = 0;
  // A UTF-8 text file by its Unix path; nothing when it cannot be read.
  virtual std::optional<std::wstring> ReadUnixFile(const std::wstring& unixPath) = 0;
  // Makes the folder and its missing parents; false when a step failed.
  virtual bool MakeFolder(const std::wstring& folder) = 0;
};

// A known game's own screenshot setting, as the game reads it.
struct GameShotSetting {
  bool Enabled = true;
  std::wstring EnableFile;  // the INI file that holds the value the game uses
  std::wstring Program;     // the game's process image name
  friend bool operator==(const GameShotSetting&, const GameShotSetting&) = default;
};

// The games' INI files (GameIni over the files on disk).
class GameShotSettings {
 public:
  virtual ~GameShotSettings() = default;
  // game as Games::KnownGame::Name; folders without trailing "\". Nothing
  // for a game that has no rule.
  virtual std::optional<GameShotSetting> ReadShots(const std::wstring& game, const std::wstring& installFolder,
                                                   const std::wstring& documents) = 0;
  // Sets the value on in file (GameShotSetting::EnableFile), with a backup.
  virtual GameIni::TurnOnOutcome TurnOnShots(const std::wstring& game, const std::wstring& file) = 0;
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
  OutputSystem& output;
  GameShotSettings& gameIni;
};

// The games line's links: the games whose Screen Shots folder is there as
// links, then those whose folder is not made yet; as markup (each link in
// <a>...</a>) or as the text shown.
std::wstring ShotLinksText(const std::vector<ShotLink>& links, bool markup);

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
// While the manager starts or stops.
inline constexpr const wchar_t* StartingCaption = L"Starting\u2026";
inline constexpr const wchar_t* StoppingCaption = L"Stopping\u2026";
// A stop request is heard within about a second and the installer waits 15;
// a button busy longer shows the real state again.
inline constexpr std::int64_t BusyBoundSeconds = 15;
// A manager started with no game to watch ends at once, often before a tick
// has seen it.
inline constexpr std::int64_t NoGameStartSeconds = 2;
inline constexpr const wchar_t* NoGameText =
    L"No supported game found, so Start does nothing: install a game or add a folder below.";
inline constexpr const wchar_t* WarningPrefix = L"Warning: ";
inline constexpr const wchar_t* LastShotPrefix = L"Last screenshot: ";
inline constexpr const wchar_t* NoShotsFolderLead = L"No Screen Shots folder yet: ";
inline constexpr const wchar_t* ShotsFolderGoneNotice = L"That Screen Shots folder is not there any more.";
// The output's folder.
inline constexpr const wchar_t* DefaultSaveFolderText = L"Default: Documents\\My Games\\<game>\\Screen Shots";
inline constexpr const wchar_t* GamePlaceholder = L"<game>";
inline constexpr const wchar_t* SaveFolderPickerTitle = L"Folder to Save the Pictures in";
inline constexpr const wchar_t* GameFolderPickerTitle = L"Folder the Game Saves its Screenshots in";
inline constexpr const wchar_t* SaveFolderChosenNotice = L"Folder chosen: the manager saves there from the next screenshot on.";
inline constexpr const wchar_t* SaveFolderDefaultNotice = L"Default folder: the manager saves there from the next screenshot on.";
inline constexpr const wchar_t* SaveFolderRefusedNotice = L"That folder cannot take the pictures: choose one on a drive.";
inline constexpr const wchar_t* SaveFolderMissingNotice = L"That folder is not there yet: the manager makes it at the next screenshot.";
inline constexpr const wchar_t* MoveOutRefusedNotice =
    L"That folder cannot be made (a file stands in its way): nothing was changed.";
inline constexpr const wchar_t* ProtonWarning =
    L"Uninstalling the game in Steam deletes its Proton prefix, and these pictures with it.";

// The games' own INI settings. "<game>" as the games line shows it,
// "<file>" the INI file's name alone.
inline constexpr const wchar_t* ShotsOffLead = L"Screenshots are turned off in ";
// Three or more games: their files would not fit the line.
inline constexpr const wchar_t* ShotsOffManyLead = L"Screenshots are turned off in the INI files of ";
inline constexpr const wchar_t* GameRunningNotice = L"Close <game> first: it rewrites <file> when it quits.";
inline constexpr const wchar_t* TurnedOnNotice =
    L"Screenshots turned on in <game>; the old file is kept as <file>.quarrow-backup.";
inline constexpr const wchar_t* AlreadyOnNotice = L"Screenshots are on in <game> already.";
inline constexpr const wchar_t* IniReadOnlyNotice = L"<file> is read-only: nothing was changed.";
inline constexpr const wchar_t* IniLockedNotice = L"<file> is in use by another program: nothing was changed.";
inline constexpr const wchar_t* IniMissingNotice = L"<file> was not found: nothing was changed.";
inline constexpr const wchar_t* IniUnchangedNotice = L"<file> could not be written: it was left as it was.";
inline constexpr const wchar_t* FilePlaceholder = L"<file>";
// The INI files are read again every so many ticks, for a change the player
// makes by hand; never at every tick.
inline constexpr std::int32_t GameIniTicks = 16;

// A found game whose screenshots are off, by the name the games line shows
// and the file that turns them off.
struct ShotsOff {
  std::wstring Shown;
  std::wstring File;  // its name alone
};
// The message line's warning for those games; empty for none.
std::wstring ShotsOffText(const std::vector<ShotsOff>& games);
// The notice for a game left alone because it runs (running), or for
// TurnOn's outcome.
std::wstring TurnOnText(bool running, GameIni::TurnOnOutcome outcome, const std::wstring& shown,
                        const std::wstring& file);

// The text that shows the folder in use: the default as what it is, a
// chosen folder with the game's folder in it.
std::wstring SaveFolderText(const std::wstring& saveFolder);

// The Unix path of a Windows folder, through its nearest parent that Wine
// can answer for; nothing when none.
std::optional<std::wstring> UnixFolderOf(const std::wstring& folder, OutputSystem& system);

// The folder outside any Proton prefix offered for the pictures, as a
// Windows path: <Pictures of the Linux home>\Quarrow Screenshots. Empty when
// the home is unknown or itself inside a prefix.
std::wstring OutsideFolder(OutputSystem& system);

// Seconds from one local date-time to another (negative when to lies before
// from) and a date-time moved by a number of seconds.
std::int64_t SecondsBetween(const DateTime& from, const DateTime& to);
DateTime AddSeconds(const DateTime& moment, std::int64_t seconds);

// The games line: each installed game as the manager finds it, then each
// folder the player added that the manager watches, "UAC-" in front when its
// VirtualStore twin exists, "(Steamy)" after it when it lies in a Steam
// library, joined by ", ".
std::wstring BuildGamesLine(Games::DiscoveryPlatform& games);

// The games of the games line with the folder the manager files their
// pictures in: documents\My Games\<name>\Screen Shots, or <saveFolder>\<name>
// when the player chose a folder.
struct ShotsFolder {
  std::wstring Shown;
  std::wstring Folder;
};
std::vector<ShotsFolder> FindShotsFolders(Games::DiscoveryPlatform& games, const std::wstring& documents,
                                         const std::wstring& saveFolder = {});

// What the message line says of the manager's status: a standing problem as
// a warning, the last picture by game and file name.
// A path in the documents folder is named from there, as the system's file
// browser names it; a bitmap by its file name, the log keeps its path.
std::wstring WarningText(const ManagerStatus::Problem& problem, const std::wstring& documents);
std::wstring LastShotText(const ManagerStatus::Picture& picture);

// The window's event logic; the window forwards each event once it has
// loaded.
class Settings final {
 public:
  Settings(SettingsView& view, const SettingsPorts& ports);

  // Answers false when the program is to end at once, without showing its
  // window.
  bool Form_Load();
  void Ticker_Timer();
  void CmdStartStop_Click();
  void QSlider_Change();
  void QSlider_Scroll();
  void CheckStartup_Click();
  void CmdAddFolder_Click();
  void CmdRemoveFolder_Click();
  void LinkShots_Click(std::int32_t index);
  void OptFormat_Click(OutputSettings::Format format);
  void OptNaming_Click(OutputSettings::Naming naming);
  void CmdChooseSaveFolder_Click();
  void CmdOpenSaveFolder_Click();
  void CmdDefaultSaveFolder_Click();
  void CmdMoveOut_Click();
  void CmdTurnOnShots_Click();
  void CheckSignal_Click(Signal signal);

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
  void RefreshShotLinks();
  void ShowMessage(const std::wstring& text);
  void LoadOutput();
  void LoadSignals();
  void RefreshSaveFolder();
  void SaveFolderChanged();
  void RememberPreviousFolder(const std::wstring& chosen);
  // Reads the found games' INI settings; shows the button while one is off.
  void RefreshGameShots();

 private:
  // The found games whose screenshots are off, in the games line's order.
  std::vector<ShotsOff> GamesWithShotsOff() const;
  enum class Busy { No, Starting, Stopping };
  // A text of the rotation, which a standing warning hides.
  void ShowTurn(const std::wstring& text);
  // Notices shown one after another, each for its own time; the first now.
  void ShowNotices(std::vector<std::wstring> texts);
  void RenewStopRequest();
  // Reads the manager's status; true when it changed.
  bool ReadManagerStatus();
  // The warning that takes the message line from the rotation; empty: none.
  std::wstring StandingWarning() const;
  // The last picture while the manager runs; empty: none.
  std::wstring LastShot() const;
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
  std::vector<Games::AddedFolder> folders_;  // as listed
  std::vector<ShotsFolder> shots_;            // as linked
  std::wstring documents_;
  bool noGame_ = false;                       // the games line is empty
  Busy busy_ = Busy::No;
  DateTime busySince_ = ZeroDateTime;
  bool noGameAtStart_ = false;
  std::wstring statusAtPress_;
  bool startedHere_ = false;
  std::wstring statusText_;
  std::optional<ManagerStatus::Status> status_;
  std::optional<ManagerStatus::Picture> lastSeen_;
  bool lastTurnTaken_ = false;
  bool messageIsTurn_ = false;
  OutputSettings::Output output_;
  bool inPrefix_ = false;
  std::wstring offered_;
  // A known game found and its INI setting as last read.
  struct GameShots {
    Games::InstalledGame Game;
    std::optional<GameShotSetting> Setting;  // nothing: no rule
  };
  std::vector<GameShots> gameShots_;
  std::vector<std::wstring> queuedNotices_;
  std::int32_t ticksSinceIniRead_ = 0;
};
