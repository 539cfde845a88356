#include "tests/support/E2eSupport.h"

#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/support/BmpWriter.h"

namespace e2e {
namespace {

constexpr wchar_t GamesKey[] = L"SOFTWARE\\Bethesda Softworks";
constexpr wchar_t SettingsKey[] = L"Software\\SHOTWARD";

// Returns the full path; BinFolder cuts the name off, and Holder uses it to start a second copy of
// this program.
std::wstring ThisProgram() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

std::wstring BinFolder() {
  const std::wstring self = ThisProgram();
  return self.substr(0, self.rfind(L'\\'));
}

// Throws, so a failed preparation ends the test at once instead of showing up later as a wrong
// result. The number is the thread's last error, so the check belongs directly after the call it
// judges.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + " failed, error " + std::to_string(GetLastError()));
}

// A key that cannot be opened gives an empty handle, which the callers test before use.
RegKey OpenKey(HKEY root, const std::wstring& key, REGSAM access) {
  RegKey handle;
  if (RegOpenKeyExW(root, key.c_str(), 0, access, handle.Put()) != ERROR_SUCCESS) handle.Reset();
  return handle;
}

}  // namespace

// One character out for each one in, with a question mark for those beyond ASCII: Später becomes
// Sp?ter. Good for messages, not for paths that are to be opened.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

std::wstring Lower(std::wstring text) {
  // Works in place on the length given, so the text keeps its length.
  CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::vector<std::wstring> Arguments() {
  int count = 0;
  // The call returns one block holding both the pointers and the strings. The owner frees it on
  // return, after the vector has copied the strings. The first entry is the program's name.
  const LocalMemory owner(CommandLineToArgvW(GetCommandLineW(), &count));
  const auto* args = static_cast<const LPWSTR*>(owner.Get());
  if (args == nullptr) return {};
  return std::vector<std::wstring>(args, args + count);
}

// --- Registry

std::optional<std::wstring> ReadText(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view) {
  const RegKey handle = OpenKey(root, key, KEY_QUERY_VALUE | view);
  if (!handle) return std::nullopt;
  wchar_t buffer[1024] = {};
  // One character is held back so that the buffer always ends in a NUL. That leaves 2046 bytes, or
  // 1022 characters and their terminator; a longer text gives nothing.
  DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
  // The flag admits REG_SZ alone, so a value of another type reads as absent.
  if (RegGetValueW(handle.Get(), nullptr, name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(buffer);
}

bool WriteText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text, REGSAM view) {
  RegKey handle;
  // Creates the key along with missing parents, so callers need not prepare the path.
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, handle.Put(), nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(handle.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) ==
         ERROR_SUCCESS;
}

std::optional<DWORD> ReadNumber(HKEY root, const std::wstring& key, const wchar_t* name) {
  DWORD value = 0;
  DWORD bytes = sizeof(value);
  // Only a REG_DWORD counts; digits stored as text give nothing.
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

bool WriteNumber(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value) {
  RegKey handle;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, handle.Put(), nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  return RegSetValueExW(handle.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
         ERROR_SUCCESS;
}

void DeleteValue(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view) {
  // A missing key or value is no error, since the wanted state is already there.
  if (const RegKey handle = OpenKey(root, key, KEY_SET_VALUE | view)) RegDeleteValueW(handle.Get(), name);
}

bool KeyExists(HKEY root, const std::wstring& key) { return OpenKey(root, key, KEY_READ).Valid(); }

// The terminator is part of the bytes, so N gives four of them; a comparison with ReadValue
// depends on that.
StoredValue TextValue(const std::wstring& text, DWORD type) {
  const auto* first = reinterpret_cast<const BYTE*>(text.c_str());
  return {type, std::vector<BYTE>(first, first + (text.size() + 1) * sizeof(wchar_t))};
}

StoredValue NumberValue(DWORD number) {
  const auto* first = reinterpret_cast<const BYTE*>(&number);
  return {REG_DWORD, std::vector<BYTE>(first, first + sizeof(number))};
}

// Stores any type with its raw bytes, as a counterpart to ReadValue.
bool WriteValue(HKEY root, const std::wstring& key, const wchar_t* name, const StoredValue& value, REGSAM view) {
  RegKey handle;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, handle.Put(), nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // The old value goes first because REG_NONE means that no value shall exist. In that case the
  // function succeeds with the key in place and the name absent.
  RegDeleteValueW(handle.Get(), name);
  if (value.type == REG_NONE) return true;
  return RegSetValueExW(handle.Get(), name, 0, value.type, value.bytes.data(),
                        static_cast<DWORD>(value.bytes.size())) == ERROR_SUCCESS;
}

// Gives a default StoredValue when the key or the value is missing, and also when the data is
// longer than 256 bytes.
StoredValue ReadValue(HKEY root, const std::wstring& key, const wchar_t* name) {
  RegKey handle;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, handle.Put()) != ERROR_SUCCESS) return {};
  StoredValue value;
  value.bytes.resize(256);
  DWORD size = static_cast<DWORD>(value.bytes.size());
  if (RegQueryValueExW(handle.Get(), name, nullptr, &value.type, value.bytes.data(), &size) != ERROR_SUCCESS) return {};
  // Cut to the stored length, so that two values can be compared byte for byte.
  value.bytes.resize(size);
  return value;
}

void SetInstalledPath(const std::wstring& game, const std::wstring& path) {
  // Written in the 32-bit view, the one in which RemoveGames later deletes.
  Check(WriteText(HKEY_LOCAL_MACHINE, std::wstring(GamesKey) + L"\\" + game, L"Installed Path", path, KEY_WOW64_32KEY),
        "writing Installed Path");
}

// Takes everything below the publisher's key in that view, not only what the tests wrote.
// RegDeleteTreeW has no view argument, so the parent is opened in the 32-bit view first.
void RemoveGames() {
  if (const RegKey software = OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE", KEY_ALL_ACCESS | KEY_WOW64_32KEY)) {
    RegDeleteTreeW(software.Get(), L"Bethesda Softworks");
  }
}

// A setting is a value named Value in a key named after its section; anything but REG_SZ reads as
// nothing.
std::optional<std::wstring> GetSetting(const std::wstring& section) {
  return ReadText(HKEY_CURRENT_USER, std::wstring(SettingsKey) + L"\\" + section, L"Value");
}

void SetSetting(const std::wstring& section, const std::wstring& text) {
  const std::wstring sub = std::wstring(SettingsKey) + L"\\" + section;
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  // RegSetKeyValueW makes the section's key when it is missing, so this also works right after
  // RemoveSettings.
  Check(RegSetKeyValueW(HKEY_CURRENT_USER, sub.c_str(), L"Value", REG_SZ, text.c_str(), bytes) == ERROR_SUCCESS,
        "RegSetKeyValueW");
}

void RemoveSetting(const std::wstring& section) {
  const std::wstring sub = std::wstring(SettingsKey) + L"\\" + section;
  RegDeleteKeyValueW(HKEY_CURRENT_USER, sub.c_str(), L"Value");
}

// Deletes the whole settings key, including settings that no test wrote.
void RemoveSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, SettingsKey); }

