// WARDSET: the configuration utility of the Quarrow Screenshot Manager.
#include <windows.h>
#include <objbase.h>

#include "config/SettingsWindow.h"
#include "config/WardsetSystem.h"
#include "shared/GamesWin.h"
#include "shared/WinSupport.h"

namespace {

// The shell's shortcut objects and its open operation want a single-threaded
// apartment on the window's thread.
class ComApartment {
 public:
  ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (ok_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool ok_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  NarrowLibrarySearch();
  Form_Initialize();
  ComApartment apartment;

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
  Settings settings(window, {platform, clock, processes, store, shortcuts, launcher, Games::SystemDiscovery(), files,
                             chooser, output, gameIni});
  window.SetEvents(&settings);

  if (!settings.Form_Load()) return 0;
  window.Show(showCommand);

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(window.Handle(), &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return static_cast<int>(message.wParam);
}
