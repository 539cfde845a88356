// A scripted platform for the manager's decisions: an in-memory file system
// with change notifications, a registry, a settings store, a virtual clock
// that sleeps, waits and timers advance, and an imaging stand-in.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "manager/ContentChecksum.h"
#include "shared/Fault.h"
#include "manager/ManagerPlatform.h"
#include "shared/Utilities.h"

namespace fake {

// The fake's name for a notification, in the order they were made.
using NotifyHandle = std::intptr_t;

struct File {
  std::wstring Path;  // as created
  DateTime Created;             // local time
  std::int32_t CreatedOffset = 0;  // its UTC offset, in minutes
  std::int32_t Width = 64, Height = 48;
  bool Bitmap = true;    // loads as a picture
  bool Locked = false;   // held open without sharing
  bool Undeletable = false;
  bool Link = false;     // a link, or a name that leads out of its folder
  bool Truncated = false;  // for JPEGs, PNGs and WebPs: cut short, without their end
  bool Png = false;        // a PNG, whose head is read as a PNG's
  bool Webp = false;       // a WebP, whose head and end are read as a WebP's
  std::uint64_t Pixels = 0;  // what the picture shows: another value, another content
  std::wstring Content;  // for JPEGs and PNGs: what was saved
  std::vector<imaging::JpegMarker> Markers;  // for JPEGs and PNGs: the extras saved
  // Drawn from the same counter as the folders' numbers and kept when AddFile writes the file
  // again.
  std::uint64_t Index = 0;    // the file's identity on its volume
  // A plain number that does not follow from the picture; AddFile sets it back to 100.
  std::uint64_t Size = 100;
  std::uint64_t Written = 0;  // last-write time
};

class FakePlatform;

class FakePicture final : public Manager::Picture {
 public:
  explicit FakePicture(FakePlatform& os) : os_(os) {}
  void CreateFromBMPData(std::vector<std::uint8_t> file) override;
  void Release() noexcept override;
  void Save(Manager::PictureKind kind, const std::wstring& filename, const Manager::SaveOptions& options,
            const imaging::JpegExtras& extras) override;
  imaging::PngComparison ReadBack(Manager::PictureKind kind, const std::wstring& filename) const override;
  std::vector<std::uint8_t> CopyAsDib() const override;
  std::int32_t Width() const noexcept override;
  std::int32_t Height() const noexcept override;

 private:
  // The checks every save makes before a file appears.
  void BeforeSave(const std::wstring& filename);
  void SaveJpeg(const std::wstring& filename, const Manager::SaveOptions& options, const imaging::JpegExtras& extras);
  void SavePng(const std::wstring& filename, const Manager::SaveOptions& options, const imaging::JpegExtras& extras);
  void SaveWebp(const std::wstring& filename, const Manager::SaveOptions& options, const imaging::JpegExtras& extras);
  FakePlatform& os_;
  std::wstring loaded_;
  std::int32_t width_ = 0, height_ = 0;
};

// The player's status and log as the manager wrote them, kept in memory.
struct FakeReport final : Manager::ReportClock {
  std::wstring StatusText;        // the last status written
  std::vector<std::string> Lines;  // the log, line by line
  // Does not follow the virtual clock; it stays put until a test changes it.
  DateTime Time{2026, 12, 18, 17, 0, 0};
  DateTime Now() override { return Time; }
  // The status as the window would read it.
  std::optional<ManagerStatus::Status> Status() const { return ManagerStatus::Decode(StatusText); }
  bool Logged(const std::string& part) const {
    return std::any_of(Lines.begin(), Lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; });
  }
};

// The games' INI files, by lower-cased path; ANSI read as Latin-1.
class FakeIniReader final : public GameIni::Reader {
 public:
  std::map<std::wstring, std::string> Files;
  void Put(const std::wstring& path, const std::string& bytes) { Files[LowerCase(path)] = bytes; }
  std::optional<std::string> ReadFile(const std::wstring& path) override {
    const auto it = Files.find(LowerCase(path));
    if (it == Files.end()) return std::nullopt;
    return it->second;
  }
  std::wstring FromAnsi(std::string_view bytes) override {
    std::wstring text;
    for (const char c : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return text;
  }
};

class FakePlatform final : public Manager::Platform, public Manager::ReportOutput {
 public:
  // --- State the tests set and look at
  bool OtherManager = false;  // another manager holds the session's object
  bool ImagerFails = false;
  bool SaveLeavesNoFile = false;
  bool DiskFull = false;  // every save fails for want of room
  std::map<std::wstring, std::wstring> Registry;  // key path + "|" + value name
  std::map<std::wstring, std::wstring> Settings;  // section -> text
  FakeIniReader Inis;                              // the games' own INI files
  // The folders the player added, name and folder, in the registry's order
  // (which discovery does not rely on).
  std::vector<std::pair<std::wstring, std::wstring>> AddedFolders;
  std::wstring ProgramFiles = L"C:\\Program Files";
  std::wstring Documents = L"C:\\users\\Player\\Documents\\";
  std::wstring LocalAppData = L"C:\\users\\Player\\AppData\\Local";
  std::set<std::wstring> ReadOnlyFolders;  // lower-cased
  std::vector<std::wstring> Log;           // notable calls in order
  std::int32_t SettingReads = 0;
  std::map<std::wstring, std::int32_t> ReadsOf;  // setting reads by section
  std::vector<std::int32_t> SavedQualities;
  std::vector<imaging::JpegExtras> SavedExtras;
  LocalTime Clock{{2026, 12, 18, 17, 0, 0}, 60, 0};  // the current time, for files without one
  std::int64_t Now = 0;                     // virtual milliseconds
  std::int64_t Limit = 10 * 60 * 1000;      // runaway guard
  std::function<std::optional<Manager::WaitSaw>()> ScriptedWait;  // answers a wait when set
  std::function<void(const std::wstring&)> OnListFile;         // called for each listed name
  int FailNotificationsLeft = 0;
  int FailTimersLeft = 0;
  std::vector<std::wstring> Failures;  // texts handed to the failure hook
  // The largest side a picture may have before the load refuses it.
  std::int32_t LargestPicture = 65500;
  // Runs after a bitmap is read, before the load answers (a rewrite then).
  std::function<void(const std::wstring&)> AfterLoad;
  // Runs after a JPEG or PNG is saved, with its path.
  std::function<void(const std::wstring&)> AfterSave;
  // Runs as a save starts, with its path: a Fault it raises fails the save.
  std::function<void(const std::wstring&)> OnSave;
  // The PNGs and WebPs saved, in order.
  std::vector<std::wstring> SavedPngs;
  std::vector<std::wstring> SavedWebps;
  // Answers the read-back of a PNG or WebP when set; else it holds the
  // picture when it was saved from it and is whole.
  std::function<std::optional<imaging::PngComparison>(const std::wstring&)> PngAnswer;

