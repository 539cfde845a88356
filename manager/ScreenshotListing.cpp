// Listing the watched folders and recognising the screenshots among their
// bitmaps.
#include "shared/Fault.h"
#include "shared/FileUtils.h"
#include "manager/ListCrc.h"
#include "manager/Naming.h"
#include "manager/Watcher.h"
#include "shared/Utilities.h"

namespace FileWatch {

std::int32_t FindFileEntry(const FileList& list, const std::wstring& folder, const std::wstring& name) {
  // The checksum is the fast key; a hit counts only when the names agree,
  // since ordinary screenshot names share keys (ScreenShot142 and 214).
  const std::int32_t key = ChecksumKey(folder, name);
  const std::wstring lowerFolder = LowerCase(folder), lowerName = LowerCase(name);
  for (std::int32_t from = 0; from < list.EntryCount;) {
    const std::int32_t found = ListCrc::FindCRC(list.Checksums.data() + from, key);
    if (found < 0) return -1;
    const std::int32_t at = from + found;
    if (at >= list.EntryCount) return -1;
    const FileEntry& entry = list.Entries[static_cast<std::size_t>(at)];
    if (LowerCase(entry.Name) == lowerName && LowerCase(entry.Folder) == lowerFolder) return at;
    from = at + 1;
  }
  return -1;
}

std::int32_t ChecksumKey(const std::wstring& folder, const std::wstring& name) {
  std::wstring key = LowerCase(folder + L"\\" + name);
  // The checksum reads each code unit's low byte and ends at a zero one: a
  // letter such as U+4E00 would give every file of its folder the same key.
  for (wchar_t& unit : key) {
    if ((unit & 0xFF) == 0) unit = static_cast<wchar_t>(unit | 1);
  }
  return TextCRC(key);
}

}  // namespace FileWatch

namespace Manager {

using namespace FileWatch;

namespace {

template <class T>
void MakeRoomAt(std::vector<T>& slots, std::size_t index) {
  // Room for index + 1 as well: the checksum list needs its end marker there.
  if (slots.size() < index + 2) slots.resize(index + GrowthSlots + 1);
}

}  // namespace

void Watcher::ListFolders(FileList& list, const FileList* known) {
  list = FileList{};
  for (const System::WatchEntry& entry : WatchTable) ListFolder(list, known, entry.Folder, entry.TargetFolder);
}

void Watcher::AddEntry(FileList& list, const FileList* known, const std::wstring& folder,
                        const std::wstring& targetFolder, const std::wstring& name) {
  const bool isNew = known == nullptr || FindFileEntry(*known, folder, name) == -1;
  if (FindFileEntry(list, folder, name) != -1 || !isNew) return;
  const std::int32_t key = ChecksumKey(folder, name);

  const auto at = static_cast<std::size_t>(list.EntryCount);
  MakeRoomAt(list.Entries, at);
  if (list.Checksums.size() < list.Entries.size() + 1) list.Checksums.resize(list.Entries.size() + 1);
  list.Entries[at] = FileEntry{folder, targetFolder, name, false};

  if (IsShot(folder, name)) {
    const auto conversion = static_cast<std::size_t>(list.ConversionCount);
    MakeRoomAt(list.Conversions, conversion);
    list.Conversions[conversion] = list.Entries[at];
    ++list.ConversionCount;
  }
  list.Checksums[at] = static_cast<std::uint32_t>(key);
  ++list.EntryCount;
}

void Watcher::ListFolder(FileList& list, const FileList* known, const std::wstring& folder,
                          const std::wstring& targetFolder) {
  Faulted([&] {
    if (!os_.FolderExists(folder)) return;
    os_.ForEachFile(folder, [&](const std::wstring& name) {
      if (!IsBitmapName(name)) return true;
      // Counted whether listed or not: one the previous scan listed waits too.
      if (IsShot(folder, name)) ++list.Waiting;
      // One still changing is listed once it has stayed as it is.
      if (!Unsettled.empty() && Unsettled.count(LowerCase(folder + L"\\" + name)) != 0) return true;
      // A fault while adding ends this folder's listing; what was added stays.
      return !Faulted([&] { AddEntry(list, known, folder, targetFolder, name); });
    });
  });
}

void Watcher::ScanFolders(FileList& list) { ListFolders(list, Known()); }

}  // namespace Manager
