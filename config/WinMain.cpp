// WARDSET: the configuration utility of the Quarrow Screenshot Manager.
#include <windows.h>
#include <objbase.h>

#include <cwchar>
#include <memory>

#include "config/ScreenshotsWindow.h"
#include "config/SettingsWindow.h"
#include "config/WardsetSystem.h"
#include "shared/GamesWin.h"
#include "shared/SettingsKeys.h"
#include "shared/WinSupport.h"

namespace {

// The shell's shortcut objects and its open operation want a single-threaded
// apartment on the window's thread.
class ComApartment {
 public:
  // SUCCEEDED also accepts S_FALSE (COM already initialised on this thread), which needs its own
  // CoUninitialize. A failure such as RPC_E_CHANGED_MODE must not be balanced, hence ok_.
  ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (ok_) CoUninitialize();
  }
  // A copy would call CoUninitialize a second time for one initialisation.
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool ok_;
};

// "/screenshots" among the arguments, in any case.
bool AskedForScreenshots(const wchar_t* commandLine) {
  if (!commandLine) return false;
  std::wstring line(commandLine);
  // Lowers a copy of the line, so the text searched for below must itself be lower case:
  // "/ScreenShots" matches.
  for (wchar_t& c : line) c = static_cast<wchar_t>(std::towlower(c));
  return line.find(L"/screenshots") != std::wstring::npos;
}

// The Screenshots window on its own, for players who open it directly: in
// the language the settings window would speak.
int RunScreenshots(HINSTANCE instance, int showCommand) {
  const ResourceTexts resources(instance);
  UserSettings store;
  const std::wstring chosen =
      store.GetSetting(SettingsKeys::Application, Texts::LanguageSection, SettingsKeys::ValueKey, L"");
  const Texts::Book texts(resources, Texts::ChooseLanguage(WindowsUiLanguage(), chosen));
  // No owner, as there is no settings window on this path. The window is declared after texts and
  // resources, so it is destroyed before them.
  ScreenshotsWindow window(instance, nullptr, texts);
  if (!window.Handle()) return 1;
  // Without this, closing the window would leave the loop below waiting; the 0 becomes the exit
  // code through message.wParam.
  window.SetOnClose([] { PostQuitMessage(0); });
  window.Open(showCommand);
  MSG message{};
  // GetMessageW answers 0 for WM_QUIT and -1 for an error, so a plain truth test would keep
  // looping on errors.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Handles Tab, arrow keys and the like; a message it has processed must not be dispatched
    // again.
    if (!IsDialogMessageW(window.Handle(), &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int showCommand) {
  NarrowLibrarySearch();
  Form_Initialize();
  // Declared before the windows and shell ports, so COM is left only after they are destroyed.
  ComApartment apartment;
  if (AskedForScreenshots(commandLine)) return RunScreenshots(instance, showCommand);

  SettingsWindow window(instance);
  if (!window.Handle()) return 1;

  Win32Platform platform;
  LocalClock clock;
  SystemProcesses processes;
  UserSettings store;
  ShellShortcuts shortcuts;
  ShellLauncher launcher;
  launcher.SetOwner(window.Handle());
  Win32Files files;
  ShellFolderChooser chooser;
  chooser.SetOwner(window.Handle());
  WineOutputSystem output;
  GameIniFiles gameIni;
  const ResourceTexts texts(instance);
  Settings settings(window, {platform, clock, processes, store, shortcuts, launcher, Games::SystemDiscovery(), files,
                             chooser, output, gameIni, texts});
  // Settings takes the window in its constructor, so the link back can only be made once both
  // exist.
  window.SetEvents(&settings);
  chooser.SetTexts(&settings.Book());
  // Made at the first click, kept (hidden once closed) until the program ends.
  std::unique_ptr<ScreenshotsWindow> screenshots;
  window.SetOnScreenshots([&] {
    // A closed window is dropped at the next click and a new one built with the current book; one
    // still open is just opened again.
    if (screenshots && screenshots->Closed()) screenshots.reset();
    if (!screenshots) screenshots = std::make_unique<ScreenshotsWindow>(instance, window.Handle(), settings.Book());
    if (screenshots->Handle()) screenshots->Open(SW_SHOWNORMAL);
  });

  // A false answer ends the program with exit code 0 before the window is shown.
  if (!settings.Form_Load()) return 0;
  window.Show(showCommand);

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Worked out anew for each message, since handling one may create or close the window.
    const HWND shots = screenshots && !screenshots->Closed() ? screenshots->Handle() : nullptr;
    // Keys for the Screenshots window move the focus among its own controls; what it leaves
    // unhandled falls through to the ordinary path.
    if (shots && (message.hwnd == shots || IsChild(shots, message.hwnd)) && IsDialogMessageW(shots, &message)) continue;
    if (!IsDialogMessageW(window.Handle(), &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return static_cast<int>(message.wParam);
}
