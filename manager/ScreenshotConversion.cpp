// Converting the listed screenshots, one at a time: the bitmap read through
// its hold, its JPEG written under a name of its own, and the bitmap deleted
// only while it is still what was converted.
#include <algorithm>
#include <set>

#include "manager/ContentChecksum.h"
#include "imaging/Exif.h"
#include "shared/Fault.h"
#include "shared/FileUtils.h"
#include "manager/Naming.h"
#include "manager/Shotward.h"
#include "manager/SourceMark.h"
#include "shared/Utilities.h"

namespace Manager {

using namespace FileWatch;

// The JPEGs one batch has looked at, read once each with the source records
// they carry: a burst in one second walks the same names for every
// screenshot, and a JPEG read for one bitmap may be another's.
class Shotward::MadeFromIndex {
 public:
  explicit MadeFromIndex(Platform& os) : os_(os) {}
  bool Carries(const std::wstring& jpeg, const SourceRecord& bitmap, std::uint32_t width, std::uint32_t height) {
    return MadeFrom(Found(jpeg), bitmap, width, height);
  }
  // Whether a JPEG looked at so far was made from the bitmap.
  bool Known(const SourceRecord& bitmap, std::uint32_t width, std::uint32_t height) const {
    const auto [from, to] = byNames_.equal_range(KeyOf(bitmap));
    return std::any_of(from, to, [&](const auto& entry) {
      return MadeFrom(found_.at(entry.second), bitmap, width, height);
    });
  }
  void Saved(const std::wstring& jpeg, const SourceRecord& bitmap, std::uint32_t width, std::uint32_t height) {
    Index(jpeg, JpegFound{{bitmap}, width, height, true});
  }

 private:
  const JpegFound& Found(const std::wstring& jpeg) {
    const auto it = found_.find(jpeg);
    if (it != found_.end()) return it->second;
    JpegFound found = ReadJpegFound(ReadStart(jpeg));
    // Only a JPEG that may count as made from a bitmap needs its end.
    if (!found.Records.empty()) found.Whole = EndsAsJpeg(os_.ReadFileEnd(jpeg, 2));
    return Index(jpeg, std::move(found));
  }
  const JpegFound& Index(const std::wstring& jpeg, JpegFound found) {
    const JpegFound& kept = found_.insert_or_assign(jpeg, std::move(found)).first->second;
    for (const SourceRecord& record : kept.Records) byNames_.emplace(KeyOf(record), jpeg);
    return kept;
  }
  std::vector<std::uint8_t> ReadStart(const std::wstring& jpeg) {
    constexpr std::size_t first = 4096, most = 256 * 1024;
    std::vector<std::uint8_t> start = os_.ReadFileStart(jpeg, first);
    if (start.size() == first && !HoldsWholeHead(start)) start = os_.ReadFileStart(jpeg, most);
    return start;
  }

  // Texts for keys: GCC's optimizer misreads byte vectors compared as keys.
  static std::string KeyOf(const SourceRecord& record) { return {record.Names.begin(), record.Names.end()}; }

