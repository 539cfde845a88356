// Converting the listed screenshots, one at a time: the bitmap read through
// its hold, its JPEG, PNG or WebP, or a JPEG beside either, written under
// names of their own, and the bitmap deleted only while it is still what was
// converted.
#include <algorithm>
#include <functional>
#include <set>

#include "manager/ContentChecksum.h"
#include "imaging/Exif.h"
#include "shared/Fault.h"
#include "shared/FileUtils.h"
#include "manager/Naming.h"
#include "manager/Converter.h"
#include "manager/OutputFormats.h"
#include "manager/SourceMark.h"
#include "shared/OutputSettings.h"
#include "shared/Quality.h"
#include "shared/SettingsKeys.h"
#include "shared/Utilities.h"

namespace Manager {

using namespace FileWatch;

using imaging::PictureKind;

// The pictures one batch has looked at, read once each with the source
// records they carry: a burst in one second walks the same names for every
// screenshot, and a picture read for one bitmap may be another's. A PNG
// counts only once it was read back as the very picture (PngHolds), which
// is kept here too.
class Converter::MadeFromIndex {
 public:
  explicit MadeFromIndex(Platform& os) : os_(os) {}
  bool Carries(const std::wstring& path, const SourceRecord& bitmap, std::uint32_t width, std::uint32_t height) {
    return MadeFrom(Found(path), bitmap, width, height);
  }
  // Whether a file of the kind looked at so far was made from the bitmap
  // and is accepted.
  bool Known(PictureKind kind, const SourceRecord& bitmap, std::uint32_t width, std::uint32_t height,
             const std::function<bool(const std::wstring&)>& accept) const {
    const auto [from, to] = byNames_.equal_range(KeyOf(bitmap));
    return std::any_of(from, to, [&](const auto& entry) {
      return KindOfPath(entry.second) == kind && MadeFrom(found_.at(entry.second), bitmap, width, height) &&
             accept(entry.second);
    });
  }
  void Saved(const std::wstring& path, const SourceRecord& bitmap, std::uint32_t width, std::uint32_t height) {
    Index(path, PictureFound{{bitmap}, width, height, true});
    if (FormatOf(KindOf(path)).ReadBack) Compared[path] = imaging::PngMatch::Same;
  }
  // Whether a file looked at carries the record of this very content but is
  // not whole: ours, damaged, to go once its rewrite stands.
  bool Damaged(const std::wstring& path, const SourceRecord& bitmap) {
    const PictureFound& found = Found(path);
    return !found.Whole && bitmap.Content &&
           std::any_of(found.Records.begin(), found.Records.end(), [&](const SourceRecord& record) {
             return record.Names == bitmap.Names && record.Content == bitmap.Content;
           });
  }
  // PNGs read back against the picture, and what that said.
  std::map<std::wstring, imaging::PngMatch> Compared;

 private:
  const PictureFound& Found(const std::wstring& path) {
    const auto it = found_.find(path);
    if (it != found_.end()) return it->second;
    const OutputFormat& format = FormatOf(KindOf(path));
    PictureFound found = format.ReadFound(ReadStart(path, format));
    if (format.ReadEndRecords) {
      // Its records close the file: read only from one that opens as its kind.
      if (found.Width != 0) {
        const std::vector<std::uint8_t> end = os_.ReadFileEnd(path, format.EndBytes);
        found.Records = format.ReadEndRecords(end);
        found.Whole = !found.Records.empty() && format.EndsWhole(end);
      }
    } else if (!found.Records.empty()) {
      // Only a file that may count as made from a bitmap needs its end.
      found.Whole = format.EndsWhole(os_.ReadFileEnd(path, format.EndBytes));
    }
    return Index(path, std::move(found));
  }
  const PictureFound& Index(const std::wstring& path, PictureFound found) {
    const PictureFound& kept = found_.insert_or_assign(path, std::move(found)).first->second;
    for (const SourceRecord& record : kept.Records) byNames_.emplace(KeyOf(record), path);
    return kept;
  }
  std::vector<std::uint8_t> ReadStart(const std::wstring& path, const OutputFormat& format) {
    constexpr std::size_t first = 4096, most = 256 * 1024;
    std::vector<std::uint8_t> start = os_.ReadFileStart(path, first);
    if (start.size() == first && !format.HoldsHead(start)) {
      start = os_.ReadFileStart(path, most);
    }
    return start;
  }

