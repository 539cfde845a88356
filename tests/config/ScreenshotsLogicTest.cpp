// The Screenshots window's logic over a fake view, shell and worker.
#include "config/ScreenshotsLogic.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/config/RealTexts.h"

namespace {

using namespace Screenshots;

// The first entry of the filter, index 0. It is read from the real texts, so rewording the entry
// does not break the expected choices.
const std::wstring AllGames = RealTexts::English(IDS_SHOTS_ALL_GAMES);

// Keeps the state the logic last set and a log of the edits, so a test can tell a list made anew
// (shows) from one edited in place (edits). The selection is set by the test alone: insertions and
// removals do not shift it, so a test that needs it after an edit must set it again.
struct FakeView : ScreenshotsView {
  std::vector<std::wstring> choices;
  std::size_t chosen = 0;
  std::vector<std::wstring> items;  // paths, as the list shows them
  int shows = 0;
  std::vector<std::wstring> edits;  // "+i path", "-i"
  std::vector<std::size_t> selected;
  std::vector<std::pair<int, std::uint32_t>> thumbnails;  // slot, width
  std::vector<std::size_t> redrawn;
  std::wstring status;

  void SetGameChoices(const std::vector<std::wstring>& c, std::size_t index) override {
    choices = c;
    chosen = index;
  }
  void ShowPictures(const std::vector<Picture>& pictures) override {
    ++shows;
    items.clear();
    for (const Picture& p : pictures) items.push_back(p.Path);
  }
  // Edits are applied one after another, so each index counts in the list as the edits before it
  // left it. An index equal to the size appends; a larger one would be undefined.
  void InsertPicture(std::size_t index, const Picture& p) override {
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), p.Path);
    edits.push_back(L"+" + std::to_wstring(index) + L" " + p.Path);
  }
  // The index must be below the current size, since erasing at end() is undefined.
  void RemovePicture(std::size_t index) override {
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    edits.push_back(L"-" + std::to_wstring(index));
  }
  std::vector<std::size_t> SelectedIndexes() const override { return selected; }
  // The width is enough to tell one made thumbnail from another, for example 160 from 240 after a
  // change of size.
  void SetThumbnail(int slot, const imaging::Thumbnail& t) override { thumbnails.emplace_back(slot, t.Width); }
  void RedrawPicture(std::size_t index) override { redrawn.push_back(index); }
  void SetStatus(const std::wstring& text) override { status = text; }
};

// Answers at once, on the caller's own stack. Pictures not named in stays are reported as
// recycled, so a test lists just the exceptions.
struct FakeShell : ScreenshotsShell {
  std::function<void()> whileAsked;  // what happens while the question is up
  bool answer = true;
  std::map<std::wstring, RecycleOutcome> stays;  // by path: what the shell answers for those that stay
  std::vector<std::wstring> asked;
  std::vector<std::wstring> calls;
  bool Confirm(const std::wstring& question) override {
    asked.push_back(question);
    // Runs before Confirm returns, so the logic is re-entered in the middle of its command, as a
    // dialog's message loop would do. The check is needed because calling an empty std::function
    // throws.
    if (whileAsked) whileAsked();
    return answer;
  }
  // push_back returns nothing, so the comma operator logs the call first and then yields true as
  // the result.
  bool Open(const std::wstring& path) override { return calls.push_back(L"open " + path), true; }
  // Gives one outcome for each picture, in the order received, so the caller can pair the two
  // lists by index.
  std::vector<RecycleOutcome> Recycle(const std::vector<Picture>& pictures) override {
    for (const auto& picture : pictures) calls.push_back(L"recycle " + picture.Path);
    std::vector<RecycleOutcome> outcomes;
    for (const auto& picture : pictures) {
      const auto stayed = stays.find(picture.Path);
      outcomes.push_back(stayed == stays.end() ? RecycleOutcome::Recycled : stayed->second);
    }
    return outcomes;
  }
  bool ShowInFolder(const std::wstring& path) override { return calls.push_back(L"folder " + path), true; }
};

// Records requests and never answers them. A test plays the worker by calling ListingArrived,
// ThumbnailArrived or CopyArrived itself, and so decides when answers come, in which order, and
// whether they come at all.
struct FakeWork : ScreenshotsWork {
  int listings = 0;
  std::vector<std::wstring> thumbnails;
  void RequestListing() override { ++listings; }
  void RequestThumbnail(const std::wstring& path) override { thumbnails.push_back(path); }
  std::vector<std::wstring> copies;
  void RequestCopy(const std::wstring& path) override { copies.push_back(path); }
};

