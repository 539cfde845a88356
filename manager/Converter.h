// The converting: the listed screenshots turned into pictures one at a time
// (ScreenshotConversion.cpp), with the picture in hand, the bitmaps that
// could not be converted or deleted, the tries and what the player was told
// of each.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/OutputSettings.h"
#include "manager/FileWatch.h"
#include "manager/ManagerPlatform.h"
#include "manager/SavedSignal.h"
#include "manager/StatusReport.h"
#include "manager/System.h"

namespace Manager {

class Converter {
 public:
  // The table is the manager's, read at each batch: discovery fills it
  // before the first.
  Converter(Platform& os, StatusReport& status, const System::WatchTable& table)
      : os_(os), Status(status), WatchTable(table) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The imaging object every conversion loads its bitmap into.
  void UsePicture(std::unique_ptr<Picture> picture) { Imager = std::move(picture); }
  // The output settings discovery went by, until a batch reads them again.
  void UseOutput(OutputSettings::Output output) { Output = std::move(output); }
  // Converts the listed screenshots; false when a stop request, heard
  // between two of them, ended the batch.
  bool ConvertScreenshots(FileWatch::FileList& list);
  // After a scan, the bitmaps no longer in their folders: what was told of
  // them is over. A scan that listed only new names tells that only when no
  // screenshot is left at all.
  void ForgetGoneBitmaps(const FileWatch::FileList& list, bool complete);
  // Removes what the imaging component left of writes cut short (a manager
  // ended while saving) in every target folder: the defaults and those in
  // the folder chosen.
  void RemoveLeftoverTempFiles();
  // The format, folder and names of the pictures; a folder given up is no
  // longer told of.
  void ReadOutput();

 private:
  class MadeFromIndex;
  struct Batch;
  struct Read;
  struct Save;
  enum class Removal { Removed, Gone, Changed, Refused };

  void ReadQuality();
  void Pump();
  bool IsShot(const std::wstring& folder, const std::wstring& name) const {
    return System::IsShot(WatchTable, folder, name);
  }
  std::wstring GameOf(const FileWatch::FileEntry& record) const;
  void ReportOnce(const std::wstring& key, const std::wstring& text);
  void TellBitmap(ProblemKind kind, const std::wstring& key, const std::wstring& bitmap,
                  ManagerStatus::CauseCode cause = ManagerStatus::CauseCode::Unknown);
  void FailedTry(const std::wstring& key, const std::wstring& bitmap);
  void BitmapSettled(const std::wstring& key);
  // Where a listed bitmap's pictures go under the settings read last.
  std::wstring TargetOf(const FileWatch::FileEntry& record) const;
  std::wstring TargetOf(const System::WatchEntry& entry, const std::wstring& saveFolder) const;
  void TargetProblem(ProblemKind kind, const std::wstring& target);
  bool TargetReady(const std::wstring& target);
  void SaveFailed(const FileWatch::FileEntry& record, const std::wstring& target, long fault, const std::wstring& key);
  void ConvertOne(FileWatch::FileList& list, FileWatch::FileEntry& record, Batch& batch);
  std::optional<Read> ReadBitmap(FileWatch::FileList& list, FileWatch::FileEntry& record, const std::wstring& key);
  bool WritePictures(const FileWatch::FileEntry& record, const std::wstring& target, Read& read,
                     std::uint32_t content, Batch& batch);
  bool SavePicture(const Save& save, Batch& batch);
  bool PngHolds(const std::wstring& png, Batch& batch);
  Removal RemoveUnchanged(const FileWatch::FileEntry& record, const FileIdentity& converted, std::uint32_t content);
  imaging::PngMatch PngState(const std::wstring& png, Batch& batch);
  void ReadFiledFolders();
  void NoteFiledFolder(const std::wstring& target);
  // Where a bitmap's pictures may stand besides the target now: its default
  // target and every folder filed into before.
  std::vector<std::wstring> EarlierTargets(const FileWatch::FileEntry& record, const std::wstring& target);

  // Named as the conversion routines have always known them.
  Platform& os_;
  StatusReport& Status;
  const System::WatchTable& WatchTable;
  std::unique_ptr<Picture> Imager;
  std::int32_t JpegQuality = 0;
  OutputSettings::Output Output;
  // Bitmaps converted but not deleted (no right to, held by another program),
  // by lower-cased path, with the identity and content they were converted
  // with.
  std::map<std::wstring, FileWatch::Converted> Undeletable;
  // Bitmaps that could not be converted, by lower-cased path, with what was
  // reported of them.
  std::map<std::wstring, std::wstring> Refusals;
  // Conversions tried and failed in a row, by lower-cased path: past a few,
  // the bitmap is reported as waiting.
  std::map<std::wstring, std::int32_t> Tries;
  // The bitmaps the player was told of, by lower-cased path, as named.
  std::map<std::wstring, std::wstring> ToldBitmaps;
  // PNGs written whose read-back could not open them (a viewer or a sync
  // tool held them), by the bitmap's lower-cased path: checked again, never
  // written a second time, while they stand.
  std::map<std::wstring, std::wstring> UncheckedPngs;
  // What the player hears and gets on the clipboard once a picture is saved.
  SavedSignal Signal;
  // The chosen folders pictures were filed into, newest first, as kept in
  // the settings store: a bitmap's pictures are looked for there, and their
  // leftovers cleared, after the player chose another folder.
  std::vector<std::wstring> FiledFolders;
  bool FiledFoldersRead = false;
};

}  // namespace Manager