  // The paths looked at are ours, of a kind's extension; a JPEG's head is
  // the one read of anything else.
  static PictureKind KindOf(const std::wstring& path) { return KindOfPath(path).value_or(PictureKind::Jpeg); }
  // Texts for keys: GCC's optimizer misreads byte vectors compared as keys.
  static std::string KeyOf(const SourceRecord& record) { return {record.Names.begin(), record.Names.end()}; }

  Platform& os_;
  std::map<std::wstring, PictureFound> found_;
  std::multimap<std::string, std::wstring> byNames_;
};

// What one batch of conversions shares.
struct Converter::Batch {
  std::array<std::wstring, 12> Months;
  MadeFromIndex MadeFrom;
  std::map<std::wstring, StampWalk> Walks;  // by lower-cased target prefix, stamp and extension
};

// The game of a listed file, as the watch table names it.
std::wstring Converter::GameOf(const FileEntry& record) const {
  for (const System::WatchEntry& entry : WatchTable) {
    if (entry.Folder == record.Folder) return entry.Game;
  }
  return {};
}

// Deletes the bitmap only while it is still the file, with the content, that
// was converted, and still lies in its folder: held so that nobody rewrites
// it between the check and the deletion. The game may write again while the
// pictures are made, so the hold is taken anew here.
Converter::Removal Converter::RemoveUnchanged(const FileEntry& record, const FileIdentity& converted,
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
void Converter::ReportOnce(const std::wstring& key, const std::wstring& text) {
  auto [it, added] = Refusals.try_emplace(key, text);
  if (!added && it->second == text) return;
  it->second = text;
  os_.ReportFailure(text);
}

// --- What the player is told of a bitmap, and when it is over.

void Converter::TellBitmap(ProblemKind kind, const std::wstring& key, const std::wstring& bitmap,
                          ManagerStatus::CauseCode cause) {
  ToldBitmaps.emplace(key, bitmap);
  Status.Problem(kind, bitmap, cause);
}

// A conversion that failed for no cause the player was told of: past a few
// in a row, the bitmap is told as waiting.
void Converter::FailedTry(const std::wstring& key, const std::wstring& bitmap) {
  if (ToldBitmaps.count(key) != 0) return;
  if (++Tries[key] >= WaitingTries) TellBitmap(ProblemKind::BitmapWaiting, key, bitmap);
}

// Converted, or gone: whatever was told of it is over.
void Converter::BitmapSettled(const std::wstring& key) {
  Tries.erase(key);
  const auto told = ToldBitmaps.find(key);
  if (told == ToldBitmaps.end()) return;
  Status.ClearedAll(told->second);
  ToldBitmaps.erase(told);
}

// After a scan, the bitmaps no longer in their folders. A scan that listed
// only new names tells that only when no screenshot is left at all.
void Converter::ForgetGoneBitmaps(const FileList& list, bool complete) {
  if (!complete && list.Waiting > 0) return;
  std::set<std::wstring> present;
  if (list.Waiting > 0) {
    for (std::int32_t i = 0; i < list.EntryCount; ++i) {
      const FileEntry& entry = list.Entries[static_cast<std::size_t>(i)];
      present.insert(LowerCase(AddBackslash(entry.Folder) + entry.Name));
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

// A target folder's problem, in the words of the folder it is: the default
// Screen Shots folder or one the player chose.
void Converter::TargetProblem(ProblemKind kind, const std::wstring& target) {
  if (Output.SaveFolder.empty()) return Status.Problem(kind, target);
  const ManagerStatus::CauseCode cause = kind == ProblemKind::DiskFull          ? ManagerStatus::CauseCode::ChosenDiskFull
                         : kind == ProblemKind::TargetNotFolder ? ManagerStatus::CauseCode::ChosenNotFolder
                                                                : ManagerStatus::CauseCode::ChosenNotWritable;
  Status.Problem(kind, target, cause);
}

// The target folder, made again when it went; a file or a folder that cannot
// be made in its place is the player's to mend, and is told until it is.
bool Converter::TargetReady(const std::wstring& target) {
  if (!os_.FolderExists(target)) {
    // Deleted since discovery: made again.
    const bool taken = os_.PathExists(target);
    if (!taken) os_.MakePath(target);
    if (taken || !os_.FolderExists(target)) {
      TargetProblem(taken ? ProblemKind::TargetNotFolder : ProblemKind::TargetNotWritable, target);
      return false;
    }
  }
  Status.Cleared(ProblemKind::TargetNotFolder, target);
  Status.Cleared(ProblemKind::TargetNotWritable, target);
  return true;
}

// A save that failed for the target's sake is the player's to mend; any
// other is one more try.
void Converter::SaveFailed(const FileEntry& record, const std::wstring& target, long fault, const std::wstring& key) {
  if (fault == FaultNumber::DiskFull) {
    TargetProblem(ProblemKind::DiskFull, target);
  } else if (fault == FaultNumber::PermissionDenied || fault == FaultNumber::PathNotFound) {
    TargetProblem(ProblemKind::TargetNotWritable, target);
  } else {
    FailedTry(key, AddBackslash(record.Folder) + record.Name);
  }
}

std::wstring Converter::TargetOf(const System::WatchEntry& entry, const std::wstring& saveFolder) const {
  return saveFolder.empty() ? entry.TargetFolder : OutputSettings::TargetFolder(L"", saveFolder, entry.FolderName);
}

std::wstring Converter::TargetOf(const FileEntry& record) const {
  if (Output.SaveFolder.empty()) return record.TargetFolder;
  for (const System::WatchEntry& entry : WatchTable) {
    if (entry.Folder == record.Folder) return TargetOf(entry, Output.SaveFolder);
  }
  return record.TargetFolder;
}

namespace {

ManagerStatus::CauseCode RefusalCause(const Fault& fault) {
  return fault.Number() == FaultNumber::OutOfMemory ? ManagerStatus::CauseCode::BitmapTooLarge
                                                    : ManagerStatus::CauseCode::BitmapDamaged;
}

}  // namespace

// The bitmap as read through its hold: the file it was and its bytes.
struct Converter::Read {
  FileIdentity Before;
  std::vector<std::uint8_t> Bytes;
};

std::optional<Converter::Read> Converter::ReadBitmap(FileList& list, FileEntry& record, const std::wstring& key) {
  const BitmapHold hold = os_.HoldBitmap(record.Folder, record.Name);
  if (hold.Outcome == HoldOutcome::NotInFolder) {
    // Never followed, never deleted: what it leads to is not the game's.
    ReportOnce(key, L"FileWatch.ConvertScreenshots: left alone, a link or outside its folder: " +
                        AddBackslash(record.Folder) + record.Name);
    record.Done = true;
    --list.Waiting;
    return std::nullopt;
  }
  const std::wstring bitmap = AddBackslash(record.Folder) + record.Name;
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

// One picture to write: where, of which kind, with what, for which bitmap.
struct Converter::Save {
  const FileEntry& Record;
  const std::wstring& Target;
  const std::wstring& Key;
  PictureKind Of;
  std::wstring Path;
  const imaging::JpegExtras& Extras;
};

// Whether a PNG holds exactly the loaded picture, asked once a batch. A
// PNG is lossless or worth nothing: one that stands with the bitmap's
// record but other pixels (written wrong, damaged since) is not its
// conversion.
bool Converter::PngHolds(const std::wstring& png, Batch& batch) { return PngState(png, batch) == imaging::PngMatch::Same; }

imaging::PngMatch Converter::PngState(const std::wstring& png, Batch& batch) {
  const auto [it, added] = batch.MadeFrom.Compared.try_emplace(png, imaging::PngMatch::Unreadable);
  if (added) {
    imaging::PngComparison check;
    Faulted([&] { check = Imager->ReadBack(KindOfPath(png).value_or(PictureKind::Png), png); });
    it->second = check.outcome;
  }
  return it->second;
}

// Writes one picture; false when the bitmap must stay as it is.
bool Converter::SavePicture(const Save& save, Batch& batch) {
  long saveFault = 0;
  bool fault = Faulted(
      [&] {
        SaveOptions options;
        options.Quality = JpegQuality;
        Imager->Save(save.Of, save.Path, options, save.Extras);
      },
      [&](const Fault& f) { saveFault = f.Number(); });
  fault = Faulted([this] { Pump(); }) || fault;
  // A save that answers success without leaving the file must not cost the
  // bitmap.
  if (fault || !os_.FileExists(save.Path, true)) {
    SaveFailed(save.Record, save.Target, saveFault, save.Key);
    return false;
  }
  Status.Cleared(ProblemKind::DiskFull, save.Target);
  Status.Cleared(ProblemKind::TargetNotWritable, save.Target);
  if (!FormatOf(save.Of).ReadBack) return true;

  // Read back before the picture goes: anything but the same pixels keeps
  // the bitmap, and the PNG goes so that the next try writes it anew.
  imaging::PngComparison check;
  Faulted([&] { check = Imager->ReadBack(save.Of, save.Path); });
  batch.MadeFrom.Compared[save.Path] = check.outcome;
  const std::wstring bitmap = AddBackslash(save.Record.Folder) + save.Record.Name;
  if (check.outcome == imaging::PngMatch::Same) {
    UncheckedPngs.erase(save.Key);
    return true;
  }
  if (check.outcome == imaging::PngMatch::Unopened) {
    // A viewer or a sync tool opened it first: no answer about its pixels.
    // The bitmap waits and this PNG is read back again, never written twice.
    UncheckedPngs[save.Key] = save.Path;
    FailedTry(save.Key, bitmap);
    return false;
  }
  os_.RemoveFile(save.Path);
  const std::wstring why =
      check.outcome == imaging::PngMatch::Different ? L"holds other pixels" : L"cannot be read back";
  const std::wstring kind = imaging::RowOf(save.Of).Name;
  ReportOnce(save.Key, L"FileWatch.ConvertScreenshots: the " + kind + L" written for " + bitmap + L" " + why +
                           (check.reason.empty() ? L"" : L" (" + check.reason + L")") + L"; the bitmap is kept");
  TellBitmap(ProblemKind::BitmapRefused, save.Key, bitmap,
             save.Of == imaging::PictureKind::Webp ? ManagerStatus::CauseCode::WebpDiffers : ManagerStatus::CauseCode::PngDiffers);
  return false;
}

// Loads the bitmap and writes each picture the format asks for, unless one
// made from it is there already; false when the bitmap must stay as it is.
bool Converter::WritePictures(const FileEntry& record, const std::wstring& target, Read& read,
                             std::uint32_t content, Batch& batch) {
  const std::wstring bitmap = AddBackslash(record.Folder) + record.Name;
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

  const std::wstring prefix = AddBackslash(target);
  const imaging::JpegMarker marker =
      SourceMarker(ChecksumKey(record.Folder, L""), record.Name, read.Before.Size, read.Before.LastWrite, content);
  const SourceRecord source = *ReadSourceRecord(marker);
  const auto width = static_cast<std::uint32_t>(Imager->Width());
  const auto height = static_cast<std::uint32_t>(Imager->Height());
  const bool targetReady = TargetReady(target);
  const auto holds = [&](PictureKind kind) {
    return [&, kind](const std::wstring& path) { return !FormatOf(kind).ReadBack || PngHolds(path, batch); };
  };
  std::vector<PictureKind> missing;
  for (const PictureKind kind : KindsIn(Output.Formats)) {
    if (!batch.MadeFrom.Known(kind, source, width, height, holds(kind))) missing.push_back(kind);
  }
  if (missing.empty()) return true;

  const LocalTime taken = os_.CaptureTime(bitmap);
  const std::wstring stamp = FormatStamp(taken.Time, Output.Names, batch.Months);
  const auto exists = [&](const std::wstring& path) { return os_.FileExists(path, false); };
  // A PNG of ours that could not be read back yet: the bitmap waits for it.
  bool unchecked = false;
  // Pictures with this bitmap's record that are not it (cut short, other
  // pixels): they go once their rewrite stands.
  std::set<std::wstring> damaged;
  const auto ours = [&](PictureKind kind, const std::wstring& path) {
    const bool readBack = FormatOf(kind).ReadBack;
    const auto pending = UncheckedPngs.find(key);
    const bool written = readBack && pending != UncheckedPngs.end() && LowerCase(pending->second) == LowerCase(path);
    if (!written && !batch.MadeFrom.Carries(path, source, width, height)) {
      if (batch.MadeFrom.Damaged(path, source)) damaged.insert(path);
      return false;
    }
    if (!readBack) return true;
    const imaging::PngMatch match = PngState(path, batch);
    if (match == imaging::PngMatch::Unopened) {
      unchecked = true;
      return true;
    }
    if (written) UncheckedPngs.erase(pending);
    if (match == imaging::PngMatch::Same) return true;
    damaged.insert(path);
    return false;
  };

  // The files of one screenshot share the first name free for all of them.
  std::vector<std::wstring> extensions;
  std::wstring walkKey = LowerCase(prefix + stamp);
  for (const PictureKind kind : missing) {
    extensions.emplace_back(imaging::ExtensionOf(kind));
    walkKey += imaging::ExtensionOf(kind);
  }
  StampWalk& walk = batch.Walks[walkKey];
  const StampChoices choice = ContinueStamps(
      prefix, stamp, exists, [&](const std::wstring& path, std::size_t i) { return ours(missing[i], path); }, walk,
      extensions);
  std::vector<PictureKind> writing;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (!choice.Found[i]) writing.push_back(missing[i]);
  }

  // Filed before the player changed the naming or the folder: found there,
  // never written again.
  if (!writing.empty()) {
    const OutputSettings::Naming other = Output.Names == OutputSettings::Naming::Sortable
                                             ? OutputSettings::Naming::Classic
                                             : OutputSettings::Naming::Sortable;
    const std::wstring otherStamp = FormatStamp(taken.Time, other, batch.Months);
    std::vector<std::wstring> places{target};
    for (const std::wstring& earlier : EarlierTargets(record, target)) places.push_back(earlier);
    for (const std::wstring& place : places) {
      for (const std::wstring& placeStamp : {stamp, otherStamp}) {
        if (place == target && placeStamp == stamp) continue;
        const std::wstring placePrefix = AddBackslash(place);
        std::erase_if(writing, [&](PictureKind kind) {
          return FindOrChooseStamp(
                     placePrefix, placeStamp, exists, [&](const std::wstring& path) { return ours(kind, path); },
                     imaging::ExtensionOf(kind))
              .Existing;
        });
        if (writing.empty()) break;
      }
      if (writing.empty()) break;
    }
  }
  if (unchecked) {
    FailedTry(key, bitmap);
    return false;
  }
  const auto removeDamaged = [&] {
    for (const std::wstring& path : damaged) os_.RemoveFile(path);
  };
  if (writing.empty()) {
    removeDamaged();
    return true;
  }
  if (!targetReady) return false;

  // What each picture carries besides its pixels: the EXIF segment (capture
  // time, game, program, size), the file time and the source record.
  imaging::JpegExtras extras = imaging::ScreenshotExtras({taken, GameOf(record), width, height});
  extras.markers.push_back(marker);
  std::wstring written;
  for (const PictureKind kind : writing) {
    Save save{record, target, key, kind, prefix + choice.Stamp + imaging::ExtensionOf(kind), extras};
    // One that did get written stands for itself at the next try.
    if (!SavePicture(save, batch)) return false;
    batch.MadeFrom.Saved(save.Path, source, width, height);
    Taken(walk, choice);
    NoteFiledFolder(target);
    if (written.empty()) written = save.Path;
  }
  removeDamaged();
  Status.Saved(GameOf(record), written, taken.Time);
  Signal.Saved(os_, *Imager, written);
  return true;
}

void Converter::ConvertOne(FileList& list, FileEntry& record, Batch& batch) {
  const std::wstring bitmap = AddBackslash(record.Folder) + record.Name;
  const std::wstring key = LowerCase(bitmap);
  std::optional<Read> read = ReadBitmap(list, record, key);
  if (!read) return;
  const FileIdentity before = read->Before;
  const std::uint32_t content = ContentChecksum(read->Bytes);
  const auto undeletable = Undeletable.find(key);
  const bool converted = undeletable != Undeletable.end() && SameFile(undeletable->second.Identity, before) &&
                         undeletable->second.Content == content;
  if (!converted && !WritePictures(record, TargetOf(record), *read, content, batch)) return;

  record.Done = true;
  Refusals.erase(key);
  const Removal removal = RemoveUnchanged(record, before, content);
  Faulted([this] { Pump(); });
  if (removal == Removal::Removed || removal == Removal::Gone) {
    BitmapSettled(key);
    Undeletable.erase(key);
    UncheckedPngs.erase(key);
    --list.Waiting;
  } else if (removal == Removal::Refused && !converted) {
    // Kept as converted, so that it is not converted again while it stays as
    // it is; its deletion is tried again with the waiting ones.
    if (Undeletable.count(key) == 0) {
      os_.ReportFailure(L"FileWatch.ConvertScreenshots: cannot delete " + bitmap);
      TellBitmap(ProblemKind::BitmapRefused, key, bitmap, ManagerStatus::CauseCode::BitmapUndeletable);
    }
    Undeletable[key] = Converted{before, content};
  }
}

void Converter::Pump() { os_.PumpMessages(100, true, 0); }

void Converter::ReadQuality() {
  // The window's rule: a value that is no quality means, and becomes, the
  // default; a valid one is used and left as it was stored.
  JpegQuality = Quality::Load(os_);
}

bool Converter::ConvertScreenshots(FileList& list) {
  if (list.ConversionCount == 0) return true;
  ReadQuality();
  ReadOutput();
  Signal.ReadSettings(os_);
  if (!FiledFoldersRead) ReadFiledFolders();
  Batch batch{os_.AbbreviatedMonthNames(), MadeFromIndex(os_), {}};
  for (std::int32_t i = 0; i < list.ConversionCount; ++i) {
    FileEntry& record = list.Conversions[static_cast<std::size_t>(i)];
    if (!IsShot(record.Folder, record.Name) || record.Done) continue;
    // Heard between any two conversions: a backlog must not keep an
    // upgrade or the player waiting.
    if (StopRequested(os_)) return false;
    Faulted([&] { ConvertOne(list, record, batch); });
  }
  return true;
}

void Converter::RemoveLeftoverTempFiles() {
  ReadFiledFolders();
  std::vector<std::wstring> targets;
  for (const System::WatchEntry& entry : WatchTable) {
    targets.push_back(entry.TargetFolder);
    if (!Output.SaveFolder.empty()) targets.push_back(TargetOf(entry, Output.SaveFolder));
  }
  // A write cut short in a folder given up since leaves its file there too.
  for (const std::wstring& filed : FiledFolders) targets.push_back(filed);
  std::vector<std::wstring> done;
  for (const std::wstring& target : targets) {
    const std::wstring folder = LowerCase(target);
    if (std::find(done.begin(), done.end(), folder) != done.end()) continue;
    done.push_back(folder);
    // A chosen folder not made yet, or a default one never made, holds none.
    if (!os_.FolderExists(target)) continue;
    std::vector<std::wstring> leftovers;
    Faulted([&] {
      os_.ForEachFile(target, [&](const std::wstring& name) {
        if (IsLeftoverTempName(name)) leftovers.push_back(name);
        return true;
      });
    });
    for (const std::wstring& name : leftovers) os_.RemoveFile(AddBackslash(target) + name);
  }
}

namespace {

// Where the folders filed into are kept, beside the player's settings; '|'
// is in no Windows path.
constexpr wchar_t FiledFoldersSection[] = L"FiledFolders";
constexpr wchar_t FiledFoldersSeparator = L'|';
constexpr std::size_t MostFiledFolders = 32;

}  // namespace

void Converter::ReadFiledFolders() {
  FiledFoldersRead = true;
  FiledFolders.clear();
  const std::wstring text =
      os_.GetSetting(SettingsKeys::Application, FiledFoldersSection, SettingsKeys::ValueKey, L"");
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t to = std::min(text.find(FiledFoldersSeparator, from), text.size());
    const std::wstring folder = text.substr(from, to - from);
    if (!folder.empty() && FiledFolders.size() < MostFiledFolders) FiledFolders.push_back(folder);
    from = to + 1;
  }
}

// A chosen folder is remembered once it holds a picture, so that a bitmap
// converted into it is known there after the player chose another.
void Converter::NoteFiledFolder(const std::wstring& target) {
  if (Output.SaveFolder.empty()) return;
  if (!FiledFolders.empty() && LowerCase(FiledFolders.front()) == LowerCase(target)) return;
  std::erase_if(FiledFolders, [&](const std::wstring& folder) { return LowerCase(folder) == LowerCase(target); });
  FiledFolders.insert(FiledFolders.begin(), target);
  if (FiledFolders.size() > MostFiledFolders) FiledFolders.resize(MostFiledFolders);
  std::wstring text;
  for (const std::wstring& folder : FiledFolders) text += (text.empty() ? L"" : L"|") + folder;
  os_.SaveSetting(SettingsKeys::Application, FiledFoldersSection, SettingsKeys::ValueKey, text);
}

std::vector<std::wstring> Converter::EarlierTargets(const FileEntry& record, const std::wstring& target) {
  std::vector<std::wstring> places;
  std::set<std::wstring> seen{LowerCase(target)};
  const auto add = [&](const std::wstring& folder) {
    if (!folder.empty() && seen.insert(LowerCase(folder)).second) places.push_back(folder);
  };
  add(record.TargetFolder);
  for (const std::wstring& filed : FiledFolders) add(filed);
  return places;
}

void Converter::ReadOutput() {
  const std::wstring before = Output.SaveFolder;
  Output = OutputSettings::Load(os_);
  if (LowerCase(Output.SaveFolder) == LowerCase(before)) return;
  // What stood in the way of the folders given up is over for the player.
  std::set<std::wstring> inUse;
  for (const System::WatchEntry& entry : WatchTable) inUse.insert(LowerCase(TargetOf(entry, Output.SaveFolder)));
  for (const System::WatchEntry& entry : WatchTable) {
    const std::wstring left = TargetOf(entry, before);
    if (inUse.count(LowerCase(left)) != 0) continue;
    for (const ProblemKind kind :
         {ProblemKind::TargetNotFolder, ProblemKind::TargetNotWritable, ProblemKind::DiskFull}) {
      Status.Cleared(kind, left);
    }
  }
}

}  // namespace Manager
