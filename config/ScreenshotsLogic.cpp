/*
 * Decides what the Screenshots window shows and does, leaving drawing, shell actions, background
 * work and wording to view_, shell_, work_ and texts_. Listings, thumbnails and copies are asked
 * for through work_ and come back through ListingArrived, ThumbnailArrived and CopyArrived. all_
 * holds the last listing and shown_ the part the filter lets through; the view's items have the
 * same indexes as shown_, so the two are changed together. Pictures are recognised by path and
 * write time, since indexes move when a listing arrives. The cache maps those keys to a limited
 * number of image slots.
 */
#include "config/ScreenshotsLogic.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "shared/Utilities.h"

namespace Screenshots {

imaging::Size2 ThumbnailBox(int dpi) {
  const int scale = dpi > 0 ? dpi : 96;
  return {static_cast<std::uint32_t>(ThumbnailWidth * static_cast<std::uint32_t>(scale) / 96),
          static_cast<std::uint32_t>(ThumbnailHeight * static_cast<std::uint32_t>(scale) / 96)};
}

std::optional<Place> ParsePlace(const std::wstring& stored) {
  std::wistringstream in(stored);
  Place place;
  if (!(in >> place.Left >> place.Top >> place.Width >> place.Height)) return std::nullopt;
  std::wstring rest;
  if (in >> rest) {
    // In "10 20 800 600 max" the fifth word marks a maximized place; any other fifth word, or a
    // sixth, makes the whole text invalid rather than half used.
    if (rest != L"max") return std::nullopt;
    place.Maximized = true;
    if (in >> rest) return std::nullopt;
  }
  // Too small to show a thumbnail is no place the player chose.
  if (place.Width < SmallestWidth || place.Height < SmallestHeight) return std::nullopt;
  return place;
}

std::wstring PlaceText(const Place& place) {
  return std::to_wstring(place.Left) + L" " + std::to_wstring(place.Top) + L" " + std::to_wstring(place.Width) + L" " +
         std::to_wstring(place.Height) + (place.Maximized ? L" max" : L"");
}

std::optional<Command> CommandOfKey(std::uint32_t virtualKey, bool control) {
  switch (virtualKey) {
    case 0x0D: return Command::Open;
    case 0x2E: return Command::Delete;
    case 0x74: return Command::Reload;
    case 'C': return control ? std::optional(Command::Copy) : std::nullopt;
    case 'L': return control ? std::optional(Command::ShowInFolder) : std::nullopt;
    default: return std::nullopt;
  }
}

bool IsJpegPath(const std::wstring& path) {
  const std::size_t dot = path.rfind(L'.');
  return dot != std::wstring::npos && LowerCase(path.substr(dot)) == L".jpg";
}

// Searches from the back, so what was added last there goes first. At the limit of JPEGs in work,
// only another kind may start: {a.png, b.jpg} gives 1 below the limit and 0 at it. asked.size()
// means that nothing can start now.
std::size_t NextThumbnail(const std::deque<std::wstring>& asked, unsigned jpegsMaking) {
  for (std::size_t i = asked.size(); i-- > 0;) {
    if (jpegsMaking < MostJpegsAtOnce || !IsJpegPath(asked[i])) return i;
  }
  return asked.size();
}

std::optional<int> ThumbnailCache::Find(const std::wstring& key) {
  const auto found = where_.find(key);
  if (found == where_.end()) return std::nullopt;
  // The front is the most recently used. splice moves the node without invalidating its iterator,
  // so where_ needs no update.
  order_.splice(order_.begin(), order_, found->second);
  return found->second->second;
}

// Slots come from three places in order: one given back by Forget, one never used, and last the
// one used longest ago. evicted is written only in the third case, so a caller must pass it empty
// to tell. With two slots, after A, B and a Find of A, taking C reuses B's slot and reports B.
int ThumbnailCache::Take(const std::wstring& key, std::wstring* evicted) {
  if (const std::optional<int> kept = Find(key)) return *kept;
  int slot = 0;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else if (used_ < slots_ || order_.empty()) {
    slot = FirstSlot + static_cast<int>(used_++);
  } else {
    slot = order_.back().second;
    if (evicted) *evicted = order_.back().first;
    // The key lives in the node, so it leaves where_ before the node goes.
    where_.erase(order_.back().first);
    order_.pop_back();
  }
  order_.emplace_front(key, slot);
  where_[key] = order_.begin();
  return slot;
}

void ThumbnailCache::Forget(const std::wstring& key) {
  const auto found = where_.find(key);
  if (found == where_.end()) return;
  free_.push_back(found->second->second);
  order_.erase(found->second);
  where_.erase(found);
}

std::wstring ListedFolderOf(const Picture& listed) {
  const std::size_t name = listed.Path.size() - std::min(listed.Path.size(), listed.Name.size());
  // The path must end in a separator and the name. "D:\Shots\a.png" has its name at 9 and gives
  // "D:\Shots"; "D:\a.png" has it at 3 and gives "D:\".
  if (listed.Name.empty() || name == 0 || listed.Path.compare(name, std::wstring::npos, listed.Name) != 0 ||
      listed.Path[name - 1] != L'\\') {
    return {};
  }
  // A drive's root keeps its separator.
  return listed.Path.substr(0, name == 3 && listed.Path[1] == L':' ? name : name - 1);
}

namespace {

// A final path as compared: without its \\?\ (or \\?\UNC\ as \\), in
// lower case, as Windows compares names.
std::wstring Comparable(std::wstring path) {
  // Tested first, since the shorter prefix matches this one too. Cutting at 7 keeps one backslash:
  // "\\?\UNC\srv\pics" becomes "\\srv\pics".
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\" + path.substr(7);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return LowerCase(path);
}

}  // namespace

// Nothing is recycled here: Recycled as the answer means that every check passed. Without an open
// file the other fields tell nothing, so that is asked first, and a file that lies elsewhere is
// NotOurs even when its size differs as well.
RecycleOutcome CheckBeforeRecycle(const Picture& listed, const FileNow& now) {
  if (!now.Opened) return RecycleOutcome::Gone;
  if (now.Directory || now.ReparsePoint) return RecycleOutcome::NotOurs;
  // Under Wine a Unix link is no reparse point: where it leads tells. The
  // folder's own final path lets a folder reached through a link count.
  const std::wstring folder = Comparable(now.FolderFinalPath);
  if (folder.empty() || now.FinalPath.empty() || ListedFolderOf(listed).empty()) return RecycleOutcome::NotOurs;
  // A drive root keeps its backslash in Comparable, so none is added then. "\\?\D:\Shots" and
  // "A.png" make "d:\shots\a.png".
  const std::wstring expected = folder + (folder.back() == L'\\' ? L"" : L"\\") + LowerCase(listed.Name);
  if (Comparable(now.FinalPath) != expected) return RecycleOutcome::NotOurs;
  if (now.Size != listed.Size || now.WriteTime != listed.WriteTime) return RecycleOutcome::Changed;
  return RecycleOutcome::Recycled;
}

namespace {

// A picture rewritten under its name is another thumbnail.
std::wstring KeyOf(const Picture& picture) { return picture.Path + L"|" + std::to_wstring(picture.WriteTime); }

std::vector<std::wstring> GamesOf(const std::vector<Picture>& pictures) {
  std::vector<std::wstring> games;
  for (const Picture& picture : pictures) {
    if (std::find(games.begin(), games.end(), picture.Game) == games.end()) games.push_back(picture.Game);
  }
  return games;
}

}  // namespace

void ScreenshotsLogic::Form_Load() {
  view_.SetGameChoices({texts_.Text(IDS_SHOTS_ALL_GAMES)}, 0);
  view_.SetStatus(texts_.Text(IDS_SHOTS_LOOKING));
  work_.RequestListing();
}

void ScreenshotsLogic::ListingArrived(std::vector<Picture> pictures) {
  all_ = std::move(pictures);
  const std::vector<std::wstring> games = GamesOf(all_);
  // A game whose last picture went stays chosen: the filter is the player's.
  std::vector<std::wstring> choices = games;
  if (!filter_.empty() && std::none_of(choices.begin(), choices.end(), [&](const std::wstring& game) {
        return LowerCase(game) == LowerCase(filter_);
      })) {
    choices.push_back(filter_);
  }
  if (choices != games_) {
    games_ = choices;
    std::vector<std::wstring> shown{texts_.Text(IDS_SHOTS_ALL_GAMES)};
    shown.insert(shown.end(), games_.begin(), games_.end());
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < games_.size(); ++i) {
      // Choice 0 is all games, so game i is choice i + 1; GameChosen takes the one off again.
      if (!filter_.empty() && LowerCase(games_[i]) == LowerCase(filter_)) chosen = i + 1;
    }
    view_.SetGameChoices(shown, chosen);
  }
  Show(OfGame(all_, filter_));
  // Set after Show, which tests it: the first listing is handed over whole.
  listed_ = true;
}