// The size is derived from the time, 1000 + time, so a picture made again with another time
// differs in both: b.jpg at 20 has size 1020, at 25 it has 1025.
Picture Shot(const std::wstring& game, const std::wstring& name, std::uint64_t time) {
  return {game, L"C:\\" + game + L"\\" + name, name, time, {}, 1000 + time};
}

// The view, shell and work are declared before logic because they are passed to its constructor,
// and members are made in the order of declaration. The disk member comes after logic, which is
// fine as it is first read in the constructor's body, when all members exist.
struct Rig {
  explicit Rig(const Texts::Book& texts = RealTexts::EnglishBook()) : logic{view, shell, work, texts} {
    // Loading asks the worker for a listing, and the next call plays its answer. Each test
    // therefore starts with one listing counted and three pictures shown: b.jpg at 0, a.jpg at 1
    // and c.png at 2.
    logic.Form_Load();
    logic.ListingArrived(disk);
  }
  FakeView view;
  FakeShell shell;
  FakeWork work;
  ScreenshotsLogic logic;
  std::vector<Picture> disk = {Shot(L"Morrowind", L"b.jpg", 20), Shot(L"Morrowind", L"a.jpg", 10),
                               Shot(L"Skyrim", L"c.png", 30)};
};

// A readable picture one row high, with three bytes for each pixel. Its pixels are all zero, so
// tests tell thumbnails apart by width.
imaging::Thumbnail Made(std::uint32_t width) {
  imaging::Thumbnail t;
  t.Ok = true;
  t.Width = width;
  t.Height = 1;
  t.Rgb.assign(std::size_t{width} * 3, 0);
  return t;
}

TEST(ScreenshotsLogic, LoadsListsByGameAndOffersTheGamesAsAFilter) {
  Rig rig;
  EXPECT_EQ(rig.work.listings, 1);
  EXPECT_EQ(rig.view.items, (std::vector<std::wstring>{L"C:\\Morrowind\\b.jpg", L"C:\\Morrowind\\a.jpg",
                                                       L"C:\\Skyrim\\c.png"}));
  EXPECT_EQ(rig.view.choices, (std::vector<std::wstring>{AllGames, L"Morrowind", L"Skyrim"}));
  EXPECT_EQ(rig.view.status, L"3 pictures");

  // The fake does not move its own choice when GameChosen is called, so the test sets it first.
  // Index 2 is Skyrim, after the entry for all games and Morrowind.
  rig.view.chosen = 2;  // as the player picks it
  rig.logic.GameChosen(2);
  EXPECT_EQ(rig.view.items, std::vector<std::wstring>{L"C:\\Skyrim\\c.png"});
  // A later listing keeps the game chosen, even once its last picture went.
  rig.logic.ListingArrived({rig.disk[0], rig.disk[1]});
  // The listing no longer has a Skyrim picture, yet the game stays in the choices at index 2.
  // Dropping it would leave the filter pointing at nothing or silently move the player to another
  // game. The status then speaks of this game instead of giving a count.
  EXPECT_TRUE(rig.view.items.empty());
  EXPECT_EQ(rig.view.choices, (std::vector<std::wstring>{AllGames, L"Morrowind", L"Skyrim"}));
  EXPECT_EQ(rig.view.chosen, 2u);
  EXPECT_EQ(rig.view.status, L"No pictures of this game.");
  rig.logic.GameChosen(0);
  EXPECT_EQ(rig.view.items.size(), 2u);
}

TEST(ScreenshotsLogic, ANewPictureGoesInAtTheTopOfItsGameAndAGoneOneLeaves) {
  Rig rig;
  const int shows = rig.view.shows;
  // Against the first listing, a.jpg is gone and new.jpg is added, while b.jpg and c.png are
  // unchanged and must not be touched.
  std::vector<Picture> later = {Shot(L"Morrowind", L"new.jpg", 40), rig.disk[0], rig.disk[2]};
  rig.logic.ListingArrived(later);
  EXPECT_EQ(rig.view.shows, shows) << "edited in place, so the selection and scroll stay";
  // The order matters because indexes shift: a.jpg leaves index 1 first, and then new.jpg goes in
  // at 0. Were the insertion done first, a.jpg would stand at index 2 and removing index 1 would
  // drop b.jpg.
  EXPECT_EQ(rig.view.edits, (std::vector<std::wstring>{L"-1", L"+0 C:\\Morrowind\\new.jpg"}));
  EXPECT_EQ(rig.view.items, (std::vector<std::wstring>{L"C:\\Morrowind\\new.jpg", L"C:\\Morrowind\\b.jpg",
                                                       L"C:\\Skyrim\\c.png"}));
  EXPECT_EQ(rig.logic.Shown().size(), 3u);
}

