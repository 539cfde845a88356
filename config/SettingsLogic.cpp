#include "config/SettingsLogic.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "config/ProtonFolder.h"
#include "config/ScreenshotsList.h"
#include "shared/FileUtils.h"
#include "shared/SettingsKeys.h"
#include "shared/SignalSettings.h"
#include "shared/Quality.h"
#include "shared/Utilities.h"

using namespace SettingsKeys;

namespace {

constexpr std::int32_t MessageSeconds = 10;
constexpr std::int32_t NoTextIndex = 6;

}  // namespace

std::int64_t SecondsBetween(const DateTime& from, const DateTime& to) {
  return SecondsSince1970(to) - SecondsSince1970(from);
}

DateTime AddSeconds(const DateTime& moment, std::int64_t seconds) { return CalendarAt(SecondsSince1970(moment) + seconds); }

namespace {

std::wstring GamesEntry(const std::wstring& shown, const std::wstring& folder, bool twin) {
  std::wstring entry = twin ? L"UAC-" : L"";
  entry += shown;
  if (LowerCase(folder).find(L"steam\\") != std::wstring::npos) entry += L"(Steamy)";
  return entry;
}

}  // namespace

namespace {

struct GameEntry {
  std::wstring Text;        // in the games line, with its marks
  std::wstring Shown;       // the name alone
  std::wstring FolderName;  // of its folder under My Games
};

std::vector<GameEntry> GameEntries(Games::DiscoveryPlatform& games) {
  std::vector<GameEntry> entries;
  std::vector<std::wstring> folders;
  for (const Games::InstalledGame& game : Games::FindInstalledGames(games)) {
    entries.push_back({GamesEntry(game.Shown, game.Folder, !game.Twin.empty()), game.Shown, game.Name});
    folders.push_back(game.Folder);
  }
  // The player's folders as the manager takes them: those that exist, each
  // once, under the name it had first.
  for (const Games::AddedFolder& added : Games::ReadAddedFolders(games)) {
    const auto same = [&](const std::wstring& folder) { return Games::SameFolder(folder, added.Folder); };
    if (added.Folder.size() < 2 || std::any_of(folders.begin(), folders.end(), same)) continue;
    if (!Games::IsFolder(added.Folder, games)) continue;
    entries.push_back({GamesEntry(added.Name, added.Folder, !Games::TwinOf(added.Folder, games).empty()), added.Name,
                       added.FolderName});
    folders.push_back(added.Folder);
  }
  return entries;
}

}  // namespace

std::wstring BuildGamesLine(Games::DiscoveryPlatform& games) {
  std::wstring line;
  for (const GameEntry& entry : GameEntries(games)) line += (line.empty() ? L"" : L", ") + entry.Text;
  return line;
}

std::vector<ShotsFolder> FindShotsFolders(Games::DiscoveryPlatform& games, const std::wstring& documents,
                                         const std::wstring& saveFolder) {
  std::vector<ShotsFolder> shots;
  for (const GameEntry& entry : GameEntries(games)) {
    const bool none = saveFolder.empty() && documents.empty();
    shots.push_back(
        {entry.Shown, none ? std::wstring() : OutputSettings::TargetFolder(documents, saveFolder, entry.FolderName)});
  }
  return shots;
}

std::wstring WarningText(const Texts::Book& texts, const ManagerStatus::Problem& problem,
                         const std::wstring& documents) {
  std::wstring subject = problem.Subject;
  const bool file = problem.Kind == ManagerStatus::ProblemKind::BitmapRefused ||
                    problem.Kind == ManagerStatus::ProblemKind::BitmapWaiting;
  const std::wstring inside = documents.empty() ? L"" : AddBackslash(documents);
  if (file) {
    const std::size_t slash = subject.find_last_of(L'\\');
    if (slash != std::wstring::npos) subject = subject.substr(slash + 1);
  } else if (!inside.empty() && subject.size() > inside.size() &&
             LowerCase(subject.substr(0, inside.size())) == LowerCase(inside)) {
    subject = texts.Format(IDS_IN_DOCUMENTS, {subject.substr(inside.size())});
  }
  // A code from a newer manager reads as its kind's general cause.
  const ManagerStatus::CauseCode code =
      problem.Cause == ManagerStatus::CauseCode::Unknown ? ManagerStatus::KindCause(problem.Kind) : problem.Cause;
  const std::wstring cause = texts.Text(CauseTextId(code));
  if (subject.empty()) return texts.Format(IDS_WARNING, {cause});
  return texts.Format(IDS_WARNING_ABOUT, {cause, subject});
}