void ScreenshotsLogic::Show(std::vector<Picture> pictures) {
  // The items that stayed keep their place and selection; new ones go in
  // where the order puts them (a new screenshot at the top of its game).
  std::set<std::wstring> kept;
  for (const Picture& picture : pictures) kept.insert(KeyOf(picture));
  std::vector<Picture> remaining;
  for (const Picture& picture : shown_) {
    if (kept.count(KeyOf(picture))) remaining.push_back(picture);
  }
  std::size_t at = 0;
  for (const Picture& picture : pictures) {
    if (at < remaining.size() && KeyOf(remaining[at]) == KeyOf(picture)) ++at;
  }
  // True when the items that stay come in the same order in the new list. From A B C to D A C, A
  // and C match, so B is removed and D inserted; to C A, only A matches and the view is filled
  // anew.
  const bool inOrder = at == remaining.size();
  if (!listed_ || !inOrder || shown_.empty()) {
    shown_ = std::move(pictures);
    view_.ShowPictures(shown_);
    Counted();
    return;
  }
  // Backwards, so a removal does not shift the indexes still to come.
  for (std::size_t i = shown_.size(); i-- > 0;) {
    if (!kept.count(KeyOf(shown_[i]))) {
      cache_.Forget(KeyOf(shown_[i]));
      shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(i));
      view_.RemovePicture(i);
    }
  }
  std::set<std::wstring> present;
  for (const Picture& picture : shown_) present.insert(KeyOf(picture));
  for (std::size_t j = 0; j < pictures.size(); ++j) {
    if (present.count(KeyOf(pictures[j]))) continue;
    // Going up, all before j is in place already, so j is the item's final index in both lists.
    shown_.insert(shown_.begin() + static_cast<std::ptrdiff_t>(j), pictures[j]);
    view_.InsertPicture(j, pictures[j]);
  }
  Counted();
}

