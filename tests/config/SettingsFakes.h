// Fakes of the Settings window's view and system ports, for the logic tests.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/SettingsLogic.h"
#include "shared/Utilities.h"
#include "tests/config/RealTexts.h"

// Keeps in plain public fields what the settings logic shows, reads and changes, so that a test
// sets up a state, drives the logic and compares fields afterwards. Rig joins the parts: it builds
// Settings over the view and the ports of FakePorts, and time passes when its Tick moves the clock
// and calls Ticker_Timer. Some fakes share state, so that a change through one port is seen
// through another: FakeFiles erases shortcuts from FakeShortcuts, and FakeGames lists the folders
// saved in FakeStore. Many fakes also log their calls in order, including those that changed
// nothing.
struct FakeView : SettingsView {
  std::wstring caption = L"Running, Click to Stop";
  std::wstring tooltip;
  bool buttonEnabled = true;
  bool checkEnabled = true;
  bool checked = false;
  std::int32_t slider = 0;
  std::map<LabelId, std::wstring> labels{{LabelId::ServerStatus, L"Current Operational Status:"}};
  bool tickerEnabled = false;
  // One entry for each SetChecked: whether the check box was enabled at that moment. It lets a
  // test check the order of disabling, setting and enabling, which the final state alone doesn't
  // show.
  std::vector<bool> checkEnabledWhenSet;

  void SetButtonCaption(const std::wstring& text) override { caption = text; }
  void SetButtonTooltip(const std::wstring& text) override { tooltip = text; }
  bool ButtonEnabled() const override { return buttonEnabled; }
  void SetButtonEnabled(bool enabled) override { buttonEnabled = enabled; }
  bool CheckEnabled() const override { return checkEnabled; }
  void SetCheckEnabled(bool enabled) override { checkEnabled = enabled; }
  bool Checked() const override { return checked; }
  void SetChecked(bool value) override {
    checkEnabledWhenSet.push_back(checkEnabled);
    checked = value;
  }
  std::int32_t SliderValue() const override { return slider; }
  void SetSliderValue(std::int32_t value) override { slider = value; }
  // A label that was never set reads as empty text and gets no entry by being read.
  std::wstring LabelText(LabelId label) const override {
    const auto found = labels.find(label);
    return found == labels.end() ? L"" : found->second;
  }
  void SetLabelText(LabelId label, const std::wstring& text) override { labels[label] = text; }
  void EnableTicker() override { tickerEnabled = true; }
  std::vector<std::wstring> folderLines;
  // Stays as the test set it when SetFolderLines replaces the lines, so a choice may point past
  // the end of a shorter list.
  std::int32_t chosenFolder = -1;
  void SetFolderLines(const std::vector<std::wstring>& lines) override { folderLines = lines; }
  std::int32_t ChosenFolder() const override { return chosenFolder; }
  std::vector<ShotLink> shotLinks;
  // Counts the calls, as writing the same links again leaves shotLinks looking untouched.
  int shotLinkWrites = 0;
  std::optional<OutputSettings::Format> format;
  std::optional<OutputSettings::Naming> naming;
  bool moveOutShown = false;
  bool turnOnShown = false;
  void SetFormat(OutputSettings::Format value) override { format = value; }
  void SetNaming(OutputSettings::Naming value) override { naming = value; }
  void SetMoveOutShown(bool shown) override { moveOutShown = shown; }
  void SetTurnOnShown(bool shown) override { turnOnShown = shown; }
  void SetShotLinks(const std::vector<ShotLink>& links) override {
    shotLinks = links;
    ++shotLinkWrites;
  }
  std::map<Signal, bool> signals;  // as last written or clicked
  // Throws std::out_of_range for a signal without an entry, so each signal has to be written by
  // the logic or the test before it is read.
  bool SignalChecked(Signal signal) const override { return signals.at(signal); }
  void SetSignalChecked(Signal signal, bool value) override { signals[signal] = value; }
  // The window's own texts as last set: their language and the choice shown.
  std::optional<Texts::Language> language;
  std::size_t languageChoice = 0;
  int textWrites = 0;
  void SetTexts(const Texts::Book& texts, std::size_t chosen) override {
    language = texts.Lang();
    languageChoice = chosen;
    ++textWrites;
  }
};

