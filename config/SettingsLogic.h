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
#include "config/Texts.h"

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
  // Every text the window holds of its own (its title, frames, captions,
  // the language choice's names) in texts' language, laid out anew for
  // them; the choice shown is chosen (LanguageChoices' index). Raises no
  // event.
  virtual void SetTexts(const Texts::Book& texts, std::size_t chosen) = 0;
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
  // Windows' display language for the user, a LANGID
  // (GetUserDefaultUILanguage).
  virtual std::uint16_t UiLanguage() = 0;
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
  const Texts::TextPort& texts;
};

// The language choice's entries: Windows' language first, then each of
// Texts::Languages; each entry's stored tag (empty: follow Windows), and the
// entry a stored setting shows (an unknown tag shows as Windows').
inline constexpr std::size_t LanguageChoices = Texts::Languages.size() + 1;
std::wstring LanguageChoiceTag(std::size_t choice);
std::size_t LanguageChoiceOf(const std::wstring& setting);

// The games line's links: the games whose Screen Shots folder is there as
// links, then those whose folder is not made yet; as markup (each link in
// <a>...</a>) or as the text shown.
std::wstring ShotLinksText(const Texts::Book& texts, const std::vector<ShotLink>& links, bool markup);

// The texts the message area rotates through; index 6 shows nothing.
inline constexpr std::array<int, 6> InformationTextIds = {IDS_TIP_1, IDS_TIP_2, IDS_TIP_3, IDS_TIP_4, IDS_TIP_5,
                                                          IDS_TIP_6};

inline constexpr const wchar_t* ManagerImage = L"SHOTWARD.exe";
inline constexpr const wchar_t* OldManagerImage = L"BRINDLE.exe";
inline constexpr const wchar_t* ShortcutName = L"SHOTWARD.lnk";
// A stop request is heard within about a second and the installer waits 15;
// a button busy longer shows the real state again.
inline constexpr std::int64_t BusyBoundSeconds = 15;
// A manager started with no game to watch ends at once, often before a tick
// has seen it.
inline constexpr std::int64_t NoGameStartSeconds = 2;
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
std::wstring ShotsOffText(const Texts::Book& texts, const std::vector<ShotsOff>& games);
// The notice for a game left alone because it runs (running), or for
// TurnOn's outcome.
std::wstring TurnOnText(const Texts::Book& texts, bool running, GameIni::TurnOnOutcome outcome, const std::wstring& shown,
                        const std::wstring& file);

// The text that shows the folder in use: the default as what it is, a
// chosen folder with the game's folder in it.
std::wstring SaveFolderText(const Texts::Book& texts, const std::wstring& saveFolder);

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
// A code of the manager's given (not Unknown) shows its own text, which
// in English is ManagerStatus::EnglishCause's.
int CauseTextId(ManagerStatus::CauseCode code);
std::wstring WarningText(const Texts::Book& texts, const ManagerStatus::Problem& problem, const std::wstring& documents);
std::wstring LastShotText(const Texts::Book& texts, const ManagerStatus::Picture& picture);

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
  // The language choice's entry chosen (LanguageChoices' index): stored, and
  // every text of the window shown in its language at once.
  void ListLanguage_Change(std::int32_t choice);
  // The texts in the window's language.
  const Texts::Book& Book() const { return texts_; }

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

  // The language from the setting and Windows', its texts shown everywhere.
  void LoadLanguage();
  void ApplyLanguage();

  SettingsView& view_;
  SettingsPorts ports_;
  Texts::Book texts_;
  std::size_t languageChoice_ = 0;
  // The rotation's text shown, or none (-1), to show again in a new language.
  std::int32_t tipShown_ = -1;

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