void ScreenshotsLogic::Counted() {
  if (shown_.empty()) {
    view_.SetStatus(texts_.Text(all_.empty() ? IDS_SHOTS_NONE_FILED : IDS_SHOTS_NONE_OF_GAME));
  } else {
    view_.SetStatus(texts_.Counted(IDS_SHOTS_COUNT_ONE, IDS_SHOTS_COUNT_FEW, IDS_SHOTS_COUNT_MANY, shown_.size()));
  }
}

void ScreenshotsLogic::GameChosen(std::size_t choice) {
  const std::wstring filter = choice == 0 || choice > games_.size() ? std::wstring() : games_[choice - 1];
  if (filter == filter_) return;
  filter_ = filter;
  // Another game's pictures are a new list, not an edit of this one.
  shown_.clear();
  Show(OfGame(all_, filter_));
}

std::vector<std::size_t> ScreenshotsLogic::Selected() const {
  std::vector<std::size_t> selected;
  for (const std::size_t index : view_.SelectedIndexes()) {
    if (index < shown_.size()) selected.push_back(index);
  }
  return selected;
}

void ScreenshotsLogic::Run(Command command) {
  if (command == Command::Reload) {
    work_.RequestListing();
    return;
  }
  const std::vector<std::size_t> selected = Selected();
  if (selected.empty()) return;
  // A copy: the shell may dispatch messages, and a listing move the items.
  const Picture first = shown_[selected.front()];
  switch (command) {
    case Command::Open:
      if (!shell_.Open(first.Path)) view_.SetStatus(texts_.Format(IDS_SHOTS_OPEN_FAILED, {first.Name}));
      break;
    case Command::Copy:
      // Made ready off the window's thread; the status comes with it.
      copying_ = first;
      // copying_ is set first, as CopyArrived answers only for that path. A copy of another
      // picture asked for meanwhile takes its place, and the first one's answer then sets no
      // status.
      work_.RequestCopy(first.Path);
      break;
    case Command::ShowInFolder:
      if (!shell_.ShowInFolder(first.Path)) view_.SetStatus(texts_.Format(IDS_SHOTS_SHOW_FAILED, {first.Name}));
      break;
    case Command::Delete: Delete(selected); break;
    case Command::Reload: break;
  }
}