TEST(ScreenshotsLogic, DeleteAsksOnceAndSendsTheSelectedToTheRecycleBin) {
  const std::wstring a = L"C:\\Morrowind\\a.jpg", b = L"C:\\Morrowind\\b.jpg", c = L"C:\\Skyrim\\c.png";
  struct Case {
    const char* what;
    std::vector<std::size_t> selected;
    bool answer;
    std::map<std::wstring, RecycleOutcome> stays;
    std::vector<std::wstring> calls;
    std::vector<std::wstring> left;
    std::wstring question;
    std::wstring status;
  };
  // Selections count in the starting order b, a, c, so {0, 2} means b.jpg and c.png. What is left
  // depends on the outcome for each picture, not on the player's answer alone: a picture the shell
  // did not recycle stays in the list, and the status says so in place of the count.
  const Case cases[] = {
      {"nothing selected", {}, true, {}, {}, {b, a, c}, L"", L"3 pictures"},
      {"declined", {1}, false, {}, {}, {b, a, c}, L"Send \"a.jpg\" to the Recycle Bin?", L"3 pictures"},
      {"one", {1}, true, {}, {L"recycle " + a}, {b, c}, L"Send \"a.jpg\" to the Recycle Bin?", L"2 pictures"},
      {"two", {0, 2}, true, {}, {L"recycle " + b, L"recycle " + c}, {a},
       L"Send these 2 pictures to the Recycle Bin?", L"1 picture"},
      {"refused by the shell", {1}, true, {{a, RecycleOutcome::Failed}}, {L"recycle " + a}, {b, a, c},
       L"Send \"a.jpg\" to the Recycle Bin?", L"Not every picture could go to the Recycle Bin."},
      {"a link or a folder", {1}, true, {{a, RecycleOutcome::NotOurs}}, {L"recycle " + a}, {b, a, c},
       L"Send \"a.jpg\" to the Recycle Bin?", L"Not every picture could go to the Recycle Bin."},
      // The one still as listed goes; the one rewritten since stays, named.
      {"one changed since", {0, 1}, true, {{b, RecycleOutcome::Changed}}, {L"recycle " + b, L"recycle " + a}, {b, c},
       L"Send these 2 pictures to the Recycle Bin?", L"Changed since it was listed, not sent to the Recycle Bin: b.jpg"},
  };
  for (const Case& k : cases) {
    // Deleting changes the list, so each row needs a fresh rig for its indexes to mean the same
    // pictures.
    Rig rig;
    rig.view.selected = k.selected;
    rig.shell.answer = k.answer;
    rig.shell.stays = k.stays;
    rig.logic.Run(Command::Delete);
    EXPECT_EQ(rig.shell.calls, k.calls) << k.what;
    EXPECT_EQ(rig.shell.asked.size(), k.question.empty() ? 0u : 1u) << k.what;
    // The EXPECT on the count above does not end the test when it fails, so this check keeps
    // asked[0] from reading an empty vector.
    if (!k.question.empty() && !rig.shell.asked.empty()) {
      EXPECT_EQ(rig.shell.asked[0], k.question) << k.what;
    }
    EXPECT_EQ(rig.view.items, k.left) << k.what;
    // The logic's own list must stay in step with the view, since the indexes the view hands back
    // are looked up in it.
    EXPECT_EQ(rig.logic.Shown().size(), k.left.size()) << k.what;
    EXPECT_EQ(rig.view.status, k.status) << k.what;
  }
}