int CauseTextId(ManagerStatus::CauseCode code) {
  using ManagerStatus::CauseCode;
  switch (code) {
    case CauseCode::NoGame: return IDS_CAUSE_NO_GAME;
    case CauseCode::GameFolder: return IDS_CAUSE_GAME_FOLDER;
    case CauseCode::TargetNotFolder: return IDS_CAUSE_TARGET_NOT_FOLDER;
    case CauseCode::TargetNotWritable: return IDS_CAUSE_TARGET_NOT_WRITABLE;
    case CauseCode::DiskFull: return IDS_CAUSE_DISK_FULL;
    case CauseCode::BitmapRefused: return IDS_CAUSE_BITMAP_REFUSED;
    case CauseCode::BitmapTooLarge: return IDS_CAUSE_BITMAP_TOO_LARGE;
    case CauseCode::BitmapDamaged: return IDS_CAUSE_BITMAP_DAMAGED;
    case CauseCode::BitmapWaiting: return IDS_CAUSE_BITMAP_WAITING;
    case CauseCode::PngDiffers: return IDS_CAUSE_PNG_DIFFERS;
    case CauseCode::WebpDiffers: return IDS_CAUSE_WEBP_DIFFERS;
    case CauseCode::BitmapUndeletable: return IDS_CAUSE_BITMAP_UNDELETABLE;
    case CauseCode::ChosenNotFolder: return IDS_CAUSE_CHOSEN_NOT_FOLDER;
    case CauseCode::ChosenNotWritable: return IDS_CAUSE_CHOSEN_NOT_WRITABLE;
    case CauseCode::ChosenDiskFull: return IDS_CAUSE_CHOSEN_DISK_FULL;
    case CauseCode::TargetNotFolderAtStart: return IDS_CAUSE_TARGET_NOT_FOLDER_AT_START;
    case CauseCode::TargetNotMadeAtStart: return IDS_CAUSE_TARGET_NOT_MADE_AT_START;
    case CauseCode::WatchFailed: return IDS_CAUSE_WATCH_FAILED;
    case CauseCode::LogNotWritten: return IDS_CAUSE_LOG_NOT_WRITTEN;
    case CauseCode::LogNotRotated: return IDS_CAUSE_LOG_NOT_ROTATED;
    case CauseCode::Other:
    case CauseCode::Unknown: break;
  }
  return IDS_CAUSE_OTHER;
}

std::wstring ShotLinksText(const Texts::Book& texts, const std::vector<ShotLink>& links, bool markup) {
  // The link control takes "<" as the start of a tag.
  const auto shown = [&](const std::wstring& name) {
    if (!markup) return name;
    std::wstring out;
    for (const wchar_t c : name) out += c == L'<' ? std::wstring(L"\u2039") : std::wstring(1, c);
    return out;
  };
  std::wstring linked;
  std::vector<std::wstring> missing;
  for (const ShotLink& link : links) {
    if (!link.Exists) {
      missing.push_back(shown(link.Name));
      continue;
    }
    const std::wstring shownLink = markup ? L"<a>" + shown(link.Name) + L"</a>" : shown(link.Name);
    linked = linked.empty() ? shownLink : texts.Format(IDS_LIST_PAIR, {linked, shownLink});
  }
  if (missing.empty()) return linked;
  // The games without a folder as one list, each after the other.
  std::wstring rest = missing.front();
  for (std::size_t i = 1; i < missing.size(); ++i) rest = texts.Format(IDS_LIST_PAIR, {rest, missing[i]});
  const std::wstring lead = texts.Format(IDS_SHOT_LINKS_MISSING, {rest});
  return linked.empty() ? lead : texts.Format(IDS_SHOT_LINKS_BOTH, {linked, lead});
}

