/*
 * Works on path text alone and touches neither the disk nor the environment. It recognises a path
 * under compatdata, picks the home out of two variables' values, and derives the user-dirs file
 * and the pictures folder from a Unix home. UserDirsFile names the file whose text PicturesFolder
 * then takes as userDirs, and WindowsPath turns a Unix path into a drive path. No state is kept,
 * and an empty result means that there is no answer.
 */
#include "config/ProtonFolder.h"


#include "shared/OutputSettings.h"
#include "shared/Utilities.h"

namespace Proton {

namespace {

bool Absolute(const std::wstring& unixPath) { return !unixPath.empty() && unixPath[0] == L'/'; }

// The root "/" keeps its only slash, so an absolute path never comes out empty.
std::wstring WithoutTrailingSlashes(std::wstring path) {
  while (path.size() > 1 && path.back() == L'/') path.pop_back();
  return path;
}

// The value of XDG_PICTURES_DIR in the file's text, as xdg-user-dirs writes
// it: one NAME="value" a line, # for comments; empty when there is none.
std::wstring PicturesEntry(const std::wstring& text) {
  std::wstring found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    line = TrimSpaces(line);
    const std::wstring name = L"XDG_PICTURES_DIR=";
    // The "=" is part of name, so a longer variable name does not match; neither does a line
    // starting with #.
    if (line.compare(0, name.size(), name) != 0) continue;
    std::wstring value = TrimSpaces(line.substr(name.size()));
    // A lone quote is both front and back: without the size test, size() - 2 would wrap around.
    if (value.size() < 2 || value.front() != L'"' || value.back() != L'"') continue;
    found = value.substr(1, value.size() - 2);  // the last entry counts, as in a shell
  }
  return found;
}

}  // namespace

bool InPrefix(const std::wstring& unixPath) {
  const std::wstring path = LowerCase(unixPath);
  const std::wstring marker = L"/steamapps/compatdata/";
  for (std::size_t at = path.find(marker); at != std::wstring::npos; at = path.find(marker, at + 1)) {
    const std::size_t app = at + marker.size();
    // The library's compatdata folder itself holds no game's files.
    if (app < path.size() && path[app] != L'/') return true;
  }
  return false;
}

HomeText HomeFrom(const std::wstring& home, const std::wstring& wineHomeDir) {
  if (Absolute(home)) return {WithoutTrailingSlashes(home), L""};
  const std::wstring nt = L"\\??\\";
  if (wineHomeDir.compare(0, nt.size(), nt) != 0) return {};
  const std::wstring rest = wineHomeDir.substr(nt.size());
  const std::wstring unix = L"unix";
  if (rest.compare(0, unix.size(), unix) == 0 && Absolute(rest.substr(unix.size()))) {
    return {WithoutTrailingSlashes(rest.substr(unix.size())), L""};
  }
  if (OutputSettings::ParseSaveFolder(rest).empty()) return {};
  return {L"", rest};
}

std::wstring UserDirsFile(const std::wstring& home, const std::wstring& xdgConfigHome) {
  if (Absolute(xdgConfigHome)) return WithoutTrailingSlashes(xdgConfigHome) + L"/user-dirs.dirs";
  if (!Absolute(home)) return L"";
  return WithoutTrailingSlashes(home) + L"/.config/user-dirs.dirs";
}

std::wstring PicturesFolder(const std::wstring& home, const std::wstring& environmentPictures,
                            const std::optional<std::wstring>& userDirs) {
  if (!Absolute(home)) return L"";
  const std::wstring root = WithoutTrailingSlashes(home);
  std::wstring pictures;
  if (Absolute(environmentPictures)) {
    pictures = WithoutTrailingSlashes(environmentPictures);
  } else if (userDirs) {
    const std::wstring entry = PicturesEntry(*userDirs);
    const std::wstring homeMark = L"$HOME";
    // $HOME counts only as a whole path part: with the home /home/ann, "$HOME/Bilder" gives
    // /home/ann/Bilder, while "$HOMEWORK/x" is neither expanded nor absolute and falls to the
    // default below.
    if (entry.compare(0, homeMark.size(), homeMark) == 0 &&
        (entry.size() == homeMark.size() || entry[homeMark.size()] == L'/')) {
      pictures = WithoutTrailingSlashes(root + entry.substr(homeMark.size()));
    } else if (Absolute(entry)) {
      pictures = WithoutTrailingSlashes(entry);
    }
  }
  if (pictures.empty() || pictures == root || pictures == L"/") pictures = root + L"/Pictures";
  return pictures;
}

std::wstring WindowsPath(const std::wstring& wineAnswer, const std::wstring& unixPath) {
  const std::wstring answered = OutputSettings::ParseSaveFolder(wineAnswer);
  // An answer without a drive letter, such as one starting with \\, is passed over for Z:.
  if (answered.size() >= 3 && answered[1] == L':') return answered;
  if (!Absolute(unixPath)) return L"";
  std::wstring path = L"Z:" + unixPath;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return OutputSettings::ParseSaveFolder(path);
}

}  // namespace Proton
