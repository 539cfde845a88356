#include "shared/OutputSettings.h"

#include "shared/FileUtils.h"
#include "shared/Utilities.h"

namespace OutputSettings {

namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

std::wstring Plain(const std::wstring& stored) { return LowerCase(TrimSpaces(TrimAtNul(stored))); }

}  // namespace

std::optional<Format> ParseFormat(const std::wstring& stored) {
  const std::wstring text = Plain(stored);
  if (text == L"jpeg") return Format::Jpeg;
  if (text == L"png") return Format::Png;
  if (text == L"jpeg+png") return Format::JpegPng;
  return std::nullopt;
}

std::wstring FormatText(Format format) {
  switch (format) {
    case Format::Png: return L"PNG";
    case Format::JpegPng: return L"JPEG+PNG";
    case Format::Jpeg: break;
  }
  return L"JPEG";
}

std::optional<Naming> ParseNaming(const std::wstring& stored) {
  const std::wstring text = Plain(stored);
  if (text == L"classic") return Naming::Classic;
  if (text == L"sortable") return Naming::Sortable;
  return std::nullopt;
}

std::wstring NamingText(Naming naming) { return naming == Naming::Sortable ? L"Sortable" : L"Classic"; }

std::wstring ParseSaveFolder(const std::wstring& stored) {
  std::wstring folder = TrimSpaces(Unquote(TrimAtNul(stored)));
  for (wchar_t& c : folder) {
    if (c == L'/') c = L'\\';
  }
  const bool drive = folder.size() >= 3 && IsDriveLetter(folder[0]) && folder[1] == L':' && folder[2] == L'\\';
  const bool unc = folder.size() >= 5 && folder.compare(0, 2, L"\\\\") == 0 && folder[2] != L'\\';
  if (!drive && !unc) return {};
  // No file name may hold these, nor a colon past the drive's.
  if (folder.find_first_of(L"<>\"|?*", 0) != std::wstring::npos || folder.find(L':', 2) != std::wstring::npos) {
    return {};
  }
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

std::wstring TargetFolder(const std::wstring& documents, const std::wstring& saveFolder,
                          const std::wstring& folderName) {
  if (saveFolder.empty()) return AddBackslash(documents) + L"My Games\\" + folderName + L"\\Screen Shots";
  return AddBackslash(saveFolder) + folderName;
}

}  // namespace OutputSettings