  Platform& os_;
  std::map<std::wstring, JpegFound> found_;
  std::multimap<std::string, std::wstring> byNames_;
};

// What one batch of conversions shares.
struct Shotward::Batch {
  std::array<std::wstring, 12> Months;
  MadeFromIndex MadeFrom;
  std::map<std::wstring, StampWalk> Walks;  // by lower-cased target prefix and stamp
};

// The game of a listed file, as the watch table names it.
std::wstring Shotward::GameOf(const FileEntry& record) const {
  for (const System::WatchEntry& entry : WatchTable) {
    if (entry.Folder == record.Folder) return entry.Game;
  }
  return {};
}

// Deletes the bitmap only while it is still the file, with the content, that
// was converted, and still lies in its folder: held so that nobody rewrites
// it between the check and the deletion. The game may write again while the
// JPEG is made, so the hold is taken anew here.
Shotward::Removal Shotward::RemoveUnchanged(const FileEntry& record, const FileIdentity& converted,
                                            std::uint32_t content) {
  const BitmapHold hold = os_.HoldBitmap(record.Folder, record.Name);
  if (hold.Outcome == HoldOutcome::Missing) return Removal::Gone;
  if (hold.Outcome != HoldOutcome::Held || !hold.File) return Removal::Changed;
  if (!hold.Identity || !SameFile(*hold.Identity, converted) || hold.File->Checksum() != content) {
    return Removal::Changed;
  }
  return hold.File->Remove() ? Removal::Removed : Removal::Refused;
}

// A bitmap that cannot be converted is told once, not at every retry.
void Shotward::ReportOnce(const std::wstring& key, const std::wstring& text) {
  auto [it, added] = Refusals.try_emplace(key, text);
  if (!added && it->second == text) return;
  it->second = text;
  os_.ReportFailure(text);
}

// --- What the player is told of a bitmap, and when it is over.

void Shotward::TellBitmap(ProblemKind kind, const std::wstring& key, const std::wstring& bitmap,
                          const std::wstring& cause) {
  ToldBitmaps.emplace(key, bitmap);
  Status.Problem(kind, bitmap, cause);
}

// A conversion that failed for no cause the player was told of: past a few
// in a row, the bitmap is told as waiting.
void Shotward::FailedTry(const std::wstring& key, const std::wstring& bitmap) {
  if (ToldBitmaps.count(key) != 0) return;
  if (++Tries[key] >= WaitingTries) TellBitmap(ProblemKind::BitmapWaiting, key, bitmap);
}

// Converted, or gone: whatever was told of it is over.
void Shotward::BitmapSettled(const std::wstring& key) {
  Tries.erase(key);
  const auto told = ToldBitmaps.find(key);
  if (told == ToldBitmaps.end()) return;
  Status.ClearedAll(told->second);
  ToldBitmaps.erase(told);
}

// After a scan, the bitmaps no longer in their folders. A scan that listed
// only new names tells that only when no screenshot is left at all.
void Shotward::ForgetGoneBitmaps(const FileList& list, bool complete) {
  if (!complete && list.Waiting > 0) return;
  std::set<std::wstring> present;
  if (list.Waiting > 0) {
    for (std::int32_t i = 0; i < list.EntryCount; ++i) {
      const FileEntry& entry = list.Entries[static_cast<std::size_t>(i)];
      present.insert(LowerCase(entry.Folder + L"\\" + entry.Name));
    }
  }
  std::vector<std::wstring> gone;
  for (const auto& [key, tries] : Tries) {
    if (present.count(key) == 0) gone.push_back(key);
  }
  for (const auto& [key, bitmap] : ToldBitmaps) {
    if (present.count(key) == 0) gone.push_back(key);
  }
  for (const std::wstring& key : gone) BitmapSettled(key);
}

// The target folder, made again when it went; a file or a folder that cannot
// be made in its place is the player's to mend, and is told until it is.
bool Shotward::TargetReady(const std::wstring& target) {
  if (!os_.FolderExists(target)) {
    // Deleted since discovery: made again.
    const bool taken = os_.PathExists(target);
    if (!taken) os_.MakePath(target);
    if (taken || !os_.FolderExists(target)) {
      Status.Problem(taken ? ProblemKind::TargetNotFolder : ProblemKind::TargetNotWritable, target);
      return false;
    }
  }
  Status.Cleared(ProblemKind::TargetNotFolder, target);
  Status.Cleared(ProblemKind::TargetNotWritable, target);
  return true;
}

// A save that failed for the target's sake is the player's to mend; any
// other is one more try.
void Shotward::SaveFailed(const FileEntry& record, long fault, const std::wstring& key) {
  if (fault == FaultNumber::DiskFull) {
    Status.Problem(ProblemKind::DiskFull, record.TargetFolder);
  } else if (fault == FaultNumber::PermissionDenied || fault == FaultNumber::PathNotFound) {
    Status.Problem(ProblemKind::TargetNotWritable, record.TargetFolder);
  } else {
    FailedTry(key, record.Folder + L"\\" + record.Name);
  }
}

void Shotward::Saved(const FileEntry& record, const std::wstring& jpeg, const DateTime& taken) {
  Status.Cleared(ProblemKind::DiskFull, record.TargetFolder);
  Status.Cleared(ProblemKind::TargetNotWritable, record.TargetFolder);
  Status.Saved(GameOf(record), jpeg, taken);
}

namespace {

std::wstring RefusalCause(const Fault& fault) {
  return fault.Number() == FaultNumber::OutOfMemory ? ManagerStatus::Cause::BitmapTooLarge
                                                    : ManagerStatus::Cause::BitmapDamaged;
}

}  // namespace

// The bitmap as read through its hold: the file it was and its bytes.
struct Shotward::Read {
  FileIdentity Before;
  std::vector<std::uint8_t> Bytes;
};

std::optional<Shotward::Read> Shotward::ReadBitmap(FileList& list, FileEntry& record, const std::wstring& key) {
  const BitmapHold hold = os_.HoldBitmap(record.Folder, record.Name);
  if (hold.Outcome == HoldOutcome::NotInFolder) {
    // Never followed, never deleted: what it leads to is not the game's.
    ReportOnce(key, L"FileWatch.ConvertScreenshots: left alone, a link or outside its folder: " + record.Folder +
                        L"\\" + record.Name);
    record.Done = true;
    --list.Waiting;
    return std::nullopt;
  }
  const std::wstring bitmap = record.Folder + L"\\" + record.Name;
  if (hold.Outcome == HoldOutcome::Missing) {
    BitmapSettled(key);
    return std::nullopt;
  }
  if (hold.Outcome != HoldOutcome::Held || !hold.File) {
    FailedTry(key, bitmap);
    return std::nullopt;
  }
  const std::optional<FileIdentity> before = hold.Identity;
  std::optional<std::vector<std::uint8_t>> bytes = hold.File->ReadAll();
  if (!before || !bytes) {
    FailedTry(key, bitmap);
    return std::nullopt;
  }
  return Read{*before, std::move(*bytes)};
}

// Loads the bitmap and writes its JPEG, unless one made from it is there
// already; false when the bitmap must stay as it is.
bool Shotward::WriteJpeg(const FileEntry& record, Read& read, std::uint32_t content, Batch& batch) {
  const std::wstring bitmap = record.Folder + L"\\" + record.Name;
  const std::wstring key = LowerCase(bitmap);
  // Whichever way this ends, the picture goes with it.
  struct LetGo {
    Picture* picture;
    ~LetGo() {
      if (picture) picture->Release();
    }
  } letGo{Imager.get()};
  bool fault = Faulted([&] { Imager->CreateFromBMPData(std::move(read.Bytes)); },
                       [&](const Fault& f) {
                         ReportOnce(key, L"FileWatch.ConvertScreenshots: cannot convert " + bitmap + L": " + f.Text());
                         TellBitmap(ProblemKind::BitmapRefused, key, bitmap, RefusalCause(f));
                       });
  read.Bytes = {};
  fault = Faulted([this] { Pump(); }) || fault;
  if (fault) return false;

  const std::wstring prefix = AddBackslash(record.TargetFolder);
  const imaging::JpegMarker marker =
      SourceMarker(ChecksumKey(record.Folder, L""), record.Name, read.Before.Size, read.Before.LastWrite, content);
  const SourceRecord source = *ReadSourceRecord(marker);
  const auto width = static_cast<std::uint32_t>(Imager->Width());
  const auto height = static_cast<std::uint32_t>(Imager->Height());
  const bool targetReady = TargetReady(record.TargetFolder);
  if (batch.MadeFrom.Known(source, width, height)) return true;
  if (!targetReady) return false;

  const LocalTime taken = os_.CaptureTime(bitmap);
  const std::wstring stamp = FormatStamp(taken.Time, batch.Months);
  StampWalk& walk = batch.Walks[LowerCase(prefix + stamp)];
  const StampChoice choice = ContinueStamp(
      prefix, stamp, [&](const std::wstring& path) { return os_.FileExists(path, false); },
      [&](const std::wstring& path) { return batch.MadeFrom.Carries(path, source, width, height); }, walk);
  if (choice.Existing) return true;

  const std::wstring jpeg = prefix + choice.Stamp + L".jpg";
  // What the JPEG carries besides the picture: the EXIF segment (capture
  // time, game, program, size), the file time and the source record.
  imaging::JpegExtras extras = imaging::ScreenshotExtras({taken, GameOf(record), width, height});
  extras.markers.push_back(marker);
  JpegOptions options;
  options.Quality = JpegQuality;
  long saveFault = 0;
  fault = Faulted([&] { Imager->SaveAsJPGFile(jpeg, options, extras); },
                  [&](const Fault& f) { saveFault = f.Number(); });
  fault = Faulted([this] { Pump(); }) || fault;
  // A save that answers success without leaving the file must not cost the
  // bitmap.
  if (fault || !os_.FileExists(jpeg, true)) {
    SaveFailed(record, saveFault, key);
    return false;
  }
  Saved(record, jpeg, taken.Time);
  batch.MadeFrom.Saved(jpeg, source, width, height);
  Taken(walk, choice);
  return true;
}

void Shotward::ConvertOne(FileList& list, FileEntry& record, Batch& batch) {
  const std::wstring bitmap = record.Folder + L"\\" + record.Name;
  const std::wstring key = LowerCase(bitmap);
  std::optional<Read> read = ReadBitmap(list, record, key);
  if (!read) return;
  const FileIdentity before = read->Before;
  const std::uint32_t content = ContentChecksum(read->Bytes);
  const auto undeletable = Undeletable.find(key);
  const bool converted = undeletable != Undeletable.end() && SameFile(undeletable->second.Identity, before) &&
                         undeletable->second.Content == content;
  if (!converted && !WriteJpeg(record, *read, content, batch)) return;

  record.Done = true;
  Refusals.erase(key);
  const Removal removal = RemoveUnchanged(record, before, content);
  Faulted([this] { Pump(); });
  if (removal == Removal::Removed || removal == Removal::Gone) {
    BitmapSettled(key);
    Undeletable.erase(key);
    --list.Waiting;
  } else if (removal == Removal::Refused && !converted) {
    // Kept as converted, so that it is not converted again while it stays as
    // it is; its deletion is tried again with the waiting ones.
    if (Undeletable.count(key) == 0) os_.ReportFailure(L"FileWatch.ConvertScreenshots: cannot delete " + bitmap);
    Undeletable[key] = Converted{before, content};
  }
}

void Shotward::ConvertScreenshots(FileList& list) {
  if (list.ConversionCount == 0) return;
  ReadQuality();
  Batch batch{os_.AbbreviatedMonthNames(), MadeFromIndex(os_), {}};
  for (std::int32_t i = 0; i < list.ConversionCount; ++i) {
    FileEntry& record = list.Conversions[static_cast<std::size_t>(i)];
    if (!IsScreenshotName(record.Name) || record.Done) continue;
    // Heard between any two conversions: a backlog must not keep an
    // upgrade or the player waiting.
    if (StopFlag || StopRequested()) {
      StopFlag = true;
      return;
    }
    Faulted([&] { ConvertOne(list, record, batch); });
  }
}

void Shotward::RemoveLeftoverTempFiles() {
  std::vector<std::wstring> done;
  for (const System::WatchEntry& entry : WatchTable) {
    const std::wstring folder = LowerCase(entry.TargetFolder);
    if (std::find(done.begin(), done.end(), folder) != done.end()) continue;
    done.push_back(folder);
    std::vector<std::wstring> leftovers;
    Faulted([&] {
      os_.ForEachFile(entry.TargetFolder, [&](const std::wstring& name) {
        if (IsLeftoverTempName(name)) leftovers.push_back(name);
        return true;
      });
    });
    for (const std::wstring& name : leftovers) os_.RemoveFile(AddBackslash(entry.TargetFolder) + name);
  }
}

}  // namespace Manager