namespace {

// The INI file's name without its folder, as the player knows it.
std::wstring FileNameOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring ShotsOffText(const Texts::Book& texts, const std::vector<ShotsOff>& games) {
  if (games.empty()) return L"";
  // Three or more games: their files would not fit the line.
  const bool many = games.size() > 2;
  std::vector<std::wstring> entries;
  for (const ShotsOff& game : games) {
    entries.push_back(many ? game.Shown : texts.Format(IDS_SHOTS_OFF_GAME, {game.Shown, game.File}));
  }
  return texts.Format(many ? IDS_SHOTS_OFF_MANY : IDS_SHOTS_OFF, {texts.List(entries)});
}

std::wstring TurnOnText(const Texts::Book& texts, bool running, GameIni::TurnOnOutcome outcome,
                        const std::wstring& shown, const std::wstring& file) {
  using GameIni::TurnOnOutcome;
  if (running) return texts.Format(IDS_GAME_RUNNING_NOTICE, {shown, file});
  switch (outcome) {
    case TurnOnOutcome::TurnedOn: return texts.Format(IDS_TURNED_ON_NOTICE, {shown, file});
    case TurnOnOutcome::AlreadyOn: return texts.Format(IDS_ALREADY_ON_NOTICE, {shown});
    case TurnOnOutcome::Missing: return texts.Format(IDS_INI_MISSING_NOTICE, {file});
    case TurnOnOutcome::ReadOnly: return texts.Format(IDS_INI_READ_ONLY_NOTICE, {file});
    case TurnOnOutcome::Locked: return texts.Format(IDS_INI_LOCKED_NOTICE, {file});
    case TurnOnOutcome::Unchanged: break;
  }
  return texts.Format(IDS_INI_UNCHANGED_NOTICE, {file});
}

std::wstring LastShotText(const Texts::Book& texts, const ManagerStatus::Picture& picture) {
  const std::size_t slash = picture.Path.find_last_of(L'\\');
  const std::wstring file = slash == std::wstring::npos ? picture.Path : picture.Path.substr(slash + 1);
  return texts.Format(IDS_LAST_SHOT, {picture.Game, file});
}

std::wstring LanguageChoiceTag(std::size_t choice) {
  if (choice == 0 || choice >= LanguageChoices) return L"";
  return Texts::Languages[choice - 1].Tag;
}

std::size_t LanguageChoiceOf(const std::wstring& setting) {
  const std::optional<Texts::Language> chosen = Texts::LanguageOfTag(TrimSpaces(setting));
  if (!chosen) return 0;
  for (std::size_t i = 0; i < Texts::Languages.size(); ++i) {
    if (Texts::Languages[i].Lang == *chosen) return i + 1;
  }
  return 0;
}

Settings::Settings(SettingsView& view, const SettingsPorts& ports)
    : view_(view), ports_(ports), texts_(ports.texts, Texts::Language::English) {}

void Settings::LoadLanguage() {
  const std::wstring setting = ports_.store.GetSetting(Application, Texts::LanguageSection, ValueKey, L"");
  languageChoice_ = LanguageChoiceOf(setting);
  texts_ = Texts::Book(ports_.texts, Texts::ChooseLanguage(ports_.platform.UiLanguage(), setting));
  view_.SetTexts(texts_, languageChoice_);
}

void Settings::ListLanguage_Change(std::int32_t choice) {
  if (choice < 0 || static_cast<std::size_t>(choice) >= LanguageChoices) return;
  languageChoice_ = static_cast<std::size_t>(choice);
  const std::wstring tag = LanguageChoiceTag(languageChoice_);
  ports_.store.SaveSetting(Application, Texts::LanguageSection, ValueKey, tag);
  texts_ = Texts::Book(ports_.texts, Texts::ChooseLanguage(ports_.platform.UiLanguage(), tag));
  ApplyLanguage();
}

void Settings::ApplyLanguage() {
  view_.SetTexts(texts_, languageChoice_);
  // What the logic wrote, written again in the new language.
  RefreshStatus();
  ShowQuality();
  RefreshGames();
  RefreshFolders();
  RefreshSaveFolder();
  // A notice goes (its words are gone); a tip or the last picture shows
  // again, and a standing warning at once.
  queuedNotices_.clear();
  if (messageIsTurn_ && tipShown_ >= 0) {
    messageText_ = texts_.Text(InformationTextIds[static_cast<std::size_t>(tipShown_)]);
  } else if (messageIsTurn_ && !LastShot().empty()) {
    messageText_ = LastShot();
  } else {
    messageText_.clear();
  }
  const std::wstring warning = StandingWarning();
  const bool noticeShown = !messageText_.empty() && !messageIsTurn_;
  view_.SetLabelText(LabelId::Error, warning.empty() || noticeShown ? messageText_ : warning);
}

bool Settings::Form_Load() {
  if (ports_.platform.PreviousInstance()) return false;
  startupFolder_ = AddBackslash(ports_.platform.StartupFolder());
  programFolder_ = AddBackslash(ports_.platform.ExecutableFolder());

  // The language first: every text after it is in its words.
  LoadLanguage();
  LoadQuality();
  ReadManagerStatus();
  // A picture saved before the window opened joins the rotation; only a new
  // one is shown at once.
  if (status_) lastSeen_ = status_->Last;
  RefreshStatus();
  RefreshStartupBox();
  // The output first: the games' links open the folder it names.
  LoadOutput();
  LoadSignals();
  RefreshGames();
  RefreshFolders();

  // Only the player's own earlier product, in this session: KillProcess
  // answers whether it found one, without the debug privilege.
  oldManagerFound_ = ports_.processes.KillProcess(OldManagerImage, 0);
  if (oldManagerFound_) ShowMessage(texts_.Text(IDS_OLD_MANAGER_NOTICE));
  view_.EnableTicker();
  return true;
}

void Settings::Ticker_Timer() {
  // The player may edit a game's INI file meanwhile: read again now and then,
  // not at every tick.
  if (++ticksSinceIniRead_ >= GameIniTicks) RefreshGameShots();
  const bool wasRunning = managerRunning_;
  const bool statusChanged = ReadManagerStatus();
  RefreshStatus();
  RenewStopRequest();
  // The manager makes the Screen Shots folders as it starts.
  if (statusChanged || wasRunning != managerRunning_) RefreshShotLinks();
  if (statusChanged && status_ && status_->Last && status_->Last != lastSeen_) {
    lastSeen_ = status_->Last;
    if (managerRunning_) ShowTurn(LastShotText(texts_, *status_->Last));
  }
  const std::wstring warning = StandingWarning();
  // A warning stands over the rotation, not over a notice.
  const bool noticeShown = !messageText_.empty() && !messageIsTurn_;
  const std::wstring& wanted = warning.empty() || noticeShown ? messageText_ : warning;
  if (view_.LabelText(LabelId::Error) != wanted) view_.SetLabelText(LabelId::Error, wanted);

  const std::int64_t elapsed = SecondsBetween(messageUntil_, ports_.clock.Now());
  if (!messageText_.empty() && elapsed > 0) {
    messageText_.clear();
    if (!queuedNotices_.empty()) {
      const std::wstring next = queuedNotices_.front();
      queuedNotices_.erase(queuedNotices_.begin());
      ShowMessage(next);
    }
  }
  if (messageText_.empty() && elapsed > MessageSeconds) {
    // The last picture takes a turn of its own after the last tip.
    const std::wstring last = LastShot();
    if (messageIndex_ == NoTextIndex - 1 && !lastTurnTaken_ && !last.empty()) {
      lastTurnTaken_ = true;
      ShowTurn(last);
      return;
    }
    lastTurnTaken_ = false;
    messageIndex_ = messageIndex_ < NoTextIndex ? messageIndex_ + 1 : 0;
    if (messageIndex_ < NoTextIndex) {
      ShowTurn(texts_.Text(InformationTextIds[static_cast<std::size_t>(messageIndex_)]));
      tipShown_ = messageIndex_;
    }
  }
}

void Settings::CmdStartStop_Click() {
  // A disabled button raises no click.
  if (!view_.ButtonEnabled()) return;
  statusAtPress_ = statusText_;
  busySince_ = ports_.clock.Now();
  if (managerRunning_) {
    RequestStop();
    busy_ = Busy::Stopping;
  } else {
    // One may have started since the last tick (at login, say): the button
    // then follows it at the next tick.
    if (!ports_.platform.ManagerRunning()) ports_.launcher.ExecuteFile(ManagerPath(), L"", L"", L"open");
    RefreshGames();
    busy_ = Busy::Starting;
    noGameAtStart_ = noGame_;
    startedHere_ = true;
  }
  view_.SetButtonEnabled(false);
  view_.SetButtonCaption(texts_.Text(busy_ == Busy::Starting ? IDS_STARTING_CAPTION : IDS_STOPPING_CAPTION));
}

void Settings::QSlider_Change() { SliderMoved(); }

void Settings::QSlider_Scroll() { SliderMoved(); }

void Settings::CheckStartup_Click() {
  // Disabled: the change came from RefreshStartupBox.
  if (!view_.CheckEnabled()) return;
  if (view_.Checked()) {
    MakeStartupShortcut();
  } else {
    ports_.files.RemoveFile(ShortcutPath());
  }
  RefreshStartupBox();
}

void Settings::LoadQuality() {
  // The manager's rule: a value that is no quality is shown as, and becomes,
  // the default; a valid one is shown and left as it was stored.
  currentQuality_ = Quality::Load(ports_.store);
  // The slider stops at 10 %: a stored 1 to 9 stands at its bottom and is
  // kept until the player moves it. The program's own write raises no event.
  view_.SetSliderValue(std::min(HighestQuality - currentQuality_, SliderMax));
  ShowQuality();
}

void Settings::SliderMoved() {
  currentQuality_ = HighestQuality - view_.SliderValue();
  StoreQuality();
}

void Settings::StoreQuality() {
  ports_.store.SaveSetting(Application, QualitySection, ValueKey, Quality::Text(currentQuality_));
  ShowQuality();
}

void Settings::ShowQuality() { view_.SetLabelText(LabelId::Quality, texts_.Format(IDS_QUALITY_PERCENT, {Quality::Text(currentQuality_)}));
}

void Settings::RequestStop() { ports_.store.SaveSetting(Application, QuitSection, ValueKey, StopRequest); }

void Settings::RenewStopRequest() {
  // Stopping: the button stays disabled until the running manager has gone.
  // A manager asked to stop just after it started clears the request while it
  // starts up and would run on, so the request is written again; one left
  // over once the manager has ended is cleared by its next start.
  const bool stopping = managerRunning_ && busy_ == Busy::Stopping;
  if (stopping && ports_.store.GetSetting(Application, QuitSection, ValueKey, L"") != StopRequest) RequestStop();
}

void Settings::RefreshStartupBox() {
  bool linked = false;
  std::wstring target;
  if (ports_.shortcuts.GetShortcutTarget(ShortcutPath(), target)) {
    if (LowerCase(target) == LowerCase(ManagerPath())) {
      linked = true;
    } else {
      // A login shortcut to some other manager would start the wrong one.
      ports_.files.RemoveFile(ShortcutPath());
    }
  }
  view_.SetCheckEnabled(false);
  view_.SetChecked(linked);
  view_.SetCheckEnabled(true);
}

void Settings::MakeStartupShortcut() {
  ports_.shortcuts.SaveShortcut(ShortcutPath(), ManagerPath(), programFolder_, L"", 1, L"", L"", L"");
}

void Settings::RefreshStatus() {
  const bool running = ports_.platform.ManagerRunning();
  bool settled = running != managerRunning_;
  if (busy_ != Busy::No) {
    const std::int64_t busyFor = SecondsBetween(busySince_, ports_.clock.Now());
    // A manager that ran and ended between two ticks, for want of a game
    // or after writing its status, never shows as running.
    const bool endedUnseen = busy_ == Busy::Starting && !running &&
                             ((noGameAtStart_ && busyFor >= NoGameStartSeconds) ||
                              (statusText_ != statusAtPress_ && status_ && !status_->Running));
    if (endedUnseen || busyFor >= BusyBoundSeconds) settled = true;
  }
  if (settled) {
    busy_ = Busy::No;
    if (!view_.ButtonEnabled()) view_.SetButtonEnabled(true);
  }
  managerRunning_ = running;
  view_.SetButtonCaption(texts_.Text(busy_ == Busy::Starting   ? IDS_STARTING_CAPTION
                                     : busy_ == Busy::Stopping ? IDS_STOPPING_CAPTION
                                     : running                 ? IDS_RUNNING_CAPTION
                                                               : IDS_STOPPED_CAPTION));
  view_.SetButtonTooltip(texts_.Text(running ? IDS_RUNNING_TOOLTIP : IDS_STOPPED_TOOLTIP));
}

bool Settings::ReadManagerStatus() {
  std::wstring text = ports_.platform.ReadManagerStatus();
  if (text == statusText_) return false;
  statusText_ = std::move(text);
  status_ = ManagerStatus::Decode(statusText_);
  return true;
}

std::wstring Settings::StandingWarning() const {
  if (noGame_) return texts_.Text(IDS_NO_GAME);
  if (status_) {
    if (managerRunning_ && status_->Running && !status_->Problems.empty()) {
      return WarningText(texts_, status_->Problems.front(), documents_);
    }
    // A manager started from here that found nothing to watch and ended:
    // what it left out, and why, says more than that it found nothing.
    if (!managerRunning_ && !status_->Running && startedHere_ && statusText_ != statusAtPress_) {
      const auto& problems = status_->Problems;
      const auto isNoGame = [](const ManagerStatus::Problem& p) { return p.Kind == ManagerStatus::ProblemKind::NoGame; };
      if (std::any_of(problems.begin(), problems.end(), isNoGame)) {
        const auto cause = std::find_if_not(problems.begin(), problems.end(), isNoGame);
        return cause == problems.end() ? texts_.Text(IDS_NO_GAME) : WarningText(texts_, *cause, documents_);
      }
    }
  }
  // What stops the manager first; a game that writes no bitmap after it.
  return ShotsOffText(texts_, GamesWithShotsOff());
}

std::wstring Settings::LastShot() const {
  if (!managerRunning_ || !status_ || !status_->Running || !status_->Last) return L"";
  return LastShotText(texts_, *status_->Last);
}

void Settings::RefreshGames() {
  const std::wstring line = BuildGamesLine(ports_.games);
  noGame_ = line.empty();
  view_.SetLabelText(LabelId::Games, line);
  RefreshShotLinks();
  // Only the known games have INI rules; the player's folders have none.
  gameShots_.clear();
  for (Games::InstalledGame& game : Games::FindInstalledGames(ports_.games)) {
    gameShots_.push_back({std::move(game), std::nullopt});
  }
  RefreshGameShots();
}

void Settings::RefreshGameShots() {
  ticksSinceIniRead_ = 0;
  std::wstring documents = documents_;
  while (!documents.empty() && documents.back() == L'\\') documents.pop_back();
  for (GameShots& entry : gameShots_) {
    entry.Setting = ports_.gameIni.ReadShots(entry.Game.Name, entry.Game.Folder, documents);
  }
  view_.SetTurnOnShown(!GamesWithShotsOff().empty());
}

std::vector<ShotsOff> Settings::GamesWithShotsOff() const {
  std::vector<ShotsOff> off;
  for (const GameShots& entry : gameShots_) {
    if (entry.Setting && !entry.Setting->Enabled) off.push_back({entry.Game.Shown, FileNameOf(entry.Setting->EnableFile)});
  }
  return off;
}

void Settings::CmdTurnOnShots_Click() {
  // As the files stand now, not as last read.
  RefreshGameShots();
  std::vector<std::wstring> notices;
  for (const GameShots& entry : gameShots_) {
    if (!entry.Setting || entry.Setting->Enabled) continue;
    const GameShotSetting& setting = *entry.Setting;
    const std::wstring file = FileNameOf(setting.EnableFile);
    // A running game writes its INI file back when it quits, undoing the
    // change; its file is left alone.
    if (ports_.processes.IsProcessRunning(setting.Program, 0)) {
      notices.push_back(TurnOnText(texts_, true, GameIni::TurnOnOutcome::Unchanged, entry.Game.Shown, file));
      continue;
    }
    const GameIni::TurnOnOutcome outcome = ports_.gameIni.TurnOnShots(entry.Game.Name, setting.EnableFile);
    notices.push_back(TurnOnText(texts_, false, outcome, entry.Game.Shown, file));
  }
  RefreshGameShots();
  ShowNotices(std::move(notices));
}

void Settings::RefreshShotLinks() {
  documents_ = ports_.platform.DocumentsFolder();
  shots_ = FindShotsFolders(ports_.games, documents_, output_.SaveFolder);
  std::vector<ShotLink> links;
  for (const ShotsFolder& shot : shots_) {
    links.push_back({shot.Shown, !shot.Folder.empty() && Games::IsFolder(shot.Folder, ports_.games)});
  }
  view_.SetShotLinks(links);
}

void Settings::LinkShots_Click(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= shots_.size()) return;
  const std::wstring& folder = shots_[static_cast<std::size_t>(index)].Folder;
  if (folder.empty() || !Games::IsFolder(folder, ports_.games)) {
    ShowMessage(texts_.Text(IDS_SHOTS_FOLDER_GONE_NOTICE));
    RefreshShotLinks();
    return;
  }
  // The system's file browser on the folder itself, not its parent.
  ports_.launcher.ExecuteFile(AddBackslash(ports_.platform.WindowsFolder()) + L"explorer.exe", L"",
                              L"\"" + folder + L"\"", L"open");
}

