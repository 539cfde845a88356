// The utility's ports to the system, over the shared modules and Win32.
#pragma once

#include <windows.h>

#include "shared/Handles.h"
#include "config/SettingsLogic.h"
#include "config/TextsWin.h"

// wWinMain makes one of each port as a local and hands them to Settings as their interfaces. They
// are declared before Settings, so they are destroyed after it and it can use them for its whole
// life.
class Win32Platform final : public SettingsPlatform {
 public:
  bool PreviousInstance() override;
  bool ManagerRunning() override;
  std::wstring StartupFolder() override;
  std::wstring ExecutableFolder() override;
  std::wstring DocumentsFolder() override;
  std::wstring WindowsFolder() override;
  std::wstring ReadManagerStatus() override;
  std::uint16_t UiLanguage() override { return WindowsUiLanguage(); }

 private:
  // Lives as long as this object, which wWinMain keeps past its message loop. The /screenshots
  // path makes no Win32Platform, so it holds no handle here.
  UniqueHandle instanceMutex_;  // held until the program ends
};

class LocalClock final : public Clock {
 public:
  DateTime Now() const override;
};

class SystemProcesses final : public ProcessFinder {
 public:
  bool IsProcessRunning(const std::wstring& name, std::uint32_t skip) override;
  bool KillProcess(const std::wstring& name, std::uint32_t skip) override;
};

// Has no fields, so separate instances, as in wWinMain and RunScreenshots, share nothing through
// the object itself.
class UserSettings final : public SettingStore {
 public:
  std::wstring GetSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                          const std::wstring& defaultText) override;
  void SaveSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                   const std::wstring& text) override;
  void DeleteSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key) override;
};

// The system's folder picker and a small dialog for the name, both owned by
// the window.
class ShellFolderChooser final : public FolderChooser {
 public:
  // Has to be spelled out, since declaring the copy constructor, even as deleted, suppresses the
  // implicit default one.
  ShellFolderChooser() = default;
  // A copy's texts_ could still point at the english_ of the object it was copied from, and dangle
  // once that one is gone.
  ShellFolderChooser(const ShellFolderChooser&) = delete;
  ShellFolderChooser& operator=(const ShellFolderChooser&) = delete;
  void SetOwner(HWND owner) { owner_ = owner; }
  // The texts of the window's language, followed as it changes (the
  // program's English until set).
  void SetTexts(const Texts::Book* texts) { texts_ = texts ? texts : &english_; }
  std::optional<std::wstring> PickFolder(const std::wstring& title) override;
  std::optional<std::wstring> AskName(const std::wstring& proposed) override;

 private:
  HWND owner_ = nullptr;
  // A null module name means the running executable, so the texts come from the program's own
  // resources.
  ResourceTexts resources_{GetModuleHandleW(nullptr)};
  // Built from resources_, so it must stay declared after it: members are initialised in
  // declaration order.
  Texts::Book english_{resources_, Texts::Language::English};
  // Never null, as SetTexts turns null back into english_. A book set from outside is not owned
  // and must stay alive while dialogs can be asked for.
  const Texts::Book* texts_ = &english_;
};

class ShellShortcuts final : public ShortcutStore {
 public:
  bool GetShortcutTarget(const std::wstring& path, std::wstring& target) override;
  // All parameters but windowStyle are strings, so the compiler won't notice two of them swapped.
  bool SaveShortcut(const std::wstring& path, const std::wstring& target, const std::wstring& workingFolder,
                    const std::wstring& arguments, std::int32_t windowStyle, const std::wstring& iconLocation,
                    const std::wstring& description, const std::wstring& hotKey) override;
};

class ShellLauncher final : public Launcher {
 public:
  void SetOwner(HWND owner) { owner_ = owner; }
  // The order differs from ShellExecuteW, which takes the operation before the file and the
  // parameters before the folder.
  bool ExecuteFile(const std::wstring& file, const std::wstring& workingFolder, const std::wstring& parameters,
                   const std::wstring& operation) override;

 private:
  HWND owner_ = nullptr;
};

class Win32Files final : public FileRemover {
 public:
  void RemoveFile(const std::wstring& path) override;
};

// Wine's answers for the Linux side, through its kernel32 exports; none on
// Windows.
class WineOutputSystem final : public OutputSystem {
 public:
  bool UnderWine() override;
  std::optional<std::wstring> UnixPathOf(const std::wstring& path) override;
  std::wstring DosPathOf(const std::wstring& unixPath) override;
  std::wstring Environment(const std::wstring& name) override;
  std::optional<std::wstring> ReadUnixFile(const std::wstring& unixPath) override;
  bool MakeFolder(const std::wstring& folder) override;
};

// The games' own INI files on disk, through GameIni.
class GameIniFiles final : public GameShotSettings {
 public:
  std::optional<GameShotSetting> ReadShots(const std::wstring& game, const std::wstring& installFolder,
                                           const std::wstring& documents) override;
  GameIni::TurnOnOutcome TurnOnShots(const std::wstring& game, const std::wstring& file) override;
};