namespace {
constexpr wchar_t ShellFoldersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
}

std::optional<std::wstring> GetDocumentsEntry() {
  wchar_t buffer[MAX_PATH] = {};
  DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
  // RRF_NOEXPAND keeps variables such as %USERPROFILE% as written; otherwise restoring the entry
  // would replace them by a fixed path.
  if (RegGetValueW(HKEY_CURRENT_USER, ShellFoldersKey, L"Personal", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                   buffer, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(buffer);
}

// Without a text the entry is deleted, so that a state in which there was none can be restored as
// well.
void SetDocumentsEntry(const std::optional<std::wstring>& entry) {
  if (!entry) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, ShellFoldersKey, L"Personal");
    return;
  }
  const auto bytes = static_cast<DWORD>((entry->size() + 1) * sizeof(wchar_t));
  Check(RegSetKeyValueW(HKEY_CURRENT_USER, ShellFoldersKey, L"Personal", REG_EXPAND_SZ, entry->c_str(), bytes) ==
            ERROR_SUCCESS,
        "RegSetKeyValueW Personal");
}

// Returns the old entry, which the caller has to pass to SetDocumentsEntry at the end. It is read
// before the change, and the folder is made before the entry points to it.
std::optional<std::wstring> PointDocumentsAt(const std::wstring& folder) {
  std::optional<std::wstring> saved = GetDocumentsEntry();
  MakeFolders(folder);
  SetDocumentsEntry(folder);
  return saved;
}

// --- Folders