void ScreenshotsLogic::Delete(const std::vector<std::size_t>& selected) {
  // Taken before the question: listings that come while it is asked move
  // the items, and the pictures chosen are the ones that go.
  std::vector<Picture> chosen;
  for (const std::size_t index : selected) chosen.push_back(shown_[index]);
  const std::wstring question =
      chosen.size() == 1 ? texts_.Format(IDS_SHOTS_DELETE_NAMED, {chosen.front().Name})
                         : texts_.Counted(IDS_SHOTS_DELETE_COUNT_ONE, IDS_SHOTS_DELETE_COUNT_FEW,
                                          IDS_SHOTS_DELETE_COUNT_MANY, chosen.size());
  if (!shell_.Confirm(question)) return;
  const std::vector<RecycleOutcome> outcomes = shell_.Recycle(chosen);
  // What is still there shows at the next listing, which is asked for now.
  work_.RequestListing();
  const Picture* changed = nullptr;
  bool allRecycled = outcomes.size() == chosen.size();
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    // A missing outcome counts as Failed, so an answer that is too short never takes a picture off
    // the list.
    const RecycleOutcome outcome = i < outcomes.size() ? outcomes[i] : RecycleOutcome::Failed;
    if (outcome != RecycleOutcome::Recycled) allRecycled = false;
    if (outcome == RecycleOutcome::Changed && !changed) changed = &chosen[i];
    if (outcome != RecycleOutcome::Recycled) continue;
    const std::wstring key = KeyOf(chosen[i]);
    cache_.Forget(key);
    // Taken out of all_ too, or choosing a game before the next listing would bring it back.
    std::erase_if(all_, [&](const Picture& other) { return KeyOf(other) == key; });
    // Found by key, not by the index in selected, which a listing during the question may have
    // made stale.
    for (std::size_t j = shown_.size(); j-- > 0;) {
      if (KeyOf(shown_[j]) != key) continue;
      shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(j));
      view_.RemovePicture(j);
    }
  }
  if (changed) {
    view_.SetStatus(texts_.Format(IDS_SHOTS_CHANGED_NOT_RECYCLED, {changed->Name}));
  } else if (!allRecycled) {
    view_.SetStatus(texts_.Text(IDS_SHOTS_DELETE_FAILED));
  } else {
    Counted();
  }
}

void ScreenshotsLogic::DoubleClick(std::size_t index) {
  if (index < shown_.size()) shell_.Open(shown_[index].Path);
}

int ScreenshotsLogic::ImageOf(std::size_t index) {
  if (index >= shown_.size()) return LoadingImage;
  const Picture& picture = shown_[index];
  const std::wstring key = KeyOf(picture);
  if (const std::optional<int> slot = cache_.Find(key)) return *slot;
  if (unreadable_.count(key)) return UnreadableImage;
  // insert tells whether the path is new, so repeated drawing asks once until the thumbnail
  // arrives or the size changes.
  if (pending_.insert(picture.Path).second) work_.RequestThumbnail(picture.Path);
  return LoadingImage;
}

void ScreenshotsLogic::ThumbnailArrived(const std::wstring& path, const imaging::Thumbnail& thumbnail) {
  pending_.erase(path);
  std::vector<std::size_t> items;
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    if (shown_[i].Path == path) items.push_back(i);
  }
  // Gone from the list (deleted, another game chosen): nothing is kept.
  if (items.empty()) return;
  const std::wstring key = KeyOf(shown_[items.front()]);
  if (!thumbnail.Ok) {
    unreadable_.insert(key);
  } else {
    std::wstring evicted;
    const int slot = cache_.Take(key, &evicted);
    view_.SetThumbnail(slot, thumbnail);
    // The slot now holds another picture, so items whose thumbnail was in it are redrawn, and
    // ImageOf no longer finds them in the cache. evicted stays empty when no thumbnail had to give
    // way.
    for (std::size_t i = 0; i < shown_.size() && !evicted.empty(); ++i) {
      if (KeyOf(shown_[i]) == evicted) view_.RedrawPicture(i);
    }
  }
  for (const std::size_t index : items) view_.RedrawPicture(index);
}

void ScreenshotsLogic::ThumbnailsResized() {
  // The image list is new: no slot holds a thumbnail, and those asked for
  // at the old size are not waited for.
  cache_ = ThumbnailCache(ThumbnailSlots);
  // Without this, ImageOf would take the old requests for its own and ask for nothing at the new
  // size. unreadable_ stays, so those pictures are not tried again.
  pending_.clear();
  for (std::size_t i = 0; i < shown_.size(); ++i) view_.RedrawPicture(i);
}

void ScreenshotsLogic::CopyArrived(const std::wstring& path, bool ok) {
  if (!copying_ || copying_->Path != path) return;
  // Emptied at once, so a second answer for the same path sets no status.
  const Picture copied = *std::exchange(copying_, std::nullopt);
  view_.SetStatus(texts_.Format(ok ? IDS_SHOTS_COPIED : IDS_SHOTS_COPY_FAILED, {copied.Name}));
}

}  // namespace Screenshots