struct FakePlatform : SettingsPlatform {
  bool previousInstance = false;
  bool managerRunning = false;  // a manager holds the session's object
  std::wstring startup = L"C:\\Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
  std::wstring executable = L"C:\\Tools\\Quarrow";
  bool PreviousInstance() override { return previousInstance; }
  bool ManagerRunning() override { return managerRunning; }
  std::wstring StartupFolder() override { return startup; }
  std::wstring ExecutableFolder() override { return executable; }
  std::wstring documents = L"C:\\Users\\Ann\\Documents";
  std::wstring DocumentsFolder() override { return documents; }
  // Ends in a backslash, while the startup, executable and documents folders above do not.
  std::wstring WindowsFolder() override { return L"C:\\Windows\\"; }
  std::uint16_t uiLanguage = 0x0409;  // en-US
  std::uint16_t UiLanguage() override { return uiLanguage; }
  std::wstring status;  // the manager's status record as stored
  int statusReads = 0;
  std::wstring ReadManagerStatus() override {
    ++statusReads;
    return status;
  }
};

// Local time in quarter seconds from a fixed moment; answers whole seconds.
struct FakeClock : Clock {
  // One minute before the new year: 60 seconds, or 240 quarters, later Now answers 2027-01-01
  // 00:00:00, so a short run crosses minute, hour, day, month and year at once.
  DateTime base{2026, 12, 31, 23, 59, 0};
  std::int64_t quarters = 0;
  // The division drops the remainder: quarters 0 to 3 answer 23:59:00 and quarter 4 answers
  // 23:59:01. Reading the time doesn't move it.
  DateTime Now() const override { return AddSeconds(base, quarters / 4); }
};

struct FakeProcesses : ProcessFinder {
  std::set<std::wstring> running;
  std::vector<std::wstring> killed;
  // Any running name has the one id 4242. A skip other than 0 finds nothing, whatever its value,
  // as if the process to skip were the only one of that name. Names must match in case.
  std::uint32_t FindProcess(const std::wstring& name, std::uint32_t skip) const {
    return skip == 0 && running.count(name) ? 4242 : 0;
  }
  bool IsProcessRunning(const std::wstring& name, std::uint32_t skip) override { return FindProcess(name, skip) != 0; }
  bool KillProcess(const std::wstring& name, std::uint32_t skip) override {
    if (!FindProcess(name, skip)) return false;
    killed.push_back(name);
    // The process is gone at once, so a second kill of the same name answers false and isn't
    // logged again.
    running.erase(name);
    return true;
  }
};

struct FakeStore : SettingStore {
  std::map<std::wstring, std::wstring> values;  // "application\section\key"
  // Saves and deletes share this list in the order they came, under the same full name as in
  // values.
  std::vector<std::pair<std::wstring, std::wstring>> writes;
  static std::wstring Name(const std::wstring& a, const std::wstring& s, const std::wstring& k) {
    return a + L"\\" + s + L"\\" + k;
  }
  // The default stands in for a missing entry only; a stored empty text comes back empty.
  std::wstring GetSetting(const std::wstring& a, const std::wstring& s, const std::wstring& k,
                          const std::wstring& defaultText) override {
    const auto found = values.find(Name(a, s, k));
    return found == values.end() ? defaultText : found->second;
  }
  void SaveSetting(const std::wstring& a, const std::wstring& s, const std::wstring& k,
                   const std::wstring& text) override {
    values[Name(a, s, k)] = text;
    writes.emplace_back(Name(a, s, k), text);
  }
  void DeleteSetting(const std::wstring& a, const std::wstring& s, const std::wstring& k) override {
    values.erase(Name(a, s, k));
    // Logged even when there was no such value, so a test sees the attempt. The marker tells a
    // delete from a save of empty text.
    writes.emplace_back(Name(a, s, k), L"<deleted>");
  }
};

// SaveShortcut fills this by position, so the fields must keep the order of its braces. All but
// windowStyle are strings, and two of them swapped would still compile.
struct SavedShortcut {
  std::wstring path, target, workingFolder, arguments;
  std::int32_t windowStyle;
  std::wstring iconLocation, description, hotKey;
};