std::wstring KnownFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, buffer))) return L"";
  // Trailing backslashes are removed below, because callers append parts that begin with one.
  std::wstring path = buffer;
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring Documents() { return KnownFolder(CSIDL_PERSONAL); }

// The Unix path Wine gives a Windows one, through its own export; "" when
// there is none.
std::wstring UnixPathOf(const std::wstring& path) {
  using Fn = char*(CDECL*)(LPCWSTR);
  const auto get = reinterpret_cast<Fn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!get) return L"";
  char* unix = get(path.c_str());
  if (!unix) return L"";
  const std::string bytes = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
  return text;
}
std::wstring ProgramFiles() { return KnownFolder(CSIDL_PROGRAM_FILES); }
std::wstring LocalAppData() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
  return std::wstring(buffer, length);
}
std::wstring TargetFolder(const std::wstring& game) {
  return Documents() + L"\\My Games\\" + game + L"\\Screen Shots";
}

void MakeFolders(const std::wstring& path) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path), error);
  // What counts is that the path exists afterwards, so a folder that was already there passes too.
  Check(Exists(path), "create_directories");
}

void RemoveTree(const std::wstring& path) {
  // Takes the error instead of letting remove_all throw, so cleaning up cannot end a test.
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(path), error);
}

// True for files and folders alike.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data{};
  const FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
  if (!find) return names;
  do {
    // Folders are left out, which also drops the . and .. entries.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(data.cFileName);
  } while (FindNextFileW(find.Get(), &data));
  // The system promises no particular order, so sorting makes the list comparable with a fixed
  // one.
  std::sort(names.begin(), names.end());
  return names;
}

// --- Bitmaps

FILETIME UtcTime(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  FILETIME file{};
  // Refuses dates that do not exist, such as 30 February, by throwing.
  Check(SystemTimeToFileTime(&time, &file) != 0, "SystemTimeToFileTime");
  return file;
}

namespace {

// A gradient with some noise, as a game's screenshot, 24-bit bottom-up; the
// row padding is noise too.
std::vector<std::uint8_t> BitmapBytes(int width, int height) {
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  // Rounds a row up to a multiple of four bytes: a width of 5 needs 15 and gets 16.
  const std::uint32_t stride = (w * 3 + 3) & ~3u;
  bmptest::BmpFields fields;
  fields.width = width;
  fields.height = height;
  fields.sizeImage = stride * h;
  fields.pixels.reserve(fields.sizeImage);
  // A fixed start value, so the same size always yields the same bytes and a test can repeat its
  // comparison.
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < stride; ++x) {
      noise = noise * 1103515245u + 12345u;
      // The mean of a horizontal and a vertical ramp. Padding bytes have no ramp and get just the
      // noise, 0 to 15.
      const std::uint32_t base = x < w * 3 ? (x * 255 / (w * 3) + y * 255 / h) / 2 : 0;
      fields.pixels.push_back(static_cast<std::uint8_t>(base + ((noise >> 16) & 15)));
    }
  }
  return bmptest::WriteBmp(fields);
}

UniqueHandle CreateForWriting(const std::wstring& path) {
  // Share mode 0: until the returned handle closes, others cannot open the file to read, write or
  // delete it.
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  Check(file.Valid(), "CreateFileW");
  return file;
}

}  // namespace