void Settings::RefreshFolders() {
  folders_ = Games::ReadAddedFolders(ports_.games);
  std::vector<std::wstring> lines;
  for (const Games::AddedFolder& folder : folders_) {
    const bool there = Games::IsFolder(folder.Folder, ports_.games);
    lines.push_back(texts_.Format(there ? IDS_FOLDER_LINE : IDS_FOLDER_LINE_MISSING, {folder.Name, folder.Folder}));
  }
  view_.SetFolderLines(lines);
}

void Settings::CmdAddFolder_Click() {
  const std::optional<std::wstring> picked = ports_.chooser.PickFolder(texts_.Text(IDS_GAME_FOLDER_PICKER));
  if (!picked || picked->empty()) return;
  const std::optional<std::wstring> asked = ports_.chooser.AskName(Games::LastPart(*picked));
  if (!asked) return;
  std::wstring name = TrimSpaces(*asked);
  if (name.empty()) name = Games::LastPart(*picked);
  // One value per name: a second folder of the same name would replace the
  // first without a word.
  for (const Games::AddedFolder& folder : Games::ReadAddedFolders(ports_.games)) {
    if (LowerCase(folder.Value) == LowerCase(name)) {
      ShowMessage(texts_.Text(IDS_NAME_TAKEN_NOTICE));
      return;
    }
  }
  ports_.store.SaveSetting(SettingsKeys::Application, Games::FoldersSection, name, *picked);
  RefreshFolders();
  RefreshGames();
  ShowMessage(texts_.Text(IDS_FOLDER_ADDED_NOTICE));
}