// A picture goes only while its path leads to the very file listed.
TEST(ScreenshotsRecycle, OnlyTheFileListedGoes) {
  Picture listed{L"Skyrim", L"C:\\Shots\\Skyrim\\2027-01-03 22-16-30.png", L"2027-01-03 22-16-30.png", 500, {}, 4096};
  // What is found on disk, agreeing with the listed picture in name, size and write time. The rows
  // below start from a copy of it and mostly change one field, so a differing outcome can be put
  // down to that field.
  FileNow same;
  same.Opened = true;
  same.FinalPath = L"\\\\?\\C:\\Shots\\Skyrim\\2027-01-03 22-16-30.png";
  same.FolderFinalPath = L"\\\\?\\C:\\Shots\\Skyrim";
  same.Size = 4096;
  same.WriteTime = 500;
  // Works on a copy, so no row affects another. The parameter is auto because each lambda has a
  // type of its own.
  const auto with = [&](auto change) {
    FileNow now = same;
    change(now);
    return now;
  };
  struct Case {
    const char* what;
    FileNow now;
    RecycleOutcome outcome;
  };
  const Case cases[] = {
      {"as listed", same, RecycleOutcome::Recycled},
      {"in another letter case", with([](FileNow& n) { n.FinalPath = L"\\\\?\\c:\\SHOTS\\skyrim\\2027-01-03 22-16-30.PNG"; }),
       RecycleOutcome::Recycled},
      // Wine's Documents is a link to the Linux home: the folder's own final
      // path is where its files are.
      {"in a folder reached through a link",
       with([](FileNow& n) {
         // Neither path resembles the listed C:\Shots\Skyrim. What counts is that the file's final
         // path is the folder's final path plus the listed name, so a folder reached through a
         // link still passes. The folder ends in a backslash here, and that must make no
         // difference.
         n.FinalPath = L"\\\\?\\Z:\\home\\ann\\Skyrim\\2027-01-03 22-16-30.png";
         n.FolderFinalPath = L"\\\\?\\Z:\\home\\ann\\Skyrim\\";
       }),
       RecycleOutcome::Recycled},
      {"on a share", with([](FileNow& n) {
         n.FinalPath = L"\\\\?\\UNC\\nas\\shots\\Skyrim\\2027-01-03 22-16-30.png";
         n.FolderFinalPath = L"\\\\?\\UNC\\nas\\shots\\Skyrim";
       }),
       RecycleOutcome::Recycled},
      {"gone", FileNow{}, RecycleOutcome::Gone},
      {"a folder now", with([](FileNow& n) { n.Directory = true; }), RecycleOutcome::NotOurs},
      {"a reparse point", with([](FileNow& n) { n.ReparsePoint = true; }), RecycleOutcome::NotOurs},
      // A Unix link shows as a plain file that leads elsewhere.
      {"a link out of the folder",
       with([](FileNow& n) { n.FinalPath = L"\\\\?\\Z:\\home\\ann\\Elsewhere\\2027-01-03 22-16-30.png"; }),
       RecycleOutcome::NotOurs},
      {"a link to another picture beside it",
       with([](FileNow& n) { n.FinalPath = L"\\\\?\\C:\\Shots\\Skyrim\\2027-01-03 22-16-31.png"; }),
       RecycleOutcome::NotOurs},
      {"a link into a folder below",
       with([](FileNow& n) { n.FinalPath = L"\\\\?\\C:\\Shots\\Skyrim\\old\\2027-01-03 22-16-30.png"; }),
       RecycleOutcome::NotOurs},
      {"where it leads unknown", with([](FileNow& n) { n.FinalPath.clear(); }), RecycleOutcome::NotOurs},
      {"its folder unknown", with([](FileNow& n) { n.FolderFinalPath.clear(); }), RecycleOutcome::NotOurs},
      {"another size", with([](FileNow& n) { n.Size = 4097; }), RecycleOutcome::Changed},
      {"written again", with([](FileNow& n) { n.WriteTime = 501; }), RecycleOutcome::Changed},
  };
  // A FileNow nobody filled in reads as gone. For a file that did open, an unknown final path, of
  // the file or of its folder, counts as not ours: when the place cannot be confirmed, the picture
  // is kept.
  for (const Case& k : cases) EXPECT_EQ(CheckBeforeRecycle(listed, k.now), k.outcome) << k.what;

  EXPECT_EQ(ListedFolderOf(listed), L"C:\\Shots\\Skyrim");
  // The root keeps its backslash, because on Windows "D:" alone means the current folder of that
  // drive, not its top.
  EXPECT_EQ(ListedFolderOf({L"", L"D:\\a.jpg", L"a.jpg", 0, {}, 0}), L"D:\\");
  // A name that is not the path's end is no listing of ours.
  EXPECT_EQ(ListedFolderOf({L"", L"D:\\x\\a.jpg", L"b.jpg", 0, {}, 0}), L"");
  // The path does end in the text "a.jpg", but the character before it is x and not a separator.
  // Comparing the ends alone would take it for a picture in D:\.
  EXPECT_EQ(ListedFolderOf({L"", L"D:\\xa.jpg", L"a.jpg", 0, {}, 0}), L"");
  // The size and write time agree with the file found, but a bare name has no folder to compare
  // with, so the picture is refused.
  EXPECT_EQ(CheckBeforeRecycle({L"", L"a.jpg", L"a.jpg", 500, {}, 4096}, same), RecycleOutcome::NotOurs);
}

