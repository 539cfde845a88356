// bmp2jpg [--title TEXT] IN.bmp OUT.jpg [QUALITY]
// Converts one bitmap the way the manager does: colour, progressive, never
// replacing an existing file, with the EXIF segment and file times from the
// bitmap's own times (TEXT as the title, where the manager puts the game).
// An output name ending in .png (any case) gives a lossless PNG with the
// same extras instead; the quality is then not used.
// Exit status 0 on success; otherwise one line on standard error and no
// output file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "imaging/Exif.h"
#include "shared/Fault.h"
#include "shared/FileUtils.h"
#include "imaging/PhotoObject.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "shared/Utilities.h"
#endif

namespace {

void PrintLine(const std::wstring& text) {
#ifdef _WIN32
  // The console shows UTF-16 as it is; redirected output gets UTF-8.
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  const std::wstring line = text + L"\n";
  if (GetConsoleMode(err, &mode)) {
    DWORD written = 0;
    WriteConsoleW(err, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
    return;
  }
  const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), n, nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
#else
  const std::string bytes = Utf8Text(text) + "\n";
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
#endif
}

bool EndsInPng(const std::wstring& name) {
  if (name.size() < 4) return false;
  std::wstring end = name.substr(name.size() - 4);
  for (wchar_t& c : end) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return end == L".png";
}

bool ParseQuality(const std::wstring& text, std::int32_t& quality) {
  if (text.empty() || text.size() > 4) return false;
  std::int32_t value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + (c - L'0');
  }
  if (value < 1 || value > 100) return false;
  quality = value;
  return true;
}

constexpr int MostArguments = 7;

int Run(int argc, const std::wstring* argv) {
  std::wstring title;
  if (argc >= 3 && argv[1] == L"--title") {
    title = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc < 3 || argc > 4) {
    PrintLine(L"usage: bmp2jpg [--title TEXT] IN.bmp OUT.jpg|OUT.png [QUALITY 1-100]");
    return 2;
  }
  std::int32_t quality = 100;
  if (argc == 4 && !ParseQuality(argv[3], quality)) {
    PrintLine(L"bmp2jpg: quality must be a whole number from 1 to 100: " + argv[3]);
    return 2;
  }
  try {
    PhotoObject photo;
    photo.CreateFromBMPFile(argv[1]);
    const imaging::ExifFields fields{CaptureTime(argv[1]), title, static_cast<std::uint32_t>(photo.Width()),
                                     static_cast<std::uint32_t>(photo.Height())};
    if (EndsInPng(argv[2])) {
      photo.Save(imaging::PictureKind::Png, argv[2], {}, imaging::ScreenshotExtras(fields));
    } else {
      photo.Save(imaging::PictureKind::Jpeg, argv[2], {quality, false, true, false}, imaging::ScreenshotExtras(fields));
    }
  } catch (const Fault& fault) {
    PrintLine(L"bmp2jpg: " + fault.Text());
    return 1;
  }
  return 0;
}

}  // namespace

#ifdef _WIN32
// The wide command line from the C runtime rather than the shell's parser:
// under Wine, loading shell32 (and all it pulls in) doubled the start-up.
int wmain(int argc, wchar_t** argv) {
  std::wstring args[MostArguments];
  for (int i = 0; i < argc && i < MostArguments; ++i) args[i] = argv[i];
  return Run(argc, args);
}
#else
int main(int argc, char** argv) {
  std::wstring args[MostArguments];
  for (int i = 0; i < argc && i < MostArguments; ++i) args[i] = WideFromUtf8(argv[i]);
  return Run(argc, args);
}
#endif