void Settings::CmdRemoveFolder_Click() {
  const std::int32_t chosen = view_.ChosenFolder();
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= folders_.size()) {
    ShowMessage(texts_.Text(IDS_CHOOSE_FOLDER_NOTICE));
    return;
  }
  ports_.store.DeleteSetting(SettingsKeys::Application, Games::FoldersSection,
                             folders_[static_cast<std::size_t>(chosen)].Value);
  RefreshFolders();
  RefreshGames();
  ShowMessage(texts_.Text(IDS_FOLDER_REMOVED_NOTICE));
}

void Settings::ShowMessage(const std::wstring& text) {
  messageUntil_ = AddSeconds(ports_.clock.Now(), MessageSeconds);
  messageText_ = text;
  messageIsTurn_ = false;
}

void Settings::ShowNotices(std::vector<std::wstring> texts) {
  queuedNotices_.clear();
  if (texts.empty()) return;
  ShowMessage(texts.front());
  queuedNotices_.assign(std::make_move_iterator(texts.begin() + 1), std::make_move_iterator(texts.end()));
}

void Settings::ShowTurn(const std::wstring& text) {
  ShowMessage(text);
  tipShown_ = -1;
  messageIsTurn_ = true;
}

std::wstring SaveFolderText(const Texts::Book& texts, const std::wstring& saveFolder) {
  const std::wstring game = texts.Text(IDS_GAME_PLACEHOLDER);
  if (saveFolder.empty()) return texts.Format(IDS_SAVE_FOLDER_DEFAULT, {game});
  return AddBackslash(saveFolder) + game;
}