// The question's own message loop lets a listing in: a picture saved then
// moves the items, and the one chosen is still the one that goes.
TEST(ScreenshotsLogic, APictureSavedWhileDeleteAsksMovesNothingThatGoes) {
  Rig rig;
  rig.view.selected = {1};  // a.jpg
  // The listing arrives inside Confirm and puts new.jpg at 0, which moves a.jpg from index 1 to 2
  // and b.jpg to 1. The logic must therefore settle which pictures are meant before it asks;
  // looking up index 1 after the answer would recycle b.jpg. The removal afterwards must use the
  // new index, 2.
  rig.shell.whileAsked = [&] {
    rig.logic.ListingArrived({Shot(L"Morrowind", L"new.jpg", 40), rig.disk[0], rig.disk[1], rig.disk[2]});
  };
  rig.logic.Run(Command::Delete);
  EXPECT_EQ(rig.shell.calls, std::vector<std::wstring>{L"recycle C:\\Morrowind\\a.jpg"});
  EXPECT_EQ(rig.view.items, (std::vector<std::wstring>{L"C:\\Morrowind\\new.jpg", L"C:\\Morrowind\\b.jpg",
                                                       L"C:\\Skyrim\\c.png"}));
}

TEST(ScreenshotsLogic, KeysAndCommandsActOnTheFirstSelectedPicture) {
  struct KeyCase {
    std::uint32_t key;
    bool control;
    std::optional<Command> command;
  };
  // The letters give a command only with Ctrl held; a key without a command gives nullopt.
  const KeyCase keys[] = {
      {0x0D, false, Command::Open},   {0x2E, false, Command::Delete},      {0x74, false, Command::Reload},
      {'C', true, Command::Copy},     {'L', true, Command::ShowInFolder}, {'C', false, std::nullopt},
      {'L', false, std::nullopt},     {0x25, false, std::nullopt},
  };
  for (const KeyCase& k : keys) EXPECT_EQ(CommandOfKey(k.key, k.control), k.command) << k.key;

  Rig rig;
  // First means first in the order the view reports, not the lowest index: c.png at 2 is acted on,
  // and b.jpg at 0 is not.
  rig.view.selected = {2, 0};
  rig.logic.Run(Command::Open);
  rig.logic.Run(Command::Copy);
  rig.logic.Run(Command::ShowInFolder);
  rig.logic.DoubleClick(1);
  // Only three pictures are shown, so index 7 must be ignored and not used to look one up. No
  // fourth call may appear in the log.
  rig.logic.DoubleClick(7);
  EXPECT_EQ(rig.shell.calls, (std::vector<std::wstring>{L"open C:\\Skyrim\\c.png", L"folder C:\\Skyrim\\c.png",
                                                        L"open C:\\Morrowind\\a.jpg"}));
  // Copying goes to the worker, which is why the shell's log above holds no entry for it.
  EXPECT_EQ(rig.work.copies, std::vector<std::wstring>{L"C:\\Skyrim\\c.png"}) << "made ready off the window's thread";
  rig.logic.Run(Command::Reload);
  // One listing from loading the window and one from Reload.
  EXPECT_EQ(rig.work.listings, 2);
  rig.view.selected = {};
  // With nothing selected the command does nothing, so the shell's log stays at three calls.
  rig.logic.Run(Command::Open);
  EXPECT_EQ(rig.shell.calls.size(), 3u);
}

// The clipboard is set when the copy is ready; only the copy asked last
// tells the player, so a second Ctrl+C replaces the first.
TEST(ScreenshotsLogic, ACopyTellsWhenItIsReadyAndALaterOneReplacesIt) {
  Rig rig;
  // Clears the count left by loading, so any text seen below must come from the copy.
  rig.view.status.clear();
  rig.view.selected = {2};
  rig.logic.Run(Command::Copy);
  EXPECT_EQ(rig.view.status, L"") << "nothing said before the clipboard holds it";
  rig.view.selected = {0};
  rig.logic.Run(Command::Copy);
  EXPECT_EQ(rig.work.copies, (std::vector<std::wstring>{L"C:\\Skyrim\\c.png", L"C:\\Morrowind\\b.jpg"}));
  // The answer to the first request comes after the second was made. Answers are matched by path
  // with the copy asked last, now b.jpg, so this one says nothing even though it succeeded.
  rig.logic.CopyArrived(L"C:\\Skyrim\\c.png", true);
  EXPECT_EQ(rig.view.status, L"") << "the first copy was replaced";
  rig.logic.CopyArrived(L"C:\\Morrowind\\b.jpg", true);
  EXPECT_EQ(rig.view.status, L"Copied: b.jpg");
  rig.view.status.clear();
  // The first answer ended the wait for this copy, so the same answer again finds nothing pending
  // and leaves the status alone.
  rig.logic.CopyArrived(L"C:\\Morrowind\\b.jpg", true);
  EXPECT_EQ(rig.view.status, L"") << "told once";
  // The selection is still b.jpg. It has to be asked for again, or the failure below would be
  // ignored as an answer nobody waits for.
  rig.logic.Run(Command::Copy);
  rig.logic.CopyArrived(L"C:\\Morrowind\\b.jpg", false);
  EXPECT_EQ(rig.view.status, L"The picture cannot be copied: b.jpg");
}