  // The seam's crossings (each call down, each callback up) while counting.
  bool Counting = false;
  std::vector<std::wstring> Crossings;
  std::wstring CountUntil;  // the crossing after which counting stops
  // The crossing named in CountUntil is still recorded before the counting stops.
  void Cross(const wchar_t* call) {
    if (!Counting) return;
    Crossings.push_back(call);
    if (CountUntil == call) Counting = false;
  }

  // --- File system helpers
  static std::wstring Key(const std::wstring& path) { return LowerCase(path); }
  // A drive's root keeps its backslash, as the manager keeps it.
  static std::wstring ParentOf(const std::wstring& path) {
    const std::size_t slash = path.rfind(L'\\');
    return path.substr(0, slash == 2 && path[1] == L':' && path.size() > 3 ? 3 : slash);
  }

  void AddFolder(const std::wstring& path) {
    std::wstring p = path;
    while (!p.empty() && p.back() == L'\\') p.pop_back();
    if (p.size() == 2 && p[1] == L':') {
      folders_.emplace(Key(p + L"\\"), ++nextIndex_);
      return Changed(p + L"\\");
    }
    for (std::size_t at = p.find(L'\\'); ; at = p.find(L'\\', at + 1)) {
      const std::wstring prefix = at == std::wstring::npos ? p : p.substr(0, at);
      if (prefix.size() > 2) folders_.emplace(Key(prefix), ++nextIndex_);
      if (at == std::wstring::npos) break;
    }
    Changed(p);
  }
  void RemoveFolder(const std::wstring& path) {
    const std::wstring key = Key(path);
    for (auto it = folders_.begin(); it != folders_.end();) {
      it = it->first == key || it->first.rfind(key + L"\\", 0) == 0 ? folders_.erase(it) : std::next(it);
    }
    for (auto it = files_.begin(); it != files_.end();) {
      it = it->first.rfind(key + L"\\", 0) == 0 ? files_.erase(it) : std::next(it);
    }
    Changed(ParentOf(path));
  }
  bool HasFolder(const std::wstring& path) const { return folders_.count(Key(path)) != 0; }
  // Deleted and made again at once, as another program may do.
  void ReplaceFolder(const std::wstring& path) {
    RemoveFolder(path);
    AddFolder(path);
  }