std::optional<std::wstring> UnixFolderOf(const std::wstring& folder, OutputSystem& system) {
  if (!system.UnderWine()) return std::nullopt;
  // Wine answers for a path whose folders exist but for its last part.
  std::wstring path = folder;
  std::wstring rest;
  while (!path.empty()) {
    if (const std::optional<std::wstring> unix = system.UnixPathOf(path)) {
      std::wstring joined = *unix;
      if (!rest.empty() && !joined.empty() && joined.back() == L'/') joined.pop_back();
      return joined + rest;
    }
    const std::size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 >= path.size()) break;
    rest = L"/" + path.substr(slash + 1) + rest;
    path.resize(slash);
    // A drive's root keeps its backslash.
    if (path.size() == 2 && path[1] == L':') path += L'\\';
  }
  return std::nullopt;
}

std::wstring OutsideFolder(OutputSystem& system) {
  const Proton::HomeText home = Proton::HomeFrom(system.Environment(L"HOME"), system.Environment(L"WINEHOMEDIR"));
  std::wstring unixHome = home.Unix;
  if (unixHome.empty() && !home.Dos.empty()) unixHome = system.UnixPathOf(home.Dos).value_or(L"");
  if (unixHome.empty() || Proton::InPrefix(unixHome + L"/")) return L"";
  const std::wstring dirs = Proton::UserDirsFile(unixHome, system.Environment(L"XDG_CONFIG_HOME"));
  const std::wstring pictures = Proton::PicturesFolder(unixHome, system.Environment(L"XDG_PICTURES_DIR"),
                                                       dirs.empty() ? std::nullopt : system.ReadUnixFile(dirs));
  if (pictures.empty() || Proton::InPrefix(pictures + L"/")) return L"";
  const std::wstring target = pictures + L"/" + Proton::OutsideFolderName;
  return Proton::WindowsPath(system.DosPathOf(target), target);
}