TEST(ScreenshotsLogic, ThumbnailsAreAskedOnceKeptAndAnUnreadableOneShowsThePlaceholder) {
  Rig rig;
  // Asking for an image is what requests the thumbnail. While the request is out, further calls
  // return the loading image without another request, so repeated drawing does not flood the
  // worker.
  EXPECT_EQ(rig.logic.ImageOf(0), LoadingImage);
  EXPECT_EQ(rig.logic.ImageOf(0), LoadingImage);
  EXPECT_EQ(rig.work.thumbnails, std::vector<std::wstring>{L"C:\\Morrowind\\b.jpg"}) << "asked once";
  // The arrival does three things: it takes a slot, hands the view the pixels for it, and has the
  // item redrawn. Without the redraw the item would keep showing the loading image until something
  // else drew it.
  rig.logic.ThumbnailArrived(L"C:\\Morrowind\\b.jpg", Made(160));
  EXPECT_EQ(rig.view.thumbnails, (std::vector<std::pair<int, std::uint32_t>>{{FirstSlot, 160}}));
  EXPECT_EQ(rig.view.redrawn, std::vector<std::size_t>{0});
  EXPECT_EQ(rig.logic.ImageOf(0), FirstSlot);

  EXPECT_EQ(rig.logic.ImageOf(1), LoadingImage);
  // An empty thumbnail is the worker's way of saying the picture could not be read. The result is
  // remembered, so the next ImageOf gives the placeholder and sends no new request, and no slot is
  // used up.
  rig.logic.ThumbnailArrived(L"C:\\Morrowind\\a.jpg", imaging::Thumbnail{});
  EXPECT_EQ(rig.logic.ImageOf(1), UnreadableImage);
  EXPECT_EQ(rig.work.thumbnails.size(), 2u) << "not asked again";

  // One for a picture gone meanwhile takes no slot.
  rig.logic.ThumbnailArrived(L"C:\\Gone\\x.jpg", Made(10));
  EXPECT_EQ(rig.view.thumbnails.size(), 1u);
  // Rewritten under its name: a new thumbnail.
  rig.logic.ListingArrived({Shot(L"Morrowind", L"b.jpg", 25), rig.disk[1], rig.disk[2]});
  EXPECT_EQ(rig.logic.ImageOf(0), LoadingImage);
}