void WriteBitmap(const std::wstring& path, int width, int height, const FILETIME& stamp, bool truncated) {
  std::vector<std::uint8_t> data = BitmapBytes(width, height);
  // Keeps the 54 header bytes and half of the pixel data, while the header still states the full
  // size. A 2 by 2 picture shrinks from 70 bytes to 62.
  if (truncated) data.resize(54 + (data.size() - 54) / 2);
  const UniqueHandle file = CreateForWriting(path);
  DWORD written = 0;
  const BOOL ok = WriteFile(file.Get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  // Set after writing, since a write would renew the time. Only the last-write time changes; the
  // two nulls leave creation and access alone.
  SetFileTime(file.Get(), nullptr, nullptr, &stamp);
  Check(ok != 0 && written == data.size(), "WriteFile");
}

void WriteBitmapSlowly(const std::wstring& path, int width, int height, const FILETIME& stamp, int pieces,
                       std::chrono::milliseconds pause) {
  const std::vector<std::uint8_t> data = BitmapBytes(width, height);
  const UniqueHandle file = CreateForWriting(path);
  // Rounded up, so no more than the wanted number of pieces results: 100 bytes in 3 pieces go out
  // as 34, 34 and 32. pieces must be at least 1.
  const std::size_t piece = (data.size() + static_cast<std::size_t>(pieces) - 1) / static_cast<std::size_t>(pieces);
  bool ok = true;
  for (std::size_t at = 0; at < data.size() && ok; at += piece) {
    const auto size = static_cast<DWORD>(std::min(piece, data.size() - at));
    DWORD written = 0;
    ok = WriteFile(file.Get(), data.data() + at, size, &written, nullptr) != 0 && written == size;
    FlushFileBuffers(file.Get());
    // No pause after the last piece. The handle stays open through the pauses, so the file remains
    // closed to others until the end.
    if (at + piece < data.size()) std::this_thread::sleep_for(pause);
  }
  SetFileTime(file.Get(), nullptr, nullptr, &stamp);
  Check(ok, "WriteFile");
}

bool KeepForCheck(const std::wstring& variable, const std::wstring& path, const std::wstring& name) {
  wchar_t out[MAX_PATH] = {};
  if (GetEnvironmentVariableW(variable.c_str(), out, MAX_PATH) == 0) return true;
  MakeFolders(out);
  return CopyFileW(path.c_str(), (std::wstring(out) + L"\\" + name).c_str(), FALSE) != 0;
}

std::vector<std::uint8_t> ReadAll(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  // Shares everything, so reading does not stop another program from writing or deleting the file
  // meanwhile.
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return bytes;
  LARGE_INTEGER size{};
  GetFileSizeEx(file.Get(), &size);
  bytes.resize(static_cast<std::size_t>(size.QuadPart));
  DWORD read = 0;
  if (!bytes.empty()) ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  // Cut to what was really read; a failed read therefore gives an empty result, as a missing file
  // does.
  bytes.resize(read);
  return bytes;
}

// Finds the quality by trial: it scales the JPEG standard's luminance table for the values 1 to
// 100 and returns the first that equals table 0 in the file. The answer is -1 when the file is no
// JPEG, has no such table before its picture data, or uses a different one.
int JpegQuality(const std::wstring& path) {
  static constexpr std::array<int, 64> luminance{
      16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40, 57,
      69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
      81, 104, 113, 92, 49, 64,  78,  87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  // The file stores its table in zigzag order while the one above goes row by row; entry k gives
  // the row-by-row place of the k-th stored number.
  static constexpr std::array<int, 64> zigzag{0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                              12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                              35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                              58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  const std::vector<std::uint8_t> jpeg = ReadAll(path);
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return -1;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::uint8_t marker = jpeg[at + 1];
    // The segment length is big-endian and counts its own two bytes but not the marker, hence the
    // step of 2 + length at the end of the loop.
    const std::size_t length = static_cast<std::size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
    // After the start of scan comes compressed data, which cannot be walked by segments.
    if (marker == 0xDA) break;
    if (marker == 0xDB) {
      // One segment may hold several tables: an info byte plus 64 entries of one byte (65) or of
      // two bytes (129).
      for (std::size_t t = at + 4; t + 65 <= at + 2 + length;) {
        const bool wide = (jpeg[t] >> 4) != 0;
        if (!wide && (jpeg[t] & 15) == 0) {
          for (int q = 1; q <= 100; ++q) {
            // Quality 85 gives a scale of 30, so the first entry 16 becomes (480 + 50) / 100 = 5.
            // At 100 the scale is 0, and the clamp raises every entry to 1.
            const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
            bool match = true;
            for (std::size_t k = 0; k < 64 && match; ++k) {
              const int expected = std::clamp((luminance[static_cast<std::size_t>(zigzag[k])] * scale + 50) / 100, 1, 255);
              match = jpeg[t + 1 + k] == expected;
            }
            if (match) return q;
          }
          return -1;
        }
        t += wide ? 129 : 65;
      }
    }
    at += 2 + length;
  }
  return -1;
}

// --- Processes

void Manager::Start() {
  // Started from elsewhere: the manager finds listcrc.dll beside itself.
  Check(process_.Start(BinFolder() + L"\\SHOTWARD.exe", L"", L"C:\\"), "CreateProcessW SHOTWARD.exe");
}

bool Manager::WaitForExit(std::chrono::milliseconds timeout) {
  // A manager that was never started counts as ended.
  return !process_.Started() || process_.EndsWithin(timeout);
}

std::optional<std::chrono::milliseconds> Manager::Stop(std::chrono::milliseconds timeout) {
  const auto start = std::chrono::steady_clock::now();
  // Asks the manager to end by itself through the Quit setting, then measures how long that takes.
  // Kill follows in either case, so none is left running, but its time is not counted.
  SetSetting(L"Quit", L"Y");
  const bool ended = WaitForExit(timeout);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  Kill();
  if (!ended) return std::nullopt;
  return took;
}

std::vector<DWORD> ProcessesNamed(const std::wstring& image) {
  std::vector<DWORD> ids;
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return ids;
  PROCESSENTRY32W entry{};
  // The size must be set before the first call, or the enumeration fails.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    // Compares the file name without its path, regardless of case.
    if (lstrcmpiW(entry.szExeFile, image.c_str()) == 0) ids.push_back(entry.th32ProcessID);
  }
  return ids;
}

std::wstring ImageOf(DWORD processId) {
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  wchar_t image[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  // size is in characters. A process that is gone or may not be opened gives empty text.
  if (!process || !QueryFullProcessImageNameW(process.Get(), 0, image, &size)) return L"";
  return image;
}

void EndProcess(DWORD processId) {
  // SYNCHRONIZE is asked for as well, because the wait below needs it; the wait lets the process
  // be really gone before the caller goes on.
  if (const UniqueHandle process{OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId)}) {
    TerminateProcess(process.Get(), 1);
    WaitForSingleObject(process.Get(), 5000);
  }
}

void KillStrayManagers() {
  // Goes by name alone, so it also ends copies that no test started.
  for (const DWORD id : ProcessesNamed(L"SHOTWARD.exe")) EndProcess(id);
}

int ThreadCount(DWORD processId) {
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
    // A thread snapshot covers the whole system, so the threads are filtered by owner. An unknown
    // process gives 0, a failed snapshot -1.
    if (entry.th32OwnerProcessID == processId) ++count;
  }
  return count;
}