void Settings::LoadOutput() {
  // A stored value that reads as none of its choices shows as the default
  // and stays as it is until the player chooses.
  output_ = OutputSettings::Load(ports_.store);
  view_.SetFormat(output_.Kind);
  view_.SetNaming(output_.Names);
  RefreshSaveFolder();
}

void Settings::RefreshSaveFolder() {
  if (documents_.empty()) documents_ = ports_.platform.DocumentsFolder();
  view_.SetLabelText(LabelId::SaveFolder, SaveFolderText(texts_, output_.SaveFolder));
  const std::wstring inUse = output_.SaveFolder.empty() ? documents_ : output_.SaveFolder;
  const std::optional<std::wstring> unix = inUse.empty() ? std::nullopt : UnixFolderOf(inUse, ports_.output);
  inPrefix_ = unix && Proton::InPrefix(*unix + L"/");
  offered_ = inPrefix_ ? OutsideFolder(ports_.output) : L"";
  view_.SetLabelText(LabelId::SaveNote, inPrefix_ ? texts_.Text(IDS_PROTON_WARNING) : L"");
  view_.SetMoveOutShown(!offered_.empty());
}

void Settings::SaveFolderChanged() {
  RefreshSaveFolder();
  // The games' links open where their pictures go now.
  RefreshShotLinks();
}