  File& AddFile(const std::wstring& path, DateTime created = {2012, 1, 1, 9, 5, 3}) {
    // Makes the entry if there is none, but not the folder above it. The returned reference stays
    // good until the file is erased, since a map does not move its elements.
    File& file = files_[Key(path)];
    // Written anew under the same name: the same file, a new content.
    const std::uint64_t index = file.Index != 0 ? file.Index : ++nextIndex_;
    // Puts every field back to its default, Locked and Link included, which is why the index had
    // to be read first.
    file = File{};
    file.Path = path;
    file.Created = created;
    file.Index = index;
    // A counter and not a time, so two writes in the same virtual millisecond still differ.
    file.Written = ++writeClock_;
    file.Pixels = file.Written;
    Changed(ParentOf(path));
    return file;
  }
  bool HasFile(const std::wstring& path) const { return files_.count(Key(path)) != 0; }
  const File* FindFile(const std::wstring& path) const {
    auto it = files_.find(Key(path));
    return it == files_.end() ? nullptr : &it->second;
  }
  File* FindFile(const std::wstring& path) {
    auto it = files_.find(Key(path));
    return it == files_.end() ? nullptr : &it->second;
  }
  void EraseFile(const std::wstring& path) {
    files_.erase(Key(path));
    // Signals the folder's watchers even if there was no such file.
    Changed(ParentOf(path));
  }
  // Names of the files directly in folder, sorted.
  std::vector<std::wstring> FilesIn(const std::wstring& folder) const {
    std::vector<std::wstring> names;
    const std::wstring key = Key(folder);
    for (const auto& [k, file] : files_) {
      // Comparing the parent leaves out files in subfolders. The names keep the case they were
      // created with.
      if (Key(ParentOf(file.Path)) == key) names.push_back(file.Path.substr(file.Path.rfind(L'\\') + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void InstallGame(const std::wstring& game, const std::wstring& installedPath, bool createFolder = true) {
    // The path is stored just as given, a trailing backslash included; AddFolder trims its own
    // copy. Without createFolder the value points to a folder that nobody has made.
    Registry[L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bethesda Softworks\\" + game + L"|Installed Path"] = installedPath;
    if (createFolder) AddFolder(installedPath);
  }

  // Runs action once the virtual clock reaches at.
  void At(std::int64_t at, std::function<void()> action) { events_.emplace(at, std::move(action)); }

  std::size_t OpenNotifications() const {
    return static_cast<std::size_t>(std::count_if(notes_.begin(), notes_.end(), [](auto& n) { return n.second.Open; }));
  }
  std::size_t LiveTimers() const { return timers_.size(); }
  // The open notification on a folder, by the fake's name for it; 0 for none.
  NotifyHandle OpenNotificationOn(const std::wstring& folder) const {
    for (const auto& [handle, note] : notes_) {
      if (note.Open && note.Folder == Key(folder)) return handle;
    }
    return 0;
  }

  // --- Platform
  void GetOSVersion() override {
    Cross(L"GetOSVersion");
    Log.push_back(L"GetOSVersion");
  }
  bool TakeManagerInstance() override {
    Cross(L"TakeManagerInstance");
    Log.push_back(L"TakeManagerInstance");
    return !OtherManager;
  }
  void SetPriority(std::int32_t thread, std::uint32_t cls) override {
    Cross(L"SetPriority");
    Log.push_back(L"SetPriority " + std::to_wstring(thread) + L" " + std::to_wstring(cls));
  }
  void ShowFault(long number, const std::wstring& text) override {
    Cross(L"ShowFault");
    Log.push_back(L"ShowFault " + std::to_wstring(number) + L" " + text);
  }
  FakeReport Report;
  Manager::ReportOutput& StatusOutput() override { return *this; }
  Manager::ReportClock& StatusClock() override { return Report; }
  bool WriteStatus(const std::wstring& text) override {
    Cross(L"WriteStatus");
    Report.StatusText = text;
    return true;
  }
  std::uint64_t LogSize() override {
    Cross(L"LogSize");
    return 0;
  }
  bool AppendLog(const std::string& bytes) override {
    Cross(L"AppendLog");
    Report.Lines.push_back(bytes);
    return true;
  }
  bool RotateLog() override { return true; }
  std::unique_ptr<Manager::Picture> CreateImager() override {
    Cross(L"CreateImager");
    Log.push_back(L"CreateImager");
    if (ImagerFails) throw Fault(429, L"ActiveX component can't create object");
    return std::make_unique<FakePicture>(*this);
  }
  std::wstring GetSetting(const std::wstring& app, const std::wstring& section, const std::wstring& key,
                          const std::wstring& def) override {
    Cross(L"GetSetting");
    if (app != L"SHOTWARD" || key != L"Value") throw std::logic_error("unexpected setting");
    ++SettingReads;
    ++ReadsOf[section];
    if (section == L"Quality") Log.push_back(L"ReadQuality");
    auto it = Settings.find(section);
    return it == Settings.end() ? def : it->second;
  }
  void SaveSetting(const std::wstring& app, const std::wstring& section, const std::wstring& key,
                   const std::wstring& text) override {
    Cross(L"SaveSetting");
    if (app != L"SHOTWARD" || key != L"Value") throw std::logic_error("unexpected setting");
    Log.push_back(L"SaveSetting " + section + L"=" + text);
    Settings[section] = text;
  }
  std::wstring ProgramFilesFolder() override {
    Cross(L"ProgramFilesFolder");
    return ProgramFiles;
  }
  GameIni::Reader& IniReader() override { return Inis; }
  std::wstring DocumentsFolder() override {
    Cross(L"DocumentsFolder");
    return Documents;
  }
  std::wstring GetMyEnv(const std::wstring& name) override {
    Cross(L"GetMyEnv");
    return name == L"LOCALAPPDATA" ? LocalAppData : L"";
  }
  std::optional<std::wstring> GetStringValue(const std::wstring& keyPath, const std::wstring& valueName,
                                             bool cleanUp) override {
    Cross(L"GetStringValue");
    if (cleanUp) throw std::logic_error("clean-up flag set");
    auto it = Registry.find(keyPath + L"|" + valueName);
    if (it == Registry.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::pair<std::wstring, std::wstring>> GetStringValues(const std::wstring& keyPath) override {
    Cross(L"GetStringValues");
    if (keyPath != L"HKEY_CURRENT_USER\\Software\\SHOTWARD\\Folders") return {};
    return AddedFolders;
  }
  bool PathExists(const std::wstring& path) override {
    Cross(L"PathExists");
    if (path.size() < 2) return false;
    std::wstring p = path;
    if (p.size() > 3 && p.back() == L'\\') p.pop_back();
    return HasFolder(p) || HasFile(p);
  }
  bool MakePath(const std::wstring& folder) override {
    Cross(L"MakePath");
    Log.push_back(L"MakePath " + folder);
    if (!MakePathAllowed(folder)) return false;
    // As on Windows, a file in the way of any of its folders stops it.
    for (std::wstring part = folder; part.find(L'\\') != part.npos; part = ParentOf(part)) {
      if (HasFile(part)) return false;
    }
    AddFolder(folder);
    return true;
  }
  std::function<bool(const std::wstring&)> MakePathAllowed = [](const std::wstring&) { return true; };
  int ExistsQueries = 0;
  bool FileExists(const std::wstring& path, bool requireContent) override {
    Cross(L"FileExists");
    ++ExistsQueries;
    const File* file = FindFile(path);
    if (file == nullptr) return !requireContent && HasFolder(path);
    return !requireContent || file->Bitmap || !file->Content.empty();
  }
  LocalTime CaptureTime(const std::wstring& path) override {
    Cross(L"CaptureTime");
    const File* file = FindFile(path);
    if (file == nullptr) return Clock;
    return LocalTime{file->Created, file->CreatedOffset, UtcTicksOf(file->Created, file->CreatedOffset)};
  }
  static std::uint64_t UtcTicksOf(const DateTime& local, std::int32_t offset) {
    const auto ticks = UtcTicks(local).value_or(0);
    return ticks - static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) * 60) * TicksPerSecond;
  }
  bool RemoveFile(const std::wstring& path) override {
    Cross(L"RemoveFile");
    Log.push_back(L"RemoveFile " + path);
    File* file = FindFile(path);
    if (file == nullptr || file->Locked || file->Undeletable) return false;
    EraseFile(path);
    return true;
  }
  std::optional<Manager::FileIdentity> Identify(const std::wstring& path) override {
    Cross(L"Identify");
    return IdentityOf(path);
  }
  std::optional<Manager::FileIdentity> IdentityOf(const std::wstring& path) const {
    if (const File* file = FindFile(path)) return Manager::FileIdentity{1, file->Index, file->Size, file->Written};
    auto folder = folders_.find(Key(path));
    if (folder != folders_.end()) return Manager::FileIdentity{1, folder->second, 0, 0};
    return std::nullopt;
  }
  Manager::BitmapHold HoldBitmap(const std::wstring& folder, const std::wstring& name) override;
  std::vector<std::uint8_t> ReadFileEnd(const std::wstring& path, std::size_t bytes) override {
    Cross(L"ReadFileEnd");
    const File* file = FindFile(path);
    if (file == nullptr || file->Locked) return {};
    if (file->Webp) {
      std::vector<std::uint8_t> end = WebpEnd(*file);
      if (file->Truncated) end.pop_back();
      if (end.size() > bytes) end.erase(end.begin(), end.end() - static_cast<std::ptrdiff_t>(bytes));
      return end;
    }
    if (file->Png) {
      std::vector<std::uint8_t> end = PngChunk("IEND", {});
      end.insert(end.begin(), 0x00);
      if (file->Truncated) end.pop_back();
      if (end.size() > bytes) end.erase(end.begin(), end.end() - static_cast<std::ptrdiff_t>(bytes));
      return end;
    }
    std::vector<std::uint8_t> end{0x00, 0xFF, file->Truncated ? std::uint8_t{0x00} : std::uint8_t{0xD9}};
    if (end.size() > bytes) end.erase(end.begin(), end.end() - static_cast<std::ptrdiff_t>(bytes));
    return end;
  }
  int Holds = 0;  // bitmaps held, to count the work a batch does
  std::vector<std::uint8_t> ReadFileStart(const std::wstring& path, std::size_t bytes) override {
    Cross(L"ReadFileStart");
    const File* file = FindFile(path);
    if (file == nullptr || file->Locked) return {};
    if (file->Webp) {
      std::vector<std::uint8_t> start = WebpStart(*file);
      if (start.size() > bytes) start.resize(bytes);
      return start;
    }
    if (file->Png) {
      std::vector<std::uint8_t> start = PngStart(*file);
      if (start.size() > bytes) start.resize(bytes);
      return start;
    }
    std::vector<std::uint8_t> start{0xFF, 0xD8};
    for (const imaging::JpegMarker& m : file->Markers) {
      start.insert(start.end(), {0xFF, m.code, static_cast<std::uint8_t>((m.data.size() + 2) >> 8),
                                 static_cast<std::uint8_t>(m.data.size() + 2)});
      start.insert(start.end(), m.data.begin(), m.data.end());
    }
    // The frame header with the picture's size, then the scan.
    start.insert(start.end(), {0xFF, 0xC2, 0x00, 0x11, 0x08, static_cast<std::uint8_t>(file->Height >> 8),
                               static_cast<std::uint8_t>(file->Height), static_cast<std::uint8_t>(file->Width >> 8),
                               static_cast<std::uint8_t>(file->Width), 0xFF, 0xDA});
    if (start.size() > bytes) start.resize(bytes);
    return start;
  }
  // A chunk as PNG writes it: length, type, data, CRC-32 of type and data.
  static std::vector<std::uint8_t> PngChunk(const std::string& type, std::vector<std::uint8_t> data) {
    std::vector<std::uint8_t> chunk;
    const auto big = [&chunk](std::uint32_t v) {
      for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    big(static_cast<std::uint32_t>(data.size()));
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    big(FileWatch::ContentChecksum(std::span(chunk).subspan(4)));
    return chunk;
  }
  // A PNG's head as the imaging component writes it: IHDR, each comment as
  // a Comment text (iTXt when outside ASCII), then the pixels' first chunk.
  static std::vector<std::uint8_t> PngStart(const File& file) {
    std::vector<std::uint8_t> start{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto append = [&start](const std::vector<std::uint8_t>& chunk) {
      start.insert(start.end(), chunk.begin(), chunk.end());
    };
    std::vector<std::uint8_t> ihdr;
    for (const std::uint32_t v : {static_cast<std::uint32_t>(file.Width), static_cast<std::uint32_t>(file.Height)}) {
      for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    append(PngChunk("IHDR", ihdr));
    for (const imaging::JpegMarker& m : file.Markers) {
      if (m.code != 0xFE) continue;
      const bool ascii = std::all_of(m.data.begin(), m.data.end(), [](std::uint8_t c) { return c < 0x80; });
      std::vector<std::uint8_t> text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
      if (!ascii) text.insert(text.end(), {0, 0, 0, 0});
      text.insert(text.end(), m.data.begin(), m.data.end());
      append(PngChunk(ascii ? "tEXt" : "iTXt", text));
    }
    append(PngChunk("IDAT", {0x78, 0x01}));
    return start;
  }
  // A WebP as the imaging component writes it: the RIFF head with VP8X and
  // the picture's size, the lossless image, then the EXIF chunk and the
  // source record's chunk, which ends the file.
  static void PutLittle(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  static void PutRiffChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    out.insert(out.end(), type, type + 4);
    PutLittle(out, static_cast<std::uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) out.push_back(0);
  }
  static std::vector<std::uint8_t> WebpStart(const File& file) {
    std::vector<std::uint8_t> start{'R', 'I', 'F', 'F'};
    PutLittle(start, static_cast<std::uint32_t>(file.Size), 4);
    start.insert(start.end(), {'W', 'E', 'B', 'P'});
    std::vector<std::uint8_t> vp8x{0x08, 0, 0, 0};
    PutLittle(vp8x, static_cast<std::uint32_t>(file.Width - 1), 3);
    PutLittle(vp8x, static_cast<std::uint32_t>(file.Height - 1), 3);
    PutRiffChunk(start, "VP8X", vp8x);
    std::vector<std::uint8_t> vp8l{0x2F};
    PutLittle(vp8l, static_cast<std::uint32_t>(file.Width - 1) | static_cast<std::uint32_t>(file.Height - 1) << 14, 4);
    PutRiffChunk(start, "VP8L", vp8l);
    return start;
  }
  static std::vector<std::uint8_t> WebpEnd(const File& file) {
    std::vector<std::uint8_t> end{0x2F, 0x00, 0x11};  // the image data's last bytes
    for (const imaging::JpegMarker& m : file.Markers) {
      if (m.code == 0xE1 && m.data.size() > 6) PutRiffChunk(end, "EXIF", {m.data.begin() + 6, m.data.end()});
    }
    for (const imaging::JpegMarker& m : file.Markers) {
      if (m.code == 0xFE) PutRiffChunk(end, "QSRC", m.data);
    }
    return end;
  }
  void ReportFailure(const std::wstring& text) override {
    Cross(L"ReportFailure");
    Failures.push_back(text);
  }
  std::array<std::wstring, 12> MonthNames{L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                          L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  std::array<std::wstring, 12> AbbreviatedMonthNames() override {
    Cross(L"AbbreviatedMonthNames");
    return MonthNames;
  }
  bool FolderExists(const std::wstring& path) override {
    Cross(L"FolderExists");
    return HasFolder(path);
  }
  void ForEachFile(const std::wstring& folder, const std::function<bool(const std::wstring&)>& visit) override {
    Cross(L"ForEachFile");
    if (!HasFolder(folder)) throw Fault(76, L"Path not found");
    for (const std::wstring& name : FilesIn(folder)) {
      if (OnListFile) OnListFile(name);
      if (!visit(name)) return;
    }
  }
  void PumpMessages(std::int32_t limit, bool yield, std::int32_t hint) override {
    Cross(L"PumpMessages");
    DispatchTimers(limit);
    Advance(hint > 100 ? 100 : hint > 50 ? 50 : 15);
    if (yield) DispatchTimers(1 << 30);
  }
  void SleepAlertable(std::uint32_t ms) override {
    Cross(L"SleepAlertable");
    Log.push_back(L"Sleep " + std::to_wstring(ms));
    Advance(ms);
  }
  void DispatchWaitingMessages() override {
    Cross(L"DispatchWaitingMessages");
    DispatchTimers(1 << 30);
  }
  std::uintptr_t SetTimer(std::uint32_t interval, Manager::TimerTarget& target) override {
    Cross(L"SetTimer");
    if (FailTimersLeft > 0) {
      --FailTimersLeft;
      return 0;
    }
    const std::uintptr_t id = nextTimer_++;
    timers_[id] = Timer{interval, Now + interval, &target};
    return id;
  }
  void KillTimer(std::uintptr_t id) override {
    Cross(L"KillTimer");
    timers_.erase(id);
  }
  std::unique_ptr<Manager::ChangeNotification> WatchFolder(const std::wstring& folder) override;
  // The save's signals: the sounds played and the clipboard offers, each at
  // the virtual time it came.
  bool SoundFails = false;  // no sound device
  std::vector<std::int64_t> Sounds;
  struct ClipboardOffer {
    std::vector<std::uint8_t> Dib;
    std::wstring Path;
  };
  std::vector<ClipboardOffer> ClipboardOffers;
  std::uint64_t Ticks() override {
    Cross(L"Ticks");
    return static_cast<std::uint64_t>(Now);
  }
  bool PlayShutterSound() override {
    Cross(L"PlayShutterSound");
    if (SoundFails) return false;
    Sounds.push_back(Now);
    return true;
  }
  void OfferToClipboard(std::vector<std::uint8_t> dib, const std::wstring& path) override {
    Cross(L"OfferToClipboard");
    ClipboardOffers.push_back({std::move(dib), path});
  }

  Manager::WaitSaw WaitForChange(const std::vector<Manager::ChangeNotification*>& notifications,
                                 std::uint32_t ms) override;
  // The fake's name for a notification the manager holds; 0 for none.
  static NotifyHandle IdOf(const Manager::ChangeNotification* notification);
  int Waits = 0;

 private:
  friend class FakePicture;
  friend class FakeChange;
  struct Timer {
    std::uint32_t Interval;
    std::int64_t Due;
    Manager::TimerTarget* Target;
  };
  struct Note {
    std::wstring Folder;
    bool Signalled;
    bool Open;
    std::uint64_t FolderIndex;  // a folder made again under its name is another one
  };

  void Changed(const std::wstring& folder) {
    const std::wstring key = Key(folder);
    for (auto& [h, note] : notes_) {
      const auto watched = folders_.find(note.Folder);
      // A notification belongs to the folder it was opened on. Once that is removed, or another
      // one has taken its name, nothing signals it any more.
      if (watched == folders_.end() || watched->second != note.FolderIndex) continue;
      // A watch covers the whole tree below its folder, so a change in "C:\Games\Oblivion" also
      // signals a watch on "C:\Games".
      if (note.Open && (key == note.Folder || key.rfind(note.Folder + L"\\", 0) == 0)) note.Signalled = true;
    }
  }
  void Advance(std::int64_t ms) {
    const std::int64_t end = Now + ms;
    // The first event is looked up afresh each round, so an event added by an action still runs in
    // this call if it falls within the span.
    while (!events_.empty() && events_.begin()->first <= end) {
      // Taken out of the map before it runs, so an action that adds events or moves the clock
      // itself cannot run it twice.
      auto node = events_.extract(events_.begin());
      // An event set for a time already past runs now and does not turn the clock back.
      Now = std::max(Now, node.key());
      node.mapped()();
    }
    Now = end;
    if (Now > Limit) throw std::runtime_error("virtual time limit reached");
  }
  void DispatchTimers(int limit) {
    for (int n = 0; n < limit; ++n) {
      // Takes the due timer with the lowest number, not the one that has waited longest.
      auto due = std::find_if(timers_.begin(), timers_.end(), [&](auto& t) { return t.second.Due <= Now; });
      if (due == timers_.end()) return;
      // Counts from now, so missed intervals are not made up: a 100 ms timer due at 100 and
      // dispatched at 450 fires once and is next due at 550.
      due->second.Due = Now + due->second.Interval;
      // The target is copied and the due time set before the callback, because OnTimer may kill
      // its own timer and leave the iterator invalid.
      Manager::TimerTarget* target = due->second.Target;
      Cross(L"timer callback");
      target->OnTimer();
    }
  }

  std::map<std::wstring, std::uint64_t> folders_;  // with their identity
  std::uint64_t nextIndex_ = 0;
  std::uint64_t writeClock_ = 0;
  std::map<std::wstring, File> files_;
  std::multimap<std::int64_t, std::function<void()>> events_;
  std::map<std::uintptr_t, Timer> timers_;
  std::uintptr_t nextTimer_ = 1;
  // Entries are never erased, so the destructor and Renew of a notification find theirs.
  std::map<NotifyHandle, Note> notes_;
  // Starts above 0, which IdOf gives for no notification.
  NotifyHandle nextNote_ = 100;
};

// What the fake bitmap's bytes say: the file they were read from and what it
// showed then, so that a picture loaded is the one read.
inline std::vector<std::uint8_t> FakeBitmapBytes(const File& file) {
  // A readable header followed by the path, two bytes to a character, low byte first. A 64 by 48
  // bitmap whose Pixels are 7 starts with "64 48 1 7 ".
  std::string text = std::to_string(file.Width) + " " + std::to_string(file.Height) + " " +
                     (file.Bitmap ? "1" : "0") + " " + std::to_string(file.Pixels) + " ";
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  for (wchar_t c : file.Path) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8 & 0xFF));
  }
  return bytes;
}

inline void FakePicture::CreateFromBMPData(std::vector<std::uint8_t> bytes) {
  os_.Cross(L"CreateFromBMPData");
  // Cleared first, so a failed load leaves no picture behind rather than the previous one.
  loaded_.clear();
  const std::string text(bytes.begin(), bytes.end());
  int width = 0, height = 0, bitmap = 0;
  unsigned long long pixels = 0;
  int used = 0;
  // %n stores how many characters were read and does not count as a field, hence 4. For "64 48 1 7
  // " it stores 10, where the path begins. The zero high byte of the path's first letter ends
  // c_str(), but only after the header.
  if (std::sscanf(text.c_str(), "%d %d %d %llu %n", &width, &height, &bitmap, &pixels, &used) != 4) {
    throw Fault(481, L"Invalid picture");
  }
  if (bitmap == 0) throw Fault(481, L"Invalid picture");
  // A side equal to the limit still loads: with 65500, the first one refused is 65501.
  if (width > os_.LargestPicture || height > os_.LargestPicture) throw Fault(7, L"bitmap dimensions beyond the limits");
  for (std::size_t at = static_cast<std::size_t>(used); at + 1 < bytes.size(); at += 2) {
    loaded_ += static_cast<wchar_t>(bytes[at] | bytes[at + 1] << 8);
  }
  width_ = width;
  height_ = height;
}

// A hold as the platform gives it: refused while the file is held by
// another program; for reading only when it may not be deleted.
class FakeHeld final : public Manager::HeldFile {
 public:
  // Whether it may be removed is settled when the hold is taken. The file itself is looked up by
  // its path on each call, so one erased meanwhile gives no bytes and no checksum.
  FakeHeld(FakePlatform& os, std::wstring path, bool removable)
      : os_(os), path_(std::move(path)), removable_(removable) {}
  std::optional<std::vector<std::uint8_t>> ReadAll() override {
    os_.Cross(L"ReadAll");
    const File* file = os_.FindFile(path_);
    if (file == nullptr) return std::nullopt;
    // The bytes are taken before the hook runs, so a rewrite in AfterLoad leaves the caller with
    // the old content while the file already has the new.
    std::vector<std::uint8_t> bytes = FakeBitmapBytes(*file);
    if (os_.AfterLoad) os_.AfterLoad(path_);
    return bytes;
  }
  std::optional<std::uint32_t> Checksum() override {
    os_.Cross(L"Checksum");
    const File* file = os_.FindFile(path_);
    if (file == nullptr) return std::nullopt;
    // Made from the same bytes that ReadAll gives, so a rewrite between the two calls shows as a
    // different checksum.
    return FileWatch::ContentChecksum(FakeBitmapBytes(*file));
  }
  bool InFolder() override {
    os_.Cross(L"InFolder");
    const File* file = os_.FindFile(path_);
    // Asked again here because a test may turn the file into a link after the hold was granted.
    return file != nullptr && !file->Link;
  }
  bool Remove() override {
    os_.Cross(L"Remove");
    // A refused removal leaves no entry in Log, unlike a failed RemoveFile.
    if (!removable_) return false;
    os_.Log.push_back(L"Remove " + path_);
    os_.EraseFile(path_);
    return true;
  }

 private:
  FakePlatform& os_;
  std::wstring path_;
  bool removable_;
};

inline Manager::BitmapHold FakePlatform::HoldBitmap(const std::wstring& folder, const std::wstring& name) {
  Cross(L"HoldBitmap");
  ++Holds;
  // As the Win32 side joins them: a root's own backslash is not doubled.
  const std::wstring path = (!folder.empty() && folder.back() == L'\\' ? folder : folder + L"\\") + name;
  File* file = FindFile(path);
  if (file == nullptr) return {Manager::HoldOutcome::Missing, nullptr, std::nullopt};
  if (file->Locked) return {Manager::HoldOutcome::InUse, nullptr, std::nullopt};
  if (file->Link) return {Manager::HoldOutcome::NotInFolder, nullptr, std::nullopt};
  return {Manager::HoldOutcome::Held, std::make_unique<FakeHeld>(*this, path, !file->Undeletable), IdentityOf(path)};
}

// A notification as the platform gives it: closed when its owner lets it go.
class FakeChange final : public Manager::ChangeNotification {
 public:
  FakeChange(FakePlatform& os, NotifyHandle id) : os_(os), id_(id) {}
  ~FakeChange() override {
    os_.Cross(L"close notification");
    // Only marked as closed, which takes it out of OpenNotifications and keeps Changed from
    // signalling it.
    os_.notes_.at(id_).Open = false;
  }
  FakeChange(const FakeChange&) = delete;
  FakeChange& operator=(const FakeChange&) = delete;
  void Renew() override {
    os_.Cross(L"Renew");
    os_.Log.push_back(L"Renew " + std::to_wstring(id_));
    auto it = os_.notes_.find(id_);
    // The mark is cleared only here. A wait that reports a change leaves it set, so without Renew
    // the next wait answers at once with the same notification. Several changes before Renew count
    // as one.
    if (it != os_.notes_.end()) it->second.Signalled = false;
  }
  NotifyHandle Id() const { return id_; }

 private:
  FakePlatform& os_;
  NotifyHandle id_;
};

inline NotifyHandle FakePlatform::IdOf(const Manager::ChangeNotification* notification) {
  // The cast holds because WatchFolder hands out nothing but FakeChange objects.
  return notification == nullptr ? 0 : static_cast<const FakeChange*>(notification)->Id();
}

inline std::unique_ptr<Manager::ChangeNotification> FakePlatform::WatchFolder(const std::wstring& folder) {
  Cross(L"WatchFolder");
  Log.push_back(L"Notify " + folder);
  if (FailNotificationsLeft > 0) {
    --FailNotificationsLeft;
    return nullptr;
  }
  const NotifyHandle handle = nextNote_++;
  const auto watched = folders_.find(Key(folder));
  // A folder that does not exist gets number 0, which no folder has because they start at 1. The
  // notification then never signals, even if the folder is made later.
  notes_[handle] = Note{Key(folder), false, true, watched == folders_.end() ? 0 : watched->second};
  return std::make_unique<FakeChange>(*this, handle);
}

inline Manager::WaitSaw FakePlatform::WaitForChange(const std::vector<Manager::ChangeNotification*>& notifications,
                                                    std::uint32_t ms) {
  Cross(L"WaitForChange");
  ++Waits;
  // The wait's clock is the virtual one.
  const auto at = [this](Manager::WaitSaw saw) {
    saw.At = static_cast<std::uint64_t>(Now);
    return saw;
  };
  if (ScriptedWait) {
    if (auto answer = ScriptedWait()) {
      Advance(ms);
      return at(*answer);
    }
  }
  const std::int64_t end = Now + ms;
  while (true) {
    // Any number of notifications, as the seam promises.
    for (std::size_t i = 0; i < notifications.size(); ++i) {
      auto it = notes_.find(IdOf(notifications[i]));
      if (it != notes_.end() && it->second.Open && it->second.Signalled) {
        return at({Manager::WaitSaw::Kind::Change, i});
      }
    }
    if (events_.empty() || events_.begin()->first > end) break;
    Advance(std::max<std::int64_t>(0, events_.begin()->first - Now));
  }
  Advance(end - Now);
  return at({Manager::WaitSaw::Kind::Timeout, 0});
}

inline void FakePicture::BeforeSave(const std::wstring& filename) {
  if (loaded_.empty()) throw Fault(481, L"No picture");
  const std::wstring folder = FakePlatform::ParentOf(filename);
  if (!os_.HasFolder(folder)) throw Fault(76, L"Path not found");
  if (os_.ReadOnlyFolders.count(FakePlatform::Key(folder))) throw Fault(70, L"Permission denied");
  if (os_.HasFile(filename)) throw Fault(58, L"File already exists");
  if (os_.DiskFull) throw Fault(61, L"Disk full");
  if (os_.OnSave) os_.OnSave(filename);
}

inline void FakePicture::Save(Manager::PictureKind kind, const std::wstring& filename,
                               const Manager::SaveOptions& options, const imaging::JpegExtras& extras) {
  switch (kind) {
    case Manager::PictureKind::Jpeg: return SaveJpeg(filename, options, extras);
    case Manager::PictureKind::Png: return SavePng(filename, options, extras);
    case Manager::PictureKind::Webp: return SaveWebp(filename, options, extras);
  }
  throw std::logic_error("unexpected kind of picture");
}

inline void FakePicture::SaveJpeg(const std::wstring& filename, const Manager::SaveOptions& options,
                                  const imaging::JpegExtras& extras) {
  os_.Cross(L"SaveAsJPGFile");
  if (options.Greyscale || !options.Progressive || options.Overwrite) throw std::logic_error("unexpected save options");
  const std::int32_t quality = options.Quality;
  BeforeSave(filename);
  os_.SavedQualities.push_back(quality);
  os_.SavedExtras.push_back(extras);
  if (os_.SaveLeavesNoFile) return;
  File& jpeg = os_.AddFile(filename);
  jpeg.Bitmap = false;
  jpeg.Content = L"q" + std::to_wstring(quality) + L" " + loaded_;
  jpeg.Markers = extras.markers;
  jpeg.Width = width_;
  jpeg.Height = height_;
  if (os_.AfterSave) os_.AfterSave(filename);
}

inline void FakePicture::SavePng(const std::wstring& filename, const Manager::SaveOptions& options,
                                 const imaging::JpegExtras& extras) {
  os_.Cross(L"SaveAsPNGFile");
  if (options.Overwrite) throw std::logic_error("unexpected save options");
  BeforeSave(filename);
  os_.SavedPngs.push_back(filename);
  os_.SavedExtras.push_back(extras);
  if (os_.SaveLeavesNoFile) return;
  File& png = os_.AddFile(filename);
  png.Bitmap = false;
  png.Png = true;
  png.Content = L"png " + loaded_;
  png.Markers = extras.markers;
  png.Width = width_;
  png.Height = height_;
  if (os_.AfterSave) os_.AfterSave(filename);
}

inline void FakePicture::SaveWebp(const std::wstring& filename, const Manager::SaveOptions& options,
                                  const imaging::JpegExtras& extras) {
  os_.Cross(L"SaveAsWebPFile");
  if (options.Overwrite) throw std::logic_error("unexpected save options");
  BeforeSave(filename);
  os_.SavedWebps.push_back(filename);
  os_.SavedExtras.push_back(extras);
  if (os_.SaveLeavesNoFile) return;
  File& webp = os_.AddFile(filename);
  webp.Bitmap = false;
  webp.Webp = true;
  webp.Content = L"webp " + loaded_;
  webp.Markers = extras.markers;
  webp.Width = width_;
  webp.Height = height_;
  if (os_.AfterSave) os_.AfterSave(filename);
}

inline imaging::PngComparison FakePicture::ReadBack(Manager::PictureKind kind, const std::wstring& filename) const {
  const bool webp = kind == Manager::PictureKind::Webp;
  os_.Cross(webp ? L"CompareWebPFile" : L"ComparePNGFile");
  if (kind == Manager::PictureKind::Jpeg) throw std::logic_error("a JPEG read back");
  if (os_.PngAnswer) {
    if (auto answer = os_.PngAnswer(filename)) return *answer;
  }
  const File* png = os_.FindFile(filename);
  // Held without sharing by a viewer or a sync tool: it cannot be opened.
  if (png != nullptr && png->Locked) return {imaging::PngMatch::Unopened, 0, 0, L"in use"};
  if (png == nullptr || (webp ? !png->Webp : !png->Png) || png->Truncated) {
    return {imaging::PngMatch::Unreadable, 0, 0, L"no whole file of its kind"};
  }
  if (loaded_.empty() || png->Content != (webp ? L"webp " : L"png ") + loaded_) {
    return {imaging::PngMatch::Different, 0, 0, L"other pixels"};
  }
  return {imaging::PngMatch::Same, 0, 0, L""};
}

inline void FakePicture::Release() noexcept {
  os_.Cross(L"Release");
  loaded_.clear();
}
// What the picture shows, as bytes a test can tell apart.
inline std::vector<std::uint8_t> FakePicture::CopyAsDib() const {
  os_.Cross(L"CopyAsDib");
  std::vector<std::uint8_t> dib;
  for (const wchar_t c : loaded_) dib.push_back(static_cast<std::uint8_t>(c));
  return dib;
}
inline std::int32_t FakePicture::Width() const noexcept {
  os_.Cross(L"Width");
  return loaded_.empty() ? 0 : width_;
}
inline std::int32_t FakePicture::Height() const noexcept {
  os_.Cross(L"Height");
  return loaded_.empty() ? 0 : height_;
}

}  // namespace fake