struct FakeShortcuts : ShortcutStore {
  std::map<std::wstring, std::wstring> files;  // path -> target
  bool shellAvailable = true;
  // When false, SaveShortcut still answers true and logs the save, but files stays as it was. The
  // failure shows only when the shortcut's target is read back.
  bool folderWritable = true;
  std::vector<SavedShortcut> saves;
  // False means that there is no shell, and target is then left alone. A shortcut that doesn't
  // exist is a success with an empty target.
  bool GetShortcutTarget(const std::wstring& path, std::wstring& target) override {
    if (!shellAvailable) return false;
    const auto found = files.find(path);
    target = found == files.end() ? L"" : found->second;
    return true;
  }
  bool SaveShortcut(const std::wstring& path, const std::wstring& target, const std::wstring& workingFolder,
                    const std::wstring& arguments, std::int32_t windowStyle, const std::wstring& iconLocation,
                    const std::wstring& description, const std::wstring& hotKey) override {
    if (!shellAvailable) return false;
    saves.push_back({path, target, workingFolder, arguments, windowStyle, iconLocation, description, hotKey});
    if (folderWritable) files[path] = target;
    return true;
  }
};

struct FakeFiles : FileRemover {
  // A reference to the same shortcuts the logic saves to, so a removed path reads back with an
  // empty target. The FakeShortcuts must outlive this object.
  FakeShortcuts& shortcuts;
  std::vector<std::wstring> removed;
  explicit FakeFiles(FakeShortcuts& s) : shortcuts(s) {}
  void RemoveFile(const std::wstring& path) override {
    removed.push_back(path);
    shortcuts.files.erase(path);
  }
};

struct Launch {
  std::wstring file, workingFolder, parameters, operation;
  friend bool operator==(const Launch&, const Launch&) = default;
};

struct FakeLauncher : Launcher {
  std::vector<Launch> launches;
  std::function<void()> during;  // runs inside each launch, as the shell may pump messages
  bool ExecuteFile(const std::wstring& file, const std::wstring& workingFolder, const std::wstring& parameters,
                   const std::wstring& operation) override {
    launches.push_back({file, workingFolder, parameters, operation});
    // Runs after the launch is logged, so code called from here already finds it in launches. If
    // it leads to another launch it is entered again, and must end that chain itself.
    if (during) during();
    return true;
  }
};