// --- Holder

namespace {
// Keeps the event names of several holders in one process apart; the process id in the tag does so
// between processes.
int holderCount = 0;
}

Holder::Holder(const std::wstring& path, bool letOthersRead) {
  const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++holderCount);
  const std::wstring releaseName = L"QuarrowHoldRelease-" + tag, readyName = L"QuarrowHoldReady-" + tag;
  // Both events must exist before the child starts, since it only opens them. They are
  // manual-reset, so a signal stays set even if nobody waits yet.
  release_.Reset(CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));
  const UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
  Check(process_.Start(ThisProgram(),
                       L"--hold \"" + path + L"\" " + releaseName + L" " + readyName + (letOthersRead ? L" read" : L"")),
        "CreateProcessW holder");
  // The process is waited for as well: if the child ends early because it cannot open the file,
  // the result is index 1, and Check throws without waiting out the 20 seconds.
  HANDLE both[2] = {ready.Get(), process_.Process()};
  Check(WaitForMultipleObjects(2, both, FALSE, 20000) == WAIT_OBJECT_0, "holder start");
}

void Holder::Release() {
  if (!process_.Started()) return;
  // Lets the child end by itself within ten seconds; End terminates it after that. A second call
  // does nothing, as no process is held any more.
  SetEvent(release_.Get());
  process_.EndsWithin(std::chrono::seconds(10));
  process_.End();
}

// The child's side of a Holder. Its exit code is 2 when an event cannot be opened, 3 when the file
// cannot, and 0 after holding it.
int HoldMain(const std::wstring& path, const std::wstring& releaseEvent, const std::wstring& readyEvent,
             bool letOthersRead) {
  const UniqueHandle release(OpenEventW(SYNCHRONIZE, FALSE, releaseEvent.c_str()));
  const UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, readyEvent.c_str()));
  if (!release || !ready) return 2;
  // No sharing at all, as a game that is still writing its bitmap; or a
  // reader that lets others read but not delete.
  const UniqueHandle file(letOthersRead
                              ? CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                              : CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                            nullptr));
  if (!file) return 3;
  // Signalled only once the file is open, so the Holder constructor returns with the file really
  // held.
  SetEvent(ready.Get());
  // The limit of two minutes ends the child even if its parent goes without signalling; returning
  // closes the file.
  WaitForSingleObject(release.Get(), 120000);
  return 0;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of zero, and it gets a last test after the final sleep. The call can overrun by about
  // one step.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace e2e