void Settings::OptFormat_Click(OutputSettings::Format format) {
  output_.Kind = format;
  ports_.store.SaveSetting(Application, FormatSection, ValueKey, OutputSettings::FormatText(format));
  view_.SetFormat(format);
}

void Settings::OptNaming_Click(OutputSettings::Naming naming) {
  output_.Names = naming;
  ports_.store.SaveSetting(Application, NamingSection, ValueKey, OutputSettings::NamingText(naming));
  view_.SetNaming(naming);
}

void Settings::CmdChooseSaveFolder_Click() {
  const std::optional<std::wstring> picked = ports_.chooser.PickFolder(texts_.Text(IDS_SAVE_FOLDER_PICKER));
  if (!picked) return;
  // Stored as the manager reads it back, so the window shows what it uses.
  const std::wstring folder = OutputSettings::ParseSaveFolder(*picked);
  if (folder.empty()) {
    ShowMessage(texts_.Text(IDS_SAVE_FOLDER_REFUSED_NOTICE));
    return;
  }
  RememberPreviousFolder(folder);
  output_.SaveFolder = folder;
  ports_.store.SaveSetting(Application, SaveFolderSection, ValueKey, folder);
  SaveFolderChanged();
  ShowMessage(texts_.Text(IDS_SAVE_FOLDER_CHOSEN_NOTICE));
}

// The folder left keeps its pictures: the Screenshots window looks there too.
void Settings::RememberPreviousFolder(const std::wstring& chosen) {
  const std::wstring stored = ports_.store.GetSetting(Application, PreviousFoldersSection, ValueKey, L"");
  const std::vector<std::wstring> previous =
      Screenshots::WithPreviousFolder(Screenshots::ParseFolderList(stored), output_.SaveFolder, chosen);
  const std::wstring text = Screenshots::FolderListText(previous);
  if (text != stored) ports_.store.SaveSetting(Application, PreviousFoldersSection, ValueKey, text);
}

void Settings::CmdDefaultSaveFolder_Click() {
  RememberPreviousFolder(L"");
  output_.SaveFolder.clear();
  ports_.store.SaveSetting(Application, SaveFolderSection, ValueKey, L"");
  SaveFolderChanged();
  ShowMessage(texts_.Text(IDS_SAVE_FOLDER_DEFAULT_NOTICE));
}

void Settings::CmdOpenSaveFolder_Click() {
  // The default's game folders lie in My Games, one per game.
  const std::wstring folder = !output_.SaveFolder.empty() ? output_.SaveFolder
                              : documents_.empty()        ? std::wstring()
                                                          : AddBackslash(documents_) + L"My Games";
  if (folder.empty() || !Games::IsFolder(folder, ports_.games)) {
    ShowMessage(texts_.Text(IDS_SAVE_FOLDER_MISSING_NOTICE));
    return;
  }
  ports_.launcher.ExecuteFile(AddBackslash(ports_.platform.WindowsFolder()) + L"explorer.exe", L"",
                              L"\"" + folder + L"\"", L"open");
}

void Settings::CmdMoveOut_Click() {
  if (offered_.empty()) return;
  // Made now, so that Open shows it before the first picture lands there;
  // one that cannot be made (a file in its way) is not stored.
  if (!ports_.output.MakeFolder(offered_)) {
    ShowMessage(texts_.Text(IDS_MOVE_OUT_REFUSED_NOTICE));
    return;
  }
  RememberPreviousFolder(offered_);
  output_.SaveFolder = offered_;
  ports_.store.SaveSetting(Application, SaveFolderSection, ValueKey, offered_);
  SaveFolderChanged();
  ShowMessage(texts_.Text(IDS_SAVE_FOLDER_CHOSEN_NOTICE));
}

void Settings::LoadSignals() {
  // Shown as the manager reads them; a stored text that is neither switch
  // shows the default and stays until the player clicks.
  const SignalSettings::Signals signals = SignalSettings::Load(ports_.store);
  view_.SetSignalChecked(Signal::Sound, signals.Sound);
  view_.SetSignalChecked(Signal::Clipboard, signals.Clipboard);
}

void Settings::CheckSignal_Click(Signal signal) {
  // Stored at once: the manager reads it again for each screenshot.
  ports_.store.SaveSetting(Application, signal == Signal::Sound ? SoundSection : ClipboardSection, ValueKey,
                           SignalSettings::SwitchText(view_.SignalChecked(signal)));
}