// A DPI change makes every thumbnail again at the new size, and nothing
// else: the game chosen, the pictures shown and the selection stay.
TEST(ScreenshotsLogic, ResizedThumbnailsKeepTheGameChosenAndAreAskedAgain) {
  Rig rig;
  // Adds d.png so that the Skyrim filter shows two pictures, one to be given a thumbnail and one
  // to be unreadable.
  rig.logic.ListingArrived({Shot(L"Morrowind", L"b.jpg", 20), Shot(L"Morrowind", L"a.jpg", 10),
                            Shot(L"Skyrim", L"c.png", 30), Shot(L"Skyrim", L"d.png", 25)});
  rig.view.chosen = 2;
  rig.logic.GameChosen(2);
  const std::vector<std::wstring> skyrim = {L"C:\\Skyrim\\c.png", L"C:\\Skyrim\\d.png"};
  ASSERT_EQ(rig.view.items, skyrim);
  rig.logic.ImageOf(0);
  rig.logic.ThumbnailArrived(L"C:\\Skyrim\\c.png", Made(160));
  rig.logic.ImageOf(1);  // asked, not yet made
  rig.logic.ThumbnailArrived(L"C:\\Skyrim\\d.png", imaging::Thumbnail{});
  ASSERT_EQ(rig.logic.ImageOf(0), FirstSlot);
  const int shows = rig.view.shows;
  const std::vector<std::wstring> choices = rig.view.choices;
  // These logs are cleared so that the entries checked below come from the change of size alone.
  rig.view.redrawn.clear();
  rig.view.edits.clear();
  rig.work.thumbnails.clear();

  rig.logic.ThumbnailsResized();
  EXPECT_EQ(rig.view.shows, shows) << "the list is not made again, so the selection stays";
  EXPECT_TRUE(rig.view.edits.empty());
  EXPECT_EQ(rig.view.items, skyrim);
  EXPECT_EQ(rig.view.choices, choices);
  EXPECT_EQ(rig.view.chosen, 2u);
  // Both visible items are redrawn, since drawing is what asks for images again. The view's items
  // and the choice of game are left alone.
  EXPECT_EQ(rig.view.redrawn, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(rig.logic.ImageOf(0), LoadingImage) << "the old size's thumbnail is not shown";
  EXPECT_EQ(rig.logic.ImageOf(1), UnreadableImage) << "unreadable at any size";
  // Of the two, c.png alone is requested. The mark on d.png outlives the change of size, because a
  // file that cannot be read gains nothing from another try.
  EXPECT_EQ(rig.work.thumbnails, std::vector<std::wstring>{L"C:\\Skyrim\\c.png"});
  rig.logic.ThumbnailArrived(L"C:\\Skyrim\\c.png", Made(240));
  // The new picture gets FirstSlot again, which shows that the slot of the old size was given back
  // and not leaked.
  EXPECT_EQ(rig.view.thumbnails.back(), (std::pair<int, std::uint32_t>{FirstSlot, 240}));
  // The next listing keeps the filter too.
  rig.logic.ListingArrived({Shot(L"Morrowind", L"b.jpg", 20), Shot(L"Skyrim", L"c.png", 30),
                            Shot(L"Skyrim", L"d.png", 25)});
  EXPECT_EQ(rig.view.items, skyrim);
  EXPECT_EQ(rig.view.chosen, 2u);
}

// The latest asked goes first; while enough JPEGs are read at once, the
// latest PNG does, and nothing when only JPEGs wait.
TEST(ScreenshotsThumbnails, TheLatestAskedGoesFirstAndAFewJpegsAtOnce) {
  // Oldest request first, so the latest is at the back and the search runs from there.
  const std::deque<std::wstring> asked = {L"C:\\a.png", L"C:\\b.jpg", L"C:\\c.PNG", L"C:\\d.JPG", L"C:\\e.jpg"};
  struct Case {
    std::deque<std::wstring> asked;
    unsigned jpegsMaking;
    std::size_t next;
  };
  // The answer is an index into the queue, and an index equal to its size means nothing may start
  // now. At the limit, e.jpg (4) and d.JPG (3) are passed over and c.PNG at 2 is taken. With just
  // two JPEGs waiting the answer is 2, their count, and an empty queue gives 0 for the same
  // reason. A caller must compare with the size before using it.
  const Case cases[] = {
      {asked, 0, 4},
      {asked, MostJpegsAtOnce - 1, 4},
      {asked, MostJpegsAtOnce, 2},
      {{L"C:\\b.jpg", L"C:\\e.jpg"}, MostJpegsAtOnce, 2},
      {{L"C:\\b.jpg", L"C:\\e.jpg"}, MostJpegsAtOnce - 1, 1},
      {{}, 0, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(NextThumbnail(k.asked, k.jpegsMaking), k.next) << k.jpegsMaking;
  EXPECT_TRUE(IsJpegPath(L"D:\\Shots\\x.JPG"));
  // The extension is looked for in the file name alone: ".jpg" in a folder's name does not count,
  // nor does a file called "jpg" without a dot.
  EXPECT_FALSE(IsJpegPath(L"D:\\Shots.jpg\\x.png"));
  EXPECT_FALSE(IsJpegPath(L"D:\\Shots\\jpg"));
}

TEST(ScreenshotsLogic, TheCacheGivesUpTheLeastRecentlyShown) {
  ThumbnailCache cache(2);
  std::wstring evicted;
  EXPECT_EQ(cache.Take(L"a", &evicted), FirstSlot);
  EXPECT_EQ(cache.Take(L"b", &evicted), FirstSlot + 1);
  EXPECT_TRUE(evicted.empty());
  // Finding an entry also marks it as used. Without this call a would be the oldest, and the next
  // Take would evict it in place of b.
  EXPECT_EQ(cache.Find(L"a"), FirstSlot);  // a is now the most recent
  EXPECT_EQ(cache.Take(L"c", &evicted), FirstSlot + 1);
  EXPECT_EQ(evicted, L"b");
  EXPECT_EQ(cache.Find(L"b"), std::nullopt);
  EXPECT_EQ(cache.Size(), 2u);
  // Forgetting frees FirstSlot, so d fits without pushing c out. The evicted text is cleared first
  // because it still holds "b" from the earlier Take.
  cache.Forget(L"a");
  evicted.clear();
  EXPECT_EQ(cache.Take(L"d", &evicted), FirstSlot) << "a forgotten slot is taken first";
  EXPECT_TRUE(evicted.empty());
  EXPECT_EQ(cache.Find(L"c"), FirstSlot + 1) << "and the others keep theirs";
  EXPECT_EQ(cache.Size(), 2u);
}

TEST(ScreenshotsPlace, StoredPlacesReadBackAndOddOnesAreRefused) {
  struct Case {
    const wchar_t* stored;
    std::optional<Place> place;
  };
  // A stored place is four numbers and, optionally, the word max; any other or further word
  // refuses the whole text. A negative position is accepted, as Windows gives a monitor left of
  // the primary one negative coordinates. The row with 100 100 is well formed yet refused, so the
  // size is checked too.
  const Case cases[] = {
      {L"10 20 800 600", Place{10, 20, 800, 600, false}},
      {L"-1900 5 800 600 max", Place{-1900, 5, 800, 600, true}},
      {L"", std::nullopt},
      {L"10 20 800", std::nullopt},
      {L"10 20 100 100", std::nullopt},
      {L"10 20 800 600 min", std::nullopt},
      {L"10 20 800 600 max x", std::nullopt},
      {L"a b c d", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsePlace(c.stored), c.place) << c.stored;
    if (c.place) {
      // An accepted place must be written back as exactly the text it was read from, so saving an
      // unchanged place does not alter it.
      EXPECT_EQ(PlaceText(*c.place), c.stored);
    }
  }
  EXPECT_EQ(ThumbnailBox(96), (imaging::Size2{160, 120}));
  // The box grows in proportion to the DPI: 144 / 96 is 1.5, so 160 by 120 becomes 240 by 180.
  EXPECT_EQ(ThumbnailBox(144), (imaging::Size2{240, 180}));
}

}  // namespace

namespace {

// The Russian forms of a count, the rest English.
struct RussianCounts : Texts::TextPort {
  std::wstring Find(Texts::Language language, int id) const override {
    if (language == Texts::Language::Russian) {
      if (id == IDS_SHOTS_COUNT_ONE) return L"%1 \u0441\u043d\u0438\u043c\u043e\u043a";
      if (id == IDS_SHOTS_COUNT_FEW) return L"%1 \u0441\u043d\u0438\u043c\u043a\u0430";
      if (id == IDS_SHOTS_COUNT_MANY) return L"%1 \u0441\u043d\u0438\u043c\u043a\u043e\u0432";
    }
    // Other texts, and other languages, go to the real port with the language unchanged.
    return RealTexts::Port().Find(language, id);
  }
};

TEST(ScreenshotsLogic, TheTitleToolsFindTheWindowByIsTheEnglishOne) {
  // The constant and the text resource are two separate copies of the title. Changing one alone
  // would leave tools searching for a window that no longer bears that name.
  EXPECT_EQ(RealTexts::English(IDS_SHOTS_TITLE), WindowTitle);
}

TEST(ScreenshotsLogic, CountsThePicturesInTheFormOfTheirNumber) {
  const RussianCounts port;
  struct Case {
    std::size_t count;
    const wchar_t* status;
  };
  // The counts cover the three Russian forms. 21 takes the same form as 1, which a simple test for
  // "exactly one" would get wrong.
  for (const Case& c : {Case{1, L"1 \u0441\u043d\u0438\u043c\u043e\u043a"}, Case{3, L"3 \u0441\u043d\u0438\u043c\u043a\u0430"},
                        Case{5, L"5 \u0441\u043d\u0438\u043c\u043a\u043e\u0432"},
                        Case{21, L"21 \u0441\u043d\u0438\u043c\u043e\u043a"}}) {
    Rig rig(Texts::Book(port, Texts::Language::Russian));
    std::vector<Picture> pictures;
    // The index gives each picture its own path and time, so none can be taken for a repeat of
    // another and the count stays exact.
    for (std::size_t i = 0; i < c.count; ++i) pictures.push_back(Shot(L"Skyrim", std::to_wstring(i) + L".jpg", i));
    rig.logic.ListingArrived(pictures);
    EXPECT_EQ(rig.view.status, c.status) << c.count;
  }
  Rig english;
  // One picture must give the singular in English too, not "1 pictures".
  english.logic.ListingArrived({english.disk[0]});
  EXPECT_EQ(english.view.status, L"1 picture");
}

}  // namespace
