// Whether a folder lies in a Steam Proton prefix, which Steam deletes with
// everything in it when the game is uninstalled, and the folder outside it
// the window offers instead: the Pictures folder of the Linux home, reached
// through Wine's drives. Platform-free: the Unix paths come from Wine.
#pragma once

#include <optional>
#include <string>

namespace Proton {

// A Unix path inside steamapps/compatdata/<app>/ of some Steam library.
// Letter case is not compared: older Steam libraries spell it SteamApps.
bool InPrefix(const std::wstring& unixPath);

// The Linux home as Wine hands it to a Windows process: HOME when it is a
// Unix path, else WINEHOMEDIR, an NT path ("\??\Z:\home\ann", or
// "\??\unix/home/ann" in older Wines). The Unix path when the text names
// one; the DOS path ("Z:\home\ann") when only Wine can turn it into one;
// nothing when there is none.
struct HomeText {
  std::wstring Unix;
  std::wstring Dos;
};
HomeText HomeFrom(const std::wstring& home, const std::wstring& wineHomeDir);

// Where the user-dirs file is: $XDG_CONFIG_HOME/user-dirs.dirs, or
// $HOME/.config/user-dirs.dirs when that is no absolute path.
std::wstring UserDirsFile(const std::wstring& home, const std::wstring& xdgConfigHome);

// The player's Pictures folder as a Unix path: XDG_PICTURES_DIR from the
// environment, else from the user-dirs file's text ("$HOME/yyy" or "/yyy"),
// else $HOME/Pictures. A Pictures entry that is the home itself means
// "none" to the desktop; the usual folder is offered then. Empty when the
// home is no absolute path.
std::wstring PicturesFolder(const std::wstring& home, const std::wstring& environmentPictures,
                            const std::optional<std::wstring>& userDirs);

// The folder of our own in the Pictures folder: each game's pictures get a
// folder of the game's name in it, kept together and apart from the
// player's own pictures.
inline constexpr const wchar_t* OutsideFolderName = L"Quarrow Screenshots";

// A Unix path as a Windows one: Wine's own answer when it names a drive
// path, else through Z:, where Wine shows the Unix root.
std::wstring WindowsPath(const std::wstring& wineAnswer, const std::wstring& unixPath);

}  // namespace Proton