struct FakeGames : Games::DiscoveryPlatform {
  std::wstring programs = L"C:\\Program Files";
  std::wstring local = L"C:\\Users\\Ann\\AppData\\Local";
  std::map<std::wstring, std::wstring> installed;  // game -> "Installed Path"
  std::set<std::wstring> folders;                  // existing folders, lower case
  std::set<std::wstring> files;                    // existing files, lower case
  std::vector<std::pair<std::wstring, std::wstring>> added;  // the folders the player added
  const FakeStore* store = nullptr;  // and those written there, after them
  std::wstring ProgramFilesFolder() override { return programs; }
  std::wstring GetMyEnv(const std::wstring& name) override { return name == L"LOCALAPPDATA" ? local : L""; }
  std::optional<std::wstring> GetStringValue(const std::wstring& keyPath, const std::wstring& valueName,
                                             bool cleanUp) override {
    const std::wstring prefix = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bethesda Softworks\\";
    // The rest of the key path after the prefix is looked up in installed as the game's name, in
    // exact case. A call with cleanUp set gets no value.
    if (cleanUp || valueName != L"Installed Path" || keyPath.rfind(prefix, 0) != 0) return std::nullopt;
    const auto found = installed.find(keyPath.substr(prefix.size()));
    if (found == installed.end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::pair<std::wstring, std::wstring>> GetStringValues(const std::wstring& keyPath) override {
    if (keyPath != L"HKEY_CURRENT_USER\\Software\\SHOTWARD\\Folders") return {};
    auto values = added;
    const std::wstring prefix = L"SHOTWARD\\Folders\\";
    if (store) {
      for (const auto& [name, text] : store->values) {
        // A setting saved as SHOTWARD\Folders\X is listed as the value X. A name that is also in
        // added appears twice, the added one first.
        if (name.rfind(prefix, 0) == 0) values.emplace_back(name.substr(prefix.size()), text);
      }
    }
    return values;
  }
  bool PathExists(const std::wstring& path) override {
    return folders.count(LowerCase(path)) != 0 || files.count(LowerCase(path)) != 0;
  }
  bool FolderExists(const std::wstring& path) override { return folders.count(LowerCase(path)) != 0; }
  // Stores the path in lower case, as the lookups expect; a path put straight into folders with
  // capitals would never be found.
  void AddFolder(const std::wstring& path) { folders.insert(LowerCase(path)); }
};

struct FakeChooser : FolderChooser {
  std::optional<std::wstring> folder;  // what the picker answers
  std::optional<std::wstring> name;    // what the name is made; nothing: cancelled
  bool keepProposed = false;           // the proposed name taken as it stands
  std::vector<std::wstring> proposed;
  int picks = 0;
  std::vector<std::wstring> titles;
  std::optional<std::wstring> PickFolder(const std::wstring& title) override {
    ++picks;
    titles.push_back(title);
    return folder;
  }
  std::optional<std::wstring> AskName(const std::wstring& offered) override {
    proposed.push_back(offered);
    // keepProposed wins over name, even when name is set.
    return keepProposed ? std::optional<std::wstring>(offered) : name;
  }
};

// Wine's answers: a DOS path maps to a Unix one by the drives given; files
// by their Unix path.
struct FakeOutputSystem : OutputSystem {
  bool wine = false;
  std::map<std::wstring, std::wstring> drives;  // "C:" -> "/home/ann/.wine/drive_c", lower-case letter
  std::set<std::wstring> existing;              // DOS folders that exist, lower case
  std::map<std::wstring, std::wstring> environment;
  std::map<std::wstring, std::wstring> unixFiles;
  bool dosAnswers = true;                       // wine_get_dos_file_name answers
  std::vector<std::wstring> made;
  std::vector<std::wstring> asked;              // the DOS paths asked for
  bool UnderWine() override { return wine; }
  std::optional<std::wstring> UnixPathOf(const std::wstring& path) override {
    asked.push_back(path);
    if (!wine || path.size() < 3 || path[1] != L':') return std::nullopt;
    // As Wine: the folders above the last part must exist.
    const std::size_t slash = path.find_last_of(L'\\');
    const std::wstring parent = slash <= 2 ? path.substr(0, 3) : path.substr(0, slash);
    if (parent.size() > 3 && !existing.count(LowerCase(parent))) return std::nullopt;
    const auto drive = drives.find(LowerCase(path.substr(0, 2)));
    if (drive == drives.end()) return std::nullopt;
    std::wstring rest = path.substr(2);
    for (wchar_t& c : rest) {
      if (c == L'\\') c = L'/';
    }
    // A drive's root, C:\, becomes the mapped folder itself, without a slash at its end.
    if (rest == L"/") rest.clear();
    return drive->second + rest;
  }
  // /home/ann/x becomes Z:\home\ann\x even where another drive maps to a folder above it, so a C:
  // path sent through UnixPathOf and back returns as a Z: path.
  std::wstring DosPathOf(const std::wstring& unixPath) override {
    if (!wine || !dosAnswers) return L"";
    // Only the root drive, as for a Linux home.
    std::wstring path = L"Z:" + unixPath;
    for (wchar_t& c : path) {
      if (c == L'/') c = L'\\';
    }
    return path;
  }
  std::wstring Environment(const std::wstring& name) override {
    const auto found = environment.find(name);
    return found == environment.end() ? L"" : found->second;
  }
  std::optional<std::wstring> ReadUnixFile(const std::wstring& unixPath) override {
    const auto found = unixFiles.find(unixPath);
    if (found == unixFiles.end()) return std::nullopt;
    return found->second;
  }
  bool MakeFolder(const std::wstring& folder) override {
    // Logged even when the call fails. The folder isn't added to existing, so UnixPathOf doesn't
    // see it as a parent until the test adds it.
    made.push_back(folder);
    return !makeFails;
  }
  bool makeFails = false;  // a file stands where a folder on the way should
};

// The games' INI settings by game name; a game without an entry has no
// rule. Turning on answers the outcome given (TurnedOn when none), and a
// TurnedOn sets the game's setting on.
struct FakeGameIni : GameShotSettings {
  struct Read {
    std::wstring game, installFolder, documents;
    friend bool operator==(const Read&, const Read&) = default;
  };
  std::map<std::wstring, GameShotSetting> settings;
  std::map<std::wstring, GameIni::TurnOnOutcome> outcomes;
  std::vector<Read> reads;
  std::vector<std::pair<std::wstring, std::wstring>> turnOns;  // game, file
  std::optional<GameShotSetting> ReadShots(const std::wstring& game, const std::wstring& installFolder,
                                           const std::wstring& documents) override {
    reads.push_back({game, installFolder, documents});
    const auto found = settings.find(game);
    if (found == settings.end()) return std::nullopt;
    return found->second;
  }
  GameIni::TurnOnOutcome TurnOnShots(const std::wstring& game, const std::wstring& file) override {
    turnOns.emplace_back(game, file);
    const auto found = outcomes.find(game);
    const GameIni::TurnOnOutcome outcome = found == outcomes.end() ? GameIni::TurnOnOutcome::TurnedOn : found->second;
    // Creates the entry if the game had none, so such a game has a setting in later reads.
    if (outcome == GameIni::TurnOnOutcome::TurnedOn) settings[game].Enabled = true;
    return outcome;
  }
};

// Every system port, faked.
struct FakePorts {
  FakePlatform platform;
  FakeClock clock;
  FakeProcesses processes;
  FakeStore store;
  FakeShortcuts shortcuts;
  FakeLauncher launcher;
  FakeGames games;
  // Bound to the member above, which must stay declared before it.
  FakeFiles files{shortcuts};
  FakeChooser chooser;
  FakeOutputSystem output;
  FakeGameIni gameIni;
  // The real tables; a test may add a language of its own.
  Texts::TableTexts texts = RealTexts::Port();
  FakePorts() { games.store = &store; }
  // A copy's files and games.store would still refer to the shortcuts and store of the object it
  // was copied from.
  FakePorts(const FakePorts&) = delete;
  FakePorts& operator=(const FakePorts&) = delete;
  SettingsPorts Ports() {
    return {platform, clock, processes, store, shortcuts, launcher, games, files, chooser, output, gameIni,
            texts};
  }
};

// A Settings window's logic over fakes, with everything reachable.
struct Rig : FakePorts {
  FakeView view;
  // Declared after the view and built after the base's ports, so both exist when Settings is
  // constructed and outlast it on destruction.
  Settings settings{view, Ports()};

  // One tick after the next quarter second.
  void Tick() {
    // The clock moves first, so the tick sees the new time; Now changes on every fourth tick.
    ++clock.quarters;
    settings.Ticker_Timer();
  }
  void TickFor(std::int64_t seconds) {
    for (std::int64_t i = 0; i < seconds * 4; ++i) Tick();
  }
  // The message line as the window's next tick shows it.
  std::wstring Shown() {
    // Runs a real tick without moving the clock, so whatever the logic does on a tick happens here
    // too.
    settings.Ticker_Timer();
    return view.LabelText(LabelId::Error);
  }
  // One game to watch: with none, the message line says so instead of
  // rotating its texts.
  void InstallGame(const std::wstring& game = L"Skyrim", const std::wstring& folder = L"D:\\Games\\Skyrim") {
    // Both are set so that the game has an installed path and that folder exists. Installing it
    // again elsewhere replaces the path but leaves the old folder existing.
    games.installed[game] = folder;
    games.AddFolder(folder);
  }
  std::wstring Stored(const std::wstring& section) const {
    const auto found = store.values.find(FakeStore::Name(L"SHOTWARD", section, L"Value"));
    // Tells a setting that was never stored, or was deleted, from one stored as empty text.
    return found == store.values.end() ? L"<none>" : found->second;
  }
};
